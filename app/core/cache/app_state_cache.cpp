// AppState: the offline cache document and the drafts, both in the protected store.

#include "../app_state.h"
#include "base/async/off_thread.h"
#include "../timeline/timeline_lookup.h"
#include "cache_writer.h"
#include "platform/stores/preferences_store.h"
#include "platform/stores/secure_store.h"
#include "platform/stores/worker_pool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestalunid {

namespace {

// Reading the offline copy builds a large temporary tree on a worker thread; glibc keeps the
// freed pages of that thread's heap (about 27 MiB with 200 chats of 100 messages) until it is
// asked to give them back. Asked on a worker, so the interface does not wait for it.
void giveBackFreedHeap()
{
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

} // namespace

CacheWriter &AppState::cacheWriter()
{
    if (!m_cacheWriter) {
        m_cacheWriter = std::make_unique<CacheWriter>(*m_services.secureStore, [this]() -> std::optional<CacheSnapshot> {
            if (currentUserId().isEmpty())
                return std::nullopt;
            return takeCacheSnapshot(_cacheKey(), m_chats, m_archivedChats, m_messages);
        });
    }
    return *m_cacheWriter;
}

QCoro::Task<void> AppState::_saveMessengerCache()
{
    if (currentUserId().isEmpty())
        co_return;
    // The write's end comes back through the event loop: this state may have gone in between,
    // and the operation that waited for the save must not go on with it (nor with its failure).
    const LifetimeToken owner = m_lifetime.token();
    std::exception_ptr failure;
    try {
        co_await cacheWriter().save();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await owner.checkpoint();
    if (failure)
        std::rethrow_exception(failure);
}

void AppState::_startCacheSave()
{
    // Nobody waits: a detached wait would stay suspended for good if this state went first.
    if (!currentUserId().isEmpty())
        cacheWriter().request();
}

QCoro::Task<void> AppState::_loadMessengerCache()
{
    const QString key = _cacheKey();
    m_cacheDocumentRead = false;
    std::optional<QString> document = co_await m_services.secureStore->read(key);
    if (m_prefs) {
        // A copy from before the protected store is moved there.
        const std::optional<QString> legacy = m_prefs->text(key);
        if (!document && legacy) {
            co_await _writeSecureValue(key, *legacy);
            m_prefs->remove(key);
            document = legacy;
        }
    }
    if (!document)
        co_return;

    // The text goes to the worker with the work and is freed there; the result is moved out
    // of the worker's future, so no copy stays behind sharing the timelines.
    auto parse = [text = std::move(*document)] { return readCacheDocument(text); };
    document.reset();
    auto parsing = takeOffThreadResult(submitTo(*QThreadPool::globalInstance(), std::move(parse)));
    const LifetimeToken owner = m_lifetime.token();
    ReadCache read = co_await std::move(parsing);
    giveBackFreedHeap();
    // Not a plain return when this state has gone: the caller would go on with it.
    co_await owner.checkpoint();
    if (read.chats)
        m_chats = std::move(*read.chats);
    if (read.archivedChats)
        m_archivedChats = std::move(*read.archivedChats);
    if (read.messages) {
        m_messages = std::move(*read.messages);
        m_lookups.clear();
    }
    m_cacheDocumentRead = !read.failed;
    if (read.failed)
        co_await m_services.secureStore->remove(key); // unreadable: dropped without a word
}

QCoro::Task<void> AppState::clearOfflineCache()
{
    const LifetimeToken owner = m_lifetime.token();
    co_await cacheWriter().discard(_cacheKey());
    co_await owner.checkpoint(); // the discard ends early when the writer went with this state
}

QCoro::Task<void> AppState::_loadSecureDrafts()
{
    const QString prefix = _draftPrefix();
    const QMap<QString, QString> entries = co_await m_services.secureStore->readPrefixed(prefix);
    m_drafts.clear();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        m_drafts.insert(it.key().mid(prefix.size()), it.value());
    if (!m_prefs)
        co_return;
    const QStringList legacyKeys = m_prefs->keys();
    for (const QString &key : legacyKeys) {
        if (!key.startsWith(prefix))
            continue;
        const std::optional<QString> value = m_prefs->text(key);
        if (value && !value->isEmpty()) {
            co_await _writeSecureValue(key, *value);
            m_drafts.insert(key.mid(prefix.size()), *value);
        }
        m_prefs->remove(key);
    }
}

QCoro::Task<void> AppState::saveDraft(QString chatId, QString text)
{
    const QString key = _draftPrefix() + chatId;
    if (!text.isEmpty()) {
        m_drafts.insert(chatId, text);
        co_await _writeSecureValue(key, text);
    } else {
        m_drafts.remove(chatId);
        co_await m_services.secureStore->remove(key);
    }
}

} // namespace kestalunid
