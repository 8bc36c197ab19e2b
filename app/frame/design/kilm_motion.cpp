/*
 * Combines the system's wishes about motion and dark mode with the animations flag of wrappers in
 * the item tree. KilmPlatform is the process-wide holder of the system part; it refreshes on a
 * SystemLook change or an application palette change and announces differences through one
 * changed() signal. Each attached object listens to the platform, to its item's parent and to the
 * wrapper it found, and recomputes one boolean from them. Desktop values that SystemLook does not
 * supply leave the motion flag alone, while dark mode goes to a fallback.
 */
#include "kilm_motion.h"

#include "system_look.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestalunid::design {

namespace {

struct SystemMotion {
    bool reduceMotion = false;
    bool accessibleNavigation = false;
};

// The system's light or dark choice where no desktop setting says it: Windows' app mode, or
// the brightness of the platform's window colour.
bool systemDarkFallback()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // The value may be absent; then the window colour below decides. A stored 0 means dark.
    if (light.isValid())
        return light.toInt() == 0;
#endif
    // Lightness runs from 0 to 255, so 128 splits it in the middle.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// A failed query, or a platform other than Windows, leaves both flags false. The client area
// setting says whether animations are on, so it is inverted for reduceMotion.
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
    m_look = new SystemLook(this);
    connect(m_look, &SystemLook::changed, this, &KilmPlatform::followSystem);
    // a changed platform palette is how some desktops (and Windows) tell a new colour scheme
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Set without a signal, since nothing can be connected to an object still being constructed.
    m_systemDark = m_look->prefersDark().value_or(systemDarkFallback());
}

void KilmPlatform::followSystem()
{
    bool notify = false;
    // The two flags have opposite senses, so equal values mean disagreement: animations false with
    // reduceMotion false turns reduceMotion true. An empty answer keeps the current flag.
    if (const auto animations = m_look->animations(); animations && *animations == m_reduceMotion) {
        m_reduceMotion = !*animations;
        notify = true;
    }
    const bool dark = m_look->prefersDark().value_or(systemDarkFallback());
    if (dark != m_systemDark) {
        m_systemDark = dark;
        notify = true;
    }
    // One signal covers both values, sent after both are stored, so listeners do not see a
    // half-updated state.
    if (notify)
        Q_EMIT changed();
}

bool KilmPlatform::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object also sees events for other objects; the check on the
    // target limits the reaction to the application's own event. The event is passed on, not
    // consumed.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        followSystem();
    return QObject::eventFilter(watched, event);
}

// The value holds only until followSystem() next runs, which replaces it with the system's choice.
void KilmPlatform::setSystemDark(bool value)
{
    if (value == m_systemDark)
        return;
    m_systemDark = value;
    Q_EMIT changed();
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

// Answers for the moment of the call and walks the parents each time. Accessible navigation plays
// no part here, unlike in platformMotionAllowed().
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

// The search begins at the parent, so a KilmMotion passed in does not find itself. A null item
// gives null.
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

// An owner that is not a QQuickItem has no place in the tree and follows the platform alone.
KilmMotionAttached::KilmMotionAttached(QObject *owner)
    : QObject(owner)
    , m_item(qobject_cast<QQuickItem *>(owner))
{
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, &KilmMotionAttached::resolve);
    connect(KilmPlatform::instance(), &KilmPlatform::changed, this, &KilmMotionAttached::resolve);
    resolve();
}

// The wrapper is held by a QPointer, so once destroyed it reads as no wrapper and only the
// platform counts.
bool KilmMotionAttached::allowed() const
{
    return (!m_motion || m_motion->animations()) && !KilmPlatform::instance()->reduceMotion();
}

void KilmMotionAttached::resolve()
{
    // Attached to a KilmMotion itself, neither its own flag nor that of a wrapper above applies.
    KilmMotion *motion = m_item ? (qobject_cast<KilmMotion *>(m_item.data()) ? nullptr : KilmMotion::nearest(m_item))
                                : nullptr;
    if (motion != m_motion) {
        // The old wrapper's connection goes first, so its flag no longer triggers this object
        // after a move to another wrapper.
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
