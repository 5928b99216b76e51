// The month grid widget: hit-testing and hover for every cell, the row-count
// handle drag, clicks, double and triple clicks, swipes and the accessible
// children, on the offscreen platform with events carrying their own times.

#include <gtest/gtest.h>

#include "support/ReducedMotionOverride.h"
#include "support/TestCaseName.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include "Platform/ManualExecutor.h"
#include "Vantrel/Panel/Views/MonthGridAccessible.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Shell/ReducedMotion.h"

#include <chrono>
#include <cstdlib>

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

class MonthGridViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    // Records what the grid asks for; it shows no menu.
    struct Recorder : MonthGridDelegate {
        std::vector<DayDate> selected;
        std::vector<DayDate> doubleClicked;
        std::vector<DayDate> menus;
        std::vector<std::int64_t> rowCounts;
        std::vector<int> swipes;
        std::vector<std::optional<DayCell>> hovers;
        int clicks = 0;

        void selectDay(DayDate day) override { selected.push_back(day); }
        void doubleClickDay(DayDate day) override { doubleClicked.push_back(day); }
        std::unique_ptr<QMenu> dayMenu(DayDate day) override
        {
            menus.push_back(day);
            return nullptr;
        }
        void changeRowCount(std::int64_t rows) override { rowCounts.push_back(rows); }
        void swipeMonth(int months) override { swipes.push_back(months); }
        void hoverCell(std::optional<DayCell> cell, QRect) override { hovers.push_back(cell); }
        void pressGrid() override { ++clicks; }
    };
};

struct GridCase {
    const char* name;
    DayDate month;
    std::int64_t rows;
    bool weekNumbers;
    PanelMetrics metrics;
};

class MonthGridHitTest : public MonthGridViewTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(MonthGridHitTest, EveryCellIsHitHoveredAndSelectedAtItsCentreAndCorners)
{
    const GridCase& c = GetParam();
    Recorder r;
    MonthGridView view(gridContent(c.month, c.rows, c.weekNumbers, day(2025, 3, 14), day(2025, 3, 14), c.metrics));
    view.setDelegate(&r);
    view.resize(view.sizeHint());
    ASSERT_EQ(view.content().layout.rowCount(), c.rows);
    EXPECT_EQ(view.sizeHint(),
              QSize(static_cast<int>(c.metrics.contentWidth()), static_cast<int>(c.metrics.gridHeight(c.rows))));

    const auto g = view.geometry();
    EXPECT_EQ(g.weekColumnWidth, c.weekNumbers ? c.metrics.weekColumnWidth() : 0);
    std::uint64_t t = 1000;
    std::size_t expectedHovers = 0;
    for (const auto& cell : view.content().layout.cells()) {
        const QRectF rect = g.cellRect(cell.row, cell.column);
        // The centre and just inside each corner hit this cell.
        for (const QPointF p :
             {rect.center(), rect.topLeft() + QPointF(0.01, 0.01), rect.bottomRight() - QPointF(0.01, 0.01)}) {
            const auto hit = view.cellAt(p);
            ASSERT_TRUE(hit.has_value()) << c.name << " " << cell.date.description();
            EXPECT_EQ(hit->date, cell.date) << c.name << " " << cell.date.description();
        }
        moveMouse(&view, rect.center(), t);
        ++expectedHovers;
        ASSERT_EQ(r.hovers.size(), expectedHovers);
        ASSERT_TRUE(r.hovers.back().has_value());
        EXPECT_EQ(r.hovers.back()->date, cell.date);
        EXPECT_EQ(view.hoveredCell()->date, cell.date);
        // Moving inside the same cell reports nothing new.
        moveMouse(&view, rect.center() + QPointF(1, 1), t);
        EXPECT_EQ(r.hovers.size(), expectedHovers);
        click(&view, rect.center(), t += 1000);
        ASSERT_FALSE(r.selected.empty());
        EXPECT_EQ(r.selected.back(), cell.date);
        t += 1000;
    }
    EXPECT_EQ(r.selected.size(), static_cast<std::size_t>(7 * c.rows));
    EXPECT_TRUE(r.doubleClicked.empty());

