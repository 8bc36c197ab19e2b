/*
 * Lets a test play the server side of the search and group flows by hand. The invokable methods
 * all pass through record, which creates a pending operation under the caller's owner object and
 * appends it to calls. The test then picks a call by its name and its index among calls of that
 * name, and settles it with answer or refuse while the operation is still alive. The free
 * functions at the end build user and message maps to hand back as results.
 */
#pragma once

// A stand-in for Program.operations in C++: every call is recorded with its arguments and
// its pending operation, which the test settles when and how it likes (answers out of order,
// failures, nothing at all).

#include "frame/root/operations.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QVariantList>

namespace kestalunid::testing {

struct RecordedCall {
    QString name;
    QVariantList arguments; // without the owner
    // Turns null when the operation is destroyed, for example along with its owner, so a dead call
    // can be noticed instead of dereferenced.
    QPointer<frame::PendingOperation> pending;
};

class FakeSearchOperations : public QObject {
    Q_OBJECT
public:
    QList<RecordedCall> calls;

    // Returns copies in call order, so index 1 is the second call of that name however many others
    // came between.
    QList<RecordedCall> callsOf(const QString &name) const
    {
        QList<RecordedCall> found;
        for (const RecordedCall &call : calls)
            if (call.name == name)
                found.append(call);
        return found;
    }
    void answer(const QString &name, int index, const QVariant &result)
    {
        const auto list = callsOf(name);
        // A failed QVERIFY marks the test as failed but returns from this helper only; the calling
        // test function runs on.
        QVERIFY(index < list.size() && list.at(index).pending);
        list.at(index).pending->deliverResult(result);
    }
    void refuse(const QString &name, int index, const QString &message)
    {
        const auto list = callsOf(name);
        QVERIFY(index < list.size() && list.at(index).pending);
        list.at(index).pending->deliverFailure(message);
    }

    Q_INVOKABLE QObject *searchUsers(QObject *owner, const QString &text) { return record(owner, "searchUsers", {text}); }
    Q_INVOKABLE QObject *searchMessages(QObject *owner, const QString &chatId, const QString &text)
    {
        return record(owner, "searchMessages", {chatId, text});
    }
    Q_INVOKABLE QObject *createDirectChat(QObject *owner, const QString &userId) { return record(owner, "createDirectChat", {userId}); }
    Q_INVOKABLE QObject *addGroupMember(QObject *owner, const QString &chatId, const QString &userId)
    {
        return record(owner, "addGroupMember", {chatId, userId});
    }
    Q_INVOKABLE QObject *uploadAttachment(QObject *owner, const QVariant &source, const QString &mimeType, const QString &fileName)
    {
        return record(owner, "uploadAttachment", {source, mimeType, fileName});
    }
    Q_INVOKABLE QObject *createGroup(QObject *owner, const QString &name, const QStringList &memberIds, const QVariant &avatarUrl,
                                     const QString &description)
    {
        // Tests read these by position: 0 name, 1 member ids, 2 avatar URL, 3 description. The ids
        // stay together as one list argument.
        return record(owner, "createGroup", {name, memberIds, avatarUrl, description});
    }

private:
    QObject *record(QObject *owner, const QString &name, const QVariantList &arguments)
    {
        // Deleting the owner deletes the operation too, which closingDropsTheResult relies on.
        auto *pending = new frame::PendingOperation(owner);
        calls.append(RecordedCall{name, arguments, pending});
        return pending;
    }
};

inline QVariantMap userValue(const QString &id, const QString &name, bool contact = false)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("username"), name.toLower()},
            {QStringLiteral("displayName"), name},
            {QStringLiteral("isContact"), contact},
            {QStringLiteral("online"), false}};
}

// The chat is fixed to c1, and senderId and the nested sender both use u1, so the two agree.
inline QVariantMap messageValue(const QString &id, const QString &text, const QString &createdAt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("chatId"), QStringLiteral("c1")},
            {QStringLiteral("senderId"), QStringLiteral("u1")},
            {QStringLiteral("text"), text},
            {QStringLiteral("createdAt"), createdAt},
            {QStringLiteral("sender"), userValue(QStringLiteral("u1"), QStringLiteral("Анна"))}};
}

} // namespace kestalunid::testing
