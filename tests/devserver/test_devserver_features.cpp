// Uploads and downloads, calls and their signals, the demo bot, and the test hooks.

#include "devserver_harness.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace kestalunid::testing;

namespace {
// These tests speak to the server directly over HTTP and realtime sockets, without the client
// core, and check statuses, bodies and events. Each test starts with a new server and two
// registered users, whose tokens and ids the calls reuse. Sockets are opened before the action
// whose event they should catch. The upload body is assembled by hand, which lets a test choose
// the file name freely; its boundary must equal the one in the request's content type.
QByteArray multipart(const QByteArray &boundary, const QByteArray &fileName, const QByteArray &type, const QByteArray &data)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\nContent-Type: " + type
        + "\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
}
} // namespace

class TestDevServerFeatures : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;
    // Both sign-ins are replaced in init, because their tokens and ids belong to the server of the
    // current test.
    SignedIn anna;
    SignedIn boris;

    // The boundary appears in the body and in the header and has to be the same in both. The
    // declared type is image/png whatever the data is, and an empty token stands for a request
    // without sign-in.
    Reply upload(const QByteArray &name, const QByteArray &data, const QString &token)
    {
        return harness->callRaw("POST", "/uploads", multipart("XyZ", name, "image/png", data), token,
                                "multipart/form-data; boundary=XyZ");
    }

