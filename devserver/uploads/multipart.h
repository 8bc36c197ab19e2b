#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestalunid::devserver {

struct FilePart {
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// The form part named `name` of a multipart/form-data body; nullopt when the body or its
// boundary is malformed or the part is missing.
std::optional<FilePart> multipartPart(const QByteArray &contentTypeHeader, const QByteArray &body, const QByteArray &name);

} // namespace kestalunid::devserver
