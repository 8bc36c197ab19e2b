/*
 * Turns raw request bytes into a parsed head and a decoded chunked body. parseRequestHead takes
 * the head in one piece; pathSegmentsBelow and contentLength interpret single values.
 * ChunkedBodyReader is a resumable state machine: read moves through size line, data, closing CRLF
 * and trailer, and keeps its place in m_part and m_remaining between calls, so one reader serves
 * one body.
 */
#include "request_reader.h"

#include <QUrl>
#include <algorithm>
#include <limits>

namespace kestalunid::devserver {

namespace {

// A field name: one or more token characters, nothing else (no space before the colon).
bool isFieldName(const QByteArray &name)
{
    static const QByteArray punctuation = "!#$%&'*+-.^_`|~";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || punctuation.contains(c);
    });
}

} // namespace

std::optional<ApiRequest> parseRequestHead(const QByteArray &head)
{
    // A head that still ends in a line break yields an empty last line, which has no colon and
    // gets the whole head refused.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || !start[1].startsWith('/'))
        return std::nullopt;
    ApiRequest request;
    request.method = start[0];
    const QUrl url = QUrl::fromEncoded(start[1]);
    if (!url.isValid())
        return std::nullopt;
    // The path stays encoded so that pathSegmentsBelow can split it before decoding: a %2F inside
    // a segment must not turn into a separator.
    request.path = url.path(QUrl::FullyEncoded);
    request.query = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isFieldName(line.left(colon)))
            return std::nullopt;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Equal repeats pass; with differing ones the end of the body would be ambiguous.
        if (name == "content-length" && request.headers.contains(name) && request.headers.value(name) != value)
            return std::nullopt;
        request.headers.insert(name, value);
    }
    return request;
}

QStringList pathSegmentsBelow(const QString &path, const QString &prefix)
{
    QStringList segments;
    // The added slash keeps "/api/v10" from matching "/api/v1", while "/api/v1/chats/a%2Fb/" gives
    // "chats" and "a/b".
    if (path.startsWith(prefix + QLatin1Char('/')) || path == prefix) {
        for (const QString &part : path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    }
    return segments;
}

std::optional<qint64> contentLength(const QByteArray &text, bool *huge)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Eighteen digits reach at most 10^18 - 1, which fits a qint64, so the conversion below cannot
    // overflow.
    if (text.size() > 18) {
        *huge = true;
        return std::numeric_limits<qint64>::max();
    }
    return text.toLongLong();
}

std::optional<QByteArray> ChunkedBodyReader::takeLine(QIODevice &in, bool *tooLong)
{
    // Peeking leaves an incomplete line in the device for the next call. The CRLF counts too, so
    // the text has at most 4094 bytes.
    const QByteArray peeked = in.peek(kMaxLineBytes);
    const qsizetype end = peeked.indexOf("\r\n");
    if (end < 0) {
        if (peeked.size() >= kMaxLineBytes)
            *tooLong = true;
        return std::nullopt;
    }
    in.skip(end + 2);
    return peeked.left(end);
}

ChunkedBodyReader::Step ChunkedBodyReader::read(QIODevice &in, QByteArray &body, qsizetype limit)
{
    for (;;) {
        bool tooLong = false;
        switch (m_part) {
        case Part::Size: {
            const auto line = takeLine(in, &tooLong);
            if (!line)
                return tooLong ? Step::Bad : Step::More;
            bool ok = false;
            const QByteArray digits = line->split(';').value(0).trimmed();
            // Fifteen hex digits give at most 2^60 - 1, which fits a qint64.
            const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : 0;
            if (!ok || size < 0)
                return digits.size() > 15 ? Step::TooLarge : Step::Bad;
            // Checked on the announced size, before its data is read: with 8 bytes in the body and
            // a limit of 10, a chunk of 3 is refused.
            if (body.size() + size > limit)
                return Step::TooLarge;
            m_remaining = size;
            m_part = size == 0 ? Part::Trailer : Part::Data;
            continue;
        }
        case Part::Data: {
            const QByteArray part = in.read(std::min(m_remaining, in.bytesAvailable()));
            body += part;
            m_remaining -= part.size();
            if (m_remaining > 0)
                return Step::More;
            m_part = Part::DataEnd;
            continue;
        }
        case Part::DataEnd:
            if (in.bytesAvailable() < 2)
                return Step::More;
            if (in.read(2) != "\r\n")
                return Step::Bad;
            m_part = Part::Size;
            continue;
        case Part::Trailer: {
            const auto line = takeLine(in, &tooLong);
            if (!line)
                return tooLong ? Step::Bad : Step::More;
            // Trailer fields are read and dropped; the empty line ends the body.
            if (line->isEmpty())
                return Step::Done;
            continue;
        }
        }
    }
}

} // namespace kestalunid::devserver
