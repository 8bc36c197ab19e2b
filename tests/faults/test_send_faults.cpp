// Sending through a misbehaving local server: error answers, answers that stop after their
// head, dropped connections, a storm of expired tokens and a restart in the middle of a burst.
// Whatever happens, every typed message ends either confirmed or shown as failed, a retry
// delivers it, and neither the server nor the client ever holds two copies of one message.

#include "fault_fixture.h"

#include <QTimer>

using namespace kestalunid;
using namespace kestalunid::testing;

class TestSendFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;
    FaultClient anna;
    FaultClient boris;
    QString chatId;

    QString sendPath() const { return QStringLiteral("/api/v1/chats/") + chatId + QStringLiteral("/messages"); }
    QString token() const { return anna.state->accessToken().value_or(QString()); }

    std::vector<QCoro::Task<void>> sendBurst(AppState &state, int count, const QString &prefix)
    {
        std::vector<QCoro::Task<void>> sends;
        for (int i = 0; i < count; ++i)
            sends.push_back(state.sendText(chatId, prefix + QString::number(i + 1)));
        return sends;
    }

    int requestCount(const char *path)
    {
        int count = 0;
        for (const Json &r : harness->hook("GET", "requests").body)
            count += r.value("path", "") == path;
        return count;
    }

    // Every message of the user appears once on the client, confirmed by the server, and
    // once on the server; `expected` is how many the user typed.
    void verifyDeliveredOnce(const AppState &state, int expected)
    {
        const auto client = clientCopies(state, chatId);
        QCOMPARE(client.size(), expected);
        for (auto it = client.cbegin(); it != client.cend(); ++it) {
            QVERIFY2(it->size() == 1, qPrintable(QStringLiteral("client shows %1 copies of %2").arg(it->size()).arg(it.key())));
            QCOMPARE(it->first().delivery, DeliveryState::Sent);
            QVERIFY2(!it->first().id.startsWith(QLatin1String("local:")), qPrintable(it->first().id));
        }
        const auto server = serverCopies(*harness, chatId, state.accessToken().value_or(QString()));
        QCOMPARE(server.keys(), client.keys());
        for (auto it = server.cbegin(); it != server.cend(); ++it)
            QVERIFY2(*it == 1, qPrintable(QStringLiteral("server holds %1 copies of %2").arg(*it).arg(it.key())));
    }

    // No message of the user is left "sending"; each one is either confirmed with a server id
    // or failed, and one the server has confirmed (by its answer or its realtime echo) never
    // shows failed.
    void verifySettled(const AppState &state)
    {
        for (const QList<ChatMessage> &copies : clientCopies(state, chatId)) {
            QCOMPARE(copies.size(), 1);
            const ChatMessage &message = copies.first();
            QVERIFY2(message.delivery != DeliveryState::Sending, qPrintable(message.clientId));
            QVERIFY2(message.id.startsWith(QLatin1String("local:")) == (message.delivery == DeliveryState::Failed),
                     qPrintable(message.id + QLatin1Char(' ') + deliveryStateName(message.delivery)));
        }
    }

    void retryFailed(AppState &state)
    {
        std::vector<QCoro::Task<void>> retries;
        for (const ChatMessage &message : failedMessages(state, chatId))
            retries.push_back(state.retryMessage(message));
        const QStringList outcomes = settleAll(std::move(retries));
        for (const QString &outcome : outcomes)
            QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    }

