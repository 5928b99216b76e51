#pragma once
// The go-to-date popover: a small popup beside the month title with a date
// field and a "Go" button. Return in the field goes, Escape closes; a click
// elsewhere closes it. It opens with a short fade, at once under reduced
// motion. GoToDateParser reads what the user types.
//
// Main thread only.

#include <QFrame>
#include <QPointer>
#include <QPropertyAnimation>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace vantrel {

// Typed dates: the locale's numeric order ("3/14/2025" in the US,
// "14/03/2025" or "14.3.2025" elsewhere), ISO "2025-03-14", month names in
// English or the locale ("14 March 2025", "Mar 14, 2025", "march 14"), and
// two-digit years (within 50 years of today). A missing year is the initial
// day's. Years outside 1583 ... 3333 give the first or last supported day.
struct GoToDateParser {
    static std::optional<DayDate> parse(std::string_view text, DayDate initial, const DateRangeFormatting& formatting);
    // The initial text of the field: the day in the locale's numeric form with a four-digit year.
    static std::string format(DayDate day, const DateRangeFormatting& formatting);
};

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
