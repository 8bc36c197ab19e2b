// Voice messages through Qt Multimedia on a PulseAudio server of the test's own (a sine
// source as the microphone, a null sink as the speaker) against the scripted server: a
// recording of three ticks is sent as an AAC file in MPEG-4 with a duration of 3000 ms and then
// plays from memory with its position moving to the end; a recording stopped in its first
// second, a cancelled one and one whose microphone goes away send nothing and leave no file;
// a voice message that cannot be fetched shows its error in the player.

#include "composer_fixture.h"
#include "conversation/composer/voice_player.h"
#include "conversation/composer/voice_recorder.h"
#include "support/pulse_server.h"

#include <QDir>
#include <algorithm>
#include <QSignalSpy>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::conversation::VoicePlayer;
using kestalunid::conversation::VoiceRecorder;

namespace {

// The sound file of a multipart upload (between the part's head and the closing boundary).
QByteArray uploadedFile(const QByteArray &body)
{
    const qsizetype lineEnd = body.indexOf("\r\n");
    const QByteArray boundary = body.left(lineEnd);
    const qsizetype headEnd = body.indexOf("\r\n\r\n", lineEnd);
    const qsizetype end = body.indexOf("\r\n" + boundary, headEnd);
    return body.mid(headEnd + 4, end - headEnd - 4);
}

QStringList voiceFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("kestalunid-voice-*.m4a")}, QDir::Files);
}

} // namespace

class TestVoiceMessages : public QObject {
    Q_OBJECT

