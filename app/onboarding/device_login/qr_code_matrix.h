#pragma once

// QR codes drawn by libqrencode: the module matrix of a text and a plain picture of it.

#include <QImage>
#include <QString>
#include <vector>

namespace kestalunid::onboarding {

struct QrCodeMatrix {
    int width = 0;           // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark;  // row by row, width × width
    bool isDark(int x, int y) const { return dark[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The QR code of the text's UTF-8 bytes (error correction level M, smallest version that
// holds it); an empty matrix for an empty text or one too long for any version.
QrCodeMatrix encodeQrCode(const QString &text);

// Black modules on white, `moduleSize` pixels each, surrounded by `quietModules` white
// modules; a null picture for an empty matrix.
QImage qrCodeImage(const QrCodeMatrix &matrix, int moduleSize, int quietModules = 4);

} // namespace kestalunid::onboarding
