#include "Vantrel/MenuBar/IconBuilder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace vantrel {
namespace {

using Style = MenuBarTitlePlan::IconStyle;

class IconBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "IconBuilderTest";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app_.reset(); }
    static inline std::unique_ptr<QApplication> app_;
};

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST_F(IconBuilderTest, BadgeWidthsFollowTheText)
{
    EXPECT_EQ(IconBuilder::badgeSize("7"), QSizeF(20, 16));
    const QString long_ = QStringLiteral("14 Dec Mon");
    EXPECT_EQ(IconBuilder::badgeSize(long_).width(), std::ceil(IconBuilder::textWidth(long_)) + 8);
    // Digits count as the widest digit: every day of a month has one width.
    EXPECT_EQ(IconBuilder::textWidth("11"), IconBuilder::textWidth("28"));
}

TEST_F(IconBuilderTest, FilledCutsLettersOutAndOutlinedKeepsThemSolid)
{
    const QColor white(255, 255, 255);
    const QImage filled = IconBuilder::makeImage("8", Style::filled, white, 2);
    const QImage outlined = IconBuilder::makeImage("8", Style::outlined, white, 2);
    ASSERT_EQ(filled.size(), QSize(40, 32));
    // The centre of an 8 is ink in the outlined badge and cut out of the filled one
    // somewhere along its middle column.
    int filledClear = 0;
    int outlinedInk = 0;
    for (int y = 8; y < 24; ++y) {
        filledClear += alphaAt(filled, 20, y) < 64;
        outlinedInk += alphaAt(outlined, 20, y) > 192;
    }
    EXPECT_GT(filledClear, 3);
    EXPECT_GT(outlinedInk, 3);
    // The ring: 3 pixels at 2x (1.5 points), then the clear inside.
    EXPECT_GT(alphaAt(outlined, 20, 0), 192);
    EXPECT_GT(alphaAt(outlined, 20, 2), 192);
    EXPECT_LT(alphaAt(outlined, 20, 4), 64);
    const QImage single = IconBuilder::makeImage("8", Style::outlined, white, 1);
    EXPECT_GT(alphaAt(single, 10, 0), 192);
    EXPECT_LT(alphaAt(single, 10, 2), 64);
}

TEST_F(IconBuilderTest, TrayPicturesAreCachedPerTextStyleAndSize)
{
    IconBuilder builder;
    const QImage& a = builder.trayImage(std::string("14"), Style::filled, 22);
    EXPECT_EQ(a.height(), 22);
    EXPECT_EQ(&builder.trayImage(std::string("14"), Style::filled, 22), &a);
    EXPECT_EQ(&builder.trayImage(std::string("1"), Style::glyph, 22),
              &builder.trayImage(std::nullopt, Style::glyph, 22));
    EXPECT_EQ(builder.cacheSize(), 2u);
    EXPECT_EQ(builder.trayImage(std::string("14"), Style::filled, 44).height(), 44);
    builder.setInk(QColor(0, 0, 0));
    EXPECT_EQ(builder.cacheSize(), 0u);
}

TEST_F(IconBuilderTest, RoundedRectFallsBackAndClampsItsRadius)
{
    const auto flat = IconBuilder::continuousRoundedRect(QRectF(0, 0, 0, 10), 4, 0.6);
    EXPECT_EQ(flat.boundingRect(), QRectF(0, 0, 0, 10));
    const auto pill = IconBuilder::continuousRoundedRect(QRectF(0, 0, 40, 6), 10, 0.6);
    EXPECT_NEAR(pill.boundingRect().height(), 6, 1e-6);
    EXPECT_NEAR(pill.boundingRect().width(), 40, 1e-6);
    const auto badge = IconBuilder::continuousRoundedRect(QRectF(0, 0, 20, 16), 4, 0.6);
    EXPECT_TRUE(badge.contains(QPointF(10, 8)));
    EXPECT_FALSE(badge.contains(QPointF(0.3, 0.3))); // the corner is rounded off
}

// Writes the samples as reviewable artefacts of the test run.
TEST_F(IconBuilderTest, ExportsSamplesInEveryStyle)
{
    const auto directory = std::filesystem::current_path() / "icon-samples";
    std::filesystem::remove_all(directory);
    ASSERT_EQ(IconBuilder::exportSamples(directory, {"7", "14 Dec Mon"}), "");
    for (const char* name : {"filled-7", "outlined-7", "filled-14_Dec_Mon", "outlined-14_Dec_Mon", "glyph", "video"}) {
        for (const char* scale : {"@1x", "@2x"}) {
            const auto file = directory / (std::string(name) + scale + ".png");
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            const QImage image(QString::fromStdString(file.string()));
            EXPECT_EQ(image.height(), std::string(scale) == "@1x" ? 22 : 44) << file;
            EXPECT_TRUE(std::filesystem::exists(directory / (std::string(name) + scale + "-8x.png")));
        }
    }
    EXPECT_NE(IconBuilder::exportSamples("/proc/vantrel-no/such", {"1"}), "");
}

} // namespace
} // namespace vantrel
