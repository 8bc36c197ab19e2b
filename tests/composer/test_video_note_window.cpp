// Round video notes in the program's real window (offscreen) against the local server, driven
// as a person drives them: a moving test picture is the camera and a PulseAudio server of the
// test's own the microphone. Boris is a real client core with his own keys, so the chat is
// sealed. Anna holds the record button and slides left: nothing is sent. She holds it for three
// seconds: the note goes out sealed with its length and upright size, reaches Boris's client,
// and plays round in Anna's chat with its ring moving, starting again after its end; the
// temporary file it played from is gone once the chat is closed.

#include "conversation/conversation_window_steps.h"
#include "support/other_client.h"
#include "support/own_temp_folder.h"
#include "support/pulse_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

QStringList noteFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("kestalunid-video-note-*.mp4")}, QDir::Files);
}

QObject *recorderOf(ProgramWindow &program)
{
    QQuickItem *page = program.item(QStringLiteral("VideoNoteRecorderPage"));
    return page ? qvariant_cast<QObject *>(page->property("recorder")) : nullptr;
}

// Holds the record button until `holdUntil` says so, moving `slide` to the left on the way.
void holdRecordButton(ProgramWindow &program, qreal slide, const std::function<bool()> &holdUntil)
{
    QQuickItem *button = program.item(QStringLiteral("videoNoteRecordButton"));
    QVERIFY(button);
    QObject *recorder = recorderOf(program);
    QVERIFY(recorder);
    const QPointF at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    // the pointer comes over the button first, as a hand's would (a press with the pointer still
    // over the composer's button would close that button's tooltip instead)
    QTest::mouseMove(program.view.get(), at.toPoint());
    QTest::qWait(300);
    QTest::mousePress(program.view.get(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(recorder->property("recording").toBool(), 5000);
    // the moves go through QTest, which sends them with the button held
    for (int step = 1; step <= 6 && slide != 0; ++step) {
        QTest::mouseMove(program.view.get(), (at - QPointF(slide * step / 6, 0)).toPoint());
        QTest::qWait(30);
    }
    QVERIFY(QTest::qWaitFor(holdUntil, 15000));
    QTest::mouseRelease(program.view.get(), Qt::LeftButton, Qt::NoModifier, (at - QPointF(slide, 0)).toPoint());
}

} // namespace

class TestVideoNoteWindow : public QObject {
    Q_OBJECT

    OwnTempFolder temp; // the notes of a test running beside this one stay out of its lists
    PulseServer pulse;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY2(pulse.start(), qPrintable(pulse.log()));
    }

    void aHeldNoteIsSentSealedAndPlaysRound()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        const SignedIn seed = registeredWithoutSession(server, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        OtherClient boris;
        QVERIFY(boris.signIn(server, QStringLiteral("boris@example.ru"), QStringLiteral("boris"), QStringLiteral("Борис")));

        ProgramWindow program(server.apiBase(), profile.path());
        // the camera is a moving test picture
        QVariantMap start = program.engine.property("kestalunidStart").toMap();
        start.insert(QStringLiteral("videoNoteCameras"), QStringList{QStringLiteral("videotestsrc is-live=true pattern=ball")});
        program.engine.setProperty("kestalunidStart", start);
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        const QString chatId = await(boris.state->createDirectChat(seed.userId)).id;
        QTRY_VERIFY_WITH_TIMEOUT(server.call("GET", QStringLiteral("/e2ee/chats/%1/devices").arg(chatId), nullptr, boris.token())
                                     .body.value("eligible", false), 20000);
        QVERIFY(openChat(program, chatId));
        const QStringList filesBefore = noteFiles();

        // the composer's button opens the recorder, whose camera shows
        program.click(program.item(QStringLiteral("videoNoteButton")));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("VideoNoteRecorderPage")), 5000);
        QObject *recorder = recorderOf(program);
        QVERIFY(recorder);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->property("cameraReady").toBool(), 15000);
        QTRY_VERIFY(program.item(QStringLiteral("videoNotePreview"))->property("frameCount").toInt() > 3);
        QCOMPARE(program.item(QStringLiteral("videoNoteTitle"))->property("text").toString(), QStringLiteral("Видеосообщение"));

        // held and slid to the left: red, and nothing is sent
        holdRecordButton(program, 120, [&] { return recorder->property("elapsedMs").toLongLong() >= 1000; });
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->property("recording").toBool(), 10000);
        QVERIFY(program.item(QStringLiteral("VideoNoteRecorderPage")));
        QCOMPARE(noteFiles(), filesBefore);
        QTRY_VERIFY(recorder->property("cameraReady").toBool());

        // held for three seconds: the page closes and the note goes out
        holdRecordButton(program, 0, [&] { return recorder->property("elapsedMs").toLongLong() >= 3000; });
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("VideoNoteRecorderPage")), 10000);
        Json note;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (const auto &item : messagesOf(server, SignedIn{{}, boris.token(), {}, {}}, chatId))
                if (item.is_object() && item.value("type", std::string()) == "video")
                    note = item;
            return note.is_object();
        }(), 30000);
        int videoMessages = 0;
        for (const auto &item : messagesOf(server, SignedIn{{}, boris.token(), {}, {}}, chatId))
            videoMessages += item.is_object() && item.value("type", std::string()) == "video";
        QCOMPARE(videoMessages, 1); // the slid take sent nothing
        // the server holds the file sealed, under a neutral name and type, its length not in the clear
        const Json onServer = note["attachment"];
        QVERIFY2(onServer.contains("encryption") && onServer["encryption"].is_object(), note.dump().c_str());
        QCOMPARE(text(onServer, "mimeType"), QStringLiteral("application/octet-stream"));
        QVERIFY(text(onServer, "name").startsWith(QLatin1String("encrypted-")));
        QVERIFY(!onServer.contains("durationMs") || onServer["durationMs"].is_null());
        QTRY_COMPARE(noteFiles(), filesBefore); // the recorded file went with the message

        // Boris's client has it and opens the sealed file: an MPEG-4 video
        const QString noteId = text(note, "id");
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (const ChatMessage &message : boris.state->messages().value(chatId))
                if (message.id == noteId)
                    return true;
            return false;
        }(), 20000);
        std::optional<MessageAttachment> arrived;
        for (const ChatMessage &message : boris.state->messages().value(chatId))
            if (message.id == noteId)
                arrived = message.attachment;
        QVERIFY(arrived);
        QCOMPARE(arrived->name, QStringLiteral("Видеосообщение.mp4"));
        QCOMPARE(arrived->mimeType, QStringLiteral("video/mp4"));
        // its length as held, and the camera's 640 × 480 standing upright
        const qint64 durationMs = arrived->durationMs.value_or(0);
        QVERIFY2(durationMs >= 3000 && durationMs <= 3300, qPrintable(QString::number(durationMs)));
        QCOMPARE(arrived->width.value_or(0), 480);
        QCOMPARE(arrived->height.value_or(0), 640);
        const QByteArray bytes = await(boris.state->downloadAttachmentBytes(arrived->url, arrived, chatId));
        QVERIFY(bytes.size() > 10000);
        QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));

        // Anna's chat shows it round; a click plays it with the ring moving
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, noteId), 10000);
        QQuickItem *round = findVisibleItem(bubble(program, noteId), QStringLiteral("videoNoteBubble"));
        QVERIFY(round);
        QCOMPARE(round->width(), 220.0);
        QObject *player = qvariant_cast<QObject *>(round->property("player"));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(player->property("ready").toBool(), 15000);
        const QString cached = player->property("cachedFile").toString();
        QVERIFY(QFile::exists(cached));
        QVERIFY(QFileInfo(cached).fileName().startsWith(QStringLiteral("video-note-")));
        QVERIFY(std::abs(player->property("totalMs").toLongLong() - 3000) <= 700);
        program.click(round);
        QTRY_VERIFY_WITH_TIMEOUT(player->property("playing").toBool(), 5000);
        QQuickItem *video = findVisibleItem(round, QStringLiteral("videoNoteVideo"));
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->property("frameCount").toInt() > 10, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(findAnyItem(round, QStringLiteral("videoNoteProgress"))->property("value").toDouble() > 0.3, 5000);
        QTRY_VERIFY(findAnyItem(round, QStringLiteral("videoNotePlayMark"))->property("opacity").toDouble() < 0.5);
        // it ends by itself at its end (the ring nearly full on the way) and does not loop
        double furthest = 0;
        QVERIFY(QTest::qWaitFor([&] {
            furthest = std::max(furthest, player->property("progress").toDouble());
            return !player->property("playing").toBool();
        }, 8000));
        QVERIFY2(furthest > 0.8, qPrintable(QString::number(furthest)));
        QTest::qWait(300);
        QVERIFY(!player->property("playing").toBool());
        QTRY_COMPARE(findAnyItem(round, QStringLiteral("videoNotePlayMark"))->property("opacity").toDouble(), 1.0);
        // the next click starts it again from the beginning
        program.click(round);
        QTRY_VERIFY_WITH_TIMEOUT(player->property("playing").toBool(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->property("progress").toDouble() < 0.5, 3000);
        // and plays on through it (it once ended again at once, from the end)
        QTRY_VERIFY_WITH_TIMEOUT(player->property("progress").toDouble() > 0.3, 5000);

        // closing the chat lets the player go with its temporary file
        QQuickItem *messenger = program.item(QStringLiteral("LiveMessenger"));
        QObject *shell = qvariant_cast<QObject *>(messenger->property("shell"));
        QVERIFY(shell);
        QMetaObject::invokeMethod(shell, "closeSelectedChat");
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("LiveConversation")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(cached), 5000);
    }
};

QTEST_MAIN(TestVideoNoteWindow)
#include "test_video_note_window.moc"
