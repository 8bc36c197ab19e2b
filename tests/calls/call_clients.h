#pragma once

// Clients of the local server that call each other for real: each has its own client state
// (signed in by e-mail code, its realtime channel open), and a call screen's engine on
// GStreamer with test sources in place of the microphone and camera (this machine has none).

#include "calls/call_channel.h"
#include "calls/call_session.h"
#include "calls/gst_call_media.h"
#include "core/app_state.h"
#include "devserver/devserver_harness.h"
#include "e2ee/e2ee_service.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QTest>
#include <memory>

namespace kestalunid::testing {

// A sine tone and a moving picture at the given size; decoded audio is not played.
inline GstCallMediaSettings testSources(int width = 640, int height = 480, int framerate = 30)
{
    GstCallMediaSettings settings;
    settings.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    settings.videoSource = QStringLiteral("videotestsrc is-live=true pattern=ball");
    settings.playAudio = false;
    settings.width = width;
    settings.height = height;
    settings.framerate = framerate;
    return settings;
}

// Nothing listens on this port: candidates of the machine's own addresses connect the peers.
inline devserver::ServerOptions callServerOptions()
{
    devserver::ServerOptions options;
    options.iceServerUrls = {QStringLiteral("stun:127.0.0.1:3478")};
    return options;
}

struct CallClient {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<AppStateCallChannel> channel;
    std::unique_ptr<GstCallMedia> media;
    std::unique_ptr<CallSession> session;
    int dismissals = 0;

    QString id() const { return state->currentUserId(); }

    bool signIn(DevServerHarness &server, const QString &name)
    {
        const QString email = name + QStringLiteral("@example.ru");
        state = std::make_unique<AppState>(AppConfig{server.apiBase()}, PlatformServices{store, prefs});
        await(state->initialize());
        Json body = Json::object();
        body["email"] = email.toStdString();
        await(state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
        if (!await(state->verify(email, server.codeFor(email))))
            return false;
        await(state->saveProfile(name, name, QString(), std::nullopt, false));
        return QTest::qWaitFor([&] { return state->realtimeReady(); }, 10000);
    }

    // Opens the call screen's engine for `call` with media of these settings.
    void openCall(const CallModel &call, const GstCallMediaSettings &settings)
    {
        channel = std::make_unique<AppStateCallChannel>(state.get());
        media = std::make_unique<GstCallMedia>(settings);
        session = std::make_unique<CallSession>(channel.get(), media.get(), call);
        QObject::connect(session.get(), &CallSession::dismissRequested, session.get(), [this] { ++dismissals; });
        session->open();
    }

    void closeCall()
    {
        if (session)
            session->close();
        session.reset();
        media.reset();
        channel.reset();
    }

    // What this side has decoded of `from`'s media so far.
    qint64 audioFrom(const QString &from) const
    {
        const auto counters = media ? media->counters(from) : nullptr;
        return counters ? counters->audioBuffers.load() : 0;
    }
    qint64 videoFrom(const QString &from) const
    {
        const auto counters = media ? media->counters(from) : nullptr;
        return counters ? counters->videoBuffers.load() : 0;
    }
    int peakFrom(const QString &from) const
    {
        const auto counters = media ? media->counters(from) : nullptr;
        return counters ? counters->audioPeak.load() : -1;
    }
};

} // namespace kestalunid::testing