private Q_SLOTS:
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        QVERIFY(harness->start());
        anna = harness->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = harness->signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
    }
    void cleanup() { harness.reset(); }

    void uploadsAreKeptAndNeedTheToken()
    {
        // Since 7 is odd, i * 7 + 3 runs through all 256 byte values before it repeats: 3, 10, 17
        // and so on. The data thus holds zeros, carriage returns and line feeds, which a careless
        // multipart parser could cut or alter.
        QByteArray data(300000, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + 3);
        // The sent name contains a path, and only its last part may survive, with the Cyrillic
        // letters intact.
        const Reply stored = upload("../../etc/кот.png", data, anna.accessToken);
        QCOMPARE(stored.status, 201);
        QCOMPARE(text(stored.body, "name"), QStringLiteral("кот.png"));
        QCOMPARE(text(stored.body, "mimeType"), QStringLiteral("image/png"));
        QCOMPARE(stored.body["size"].get<int>(), data.size());
        const QString url = text(stored.body, "url");
        QVERIFY(url.startsWith(harness->apiBase() + "/uploads/"));
        // The server returns a full address, while callRaw expects a path below the API base, so
        // the base is cut off and "/uploads/" plus the stored name remains.
        const QString path = url.mid(harness->apiBase().size());
        // Boris didn't upload the file, yet his token is enough: a download needs a signed-in
        // user, not the owner.
        const Reply downloaded = harness->callRaw("GET", path, {}, boris.accessToken);
        QCOMPARE(downloaded.status, 200);
        QVERIFY(downloaded.raw == data);
        QCOMPARE(harness->callRaw("GET", path, {}, {}).status, 401);
        // The encoded slash would, once decoded, lead out of the uploads directory to the database
        // beside it. The answer must be the same as for an unknown file.
        QCOMPARE(harness->callRaw("GET", "/uploads/..%2Fdevserver.sqlite", {}, boris.accessToken).status, 404);
        QCOMPARE(upload("a.bin", "x", {}).status, 401);
        // The form is well formed, but its only part is called "other", so there is no file to
        // store.
        const Reply noFile = harness->callRaw("POST", "/uploads", "--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--XyZ--\r\n",
                                              anna.accessToken, "multipart/form-data; boundary=XyZ");
        QCOMPARE(noFile.status, 400);
    }

    void uploadsOverSixtyMebibytesAreRefused()
    {
        // The data is 62914561 bytes, one more than 60 MiB, so the file itself is over the limit
        // even without the multipart framing.
        const Reply tooBig = upload("big.bin", QByteArray(60 * 1024 * 1024 + 1, 'x'), anna.accessToken);
        QCOMPARE(tooBig.status, 413);
        QVERIFY(!tooBig.message().isEmpty());
    }

    void callsRingAnswerAndEnd()
    {
        const QString chatId = text(harness->call("POST", "/chats/direct", object({{"userId", boris.userId.toStdString()}}), anna.accessToken).body, "id");
        // Both sockets are open before the call starts, so neither side can miss an event.
        auto annaLive = harness->connectRealtime(anna.accessToken);
        auto borisLive = harness->connectRealtime(boris.accessToken);
        // An unknown kind is refused and must leave no call behind, or the valid start that
        // follows would meet a conflict.
        QCOMPARE(harness->call("POST", "/chats/" + chatId + "/calls", object({{"kind", "hologram"}}), anna.accessToken).status, 400);
        const Reply started = harness->call("POST", "/chats/" + chatId + "/calls", object({{"kind", "video"}}), anna.accessToken);
        QCOMPARE(started.status, 200);
        QCOMPARE(text(started.body, "status"), QStringLiteral("ringing"));
        const QString callId = text(started.body, "id");
        const Json ringing = borisLive->waitForType("call.started");
        QCOMPARE(text(ringing["call"], "id"), callId);
        QCOMPARE(ringing["call"]["participants"].size(), size_t(2));
        // A chat can have one running call: a second start is a conflict even from the other
        // member and while the first is still ringing.
        QCOMPARE(harness->call("POST", "/chats/" + chatId + "/calls", object({{"kind", "audio"}}), boris.accessToken).status, 409);

        const Reply answered = harness->call("POST", "/calls/" + callId + "/answer", nullptr, boris.accessToken);
        QCOMPARE(text(answered.body, "status"), QStringLiteral("active"));
        QVERIFY(answered.body["answeredAt"].is_string());
        // The caller learns of the answer from this event, since the HTTP reply goes to Boris.
        QCOMPARE(text(annaLive->waitForType("call.updated")["call"], "status"), QStringLiteral("active"));
        // Answering again (a call screen opened anew) hands back the call as it is.
        const Reply again = harness->call("POST", "/calls/" + callId + "/answer", nullptr, boris.accessToken);
        QCOMPARE(again.status, 200);
        // An unchanged time shows that the second answer didn't restart the call.
        QCOMPARE(text(again.body, "answeredAt"), text(answered.body, "answeredAt"));
        QCOMPARE(text(again.body, "status"), QStringLiteral("active"));

        Json offer = object({{"type", "offer"}, {"sdp", "v=0"}});
        // The server adds the sender's id and passes the signal object on unchanged, as the
        // comparison below requires.
        annaLive->send(object({{"type", "call.signal"}, {"callId", callId.toStdString()}, {"targetUserId", boris.userId.toStdString()}, {"signal", offer}}));
        const Json signal = borisLive->waitForType("call.signal");
        QCOMPARE(text(signal, "fromUserId"), anna.userId);
        QVERIFY(signal["signal"] == offer);
        // A stranger's signal for the call goes nowhere.
        const SignedIn mallory = harness->signIn(QStringLiteral("m@example.ru"), QStringLiteral("mallory"));
        auto malloryLive = harness->connectRealtime(mallory.accessToken);
        malloryLive->send(object({{"type", "call.signal"}, {"callId", callId.toStdString()}, {"targetUserId", boris.userId.toStdString()}, {"signal", offer}}));
        // To someone outside the call it looks as if it didn't exist: the answer is 404 and not a
        // refusal that would confirm the id.
        QCOMPARE(harness->call("POST", "/calls/" + callId + "/answer", nullptr, mallory.accessToken).status, 404);

        const Reply ended = harness->call("POST", "/calls/" + callId + "/end", nullptr, boris.accessToken);
        QCOMPARE(text(ended.body, "status"), QStringLiteral("ended"));
        QVERIFY(ended.body["endedAt"].is_string());
        // Anna's signal was taken from the socket earlier, so one found now would be Mallory's.
        // The 300 ms limit bounds the wait, as success here means that nothing arrives.
        QVERIFY(borisLive->waitFor([](const Json &f) { return f.value("type", "") == "call.signal"; }, 300).is_null());
        const Reply list = harness->call("GET", "/calls?limit=100", nullptr, anna.accessToken);
        // The refused starts left no entries, so the list holds just the one call.
        QCOMPARE(list.body.size(), size_t(1));
        // Answering twice is fine while the call is active, but after its end the same request is
        // a conflict.
        QCOMPARE(harness->call("POST", "/calls/" + callId + "/answer", nullptr, boris.accessToken).status, 409);
        const Reply ice = harness->call("GET", "/calls/ice", nullptr, anna.accessToken);
        QVERIFY(ice.body["iceServers"].is_array());
    }

    void declinedAndCancelledCalls_data()
    {
        // The result depends on who ends a ringing call: a refusal by the callee gives "declined",
        // and the caller giving up gives "missed". Qt Test runs init for each row, so the second
        // row doesn't meet the first one's call.
        QTest::addColumn<bool>("calleeDeclines");
        QTest::addColumn<QString>("status");
        QTest::newRow("callee declines") << true << "declined";
        QTest::newRow("caller gives up") << false << "missed";
    }
    void declinedAndCancelledCalls()
    {
        QFETCH(bool, calleeDeclines);
        QFETCH(QString, status);
        const QString chatId = text(harness->call("POST", "/chats/direct", object({{"userId", boris.userId.toStdString()}}), anna.accessToken).body, "id");
        const QString callId = text(harness->call("POST", "/chats/" + chatId + "/calls", object({{"kind", "audio"}}), anna.accessToken).body, "id");
        const Reply after = calleeDeclines ? harness->call("POST", "/calls/" + callId + "/decline", nullptr, boris.accessToken)
                                           : harness->call("POST", "/calls/" + callId + "/end", nullptr, anna.accessToken);
        QCOMPARE(text(after.body, "status"), status);
    }

    void demoBotAnswersWithButtons()
    {
        // The bot's account exists on a new server without registration and is addressed by its
        // fixed id.
        const Reply chat = harness->call("POST", "/chats/direct", object({{"userId", "u_demo_bot"}}), anna.accessToken);
        const QString chatId = text(chat.body, "id");
        QVERIFY(chat.body["peer"]["isBot"].get<bool>());
        auto live = harness->connectRealtime(anna.accessToken);
        harness->call("POST", "/chats/" + chatId + "/messages", object({{"clientId", "b-1"}, {"type", "text"}, {"text", "Привет"}}), anna.accessToken);
        // Anna's socket may also report her own message as created, so the condition checks the
        // sender as well as the type.
        const Json reply = live->waitFor([](const Json &f) {
            return f.value("type", "") == "message.created" && f["message"].value("senderId", "") == "u_demo_bot";
        });
        QVERIFY(reply.is_object());
        const Json &keyboard = reply["message"]["replyMarkup"]["inlineKeyboard"];
        // This has to hold before the first button of the first row is read, because indexing an
        // empty constant array is undefined.
        QVERIFY(keyboard.is_array() && !keyboard.empty());
        const std::string data = keyboard[0][0]["callbackData"].get<std::string>();
        const QString botMessage = text(reply["message"], "id");
        // The button's data goes back exactly as received. The HTTP reply only confirms the press,
        // and the bot's answer comes over the socket.
        QCOMPARE(harness->call("POST", "/messages/" + botMessage + "/callback", object({{"data", data}}), anna.accessToken).status, 200);
        const Json answer = live->waitForType("bot.callback_answer");
        QCOMPARE(text(answer, "chatId"), chatId);
        QVERIFY(!text(answer, "text").isEmpty());
        QVERIFY(answer["showAlert"].is_boolean());
        // The data must be a string, so a number is refused.
        QCOMPARE(harness->call("POST", "/messages/" + botMessage + "/callback", object({{"data", 5}}), anna.accessToken).status, 400);
    }

    void forwardCopiesIntoEveryTarget()
    {
        const QString direct = text(harness->call("POST", "/chats/direct", object({{"userId", boris.userId.toStdString()}}), anna.accessToken).body, "id");
        const QString group = text(harness->call("POST", "/chats/groups", object({{"title", "Группа"}, {"memberIds", Json::array()}}), anna.accessToken).body, "id");
        // Boris writes the original and Anna forwards it, so the sender of the copy shows whether
        // the server names the forwarder or the first author.
        const Reply original = harness->call("POST", "/chats/" + direct + "/messages", object({{"clientId", "f-1"}, {"type", "text"}, {"text", "Новость"}}), boris.accessToken);
        // Each target carries its own client id, because the copy is a new message in that chat.
        const Json targets = Json::array({object({{"chatId", group.toStdString()}, {"clientId", "t-1"}})});
        const Reply forwarded = harness->call("POST", "/messages/" + text(original.body, "id") + "/forward", object({{"targets", targets}}), anna.accessToken);
        QCOMPARE(forwarded.status, 200);
        const Reply page = harness->call("GET", "/chats/" + group + "/messages", nullptr, anna.accessToken);
        QCOMPARE(page.body["items"].size(), size_t(1));
        QCOMPARE(text(page.body["items"][0], "forwardedFromId"), text(original.body, "id"));
        QCOMPARE(text(page.body["items"][0], "senderId"), anna.userId);
        const Json foreign = Json::array({object({{"chatId", "g_elsewhere"}, {"clientId", "t-2"}})});
        // A chat that Anna can't reach gives 404, as an unknown one would.
        QCOMPARE(harness->call("POST", "/messages/" + text(original.body, "id") + "/forward", object({{"targets", foreign}}), anna.accessToken).status, 404);
    }

    void hooksInjectFaultsAndRecord()
    {
        // The sign-ins from init are removed from the log, so that its first entry below is the
        // first request made here.
        harness->hook("DELETE", "requests");
        // Without "times" the fault applies once: the first request gets 502 and the second a
        // normal 200.
        QCOMPARE(harness->hook("POST", "faults", object({{"method", "GET"}, {"path", "/api/v1/users/me"}, {"kind", "status"}, {"status", 502}})).status, 200);
        QCOMPARE(harness->call("GET", "/users/me", nullptr, anna.accessToken).status, 502);
        QCOMPARE(harness->call("GET", "/users/me", nullptr, anna.accessToken).status, 200);
        // Dropped until cleared: the client library resends once on a reused connection.
        harness->hook("POST", "faults", object({{"method", "GET"}, {"path", "/api/v1/chats"}, {"kind", "drop"}, {"times", -1}}));
        // Status 0 stands for a request that ended without any HTTP response.
        QCOMPARE(harness->call("GET", "/chats", nullptr, anna.accessToken).status, 0);
        harness->hook("DELETE", "faults");
        QCOMPARE(harness->call("GET", "/chats", nullptr, anna.accessToken).status, 200);
        harness->hook("POST", "faults", object({{"method", "GET"}, {"path", "/api/v1/contacts"}, {"kind", "delay"}, {"delayMs", 50}}));
        QCOMPARE(harness->call("GET", "/contacts", nullptr, anna.accessToken).status, 200);
        // A hang sends the head and part of the body, then nothing more.
        harness->hook("POST", "faults", object({{"method", "GET"}, {"path", "/api/v1/blocks"}, {"kind", "hang"}}));
        // The test uses its own network manager because it has to look at a reply that is still
        // unfinished.
        QNetworkAccessManager http;
        QNetworkRequest hanging(QUrl(harness->apiBase() + "/blocks"));
        hanging.setRawHeader("Authorization", "Bearer " + anna.accessToken.toLatin1());
        QNetworkReply *reply = http.get(hanging);
        bool headArrived = false;
        // The handler writes to a local variable by reference, so the reply must be deleted before
        // this function returns.
        connect(reply, &QNetworkReply::metaDataChanged, this, [&] { headArrived = true; });
        QTRY_VERIFY_WITH_TIMEOUT(headArrived, 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The extra wait gives a late end of the body time to show up; the reply must still be
        // open after it.
        QTest::qWait(300);
        QVERIFY(!reply->isFinished());
        reply->abort();
        delete reply;
        const Reply recorded = harness->hook("GET", "requests");
        QVERIFY(recorded.body.size() >= 5);
        // The fault was set after the log was cleared and before this request, yet the request
        // comes first, so that hook call isn't logged.
        QCOMPARE(text(recorded.body[0], "path"), QStringLiteral("/api/v1/users/me"));
        QVERIFY(recorded.body[0]["authorized"].get<bool>());
        // The log says whether a request was authorized but must not contain the token itself.
        QVERIFY(!QByteArray::fromStdString(recorded.body.dump()).contains(anna.accessToken.toLatin1()));
        // An unknown kind is refused, so a misspelt fault in a test shows up as an error instead
        // of having no effect.
        QCOMPARE(harness->hook("POST", "faults", object({{"method", "GET"}, {"path", "/x"}, {"kind", "melt"}})).status, 400);
    }
};

QTEST_GUILESS_MAIN(TestDevServerFeatures)
#include "test_devserver_features.moc"
