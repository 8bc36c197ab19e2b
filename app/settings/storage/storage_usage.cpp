/*
 * Asks an operations object for the storage figures, keeps the last answer and turns it into
 * Russian text for the settings page. Measuring and clearing both end in showFigures, so a
 * finished clearing refreshes the numbers without a second request. Answers arrive through
 * callbacks, and the clearing flag spans the time between request and answer.
 */
#include "storage_usage.h"

#include "frame/root/pending_call.h"

#include <QLocale>
#include <QVariantMap>

namespace kestalunid::settings {

StorageUsage::StorageUsage(QObject *parent)
    : QObject(parent)
{
}

void StorageUsage::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    m_operations = operations;
    Q_EMIT operationsChanged();
    refresh();
}

QString StorageUsage::sizeText(qint64 bytes)
{
    // The Russian locale gives the decimal comma: 12800 bytes / 1024.0 = 12.5, shown as "12,5 КБ".
    // Each limit is exclusive, so 1024 bytes already reads "1,0 КБ".
    const QLocale russian(QLocale::Russian);
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" Б");
    if (bytes < 1024 * 1024)
        return russian.toString(bytes / 1024.0, 'f', 1) + QStringLiteral(" КБ");
    if (bytes < 1024LL * 1024 * 1024)
        return russian.toString(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" МБ");
    return russian.toString(bytes / (1024.0 * 1024.0 * 1024.0), 'f', 1) + QStringLiteral(" ГБ");
}

QString StorageUsage::countText(int count, const QString &one, const QString &few, const QString &many)
{
    const int lastTwo = count % 100;
    const int last = count % 10;
    // 11 to 14 are tested first because they take the many form whatever their last digit: 12
    // gives many, 22 gives few, 21 gives one, and 0 or 5 falls through to many.
    const QString &word = lastTwo >= 11 && lastTwo <= 14 ? many : last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    return QString::number(count) + QLatin1Char(' ') + word;
}

QString StorageUsage::offlineText() const
{
    return sizeText(m_offlineBytes) + QStringLiteral(" на диске");
}

QString StorageUsage::memoryText() const
{
    return countText(m_attachmentCount, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов"))
        + QStringLiteral(" и ")
        + countText(m_pictureCount, QStringLiteral("изображение"), QStringLiteral("изображения"),
                    QStringLiteral("изображений"))
        + QStringLiteral(" · ") + sizeText(m_attachmentBytes + m_pictureBytes) + QStringLiteral(" в памяти");
}

void StorageUsage::showFigures(const QVariantMap &usage)
{
    // A key absent from the map yields 0 rather than keeping the earlier figure. One signal after
    // all the assignments keeps bindings from seeing a half-updated set.
    m_offlineBytes = usage.value(QStringLiteral("offlineBytes")).toLongLong();
    m_attachmentBytes = usage.value(QStringLiteral("attachmentBytes")).toLongLong();
    m_attachmentCount = usage.value(QStringLiteral("attachmentCount")).toInt();
    m_pictureBytes = usage.value(QStringLiteral("pictureBytes")).toLongLong();
    m_pictureCount = usage.value(QStringLiteral("pictureCount")).toInt();
    m_measured = true;
    Q_EMIT figuresChanged();
}

void StorageUsage::setClearing(bool clearing)
{
    if (clearing == m_clearing)
        return;
    m_clearing = clearing;
    Q_EMIT clearingChanged();
}

void StorageUsage::refresh()
{
    frame::callPendingOperation(
        m_operations, "storageUsage", {QVariant::fromValue<QObject *>(this)}, this,
        [this](const QVariant &usage) { showFigures(usage.toMap()); }, [](const QString &) {
            // the figures stay as they were; the action still works
        });
}

void StorageUsage::clear()
{
    // A second request during a running clearing is dropped without a signal.
    if (m_clearing)
        return;
    // Raised before the call, so a callback that ran at once would still leave the flag lowered at
    // the end.
    setClearing(true);
    const bool called = frame::callPendingOperation(
        m_operations, "clearOfflineCache", {QVariant::fromValue<QObject *>(this)}, this,
        [this](const QVariant &usage) {
            showFigures(usage.toMap());
            // Lowered before the signal, so a handler of cleared may start another clearing.
            setClearing(false);
            Q_EMIT cleared();
        },
        [this](const QString &message) {
            setClearing(false);
            Q_EMIT failed(message);
        });
    // A false return means the operation was not started, so the flag is lowered here and the user
    // gets a fixed message.
    if (!called) {
        setClearing(false);
        Q_EMIT failed(QStringLiteral("Не удалось очистить кэш."));
    }
}

} // namespace kestalunid::settings
