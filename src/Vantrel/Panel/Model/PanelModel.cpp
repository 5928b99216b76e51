/*
 * Holds the state behind the calendar panel and turns clock, settings, system events and the data
 * source into a month grid and agenda rows. Inputs update their own fields, notify observers with
 * a mask of change bits, and then call rebuild(), which derives layout, items and rows and reports
 * what differs. When the source has not loaded a range yet, rebuild() holds the old content until
 * data arrives or a timer releases it. Calls from the source, the settings and the system events
 * are posted to the main executor, so state changes there alone.
 */
#include "Vantrel/Panel/Model/PanelModel.h"

#include "EventService/Service/EventServiceOptions.h"
#include "Platform/Log.h"
#include "Platform/SystemEventSource.h"
#include "Vantrel/Shell/SettingSwitches.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// How long a reminder just completed stays in lingering_, which is passed to the agenda builder.
constexpr double lingerSeconds = 1.0;
constexpr double flashSeconds = 0.3;
constexpr std::int64_t minuteMilliseconds = 60'000;
// Added to the minute boundary so the timer fires just inside the new minute, not on its edge.
constexpr std::int64_t tickSlackMilliseconds = 50;

// The grid and day arithmetic run on a Gregorian calendar whatever the system uses, while locale,
// time zone and week rules are kept. An empty locale id is replaced by that of the current
// calendar.
PlatformCalendar gregorianLike(const PlatformCalendar& given)
{
    const std::string localeId = given.localeId().empty() ? PlatformCalendar::current().localeId() : given.localeId();
    return PlatformCalendar(localeId, given.timeZone(), "gregorian")
        .withFirstWeekday(given.firstWeekday())
        .withMinimumDaysInFirstWeek(given.minimumDaysInFirstWeek());
}

// Stores the value only when it differs and tells whether it did; the setters and reloads build
// their change notices on that answer.
template <typename T>
bool assign(T& target, T value)
{
    if (target == value)
        return false;
    target = std::move(value);
    return true;
}

} // namespace

PanelModel::PanelModel(Dependencies dependencies)
    : dataSource_(dependencies.dataSource), settings_(dependencies.settings), main_(dependencies.main),
      clock_(std::move(dependencies.clock)), systemEvents_(dependencies.systemEvents),
      currentZone_(std::move(dependencies.currentZone)), calendar_(gregorianLike(dependencies.calendar))
{
    // An empty zone callback is replaced by the platform's current zone; clock_ has no such
    // default and must be callable.
    if (!currentZone_)
        currentZone_ = [] { return PlatformTimeZone::current(); };
    now_ = clock_();
    today_ = DayDate::containing(now_, calendar_);
    selectedDate_ = today_;
    displayedMonth_ = today_.firstOfMonth();

    // Defaults are registered before the reads below, and access and calendars are read before
    // rebuild(), which decides by them whether to hold and whether there are rows.
    PanelSettings::registerDefaults(settings_);
    rowCount_ = PanelSettings::gridRows(settings_);
    firstWeekday_ = readFirstWeekday();
    showsWeekNumbers_ = SettingSwitches::read(settings_, SettingKey::showWeekNumbers);
    highlightedWeekdays_ = PanelSettings::highlightedWeekdays(settings_);
    size_ = PanelSettings::size(settings_);
    agendaDays_ = PanelSettings::agendaDays(settings_);
    dotStyle_ = PanelSettings::dots(settings_);
    timeZones_ = PanelSettings::timeZones(settings_);
    isPinned_ = settings_.read(SettingsSchema::pinned);
    showsLocations_ = SettingSwitches::read(settings_, SettingKey::showLocations);
    agendaOptions_ = readAgendaOptions();

    accessState_ = dataSource_.accessState();
    calendars_ = dataSource_.calendars();
    calendarsRead_ = dataSource_.hasReadCalendars();
    layout_ = makeLayout();
    rebuild(true);

    // The reload is posted, not run inside the source's signal, so the source finishes its own
    // update first.
    changesConnection_ = dataSource_.changes().connect([this] { main_.post(guard_.wrap([this] { reload(); })); });
    settingsSubscription_ =
        settings_.observe(guard_.wrap([this](SettingsChange) { reloadSettings(); }),
                          [&main = main_](std::function<void()> deliver) { main.post(std::move(deliver)); });
    observeSystem();
    scheduleMinuteTick();
}

