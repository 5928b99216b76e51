/*
 * Checks how the stored appearance and accent, together with what the desktop reports, become the
 * palette of a window that is already open, and how accessibility flags follow from the same
 * desktop values. The fixture shares one in-memory store and one desktop object; each theme test
 * builds its own controller on both, then changes the store, the desktop or the controller and
 * looks at the result. After outside writes to the store the tests let the event loop run before
 * they look, while desktop changes must count at once. The application's palette is shared by the
 * whole process and is reset between tests.
 */
#include "support/QtTestApplication.h"

#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/DesktopSettings.h"
#include "Vantrel/Shell/ThemeController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// The initialiser runs while the program starts, so the request for an application object is made
// before a fixture creates its first widget.
const bool withApplication = test::wantApplication(__FILE__);

using ColorScheme = DesktopSettings::ColorScheme;

class ThemeControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Defaults go in before a controller is built on the store, so a key the test leaves alone
        // still has an answer.
        AppSettings::registerDefaults(settings_);
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        label_ = new QLabel(QStringLiteral("Text"));
        layout->addWidget(label_);
        layout->addWidget(new QPushButton(QStringLiteral("Button")));
        // Shown before a controller exists: the tests are about restyling an open window, not
        // about one created with the new palette.
        window_->show();
    }
    // The application object outlives the fixture; without this reset the next test would start
    // with this one's colours.
    void TearDown() override { QApplication::setPalette(QPalette()); }

    // Whether the open window shows the dark look now (once the palette
    // change the application posted has reached it).
    bool windowIsDark() const
    {
        QCoreApplication::sendPostedEvents();
        return window_->palette().color(QPalette::Window).lightness() < 100;
    }
    // Delivers no events itself, so call windowIsDark() first. Lightness runs from 0 to 255, and
    // the limits of 100 and 200 leave a wide gap, so small changes of shade do not break the
    // tests.
    bool labelTextIsLight() const { return label_->palette().color(QPalette::WindowText).lightness() > 200; }

    MemorySettingsStore settings_;
    DesktopSettings desktop_{false};
    std::unique_ptr<QWidget> window_;
    // Owned by window_ through its layout, so it must not be deleted here.
    QLabel* label_ = nullptr;
};

TEST_F(ThemeControllerTest, SwitchingRestylesOpenWindowsAndStoresTheChoice)
{
    ThemeController theme(settings_, &desktop_);
    theme.apply();
    theme.setAppearance(AppAppearance::dark);
    EXPECT_TRUE(windowIsDark());
    EXPECT_TRUE(labelTextIsLight());
    EXPECT_EQ(settings_.stringValue(AppSettings::appearanceTheme), "dark");
    theme.setAppearance(AppAppearance::light);
    EXPECT_FALSE(windowIsDark());
    EXPECT_FALSE(labelTextIsLight());
    EXPECT_EQ(settings_.stringValue(AppSettings::appearanceTheme), "light");
    // Fusion, under the scroll bars of our own.
    const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
    // The application's style may be a proxy that draws a few parts itself; the name that matters
    // is that of the style beneath it.
    const QStyle* style = proxy ? proxy->baseStyle() : QApplication::style();
    EXPECT_EQ(style->name().toLower(), "fusion");
}

// The first look covers the state at apply(); the later set() calls must restyle the window
// without another apply().
TEST_F(ThemeControllerTest, SystemFollowsTheDesktopSchemeLive)
{
    settings_.setString(AppSettings::appearanceTheme, "system");
    ThemeController theme(settings_, &desktop_);
    desktop_.set({.colorScheme = ColorScheme::dark});
    theme.apply();
    EXPECT_TRUE(windowIsDark());
    desktop_.set({.colorScheme = ColorScheme::light});
    EXPECT_FALSE(windowIsDark());
    desktop_.set({.colorScheme = ColorScheme::dark});
    EXPECT_TRUE(theme.isDark());
    EXPECT_TRUE(windowIsDark());
    // A fixed choice no longer follows the desktop.
    theme.setAppearance(AppAppearance::light);
    // The desktop already stands at dark, so it goes through light first to make the second call a
    // real change.
    desktop_.set({.colorScheme = ColorScheme::light});
    desktop_.set({.colorScheme = ColorScheme::dark});
    EXPECT_FALSE(windowIsDark());
}

// A value may come bare or wrapped in a QDBusVariant, and both must read alike. Colour scheme 1
// gives dark and 0 gives no preference.
TEST_F(ThemeControllerTest, PortalValuesAreReadInTheirWrappedForms)
{
    desktop_.apply(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                   QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))));
    EXPECT_EQ(desktop_.values().colorScheme, ColorScheme::dark);
    desktop_.apply(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant(0u));
    EXPECT_EQ(desktop_.values().colorScheme, ColorScheme::noPreference);
    desktop_.apply(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QVariant(false));
    EXPECT_EQ(desktop_.values().animations, false);
    // Two desktops report animations under different keys into one value, and the later report
    // wins: the factor 0.5 turns the earlier false into true, and 0.0 turns it off again.
    desktop_.apply(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"),
                   QVariant::fromValue(QDBusVariant(QVariant(0.5))));
    EXPECT_EQ(desktop_.values().animations, true);
    desktop_.apply(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), QVariant(0.0));
    EXPECT_EQ(desktop_.values().animations, false);
    desktop_.apply(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"),
                   QVariant(QStringLiteral("junk")));
    // Text where a flag is expected leaves the value unknown, which is not the same as false.
    EXPECT_EQ(desktop_.values().highContrast, std::nullopt);
}

