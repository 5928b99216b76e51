/*
 * Runs a MenuBarPreviewModel on a fake clock and an in-memory settings store, so that ticks, plans
 * and titles can be checked to the millisecond without waiting. A test that needs a live model
 * builds a Preview, which joins clock, executor, store, settings and model. Settings go in through
 * the store or through MenuBarSettings; the model is then read directly or through a plan made
 * from the current values. Advancing the executor moves the time and lets due timers fire.
 */
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// The constant is not read again; it exists for the call in its initialiser, which runs with the
// file's statics, before a test can ask QApplication for its font.
const bool withApplication = test::wantApplication(__FILE__);

// Thursday 15 January 2026, 09:00:30 UTC.
const Instant origin{std::chrono::milliseconds(1768467630000)};

// Member order matters: main takes the clock, settings takes store and main, and the model takes
// settings and main, so each is built after what it refers to and destroyed before it.
struct Preview {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ManualExecutor main{clock};
    MemorySettingsStore store;
    MenuBarSettings settings{store, main};
    std::unique_ptr<MenuBarPreviewModel> model;
    int changes = 0;
    Connection connection;

    Preview()
    {
        const auto zone = PlatformTimeZone::utc();
        // The first closure captures this, so a Preview has to stay where it was built. The zone
        // is captured by value because the local is gone once the constructor returns.
        MenuBarPreviewModel::Environment environment{[this] { return wall(); }, [] { return std::string("en_US"); },
                                                     [zone] { return PlatformCalendar::gregorian(zone); },
                                                     [zone] { return zone; }};
        model = std::make_unique<MenuBarPreviewModel>(settings, main, QApplication::font(), Qt::black, environment);
        connection = model->observe([this] { ++changes; });
    }

    Instant wall() const { return origin + std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()); }
    void write(std::string_view key, SettingsStore::Value value)
    {
        // The executor is drained after the write so that whatever the change queued has run
        // before the test reads the model.
        store.set(key, std::move(value));
        main.runUntilIdle();
    }
    MenuBarPreviewModel::Planned plan() { return model->plan(settings.values()); }
};

TEST(MenuBarPreviewModelTest, NoTimerWithoutAClockThatNeedsTicks)
{
    // No clock at all, an unclosed quote, quoted text alone and a date without a time: none of
    // them may start a timer.
    for (const char* pattern : {"", "HH:'mm", "'at'", "E d MMM"}) {
        SCOPED_TRACE(pattern);
        Preview p;
        p.settings.setClockPattern(pattern);
        EXPECT_FALSE(p.model->tickInterval());
        const auto before = p.model->now();
        p.main.advance(120.0);
        // now() is the model's own moment, not a live reading: 120 s pass on the clock and it
        // stays put.
        EXPECT_EQ(p.model->now(), before);
    }
}

