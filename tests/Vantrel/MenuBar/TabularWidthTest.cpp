/*
 * Checks that TabularWidth gives one width to texts that differ only in their digits, and that
 * IconBuilder and TitleComposer report that same width for a text. Both tests build the measure
 * from IconBuilder::font(), so the results can be compared as doubles without a tolerance of their
 * own.
 */
#include "Vantrel/MenuBar/TabularWidth.h"
#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/MenuBar/TitleComposer.h"
#include "support/QtTestApplication.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

TEST(TabularWidthTest, NumbersOfOneShapeMeasureAlikeAndNeverLessThanDrawn)
{
    const QFont font = IconBuilder::font();
    const TabularWidth width(font);
    const QFontMetricsF metrics(font);
    // Texts of one shape, differing only in their digits, have one width.
    const std::vector<std::vector<QString>> shapes = {
        {"1", "4", "8"},
        {"11", "20", "88"},
        {"11:11", "10:59", "23:48"},
        {"Wed 11 Dec", "Wed 28 Dec"},
    };
    for (const auto& shape : shapes) {
        for (const QString& text : shape) {
            EXPECT_DOUBLE_EQ(width(text), width(shape.front())) << text.toStdString();
            // A text made of the widest digit may measure exactly as drawn, so the bound allows
            // equality.
            EXPECT_GE(width(text), metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
    EXPECT_DOUBLE_EQ(width("7"), width.widestDigit());
}

TEST(TabularWidthTest, TheBadgeAndTheTitleMeasureByTheOneRule)
{
    const QFont font = IconBuilder::font();
    const TitleComposer composer(font, 0);
    const TabularWidth width(font);
    // The samples mix digits, letters, a colon and a title's two-space gap, so a difference in how
    // one of them is measured would show.
    for (const QString text : {"9", "Mon 16 Dec", "12:05  Lunch", "Tokyo 03:41"}) {
        EXPECT_DOUBLE_EQ(IconBuilder::textWidth(text), width(text)) << text.toStdString();
        EXPECT_DOUBLE_EQ(composer.width(text), width(text)) << text.toStdString();
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
