// The text of a scanned QR code: a device-login code yields a non-empty id and secret; and
// every id and secret the reader yields, written back into a code, reads the same.

#include "fuzz_support.h"

#include "onboarding/device_login/device_login_payload.h"

#include <QUrl>

using namespace kestalunid;
using namespace kestalunid::onboarding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzzing::bytesOf(data, size));
    const auto payload = parseDeviceLoginPayload(text);
    if (!payload)
        return 0;
    FUZZ_EXPECT(!payload->id.isEmpty() && !payload->secret.isEmpty());
    const QString written = QStringLiteral("kestalunid://device-login?id=%1&secret=%2")
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(payload->id)),
                                     QString::fromLatin1(QUrl::toPercentEncoding(payload->secret)));
    const auto again = parseDeviceLoginPayload(written);
    if (!again || again->id != payload->id || again->secret != payload->secret)
        std::fprintf(stderr, "read %s / %s, written %s\n", qPrintable(payload->id), qPrintable(payload->secret),
                     qPrintable(written));
    FUZZ_EXPECT(again && again->id == payload->id && again->secret == payload->secret);
    return 0;
}
