/*
 * Stores uploaded files on disk and their name, type, size and owner in the uploads table. The
 * generated id ties the two together: it is the row key, the file name in the uploads folder and
 * the last part of the returned URL. upload writes the file before the row, and download consults
 * the row before the file.
 */
#include "upload_routes.h"

#include "multipart.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace kestalunid::devserver {

namespace {

// 62,914,560 bytes. The limit applies to the extracted file, after the request body has been
// received and parsed.
constexpr qint64 kMaxUploadBytes = 60 * 1024 * 1024;

// A name to show, never a path: separators and control characters go.
QString shownName(const QString &raw)
{
    // Cuts after the last slash, then after the last backslash: "C:\docs\a.png" becomes "a.png",
    // while "docs/" leaves nothing and ends up as "file".
    QString name = raw.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed().left(255);
    return name.isEmpty() ? QStringLiteral("file") : name;
}

// Drops parameters, so "text/HTML; charset=utf-8" becomes "text/html". The result is later sent as
// the download's content type, hence the strict shape and the generic fallback.
QString shownType(const QByteArray &raw)
{
    static const QRegularExpression shape(QStringLiteral("^[a-zA-Z0-9!#$&^_.+-]+/[a-zA-Z0-9!#$&^_.+-]+$"));
    const QString type = QString::fromLatin1(raw.split(';').value(0).trimmed()).toLower();
    return shape.match(type).hasMatch() && type.size() <= 127 ? type : QStringLiteral("application/octet-stream");
}

ApiResponse upload(Call &call)
{
    Services &s = call.services;
    const QString userId = call.userId();
    const auto part = multipartPart(call.request.headers.value("content-type"), call.request.body, "file");
    // The lines below dereference part, so they rely on fail not returning.
    if (!part)
        fail(400, QStringLiteral("Ожидается форма multipart/form-data с файлом в поле «file»."));
    if (part->data.size() > kMaxUploadBytes)
        fail(413, QStringLiteral("Файл слишком большой: не больше 60 МБ."));
    const QString id = newId("f_");
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
    // nothing under the final name.
    QSaveFile file(s.uploadsDir() + QLatin1Char('/') + id);
    if (!file.open(QIODevice::WriteOnly) || file.write(part->data) != part->data.size() || !file.commit())
        throw std::runtime_error("upload could not be written");
    const QString name = shownName(part->fileName);
    const QString type = shownType(part->contentType);
    // Inserted only once the file is in place, so a row is not created for content that failed to
    // save.
    s.db.exec("INSERT INTO uploads (id, owner_id, name, mime_type, size, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              {id, userId, name, type, qint64(part->data.size()), qint64(nowMicros())});
    Json answer = Json::object();
    answer["url"] = str(s.apiBase() + QStringLiteral("/uploads/") + id);
    answer["name"] = str(name);
    answer["mimeType"] = str(type);
    answer["size"] = std::int64_t(part->data.size());
    answer["id"] = str(id);
    return ApiResponse::json(answer, 201);
}

ApiResponse download(Call &call)
{
    Services &s = call.services;
    // The returned value is unused; the call is here for the token requirement on downloads.
    call.session();
    // Looked up by id first: the file name on disk is always one the server chose.
    auto row = s.db.one("SELECT id, mime_type FROM uploads WHERE id = ?", {call.param(0)});
    if (!row)
        notFound(QStringLiteral("Файл не найден."));
    QFile file(s.uploadsDir() + QLatin1Char('/') + row->text(0));
    // A row whose file cannot be opened gets the same answer as an unknown id.
    if (!file.open(QIODevice::ReadOnly))
        notFound(QStringLiteral("Файл не найден."));
    ApiResponse response;
    response.body = file.readAll();
    response.contentType = row->text(1).toLatin1();
    return response;
}

} // namespace

void registerUploadRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/uploads"), upload);
    router.add("GET", QStringLiteral("/uploads/:id"), download);
}

} // namespace kestalunid::devserver
