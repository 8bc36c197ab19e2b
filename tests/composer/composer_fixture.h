#pragma once

// A client signed in as "u1" against the scripted server, with the direct chat "c1": uploads
// answer with a file URL on the server, posted messages are stored with an id of their own and
// the client id they came with, and files under /files/ can be served.

#include "timeline_fixture.h"

#include <QFile>

namespace kestalunid::testing {

inline Json parsedBody(const QByteArray &body)
{
    const auto value = parseJson(body);
    return value ? *value : Json();
}

// The file name of the "file" part of a multipart upload.
inline QString uploadedName(const RecordedRequest &request)
{
    const qsizetype at = request.body.indexOf("filename=\"");
    if (at < 0)
        return QString();
    const qsizetype end = request.body.indexOf('"', at + 10);
    return QString::fromUtf8(request.body.mid(at + 10, end - at - 10));
}

struct ComposerServer {
    std::unique_ptr<ScriptServer> server = std::make_unique<ScriptServer>();
    SignedInClient client;
    int uploads = 0;
    int posted = 0;

    AppState &state() { return *client.state; }

    bool start()
    {
        if (!server->start())
            return false;
        server->trustInThisProcess();
        client.start(*server);
        Json list = Json::array();
        list.push_back(chatJson(QStringLiteral("c1"), QStringLiteral("u2")));
        server->enqueue("GET", "/api/v1/chats?archived=false&limit=100", ScriptedResponse::json(200, bytes(list)));
        await(state().loadChats());
        server->on("POST", "/api/v1/uploads", [this](const RecordedRequest &request) {
            ++uploads;
            Json answer = Json::object();
            answer["url"] = toStd(server->origin() + QStringLiteral("/files/f") + QString::number(uploads));
            answer["name"] = toStd(uploadedName(request));
            answer["mimeType"] = "application/octet-stream";
            answer["size"] = request.body.size();
            return ScriptedResponse::json(201, bytes(answer));
        });
        server->on("POST", "/api/v1/chats/c1/messages", [this](const RecordedRequest &request) {
            ++posted;
            Json stored = parsedBody(request.body);
            stored["id"] = toStd(QStringLiteral("m") + QString::number(posted));
            stored["chatId"] = "c1";
            stored["senderId"] = "u1";
            stored["createdAt"] = toStd(isoAt(10 + posted));
            return ScriptedResponse::json(201, bytes(stored));
        });
        return true;
    }

    // The message bodies posted to c1, in order.
    QList<Json> postedMessages() const
    {
        QList<Json> bodies;
        for (const RecordedRequest &request : server->requestsTo("POST", "/api/v1/chats/c1/messages"))
            bodies.append(parsedBody(request.body));
        return bodies;
    }
};

inline void writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

} // namespace kestalunid::testing
