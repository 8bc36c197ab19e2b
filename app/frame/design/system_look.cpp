/*
 * Tracks the desktop's colour scheme and animation setting through the settings portal on the
 * session bus. The constructor subscribes to changes and then asks for the current values without
 * blocking. Both the signal and the replies end in apply, which parses the value, stores it and
 * emits changed if it differs from the stored one. Without a session bus, or off Linux, both
 * values stay empty unless apply is called directly.
 */
#include "system_look.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kestalunid::design {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps values in variants, sometimes twice ("Read" answers v of v).
QVariant unwrap(QVariant value)
{
    // Peels at most four layers, so the loop is bounded whatever arrives. A value that is not a
    // variant wrapper ends it early.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            // Values not yet demarshalled arrive as a QDBusArgument. If it holds something other
            // than a variant, such as a structure, it is returned untouched and the parsers below
            // decide.
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

} // namespace

SystemLook::SystemLook(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_LINUX
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the first read, so a change made in between still arrives. The slot is
    // matched by its text, so the argument types here must stay in step with the declaration of
    // settingChanged.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    readAtStart();
#endif
}

std::optional<bool> SystemLook::darkFromColorScheme(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    bool ok = false;
    // Anything convertible to an unsigned number is accepted: a 1 inside two variants gives true,
    // while text such as "dark" fails the conversion and gives empty.
    const uint scheme = plain.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // 1: prefers dark, 2: prefers light, 0 (or anything else): no preference
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

std::optional<bool> SystemLook::animationsFromSetting(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    // Stricter than the colour scheme: the value must be a real bool, because toBool would also
    // turn numbers and text into an answer.
    if (plain.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return plain.toBool();
}

// The portal reports settings of many groups, and those not named here are ignored. The optionals
// are compared as a whole, so an unreadable value resets a known one to empty and emits changed,
// while empty after empty stays silent.
void SystemLook::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey) {
        const auto dark = darkFromColorScheme(value);
        if (dark == m_prefersDark)
            return;
        m_prefersDark = dark;
        Q_EMIT changed();
    } else if (group == interfaceGroup && key == animationsKey) {
        const auto on = animationsFromSetting(value);
        if (on == m_animations)
            return;
        m_animations = on;
        Q_EMIT changed();
    }
}

void SystemLook::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    apply(group, key, value.variant());
}

void SystemLook::readAtStart()
{
    // Asked without waiting: a desktop without a portal must not hold up the start.
    const auto ask = [this](const QString &group, const QString &key) {
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
        call << group << key;
        // The call gives up after 2000 ms. The watcher is a child of this object, so a pending one
        // is destroyed with it and its handler does not run afterwards.
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            // An error or a timeout leaves the stored value as it was.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                apply(group, key, reply.arguments().constFirst());
        });
    };
    ask(appearanceGroup, colorSchemeKey);
    ask(interfaceGroup, animationsKey);
}

} // namespace kestalunid::design
