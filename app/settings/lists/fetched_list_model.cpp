/*
 * Fetches a list through a named operation and shows it as rows keyed by id, with a status beside
 * it. load() starts a request whose answer goes to take() or showFailure(), and a generation
 * counter discards answers that a newer load, preview or failure has overtaken. Rows hold raw
 * pointers into m_source, so the two must be replaced together. Actions on an entry go through
 * runAction(), which uses m_busyId as its lock.
 */
#include "fetched_list_model.h"

#include "frame/root/operations.h"
#include "frame/root/pending_call.h"

namespace kestalunid::settings {

FetchedListModel::FetchedListModel(const char *loadOperation, QObject *parent)
    : KeyedListModel(parent)
    , m_loadOperation(loadOperation)
{
}

FetchedListModel::~FetchedListModel() = default;

void FetchedListModel::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    m_operations = operations;
    Q_EMIT operationsChanged();
    load();
}

int FetchedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant FetchedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    return value(*shownRow(m_rows, index.row()).entry, role);
}

QList<int> FetchedListModel::changedRoles(const FetchedRow &shown, const FetchedRow &next) const
{
    QList<int> roles;
    const QList<int> all = roleNames().keys();
    // Comparing computed values rather than raw JSON means that a changed field no role depends on
    // causes no role to be reported.
    for (int role : all)
        if (value(*shown.entry, role) != value(*next.entry, role))
            roles.append(role);
    return roles;
}

void FetchedListModel::setStatus(Status status, const QString &errorText)
{
    if (status == m_status && errorText == m_errorText)
        return;
    m_status = status;
    m_errorText = errorText;
    Q_EMIT statusChanged();
}

void FetchedListModel::setBusyId(const QString &id)
{
    if (id == m_busyId)
        return;
    m_busyId = id;
    Q_EMIT busyIdChanged();
}

void FetchedListModel::load()
{
    // If a second load starts while the first is running, the generation goes from 1 to 2, and the
    // first answer, which captured 1, is ignored when it arrives.
    const int generation = ++m_loadGeneration;
    // A reload with rows on screen keeps its present status, so the view does not flash back to
    // loading.
    if (m_rows.isEmpty())
        setStatus(Loading);
    const bool called = frame::callPendingOperation(
        m_operations, m_loadOperation, {QVariant::fromValue<QObject *>(this)}, this,
        [this, generation](const QVariant &answer) {
            if (generation == m_loadGeneration)
                take(frame::jsonFromScript(answer));
        },
        [this, generation](const QString &message) {
            if (generation == m_loadGeneration)
                showFailure(message);
        });
    if (!called)
        showFailure(QStringLiteral("Не удалось выполнить запрос. Попробуйте ещё раз."));
}

void FetchedListModel::take(const Json &answer)
{
    QList<Json> source;
    // An answer that is not an array counts as an empty list. Entries without a text id are
    // skipped, because rows are matched by id and value() expects an object.
    if (answer.is_array())
        for (const Json &entry : answer)
            if (entry.is_object() && entry.value("id", Json()).is_string())
                source.append(entry);
    QList<Json> previous = std::move(m_source); // the shown rows point into it until they are replaced
    m_source = std::move(source);
    QList<FetchedRow> next;
    next.reserve(m_source.size());
    // Each row stores the address of an element of m_source, so that list must not grow, shrink or
    // detach while the rows are in use.
    for (const Json &entry : std::as_const(m_source))
        next.append({&entry, QString::fromStdString(entry["id"].get<std::string>())});
    // The comparison reads old and new entries side by side, which is why both source lists must
    // be alive during this call.
    showRows(m_rows, std::move(next), [this](const FetchedRow &a, const FetchedRow &b) { return changedRoles(a, b); });
    previous.clear();
    announceCounts();
    setStatus(m_rows.isEmpty() ? Empty : Ready);
}

void FetchedListModel::showPreview(const QVariantList &entries)
{
    // Outdates a running load so its late answer cannot replace the preview.
    ++m_loadGeneration;
    take(frame::jsonFromScript(entries));
}

void FetchedListModel::showFailure(const QString &message)
{
    // A load still under way must not overwrite the failure when it answers. With the rows cleared
    // below, the next load shows Loading again.
    ++m_loadGeneration;
    if (!m_rows.isEmpty()) {
        beginResetModel();
        m_rows.clear();
        m_source.clear();
        endResetModel();
        announceCounts();
    }
    setStatus(Failed, message);
}

// Drops rows and entries without emitting any signal itself, unlike showFailure(), which wraps the
// same clearing in a model reset.
void FetchedListModel::forgetAll()
{
    m_rows.clear();
    m_source.clear();
}

int FetchedListModel::rowOf(const QString &id) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (shownRow(m_rows, row).id == id)
            return row;
    return -1;
}

QString FetchedListModel::idAt(int row) const
{
    return row >= 0 && row < rowCount() ? shownRow(m_rows, row).id : QString();
}

void FetchedListModel::runAction(const char *operation, const QString &id, const QVariantList &arguments,
                                 std::function<void()> succeeded)
{
    // A second action is ignored while one is running, and neither its success callback nor failed
    // follows.
    if (!m_busyId.isEmpty())
        return;
    setBusyId(id);
    QVariantList all{QVariant::fromValue<QObject *>(this)};
    all.append(arguments);
    const bool called = frame::callPendingOperation(
        m_operations, operation, all, this,
        [this, succeeded](const QVariant &) {
            // The lock is released before the callback, so the callback may start another action.
            setBusyId({});
            succeeded();
        },
        [this](const QString &message) {
            setBusyId({});
            Q_EMIT failed(message);
        });
    // When the operation could not be called, the lock is released here; otherwise every later
    // action would be refused.
    if (!called) {
        setBusyId({});
        Q_EMIT failed(QStringLiteral("Не удалось выполнить запрос. Попробуйте ещё раз."));
    }
}

} // namespace kestalunid::settings
