/*
 * Keeps the appearance and accent in step with the settings store and turns them into an
 * application palette and accent colours. Store changes arrive queued and go through followStore,
 * while the setters update the member, write to the store and announce the change themselves.
 * Whichever way a new appearance comes in, apply() installs the style and palette and then emits
 * changed; an accent change only emits. isDark() decides the look for both the palette and the
 * accent colours, consulting the desktop or the starting palette under system.
 */
#include "Vantrel/Shell/ThemeController.h"

#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/DesktopSettings.h"
#include "Vantrel/Shell/ThemeStyle.h"

#include <QApplication>

#include <memory>

namespace vantrel {

namespace {

// The values carry no alpha byte; QColor's constructor from QRgb ignores alpha and gives an opaque
// colour.
struct Pair {
    QRgb light;
    QRgb dark;
};

// The named colours of the accents, each for the light and the dark look.
Pair accentPair(AccentTheme accent)
{
    switch (accent) {
    // colorOf answers system itself before it gets here, so this case only keeps the switch
    // complete.
    case AccentTheme::system:
    case AccentTheme::blue:
        return {0x007AFF, 0x0A84FF};
    case AccentTheme::purple:
        return {0xAF52DE, 0xBF5AF2};
    case AccentTheme::pink:
        return {0xFF2D55, 0xFF375F};
    case AccentTheme::red:
        return {0xFF3B30, 0xFF453A};
    case AccentTheme::orange:
        return {0xFF9500, 0xFF9F0A};
    case AccentTheme::yellow:
        return {0xFFCC00, 0xFFD60A};
    case AccentTheme::green:
        return {0x34C759, 0x30D158};
    case AccentTheme::graphite:
        return {0x8E8E93, 0x98989D};
    }
    return {0x007AFF, 0x0A84FF};
}

// The initialisers in lightPalette and darkPalette must name these fields in this order, and one
// left out there becomes 0, which is black.
struct PaletteColors {
    QRgb window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText, light, mid,
        dark, shadow, toolTipBase, toolTipText, placeholder, link, disabledText;
};

QPalette makePalette(const PaletteColors& c)
{
    QPalette palette;
    const auto set = [&](QPalette::ColorRole role, QRgb rgb) { palette.setColor(role, QColor(rgb)); };
    set(QPalette::Window, c.window);
    set(QPalette::WindowText, c.windowText);
    set(QPalette::Base, c.base);
    set(QPalette::AlternateBase, c.alternateBase);
    set(QPalette::Text, c.text);
    set(QPalette::Button, c.button);
    set(QPalette::ButtonText, c.buttonText);
    set(QPalette::BrightText, 0xFFFFFF);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightedText);
    set(QPalette::Light, c.light);
    set(QPalette::Midlight, c.light);
    set(QPalette::Mid, c.mid);
    set(QPalette::Dark, c.dark);
    set(QPalette::Shadow, c.shadow);
    set(QPalette::ToolTipBase, c.toolTipBase);
    set(QPalette::ToolTipText, c.toolTipText);
    set(QPalette::PlaceholderText, c.placeholder);
    set(QPalette::Link, c.link);
    set(QPalette::LinkVisited, c.link);
    // Setting a role without a group writes it for all groups, so the disabled text colours must
    // come after the calls above or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(c.disabledText));
    return palette;
}

} // namespace

// The palette is captured here because apply() later replaces the application's; read after that,
// it would give back our own look instead of the one Qt started with.
ThemeController::ThemeController(SettingsStore& settings, DesktopSettings* desktop)
    : settings_(settings), desktop_(desktop), startPalette_(QApplication::palette())
{
    appearance_ = storedAppearance();
    accent_ = storedAccent();
    if (desktop_ != nullptr)
        connect(desktop_, &DesktopSettings::changed, this, &ThemeController::desktopChanged);
    // Changes arrive on the main thread; a queued call does not outlive the
    // controller.
    storeChanges_ = settings_.observe(
        [this](const SettingsChange& change) {
            for (const auto& key : change.keys)
                if (key == AppSettings::appearanceTheme || key == AppSettings::accentTheme) {
                    // followStore reads both values afresh, so one call covers a change that names
                    // both keys.
                    followStore();
                    return;
                }
        },
        [this](std::function<void()> deliver) {
            QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
        });
}

AppAppearance ThemeController::storedAppearance() const
{
    return settings_.readCase(SettingsSchema::appearanceTheme, appAppearanceFromRawValue);
}

AccentTheme ThemeController::storedAccent() const
{
    return settings_.readCase(SettingsSchema::accentTheme, accentThemeFromRawValue);
}

void ThemeController::followStore()
{
    const AppAppearance appearance = storedAppearance();
    const AccentTheme accent = storedAccent();
    // If a setter's own write comes back through the observer, both values already match and
    // nothing is announced a second time.
    if (appearance == appearance_ && accent == accent_)
        return;
    // Sent while appearance() and accent() still return the old values.
    Q_EMIT aboutToChange();
    // Must be worked out before the member is overwritten on the next line.
    const bool appearanceChanged = appearance != appearance_;
    appearance_ = appearance;
    accent_ = accent;
    // apply() emits changed itself, so either branch sends it exactly once.
    if (appearanceChanged)
        apply();
    else
        Q_EMIT changed();
}

