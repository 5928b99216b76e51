// The same store cases against every calendar store: the in-memory store the
// tests and the sample mode use, and the Evolution Data Server store over a
// private EDS. What one store does, the other does too.
#include "EventService/Eds/EdsEventStore.h"
#include "EventService/Store/InMemoryEventStore.h"
#include "support/EdsTestSession.h"
#include "support/ReminderDueDates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::dueOn;

// googletest takes ownership of the environment and deletes it after the run, so nothing here may
// delete bus. Registration happens while globals are initialised, but the environment's SetUp runs
// later, inside RUN_ALL_TESTS. A store that needs this bus therefore can't be built in a global;
// the tables below hold factories instead.
auto* const bus =
    static_cast<EdsTestBus*>(::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-store-contract")));

// Reads the time in edsTestCalendar(), the calendar both stores are given, so expected and stored
// instants agree. The result is dereferenced without a check: pass only dates and times that exist
// in that calendar.
Instant at(int year, int month, int day, int hour, int minute = 0)
{
    return *edsTestCalendar().instant(year, month, day, hour, minute);
}

// Sets the frequency and leaves the other members at their defaults. The cases read up to seven
// days of such a series and count on it not ending earlier.
RecurrenceRule daily()
{
    return RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily};
}

// A store with one writable event calendar and one writable reminder list.
class StoreUnderTest {
public:
    // Cases hold their store through a pointer to this base, so the destructor must be virtual:
    // otherwise the Evolution Data Server variant would never remove its calendars.
    virtual ~StoreUnderTest() = default;
    // The reference points into this object and is good only as long as it lives.
    virtual EventStoreProtocol& store() = 0;
    // An identifier, not a display name. The Evolution Data Server store hands out its own when a
    // calendar is added, so a case must ask here and not write "work" itself.
    virtual std::string calendar() const = 0;
    virtual std::string list() const = 0;
};

// Starts with full access to both entities, so no case has to request it. In each CalendarInfo the
// last two flags mean "can be written" and "is a reminder list": true, false for the event
// calendar and true, true for the list.
class InMemoryStoreUnderTest final : public StoreUnderTest {
public:
    InMemoryStoreUnderTest()
        : store_(edsTestCalendar(), EventStoreProtocol::AccessState::fullAccess,
                 EventStoreProtocol::AccessState::fullAccess,
                 {CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local", CalendarInfo::SourceKind::local, true,
                               false},
                  CalendarInfo{"chores", "Chores", RGBAColor::make(0, 0, 1), "Local", CalendarInfo::SourceKind::local,
                               true, true}})
    {}
    EventStoreProtocol& store() override { return store_; }
    std::string calendar() const override { return "work"; }
    std::string list() const override { return "chores"; }

private:
    InMemoryEventStore store_;
};

// The bus lives as long as the whole run, so each instance adds two calendars of its own and
// removes them at the end. That way one case's items don't turn up in the next one's queries.
class EdsStoreUnderTest final : public StoreUnderTest {
public:
    EdsStoreUnderTest() : store_(options())
    {
        // Checked before anything is added, so that a service that can't be reached fails the test
        // with the connection's own problem text and not with some later error from
        // addLocalCalendar.
        if (store_.authorizationStatus(EventEntity::event) != EventStoreProtocol::AccessState::fullAccess)
            throw std::runtime_error("no calendar service: " + store_.connectionProblem());
        calendar_ = store_.addLocalCalendar("Work", "#cc3333", EventEntity::event);
        list_ = store_.addLocalCalendar("Chores", "#3333cc", EventEntity::reminder);
    }
    ~EdsStoreUnderTest() override
    {
        // Destructors are noexcept by default: an EventServiceError leaving this one would call
        // std::terminate and end the whole run, not just this test.
        try {
            store_.removeCalendar(calendar_);
            store_.removeCalendar(list_);
        } catch (const EventServiceError&) {
        }
    }
    EventStoreProtocol& store() override { return store_; }
    std::string calendar() const override { return calendar_; }
    std::string list() const override { return list_; }

private:
    // Static because it is called to initialise store_, before any member exists. The calendar is
    // passed as a function to call, not as a finished object.
    static EdsEventStore::Options options()
    {
        EdsEventStore::Options result;
        result.makeCalendar = edsTestCalendar;
        result.connectTimeout = test::edsConnectTimeout;
        return result;
    }

