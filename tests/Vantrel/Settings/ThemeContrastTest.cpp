// Text must stay readable in both themes, also right after the theme
// changes: every settings page and the composer are built in one palette,
// measured, switched to the other and measured again. For each text a
// widget paints, the colour it paints with (the pen, through a recording
// paint device) is compared with the background under the text in a picture
// of the page (its most common colour there); each must reach 4.5:1. With
// VANTREL_SETTINGS_PICTURES naming a directory the pictures are written
// there as PNG files, to be looked at.

#include "support/ComposerTestSupport.h"
#include "support/QtTestApplication.h"
#include "support/RecordingComposerHost.h"
#include "support/SettingsTestSupport.h"

#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Settings/MenuBarSettingsView.h"
#include "Vantrel/Settings/SettingsWindowController.h"
#include "Vantrel/Settings/TimeZoneListEditor.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/SegmentedControl.h"
#include "Vantrel/Shell/UpdateController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEngine>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextItem>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Each measurement joins two renderings of the same widget: a recording paint device yields the
// colour, place and weight of each text, and a grabbed picture yields the colour behind it. The
// helpers return failures as lines of text, which the tests compare with an empty list so that a
// failing run prints them. The fixture's theme is set before a test builds its widgets, and the
// same widgets are kept alive across the switch, so a colour fixed at construction shows up in the
// second round.
const bool withApplication = test::wantApplication(__FILE__);

// Turns an 8-bit sRGB value into linear light from 0 to 1. Values up to 10 take the straight part
// of the curve (10 / 255 is about 0.0392); from 11 on the power applies.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white gives 1 and black 0. Alpha is ignored: a translucent colour
// has to go through over() first.
double luminance(QColor c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the colours does not matter. Results run from 1 for equal colours to 1.05 / 0.05 =
// 21 for black and white; #777777 on white gives about 4.48, just short of 4.5.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One run of text as a widget painted it, in the widget's coordinates.
struct PaintedText {
    QString text;
    QColor color; // the pen, with the painter's opacity in its alpha
    QRectF bounds;
    int weight = QFont::Normal;
};

// Records the text drawn on it; draws nothing.
class TextRecorder final : public QPaintEngine {
public:
    // In drawing order. begin() does not clear the list, so a second rendering on the same device
    // would add to the first; callers make a new device for each widget.
    std::vector<PaintedText> texts;

    // Claims every feature so that QPainter leaves pen, opacity and transform to this engine's
    // state instead of emulating what an engine lacks.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Must be true, or QPainter would not become active on the device and nothing would be
    // recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Text inside a pixmap leaves no record here, which is why the day numbers in the style icons
    // have a check of their own.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // The point given is the left end of the baseline, so the box starts one ascent above it:
    // baseline 20, ascent 12 and descent 4 give a box from 8 to 24.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QFontMetricsF metrics(item.font());
        const QRectF box(p.x(), p.y() - metrics.ascent(), item.width(), metrics.ascent() + metrics.descent());
        QColor color = state->pen().color();
        // Folds the painter's opacity into the pen's alpha: a pen at alpha 0.8 drawn at opacity
        // 0.5 is kept as 0.4.
        color.setAlphaF(static_cast<float>(color.alphaF() * state->opacity()));
        // The transform is applied now, because it belongs to the painter's state at this moment;
        // the stored box is already in device coordinates.
        texts.push_back({item.text(), color, state->transform().mapRect(box), item.font().weight()});
    }
    // Nothing to keep: drawTextItem() reads the current state itself when a text arrives.
    void updateState(const QPaintEngineState&) override {}
};

class TextRecordingDevice final : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<PaintedText>& texts() { return engine_.texts; }

protected:
    // With a pixel ratio of 1 and the widget's own size, one device unit is one widget coordinate,
    // so recorded boxes need no scaling. Point sizes resolve at 96 dots per inch: 12 points are 16
    // pixels.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as a fixed-point number, so a ratio of 1 is the scale factor
            // itself.
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1000;
        }
    }

private:
    QSize size_;
    // Mutable because paintEngine() is const but has to hand out an engine that can be written to.
    mutable TextRecorder engine_;
};