PanelModel::~PanelModel()
{
    // The linger and flash timers leave no id to cancel, so the guard around their callbacks is
    // what ends them; only the hold and minute timers are cancelled by id.
    guard_.end();
    if (holdTimer_ != 0)
        main_.cancel(holdTimer_);
    if (minuteTimer_ != 0)
        main_.cancel(minuteTimer_);
}

void PanelModel::notify(Changes changes)
{
    if (changes == 0)
        return;
    observers_.notify(changes);
}

// --- Interaction state

void PanelModel::setFocus(PanelKeyMap::Focus focus)
{
    if (assign(focus_, focus))
        notify(focusChanged);
}

void PanelModel::setFocusedRowID(std::optional<std::string> id)
{
    if (assign(focusedRowID_, std::move(id)))
        notify(focusedRowChanged);
}

void PanelModel::setHoveredSpan(std::optional<DayRange> span)
{
    if (assign(hoveredSpan_, span))
        notify(hoveredSpanChanged);
}

void PanelModel::setHoveredRowID(std::optional<std::string> id)
{
    if (assign(hoveredRowID_, std::move(id)))
        notify(hoveredRowChanged);
}

void PanelModel::setAvailableHeight(std::optional<double> height)
{
    if (assign(availableHeight_, height))
        notify(heightChanged);
}

void PanelModel::setShowsQuickEntryHint(bool shown)
{
    if (assign(showsQuickEntryHint_, shown))
        notify(quickEntryHintChanged);
}

void PanelModel::setTravelOffsetMinutes(std::int64_t minutes)
{
    // The range is 12 hours back to 36 hours ahead; a request for 3000 minutes is stored as 2160.
    if (assign(travelOffsetMinutes_, std::clamp<std::int64_t>(minutes, -720, 2160)))
        notify(travelOffsetChanged);
}

// --- Selection and navigation

void PanelModel::select(DayDate day)
{
    if (selectedDate_ == day)
        return;
    selectedDate_ = day;
    Changes changes = selectionChanged;
    if (displayedMonth_ != day.firstOfMonth()) {
        displayedMonth_ = day.firstOfMonth();
        ++monthChangeCount_;
        changes |= monthChanged;
    }
    // Observers hear of the new selection while the agenda rows are still the old ones; rebuild()
    // then reports the rows separately. Going from the 31st to the 1st also moves the displayed
    // month and adds one to monthChangeCount_.
    notify(changes);
    rebuild(false);
}

void PanelModel::showMonth(DayDate containing)
{
    if (displayedMonth_ == containing.firstOfMonth())
        return;
    // Browsing leaves the selected day alone, so the fetched range may have to span both the shown
    // month and a selection far from it.
    displayedMonth_ = containing.firstOfMonth();
    ++monthChangeCount_;
    notify(monthChanged);
    rebuild(false);
}

void PanelModel::refreshClock()
{
    now_ = clock_();
    Changes changes = clockChanged;
    const DayDate day = DayDate::containing(now_, calendar_);
    const bool dayChanged = day != today_;
    if (dayChanged) {
        today_ = day;
        changes |= todayChanged;
    }
    notify(changes);
    // The rows depend on now_, so they are rebuilt on each refresh; the source is asked again only
    // when the day changed or the range did. The selection does not follow today here;
    // onSystemEvent() moves it where wanted.
    rebuild(dayChanged);
}

void PanelModel::reload()
{
    Changes changes = 0;
    // Three values share one change bit, since all of them decide which agenda state is shown.
    if (assign(accessState_, dataSource_.accessState()))
        changes |= accessChanged;
    if (assign(calendars_, dataSource_.calendars()))
        changes |= accessChanged;
    if (assign(calendarsRead_, dataSource_.hasReadCalendars()))
        changes |= accessChanged;
    notify(changes);
    // A refetch is forced because the items may have changed although the range is the same.
    rebuild(true);
}