    EdsEventStore store_;
    std::string calendar_;
    std::string list_;
};

// Holds a factory rather than a store: the table is filled before the bus environment is set up,
// and a new store for each test keeps the cases independent.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<StoreUnderTest>()> make;
};

// The name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores. The case gets a store with empty calendars and must not assume
// which kind it is.
struct ContractCase {
    const char* name;
    std::function<void(StoreUnderTest&)> run;
};

// googletest finds this by argument-dependent lookup, so it has to stay in StoreKind's namespace.
// Without it a failing test would show the parameter as raw bytes.
void PrintTo(const StoreKind& kind, std::ostream* out)
{
    *out << kind.name;
}

void PrintTo(const ContractCase& contract, std::ostream* out)
{
    *out << contract.name;
}

// The identifier stays unset, which makes the first save create an item. There is no due date and
// no rule either; cases add what they need.
ReminderRecord reminder(const std::string& list, const std::string& title)
{
    ReminderRecord record;
    record.calendarIdentifier = list;
    record.title = title;
    return record;
}

// Sorted because the stores need not answer in the same order. The copy is taken by value, so the
// caller's records keep their order.
std::vector<std::string> titles(std::vector<EventRecord> records)
{
    std::vector<std::string> result;
    for (const auto& record : records)
        result.push_back(record.title);
    std::sort(result.begin(), result.end());
    return result;
}

