// The relay outbox: packet format, outbox bounds and expiry, what `send` answers with and
// without a relay, and the outbox kept across a restart.

#include "platform/relay/relay_channel.h"
#include "relay/kilm_service.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// The public fields script the relay: start and send read them when called, so a test may set them
// at any point before the call. The two lists record what reached it, which lets a test tell a
// packet that was handed over from one that only waits in the outbox.
class FakeRelay final : public RelayChannel {
public:
    int peers = 1;
    bool failStart = false;
    QVariant answer = true;
    QStringList sent;
    QStringList started;

    QCoro::Task<void> start(QString displayName) override
    {
        // Throwing before the append keeps started to successful starts. As this is a coroutine,
        // the exception is held in the task and surfaces where the task is awaited.
        if (failStart)
            throw std::runtime_error("no radio");
        started.append(displayName);
        co_return;
    }
    QCoro::Task<QVariant> send(QString packetJson) override
    {
        // Recorded whatever the answer will be, so sent counts hand-overs, not deliveries the
        // relay confirmed.
        sent.append(packetJson);
        co_return QVariant(answer);
    }
    int peerCount() const override { return peers; }
};

Json payload(const char *clientId)
{
    // recipientId goes in before clientId because packetWireForm compares bytes and expects this
    // order; sorted keys would put clientId first.
    Json p = Json::object();
    p["recipientId"] = "u2";
    p["clientId"] = clientId;
    return p;
}

const Timestamp kStart = *Timestamp::parse(QStringLiteral("2024-05-01T09:30:00Z"));
// In microseconds, to be added to micros(). The LL widens the product from the start, as
// 3,600,000,000 does not fit a 32-bit int.
constexpr std::int64_t kHour = 3600LL * 1000 * 1000;

} // namespace

// Services read the time through the member now, so a test moves the clock of a living service by
// assigning to it.
class TestKilm : public QObject {
    Q_OBJECT

    Timestamp now = kStart;

    std::unique_ptr<KilmService> service(std::shared_ptr<RelayChannel> channel, std::shared_ptr<PreferencesStore> prefs = nullptr)
    {
        auto s = std::make_unique<KilmService>(std::move(channel));
        // Set before the preferences so that stored packets are judged by the test's time whenever
        // they are loaded; by the real clock, packets made at kStart would be long expired. The
        // lambda holds this, so a service must not outlive the test object.
        s->setClock([this] { return now; });
        if (prefs)
            s->setPreferences(prefs);
        return s;
    }

private Q_SLOTS:
    // Runs before each test function and each data row, which undoes the clock moves of
    // outboxBoundsDuplicatesAndExpiry.
    void init() { now = kStart; }

    void packetWireForm()
    {
        const KilmPacket packet = KilmPacket::directMessage(payload("k1"), kStart);
        QCOMPARE(packet.id.size(), 36);
        // The id differs from packet to packet, so it is spliced in and the rest is compared byte
        // for byte, key order and milliseconds included. The lifetime is 72 hours: 1 May 09:30 to
        // 4 May 09:30.
        const QByteArray expected = QByteArray(R"({"protocol":2,"id":")") + packet.id.toUtf8()
            + QByteArray(R"(","kind":"direct-message","payload":{"recipientId":"u2","clientId":"k1"},"hopsRemaining":8,)")
            + QByteArray(R"("createdAt":"2024-05-01T09:30:00.000Z","expiresAt":"2024-05-04T09:30:00.000Z"})");
        QCOMPARE(dumpJson(packet.toJson()), expected);
        // The expiry instant itself already counts as expired; one microsecond earlier the packet
        // is still alive.
        QVERIFY(!packet.expired(Timestamp::fromMicros(kStart.micros() + 72 * kHour - 1)));
        QVERIFY(packet.expired(Timestamp::fromMicros(kStart.micros() + 72 * kHour)));
        QVERIFY(KilmPacket::directMessage(payload("k1"), kStart).id != packet.id);
    }

    // Without a relay nothing would ever carry the packet: not accepted, nothing queued.
    void withoutRelaySendIsRefused()
    {
        auto prefs = std::make_shared<MemoryPreferences>();
        auto s = service(nullptr, prefs);
        await(s->initialize(QStringLiteral("Анна")));
        await(s->setEnabled());
        QVERIFY(!s->enabled());
        QVERIFY(!await(s->send(payload("k1"))));
        QVERIFY(s->outbox().isEmpty());
    }

    // accepted is true in every row because a started relay is enough for send to take the packet,
    // whatever the relay answers. handedOver counts calls to the relay, and with zero peers there
    // are none.
    void startedRelayTakesOrQueues_data()
    {
        QTest::addColumn<int>("peers");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("handedOver");
        QTest::newRow("taken") << 1 << QVariant(true) << true << 1;
        QTest::newRow("no peer yet: queued") << 0 << QVariant(true) << true << 0;
        QTest::newRow("text true is not true: still queued") << 1 << QVariant(QStringLiteral("true")) << true << 1;
        QTest::newRow("null answer: still queued") << 1 << QVariant() << true << 1;
    }
    void startedRelayTakesOrQueues()
    {
        QFETCH(int, peers);
        QFETCH(QVariant, answer);
        QFETCH(bool, accepted);
        QFETCH(int, handedOver);
        auto relay = std::make_shared<FakeRelay>();
        relay->peers = peers;
        relay->answer = answer;
        auto s = service(relay);
        // The name given here is the one start receives later, when setEnabled runs.
        await(s->initialize(QStringLiteral("Анна")));
        await(s->setEnabled());
        QVERIFY(s->enabled());
        QCOMPARE(relay->started, QStringList{QStringLiteral("Анна")});
        QCOMPARE(await(s->send(payload("k1"))), accepted);
        QCOMPARE(relay->sent.size(), handedOver);
        QCOMPARE(s->outbox().size(), 1); // packets stay until they expire
    }

