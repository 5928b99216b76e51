/*
 * Drives the PanelModel with a manual executor, settings in memory, a system event source and a
 * scripted data source, and checks which days it asks for, what it keeps and what the agenda says.
 * A test sets up the source, the settings and the start time, then calls make(), which builds the
 * model and runs its queued work. Later changes follow one path: alter the source, notify its
 * signal, run the executor until idle. Time stands still unless the test advances the executor, so
 * holds, ticks and flashes can be checked at exact moments.
 */
#include "Vantrel/Panel/Model/PanelModel.h"

#include "EventService/Service/EventServiceOptions.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SystemEventSource.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "support/TestDates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

// A data source whose answers the test sets; counts the calls the model makes.
class ScriptedDataSource final : public PanelDataSource {
public:
    // The identifiers match those that event() and reminder() put on their items, so the items
    // belong to a calendar the model knows.
    std::vector<PanelCalendar> calendarList{{"work", "Work", RGBAColor::neutral, false, "Local", false},
                                            {"todo", "To do", RGBAColor::neutral, true, "Local", false}};
    PanelAccessState access = PanelAccessState::granted;
    std::vector<DayItem> store;
    std::vector<DayItem> overdue;
    // The answer for whatever range is asked about. False makes the model hold its old content
    // while it waits.
    bool loaded = true;
    // The ranges in the order they were asked for; tests compare its size to show that a step
    // fetched or didn't.
    std::vector<DayRange> requested;
    std::vector<std::pair<std::string, bool>> completions;
    int overdueCalls = 0;
    // When set, answered as the day lists instead of grouping items().
    std::optional<DayLists> lists;
    // The source identifiers of each prepareDetails call.
    std::vector<std::vector<std::string>> prepared;

    std::vector<PanelCalendar> calendars() const override { return calendarList; }
    PanelAccessState accessState() const override { return access; }
    std::vector<DayItem> items(const DayRange& range) override
    {
        requested.push_back(range);
        std::vector<DayItem> result;
        for (const auto& item : store) {
            if (range.contains(item.day))
                result.push_back(item);
        }
        return result;
    }
    std::vector<DayItem> overdueReminders(DayDate) const override
    {
        // The interface makes this method const, yet the call has to be counted. Casting const
        // away is valid because the fixture's source is not itself a const object.
        ++const_cast<ScriptedDataSource*>(this)->overdueCalls;
        return overdue;
    }
    DayLists dayLists(const DayRange& range) override
    {
        if (!lists)
            return PanelDataSource::dayLists(range);
        // The scripted lists bypass items(), which otherwise records the request, so it is
        // recorded here.
        requested.push_back(range);
        return *lists;
    }
    PanelEventDetail detail(const DayItem& item) override { return PanelEventDetail::bare(item); }
    // Only the identifiers are copied. The pointers are not kept, as the items they point to may
    // be gone after the call.
    void prepareDetails(const std::vector<const DayItem*>& items) override
    {
        std::vector<std::string> ids;
        for (const DayItem* item : items)
            ids.push_back(item->sourceIdentifier);
        prepared.push_back(std::move(ids));
    }
    void setCompleted(const DayItem& item, bool completed) override
    {
        completions.emplace_back(item.sourceIdentifier, completed);
    }
    Signal<>& changes() override { return signal; }
    bool hasLoaded(const DayRange&) const override { return loaded; }
    FetchWindow unreadDays() const override { return unread; }
    FetchWindow readingDays(const DayRange&) const override { return reading; }
    bool hasReadCalendars() const override { return calendarsRead; }

    Signal<> signal;
    // Days whose read failed, and days being read now. They are separate from loaded: a failed
    // read leaves loaded true with its days in unread, which is how the model can tell "empty"
    // from "could not be read".
    FetchWindow unread;
    FetchWindow reading;
    bool calendarsRead = true;
};