// The most common colour of the picture inside the rectangle.
QColor background(const QImage& picture, const QRect& rect)
{
    // Works for text because glyph strokes usually cover less of their box than the ground does,
    // and antialiased edges spread over many colours with few pixels each.
    std::map<QRgb, int> counts;
    // Keeps pixel() within the picture. If nothing is left, the loops do not run and the result is
    // black.
    const QRect inside = rect.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts) {
        // Strictly greater, so of two equally common colours the one with the lower QRgb value
        // wins, as the map is sorted: a tie of black and white gives black.
        if (n > most) {
            best = rgb;
            most = n;
        }
    }
    return QColor::fromRgb(best);
}

QColor over(QColor top, QColor below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

// Every enabled, visible text of the window (and its children) whose
// contrast is under 4.5:1, one line each; at least `fewest` texts must be
// measured.
std::vector<std::string> lowContrastTexts(QWidget& window, const std::string& name, int fewest = 6)
{
    // Lets pending layout and palette changes reach the widgets, so that picture and recording
    // show the same state.
    QCoreApplication::processEvents();
    // RGB32 has no alpha, so equal colours count as one in background().
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* directory = std::getenv("VANTREL_SETTINGS_PICTURES"))
        picture.save(QString::fromUtf8(directory) + "/" + QString::fromStdString(name) + ".png");
    std::vector<std::string> found;
    std::vector<QWidget*> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>())
        widgets.push_back(child);
    // Counted so that an empty result cannot come from having measured nothing.
    int measured = 0;
    for (QWidget* widget : widgets) {
        // findChildren() also returns children that are windows of their own. isAncestorOf() is
        // false for those, and they are not in the picture.
        if (!widget->isVisible() || !widget->isEnabled() || !(widget == &window || window.isAncestorOf(widget)))
            continue;
        TextRecordingDevice device(widget->size());
        // The empty flags leave out DrawChildren: each widget paints only its own texts, so a text
        // is recorded once and under the widget that drew it.
        widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        // Leaves out what parents clip away, such as rows scrolled out of a list; the picture
        // shows something else at those places.
        const QRegion shown = widget->visibleRegion();
        for (const PaintedText& text : device.texts()) {
            if (text.text.trimmed().isEmpty() || text.color.alpha() == 0)
                continue;
            // Rounds outwards to whole pixels, then cuts at the widget's edge, since a text's box
            // may be larger than its widget.
            const QRect local = text.bounds.toAlignedRect().intersected(widget->rect());
            // A text that is partly visible is still measured; only one wholly out of sight is
            // skipped.
            if (local.isEmpty() || !shown.intersects(local))
                continue;
            // The recording is in the widget's coordinates, the picture in the window's.
            const QRect inPicture(widget->mapTo(&window, local.topLeft()), local.size());
            const QColor behind = background(picture, inPicture);
            // A translucent pen is judged by the colour it gives on this ground, not by its full
            // colour.
            const double ratio = contrast(over(text.color, behind), behind);
            ++measured;
            if (ratio < 4.5) {
                std::ostringstream line;
                // Only the printed number is rounded: 4.497 is reported, though its line reads
                // 4.50.
                line.precision(2);
                line << std::fixed << widget->metaObject()->className() << " \"" << text.text.toStdString() << "\" "
                     << text.color.name(QColor::HexArgb).toStdString() << " on " << behind.name().toStdString() << ": "
                     << ratio << ":1";
                found.push_back(line.str());
            }
        }
    }
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_GE(measured, fewest) << name << ": texts were measured";
    return found;
}

// The badge icons of the style buttons that are not chosen: the day number
// drawn in the icon against the button under it.
std::vector<std::string> lowContrastStyleIcons(MenuBarSettingsView& view)
{
    std::vector<std::string> found;
    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SegmentedControl& control = *view.styleControl();
    for (int i = 0; i < control.count(); ++i) {
        QAbstractButton* button = control.button(i);
        if (button->isChecked())
            continue;
        // ARGB32 keeps the alpha, which the search for the ink below depends on.
        const QImage icon =
            button->icon().pixmap(button->iconSize(), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        // The ink is the most opaque pixel, the first one in reading order if several tie.
        // Antialiased edges have less alpha and so lose to the solid strokes.
        QColor ink;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                if (!ink.isValid() || pixel.alpha() > ink.alpha())
                    ink = pixel;
            }
        }
        const QRect area(button->mapTo(&view, QPoint(0, 0)), button->size());
        // Two pixels are cut from each side to keep the button's border out of the count: 40 x 24
        // becomes 36 x 20.
        const QColor behind = background(picture, area.adjusted(2, 2, -2, -2));
        const double ratio = contrast(over(ink, behind), behind);
        if (ratio < 4.5)
            found.push_back("style " + std::to_string(i) + ": " + ink.name().toStdString() + " on " +
                            behind.name().toStdString() + ": " + std::to_string(ratio));
    }
    return found;
}

