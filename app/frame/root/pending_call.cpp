/*
 * Looks an operation up by name and argument count in the object's meta-object, invokes it
 * directly, and hangs a one-shot listener on the pending operation it returns. Arguments are first
 * converted to the parameter types, so an operation declared in C++ and one written as a QML
 * function are called the same way. The handlers run later, from the pending operation's own
 * signals; a false return means that no handler will ever run.
 */
#include "pending_call.h"

#include "operations.h"

#include <QJSValue>
#include <QMetaMethod>
#include <QPointer>
#include <array>

namespace kestalunid::frame {

namespace {

// A QML function may hand back its object wrapped in a QJSValue, which has to be unwrapped first.
// A variant holding no object gives null, which the caller reports as no pending operation.
QObject *objectOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toQObject();
    return value.value<QObject *>();
}

// Hears one pending operation; lives as its child.
class PendingListener : public QObject {
    Q_OBJECT
public:
    PendingListener(QObject *pending, QObject *context, std::function<void(const QVariant &)> succeeded,
                    std::function<void(const QString &)> failed)
        : QObject(pending)
        , m_context(context)
        , m_succeeded(std::move(succeeded))
        , m_failed(std::move(failed))
    {
    }

public Q_SLOTS:
    void onSucceeded(const QVariant &result)
    {
        // The context is tested first, so once it is gone neither handler runs. The exchange sets
        // m_done before the handler is entered, so one that causes a second delivery cannot run
        // either handler again.
        if (m_context && !std::exchange(m_done, true))
            m_succeeded(plainScriptValue(result));
    }
    void onFailed(const QString &message)
    {
        if (m_context && !std::exchange(m_done, true))
            m_failed(message);
    }

private:
    QPointer<QObject> m_context;
    std::function<void(const QVariant &)> m_succeeded;
    std::function<void(const QString &)> m_failed;
    bool m_done = false;
};

} // namespace

bool callPendingOperation(QObject *operations, const char *name, const QVariantList &arguments, QObject *context,
                          std::function<void(const QVariant &)> succeeded, std::function<void(const QString &)> failed)
{
    // Nine is the number of argument slots in the generic array below.
    if (!operations || arguments.size() > 9)
        return false;
    const QMetaObject *meta = operations->metaObject();
    // Inherited methods have the lower indexes, so counting down finds the most derived class's
    // method first.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != arguments.size())
            continue;
        // Each argument in the type the operation takes (QVariant for one written in QML).
        QVariantList converted;
        // Slots left default have no name, which ends the argument list for invoke.
        std::array<QGenericArgument, 9> generic{};
        for (int p = 0; p < arguments.size(); ++p) {
            QVariant value = arguments.at(p);
            const QMetaType wanted = method.parameterMetaType(p);
            if (wanted != QMetaType::fromType<QVariant>() && !value.convert(wanted))
                return false;
            converted.append(value);
        }
        QList<QByteArray> typeNames;
        for (int p = 0; p < converted.size(); ++p)
            typeNames.append(method.parameterTypeName(p));
        // The pointers are taken only after the list is full, because an append could move its
        // elements and leave earlier pointers dangling.
        for (int p = 0; p < converted.size(); ++p) {
            const bool asVariant = method.parameterMetaType(p) == QMetaType::fromType<QVariant>();
            // A QVariant parameter needs the address of the variant itself, the other types that
            // of the value inside it.
            generic[size_t(p)] = asVariant ? QGenericArgument("QVariant", &converted[p])
                                           : QGenericArgument(typeNames.at(p).constData(), converted[p].constData());
        }
        QVariant result;
        QObject *pending = nullptr;
        bool called = false;
        if (method.returnMetaType() == QMetaType::fromType<QVariant>()) {
            called = method.invoke(operations, Qt::DirectConnection, QGenericReturnArgument("QVariant", &result),
                                   generic[0], generic[1], generic[2], generic[3], generic[4], generic[5], generic[6],
                                   generic[7], generic[8]);
            pending = objectOf(result);
        } else if (method.returnMetaType() == QMetaType::fromType<QObject *>()) {
            called = method.invoke(operations, Qt::DirectConnection, QGenericReturnArgument("QObject*", &pending),
                                   generic[0], generic[1], generic[2], generic[3], generic[4], generic[5], generic[6],
                                   generic[7], generic[8]);
        }
        if (!called || !pending)
            return false;
        auto *listener = new PendingListener(pending, context, std::move(succeeded), std::move(failed));
        QObject::connect(pending, SIGNAL(succeeded(QVariant)), listener, SLOT(onSucceeded(QVariant)));
        QObject::connect(pending, SIGNAL(failed(QString)), listener, SLOT(onFailed(QString)));
        return true;
    }
    return false;
}

} // namespace kestalunid::frame

#include "pending_call.moc"
