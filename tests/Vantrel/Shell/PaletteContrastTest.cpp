// Every colour pair that text or a control's edge is drawn in, as WCAG
// contrast ratios, in both looks (and the system look on a desktop that
// states no preference), for every accent: text a user reads reaches 4.5:1
// (labels, secondary text, placeholders, the text of selected rows),
// tertiary text 3:1 and stays below secondary text, and a control's edge
// stands 3:1 apart from the window around it. The edges are measured on
// controls as Qt draws them, and on the month grid's row handle as the grid
// draws it.

#include "support/QtTestApplication.h"

#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelPalette.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/ThemeController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const double a = t.alphaF();
    return QColor::fromRgbF(static_cast<float>(t.redF() * a + b.redF() * (1 - a)),
                            static_cast<float>(t.greenF() * a + b.greenF() * (1 - a)),
                            static_cast<float>(t.blueF() * a + b.blueF() * (1 - a)));
}

// One measured pair: a colour drawn over a ground.
struct Pair {
    std::string name;
    QColor drawn; // may be translucent
    QColor ground;
    double least;
    double contrast() const { return ratio(over(drawn, ground), ground); }
};

std::string text(double value)
{
    std::ostringstream out;
    out.precision(2);
    out << std::fixed << value;
    return out.str();
}

// The pairs below their least contrast, one line each with the figure.
std::vector<std::string> failing(const std::vector<Pair>& pairs)
{
    std::vector<std::string> found;
    for (const Pair& pair : pairs)
        if (pair.contrast() < pair.least)
            found.push_back(pair.name + ": " + over(pair.drawn, pair.ground).name().toStdString() + " on " +
                            pair.ground.name().toStdString() + " " + text(pair.contrast()) + ":1 < " +
                            text(pair.least));
    return found;
}

// A look of the application's own windows (the composer, settings, the
// welcome panel): the palette the theme controller applies.
struct AppLook {
    std::string name;
    std::function<void(ThemeController&)> choose;
};

class PaletteContrastTest : public ::testing::Test {
protected:
    MemorySettingsStore store;

    void SetUp() override { AppSettings::registerDefaults(store); }
    void TearDown() override
    {
        ThemeController theme(store, nullptr);
        theme.setAppearance(AppAppearance::light);
    }

    // The application's palette in each look: light, dark, and the system
    // look where the desktop states no preference and Qt started with its
    // own light palette.
    std::vector<std::pair<std::string, QPalette>> appPalettes()
    {
        std::vector<std::pair<std::string, QPalette>> result;
        for (const auto appearance : {AppAppearance::light, AppAppearance::dark}) {
            ThemeController theme(store, nullptr);
            theme.setAppearance(appearance);
            result.emplace_back(appearance == AppAppearance::dark ? "dark" : "light", QApplication::palette());
        }
        store.setString(AppSettings::appearanceTheme, "system");
        QApplication::setPalette(QPalette(QColor(0xEF, 0xEF, 0xEF)));
        ThemeController theme(store, nullptr);
        theme.apply();
        result.emplace_back("system", QApplication::palette());
        return result;
    }

    // The accents' colours in one look.
    std::vector<std::pair<std::string, QColor>> accents(bool dark)
    {
        ThemeController theme(store, nullptr);
        theme.setAppearance(dark ? AppAppearance::dark : AppAppearance::light);
        std::vector<std::pair<std::string, QColor>> result;
        for (const AccentTheme accent : allAccentThemes)
            result.emplace_back(std::string(rawValue(accent)), theme.colorOf(accent));
        return result;
    }
};

TEST_F(PaletteContrastTest, TheApplicationsTextReadsInEveryLook)
{
    for (const auto& [look, p] : appPalettes()) {
        SCOPED_TRACE(look);
        const QColor window = p.color(QPalette::Window);
        const QColor field = p.color(QPalette::Base);
        const std::vector<Pair> pairs{
            {"text on the window", p.color(QPalette::WindowText), window, 4.5},
            {"text in a field", p.color(QPalette::Text), field, 4.5},
            {"placeholder in a field", p.color(QPalette::PlaceholderText), field, 4.5},
            {"secondary text on the window", p.color(QPalette::PlaceholderText), window, 4.5},
            {"text of a selected row", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), 4.5},
            {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), 4.5},
        };
        EXPECT_EQ(failing(pairs), std::vector<std::string>{});
    }
}

TEST_F(PaletteContrastTest, ThePanelsTextReadsOnEveryGroundWithEveryAccent)
{
    for (const bool dark : {false, true}) {
        for (const auto& [name, accent] : accents(dark)) {
            const PanelPalette p = dark ? PanelPalette::dark(accent) : PanelPalette::light(accent);
            SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + name);
            const std::pair<std::string, QColor> grounds[] = {
                {"window", p.windowBackground},
                {"hover", over(p.primary(0.08), p.windowBackground)},
                {"focused row", over(PanelPalette::withAlpha(p.accent, 0.15), p.windowBackground)},
            };
            std::vector<Pair> pairs;
            for (const auto& [where, ground] : grounds) {
                pairs.push_back({"label on " + where, p.label, ground, 4.5});
                pairs.push_back({"secondary on " + where, p.secondary, ground, 4.5});
                pairs.push_back({"tertiary on " + where, p.tertiary, ground, 3.0});
                // Tertiary stays a step below secondary.
                EXPECT_LT(ratio(over(p.tertiary, ground), ground), ratio(over(p.secondary, ground), ground) - 0.5)
                    << where;
            }
            const QPalette q = p.qtPalette();
            pairs.push_back(
                {"placeholder in a field", q.color(QPalette::PlaceholderText), q.color(QPalette::Base), 4.5});
            pairs.push_back({"placeholder on the panel", q.color(QPalette::PlaceholderText), p.windowBackground, 4.5});
            pairs.push_back({"selected text", q.color(QPalette::HighlightedText), q.color(QPalette::Highlight), 4.5});
            EXPECT_EQ(failing(pairs), std::vector<std::string>{});
        }
    }
}