// Each lambda returns void, which the ASSERT macros need: a failed ASSERT returns from the lambda
// and so ends that case. Adding an entry here runs it against both stores.
const ContractCase contractCases[] = {
    {"CompletingARepeatingReminderKeepsItsEditsAndAnswersTheCompletedCopy",
     [](StoreUnderTest& t) {
         auto& store = t.store();
         ReminderRecord plants = reminder(t.list(), "Water plants");
         plants.dueDate = dueOn(2026, 3, 2);
         plants.recurrenceRule = daily();
         const std::string id = store.saveReminder(plants);
         // Read back rather than reusing plants, because only the stored record carries the
         // identifier that makes the next write an update.
         ReminderRecord done = store.reminderRecord(id).value();
         done.title = "Water plants (balcony)";
         done.isCompleted = true;
         done.completionDate = at(2026, 3, 2, 18);

         // writeReminder and not saveReminder, since its answer also names the completed copy. The
         // title edit and the completion travel in one write, and both resulting records must show
         // the edit.
         const auto saved = store.writeReminder(done);
         EXPECT_EQ(saved.identifier, id);
         ASSERT_TRUE(saved.completedCopyIdentifier);
         EXPECT_NE(*saved.completedCopyIdentifier, id);

         // The series keeps its identifier and moves from 2 to 3 March, open again. The copy stays
         // on 2 March with the completion date and has no rule, so completing it can't spawn
         // further days.
         const ReminderRecord movedOn = store.reminderRecord(id).value();
         EXPECT_EQ(movedOn.title, "Water plants (balcony)");
         EXPECT_FALSE(movedOn.isCompleted);
         EXPECT_TRUE(movedOn.recurrenceRule);
         EXPECT_EQ(movedOn.dueDate->day, 3);
         const ReminderRecord copy = store.reminderRecord(*saved.completedCopyIdentifier).value();
         EXPECT_EQ(copy.title, "Water plants (balcony)");
         EXPECT_TRUE(copy.isCompleted);
         EXPECT_EQ(copy.completionDate, at(2026, 3, 2, 18));
         EXPECT_FALSE(copy.recurrenceRule);
         EXPECT_EQ(copy.dueDate->day, 2);
     }},
    {"CompletingAPlainReminderMakesNoCopy",
     [](StoreUnderTest& t) {
         auto& store = t.store();
         const std::string id = store.saveReminder(reminder(t.list(), "Post letter"));
         ReminderRecord done = store.reminderRecord(id).value();
         done.isCompleted = true;
         done.completionDate = at(2026, 3, 2, 9);
         const auto saved = store.writeReminder(done);
         EXPECT_EQ(saved.identifier, id);
         EXPECT_FALSE(saved.completedCopyIdentifier);
         EXPECT_TRUE(store.incompleteReminders({t.list()}).empty());
         // The completion at 09:00 lies inside 08:00 to 10:00. The query further down starts on 3
         // March with no upper bound and must miss it, which shows that the lower bound is
         // applied.
         const auto completed = store.completedReminders(at(2026, 3, 2, 8), at(2026, 3, 2, 10), {t.list()});
         ASSERT_EQ(completed.size(), 1u);
         EXPECT_EQ(completed[0].identifier, id);
         EXPECT_TRUE(store.completedReminders(at(2026, 3, 3, 0), std::nullopt, {t.list()}).empty());
     }},
    {"CreatesReadsUpdatesAndRemovesAnEvent",
     [](StoreUnderTest& t) {
         auto& store = t.store();
         const std::string id = store.saveEvent(
             edsTestEvent(t.calendar(), "Standup", at(2026, 3, 2, 9), at(2026, 3, 2, 10)), EventSpan::thisEvent);
         EXPECT_EQ(titles(store.events(at(2026, 3, 2, 0), at(2026, 3, 3, 0), std::vector{t.calendar()})),
                   std::vector<std::string>{"Standup"});
         // A key without a date addresses the event itself. The record read back carries its
         // identifier, so saving it below changes this event and answers the same identifier.
         EventRecord read = store.eventRecord(ItemKey(id)).value();
         EXPECT_EQ(read.start, at(2026, 3, 2, 9));
         read.title = "Stand-up";
         read.end = at(2026, 3, 2, 9, 30);
         EXPECT_EQ(store.saveEvent(read, EventSpan::thisEvent), id);
         const EventRecord updated = store.eventRecord(ItemKey(id)).value();
         EXPECT_EQ(updated.title, "Stand-up");
         EXPECT_EQ(updated.end, at(2026, 3, 2, 9, 30));
         store.removeEvent(ItemKey(id), EventSpan::thisEvent);
         EXPECT_FALSE(store.eventRecord(ItemKey(id)));
         EXPECT_TRUE(store.events(at(2026, 3, 2, 0), at(2026, 3, 3, 0), std::vector{t.calendar()}).empty());
     }},
    {"ReadsEventsOverlappingTheWindowOnly",
     [](StoreUnderTest& t) {
         auto& store = t.store();
         store.saveEvent(edsTestEvent(t.calendar(), "Before", at(2026, 3, 1, 9), at(2026, 3, 1, 10)),
                         EventSpan::thisEvent);
         store.saveEvent(edsTestEvent(t.calendar(), "Across", at(2026, 3, 1, 23), at(2026, 3, 2, 1)),
                         EventSpan::thisEvent);
         store.saveEvent(edsTestEvent(t.calendar(), "Inside", at(2026, 3, 2, 12), at(2026, 3, 2, 13)),
                         EventSpan::thisEvent);
         // Starts exactly where the window ends, and is left out: the end is exclusive. "Across"
         // runs from 23:00 to 01:00 and counts for its one hour inside the window.
         store.saveEvent(edsTestEvent(t.calendar(), "After", at(2026, 3, 3, 0), at(2026, 3, 3, 1)),
                         EventSpan::thisEvent);
         EXPECT_EQ(titles(store.events(at(2026, 3, 2, 0), at(2026, 3, 3, 0), std::vector{t.calendar()})),
                   (std::vector<std::string>{"Across", "Inside"}));
     }},
    {"ARepeatingEventIsOneRecordPerOccurrence",
     [](StoreUnderTest& t) {
         auto& store = t.store();
         EventRecord series = edsTestEvent(t.calendar(), "Gym", at(2026, 3, 2, 7), at(2026, 3, 2, 8));
         series.recurrenceRule = daily();
         const std::string id = store.saveEvent(series, EventSpan::thisEvent);
         // The series starts on 2 March, outside this window. At 07:00 on 3, 4 and 5 March it has
         // three occurrences; the one on 6 March is past the exclusive end.
         auto occurrences = store.events(at(2026, 3, 3, 0), at(2026, 3, 6, 0), std::vector{t.calendar()});
         ASSERT_EQ(occurrences.size(), 3u);
         std::sort(occurrences.begin(), occurrences.end(),
                   [](const EventRecord& a, const EventRecord& b) { return a.start < b.start; });
         EXPECT_EQ(occurrences[0].start, at(2026, 3, 3, 7));
         EXPECT_EQ(occurrences[0].occurrenceDate, at(2026, 3, 3, 7));
         // The date in the key is the occurrence's start in the series. It picks out 4 March
         // although the series itself begins on 2 March.
         const auto one = store.eventRecord(ItemKey(id, at(2026, 3, 4, 7)));
         ASSERT_TRUE(one);
         EXPECT_EQ(one->start, at(2026, 3, 4, 7));
     }},
    {"ANewItemSavedAgainUnderItsIdentityIsOneItem",
     [](StoreUnderTest& t) {
         // A retried save: the first attempt was stored (though its caller
         // may have heard otherwise); the second, as the user has it now,
         // changes that one.
         auto& store = t.store();
         EventRecord first = edsTestEvent(t.calendar(), "Call Vod", at(2026, 3, 2, 9), at(2026, 3, 2, 10));
         first.newItemIdentity = "0b8e4f6c-3d2a-4e1f-9a7b-5c6d7e8f9a0b";
         const std::string id = store.saveEvent(first, EventSpan::thisEvent);
         // A copy of the record as it was before the first save, so it has no stored identifier.
         // Only the shared newItemIdentity tells the store that this is the same event.
         EventRecord again = first;
         again.title = "Call Vod and Sam";
         again.start = at(2026, 3, 2, 10);
         again.end = at(2026, 3, 2, 11);
         EXPECT_EQ(store.saveEvent(again, EventSpan::thisEvent), id);
         const auto events = store.events(at(2026, 3, 2, 0), at(2026, 3, 3, 0), std::vector{t.calendar()});
         ASSERT_EQ(events.size(), 1u);
         EXPECT_EQ(events[0].identifier, id);
         EXPECT_EQ(events[0].title, "Call Vod and Sam");
         EXPECT_EQ(events[0].start, at(2026, 3, 2, 10));
         EXPECT_FALSE(events[0].newItemIdentity);
         // Another identity, or none, is another event.
         EventRecord other = first;
         other.newItemIdentity = "9d1c2b3a-4e5f-4a6b-8c7d-0e1f2a3b4c5d";
         EXPECT_NE(store.saveEvent(other, EventSpan::thisEvent), id);
         other.newItemIdentity.reset();
         store.saveEvent(other, EventSpan::thisEvent);
         // Three events on the day: the twice-saved one, the one with another identity and the one
         // with none.
         EXPECT_EQ(store.events(at(2026, 3, 2, 0), at(2026, 3, 3, 0), std::vector{t.calendar()}).size(), 3u);

         ReminderRecord errand = reminder(t.list(), "Pay Vod");
         errand.newItemIdentity = "5f0e1d2c-3b4a-4596-a7b8-c9d0e1f2a3b4";
         const std::string reminderID = store.saveReminder(errand);
         errand.title = "Pay Vod back";
         errand.dueDate = dueOn(2026, 3, 4);
         EXPECT_EQ(store.saveReminder(errand), reminderID);
         const auto open = store.incompleteReminders({t.list()});
         ASSERT_EQ(open.size(), 1u);
         EXPECT_EQ(open[0].title, "Pay Vod back");
         ASSERT_TRUE(open[0].dueDate);
         EXPECT_EQ(open[0].dueDate->day, 4);
     }},
    {"ASplitKeepsTheEarlierOccurrencesAndIsOneNewSeriesUnderItsIdentity",
     [](StoreUnderTest& t) {
         // A change to the fourth day and all later ones: the series keeps
         // its first three days, a new series the rest; saved again under
         // the same identity (its first answer was lost), it is the same
         // new series; then its later days go.
         auto& store = t.store();
         EventRecord gym = edsTestEvent(t.calendar(), "Gym", at(2026, 3, 2, 7), at(2026, 3, 2, 8));
         gym.recurrenceRule = daily();
         const std::string id = store.saveEvent(gym, EventSpan::thisEvent);
         // The fourth occurrence: 2, 3, 4, then 5 March.
         EventRecord swim = store.eventRecord(ItemKey(id, at(2026, 3, 5, 7))).value();
         swim.title = "Swim";
         swim.newItemIdentity = "3c2b1a09-8f7e-4d6c-9b5a-493827160504";
         const std::string split = store.saveEvent(swim, EventSpan::futureEvents);
         EXPECT_NE(split, id);
         swim.title = "Swim longer";
         // swim still refers to the old series at 5 March, a day that series lost in the first
         // save. The identity has to lead the store to the new series instead of splitting again.
         EXPECT_EQ(store.saveEvent(swim, EventSpan::futureEvents), split);
         // Reads seven days, 2 to 8 March, in order of start and marks records of the new series,
         // so one comparison covers titles, days and which series each belongs to.
         const auto week = [&] {
             auto records = store.events(at(2026, 3, 2, 0), at(2026, 3, 9, 0), std::vector{t.calendar()});
             std::sort(records.begin(), records.end(),
                       [](const EventRecord& a, const EventRecord& b) { return a.start < b.start; });
             std::vector<std::string> result;
             for (const auto& record : records)
                 result.push_back(record.title + (record.identifier == split ? " (new)" : ""));
             return result;
         };
         EXPECT_EQ(week(), (std::vector<std::string>{"Gym", "Gym", "Gym", "Swim longer (new)", "Swim longer (new)",
                                                     "Swim longer (new)", "Swim longer (new)"}));
         EXPECT_EQ(store.eventRecord(ItemKey(split)).value().start, at(2026, 3, 5, 7));
         // Cuts the new series at 7 March: 5 and 6 March stay, 7 and 8 March go, and the old
         // series' three days are untouched.
         store.removeEvent(ItemKey(split, at(2026, 3, 7, 7)), EventSpan::futureEvents);
         EXPECT_EQ(week(), (std::vector<std::string>{"Gym", "Gym", "Gym", "Swim longer (new)", "Swim longer (new)"}));
     }},
    {"MissingItemsAreAbsentAndTheirWritesAreNotFound",
     [](StoreUnderTest& t) {
         auto& store = t.store();
         const std::string id = store.saveReminder(reminder(t.list(), "Once"));
         store.removeReminder(id);
         EXPECT_FALSE(store.reminderRecord(id));
         try {
             // The second removal must throw. Without the failure on the next line, a store that
             // quietly accepted it would pass.
             store.removeReminder(id);
             ADD_FAILURE() << "removing a missing reminder succeeded";
         } catch (const EventServiceError& error) {
             EXPECT_EQ(error.kind(), EventServiceError::Kind::itemNotFound) << error.errorDescription();
         }
         EXPECT_TRUE(store.incompleteReminders({}).empty());
     }},
};