    // Header, week column and handle row hit no day.
    EXPECT_FALSE(view.cellAt(QPointF(g.firstColumnX() + 5, g.headerHeight - 1)));
    EXPECT_FALSE(view.cellAt(QPointF(g.gridBottom() + 1, g.gridBottom() + 3)));
    if (c.weekNumbers) {
        EXPECT_FALSE(view.cellAt(QPointF(g.inset + 2, g.headerHeight + 5)));
    }
    // Leaving the grid reports no day.
    moveMouse(&view, QPointF(g.firstColumnX() + 5, 2), t);
    EXPECT_FALSE(r.hovers.back().has_value());
    EXPECT_FALSE(view.hoveredCell().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Months, MonthGridHitTest,
    ::testing::Values(GridCase{"six rows, week numbers", day(2025, 3, 1), 6, true, PanelMetrics::medium},
                      GridCase{"ten rows, week numbers", day(2025, 3, 1), 10, true, PanelMetrics::medium},
                      GridCase{"ten rows, week numbers, small", day(2025, 2, 1), 10, true, PanelMetrics::small},
                      GridCase{"six rows, large, no week numbers", day(2025, 6, 1), 6, false, PanelMetrics::large}),
    [](const ::testing::TestParamInfo<GridCase>& param) { return test::caseName(param.param.name); });

TEST_F(MonthGridViewTest, GeometryMatchesTheColumnRule)
{
    MonthGridView plain(gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14)));
    EXPECT_EQ(plain.geometry().cellWidth, 44);
    EXPECT_EQ(plain.geometry().inset, 0);
    MonthGridView weeks(gridContent(day(2025, 3, 1), 6, true, day(2025, 3, 14), day(2025, 3, 14)));
    EXPECT_EQ(weeks.geometry().cellWidth, 40);
    EXPECT_EQ(weeks.geometry().inset, 2);
    EXPECT_EQ(weeks.sizeHint(), QSize(308, 222));
}

TEST_F(MonthGridViewTest, HandleDragChangesTheRowCountWithinSixToTen)
{
    auto content = gridContent(day(2025, 3, 1), 6, true, day(2025, 3, 14), day(2025, 3, 14));
    Recorder r;
    MonthGridView view(content);
    view.setDelegate(&r);
    const QRectF zone = view.handleZone();
    // The 2-point overlap with the last row starts a drag, not a selection.
    const QPointF start(zone.center().x(), view.geometry().gridBottom() - 1);
    moveMouse(&view, start, 1);
    EXPECT_TRUE(view.isHandleHovered());
    ASSERT_TRUE(view.hoveredCell().has_value()); // the day under it is still reported
    sendMouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, start, 2);
    EXPECT_TRUE(view.isDragging());
    EXPECT_TRUE(r.selected.empty());
    EXPECT_EQ(r.clicks, 1);
    // Less than half a row: nothing.
    moveMouse(&view, start + QPointF(0, 15), 3);
    EXPECT_TRUE(r.rowCounts.empty());
    // Two rows down.
    moveMouse(&view, start + QPointF(0, 64), 4);
    ASSERT_EQ(r.rowCounts.size(), 1u);
    EXPECT_EQ(r.rowCounts.back(), 8);
    // Far beyond: held to 10.
    moveMouse(&view, start + QPointF(0, 900), 5);
    EXPECT_EQ(r.rowCounts.back(), 10);
    // Far up: held to 6, which is the count shown, so nothing is reported.
    const auto before = r.rowCounts.size();
    moveMouse(&view, start - QPointF(0, 900), 6);
    EXPECT_EQ(r.rowCounts.size(), before);
    sendMouse(&view, QEvent::MouseButtonRelease, Qt::LeftButton, start, 7);
    EXPECT_FALSE(view.isDragging());

    // Once the layout shows 10 rows, dragging further down reports nothing.
    view.setContent(gridContent(day(2025, 3, 1), 10, true, day(2025, 3, 14), day(2025, 3, 14)));
    const QPointF start10(view.handleZone().center());
    sendMouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, start10, 10);
    r.rowCounts.clear();
    moveMouse(&view, start10 + QPointF(0, 300), 11);
    EXPECT_TRUE(r.rowCounts.empty());
    moveMouse(&view, start10 - QPointF(0, 32), 12);
    ASSERT_EQ(r.rowCounts.size(), 1u);
    EXPECT_EQ(r.rowCounts.back(), 9);
}

