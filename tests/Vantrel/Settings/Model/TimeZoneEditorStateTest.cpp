/*
 * Checks the rules for editing a list of time zones that lives in a settings store. The state
 * object keeps the selection and the open picker, while the list is read from and written to the
 * store passed to the calls that need it, so a test can change either one alone. The picker is
 * built by a factory given to the state. The delayed opening runs on an executor whose clock the
 * test moves by hand.
 */
#include "Vantrel/Settings/Model/TimeZoneEditorState.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Value = SettingsStore::Value;

// 15 January 2026, 12:00 UTC. Offsets in the expected texts are those in force at this instant, so
// the tests do not depend on the day they run.
const Instant january{std::chrono::milliseconds(1768478400000)};

struct Editor {
    MemorySettingsStore store;
    // Receives the identifiers the picker must leave out. Instant and locale are pinned here too,
    // so titles and order do not follow the machine's settings.
    TimeZoneEditorState state{[](const std::set<std::string>& excluding) {
        return std::make_shared<TimeZonePickerModel>(excluding, january, "en_US");
    }};

    // Replaces the stored list directly, without labels and without going through add(), so
    // neither the selection nor the picker changes.
    void list(std::vector<std::string> ids)
    {
        std::vector<TimeZoneSet::Entry> entries;
        for (auto& id : ids)
            entries.push_back({id, std::nullopt});
        TimeZoneEditorState::store(store, entries);
    }
    // Reads the list back from the store, so a test sees what was written and not a copy held by
    // the state.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> result;
        // Kept in a local so that the set lives through the loop; entries() called on a temporary
        // could leave the loop with a dangling reference.
        const auto listed = TimeZoneEditorState::zones(store);
        for (const auto& e : listed.entries())
            result.push_back(e.identifier);
        return result;
    }
    // The identifier must name a known zone: make() returns an empty optional for others, and it
    // is dereferenced unchecked.
    TimeZoneOption option(const std::string& id) { return *TimeZoneOption::make(id, january, "en_US"); }
};

TEST(TimeZoneEditorStateTest, AddingStoresTheCityAsLabelSelectsItAndClosesThePicker)
{
    Editor e;
    e.state.openPicker(e.store, "");
    EXPECT_TRUE(e.state.pickerShown());
    EXPECT_TRUE(e.state.add(e.store, e.option("America/New_York")));
    // Comparing the whole stored value also rules out extra keys. The label comes from the last
    // part of the identifier, with "_" as a blank. The parentheses around the expected value keep
    // the macro from splitting it at its commas.
    EXPECT_EQ(e.store.storedObject("appearance.timeZones"),
              (Value::array({Value{{"identifier", "America/New_York"}, {"label", "New York"}}})));
    EXPECT_EQ(e.state.selection(), "America/New_York");
    EXPECT_FALSE(e.state.pickerShown());
    // Already listed: refused, the picker stays open.
    e.state.openPicker(e.store, "");
    EXPECT_FALSE(e.state.add(e.store, e.option("America/New_York")));
    EXPECT_TRUE(e.state.pickerShown());
}

TEST(TimeZoneEditorStateTest, TheListHoldsAtMostEightZones)
{
    Editor e;
    // Seven zones, one short of the limit: Denver becomes the eighth and Phoenix, the ninth, is
    // refused.
    e.list({"Europe/Paris", "Europe/Berlin", "Europe/Rome", "Europe/Madrid", "Asia/Tokyo", "Asia/Kolkata",
            "America/Chicago"});
    EXPECT_TRUE(e.state.canAdd(e.store));
    EXPECT_TRUE(e.state.add(e.store, e.option("America/Denver")));
    EXPECT_FALSE(e.state.canAdd(e.store));
    EXPECT_FALSE(e.state.add(e.store, e.option("America/Phoenix")));
    EXPECT_EQ(e.ids().size(), 8u);
}

TEST(TimeZoneEditorStateTest, ThePickerLeavesOutListedZonesAndTakesTheQuery)
{
    Editor e;
    e.list({"Europe/Paris"});
    e.state.openPicker(e.store, "par");
    ASSERT_TRUE(e.state.picker());
    EXPECT_EQ(e.state.picker()->query(), "par");
    // Looks at options(), not at the filtered results, so Paris must be missing from the model
    // itself although "par" would match it.
    for (const auto& o : e.state.picker()->options())
        EXPECT_NE(o.id, "Europe/Paris");
}