const StoreKind storeKinds[] = {
    {"InMemory", [] { return std::unique_ptr<StoreUnderTest>(std::make_unique<InMemoryStoreUnderTest>()); }},
    {"Eds", [] { return std::unique_ptr<StoreUnderTest>(std::make_unique<EdsStoreUnderTest>()); }},
};

// The parameter type must match what Combine produces: a tuple with the store kind first and the
// case second.
class EventStoreContractTest : public ::testing::TestWithParam<std::tuple<StoreKind, ContractCase>> {};

TEST_P(EventStoreContractTest, Holds)
{
    const auto& [kind, contract] = GetParam();
    // Built inside the test, when the bus is already up, and destroyed at its end, which also
    // removes the calendars the Evolution Data Server variant added.
    auto store = kind.make();
    contract.run(*store);
}

// Combine pairs two stores with eight cases, giving 16 tests. The generator names them by store
// and case, for example Eds_CompletingAPlainReminderMakesNoCopy, so a filter can pick one store or
// one case.
INSTANTIATE_TEST_SUITE_P(Stores, EventStoreContractTest,
                         ::testing::Combine(::testing::ValuesIn(storeKinds), ::testing::ValuesIn(contractCases)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
                         });

} // namespace VANTREL_TEST_FILE
} // namespace
