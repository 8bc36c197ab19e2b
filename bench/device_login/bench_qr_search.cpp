// How long the scanner spends on one camera frame, and drawing a login code: prints the
// median of repeated runs in milliseconds.
//
//   bench_qr_search [repeats]

#include "onboarding/device_login/qr_code_matrix.h"
#include "onboarding/device_login/qr_code_reader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestalunid::onboarding;

namespace {

// The render timing and the synthetic frames encode this same text, so changing its length shifts
// both sets of figures.
const QString kPayload = QStringLiteral("kestalunid://device-login?id=qr_2f6c1d9a0b&secret=f1QmB7yN0cXr4aT9kLw2pZs8");

// A grey camera-like frame with light noise and, when asked, the code somewhere in it.
QImage frame(int width, int height, bool withCode)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run, so figures from two runs compare like with
    // like.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits of the seed give 0 to 31, so grey stays within 90 to 121 and blue
            // within 125, clear of overflow.
            const int v = 90 + int(seed >> 27);
            line[x] = qRgb(v, v, v + 4);
        }
    }
    if (withCode) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // At 1280x720 the side is 360, which puts the code at x 460 and y 180, centred in the
        // frame.
        const int side = height / 2;
        painter.drawImage(QRect(width / 2 - side / 2, height / 4, side, side), qrCodeImage(encodeQrCode(kPayload), 4));
    }
    return image;
}

// Needs at least one repeat, since the middle element is read unconditionally. With 15 runs it is
// the eighth smallest; an even count takes the upper of the two middle values.
double medianMs(int repeats, const std::function<void()> &work)
{
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication is constructed, because that is when Qt picks its
    // platform plugin. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    std::printf("qr render (encode + 4 px picture): %.2f ms\n",
                medianMs(repeats, [] { qrCodeImage(encodeQrCode(kPayload), 4); }));
    struct Case {
        const char *name;
        int width, height;
        bool code;
    };
    for (const Case &c : {Case{"frame 1280x720 with code", 1280, 720, true}, Case{"frame 1280x720 without code", 1280, 720, false},
                          Case{"frame 1920x1080 with code", 1920, 1080, true},
                          Case{"frame 1920x1080 without code", 1920, 1080, false}}) {
        const QImage image = frame(c.width, c.height, c.code);
        int found = 0;
        // The frame is built outside the timed work, and found keeps the count of the last run
        // only.
        const double ms = medianMs(repeats, [&] { found = int(readQrCodes(image).size()); });
        std::printf("search %s: %.2f ms (codes found: %d)\n", c.name, ms, found);
    }
    return 0;
}
