/*
 * Checks how MenuBarSettings turns raw stored values into one typed record, writes changes back
 * and tells its observers. Every settings object gets its own store and hand-run executor, so
 * nothing carries over between tests. Values stored beforehand are read at construction; later
 * writes to the store arrive through reload() or, once the executor runs, through the store's
 * notification.
 */
#include "Vantrel/MenuBar/MenuBarSettings.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Plan = MenuBarTitlePlan;
using Json = SettingsStore::Value;

TEST(MenuBarSettingsTest, FreshStoreReadsTheDefaults)
{
    MemorySettingsStore store;
    ManualExecutor main;
    MenuBarSettings settings(store, main);
    const auto& v = settings.values();
    EXPECT_EQ(v.iconStyle, Plan::IconStyle::filled);
    EXPECT_FALSE(v.showMonth || v.showWeekday || v.iconHidden || v.nextEnabled || v.meetingsOnly);
    EXPECT_TRUE(v.videoGlyph);
    EXPECT_EQ(v.clockPattern, "");
    EXPECT_FALSE(v.secondClockIdentifier);
    EXPECT_EQ(v.nextWindow, Plan::NextEventWindow::threeHours);
    EXPECT_EQ(v.nextWidth, Plan::NextEventWidth::regular);
    EXPECT_EQ(v.baselineOffset, 0.0);
    EXPECT_TRUE(v.timeZones.isEmpty());
    // The count covers every registered key, so adding or removing a default changes it.
    EXPECT_EQ(store.registeredDefaults().size(), 12u);
    EXPECT_EQ(settings.options().joinLead, 600.0);
}

TEST(MenuBarSettingsTest, StoredValuesFallBackByTheirRules)
{
    // Each row stores one raw value and checks the field decoded from it. Words match by exact
    // case, so "Outlined" falls back to filled. Numbers are clamped to -2..2, so 5 gives 2.0 and
    // -3.5 gives -2.0, while the text "1" is no number and gives 0.0. A stored 0 reads as false,
    // but the text "true" does not read as true.
    const struct {
        const char* key;
        Json stored;
        // Takes the whole record, so one table can test fields of different types.
        std::function<bool(const MenuBarSettings::Values&)> check;
    } rows[] = {
        {"menubar.icon.style", "Outlined", [](auto& v) { return v.iconStyle == Plan::IconStyle::filled; }},
        {"menubar.icon.style", "outlined", [](auto& v) { return v.iconStyle == Plan::IconStyle::outlined; }},
        {"menubar.icon.style", 3, [](auto& v) { return v.iconStyle == Plan::IconStyle::filled; }},
        {"menubar.next.window", "4h", [](auto& v) { return v.nextWindow == Plan::NextEventWindow::threeHours; }},
        {"menubar.next.window", "today", [](auto& v) { return v.nextWindow == Plan::NextEventWindow::today; }},
        {"menubar.next.width", "Wide", [](auto& v) { return v.nextWidth == Plan::NextEventWidth::regular; }},
        {"menubar.next.width", "compact", [](auto& v) { return v.nextWidth == Plan::NextEventWidth::compact; }},
        {"menubar.text.baselineOffset", 5, [](auto& v) { return v.baselineOffset == 2.0; }},
        {"menubar.text.baselineOffset", -3.5, [](auto& v) { return v.baselineOffset == -2.0; }},
        {"menubar.text.baselineOffset", 1.25, [](auto& v) { return v.baselineOffset == 1.25; }},
        {"menubar.text.baselineOffset", "1", [](auto& v) { return v.baselineOffset == 0.0; }},
        {"menubar.secondClock", "", [](auto& v) { return !v.secondClockIdentifier; }},
        {"menubar.secondClock", "none", [](auto& v) { return !v.secondClockIdentifier; }},
        {"menubar.next.videoGlyph", 0, [](auto& v) { return !v.videoGlyph; }},
        {"menubar.next.videoGlyph", false, [](auto& v) { return !v.videoGlyph; }},
        {"menubar.next.enabled", "true", [](auto& v) { return !v.nextEnabled; }},
        {"menubar.clock.pattern", " HH:mm ", [](auto& v) { return v.clockPattern == " HH:mm "; }},
    };
    for (const auto& row : rows) {
        // A new store for each row keeps an earlier row's key from affecting this one.
        MemorySettingsStore store;
        store.set(row.key, row.stored);
        ManualExecutor main;
        MenuBarSettings settings(store, main);
        EXPECT_TRUE(row.check(settings.values())) << row.key << " = " << row.stored.dump();
    }
}