class PanelModelTest : public ::testing::Test {
protected:
    // The start time is worked out in the calendar, which is declared first and so is ready by
    // then. It is 10:00 on Saturday, 14 March 2026, in London.
    PanelModelTest()
        : calendar(PlatformCalendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian")),
          origin(day(2026, 3, 14).date(calendar, std::nullopt, 10, 0))
    {}

    // Builds a model from the fixture's present state, so settings, origin and calendar must be
    // set before the call. Calling it again replaces the model while source, settings and executor
    // carry on with what they hold. The zone is read through a callback, so a test can change it
    // later. Running the executor at the end finishes the first fetch before the test looks.
    PanelModel& make()
    {
        model = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = source,
            .settings = settings,
            .main = main,
            .clock = ServiceClock::fake(main.clock(), origin).now,
            .calendar = calendar,
            .systemEvents = &system,
            .currentZone = [this] { return zone; },
        });
        main.runUntilIdle();
        return *model;
    }

    // The identifier doubles as the title, so a failure names the item. The start falls on a whole
    // hour in the fixture's calendar, and the end follows by the given minutes.
    DayItem event(std::string id, DayDate on, int hour, int minutes = 60)
    {
        DayItem item;
        item.sourceIdentifier = std::move(id);
        item.title = item.sourceIdentifier;
        item.calendarIdentifier = "work";
        item.day = on;
        item.start = on.date(calendar, std::nullopt, hour, 0);
        item.end = item.start + std::chrono::minutes(minutes);
        item.startsToday = item.endsToday = true;
        return item;
    }

    // An event of zero minutes, so start and end are the same instant, moved to the reminders'
    // calendar.
    DayItem reminder(std::string id, DayDate on, int hour)
    {
        DayItem item = event(std::move(id), on, hour, 0);
        item.isReminder = true;
        item.calendarIdentifier = "todo";
        return item;
    }

    // Looks in the model that make() built last. An event's row id is its identifier, "#" and the
    // Julian day, since one event can have a row on several days.
    bool hasRow(const std::string& id) const
    {
        const auto& rows = model->agendaRows();
        return std::any_of(rows.begin(), rows.end(), [&](const AgendaRow& row) { return row.id() == id; });
    }

    PlatformCalendar calendar;
    Instant origin;
    PlatformTimeZone zone = *PlatformTimeZone::named("Europe/London");
    ManualExecutor main;
    MemorySettingsStore settings;
    SystemEventSource system;
    ScriptedDataSource source;
    // Declared last and so destroyed first: the model refers to the source, the settings and the
    // executor above, and they must outlive it.
    std::unique_ptr<PanelModel> model;
};

TEST_F(PanelModelTest, HoldsTheSourcesDayListsWithoutCopyingThem)
{
    const auto list = std::make_shared<const std::vector<DayItem>>(
        std::vector<DayItem>{event("a", day(2026, 3, 14), 12), event("b", day(2026, 3, 14), 15)});
    source.lists = PanelDataSource::DayLists{{day(2026, 3, 14), list}};
    auto& m = make();
    ASSERT_EQ(m.itemsByDay().size(), 1u);
    // This compares the pointers and not the contents, so an equal copy would fail.
    EXPECT_EQ(m.itemsByDay().at(day(2026, 3, 14)), list) << "the very list, shared";
    EXPECT_EQ(&m.items(day(2026, 3, 14)), list.get());
    // A day without a list gives an empty one, so callers need no check before they read it.
    EXPECT_TRUE(m.items(day(2026, 3, 15)).empty());
    EXPECT_TRUE(hasRow("a#" + std::to_string(day(2026, 3, 14).julianDay())));
    EXPECT_TRUE(hasRow("b#" + std::to_string(day(2026, 3, 14).julianDay())));
}

