#pragma once

// Finds QR codes in a picture (a camera frame, a screenshot) with ZXing.

#include <QImage>
#include <QStringList>

namespace kestalunid::onboarding {

// The raw texts of the QR codes found in the picture, in ZXing's order; empty when there
// is none. Pure work, safe on any thread.
QStringList readQrCodes(const QImage &image);

} // namespace kestalunid::onboarding
