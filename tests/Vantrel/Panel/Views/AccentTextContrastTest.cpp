// White on the accent, measured on what the panel draws: today's number on
// its disc in the month grid, the Join pill of an agenda row and the Join
// button of the detail popover, for every accent in the light and the dark
// look. Each reads 4.5:1 against the fill
// drawn under it. With VANTREL_PICTURES_DIR set, a sheet per look shows the
// measured pieces side by side.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Panel/Views/AgendaItemDelegate.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Panel/Views/ProminentButton.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/ThemeController.h"
#include "support/DrawnContrast.h"
#include "support/RecordingDetailActions.h"

#include <iostream>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

struct Accent {
    std::string name;
    QColor color;
};

class AccentTextContrastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        AppSettings::registerDefaults(store);
    }
    void TearDown() override
    {
        ThemeController theme(store, nullptr);
        theme.setAppearance(AppAppearance::light);
    }

    // Every accent's colour in one look (the system accent as the theme
    // gives it).
    std::vector<Accent> accents(bool dark)
    {
        ThemeController theme(store, nullptr);
        theme.setAppearance(dark ? AppAppearance::dark : AppAppearance::light);
        std::vector<Accent> result;
        for (const AccentTheme accent : allAccentThemes)
            result.push_back({std::string(rawValue(accent)), theme.colorOf(accent)});
        return result;
    }

    MemorySettingsStore store;
};

// The month grid of March 2025 with today the 14th (a day other than
// today selected), and today's disc in it.
struct DrawnGrid {
    QImage picture;
    QRect disc;
};