TEST_F(PanelModelTest, PreparesTheDetailsOfWhatTheAgendaListsEachTimeItChanges)
{
    // The agenda lists seven days from the selection; the grid shows the month.
    source.store = {event("a", day(2026, 3, 14), 12), event("b", day(2026, 3, 20), 9), event("c", day(2026, 3, 26), 9)};
    auto& m = make();
    ASSERT_FALSE(source.prepared.empty());
    // Seven days from the 14th end on the 20th: "b" is on the last of them, and "c" on the 26th is
    // outside although the grid shows it.
    EXPECT_EQ(source.prepared.back(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m.items(day(2026, 3, 26)).size(), 1u) << "the grid still has the day's items";

    const std::size_t calls = source.prepared.size();
    m.rebuild(true); // the same rows: nothing new to prepare
    EXPECT_EQ(source.prepared.size(), calls);

    // From the 21st the agenda reaches the 27th, which takes in "c" and leaves the other two
    // behind.
    m.select(day(2026, 3, 21));
    EXPECT_EQ(source.prepared.back(), (std::vector<std::string>{"c"}));
}

TEST_F(PanelModelTest, StartsOnTodayWithTheMonthAndTheAgendaFetched)
{
    source.store = {event("a", day(2026, 3, 14), 12), event("b", day(2026, 3, 20), 9)};
    auto& m = make();
    EXPECT_EQ(m.today(), day(2026, 3, 14));
    EXPECT_EQ(m.selectedDate(), day(2026, 3, 14));
    // A month is named by its first day.
    EXPECT_EQ(m.displayedMonth(), day(2026, 3, 1));
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(m.agendaDays(), 7);
    EXPECT_EQ(m.firstWeekday(), Weekday::monday); // en_GB
    // The agenda's seven days lie inside March's grid, so the grid alone sets the range.
    EXPECT_EQ(m.fetchedRange(), m.layout().dateRange());
    EXPECT_EQ(m.items(day(2026, 3, 14)).size(), 1u);
    EXPECT_TRUE(hasRow("a#" + std::to_string(day(2026, 3, 14).julianDay())));
    EXPECT_TRUE(hasRow("b#" + std::to_string(day(2026, 3, 20).julianDay())));
    EXPECT_EQ(m.agendaState().kind, PanelModel::AgendaState::Kind::rows);
}

TEST_F(PanelModelTest, SelectingMovesTheMonthOnlyWhenItChanges)
{
    auto& m = make();
    const auto fetches = source.requested.size();
    // Collects the flags of all notifications, so zero means that none was heard.
    PanelModel::Changes heard = 0;
    const auto connection = m.observe([&](PanelModel::Changes c) { heard |= c; });

    // Selecting the day that is already selected neither notifies nor fetches.
    m.select(day(2026, 3, 14));
    EXPECT_EQ(heard, 0u);
    EXPECT_EQ(source.requested.size(), fetches);

    m.select(day(2026, 3, 18)); // same month, inside the fetched range
    EXPECT_EQ(m.monthChangeCount(), 0);
    EXPECT_EQ(source.requested.size(), fetches);

    m.select(day(2026, 5, 2));
    EXPECT_EQ(m.displayedMonth(), day(2026, 5, 1));
    EXPECT_EQ(m.monthChangeCount(), 1);
    EXPECT_TRUE(heard & PanelModel::monthChanged);
    EXPECT_TRUE(heard & PanelModel::layoutChanged);

    // A day in the month on display is no change, so the count stays at 1.
    m.showMonth(day(2026, 5, 20));
    EXPECT_EQ(m.monthChangeCount(), 1);
    // Leafing to another month leaves the selection where it was; only select() moves both.
    m.showMonth(day(2026, 8, 20));
    EXPECT_EQ(m.displayedMonth(), day(2026, 8, 1));
    EXPECT_EQ(m.selectedDate(), day(2026, 5, 2));
    EXPECT_EQ(m.monthChangeCount(), 2);
}

TEST_F(PanelModelTest, FetchRangeCoversTheGridAndEveryAgendaDay)
{
    struct Row {
        std::int64_t agendaDays;
        DayDate selected;
    };
    // The rows try an agenda that ends inside the grid, one that is off, and ones that run past
    // it. Thirty-one days from 14 March end on 13 April, while March's six weeks end on 5 April,
    // so there the agenda sets the upper end.
    const Row rows[] = {
        {7, day(2026, 3, 14)},  {0, day(2026, 3, 14)},   {31, day(2026, 3, 14)},
        {31, day(2026, 4, 28)}, {14, day(2026, 12, 30)}, {1, day(2027, 2, 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.selected.description() + " / " + std::to_string(row.agendaDays));
        // Stored before make(), so the model starts with it.
        settings.setInt(PanelSettings::Key::agendaDays, row.agendaDays);
        auto& m = make();
        m.select(row.selected);
        const DayRange range = *m.fetchedRange();
        // The selected day is itself the first agenda day, hence one less. With 0 days that would
        // give the day before, so it is held at the selected day.
        const DayDate agendaEnd = row.selected.addingDays(std::max<std::int64_t>(row.agendaDays - 1, 0));
        // The range is a single span over the grid and the agenda, from the earlier start to the
        // later end.
        EXPECT_EQ(range.lower, std::min(m.layout().firstDate(), row.selected));
        EXPECT_EQ(range.upper, std::max(m.layout().lastDate(), agendaEnd));
        EXPECT_EQ(source.requested.back(), range);
        if (row.agendaDays == 0) {
            EXPECT_EQ(m.agendaState().kind, PanelModel::AgendaState::Kind::hidden);
            EXPECT_TRUE(m.agendaRows().empty());
        }
    }
}

TEST_F(PanelModelTest, HoldsOldContentUntilTheNewRangeLoads)
{
    source.store = {event("a", day(2026, 3, 14), 12), event("may", day(2026, 5, 5), 12)};
    auto& m = make();
    // A copy, so it still holds the old rows when the model's own have changed.
    const auto rowsBefore = m.agendaRows();
    // From here the source says that new ranges aren't loaded. The old rows must stay instead of
    // giving way to an empty agenda for a moment.
    source.loaded = false;
    m.select(day(2026, 5, 5));
    EXPECT_EQ(m.agendaRows(), rowsBefore);
    // The store already has an event for this day, but the model must not show it before its range
    // counts as loaded.
    EXPECT_TRUE(m.items(day(2026, 5, 5)).empty());
    ASSERT_TRUE(m.pendingRange());
    EXPECT_EQ(m.layout().month(), day(2026, 5, 1)); // the grid moves at once

    // Half a second is less than the hold limit, so it is the load that ends the hold here and not
    // the time.
    main.advance(0.5);
    source.loaded = true;
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_FALSE(m.pendingRange());
    EXPECT_EQ(m.items(day(2026, 5, 5)).size(), 1u);
    EXPECT_NE(m.agendaRows(), rowsBefore);
}

TEST_F(PanelModelTest, ReleasesAHeldRangeAfterOneSecond)
{
    source.store = {event("may", day(2026, 5, 5), 12)};
    auto& m = make();
    source.loaded = false;
    m.select(day(2026, 5, 5));
    main.advance(0.6);
    // June is selected after 0.6 s of waiting for May. Another 0.6 s makes 1.2 s in all but only
    // 0.6 s for June, so it is still pending; the last 0.4 s completes its full second and
    // releases it.
    m.select(day(2026, 6, 5)); // a second range restarts the wait
    const DayRange second = *m.pendingRange();
    main.advance(0.6);
    EXPECT_EQ(m.pendingRange(), second);
    EXPECT_FALSE(m.releasedRange());
    m.rebuild(true); // the same pending range does not restart it
    main.advance(0.4);
    // Once released, the range counts as fetched although the source still says it isn't loaded,
    // so the user sees the new month instead of stale content.
    EXPECT_EQ(m.releasedRange(), second);
    EXPECT_EQ(m.fetchedRange(), second);
    EXPECT_FALSE(m.pendingRange());

    source.loaded = true; // a later loaded fetch clears the release
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_FALSE(m.releasedRange());
}

// A month whose events could not be read is not shown as an empty one:
// its placeholders say it could not be read, until it is read.
TEST_F(PanelModelTest, DaysThatCouldNotBeReadAreNotShownAsEmpty)
{
    settings.setBool("calendars.showEmptyDays", true);
    auto& m = make();
    m.select(day(2026, 5, 5));
    main.runUntilIdle();
    // Gathers the spoken text of the placeholder rows, whether for one day or for the whole range,
    // and passes over headings and items.
    const auto placeholders = [&] {
        std::vector<std::string> texts;
        for (const AgendaRow& row : m.agendaRows())
            if (row.kindCase() == AgendaRow::KindCase::emptyDay ||
                row.kindCase() == AgendaRow::KindCase::nothingInRange)
                texts.push_back(
                    AgendaRowText::rowAccessibilityLabel(row, m.selectedDate(), m.today(), origin, m.formatting()));
        return texts;
    };
    // One placeholder per agenda day.
    const auto each = [&](std::string_view text) {
        return std::vector<std::string>(static_cast<std::size_t>(m.agendaDays()), std::string(text));
    };
    ASSERT_EQ(m.agendaDays(), 7);
    EXPECT_EQ(placeholders(), each("Nothing scheduled"));

    // Marks the whole range as unread while the source still reports it as loaded, which is the
    // state after a failed read.
    source.unread.markFetched(m.fetchRange());
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_EQ(placeholders(), each(AgendaRowText::unreadDay));

    // Read at last, and empty indeed.
    source.unread.clear();
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_EQ(placeholders(), each("Nothing scheduled"));

    // Without the empty days, the range's one placeholder.
    settings.setBool("calendars.showEmptyDays", false);
    // The marks were cleared above, so they are set again for this last check.
    source.unread.markFetched(m.fetchRange());
    source.signal.notify();
    main.runUntilIdle();
    ASSERT_EQ(placeholders(), std::vector<std::string>{std::string(AgendaRowText::unreadRange)});
}

// What the agenda says of days it has not read: nothing during the hold,
// then that it is reading; that they could not be read once the read
// failed; that nothing is scheduled only once they are read and empty.
// Days with items beside them do not hide the others' state.
TEST_F(PanelModelTest, TheAgendaSaysWhetherItIsReadingFailedOrFoundNothing)
{
    // Reads the model through the fixture, because make() has not run yet when this lambda is
    // written; it is called only afterwards.
    const auto placeholders = [&] {
        std::vector<std::string> texts;
        for (const AgendaRow& row : model->agendaRows())
            if (row.kindCase() == AgendaRow::KindCase::emptyDay ||
                row.kindCase() == AgendaRow::KindCase::nothingInRange)
                texts.push_back(AgendaRowText::rowAccessibilityLabel(row, model->selectedDate(), model->today(), origin,
                                                                     model->formatting()));
        return texts;
    };
    // Set before make(), so that even the first fetch is held and the agenda starts with nothing
    // to show.
    source.loaded = false;
    auto& m = make();
    // The range is known only once the model exists. The mark is still in time, since the text is
    // worked out when the hold ends.
    source.reading.markFetched(m.fetchRange());
    EXPECT_TRUE(m.agendaRows().empty()) << "held: nothing said yet";
    main.advance(PanelModel::holdLimit);
    EXPECT_EQ(m.agendaState().kind, PanelModel::AgendaState::Kind::rows);
    EXPECT_EQ(placeholders(), std::vector<std::string>{std::string(AgendaRowText::readingRange)});

    // The read failed: the days are held, but unread.
    source.loaded = true;
    source.reading.clear();
    source.unread.markFetched(m.fetchRange());
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_EQ(placeholders(), std::vector<std::string>{std::string(AgendaRowText::unreadRange)});

    // Read again, and empty.
    source.unread.clear();
    source.signal.notify();
    main.runUntilIdle();
    // With empty days not shown, one line speaks for the whole range and names its length.
    EXPECT_EQ(placeholders(), std::vector<std::string>{"Nothing scheduled for the next 7 days"});

    // A day with an item beside an unread one: the unread one says so,
    // though empty days are not shown; the read empty ones add nothing.
    source.store = {event("Lunch", day(2026, 3, 15), 12)};
    source.unread.markFetched(DayRange::single(day(2026, 3, 17)));
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_EQ(placeholders(), std::vector<std::string>{std::string(AgendaRowText::unreadDay)});
    // Guards the index below: the size is unsigned, so taking 2 from a smaller one would wrap
    // round.
    ASSERT_GE(m.agendaRows().size(), 2u);
    // The unread day comes last, so its placeholder is the final row and its heading the one
    // before.
    const AgendaRow& heading = m.agendaRows()[m.agendaRows().size() - 2];
    ASSERT_EQ(heading.kindCase(), AgendaRow::KindCase::dayHeading);
    EXPECT_EQ(std::get<AgendaRow::DayHeading>(heading.kind()).day, day(2026, 3, 17));

    // Another month, not read yet: after the hold it says it is reading.
    source.loaded = false;
    // The mark on 17 March 2026 is still set, but it lies far outside this range and so has no
    // effect on its text.
    m.select(day(2027, 6, 15));
    source.reading.markFetched(m.fetchRange());
    main.advance(PanelModel::holdLimit);
    EXPECT_EQ(placeholders(), std::vector<std::string>{std::string(AgendaRowText::readingRange)});
}

// Before the calendars are read, no calendar known does not mean none is
// selected: the agenda says it is reading, not "No calendars selected".
TEST_F(PanelModelTest, CalendarsNotReadYetAreNotCalledUnselected)
{
    // An empty calendar list has two meanings, and calendarsRead tells them apart. All three are
    // set before make(), as at a first start.
    source.calendarList.clear();
    source.calendarsRead = false;
    source.loaded = false;
    auto& m = make();
    source.reading.markFetched(m.fetchRange());
    EXPECT_EQ(m.agendaState().kind, PanelModel::AgendaState::Kind::rows);
    main.advance(PanelModel::holdLimit);
    // The placeholder is the first of the two rows. The size is checked before it is read.
    ASSERT_EQ(m.agendaRows().size(), 2u);
    EXPECT_EQ(
        AgendaRowText::rowAccessibilityLabel(m.agendaRows()[0], m.selectedDate(), m.today(), origin, m.formatting()),
        AgendaRowText::readingRange);

    // Read, and none selected indeed.
    source.calendarsRead = true;
    source.loaded = true;
    source.reading.clear();
    source.signal.notify();
    main.runUntilIdle();
    // The list is as empty as before; only the knowledge that it has been read changes the answer.
    EXPECT_EQ(m.agendaState().kind, PanelModel::AgendaState::Kind::noCalendars);
}

TEST_F(PanelModelTest, NoHoldWithoutAccess)
{
    // Without access nothing will load, so waiting for it would only delay the message. Write-only
    // access counts as none too, since it doesn't let events be read. Each round makes a new model
    // on the same source.
    for (const auto access : {PanelAccessState::denied, PanelAccessState::notDetermined, PanelAccessState::writeOnly}) {
        source.access = access;
        source.loaded = false;
        auto& m = make();
        m.select(day(2026, 7, 1));
        EXPECT_FALSE(m.pendingRange());
        EXPECT_EQ(m.agendaState().kind, PanelModel::AgendaState::Kind::accessOff);
        EXPECT_EQ(m.agendaState().access, access);
        EXPECT_EQ(m.agendaContentHeight(), 176.0);
    }
}

TEST_F(PanelModelTest, MinuteTickMovesTheClockWithoutFetching)
{
    // Starts at 12:00:30.200, in the middle of a minute and off the whole second, so the next tick
    // can't be right by just adding sixty seconds.
    origin = day(2026, 3, 14).date(calendar, std::nullopt, 12, 0, 30) + std::chrono::milliseconds(200);
    auto& m = make();
    // The tick is set 50 ms past the whole minute, so that the clock has surely turned when it
    // fires.
    EXPECT_EQ(m.nextMinuteTick(), day(2026, 3, 14).date(calendar, std::nullopt, 12, 1) + std::chrono::milliseconds(50));
    const auto fetches = source.requested.size();
    main.advanceToNext();
    // After the tick the model reads 12:01:00.050, and the next one is exactly a minute later. The
    // half minute at the start has no lasting effect.
    EXPECT_EQ(m.now(), m.nextMinuteTick() - std::chrono::seconds(60));
    EXPECT_EQ(source.requested.size(), fetches);
    EXPECT_EQ(m.nextMinuteTick(), day(2026, 3, 14).date(calendar, std::nullopt, 12, 2) + std::chrono::milliseconds(50));
}

TEST_F(PanelModelTest, MinuteTickOnAWholeMinuteFiresJustAfterIt)
{
    origin = day(2026, 3, 14).date(calendar, std::nullopt, 12, 1);
    auto& m = make();
    // Starting at exactly 12:01:00 the tick comes at 12:01:00.050 and not at 12:02, so the minute
    // that has just begun isn't missed.
    EXPECT_EQ(m.nextMinuteTick(), origin + std::chrono::milliseconds(50));
}

TEST_F(PanelModelTest, AStoppedMinuteTickStaysStoppedThroughWakeAndClockChanges)
{
    origin = day(2026, 3, 14).date(calendar, std::nullopt, 12, 0, 30);
    auto& m = make();
    m.setMinuteTicking(false);
    const Instant before = m.now();
    main.advance(150.0);
    // Two and a half minutes pass without a tick, so the model keeps the time it had when it was
    // stopped.
    EXPECT_EQ(m.now(), before);
    // Both events make the model read the time again, and doing so must not start the ticking that
    // was turned off.
    for (const auto event : {SystemEvent::wake, SystemEvent::systemClock}) {
        system.notify(event);
        main.runUntilIdle();
    }
    const Instant woken = m.now(); // the notifications read the time
    EXPECT_GT(woken, before);
    main.advance(150.0);
    EXPECT_EQ(m.now(), woken) << "no tick came back with them";

    m.setMinuteTicking(true);
    // The clock stands at 12:05:30 by now, so the tick after 12:06 falls within this minute.
    main.advance(60.0);
    EXPECT_GT(m.now(), woken);
}

TEST_F(PanelModelTest, MidnightMovesTodayAndTheSelection)
{
    // Thirty seconds before midnight: advancing 45 seconds passes the tick at 00:00:00.050 on the
    // 15th.
    origin = day(2026, 3, 14).date(calendar, std::nullopt, 23, 59, 30);
    auto& m = make();
    m.select(day(2026, 3, 20));
    const auto fetches = source.requested.size();
    main.advance(45.0); // the minute tick after midnight: today moves, the selection stays
    EXPECT_EQ(m.today(), day(2026, 3, 15));
    EXPECT_EQ(m.selectedDate(), day(2026, 3, 20));
    // A new today changes what the agenda shows, so this tick fetches, unlike an ordinary one.
    EXPECT_GT(source.requested.size(), fetches);

    // The system's own day event does bring the selection back to today, where the tick left it
    // alone.
    system.notify(SystemEvent::day);
    main.runUntilIdle();
    EXPECT_EQ(m.selectedDate(), day(2026, 3, 15));
}

TEST_F(PanelModelTest, TimeZoneChangeMovesTodayButKeepsTheSelection)
{
    origin = day(2026, 3, 14).date(calendar, std::nullopt, 20, 0);
    auto& m = make();
    m.select(day(2026, 3, 16));
    // Changing the zone does nothing by itself; the model takes it up when the notification
    // arrives.
    zone = *PlatformTimeZone::named("Asia/Tokyo"); // 05:00 on the 15th there
    system.notify(SystemEvent::timeZone);
    main.runUntilIdle();
    EXPECT_EQ(m.calendar().timeZoneId(), "Asia/Tokyo");
    EXPECT_EQ(m.today(), day(2026, 3, 15));
    // A change of zone is not a new day for the user, so the chosen day stays.
    EXPECT_EQ(m.selectedDate(), day(2026, 3, 16));

    // After a wake the selection is today again, here the 15th by Tokyo's calendar.
    system.notify(SystemEvent::wake);
    main.runUntilIdle();
    EXPECT_EQ(m.selectedDate(), day(2026, 3, 15));
}

TEST_F(PanelModelTest, SettingsChangesArePublishedAndRebuildWhenTheyShapeTheGrid)
{
    // The most rows allowed is 10. A stored 11 is not accepted and reads as the default 6, while
    // setRowCount(11) is cut to 10 and stored as that.
    settings.setInt(PanelSettings::Key::gridRows, 11);
    auto& m = make();
    EXPECT_EQ(m.rowCount(), 6);
    m.setRowCount(11);
    EXPECT_EQ(m.rowCount(), 10);
    EXPECT_EQ(settings.intValue(PanelSettings::Key::gridRows), 10);
    EXPECT_EQ(m.layout().rowCount(), 10);

    PanelModel::Changes heard = 0;
    const auto connection = m.observe([&](PanelModel::Changes c) { heard |= c; });
    settings.simulateExternalChange({{"appearance.size", "large"}, {"appearance.gridRows", 10}});
    main.runUntilIdle();
    EXPECT_EQ(m.size(), PanelMetrics::SizeClass::large);
    // The test for equality shows that no other flag came along; views can then redraw at the new
    // size without a new layout.
    EXPECT_EQ(heard, PanelModel::settingsChanged); // no rebuild for the size alone

    heard = 0;
    // The size and the row count are repeated unchanged, so the agenda's length and the first
    // weekday are the only differences. A stored 1 means Sunday.
    settings.simulateExternalChange({{"appearance.size", "large"},
                                     {"appearance.gridRows", 10},
                                     {"calendars.agendaDays", 3},
                                     {"appearance.firstWeekday", 1}});
    main.runUntilIdle();
    EXPECT_EQ(m.agendaDays(), 3);
    EXPECT_EQ(m.firstWeekday(), Weekday::sunday);
    EXPECT_EQ(m.layout().firstWeekday(), Weekday::sunday);
    EXPECT_TRUE(heard & PanelModel::layoutChanged);

    m.togglePin();
    EXPECT_TRUE(m.isPinned());
    EXPECT_EQ(settings.boolValue("panel.pinned"), true);
    m.toggleWeekNumbers();
    EXPECT_TRUE(m.layout().rows().front().weekNumber.has_value());
    // Locations are shown by default, so the first toggle hides them and stores false.
    m.toggleLocations();
    EXPECT_FALSE(m.showsLocations());
    EXPECT_EQ(settings.boolValue("calendars.showLocations"), false);
}

TEST_F(PanelModelTest, CompletedReminderLingersForOneSecond)
{
    DayItem buy = reminder("buy", day(2026, 3, 14), 15);
    source.store = {buy};
    auto& m = make();
    // Taken from the item before it changes, so the same row can be looked for throughout.
    const std::string rowID = buy.id();
    ASSERT_TRUE(hasRow(rowID));

    m.setCompleted(buy, true);
    ASSERT_EQ(source.completions.size(), 1u);
    EXPECT_EQ(source.completions[0], std::make_pair(std::string("buy"), true));
    // The source now reports the reminder as done, and a completed one would leave the agenda at
    // once. The model keeps its row for a second, so the user sees the tick and can undo it.
    source.store[0].isCompleted = true;
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_TRUE(hasRow(rowID)); // lingering
    // No time has passed since the completion, so this is the whole second.
    main.advance(1.0);
    EXPECT_FALSE(hasRow(rowID));

    m.setCompleted(source.store[0], false);
    EXPECT_EQ(source.completions.back(), std::make_pair(std::string("buy"), false));

    // A future occurrence can't be completed: nothing is sent to the source, whose record stays at
    // 2 calls, and no row lingers.
    DayItem future = buy;
    future.isFutureOccurrence = true;
    m.setCompleted(future, true);
    EXPECT_EQ(source.completions.size(), 2u);
    EXPECT_TRUE(m.lingering().empty());
}

TEST_F(PanelModelTest, FlashKeepsOnlyTheLatestRow)
{
    auto& m = make();
    m.flash("one");
    // "two" starts at 0.2 s. At 0.35 s the time for "one" is over, and its end must not clear
    // "two"; at 0.5 s "two" has run out as well.
    main.advance(0.2);
    m.flash("two");
    main.advance(0.15);
    EXPECT_EQ(m.flashRowID(), "two");
    main.advance(0.15);
    EXPECT_FALSE(m.flashRowID());
}

TEST_F(PanelModelTest, AgendaFocusMovesAndClears)
{
    source.store = {event("a", day(2026, 3, 14), 12), event("b", day(2026, 3, 15), 12),
                    event("c", day(2026, 3, 16), 12)};
    auto& m = make();
    const auto ids = m.focusableRowIDs();
    ASSERT_EQ(ids.size(), 3u);
    // With nothing focused, a step back starts at the last row, and the next one goes to the row
    // before it.
    m.moveAgendaFocus(-1);
    EXPECT_EQ(m.focusedRowID(), ids[2]);
    m.moveAgendaFocus(-1);
    EXPECT_EQ(m.focusedRowID(), ids[1]);
    // Five steps would pass the end, so the focus stops at the last row and doesn't wrap round.
    m.moveAgendaFocus(5);
    EXPECT_EQ(m.focusedRowID(), ids[2]);
    ASSERT_NE(m.focusedRow(), nullptr);
    EXPECT_EQ(m.focusedRow()->id(), ids[2]);

    // Removes "c", the focused row. The focus is then cleared and not moved to a neighbour, so a
    // key press can't act on a row the user didn't choose.
    source.store.pop_back();
    source.signal.notify();
    main.runUntilIdle();
    EXPECT_FALSE(m.focusedRowID());
}

TEST_F(PanelModelTest, DotsFollowTheDotStyle)
{
    source.store = {event("a", day(2026, 3, 14), 9), event("b", day(2026, 3, 14), 11), event("c", day(2026, 3, 14), 13),
                    event("d", day(2026, 3, 14), 15)};
    // A second colour among the four events, so the "single" style below has something to reduce.
    source.store[1].calendarColor = RGBAColor::make(1, 0, 0);
    auto& m = make();
    EXPECT_FALSE(m.dots(day(2026, 3, 14)).empty());
    EXPECT_TRUE(m.dots(day(2026, 3, 15)).empty());
    EXPECT_EQ(m.counts(day(2026, 3, 14)), (PanelModel::Counts{4, 0}));
    ASSERT_TRUE(m.tooltip(day(2026, 3, 14)));
    EXPECT_EQ(m.tooltip(day(2026, 3, 14))->items.size(), 4u);

    settings.setString(PanelSettings::Key::dots, "single");
    main.runUntilIdle();
    const auto single = m.dots(day(2026, 3, 14));
    // One dot in the neutral colour, however many events and colours the day has.
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].color, RGBAColor::neutral);
    settings.setString(PanelSettings::Key::dots, "none");
    // The settings change reaches the model through the executor, so it has to run before the dots
    // are read.
    main.runUntilIdle();
    EXPECT_TRUE(m.dots(day(2026, 3, 14)).empty());
}