    void failedStartLeavesRelayOff()
    {
        auto relay = std::make_shared<FakeRelay>();
        relay->failStart = true;
        auto s = service(relay);
        // The exception from start does not come out of setEnabled; it shows only as enabled()
        // being false, and send then refuses just as it does without a relay.
        await(s->setEnabled());
        QVERIFY(!s->enabled());
        QVERIFY(!await(s->send(payload("k1"))));
    }

    void outboxBoundsDuplicatesAndExpiry()
    {
        auto relay = std::make_shared<FakeRelay>();
        auto s = service(relay);
        const KilmPacket first = KilmPacket::directMessage(payload("first"), now);
        s->_enqueue(first);
        s->_enqueue(first);
        QCOMPARE(s->outbox().size(), 1);
        // These packets share one payload but have their own ids, and each takes a place, so equal
        // payloads are not duplicates. Together with first they make kOutboxLimit + 1, one too
        // many, and first is pushed out.
        for (int i = 0; i < KilmService::kOutboxLimit; ++i)
            s->_enqueue(KilmPacket::directMessage(payload("more"), now));
        QCOMPARE(s->outbox().size(), KilmService::kOutboxLimit);
        QVERIFY(s->outbox().first().id != first.id); // the oldest went first

        // An hour before expiry one fresh packet joins; at expiry only that one remains and
        // the expired ones are never handed over.
        now = Timestamp::fromMicros(kStart.micros() + 71 * kHour);
        // Made at hour 71, so it lives until hour 143, while the packets made at kStart all expire
        // exactly at hour 72.
        const KilmPacket late = KilmPacket::directMessage(payload("late"), now);
        s->_enqueue(late);
        now = Timestamp::fromMicros(kStart.micros() + 72 * kHour);
        // Enabling hands over what is waiting. The late packet is still in the outbox afterwards,
        // since a hand-over does not remove it.
        await(s->setEnabled());
        QCOMPARE(relay->sent.size(), 1);
        QVERIFY(relay->sent.first().contains(late.id));
        QCOMPARE(s->outbox().size(), 1);
    }

    void outboxSurvivesRestart()
    {
        auto prefs = std::make_shared<MemoryPreferences>();
        auto relay = std::make_shared<FakeRelay>();
        relay->peers = 0;
        QString id;
        {
            // The inner scope destroys this service before the next one is built, so the packet
            // can only come back through prefs.
            auto s = service(relay, prefs);
            await(s->setEnabled());
            QVERIFY(await(s->send(payload("k7"))));
            id = s->outbox().first().id;
        }
        // A damaged entry beside the good one is dropped on load.
        QString stored = prefs->texts.value(QStringLiteral("kilm.outbox.v2"));
        // Position 1 is just after the opening bracket, which gives [{"id":5},{...}]. The text
        // stays a valid array, so the damage is confined to one entry with a numeric id and no
        // other fields.
        stored.insert(1, QStringLiteral(R"({"id":5},)"));
        prefs->texts.insert(QStringLiteral("kilm.outbox.v2"), stored);
        // Neither initialize nor setEnabled is called: with the preferences attached, the stored
        // packets show even while the relay is off.
        auto restarted = service(relay, prefs);
        QCOMPARE(restarted->outbox().size(), 1);
        QCOMPARE(restarted->outbox().first().id, id);
        QCOMPARE(restarted->outbox().first().payload["clientId"].get<std::string>(), std::string("k7"));
    }

    // Whatever its place in the stored list, an expired packet is not loaded (the last one
    // stayed once, as nothing came after it to clear it out).
    void expiredPacketsAreNotLoaded_data()
    {
        QTest::addColumn<int>("expiredAt");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("last") << 2;
    }

    void expiredPacketsAreNotLoaded()
    {
        QFETCH(int, expiredAt);
        const char *clientIds[] = {"k0", "k1", "k2"};
        Json list = Json::array();
        for (int i = 0; i < 3; ++i) {
            KilmPacket packet = KilmPacket::directMessage(payload(clientIds[i]), kStart);
            // This one expired at 08:30 while the clock stands at 09:30; the other two keep their
            // 72 hours.
            if (i == expiredAt)
                packet.expiresAt = Timestamp::fromMicros(kStart.micros() - kHour);
            list.push_back(packet.toJson());
        }
        auto prefs = std::make_shared<MemoryPreferences>();
        // Written straight into the store, under the key the service uses, so the expired packet
        // gets there without passing through _enqueue.
        prefs->texts.insert(QStringLiteral("kilm.outbox.v2"), QString::fromUtf8(dumpJson(list)));
        auto restarted = service(std::make_shared<FakeRelay>(), prefs);
        QCOMPARE(restarted->outbox().size(), 2);
        for (const KilmPacket &packet : restarted->outbox())
            QVERIFY(!packet.expired(now));
    }
};

QTEST_GUILESS_MAIN(TestKilm)
#include "test_kilm.moc"
