/*
 * Holds the settings logic as plain functions over JSON and strings, with no stored state or
 * clock; callers pass in the time and the remembered keys. The edit builders only describe a
 * change, and applyEdit() carries it out on a map. The readers tolerate a map that is not an
 * object and values of the wrong type by answering with a default.
 */
#include "settings_rules.h"

#include <algorithm>

namespace kestalunid::settings {

namespace {

std::string key(const QString &text)
{
    return text.toStdString();
}

} // namespace

QString shortFingerprint(const QString &fingerprint)
{
    const QString upper = fingerprint.toUpper();
    QStringList groups;
    // "ab12cd34ef56ab78ffff" becomes "AB12 CD34 EF56 AB78" and the rest is cut; a short "ab12c"
    // gives "AB12 C", and an empty text stays empty.
    for (qsizetype at = 0; at < upper.size() && groups.size() < 4; at += 4)
        groups << upper.mid(at, 4);
    return groups.join(QLatin1Char(' '));
}

Json markChangedKeys(const Json &sessions, Json &remembered)
{
    if (!remembered.is_object())
        remembered = Json::object();
    Json next = Json::object();
    Json marked = Json::array();
    // Returning before remembered is replaced keeps the known keys when the answer is malformed. A
    // valid empty array, by contrast, forgets them all.
    if (!sessions.is_array())
        return marked;
    for (const Json &entry : sessions) {
        if (!entry.is_object())
            continue;
        Json copy = entry;
        bool changed = false;
        const Json id = entry.value("id", Json());
        const Json fingerprint = entry.value("keyFingerprint", Json());
        if (id.is_string()) {
            const std::string sessionId = id.get<std::string>();
            Json record = remembered.contains(sessionId) && remembered[sessionId].is_object() ? remembered[sessionId]
                                                                                              : Json::object();
            // The earlier mark is the starting value, so it survives later lists. With key A
            // remembered and B listed, the session is marked and B is stored; next time B matches
            // B, yet the mark stays.
            changed = record.value("changed", false);
            // A session listed without a fingerprint keeps its remembered key, so a different key
            // appearing later is still noticed.
            if (fingerprint.is_string()) {
                const Json known = record.value("key", Json());
                if (known.is_string() && known != fingerprint)
                    changed = true;
                record["key"] = fingerprint;
            }
            record["changed"] = changed;
            next[sessionId] = record;
        }
        // Entries without a text id are listed too, as unchanged, but nothing is remembered for
        // them.
        copy["keyChanged"] = changed;
        marked.push_back(std::move(copy));
    }
    remembered = std::move(next);
    return marked;
}

AppearanceEdit swatchEdit(const QString &target, qint64 argb)
{
    AppearanceEdit edit{{}, target, Json(argb)};
    if (target == QLatin1String("wallpaper"))
        edit.removals = {QStringLiteral("wallpaperImage"), QStringLiteral("wallpaperOpacity")};
    return edit;
}

AppearanceEdit removeWallpaperEdit(const QString &now)
{
    return {{QStringLiteral("wallpaperImage"), QStringLiteral("wallpaperOpacity")}, QStringLiteral("wallpaperChanged"),
            Json(key(now))};
}

AppearanceEdit removeAppBackgroundEdit(const QString &now)
{
    return {{QStringLiteral("appBackgroundImage"), QStringLiteral("appBackgroundOpacity"),
             QStringLiteral("appBackgroundShade")},
            QStringLiteral("appBackgroundChanged"), Json(key(now))};
}

AppearanceEdit restoreDefaultsEdit()
{
    // An edit always stores one value, so animations is set to true here while the other keys are
    // simply removed.
    return {{QStringLiteral("theme"), QStringLiteral("fontSize"), QStringLiteral("shape"), QStringLiteral("wallpaper"),
             QStringLiteral("wallpaperImage"), QStringLiteral("wallpaperOpacity"), QStringLiteral("accent"),
             QStringLiteral("incoming"), QStringLiteral("outgoing")},
            QStringLiteral("animations"), Json(true)};
}

void applyEdit(Json &map, const AppearanceEdit &edit)
{
    if (!map.is_object())
        map = Json::object();
    // Erasing an absent key does nothing. The value is written after the removals, so a key named
    // in both would end up stored.
    for (const QString &removal : edit.removals)
        map.erase(key(removal));
    map[key(edit.key)] = edit.value;
}

bool swatchSelected(const Json &map, const QString &target, qint64 argb)
{
    if (!map.is_object())
        return false;
    const auto found = map.find(key(target));
    if (found == map.end() || !found->is_number())
        return false;
    // A colour may have been stored as a float: 4278190080.0 still matches 4278190080, since a
    // double holds every 32-bit value exactly.
    return found->is_number_float() ? found->get<double>() == static_cast<double>(argb) : found->get<qint64>() == argb;
}

QString swatchName(qint64 argb)
{
    // The cast keeps the low 32 bits, so -16777216 reads as ff000000. Leading zeros are not
    // padded: 255 gives "ff".
    return QStringLiteral("Цвет ") + QString::number(static_cast<quint32>(argb), 16);
}

QString themeChoice(const Json &map)
{
    if (map.is_object()) {
        const auto found = map.find("theme");
        if (found != map.end() && found->is_string())
            return QString::fromStdString(found->get<std::string>());
    }
    return QStringLiteral("Тёмная");
}

double clampedNumber(const Json &map, const QString &target, double fallback, double low, double high)
{
    double value = fallback;
    if (map.is_object()) {
        const auto found = map.find(key(target));
        if (found != map.end() && found->is_number())
            value = found->get<double>();
    }
    // The fallback is clamped as well: 20 with a range of 12 to 18 gives 18. The caller must pass
    // low no greater than high, as std::clamp is undefined otherwise.
    return std::clamp(value, low, high);
}

} // namespace kestalunid::settings