TEST(MenuBarPreviewModelTest, MinuteAndSecondPatternsTickJustAfterTheirBoundaries)
{
    Preview p;
    p.settings.setClockPattern("HH:mm");
    ASSERT_EQ(p.model->tickInterval(), 60.0);
    // From 09:00:30 the next minute is 30 s away, and the tick comes 20 ms after it, at
    // 09:01:00.020.
    EXPECT_EQ(p.model->nextTick(), origin + std::chrono::milliseconds(30'020));
    p.main.advance(30.02);
    EXPECT_EQ(p.model->now(), origin + std::chrono::milliseconds(30'020));
    EXPECT_EQ(p.model->nextTick(), origin + std::chrono::milliseconds(90'020));

    p.settings.setClockPattern("HH:mm:ss");
    ASSERT_EQ(p.model->tickInterval(), 1.0);
    EXPECT_EQ(p.model->nextTick(), origin + std::chrono::milliseconds(31'020));
    const int before = p.changes;
    p.main.advance(3.0);
    // The clock stands at 30.020 s, so advancing by 3 s reaches the ticks at 31.020, 32.020 and
    // 33.020 s: exactly three changes.
    EXPECT_EQ(p.changes, before + 3);

    p.settings.setClockPattern("HH:mm");
    EXPECT_EQ(p.model->tickInterval(), 60.0);
    p.settings.setClockPattern("");
    EXPECT_FALSE(p.model->tickInterval());
}

TEST(MenuBarPreviewModelTest, FirstTickOfABoundaryIsTheNextOne)
{
    const Instant minute{std::chrono::milliseconds(1768467600000)};
    // A moment exactly on a boundary waits a whole interval, so the result is 60.020 s later and
    // not 20 ms later.
    EXPECT_EQ(MenuBarPreviewModel::firstTick(minute, 60), minute + std::chrono::milliseconds(60'020));
    EXPECT_EQ(MenuBarPreviewModel::firstTick(minute, 1), minute + std::chrono::milliseconds(1'020));
}

TEST(MenuBarPreviewModelTest, TheNextEventIsTheSampleMeetingTwelveMinutesAhead)
{
    Preview p;
    p.write("menubar.next.enabled", true);
    const auto planned = p.plan();
    ASSERT_TRUE(planned.plan.nextEvent);
    EXPECT_NE(planned.plan.nextEvent->text().find("Standup"), std::string::npos);
    EXPECT_NE(planned.plan.nextEvent->text().find("12"), std::string::npos);
    // 720 s away, beyond the 600-s join lead: no video glyph yet.
    EXPECT_FALSE(planned.plan.showsVideoGlyph);
    p.write("menubar.next.meetingsOnly", true);
    // The sample survives the meetings-only filter because it carries a meeting link, which is
    // checked below.
    EXPECT_TRUE(p.plan().plan.nextEvent);

    const auto items = MenuBarPreviewModel::sampleItems(origin, PlatformCalendar::gregorian(PlatformTimeZone::utc()));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].calendarTitle, "Work");
    EXPECT_EQ(items[0].end - items[0].start, std::chrono::seconds(1800));
    ASSERT_TRUE(items[0].meetingLink);
    EXPECT_EQ(items[0].meetingLink->providerName, "Zoom");

    p.write("menubar.next.enabled", false);
    EXPECT_FALSE(p.plan().plan.nextEvent);
}

TEST(MenuBarPreviewModelTest, TheTitleFollowsEveryMenuBarSetting)
{
    Preview p;
    EXPECT_FALSE(p.model->title(p.plan()));
    EXPECT_EQ(p.model->iconText(false, false), "15");

    const std::pair<const char*, SettingsStore::Value> steps[] = {
        {"menubar.clock.pattern", "HH:mm"},
        {"menubar.next.enabled", true},
        {"menubar.next.enabled", false},
        {"menubar.clock.pattern", "E d MMM HH:mm"},
    };
    QString previous;
    // Each title is compared with the one just before it, not with all earlier ones: the third
    // step returns to the clock alone, as after the first.
    for (const auto& [key, value] : steps) {
        SCOPED_TRACE(key);
        p.write(key, value);
        const auto title = p.model->title(p.plan());
        ASSERT_TRUE(title);
        EXPECT_NE(*title, previous);
        previous = *title;
    }
    EXPECT_EQ(previous, "Thu 15 Jan 09:00");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(p.model->accessibilityText(p.plan()).rfind("Preview: Vantrel", 0), 0u);
}

TEST(MenuBarPreviewModelTest, ASecondClockOnlyWhenItsZoneIsListed)
{
    Preview p;
    p.write("menubar.secondClock", "Asia/Tokyo");
    EXPECT_FALSE(p.plan().options.secondClock);
    p.write("appearance.timeZones", SettingsStore::Value::array({{{"identifier", "Asia/Tokyo"}}}));
    // The same second clock setting takes effect once the zone is in the list. The entry has no
    // label, so the name comes from the identifier: Asia/Tokyo gives Tokyo.
    ASSERT_TRUE(p.plan().options.secondClock);
    EXPECT_EQ(p.plan().options.secondClock->label, "Tokyo");
}

TEST(MenuBarPreviewModelTest, TheComposerTakesTheCurrentBaselineOffset)
{
    Preview p;
    p.write("menubar.text.baselineOffset", 1.5);
    // The returned plan is ignored; what counts is the composer's state after planning.
    p.plan();
    EXPECT_EQ(p.model->composer().baselineOffset, 1.5);
}

TEST(MenuBarPreviewModelTest, TheTimerEndsWithTheModel)
{
    Preview p;
    p.settings.setClockPattern("HH:mm:ss");
    // The connection outlives the model here. The five seconds that follow would have brought five
    // ticks, and the pattern change a notification; the test passes by getting through both
    // without touching the destroyed model.
    p.model.reset();
    p.main.advance(5.0);
    p.settings.setClockPattern("HH:mm");
    p.main.runUntilIdle();
    SUCCEED();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
