/*
 * Two test helpers attach to a QAbstractItemModel and from then on are driven by its signals.
 * SignalLog turns the signals into short strings that a test can compare with the sequence it
 * expects. CachingView replays them on its own copy of the rows, which can be compared with a
 * fresh read of the model; a difference means that the model changed without telling its views, or
 * told them wrongly. Both have to be made before the change under test, and the model must outlive
 * them, as they keep a reference to it.
 */
#pragma once

// What the conversation tests watch a list model with: a log of every row signal as text,
// and a view that keeps rows only from what the signals tell it.

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantMap>

namespace kestalunid::testing {

class SignalLog {
public:
    explicit SignalLog(QAbstractItemModel &model) : m_model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex &, int first, int last) {
            entries.append(QStringLiteral("inserted %1..%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context, [this](const QModelIndex &, int first, int last) {
            entries.append(QStringLiteral("removed %1..%2").arg(first).arg(last));
        });
        // Qt gives the destination in row numbers from before the move, so taking row 0 to just
        // behind row 2 reads "moved 0..0 before 3".
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             entries.append(QStringLiteral("moved %1..%2 before %3").arg(first).arg(last).arg(destination));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             // Role numbers become role names, sorted so that the entry does not
                             // depend on the order in which the signal lists them. An empty role
                             // list, Qt's way to say that all roles may have changed, leaves
                             // nothing after the space.
                             QStringList names;
                             for (int role : roles)
                                 names.append(QString::fromUtf8(m_model.roleNames().value(role)));
                             names.sort();
                             entries.append(QStringLiteral("data %1..%2 %3").arg(from.row()).arg(to.row()).arg(names.join(u',')));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { entries.append(QStringLiteral("reset")); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { entries.append(QStringLiteral("layout")); });
    }
    // Empties the log as it returns it, so the next check sees only what came after this one.
    QStringList take() { return std::exchange(entries, {}); }

    QStringList entries;

private:
    QAbstractItemModel &m_model;
    // Context of the connections, which are cut when it is destroyed. Being declared last it goes
    // first, so no lambda can write to entries after that list is gone.
    QObject m_context;
};

// Every role of every row, as a view that trusts the signals would hold them: rows read when
// inserted, re-read role by role when dataChanged names them, moved and dropped as told.
class CachingView {
public:
    explicit CachingView(QAbstractItemModel &model) : m_model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex &, int first, int last) {
            // Ascending order matters: for 2..4 the rows go in at 2, 3 and 4, and each index is
            // valid only once the one before it is filled.
            for (int row = first; row <= last; ++row)
                rows.insert(row, read(row));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const QList<QVariantMap> moving = rows.mid(first, last - first + 1);
                             rows.remove(first, moving.size());
                             // The destination counts rows from before the removal, so a move
                             // downwards is shifted by the rows taken out. With A B C D and row 0
                             // moved before 3, B C D remains, at is 3 - 1 = 2, and the result is B
                             // C A D.
                             const int at = destination > first ? destination - int(moving.size()) : destination;
                             for (int k = 0; k < moving.size(); ++k)
                                 rows.insert(at + k, moving.at(k));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             const QHash<int, QByteArray> names = m_model.roleNames();
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 if (roles.isEmpty()) {
                                     rows[row] = read(row);
                                     continue;
                                 }
                                 // Only the named roles are read again. A role that changed but is
                                 // missing from the signal stays stale here, which is what a
                                 // comparison brings to light.
                                 for (int role : roles)
                                     rows[row].insert(QString::fromUtf8(names.value(role)), m_model.index(row, 0).data(role));
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] {
            rows.clear();
            for (int row = 0; row < m_model.rowCount(); ++row)
                rows.append(read(row));
        });
        // Rows the model already has announce no insertion, so they are read once at the start.
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(read(row));
    }

    QVariantMap read(int row) const
    {
        QVariantMap values;
        const QHash<int, QByteArray> names = m_model.roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            values.insert(QString::fromUtf8(it.value()), m_model.index(row, 0).data(it.key()));
        return values;
    }

    QList<QVariantMap> rows;

private:
    QAbstractItemModel &m_model;
    QObject m_context;
};

} // namespace kestalunid::testing
