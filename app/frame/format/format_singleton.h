#pragma once

// The formatting helpers as the QML singleton `Format`. Dates from QML arrive as local
// QDateTime values; "now" is the clock of the machine.

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::format {

class FormatSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Format)
    QML_SINGLETON
public:
    explicit FormatSingleton(QObject *parent = nullptr);

    Q_INVOKABLE QString _time(const QDateTime &value) const;
    Q_INVOKABLE QString _shortTime(const QDateTime &value) const;
    Q_INVOKABLE bool _sameDay(const QDateTime &a, const QDateTime &b) const;
    Q_INVOKABLE QString _conversationDateLabel(const QDateTime &value) const;
    Q_INVOKABLE QString _duration(double seconds) const;
    // `user`: null, or an object with "lastSeenAt" (an ISO 8601 text or a date).
    Q_INVOKABLE QString _lastSeen(const QVariant &user) const;
    Q_INVOKABLE QString _fileSize(double bytes) const;
    // null when the name has no extension.
    Q_INVOKABLE QVariant _fileExtension(const QString &fileName) const;
    Q_INVOKABLE QString _mimeType(const QVariant &extension) const;
    Q_INVOKABLE bool _motionAllowed() const;
};

} // namespace kestalunid::format