// Names match by exact case, so "Dark" is not "dark" and reads as system. Reading does not repair
// the store: the odd text stays there until a choice is assigned.
TEST_F(ThemeControllerTest, StoredTextThatNamesNoCaseGivesSystemAndStaysUntilAssigned)
{
    settings_.setString(AppSettings::appearanceTheme, "Dark");
    settings_.setString(AppSettings::accentTheme, "teal");
    ThemeController theme(settings_, &desktop_);
    EXPECT_EQ(theme.appearance(), AppAppearance::system);
    EXPECT_EQ(theme.accent(), AccentTheme::system);
    EXPECT_EQ(ThemeController::label(theme.accent()), "System");
    EXPECT_EQ(settings_.stringValue(AppSettings::appearanceTheme), "Dark");
    theme.apply();
    // With the system accent there is no colour of our own; the palette's highlight is used, hence
    // the apply() first.
    EXPECT_EQ(theme.accentColor(), QApplication::palette().color(QPalette::Highlight));
}

TEST_F(ThemeControllerTest, AssigningTheHeldValueWritesNothingButObserversHear)
{
    settings_.setString(AppSettings::appearanceTheme, "dark");
    ThemeController theme(settings_, &desktop_);
    int writes = 0;
    const auto counting = settings_.observe([&](const SettingsChange&) { ++writes; });
    int before = 0;
    int after = 0;
    QObject::connect(&theme, &ThemeController::aboutToChange, [&] { ++before; });
    QObject::connect(&theme, &ThemeController::changed, [&] { ++after; });
    theme.setAppearance(AppAppearance::dark);
    // aboutToChange comes even when the value is the one already held, while changed and the write
    // wait for a real difference.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(writes, 0);
    theme.setAccent(AccentTheme::graphite);
    EXPECT_EQ(settings_.stringValue(AppSettings::accentTheme), "graphite");
    EXPECT_EQ(after, 1);
}

// Changes made to the store by anyone else (the command line, an import, a
// hand edit of the file) take effect in the running application, and a
// value the store no longer holds is stored again when it is assigned.
TEST_F(ThemeControllerTest, FollowsTheStoreWhoeverChangesIt)
{
    settings_.setString(AppSettings::appearanceTheme, "dark");
    ThemeController theme(settings_, &desktop_);
    theme.apply();
    int changes = 0;
    QObject::connect(&theme, &ThemeController::changed, [&] { ++changes; });

    // vantrel --set appearanceTheme=light, and before the window followed,
    // an assignment of dark: the store holds light, so dark is stored.
    settings_.setString(AppSettings::appearanceTheme, "light");
    // No events have run since the outside write, so comparing with the controller's own
    // remembered value would wrongly skip this one.
    EXPECT_TRUE(theme.setAppearance(AppAppearance::dark));
    EXPECT_EQ(settings_.stringValue(AppSettings::appearanceTheme), "dark");

    settings_.setString(AppSettings::appearanceTheme, "light");
    settings_.setString(AppSettings::accentTheme, "green");
    QCoreApplication::processEvents();
    EXPECT_EQ(theme.appearance(), AppAppearance::light);
    EXPECT_EQ(theme.accent(), AccentTheme::green);
    EXPECT_FALSE(windowIsDark());
    // A lower bound, because the two writes may be reported together or one by one.
    EXPECT_GE(changes, 1);

    // Text that names no case reads as system, as at launch.
    settings_.setString(AppSettings::appearanceTheme, "Dark");
    QCoreApplication::processEvents();
    EXPECT_EQ(theme.appearance(), AppAppearance::system);
}

TEST_F(ThemeControllerTest, AccentLabelsAndColours)
{
    EXPECT_EQ(ThemeController::label(AccentTheme::graphite), "Graphite");
    EXPECT_EQ(ThemeController::label(AccentTheme::blue), "Blue");
    ThemeController theme(settings_, &desktop_);
    theme.setAppearance(AppAppearance::light);
    theme.setAccent(AccentTheme::graphite);
    // Graphite has one shade for light and another for dark, so the colour must follow a change of
    // appearance alone.
    EXPECT_EQ(theme.accentColor(), QColor(0x8E8E93));
    theme.setAppearance(AppAppearance::dark);
    EXPECT_EQ(theme.accentColor(), QColor(0x98989D));
}

TEST(SystemAccessibilityTest, OverridesNeedADebugRunAndOnlyForceOn)
{
    DesktopSettings desktop(false);
    SystemAccessibility accessibility(&desktop);
    ::unsetenv("VANTREL_DEBUG");
    ::setenv("VANTREL_REDUCE_MOTION", "1", 1);
    // The override is set but VANTREL_DEBUG is not, so it has no effect. The variables are read at
    // each query, which is why the same object answers differently below.
    EXPECT_FALSE(accessibility.reduceMotion());
    ::setenv("VANTREL_DEBUG", "1", 1);
    EXPECT_TRUE(accessibility.reduceMotion());
    ::setenv("VANTREL_REDUCE_TRANSPARENCY", "yes", 1);
    // The value "yes" does not switch an override on, where "1" did for motion.
    EXPECT_FALSE(accessibility.reduceTransparency());
    ::unsetenv("VANTREL_REDUCE_MOTION");
    // Animations off asks for less motion, and high contrast asks for less transparency.
    desktop.set({.animations = false, .highContrast = true});
    EXPECT_TRUE(accessibility.reduceMotion());
    EXPECT_TRUE(accessibility.reduceTransparency());
    ::unsetenv("VANTREL_DEBUG");
    ::unsetenv("VANTREL_REDUCE_TRANSPARENCY");
    EXPECT_TRUE(accessibility.reduceMotion()) << "the desktop's own setting holds without the overrides";
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
