#include "http_front.h"

#include "hooks/test_hooks.h"
#include "realtime/realtime_hub.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kestalunid::devserver {

namespace {

constexpr qsizetype kJsonBodyLimit = 1024 * 1024;
// An upload of 60 MiB plus the multipart framing around it.
constexpr qsizetype kUploadBodyLimit = 60 * 1024 * 1024 + 64 * 1024;

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

const QString kApiPrefix = QStringLiteral("/api/v1");

} // namespace

HttpFront::HttpFront(Services &services, const Router &router, QObject *parent)
    : QAbstractHttpServer(parent), m_services(services), m_router(router)
{
}

bool HttpFront::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ApiRequest api;
    api.method = methodName(request.method());
    const QUrl url = request.url();
    api.path = url.path(QUrl::FullyEncoded);
    api.query = request.query();
    for (const auto &[name, value] : request.headers())
        api.headers.insert(name.toLower(), value);
    api.body = request.body();
    if (api.path.startsWith(kApiPrefix + QLatin1Char('/')) || api.path == kApiPrefix) {
        for (const QString &part : api.path.mid(kApiPrefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            api.segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    }
    // The realtime path: answering "handled" lets the server complete the WebSocket
    // upgrade and hand the socket over through newWebSocketConnection.
    if (api.segments == QStringList{QStringLiteral("realtime")} && api.headers.value("upgrade").toLower() == "websocket")
        return true;
    answer(socket, api);
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    write(socket, ApiResponse::error(404, QStringLiteral("Адрес не найден.")), false);
}

void HttpFront::answer(QTcpSocket *socket, const ApiRequest &request)
{
    const bool keepAlive = request.headers.value("connection").toLower() != "close";
    TestHooks *hooks = m_services.hooks;
    if (hooks && request.path.startsWith(QLatin1String("/__test/"))) {
        write(socket, hooks->handle(request), keepAlive);
        return;
    }
    if (request.segments.isEmpty() && !request.path.startsWith(kApiPrefix)) {
        write(socket, ApiResponse::error(404, QStringLiteral("Адрес не найден.")), keepAlive);
        return;
    }
    const bool upload = request.segments.value(0) == QLatin1String("uploads");
    if (request.body.size() > (upload ? kUploadBodyLimit : kJsonBodyLimit)) {
        write(socket, ApiResponse::error(413, upload ? QStringLiteral("Файл слишком большой: не больше 60 МБ.")
                                                      : QStringLiteral("Слишком большой запрос.")), false);
        return;
    }
    if (request.segments == QStringList{QStringLiteral("realtime")}) {
        write(socket, ApiResponse::error(400, QStringLiteral("Сюда подключаются по WebSocket.")), keepAlive);
        return;
    }
    if (hooks) {
        hooks->record(request);
        if (auto fault = hooks->takeFault(request.method, request.path)) {
            QPointer<QTcpSocket> guarded(socket);
            switch (fault->kind) {
            case InjectedFault::Kind::Status:
                write(socket, ApiResponse::error(fault->status, QStringLiteral("Сбой, заданный тестом.")), keepAlive);
                return;
            case InjectedFault::Kind::Drop:
                socket->abort();
                return;
            case InjectedFault::Kind::Hang:
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"partial\":");
                return;
            case InjectedFault::Kind::Delay:
                QTimer::singleShot(fault->delayMs, this, [this, guarded, request, keepAlive] {
                    const ApiResponse response = m_router.dispatch(request, m_services);
                    if (guarded)
                        write(guarded, response, keepAlive);
                });
                return;
            }
        }
    }
    write(socket, m_router.dispatch(request, m_services), keepAlive);
}

void HttpFront::write(QTcpSocket *socket, const ApiResponse &response, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (response.status != 204) {
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += "Cache-Control: no-store\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (response.status != 204 && !response.body.isEmpty()) {
        if (response.body.size() < 64 * 1024)
            socket->write(head + response.body);
        else {
            socket->write(head);
            socket->write(response.body);
        }
    } else {
        socket->write(head);
    }
    if (!keepAlive)
        socket->disconnectFromHost();
}

} // namespace kestalunid::devserver
