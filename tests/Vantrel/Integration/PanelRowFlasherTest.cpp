/*
 * Checks that a request to flash a panel row is held until the row exists, carried out once, and
 * dropped after three seconds. A request passes from the flasher's pending ID to the model's
 * flashRowID, and the fixture counts those changes through a model observer. Model and flasher
 * share one ManualExecutor and a clock driven by it, so advance() moves time and runUntilIdle()
 * carries out queued steps. New rows come from swapping the sample behind the source and reloading
 * the model.
 */
#include "Vantrel/Integration/PanelRowFlasher.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "support/SampleDataSource.h"

#include <memory>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// A sample source whose items the test replaces: the model keeps talking to
// this one object while the sample behind it is swapped.
class ReplaceableSource final : public PanelDataSource {
public:
    explicit ReplaceableSource(std::unique_ptr<SampleDataSource> sample) : sample_(std::move(sample)) {}
    // Emits nothing on changes_, so the caller has to reload the model itself, as add() does. The
    // signal belongs to the wrapper and so outlives each swapped sample.
    void replace(std::unique_ptr<SampleDataSource> sample) { sample_ = std::move(sample); }

    std::vector<PanelCalendar> calendars() const override { return sample_->calendars(); }
    PanelAccessState accessState() const override { return sample_->accessState(); }
    std::vector<DayItem> items(const DayRange& range) override { return sample_->items(range); }
    std::vector<DayItem> overdueReminders(DayDate day) const override { return sample_->overdueReminders(day); }
    PanelEventDetail detail(const DayItem& item) override { return sample_->detail(item); }
    void setCompleted(const DayItem& item, bool completed) override { sample_->setCompleted(item, completed); }
    Signal<>& changes() override { return changes_; }

private:
    std::unique_ptr<SampleDataSource> sample_;
    Signal<> changes_;
};

class PanelRowFlasherTest : public ::testing::Test {
protected:
    PanelRowFlasherTest()
    {
        // Has to come first: the model and the flasher are both given clockNow, which is empty
        // until this line.
        clockNow = ServiceClock::fake(main.clock(), origin).now;
        model = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = source, .settings = settings, .main = main, .clock = clockNow, .calendar = calendar});
        flasher = std::make_unique<PanelRowFlasher>(*model, main, clockNow);
        flashes = 0;
        observer = model->observe([this](PanelModel::Changes c) {
            // A change that clears the flash row raises the same flag, so only changes that leave
            // an ID set are counted.
            if ((c & PanelModel::flashRowChanged) && model->flashRowID())
                ++flashes;
        });
    }

    // Adds an item to the source and lets the model rebuild.
    std::string add(const std::string& id)
    {
        // Copies a sample item of today and changes only its source identifier, so that the new
        // row's ID equals the one a test builds from that identifier and today.
        DayItem item = items[0];
        item.sourceIdentifier = id;
        items.push_back(item);
        source.replace(std::make_unique<SampleDataSource>(SampleMode::full, calendar, items));
        model->reload();
        return item.id();
    }

    // Declaration order matters: origin and items are computed from calendar and today, and source
    // from items. The model and flasher come after everything they refer to, so they are destroyed
    // first.
    PlatformCalendar calendar = PlatformCalendar::gregorian(PlatformTimeZone::utc());
    DayDate today = *DayDate::make(2026, 3, 14);
    Instant origin = today.date(calendar, std::nullopt, 8, 0);
    std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
    ReplaceableSource source{std::make_unique<SampleDataSource>(SampleMode::full, calendar, items)};
    MemorySettingsStore settings;
    ManualExecutor main;
    std::function<Instant()> clockNow;
    std::unique_ptr<PanelModel> model;
    std::unique_ptr<PanelRowFlasher> flasher;
    int flashes = 0;
    Connection observer;
};

TEST_F(PanelRowFlasherTest, RowAlreadyShownFlashesAfterTheQueuedStep)
{
    const std::string id = items[0].id();
    flasher->flash(id);
    // Even a row that is already there waits for the executor; flash() itself changes nothing in
    // the model.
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
    // Past the three seconds the request has lapsed, so the row's arrival changes nothing and the
    // count stays at the 1 from the first half.
    main.advance(3.1);
    add("later");
    main.runUntilIdle();
    EXPECT_EQ(flashes, 1);
    EXPECT_FALSE(flasher->pendingRowID());
}

TEST_F(PanelRowFlasherTest, OnlyTheLatestRowAndOnlyOnceAndOnlyExactIDs)
{
    flasher->flash(DayItem{.sourceIdentifier = "first", .day = today}.id());
    // Replaces the request for "first", so adding that row flashes nothing. The row "second" has
    // an ID without the prefix, so it does not match either, and the request stays pending because
    // no time passes.
    flasher->flash("overdue-" + DayItem{.sourceIdentifier = "second", .day = today}.id());
    add("first");
    add("second");
    main.runUntilIdle();
    EXPECT_EQ(flashes, 0);
    EXPECT_TRUE(flasher->pendingRowID());

    flasher->flash(DayItem{.sourceIdentifier = "second", .day = today}.id());
    main.runUntilIdle();
    EXPECT_EQ(flashes, 1);
    // One second is well inside the waiting time, so a request left over after its flash would
    // show up here as a second one.
    model->reload();
    main.advance(1.0);
    EXPECT_EQ(flashes, 1);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