TEST_F(MonthGridViewTest, DoubleAndTripleClicksCountFromEventTimes)
{
    Recorder r;
    MonthGridView view(gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14)));
    view.setDelegate(&r);
    const QPointF p = view.geometry().cellRect(2, 3).center();
    const DayDate d = view.cellAt(p)->date;
    click(&view, p, 100);
    click(&view, p, 250);
    ASSERT_EQ(r.selected.size(), 1u);
    ASSERT_EQ(r.doubleClicked.size(), 1u);
    EXPECT_EQ(r.doubleClicked[0], d);
    // A third press in time is a triple click: it selects again.
    click(&view, p, 400);
    EXPECT_EQ(r.selected.size(), 2u);
    EXPECT_EQ(r.doubleClicked.size(), 1u);
    // Too slow for a double click: two single clicks.
    click(&view, p, 10000);
    click(&view, p, 20000);
    EXPECT_EQ(r.selected.size(), 4u);
    EXPECT_EQ(r.doubleClicked.size(), 1u);
    // A second press on another day does not count up.
    click(&view, p, 30000);
    click(&view, view.geometry().cellRect(2, 4).center(), 30100);
    EXPECT_EQ(r.doubleClicked.size(), 1u);
}

TEST_F(MonthGridViewTest, RightClickSelectsAndAsksForTheMenu)
{
    Recorder r;
    MonthGridView view(gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14)));
    view.setDelegate(&r);
    const QPointF p = view.geometry().cellRect(1, 1).center();
    click(&view, p, 5, Qt::RightButton);
    ASSERT_EQ(r.menus.size(), 1u);
    EXPECT_EQ(r.menus[0], view.cellAt(p)->date);
    EXPECT_EQ(r.selected, r.menus);
    EXPECT_EQ(r.clicks, 1);
}

TEST_F(MonthGridViewTest, HorizontalSwipeChangesTheMonthOncePerGesture)
{
    Recorder r;
    MonthGridView view(gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14)));
    view.setDelegate(&r);
    // Mostly vertical: never.
    for (int i = 0; i < 10; ++i)
        wheel(&view, QPoint(-20, -40), 100 + static_cast<std::uint64_t>(i) * 10);
    EXPECT_TRUE(r.swipes.empty());
    // A long swipe to the left: the next month, once.
    for (int i = 0; i < 10; ++i)
        wheel(&view, QPoint(-15, 0), 1000 + static_cast<std::uint64_t>(i) * 10);
    ASSERT_EQ(r.swipes, std::vector<int>{+1});
    // After a pause of more than 300 ms a new gesture starts.
    for (int i = 0; i < 4; ++i)
        wheel(&view, QPoint(15, 0), 2000 + static_cast<std::uint64_t>(i) * 10);
    EXPECT_EQ(r.swipes, (std::vector<int>{+1, -1}));
    // The end phase resets the count.
    wheel(&view, QPoint(30, 0), 2100, Qt::ScrollEnd);
    wheel(&view, QPoint(30, 0), 2110, Qt::ScrollBegin);
    wheel(&view, QPoint(30, 0), 2120, Qt::ScrollUpdate);
    EXPECT_EQ(r.swipes, (std::vector<int>{+1, -1, -1}));
}

TEST_F(MonthGridViewTest, AMonthChangeDropsAHoverThatLeftTheGridWithoutReportingIt)
{
    Recorder r;
    MonthGridView view(gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14)));
    view.setDelegate(&r);
    moveMouse(&view, view.geometry().cellRect(2, 2).center());
    ASSERT_EQ(r.hovers.size(), 1u);
    view.setContent(gridContent(day(2025, 7, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14)));
    EXPECT_FALSE(view.hoveredCell().has_value());
    EXPECT_EQ(r.hovers.size(), 1u);
}