// The parameter is the appearance the widgets are built in; each test then switches to the other,
// so both directions are covered.
class ThemeContrastTest : public ::testing::TestWithParam<AppAppearance> {
protected:
    // Declared before login, whose path is taken from it; likewise store and main come before the
    // members built from them.
    QTemporaryDir dir;
    MemorySettingsStore store;
    MemorySettingsStore sample;
    ManualExecutor main;
    ThemeController theme{store, nullptr};
    UpdateController updates{store, main, *AppVersion::parse("0.1.0")};
    LaunchAtLogin login{std::filesystem::path(dir.path().toStdString()) / "autostart", "/usr/bin/vantrel"};

    AppAppearance first() const { return GetParam(); }
    AppAppearance second() const
    {
        return GetParam() == AppAppearance::light ? AppAppearance::dark : AppAppearance::light;
    }
    static std::string nameOf(AppAppearance appearance) { return appearance == AppAppearance::dark ? "dark" : "light"; }

    void SetUp() override
    {
        AppSettings::registerDefaults(store);
        theme.setAppearance(first());
    }
    // Puts light back so that a test ending in dark does not pass its appearance on to the next
    // one.
    void TearDown() override { theme.setAppearance(AppAppearance::light); }

    // The clock is a fixed instant, so the pages do not depend on when the test runs.
    SettingsWindowController::Dependencies settingsDependencies()
    {
        return {.theme = theme,
                .updates = updates,
                .defaults = store,
                .main = main,
                .launchAtLogin = login,
                .appVersion = "0.1.0",
                .now = [] { return instantFromMilliseconds(1'738'315'000'000); },
                .sampleMode = SampleMode::full,
                .sampleDefaults = &sample};
    }
};

// A composer open on a new event, as the application opens it.
struct OpenComposer {
    composertest::World world;
    MemorySettingsStore settings;
    testsupport::RecordingComposerHost host;
    // Declared last because it is built from the members above. The lambda holds this, so an
    // OpenComposer has to stay where it was made.
    ComposerWindowController composer{
        world.store, composertest::calendar(), [this] { return world.defaults(); }, host, settings, world.main};

    OpenComposer()
    {
        // The host is filled in before open(), so the undo object and the zones are there when the
        // form is made.
        host.undo = &world.undo;
        host.zones = {"Asia/Tokyo"};
        const EventDraft draft =
            EventDraft::newDraft(*DayDate::make(2024, 3, 21), world.now(), composertest::calendar(), world.defaults());
        composer.open(ComposerFormModel::Mode::newItem(), draft, std::nullopt, nullptr);
        // Runs the work queued by opening, so the form is measured in its settled state.
        world.main.runUntilIdle();
    }
};

