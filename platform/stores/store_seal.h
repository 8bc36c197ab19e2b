#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestalunid {

// Tells which master key sealed a protected store. A store carries a check value: a fixed
// text sealed under its master key, so a key either opens it or is not the store's key.
// A store written before check values existed has only its rows; a key that opens them is
// its key. A store with neither is new: any key may become its key.
class StoreSeal {
public:
    struct Sealed {
        QByteArray nonce;
        QByteArray ciphertext;
        QByteArray tag;
    };
    struct Row {
        QString key;
        Sealed value;
    };

    // How much of the store a key opens.
    enum class Fit { None, Some, All };

    static StoreSeal withCheck(Sealed check);
    // Rows of a store without a check value (a sample is enough); none: a new store.
    static StoreSeal withoutCheck(QList<Row> rows);

    bool isNew() const { return !m_hasCheck && m_rows.isEmpty(); }
    bool hasCheck() const { return m_hasCheck; }
    // With a check value: All or None. Without: how many of the rows the key opens (a new
    // store: None).
    Fit fit(const QByteArray &key) const;

    // A fresh check value under `key`.
    static Sealed makeCheck(const QByteArray &key);
    // Whether `key` opens `check`.
    static bool opens(const QByteArray &key, const Sealed &check);

    // The associated data of a row: the row's key name, so a value copied under another
    // name does not open.
    static QByteArray rowLabel(const QString &key);

private:
    bool m_hasCheck = false;
    Sealed m_check;
    QList<Row> m_rows;
};

} // namespace kestalunid
