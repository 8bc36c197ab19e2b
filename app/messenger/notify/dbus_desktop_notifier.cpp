/*
 * Shows, replaces and withdraws desktop notifications through asynchronous D-Bus calls. The
 * service picks the id, so a key has none until its first answer arrives; m_ids and m_keys then
 * map key and id both ways. Only one Notify call per key is in flight, and what is asked for
 * meanwhile is parked in m_waiting or m_withdrawn until the answer handler in send picks it up.
 * Signals from the service are turned back into keys through m_keys, and ids it doesn't hold are
 * ignored.
 */
#include "dbus_desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kestalunid::messenger {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The "image-data" hint: raw RGBA rows, as the notification service takes a picture.
struct NotificationPicture {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    bool alpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray pixels;
};

// The order of the fields is the wire format: it gives the D-Bus signature (iiibiiay) that the
// hint requires. The reading operator must follow the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const NotificationPicture &picture)
{
    argument.beginStructure();
    argument << picture.width << picture.height << picture.rowBytes << picture.alpha << picture.bitsPerSample
             << picture.channels << picture.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationPicture &picture)
{
    argument.beginStructure();
    argument >> picture.width >> picture.height >> picture.rowBytes >> picture.alpha >> picture.bitsPerSample
        >> picture.channels >> picture.pixels;
    argument.endStructure();
    return argument;
}

NotificationPicture pictureOf(const QImage &image)
{
    // Services draw it at icon size: a larger picture only costs bus traffic.
    QImage scaled = image.width() > 128 || image.height() > 128
        ? image.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    // This format stores the bytes as R, G, B, A on any byte order, which is what the struct's
    // defaults (alpha, 8 bits, 4 channels) announce.
    scaled = scaled.convertToFormat(QImage::Format_RGBA8888);
    NotificationPicture picture;
    picture.width = scaled.width();
    picture.height = scaled.height();
    picture.rowBytes = int(scaled.bytesPerLine());
    // Copies the pixels, since the image they belong to is gone once this returns.
    picture.pixels = QByteArray(reinterpret_cast<const char *>(scaled.constBits()), scaled.sizeInBytes());
    return picture;
}

} // namespace

} // namespace kestalunid::messenger

// The macro has to stand outside any namespace and before the first QVariant::fromValue of the
// type, hence the namespace closed above and opened again below.
Q_DECLARE_METATYPE(kestalunid::messenger::NotificationPicture)

