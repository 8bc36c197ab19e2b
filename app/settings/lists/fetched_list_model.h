#pragma once

// A list the settings screens fetch from the server through a named operation of their
// `operations` object (`Program.operations` or a stand-in): loading, failed (with the text
// the user is shown), empty or ready. Each load shows its answer with precise row signals
// against the rows shown before, keyed by the entries' ids, so a row that stays keeps its
// delegate. Entries are the JSON objects of the answer.

#include "base/json/json.h"
#include "messenger/lists/keyed_list_model.h"

#include <QPointer>

namespace kestalunid::settings {

struct FetchedRow {
    const Json *entry = nullptr;
    QString id;
    QStringView key() const { return id; }
};

class FetchedListModel : public lists::KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY operationsChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    // The id of the entry whose action (ending, unblocking) runs; empty when none does.
    Q_PROPERTY(QString busyId READ busyId NOTIFY busyIdChanged)
public:
    enum Status { Loading, Failed, Empty, Ready };
    Q_ENUM(Status)

    explicit FetchedListModel(const char *loadOperation, QObject *parent = nullptr);
    ~FetchedListModel() override;

    QObject *operations() const { return m_operations; }
    // Setting the operations loads the list.
    void setOperations(QObject *operations);
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    QString busyId() const { return m_busyId; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Fetches the list again; the rows shown stay until the answer arrives.
    Q_INVOKABLE void load();
    // The row of an entry, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;
    // Shows entries as the server sends them (gallery scenes, no request).
    Q_INVOKABLE void showPreview(const QVariantList &entries);
    // Shows a failure (gallery scenes).
    Q_INVOKABLE void showFailure(const QString &message);

    // Takes an answer of the load operation.
    void take(const Json &answer);

Q_SIGNALS:
    void operationsChanged();
    void statusChanged();
    void busyIdChanged();
    // An action on an entry failed: the text the user is shown.
    void failed(const QString &message);

protected:
    void readState(const AppState &) override {}
    void refilter() override {}
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

    // The value of a role for one entry.
    virtual QVariant value(const Json &entry, int role) const = 0;
    // The roles whose shown value differs between two states of an entry.
    QList<int> changedRoles(const FetchedRow &shown, const FetchedRow &next) const;

    // Runs a named operation on an entry (`arguments` after the owner); on success
    // `succeeded` runs, on failure `failed` is emitted. Only one runs at a time.
    void runAction(const char *operation, const QString &id, const QVariantList &arguments,
                   std::function<void()> succeeded);
    void setStatus(Status status, const QString &errorText = QString());

private:
    void setBusyId(const QString &id);

    const char *m_loadOperation;
    QPointer<QObject> m_operations;
    Status m_status = Loading;
    QString m_errorText;
    QString m_busyId;
    int m_loadGeneration = 0;
    QList<Json> m_source;
    QList<FetchedRow> m_rows;
};

} // namespace kestalunid::settings
