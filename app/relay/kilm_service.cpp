/*
 * Keeps an outbox of direct messages and offers them to nearby peers through the relay channel.
 * `setPreferences` restores the stored outbox, `initialize` supplies the name that `setEnabled`
 * starts the channel with, and from then on `send` queues, stores and tries each new packet.
 * `flush` offers the queued packets again. Expired packets are dropped whenever the outbox is
 * added to, flushed or stored.
 */
#include "kilm_service.h"

#include "platform/relay/relay_channel.h"
#include "platform/stores/preferences_store.h"

namespace kestalunid {

namespace {
const QString kOutboxKey = QStringLiteral("kilm.outbox.v2");
}

KilmService::KilmService(std::shared_ptr<RelayChannel> channel, QObject *parent)
    : QObject(parent), m_channel(std::move(channel))
{
}

KilmService::~KilmService() = default;

void KilmService::setPreferences(std::shared_ptr<PreferencesStore> prefs)
{
    m_prefs = std::move(prefs);
    if (!m_prefs)
        return;
    const auto stored = m_prefs->text(kOutboxKey);
    if (!stored)
        return;
    const auto list = parseJson(stored->toUtf8());
    if (!list || !list->is_array())
        return;
    for (const Json &element : *list) {
        try {
            // Restored entries pass the same checks as new ones, so expired packets and repeated
            // ids do not come back.
            _enqueue(KilmPacket::fromJson(element));
        } catch (const FormatError &) {
            // a damaged entry is dropped; the others still wait for a relay
        }
    }
}

int KilmService::peerCount() const
{
    return m_channel ? m_channel->peerCount() : 0;
}

bool KilmService::queued(const QString &id) const
{
    return std::any_of(m_outbox.cbegin(), m_outbox.cend(), [&](const KilmPacket &p) { return p.id == id; });
}

QCoro::Task<void> KilmService::initialize(QString displayName)
{
    m_displayName = std::move(displayName);
    m_initialized = true;
    co_return;
}

QCoro::Task<void> KilmService::setEnabled()
{
    if (!m_channel)
        co_return;
    try {
        co_await m_channel->start(m_displayName);
        // Set before the flush, which sends nothing while this is false.
        m_enabled = true;
        co_await flush();
    } catch (...) {
        // the relay did not start: it stays off
    }
    Q_EMIT changed();
}

// True means the packet was accepted by the channel or still waits in the outbox; false means the
// caller cannot count on it being carried.
QCoro::Task<bool> KilmService::send(Json payload)
{
    if (!m_enabled)
        co_return false; // nothing would ever carry it: the caller keeps the message as failed
    const KilmPacket packet = KilmPacket::directMessage(std::move(payload), m_now());
    _enqueue(packet);
    // Stored before the attempt to send, so the message is already on record if the program ends
    // while the channel is working.
    co_await _persistOutbox();
    Q_EMIT changed();
    if (peerCount() == 0)
        co_return true; // waits in the outbox for the next peer
    if (co_await _sendPacket(packet))
        co_return true;
    // A refused attempt is not a loss as long as the packet is still queued; it may have expired
    // or been pushed out during the wait.
    co_return queued(packet.id);
}

void KilmService::_enqueue(const KilmPacket &packet)
{
    _discardExpired();
    if (packet.expired(m_now()) || queued(packet.id))
        return;
    m_outbox.append(packet);
    // The excess is cut from the front, where the packets queued first are: one packet over the
    // limit removes the single oldest entry.
    if (m_outbox.size() > kOutboxLimit)
        m_outbox.remove(0, m_outbox.size() - kOutboxLimit);
}

QCoro::Task<void> KilmService::flush()
{
    _discardExpired();
    if (m_enabled && peerCount() > 0 && !m_outbox.isEmpty()) {
        // The loop suspends at each send and `m_outbox` can change meanwhile, so iterating over it
        // directly could leave the iterators invalid.
        const QList<KilmPacket> pending = m_outbox; // packets added meanwhile wait for the next flush
        for (const KilmPacket &packet : pending)
            co_await _sendPacket(packet);
        co_await _persistOutbox();
        Q_EMIT changed();
        co_return;
    }
    co_await _persistOutbox();
}

// Takes the packet by value so that it stays alive across the suspension. Exceptions from the
// channel become false, so one failed packet does not stop the rest of a flush.
QCoro::Task<bool> KilmService::_sendPacket(KilmPacket packet)
{
    if (packet.expired(m_now()) || !m_channel)
        co_return false;
    try {
        const QVariant answer = co_await m_channel->send(QString::fromUtf8(dumpJson(packet.toJson())));
        // Only a real boolean true counts as accepted; other values that QVariant could convert to
        // true do not.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (...) {
        Q_EMIT changed();
        co_return false;
    }
}

void KilmService::_discardExpired()
{
    // One reading of the clock judges all packets by the same moment.
    const Timestamp now = m_now();
    m_outbox.removeIf([&](const KilmPacket &packet) { return packet.expired(now); });
}

QCoro::Task<void> KilmService::_persistOutbox()
{
    _discardExpired();
    if (!m_prefs)
        co_return;
    Json list = Json::array();
    for (const KilmPacket &packet : m_outbox)
        list.push_back(packet.toJson());
    // The whole list is rewritten each time, so an empty outbox is stored as an empty array and
    // replaces the earlier entries.
    m_prefs->setText(kOutboxKey, QString::fromUtf8(dumpJson(list)));
}

} // namespace kestalunid
