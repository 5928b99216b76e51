/*
 * Checks how the calendar options are read from stored settings. The load() helper puts a JSON
 * object into a memory store and reads the options from it, so each case states the stored values
 * and the option that must come out. The rule behind most cases is that a value of the wrong type
 * counts as not set, so the default applies.
 */
#include "EventService/Service/EventServiceOptions.h"

#include "Platform/MemorySettingsStore.h"

#include <gtest/gtest.h>

using vantrel::EventServiceOptions;
using vantrel::MemorySettingsStore;
using Json = nlohmann::json;
using Keys = vantrel::EventServiceOptions::Keys;

namespace {
namespace VANTREL_TEST_FILE {

// The store lives for this call alone, so the returned options must hold their own copies and no
// case can affect the next.
EventServiceOptions load(Json values)
{
    MemorySettingsStore store(std::move(values));
    return EventServiceOptions::load(store);
}

TEST(EventServiceOptionsTest, EmptySettingsGiveTheDefaults)
{
    const auto options = load(Json::object());
    EXPECT_FALSE(options.selectedCalendarIDs.has_value());
    EXPECT_FALSE(options.selectedReminderListIDs.has_value());
    EXPECT_FALSE(options.showsReminders);
    EXPECT_FALSE(options.showsCompletedReminders);
    EXPECT_TRUE(options.showsOverdue);
    EXPECT_FALSE(options.showsDeclined);
    EXPECT_TRUE(options.mergesDuplicates);
    EXPECT_FALSE(options.defaultCalendarID.has_value());
    // Also covers fields that are not named above: what is read from empty settings must equal a
    // default-made value as a whole.
    EXPECT_EQ(options, EventServiceOptions{});
}

TEST(EventServiceOptionsTest, Selections)
{
    // An empty array means that no calendar is chosen. That differs from a missing key, which
    // leaves the option without a value.
    EXPECT_EQ(load({{"calendars.selected", Json::array()}}).selectedCalendarIDs, std::set<std::string>{});
    EXPECT_FALSE(load({{"calendars.selected", "cal-1"}}).selectedCalendarIDs.has_value());
    // One element that is not a string makes the whole list count as not set; the valid "a" is not
    // kept by itself.
    EXPECT_FALSE(load({{"calendars.selected", Json::array({"a", 1})}}).selectedCalendarIDs.has_value());
    EXPECT_EQ(load({{"calendars.selectedReminderLists", Json::array({"b", "a", "b"})}}).selectedReminderListIDs,
              (std::set<std::string>{"a", "b"}));
    // The order in the stored array does not matter.
    EXPECT_EQ(load({{"calendars.selected", Json::array({"x", "y"})}}),
              load({{"calendars.selected", Json::array({"y", "x"})}}));
    EXPECT_NE(load({{"calendars.selected", Json::array()}}), load(Json::object()));
}

TEST(EventServiceOptionsTest, FlagsCountOnlyAsBooleansOrZeroOrOne)
{
    struct Case {
        Json stored;
        bool expected;
    };
    // This option is true by default, so a true result for "false", 2, 0.5, null or an array shows
    // that the stored value was ignored. Whole-number and decimal forms of 0 and 1 are taken as
    // flags.
    const Case cases[] = {
        {false, false}, {true, true},          {0, false},      {1, true},   {0.0, false}, {1.0, true}, {"false", true},
        {2, true},      {Json::array(), true}, {nullptr, true}, {0.5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load({{"calendars.showOverdue", c.stored}}).showsOverdue, c.expected) << c.stored.dump();
    EXPECT_TRUE(load({{"calendars.showReminders", 1}}).showsReminders);
    EXPECT_TRUE(load({{"calendars.showCompletedReminders", true}}).showsCompletedReminders);
    EXPECT_TRUE(load({{"calendars.showDeclined", true}}).showsDeclined);
    // Tried with 0 because merging is on by default, while the three options above are off by
    // default and are tried with true or 1.
    EXPECT_FALSE(load({{"calendars.mergeDuplicates", 0}}).mergesDuplicates);
}

TEST(EventServiceOptionsTest, DefaultCalendar)
{
    EXPECT_EQ(load({{"calendars.defaultCalendar", "work"}}).defaultCalendarID, "work");
    // An empty string counts as no default calendar, just like a value of the wrong type.
    EXPECT_FALSE(load({{"calendars.defaultCalendar", ""}}).defaultCalendarID.has_value());
    EXPECT_FALSE(load({{"calendars.defaultCalendar", 3}}).defaultCalendarID.has_value());
}

TEST(EventServiceOptionsTest, RegisteredDefaultsAreReadToo)
{
    MemorySettingsStore store;
    // Nothing is stored under the key here; the value comes from the registered defaults, which
    // the options must see as well.
    store.registerDefaults({{std::string(Keys::showReminders), true}});
    EXPECT_TRUE(EventServiceOptions::load(store).showsReminders);
}

TEST(EventServiceOptionsTest, HashAgreesWithEquality)
{
    const auto a = load({{"calendars.selected", Json::array({"x", "y"})}});
    // Another order and a repeated entry give the same set, so the two must be equal and, being
    // equal, must have the same hash.
    const auto b = load({{"calendars.selected", Json::array({"y", "x", "x"})}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
}

} // namespace VANTREL_TEST_FILE
} // namespace
