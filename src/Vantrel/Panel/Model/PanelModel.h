#pragma once

// The single observable model behind the drop-down panel: clock (today,
// now), the selected day and displayed month, the panel settings mirrored
// from the settings store, the month-grid layout, the items of the fetched
// days and the agenda rows, plus the interaction state the views and the
// controller share (keyboard focus, focused/hovered/flashed agenda row,
// hovered day span, available screen height).
//
// Main thread only. Observers hear after the properties changed, with the
// set of properties that changed (a property is announced only when it
// changed, except `now` and `itemsByDay`, which every clock read or fetch
// announces). Delayed work (minute tick, hold, linger, flash) is posted to
// the main executor; callbacks do nothing once the model is gone.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Planning/AgendaBuilder.h"
#include "CalendarCore/Planning/AgendaRow.h"
#include "CalendarCore/Planning/MonthGridLayout.h"
#include "CalendarCore/Planning/PanelKeyMap.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "CalendarCore/Time/Weekday.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Vantrel/Panel/Model/PanelDataSource.h"
#include "Vantrel/Panel/Model/PanelSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantrel {

class SystemEventSource;
enum class SystemEvent;

class PanelModel {
public:
    // Bits of the properties that changed.
    enum Change : std::uint32_t {
        clockChanged = 1u << 0,           // now (every clock read)
        todayChanged = 1u << 1,           // today
        selectionChanged = 1u << 2,       // selectedDate
        monthChanged = 1u << 3,           // displayedMonth, monthChangeCount
        settingsChanged = 1u << 4,        // size, rowCount, isPinned, firstWeekday, showsWeekNumbers,
                                          // highlightedWeekdays, agendaDays, showsLocations, dotStyle,
                                          // timeZones, agendaOptions
        accessChanged = 1u << 5,          // accessState, calendars, hasReadCalendars
        layoutChanged = 1u << 6,          // layout
        itemsChanged = 1u << 7,           // itemsByDay (every fetch)
        agendaRowsChanged = 1u << 8,      // agendaRows
        focusChanged = 1u << 9,           // focus
        focusedRowChanged = 1u << 10,     // focusedRowID
        hoveredSpanChanged = 1u << 11,    // hoveredSpan
        flashRowChanged = 1u << 12,       // flashRowID
        hoveredRowChanged = 1u << 13,     // hoveredRowID
        heightChanged = 1u << 14,         // availableHeight
        quickEntryHintChanged = 1u << 15, // showsQuickEntryHint
        travelOffsetChanged = 1u << 16,   // travelOffsetMinutes
        zoneChanged = 1u << 17,           // calendar's time zone
    };
    using Changes = std::uint32_t;
    using Observer = std::function<void(Changes)>;

    // What the agenda area shows. With access granted and no calendar
    // known, the rows while the calendars are still being read (their
    // placeholder says so), the no-calendars card once they are read.
    struct AgendaState {
        enum class Kind { hidden, accessOff, noCalendars, rows };
        Kind kind = Kind::rows;
        PanelAccessState access = PanelAccessState::granted; // for accessOff
        friend bool operator==(const AgendaState&, const AgendaState&) = default;
    };

    struct Dependencies {
        PanelDataSource& dataSource;
        SettingsStore& settings;
        Executor& main;
        std::function<Instant()> clock;            // the current time
        PlatformCalendar calendar;                 // locale, zone, first weekday, minimum days
        SystemEventSource* systemEvents = nullptr; // day, clock, zone and wake changes; none: not followed
        // The system's current zone after a zone change; empty: PlatformTimeZone::current().
        std::function<PlatformTimeZone()> currentZone;
    };

    explicit PanelModel(Dependencies dependencies);
    ~PanelModel();
    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    [[nodiscard]] Connection observe(Observer observer) { return observers_.connect(std::move(observer)); }