MonthGridLayout PanelModel::makeLayout() const
{
    // Weeks starting on Monday are numbered by ISO 8601, others by the calendar's own rule.
    const WeekNumbering numbering = firstWeekday_ == Weekday::monday ? WeekNumbering::iso8601 : WeekNumbering::calendar;
    return MonthGridLayout(displayedMonth_, firstWeekday_, rowCount_, today_, highlightedWeekdays_, showsWeekNumbers_,
                           numbering, calendar_);
}

DayDate PanelModel::agendaEnd() const
{
    // The first day counts: 7 days from the 10th end on the 16th. With 0 days the end is the
    // selected day itself, never one before it.
    return selectedDate_.addingDays(std::max<std::int64_t>(agendaDays_ - 1, 0));
}

DayRange PanelModel::fetchRange() const
{
    // layout_ must be set before this runs. A grid ending on April 11 with April 10 selected and 7
    // agenda days gives an upper end of April 16.
    const DayDate lower = std::min(layout_->firstDate(), selectedDate_);
    const DayDate upper = std::max(layout_->lastDate(), agendaEnd());
    return DayRange{lower, upper};
}

// Derives everything shown from the current fields, in dependency order: the layout gives the
// range, the range gives the items, and the items give the rows. With `refetch` false the source
// is asked for lists only when the range differs from the last one taken over. Changes are
// gathered and sent in one notice at the end, or earlier when the range is held.
void PanelModel::rebuild(bool refetch)
{
    Changes changes = 0;
    MonthGridLayout next = makeLayout();
    if (!layout_ || !(*layout_ == next)) {
        layout_ = std::move(next);
        changes |= layoutChanged;
    }

    const DayRange range = fetchRange();
    if (refetch || !fetchedRange_ || *fetchedRange_ != range) {
        // Asking for the lists also requests the load, so hasLoaded() comes after it and can
        // already see a source that answers at once.
        PanelDataSource::DayLists lists = dataSource_.dayLists(range);
        const bool loaded = dataSource_.hasLoaded(range);
        if (loaded)
            releasedRange_.reset();
        // An incomplete answer is not drawn yet: the previous items and rows stay, and only a
        // layout change is reported. A range whose hold has run out passes because it equals
        // releasedRange_, and without granted access there is no wait.
        if (accessState_ == PanelAccessState::granted && !loaded && releasedRange_ != range) {
            hold(range);
            notify(changes);
            return;
        }
        endHold();
        fetchedRange_ = range;
        // Days still being read matter only when an incomplete range is drawn after its hold; a
        // loaded range has none.
        readingDays_ = loaded ? FetchWindow() : dataSource_.readingDays(range);
        itemsByDay_ = std::move(lists);
        changes |= itemsChanged;
    }

    // In the other agenda states this stays empty, which also clears rows left from before.
    std::vector<AgendaRow> rows;
    if (agendaState().kind == AgendaState::Kind::rows) {
        // The agenda lists only its own days: the other days' items stay
        // shared, uncopied.
        const DayDate last = agendaEnd();
        std::vector<DayItem> shown;
        // The map has no order, so days arrive in any sequence, while the items within one day
        // keep theirs.
        for (const auto& [day, list] : itemsByDay_) {
            if (!(day < selectedDate_) && !(last < day))
                shown.insert(shown.end(), list->begin(), list->end());
        }
        std::vector<DayItem> overdue;
        // Overdue reminders are fetched only for an agenda that starts today.
        if (agendaOptions_.showOverdue && selectedDate_ == today_)
            overdue = dataSource_.overdueReminders(today_);
        rows = AgendaBuilder(calendar_, agendaOptions_)
                   .rows(shown, overdue, selectedDate_, agendaDays_, today_, now_, lingering_, dataSource_.unreadDays(),
                         readingDays_);
    }
    if (rows != agendaRows_) {
        agendaRows_ = std::move(rows);
        changes |= agendaRowsChanged;
        // The pointers are taken from the rows just stored in agendaRows_, not from the local
        // list, which has been moved away. They must not be kept past the next change of rows.
        std::vector<const DayItem*> listed;
        for (const AgendaRow& row : agendaRows_) {
            if (const DayItem* item = row.item())
                listed.push_back(item);
        }
        dataSource_.prepareDetails(listed);
    }
    // A focused row that is no longer listed loses the focus, so focusedRowID_ does not name a row
    // the agenda lacks.
    if (focusedRowID_ && std::none_of(agendaRows_.begin(), agendaRows_.end(),
                                      [&](const AgendaRow& row) { return row.id() == *focusedRowID_; })) {
        focusedRowID_.reset();
        changes |= focusedRowChanged;
    }
    notify(changes);
}

