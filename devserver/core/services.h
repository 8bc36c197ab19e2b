#pragma once

// What every part of the server shares: the options it was started with, the database and
// the realtime hub. One instance per running server, owned by DevServer.

#include "core/rate_window.h"
#include "storage/database.h"

#include <QString>
#include <QStringList>
#include <chrono>

namespace kestalunid::devserver {

class RealtimeHub;
class TestHooks;

// How long and how many connections the server keeps open for a client.
struct ConnectionLimits {
    int perClientAddress = 256;                    // lowered further to fit the open-file limit
    std::chrono::milliseconds handshake{10000};    // TLS handshake finished
    std::chrono::milliseconds idle{30000};         // no request started on an open connection
    std::chrono::milliseconds stalled{30000};      // a started request sent nothing more
    std::chrono::milliseconds stopGrace{10000};    // requests in flight when the server stops
};

struct ServerOptions {
    QString dataDir;
    quint16 port = 8443;
    bool testHooks = false;
    std::chrono::seconds accessTtl{15 * 60};
    std::chrono::seconds refreshTtl{30 * 24 * 3600};
    QStringList adminEmails;          // users signing in with these addresses administrate
    QStringList iceServerUrls{QStringLiteral("stun:stun.l.google.com:19302")};
    bool quiet = false;               // no console lines (tests and benchmarks)
    qint64 updateBuild = 1;           // "buildNumber" of the update manifest it publishes
    ConnectionLimits limits;
};

struct Services {
    ServerOptions options;
    Database db;
    RealtimeHub *hub = nullptr;
    TestHooks *hooks = nullptr;
    quint16 port = 0;
    // Sign-in codes sent in the last hour, per e-mail address and per client address.
    RateWindow codesPerEmail{10, 3600LL * 1000000};
    RateWindow codesPerClient{60, 3600LL * 1000000};

    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(port); }
    QString apiBase() const { return origin() + QStringLiteral("/api/v1"); }
    QString uploadsDir() const { return options.dataDir + QStringLiteral("/uploads"); }
    // One line on the console (never a token).
    void say(const QString &line) const;
};

} // namespace kestalunid::devserver