TEST_F(PanelModelTest, StripListsTheLocalZoneOnceAndFirst)
{
    // Replaced before make(), which hands it to the model. The fixture's zone still says London,
    // so New York can come first only as the calendar's own zone.
    calendar = PlatformCalendar("en_US", *PlatformTimeZone::named("America/New_York"), "gregorian");
    settings.set(PanelSettings::Key::timeZones,
                 nlohmann::json::array({{{"identifier", "Europe/Paris"}},
                                        {{"identifier", "America/New_York"}},
                                        {{"identifier", "Asia/Kolkata"}, {"label", "Office"}}}));
    auto& m = make();
    EXPECT_TRUE(m.showsTimeZoneStrip());
    const auto clocks = m.stripClocks();
    // The local zone is also in the stored list, second of three. It moves to the front and isn't
    // listed twice, so three entries give three clocks.
    ASSERT_EQ(clocks.size(), 3u);
    EXPECT_EQ(clocks[0].identifier, "America/New_York");
    EXPECT_EQ(clocks[0].label, "New York");
    EXPECT_EQ(clocks[1].identifier, "Europe/Paris");
    EXPECT_EQ(clocks[1].label, "Paris") << "a zone without a label of its own reads as its city";
    EXPECT_EQ(clocks[2].label, "Office") << "the user's own label wins";
    const auto plan = m.heightPlan(std::nullopt);
    EXPECT_GT(plan.fixedHeight, 0.0);
}