void PanelModel::hold(const DayRange& range)
{
    // The same range keeps its running timer; otherwise repeated rebuilds would push the limit
    // further off each time. Another range starts a new wait.
    if (pendingRange_ == range)
        return;
    pendingRange_ = range;
    if (holdTimer_ != 0)
        main_.cancel(holdTimer_);
    holdTimer_ = main_.postAfter(holdLimit, guard_.wrap([this, range] {
        // The timer has fired, so its id is dropped before rebuild() reaches endHold(), which
        // would cancel it.
        holdTimer_ = 0;
        if (pendingRange_ != range)
            return;
        Log::debug([&] {
            return "panel: fetch for " + range.lower.description() + " to " + range.upper.description() +
                   " still pending, drawing what there is";
        });
        // Marking the range as released first is what lets the following rebuild draw an
        // incomplete answer instead of holding again.
        releasedRange_ = range;
        rebuild(true);
    }));
}

void PanelModel::endHold()
{
    if (holdTimer_ != 0)
        main_.cancel(holdTimer_);
    holdTimer_ = 0;
    pendingRange_.reset();
}

// --- Clock and system

void PanelModel::setMinuteTicking(bool ticking)
{
    if (ticking == minuteTicking_)
        return;
    minuteTicking_ = ticking;
    scheduleMinuteTick();
}

void PanelModel::scheduleMinuteTick()
{
    // Cancelling first keeps at most one tick pending, so this can be called whenever the clock
    // may have jumped.
    if (minuteTimer_ != 0)
        main_.cancel(minuteTimer_);
    minuteTimer_ = 0;
    if (!minuteTicking_)
        return;
    const Instant current = clock_();
    const std::int64_t ms = millisecondsSince1970(current);
    // Rounds up to a full minute: 100,000 ms gives 60,000, which is raised to 120,000; with the
    // slack the tick falls at 120,050, a delay of 20,050 ms. A time exactly on a minute stays
    // there and ticks after 50 ms.
    std::int64_t boundary = ms / minuteMilliseconds * minuteMilliseconds;
    if (boundary < ms)
        boundary += minuteMilliseconds;
    nextTick_ = instantFromMilliseconds(boundary + tickSlackMilliseconds);
    const auto delay = std::chrono::milliseconds(millisecondsSince1970(nextTick_) - ms);
    minuteTimer_ = main_.postAfter(std::chrono::duration_cast<Executor::Duration>(delay), guard_.wrap([this] {
        minuteTimer_ = 0;
        refreshClock();
        // The next delay is worked out from a fresh clock reading, so a late tick does not shift
        // those after it.
        scheduleMinuteTick();
    }));
}

void PanelModel::observeSystem()
{
    if (systemEvents_ == nullptr)
        return;
    // Events come on the source's thread, which only posts the guarded call.
    const auto receive = guard_.wrap([this](SystemEvent event) { onSystemEvent(event); });
    // The callback captures the executor and the wrapped function, not the model, so no member is
    // touched on the source's thread.
    systemSubscription_ = systemEvents_->subscribe(
        [&main = main_, receive](SystemEvent event) { main.post([receive, event] { receive(event); }); });
}

void PanelModel::onSystemEvent(SystemEvent event)
{
    switch (event) {
    case SystemEvent::day:
        // The clock is refreshed first because select() needs the new today_.
        refreshClock();
        select(today_);
        break;
    case SystemEvent::wake:
        refreshClock();
        select(today_);
        // The pending delay was computed before the sleep and may no longer end on a minute, so it
        // is computed anew; the same holds after a clock change, which leaves the selection as it
        // is.
        scheduleMinuteTick();
        break;
    case SystemEvent::systemClock:
        refreshClock();
        scheduleMinuteTick();
        break;
    case SystemEvent::timeZone:
        // The calendar takes the new zone before the refresh, since the refresh uses it to decide
        // which day it is now.
        calendar_ = calendar_.withTimeZone(currentZone_());
        notify(zoneChanged);
        refreshClock();
        break;
    }
}

