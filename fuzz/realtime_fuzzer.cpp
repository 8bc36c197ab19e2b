// Frames of the realtime channel as a client with a few loaded chats, messages and a call
// receives them: any text is either applied or dropped, the channel's handler never lets an
// exception out, and the lists keep their order (timelines oldest first, calls newest first).
// The input is up to 16 frames, one per line.

#include "fuzz_support.h"

#include "core/app_state.h"
#include "core/cache/cache_document.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

using namespace kestalunid;

namespace {

// The state every input starts from, in the offline cache's own form.
QString startingDocument()
{
    const char *text = R"j({
      "chats": [
        {"id":"c1","type":"direct","title":"Пётр","peer":{"id":"u2","displayName":"Пётр"},
         "createdAt":"2024-05-01T09:30:01.000Z","updatedAt":"2024-05-01T09:30:02.000Z"},
        {"id":"c2","type":"group","title":"Группа","memberCount":3,
         "createdAt":"2024-05-01T09:30:01.000Z","updatedAt":"2024-05-01T09:30:02.000Z"}],
      "messages": {
        "c1": [
          {"id":"m1","clientId":"m1","chatId":"c1","senderId":"u2","text":"привет","createdAt":"2024-05-01T09:30:01.000Z"},
          {"id":"m2","clientId":"m2","chatId":"c1","senderId":"u2","text":"как дела","createdAt":"2024-05-01T09:30:02.000Z",
           "reactions":[{"emoji":"❤","count":1}]},
          {"id":"m3","clientId":"m3","chatId":"c1","senderId":"u2","text":"","createdAt":"2024-05-01T09:30:03.000Z",
           "encryption":{"keyVersion":1,"nonce":"AAAAAAAAAAAAAAAA","ciphertext":"Y2lwaGVy","mac":"AAAAAAAAAAAAAAAAAAAAAA=="}}],
        "c2": [
          {"id":"g1","clientId":"g1","chatId":"c2","senderId":"u3","text":"всем","createdAt":"2024-05-01T09:30:04.000Z"}]
      }
    })j";
    return QString::fromUtf8(text);
}

void expectOrdered(const AppState &state)
{
    for (const Timeline &timeline : state.messages())
        for (qsizetype i = 1; i < timeline.size(); ++i)
            FUZZ_EXPECT(!(timeline.at(i).createdAt < timeline.at(i - 1).createdAt));
    const QList<CallModel> &calls = state.calls();
    for (qsizetype i = 1; i < calls.size(); ++i)
        FUZZ_EXPECT(!(calls.at(i - 1).createdAt < calls.at(i).createdAt));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> frames = fuzzing::bytesOf(data, size).split('\n');
    if (frames.size() > 16)
        return 0;
    auto store = std::make_shared<testing::MemorySecureStore>();
    store->entries.insert(QStringLiteral("messenger.cache."), startingDocument());
    // Plain http: every request the events start fails at once, without a connection.
    AppConfig config{QStringLiteral("http://127.0.0.1:9/api/v1")};
    {
        AppState state(config, PlatformServices{store, std::make_shared<testing::MemoryPreferences>()});
        testing::await(state._loadMessengerCache());
        FUZZ_EXPECT(state.chats().size() == 2);
        for (const QByteArray &frame : frames) {
            state._onRealtimeData(QString::fromUtf8(frame));
            expectOrdered(state);
        }
        fuzzing::settle();
        expectOrdered(state);
    }
    fuzzing::settle();
    return 0;
}
