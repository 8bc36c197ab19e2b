// The offline cache document and the drafts as a later start finds them in the protected
// store (written by an older build, damaged, or changed by hand).
// Reading: every timeline comes back oldest first and no message is still "sending"; a
// document read without failure, written again, reads back to the same lists.
// Loading through the client: an unreadable document is dropped from the store, a readable
// one becomes the lists, and every draft of the user comes back as it was stored.

#include "fuzz_support.h"

#include "core/app_state.h"
#include "core/cache/cache_document.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

using namespace kestalunid;

namespace {

void expectOrdered(const QHash<QString, Timeline> &timelines)
{
    for (const Timeline &timeline : timelines) {
        for (qsizetype i = 0; i < timeline.size(); ++i) {
            FUZZ_EXPECT(timeline.at(i).delivery != DeliveryState::Sending);
            if (i > 0)
                FUZZ_EXPECT(!(timeline.at(i).createdAt < timeline.at(i - 1).createdAt));
        }
    }
}

void readAndWrite(const QString &text)
{
    const ReadCache read = readCacheDocument(text);
    if (read.messages)
        expectOrdered(*read.messages);
    if (read.failed)
        return;
    FUZZ_EXPECT(read.chats && read.archivedChats && read.messages);
    const QString written = buildCacheDocument(takeCacheSnapshot(QStringLiteral("k"), *read.chats, *read.archivedChats,
                                                                 *read.messages));
    const ReadCache again = readCacheDocument(written);
    if (again.failed)
        std::fprintf(stderr, "written document unreadable:\n%s\n", qPrintable(written));
    FUZZ_EXPECT(!again.failed);
    FUZZ_EXPECT(*again.chats == *read.chats);
    FUZZ_EXPECT(*again.archivedChats == *read.archivedChats);
    for (auto it = read.messages->cbegin(); it != read.messages->cend(); ++it)
        FUZZ_EXPECT(again.messages->value(it.key()) == retainedMessages(it.value()));
}

// The input: the document, then (after a line "--") drafts as "chat id=text" lines.
void loadThroughClient(const QByteArray &input)
{
    const qsizetype split = input.indexOf("\n--\n");
    const QString document = QString::fromUtf8(split < 0 ? input : input.left(split));
    auto store = std::make_shared<testing::MemorySecureStore>();
    const QString cacheKey = QStringLiteral("messenger.cache.");
    store->entries.insert(cacheKey, document);
    QHash<QString, QString> drafts;
    if (split >= 0) {
        for (const QByteArray &line : input.mid(split + 4).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QString chatId = QString::fromUtf8(line.left(eq));
            const QString text = QString::fromUtf8(line.mid(eq + 1));
            drafts.insert(chatId, text);
            store->entries.insert(QStringLiteral("messenger.draft..") + chatId, text);
        }
    }
    AppState state(AppConfig{QStringLiteral("http://127.0.0.1:9/api/v1")},
                   PlatformServices{store, std::make_shared<testing::MemoryPreferences>()});
    testing::await(state._loadMessengerCache());
    testing::await(state._loadSecureDrafts());
    const ReadCache read = readCacheDocument(document);
    FUZZ_EXPECT(store->entries.contains(cacheKey) == !read.failed);
    FUZZ_EXPECT(state.chats() == read.chats.value_or(QList<ChatModel>()));
    expectOrdered(state.messages());
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
        FUZZ_EXPECT(state.draft(it.key()) == it.value());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, rest] = fuzzing::select(data, size);
    if (selector & 1)
        loadThroughClient(rest);
    else
        readAndWrite(QString::fromUtf8(rest));
    fuzzing::settle();
    return 0;
}
