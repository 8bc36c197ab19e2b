#pragma once

// The motion switch. `KilmMotion` wraps a part of the interface and carries the user's
// "animations" choice down to it; `KilmPlatform` holds what the operating system asks for
// (animations off, accessible navigation). Both are read through `allowed`.

#include <QJSEngine>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::design {

class KilmMotion;
class SystemLook;

// What the platform asks of the interface. Read from the system at start; writable so that
// tests and the gallery can play a system with reduced motion.
class KilmPlatform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(bool accessibleNavigation READ accessibleNavigation WRITE setAccessibleNavigation NOTIFY changed)
    Q_PROPERTY(bool platformMotion READ platformMotionAllowed NOTIFY changed)
    // The system's own light or dark choice (for the "Системная" theme), followed while the
    // program runs; writable for tests and the gallery.
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY changed)
public:
    static KilmPlatform *instance();
    static KilmPlatform *create(QQmlEngine *, QJSEngine *);

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool value);
    bool accessibleNavigation() const { return m_accessibleNavigation; }
    void setAccessibleNavigation(bool value);
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool value);

    // True when there is no KilmMotion above `item` or its flag is on, and the platform does
    // not ask for animations to be disabled.
    Q_INVOKABLE bool motionAllowed(QQuickItem *item) const;
    // Press feedback reads only the platform, not the user's flag.
    Q_INVOKABLE bool platformMotionAllowed() const { return !m_accessibleNavigation && !m_reduceMotion; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KilmPlatform(QObject *parent = nullptr);
    // Takes what the desktop says now (start, and every change it reports).
    void followSystem();
    bool m_reduceMotion = false;
    bool m_accessibleNavigation = false;
    bool m_systemDark = true;
    SystemLook *m_look = nullptr;
};

// `KilmMotion.allowed` inside any item: follows the nearest KilmMotion above it.
class KilmMotionAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool allowed READ allowed NOTIFY allowedChanged)
public:
    explicit KilmMotionAttached(QObject *owner);
    bool allowed() const;

Q_SIGNALS:
    void allowedChanged();

private:
    void resolve();
    QPointer<QQuickItem> m_item;
    QPointer<KilmMotion> m_motion;
    QMetaObject::Connection m_flagConnection;
    bool m_last = true;
};

class KilmMotion : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(KilmMotionAttached)
    Q_PROPERTY(bool animations READ animations WRITE setAnimations NOTIFY animationsChanged)
public:
    explicit KilmMotion(QQuickItem *parent = nullptr);
    bool animations() const { return m_animations; }
    void setAnimations(bool value);

    static KilmMotion *nearest(const QQuickItem *item);
    static KilmMotionAttached *qmlAttachedProperties(QObject *owner);

Q_SIGNALS:
    void animationsChanged();

private:
    bool m_animations = true;
};

} // namespace kestalunid::design
