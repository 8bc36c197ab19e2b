#pragma once

#include "base/json/json.h"

#include <QString>

namespace kestalunid {

// One sealed direct message on its way through the nearby-device relay.
struct KilmPacket {
    static constexpr int kProtocol = 2;
    static constexpr int kInitialHops = 8;
    static constexpr qint64 kLifetimeHours = 72;

    QString id;
    QString kind;
    Json payload = Json::object();
    int hopsRemaining = kInitialHops;
    Timestamp createdAt;
    Timestamp expiresAt;

    // A fresh "direct-message" packet with a random id, created now, expiring in 72 hours.
    static KilmPacket directMessage(Json payload, Timestamp now = Timestamp::now());
    // The stored form read back; throws FormatError on a wrong shape.
    static KilmPacket fromJson(const Json &json);
    Json toJson() const;
    // An expiry equal to now counts as expired.
    bool expired(Timestamp now = Timestamp::now()) const { return expiresAt <= now; }
};

} // namespace kestalunid
