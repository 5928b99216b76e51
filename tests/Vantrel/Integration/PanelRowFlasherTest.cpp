#include "Vantrel/Integration/PanelRowFlasher.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/Model/SampleDataSource.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

class PanelRowFlasherTest : public ::testing::Test {
protected:
    PanelRowFlasherTest()
    {
        clockNow = ServiceClock::fake(main.clock(), origin).now;
        model = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = source, .settings = settings, .main = main, .clock = clockNow, .calendar = calendar});
        flasher = std::make_unique<PanelRowFlasher>(*model, main, clockNow);
        flashes = 0;
        observer = model->addObserver([this](PanelModel::Changes c) {
            if ((c & PanelModel::flashRowChanged) && model->flashRowID())
                ++flashes;
        });
    }
    ~PanelRowFlasherTest() override { model->removeObserver(observer); }

    // Adds an item to the source and lets the model rebuild.
    std::string add(const std::string& id)
    {
        DayItem item = items[0];
        item.sourceIdentifier = id;
        items.push_back(item);
        source = SampleDataSource(SampleMode::full, calendar, items);
        model->reload();
        return item.id();
    }

    PlatformCalendar calendar = PlatformCalendar::gregorian(PlatformTimeZone::utc());
    DayDate today = *DayDate::make(2026, 3, 14);
    Instant origin = today.date(calendar, std::nullopt, 8, 0);
    std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
    SampleDataSource source{SampleMode::full, calendar, items};
    MemorySettingsStore settings;
    ManualExecutor main;
    std::function<Instant()> clockNow;
    std::unique_ptr<PanelModel> model;
    std::unique_ptr<PanelRowFlasher> flasher;
    std::uint64_t observer = 0;
    int flashes = 0;
};

TEST_F(PanelRowFlasherTest, RowAlreadyShownFlashesAfterTheQueuedStep)
{
    const std::string id = items[0].id();
    flasher->flash(id);
    EXPECT_EQ(flashes, 0);
    main.runUntilIdle();
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(model->flashRowID(), id);
    EXPECT_FALSE(flasher->pendingRowID());
}

TEST_F(PanelRowFlasherTest, WaitsUpToThreeSecondsForTheRow)
{
    flasher->flash(DayItem{.sourceIdentifier = "late", .day = today}.id());
    main.advance(2.9);
    const std::string late = add("late");
    main.runUntilIdle();
    EXPECT_EQ(model->flashRowID(), late);

    flasher->flash(DayItem{.sourceIdentifier = "later", .day = today}.id());
    main.advance(3.1);
    add("later");
    main.runUntilIdle();
    EXPECT_EQ(flashes, 1);
    EXPECT_FALSE(flasher->pendingRowID());
}

TEST_F(PanelRowFlasherTest, OnlyTheLatestRowAndOnlyOnceAndOnlyExactIDs)
{
    flasher->flash(DayItem{.sourceIdentifier = "first", .day = today}.id());
    flasher->flash("overdue-" + DayItem{.sourceIdentifier = "second", .day = today}.id());
    add("first");
    add("second");
    main.runUntilIdle();
    EXPECT_EQ(flashes, 0);
    EXPECT_TRUE(flasher->pendingRowID());

    flasher->flash(DayItem{.sourceIdentifier = "second", .day = today}.id());
    main.runUntilIdle();
    EXPECT_EQ(flashes, 1);
    model->reload();
    main.advance(1.0);
    EXPECT_EQ(flashes, 1);
}

} // namespace
} // namespace vantrel
