#pragma once

// The common ground of the messenger's list models: they read one list of the client state
// on every change, keep the entries that pass a search term (and whatever else the model
// asks), and show the result with precise row signals. An update diffs the next rows against
// the shown ones by key: gone rows are removed, rows that changed places are moved, new ones
// inserted, and rows whose shown values differ get one dataChanged naming those roles. Only
// replacing the state object resets the model.
//
// A row is small (a pointer to its record in the source list the model holds) and has
// `QStringView key() const`; the model tells which roles differ between two rows.

#include "keyed_list_diff.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace kestalunid {
class AppState;
}

namespace kestalunid::lists {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    // An AppState; the model follows its changed().
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    // Shown is what contains the text trimmed and lower-cased (all of it for an empty term).
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Rows shown.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Entries of the source list, shown or not.
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY sourceCountChanged)
public:
    explicit KeyedListModel(QObject *parent = nullptr);
    ~KeyedListModel() override;

    QObject *appStateObject() const;
    AppState *appState() const;
    void setAppState(QObject *state);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int count() const { return rowCount(); }
    int sourceCount() const { return sourceSize(); }

Q_SIGNALS:
    void appStateChanged();
    void searchTextChanged();
    void countChanged();
    void sourceCountChanged();

protected:
    // The search term: the search text trimmed and lower-cased.
    const QString &searchTerm() const { return m_searchTerm; }

    // Takes the source from the state (on every change of it) and shows it.
    virtual void readState(const AppState &state) = 0;
    // Applies the visible-row rule again to the source it holds (the search term changed).
    virtual void refilter() = 0;
    // Drops rows and source (the state object is being replaced).
    virtual void forgetAll() = 0;
    virtual int sourceSize() const = 0;

    // Makes `next` the shown rows (`rows` is the model's storage), with precise signals;
    // inside a reset without any. Later repeats of a key are dropped. `changedRoles(shown,
    // next)` lists the roles whose values differ between the shown row and its next state
    // (empty when the row looks the same); the records of both must live until this returns.
    template <typename Row, typename ChangedRoles>
    void showRows(QList<Row> &rows, QList<Row> next, ChangedRoles changedRoles);
    // The shown row and the number of rows; also right while an update is being told, when
    // they are read through the update's row order (see showRows).
    template <typename Row>
    const Row &shownRow(const QList<Row> &rows, int row) const;
    template <typename Row>
    int shownCount(const QList<Row> &rows) const;
    // Emits countChanged / sourceCountChanged when the figures differ from those announced.
    void announceCounts();

private:
    void replaceState(AppState *next);
    void stateChanged();
    template <typename Row>
    static QList<QStringView> keysOf(const QList<Row> &rows);
    template <typename Row>
    static void dropRepeatedKeys(QList<Row> &rows);

    QPointer<AppState> m_state;
    QString m_searchText;
    QString m_searchTerm;
    bool m_resetting = false;
    // While an update is told: the shown rows as indices, n >= 0 into the model's storage (the
    // rows before the update), -n - 1 into the next rows (`m_nextRows`, a QList<Row>). Views
    // may read rows between the steps; moving indices around instead of rows keeps every
    // step cheap.
    QList<int> m_order;
    const void *m_nextRows = nullptr;
    int m_announcedCount = 0;
    int m_announcedSourceCount = 0;
};

template <typename Row>
QList<QStringView> KeyedListModel::keysOf(const QList<Row> &rows)
{
    QList<QStringView> keys;
    keys.reserve(rows.size());
    for (const Row &row : rows)
        keys.append(row.key());
    return keys;
}

template <typename Row>
void KeyedListModel::dropRepeatedKeys(QList<Row> &rows)
{
    QSet<QStringView> seen;
    rows.removeIf([&seen](const Row &row) {
        if (seen.contains(row.key()))
            return true;
        seen.insert(row.key());
        return false;
    });
}

template <typename Row>
const Row &KeyedListModel::shownRow(const QList<Row> &rows, int row) const
{
    if (!m_nextRows)
        return rows.at(row);
    const int slot = m_order.at(row);
    return slot >= 0 ? rows.at(slot) : static_cast<const QList<Row> *>(m_nextRows)->at(-slot - 1);
}

template <typename Row>
int KeyedListModel::shownCount(const QList<Row> &rows) const
{
    return static_cast<int>(m_nextRows ? m_order.size() : rows.size());
}

template <typename Row, typename ChangedRoles>
void KeyedListModel::showRows(QList<Row> &rows, QList<Row> next, ChangedRoles changedRoles)
{
    if (m_resetting) {
        dropRepeatedKeys(next);
        rows = std::move(next);
        return;
    }
    std::optional<KeyedListDiff> diff = diffKeyedLists(keysOf(rows), keysOf(next));
    if (!diff) {
        dropRepeatedKeys(next);
        diff = diffKeyedLists(keysOf(rows), keysOf(next));
    }
    if (!diff->steps.isEmpty()) {
        // The structure: rows keep their shown values while they are removed, moved and
        // while new ones come in.
        m_order.resize(rows.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        m_nextRows = &next;
        const QModelIndex root;
        for (const ListStep &step : std::as_const(diff->steps)) {
            switch (step.kind) {
            case ListStep::Kind::Remove:
                beginRemoveRows(root, step.first, step.last);
                m_order.remove(step.first, step.last - step.first + 1);
                endRemoveRows();
                break;
            case ListStep::Kind::Move:
                beginMoveRows(root, step.first, step.first, root, step.to > step.first ? step.to + 1 : step.to);
                m_order.move(step.first, step.to);
                endMoveRows();
                break;
            case ListStep::Kind::Insert:
                beginInsertRows(root, step.first, step.last);
                m_order.insert(step.first, step.last - step.first + 1, 0);
                for (int j = step.first; j <= step.last; ++j)
                    m_order[j] = -j - 1;
                endInsertRows();
                break;
            }
        }
        m_nextRows = nullptr;
    }

    // Then the values: one dataChanged per run of neighbouring rows that look different.
    struct Run {
        int first;
        int last;
        QList<int> roles;
    };
    QList<Run> runs;
    for (int j = 0; j < next.size(); ++j) {
        const int previous = diff->previousIndex.at(j);
        if (previous < 0)
            continue;
        const QList<int> roles = changedRoles(rows.at(previous), next.at(j));
        if (roles.isEmpty())
            continue;
        if (!runs.isEmpty() && runs.last().last == j - 1) {
            runs.last().last = j;
            for (int role : roles)
                if (!runs.last().roles.contains(role))
                    runs.last().roles.append(role);
        } else {
            runs.append({j, j, roles});
        }
    }
    rows = std::move(next);
    m_order.clear();
    for (Run &run : runs) {
        std::sort(run.roles.begin(), run.roles.end());
        Q_EMIT dataChanged(index(run.first), index(run.last), run.roles);
    }
}

} // namespace kestalunid::lists
