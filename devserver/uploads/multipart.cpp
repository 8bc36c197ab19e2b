/*
 * Extracts one named part from a multipart/form-data body that is held whole in memory.
 * multipartPart takes the boundary from the content type, then steps from delimiter to delimiter,
 * using parameter again to read each part's disposition. The first part with the wanted name wins,
 * and malformed structure met before it ends the search with nullopt.
 */
#include "multipart.h"

#include <QList>

namespace kestalunid::devserver {

namespace {

// The value of `key=` in a header like `form-data; name="file"; filename="a.png"`.
QByteArray parameter(const QByteArray &header, const QByteArray &key)
{
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        const qsizetype eq = piece.indexOf('=');
        // key must be given in lower case. Pieces without "=", such as the leading form-data, are
        // skipped, as are those with nothing before it.
        if (eq <= 0 || piece.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::optional<FilePart> multipartPart(const QByteArray &contentTypeHeader, const QByteArray &body, const QByteArray &name)
{
    if (!contentTypeHeader.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = parameter(contentTypeHeader, "boundary");
    // An empty boundary would reduce the delimiter to a bare "--", which can occur anywhere in the
    // content.
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        qsizetype start = position + delimiter.size();
        if (body.mid(start, 2) == "--")
            return std::nullopt; // closing delimiter: no such part
        if (body.mid(start, 2) != "\r\n")
            return std::nullopt;
        start += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", start);
        if (headEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, not to the data. Searching
        // right after the blank line also finds the end of an empty part.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        QByteArray disposition;
        QByteArray type = "application/octet-stream";
        // Splitting at the line feed leaves a carriage return on the lines, which the trimming
        // below removes.
        for (const QByteArray &line : body.mid(start, headEnd - start).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray header = line.left(colon).trimmed().toLower();
            if (header == "content-disposition")
                disposition = line.mid(colon + 1).trimmed();
            else if (header == "content-type")
                type = line.mid(colon + 1).trimmed();
        }
        if (parameter(disposition, "name") == name) {
            FilePart part;
            part.fileName = QString::fromUtf8(parameter(disposition, "filename"));
            part.contentType = type;
            // With headEnd at 100 and next at 150, the data starts at 104 and is 46 bytes long.
            part.data = body.mid(headEnd + 4, next - headEnd - 4);
            return part;
        }
        // Skips the line break so that position points at the dashes again, as on the first round.
        position = next + 2;
    }
    return std::nullopt;
}

} // namespace kestalunid::devserver