// --- Settings

Weekday PanelModel::readFirstWeekday() const
{
    // A stored choice wins; without one the calendar's own first weekday applies.
    if (const auto stored = PanelSettings::firstWeekday(settings_))
        return *stored;
    return vantrel::firstWeekday(calendar_);
}

AgendaBuilder::Options PanelModel::readAgendaOptions() const
{
    // The keys the event service reads too are read by its one reader, so
    // the agenda and the fetch never disagree about a hand-edited value.
    const EventServiceOptions service = EventServiceOptions::load(settings_);
    return AgendaBuilder::Options{
        .showOverdue = service.showsOverdue,
        .overdueExpanded = settings_.read(SettingsSchema::overdueExpanded),
        .showEmptyDays = SettingSwitches::read(settings_, SettingKey::showEmptyDays),
        .hideFinished = SettingSwitches::read(settings_, SettingKey::hideFinished),
        .showDeclined = service.showsDeclined,
        .showCompletedReminders = service.showsCompletedReminders,
    };
}

void PanelModel::reloadSettings()
{
    bool changed = false;
    bool structural = false;
    changed |= assign(size_, PanelSettings::size(settings_));
    // Each result goes into a variable of its own so that every assign() runs; chaining the calls
    // with || would stop at the first change and leave later fields stale.
    const bool rows = assign(rowCount_, PanelSettings::gridRows(settings_));
    changed |= assign(isPinned_, settings_.read(SettingsSchema::pinned));
    const bool weekday = assign(firstWeekday_, readFirstWeekday());
    const bool weekNumbers = assign(showsWeekNumbers_, SettingSwitches::read(settings_, SettingKey::showWeekNumbers));
    const bool highlighted = assign(highlightedWeekdays_, PanelSettings::highlightedWeekdays(settings_));
    const bool days = assign(agendaDays_, PanelSettings::agendaDays(settings_));
    changed |= assign(showsLocations_, SettingSwitches::read(settings_, SettingKey::showLocations));
    changed |= assign(dotStyle_, PanelSettings::dots(settings_));
    changed |= assign(timeZones_, PanelSettings::timeZones(settings_));
    const bool options = assign(agendaOptions_, readAgendaOptions());
    // These settings shape the grid or the rows and need a rebuild; the others only change how
    // existing content is drawn, so the notice is enough.
    structural = rows || weekday || weekNumbers || highlighted || days || options;
    if (changed || structural)
        notify(settingsChanged);
    if (structural)
        rebuild(false);
}

void PanelModel::togglePin()
{
    // The field changes before the setting is written, so when the settings observer reports this
    // write, reloadSettings() finds equal values and sends no second notice. The other toggles
    // work the same way.
    isPinned_ = !isPinned_;
    notify(settingsChanged);
    settings_.setBool(PanelSettings::Key::pinned, isPinned_);
}

void PanelModel::toggleWeekNumbers()
{
    showsWeekNumbers_ = !showsWeekNumbers_;
    notify(settingsChanged);
    SettingSwitches::write(settings_, SettingKey::showWeekNumbers, showsWeekNumbers_);
    rebuild(false);
}

void PanelModel::toggleLocations()
{
    showsLocations_ = !showsLocations_;
    notify(settingsChanged);
    SettingSwitches::write(settings_, SettingKey::showLocations, showsLocations_);
}

void PanelModel::toggleOverdueExpanded()
{
    agendaOptions_.overdueExpanded = !agendaOptions_.overdueExpanded;
    notify(settingsChanged);
    settings_.setBool(PanelSettings::Key::overdueExpanded, agendaOptions_.overdueExpanded);
    // The expanded state is one of the agenda builder's options, so the rows must be built again.
    rebuild(false);
}

void PanelModel::setRowCount(std::int64_t rows)
{
    // The comparison uses the clamped number, so asking for more rows than allowed while already
    // at the limit does nothing.
    const std::int64_t clamped = SettingsSchema::gridRows.clamped(rows);
    if (clamped == rowCount_)
        return;
    settings_.setInt(PanelSettings::Key::gridRows, clamped);
    rowCount_ = clamped;
    notify(settingsChanged);
    rebuild(false);
}

