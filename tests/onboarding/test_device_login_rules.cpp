// The rules of QR device login that need no server: which scanned texts are login codes, the
// QR pictures the new device shows (read back as a camera would), and the scanner's gate.

#include "onboarding/device_login/device_login_payload.h"
#include "onboarding/device_login/device_login_scanner.h"
#include "onboarding/device_login/qr_code_matrix.h"
#include "onboarding/device_login/qr_code_reader.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTransform>
#include <QVideoFrame>
#include <cstring>

using namespace kestalunid::onboarding;

// Checks QR device login at three levels. Table rows drive the payload parser directly; the
// encoder, the picture renderer and the reader are joined into a round trip; and a scanner built
// without a camera is driven through its captures and frames. The scanner tests share one
// sequence: a foreign code sets an error and leaves the gate open, an accepted code closes it, and
// resume() opens it again. Signal spies count what gets through, and their counts add up over a
// whole test.
class TestDeviceLoginRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls payload() once for each row added here, and the column names and types have to
    // match its QFETCH lines. For rejected rows the last two columns are only fillers, since
    // payload() fetches them for accepted rows alone.
    void payload_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("secret");
        QTest::newRow("plain") << "kestalunid://device-login?id=qr_1&secret=s3" << true << "qr_1" << "s3";
        QTest::newRow("extra parameter") << "kestalunid://device-login?id=qr_1&v=2&secret=s3" << true << "qr_1" << "s3";
        QTest::newRow("path and port ignored") << "kestalunid://device-login:77/any/path?secret=s3&id=qr_1" << true << "qr_1"
                                               << "s3";
        // Parameters have to be split before they are decoded: %26 becomes "&" inside the secret,
        // and decoding first would cut the secret off at "a+b".
        QTest::newRow("percent-decoded") << "kestalunid://device-login?id=qr%5F1&secret=a%2Bb%26c%3D%20d" << true << "qr_1"
                                         << "a+b&c= d";
        // Form-style decoding would turn "+" into a space and change the secret.
        QTest::newRow("plus stays plus") << "kestalunid://device-login?id=x&secret=a+b" << true << "x" << "a+b";
        QTest::newRow("https scheme") << "https://device-login?id=qr_1&secret=s3" << false << "" << "";
        QTest::newRow("other host") << "kestalunid://login?id=qr_1&secret=s3" << false << "" << "";
        QTest::newRow("missing secret") << "kestalunid://device-login?id=qr_1" << false << "" << "";
        QTest::newRow("missing id") << "kestalunid://device-login?secret=s3" << false << "" << "";
        QTest::newRow("empty id") << "kestalunid://device-login?id=&secret=s3" << false << "" << "";
        QTest::newRow("not a URI") << "Привет, это просто текст" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }
    void payload()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto payload = parseDeviceLoginPayload(text);
        // A mismatch returns from the test here, so the payload is dereferenced below only when it
        // holds a value.
        QCOMPARE(payload.has_value(), accepted);
        if (accepted) {
            QFETCH(QString, id);
            QFETCH(QString, secret);
            QCOMPARE(payload->id, id);
            QCOMPARE(payload->secret, secret);
        }
    }

    // What the new device draws is read back exactly, also scaled and turned like a photo.
    void renderedCodeReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("login") << "kestalunid://device-login?id=qr_5f3a&secret=Zx-9_aQ%2Bb%3D";
        QTest::newRow("cyrillic") << "Вход: устройство «Kestalunid windows»";
        // Lowercase text needs byte mode, where the smallest QR version holds at most 17
        // characters, so 600 force a much denser matrix.
        QTest::newRow("long") << QString(600, QLatin1Char('k'));
    }
    void renderedCodeReadsBack()
    {
        QFETCH(QString, text);
        const QrCodeMatrix matrix = encodeQrCode(text);
        // 21 modules is the side of the smallest QR version; a failed encoding has width 0 and
        // stops here.
        QVERIFY(matrix.width >= 21);
        const QImage image = qrCodeImage(matrix, 4);
        // Comparing whole lists also demands that exactly one code is found.
        QCOMPARE(readQrCodes(image), QStringList{text});

        QImage photo(900, 700, QImage::Format_RGB32);
        photo.fill(QColor(90, 90, 96));
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre first makes the code turn about its own middle. Turned
        // by 12 degrees, the 480-pixel square reaches about 285 pixels from the centre each way,
        // which fits the 350 available vertically.
        painter.translate(450, 350);
        painter.rotate(12);
        painter.drawImage(QRectF(-240, -240, 480, 480), image);
        painter.end();
        QCOMPARE(readQrCodes(photo), QStringList{text});
    }

    void nothingToEncodeOrRead()
    {
        QCOMPARE(encodeQrCode(QString()).width, 0);
        // The empty matrix carries on as a null image, so a caller can detect the failure at
        // either step.
        QVERIFY(qrCodeImage(encodeQrCode(QString()), 4).isNull());
        QCOMPARE(encodeQrCode(QString(8000, QLatin1Char('x'))).width, 0); // beyond the largest version
        QImage blank(200, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(readQrCodes(blank).isEmpty());
        QVERIFY(readQrCodes(QImage()).isEmpty());
    }

    // The scanner without a camera: captures are fed as a camera would report them.
    void scannerGate()
    {
        DeviceLoginScanner scanner(false, nullptr);
        QVERIFY(!scanner.cameraAvailable());
        QVERIFY(!scanner.cameraProblem().isEmpty());
        QSignalSpy accepted(&scanner, &DeviceLoginScanner::payloadAccepted);

        // A capture without codes, or with an empty text, is no foreign code: it must raise no
        // error and leave the gate open.
        scanner.detected({});
        scanner.detected({QString()});
        QVERIFY(scanner.error().isEmpty());
        QVERIFY(!scanner.processing());

        // Only the first code of a capture counts.
        scanner.detected({QStringLiteral("https://device-login?id=a&secret=b"),
                          QStringLiteral("kestalunid://device-login?id=a&secret=b")});
        QCOMPARE(scanner.error(), QStringLiteral("Это не QR-код входа Kestalunid."));
        // A refused code does not close the gate, which is why the next capture is accepted
        // without resume().
        QVERIFY(!scanner.processing());
        QCOMPARE(accepted.count(), 0);

        scanner.detected({QStringLiteral("kestalunid://device-login?id=qr_1&secret=s%2F3")});
        QVERIFY(scanner.processing());
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.at(0).at(0).toString(), QStringLiteral("qr_1"));
        QCOMPARE(accepted.at(0).at(1).toString(), QStringLiteral("s/3"));

        // While one payload is handled, every capture is dropped, foreign ones too.
        scanner.setError(QString());
        // The error is cleared first so that the foreign capture below would show up if it were
        // examined.
        scanner.detected({QStringLiteral("kestalunid://device-login?id=qr_2&secret=x")});
        scanner.detected({QStringLiteral("mailto:a@b.ru")});
        QCOMPARE(accepted.count(), 1);
        QVERIFY(scanner.error().isEmpty());

        // Back to scanning: the same code is accepted again.
        scanner.resume();
        QVERIFY(!scanner.processing());
        scanner.detected({QStringLiteral("kestalunid://device-login?id=qr_1&secret=s%2F3")});
        QCOMPARE(accepted.count(), 2);
    }

    // Frames go through the decoder off the UI thread and end as captures.
    void framesBecomeCaptures()
    {
        DeviceLoginScanner scanner(false, nullptr);
        QSignalSpy accepted(&scanner, &DeviceLoginScanner::payloadAccepted);
        QSignalSpy errors(&scanner, &DeviceLoginScanner::errorChanged);
        const QImage foreign = qrCodeImage(encodeQrCode(QStringLiteral("https://example.ru")), 6);
        scanner.searchFrame(frameOf(foreign));
        // The result arrives later from another thread, so this macro keeps the event loop running
        // until the signal comes or 20 seconds pass.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
        QCOMPARE(scanner.error(), QStringLiteral("Это не QR-код входа Kestalunid."));
        QCOMPARE(accepted.count(), 0);
        const QImage login = qrCodeImage(encodeQrCode(QStringLiteral("kestalunid://device-login?id=f&secret=g")), 6);
        scanner.searchFrame(frameOf(login));
        QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 20000);
        QCOMPARE(accepted.at(0).at(0).toString(), QStringLiteral("f"));
        // The gate is closed now, so without the resume() below the wide frame's code would be
        // dropped.
        QVERIFY(scanner.processing());

        // A wide camera frame is searched at a smaller size and still found.
        scanner.resume();
        QImage wide(2560, 1440, QImage::Format_RGB32);
        wide.fill(QColor(70, 70, 70));
        QPainter painter(&wide);
        // Ten pixels per module leave room for shrinking: at half size a module still covers five.
        painter.drawImage(QPoint(1000, 400), qrCodeImage(encodeQrCode(QStringLiteral("kestalunid://device-login?id=w&secret=v")), 10));
        painter.end();
        scanner.searchFrame(frameOf(wide));
        QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 2, 20000);
        QCOMPARE(accepted.at(1).at(0).toString(), QStringLiteral("w"));
    }

private:
    static QVideoFrame frameOf(const QImage &image)
    {
        // Image and frame use the same four-byte pixel layout, so rows can be copied without
        // converting pixels.
        const QImage rgb = image.convertToFormat(QImage::Format_RGBX8888);
        QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_RGBX8888));
        frame.map(QVideoFrame::WriteOnly);
        // Rows are copied one at a time because the frame may pad its lines; a 2560-pixel row
        // copies 10240 bytes whatever the stride.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgb.constScanLine(y), size_t(rgb.width()) * 4);
        frame.unmap();
        return frame;
    }
};

int main(int argc, char **argv)
{
    // The platform is chosen while the application object is constructed, so this has to come
    // first. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestDeviceLoginRules test;
    // The number of failed tests becomes the exit code, so zero means success.
    return QTest::qExec(&test, argc, argv);
}

#include "test_device_login_rules.moc"
