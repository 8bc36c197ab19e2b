// Calls between clients of the local server on this machine, with GStreamer test sources in
// place of microphones and cameras:
//  - from pressing "Принять" (the answer request) to decoded audio and video at both ends,
//    the median of 10 calls;
//  - the processor time of a one-to-one 640x480 video call per client, and of a three-client
//    mesh per client, over 10 s of a running call (all clients share this process: the time
//    is the process's, divided by the number of clients).

#include "calls/call_clients.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool decodedBoth(const CallClient &at, const CallClient &from)
{
    return at.audioFrom(from.id()) > 0 && at.videoFrom(from.id()) > 0;
}

bool wait(const std::function<bool()> &done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

// Processor time per client while the call runs for `seconds`, in percent of one core.
double cpuPerClient(int clients, int seconds)
{
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double cpu = processCpuSeconds() - cpu0;
    return cpu / (double(wall.elapsed()) / 1000.0) * 100.0 / clients;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QString missing;
    if (!GstCallMedia::available(&missing)) {
        std::fprintf(stderr, "GStreamer element missing: %s\n", qPrintable(missing));
        return 1;
    }
    DevServerHarness server(callServerOptions());
    if (!server.start())
        return 1;
    CallClient anna;
    CallClient boris;
    CallClient clara;
    if (!anna.signIn(server, QStringLiteral("anna")) || !boris.signIn(server, QStringLiteral("boris"))
        || !clara.signIn(server, QStringLiteral("clara"))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const QString chat = await(anna.state->createDirectChat(boris.id())).id;
    const GstCallMediaSettings vga = testSources(640, 480, 30);

    // 1. "Принять" to decoded media at both ends.
    QList<double> accepts;
    for (int round = 0; round < 10; ++round) {
        const CallModel call = await(anna.state->startCall(chat, QStringLiteral("video")));
        anna.openCall(call, vga);
        if (!wait([&] { return boris.state->incomingCall().has_value(); }, 10000)) {
            std::fprintf(stderr, "the call did not ring\n");
            return 1;
        }
        QElapsedTimer accepted;
        accepted.start();
        const CallModel answered = await(boris.state->answerCall(call.id));
        boris.openCall(answered, vga);
        if (!wait([&] { return decodedBoth(anna, boris) && decodedBoth(boris, anna); }, 20000)) {
            std::fprintf(stderr, "no media in round %d\n", round + 1);
            return 1;
        }
        accepts.append(double(accepted.nsecsElapsed()) / 1e6);
        if (round == 9) {
            std::printf("one-to-one 640x480 video call, processor per client: %.1f %% of one core\n", cpuPerClient(2, 10));
            std::printf("  decoded in 10 s at each end: %lld/%lld video frames, %lld/%lld audio buffers\n",
                        boris.videoFrom(anna.id()), anna.videoFrom(boris.id()), boris.audioFrom(anna.id()), anna.audioFrom(boris.id()));
        }
        await(anna.session->end());
        wait([&] { return boris.dismissals > 0; }, 5000);
        anna.closeCall();
        boris.closeCall();
        wait([&] { return !boris.state->activeCall() && !anna.state->activeCall(); }, 5000);
    }
    QList<double> sorted = accepts;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\"Принять\" to decoded audio and video at both ends (10 calls): median %.0f ms, min %.0f ms, max %.0f ms\n",
                (sorted[4] + sorted[5]) / 2, sorted.first(), sorted.last());

    // 2. A three-client mesh.
    const ChatModel group = await(anna.state->createGroup(QStringLiteral("Тройка"), {boris.id(), clara.id()}, std::nullopt, QString()));
    const CallModel call = await(anna.state->startCall(group.id, QStringLiteral("video")));
    anna.openCall(call, vga);
    for (CallClient *callee : {&boris, &clara}) {
        if (!wait([&] { return callee->state->incomingCall().has_value(); }, 10000))
            return 1;
        callee->openCall(await(callee->state->answerCall(call.id)), vga);
    }
    const auto meshUp = [&] {
        return decodedBoth(anna, boris) && decodedBoth(anna, clara) && decodedBoth(boris, anna) && decodedBoth(boris, clara)
               && decodedBoth(clara, anna) && decodedBoth(clara, boris);
    };
    if (!wait(meshUp, 30000)) {
        std::fprintf(stderr, "the mesh did not connect\n");
        return 1;
    }
    QTest::qWait(2000);
    std::printf("three-client 640x480 video mesh, processor per client: %.1f %% of one core\n", cpuPerClient(3, 10));
    std::printf("machine: %d logical processors\n", QThread::idealThreadCount());
    for (CallClient *client : {&anna, &boris, &clara})
        client->closeCall();
    return 0;
}