// The month fade runs on the main executor and its clock: the test drives both.
TEST_F(MonthGridViewTest, AMonthChangeCrossFadesForPointOneTwoSecondsOnTheInjectedClock)
{
    ReducedMotion::follow({});
    ManualExecutor main;
    const auto seconds = [&main] { return std::chrono::duration<double>(main.clock()->now()).count(); };
    MonthGridContent march = gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 14));
    MonthGridView view(march);
    view.setAnimationDriver(main, seconds);

    // Not on screen: no fade.
    MonthGridContent april = gridContent(day(2025, 4, 1), 6, false, day(2025, 4, 14), day(2025, 3, 14));
    april.monthChangeCount = march.monthChangeCount + 1;
    view.setContent(april);
    EXPECT_FALSE(view.monthFadeProgress());

    view.show();
    MonthGridContent may = gridContent(day(2025, 5, 1), 6, false, day(2025, 5, 14), day(2025, 3, 14));
    may.monthChangeCount = april.monthChangeCount + 1;
    view.setContent(may);
    ASSERT_TRUE(view.monthFadeProgress());
    EXPECT_DOUBLE_EQ(*view.monthFadeProgress(), 0.0);
    main.advance(0.06);
    ASSERT_TRUE(view.monthFadeProgress());
    EXPECT_NEAR(*view.monthFadeProgress(), 0.5, 1e-6) << "eased: half way at half time";
    view.grab(); // paints mid-fade
    main.advance(0.07);
    EXPECT_FALSE(view.monthFadeProgress()) << "done after 0.12 s";
    EXPECT_EQ(main.runUntilIdle(), 0u) << "no frame steps after the fade";

    // Reduce motion: the new month at once.
    MonthGridContent june = gridContent(day(2025, 6, 1), 6, false, day(2025, 6, 14), day(2025, 3, 14));
    june.monthChangeCount = may.monthChangeCount + 1;
    {
        const testsupport::ReducedMotionOverride reducedMotion(true);
        view.setContent(june);
    }
    EXPECT_FALSE(view.monthFadeProgress());

    // A content change within the month starts no fade.
    MonthGridContent juneAgain = june;
    juneAgain.selectedDate = day(2025, 6, 20);
    view.setContent(juneAgain);
    EXPECT_FALSE(view.monthFadeProgress());
}

// The days and week numbers are written in the digits of the locale, as
// the month title and the times are: a Persian or Arabic grid draws other
// shapes than the English one in every day's disc and week cell.
TEST_F(MonthGridViewTest, DayAndWeekNumbersAreWrittenInTheLocalesDigits)
{
    const auto draw = [](const MonthGridContent& content, const QRect& area) {
        MonthGridView view(content);
        view.resize(view.sizeHint());
        QImage picture(view.size(), QImage::Format_RGB32);
        picture.fill(content.palette.windowBackground);
        QPainter painter(&picture);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        return picture.copy(area);
    };
    const MonthGridContent latin = gridContent(day(2025, 3, 1), 6, true, day(2025, 3, 14), day(2025, 3, 20));
    const MonthGridView reference(latin);
    const MonthGridView::Geometry g = reference.geometry();
    for (const char* locale : {"fa_IR", "ar_SA", "ps_AF"}) {
        SCOPED_TRACE(locale);
        const PlatformCalendar calendar(locale, PlatformTimeZone::utc(), "gregorian");
        const DateRangeFormatting f(locale, PlatformTimeZone::utc(), calendar);
        MonthGridContent local = latin;
        local.numbers = PanelViewText::gridNumbers(f);
        const MonthGridView view(local);
        EXPECT_EQ(view.numberText(14), QString::fromStdString(f.numberString(14)));
        EXPECT_EQ(view.numberText(9), QString::fromStdString(f.format(day(2025, 3, 9).noon(calendar), "d")));
        for (const DayCell& cell : latin.layout.cells()) {
            const QRect rect = g.cellRect(cell.row, cell.column).toAlignedRect();
            EXPECT_NE(draw(latin, rect), draw(local, rect)) << cell.date.day();
        }
        for (const auto& row : latin.layout.rows()) {
            const QRect week = QRectF(g.inset, g.headerHeight + g.rowHeight * static_cast<double>(row.index),
                                      g.weekColumnWidth, g.rowHeight)
                                   .toAlignedRect();
            EXPECT_NE(draw(latin, week), draw(local, week)) << "week row " << row.index;
        }
    }
}

