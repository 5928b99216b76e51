#pragma once

// What the desktop says about appearance and accessibility, read from the
// settings portal (org.freedesktop.portal.Settings) without blocking: the
// values arrive with the answer to one asynchronous ReadAll and follow the
// portal's SettingChanged signal afterwards. Without a session bus or a
// portal every value stays unknown.
//
//   colour scheme     org.freedesktop.appearance color-scheme (1 dark, 2 light)
//   animations        org.gnome.desktop.interface enable-animations,
//                     or org.kde.kdeglobals.KDE AnimationDurationFactor (0 off)
//   high contrast     org.gnome.desktop.a11y.interface high-contrast,
//                     or org.freedesktop.appearance contrast (1 high)
//
// Main thread only.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

namespace vantrel {

class DesktopSettings final : public QObject {
    Q_OBJECT
public:
    enum class ColorScheme { noPreference, dark, light };

    struct Values {
        std::optional<ColorScheme> colorScheme;
        std::optional<bool> animations;
        std::optional<bool> highContrast;
        friend bool operator==(const Values&, const Values&) = default;
    };

    // `listen`: ask the portal on the session bus and follow it; false keeps
    // every value unknown until set() (tests).
    explicit DesktopSettings(bool listen = true);
    // Asks the portal on `bus` and follows it.
    explicit DesktopSettings(QDBusConnection bus);
    ~DesktopSettings() override;

    const Values& values() const { return values_; }
    // Replaces the values and emits changed() when they differ.
    void set(Values values);

    // One portal setting, as delivered by ReadAll or SettingChanged.
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
    void readAllAnswered(const QDBusMessage& reply);

private:
    void follow(QDBusConnection bus);

    Values values_;
};

} // namespace vantrel