TEST_P(ThemeContrastTest, EverySettingsPageIsReadableInBothThemes)
{
    // Two zones, one with a label and one without; the appearance tab's step below counts on
    // exactly two rows and selects the second.
    store.set("appearance.timeZones",
              SettingsStore::Value::array(
                  {{{"identifier", "America/New_York"}}, {{"identifier", "Asia/Tokyo"}, {"label", "Tokyo office"}}}));
    store.set("menubar.clock.pattern", "E HH:mm t"); // shows the pattern's problem message
    sample.setBool("calendars.showReminders", true);
    SettingsWindowController controller(settingsDependencies());
    controller.show(SettingsTab::general);
    main.runUntilIdle();

    // A failed ASSERT in here leaves only this lambda: the remaining tabs of the round are
    // skipped, but the test goes on to the switch and the second round.
    const auto measure = [&](AppAppearance appearance, const std::string& suffix) {
        for (const SettingsTab tab : allSettingsTabs) {
            controller.show(tab);
            const std::string name = "settings-" + std::string(urlName(tab)) + "-" + nameOf(appearance) + suffix;
            SCOPED_TRACE(name);
            // The whole page, also the part below the window's edge.
            QWidget& page = *controller.window().page(tab);
            if (tab == SettingsTab::appearance) {
                // A zone chosen in the list: its row's texts on the selection.
                auto* zones = page.findChild<TimeZoneListEditor*>();
                ASSERT_NE(zones, nullptr);
                QListWidget& list = *zones->list();
                ASSERT_EQ(list.count(), 2);
                QWidget* row = list.itemWidget(list.item(1));
                ASSERT_NE(row, nullptr);
                // The row may still be selected from the first round, so it is clicked only when
                // needed. The click goes to a label in the row's widget, which lies over the
                // list's item.
                if (!list.item(1)->isSelected())
                    QTest::mouseClick(row->findChild<QLabel*>(), Qt::LeftButton);
                ASSERT_TRUE(list.item(1)->isSelected());
            }
            EXPECT_EQ(lowContrastTexts(page, name), std::vector<std::string>{});
            if (tab == SettingsTab::menuBar) {
                // The cast is not checked at run time: it relies on the menu bar tab's page being
                // a MenuBarSettingsView.
                EXPECT_EQ(lowContrastStyleIcons(static_cast<MenuBarSettingsView&>(page)), std::vector<std::string>{});
            }
            if (const char* directory = std::getenv("VANTREL_SETTINGS_PICTURES"))
                controller.window().grab().save(QString::fromUtf8(directory) + "/window-" +
                                                QString::fromStdString(name) + ".png");
        }
    };
    measure(first(), "");
    theme.setAppearance(second());
    measure(second(), "-switched");
}

TEST_P(ThemeContrastTest, TheComposerIsReadableInBothThemes)
{
    OpenComposer open;
    ComposerWindowController& composer = open.composer;
    ASSERT_NE(composer.window(), nullptr);
    // Typed so that the title field is measured with real text in it.
    QTest::keyClicks(composer.form()->titleField(), "Lunch with Ana");

    EXPECT_EQ(lowContrastTexts(*composer.window(), "composer-" + nameOf(first())), std::vector<std::string>{});
    theme.setAppearance(second());
    EXPECT_EQ(lowContrastTexts(*composer.window(), "composer-" + nameOf(second()) + "-switched"),
              std::vector<std::string>{});
}

// Scroll bars follow the theme, also right after it changes: a scroll bar's
// track is the window's own background and its handle stands 3:1 apart
// from it, on a settings page that scrolls and on a scroll area made after
// the window.
TEST_P(ThemeContrastTest, ScrollBarsFollowTheTheme)
{
    SettingsWindowController controller(settingsDependencies());
    controller.show(SettingsTab::calendars);
    main.runUntilIdle();
    QScrollArea& calendars = *controller.window().scrollArea(SettingsTab::calendars);
    // Made low on purpose so that the page has to scroll and its bar is visible, as the check
    // requires.
    calendars.setFixedHeight(160);
    QWidget page;
    auto* area = new QScrollArea(&page);
    area->setGeometry(0, 0, 200, 150);
    // Forty lines are far taller than the area's 150 pixels, so a vertical bar appears. The scroll
    // area takes ownership of the label.
    area->setWidget(new QLabel(QStringLiteral("A line\n").repeated(40)));
    page.resize(200, 150);
    page.show();
    const auto check = [&](AppAppearance appearance) {
        // Expected from the palette of the named appearance, not read from the widget, so a bar
        // left in the old theme cannot agree with itself.
        const QColor window =
            (appearance == AppAppearance::dark ? ThemeController::darkPalette() : ThemeController::lightPalette())
                .color(QPalette::Window);
        QCoreApplication::processEvents();
        for (QScrollBar* bar : {calendars.verticalScrollBar(), area->verticalScrollBar()}) {
            // A bar sits in a container widget inside its scroll area, so the parent's parent is
            // the area itself.
            const std::string name =
                nameOf(appearance) + "-" + bar->parentWidget()->parentWidget()->metaObject()->className();
            SCOPED_TRACE(name);
            ASSERT_TRUE(bar->isVisible());
            const QImage picture = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (const char* directory = std::getenv("VANTREL_SETTINGS_PICTURES"))
                picture.save(QString::fromUtf8(directory) + "/scroll-bar-" + QString::fromStdString(name) + ".png");
            // Filled by hand from the bar's public values, because QScrollBar's own
            // initStyleOption() is protected. The style needs them to work out where the handle
            // is.
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.pageStep = bar->pageStep();
            option.singleStep = bar->singleStep();
            const QRect slider =
                bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            // Samples the track from 4 pixels below the handle, clear of its edge: a handle ending
            // at 50 gives rows 54 to 83. This needs the bar near its top, where there is track
            // below the handle.
            const QColor track = background(picture, QRect(0, slider.bottom() + 4, picture.width(), 30));
            const QColor handle = picture.pixelColor(slider.center());
            EXPECT_EQ(track.name().toStdString(), window.name().toStdString());
            EXPECT_GE(contrast(handle, track), 3.0)
                << handle.name().toStdString() << " on " << track.name().toStdString();
        }
    };
    check(first());
    theme.setAppearance(second());
    check(second());
}

