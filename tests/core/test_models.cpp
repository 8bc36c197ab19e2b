// Records: reading, writing (exact key order), defaults, failures and times.

#include "base/models/models.h"

#include <QTest>

using namespace kestalunid;

namespace {

// Reads small JSON records into the model types and checks the fields, the defaults, the errors
// and the JSON written back. Most cases parse a literal, build a record with fromJson() and
// compare members; the writing cases then pass toJson() through keysOf() to pin the key order, and
// several read the result again to prove that nothing is lost. Timestamps are tested on their own
// first, because messages, chats and calls all carry them. Table-driven slots take their rows from
// the matching _data slot, with a special text standing for "rejected" or "absent" where a row
// needs it.
Json parse(const char *text)
{
    return Json::parse(text);
}

// Holds no optional key, so each default seen in a message built from it comes from the reader.
// Adding a key here would weaken messageDefaults() and the copy tests.
const char *kMessage = R"({
  "id": "m1", "chatId": "c1", "senderId": "u2", "createdAt": "2024-05-01T09:30:00Z"
})";

// Joins the names in iteration order, so one comparison covers both which keys are present and
// their order. Keys whose value is null are listed too.
QString keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys.join(QLatin1Char(','));
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timestampParsing_data()
    {
        // Expected texts are in UTC, with three fraction digits when the time is whole
        // milliseconds and six otherwise.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // empty: rejected
        QTest::newRow("utc") << "2024-05-01T09:30:00Z" << "2024-05-01T09:30:00.000Z";
        QTest::newRow("millis") << "2024-05-01T09:30:00.120Z" << "2024-05-01T09:30:00.120Z";
        QTest::newRow("micros") << "2024-05-01T09:30:00.123456Z" << "2024-05-01T09:30:00.123456Z";
        // The seventh digit is dropped, not rounded: .1234569 stays .123456 instead of becoming
        // .123457.
        QTest::newRow("nanos are cut") << "2024-05-01T09:30:00.1234569Z" << "2024-05-01T09:30:00.123456Z";
        // Fraction digits count from the left, so .5 is 500 milliseconds and not 5.
        QTest::newRow("short fraction") << "2024-05-01T09:30:00.5Z" << "2024-05-01T09:30:00.500Z";
        QTest::newRow("offset") << "2024-05-01T12:30:00+03:00" << "2024-05-01T09:30:00.000Z";
        // A negative offset is added to reach UTC: 04:00 + 5:30 = 09:30, and the single
        // microsecond survives the shift.
        QTest::newRow("negative offset") << "2024-05-01T04:00:00.000001-05:30" << "2024-05-01T09:30:00.000001Z";
        // One microsecond before the epoch is a negative count, where division that rounds toward
        // zero would land in the wrong second.
        QTest::newRow("before epoch") << "1969-12-31T23:59:59.999999Z" << "1969-12-31T23:59:59.999999Z";
        QTest::newRow("no seconds") << "2024-05-01T09:30Z" << "2024-05-01T09:30:00.000Z";
        // 2024 is a leap year, but February still ends on the 29th; the date is refused, not
        // rolled over into March.
        QTest::newRow("bad day") << "2024-02-30T09:30:00Z" << "";
        QTest::newRow("not a time") << "yesterday" << "";
        QTest::newRow("bad offset") << "2024-05-01T09:30:00+25:00" << "";
        // The written form has four digits of year: an instant past either end in UTC could
        // never be read back from the offline cache or the relay outbox.
        QTest::newRow("last instant") << "9999-12-31T23:59:59.999999Z" << "9999-12-31T23:59:59.999999Z";
        // The local text has a four-digit year, but adding the minute gives 10000-01-01T00:00:59
        // in UTC.
        QTest::newRow("after year 9999 in UTC") << "9999-12-31T23:59:59-00:01" << "";
        QTest::newRow("first instant") << "0001-01-01T00:00:00Z" << "0001-01-01T00:00:00.000Z";
        // Taking 23:59 away from the first midnight of year 1 lands on the last day of the year
        // before it.
        QTest::newRow("before year 1 in UTC") << "0001-01-01T00:00:00+23:59" << "";
    }
    void timestampParsing()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const auto parsed = Timestamp::parse(input);
        // Rejected rows end here, since there is no value to dereference below.
        if (expected.isEmpty()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->toIsoString(), expected);
    }

    void timeWithoutZoneIsLocal()
    {
        const auto parsed = Timestamp::parse(QStringLiteral("2024-05-01T09:30:00"));
        QVERIFY(parsed);
        // The expected instant is worked out by Qt in the machine's own zone, so the test holds
        // wherever it runs.
        const QDateTime local(QDate(2024, 5, 1), QTime(9, 30), Qt::LocalTime);
        QCOMPARE(parsed->micros(), local.toMSecsSinceEpoch() * 1000);
        QCOMPARE(parsed->toLocalDateTime(), local);
    }

    void messageDefaults()
    {
        const ChatMessage m = ChatMessage::fromJson(parse(kMessage));
        // Without a clientId the message id takes its place.
        QCOMPARE(m.clientId, QStringLiteral("m1"));
        QCOMPARE(m.type, QStringLiteral("text"));
        QCOMPARE(m.text, QString());
        QCOMPARE(m.delivery, DeliveryState::Sent);
        // With no sender object, the user is built from senderId alone: the id is known, the name
        // stays empty.
        QCOMPARE(m.sender.id, QStringLiteral("u2"));
        QCOMPARE(m.sender.displayName, QString());
        QVERIFY(!m.sender.avatarUrl && !m.sender.online);
        QVERIFY(m.inlineKeyboard.isEmpty());
        // An empty keyboard leaves the key out entirely, unlike unset times such as deletedAt,
        // which are written as null.
        QVERIFY(!m.toJson().contains("replyMarkup"));
    }

    void messageNullSenderGetsPlaceholder()
    {
        Json j = parse(kMessage);
        j["sender"] = nullptr;
        QCOMPARE(ChatMessage::fromJson(j).sender, PublicUser::placeholder(QStringLiteral("u2")));
    }

    void deliveryStates_data()
    {
        QTest::addColumn<QString>("value"); // "<absent>" leaves the key out
        QTest::addColumn<int>("expected");
        QTest::newRow("sending") << "sending" << int(DeliveryState::Sending);
        QTest::newRow("failed") << "failed" << int(DeliveryState::Failed);
        QTest::newRow("sent") << "sent" << int(DeliveryState::Sent);
        // An unfamiliar state reads as Sent and is not an error.
        QTest::newRow("unknown") << "queued" << int(DeliveryState::Sent);
        QTest::newRow("absent") << "<absent>" << int(DeliveryState::Sent);
    }
    void deliveryStates()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        Json j = parse(kMessage);
        // The marker row keeps the key out of the record, which is a different case from an empty
        // or unknown value.
        if (value != QLatin1String("<absent>"))
            j["delivery"] = value.toStdString();
        QCOMPARE(int(ChatMessage::fromJson(j).delivery), expected);
    }

    void messageWritesKeysInOrderAndReadsBack()
    {
        // Nearly every optional part is filled in, with a few odd values among them: fractional
        // numbers, a 1 where true is expected, and a sender without a display name.
        const Json full = parse(R"({
          "id": "m9", "clientId": "k9", "chatId": "c1", "senderId": "u2", "type": "image", "text": "hi",
          "attachment": {"url": "https:\/\/h/f", "name": "a.png", "mimeType": "image/png", "size": 12.9, "width": 3,
                         "encryption": {"keyVersion": 2, "fileId": "f", "nonce": "n", "mac": "m", "metadataNonce": "mn",
                                        "metadataCiphertext": "mc", "metadataMac": "mm"}},
          "replyToId": "m1", "forwardedFromId": null,
          "createdAt": "2024-05-01T09:30:00.000001Z", "editedAt": "2024-05-01T10:00:00Z", "deletedAt": null,
          "pinnedAt": "2024-05-02T00:00:00Z",
          "sender": {"id": "u2", "username": "bob", "online": true, "lastSeenAt": "2024-05-01T08:00:00Z"},
          "reactions": [{"emoji": "👍", "count": 2.7, "mine": 1}], "readBy": ["u1"], "delivery": "failed",
          "replyMarkup": {"inlineKeyboard": [[{"text": "Да", "callbackData": "yes"}, {"text": "Сайт", "url": "https:\/\/x"}]]},
          "encryption": {"keyVersion": 3, "nonce": "n", "ciphertext": "c", "mac": "t"}
        })");
        const ChatMessage m = ChatMessage::fromJson(full);
        // Fractions are cut toward zero: a size of 12.9 becomes 12, and a count of 2.7 becomes 2.
        QCOMPARE(m.attachment->size, 12);
        QCOMPARE(m.reactions.first().count, 2);
        QVERIFY(!m.reactions.first().mine); // true-only
        // The sender has no displayName, so the username is shown in its place.
        QCOMPARE(m.sender.displayName, QStringLiteral("bob"));
        // The input names no version; 1 is filled in, and it is written out below together with
        // the algorithm.
        QCOMPARE(m.encryption->version, 1);
        QCOMPARE(m.inlineKeyboard.size(), 1);
        QCOMPARE(m.inlineKeyboard[0][1].url, std::optional<QString>(QStringLiteral("https://x")));

        const Json written = m.toJson();
        // forwardedFromId and deletedAt were null in the input and still appear, so a null here is
        // written and not skipped.
        QCOMPARE(keysOf(written), QStringLiteral("id,clientId,chatId,senderId,type,text,encryption,attachment,replyToId,"
                                                 "forwardedFromId,createdAt,editedAt,deletedAt,pinnedAt,sender,reactions,"
                                                 "readBy,delivery,replyMarkup"));
        // Microseconds must survive writing, or messages created within the same millisecond could
        // no longer be told apart by time.
        QCOMPARE(QString::fromStdString(written["createdAt"].get<std::string>()), QStringLiteral("2024-05-01T09:30:00.000001Z"));
        // Measures that are not set are left out instead of written as null: the input had no
        // height or durationMs, and neither key appears.
        QCOMPARE(keysOf(written["attachment"]), QStringLiteral("url,name,mimeType,size,width,encryption"));
        QCOMPARE(keysOf(written["attachment"]["encryption"]),
                 QStringLiteral("version,algorithm,keyVersion,fileId,nonce,mac,metadataNonce,metadataCiphertext,metadataMac"));
        QCOMPARE(keysOf(written["encryption"]), QStringLiteral("version,algorithm,keyVersion,nonce,ciphertext,mac"));
        // The input gave five sender keys, but the full set is written, defaults included.
        QCOMPARE(keysOf(written["sender"]), QStringLiteral("id,username,displayName,avatarUrl,bio,online,isContact,blocked,"
                                                           "isBot,role,lastSeenAt"));
        // This button has callbackData and no url, so only the key in use is written.
        QCOMPARE(keysOf(written["replyMarkup"]["inlineKeyboard"][0][0]), QStringLiteral("text,callbackData"));
        // Rounding and defaults were applied in the first read, so a second read of the written
        // form must give an equal record.
        QCOMPARE(ChatMessage::fromJson(written), m);
    }

    void sealedAttachmentWireFormHidesTheFile()
    {
        const MessageAttachment a = MessageAttachment::fromJson(parse(R"({
          "url": "https:\/\/h/f", "name": "holiday.jpg", "mimeType": "image/jpeg", "size": 10, "durationMs": 5,
          "width": 640, "height": 480,
          "encryption": {"keyVersion": 1, "fileId": "abc", "nonce": "n", "mac": "m", "metadataNonce": "mn",
                         "metadataCiphertext": "mc", "metadataMac": "mm"}})"));
        // With encryption present, the wire form drops duration, width and height, replaces the
        // MIME type with a generic one and builds the name from the fileId: "abc" gives
        // "encrypted-abc.bin". The real name "holiday.jpg" must not appear in it.
        const Json wire = a.toWireJson();
        QCOMPARE(keysOf(wire), QStringLiteral("url,name,mimeType,size,encryption"));
        QCOMPARE(wire["name"].get<std::string>(), std::string("encrypted-abc.bin"));
        QCOMPARE(wire["mimeType"].get<std::string>(), std::string("application/octet-stream"));

        MessageAttachment plain = a;
        // Without encryption there is nothing to hide, so the wire form equals the full one, with
        // the real name and the dimensions kept.
        plain.encryption.reset();
        plain.durationMs.reset();
        QVERIFY(plain.toWireJson() == plain.toJson());
        QCOMPARE(keysOf(plain.toJson()), QStringLiteral("url,name,mimeType,size,width,height"));
    }

    // Missing required keys and present values of the wrong type fail; object-only and
    // true-only members never do.
    void readingFailures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("message without id") << "message" << R"({"chatId":"c","senderId":"u","createdAt":"2024-01-01T00:00:00Z"})" << true;
        QTest::newRow("message numeric text") << "message" << R"({"id":"m","chatId":"c","senderId":"u","text":5,"createdAt":"2024-01-01T00:00:00Z"})" << true;
        QTest::newRow("message bad time") << "message" << R"({"id":"m","chatId":"c","senderId":"u","createdAt":"soon"})" << true;
        // An attachment or sender that is not an object is passed over as if absent, so the
        // message still reads.
        QTest::newRow("message attachment not object") << "message" << R"({"id":"m","chatId":"c","senderId":"u","createdAt":"2024-01-01T00:00:00Z","attachment":"x","sender":7})" << false;
        // List entries are stricter than single members: one reaction that is not an object fails
        // the whole message.
        QTest::newRow("message reaction not object") << "message" << R"({"id":"m","chatId":"c","senderId":"u","createdAt":"2024-01-01T00:00:00Z","reactions":[1]})" << true;
        // keyVersion must be a JSON integer. Even 1.0 fails, though an attachment's size may carry
        // a fraction.
        QTest::newRow("encryption real keyVersion") << "message" << R"({"id":"m","chatId":"c","senderId":"u","createdAt":"2024-01-01T00:00:00Z","encryption":{"keyVersion":1.0,"nonce":"n","ciphertext":"c","mac":"m"}})" << true;
        QTest::newRow("chat without updatedAt") << "chat" << R"({"id":"c","type":"direct","createdAt":"2024-01-01T00:00:00Z"})" << true;
        QTest::newRow("chat count as text") << "chat" << R"({"id":"c","type":"direct","unreadCount":"3","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"})" << true;
        // Neither "yes" nor 1 causes an error here, and the username may be missing as well; the
        // id is what a user cannot do without.
        QTest::newRow("user truth values of any type") << "user" << R"({"id":"u","online":"yes","blocked":1})" << false;
        QTest::newRow("user without id") << "user" << R"({"username":"x"})" << true;
        QTest::newRow("call without kind") << "call" << R"({"id":"k","chatId":"c","initiatedBy":"u","status":"ended","createdAt":"2024-01-01T00:00:00Z"})" << true;
    }
    void readingFailures()
    {
        QFETCH(QString, record);
        QFETCH(QString, json);
        QFETCH(bool, fails);
        // Parsed outside the try block, so a typing mistake in a row's JSON cannot pass for an
        // expected failure.
        const Json j = Json::parse(json.toStdString());
        bool failed = false;
        try {
            // Any record name other than the three tested goes to CallModel, so a new kind of row
            // needs its own branch.
            if (record == QLatin1String("message"))
                ChatMessage::fromJson(j);
            else if (record == QLatin1String("chat"))
                ChatModel::fromJson(j);
            else if (record == QLatin1String("user"))
                PublicUser::fromJson(j);
            else
                CallModel::fromJson(j);
        } catch (const FormatError &) {
            // Only FormatError counts as a refusal; an exception of another type is not caught
            // here and breaks the test.
            failed = true;
        }
        QCOMPARE(failed, fails);
    }

    void chatDefaultsAndOrder()
    {
        const ChatModel c = ChatModel::fromJson(parse(
            R"({"id":"c","type":"group","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-02T00:00:00Z",
                "lastMessage":{"id":"m","senderId":"u","type":"text","createdAt":"2024-01-02T00:00:00Z","deleted":true}})"));
        // The input has no title, role or memberCount, so these three lines check what the reader
        // fills in.
        QCOMPARE(c.title, QStringLiteral("Чат"));
        QCOMPARE(c.role, QStringLiteral("member"));
        QCOMPARE(c.memberCount, 0);
        QVERIFY(c.lastMessage->deleted);
        QCOMPARE(keysOf(c.toJson()), QStringLiteral("id,type,title,avatarUrl,description,role,peer,memberCount,unreadCount,"
                                                    "lastMessage,createdAt,updatedAt,archivedAt,pinnedAt"));
        // The preview had no text key in the input, yet text is written, between type and
        // createdAt.
        QCOMPARE(keysOf(c.toJson()["lastMessage"]), QStringLiteral("id,senderId,type,text,createdAt,deleted"));
        QCOMPARE(ChatModel::fromJson(c.toJson()), c);
        QCOMPARE(c.copyWith({.peer = std::nullopt, .unreadCount = 4}).unreadCount, 4);
    }

    void calls()
    {
        const CallModel direct = CallModel::fromJson(parse(
            R"({"id":"k","chatId":"c","initiatedBy":"u1","kind":"audio","status":"missed","createdAt":"2024-01-01T00:00:00Z",
                "participants":[{"userId":"u1","state":"joined"},{"userId":"u2","state":"invited","avatarUrl":"https:\/\/a"}]})"));
        // A missed call counts as finished, while the ringing one further down does not.
        QVERIFY(direct.finished());
        QCOMPARE(direct.chatType, QStringLiteral("direct"));
        QCOMPARE(direct.participants[0].displayName, QStringLiteral("Пользователь"));
        // The title is the other participant's name. Both have the same default name here, so the
        // avatar checks below are what show which one was picked.
        QCOMPARE(direct.titleFor(QStringLiteral("u1")), QStringLiteral("Пользователь"));
        // Seen by u1, the other side is u2, who has an avatar; seen by u2 it is u1, who has none,
        // so the result is empty.
        QCOMPARE(direct.avatarFor(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("https://a")));
        QCOMPARE(direct.avatarFor(QStringLiteral("u2")), std::optional<QString>());
        QCOMPARE(keysOf(direct.toJson()), QStringLiteral("id,chatId,initiatedBy,kind,status,chatType,chatTitle,createdAt,"
                                                         "answeredAt,endedAt,endedReason,participants"));
        QCOMPARE(keysOf(direct.toJson()["participants"][0]), QStringLiteral("userId,state,displayName,username,avatarUrl,joinedAt,leftAt"));
        QCOMPARE(CallModel::fromJson(direct.toJson()), direct);

        CallModel alone = direct;
        alone.participants = {direct.participants[0]};
        // With only the viewer left there is no other name to show, and a general title is used.
        QCOMPARE(alone.titleFor(QStringLiteral("u1")), QStringLiteral("Звонок"));
        alone.status = QStringLiteral("ringing");
        QVERIFY(!alone.finished());

        CallModel group = direct;
        group.chatType = QStringLiteral("group");
        // A group call never takes a participant's name: it shows chatTitle if there is one and a
        // general group title otherwise.
        QCOMPARE(group.titleFor(QStringLiteral("u1")), QStringLiteral("Групповой звонок"));
        group.chatTitle = QStringLiteral("Команда");
        QCOMPARE(group.titleFor(QStringLiteral("u1")), QStringLiteral("Команда"));
    }

    void copyWithKeepsAndClears()
    {
        const ChatMessage m = ChatMessage::fromJson(parse(kMessage));
        const auto pinned = Timestamp::parse(QStringLiteral("2024-06-01T00:00:00Z"));
        const ChatMessage p = m.copyWith({.pinnedAt = pinned});
        QCOMPARE(p.pinnedAt, pinned);
        // The clear flag wins even when a new time is given in the same call. It is needed because
        // leaving pinnedAt out means keeping the old value, as the next copy shows.
        QVERIFY(!p.copyWith({.pinnedAt = pinned, .clearPinned = true}).pinnedAt);
        const ChatMessage edited = p.copyWith({.text = QStringLiteral("new"), .delivery = DeliveryState::Failed});
        QCOMPARE(edited.text, QStringLiteral("new"));
        QCOMPARE(edited.pinnedAt, pinned);
        QCOMPARE(edited.id, m.id);
        QCOMPARE(edited.delivery, DeliveryState::Failed);
    }

    void userCopyWith()
    {
        const PublicUser u = PublicUser::fromJson(parse(R"({"id":"u","displayName":"Аня","isContact":true})"));
        // Only online is named; isContact and displayName must carry over from the source.
        const PublicUser changed = u.copyWith({.online = true});
        QVERIFY(changed.online && changed.isContact);
        QCOMPARE(changed.displayName, QStringLiteral("Аня"));
    }
};

// The models need no GUI, so the tests run under a plain core application.
QTEST_GUILESS_MAIN(TestModels)
#include "test_models.moc"
