#pragma once

// The application's appearance (system, light, dark) and accent colour,
// kept in the settings store under appearanceTheme and accentTheme.
//
// The appearance is applied to the whole application: Qt's Fusion style
// (ThemeStyle: its scroll bars drawn from the palette) with our own light
// or dark palette, so every open window restyles at
// once. Both values follow the store: a change made there by anyone (the
// command line's --set, an import, a hand edit of the settings file) takes
// effect as if it had been set here. "system" follows the desktop's colour scheme (the settings portal)
// and changes live when the desktop switches; where the desktop states no
// preference, the look (light or dark) of the palette Qt started with is
// used, in our own palette. The accent is not
// applied globally: views that draw with it ask accentColor().
//
// Main thread only.

#include "Platform/SettingsStore.h"
#include "Vantrel/Shell/Theme.h"

#include <QColor>
#include <QObject>
#include <QPalette>

#include <string>

namespace vantrel {

class DesktopSettings;

class ThemeController final : public QObject {
    Q_OBJECT
public:
    // Reads both values from the store (text that names no case, a missing
    // key or a value that is not text gives system) and follows them from
    // then on. Touches neither the store nor the application. `settings` and
    // `desktop` (may be null) must outlive the controller.
    ThemeController(SettingsStore& settings, DesktopSettings* desktop);

    AppAppearance appearance() const { return appearance_; }
    AccentTheme accent() const { return accent_; }

    // A new value is stored and (appearance) applied; the value the store
    // already holds stores and applies nothing. Observers are told either
    // way. The store's answer (ok when nothing needed storing).
    SettingsWriteResult setAppearance(AppAppearance appearance);
    SettingsWriteResult setAccent(AccentTheme accent);

    // Applies the current appearance to the application (at launch).
    void apply();

    // Whether windows are dark now (the appearance, or the desktop's
    // scheme under system).
    bool isDark() const;
    // The accent's colour for the current light or dark look.
    QColor accentColor() const;
    // Any accent's colour for the current look (the accent swatches).
    QColor colorOf(AccentTheme accent) const;

    static std::string label(AccentTheme accent);
    static QPalette lightPalette();
    static QPalette darkPalette();

Q_SIGNALS:
    // Before each assignment of either value.
    void aboutToChange();
    // After the look of the application changed (appearance, accent, or the
    // desktop's scheme under system).
    void changed();

private:
    void desktopChanged();
    // Takes the values the store holds now.
    void followStore();
    AppAppearance storedAppearance() const;
    AccentTheme storedAccent() const;

    SettingsStore& settings_;
    DesktopSettings* desktop_;
    AppAppearance appearance_ = AppAppearance::system;
    AccentTheme accent_ = AccentTheme::system;
    QPalette startPalette_;
    bool applied_ = false;
    SettingsStore::Subscription storeChanges_;
};

} // namespace vantrel