DrawnGrid drawGrid(const PanelPalette& palette)
{
    MonthGridContent content = gridContent(day(2025, 3, 1), 6, false, day(2025, 3, 14), day(2025, 3, 20));
    content.palette = palette;
    MonthGridView view(content);
    view.resize(view.sizeHint());
    QImage picture(view.size(), QImage::Format_RGB32);
    picture.fill(palette.windowBackground);
    {
        QPainter painter(&picture);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    for (const DayCell& cell : content.layout.cells()) {
        if (!cell.isToday)
            continue;
        const QRectF rect = view.geometry().cellRect(cell.row, cell.column);
        const double d = content.metrics.ringDiameter();
        return {picture, QRectF(rect.center().x() - d / 2, rect.top() + 2, d, d).toAlignedRect()};
    }
    return {picture, {}};
}

// The sample agenda at 10:05 on 14 March 2025, when a meeting is under way,
// and its Join pill.
struct DrawnAgenda {
    QImage picture;
    QRect pill;
};

DrawnAgenda drawAgenda(const PanelPalette& palette)
{
    const PlatformCalendar calendar = usCalendar();
    const Instant now = *calendar.instant(2025, 3, 14, 10, 5);
    const DayDate today = DayDate::containing(now, calendar);
    std::vector<DayItem> days;
    for (const auto& item : sampleItems(calendar, now))
        if (item.day == today)
            days.push_back(item);
    AgendaBuilder builder(calendar, AgendaBuilder::Options{true, true, false, false, false, false});
    const auto rows = builder.rows(days, {}, today, 1, today, now, {});
    AgendaView view(AgendaContent{rows, PanelMetrics::medium, usFormatting(), today, today, now, true, std::nullopt,
                                  std::nullopt, palette});
    view.resize(340, 1000);
    view.show();
    QApplication::processEvents();
    QImage picture(view.viewport()->size(), QImage::Format_RGB32);
    picture.fill(palette.windowBackground);
    {
        QPainter painter(&picture);
        view.viewport()->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const AgendaRow& row = rows[static_cast<std::size_t>(i)];
        if (!row.item() || !AgendaRowText::isJoinable(*row.item(), now))
            continue;
        const QRectF rect(view.visualRect(view.listModel()->index(i)));
        const QRect pill = view.delegate()->itemLayout(view.content(), *row.item(), rect).join.toAlignedRect();
        // The row alone, as tall as it is.
        return {picture.copy(rect.toAlignedRect()), pill.translated(0, -rect.toAlignedRect().top())};
    }
    return {picture, {}};
}

// The detail popover of a meeting, and its Join button.
struct DrawnPopover {
    QImage picture;
    QRect join;
};

DrawnPopover drawPopover(const PanelPalette& palette)
{
    DayItem item;
    item.sourceIdentifier = "evt-1";
    item.title = "Design review";
    item.calendarIdentifier = "work";
    item.calendarTitle = "Work";
    item.calendarColor = RGBAColor::make(0.1, 0.4, 0.9);
    item.day = day(2025, 3, 14);
    item.start = *usCalendar().instant(2025, 3, 14, 10);
    item.end = *usCalendar().instant(2025, 3, 14, 11);
    item.startsToday = item.endsToday = true;
    item.meetingLink = MeetingLink{"https://meet.example.com/abc", "meet", "Example Meet", std::nullopt,
                                   MeetingLink::Source::location};
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    popover.show(PanelEventDetail{item}, QRect(200, 200, 300, 40),
                 DetailContext{usFormatting(), day(2025, 3, 14), PanelMetrics::medium, palette});
    QApplication::processEvents();
    QPushButton* join = popover.button(QStringLiteral("Join"));
    if (!join)
        return {};
    const QImage picture = popover.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect rect(join->mapTo(&popover, QPoint(0, 0)), join->size());
    // The meeting row alone.
    const QRect row(0, rect.top() - 6, picture.width(), rect.height() + 12);
    return {picture.copy(row), rect.translated(0, -row.top())};
}

TEST_F(AccentTextContrastTest, WhiteOnTheAccentReadsForEveryAccentInBothLooks)
{
    const QString directory = picturesDirectory();
    for (const bool dark : {false, true}) {
        const char* look = dark ? "dark" : "light";
        std::vector<QImage> pieces;
        for (const Accent& accent : accents(dark)) {
            SCOPED_TRACE(std::string(look) + ", " + accent.name);
            const PanelPalette palette = dark ? PanelPalette::dark(accent.color) : PanelPalette::light(accent.color);

            const DrawnGrid grid = drawGrid(palette);
            ASSERT_FALSE(grid.disc.isEmpty());
            // The number sits in the middle of the disc; its top is fill alone.
            const int inset = grid.disc.width() / 5;
            const test::DrawnContrast today =
                test::drawnContrast(grid.picture, grid.disc.adjusted(inset, inset, -inset, -inset),
                                    QPoint(grid.disc.center().x(), grid.disc.top() + 3));
            EXPECT_GE(today.ratio, 4.5) << "today's number: " << today.describe();

            const DrawnAgenda agenda = drawAgenda(palette);
            ASSERT_FALSE(agenda.pill.isEmpty());
            // The symbol and "Join" fill the middle of the pill; above them
            // the pill is fill alone.
            const test::DrawnContrast join =
                test::drawnContrast(agenda.picture, agenda.pill.adjusted(6, 3, -6, -3),
                                    QPoint(agenda.pill.center().x(), agenda.pill.top() + 2));
            EXPECT_GE(join.ratio, 4.5) << "Join: " << join.describe();

            // The popover's Join: the same fill as the agenda's pill, white text on it.
            const DrawnPopover popover = drawPopover(palette);
            ASSERT_FALSE(popover.join.isEmpty());
            const test::DrawnContrast button =
                test::drawnContrast(popover.picture, popover.join.adjusted(6, 3, -6, -3),
                                    QPoint(popover.join.center().x(), popover.join.top() + 2));
            EXPECT_EQ(button.fill, join.fill) << "the popover's Join is filled as the agenda's";
            EXPECT_GE(button.text.lightness(), 245) << "white text: " << button.describe();
            EXPECT_GE(button.ratio, 4.5) << "popover Join: " << button.describe();

            std::cout << "accent " << look << " " << accent.name << " (" << accent.color.name().toStdString()
                      << "): today " << today.describe() << "; Join " << join.describe() << "; popover Join "
                      << button.describe() << "\n";
            pieces.push_back(grid.picture.copy(grid.disc.adjusted(-60, -8, 60, 40)));
            QImage right(std::max(agenda.picture.width(), popover.picture.width()),
                         agenda.picture.height() + 4 + popover.picture.height(), QImage::Format_RGB32);
            right.fill(palette.windowBackground);
            {
                QPainter painter(&right);
                painter.drawImage(0, 0, agenda.picture);
                painter.drawImage(0, agenda.picture.height() + 4, popover.picture);
            }
            pieces.push_back(right);
        }
        if (!directory.isEmpty()) {
            int width = 0;
            int height = 0;
            for (std::size_t i = 0; i < pieces.size(); i += 2) {
                width = std::max(width, pieces[i].width() + 8 + pieces[i + 1].width());
                height += std::max(pieces[i].height(), pieces[i + 1].height()) + 4;
            }
            QImage sheet(width, height, QImage::Format_RGB32);
            sheet.fill(dark ? PanelPalette::dark().windowBackground : PanelPalette::light().windowBackground);
            QPainter painter(&sheet);
            int y = 0;
            for (std::size_t i = 0; i < pieces.size(); i += 2) {
                painter.drawImage(0, y, pieces[i]);
                painter.drawImage(pieces[i].width() + 8, y, pieces[i + 1]);
                y += std::max(pieces[i].height(), pieces[i + 1].height()) + 4;
            }
            painter.end();
            EXPECT_TRUE(sheet.save(directory + "/accent-text-panel-" + look + ".png"));
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
