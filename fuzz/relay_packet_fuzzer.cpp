// Relay packets: a stored or relayed packet reads as a packet or raises FormatError, and a
// packet read once survives its stored form. The outbox a later run finds in the preferences
// loads whatever it holds without failing, keeps no expired packet and no id twice, and
// stays within its limit.

#include "fuzz_support.h"

#include "relay/kilm_packet.h"
#include "relay/kilm_service.h"
#include "support/memory_stores.h"

#include <QSet>

using namespace kestalunid;

namespace {

void readPacket(const Json &document)
{
    std::optional<KilmPacket> packet;
    try {
        packet = KilmPacket::fromJson(document);
    } catch (const FormatError &) {
        return;
    }
    const QByteArray stored = dumpJson(packet->toJson());
    std::optional<KilmPacket> again;
    try {
        again = KilmPacket::fromJson(*parseJson(stored));
    } catch (const FormatError &failure) {
        std::fprintf(stderr, "stored packet unreadable: %s\n%s\n", failure.what(), stored.constData());
        FUZZ_EXPECT(!"a stored packet reads back");
    }
    FUZZ_EXPECT(again->id == packet->id && again->kind == packet->kind && again->payload == packet->payload
                && again->hopsRemaining == packet->hopsRemaining && again->createdAt == packet->createdAt
                && again->expiresAt == packet->expiresAt);
}

void loadOutbox(const QByteArray &text)
{
    auto prefs = std::make_shared<testing::MemoryPreferences>();
    prefs->texts.insert(QStringLiteral("kilm.outbox.v2"), QString::fromUtf8(text));
    KilmService service;
    service.setClock([] { return Timestamp::parse(QStringLiteral("2024-05-01T09:30:00Z")).value(); });
    service.setPreferences(prefs);
    const Timestamp now = Timestamp::parse(QStringLiteral("2024-05-01T09:30:00Z")).value();
    QSet<QString> ids;
    FUZZ_EXPECT(service.outbox().size() <= KilmService::kOutboxLimit);
    for (const KilmPacket &packet : service.outbox()) {
        FUZZ_EXPECT(!packet.expired(now));
        FUZZ_EXPECT(!ids.contains(packet.id));
        ids.insert(packet.id);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, rest] = fuzzing::select(data, size);
    if (selector & 1) {
        loadOutbox(rest);
    } else if (const auto document = parseJson(rest)) {
        readPacket(*document);
    }
    fuzzing::settle();
    return 0;
}
