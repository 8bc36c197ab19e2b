#pragma once

// The pure parts of reading an HTTP/1.1 request: its head (start line and header fields) and
// a chunked body. They never touch a socket, so the connection stays a thin shell around
// them and every byte sequence a client may send can be tried on them directly.

#include "http/api_request.h"

#include <QByteArray>
#include <QIODevice>
#include <optional>

namespace kestalunid::devserver {

// The request named by `head` (everything before the blank line that ends it): method, path,
// query and header fields (names in lower case). Nothing for a malformed head: a start line
// that is not "METHOD /target HTTP/1.x", an invalid target, a field line whose name is not a
// token (empty, with white space, folded onto the previous line), or two different
// Content-Length values.
std::optional<ApiRequest> parseRequestHead(const QByteArray &head);

// The percent-decoded path segments below `prefix` ("/api/v1"); empty for another path.
QStringList pathSegmentsBelow(const QString &path, const QString &prefix);

// A Content-Length value: decimal digits only. A value of more than 18 digits sets `huge`
// and reads as the largest length (such a body is refused as too large anyway).
std::optional<qint64> contentLength(const QByteArray &text, bool *huge);

// Reads a chunked body as its bytes arrive: each call takes what `in` holds so far.
class ChunkedBodyReader {
public:
    // Longest size or trailer line, with its extensions.
    static constexpr qsizetype kMaxLineBytes = 4 * 1024;

    enum class Step {
        More,     // the body goes on: call again when more bytes are there
        Done,     // the last chunk and the trailer were read
        Bad,      // malformed: a size that is not hexadecimal, a chunk not followed by CRLF, a line too long
        TooLarge, // the body (or a size line too long to be a sane size) passes the limit
    };

    // Appends the chunks' data to `body`, never letting it grow past `limit` bytes.
    Step read(QIODevice &in, QByteArray &body, qsizetype limit);

private:
    enum class Part { Size, Data, DataEnd, Trailer };
    // A line ending in CRLF, consumed with its end; nothing while incomplete. Sets `tooLong`
    // for a line that cannot end within kMaxLineBytes.
    static std::optional<QByteArray> takeLine(QIODevice &in, bool *tooLong);

    Part m_part = Part::Size;
    qint64 m_remaining = 0;
};

} // namespace kestalunid::devserver
