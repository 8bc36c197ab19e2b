// The picture of a message: fetched only over https, decoded at the size drawn, and "broken"
// for bytes that are not a picture, a header that tells a giant picture, a failed fetch, or an
// attachment without a usable address.

#include "conversation/pictures/chat_picture.h"
#include "design/picture_loader.h"
#include "base/api/api_failure.h"

#include <QBuffer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace kestalunid;
using kestalunid::conversation::ChatPicture;

namespace {

// Makes real picture bytes in memory, so the tests need no files. The format name picks Qt's image
// writer.
QByteArray encoded(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has uninitialized pixels; filling them gives the same bytes on each run.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small BMP whose header claims 30000 × 30000 pixels.
QByteArray giantHeader()
{
    QByteArray bytes = encoded(QSize(2, 2), "BMP");
    // In a BMP the width is a little-endian 32-bit number at byte 18 and the height one at byte
    // 22. Only these change; the pixel data stays that of a 2 × 2 picture. At 4 bytes a pixel the
    // claimed size would need 3.6 GB.
    qToLittleEndian<qint32>(30000, bytes.data() + 18);
    qToLittleEndian<qint32>(30000, bytes.data() + 22);
    return bytes;
}

// Stands in for the network: it answers with the bytes set by the test or fails, and remembers
// each address.
class ScriptedFetcher : public design::PictureFetcher {
public:
    QByteArray bytes;
    bool fail = false;
    QStringList asked;
    QCoro::Task<QByteArray> fetch(QUrl url) override
    {
        // Noted before the failure is thrown, so a failed fetch still counts as one in asked.
        asked.append(url.toString());
        if (fail)
            throw ApiFailure(QStringLiteral("Не удалось загрузить."));
        co_return QByteArray(bytes);
    }
};

} // namespace

class TestChatPicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void picturesEndReadyOrBroken_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fetchFails");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QString>("status");
        // Tells a refusal before the network (0) from a picture that was fetched and then found
        // unusable (1).
        QTest::addColumn<int>("fetches");
        QTest::newRow("png over https") << "https://cdn.test/a.png" << encoded(QSize(640, 480), "PNG") << false << false
                                        << "ready" << 1;
        QTest::newRow("jpeg over https") << "https://cdn.test/a.jpg" << encoded(QSize(300, 300), "JPG") << false << false
                                         << "ready" << 1;
        QTest::newRow("bytes that are no picture") << "https://cdn.test/a.png" << QByteArray("<html>not found</html>")
                                                   << false << false << "broken" << 1;
        QTest::newRow("empty bytes") << "https://cdn.test/a.png" << QByteArray() << false << false << "broken" << 1;
        QTest::newRow("giant header") << "https://cdn.test/a.bmp" << giantHeader() << false << false << "broken" << 1;
        QTest::newRow("fetch fails") << "https://cdn.test/a.png" << QByteArray() << true << false << "broken" << 1;
        // The bytes are a valid PNG, so the scheme alone can make this row end broken.
        QTest::newRow("http") << "http://cdn.test/a.png" << encoded(QSize(8, 8), "PNG") << false << false << "broken" << 0;
        QTest::newRow("local file") << "file:///etc/hostname" << QByteArray() << false << false << "broken" << 0;
        QTest::newRow("no url") << "" << QByteArray() << false << false << "broken" << 0;
        QTest::newRow("sealed without a state") << "https://cdn.test/s" << QByteArray() << false << true << "broken" << 0;
    }

    void picturesEndReadyOrBroken()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fetchFails);
        QFETCH(bool, sealed);
        QFETCH(QString, status);
        QFETCH(int, fetches);
        QQmlEngine engine;
        ScriptedFetcher fetcher;
        fetcher.bytes = bytes;
        fetcher.fail = fetchFails;
        design::PictureLoader loader(&fetcher);
        loader.installOn(&engine);
        ChatPicture picture;
        // A picture made in C++ has no QML context of its own. This ties it to the engine on which
        // the loader was installed.
        QQmlEngine::setContextForObject(&picture, engine.rootContext());
        picture.setSize(QSizeF(160, 120));
        QVariantMap attachment{{QStringLiteral("url"), url},
                               {QStringLiteral("name"), QStringLiteral("a.png")},
                               {QStringLiteral("mimeType"), QStringLiteral("image/png")},
                               {QStringLiteral("size"), bytes.size()}};
        // The https address stays in place, so it is the encryption entry that keeps the fetcher
        // from being asked.
        if (sealed)
            attachment.insert(QStringLiteral("encryption"),
                              QVariantMap{{QStringLiteral("keyVersion"), 1}, {QStringLiteral("fileId"), QStringLiteral("f")},
                                          {QStringLiteral("nonce"), QStringLiteral("n")}, {QStringLiteral("mac"), QStringLiteral("m")}});
        picture.setAttachment(attachment);
        // Loading goes on through the event loop, so the status is polled until it settles; a
        // refusal made at once passes straight through.
        QTRY_VERIFY(picture.status() != QLatin1String("loading"));
        QCOMPARE(picture.status(), status);
        QCOMPARE(fetcher.asked.size(), qsizetype(fetches));
        if (status == QLatin1String("ready")) {
            // Decoded to cover the box, not at the picture's own size.
            QVERIFY(picture.image().width() >= 160 && picture.image().height() >= 120);
            // Covering means that one side fits the box, within a pixel of rounding, while the
            // other may stick out. The 300 × 300 JPEG comes to 160 × 160: its width fits, its
            // height exceeds 121.
            QVERIFY(picture.image().width() <= 161 || picture.image().height() <= 121);
        } else {
            QVERIFY(picture.image().isNull());
        }
    }

    void giantHeaderIsRefusedBeforeDecoding()
    {
        QVERIFY(design::PictureLoader::decode(giantHeader(), QSize(160, 120)).isNull());
        // Without a target size the refusal must hold as well, so it cannot hang on scaling.
        QVERIFY(design::PictureLoader::decode(giantHeader(), QSize()).isNull());
        // An ordinary BMP does decode, which shows that the null results above come from the
        // claimed size and not from the format.
        QVERIFY(!design::PictureLoader::decode(encoded(QSize(64, 64), "BMP"), QSize(16, 16)).isNull());
    }

    // A second picture of the same address and size comes from the decoded cache.
    void decodedPicturesAreCached()
    {
        QQmlEngine engine;
        ScriptedFetcher fetcher;
        fetcher.bytes = encoded(QSize(200, 100), "PNG");
        design::PictureLoader loader(&fetcher);
        loader.installOn(&engine);
        // Each picture is destroyed at the end of its round, so the second one can only profit
        // from what the loader keeps.
        for (int i = 0; i < 2; ++i) {
            ChatPicture picture;
            QQmlEngine::setContextForObject(&picture, engine.rootContext());
            picture.setSize(QSizeF(100, 50));
            picture.setAttachment({{QStringLiteral("url"), QStringLiteral("https://cdn.test/c.png")},
                                   {QStringLiteral("name"), QStringLiteral("c.png")},
                                   {QStringLiteral("mimeType"), QStringLiteral("image/png")},
                                   {QStringLiteral("size"), 1}});
            QTRY_COMPARE(picture.status(), QStringLiteral("ready"));
        }
        // Both rounds ended ready, yet the fetcher was asked once.
        QCOMPARE(fetcher.asked.size(), qsizetype(1));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestChatPicture)
#include "test_chat_picture.moc"