private Q_SLOTS:
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        QVERIFY(harness->start());
        anna = registeredClient(*harness, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = registeredClient(*harness, QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        chatId = await(anna.state->createDirectChat(boris.state->currentUserId())).id;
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

    void faultyAnswersFailAndRetryDeliversOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("afterWork");
        QTest::addColumn<int>("status");
        QTest::newRow("500 answer") << "status" << false << 500;
        QTest::newRow("503 answer") << "status" << false << 503;
        QTest::newRow("hang after the head, nothing stored") << "hang" << false << 0;
        QTest::newRow("hang after the head, message stored") << "hang" << true << 0;
        QTest::newRow("socket dropped, nothing stored") << "drop" << false << 0;
        QTest::newRow("socket dropped, message stored") << "drop" << true << 0;
    }

    void faultyAnswersFailAndRetryDeliversOnce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, afterWork);
        QFETCH(int, status);
        QCOMPARE(harness->hook("POST", "faults", faultBody(kind.toLatin1().constData(), "POST", sendPath(), -1, afterWork,
                                                          status ? status : 503)).status, 200);
        const QStringList outcomes = settleAll(sendBurst(*anna.state, 3, QStringLiteral("Попытка ")));
        QCOMPARE(outcomes.size(), 3);
        verifySettled(*anna.state);
        const qsizetype refused = std::count_if(outcomes.cbegin(), outcomes.cend(), [](const QString &o) { return !o.isEmpty(); });
        QCOMPARE(failedMessages(*anna.state, chatId).size(), refused);
        if (!afterWork) { // nothing reached the server: every send fails and says so
            QCOMPARE(refused, qsizetype(3));
            QVERIFY(!anna.state->lastErrorText().isEmpty());
        }

        harness->hook("DELETE", "faults");
        retryFailed(*anna.state);
        verifyDeliveredOnce(*anna.state, 3);
        QVERIFY(failedMessages(*anna.state, chatId).isEmpty());
    }

    // The program ends with failed messages; the next start shows them as failed from the
    // offline copy, and retrying there delivers them once.
    void failedMessagesSurviveARestart()
    {
        harness->hook("POST", "faults", faultBody("status", "POST", sendPath(), -1, false, 500));
        settleAll(sendBurst(*anna.state, 2, QStringLiteral("До перезапуска ")));
        await(anna.state->saveDraft(chatId, QStringLiteral("недописанное")));
        harness->hook("DELETE", "faults");
        await(anna.state->_disconnectRealtime());
        auto store = anna.store;
        auto prefs = anna.prefs;
        anna.state.reset();

        anna = clientOn(*harness, store, prefs);
        await(anna.state->initialize());
        await(anna.state->initializeMessenger());
        QCOMPARE(anna.state->draft(chatId), QStringLiteral("недописанное"));
        const QList<ChatMessage> failed = failedMessages(*anna.state, chatId);
        QCOMPARE(failed.size(), qsizetype(2));
        retryFailed(*anna.state);
        verifyDeliveredOnce(*anna.state, 2);
    }

    // Every request of a burst meets an expired access token: one renewal serves them all,
    // uploads included, and every message arrives.
    void expiredTokenStormRenewsOnce()
    {
        harness->hook("DELETE", "requests");
        Json anyone = Json::object();
        anyone["email"] = "anna@example.ru";
        harness->hook("POST", "expire-access", anyone);
        std::vector<QCoro::Task<void>> work = sendBurst(*anna.state, 8, QStringLiteral("Буря "));
        QList<MessageAttachment> uploaded;
        auto upload = [&](QByteArray bytes) -> QCoro::Task<void> {
            uploaded.append(co_await anna.state->uploadAttachment(std::move(bytes), QStringLiteral("text/plain"),
                                                                  QStringLiteral("заметка.txt")));
        };
        work.push_back(upload(QByteArray("первая заметка")));
        work.push_back(upload(QByteArray("вторая заметка")));
        const QStringList outcomes = settleAll(std::move(work));
        for (const QString &outcome : outcomes)
            QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
        QCOMPARE(uploaded.size(), 2);
        QCOMPARE(requestCount("/api/v1/auth/refresh"), 1);
        verifyDeliveredOnce(*anna.state, 8);
    }

    // The server refuses the token again after renewing it: the sends fail, the session is
    // kept, and once the server accepts the token the retries go through.
    void repeated401sFailWithoutLosingTheSession()
    {
        harness->hook("DELETE", "requests");
        harness->hook("POST", "faults", faultBody("status", "POST", sendPath(), 6, false, 401));
        const QStringList outcomes = settleAll(sendBurst(*anna.state, 3, QStringLiteral("Отказ ")));
        for (const QString &outcome : outcomes)
            QVERIFY(!outcome.isEmpty());
        QCOMPARE(failedMessages(*anna.state, chatId).size(), qsizetype(3));
        QVERIFY(anna.state->signedIn());
        QVERIFY(requestCount("/api/v1/auth/refresh") <= 3);
        retryFailed(*anna.state);
        verifyDeliveredOnce(*anna.state, 3);
    }

    // A chat id (it comes from the server or another user) never leaves its path segment:
    // a page load or search for "x/../../users/me" asks for that chat, not for another route.
    void hostileChatIdsStayInTheirPathSegment()
    {
        harness->hook("DELETE", "requests");
        const QString hostile = QStringLiteral("x/../../users/me?y=");
        QVERIFY(!failureOf(anna.state->loadMessages(hostile)).isEmpty());
        QVERIFY(!failureOf(anna.state->searchMessages(hostile, QStringLiteral("поиск"))).isEmpty());
        QStringList paths;
        for (const Json &r : harness->hook("GET", "requests").body)
            paths << QString::fromStdString(r.value("path", std::string()));
        QCOMPARE(paths.size(), 2);
        for (const QString &path : paths) {
            QVERIFY2(path.startsWith(QLatin1String("/api/v1/chats/x%2F..%2F..%2Fusers%2Fme%3Fy%3D/messages")), qPrintable(path));
        }
    }

    // The server goes down and comes back while a burst is on its way.
    void serverRestartDuringABurst()
    {
        // Stopped as soon as the server has confirmed the first few, started again shortly after.
        int confirmedAtRestart = -1;
        QTimer watch;
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&] {
            const auto copies = clientCopies(*anna.state, chatId);
            const int confirmed = int(std::count_if(copies.cbegin(), copies.cend(), [](const QList<ChatMessage> &c) {
                return c.first().delivery == DeliveryState::Sent;
            }));
            if (confirmed >= 3) {
                watch.stop();
                confirmedAtRestart = confirmed;
                harness->stop(); // down for a moment, as a killed server is
                QTimer::singleShot(400, this, [this] { QVERIFY(harness->restart()); });
            }
        });
        watch.start();
        std::vector<QCoro::Task<void>> sends = sendBurst(*anna.state, 20, QStringLiteral("Поток "));
        const QStringList outcomes = settleAll(std::move(sends));
        QCOMPARE(outcomes.size(), 20);
        QVERIFY2(confirmedAtRestart >= 3 && confirmedAtRestart < 20, "the restart came after the burst");
        verifySettled(*anna.state);
        const qsizetype refused = std::count_if(outcomes.cbegin(), outcomes.cend(), [](const QString &o) { return !o.isEmpty(); });
        QCOMPARE(failedMessages(*anna.state, chatId).size(), refused);
        qInfo("%lld of 20 sends failed across the restart", static_cast<long long>(refused));

        QTRY_VERIFY_WITH_TIMEOUT(anna.state->realtimeReady(), 10000);
        QVERIFY(refused > 0);
        retryFailed(*anna.state);
        verifyDeliveredOnce(*anna.state, 20);
    }
};

QTEST_GUILESS_MAIN(TestSendFaults)
#include "test_send_faults.moc"