    PulseServer pulse;
    std::unique_ptr<ComposerServer> fixture;
    std::unique_ptr<VoiceRecorder> recorder;
    QStringList filesBefore;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY2(pulse.start(), qPrintable(pulse.log()));
    }

    void init()
    {
        fixture = std::make_unique<ComposerServer>();
        QVERIFY(fixture->start());
        recorder = std::make_unique<VoiceRecorder>();
        recorder->setAppState(fixture->client.state.get());
        recorder->setChatId(QStringLiteral("c1"));
        filesBefore = voiceFiles();
    }
    void cleanup()
    {
        recorder.reset();
        fixture.reset();
    }

    void threeTicksAreSentAndPlayBack()
    {
        QSignalSpy notices(recorder.get(), &VoiceRecorder::notice);
        QSignalSpy sent(recorder.get(), &VoiceRecorder::sent);
        recorder->toggle();
        QVERIFY(recorder->recording());
        QCOMPARE(notices.count(), 0);
        const QString path = recorder->filePath();
        QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("kestalunid-voice-")), qPrintable(path));
        QVERIFY(path.endsWith(QLatin1String(".m4a")));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordedMs(), qint64(3000), 5000);
        recorder->toggle();
        QVERIFY(!recorder->recording());
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 15000);
        QCOMPARE(notices.count(), 0);
        QVERIFY(!recorder->busy());
        QCOMPARE(recorder->recordedMs(), qint64(0));

        const QList<RecordedRequest> uploads = fixture->server->requestsTo("POST", "/api/v1/uploads");
        QCOMPARE(uploads.size(), qsizetype(1));
        QCOMPARE(uploadedName(uploads.first()), QStringLiteral("Голосовое сообщение.m4a"));
        QVERIFY(uploads.first().body.contains("Content-Type: audio/mp4"));
        const QByteArray sound = uploadedFile(uploads.first().body);
        QCOMPARE(sound.mid(4, 4), QByteArray("ftyp"));
        QVERIFY2(sound.contains("mp4a"), "an AAC track");
        // about three seconds at 96 kbit/s (36 KB), never an empty or a runaway file
        QVERIFY2(sound.size() > 15000 && sound.size() < 120000, qPrintable(QString::number(sound.size())));
        const QList<Json> messages = fixture->postedMessages();
        QCOMPARE(messages.size(), qsizetype(1));
        QCOMPARE(fromStd(messages[0].value("type", std::string())), QStringLiteral("voice"));
        QCOMPARE(messages[0]["attachment"].value("durationMs", qint64(0)), qint64(3000));
        QCOMPARE(fromStd(messages[0]["attachment"].value("mimeType", std::string())), QStringLiteral("audio/mp4"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(voiceFiles(), filesBefore);

        // it plays from the downloaded bytes: the position moves, then goes back to the start
        fixture->server->enqueue("GET", "/files/f1", ScriptedResponse{200, sound, 0, ScriptedResponse::Fault::None});
        VoicePlayer player;
        player.setAppState(fixture->client.state.get());
        player.setChatId(QStringLiteral("c1"));
        player.setMessageId(QStringLiteral("m1"));
        player.setDurationMs(3000);
        QList<qint64> positions;
        connect(&player, &VoicePlayer::positionMsChanged, this, [&] { positions.append(player.positionMs()); });
        player.toggle();
        QTRY_COMPARE_WITH_TIMEOUT(player.playerState(), QStringLiteral("playing"), 10000);
        QCOMPARE(player.error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(player.positionMs() > 1500, 10000);
        QVERIFY2(player.progress() > 0.3 && player.progress() <= 1.0,
                 qPrintable(QStringLiteral("%1 of %2").arg(player.positionMs()).arg(player.durationMs())));
        // the sound is at least the three seconds counted, and not much more
        QVERIFY2(player.durationMs() >= 2900 && player.durationMs() < 5000, qPrintable(QString::number(player.durationMs())));
        player.toggle();
        QTRY_COMPARE(player.playerState(), QStringLiteral("paused"));
        const qint64 pausedAt = player.positionMs();
        QTest::qWait(400);
        QCOMPARE(player.positionMs(), pausedAt);
        player.toggle();
        QTRY_COMPARE_WITH_TIMEOUT(player.playerState(), QStringLiteral("completed"), 10000);
        QCOMPARE(player.positionMs(), qint64(0));
        // forward all the way (the sink's clock may report a few ms back around the pause on a busy
        // machine, which no one sees), then back to the start at the end
        QStringList shown;
        for (qint64 p : positions)
            shown.append(QString::number(p));
        const auto stepsBack = std::adjacent_find(positions.cbegin(), positions.cend() - 1,
                                                  [](qint64 a, qint64 b) { return b < a - 250; });
        QVERIFY2(stepsBack == positions.cend() - 1, qPrintable(shown.join(u' ')));
        QVERIFY2(positions.size() >= 4 && *std::max_element(positions.cbegin(), positions.cend()) > 2000,
                 qPrintable(shown.join(u' ')));
        QCOMPARE(fixture->server->requestsTo("GET", "/files/f1").size(), qsizetype(1));
    }

    void stoppedInTheFirstSecondIsTooShort()
    {
        QSignalSpy notices(recorder.get(), &VoiceRecorder::notice);
        recorder->toggle();
        QVERIFY(recorder->recording());
        QTest::qWait(600);
        recorder->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->busy(), 5000);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Голосовое сообщение получилось слишком коротким."));
        QCOMPARE(fixture->uploads, 0);
        QTRY_COMPARE(voiceFiles(), filesBefore);
    }

    void cancelledRecordingSendsNothing()
    {
        QSignalSpy notices(recorder.get(), &VoiceRecorder::notice);
        QSignalSpy stopped(recorder.get(), &VoiceRecorder::stopped);
        recorder->toggle();
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordedMs(), qint64(1000), 3000);
        recorder->cancel();
        QVERIFY(!recorder->recording());
        QCOMPARE(recorder->recordedMs(), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
        QCOMPARE(notices.count(), 0);
        QTest::qWait(200);
        QCOMPARE(fixture->uploads, 0);
        QCOMPARE(voiceFiles(), filesBefore);
        // the recorder is usable again
        recorder->toggle();
        QVERIFY(recorder->recording());
        recorder->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, 5000);
    }

    // A recording whose upload fails is the only copy of it: it stays to be sent again or
    // dropped, and its file goes once it is sent or dropped.
    void failedUploadKeepsTheRecordingForARetry()
    {
        QSignalSpy notices(recorder.get(), &VoiceRecorder::notice);
        QSignalSpy sent(recorder.get(), &VoiceRecorder::sent);
        fixture->server->enqueue("POST", "/api/v1/uploads",
                                 ScriptedResponse::json(500, R"({"message":"Хранилище недоступно."})"));
        recorder->toggle();
        const QString path = recorder->filePath();
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordedMs(), qint64(1000), 4000);
        recorder->toggle();
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 10000);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Хранилище недоступно."));
        QVERIFY(!recorder->busy());
        QVERIFY(recorder->unsent());
        QVERIFY(QFile::exists(path));
        QCOMPARE(sent.count(), 0);
        QCOMPARE(fixture->postedMessages().size(), qsizetype(0));

        // sent again: the same sound and duration go out, and the file is gone
        recorder->retry();
        QVERIFY(!recorder->unsent());
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 10000);
        QCOMPARE(notices.count(), 1);
        const QList<RecordedRequest> uploads = fixture->server->requestsTo("POST", "/api/v1/uploads");
        QCOMPARE(uploads.size(), qsizetype(2));
        QCOMPARE(uploadedFile(uploads.at(1).body), uploadedFile(uploads.at(0).body));
        const QList<Json> messages = fixture->postedMessages();
        QCOMPARE(messages.size(), qsizetype(1));
        QCOMPARE(messages[0]["attachment"].value("durationMs", qint64(0)), qint64(1000));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(voiceFiles(), filesBefore);

        // failed again and dropped: nothing sent, nothing left
        fixture->server->enqueue("POST", "/api/v1/uploads", ScriptedResponse::json(503, "{}"));
        recorder->toggle();
        const QString second = recorder->filePath();
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordedMs(), qint64(1000), 4000);
        recorder->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->unsent(), 10000);
        QVERIFY(QFile::exists(second));
        recorder->discard();
        QVERIFY(!recorder->unsent());
        QVERIFY(!QFile::exists(second));
        QCOMPARE(fixture->postedMessages().size(), qsizetype(1));

        // one kept while the chat changes: it belongs to its chat and goes with it
        fixture->server->enqueue("POST", "/api/v1/uploads", ScriptedResponse::json(503, "{}"));
        recorder->toggle();
        const QString third = recorder->filePath();
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordedMs(), qint64(1000), 4000);
        recorder->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->unsent(), 10000);
        recorder->setChatId(QStringLiteral("c2"));
        QVERIFY(!recorder->unsent());
        QVERIFY(!QFile::exists(third));
        QCOMPARE(voiceFiles(), filesBefore);
    }

    void fetchFailureShowsInThePlayer()
    {
        fixture->server->enqueue("GET", "/files/gone", ScriptedResponse::json(404, R"({"message":"нет"})"));
        Json stored = messageJson(QStringLiteral("v1"), QStringLiteral("k1"), QStringLiteral("u2"), 5, QString());
        stored["type"] = "voice";
        stored["attachment"]["url"] = toStd(fixture->server->origin() + QStringLiteral("/files/gone"));
        stored["attachment"]["name"] = "voice.m4a";
        stored["attachment"]["mimeType"] = "audio/mp4";
        stored["attachment"]["size"] = 10;
        fixture->server->enqueue("GET", "/api/v1/chats/c1/messages?limit=50",
                                 ScriptedResponse::json(200, bytes(pageJson({stored}, false))));
        await(fixture->state().loadMessages(QStringLiteral("c1")));
        VoicePlayer player;
        player.setAppState(fixture->client.state.get());
        player.setChatId(QStringLiteral("c1"));
        player.setMessageId(QStringLiteral("v1"));
        QCOMPARE(player.progress(), 0.0);
        player.seekTo(0.5); // no duration yet: nothing to seek
        QCOMPARE(player.positionMs(), qint64(0));
        player.toggle();
        QVERIFY(player.loading());
        QTRY_COMPARE_WITH_TIMEOUT(player.error(), QStringLiteral("Не удалось воспроизвести"), 5000);
        QVERIFY(!player.loading());
        QCOMPARE(player.playerState(), QStringLiteral("stopped"));
    }

    // Runs last: the microphone is gone for good afterwards.
    void microphoneGoingAwayStopsTheRecording()
    {
        QSignalSpy notices(recorder.get(), &VoiceRecorder::notice);
        recorder->toggle();
        QVERIFY(recorder->recording());
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordedMs(), qint64(1000), 3000);
        QVERIFY(pulse.unplugMicrophone());
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->recording(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 5000);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Микрофон отключён, запись остановлена."));
        QCOMPARE(recorder->recordedMs(), qint64(0));
        QVERIFY(!recorder->busy());
        QTest::qWait(300);
        QCOMPARE(fixture->uploads, 0);
        QTRY_COMPARE(voiceFiles(), filesBefore);
    }
};

QTEST_MAIN(TestVoiceMessages)
#include "test_voice_messages.moc"
