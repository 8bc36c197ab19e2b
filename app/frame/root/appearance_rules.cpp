/*
 * Reads the appearance settings out of a JSON object and gives each reader a usable answer
 * whatever the JSON holds. The lookups go through member, which treats a non-object like a missing
 * key, and numeric settings also through number. Values of the wrong type lead to a default or an
 * empty optional, and opacities and shades are clamped to a range.
 */
#include "appearance_rules.h"

#include <algorithm>
#include <cmath>

namespace kestalunid::frame {

namespace {

// The result points into map, so it is valid as long as map lives and is not changed.
const Json *member(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

std::optional<double> number(const Json &map, const char *key)
{
    const Json *value = member(map, key);
    if (!value || !value->is_number())
        return std::nullopt;
    const double result = value->get<double>();
    // Infinities and NaN are dropped here, since std::clamp in the callers would let NaN through.
    return std::isfinite(result) ? std::optional<double>(result) : std::nullopt;
}

} // namespace

ThemeMode themeMode(const Json &appearance)
{
    const Json *value = member(appearance, "theme");
    if (value && value->is_string()) {
        const std::string text = value->get<std::string>();
        if (text == "Светлая")
            return ThemeMode::Light;
        if (text == "Системная")
            return ThemeMode::System;
    }
    // Missing, mistyped and unknown themes end up dark; the match is exact, including case.
    return ThemeMode::Dark;
}

std::optional<QRgb> color(const Json &appearance, const char *key)
{
    const Json *value = member(appearance, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // Colours may be stored signed or unsigned, and the mask makes both the same: -16777216 and
    // 4278190080 both become 0xFF000000.
    if (value->is_number_integer())
        return static_cast<QRgb>(value->get<std::int64_t>() & 0xFFFFFFFF);
    const double number = value->get<double>();
    // Written as a negated range so that NaN fails as well. The range is tested before the cast
    // below, which is undefined for doubles that do not fit. Fractions such as 1.5 are refused.
    if (!(number >= -2147483648.0 && number <= 4294967295.0) || number != std::floor(number))
        return std::nullopt;
    return static_cast<QRgb>(static_cast<std::int64_t>(number) & 0xFFFFFFFF);
}

QColor accent(const Json &appearance)
{
    return QColor::fromRgba(color(appearance, "accent").value_or(defaultAccent));
}

double fontSize(const Json &appearance)
{
    const auto value = number(appearance, "fontSize");
    // Zero and negative sizes fall back to 14, so textScale stays positive: 21 gives a scale of
    // 1.5.
    return value && *value > 0 ? *value : 14.0;
}

double textScale(const Json &appearance)
{
    return fontSize(appearance) / 14.0;
}

// On unless the setting is an explicit false: a missing key, null or the text "false" all count as
// true.
bool flag(const Json &appearance, const char *key)
{
    const Json *value = member(appearance, key);
    return !(value && value->is_boolean() && !value->get<bool>());
}

QString choice(const Json &appearance, const char *key, const QString &fallback)
{
    const Json *value = member(appearance, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
}

// Tells a setting that is present from one that is absent or null. It is wider than
// backgroundImage: a number counts as an entry here but gives no image there.
bool hasBackgroundEntry(const Json &appearance)
{
    const Json *value = member(appearance, "appBackgroundImage");
    return value && !value->is_null();
}

std::optional<QString> backgroundImage(const Json &appearance)
{
    const Json *value = member(appearance, "appBackgroundImage");
    if (!value || !value->is_string())
        return std::nullopt;
    // An empty text is returned as an empty string, not as none, unlike in wallpaperImage.
    return QString::fromStdString(value->get<std::string>());
}

double backgroundOpacity(const Json &appearance)
{
    // The default covers a missing value and the clamp a stored one: a stored 0 becomes 0.1, so
    // the image does not vanish entirely.
    return std::clamp(number(appearance, "appBackgroundOpacity").value_or(0.45), 0.1, 1.0);
}

double backgroundShade(const Json &appearance)
{
    return std::clamp(number(appearance, "appBackgroundShade").value_or(0.35), 0.0, 0.8);
}

QColor wallpaper(const Json &appearance, bool dark)
{
    return QColor::fromRgba(color(appearance, "wallpaper").value_or(dark ? 0xFF09090B : 0xFFF5F5F7));
}

std::optional<QString> wallpaperImage(const Json &appearance)
{
    const Json *value = member(appearance, "wallpaperImage");
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

double wallpaperOpacity(const Json &appearance)
{
    return std::clamp(number(appearance, "wallpaperOpacity").value_or(1.0), 0.15, 1.0);
}

double wallpaperShade(const Json &appearance, bool dark)
{
    // The default depends on the theme, but a stored value applies to both: 0.9 becomes 0.7 in
    // dark and light alike.
    return std::clamp(number(appearance, "wallpaperShade").value_or(dark ? 0.18 : 0.04), 0.0, 0.7);
}

} // namespace kestalunid::frame
