// The video-note recorder's state on real GStreamer pipelines: a moving test picture stands
// in for the camera and a PulseAudio server of the test's own (a sine source) for the
// microphone. A take held for three seconds becomes an MPEG-4 file with picture and sound of
// about three seconds and an upright size; a take let go within 600 ms, one slid to the left
// and one interrupted by the program going to the background give nothing and leave no file;
// the 60-second limit ends a take by itself; the cameras can be switched; a machine without a
// camera, or a camera that does not start, says why.

#include "media/video_note/video_note_recorder.h"
#include "support/own_temp_folder.h"
#include "support/pulse_server.h"

#include <QDir>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::media::VideoNoteRecorder;

namespace {

const QString kBall = QStringLiteral("videotestsrc is-live=true pattern=ball");
const QString kBars = QStringLiteral("videotestsrc is-live=true pattern=smpte");

QStringList noteFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("kestalunid-video-note-*.mp4")}, QDir::Files);
}

// What the platform player reads from a file.
struct FileFacts {
    qint64 durationMs = 0;
    bool video = false;
    bool audio = false;
};

FileFacts factsOf(const QString &path)
{
    QMediaPlayer player;
    player.setSource(QUrl::fromLocalFile(path));
    const bool loaded = QTest::qWaitFor([&] { return player.mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000);
    if (!loaded)
        return FileFacts{};
    return FileFacts{player.duration(), player.hasVideo(), player.hasAudio()};
}

} // namespace

class TestVideoNoteRecorder : public QObject {
    Q_OBJECT

    OwnTempFolder temp; // the notes of a test running beside this one stay out of its lists
    PulseServer pulse;

