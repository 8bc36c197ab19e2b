#pragma once

// The server's SQLite file. Every statement is prepared once and bound with parameters;
// results are copied out into rows so that statements can nest freely.

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kestalunid::devserver {

struct Row {
    QVariantList values;
    QString text(int i) const { return values.value(i).toString(); }
    std::int64_t integer(int i) const { return values.value(i).toLongLong(); }
    bool isNull(int i) const { return values.value(i).isNull(); }
    std::optional<QString> optText(int i) const { return isNull(i) ? std::nullopt : std::optional(text(i)); }
    std::optional<std::int64_t> optInteger(int i) const { return isNull(i) ? std::nullopt : std::optional(integer(i)); }
};
using Rows = std::vector<Row>;

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating) the file and brings the schema up to date. False with `error` set.
    bool open(const QString &file, QString *error);
    // Finishes with the file (checkpointing the journal); nothing is read or written after.
    void close();

    Rows query(const char *sql, std::initializer_list<QVariant> binds = {});
    std::optional<Row> one(const char *sql, std::initializer_list<QVariant> binds = {});
    // Number of rows changed.
    int exec(const char *sql, std::initializer_list<QVariant> binds = {});

    // Groups several writes into one commit; rolls back when left by an exception.
    class Transaction {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &m_db;
        bool m_done = false;
    };

private:
    QSqlQuery &prepared(const char *sql);
    void run(QSqlQuery &query, std::initializer_list<QVariant> binds);

    QString m_connection;
    QSqlDatabase m_db;
    QHash<const char *, QSqlQuery *> m_statements;
    int m_depth = 0;
};

} // namespace kestalunid::devserver
