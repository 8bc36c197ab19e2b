/*
 * Finds the handler for a request by comparing its path segments with each route in the order they
 * were added; the first route that fits in both path and method answers. A Call made for that one
 * request reads the body and session on first use and keeps them. Exceptions from a handler are
 * turned into error answers here.
 */
#include "router.h"

#include "auth/token_service.h"

#include <QDebug>
#include <algorithm>

namespace kestalunid::devserver {

const Json &Call::body()
{
    // A failed parse throws before anything is kept, so only a good body is cached.
    if (!m_body)
        m_body = parseObject(request.body);
    return *m_body;
}

int Call::limit(int fallback, int maximum) const
{
    // The maximum caps a value that was sent, not the fallback: with 50 and 100, "limit=500" gives
    // 100 and no limit gives 50.
    const QString text = request.queryValue(QStringLiteral("limit"));
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        fail(400, QStringLiteral("Параметр limit должен быть положительным числом."));
    return std::min(value, maximum);
}

const Session &Call::session()
{
    if (!m_session)
        m_session = authenticate(services, request.bearer());
    return *m_session;
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    m_routes.push_back(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

ApiResponse Router::dispatch(const ApiRequest &request, Services &services) const
{
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        if (route.parts.size() != request.segments.size())
            continue;
        QStringList params;
        bool matches = true;
        for (qsizetype i = 0; i < route.parts.size() && matches; ++i) {
            if (route.parts[i].startsWith(QLatin1Char(':'))) {
                // An empty segment cannot fill a parameter, so handlers never get an empty id from
                // the path.
                if (request.segments[i].isEmpty())
                    matches = false;
                params.append(request.segments[i]);
            } else if (route.parts[i] != request.segments[i]) {
                matches = false;
            }
        }
        if (!matches)
            continue;
        pathKnown = true;
        // The search goes on, since another route may have the same path with this method.
        // pathKnown then separates 405 from 404.
        if (route.method != request.method)
            continue;
        try {
            Call call(request, params, services);
            return route.handler(call);
        } catch (const HttpError &error) {
            return ApiResponse::error(error.status(), error.message(), error.extra());
        } catch (const Json::exception &) {
            // A member of an unexpected type that a handler read without its reader.
            return ApiResponse::error(400, QStringLiteral("Некорректные данные запроса."));
        } catch (const std::exception &e) {
            qWarning().noquote() << "devserver: failure in" << request.method << request.path << e.what();
            return ApiResponse::error(500, QStringLiteral("Внутренняя ошибка сервера."));
        }
    }
    if (pathKnown)
        return ApiResponse::error(405, QStringLiteral("Метод не поддерживается."));
    return ApiResponse::error(404, QStringLiteral("Адрес не найден."));
}

} // namespace kestalunid::devserver
