#pragma once

// The composer form's own controls: a pop-up with section headings, colour
// dots and separators (calendars, reminder lists, time zones); the row of
// round weekday buttons of a weekly custom repeat; the searchable time-zone
// list; and a plain-text notes editor that grows from 3 to 10 lines.

#include "CalendarCore/Items/RGBAColor.h"
#include "CalendarCore/Time/Weekday.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QListWidget;

namespace vantrel {

class ComposerFormModel;

struct PopUpEntry {
    enum class Type { item, header, separator };
    Type type = Type::item;
    std::string id;
    std::string title;
    std::optional<RGBAColor> dot;

    static PopUpEntry item(std::string id, std::string title, std::optional<RGBAColor> dot = std::nullopt)
    {
        return {Type::item, std::move(id), std::move(title), dot};
    }
    static PopUpEntry header(std::string title) { return {Type::header, {}, std::move(title), std::nullopt}; }
    static PopUpEntry separator() { return {Type::separator, {}, {}, std::nullopt}; }
    friend bool operator==(const PopUpEntry&, const PopUpEntry&) = default;
};

// A pop-up menu button: headers are bold and cannot be chosen, items may carry
// an 8-point colour dot. It is as wide as its current title with its dot, at
// most 200; a longer title is cut after its last whole word that fits, with
// "…", and shows whole in the tooltip.
class PopUpButton final : public QComboBox {
    Q_OBJECT
public:
    static constexpr int maximumButtonWidth = 200;

    explicit PopUpButton(QWidget* parent = nullptr);
    // The title cut to the width at a word end with "…" (inside the first
    // word only when that alone is too wide); the title itself when it fits.
    static QString elidedTitle(const QString& title, const QFontMetrics& metrics, int width);
    // Rebuilds the menu only when the entries differ; selects the first item
    // with the id, or nothing.
    void set(const std::vector<PopUpEntry>& entries, const std::string& selection);
    std::function<void(const std::string& id)> onSelect;
    const std::vector<PopUpEntry>& entries() const { return entries_; }
    int rebuildCount() const { return rebuilds_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The title as drawn: cut to the button's width when needed.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();

    std::vector<PopUpEntry> entries_;
    int rebuilds_ = 0;
};

// Seven round buttons in the calendar's week order.
class WeekdayToggles final : public QWidget {
    Q_OBJECT
public:
    WeekdayToggles(Weekday first, std::vector<std::string> letters, std::vector<std::string> names,
                   QWidget* parent = nullptr);
    void setSelected(const std::set<Weekday>& days);
    std::function<void(Weekday)> onToggle;
    QAbstractButton* button(Weekday day) const;

private:
    std::vector<std::pair<Weekday, QAbstractButton*>> buttons_;
};

// The search field and list of the "Other…" time zone choice. Shown as a
// popup; when the user dismisses it (Escape, a click outside) the model
// learns that the search is no longer showing.
class TimeZoneSearchView final : public QWidget {
    Q_OBJECT
public:
    explicit TimeZoneSearchView(ComposerFormModel& model, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* field() const { return field_; }
    QListWidget* list() const { return list_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ComposerFormModel& model_;
    QLineEdit* field_;
    QListWidget* list_;
    std::string shownQuery_ = "\x01";
};

// Plain text; 3 lines high when empty, growing to 10, then scrolling.
class NotesEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NotesEdit(QWidget* parent = nullptr);
    void setTextIfDifferent(const QString& text);
    int lineHeight() const;
    int fittingHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    int lastHeight_ = 0;
};

} // namespace vantrel