TEST(MenuBarSettingsTest, SecondClockNeedsAListedKnownZone)
{
    MemorySettingsStore store;
    ManualExecutor main;
    MenuBarSettings settings(store, main);
    // The identifier is kept although no zone is listed yet; only secondClock(), which looks it up
    // in the list, comes back empty.
    settings.setSecondClockIdentifier("Europe/Paris");
    EXPECT_EQ(settings.values().secondClockIdentifier, "Europe/Paris");
    EXPECT_FALSE(settings.secondClock());

    store.set("appearance.timeZones", Json::array({"Europe/Paris"}));
    settings.reload();
    ASSERT_TRUE(settings.secondClock());
    EXPECT_EQ(settings.secondClock()->label, "Paris");

    // An explicit empty label is kept. Only an entry without a label, like the bare string above,
    // is named after its identifier.
    store.set("appearance.timeZones", Json::array({Json{{"identifier", "Europe/Paris"}, {"label", ""}}}));
    settings.reload();
    EXPECT_EQ(settings.secondClock()->label, "");

    store.set("appearance.timeZones", Json::array({"America/Argentina/Buenos_Aires"}));
    // No reload() is needed after storing the list when the setter follows. The label is the last
    // part of the identifier with underscores as spaces.
    settings.setSecondClockIdentifier("America/Argentina/Buenos_Aires");
    EXPECT_EQ(settings.secondClock()->label, "Buenos Aires");

    // Being listed is not enough: an identifier that names no known zone gives no clock.
    store.set("appearance.timeZones", Json::array({"Mars/Olympus"}));
    settings.setSecondClockIdentifier("Mars/Olympus");
    EXPECT_FALSE(settings.secondClock());

    settings.setSecondClockIdentifier(std::nullopt);
    // Clearing stores the word "none", which reads back as no second clock.
    EXPECT_EQ(store.stringValue("menubar.secondClock"), "none");
}

TEST(MenuBarSettingsTest, TimeZonesDecodeFromEveryForm)
{
    const auto ids = [](const TimeZoneSet& set) {
        std::vector<std::string> out;
        for (const auto& e : set.entries())
            out.push_back(e.identifier);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(MenuBarSettings::decodeTimeZones(std::nullopt)), V{});
    // Duplicates collapse into one entry.
    EXPECT_EQ(ids(MenuBarSettings::decodeTimeZones(Json::array({"Asia/Tokyo", "Asia/Tokyo"}))), V{"Asia/Tokyo"});
    // An entry without an identifier is dropped, while a label of the wrong type does not cost the
    // entry its place.
    EXPECT_EQ(ids(MenuBarSettings::decodeTimeZones(
                  Json::array({Json{{"label", "x"}}, Json{{"identifier", "UTC"}, {"label", 4}}}))),
              V{"UTC"});
    // The object form carries the travel offset beside the entries.
    const auto whole = MenuBarSettings::decodeTimeZones(
        Json{{"entries", Json::array({Json{{"identifier", "UTC"}}})}, {"travelOffsetMinutes", 30}});
    EXPECT_EQ(ids(whole), V{"UTC"});
    EXPECT_EQ(whole.travelOffsetMinutes(), 30);
    // This value is a JSON string whose text is itself JSON, so it is parsed a second time.
    EXPECT_EQ(ids(MenuBarSettings::decodeTimeZones(Json(R"([{"identifier":"Europe/Oslo"}])"))), V{"Europe/Oslo"});
    EXPECT_EQ(ids(MenuBarSettings::decodeTimeZones(Json("not json"))), V{});
    EXPECT_EQ(ids(MenuBarSettings::decodeTimeZones(Json(42))), V{});
}

TEST(MenuBarSettingsTest, PublishesOnlyRealChangesAndFollowsTheStore)
{
    MemorySettingsStore store;
    ManualExecutor main;
    MenuBarSettings settings(store, main);
    int published = 0;
    const auto connection = settings.observe([&](const MenuBarSettings::Values& v) {
        ++published;
        EXPECT_EQ(v, settings.values()); // observers see the stored record
    });
    // Three hours is already the default, so nothing is published.
    settings.setNextWindow(Plan::NextEventWindow::threeHours);
    EXPECT_EQ(published, 0);
    // The setter publishes before it returns, without the executor running.
    settings.setNextWindow(Plan::NextEventWindow::sixHours);
    EXPECT_EQ(published, 1);
    main.runUntilIdle(); // the store's own notification reloads once more: no change
    EXPECT_EQ(published, 1);

    store.simulateExternalChange(Json{{"menubar.clock.pattern", "HH:mm"}});
    EXPECT_EQ(published, 1); // delivered on the main executor
    main.runUntilIdle();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(settings.values().clockPattern, "HH:mm");

    // A write to an unrelated store must not reach these settings.
    MemorySettingsStore other;
    other.set("menubar.clock.pattern", "ss");
    main.runUntilIdle();
    EXPECT_EQ(published, 2);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
