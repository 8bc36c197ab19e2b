/*
 * Turns a text into a grid of dark and light modules with libqrencode, then paints that grid as a
 * picture. A width of 0 is the sign for "no code" that both steps share: the encoder returns it
 * and the painter answers it with a null image.
 */
#include "qr_code_matrix.h"

#include <QPainter>
#include <qrencode.h>

namespace kestalunid::onboarding {

QrCodeMatrix encodeQrCode(const QString &text)
{
    QrCodeMatrix matrix;
    if (text.isEmpty())
        return matrix;
    const QByteArray bytes = text.toUtf8();
    // Data mode rather than string mode: the bytes go in exactly as given.
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return matrix;
    matrix.width = code->width;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    // The lowest bit of each libqrencode byte says whether the module is dark; the other bits are
    // masked away.
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
}

QImage qrCodeImage(const QrCodeMatrix &matrix, int moduleSize, int quietModules)
{
    if (matrix.width == 0 || moduleSize <= 0)
        return {};
    // The quiet zone counts on both sides: 21 modules, 4 quiet ones and 10 pixels give (21 + 8) *
    // 10 = 290.
    const int side = (matrix.width + 2 * quietModules) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.width; ++y)
        for (int x = 0; x < matrix.width; ++x)
            if (matrix.isDark(x, y))
                painter.fillRect((quietModules + x) * moduleSize, (quietModules + y) * moduleSize, moduleSize, moduleSize,
                                 Qt::black);
    return image;
}

} // namespace kestalunid::onboarding
