/*
 * Keeps one snapshot of typed values, computed from two inputs: the stored map and the system's
 * brightness. follow and setMap both end in setJson, while setSystemDark changes the other input.
 * Each stores its input first and then calls update, which reads a new snapshot, compares it with
 * the old one, swaps it in and emits the signals of the differences. The signal of the input
 * itself goes out last.
 */
#include "appearance_values.h"

#include "appearance_rules.h"
#include "operations.h"
#include "core/app_state.h"

namespace kestalunid::frame {

namespace {

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Dark:
        break;
    }
    return QStringLiteral("dark");
}

using Signal = void (AppearanceValues::*)();

// Notes the signal of a value that differs from the one shown so far.
template <typename T>
void compare(QList<Signal> &changed, const T &shown, const T &next, Signal signal)
{
    // Equality is exact, for doubles too, so a tiny change of a size or an opacity is announced.
    if (!(shown == next))
        changed.append(signal);
}

} // namespace

// The initialiser reads m_json and m_systemDark, so both must stay declared before m_values. The
// object starts from an empty map and a dark system, with all defaults in place before the first
// setJson.
AppearanceValues::AppearanceValues(QObject *parent)
    : QObject(parent)
    , m_values(read(m_json, m_systemDark))
{
}

void AppearanceValues::follow(const AppState &state)
{
    // Every change of the client state arrives here; the map is compared, not re-read, so
    // changes elsewhere (a message, a sign-in) cost one comparison and emit nothing.
    connect(&state, &AppState::changed, this, [this, &state] { setJson(state.appearance()); });
    // The signal tells only of later changes, so the present map is taken here. Each call of
    // follow adds a connection and drops none.
    setJson(state.appearance());
}

void AppearanceValues::setJson(const Json &map)
{
    // Anything but an object counts as an empty map, so m_json is always an object and a null map
    // brings the defaults back.
    const Json next = map.is_object() ? map : Json::object();
    if (next == m_json)
        return;
    // update reads m_json, so the new map must be stored before it runs. mapChanged follows even
    // when no typed value moved, for example after a change under a key that read does not use.
    m_json = next;
    update();
    Q_EMIT mapChanged();
}

QVariant AppearanceValues::map() const
{
    return scriptFromJson(m_json);
}

void AppearanceValues::setMap(const QVariant &map)
{
    setJson(jsonFromScript(map));
}

void AppearanceValues::setSystemDark(bool value)
{
    if (m_systemDark == value)
        return;
    // With a stored theme of light or dark this changes no typed value and only systemDarkChanged
    // goes out. With "system", going from true to false also turns dark to false.
    m_systemDark = value;
    update();
    Q_EMIT systemDarkChanged();
}

AppearanceValues::Values AppearanceValues::read(const Json &map, bool systemDark)
{
    Values values;
    const ThemeMode mode = frame::themeMode(map);
    values.themeMode = themeModeName(mode);
    // Must be settled before the wallpaper colour and shade below, which depend on the brightness
    // in force rather than on the stored mode.
    values.dark = mode == ThemeMode::Dark || (mode == ThemeMode::System && systemDark);
    values.accent = frame::accent(map);
    values.fontSize = frame::fontSize(map);
    values.animations = frame::flag(map, "animations");
    values.inAppNotifications = frame::flag(map, "inAppNotifications");
    values.transparentScreens = hasBackgroundEntry(map);
    values.backgroundImage = frame::backgroundImage(map).value_or(QString());
    values.backgroundOpacity = frame::backgroundOpacity(map);
    values.backgroundShade = frame::backgroundShade(map);
    values.wallpaper = frame::wallpaper(map, values.dark);
    values.wallpaperImage = frame::wallpaperImage(map).value_or(QString());
    values.wallpaperOpacity = frame::wallpaperOpacity(map);
    values.wallpaperShade = frame::wallpaperShade(map, values.dark);
    values.shape = choice(map, "shape", QStringLiteral("Округлые"));
    // fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb would ignore.
    values.incoming = QColor::fromRgba(color(map, "incoming").value_or(defaultIncoming));
    values.outgoing = QColor::fromRgba(color(map, "outgoing").value_or(defaultOutgoing));
    values.timestamps = frame::flag(map, "timestamps");
    values.chatFilter = choice(map, "chatFilter", QStringLiteral("all"));
    return values;
}

void AppearanceValues::update()
{
    const Values next = read(m_json, m_systemDark);
    // A reference to the live snapshot, not a copy, so every comparison has to come before the
    // assignment below.
    const Values &shown = m_values;
    QList<Signal> changed;
    compare(changed, shown.themeMode, next.themeMode, &AppearanceValues::themeModeChanged);
    compare(changed, shown.dark, next.dark, &AppearanceValues::darkChanged);
    compare(changed, shown.accent, next.accent, &AppearanceValues::accentChanged);
    // textScale is computed from this size and shares its signal: a size of 21 gives 21 / 14 =
    // 1.5.
    compare(changed, shown.fontSize, next.fontSize, &AppearanceValues::fontSizeChanged);
    compare(changed, shown.animations, next.animations, &AppearanceValues::animationsChanged);
    compare(changed, shown.inAppNotifications, next.inAppNotifications, &AppearanceValues::inAppNotificationsChanged);
    compare(changed, shown.transparentScreens, next.transparentScreens, &AppearanceValues::transparentScreensChanged);
    compare(changed, shown.backgroundImage, next.backgroundImage, &AppearanceValues::backgroundImageChanged);
    compare(changed, shown.backgroundOpacity, next.backgroundOpacity, &AppearanceValues::backgroundOpacityChanged);
    compare(changed, shown.backgroundShade, next.backgroundShade, &AppearanceValues::backgroundShadeChanged);
    compare(changed, shown.wallpaper, next.wallpaper, &AppearanceValues::wallpaperChanged);
    compare(changed, shown.wallpaperImage, next.wallpaperImage, &AppearanceValues::wallpaperImageChanged);
    compare(changed, shown.wallpaperOpacity, next.wallpaperOpacity, &AppearanceValues::wallpaperOpacityChanged);
    compare(changed, shown.wallpaperShade, next.wallpaperShade, &AppearanceValues::wallpaperShadeChanged);
    compare(changed, shown.shape, next.shape, &AppearanceValues::shapeChanged);
    compare(changed, shown.incoming, next.incoming, &AppearanceValues::incomingChanged);
    compare(changed, shown.outgoing, next.outgoing, &AppearanceValues::outgoingChanged);
    compare(changed, shown.timestamps, next.timestamps, &AppearanceValues::timestampsChanged);
    compare(changed, shown.chatFilter, next.chatFilter, &AppearanceValues::chatFilterChanged);
    // Every value is in place before anybody hears of one of them.
    m_values = next;
    // The list is local, so a handler that sets another map starts a complete update of its own,
    // after which the remaining signals here still go out and their readers see the newest values.
    for (const Signal signal : changed)
        Q_EMIT(this->*signal)();
}

} // namespace kestalunid::frame
