/*
 * Follows the desktop's light or dark preference through the settings portal. An asynchronous read
 * fetches the first value and a signal brings later ones; both pass through unwrap() and
 * fromPortalValue() into set(), which emits only when the scheme changes.
 */
#include "Vantrel/MenuBar/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vantrel {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants.
uint unwrap(QVariant value)
{
    // Stops after three layers. A value that is not a number becomes 0, which fromPortalValue()
    // maps to unknown.
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection))
{
    // Subscribed before the read, so a change made in between is not lost.
    connection_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
    auto call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearance << colorScheme;
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<QVariant> reply = *done;
        done->deleteLater();
        // Without a portal the read fails and scheme_ keeps its initial value.
        if (reply.isValid())
            set(fromPortalValue(unwrap(reply.value())));
    });
}

DesktopColorScheme::Scheme DesktopColorScheme::fromPortalValue(uint value)
{
    return value == 1 ? Scheme::dark : value == 2 ? Scheme::light : Scheme::unknown;
}

void DesktopColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    // The signal covers every setting of the portal, so other keys are dropped here.
    if (nameSpace == appearance && key == colorScheme)
        set(fromPortalValue(unwrap(value.variant())));
}

void DesktopColorScheme::set(Scheme scheme)
{
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    emit changed(scheme);
}

} // namespace vantrel
