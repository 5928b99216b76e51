// The whole panel over the panel model in sample mode, light and dark, in
// the three size classes, with the state cards, the detail popover and the
// day tooltip: checks the planned sizes and writes PNG pictures (to
// $VANTREL_PICTURES_DIR, else /tmp/vantrel-panel-pictures) for people to
// look at. Also measures full paints of the grid and the agenda with 3,000
// items and prints the figures (nothing is asserted about time).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/GoToDatePopover.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelStateView.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Panel/Views/TimeZoneStripView.h"
#include "Vantrel/Shell/ThemeController.h"
#include "support/RecordingDetailActions.h"
#include "support/SampleDataSource.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

// Set while the program's static objects are initialised, so the request is in place before a test
// body runs. application() only dereferences qApp and creates nothing itself.
const bool withApplication = test::wantApplication(__FILE__);

// Reads the variable on each call and treats unset and empty alike. mkpath makes missing parents
// and accepts a folder that already exists; its result is not checked, so a folder that cannot be
// made shows up as the failed write in save().
QString picturesDir()
{
    const QByteArray env = qgetenv("VANTREL_PICTURES_DIR");
    const QString dir = env.isEmpty() ? QStringLiteral("/tmp/vantrel-panel-pictures") : QString::fromLocal8Bit(env);
    QDir().mkpath(dir);
    return dir;
}

// Draws the widget onto a backdrop that shows 16 pixels on every side, so its edges stand out. The
// assertion needs a void function and leaves only this helper: after a failed write the calling
// test goes on to its next picture.
void save(QWidget& widget, const QString& name, const QColor& backdrop)
{
    const QImage shot = widget.grab().toImage();
    // Two margins of 16 make the 32: a shot of 320 by 400 becomes a picture of 352 by 432.
    QImage out(shot.size() + QSize(32, 32), QImage::Format_ARGB32);
    out.fill(backdrop);
    QPainter p(&out);
    p.drawImage(16, 16, shot);
    // The painter must let go of the image before the image is saved.
    p.end();
    ASSERT_TRUE(out.save(picturesDir() + "/" + name + ".png")) << name.toStdString();
}

// One panel model with all it depends on, at a fixed moment in UTC so that the pictures do not
// change with the machine's clock or zone. Items passed in are kept; an empty list is filled from
// the sample set in full mode only, so the other modes start with no items. The model's clock
// captures this, so a fixture must stay where it was built.
struct Fixture {
    explicit Fixture(SampleMode mode, PanelMetrics::SizeClass size, std::vector<DayItem> items = {},
                     const char* locale = "en_US")
    {
        // Replaces the default US calendar before anything else is derived: the moment, the sample
        // items, the source and the model all take this one.
        calendar = PlatformCalendar(locale, PlatformTimeZone::utc(), "gregorian");
        now = *calendar.instant(2025, 3, 14, 10, 5);
        if (items.empty() && mode == SampleMode::full)
            items = sampleItems(calendar, now);
        // The settings are written before the model is built, so it finds them from the start. A
        // test that changes one later has to let the model catch up, by running the executor or by
        // reloading.
        settings.set("appearance.size", std::string(PanelMetrics::rawValue(size)));
        settings.set("appearance.firstWeekday", 2);
        settings.set("appearance.showWeekNumbers", size != PanelMetrics::SizeClass::small);
        settings.set("appearance.highlightedWeekdays", SettingsStore::Value::array({1, 7}));
        settings.set("calendars.showOverdue", true);
        settings.set("calendars.overdueExpanded", true);
        // Only the last zone carries a label of its own, so the data has zones both with and
        // without one.
        settings.set("appearance.timeZones",
                     SettingsStore::Value::array({{{"identifier", "Asia/Tokyo"}},
                                                  {{"identifier", "America/New_York"}},
                                                  {{"identifier", "Europe/Berlin"}, {"label", "Home"}}}));
        // Both arguments read the same items and their order of evaluation is unspecified, so the
        // list cannot be moved into the first one.
        source = std::make_unique<SampleDataSource>(mode, calendar, items, SampleDataSource::sampleDetails(items));
        model = std::make_unique<PanelModel>(
            PanelModel::Dependencies{*source, settings, executor, [this] { return now; }, calendar});
        // The same 1000 that the tests pass to heightPlan(); the two must agree for the planned
        // and the real heights to match.
        model->setAvailableHeight(1000);
    }
    // Members are destroyed in reverse order, so the model goes before the source, executor and
    // settings it was built on. Keep it declared after them.
    PlatformCalendar calendar = usCalendar();
    Instant now;
    MemorySettingsStore settings;
    ManualExecutor executor;
    std::unique_ptr<SampleDataSource> source;
    std::unique_ptr<PanelModel> model;
    ApplicationCommandDefaults commands;
};

class PanelViewPicturesTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

// A month whose events could not be read: the agenda says so rather than
// listing its days as empty.
TEST_F(PanelViewPicturesTest, UnreadDaysSayTheyCouldNotBeRead)
{
    for (const bool emptyDays : {false, true}) {
        for (const bool dark : {false, true}) {
            // A new fixture for each combination, so no setting, selection or unread mark carries
            // over to the next picture.
            Fixture f(SampleMode::full, PanelMetrics::SizeClass::medium);
            f.settings.set("calendars.showEmptyDays", emptyDays);
            // sampleItems() covers 45 days on each side of 14 March 2025, thus up to 28 April. 12
            // May lies beyond that, in a month without sample items.
            f.model->select(*DayDate::make(2025, 5, 12));
            // Queued work runs only when the test asks for it. It has to run here so that the
            // fetch range read below belongs to the newly selected month.
            f.executor.runUntilIdle();
            // The window is used the other way round here: the days marked as fetched in it are
            // the ones handed to the source as unread. Marking the model's whole fetch range
            // leaves no day of it readable.
            FetchWindow unread;
            unread.markFetched(f.model->fetchRange());
            f.source->setUnreadDays(unread);
            // Lets the model take in the unread days before the view is built and drawn.
            f.executor.runUntilIdle();
            PanelView view(*f.model, PanelView::Reach{.commands = f.commands});
            view.setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
            view.show();
            const QString name =
                QStringLiteral("panel-unread-%1-%2").arg(emptyDays ? "days" : "range", dark ? "dark" : "light");
            save(view, name, dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
        }
    }
}

TEST_F(PanelViewPicturesTest, SampleModeInEverySizeLightAndDark)
{
    for (const auto size : PanelMetrics::allSizeClasses) {
        for (const bool dark : {false, true}) {
            Fixture f(SampleMode::full, size);
            PanelView view(*f.model, PanelView::Reach{.commands = f.commands});
            view.setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
            view.show();
            const PanelMetrics m(size);
            EXPECT_EQ(view.width(), static_cast<int>(m.panelWidth()));
            // The plan is asked for with the height the fixture gave the model. Planned sizes are
            // floating point, so they are cut to whole pixels before the comparison.
            EXPECT_EQ(view.height(), static_cast<int>(f.model->heightPlan(1000).totalHeight));
            EXPECT_EQ(view.gridView()->size(), view.gridView()->sizeHint());
            EXPECT_TRUE(view.agendaView()->isVisible());
            EXPECT_TRUE(view.strip()->isVisible());
            // Hover a day with items and a multi-day event, as a user would see it.
            const QString name = QStringLiteral("panel-%1-%2")
                                     .arg(dark ? "dark" : "light", QString::fromLatin1(PanelMetrics::rawValue(size)));
            save(view, name, dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
        }
    }
}

// In Persian and Arabic the grid writes its days and week numbers in the
// locale's digits, as the month title does.
TEST_F(PanelViewPicturesTest, PersianAndArabicPanelsWriteTheirOwnDigits)
{
    for (const char* locale : {"fa_IR", "ar_SA"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(locale) + (dark ? ", dark" : ", light"));
            Fixture f(SampleMode::full, PanelMetrics::SizeClass::medium, {}, locale);
            PanelView view(*f.model, PanelView::Reach{.commands = f.commands});
            view.setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
            view.show();
            const DateRangeFormatting formatting = f.model->formatting();
            const MonthGridContent& grid = view.gridView()->content();
            EXPECT_EQ(grid.numbers, PanelViewText::gridNumbers(formatting));
            EXPECT_EQ(view.gridView()->numberText(14).toStdString(), formatting.numberString(14));
            // Without this check the one above would also pass if the grid and the formatting both
            // fell back to Western digits.
            EXPECT_NE(view.gridView()->numberText(14), QStringLiteral("14"));
            save(view, QStringLiteral("panel-%1-%2").arg(QString::fromLatin1(locale), dark ? "dark" : "light"),
                 dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
        }
    }
}

// The weekday header of the panel's grid in locales with long abbreviated
// weekday names (Persian's and Pashto's are the whole words) and short
// ones, small and medium, light and dark: each text fits its column, so no
// two run into each other, and where the abbreviated names fit they are
// what the header shows. Writes the grids twice their size.
TEST_F(PanelViewPicturesTest, WeekdayHeadersFitTheirColumnsInEveryLocale)
{
    for (const char* locale : {"fa_IR", "ar_SA", "ps_AF", "de_DE", "ja_JP", "en_US"}) {
        // Dark is drawn for the medium size only, which makes three grids for each locale and 18
        // in all.
        for (const auto& [size, dark] :
             {std::pair{PanelMetrics::SizeClass::small, false}, std::pair{PanelMetrics::SizeClass::medium, false},
              std::pair{PanelMetrics::SizeClass::medium, true}}) {
            const std::string sizeName(PanelMetrics::rawValue(size));
            SCOPED_TRACE(std::string(locale) + ", " + sizeName + (dark ? ", dark" : ", light"));
            Fixture f(SampleMode::full, size, {}, locale);
            PanelView view(*f.model, PanelView::Reach{.commands = f.commands});
            view.setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
            view.show();
            MonthGridView& grid = *view.gridView();
            const MonthGridView::Geometry g = grid.geometry();
            // A grid without a width would make the column checks below meaningless, so the test
            // stops here.
            ASSERT_GT(g.cellWidth, 0);
            const std::vector<QString> headers = grid.weekdayHeaderTexts();
            ASSERT_EQ(headers.size(), 7u);
            // Measured with the header's own font and for this widget, so the widths are those of
            // the text as painted.
            const QFontMetricsF metrics(grid.weekdayHeaderFont(), &grid);
            // Starts at the first column's edge, so the first text may not begin to the left of
            // the grid's columns either.
            double previousRight = g.firstColumnX();
            for (std::size_t i = 0; i < headers.size(); ++i) {
                SCOPED_TRACE(headers[i].toStdString());
                EXPECT_FALSE(headers[i].isEmpty());
                const double width = metrics.horizontalAdvance(headers[i]);
                // Works out where a centred text begins. With columns 40 wide, a text of 30 in
                // column 1 begins 45 after the first column's edge and ends at 75; a text of 36 in
                // column 2 begins at 82, clear of it.
                const double left = g.firstColumnX() + g.cellWidth * static_cast<double>(i) + (g.cellWidth - width) / 2;
                EXPECT_LE(width, g.cellWidth);
                EXPECT_GE(left, previousRight) << "column " << i;
                previousRight = left + width;
            }
            const MonthGridContent& content = grid.content();
            // The full abbreviated names are demanded only when all of them leave 2 to spare. In a
            // column of 40, names up to 38 must be shown unchanged; a single one of 39 leaves the
            // choice to the grid.
            const bool abbreviatedFit =
                std::all_of(content.weekdaySymbols.begin(), content.weekdaySymbols.end(), [&](const std::string& s) {
                    return metrics.horizontalAdvance(QString::fromStdString(s)) <= g.cellWidth - 2;
                });
            if (abbreviatedFit) {
                for (std::size_t i = 0; i < headers.size(); ++i) {
                    EXPECT_EQ(headers[i].toStdString(), content.weekdaySymbols[i]);
                }
            }
            // The grid on the panel's own background, twice the size to read the header.
            const QImage shot = grid.grab().toImage();
            QImage out(shot.size() * 2, QImage::Format_ARGB32);
            out.fill(view.panelPalette().windowBackground);
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(QPoint(0, 0), out.size()), shot);
            p.end();
            const QString name =
                QStringLiteral("grid-headers-%1-%2-%3")
                    .arg(QString::fromLatin1(locale), QString::fromStdString(sizeName), dark ? "dark" : "light");
            // A failed write is recorded without stopping, so the remaining locales are still
            // checked.
            EXPECT_TRUE(out.save(picturesDir() + "/" + name + ".png")) << name.toStdString();
        }
    }
}

// Quick entry's views as plain widgets.
class QuickEntryViews final : public PanelQuickEntry {
public:
    QWidget* fieldView(PanelMetrics, bool, QWidget* parent) override { return new QWidget(parent); }
    // Keeps a pointer so the test can measure the row. The parent owns the widget, so the pointer
    // is good only as long as the view that asked for it.
    QWidget* hintView(QWidget* parent) override
    {
        hint = new QWidget(parent);
        return hint;
    }
    void focus() override {}
    bool hasText() const override { return false; }
    void clear() override {}
    void undo() override {}
    QWidget* hint = nullptr;
};

// The hint row sits under the field, 34 in from the panel's leading edge
// (past the field's glyph, so that its text lines up with the field's),
// and ends 16 before the trailing edge.
TEST_F(PanelViewPicturesTest, TheHintRowSitsUnderTheFieldIndented)
{
    for (const auto size : PanelMetrics::allSizeClasses) {
        Fixture f(SampleMode::full, size);
        // Declared before the view, which is given its address, so that it outlives the view.
        QuickEntryViews quickEntry;
        PanelView view(*f.model, PanelView::Reach{.commands = f.commands, .quickEntry = &quickEntry});
        f.model->setShowsQuickEntryHint(true);
        view.show();
        // Handles the pending layout events, so that the positions read below are the final ones.
        QApplication::processEvents();
        ASSERT_NE(quickEntry.hint, nullptr);
        const PanelMetrics m(size);
        // The row may sit inside other widgets, so its corner is mapped into the view's
        // coordinates first.
        const QRect hint(quickEntry.hint->mapTo(&view, QPoint(0, 0)), quickEntry.hint->size());
        SCOPED_TRACE(PanelMetrics::rawValue(size));
        EXPECT_TRUE(quickEntry.hint->isVisible());
        EXPECT_EQ(hint.left(), 34);
        // The checks here agree only if the content is 32 narrower than the panel, 16 on each
        // side. The row starts 18 further in than that, at 34: a panel of 300 has 268 of content
        // and a row of 250, and 34 + 250 + 16 is 300 again.
        EXPECT_EQ(hint.width(), static_cast<int>(m.contentWidth() - 18));
        EXPECT_EQ(hint.left() + hint.width() + 16, static_cast<int>(m.panelWidth()));
        EXPECT_EQ(hint.height(), static_cast<int>(m.hintRowHeight()));
        // QRect::bottom() is the last row inside the rectangle, so a bar of height 40 at the top
        // has bottom 39 and the hint begins at 40.
        EXPECT_EQ(hint.top(), view.topBar()->geometry().bottom() + 1) << "right under the top bar";
        EXPECT_EQ(view.height(), static_cast<int>(f.model->heightPlan(1000).totalHeight));

        f.model->setShowsQuickEntryHint(false);
        QApplication::processEvents();
        EXPECT_FALSE(quickEntry.hint->isVisible());
        // The month header has to move up into the freed space, leaving no gap where the hint was.
        EXPECT_EQ(view.monthHeader()->geometry().top(), view.topBar()->geometry().bottom() + 1);
    }
}

TEST_F(PanelViewPicturesTest, StateCardsAndEmptyAgenda)
{
    for (const auto& [mode, name] :
         std::vector<std::pair<SampleMode, const char*>>{{SampleMode::denied, "denied"},
                                                         {SampleMode::notasked, "notasked"},
                                                         {SampleMode::writeonly, "writeonly"},
                                                         {SampleMode::nocalendars, "nocalendars"},
                                                         {SampleMode::empty, "empty"}}) {
        Fixture f(mode, PanelMetrics::SizeClass::medium);
        PanelView view(*f.model, PanelView::Reach{.commands = f.commands});
        view.setPanelPalette(PanelPalette::light());
        view.show();
        // In the empty mode there is simply nothing to list, so the agenda stays. In the other
        // four the card takes its place, and exactly one of the two is visible.
        const bool card = mode != SampleMode::empty;
        EXPECT_EQ(view.stateCard()->isVisible(), card) << name;
        EXPECT_EQ(view.agendaView()->isVisible(), !card) << name;
        save(view, QStringLiteral("state-%1").arg(name), QColor(170, 190, 220));
    }
}

TEST_F(PanelViewPicturesTest, DetailPopoverAndTooltip)
{
    Fixture f(SampleMode::full, PanelMetrics::SizeClass::medium);
    for (const bool dark : {false, true}) {
        const auto palette = dark ? PanelPalette::dark() : PanelPalette::light();
        // The richest sample item: the meeting with many attendees.
        const DayItem* richest = nullptr;
        // Starting from 0 with a strict comparison, an item that scores nothing is not picked and
        // the first of equals wins. If no item scores, the pointer stays null and the assertion
        // after the loop ends the test.
        std::size_t most = 0;
        for (const auto& [day, items] : f.model->itemsByDay())
            for (const auto& item : *items) {
                const auto detail = f.source->detail(item);
                // Notes and a meeting link count as much as five attendees each: three attendees
                // with notes score 8 and beat seven attendees without either.
                const std::size_t score = detail.attendees.size() + (item.notes ? 5 : 0) + (item.meetingLink ? 5 : 0);
                if (score > most) {
                    most = score;
                    richest = &item;
                }
            }
        ASSERT_NE(richest, nullptr);
        // Filled out with the parts the sample detail lacks, to see every section.
        PanelEventDetail detail = f.source->detail(*richest);
        // Each entry is built before it is added, so the list is still empty for the first name
        // only. That one becomes accepted with the first flag true, the other three tentative with
        // it false.
        if (detail.attendees.empty())
            for (const char* name : {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Katherine Johnson"})
                detail.attendees.push_back({name,
                                            detail.attendees.empty() ? DayItem::ParticipationStatus::accepted
                                                                     : DayItem::ParticipationStatus::tentative,
                                            detail.attendees.empty(), false});
        if (!detail.recurrenceDescription)
            detail.recurrenceDescription = "Every weekday";
        // A zone other than the panel's UTC, set even when the sample detail has one.
        detail.timeZoneIdentifier = "America/Los_Angeles";
        detail.canRespond = true;
        // Declared before the popover that is built on it, so that it is destroyed after it.
        RecordingDetailActions actions;
        EventDetailPopover popover(actions);
        popover.show(detail, QRect(400, 100, 300, 40),
                     DetailContext{f.model->formatting(), f.model->today(), PanelMetrics::medium, palette,
                                   f.model->calendar(richest->calendarIdentifier)});
        save(popover, QStringLiteral("detail-%1").arg(dark ? "dark" : "light"),
             dark ? QColor(40, 60, 90) : QColor(170, 190, 220));

        const auto content = f.model->tooltip(f.model->today());
        ASSERT_TRUE(content.has_value());
        DayTooltipView tooltip(*content, PanelMetrics::medium, f.model->formatting(), palette);
        // The tooltip is not shown here, so nothing else gives it its proper size before the grab.
        tooltip.resize(tooltip.sizeHint());
        save(tooltip, QStringLiteral("tooltip-%1").arg(dark ? "dark" : "light"),
             dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
    }
}

TEST_F(PanelViewPicturesTest, GoToDatePopoverLightAndDark)
{
    Fixture f(SampleMode::full, PanelMetrics::SizeClass::medium);
    for (const bool dark : {false, true}) {
        // This popover is handed no palette, unlike the detail popover, so the shade is set for
        // the whole application before it is built.
        QApplication::setPalette(dark ? ThemeController::darkPalette() : ThemeController::lightPalette());
        GoToDatePopover popover;
        popover.show(QRect(400, 100, 120, 24), f.model->today(), f.model->formatting(), [](DayDate) {});
        // Jumps to the end of the opening animation, so the picture shows the finished popover and
        // not a frame on the way.
        if (popover.opening())
            popover.opening()->setCurrentTime(popover.opening()->duration());
        save(popover, QStringLiteral("go-to-date-%1").arg(dark ? "dark" : "light"),
             dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
        popover.hide();
    }
    // The last round leaves the dark palette set. It belongs to the application and would
    // otherwise carry over into tests that run later in the same process.
    QApplication::setPalette(ThemeController::lightPalette());
}

// 3,000 items spread over the fetched days: full paints of the grid and the
// visible agenda, and agenda scroll frames. Prints figures only.
TEST_F(PanelViewPicturesTest, PaintFiguresWithThreeThousandItems)
{
    const PlatformCalendar calendar = usCalendar();
    const auto base = sampleItems(calendar, *calendar.instant(2025, 3, 14, 10, 5));
    std::vector<DayItem> items;
    for (int i = 0; items.size() < 3000; ++i) {
        DayItem item = base[static_cast<std::size_t>(i) % base.size()];
        // Each full pass over the base items moves them one day further, from -14 to 27, and then
        // starts over. With 60 base items, items 0 to 59 move by -14, items 60 to 119 by -13, and
        // item 2520 is back at -14.
        const int shift = (i / static_cast<int>(base.size())) % 42 - 14;
        // Copies of one base item would otherwise share an identifier.
        item.sourceIdentifier += "-" + std::to_string(i);
        item.day = item.day.addingDays(shift);
        // Moved by as many days as the item's day, so the two stay in step. Whole days of 24 hours
        // are exact here because the calendar is in UTC, which has no clock changes.
        item.start += std::chrono::hours(24 * shift);
        item.end += std::chrono::hours(24 * shift);
        items.push_back(std::move(item));
    }
    Fixture f(SampleMode::full, PanelMetrics::SizeClass::medium, items);
    f.settings.set("calendars.agendaDays", 31);
    // The setting was changed after the model was built, so the model is reloaded before the view
    // is made.
    f.model->reload();
    PanelView view(*f.model, PanelView::Reach{.commands = f.commands});
    view.show();
    // Twice the view's size with a pixel ratio of 2, so the widgets paint at their normal size but
    // with four times the pixels, as on a high-density screen.
    QImage target(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    // Returns the mean time of one round in milliseconds, including setting up and ending the
    // painter: 100,000,000 ns over 50 rounds gives 2 ms.
    auto measure = [&target](QWidget* widget, int rounds) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i) {
            QPainter p(&target);
            widget->render(&p);
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6 / rounds;
    };
    // The result is dropped: these rounds only keep the cost of the first paints out of the grid's
    // figure.
    measure(view.gridView(), 3); // warm
    const double grid = measure(view.gridView(), 50);
    const double agenda = measure(view.agendaView()->viewport(), 50);
    QScrollBar* bar = view.agendaView()->verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    int frames = 0;
    // Scrolls in steps of 12 and stops at 4000 at the latest, so there are at most 334 frames. A
    // list too short to scroll still gives one, at 0.
    for (int v = 0; v <= std::min(bar->maximum(), 4000); v += 12, ++frames) {
        bar->setValue(v);
        QPainter p(&target);
        view.agendaView()->viewport()->render(&p);
    }
    const double scroll = frames ? static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames : 0;
    std::printf("figures: %zu agenda rows; grid full paint %.3f ms; agenda full paint %.3f ms; agenda scroll frame "
                "%.3f ms over %d frames\n",
                f.model->agendaRows().size(), grid, agenda, scroll, frames);
    // Makes sure the figures were taken on a long list and not on a nearly empty agenda.
    EXPECT_GT(f.model->agendaRows().size(), 100u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
