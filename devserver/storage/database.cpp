/*
 * Runs SQL on one SQLite connection through a cache of prepared statements. query and exec both
 * fetch a statement from prepared, bind and execute it in run, then finish it so it can be used
 * again; one builds on query. After a successful open, failures surface as std::runtime_error,
 * which lets a Transaction on the stack roll back while the exception passes. The transactions
 * share the depth counter m_depth.
 */
#include "database.h"

#include "schema.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <stdexcept>

namespace kestalunid::devserver {

Database::Database()
    : m_connection(QStringLiteral("devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Database::~Database()
{
    // The order matters: the statements go before their connection closes, and m_db must drop its
    // reference before removeDatabase, or Qt warns that the connection is still in use.
    close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

void Database::close()
{
    qDeleteAll(m_statements);
    m_statements.clear();
    m_db.close();
}

bool Database::open(const QString &file, QString *error)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(file);
    if (!m_db.open()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    try {
        // The server is the file's only user: an exclusive lock spares a lock call per
        // transaction; WAL with NORMAL sync loses nothing when the process is killed.
        for (const char *pragma : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                   "PRAGMA foreign_keys=ON", "PRAGMA temp_store=MEMORY"}) {
            QSqlQuery q(m_db);
            if (!q.exec(QString::fromLatin1(pragma)))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        // Runs at every open; tables and indexes that exist already are left as they are.
        for (const char *statement : schemaStatements()) {
            QSqlQuery q(m_db);
            if (!q.exec(QString::fromLatin1(statement)))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// The cache key is the address of the text, not its content, so callers must pass string literals
// or other text that stays unchanged at its address. A reused buffer would get the statement
// prepared for its earlier content.
QSqlQuery &Database::prepared(const char *sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return **it;
    auto *query = new QSqlQuery(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(QString::fromUtf8(sql))) {
        const QString message = query->lastError().text();
        delete query;
        throw std::runtime_error("prepare failed: " + message.toStdString());
    }
    m_statements.insert(sql, query);
    return *query;
}

void Database::run(QSqlQuery &query, std::initializer_list<QVariant> binds)
{
    int index = 0;
    for (const QVariant &value : binds) {
        // A null QString would be stored as NULL; an absent value is a null QVariant instead.
        if (!value.isNull() && value.metaType().id() == QMetaType::QString && value.toString().isNull())
            query.bindValue(index++, QString(QLatin1String("")));
        else
            query.bindValue(index++, value);
    }
    if (!query.exec())
        throw std::runtime_error("statement failed: " + query.lastError().text().toStdString());
}

Rows Database::query(const char *sql, std::initializer_list<QVariant> binds)
{
    QSqlQuery &q = prepared(sql);
    run(q, binds);
    Rows rows;
    const int columns = q.record().count();
    while (q.next()) {
        Row row;
        row.values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.values.append(q.value(i));
        rows.push_back(std::move(row));
    }
    q.finish();
    return rows;
}

std::optional<Row> Database::one(const char *sql, std::initializer_list<QVariant> binds)
{
    Rows rows = query(sql, binds);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

int Database::exec(const char *sql, std::initializer_list<QVariant> binds)
{
    QSqlQuery &q = prepared(sql);
    run(q, binds);
    // Read before finish, because an inactive query reports -1.
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

Database::Transaction::Transaction(Database &db) : m_db(db)
{
    // SQLite has no nested BEGIN, so only the outermost transaction issues one: with two nested,
    // the depth goes 0, 1, 2 and the COMMIT comes when it is back at 0.
    if (m_db.m_depth++ == 0)
        m_db.exec("BEGIN");
}

Database::Transaction::~Transaction()
{
    if (!m_done && --m_db.m_depth == 0) {
        // An exception leaving a destructor would end the process.
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Database::Transaction::commit()
{
    // Set first, so that the destructor does not lower the depth a second time if COMMIT throws.
    m_done = true;
    if (--m_db.m_depth == 0)
        m_db.exec("COMMIT");
}

} // namespace kestalunid::devserver