// The ring of the keyboard's focus goes round the selected day while the
// keyboard is in the grid, and nowhere else; without it the grid is drawn as
// before.
TEST_F(MonthGridViewTest, AFocusRingShowsWhetherTheKeyboardIsInTheGrid)
{
    const auto draw = [](const MonthGridContent& content) {
        MonthGridView view(content);
        view.resize(view.sizeHint());
        QImage picture(view.size(), QImage::Format_RGB32);
        picture.fill(content.palette.windowBackground);
        QPainter painter(&picture);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    };
    MonthGridContent elsewhere = gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 12), day(2025, 3, 14));
    MonthGridContent inGrid = elsewhere;
    inGrid.hasKeyboardFocus = true;
    MonthGridView reference(inGrid);
    const MonthGridView::Geometry g = reference.geometry();
    const QImage without = draw(elsewhere);
    const QImage with = draw(inGrid);
    for (const DayCell& cell : inGrid.layout.cells()) {
        const QRect rect = g.cellRect(cell.row, cell.column).toAlignedRect();
        if (cell.date == inGrid.selectedDate) {
            EXPECT_NE(with.copy(rect), without.copy(rect));
        } else {
            const QRect inside = rect.adjusted(1, 1, -1, -1); // not the edge a neighbour's pixels share
            EXPECT_EQ(with.copy(inside), without.copy(inside)) << cell.date.description();
        }
    }
    // The selected day is the grid's focus child for assistive technology
    // only with it.
    QAccessibleInterface* day12 = MonthGridAccessible::day(reference, inGrid.selectedDate);
    ASSERT_NE(day12, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&reference)->focusChild(), day12);
    reference.setContent(elsewhere);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&reference)->focusChild(), nullptr);
}

// The weekday header in every size, with and without the week column, in
// locales whose abbreviated weekday names are long (Persian's and Pashto's
// are the whole words) and short: every text it draws fits its column, and
// where the abbreviated names fit they are what it draws.
TEST_F(MonthGridViewTest, WeekdayHeadersFitTheirColumnsInEveryLocaleAndSize)
{
    struct Row {
        const char* locale;
        bool keepsAbbreviated; // the abbreviated names fit every size
    };
    const Row rows[] = {{"fa_IR", false}, {"ar_SA", false}, {"ps_AF", false},
                        {"de_DE", true},  {"ja_JP", true},  {"en_US", true}};
    for (const Row& row : rows) {
        const DateRangeFormatting f = localeFormatting(row.locale);
        for (const PanelMetrics& metrics : {PanelMetrics::small, PanelMetrics::medium, PanelMetrics::large}) {
            for (const bool weekNumbers : {false, true}) {
                SCOPED_TRACE(std::string(row.locale) + " " + std::string(PanelMetrics::rawValue(metrics.size())) +
                             (weekNumbers ? " with week numbers" : ""));
                MonthGridView view(gridContent(day(2025, 3, 1), 6, weekNumbers, day(2025, 3, 14), day(2025, 3, 14),
                                               metrics, Weekday::monday, {}, f));
                view.resize(view.sizeHint());
                view.show();
                const MonthGridView::Geometry g = view.geometry();
                const std::vector<QString> headers = view.weekdayHeaderTexts();
                ASSERT_EQ(headers.size(), 7u);
                const QFontMetricsF fm(view.weekdayHeaderFont(), &view);
                double previousRight = g.firstColumnX();
                for (std::size_t i = 0; i < 7; ++i) {
                    const double width = fm.horizontalAdvance(headers[i]);
                    const double left =
                        g.firstColumnX() + g.cellWidth * static_cast<double>(i) + (g.cellWidth - width) / 2;
                    EXPECT_FALSE(headers[i].isEmpty()) << i;
                    EXPECT_LE(width, g.cellWidth) << headers[i].toStdString();
                    EXPECT_GE(left, previousRight) << headers[i].toStdString();
                    previousRight = left + width;
                    if (row.keepsAbbreviated) {
                        EXPECT_EQ(headers[i].toStdString(), view.content().weekdaySymbols[i]);
                    }
                }
            }
        }
    }
}