// --- Items

void PanelModel::setCompleted(const DayItem& item, bool completed)
{
    // Future occurrences cannot be completed or reopened from here.
    if (item.isFutureOccurrence)
        return;
    const std::string id = item.id();
    if (completed) {
        // The id is entered before the source is told, so a rebuild caused by the source's change
        // already finds it lingering. When the time is up, the rows are rebuilt without it.
        lingering_.insert(id);
        main_.postAfter(lingerSeconds, guard_.wrap([this, id] {
            lingering_.erase(id);
            rebuild(false);
        }));
    } else {
        lingering_.erase(id);
    }
    dataSource_.setCompleted(item, completed);
}

void PanelModel::flash(const std::string& rowID)
{
    flashRowID_ = rowID;
    notify(flashRowChanged);
    main_.postAfter(flashSeconds, guard_.wrap([this, rowID] {
        // The timer ends only its own row's flash: if another row was flashed meanwhile, that one
        // is left for its own timer.
        if (flashRowID_ == rowID) {
            flashRowID_.reset();
            notify(flashRowChanged);
        }
    }));
}

std::optional<PanelCalendar> PanelModel::calendar(std::string_view id) const
{
    for (const auto& entry : calendars_) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// --- Agenda focus

std::vector<std::string> PanelModel::focusableRowIDs() const
{
    std::vector<std::string> ids;
    for (const auto& row : agendaRows_) {
        if (row.isFocusable())
            ids.push_back(row.id());
    }
    return ids;
}

void PanelModel::moveAgendaFocus(std::int64_t by)
{
    const auto ids = focusableRowIDs();
    if (ids.empty()) {
        setFocusedRowID(std::nullopt);
        return;
    }
    const auto last = static_cast<std::int64_t>(ids.size()) - 1;
    if (focusedRowID_) {
        const auto found = std::find(ids.begin(), ids.end(), *focusedRowID_);
        if (found != ids.end()) {
            // The target is clamped and does not wrap: with five focusable rows, moving by 3 from
            // index 3 gives 6, which becomes 4.
            const auto index = std::clamp<std::int64_t>(found - ids.begin() + by, 0, last);
            setFocusedRowID(ids[static_cast<std::size_t>(index)]);
            return;
        }
    }
    // With no focus, or one on a row that cannot take it, the size of the step is ignored: moving
    // back starts at the last row, otherwise at the first.
    setFocusedRowID(by < 0 ? ids.back() : ids.front());
}

const AgendaRow* PanelModel::focusedRow() const
{
    if (!focusedRowID_)
        return nullptr;
    for (const auto& row : agendaRows_) {
        // The result points into agendaRows_ and is valid only until a rebuild replaces the rows.
        if (row.id() == *focusedRowID_)
            return &row;
    }
    return nullptr;
}

// --- Derived values

PanelKeyMap::Focus PanelModel::keyboardArea() const
{
    // An area that is not shown cannot take keys, so the grid stands in for it. focus_ itself is
    // unchanged, so the area has the keyboard again once it is back.
    if (focus_ == PanelKeyMap::Focus::strip && !showsTimeZoneStrip())
        return PanelKeyMap::Focus::grid;
    if (focus_ == PanelKeyMap::Focus::agenda && agendaState().kind != AgendaState::Kind::rows)
        return PanelKeyMap::Focus::grid;
    return focus_;
}

PanelModel::AgendaState PanelModel::agendaState() const
{
    // The order decides: a hidden agenda needs no reason, and missing access is reported before
    // missing calendars because it leaves the calendar list empty too. An empty list that has not
    // been read yet still counts as rows.
    if (agendaDays_ == 0)
        return {AgendaState::Kind::hidden, accessState_};
    if (accessState_ != PanelAccessState::granted)
        return {AgendaState::Kind::accessOff, accessState_};
    if (calendars_.empty() && calendarsRead_)
        return {AgendaState::Kind::noCalendars, accessState_};
    return {AgendaState::Kind::rows, accessState_};
}

std::optional<double> PanelModel::agendaContentHeight() const
{
    switch (agendaState().kind) {
    case AgendaState::Kind::hidden:
        // No value means there is no agenda block, unlike a block of height zero.
        return std::nullopt;
    case AgendaState::Kind::rows:
        return AgendaBuilder::contentHeight(agendaRows_, metrics());
    case AgendaState::Kind::accessOff:
    case AgendaState::Kind::noCalendars:
        return metrics().stateBlockHeight();
    }
    return std::nullopt;
}

PanelMetrics::HeightPlan PanelModel::heightPlan(std::optional<double> available) const
{
    const PanelMetrics m = metrics();
    std::optional<double> strip;
    if (showsTimeZoneStrip())
        strip = m.stripHeight(static_cast<std::int64_t>(stripClocks().size()));
    return m.heightPlan(rowCount_, agendaContentHeight(), strip, showsQuickEntryHint_, available);
}

std::vector<TimeZoneSet::Clock> PanelModel::stripClocks() const
{
    const PlatformTimeZone& local = calendar_.timeZone();
    const std::string& identifier = local.identifier();
    // The part after the last slash becomes the label, so "America/New_York" reads "New York" and
    // "UTC" stays whole.
    std::string label =
        identifier.substr(identifier.find_last_of('/') == std::string::npos ? 0 : identifier.find_last_of('/') + 1);
    std::replace(label.begin(), label.end(), '_', ' ');
    std::vector<TimeZoneSet::Entry> entries{{identifier, label}};
    for (const auto& entry : timeZones_.entries()) {
        // The local zone already stands first, so a stored entry for it is skipped and not shown
        // twice.
        if (entry.identifier == identifier)
            continue;
        entries.push_back(entry);
        // A zone the user did not name reads as its city ("Tokyo"), like the
        // local one, not as the long zone name ("Japan Standard Time"), which
        // a clock cell cannot hold.
        if (!entry.label) {
            if (const auto zone = entry.zone())
                entries.back().label = zone->exemplarCity(calendar_.localeId());
        }
    }
    return TimeZoneSet::fromDecoded(std::move(entries), travelOffsetMinutes_).clocks(now_, local, calendar_.localeId());
}

const std::vector<DayItem>& PanelModel::items(DayDate day) const
{
    // Days without items share one static empty list, so a reference can always be returned. A
    // reference to a real list lasts only while itemsByDay_ holds it, so callers should not keep
    // it across a rebuild.
    static const std::vector<DayItem> empty;
    const auto found = itemsByDay_.find(day);
    return found == itemsByDay_.end() ? empty : *found->second;
}

std::vector<AgendaBuilder::Dot> PanelModel::dots(DayDate day) const
{
    const auto& dayItems = items(day);
    if (dotStyle_ == PanelSettings::DotStyle::none || dayItems.empty())
        return {};
    auto result = AgendaBuilder(calendar_, agendaOptions_).dots(dayItems, 3);
    // The single style is applied to the builder's result, not to the raw items, so a day for
    // which the builder gives no dots stays without one.
    if (!result.empty() && dotStyle_ == PanelSettings::DotStyle::single)
        return {AgendaBuilder::Dot{RGBAColor::neutral, false}};
    return result;
}

std::optional<AgendaBuilder::TooltipContent> PanelModel::tooltip(DayDate day) const
{
    const auto& dayItems = items(day);
    if (dayItems.empty())
        return std::nullopt;
    auto content = AgendaBuilder(calendar_, agendaOptions_).tooltip(dayItems, 6);
    // The day has items, but the builder may still give none for the tooltip, and then there is
    // nothing to show.
    if (content.items.empty())
        return std::nullopt;
    return content;
}

PanelModel::Counts PanelModel::counts(DayDate day) const
{
    Counts counts;
    const auto& dayItems = items(day);
    if (dayItems.empty())
        return counts;
    // Counting goes through visible(), so the numbers follow the agenda options and not the raw
    // list.
    for (const auto& item : AgendaBuilder(calendar_, agendaOptions_).visible(dayItems)) {
        if (item.isReminder)
            ++counts.reminders;
        else
            ++counts.events;
    }
    return counts;
}

DateRangeFormatting PanelModel::formatting() const
{
    // Made on each call from the current calendar, so it follows a change of time zone; one kept
    // by a caller does not.
    return DateRangeFormatting(calendar_.localeId(), calendar_.timeZone(), calendar_);
}

} // namespace vantrel
