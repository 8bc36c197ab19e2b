// Local files: stored pictures, the extension rules, and which URLs may be read or shown.

#include "core/attachments/cached_video_controller.h"
#include "core/attachments/local_media.h"
#include "core/attachments/video_player_options.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QUuid>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;

// The tests share one temporary folder, support, which lives as long as the test object, so files
// written by one test are still there for the next. Tests with a _data partner run once per row,
// and QFETCH picks the row's columns by name, so a renamed column must change in both places.
class TestLocalMedia : public QObject {
    Q_OBJECT
    QTemporaryDir support;

private Q_SLOTS:
    // initTestCase runs before the other tests, so the variable is set before the first
    // QMediaPlayer exists. A backend already chosen in the environment is kept.
    void initTestCase()
    {
        // Qt's FFmpeg media backend opens files by itself; the GStreamer one needs plugin
        // packages that a headless test machine lacks (it crashes creating a player).
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    // Each name goes through both rules, which differ when there is no ordinary extension. The
    // stored rule then gives an empty string, while the video rule falls back to .mp4 if the name
    // has no dot and otherwise keeps what follows the last dot, so "photo." gives "." and
    // ".hidden" stays whole.
    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("video");
        QTest::newRow("plain") << "photo.JPG" << ".JPG" << ".JPG";
        QTest::newRow("no extension") << "photo" << "" << ".mp4";
        QTest::newRow("ends with dot") << "photo." << "" << ".";
        QTest::newRow("dot file") << ".hidden" << "" << ".hidden";
        // The space, slash and question mark are dropped from ".p n/g?", leaving ".png", so no
        // path separator survives.
        QTest::newRow("odd characters") << "a.p n/g?" << ".png" << ".png";
        // Both letters after the dot are dropped but the dot stays, so the result is "." and not
        // the .mp4 fallback.
        QTest::newRow("only odd characters") << "clip.ёж" << "." << ".";
        QTest::newRow("two dots") << "archive.tar.gz" << ".gz" << ".gz";
    }
    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, video);
        QCOMPARE(media::storedExtension(name), stored);
        QCOMPARE(media::videoExtension(name), video);
    }

    void storedPictureRoundTrip()
    {
        const QString url = media::storeDemoAttachment(support.path(), "picture", QStringLiteral("wall.png"));
        QVERIFY(url.startsWith(QStringLiteral("file:")));
        QVERIFY(url.endsWith(QStringLiteral(".png")));
        QVERIFY(url.contains(QStringLiteral("/demo-media/")));
        // The expected value is a filled optional, so an empty result fails here just as wrong
        // bytes do.
        QCOMPARE(media::readStoredAttachment(support.path(), url), std::optional<QByteArray>("picture"));
        QVERIFY(media::adaptiveImageSource(support.path(), url).isLocalFile());
        // Only the file name is searched for a dot, because the folders above it may contain one.
        const QString bare = media::storeDemoAttachment(support.path(), "x", QStringLiteral("noext"));
        QVERIFY(!QFileInfo(QUrl(bare).toLocalFile()).fileName().contains(QLatin1Char('.')));
    }

    // A URL from a message must never make the program read or show another local file.
    void foreignUrlsAreNotRead_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("shownAsNetworkPicture");
        QTest::newRow("https") << "https://example.org/a.png" << true;
        QTest::newRow("http") << "http://example.org/a.png" << false;
        QTest::newRow("system file") << "file:///etc/passwd" << false;
        // DEMO stands for the file URL of the real demo-media folder, put in by the test body. The
        // result begins with the allowed folder yet leads to its parent, so a plain prefix
        // comparison would accept it.
        QTest::newRow("escape from the folder") << "DEMO/../secret.txt" << false;
        QTest::newRow("data url") << "data:text/plain,hi" << false;
        QTest::newRow("garbage") << "::::" << false;
    }
    void foreignUrlsAreNotRead()
    {
        QFETCH(QString, url);
        QFETCH(bool, shownAsNetworkPicture);
        // Both the folder and the secret file must exist. Otherwise the climbing URL would be
        // refused merely because nothing is there.
        QDir().mkpath(support.filePath(QStringLiteral("demo-media")));
        QFile secret(support.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        url.replace(QStringLiteral("DEMO"), QUrl::fromLocalFile(support.filePath(QStringLiteral("demo-media"))).toString());
        QVERIFY(!media::readStoredAttachment(support.path(), url));
        const QUrl source = media::adaptiveImageSource(support.path(), url);
        // The flag is negated because an empty source means the picture is not shown: the https
        // row expects a non-empty URL, the others an empty one.
        QCOMPARE(source.isEmpty(), !shownAsNetworkPicture);
        QVERIFY(!source.isLocalFile());
    }

    // Video bytes play from a temporary file named by a fresh UUID: whatever the note's name,
    // the file lands in the temporary folder with a clean extension and goes with the player.
    void cachedVideoController_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("no dot") << "note" << ".mp4";
        QTest::newRow("climbs out") << "../../x.mp4" << ".mp4";
        // The last dot comes before the slash, so the extension is ".m/p4" and becomes ".mp4" once
        // the slash is dropped.
        QTest::newRow("slash after the dot") << "a.m/p4" << ".mp4";
        QTest::newRow("backslashes") << "..\\..\\x.webm" << ".webm";
        // The ellipsis is a single character, not three dots, so the name has no extension and
        // gets .mp4.
        QTest::newRow("ellipsis") << "…" << ".mp4";
        QTest::newRow("only odd characters") << "clip.ёж" << ".";
        QTest::newRow("empty") << "" << ".mp4";
    }
    void cachedVideoController()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        // The temporary folder sits one level inside outer, so a file that climbs out of it lands
        // where the test can still see it.
        QTemporaryDir outer;
        const QString temp = outer.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.toUtf8());
        QMediaPlayer *player = media::createCachedVideoController("video bytes", name);
        // The redirection ends before the player is checked, because a failing QVERIFY returns at
        // once and would leave TMPDIR pointing at a folder about to be deleted.
        qputenv("TMPDIR", previous);
        QVERIFY(player);

        const QString path = player->source().toLocalFile();
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), QFileInfo(temp).absoluteFilePath());
        const QString prefix = QStringLiteral("video-note-");
        QVERIFY(info.fileName().startsWith(prefix));
        // A UUID without braces takes 36 characters. The prefix takes 11, so the UUID fills
        // positions 11 to 46 and the extension starts at 47.
        QCOMPARE(QUuid::fromString(info.fileName().mid(prefix.size(), 36)).version(), QUuid::Random);
        QCOMPARE(info.fileName().mid(prefix.size() + 36), extension);
        QCOMPARE(media::readFileBytes(path), QByteArray("video bytes"));
        // Nothing was written anywhere else.
        QCOMPARE(QDir(temp).entryList(QDir::Files | QDir::Hidden), QStringList{info.fileName()});
        // The filter lists files only, so the tmp folder itself does not count.
        QCOMPARE(QDir(outer.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(player->audioOutput()); // the note's sound plays

        // The path was copied earlier, so the file can be checked without touching the player
        // after disposal.
        media::disposeCachedVideoController(player);
        QVERIFY(!QFile::exists(path));
    }

    void disposingToleratesAFileAlreadyGone()
    {
        QMediaPlayer *player = media::createCachedVideoController("v", QStringLiteral("n.mp4"));
        QVERIFY(player);
        // The removal itself is verified, so disposal really does meet a missing file.
        QVERIFY(QFile::remove(player->source().toLocalFile()));
        media::disposeCachedVideoController(player); // no failure
        media::disposeCachedVideoController(nullptr);
    }

    void playerOptions()
    {
        QMediaPlayer silent;
        media::applyVideoPlayerOptions(silent, {.playInBackground = false, .mixWithOthers = true, .withSound = false});
        QVERIFY(!silent.audioOutput());
        QMediaPlayer loud;
        media::applyVideoPlayerOptions(loud, media::videoNotePlayerOptions());
        QVERIFY(loud.audioOutput());
    }

    void cachedVideoFile()
    {
        const QString path = media::writeCachedVideoFile(support.path(), "video", QStringLiteral("note"));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("video-note-")));
        QVERIFY(path.endsWith(QStringLiteral(".mp4")));
        QCOMPARE(media::readFileBytes(path), QByteArray("video"));
        // Reading a missing file must throw std::runtime_error rather than return empty bytes,
        // which could pass for an empty file.
        bool failed = false;
        try {
            media::readFileBytes(support.filePath(QStringLiteral("missing")));
        } catch (const std::runtime_error &) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

QTEST_GUILESS_MAIN(TestLocalMedia)
#include "test_local_media.moc"
