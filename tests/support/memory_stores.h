/*
 * Keeps a client's secrets and preferences in public maps that a test can fill beforehand and
 * inspect afterwards. The secure store's coroutines first pass one shared check, which throws
 * StoreError when a failure switch is set. The preferences store answers directly and has no such
 * switch.
 */
#pragma once

// In-memory stores for tests that need to see or break what the client stores.

#include "platform/stores/preferences_store.h"
#include "platform/stores/secure_store.h"

#include <QMap>
#include <QSet>

namespace kestalunid::testing {

class MemorySecureStore final : public SecureStore {
public:
    QMap<QString, QString> entries;
    // Fails write and remove while reads go on working; failAll fails reads as well.
    bool failWrites = false;
    bool failAll = false;
    int writeCount = 0; // writes that went through

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        check(false);
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        check(true);
        ++writeCount;
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        // A removal obeys the same switches as a write but leaves writeCount alone.
        check(true);
        entries.remove(key);
        co_return;
    }
    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        check(false);
        co_return QMap<QString, QString>(entries); // a copy: QCoro moves from any lvalue handed to co_return
    }

private:
    // Runs before the map is touched, so a refused write changes neither entries nor writeCount.
    void check(bool writing) const
    {
        if (failAll || (writing && failWrites))
            throw StoreError(QStringLiteral("Защищённое хранилище недоступно (тест)."));
    }
};

class MemoryPreferences final : public PreferencesStore {
public:
    QMap<QString, QString> texts;
    QMap<QString, bool> flags;

    std::optional<QString> text(const QString &key) const override
    {
        // A stored empty text comes back as an empty string; nullopt means the key is absent.
        return texts.contains(key) ? std::optional<QString>(texts.value(key)) : std::nullopt;
    }
    std::optional<bool> flag(const QString &key) const override
    {
        return flags.contains(key) ? std::optional<bool>(flags.value(key)) : std::nullopt;
    }
    void setText(const QString &key, const QString &value) override { texts.insert(key, value); }
    void setFlag(const QString &key, bool value) override { flags.insert(key, value); }
    void remove(const QString &key) override
    {
        texts.remove(key);
        flags.remove(key);
    }
    QStringList keys() const override
    {
        // A key held in both maps is listed once: texts a, b and flags b, c give a, b, c.
        QStringList all = texts.keys();
        for (const QString &key : flags.keys())
            if (!all.contains(key))
                all.append(key);
        return all;
    }
};

} // namespace kestalunid::testing
