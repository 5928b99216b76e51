/*
 * Turns what the settings portal sends into three optional values and a change signal. On a
 * connected bus, follow subscribes to later changes and then asks for the current settings,
 * returning before the answer comes. The answer and the change signals both end in apply, which
 * edits a copy of the values and passes it to set, the one place that stores them and emits
 * changed().
 */
#include "Vantrel/Shell/DesktopSettings.h"

#include "Platform/Log.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <map>

namespace vantrel {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// These four name spaces are both the filter sent with ReadAll and the names apply compares
// against, so a new source has to be added in both places.
const QString appearanceNameSpace = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");

// Portal values come wrapped in one or two variants.
QVariant unwrap(QVariant value)
{
    // At most three layers are taken off. A value that is not a QDBusVariant passes through
    // untouched.
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> boolOf(const QVariant& value)
{
    // No conversion: a number or a text such as "true" gives no value, which callers store as
    // unknown.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

std::optional<unsigned> numberOf(const QVariant& value)
{
    bool ok = false;
    const unsigned number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}
} // namespace

DesktopSettings::DesktopSettings(bool listen)
{
    if (listen)
        follow(QDBusConnection::sessionBus());
}

DesktopSettings::DesktopSettings(QDBusConnection bus)
{
    follow(std::move(bus));
}

void DesktopSettings::follow(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        Log::debug([] { return "desktop settings: no session bus"; });
        return;
    }
    // Qt D-Bus hands a signal to a slot only when the slot's parameter types
    // are registered meta types, and nothing registers QDBusVariant before
    // its first use: without this, SettingChanged never reaches the slot.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before ReadAll is sent, so that a change made while the answer is under way still
    // has a slot to reach.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("ReadAll"));
    call << QStringList{appearanceNameSpace, gnomeInterface, gnomeAccessibility, kdeGlobals};
    bus.callWithCallback(call, this, SLOT(readAllAnswered(QDBusMessage)));
}

DesktopSettings::~DesktopSettings() = default;

void DesktopSettings::set(Values values)
{
    if (values == values_)
        return;
    // Stored before the signal, so a slot that calls values() sees the new state. Equal values
    // return above and emit nothing.
    values_ = values;
    Q_EMIT changed();
}

void DesktopSettings::apply(const QString& nameSpace, const QString& key, const QVariant& raw)
{
    // Unwrapped here because ReadAll entries and change signals both pass through, with differing
    // numbers of layers.
    const QVariant value = unwrap(raw);
    Values next = values_;
    if (nameSpace == appearanceNameSpace && key == QLatin1String("color-scheme")) {
        const auto number = numberOf(value);
        // 1 gives dark and 2 light; another number, such as 0 or 3, gives noPreference. Only a
        // value that is no number makes the scheme unknown.
        next.colorScheme = !number        ? std::nullopt
                           : *number == 1 ? std::optional(ColorScheme::dark)
                           : *number == 2 ? std::optional(ColorScheme::light)
                                          : std::optional(ColorScheme::noPreference);
    } else if (nameSpace == appearanceNameSpace && key == QLatin1String("contrast")) {
        // A value that is no number leaves the earlier setting in place here, unlike the other
        // branches, which reset theirs to unknown.
        if (const auto number = numberOf(value))
            next.highContrast = *number == 1;
    } else if (nameSpace == gnomeInterface && key == QLatin1String("enable-animations")) {
        next.animations = boolOf(value);
    } else if (nameSpace == kdeGlobals && key == QLatin1String("AnimationDurationFactor")) {
        // KDE's animation speed; 0 switches animations off.
        bool ok = false;
        // A factor of 0.5 means animations are on, 0 means off.
        const double factor = value.toDouble(&ok);
        next.animations = ok ? std::optional(factor > 0) : std::nullopt;
    } else if (nameSpace == gnomeAccessibility && key == QLatin1String("high-contrast")) {
        next.highContrast = boolOf(value);
    } else {
        return;
    }
    set(next);
}

void DesktopSettings::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    apply(nameSpace, key, value.variant());
}

void DesktopSettings::readAllAnswered(const QDBusMessage& reply)
{
    // first() below needs at least one argument; without one the values stay as they were.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        Log::debug([] { return "desktop settings: no settings portal"; });
        return;
    }
    // a{sa{sv}}
    const QDBusArgument outer = reply.arguments().first().value<QDBusArgument>();
    std::map<QString, QVariantMap> all;
    outer.beginMap();
    // The reads must mirror the nesting of the D-Bus type: open an entry, take key and value in
    // that order, close it.
    while (!outer.atEnd()) {
        QString nameSpace;
        QVariantMap entries;
        outer.beginMapEntry();
        outer >> nameSpace >> entries;
        outer.endMapEntry();
        all[nameSpace] = entries;
    }
    outer.endMap();
    // The map is sorted by name space, which settles who wins when two sources fill the same
    // field: the later one overwrites. The GNOME high-contrast key comes after the freedesktop
    // contrast key, and KDE's animation factor after GNOME's switch. One answer can emit changed()
    // several times, once for each entry that alters a value.
    for (const auto& [nameSpace, entries] : all) {
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            apply(nameSpace, entry.key(), entry.value());
    }
}

} // namespace vantrel