    // --- Published state
    PanelDataSource& dataSource() const { return dataSource_; }
    const PlatformCalendar& calendar() const { return calendar_; }
    DayDate today() const { return today_; }
    Instant now() const { return now_; }
    DayDate selectedDate() const { return selectedDate_; }
    DayDate displayedMonth() const { return displayedMonth_; } // day 1 of the shown month
    PanelMetrics::SizeClass size() const { return size_; }
    PanelMetrics metrics() const { return PanelMetrics(size_); }
    std::int64_t rowCount() const { return rowCount_; }
    bool isPinned() const { return isPinned_; }
    Weekday firstWeekday() const { return firstWeekday_; }
    bool showsWeekNumbers() const { return showsWeekNumbers_; }
    const std::set<Weekday>& highlightedWeekdays() const { return highlightedWeekdays_; }
    std::int64_t agendaDays() const { return agendaDays_; }
    bool showsLocations() const { return showsLocations_; }
    PanelSettings::DotStyle dotStyle() const { return dotStyle_; }
    const TimeZoneSet& timeZones() const { return timeZones_; }
    const AgendaBuilder::Options& agendaOptions() const { return agendaOptions_; }
    std::int64_t travelOffsetMinutes() const { return travelOffsetMinutes_; }
    PanelAccessState accessState() const { return accessState_; }
    const std::vector<PanelCalendar>& calendars() const { return calendars_; }
    const MonthGridLayout& layout() const { return *layout_; }
    // The fetched days' lists, shared with the data source (never changed).
    const PanelDataSource::DayLists& itemsByDay() const { return itemsByDay_; }
    const std::vector<AgendaRow>& agendaRows() const { return agendaRows_; }
    PanelKeyMap::Focus focus() const { return focus_; }
    const std::optional<std::string>& focusedRowID() const { return focusedRowID_; }
    const std::optional<DayRange>& hoveredSpan() const { return hoveredSpan_; }
    const std::optional<std::string>& flashRowID() const { return flashRowID_; }
    std::int64_t monthChangeCount() const { return monthChangeCount_; }
    const std::optional<double>& availableHeight() const { return availableHeight_; }
    const std::optional<std::string>& hoveredRowID() const { return hoveredRowID_; }
    bool showsQuickEntryHint() const { return showsQuickEntryHint_; }
    const std::unordered_set<std::string>& lingering() const { return lingering_; }
    const std::optional<DayRange>& fetchedRange() const { return fetchedRange_; }
    const std::optional<DayRange>& pendingRange() const { return pendingRange_; }
    const std::optional<DayRange>& releasedRange() const { return releasedRange_; }
    // The fetched days the data source was still reading when they were
    // drawn (a range released from its hold): neither their rows nor their
    // grid days are known to be complete.
    const FetchWindow& readingDays() const { return readingDays_; }
    // False until the data source has read which calendars there are.
    bool hasReadCalendars() const { return calendarsRead_; }
    static constexpr double holdLimit = 1.0;

    // --- Interaction state written by views and the controller
    void setFocus(PanelKeyMap::Focus focus);
    void setFocusedRowID(std::optional<std::string> id);
    void setHoveredSpan(std::optional<DayRange> span);
    void setHoveredRowID(std::optional<std::string> id);
    void setAvailableHeight(std::optional<double> height);
    void setShowsQuickEntryHint(bool shown);
    void setTravelOffsetMinutes(std::int64_t minutes); // kept within -720...2160

    // --- Selection and navigation
    // Selects a day, moving the displayed month when the day lies in another.
    void select(DayDate day);
    // Shows the month of a day; the selection stays.
    void showMonth(DayDate containing);
    // Re-reads the current time; a new day refetches.
    void refreshClock();
    // The minute tick runs only while someone shows the clock: the panel
    // controller stops it while the panel is hidden (and refreshes the clock
    // when it shows again), so a hidden panel wakes nothing between the
    // system's day, clock and wake notifications. On from the start.
    void setMinuteTicking(bool ticking);
    bool isMinuteTicking() const { return minuteTicking_; }
    // Re-reads access and calendars, then refetches.
    void reload();
    void rebuild(bool refetch);

    // --- Settings toggles, written through to the settings store
    void togglePin();
    void toggleWeekNumbers();
    void toggleLocations();
    void toggleOverdueExpanded();
    void setRowCount(std::int64_t rows); // clamped to the grid-rows setting's range

    // --- Items
    // Completes or reopens a reminder; a completed one lingers for 1 s.
    void setCompleted(const DayItem& item, bool completed);
    // Highlights an agenda row for 0.3 s.
    void flash(const std::string& rowID);
    std::optional<PanelCalendar> calendar(std::string_view id) const;

