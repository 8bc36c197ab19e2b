// The local server's multipart/form-data reader. For any header and body it yields a part or
// nothing; a part found is the body's bytes between its head and the next delimiter. And a
// well-formed body built around any file data, name and boundary gives back exactly that data.
// The input: the Content-Type header, a line break, then the body.

#include "fuzz_support.h"

#include "uploads/multipart.h"

using namespace kestalunid;
using namespace kestalunid::devserver;

namespace {

void readAny(const QByteArray &header, const QByteArray &body)
{
    const auto part = multipartPart(header, body, "file");
    if (!part)
        return;
    FUZZ_EXPECT(body.contains(part->data));
    FUZZ_EXPECT(header.toLower().contains("boundary"));
}

void buildAndRead(const QByteArray &data)
{
    // A boundary the data does not contain, as a client picks one.
    QByteArray boundary = "kestalunid-boundary";
    while (data.contains(boundary))
        boundary += 'x';
    if (boundary.size() > 70) // the longest boundary a client may choose
        return;
    QByteArray body = "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"caption\"\r\n\r\nподпись\r\n"
        + "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    const auto part = multipartPart("multipart/form-data; boundary=" + boundary, body, "file");
    FUZZ_EXPECT(part.has_value());
    FUZZ_EXPECT(part->data == data);
    FUZZ_EXPECT(part->fileName == QStringLiteral("a.bin"));
    FUZZ_EXPECT(part->contentType == "application/octet-stream");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, rest] = fuzzing::select(data, size);
    if (selector & 1) {
        buildAndRead(rest);
        return 0;
    }
    const qsizetype end = rest.indexOf('\n');
    if (end < 0)
        return 0;
    readAny(rest.left(end), rest.mid(end + 1));
    return 0;
}
