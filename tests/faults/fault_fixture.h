#pragma once

// Two users of the local server (over TLS, with test hooks), each with a real client core,
// and the checks every fault test makes on what the client and the server hold.

#include "core/app_state.h"
#include "devserver/devserver_harness.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QMap>
#include <QTest>
#include <vector>

namespace kestalunid::testing {

struct FaultClient {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
};

inline AppConfig faultConfig(const QString &apiBase)
{
    AppConfig config{apiBase};
    config.bodyTimeout = std::chrono::milliseconds(800);
    config.transferTimeout = std::chrono::milliseconds(3000);
    config.realtime.backoffUnit = std::chrono::milliseconds(100);
    config.realtime.connectLimit = std::chrono::milliseconds(3000);
    return config;
}

// A client core on the given stores (a fresh start of the program on the same machine).
inline FaultClient clientOn(DevServerHarness &harness, std::shared_ptr<MemorySecureStore> store = nullptr,
                            std::shared_ptr<MemoryPreferences> prefs = nullptr)
{
    FaultClient client;
    if (store)
        client.store = std::move(store);
    if (prefs)
        client.prefs = std::move(prefs);
    client.state = std::make_unique<AppState>(faultConfig(harness.apiBase()), PlatformServices{client.store, client.prefs});
    return client;
}

inline FaultClient registeredClient(DevServerHarness &harness, const QString &email, const QString &username)
{
    FaultClient client = clientOn(harness);
    await(client.state->initialize());
    Json body = Json::object();
    body["email"] = email.toStdString();
    await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
    await(client.state->verify(email, harness.codeFor(email)));
    await(client.state->saveProfile(username, username, QString(), std::nullopt, false));
    return client;
}

// Runs every task to its end, side by side; the failure text of each (empty: it succeeded).
inline QStringList settleAll(std::vector<QCoro::Task<void>> tasks)
{
    QStringList outcomes;
    auto all = [&]() -> QCoro::Task<void> {
        for (auto &task : tasks) {
            try {
                co_await std::move(task);
                outcomes.append(QString());
            } catch (const ApiFailure &failure) {
                outcomes.append(failure.message().isEmpty() ? QStringLiteral("?") : failure.message());
            } catch (const std::exception &failure) {
                outcomes.append(QString::fromUtf8(failure.what()));
            }
        }
    };
    await(all());
    return outcomes;
}

// The messages of a chat as the server has them: client id → how many copies.
inline QMap<QString, int> serverCopies(DevServerHarness &harness, const QString &chatId, const QString &token)
{
    QMap<QString, int> copies;
    const Reply reply = harness.call("GET", QStringLiteral("/chats/") + chatId + QStringLiteral("/messages?limit=100"), nullptr, token);
    if (reply.status != 200 || !reply.body.is_object())
        return copies;
    for (const Json &item : reply.body["items"])
        copies[QString::fromStdString(item.value("clientId", std::string()))] += 1;
    return copies;
}

// The client's own messages of a chat: client id → the copies it shows.
inline QMap<QString, QList<ChatMessage>> clientCopies(const AppState &state, const QString &chatId)
{
    QMap<QString, QList<ChatMessage>> copies;
    for (const ChatMessage &message : state.messages().value(chatId))
        if (message.senderId == state.currentUserId())
            copies[message.clientId].append(message);
    return copies;
}

inline QList<ChatMessage> failedMessages(const AppState &state, const QString &chatId)
{
    QList<ChatMessage> failed;
    for (const ChatMessage &message : state.messages().value(chatId))
        if (message.delivery == DeliveryState::Failed)
            failed.append(message);
    return failed;
}

inline Json faultBody(const char *kind, const QString &method, const QString &path, int times, bool afterWork = false,
                      int status = 503)
{
    Json fault = Json::object();
    fault["kind"] = kind;
    fault["method"] = method.toStdString();
    fault["path"] = path.toStdString();
    fault["times"] = times;
    fault["afterWork"] = afterWork;
    fault["status"] = status;
    return fault;
}

} // namespace kestalunid::testing
