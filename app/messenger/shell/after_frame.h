#pragma once

// "Right after the next frame" for QML (type `AfterFrame`): `request()` arms it, and once the
// window of `item` has drawn its next frame, `drawn()` fires once, on the UI thread. An item
// that is not in a window yet waits for one.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace kestalunid::messenger {

class AfterFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    explicit AfterFrame(QObject *parent = nullptr);
    ~AfterFrame() override;

    QQuickItem *item() const;
    void setItem(QQuickItem *item);
    bool pending() const { return m_pending; }

    Q_INVOKABLE void request();

Q_SIGNALS:
    void itemChanged();
    void pendingChanged();
    void drawn();

private:
    void watchWindow();
    void frameDrawn();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
    QMetaObject::Connection m_frame;
    bool m_pending = false;
};

} // namespace kestalunid::messenger
