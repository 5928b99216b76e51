#pragma once

// The Appearance tab: theme and accent colour, the panel's size, the month
// grid's options (first weekday, shaded weekday columns, week numbers, rows,
// event dots) and the editor of the extra time zones. Every control writes
// its setting at once; the tab redraws from the models whenever the theme or
// the settings store changes.

#include "CalendarCore/Time/Weekday.h"
#include "Platform/Signal.h"
#include "Vantrel/Shell/Theme.h"

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;

namespace vantrel {

class SegmentedControl;
class SettingsDefaultsModel;
class SettingsForm;
class ThemeController;

// One round accent swatch: 14-point circle with a faint ring, inside an
// 18-point square, with a selection ring when it is the chosen accent.
class AccentSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    AccentSwatch(AccentTheme accent, ThemeController& theme, QWidget* parent = nullptr);
    AccentTheme accent() const { return accent_; }
    bool isCurrent() const;
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    AccentTheme accent_;
    ThemeController& theme_;
};

// The seven weekday buttons in the month grid's column order; a shaded day
// is filled with the accent colour. Each click toggles the day in the stored
// set (read afresh).
class WeekdayShadeToggles final : public QWidget {
    Q_OBJECT
public:
    WeekdayShadeToggles(SettingsDefaultsModel& settings, ThemeController& theme, QWidget* parent = nullptr);
    // Rebuilds the row for the current first weekday and shaded set.
    void refresh();
    QAbstractButton* button(Weekday day) const;
    std::vector<Weekday> order() const { return order_; }

private:
    SettingsDefaultsModel& settings_;
    ThemeController& theme_;
    QHBoxLayout* layout_ = nullptr;
    std::vector<std::pair<Weekday, QAbstractButton*>> buttons_;
    std::vector<Weekday> order_;
};

class AppearanceSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `zoneEditor` is the time-zone list editor (taken over by the tab).
    AppearanceSettingsView(ThemeController& theme, SettingsDefaultsModel& settings, QWidget* zoneEditor,
                           QWidget* parent = nullptr);
    ~AppearanceSettingsView() override;

    // Reads every shown value again, the region's first weekday of "Week
    // starts on › System (…)" included: the desktop gives no notice of a
    // locale change, so the tab reads it at every refresh and when it shows.
    void refresh();

    // The full standalone name of a weekday in the current locale, or its
    // case name ("sunday") when the locale gives none.
    static std::string weekdayName(Weekday day);

    SegmentedControl* themePicker() const { return theme_; }
    SegmentedControl* sizePicker() const { return size_; }
    QComboBox* firstWeekdayPicker() const { return firstWeekday_; }
    QComboBox* rowsPicker() const { return rows_; }
    QComboBox* dotsPicker() const { return dots_; }
    WeekdayShadeToggles* shadeToggles() const { return shade_; }
    const std::vector<AccentSwatch*>& swatches() const { return swatches_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // "System (<the current calendar's first weekday>)".
    static QString systemWeekdayTitle();
    // The tab, one section at a time; each stores the controls it makes.
    void addLookSection();
    void addMonthSection();
    void addTimeZonesSection(QWidget* zoneEditor);

    ThemeController& themeController_;
    SettingsDefaultsModel& settings_;
    SettingsForm* form_ = nullptr;
    SegmentedControl* theme_ = nullptr;
    SegmentedControl* size_ = nullptr;
    QComboBox* firstWeekday_ = nullptr;
    QComboBox* rows_ = nullptr;
    QComboBox* dots_ = nullptr;
    WeekdayShadeToggles* shade_ = nullptr;
    std::vector<AccentSwatch*> swatches_;
    Connection settingsObserver_;
};

} // namespace vantrel
