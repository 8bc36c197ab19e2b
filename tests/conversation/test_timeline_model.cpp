// The open chat's message list: what each row shows (kinds, texts, links, sizes, dividers),
// the exact row signals of each kind of change (with QAbstractItemModelTester watching), a
// randomized run against a freshly built model, and the model following a real AppState
// against the scripted server (an arriving message, an own message confirmed by the server).

#include "conversation/timeline/message_view.h"
#include "conversation/timeline/timeline_model.h"
#include "model_probes.h"
#include "timeline_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <random>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::conversation::TimelineModel;

namespace {

// 2024-03-05 10:00 local time, and "now" a day later in the evening.
const QDateTime kBase(QDate(2024, 3, 5), QTime(10, 0));
// Two fixed moments stand in for the real clock: with "now" on 6 March, messages from kBase's day
// read "Вчера" and those after the next midnight "Сегодня", whatever day the tests run.
const QDateTime kNow(QDate(2024, 3, 6), QTime(20, 0));

// Builds a message of chat c1 created `minutes` after kBase; a negative value reaches back to
// earlier days. The client id is derived from the id but differs from it, so that lookups by
// either one can be told apart. The tests show timelines to user u1, so the default sender u2
// makes a message from someone else.
ChatMessage msg(const QString &id, int minutes, const QString &text = QStringLiteral("текст"),
                const QString &sender = QStringLiteral("u2"))
{
    ChatMessage m;
    m.id = id;
    m.clientId = QStringLiteral("c-") + id;
    m.chatId = QStringLiteral("c1");
    m.senderId = sender;
    m.sender.id = sender;
    // Every sender but u1 gets the name "Пётр"; a test that needs another name, such as the bot's,
    // sets it afterwards.
    m.sender.displayName = sender == QLatin1String("u1") ? QStringLiteral("Анна") : QStringLiteral("Пётр");
    m.text = text;
    m.createdAt = Timestamp::fromDateTime(kBase.addSecs(minutes * 60));
    return m;
}

// An attachment without duration, dimensions or encryption; a test adds what it is about. The size
// of 1536 bytes is one and a half times 1024, which the model must show as "1.5 КБ".
MessageAttachment attachment(const QString &url, const QString &name = QStringLiteral("a.bin"))
{
    MessageAttachment a;
    a.url = url;
    a.name = name;
    a.mimeType = QStringLiteral("application/octet-stream");
    a.size = 1536;
    return a;
}

// m0 to m4, one minute apart from 10:00 to 10:04, all of one day and one sender, so only the first
// row carries a divider.
Timeline fiveMessages()
{
    Timeline t;
    for (int i = 0; i < 5; ++i)
        t.append(msg(QStringLiteral("m%1").arg(i), i));
    return t;
}

// Reads the ids through index() and data(), as a view does, so the result is what the model shows
// and not what the timeline holds: deleted messages are missing here.
QStringList shownIds(const TimelineModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(TimelineModel::MessageIdRole).toString());
    return ids;
}

// Has to run before showTimeline() wherever a test compares day labels, so that the rows are
// worked out against kNow.
void setUpModel(TimelineModel &model)
{
    model.setNow(kNow);
}

} // namespace

