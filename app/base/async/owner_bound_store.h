#pragma once

// The protected store as its owner sees it: an answer that arrives after the owner has gone
// is not handed on, so the owner's waiting operation never resumes on freed members.

#include "lifetime.h"
#include "platform/stores/secure_store.h"

#include <exception>
#include <memory>
#include <optional>

namespace kestalunid {

class OwnerBoundStore final : public SecureStore {
public:
    OwnerBoundStore(std::shared_ptr<SecureStore> store, LifetimeToken owner)
        : m_store(std::move(store)), m_owner(std::move(owner))
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        return bound(m_store, m_store->read(std::move(key)), m_owner);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        return boundVoid(m_store, m_store->write(std::move(key), std::move(value)), m_owner);
    }
    QCoro::Task<void> remove(QString key) override { return boundVoid(m_store, m_store->remove(std::move(key)), m_owner); }
    QCoro::Task<QMap<QString, QString>> readAll() override { return bound(m_store, m_store->readAll(), m_owner); }
    QCoro::Task<QMap<QString, QString>> readPrefixed(QString prefix) override
    {
        return bound(m_store, m_store->readPrefixed(std::move(prefix)), m_owner);
    }

private:
    // The answer or the failure is handed on only while the owner lives. Static, and holding
    // the store: this object goes with its owner while the operation may still run.
    template <typename T>
    static QCoro::Task<T> bound(std::shared_ptr<SecureStore> store, QCoro::Task<T> running, LifetimeToken owner)
    {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await std::move(running));
        } catch (...) {
            failure = std::current_exception();
        }
        store.reset();
        co_await owner.checkpoint();
        if (failure)
            std::rethrow_exception(failure);
        co_return T(*value);
    }
    static QCoro::Task<void> boundVoid(std::shared_ptr<SecureStore> store, QCoro::Task<void> running, LifetimeToken owner)
    {
        std::exception_ptr failure;
        try {
            co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        store.reset();
        co_await owner.checkpoint();
        if (failure)
            std::rethrow_exception(failure);
    }

    std::shared_ptr<SecureStore> m_store;
    LifetimeToken m_owner;
};

} // namespace kestalunid
