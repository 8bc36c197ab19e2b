#include "kilm_motion.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestalunid::design {

namespace {

struct SystemMotion {
    bool reduceMotion = false;
    bool accessibleNavigation = false;
};

SystemMotion readSystemMotion()
{
    SystemMotion result;
#ifdef Q_OS_WIN
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        result.reduceMotion = !animations;
    BOOL screenReader = FALSE;
    if (SystemParametersInfoW(SPI_GETSCREENREADER, 0, &screenReader, 0))
        result.accessibleNavigation = screenReader;
#endif
    return result;
}

} // namespace

KilmPlatform::KilmPlatform(QObject *parent)
    : QObject(parent)
{
    const SystemMotion system = readSystemMotion();
    m_reduceMotion = system.reduceMotion;
    m_accessibleNavigation = system.accessibleNavigation;
}

KilmPlatform *KilmPlatform::instance()
{
    // One per process: the system settings are process-wide, and the QML singleton and the
    // C++ readers must agree. The engine must not delete it.
    static KilmPlatform *platform = new KilmPlatform();
    return platform;
}

KilmPlatform *KilmPlatform::create(QQmlEngine *, QJSEngine *engine)
{
    KilmPlatform *platform = instance();
    engine->setObjectOwnership(platform, QJSEngine::CppOwnership);
    return platform;
}

void KilmPlatform::setReduceMotion(bool value)
{
    if (value == m_reduceMotion)
        return;
    m_reduceMotion = value;
    Q_EMIT changed();
}

void KilmPlatform::setAccessibleNavigation(bool value)
{
    if (value == m_accessibleNavigation)
        return;
    m_accessibleNavigation = value;
    Q_EMIT changed();
}

bool KilmPlatform::motionAllowed(QQuickItem *item) const
{
    const KilmMotion *motion = KilmMotion::nearest(item);
    return (!motion || motion->animations()) && !m_reduceMotion;
}

KilmMotion::KilmMotion(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void KilmMotion::setAnimations(bool value)
{
    if (value == m_animations)
        return;
    m_animations = value;
    Q_EMIT animationsChanged();
}

KilmMotion *KilmMotion::nearest(const QQuickItem *item)
{
    for (QQuickItem *above = item ? item->parentItem() : nullptr; above; above = above->parentItem())
        if (auto *motion = qobject_cast<KilmMotion *>(above))
            return motion;
    return nullptr;
}

KilmMotionAttached *KilmMotion::qmlAttachedProperties(QObject *owner)
{
    return new KilmMotionAttached(owner);
}

KilmMotionAttached::KilmMotionAttached(QObject *owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem *>(owner))
{
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, &KilmMotionAttached::resolve);
    connect(KilmPlatform::instance(), &KilmPlatform::changed, this, &KilmMotionAttached::resolve);
    resolve();
}

bool KilmMotionAttached::allowed() const
{
    return (!m_motion || m_motion->animations()) && !KilmPlatform::instance()->reduceMotion();
}

void KilmMotionAttached::resolve()
{
    KilmMotion *motion = m_item ? (qobject_cast<KilmMotion *>(m_item.data()) ? nullptr : KilmMotion::nearest(m_item))
                                : nullptr;
    if (motion != m_motion) {
        disconnect(m_flagConnection);
        m_motion = motion;
        if (m_motion)
            m_flagConnection = connect(m_motion, &KilmMotion::animationsChanged, this, &KilmMotionAttached::resolve);
    }
    const bool now = allowed();
    // Dependants hear only of a real change of the answer.
    if (now != m_last) {
        m_last = now;
        Q_EMIT allowedChanged();
    }
}

} // namespace kestalunid::design
