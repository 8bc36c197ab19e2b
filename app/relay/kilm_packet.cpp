/*
 * Builds relay packets and converts them to and from JSON. The id, kind, payload, hop count and
 * both times survive a round trip, which lets a queued packet be stored and later read back with
 * its original expiry.
 */
#include "kilm_packet.h"

#include <QUuid>

namespace kestalunid {

namespace {
// The LL suffix makes the product 64-bit: 3,600,000,000 does not fit in a 32-bit int.
constexpr std::int64_t kMicrosPerHour = 3600LL * 1000 * 1000;
}

KilmPacket KilmPacket::directMessage(Json payload, Timestamp now)
{
    KilmPacket packet;
    packet.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    packet.kind = QStringLiteral("direct-message");
    packet.payload = std::move(payload);
    packet.createdAt = now;
    // 72 hours add 259,200,000,000 microseconds to `now`.
    packet.expiresAt = Timestamp::fromMicros(now.micros() + kLifetimeHours * kMicrosPerHour);
    return packet;
}

KilmPacket KilmPacket::fromJson(const Json &j)
{
    KilmPacket packet;
    packet.id = json::requireText(j, "id");
    packet.kind = json::requireText(j, "kind");
    const Json *payload = json::objectOrNull(j, "payload");
    // A null pointer becomes a FormatError here, so callers have one exception type to catch for a
    // bad payload.
    if (!payload)
        throw FormatError(QStringLiteral("Неверный формат пакета: поле «payload» должно быть объектом."));
    packet.payload = *payload;
    packet.hopsRemaining = static_cast<int>(json::requireInteger(j, "hopsRemaining"));
    packet.createdAt = json::requireTime(j, "createdAt");
    packet.expiresAt = json::requireTime(j, "expiresAt");
    return packet;
}

Json KilmPacket::toJson() const
{
    Json j = Json::object();
    j["protocol"] = kProtocol;
    j["id"] = toStd(id);
    j["kind"] = toStd(kind);
    j["payload"] = payload;
    j["hopsRemaining"] = hopsRemaining;
    j["createdAt"] = toStd(createdAt.toIsoString());
    j["expiresAt"] = toStd(expiresAt.toIsoString());
    return j;
}

} // namespace kestalunid
