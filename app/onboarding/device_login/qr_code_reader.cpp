/*
 * Finds QR codes by handing ZXing an 8-bit grey copy of the picture and collecting the text of
 * each valid result.
 */
#include "qr_code_reader.h"

// text() as UTF-8 rather than wide characters.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace kestalunid::onboarding {

QStringList readQrCodes(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so `gray` must outlive it. QImage pads its rows (641 pixels
    // take 644 bytes), so the stride has to be passed.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    return texts;
}

} // namespace kestalunid::onboarding
