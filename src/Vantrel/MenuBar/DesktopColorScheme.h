#pragma once

// The desktop's colour-scheme preference, read from the settings portal
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance"
// "color-scheme") and followed while it changes. The tray badge takes its ink
// from it (BadgeInk). Main thread only; every bus call is asynchronous.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace vantrel {

class DesktopColorScheme final : public QObject {
    Q_OBJECT

public:
    enum class Scheme { unknown, dark, light };

    // Starts reading at once; the answer arrives through changed().
    explicit DesktopColorScheme(QDBusConnection connection, QObject* parent = nullptr);

    Scheme scheme() const { return scheme_; }
    // The portal's number: 1 prefers dark, 2 prefers light, others unknown.
    static Scheme fromPortalValue(uint value);

Q_SIGNALS:
    void changed(vantrel::DesktopColorScheme::Scheme scheme);

private Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void set(Scheme scheme);

    QDBusConnection connection_;
    Scheme scheme_ = Scheme::unknown;
};

} // namespace vantrel
