#include "Vantrel/MenuBar/BadgeInk.h"

#include "Vantrel/MenuBar/IconBuilder.h"
#include "support/QtTestApplication.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Scheme = DesktopSettings::ColorScheme;
using Style = MenuBarTitlePlan::IconStyle;

const QColor lightTray(0xf2, 0xf2, 0xf2);
const QColor darkTray(0x2b, 0x2b, 0x2b);

TEST(BadgeInkTest, TheSchemeChoosesTheInk)
{
    struct Row {
        std::optional<Scheme> scheme;
        QColor ink;
        QColor ground;
    };
    const Row rows[] = {
        {Scheme::dark, Qt::white, Qt::transparent},
        {Scheme::light, QColor(0x1f, 0x1f, 0x1f), Qt::transparent},
        // Nothing tells the tray's shade: dark ink that brings its own white ground.
        {Scheme::noPreference, QColor(0x1f, 0x1f, 0x1f), Qt::white},
        {std::nullopt, QColor(0x1f, 0x1f, 0x1f), Qt::white},
    };
    for (const Row& row : rows) {
        const BadgeInk ink = BadgeInk::forScheme(row.scheme);
        const int scheme = row.scheme ? static_cast<int>(*row.scheme) : -1;
        EXPECT_EQ(ink.ink, row.ink) << scheme;
        EXPECT_EQ(ink.ground, row.ground) << scheme;
        EXPECT_EQ(ink.hasGround(), row.ground == Qt::white) << scheme;
    }
    EXPECT_EQ(BadgeInk(Qt::white), BadgeInk::forScheme(Scheme::dark));
    EXPECT_FALSE(BadgeInk::forScheme(Scheme::light) == BadgeInk::forScheme(std::nullopt));
    EXPECT_TRUE(BadgeInk::forScheme(Scheme::dark).isLight());
    EXPECT_FALSE(BadgeInk::forScheme(std::nullopt).isLight());
}

class BadgeInkPictureTest : public ::testing::Test {};

// The spread of lightness over the tray picture laid on a tray colour: the
// difference between the letters (or the glyph's marks) and what surrounds them.
int spreadOn(const QImage& picture, const QColor& tray)
{
    QImage onTray(picture.size(), QImage::Format_ARGB32);
    onTray.fill(tray);
    {
        QPainter painter(&onTray);
        painter.drawImage(0, 0, picture);
    }
    int lightest = 0;
    int darkest = 255;
    for (int y = 0; y < onTray.height(); ++y)
        for (int x = 0; x < onTray.width(); ++x) {
            const int l = qGray(onTray.pixel(x, y));
            lightest = std::max(lightest, l);
            darkest = std::min(darkest, l);
        }
    return lightest - darkest;
}

// Every style reads on the trays its ink is meant for; the ink of an unknown
// tray reads on light and dark ones alike. The white one-colour ink, used
// before when the shade was unknown, vanishes on a light tray.
TEST_F(BadgeInkPictureTest, EveryStyleReadsOnTheTraysItsInkSuits)
{
    struct Row {
        std::optional<Scheme> scheme;
        std::vector<QColor> trays;
    };
    const Row rows[] = {
        {Scheme::dark, {darkTray}},
        {Scheme::light, {lightTray}},
        {std::nullopt, {lightTray, darkTray, QColor(0x80, 0x80, 0x80)}},
    };
    for (const Row& row : rows) {
        IconBuilder builder(BadgeInk::forScheme(row.scheme));
        for (const Style style : {Style::filled, Style::outlined, Style::glyph})
            for (const int pixels : {22, 44})
                for (const QColor& tray : row.trays)
                    EXPECT_GT(spreadOn(builder.trayImage("14", style, pixels), tray), 150)
                        << "scheme " << (row.scheme ? static_cast<int>(*row.scheme) : -1) << " style "
                        << static_cast<int>(style) << " at " << pixels << " px on " << tray.name().toStdString();
    }
    IconBuilder white{BadgeInk(Qt::white)};
    EXPECT_LT(spreadOn(white.trayImage("14", Style::filled, 22), lightTray), 30);
}

// With its own ground the filled badge keeps a rim of ground round a dark
// body and draws its letters in the ground; nothing of it is see-through.
TEST_F(BadgeInkPictureTest, AGroundFillsWhatTheTrayWouldShowThrough)
{
    const BadgeInk ink = BadgeInk::forScheme(std::nullopt);
    const QImage filled = IconBuilder::makeImage("8", Style::filled, ink, 2);
    const QImage outlined = IconBuilder::makeImage("8", Style::outlined, ink, 2);
    ASSERT_EQ(filled.size(), QSize(40, 32));
    // Opaque across the middle row, from edge to edge.
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(qAlpha(filled.pixel(x, 16)), 255) << x;
        EXPECT_EQ(qAlpha(outlined.pixel(x, 16)), 255) << x;
    }
    // Filled: the rim is ground (light), the body ink (dark).
    EXPECT_GT(qGray(filled.pixel(20, 0)), 200);
    EXPECT_LT(qGray(filled.pixel(4, 16)), 60);
    // Outlined: the ring is ink, the inside ground.
    EXPECT_LT(qGray(outlined.pixel(20, 1)), 60);
    EXPECT_GT(qGray(outlined.pixel(4, 16)), 200);
}

// With VANTREL_PANEL_PICTURES set, writes badge-inks.png there: each row one
// ink (white, the ink of an unknown tray, near-black) on a light and a dark
// tray, every style, at 22 and 44 pixels, for a person to judge.
TEST_F(BadgeInkPictureTest, WritesASheetForReview)
{
    const char* directory = std::getenv("VANTREL_PANEL_PICTURES");
    if (!directory)
        GTEST_SKIP() << "VANTREL_PANEL_PICTURES is not set";
    const BadgeInk inks[] = {BadgeInk(Qt::white), BadgeInk::forScheme(std::nullopt),
                             BadgeInk::forScheme(Scheme::light)};
    const Style styles[] = {Style::filled, Style::outlined, Style::glyph};
    QImage sheet(2 * 3 * 90 + 20, 3 * 60, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const BadgeInk& ink : inks) {
        IconBuilder builder(ink);
        int x = 0;
        for (const QColor& tray : {lightTray, darkTray}) {
            for (const Style style : styles) {
                painter.fillRect(QRect(x, y, 90, 60), tray);
                painter.drawImage(x + 4, y + 4, builder.trayImage("14", style, 22));
                painter.drawImage(x + 34, y + 10, builder.trayImage("14", style, 44));
                x += 90;
            }
            x += 20;
        }
        y += 60;
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QString::fromUtf8(directory) + "/badge-inks.png"));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