    // A recorder on the test sources with its camera showing.
    static bool ready(VideoNoteRecorder &recorder, const QStringList &sources = {kBall})
    {
        recorder.setCameraSources(sources);
        recorder.start();
        return QTest::qWaitFor([&] { return recorder.cameraReady(); }, 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY2(pulse.start(), qPrintable(pulse.log()));
        QString missing;
        QVERIFY2(media::VideoNoteCamera::canRecord(&missing), qPrintable(missing));
    }

    void cleanup()
    {
        for (const QString &name : noteFiles())
            QFile::remove(QDir(QDir::tempPath()).filePath(name));
    }

    void formatsDurations_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("under a second") << qint64(900000) << QStringLiteral("0:00");
        QTest::newRow("five seconds") << qint64(5000000) << QStringLiteral("0:05");
        QTest::newRow("a minute") << qint64(60000000) << QStringLiteral("1:00");
        QTest::newRow("65 s") << qint64(65000000) << QStringLiteral("1:05");
        QTest::newRow("two hours") << qint64(7200000000) << QStringLiteral("99:59");
        QTest::newRow("negative") << qint64(-3000000) << QStringLiteral("0:00");
    }
    void formatsDurations()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, expected);
        QCOMPARE(VideoNoteRecorder::formatDuration(microseconds), expected);
    }

    void aHeldTakeBecomesAFileWithPictureAndSound()
    {
        VideoNoteRecorder recorder;
        QVideoSink sink;
        int frames = 0;
        connect(&sink, &QVideoSink::videoFrameChanged, this, [&] { ++frames; });
        recorder.setVideoSink(&sink);
        QCOMPARE(recorder.state(), QStringLiteral("preparing"));
        QVERIFY(ready(recorder));
        QCOMPARE(recorder.state(), QStringLiteral("ready"));
        QCOMPARE(recorder.errorText(), QString());
        QTRY_VERIFY(frames > 3);
        QCOMPARE(recorder.title(), QStringLiteral("Видеосообщение"));

        QSignalSpy finished(&recorder, &VideoNoteRecorder::finished);
        QSignalSpy notices(&recorder, &VideoNoteRecorder::notice);
        const int framesBefore = frames;
        recorder.startRecording();
        QVERIFY(recorder.recording());
        QCOMPARE(recorder.state(), QStringLiteral("recording"));
        QVERIFY(!recorder.canSwitch());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.title(), QStringLiteral("0:01"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.elapsedMs() >= 3000, 6000);
        const int framesWhileRecording = frames;
        recorder.finishRecording();
        QVERIFY(recorder.finishing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(notices.size(), 0);
        QVERIFY(!recorder.finishing());

        const QVariantMap result = finished.at(0).at(0).toMap();
        const qint64 durationUs = result.value(QStringLiteral("durationUs")).toLongLong();
        QCOMPARE(durationUs % 100000, 0); // the ticker's steps of 100 ms
        QVERIFY2(durationUs >= 3000000 && durationUs <= 3300000, qPrintable(QString::number(durationUs)));
        // the camera's 640 × 480 stands upright
        QCOMPARE(result.value(QStringLiteral("width")).toInt(), 480);
        QCOMPARE(result.value(QStringLiteral("height")).toInt(), 640);
        const QString path = result.value(QStringLiteral("path")).toString();
        QVERIFY(QFile::exists(path));
        QVERIFY(QFileInfo(path).size() > 10000);
        const FileFacts facts = factsOf(path);
        qInfo("recorded %lld µs by the ticker, %lld ms in the file", durationUs, facts.durationMs);
        QVERIFY(facts.video);
        QVERIFY(facts.audio);
        // The file holds the counted time: not a hole in the picture, nor pictures from after
        // letting go (the test's sine source hands its sound on in blocks of two seconds, late:
        // neither the picture nor the file's length may wait for it).
        QVERIFY2(facts.durationMs >= durationUs / 1000 - 100 && facts.durationMs <= durationUs / 1000 + 500,
                 qPrintable(QString::number(facts.durationMs)));
        // the preview went on while recording
        QVERIFY2(framesWhileRecording > framesBefore + 10, qPrintable(QString::number(framesWhileRecording - framesBefore)));
        QFile::remove(path);
    }

    void aShortTakeIsThrownAwayWithANotice()
    {
        VideoNoteRecorder recorder;
        QVERIFY(ready(recorder));
        QSignalSpy finished(&recorder, &VideoNoteRecorder::finished);
        QSignalSpy notices(&recorder, &VideoNoteRecorder::notice);
        recorder.startRecording();
        // let go at the first tick: a busy machine still has half a second before the take
        // would count as long enough
        QTRY_VERIFY(recorder.elapsedMs() > 0);
        QVERIFY(recorder.elapsedMs() < 600);
        recorder.finishRecording();
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Удерживайте кнопку, чтобы записать видеосообщение."));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!recorder.recording());
        QCOMPARE(recorder.elapsedMs(), 0);
        QCOMPARE(noteFiles(), QStringList());
        // the camera goes on showing: the next take can start
        QTRY_COMPARE(recorder.state(), QStringLiteral("ready"));
        recorder.startRecording();
        QVERIFY(recorder.recording());
    }

    void slidingLeftThrowsTheTakeAwayWithoutANotice()
    {
        VideoNoteRecorder recorder;
        QVERIFY(ready(recorder));
        QSignalSpy finished(&recorder, &VideoNoteRecorder::finished);
        QSignalSpy notices(&recorder, &VideoNoteRecorder::notice);
        recorder.startRecording();
        QTRY_VERIFY(recorder.elapsedMs() >= 700);
        recorder.updateRecording(-80);
        QVERIFY(!recorder.cancelling());
        recorder.updateRecording(-81);
        QVERIFY(recorder.cancelling());
        QCOMPARE(recorder.title(), QStringLiteral("Отпустите, чтобы удалить"));
        recorder.updateRecording(-10); // back to the right
        QVERIFY(!recorder.cancelling());
        QCOMPARE(recorder.title(), QStringLiteral("0:00"));
        recorder.updateRecording(-120);
        recorder.finishRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.recording(), 10000);
        QTRY_VERIFY(!recorder.finishing());
        QTest::qWait(200);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(notices.size(), 0);
        QVERIFY(!recorder.cancelling());
        QCOMPARE(noteFiles(), QStringList());
    }

    void theLimitEndsATakeByItselfAtSixtySeconds()
    {
        VideoNoteRecorder recorder;
        recorder.setTickIntervalMs(5); // 600 ticks of 100 ms in about three seconds
        QVERIFY(ready(recorder));
        QSignalSpy finished(&recorder, &VideoNoteRecorder::finished);
        recorder.startRecording();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const QVariantMap result = finished.at(0).at(0).toMap();
        QCOMPARE(result.value(QStringLiteral("durationUs")).toLongLong(), qint64(60000000));
        QCOMPARE(recorder.progress(), 1.0);
        QVERIFY(QFile::exists(result.value(QStringLiteral("path")).toString()));
    }

    void camerasAreSwitched()
    {
        VideoNoteRecorder recorder;
        QVERIFY(ready(recorder, {kBall, kBars}));
        QCOMPARE(recorder.cameraCount(), 2);
        QCOMPARE(recorder.cameraIndex(), 0);
        QVERIFY(recorder.canSwitch());
        recorder.switchCamera();
        QCOMPARE(recorder.cameraIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.cameraReady(), 10000);
        recorder.switchCamera();
        QCOMPARE(recorder.cameraIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.cameraReady(), 10000);
        // not while recording
        recorder.startRecording();
        recorder.switchCamera();
        QCOMPARE(recorder.cameraIndex(), 0);
        QVERIFY(recorder.recording());

        VideoNoteRecorder single;
        QVERIFY(ready(single));
        QVERIFY(!single.canSwitch());
        single.switchCamera();
        QCOMPARE(single.cameraIndex(), 0);
    }

    void goingToTheBackgroundLetsTheCameraGo()
    {
        VideoNoteRecorder recorder;
        QVERIFY(ready(recorder));
        QSignalSpy finished(&recorder, &VideoNoteRecorder::finished);
        recorder.startRecording();
        QTRY_VERIFY(recorder.elapsedMs() >= 800);
        recorder.setApplicationActive(false);
        QVERIFY(!recorder.recording());
        QVERIFY(!recorder.cameraReady());
        QCOMPARE(recorder.elapsedMs(), 0);
        QCOMPARE(recorder.state(), QStringLiteral("preparing"));
        QCOMPARE(noteFiles(), QStringList());
        recorder.startRecording(); // nothing without a camera
        QVERIFY(!recorder.recording());
        recorder.setApplicationActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.cameraReady(), 10000);
        QCOMPARE(finished.size(), 0);
    }

    void withoutACameraItSaysSoAndRecordsNothing_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no camera") << QStringList() << QStringLiteral("Не удалось включить камеру: Камера не найдена");
        QTest::newRow("camera that does not start")
            << QStringList{QStringLiteral("nosuchcamerasrc")} << QStringLiteral("Не удалось включить камеру: ");
    }
    void withoutACameraItSaysSoAndRecordsNothing()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, expected);
        VideoNoteRecorder recorder;
        recorder.setCameraSources(sources);
        recorder.start();
        QTRY_VERIFY(!recorder.errorText().isEmpty());
        QVERIFY2(recorder.errorText().startsWith(expected), qPrintable(recorder.errorText()));
        QVERIFY(recorder.errorText().size() > QStringLiteral("Не удалось включить камеру: ").size());
        QVERIFY(!recorder.cameraReady());
        QVERIFY(!recorder.canSwitch());
        recorder.startRecording();
        QVERIFY(!recorder.recording());
        QCOMPARE(recorder.state(), QStringLiteral("preparing"));
    }

    void closingDuringATakeDeletesItsFile()
    {
        QSignalSpy *finished = nullptr;
        {
            VideoNoteRecorder recorder;
            QVERIFY(ready(recorder));
            finished = new QSignalSpy(&recorder, &VideoNoteRecorder::finished);
            recorder.startRecording();
            QTRY_VERIFY(recorder.elapsedMs() >= 500);
            QCOMPARE(noteFiles().size(), 1);
            recorder.close();
            QVERIFY(!recorder.cameraReady());
            QVERIFY(!recorder.recording());
            recorder.startRecording();
            QVERIFY(!recorder.recording());
            QCOMPARE(finished->size(), 0);
        }
        delete finished;
        QCOMPARE(noteFiles(), QStringList());
    }
};

QTEST_MAIN(TestVideoNoteRecorder)
#include "test_video_note_recorder.moc"
