#pragma once

// How the frame reads the appearance map: typed values with their defaults and the clamps
// of the app background. A value of an unexpected type reads as absent, so a damaged map
// never stops the interface from drawing.

#include "base/json/json.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kestalunid::frame {

enum class ThemeMode { Light, Dark, System };

inline constexpr QRgb defaultAccent = 0xFF2AABEE;

ThemeMode themeMode(const Json &appearance);
QColor accent(const Json &appearance);
double fontSize(const Json &appearance);
// Every text is drawn at fontSize / 14.
double textScale(const Json &appearance);
// True unless a truth value false is stored.
bool flag(const Json &appearance, const char *key);

// Any value other than null under "appBackgroundImage" makes the screens transparent...
bool hasBackgroundEntry(const Json &appearance);
// ...but only a text is a picture to paint.
std::optional<QString> backgroundImage(const Json &appearance);
double backgroundOpacity(const Json &appearance); // clamp(value or 0.45, 0.1, 1.0)
double backgroundShade(const Json &appearance);   // clamp(value or 0.35, 0.0, 0.8)

} // namespace kestalunid::frame