SettingsWriteResult ThemeController::setAppearance(AppAppearance appearance)
{
    Q_EMIT aboutToChange();
    // Both the member and the store are compared, because store changes arrive queued and the
    // member can lag behind. If another writer has just stored light while the member still says
    // dark, setting dark must still write. On this early return aboutToChange has gone out with no
    // changed to follow it.
    if (appearance == appearance_ && appearance == storedAppearance())
        return {};
    // Assigned before the write, so that a notification from it finds the value already taken
    // over.
    appearance_ = appearance;
    const SettingsWriteResult written =
        settings_.setString(AppSettings::appearanceTheme, std::string(rawValue(appearance)));
    // The look changes whatever the write returned; the caller learns of a failure from the
    // result.
    apply();
    return written;
}

SettingsWriteResult ThemeController::setAccent(AccentTheme accent)
{
    Q_EMIT aboutToChange();
    if (accent == accent_ && accent == storedAccent())
        return {};
    accent_ = accent;
    const SettingsWriteResult written = settings_.setString(AppSettings::accentTheme, std::string(rawValue(accent)));
    // The accent is not part of the application palette, so this signal is what tells views to ask
    // for the colour again.
    Q_EMIT changed();
    return written;
}

bool ThemeController::isDark() const
{
    switch (appearance_) {
    case AppAppearance::light:
        return false;
    case AppAppearance::dark:
        return true;
    case AppAppearance::system:
        break;
    }
    // Only an explicit dark or light decides here; a scheme that is unset or has another value
    // falls through to the starting palette.
    if (desktop_ != nullptr && desktop_->values().colorScheme) {
        if (*desktop_->values().colorScheme == DesktopSettings::ColorScheme::dark)
            return true;
        if (*desktop_->values().colorScheme == DesktopSettings::ColorScheme::light)
            return false;
    }
    // lightness() runs from 0 to 255, so 127 is dark and 128 is light.
    return startPalette_.color(QPalette::Window).lightness() < 128;
}

void ThemeController::apply()
{
    if (!applied_) {
        // The style is installed once, on the first call, and ahead of the palette so that the
        // palette set below has the last word. Later calls only exchange the palette.
        QApplication::setStyle(std::make_unique<ThemeStyle>().release()); // the application owns it
        applied_ = true;
    }
    // Our own palettes also where the desktop states no preference (light
    // or dark as the palette Qt started with): only theirs are measured for
    // contrast.
    QApplication::setPalette(isDark() ? darkPalette() : lightPalette());
    // Emitted after the palette is in place, since listeners that ask for the system accent read
    // it from there.
    Q_EMIT changed();
}

void ThemeController::desktopChanged()
{
    // Until the first apply() a desktop switch must not touch the application, and a fixed light
    // or dark look ignores the desktop altogether.
    if (applied_ && appearance_ == AppAppearance::system)
        apply();
}

QColor ThemeController::accentColor() const
{
    return colorOf(accent_);
}

QColor ThemeController::colorOf(AccentTheme accent) const
{
    // This is the highlight of the palette in force, so once apply() has run it is 0x0066D0 in
    // both looks, not the blue pair above.
    if (accent == AccentTheme::system)
        return QApplication::palette().color(QPalette::Highlight);
    const Pair pair = accentPair(accent);
    return QColor(isDark() ? pair.dark : pair.light);
}

std::string ThemeController::label(AccentTheme accent)
{
    if (accent == AccentTheme::system)
        return "System";
    std::string text(rawValue(accent));
    // Relies on each raw value starting with a lowercase ASCII letter: for "blue", 'b' - 'a' + 'A'
    // gives 'B' and the label "Blue".
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

QPalette ThemeController::lightPalette()
{
    return makePalette({.window = 0xF2F2F5,
                        .windowText = 0x1D1D1F,
                        .base = 0xFFFFFF,
                        .alternateBase = 0xF5F5F7,
                        .text = 0x1D1D1F,
                        .button = 0xFBFBFD,
                        .buttonText = 0x1D1D1F,
                        .highlight = 0x0066D0, // white reads 4.5:1 on it, also on a list's lighter hover of it
                        .highlightedText = 0xFFFFFF,
                        .light = 0xFFFFFF,
                        .mid = 0xC7C7CC,
                        .dark = 0xA1A1A6,
                        .shadow = 0x6E6E73,
                        .toolTipBase = 0xFFFFFF,
                        .toolTipText = 0x1D1D1F,
                        .placeholder = 0x6C6C70, // 4.5:1 on the window colour
                        .link = 0x0066CC,
                        .disabledText = 0xA1A1A6});
}

QPalette ThemeController::darkPalette()
{
    return makePalette({.window = 0x1E1E20,
                        .windowText = 0xF2F2F7,
                        .base = 0x2A2A2D,
                        .alternateBase = 0x323236,
                        .text = 0xF2F2F7,
                        .button = 0x3A3A3D,
                        .buttonText = 0xF2F2F7,
                        .highlight = 0x0066D0, // white reads 4.5:1 on it, also on a list's lighter hover of it
                        .highlightedText = 0xFFFFFF,
                        .light = 0x4A4A4E,
                        .mid = 0x48484A,
                        .dark = 0x1A1A1C,
                        .shadow = 0x000000,
                        .toolTipBase = 0x2C2C2E,
                        .toolTipText = 0xF2F2F7,
                        .placeholder = 0x98989D, // 4.5:1 on the base colour
                        .link = 0x4DA3FF,
                        .disabledText = 0x6E6E73});
}

} // namespace vantrel