TEST(TimeZoneEditorStateTest, RemovingSelectsTheRowThatTakesItsPlace)
{
    struct Row {
        const char* name;
        std::string selected;
        std::optional<std::string> after;
    };
    // The selection stays at the removed index, or moves to the new last row. Removing Berlin at
    // index 1 leaves Tokyo at index 1; removing Tokyo at index 2 leaves only indices 0 and 1, so
    // Berlin is selected.
    const Row rows[] = {
        {"first", "Europe/Paris", "Europe/Berlin"},
        {"middle", "Europe/Berlin", "Asia/Tokyo"},
        {"last", "Asia/Tokyo", "Europe/Berlin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Editor e;
        e.list({"Europe/Paris", "Europe/Berlin", "Asia/Tokyo"});
        e.state.setSelection(row.selected);
        e.state.removeSelected(e.store);
        EXPECT_EQ(e.state.selection(), row.after);
        EXPECT_EQ(e.ids().size(), 2u);
    }
    Editor only;
    only.list({"Europe/Paris"});
    only.state.setSelection("Europe/Paris");
    only.state.removeSelected(only.store);
    EXPECT_FALSE(only.state.selection());
    EXPECT_TRUE(only.ids().empty());
    // Nothing selected, or a selection that names no row: nothing happens.
    only.list({"Europe/Paris"});
    // setSelection() gets no store and so cannot check the identifier against the list;
    // canRemove() and removeSelected() have to.
    only.state.setSelection("Asia/Tokyo");
    EXPECT_FALSE(only.state.canRemove(only.store));
    only.state.removeSelected(only.store);
    EXPECT_EQ(only.ids().size(), 1u);
}

TEST(TimeZoneEditorStateTest, DraggingMovesRowsBeforeTheDestination)
{
    Editor e;
    e.list({"Europe/Paris", "Europe/Berlin", "Asia/Tokyo"});
    // The destination counts positions before the move: 3 is the end of three rows, and Paris
    // lands at index 2 once its old place closes up.
    e.state.move(e.store, {0}, 3);
    EXPECT_EQ(e.ids(), (std::vector<std::string>{"Europe/Berlin", "Asia/Tokyo", "Europe/Paris"}));
    e.state.move(e.store, {2}, 0);
    EXPECT_EQ(e.ids(), (std::vector<std::string>{"Europe/Paris", "Europe/Berlin", "Asia/Tokyo"}));
    // Rows moved together keep their order among themselves.
    e.state.move(e.store, {0, 1}, 3);
    EXPECT_EQ(e.ids(), (std::vector<std::string>{"Asia/Tokyo", "Europe/Paris", "Europe/Berlin"}));
}

TEST(TimeZoneEditorStateTest, LabelsAreTrimmedWhenCommittedAndBlankOnesAreLeftOut)
{
    Editor e;
    e.list({"Europe/Paris", "Asia/Tokyo"});
    TimeZoneEditorState::commitLabel(e.store, "Europe/Paris", "  Home office \n");
    EXPECT_EQ(TimeZoneEditorState::label(e.store, "Europe/Paris"), "Home office");
    // A blank label removes the key instead of storing an empty text.
    TimeZoneEditorState::commitLabel(e.store, "Europe/Paris", "   ");
    EXPECT_EQ(e.store.storedObject("appearance.timeZones"),
              (Value::array({Value{{"identifier", "Europe/Paris"}}, Value{{"identifier", "Asia/Tokyo"}}})));
    // Lima is not in the list, and committing a label for it must not add a row.
    TimeZoneEditorState::commitLabel(e.store, "America/Lima", "Lima");
    EXPECT_EQ(e.ids().size(), 2u);
}

TEST(TimeZoneEditorStateTest, DescribesZonesAndUnknownOnes)
{
    EXPECT_EQ(TimeZoneEditorState::describe({"America/Argentina/Buenos_Aires", std::nullopt}, january),
              "Buenos Aires, Argentina, America (GMT-3)");
    // The description is built from the identifier alone; the label "Office" does not appear in
    // it.
    EXPECT_EQ(TimeZoneEditorState::describe({"Asia/Kolkata", "Office"}, january), "Kolkata, Asia (GMT+5:30)");
    EXPECT_EQ(TimeZoneEditorState::describe({"GMT", std::nullopt}, january), "GMT (GMT)");
    EXPECT_EQ(TimeZoneEditorState::describe({"Mars/Base", std::nullopt}, january), "Mars/Base (unknown)");
    EXPECT_EQ(TimeZoneEditorState::cityName("America/New_York"), "New York");
}

TEST(TimeZoneEditorStateTest, TheDebugRunOpensThePickerWithTheVariablesQueryLater)
{
    // Stands in for the environment and answers only to the picker's variable. The inner lambda
    // copies the value because the outer parameter is gone by the time it is called.
    const auto env = [](std::optional<std::string> value) {
        return [value](std::string_view name) -> std::optional<std::string> {
            return name == TimeZoneEditorState::pickerVariable ? value : std::nullopt;
        };
    };
    auto clock = std::make_shared<FakeClock>();
    ManualExecutor main(clock);
    Editor e;
    e.state.openPickerForCapture(e.store, main, true, env("tokyo"));
    // The picker opens after 0.7 and no later than 0.9 on the fake clock, which moves only in
    // advance().
    main.advance(0.7);
    EXPECT_FALSE(e.state.pickerShown());
    main.advance(0.2);
    ASSERT_TRUE(e.state.pickerShown());
    EXPECT_EQ(e.state.picker()->query(), "tokyo");

    // Already shown, not a debug run, or no variable: nothing is scheduled.
    e.state.openPickerForCapture(e.store, main, true, env("paris"));
    Editor other;
    other.state.openPickerForCapture(other.store, main, false, env("paris"));
    other.state.openPickerForCapture(other.store, main, true, env(std::nullopt));
    // Well past the delay, so an opening scheduled by one of the three calls above would have
    // happened by now.
    main.advance(2.0);
    EXPECT_EQ(e.state.picker()->query(), "tokyo");
    EXPECT_FALSE(other.state.pickerShown());

    // An empty value counts.
    other.state.openPickerForCapture(other.store, main, true, env(""));
    main.advance(1.0);
    EXPECT_TRUE(other.state.pickerShown());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
