// The realtime channel through a misbehaving local server: sockets dropped and refused, the
// server restarted. The channel comes back on its back-off steps, the steps start over once
// it is ready again, and what was missed meanwhile is loaded.

#include "fault_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace kestalunid;
using namespace kestalunid::testing;

class TestRealtimeFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;
    FaultClient anna;
    FaultClient boris;
    QString chatId;

    QStringList textsFromBoris() const
    {
        QStringList texts;
        for (const ChatMessage &message : anna.state->messages().value(chatId))
            if (message.senderId == boris.state->currentUserId())
                texts.append(message.text);
        return texts;
    }

    static QList<qint64> delays(const QSignalSpy &spy)
    {
        QList<qint64> out;
        for (const QList<QVariant> &call : spy)
            out.append(call.at(0).toLongLong());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        QVERIFY(harness->start());
        anna = registeredClient(*harness, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = registeredClient(*harness, QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        chatId = await(boris.state->createDirectChat(anna.state->currentUserId())).id;
        await(anna.state->initializeMessenger());
        QTRY_VERIFY(anna.state->realtimeReady());
        await(anna.state->loadMessages(chatId));
    }

    void cleanup()
    {
        if (anna.state)
            await(anna.state->_disconnectRealtime());
        anna = {};
        boris = {};
        harness.reset();
    }

    void refusedSocketsBackOffThenResynchronise_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("503 to the upgrade") << "status";
        QTest::newRow("connection dropped") << "drop";
    }

    void refusedSocketsBackOffThenResynchronise()
    {
        QFETCH(QString, refusal);
        QSignalSpy scheduled(anna.state.get(), &AppState::realtimeReconnectScheduled);
        harness->hook("POST", "faults", faultBody(refusal.toLatin1().constData(), "GET", "/api/v1/realtime", -1));
        harness->hook("POST", "drop-realtime");
        QTRY_VERIFY(!anna.state->realtimeReady());

        // Messages sent while the channel is down reach the client only by the resync.
        for (const char *text : {"Пока тебя не было 1", "Пока тебя не было 2", "Пока тебя не было 3"})
            await(boris.state->sendText(chatId, QString::fromUtf8(text)));

        // Refused until the fifth wait has begun; the attempt after it gets through.
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.size(), qsizetype(5), 10000);
        harness->hook("DELETE", "faults");
        QTRY_VERIFY_WITH_TIMEOUT(anna.state->realtimeReady(), 15000);
        QCOMPARE(delays(scheduled), (QList<qint64>{100, 200, 400, 800, 1600}));
        QTRY_COMPARE(textsFromBoris(),
                     (QStringList{QStringLiteral("Пока тебя не было 1"), QStringLiteral("Пока тебя не было 2"),
                                  QStringLiteral("Пока тебя не было 3")}));

        // Ready again: the next loss starts from the first step, and live events flow.
        scheduled.clear();
        harness->hook("POST", "drop-realtime");
        QTRY_VERIFY(!anna.state->realtimeReady());
        QTRY_VERIFY(anna.state->realtimeReady());
        QCOMPARE(delays(scheduled), QList<qint64>{100});
        await(boris.state->sendText(chatId, QStringLiteral("Снова на связи")));
        QTRY_COMPARE(textsFromBoris().size(), qsizetype(4));
        QCOMPARE(textsFromBoris().last(), QStringLiteral("Снова на связи"));
    }

    // A burst of arriving messages reloads the chat list a few times, not once per message:
    // reloads follow one another at most every 500 ms however fast the events come, the last
    // one comes after the last message, and every message of the burst lands once.
    void burstOfMessagesCoalescesChatListReloads()
    {
        await(boris.state->_disconnectRealtime()); // every chat-list load counted is then Anna's
        harness->hook("DELETE", "requests");
        QElapsedTimer sinceBurst;
        sinceBurst.start();
        Json burst = Json::object();
        burst["chatId"] = chatId.toStdString();
        burst["senderId"] = boris.state->currentUserId().toStdString();
        burst["count"] = 300;
        burst["text"] = "Поток";
        QCOMPARE(harness->hook("POST", "message-burst", burst).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(textsFromBoris().size(), qsizetype(300), 20000);
        const auto previewInList = [&] {
            for (const ChatModel &chat : anna.state->chats())
                if (chat.id == chatId && chat.lastMessage)
                    return chat.lastMessage->text;
            return QString();
        };
        QTRY_COMPARE(previewInList(), QStringLiteral("Поток 300"));
        QTest::qWait(600); // a follow-up still pending would start now
        const qint64 elapsed = sinceBurst.elapsed();
        int reloads = 0;
        for (const Json &r : harness->hook("GET", "requests").body)
            reloads += r.value("path", "") == "/api/v1/chats?archived=false&limit=100";
        // One at the first message, then at most one per 500 ms; one more may have been asked
        // for before the record was cleared.
        const qint64 bound = 2 + elapsed / 500;
        QVERIFY2(reloads >= 1 && reloads <= bound,
                 qPrintable(QStringLiteral("%1 reloads in %2 ms").arg(reloads).arg(elapsed)));
        const QStringList texts = textsFromBoris();
        QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()).size(), qsizetype(300));
    }

    // The server goes away and returns on the same port: the client reconnects by itself,
    // loads what it missed and shows nothing twice.
    void serverRestartReconnectsAndLoadsTheGap()
    {
        await(boris.state->sendText(chatId, QStringLiteral("До перезапуска")));
        QTRY_COMPARE(textsFromBoris().size(), qsizetype(1));
        harness->stop();
        QTRY_VERIFY(!anna.state->realtimeReady());
        QVERIFY(harness->restart());
        await(boris.state->sendText(chatId, QStringLiteral("После перезапуска")));
        QTRY_VERIFY_WITH_TIMEOUT(anna.state->realtimeReady(), 15000);
        QTRY_COMPARE(textsFromBoris(), (QStringList{QStringLiteral("До перезапуска"), QStringLiteral("После перезапуска")}));
        QTest::qWait(300); // a late echo or reload would show a second copy now
        QCOMPARE(textsFromBoris().size(), qsizetype(2));
    }
};

QTEST_GUILESS_MAIN(TestRealtimeFaults)
#include "test_realtime_faults.moc"
