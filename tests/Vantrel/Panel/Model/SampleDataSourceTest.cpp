/*
 * Pins down what the sample calendar source answers, since panel tests build on it: which
 * calendars and access each mode gives, how completing a reminder changes later queries, and where
 * an item's detail comes from. Tests that need items build their own Fixture and source, so a
 * reminder completed in one test does not leak into another. The last test needs no items and also
 * covers the placeholder source.
 */
#include "support/SampleDataSource.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

struct Fixture {
    // Members initialise in declaration order, so calendar and today must stay above items and
    // weeks, which are computed from them.
    PlatformCalendar calendar = PlatformCalendar::gregorian(PlatformTimeZone::utc());
    DayDate today = *DayDate::make(2026, 3, 14);
    std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
    // Two weeks either side of 14 March: 28 February to 28 March 2026.
    DayRange weeks{today.addingDays(-14), today.addingDays(14)};
};

TEST(SampleDataSourceTest, ModesChooseCalendarsAndAccess)
{
    Fixture f;
    const std::tuple<SampleMode, std::size_t, PanelAccessState> rows[] = {
        {SampleMode::full, 5, PanelAccessState::granted},
        {SampleMode::empty, 5, PanelAccessState::granted},
        {SampleMode::nocalendars, 0, PanelAccessState::granted},
        {SampleMode::denied, 0, PanelAccessState::denied},
        {SampleMode::notasked, 0, PanelAccessState::notDetermined},
        {SampleMode::writeonly, 0, PanelAccessState::writeOnly},
    };
    for (const auto& [mode, calendars, access] : rows) {
        SampleDataSource source(mode, f.calendar, f.items);
        EXPECT_EQ(source.calendars().size(), calendars) << rawValue(mode);
        EXPECT_EQ(source.accessState(), access) << rawValue(mode);
        // Loading is separate from access: even a denied source reports the range as loaded.
        EXPECT_TRUE(source.hasLoaded(f.weeks));
    }
    EXPECT_EQ(sampleModeFromEnvironmentValue("DENIED"), SampleMode::denied);
    EXPECT_EQ(sampleModeFromEnvironmentValue("0"), std::nullopt);
    EXPECT_EQ(sampleModeFromEnvironmentValue(""), std::nullopt);
    // An unrecognised word selects the full samples, whereas "0" selects no mode.
    EXPECT_EQ(sampleModeFromEnvironmentValue("whatever"), SampleMode::full);
}

TEST(SampleDataSourceTest, CompletingAndReopeningAReminder)
{
    Fixture f;
    SampleDataSource source(SampleMode::full, f.calendar, f.items);
    int notified = 0;
    auto connection = source.changes().connect([&] { ++notified; });
    const auto overdue = source.overdueReminders(f.today);
    ASSERT_EQ(overdue.size(), 1u);

    source.setCompleted(overdue[0], true);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(source.overdueReminders(f.today).empty());
    // A completed reminder leaves the overdue list but must remain among the range's items, now
    // marked as completed.
    const auto items = source.items(f.weeks);
    const auto found = std::find_if(items.begin(), items.end(), [&](const DayItem& i) {
        return i.sourceIdentifier == overdue[0].sourceIdentifier;
    });
    ASSERT_NE(found, items.end());
    EXPECT_TRUE(found->isCompleted);

    // Passes the copy taken before completion, so reopening must not depend on that copy having
    // been updated.
    source.setCompleted(overdue[0], false);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(source.overdueReminders(f.today).size(), 1u);
}

TEST(SampleDataSourceTest, DetailsFromTheTableElseFromTheCalendar)
{
    Fixture f;
    SampleDataSource source(SampleMode::full, f.calendar, f.items, SampleDataSource::sampleDetails(f.items));
    for (const auto& item : f.items) {
        const auto detail = source.detail(item);
        EXPECT_EQ(detail.item, item);
        if (item.sourceIdentifier == "sample-standup") {
            EXPECT_EQ(detail.attendees.size(), 3u);
            EXPECT_TRUE(detail.attendees[0].isOrganiser);
            EXPECT_TRUE(detail.recurrenceDescription);
        } else if (item.calendarIdentifier == "holidays") {
            EXPECT_EQ(detail.sourceTitle, "Subscriptions");
            EXPECT_TRUE(detail.isReadOnly);
            EXPECT_FALSE(detail.canRespond);
        }
    }
    // Both identifiers are replaced so that neither the details table nor the calendar matches,
    // which leaves only the bare detail.
    DayItem stranger = f.items[0];
    stranger.sourceIdentifier = "nobody";
    stranger.calendarIdentifier = "unknown";
    EXPECT_EQ(source.detail(stranger), PanelEventDetail::bare(stranger));
}

TEST(SampleDataSourceTest, CalendarsCompareByEveryField)
{
    PanelCalendar a = SampleDataSource::sampleCalendars()[0];
    PanelCalendar b = a;
    // Only the colour changes, so equality that skipped it would fail here.
    b.color = RGBAColor::make(0, 0, 0);
    EXPECT_NE(a, b);
    PlaceholderDataSource placeholder;
    EXPECT_EQ(placeholder.accessState(), PanelAccessState::notDetermined);
    EXPECT_TRUE(placeholder.hasLoaded(DayRange::single(DayDate::minimum)));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
