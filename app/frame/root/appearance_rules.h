#pragma once

// How the frame reads the appearance map: typed values with their defaults and the clamps
// of the app background and the chat wallpaper. A value of an unexpected type reads as
// absent, so a damaged map never stops the interface from drawing.

#include "base/json/json.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kestalunid::frame {

enum class ThemeMode { Light, Dark, System };

inline constexpr QRgb defaultAccent = 0xFF2AABEE;
inline constexpr QRgb defaultIncoming = 0xFF141418;
inline constexpr QRgb defaultOutgoing = 0xFF143C49;

ThemeMode themeMode(const Json &appearance);
QColor accent(const Json &appearance);
double fontSize(const Json &appearance);
// Every text is drawn at fontSize / 14.
double textScale(const Json &appearance);
// True unless a truth value false is stored.
bool flag(const Json &appearance, const char *key);
// The text stored under the key, or the fallback.
QString choice(const Json &appearance, const char *key, const QString &fallback);
// An ARGB colour: a whole number that fits 32 bits (QML hands colours above 2^31 over as
// doubles, so a whole double counts too).
std::optional<QRgb> color(const Json &appearance, const char *key);

// Any value other than null under "appBackgroundImage" makes the screens transparent...
bool hasBackgroundEntry(const Json &appearance);
// ...but only a text is a picture to paint.
std::optional<QString> backgroundImage(const Json &appearance);
double backgroundOpacity(const Json &appearance); // clamp(value or 0.45, 0.1, 1.0)
double backgroundShade(const Json &appearance);   // clamp(value or 0.35, 0.0, 0.8)

// The chat background: the stored colour, else the theme's screen colour.
QColor wallpaper(const Json &appearance, bool dark);
// A non-empty text under "wallpaperImage".
std::optional<QString> wallpaperImage(const Json &appearance);
double wallpaperOpacity(const Json &appearance);            // clamp(value or 1.0, 0.15, 1.0)
double wallpaperShade(const Json &appearance, bool dark);   // clamp(value or 0.18 / 0.04, 0.0, 0.7)

} // namespace kestalunid::frame