// Each slot builds its own models and timelines, so the tests share no state and can run singly or
// in any order. A slot whose name ends in _data fills the table for the slot of the same name,
// which then runs once per row.
class TestTimelineModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The table fixes how the kind is chosen. Without an attachment the kind is "text", whatever
    // the type says; a video with a duration is a "videoNote" and one without is a "video". The
    // shown text is the message's own text first, then the file name for videos and files, then a
    // label for the type. An image shows the label even when its file has a name.
    void kindsAndShownTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");        // "" = no attachment
        QTest::addColumn<QString>("name");
        // QtTest checks the type of each value against its column, so the rows have to write
        // qint64(-1); a bare -1 is an int and would not be accepted.
        QTest::addColumn<qint64>("durationMs");  // -1 = none
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("displayText");
        QTest::newRow("text") << "text" << "привет" << "" << "" << qint64(-1) << "text" << "привет";
        QTest::newRow("image") << "image" << "" << "https://cdn.test/p.png" << "p.png" << qint64(-1) << "image"
                               << "📷 Изображение";
        QTest::newRow("image with caption") << "image" << "море" << "https://cdn.test/p.png" << "p.png" << qint64(-1)
                                            << "image" << "море";
        // Only the address differs from the "image" row above: over plain http the picture is not
        // offered as an image, yet the label stays, so the reader still sees what was sent.
        QTest::newRow("image over http") << "image" << "" << "http://cdn.test/p.png" << "p.png" << qint64(-1)
                                         << "unavailable" << "📷 Изображение";
        // The same outcome for a path on the reader's own disk: a received message must not make
        // the program open a local file as its picture.
        QTest::newRow("image from a local file") << "image" << "" << "file:///etc/passwd" << "p" << qint64(-1)
                                                 << "unavailable" << "📷 Изображение";
        QTest::newRow("image without attachment") << "image" << "" << "" << "" << qint64(-1) << "text" << "📷 Изображение";
        QTest::newRow("voice") << "voice" << "" << "https://cdn.test/v.ogg" << "v.ogg" << qint64(4000) << "voice"
                               << "🎤 Голосовое сообщение";
        QTest::newRow("voice without attachment") << "voice" << "" << "" << "" << qint64(-1) << "text"
                                                  << "🎤 Голосовое сообщение";
        QTest::newRow("video note") << "video" << "" << "https://cdn.test/n.mp4" << "n.mp4" << qint64(12000)
                                    << "videoNote" << "n.mp4";
        // The same type as the row before; the missing duration alone turns the video note into an
        // ordinary video.
        QTest::newRow("video without duration") << "video" << "" << "https://cdn.test/f.mp4" << "f.mp4" << qint64(-1)
                                                << "video" << "f.mp4";
        QTest::newRow("video without name") << "video" << "" << "https://cdn.test/f.mp4" << "" << qint64(-1) << "video"
                                            << "🎬 Видео";
        QTest::newRow("video without attachment") << "video" << "" << "" << "" << qint64(-1) << "text" << "🎬 Видео";
        QTest::newRow("file") << "file" << "" << "https://cdn.test/r.pdf" << "отчёт.pdf" << qint64(-1) << "file"
                              << "отчёт.pdf";
        QTest::newRow("file without name") << "file" << "" << "https://cdn.test/r" << "" << qint64(-1) << "file" << "📎 Файл";
        // A type the model does not know falls back to "text" even though the message has an
        // attachment, so its words remain readable.
        QTest::newRow("unknown type") << "sticker" << "хм" << "https://cdn.test/s.webp" << "s.webp" << qint64(-1)
                                      << "text" << "хм";
        QTest::newRow("empty type") << "" << "пусто" << "" << "" << qint64(-1) << "text" << "пусто";
    }

    void kindsAndShownTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(qint64, durationMs);
        QFETCH(QString, kind);
        QFETCH(QString, displayText);
        ChatMessage m = msg(QStringLiteral("m1"), 0, text);
        m.type = type;
        // An empty address leaves the optional attachment unset, which is a different case from an
        // attachment with an empty address.
        if (!url.isEmpty()) {
            m.attachment = attachment(url, name);
            // The duration is optional too: -1 in the table means it stays unset, while 0 would
            // count as a given duration.
            if (durationMs >= 0)
                m.attachment->durationMs = durationMs;
        }
        TimelineModel model;
        setUpModel(model);
        model.showTimeline(Timeline({m}), QStringLiteral("u1"));
        const QVariantMap row = model.messageAt(0);
        QCOMPARE(row.value(QStringLiteral("kind")).toString(), kind);
        QCOMPARE(row.value(QStringLiteral("displayText")).toString(), displayText);
        // The flag follows the record, not the chosen kind: it is true for the "unavailable"
        // images and for the unknown type as well.
        QCOMPARE(row.value(QStringLiteral("hasAttachment")).toBool(), !url.isEmpty());
    }

    // One message with nearly all optional members set at once, so that a value read from the
    // wrong member, or one member hiding another, shows up.
    void rowValuesOfAFullMessage()
    {
        // 5 * 60 + 7 = 307 minutes after 10:00 is 15:07, the expected time label.
        ChatMessage m = msg(QStringLiteral("m1"), 5 * 60 + 7, QStringLiteral("смотри"), QStringLiteral("bot1"));
        m.type = QStringLiteral("video");
        m.sender.isBot = true;
        m.sender.displayName = QStringLiteral("Погода");
        m.attachment = attachment(QStringLiteral("https://cdn.test/n.mp4"), QStringLiteral("n.mp4"));
        // 187000 ms are 187 seconds, 3 * 60 + 7, hence the label "03:07".
        m.attachment->durationMs = 187000;
        m.attachment->width = 640;
        m.attachment->height = 480;
        // An encryption record with nothing filled in is enough for "sealed": its presence counts,
        // not its contents.
        m.attachment->encryption = AttachmentEncryption{};
        // For the edited and pinned marks only the presence of a time matters here, so the
        // creation time is reused.
        m.editedAt = m.createdAt;
        m.pinnedAt = m.createdAt;
        // m0 is not in the timeline shown below; the forwarded and reply marks must not depend on
        // finding the message they point to.
        m.forwardedFromId = QStringLiteral("m0");
        m.replyToId = QStringLiteral("m0");
        m.readBy = {QStringLiteral("u1")};
        m.reactions = {MessageReaction{QStringLiteral("👍"), 2, true}};
        // One keyboard row with two buttons: the first only opens an address, the second only
        // sends callback data. The member a button lacks must come out as an empty string.
        m.inlineKeyboard = {{InlineBotButton{QStringLiteral("Сайт"), std::nullopt, QStringLiteral("https://bot.test")},
                             InlineBotButton{QStringLiteral("Ещё"), QStringLiteral("more"), std::nullopt}}};
        TimelineModel model;
        setUpModel(model);
        model.showTimeline(Timeline({m}), QStringLiteral("u1"));
        const QVariantMap row = model.messageAt(0);
        QCOMPARE(row.value("timeLabel").toString(), QStringLiteral("15:07"));
        QCOMPARE(row.value("dayLabel").toString(), QStringLiteral("Вчера"));
        QCOMPARE(row.value("dayStart").toBool(), true);
        QCOMPARE(row.value("senderName").toString(), QStringLiteral("Погода"));
        QCOMPARE(row.value("senderIsBot").toBool(), true);
        QCOMPARE(row.value("own").toBool(), false);
        QCOMPARE(row.value("showSender").toBool(), true);
        QCOMPARE(row.value("edited").toBool(), true);
        QCOMPARE(row.value("pinned").toBool(), true);
        QCOMPARE(row.value("forwarded").toBool(), true);
        QCOMPARE(row.value("isReply").toBool(), true);
        QCOMPARE(row.value("readByAny").toBool(), true);
        QCOMPARE(row.value("sealed").toBool(), true);
        QCOMPARE(row.value("kind").toString(), QStringLiteral("videoNote"));
        QCOMPARE(row.value("durationMs").toLongLong(), qint64(187000));
        QCOMPARE(row.value("durationLabel").toString(), QStringLiteral("03:07"));
        QCOMPARE(row.value("attachmentSizeLabel").toString(), QStringLiteral("1.5 КБ"));
        QCOMPARE(row.value("imageWidth").toLongLong(), qint64(640));
        QCOMPARE(row.value("createdAt").toDateTime(), kBase.addSecs((5 * 60 + 7) * 60));
        const QVariantList reactions = row.value("reactions").toList();
        QCOMPARE(reactions.size(), 1);
        QCOMPARE(reactions.first().toMap().value("emoji").toString(), QStringLiteral("👍"));
        QCOMPARE(reactions.first().toMap().value("count").toLongLong(), qint64(2));
        QCOMPARE(reactions.first().toMap().value("mine").toBool(), true);
        const QVariantList buttons = row.value("botButtons").toList();
        // The outer list counts keyboard rows, so two buttons side by side give 1 here and 2 in
        // the inner list.
        QCOMPARE(buttons.size(), 1);
        const QVariantList firstRow = buttons.first().toList();
        QCOMPARE(firstRow.size(), 2);
        QCOMPARE(firstRow.at(0).toMap().value("url").toString(), QStringLiteral("https://bot.test"));
        QCOMPARE(firstRow.at(0).toMap().value("callbackData").toString(), QString());
        QCOMPARE(firstRow.at(1).toMap().value("callbackData").toString(), QStringLiteral("more"));
        // A message is found by its server id and equally by its client id, so a caller that still
        // holds the id from before the server's confirmation reaches the same row; an unknown id
        // gives -1.
        QCOMPARE(model.rowOfMessage(QStringLiteral("m1")), 0);
        QCOMPARE(model.rowOfMessage(QStringLiteral("c-m1")), 0);
        QCOMPARE(model.rowOfMessage(QStringLiteral("nope")), -1);
        // One past the end and below zero: a row out of range gives an empty map, which callers
        // can test for.
        QVERIFY(model.messageAt(1).isEmpty());
        QVERIFY(model.messageAt(-1).isEmpty());
    }

    // A record with nothing but an id and an empty type: no sender, no time, no attachment.
    void missingMembersGiveSoundValues()
    {
        ChatMessage bare;
        bare.id = QStringLiteral("m1");
        // Emptied explicitly, so the test does not rest on whatever type a new ChatMessage starts
        // with.
        bare.type = QString();
        TimelineModel model;
        setUpModel(model);
        model.showTimeline(Timeline({bare}), QStringLiteral("u1"));
        const QVariantMap row = model.messageAt(0);
        QCOMPARE(row.value("messageId").toString(), QStringLiteral("m1"));
        QCOMPARE(row.value("kind").toString(), QStringLiteral("text"));
        QCOMPARE(row.value("displayText").toString(), QString());
        QCOMPARE(row.value("senderName").toString(), QString());
        QCOMPARE(row.value("showSender").toBool(), false);
        // With no delivery state given, the message counts as sent.
        QCOMPARE(row.value("delivery").toString(), QStringLiteral("sent"));
        QCOMPARE(row.value("durationLabel").toString(), QString());
        QCOMPARE(row.value("attachmentSizeLabel").toString(), QString());
        QVERIFY(row.value("reactions").toList().isEmpty());
        QVERIFY(row.value("botButtons").toList().isEmpty());
        // Only that there is a label is checked: the record has no creation time, so no particular
        // day can be expected.
        QVERIFY(!row.value("dayLabel").toString().isEmpty());
    }

    // The full text has to stay available in the "text" role while the shown forms are bounded, so
    // that a huge message does not have to be laid out whole.
    void longTextIsCutForDisplayOnly()
    {
        const QString huge(1024 * 1024, QLatin1Char('x'));
        TimelineModel model;
        setUpModel(model);
        model.showTimeline(Timeline({msg(QStringLiteral("m1"), 0, huge)}), QStringLiteral("u1"));
        const QVariantMap row = model.messageAt(0);
        QCOMPARE(row.value("text").toString().size(), huge.size());
        const QString shown = row.value("displayText").toString();
        // The limit counts the characters kept; the ellipsis (U+2026) comes on top, hence the + 1.
        QCOMPARE(shown.size(), conversation::kShownTextLimit + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // The markup must be bounded by the limit as well, not by the length of the message; the
        // factor of two leaves room for what the conversion adds.
        QVERIFY(row.value("richText").toString().size() < 2 * conversation::kShownTextLimit);

        // A cut never splits a character made of two code units.
        QString emoji = QString(conversation::kShownTextLimit - 1, QLatin1Char('a')) + QStringLiteral("😀😀");
        // The limit falls between the two code units of the first emoji: the letters fill all
        // places but one. The cut must therefore drop the whole emoji, leaving limit - 1 letters
        // and the ellipsis, exactly kShownTextLimit units. The last unit before the ellipsis must
        // not be half a pair.
        const QString cut = conversation::cutForDisplay(emoji);
        QVERIFY(!cut.at(cut.size() - 2).isHighSurrogate());
        QCOMPARE(cut.size(), conversation::kShownTextLimit);
    }

    // Everything outside a link is escaped, and only http and https addresses with a host become
    // links.
    void richTextEscapesAndLinksOnlyWebUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << "a < b & c" << "a &lt; b &amp; c";
        // The full stop ends the sentence and stays outside the link, while the ampersand is
        // escaped both in the href and in the shown address.
        QTest::newRow("https link, trailing point") << "см. https://x.test/p?q=1&r=2."
                                                    << "см. <a href=\"https://x.test/p?q=1&amp;r=2\">https://x.test/p?q=1&amp;r=2</a>.";
        QTest::newRow("http link in brackets") << "(http://x.test)" << "(<a href=\"http://x.test\">http://x.test</a>)";
        QTest::newRow("other schemes stay text") << "javascript:alert(1) ftp://x.test file:///etc"
                                                 << "javascript:alert(1) ftp://x.test file:///etc";
        // The quote ends the address, so it cannot close the href early; it and the tags after it
        // come out as escaped text.
        QTest::newRow("markup in a link is escaped") << "https://x.test/\"><script>"
                                                     << "<a href=\"https://x.test/\">https://x.test/</a>&quot;&gt;&lt;script&gt;";
        QTest::newRow("line breaks") << "a\nb" << "a<br>b";
        QTest::newRow("scheme without host") << "https:// x" << "https:// x";
    }

    void richTextEscapesAndLinksOnlyWebUrls()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(conversation::linkedHtml(text), html);
    }

    // The timeline keeps its five entries after the deletion while the model has four rows, so
    // from m3 on a row number is one less than the timeline index. Code that turns one into the
    // other has to count the deleted entries.
    void deletedMessagesTakeNoRow()
    {
        Timeline t = fiveMessages();
        ChatMessage gone = t.at(2);
        gone.deletedAt = gone.createdAt;
        t.replace(2, gone);
        TimelineModel model;
        setUpModel(model);
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(shownIds(model), QStringList({"m0", "m1", "m3", "m4"}));
        QCOMPARE(model.count(), 4);
    }

    void dividersOnTheFirstMessageOfEachDay()
    {
        Timeline t;
        t.append(msg(QStringLiteral("a"), 0));
        t.append(msg(QStringLiteral("b"), 60));
        // 14 * 60 + 5 = 845 minutes after 10:00 is past midnight, on kNow's own day, so this row
        // opens "Сегодня".
        t.append(msg(QStringLiteral("c"), 14 * 60 + 5)); // 00:05 the next day
        t.append(msg(QStringLiteral("d"), 14 * 60 + 6));
        TimelineModel model;
        setUpModel(model);
        model.showTimeline(t, QStringLiteral("u1"));
        QStringList labels;
        for (int row = 0; row < model.rowCount(); ++row)
            labels.append(model.messageAt(row).value("dayLabel").toString());
        // A row that does not open a day has an empty label.
        QCOMPARE(labels, QStringList({"Вчера", "", "Сегодня", ""}));
    }

    // After midnight the dividers read afresh: one dataChanged per divider, nothing else; the
    // refresh waits for the next midnight while there are rows and not while there are none.
    void dividersReadAfreshWhenTheDayChanges()
    {
        Timeline t;
        t.append(msg(QStringLiteral("a"), 0));
        t.append(msg(QStringLiteral("b"), 14 * 60 + 5)); // the next day
        t.append(msg(QStringLiteral("c"), 14 * 60 + 6));
        TimelineModel model;
        setUpModel(model);
        // No rows yet, so there is nothing to refresh and -1 stands for "no wait".
        QCOMPARE(model.msUntilDayRefresh(), -1);
        model.showTimeline(t, QStringLiteral("u1"));
        // The wait is measured on the real clock, not on the time given to setNow(), so the
        // expected value is computed from the real clock too. It runs to one second past midnight;
        // the 5000 ms of tolerance cover the time between the two readings.
        const QDateTime clock = QDateTime::currentDateTime();
        const qint64 untilMidnight = clock.msecsTo(QDateTime(clock.date().addDays(1), QTime(0, 0)));
        QVERIFY2(qAbs(model.msUntilDayRefresh() - (untilMidnight + 1000)) < 5000, qPrintable(QString::number(model.msUntilDayRefresh())));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The new time has to be set before the refresh, which works out the labels from it. The
        // spy already listens, so the two signals counted below are all that both calls together
        // sent.
        model.setNow(kNow.addDays(1));
        model.refreshDayLabels();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 1);
        // Only the label's role is named: the row still opens its day, so dayStart has not
        // changed.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{TimelineModel::DayLabelRole});
        // Now it is 7 March: the fifth is two days back and reads as a date, and the sixth has
        // moved from "Сегодня" to "Вчера".
        QCOMPARE(model.messageAt(0).value("dayLabel").toString(), QStringLiteral("5 марта"));
        QCOMPARE(model.messageAt(1).value("dayLabel").toString(), QStringLiteral("Вчера"));
        QVERIFY(model.msUntilDayRefresh() > 0);

        model.showTimeline(Timeline(), QStringLiteral("u1"));
        QCOMPARE(model.msUntilDayRefresh(), -1);
    }

    // One change, one signal: each kind of change against the complete log of told.
    void preciseSignals()
    {
        // The timeline `t` is carried through the whole test and each step builds on the one
        // before, so the row numbers below hold only in this order. Each log.take() hands over
        // what was told since the last one.
        TimelineModel model;
        setUpModel(model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Timeline t = fiveMessages();
        model.showTimeline(t, QStringLiteral("u1"));
        // Made after the first showTimeline(), so the signals of the initial filling are not in
        // the log.
        SignalLog log(model);
        QSignalSpy counted(&model, &TimelineModel::countChanged);

        // The same timeline again: nothing.
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList());

        t.append(msg(QStringLiteral("m5"), 5));
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"inserted 5..5"}));
        QCOMPARE(counted.count(), 1);

        ChatMessage edited = t.at(2).copyWith({.text = QStringLiteral("исправлено"), .editedAt = t.at(2).createdAt});
        t.replace(2, edited);
        model.showTimeline(t, QStringLiteral("u1"));
        // A new text also changes the two forms derived from it, and the edit time sets the mark;
        // roles that kept their value must not be named.
        QCOMPARE(log.take(), QStringList({"data 2..2 displayText,edited,richText,text"}));

        t.replace(3, t.at(3).copyWith({.reactions = QList<MessageReaction>{{QStringLiteral("🔥"), 1, false}}}));
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"data 3..3 reactions"}));

        // An equal record in a new slot (a page loaded again): no signal.
        t.replace(1, ChatMessage(t.at(1)));
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList());

        // An older page of another day: one insert at the top.
        Timeline older;
        // Two days before kBase, 3 March at 10:00. m0 still opens its own day, so no dataChanged
        // goes with the insert.
        for (int i = 0; i < 3; ++i)
            older.append(msg(QStringLiteral("o%1").arg(i), -2 * 24 * 60 + i));
        for (qsizetype i = 0; i < t.size(); ++i)
            older.appendFrom(t, i);
        t = older;
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"inserted 0..2"}));

        // A page of the same day as the top row: that row loses its divider.
        Timeline sameDay;
        // Five minutes before o0 on the same day: p0 takes over the divider, and o0, now row 1,
        // gives it up.
        sameDay.append(msg(QStringLiteral("p0"), -2 * 24 * 60 - 5));
        for (qsizetype i = 0; i < t.size(); ++i)
            sameDay.appendFrom(t, i);
        t = sameDay;
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"inserted 0..0", "data 1..1 dayLabel,dayStart"}));

        // An own message: sent, then confirmed under its server id: the same row changes.
        ChatMessage local = msg(QStringLiteral("local:x9"), 6, QStringLiteral("моё"), QStringLiteral("u1"));
        // The client id stays x9 while the id goes from "local:x9" to "m9". It is what ties the
        // confirmed record to the row already shown; matched by id alone, the row would be removed
        // and inserted again.
        local.clientId = QStringLiteral("x9");
        local.delivery = DeliveryState::Sending;
        t.append(local);
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"inserted 10..10"}));
        QCOMPARE(model.messageAt(10).value("delivery").toString(), QStringLiteral("sending"));
        ChatMessage confirmed = local;
        confirmed.id = QStringLiteral("m9");
        confirmed.delivery = DeliveryState::Sent;
        t.replace(t.size() - 1, confirmed);
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"data 10..10 delivery,messageId"}));
        QCOMPARE(model.rowOfMessage(QStringLiteral("m9")), 10);

        // Deleted: the row goes; a following message of another day keeps its divider.
        ChatMessage gone = t.at(5);
        // Index 5 is m1, after p0, o0 to o2 and m0. It stays in the timeline as a deleted entry,
        // so from here on later rows are one less than their index.
        gone.deletedAt = gone.createdAt;
        t.replace(5, gone);
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"removed 5..5"}));

        // Removed from the list (deleted for me): the row goes.
        t.removeAt(t.size() - 2);
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"removed 8..8"}));

        // A message that ends up in the middle (an earlier creation time).
        t.insert(6, msg(QStringLiteral("mid"), 1));
        // The message went in at timeline index 6, but the deleted m1 before it has no row, so it
        // appears as row 5.
        model.showTimeline(t, QStringLiteral("u1"));
        QCOMPARE(log.take(), QStringList({"inserted 5..5"}));

        QVERIFY(!log.entries.contains(QStringLiteral("reset")));
        QCOMPARE(model.count(), model.rowCount());
    }

    // Random changes, each shown incrementally; after every one the rows equal those of a
    // model built afresh, and a view that holds only what the signals told it agrees.
    void randomChangesMatchAFreshModel()
    {
        // A fixed seed gives the same sequence on every run, so a failure can be repeated; the
        // message below names the step.
        std::mt19937 random(20240305);
        TimelineModel model;
        setUpModel(model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Timeline t;
        // 40 messages 45 minutes apart span more than 29 hours and cross midnight, so the changes
        // also move dividers about.
        for (int i = 0; i < 40; ++i)
            t.append(msg(QStringLiteral("m%1").arg(i), i * 45));
        model.showTimeline(t, QStringLiteral("u1"));
        CachingView view(model);
        SignalLog log(model);
        // Numbers the new ids and texts, so that no two added messages share an id and every edit
        // really changes the text.
        int serial = 100;
        for (int step = 0; step < 400; ++step) {
            // Up to three changes go into one showTimeline() call, so the model has to find
            // several differences at once.
            const int changes = 1 + int(random() % 3);
            for (int c = 0; c < changes; ++c) {
                const int at = t.isEmpty() ? 0 : int(random() % t.size());
                // An empty timeline has no entry to change and would mean a modulo by zero, so it
                // takes the insert case.
                switch (t.isEmpty() ? 0 : random() % 8) {
                case 0: { // a new message somewhere, in time order
                    // The new message takes the creation time, in whole minutes, of the entry it
                    // is put in front of.
                    const int minutes = t.isEmpty() ? 0 : int((t.at(at).createdAt.micros() - Timestamp::fromDateTime(kBase).micros()) / 60000000);
                    t.insert(at, msg(QStringLiteral("n%1").arg(serial++), minutes, QStringLiteral("новое"),
                                     random() % 2 ? QStringLiteral("u1") : QStringLiteral("u2")));
                    break;
                }
                case 1:
                    t.removeAt(at);
                    break;
                case 2:
                    t.replace(at, t.at(at).copyWith({.text = QStringLiteral("правка %1").arg(serial++), .editedAt = t.at(at).createdAt}));
                    break;
                case 3: {
                    ChatMessage m = t.at(at);
                    // Toggles the deletion, so rows that went away also come back in the middle of
                    // the list.
                    m.deletedAt = m.deletedAt ? std::nullopt : std::optional(m.createdAt);
                    t.replace(at, m);
                    break;
                }
                case 4:
                    t.replace(at, t.at(at).copyWith({.reactions = QList<MessageReaction>{{QStringLiteral("👍"), qint64(random() % 4), bool(random() % 2)}}}));
                    break;
                case 5: { // confirmed under a new server id
                    ChatMessage m = t.at(at);
                    // The client id is kept, so the row has to survive the change of its id.
                    m.id = QStringLiteral("s%1").arg(serial++);
                    m.delivery = DeliveryState::Sent;
                    t.replace(at, m);
                    break;
                }
                case 6: // moved (a changed creation time sorted anew)
                    t.move(at, int(random() % t.size()));
                    break;
                case 7:
                    ++serial;
                    t.append(msg(QStringLiteral("e%1").arg(serial), 40 * 45 + serial, QStringLiteral("в конец")));
                    break;
                }
            }
            model.showTimeline(t, QStringLiteral("u1"));
            // Checked before the log is emptied: a reset would make all rows match without the
            // single row signals having been tested.
            QVERIFY2(!log.entries.contains(QStringLiteral("reset")), qPrintable(QString::number(step)));
            log.take();
            TimelineModel fresh;
            setUpModel(fresh);
            fresh.showTimeline(t, QStringLiteral("u1"));
            QCOMPARE(model.rowCount(), fresh.rowCount());
            QCOMPARE(view.rows.size(), fresh.rowCount());
            for (int row = 0; row < fresh.rowCount(); ++row) {
                const QVariantMap expected = fresh.messageAt(row);
                // The incremental model must have the right values, and the cached view the right
                // signals: a change made without its signal passes the first comparison and fails
                // the second.
                QCOMPARE(model.messageAt(row), expected);
                QCOMPARE(view.rows.at(row), expected);
            }
        }
    }

    // The real path: the state's change reaches the model as one signal.
    void followsTheAppState()
    {
        ScriptServer server;
        QVERIFY(server.start());
        server.trustInThisProcess();
        SignedInClient client;
        client.start(server);
        AppState &state = *client.state;
        QList<Json> page;
        for (int i = 0; i < 5; ++i)
            page.append(messageJson(QStringLiteral("m%1").arg(i), QStringLiteral("k%1").arg(i), QStringLiteral("u2"), 10 + i));
        // Queued before the request is made; the path has to match it exactly, page size included.
        server.enqueue("GET", "/api/v1/chats/c1/messages?limit=50", ScriptedResponse::json(200, bytes(pageJson(page, true))));
        await(state.loadMessages(QStringLiteral("c1")));
        QVERIFY(state.messages().contains(QStringLiteral("c1")));

        TimelineModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The chat is chosen first, so connecting the state fills the rows at once with the
        // messages already loaded.
        model.setChatId(QStringLiteral("c1"));
        model.setAppState(&state);
        QCOMPARE(shownIds(model), QStringList({"m0", "m1", "m2", "m3", "m4"}));
        SignalLog log(model);

        // Another chat's change and changes without a new timeline: nothing.
        state._applyArrivedMessage(message(QStringLiteral("x1"), QStringLiteral("u2"), 30, DeliveryState::Sent, QStringLiteral("c2")));
        state.notify();
        QCOMPARE(log.take(), QStringList());

        state._applyArrivedMessage(message(QStringLiteral("m5"), QStringLiteral("u2"), 30));
        QCOMPARE(log.take(), QStringList({"inserted 5..5"}));

        // An own message: the local copy comes in, the server's answer confirms the same row.
        Json stored = messageJson(QStringLiteral("m6"), QStringLiteral("placeholder"), QStringLiteral("u1"), 40, QStringLiteral("ответ"));
        server.on("POST", "/api/v1/chats/c1/messages", [&stored](const RecordedRequest &request) {
            const auto body = parseJson(request.body);
            // The client id is made up during the send, so the answer has to repeat the one from
            // the request; with the placeholder it would not match the local copy.
            stored["clientId"] = body->value("clientId", std::string());
            return ScriptedResponse::json(201, bytes(stored));
        });
        // Gives a request for the chat list made around the send a valid, empty answer.
        server.on("GET", "/api/v1/chats?archived=false&limit=100", [](const RecordedRequest &) {
            return ScriptedResponse::json(200, "[]");
        });
        await(state.sendText(QStringLiteral("c1"), QStringLiteral("ответ")));
        const QStringList told = log.take();
        // Only the first entry is fixed. More data signals may follow, but no row may come or go,
        // and exactly one of them may carry the new message id.
        QCOMPARE(told.first(), QStringLiteral("inserted 6..6"));
        QVERIFY2(told.mid(1).filter(QStringLiteral("inserted")).isEmpty(), qPrintable(told.join(u'|')));
        QVERIFY2(told.mid(1).filter(QStringLiteral("removed")).isEmpty(), qPrintable(told.join(u'|')));
        QVERIFY2(told.mid(1).filter(QRegularExpression(QStringLiteral("^data 6..6 .*messageId"))).size() == 1,
                 qPrintable(told.join(u'|')));
        QCOMPARE(model.messageAt(6).value("messageId").toString(), QStringLiteral("m6"));
        QCOMPARE(model.messageAt(6).value("own").toBool(), true);
        QCOMPARE(model.messageAt(6).value("delivery").toString(), QStringLiteral("sent"));

        // Another chat id: the model starts over with that chat.
        model.setChatId(QStringLiteral("c2"));
        // Shows the message that arrived for c2 while the model was on c1. The switch is told as a
        // single reset, since the two chats have no rows in common.
        QCOMPARE(shownIds(model), QStringList({"x1"}));
        QCOMPARE(log.take(), QStringList({"reset"}));
    }
};

// The model needs no window or screen, so the test runs on a core application without the GUI.
QTEST_GUILESS_MAIN(TestTimelineModel)
#include "test_timeline_model.moc"
