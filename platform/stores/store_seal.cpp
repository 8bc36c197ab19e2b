/*
 * Finds out whether a key belongs to a store by trying to open sealed values with it. fit tries
 * the check value alone when there is one and otherwise every row it was given; both ways end in
 * opensSealed, which wipes the opened text and passes on only yes or no.
 */
#include "store_seal.h"
#include "../crypto/aes_gcm.h"

namespace kestalunid {

namespace {

// Bound into each check value as associated data: with a changed label, existing check values no
// longer open, even under their own key.
const QByteArray kCheckLabel = QByteArrayLiteral("kestalunid:store-check:v1:");
const QByteArray kCheckText = QByteArrayLiteral("Kestalunid protected store");

bool opensSealed(const QByteArray &key, const StoreSeal::Sealed &sealed, const QByteArray &label)
{
    if (sealed.nonce.size() != crypto::kGcmNonceBytes)
        return false;
    auto plain = crypto::openAesGcm(key, sealed.nonce, sealed.ciphertext, sealed.tag, label);
    if (!plain)
        return false;
    crypto::wipe(*plain);
    return true;
}

} // namespace

StoreSeal StoreSeal::withCheck(Sealed check)
{
    StoreSeal seal;
    seal.m_hasCheck = true;
    seal.m_check = std::move(check);
    return seal;
}

StoreSeal StoreSeal::withoutCheck(QList<Row> rows)
{
    StoreSeal seal;
    seal.m_rows = std::move(rows);
    return seal;
}

StoreSeal::Fit StoreSeal::fit(const QByteArray &key) const
{
    if (m_hasCheck)
        return opens(key, m_check) ? Fit::All : Fit::None;
    qsizetype opened = 0;
    for (const Row &row : m_rows)
        opened += opensSealed(key, row.value, rowLabel(row.key)) ? 1 : 0;
    // An empty row list must end here, or 0 == 0 below would report All for a new store.
    if (opened == 0)
        return Fit::None;
    return opened == m_rows.size() ? Fit::All : Fit::Some;
}

StoreSeal::Sealed StoreSeal::makeCheck(const QByteArray &key)
{
    Sealed check;
    check.nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
    crypto::Sealed sealed = crypto::sealAesGcm(key, check.nonce, kCheckText, kCheckLabel);
    check.ciphertext = std::move(sealed.ciphertext);
    check.tag = std::move(sealed.tag);
    return check;
}

bool StoreSeal::opens(const QByteArray &key, const Sealed &check)
{
    return opensSealed(key, check, kCheckLabel);
}

QByteArray StoreSeal::rowLabel(const QString &key)
{
    return QByteArrayLiteral("kestalunid:store:v1:") + key.toUtf8();
}

} // namespace kestalunid
