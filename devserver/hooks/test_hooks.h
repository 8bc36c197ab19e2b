#pragma once

// Hooks for tests, present only when the server starts with --test-hooks: a record of the
// requests, injected faults per "METHOD /path", the last sign-in code per address, the
// answer of the update manifest, and a few levers (expire access tokens, drop realtime
// sockets). Reachable under "/__test/".

#include "http/api_request.h"

#include <QHash>
#include <QList>
#include <optional>

namespace kestalunid::devserver {

struct Services;

struct InjectedFault {
    enum class Kind { Status, Delay, Hang, Drop };
    Kind kind = Kind::Status;
    int status = 503;
    int delayMs = 0;
    int remaining = 1;       // how many requests it hits; -1: until cleared
    // Hang and Drop: the request is carried out first, so only its answer is lost.
    bool afterWork = false;
};

class TestHooks {
public:
    explicit TestHooks(Services &services) : m_services(services) {}

    void record(const ApiRequest &request);
    std::optional<InjectedFault> takeFault(const QByteArray &method, const QString &path);
    void setFault(const QByteArray &method, const QString &path, const InjectedFault &fault);
    void clearFaults() { m_faults.clear(); }
    void rememberCode(const QString &email, const QString &code) { m_codes.insert(email, code); }
    std::optional<QString> codeFor(const QString &email) const;
    // What GET /downloads/latest.json answers instead of the published manifest.
    std::optional<ApiResponse> manifestReplacement() const { return m_manifest; }

    // Answers a request below "/__test/".
    ApiResponse handle(const ApiRequest &request);

private:
    struct Recorded {
        QByteArray method;
        QString path;
        QByteArray body;
        bool hadBearer = false;
    };
    Services &m_services;
    QList<Recorded> m_requests;
    QHash<QString, InjectedFault> m_faults;
    QHash<QString, QString> m_codes;
    std::optional<ApiResponse> m_manifest;
};

} // namespace kestalunid::devserver
