#pragma once

// The live copy of the menu-bar item that the Menu bar tab shows. It is made
// of the very pieces the real item uses: the title planner fed by the shared
// MenuBarSettings, a badge builder (IconBuilder) and a title composer
// (TitleComposer) of its own, so the preview and the tray cannot differ.
// Instead of calendar data it plans with one sample meeting, "Standup", always
// 12 minutes ahead, whenever the next event is switched on.
//
// It keeps the instant it draws for (`now`) and moves it on its own timer
// only as often as the clock pattern needs: 20 ms after every whole second
// (a pattern with seconds) or minute (one with hours or minutes); no timer for
// an empty, invalid or date-only pattern. Every change of the settings
// restarts the timer and takes the current instant.
//
// Main thread only; the timer runs on the given executor.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/MenuBar/TitleComposer.h"

#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

class MenuBarPreviewModel {
public:
    struct Environment {
        std::function<Instant()> clock;
        std::function<std::string()> locale;
        std::function<PlatformCalendar()> calendar;
        std::function<PlatformTimeZone()> timeZone;
        // The system clock and the current locale, calendar and zone.
        static Environment system();
    };

    // What the strip draws: the plan and the options it was made from.
    struct Planned {
        MenuBarTitlePlan plan;
        MenuBarTitlePlan::Options options;
    };

    MenuBarPreviewModel(MenuBarSettings& menuBar, Executor& main, QFont titleFont, QColor ink,
                        Environment environment = Environment::system());
    ~MenuBarPreviewModel();
    MenuBarPreviewModel(const MenuBarPreviewModel&) = delete;
    MenuBarPreviewModel& operator=(const MenuBarPreviewModel&) = delete;

    Instant now() const { return now_; }
    MenuBarSettings& menuBar() const { return menuBar_; }
    IconBuilder& iconBuilder() { return iconBuilder_; }
    TitleComposer& composer() { return composer_; }
    const Environment& environment() const { return environment_; }

    // The plan for `now` and the values; also sets the composer's offset.
    Planned plan(const MenuBarSettings::Values& values);
    // Whether the desktop's tray draws the item's label (the Tray tab tells
    // the model); true until told otherwise.
    void setTrayDrawsLabels(bool draws);
    bool trayDrawsLabels() const { return trayDrawsLabels_; }
    // Whether the tray shows the badge for the plan: where the tray draws no
    // label the badge stays even when hidden, as the item would be empty.
    bool showsIcon(const Planned& planned) const { return planned.plan.showsIcon || !trayDrawsLabels_; }
    // The title as the tray shows it: none without text, and none where the
    // tray draws no labels; else led by the date words the badge leaves out.
    std::optional<QString> title(const Planned& planned) const;
    // "Preview: " and the spoken title.
    std::string accessibilityText(const Planned& planned) const;
    // The badge text at `now` for the two switches (empty when none).
    std::string iconText(bool showMonth, bool showWeekday) const;

    // The one sample meeting, 12 minutes after `now`, 30 minutes long.
    static std::vector<DayItem> sampleItems(Instant now, const PlatformCalendar& calendar);
    // Seconds before a meeting from which it counts as joinable.
    static constexpr double joinLead = 600;

    // The refresh timer: its interval in seconds (none: no timer) and when it
    // fires next.
    std::optional<double> tickInterval() const { return interval_; }
    std::optional<Instant> nextTick() const { return nextTick_; }
    // The first tick for an interval after t: 20 ms past the next whole
    // interval of the Unix clock (a boundary itself moves to the next one).
    static Instant firstTick(Instant t, double interval);

    // Called after `now` or the settings changed.
    // Calls the observer after every change until the connection ends.
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

private:
    void reschedule(const MenuBarSettings::Values& values);
    void schedule(Instant at);
    void tick();

    MenuBarSettings& menuBar_;
    Executor& main_;
    Environment environment_;
    Instant now_;
    IconBuilder iconBuilder_;
    TitleComposer composer_;
    bool trayDrawsLabels_ = true;
    std::optional<double> interval_;
    std::optional<Instant> nextTick_;
    std::optional<Executor::TaskId> timer_;
    Signal<> observers_;
    Connection settingsObserver_;
    LifetimeGuard guard_;
};

} // namespace vantrel