// Names that no list makes fit are elided to their columns rather than
// drawn over their neighbours.
TEST_F(MonthGridViewTest, WeekdayHeadersThatNothingMakesFitAreElided)
{
    MonthGridContent content = gridContent(day(2025, 3, 1), 6, true, day(2025, 3, 14), day(2025, 3, 14));
    content.weekdaySymbols.assign(7, "Mittwochnachmittag");
    content.narrowerWeekdaySymbols = {std::vector<std::string>(7, "Donnerstagabend"), {"short", "but", "six"}};
    MonthGridView view(content);
    view.resize(view.sizeHint());
    const QFontMetricsF fm(view.weekdayHeaderFont(), &view);
    const std::vector<QString> headers = view.weekdayHeaderTexts();
    ASSERT_EQ(headers.size(), 7u);
    for (const QString& header : headers) {
        EXPECT_TRUE(header.startsWith(QStringLiteral("Do")) && header.endsWith(QChar(0x2026))) << header.toStdString();
        EXPECT_LE(fm.horizontalAdvance(header), view.geometry().cellWidth);
    }
}

TEST_F(MonthGridViewTest, DaysAreAccessibleChildrenNamedWithDateAndCounts)
{
    auto content = gridContent(day(2025, 3, 1), 6, true, day(2025, 3, 14), day(2025, 3, 14));
    const DateRangeFormatting f = usFormatting();
    const auto cell = *content.layout.cell(day(2025, 3, 14));
    content.cellLabels[cell.date] = PanelViewText::cellLabel(cell, 3, 0, false, f);
    Recorder r;
    MonthGridView view(content);
    view.resize(view.sizeHint());
    view.show();
    view.setDelegate(&r);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::Grouping);
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("Month grid, March 2025"));
    // 7 headers, 6 week numbers, 42 days, the handle.
    ASSERT_EQ(grid->childCount(), 7 + 6 + 42 + 1);
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), QStringLiteral("Monday"));
    EXPECT_EQ(grid->child(7)->text(QAccessible::Name), QStringLiteral("Week 9"));
    EXPECT_EQ(grid->child(7)->role(), QAccessible::StaticText);
    EXPECT_EQ(grid->child(8)->role(), QAccessible::Button);

    QAccessibleInterface* friday = nullptr;
    for (int i = 0; i < grid->childCount(); ++i)
        if (grid->child(i)->text(QAccessible::Name).startsWith(QStringLiteral("Friday, March 14")))
            friday = grid->child(i);
    ASSERT_NE(friday, nullptr);
    EXPECT_EQ(friday->text(QAccessible::Name), QStringLiteral("Friday, March 14, 2025, today, 3 events"));
    EXPECT_TRUE(friday->state().selected);
    EXPECT_EQ(grid->indexOfChild(friday), 7 + 2 * 8 + 5);
    // The same element is handed out again while its day stays in the grid.
    EXPECT_EQ(grid->child(grid->indexOfChild(friday)), friday);
    // Pressing selects the day.
    auto* action = friday->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(r.selected.size(), 1u);
    EXPECT_EQ(r.selected[0], day(2025, 3, 14));
    // Hit-testing by screen point.
    const QRect rect = friday->rect();
    EXPECT_EQ(grid->childAt(rect.center().x(), rect.center().y()), friday);

    QAccessibleInterface* handle = grid->child(grid->childCount() - 1);
    EXPECT_EQ(handle->role(), QAccessible::Slider);
    EXPECT_EQ(handle->text(QAccessible::Name), QStringLiteral("Rows shown"));
    ASSERT_NE(handle->valueInterface(), nullptr);
    EXPECT_EQ(handle->valueInterface()->currentValue().toInt(), 6);
    EXPECT_EQ(handle->valueInterface()->maximumValue().toInt(), 10);
}

} // namespace VANTREL_TEST_FILE
} // namespace
