#pragma once
// The go-to-date popover: a small popup beside the month title with a date
// field and a "Go" button. Return in the field goes, Escape closes; a click
// elsewhere closes it. It opens with a short fade, at once under reduced
// motion. GoToDateParser writes the field's initial text and reads what the
// user types.
//
// Main thread only.

#include <QFrame>
#include <QPointer>
#include <QPropertyAnimation>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CalendarCore/Planning/GoToDateParser.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace vantrel {

class GoToDatePopover : public QFrame {
    Q_OBJECT
public:
    explicit GoToDatePopover(QWidget* parent = nullptr);
    ~GoToDatePopover() override;

    // Shows the popover under a rectangle (global coordinates), starting at `initial`.
    void show(QRect anchor, DayDate initial, const DateRangeFormatting& formatting, std::function<void(DayDate)> onGo);
    // Escape closes (and is consumed); other keys are left to the field.
    bool handle(QKeyEvent& event);
    bool isOpen() const { return isVisible(); }
    void go();

    // Called once each time the popover goes away (Go, Escape, a click elsewhere).
    std::function<void()> onClose = [] {};

    static constexpr int openingMilliseconds = 150;
    // The fade of the opening while it runs, else null.
    QPropertyAnimation* opening() const
    {
        return opening_ && opening_->state() == QAbstractAnimation::Running ? opening_.data() : nullptr;
    }

    QLineEdit* field() const { return field_; }
    QPushButton* goButton() const { return goButton_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closeQuietly();

    QLineEdit* field_;
    QPushButton* goButton_;
    std::optional<DateRangeFormatting> formatting_;
    DayDate initial_ = DayDate::minimum;
    std::function<void(DayDate)> onGo_;
    bool closingQuietly_ = false;
    QPointer<QPropertyAnimation> opening_;
};

} // namespace vantrel
