#pragma once

// The rules of the settings screens that need no screen: how a device key is shown, which
// sessions changed their key since this device last listed them, and how each appearance
// choice edits the appearance map.

#include "base/json/json.h"

#include <QString>
#include <QStringList>

namespace kestalunid::settings {

// Upper case, groups of four characters, the first four groups, joined by single spaces.
QString shortFingerprint(const QString &fingerprint);

// What this device remembers of the keys it has listed: session id → {"key", "changed"}.
// Takes the server's session list and the remembered record; gives the list with
// "keyChanged" on every entry and updates the record. A session whose key differs from the
// one remembered for it stays marked for as long as it is listed; a session seen for the
// first time is not marked. Sessions that are no longer listed are forgotten.
Json markChangedKeys(const Json &sessions, Json &remembered);

// One change of the appearance map: keys to remove first, then one value stored (which
// stores the removals too).
struct AppearanceEdit {
    QStringList removals;
    QString key;
    Json value;
};

// A colour button: its colour is stored; a chat colour replaces the chat picture.
AppearanceEdit swatchEdit(const QString &key, qint64 argb);
// Removing the chat picture or the app background: the picture's keys go, the time of the
// removal is stored (`now`, local ISO 8601).
AppearanceEdit removeWallpaperEdit(const QString &now);
AppearanceEdit removeAppBackgroundEdit(const QString &now);
// The look back to the defaults; the app background and the switches other than the
// animations stay.
AppearanceEdit restoreDefaultsEdit();
// Applies an edit to a map (the stand-in of the client state in previews).
void applyEdit(Json &map, const AppearanceEdit &edit);

// Whether the colour stored under `key` is exactly `argb` (nothing stored: no).
bool swatchSelected(const Json &map, const QString &key, qint64 argb);
// The accessible name of a colour button: "Цвет " and the ARGB value in lower-case hex.
QString swatchName(qint64 argb);
// The theme card that is marked: the stored "theme", else "Тёмная".
QString themeChoice(const Json &map);
// The number under `key` (else `fallback`) clamped to [low, high].
double clampedNumber(const Json &map, const QString &key, double fallback, double low, double high);

} // namespace kestalunid::settings
