/*
 * Turns the menu bar settings into a plan, and the plan into the texts the preview shows. plan()
 * prepares composer_ with the same context it plans with, so it comes before title() and
 * accessibilityText(), which read that composer. A change of the settings enters through
 * reschedule() and a due second or minute through tick(); both take a new now_ first and notify
 * the observers last. Everything drawn therefore belongs to the single instant in now_, not to the
 * moment of the call.
 */
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"

#include "CalendarCore/Planning/ClockPatternAnalyzer.h"

#include <unicode/locid.h>

#include <chrono>
#include <cmath>

namespace vantrel {

MenuBarPreviewModel::Environment MenuBarPreviewModel::Environment::system()
{
    // These are functions rather than values, so each plan asks again for the locale, calendar and
    // zone.
    return Environment{[] { return std::chrono::time_point_cast<Instant::duration>(std::chrono::system_clock::now()); },
                       [] { return std::string(icu::Locale::getDefault().getName()); },
                       [] { return PlatformCalendar::current(); }, [] { return PlatformTimeZone::current(); }};
}

// now_ has to read environment_, as the parameter is already moved from by then. This relies on
// environment_ being declared before now_ in the class.
MenuBarPreviewModel::MenuBarPreviewModel(MenuBarSettings& menuBar, Executor& main, QFont titleFont, QColor ink,
                                         Environment environment)
    : menuBar_(menuBar), main_(main), environment_(std::move(environment)), now_(environment_.clock()),
      iconBuilder_(ink), composer_(titleFont, menuBar.values().baselineOffset)
{
    settingsObserver_ = menuBar_.observe([this](const MenuBarSettings::Values& values) { reschedule(values); });
    // Starts the first timer for the values as they stand; later changes arrive through the
    // observer.
    reschedule(menuBar_.values());
}

MenuBarPreviewModel::~MenuBarPreviewModel()
{
    if (timer_)
        main_.cancel(*timer_);
}

std::vector<DayItem> MenuBarPreviewModel::sampleItems(Instant now, const PlatformCalendar& calendar)
{
    DayItem item;
    item.sourceIdentifier = "preview-standup";
    item.title = "Standup";
    item.calendarIdentifier = "preview";
    item.calendarTitle = "Work";
    item.calendarColor = RGBAColor::neutral;
    // 720 s lies beyond the joinLead of 600 s, so the sample stays outside the joinable span. With
    // now at 10:00 it runs from 10:12 to 10:42.
    item.start = now + std::chrono::seconds(720);
    item.end = item.start + std::chrono::seconds(1800);
    item.day = DayDate::containing(item.start, calendar);
    item.startsToday = true;
    item.endsToday = true;
    item.participationStatus = DayItem::ParticipationStatus::unknown;
    item.meetingLink =
        MeetingLink{"https://zoom.us/j/123456789", "zoom", "Zoom", std::nullopt, MeetingLink::Source::location};
    return {item};
}

MenuBarPreviewModel::Planned MenuBarPreviewModel::plan(const MenuBarSettings::Values& values)
{
    auto options = MenuBarSettings::options(values);
    // Replaces whatever lead the settings gave, so the plan does not depend on it.
    options.joinLead = joinLead;
    const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, environment_.locale(),
                                            environment_.calendar(), environment_.timeZone());
    const auto items = values.nextEnabled ? sampleItems(now_, context.calendar()) : std::vector<DayItem>{};
    // The composer must know the context before a title is composed from the plan returned below.
    composer_.prepare(context);
    composer_.baselineOffset = values.baselineOffset;
    return Planned{context.plan(now_, items), options};
}

void MenuBarPreviewModel::setTrayDrawsLabels(bool draws)
{
    // Without this check, telling the model the same state again would make every observer redraw
    // for nothing.
    if (draws == trayDrawsLabels_)
        return;
    trayDrawsLabels_ = draws;
    observers_.notify();
}

