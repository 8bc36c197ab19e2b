#pragma once

// Routes of the REST interface: "METHOD /pattern" with ":name" segments, below "/api/v1".

#include "api_request.h"
#include "core/services.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestalunid::devserver {

struct Session {
    QString id;
    QString userId;
};

// One request being answered: its parameters, its body and its signed-in session.
class Call {
public:
    Call(const ApiRequest &incoming, QStringList pathParams, Services &shared)
        : request(incoming), params(std::move(pathParams)), services(shared) {}

    const ApiRequest &request;
    const QStringList params;
    Services &services;

    const QString &param(int index) const { return params.at(index); }
    const Json &body();            // the JSON object body, 400 when it is not one
    const Session &session();      // 401 without a valid access token
    const QString &userId() { return session().userId; }
    // The "limit" query value: `fallback` when absent, at most `maximum`, 400 unless positive.
    int limit(int fallback, int maximum) const;

private:
    std::optional<Json> m_body;
    std::optional<Session> m_session;
};

using Handler = std::function<ApiResponse(Call &)>;

class Router {
public:
    void add(const QByteArray &method, const QString &pattern, Handler handler);
    ApiResponse dispatch(const ApiRequest &request, Services &services) const;

private:
    struct Route {
        QByteArray method;
        QStringList parts;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace kestalunid::devserver
