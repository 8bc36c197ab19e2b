#pragma once

// The appearance map as typed values (QML type `Appearance`): the theme, the accent, the
// text size, the app background, the chat look and the switches and choices that screens act
// on. Each value has its own change signal, emitted only when that value changed, so a change
// of the accent redraws what is drawn in the accent and nothing else, and a change of the
// client state that leaves the map as it was emits nothing.
//
// The values follow the client state (`follow`) at run time; tests and the gallery hand in a
// plain map (`map`). The stored map keeps its format: this only reads it.

#include "base/json/json.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kestalunid {
class AppState;
}

namespace kestalunid::frame {

class AppearanceValues : public QObject {
    Q_OBJECT
    // The whole map (for the settings screens that show every stored choice). Writable for
    // tests and the gallery; a state that is followed overwrites it on its next change.
    Q_PROPERTY(QVariant map READ map WRITE setMap NOTIFY mapChanged)
    // The desktop's own light or dark choice, which the "Системная" theme follows.
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY systemDarkChanged)

    // "light", "dark" or "system", and the brightness in force.
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY accentChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)
    // fontSize / 14: every text is drawn this much larger.
    Q_PROPERTY(double textScale READ textScale NOTIFY fontSizeChanged)
    Q_PROPERTY(bool animations READ animations NOTIFY animationsChanged)
    Q_PROPERTY(bool inAppNotifications READ inAppNotifications NOTIFY inAppNotificationsChanged)

    // The app background behind the main screens: any entry makes the screens transparent;
    // a text is a picture to paint (empty when there is none).
    Q_PROPERTY(bool transparentScreens READ transparentScreens NOTIFY transparentScreensChanged)
    Q_PROPERTY(QString backgroundImage READ backgroundImage NOTIFY backgroundImageChanged)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY backgroundOpacityChanged)
    Q_PROPERTY(double backgroundShade READ backgroundShade NOTIFY backgroundShadeChanged)

    // The chat: background colour (the theme's screen colour when none is stored), picture
    // (empty when none), its opacity and darkening; bubble corners, colours and time line.
    Q_PROPERTY(QColor wallpaper READ wallpaper NOTIFY wallpaperChanged)
    Q_PROPERTY(QString wallpaperImage READ wallpaperImage NOTIFY wallpaperImageChanged)
    Q_PROPERTY(double wallpaperOpacity READ wallpaperOpacity NOTIFY wallpaperOpacityChanged)
    Q_PROPERTY(double wallpaperShade READ wallpaperShade NOTIFY wallpaperShadeChanged)
    Q_PROPERTY(QString shape READ shape NOTIFY shapeChanged)
    Q_PROPERTY(QColor incoming READ incoming NOTIFY incomingChanged)
    Q_PROPERTY(QColor outgoing READ outgoing NOTIFY outgoingChanged)
    Q_PROPERTY(bool timestamps READ timestamps NOTIFY timestampsChanged)
    // The chat list's filter: "all", "unread", "groups" or "favorites".
    Q_PROPERTY(QString chatFilter READ chatFilter NOTIFY chatFilterChanged)

public:
    explicit AppearanceValues(QObject *parent = nullptr);

    // Reads the map of `state` now and after each of its changes.
    void follow(const AppState &state);
    // Takes a map; emits the signals of the values that differ from the last map's.
    void setJson(const Json &map);
    const Json &json() const { return m_json; }

    QVariant map() const;
    void setMap(const QVariant &map);
    bool systemDark() const { return m_systemDark; }
    void setSystemDark(bool value);

    QString themeMode() const { return m_values.themeMode; }
    bool dark() const { return m_values.dark; }
    QColor accent() const { return m_values.accent; }
    double fontSize() const { return m_values.fontSize; }
    double textScale() const { return m_values.fontSize / 14.0; }
    bool animations() const { return m_values.animations; }
    bool inAppNotifications() const { return m_values.inAppNotifications; }
    bool transparentScreens() const { return m_values.transparentScreens; }
    QString backgroundImage() const { return m_values.backgroundImage; }
    double backgroundOpacity() const { return m_values.backgroundOpacity; }
    double backgroundShade() const { return m_values.backgroundShade; }
    QColor wallpaper() const { return m_values.wallpaper; }
    QString wallpaperImage() const { return m_values.wallpaperImage; }
    double wallpaperOpacity() const { return m_values.wallpaperOpacity; }
    double wallpaperShade() const { return m_values.wallpaperShade; }
    QString shape() const { return m_values.shape; }
    QColor incoming() const { return m_values.incoming; }
    QColor outgoing() const { return m_values.outgoing; }
    bool timestamps() const { return m_values.timestamps; }
    QString chatFilter() const { return m_values.chatFilter; }

Q_SIGNALS:
    void mapChanged();
    void systemDarkChanged();
    void themeModeChanged();
    void darkChanged();
    void accentChanged();
    void fontSizeChanged();
    void animationsChanged();
    void inAppNotificationsChanged();
    void transparentScreensChanged();
    void backgroundImageChanged();
    void backgroundOpacityChanged();
    void backgroundShadeChanged();
    void wallpaperChanged();
    void wallpaperImageChanged();
    void wallpaperOpacityChanged();
    void wallpaperShadeChanged();
    void shapeChanged();
    void incomingChanged();
    void outgoingChanged();
    void timestampsChanged();
    void chatFilterChanged();

private:
    struct Values {
        QString themeMode;
        bool dark = true;
        QColor accent;
        double fontSize = 14.0;
        bool animations = true;
        bool inAppNotifications = true;
        bool transparentScreens = false;
        QString backgroundImage;
        double backgroundOpacity = 0.45;
        double backgroundShade = 0.35;
        QColor wallpaper;
        QString wallpaperImage;
        double wallpaperOpacity = 1.0;
        double wallpaperShade = 0.18;
        QString shape;
        QColor incoming;
        QColor outgoing;
        bool timestamps = true;
        QString chatFilter;
    };
    static Values read(const Json &map, bool systemDark);
    // Takes the values read from the current map and announces those that changed.
    void update();

    Json m_json = Json::object();
    bool m_systemDark = true;
    Values m_values;
};

} // namespace kestalunid::frame
