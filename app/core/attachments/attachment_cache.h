#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <list>
#include <optional>
#include <utility>

namespace kestalunid {

// Opened bytes of sealed attachments by URL, bounded by their total size: the least recently
// used file goes first, and an evicted file is simply downloaded and opened again.
class AttachmentCache {
public:
    explicit AttachmentCache(qsizetype limitBytes) : m_limit(limitBytes) {}

    std::optional<QByteArray> get(const QString &url)
    {
        const auto found = m_index.find(url);
        if (found == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, *found); // most recently used first
        return (*found)->second;
    }

    void put(const QString &url, const QByteArray &bytes)
    {
        remove(url);
        if (bytes.size() > m_limit)
            return; // larger than the whole cache: not kept
        m_entries.emplace_front(url, bytes);
        m_index.insert(url, m_entries.begin());
        m_total += bytes.size();
        while (m_total > m_limit) {
            auto &oldest = m_entries.back();
            m_total -= oldest.second.size();
            m_index.remove(oldest.first);
            m_entries.pop_back();
        }
    }

    void remove(const QString &url)
    {
        const auto found = m_index.find(url);
        if (found == m_index.end())
            return;
        m_total -= (*found)->second.size();
        m_entries.erase(*found);
        m_index.erase(found);
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
        m_total = 0;
    }

    qsizetype totalBytes() const { return m_total; }
    qsizetype count() const { return m_index.size(); }

private:
    using Entries = std::list<std::pair<QString, QByteArray>>;
    qsizetype m_limit;
    qsizetype m_total = 0;
    Entries m_entries;
    QHash<QString, Entries::iterator> m_index;
};

} // namespace kestalunid
