// What a client of the local server sends: a request head, then a chunked body; and the JSON
// the server reads from request bodies.
// The head parser yields a request or refuses it (nothing else); its path segments and
// Content-Length follow their rules. The chunked reader gives the same outcome and the same
// body whether the bytes arrive at once or piece by piece, and never lets the body pass its
// limit.

#include "fuzz_support.h"

#include "core/basics.h"
#include "server/request_reader.h"

#include <QBuffer>

using namespace kestalunid;
using namespace kestalunid::devserver;

namespace {

void readHead(const QByteArray &head)
{
    const auto request = parseRequestHead(head);
    if (!request)
        return;
    FUZZ_EXPECT(request->path.startsWith(QLatin1Char('/')) || request->path.isEmpty());
    for (auto it = request->headers.cbegin(); it != request->headers.cend(); ++it)
        FUZZ_EXPECT(!it.key().isEmpty() && it.key() == it.key().toLower());
    const QStringList segments = pathSegmentsBelow(request->path, QStringLiteral("/api/v1"));
    for (const QString &segment : segments)
        FUZZ_EXPECT(!segment.isEmpty());
    bool huge = false;
    const QByteArray announced = request->headers.value("content-length");
    if (const auto length = contentLength(announced, &huge)) {
        FUZZ_EXPECT(*length >= 0);
        FUZZ_EXPECT(huge || *length == announced.toLongLong());
    }
}

struct Outcome {
    ChunkedBodyReader::Step step;
    QByteArray body;
    qint64 consumed;
};

// Feeds `bytes` to a reader in pieces of the given sizes (cycled), as a socket would.
Outcome readChunks(const QByteArray &bytes, qsizetype limit, const QList<int> &pieces)
{
    QByteArray arrived;
    QBuffer in(&arrived);
    in.open(QIODevice::ReadOnly);
    ChunkedBodyReader reader;
    QByteArray body;
    qsizetype given = 0;
    for (int turn = 0;; ++turn) {
        const qsizetype next = pieces.isEmpty() ? bytes.size() : std::max(1, pieces.at(turn % pieces.size()));
        const qint64 position = in.pos();
        arrived += bytes.mid(given, next);
        in.seek(position);
        given = std::min(bytes.size(), given + next);
        const auto step = reader.read(in, body, limit);
        FUZZ_EXPECT(body.size() <= limit);
        if (step != ChunkedBodyReader::Step::More || given >= bytes.size())
            return {step, body, in.pos()};
    }
}

void readChunkedBody(const QByteArray &bytes, std::uint8_t shape)
{
    const qsizetype limit = (shape & 1) ? 64 : 1024 * 1024;
    const Outcome whole = readChunks(bytes, limit, {});
    QList<int> pieces;
    for (int i = 0; i < 4; ++i)
        pieces.append(1 + ((shape >> (i + 1)) & 7));
    const Outcome split = readChunks(bytes, limit, pieces);
    if (whole.step != split.step || whole.body != split.body)
        std::fprintf(stderr, "whole: %d (%lld bytes), in pieces: %d (%lld bytes)\n", int(whole.step),
                     static_cast<long long>(whole.body.size()), int(split.step), static_cast<long long>(split.body.size()));
    FUZZ_EXPECT(whole.step == split.step);
    FUZZ_EXPECT(whole.body == split.body);
    if (whole.step == ChunkedBodyReader::Step::Done)
        FUZZ_EXPECT(whole.consumed == split.consumed);
}

void readJsonBody(const QByteArray &body)
{
    try {
        const Json object = parseObject(body);
        FUZZ_EXPECT(object.is_object());
    } catch (const HttpError &error) {
        FUZZ_EXPECT(error.status() == 400);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, rest] = fuzzing::select(data, size);
    const qsizetype end = rest.indexOf("\r\n\r\n");
    if (end < 0) {
        readHead(rest);
        readJsonBody(rest);
        return 0;
    }
    readHead(rest.left(end));
    const QByteArray body = rest.mid(end + 4);
    readChunkedBody(body, selector);
    readJsonBody(body);
    return 0;
}
