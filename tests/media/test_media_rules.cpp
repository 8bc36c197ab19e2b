// Picking images: names and extensions of picked files, the profile photo's size limit and
// type, and the lazy readers of a picked image.

#include "media/picked_media.h"
#include "media/rules/media_rules.h"
#include "root/operations.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::media;

// Covers the rules for picked images as plain functions over names, extensions and sizes, then
// reads a real file through PickedMedia. The table tests need no files; only the last test touches
// the disk and waits for signals.
class TestMediaRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void avatarSizeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("accepted");
        // 10485760 is 10 * 1024 * 1024, and the limit itself is still accepted; one byte more is
        // refused.
        QTest::newRow("exactly 10485760") << qint64(10485760) << true;
        QTest::newRow("one byte more") << qint64(10485761) << false;
        QTest::newRow("small") << qint64(1) << true;
    }
    void avatarSizeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, accepted);
        // No error is an empty text, and a null QString compares equal to an empty one.
        QCOMPARE(avatarSizeError(bytes), accepted ? QString() : QStringLiteral("Фото профиля должно быть меньше 10 МБ."));
    }

    void avatarTypes_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("png") << "png" << "image/png";
        QTest::newRow("PNG in capitals") << "PNG" << "image/png";
        QTest::newRow("webp") << "webp" << "image/webp";
        // Only png and webp have a type of their own. Other extensions, and a missing one, fall
        // back to image/jpeg.
        QTest::newRow("gif") << "gif" << "image/jpeg";
        QTest::newRow("heic") << "heic" << "image/jpeg";
        QTest::newRow("jpeg") << "jpeg" << "image/jpeg";
        QTest::newRow("none") << "" << "image/jpeg";
    }
    void avatarTypes()
    {
        QFETCH(QString, extension);
        QFETCH(QString, mimeType);
        QCOMPARE(avatarMimeType(extension), mimeType);
    }

    void pickedNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        // Backslashes must split the path on Linux too, and the extension keeps its capitals.
        QTest::newRow("windows path") << "C:\\Users\\anna\\Pictures\\cat.PNG" << "cat.PNG" << "PNG";
        QTest::newRow("unix path") << "/home/anna/Pictures/dog.webp" << "dog.webp" << "webp";
        QTest::newRow("no full stop") << "C:\\camera\\IMG_0001" << "IMG_0001" << "jpg";
        // The full stop belongs to the folder "a.b". Looking for the extension in the whole path
        // would find "b/photo", so the name is cut out first.
        QTest::newRow("dot in folder only") << "/tmp/a.b/photo" << "photo" << "jpg";
        // The last full stop decides, which gives "jpeg" and not "photo.jpeg".
        QTest::newRow("two full stops") << "/tmp/my.photo.jpeg" << "my.photo.jpeg" << "jpeg";
    }
    void pickedNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(imageNameFromPath(path), name);
        QCOMPARE(imageExtensionFromName(imageNameFromPath(path)), extension);
    }

    void fileDialogKeepsTheExtensionAsReported()
    {
        QCOMPARE(fileDialogExtension(QStringLiteral("Cat.JPG")), QStringLiteral("JPG"));
        // No default is filled in here, while imageExtensionFromName answers "jpg" for a name
        // without a full stop.
        QCOMPARE(fileDialogExtension(QStringLiteral("noext")), QString());
    }

    void dialogOffersTheImageTypes()
    {
        QCOMPARE(imageExtensions(), (QStringList{"jpg", "jpeg", "png", "webp", "heic"}));
        const QString filter = imageNameFilter();
        for (const QString &extension : imageExtensions())
            QVERIFY2(filter.contains(QStringLiteral("*.") + extension), qPrintable(filter));
        // The dialog does not offer gif, although avatarMimeType has an answer for that extension.
        QVERIFY(!filter.contains(QLatin1String("*.gif")));
    }

    void pickedMediaReadsOnlyWhenAsked()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        PickedMedia media(QUrl::fromLocalFile(path), QStringLiteral("photo.png"), QStringLiteral("png"));
        // made before the file exists: nothing was read yet
        QCOMPARE(media.size(), qint64(-1));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'z'));
        file.close();
        // The same object that gave -1 now gives 1234, so the size is looked up at each call and
        // not kept from the first.
        QCOMPARE(media.size(), qint64(1234));

        QObject owner;
        QObject *reading = media.readBytes(&owner);
        // Attached before the event loop runs; the outcome is delivered later through the returned
        // object, and wait would not see a signal sent earlier.
        QSignalSpy done(reading, SIGNAL(succeeded(QVariant)));
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toByteArray(), QByteArray(1234, 'z'));

        // Removed after a successful read, so the second read can fail only if the bytes of the
        // first were not kept.
        QFile::remove(path);
        QObject *missing = media.readBytes(&owner);
        QSignalSpy failed(missing, SIGNAL(failed(QString)));
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Не удалось прочитать файл."));
    }
};

QTEST_GUILESS_MAIN(TestMediaRules)
#include "test_media_rules.moc"