TEST_F(PanelModelTest, OverdueAskedOnlyWhenTheAgendaStartsToday)
{
    source.overdue = {reminder("late", day(2026, 3, 10), 9)};
    auto& m = make();
    EXPECT_GT(source.overdueCalls, 0);
    EXPECT_TRUE(hasRow("overdue-" + source.overdue[0].id()) || !m.agendaRows().empty());
    const int calls = source.overdueCalls;
    // The 16th is not today, so the agenda has no place for overdue reminders and the source isn't
    // asked again.
    m.select(day(2026, 3, 16));
    EXPECT_EQ(source.overdueCalls, calls);
}

TEST_F(PanelModelTest, CallbacksDoNothingOnceTheModelIsGone)
{
    auto& m = make();
    // The flash and the completion both leave work waiting in the executor, and the model is
    // destroyed before it is due.
    m.flash("x");
    m.setCompleted(reminder("r", day(2026, 3, 14), 9), true);
    model.reset();
    // Each source of callbacks is then set off in turn: data, system events, settings and timers.
    // Passing means that none of them reached the destroyed model.
    source.signal.notify();
    system.notify(SystemEvent::day);
    settings.setBool("panel.pinned", true);
    main.advance(120.0);
    SUCCEED();
}

// A hand-edited flag reads the same in the panel as in the event service
// (which fetches by it): a number 0 or 1 counts, anything else that is not a
// Boolean gives the key's default; the panel's own flags count only as
// Booleans and otherwise give their defaults too.
TEST_F(PanelModelTest, HandEditedFlagsReadAsTheEventServiceAndTheDefaultsSay)
{
    struct Row {
        nlohmann::json stored;
        bool showOverdue;
        bool showDeclined;
        bool showsLocations;
    };
    // The defaults are true for overdue, false for declined and true for locations. In the second
    // row the number 0 turns overdue off, but for locations, which the panel alone reads, a number
    // isn't a Boolean and gives the default true. In the third row 2 is neither 0 nor 1, so
    // declined falls back to false.
    const Row rows[] = {
        {{{"calendars.showOverdue", 1}, {"calendars.showDeclined", 1}, {"calendars.showLocations", 1}},
         true,
         true,
         true},
        {{{"calendars.showOverdue", 0}, {"calendars.showDeclined", "yes"}, {"calendars.showLocations", 0}},
         false,
         false,
         true},
        {{{"calendars.showOverdue", "yes"}, {"calendars.showDeclined", 2}, {"calendars.showLocations", "yes"}},
         true,
         false,
         true},
        {{{"calendars.showOverdue", false}, {"calendars.showDeclined", true}, {"calendars.showLocations", false}},
         false,
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.dump());
        // Each row stores all three keys, so nothing is left over from the row before.
        for (const auto& [key, value] : row.stored.items())
            settings.set(key, value);
        PanelModel& panel = make();
        // Loaded from the same store as the panel, so both sides read the very same values. If
        // they disagreed, the panel could expect items that the service doesn't fetch.
        const EventServiceOptions service = EventServiceOptions::load(settings);
        EXPECT_EQ(panel.agendaOptions().showOverdue, row.showOverdue);
        EXPECT_EQ(service.showsOverdue, row.showOverdue);
        EXPECT_EQ(panel.agendaOptions().showDeclined, row.showDeclined);
        EXPECT_EQ(service.showsDeclined, row.showDeclined);
        EXPECT_EQ(panel.showsLocations(), row.showsLocations);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