    // --- Agenda focus
    std::vector<std::string> focusableRowIDs() const;
    void moveAgendaFocus(std::int64_t by);
    const AgendaRow* focusedRow() const; // none when nothing is focused

    // --- Derived values for the views
    AgendaState agendaState() const;
    bool showsTimeZoneStrip() const { return !timeZones_.entries().empty(); }
    // The area the keyboard works in: `focus`, but the grid while the strip
    // or the agenda it names is not shown.
    PanelKeyMap::Focus keyboardArea() const;
    std::optional<double> agendaContentHeight() const;
    PanelMetrics::HeightPlan heightPlan(std::optional<double> available) const;
    std::vector<TimeZoneSet::Clock> stripClocks() const;
    std::vector<AgendaBuilder::Dot> dots(DayDate day) const;
    std::optional<AgendaBuilder::TooltipContent> tooltip(DayDate day) const;
    struct Counts {
        std::int64_t events = 0;
        std::int64_t reminders = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    Counts counts(DayDate day) const;
    DateRangeFormatting formatting() const;
    // The items of one day (empty when none were fetched).
    const std::vector<DayItem>& items(DayDate day) const;
    // The range rebuild() would fetch now.
    DayRange fetchRange() const;

    // When the next minute tick is due (for tests).
    Instant nextMinuteTick() const { return nextTick_; }

private:
    void notify(Changes changes);
    void reloadSettings();
    AgendaBuilder::Options readAgendaOptions() const;
    Weekday readFirstWeekday() const;
    MonthGridLayout makeLayout() const;
    // The last day the agenda lists.
    DayDate agendaEnd() const;
    void hold(const DayRange& range);
    void endHold();
    void observeSystem();
    void scheduleMinuteTick();
    void onSystemEvent(SystemEvent event);

    PanelDataSource& dataSource_;
    SettingsStore& settings_;
    Executor& main_;
    std::function<Instant()> clock_;
    SystemEventSource* systemEvents_;
    std::function<PlatformTimeZone()> currentZone_;

    PlatformCalendar calendar_;
    DayDate today_ = DayDate::minimum;
    Instant now_{};
    DayDate selectedDate_ = DayDate::minimum;
    DayDate displayedMonth_ = DayDate::minimum;
    PanelMetrics::SizeClass size_ = PanelMetrics::SizeClass::medium;
    std::int64_t rowCount_ = 6;
    bool isPinned_ = false;
    Weekday firstWeekday_ = Weekday::sunday;
    bool showsWeekNumbers_ = false;
    std::set<Weekday> highlightedWeekdays_;
    std::int64_t agendaDays_ = 7;
    bool showsLocations_ = true;
    PanelSettings::DotStyle dotStyle_ = PanelSettings::DotStyle::calendarColours;
    TimeZoneSet timeZones_;
    AgendaBuilder::Options agendaOptions_{};
    std::int64_t travelOffsetMinutes_ = 0;
    PanelAccessState accessState_ = PanelAccessState::notDetermined;
    std::vector<PanelCalendar> calendars_;
    std::optional<MonthGridLayout> layout_;
    PanelDataSource::DayLists itemsByDay_;
    std::vector<AgendaRow> agendaRows_;
    PanelKeyMap::Focus focus_ = PanelKeyMap::Focus::grid;
    std::optional<std::string> focusedRowID_;
    std::optional<DayRange> hoveredSpan_;
    std::optional<std::string> flashRowID_;
    std::int64_t monthChangeCount_ = 0;
    std::optional<double> availableHeight_;
    std::optional<std::string> hoveredRowID_;
    bool showsQuickEntryHint_ = false;
    std::unordered_set<std::string> lingering_;
    std::optional<DayRange> fetchedRange_;
    std::optional<DayRange> pendingRange_;
    std::optional<DayRange> releasedRange_;
    FetchWindow readingDays_;
    bool calendarsRead_ = true;
    Executor::TaskId holdTimer_ = 0;
    Executor::TaskId minuteTimer_ = 0;
    bool minuteTicking_ = true;
    Instant nextTick_{};

    Signal<Changes> observers_;
    Connection changesConnection_;
    SettingsStore::Subscription settingsSubscription_;
    Connection systemSubscription_;
    LifetimeGuard guard_;
};

} // namespace vantrel