namespace kestalunid::messenger {

DbusDesktopNotifier::DbusDesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : DesktopNotifier(parent)
    , m_bus(bus)
{
    // Makes the stream operators known to QtDBus; without them the picture couldn't be marshalled
    // from inside the hints map.
    qDBusRegisterMetaType<NotificationPicture>();
    if (!m_bus.isConnected()) {
        // Said at the start, once whoever listens is connected.
        QMetaObject::invokeMethod(this, [this] { reportUnavailable(QStringLiteral("нет сеансовой шины D-Bus")); },
                                  Qt::QueuedConnection);
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(handleActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(handleClosed(uint, uint)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                  SLOT(handleActivationToken(uint, QString)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            // No service at the start: said now; a service that comes later is still used.
            reportUnavailable(QStringLiteral("служба уведомлений рабочего стола не ответила (%1)").arg(reply.error().name()));
            return;
        }
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

DbusDesktopNotifier::~DbusDesktopNotifier() = default;

bool DbusDesktopNotifier::available() const
{
    return m_bus.isConnected() && !m_reported;
}

void DbusDesktopNotifier::reportUnavailable(const QString &reason)
{
    // The flag is never cleared, so the signal goes out at most once and available() stays false
    // from then on.
    if (std::exchange(m_reported, true))
        return;
    Q_EMIT unavailable(reason);
}

void DbusDesktopNotifier::show(const DesktopNotification &notification)
{
    if (!m_bus.isConnected()) {
        reportUnavailable(QStringLiteral("нет сеансовой шины D-Bus"));
        return;
    }
    // A newer request overrides a withdrawal still pending for this key. As withdraw() in turn
    // clears m_waiting, a key is never in both.
    m_withdrawn.remove(notification.key);
    // Only the newest waits: with A on its way, B and then C leave just C, which is sent with A's
    // id.
    if (m_sending.contains(notification.key)) {
        // Sent as soon as the one on its way has its id, in that one's place.
        m_waiting.insert(notification.key, notification);
        return;
    }
    send(notification);
}

void DbusDesktopNotifier::send(const DesktopNotification &notification)
{
    // Copied because the answer handler captures it and runs after the caller's notification may
    // be gone.
    const QString key = notification.key;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kestalunid"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    if (!notification.picture.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(pictureOf(notification.picture)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A key without an id yields 0, which asks for a new notification; otherwise the id names the
    // one to replace. Actions are listed as pairs of identifier and label, and -1 leaves the
    // expiry time to the service.
    call << QStringLiteral("Kestalunid") << m_ids.value(key) << QStringLiteral("kestalunid") << notification.title
         << (m_bodyMarkup ? notification.body.toHtmlEscaped() : notification.body)
         << QStringList{kDefaultAction, QStringLiteral("Открыть")} << hints << qint32(-1);
    m_sending.insert(key);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        m_sending.remove(key);
        const QDBusPendingReply<uint> reply = *answer;
        if (reply.isError()) {
            // A newer notification waiting behind the failed one is dropped rather than sent.
            m_waiting.remove(key);
            reportUnavailable(QStringLiteral("служба уведомлений рабочего стола не ответила (%1)")
                                  .arg(reply.error().name()));
            return;
        }
        const uint id = reply.value();
        // If the key had id 7 and the service answers 9, the entry for 7 goes, so a late signal
        // about 7 isn't taken for one about the new notification.
        if (const uint previous = m_ids.value(key); previous && previous != id)
            m_keys.remove(previous);
        // Stored before the waiting notification is sent, because send() reads the id to replace
        // from here.
        m_ids.insert(key, id);
        m_keys.insert(id, key);
        if (m_waiting.contains(key)) {
            send(m_waiting.take(key));
        } else if (m_withdrawn.contains(key)) {
            // Withdrawn while it was on its way.
            withdraw(key);
        }
    });
}

void DbusDesktopNotifier::withdraw(const QString &key)
{
    m_waiting.remove(key);
    // There may be no final id to close yet, so the wish is noted and the answer handler calls
    // this again.
    if (m_sending.contains(key)) {
        m_withdrawn.insert(key);
        return;
    }
    m_withdrawn.remove(key);
    const uint id = m_ids.take(key);
    if (!id)
        return;
    // With the id forgotten first, the service's NotificationClosed for it finds no key, so a
    // withdrawal doesn't emit closed().
    m_keys.remove(id);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call);
}

void DbusDesktopNotifier::handleActionInvoked(uint id, const QString &action)
{
    // An unknown id gives an empty key, which covers notifications of other programs and those
    // already withdrawn.
    const QString key = m_keys.value(id);
    if (key.isEmpty() || action != kDefaultAction)
        return;
    Q_EMIT activated(key);
}

void DbusDesktopNotifier::handleClosed(uint id, uint)
{
    const QString key = m_keys.take(id);
    if (key.isEmpty())
        return;
    // The key's entry is removed only if it still names this id, so a newer id would survive.
    if (m_ids.value(key) == id)
        m_ids.remove(key);
    Q_EMIT closed(key);
}

void DbusDesktopNotifier::handleActivationToken(uint id, const QString &token)
{
    // Comes right before the click itself: the window asks to be activated with it (Wayland
    // lets only a window with the desktop's token take the focus).
    if (m_keys.contains(id) && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

} // namespace kestalunid::messenger
