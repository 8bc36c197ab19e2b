#pragma once

#include "kilm_packet.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace kestalunid {

class PreferencesStore;
class RelayChannel;

// Store-and-forward outbox for sealed direct messages that could not reach the server,
// handed to a nearby-device relay. Without a relay on this platform the service stays off:
// `send` then answers false, so the message shows as failed and can be retried, rather than
// "sent" for a packet nobody would ever carry. The outbox is kept in the preferences so
// queued packets survive a restart.
class KilmService : public QObject {
    Q_OBJECT
public:
    static constexpr int kOutboxLimit = 500;
    using Clock = std::function<Timestamp()>;

    // `channel` may be null: no relay exists here.
    explicit KilmService(std::shared_ptr<RelayChannel> channel = nullptr, QObject *parent = nullptr);
    ~KilmService() override;

    // Where the outbox is kept; loads what an earlier run left (dropping expired and damaged
    // packets).
    void setPreferences(std::shared_ptr<PreferencesStore> prefs);
    void setClock(Clock clock) { m_now = std::move(clock); }

    QCoro::Task<void> initialize(QString displayName);
    QCoro::Task<void> setEnabled();
    // True when a started relay took the packet or holds it queued for its next peer.
    QCoro::Task<bool> send(Json payload);
    QCoro::Task<void> flush();

    bool enabled() const { return m_enabled; }
    bool available() const { return m_channel != nullptr; }
    bool initialized() const { return m_initialized; }
    const QList<KilmPacket> &outbox() const { return m_outbox; }

    QCoro::Task<bool> _sendPacket(KilmPacket packet);
    void _enqueue(const KilmPacket &packet);
    void _discardExpired();
    QCoro::Task<void> _persistOutbox();

Q_SIGNALS:
    void changed();

private:
    int peerCount() const;
    bool queued(const QString &id) const;

    std::shared_ptr<RelayChannel> m_channel;
    std::shared_ptr<PreferencesStore> m_prefs;
    Clock m_now = [] { return Timestamp::now(); };
    bool m_enabled = false;
    bool m_initialized = false;
    QString m_displayName;
    QList<KilmPacket> m_outbox;
};

} // namespace kestalunid