std::optional<QString> MenuBarPreviewModel::title(const Planned& planned) const
{
    // A tray that draws no labels shows the badge alone (the text goes to the
    // tooltip only).
    if (!trayDrawsLabels_)
        return std::nullopt;
    // As the item's title: the date words the badge leaves out lead it.
    const QString lead =
        planned.plan.showsIcon
            ? TitleComposer::lead(iconBuilder_.leftOutOfTray(planned.plan.iconWords, planned.options.iconStyle),
                                  planned.plan)
            : QString();
    return TitleComposer::led(
        lead, composer_.title(planned.plan,
                              planned.plan.showsVideoGlyph ? std::optional(TitleComposer::videoGlyph) : std::nullopt,
                              MenuBarTitlePlan::points(planned.options.nextEventWidth)));
}

std::string MenuBarPreviewModel::accessibilityText(const Planned& planned) const
{
    return "Preview: " + composer_.accessibilityTitle(planned.plan, now_, "Vantrel");
}

// Builds the text from fresh values with only the two switches taken from the caller, so the
// user's own icon style and switches have no influence. Only now_ and the environment are shared
// with the real preview.
std::string MenuBarPreviewModel::iconText(bool showMonth, bool showWeekday) const
{
    MenuBarSettings::Values values;
    values.iconStyle = MenuBarTitlePlan::IconStyle::filled;
    values.showMonth = showMonth;
    values.showWeekday = showWeekday;
    values.videoGlyph = true;
    auto options = MenuBarSettings::options(values);
    options.joinLead = joinLead;
    const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, environment_.locale(),
                                            environment_.calendar(), environment_.timeZone());
    return context.iconText(now_).value_or("");
}

Instant MenuBarPreviewModel::firstTick(Instant t, double interval)
{
    const double seconds = static_cast<double>(millisecondsSince1970(t)) / 1000.0;
    // Counts whole intervals since the epoch and goes one further. With an interval of 60, 125.3 s
    // gives 60 + 60 * 2 + 0.02 = 180.02 s; exactly 120 s gives 180.02 s as well.
    const double fire = interval + interval * std::floor(seconds / interval) + 0.02;
    return Instant(std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(fire * 1000.0))));
}

void MenuBarPreviewModel::reschedule(const MenuBarSettings::Values& values)
{
    // A timer left running would start a second chain of ticks beside the new one.
    if (timer_)
        main_.cancel(*timer_);
    timer_.reset();
    interval_.reset();
    nextTick_.reset();
    now_ = environment_.clock();
    const auto analysis = ClockPatternAnalyzer::analyze(values.clockPattern);
    // Seconds are looked at only once minute ticks are needed, so a pattern without them leaves
    // interval_ and nextTick_ empty.
    if (!analysis.problem && analysis.needsMinuteTicks) {
        interval_ = analysis.needsSecondTicks ? 1.0 : 60.0;
        schedule(firstTick(now_, *interval_));
    }
    observers_.notify();
}

void MenuBarPreviewModel::schedule(Instant at)
{
    nextTick_ = at;
    // The clock is read afresh because time has passed since now_ was taken; an instant already
    // past gives a delay of zero instead of a negative one.
    const auto delay = std::max(Instant::duration(0), at - environment_.clock());
    timer_ = main_.postAfter(std::chrono::duration_cast<Executor::Duration>(delay), guard_.wrap([this] { tick(); }));
}

void MenuBarPreviewModel::tick()
{
    // This task has run, so its id must not be cancelled later.
    timer_.reset();
    now_ = environment_.clock();
    // reschedule() sets and clears interval_ and nextTick_ together, so nextTick_ has a value
    // here.
    if (interval_) {
        // Repeats on the interval from the planned tick, like a repeating
        // timer; a late tick does not shift the later ones.
        auto next = *nextTick_ + std::chrono::milliseconds(static_cast<std::int64_t>(*interval_ * 1000));
        // After a long pause the missed ticks are skipped, not caught up one by one. With an
        // interval of 1, a tick planned for 100.02 s but run at 160.4 s is followed by one at
        // 161.02 s.
        if (next <= now_)
            next = firstTick(now_, *interval_);
        schedule(next);
    }
    observers_.notify();
}

} // namespace vantrel
