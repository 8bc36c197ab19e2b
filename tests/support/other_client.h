#pragma once

// Another person's client for window tests: a real client core with its own stores, signed in
// by e-mail code, registered, with the messenger (and its realtime channel) running and its
// device key published, so chats with it can be sealed.

#include "core/app_state.h"
#include "devserver/devserver_harness.h"
#include "e2ee/e2ee_service.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QTest>

#include <memory>

namespace kestalunid::testing {

struct OtherClient {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;

    bool signIn(DevServerHarness &server, const QString &email, const QString &username, const QString &displayName)
    {
        state = std::make_unique<AppState>(AppConfig{server.apiBase()}, PlatformServices{store, prefs});
        await(state->initialize());
        Json body = Json::object();
        body["email"] = email.toStdString();
        await(state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
        if (!await(state->verify(email, server.codeFor(email))))
            return false;
        await(state->saveProfile(displayName, username, QString(), std::nullopt, false));
        await(state->e2ee().initialize(id(), state->requestOperation()));
        return QTest::qWaitFor([&] { return state->realtimeReady(); }, 20000);
    }
    QString id() const { return state->currentUserId(); }
    QString token() const { return state->accessToken().value_or(QString()); }
    SignedIn asSignedIn() const { return SignedIn{id(), token(), {}, {}}; }
};

// A user known to the server whose seed session is gone, so that the only session is the one
// a window signs in with.
inline SignedIn registeredWithoutSession(DevServerHarness &server, const QString &email, const QString &username)
{
    SignedIn seed = server.signIn(email, username);
    server.call("POST", QStringLiteral("/auth/logout"), nullptr, seed.accessToken);
    return seed;
}

} // namespace kestalunid::testing