// The edge of a control along one side: of the pixels in the band of three
// along that side of `area`, the one that stands furthest apart from the
// window around the control. The control's edge is as strong as its
// weakest side.
double edgeContrast(const QImage& picture, const QRect& area, const QColor& outside)
{
    constexpr int band = 3;
    const QRect sides[] = {QRect(area.left(), area.top(), area.width(), band),
                           QRect(area.left(), area.bottom() - band + 1, area.width(), band),
                           QRect(area.left(), area.top(), band, area.height()),
                           QRect(area.right() - band + 1, area.top(), band, area.height())};
    double weakest = 21;
    for (const QRect& side : sides) {
        double best = 0;
        for (int y = side.top(); y <= side.bottom(); ++y)
            for (int x = side.left(); x <= side.right(); ++x)
                best = std::max(best, ratio(picture.pixelColor(x, y), outside));
        weakest = std::min(weakest, best);
    }
    return weakest;
}

// A line edit, a check box (unticked), a combo box, a push button and a
// date field as Qt draws them in the palette: each control's edge against
// the window around it (the fill of a field or an unticked box is nearly
// the window's, so the edge is what shows the control).
std::vector<std::string> weakEdges(const QPalette& palette, const std::string& look)
{
    QWidget window;
    window.setPalette(palette);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    auto* field = new QLineEdit;
    field->setPlaceholderText("Location");
    auto* box = new QCheckBox("All day");
    auto* combo = new QComboBox;
    combo->addItem("Never");
    auto* button = new QPushButton("Cancel");
    button->setAutoDefault(false);
    auto* date = new QDateTimeEdit(QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
    for (QWidget* control : std::initializer_list<QWidget*>{field, box, combo, button, date}) {
        control->setFocusPolicy(Qt::NoFocus);
        column->addWidget(control);
    }
    window.resize(240, window.sizeHint().height());
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* directory = std::getenv("VANTREL_PICTURES_DIR"))
        picture.save(QString::fromUtf8(directory) + "/controls-" + QString::fromStdString(look) + ".png");
    const QColor outside = palette.color(QPalette::Window);
    std::vector<std::string> found;
    const auto check = [&](const std::string& name, QRect area) {
        const double value = edgeContrast(picture, area, outside);
        if (value < 3.0)
            found.push_back(name + ": " + text(value) + ":1 on " + outside.name().toStdString());
    };
    for (const auto& [name, control] : {std::pair<std::string, QWidget*>{"field", field},
                                        {"combo box", combo},
                                        {"button", button},
                                        {"date field", date}})
        check(name, QRect(control->mapTo(&window, QPoint(0, 0)), control->size()));
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    check("check box", QRect(box->mapTo(&window, indicator.topLeft()), indicator.size()));
    return found;
}

TEST_F(PaletteContrastTest, EveryControlsEdgeStandsOutInEveryLook)
{
    for (const auto& [look, palette] : appPalettes()) {
        SCOPED_TRACE(look);
        EXPECT_EQ(weakEdges(palette, look), std::vector<std::string>{});
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "panel, dark" : "panel, light");
        const PanelPalette p = dark ? PanelPalette::dark() : PanelPalette::light();
        EXPECT_EQ(weakEdges(p.qtPalette(), dark ? "panel-dark" : "panel-light"), std::vector<std::string>{});
    }
}

// The grid's row handle is a control (it drags the number of rows): its
// shape stands 3:1 apart from the panel at rest, and more with the pointer
// on it, in both looks.
TEST_F(PaletteContrastTest, TheGridsRowHandleStandsOutAtRestAndUnderThePointer)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PanelPalette p = dark ? PanelPalette::dark() : PanelPalette::light();
        MonthGridContent content = testsupport::gridContent(
            testsupport::day(2025, 3, 1), 6, false, testsupport::day(2025, 3, 14), testsupport::day(2025, 3, 14));
        content.palette = p;
        MonthGridView view(content);
        view.resize(view.sizeHint());
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        const auto handle = [&](const char* name) {
            QImage picture(view.size(), QImage::Format_RGB32);
            picture.fill(p.windowBackground);
            QPainter painter(&picture);
            view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.end();
            if (const char* directory = std::getenv("VANTREL_PICTURES_DIR"))
                picture.save(QString::fromUtf8(directory) +
                             QStringLiteral("/grid-handle-%1-%2.png").arg(dark ? "dark" : "light", name));
            return picture.pixelColor(view.handleRect().center().toPoint());
        };
        const QColor rest = handle("rest");
        EXPECT_GE(ratio(rest, p.windowBackground), 3.0) << rest.name().toStdString();
        testsupport::moveMouse(&view, view.handleZone().center());
        ASSERT_TRUE(view.isHandleHovered());
        const QColor hovered = handle("hovered");
        EXPECT_GE(ratio(hovered, p.windowBackground), ratio(rest, p.windowBackground) + 1)
            << hovered.name().toStdString() << " under the pointer, " << rest.name().toStdString() << " at rest";
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