// The composer's Event / Reminder choice: the chosen segment stands 3:1
// apart from the other (its fill against the other's), its title is heavier
// than the other's, and both titles read 4.5:1; after the user clicks the
// other segment, the same holds the other way round.
TEST_P(ThemeContrastTest, TheComposersChosenKindIsPlainInBothThemes)
{
    OpenComposer open;
    ComposerWindowController& composer = open.composer;
    ASSERT_NE(composer.window(), nullptr);
    QWidget& picker = *composer.form()->kindPicker();
    // Finds a segment by its exact title, or gives nullptr, which the assertions below catch
    // before the buttons are used.
    const auto segment = [&](const char* title) -> QAbstractButton* {
        for (auto* button : picker.findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String(title))
                return button;
        return nullptr;
    };
    QAbstractButton* event = segment("Event");
    QAbstractButton* reminder = segment("Reminder");
    ASSERT_NE(event, nullptr);
    ASSERT_NE(reminder, nullptr);
    // Paints the button alone and returns the font weight of its title, or 0 if no recorded text
    // matches the title.
    const auto weightOf = [](QAbstractButton* button) {
        TextRecordingDevice device(button->size());
        button->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        int weight = 0;
        for (const PaintedText& text : device.texts())
            if (text.text.trimmed() == button->text())
                weight = text.weight;
        return weight;
    };
    const auto check = [&](QAbstractButton* chosen, QAbstractButton* other, const std::string& name) {
        SCOPED_TRACE(name);
        QCoreApplication::processEvents();
        const QImage picture = picker.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const char* directory = std::getenv("VANTREL_SETTINGS_PICTURES"))
            picture.save(QString::fromUtf8(directory) + "/" + QString::fromStdString(name) + ".png");
        // Three pixels are cut from each side to keep borders out; the most common colour of the
        // rest is the fill, as the title covers less of it.
        const auto fill = [&](QAbstractButton* button) {
            return background(picture, QRect(button->pos(), button->size()).adjusted(3, 3, -3, -3));
        };
        const QColor chosenFill = fill(chosen);
        const QColor otherFill = fill(other);
        EXPECT_GE(contrast(chosenFill, otherFill), 3.0)
            << chosenFill.name().toStdString() << " against " << otherFill.name().toStdString();
        EXPECT_GT(weightOf(chosen), weightOf(other));
        // The picker is expected to show just the two titles, so the default minimum of 6 texts
        // would be too high.
        EXPECT_EQ(lowContrastTexts(picker, name, 2), std::vector<std::string>{});
    };
    check(event, reminder, "composer-kind-" + nameOf(first()));
    QTest::mouseClick(reminder, Qt::LeftButton);
    // Makes sure the click reached the model; otherwise the next check would blame the colours for
    // a choice that never changed.
    ASSERT_EQ(composer.model()->kind(), ComposerFormModel::Kind::reminder);
    check(reminder, event, "composer-kind-reminder-" + nameOf(first()));
    // Switched with Reminder chosen, so the segment the user picked has to take on the new theme's
    // colours too.
    theme.setAppearance(second());
    check(reminder, event, "composer-kind-reminder-" + nameOf(second()) + "-switched");
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeContrastTest, ::testing::Values(AppAppearance::light, AppAppearance::dark),
                         [](const ::testing::TestParamInfo<AppAppearance>& theme) {
                             // Names the case after its starting appearance. GoogleTest allows
                             // only letters, digits and underscores here, and the names must
                             // differ.
                             return theme.param == AppAppearance::dark ? "startingDark" : "startingLight";
                         });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
