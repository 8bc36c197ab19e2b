#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace kestalunid {

// The native nearby-device relay behind the channel "kestalunid/kilm". No such relay exists
// on the desktop; the relay outbox takes a channel only where one does (and tests give it one).
class RelayChannel {
public:
    virtual ~RelayChannel() = default;
    // "start" with {"displayName"}; throws when the relay did not start.
    virtual QCoro::Task<void> start(QString displayName) = 0;
    // "send" with {"packet": JSON text}; the relay's raw answer (true when it took the packet).
    virtual QCoro::Task<QVariant> send(QString packetJson) = 0;
    // Nearby devices the relay can reach now; packets are handed over only while above 0.
    virtual int peerCount() const = 0;
};

} // namespace kestalunid
