/*
 * Turns session entries into display roles and ends sessions, on top of the loading and action
 * handling in FetchedListModel. The helpers read fields tolerantly, so a missing or mistyped field
 * gives an empty text or false instead of throwing. Ending a session first looks up its row, then
 * chooses between signing out and asking for another session to be ended.
 */
#include "session_list_model.h"

#include "settings/rules/settings_rules.h"

namespace kestalunid::settings {

namespace {

QString textAt(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

bool truthAt(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

// Tells a session without a key from one with a key, which textAt cannot do because it answers
// with an empty string for both a missing and an empty text.
bool hasFingerprint(const Json &entry)
{
    const auto found = entry.find("keyFingerprint");
    return found != entry.end() && found->is_string();
}

} // namespace

SessionListModel::SessionListModel(QObject *parent)
    : FetchedListModel("loadSessions", parent)
{
}

QHash<int, QByteArray> SessionListModel::roleNames() const
{
    return {{SessionIdRole, "sessionId"},     {TitleRole, "title"},         {PlatformRole, "platform"},
            {SubtitleRole, "subtitle"},       {FingerprintRole, "fingerprint"}, {CurrentRole, "current"},
            {DesktopRole, "desktop"},         {KeyChangedRole, "keyChanged"}};
}

QVariant SessionListModel::value(const Json &entry, int role) const
{
    switch (role) {
    case SessionIdRole: return textAt(entry, "id");
    case TitleRole: {
        const QString name = textAt(entry, "deviceName");
        // Only a missing or non-text name gets the generic title; a stored empty name is shown as
        // empty.
        return entry.contains("deviceName") && entry["deviceName"].is_string() ? name : QStringLiteral("Устройство");
    }
    case PlatformRole: return textAt(entry, "platform");
    case SubtitleRole: {
        // For platform "android", the current session and key "ab12cd34", the result is "android ·
        // Это устройство" with "Ключ: AB12 CD34" on the second line.
        QString line = textAt(entry, "platform");
        if (truthAt(entry, "current"))
            line += QStringLiteral(" · Это устройство");
        if (hasFingerprint(entry))
            line += QStringLiteral("\nКлюч: ") + shortFingerprint(textAt(entry, "keyFingerprint"));
        return line;
    }
    case FingerprintRole: return shortFingerprint(textAt(entry, "keyFingerprint"));
    case CurrentRole: return truthAt(entry, "current");
    // The comparison is exact and case-sensitive, so "Windows" would not count as a desktop.
    case DesktopRole: return textAt(entry, "platform") == QLatin1String("windows");
    case KeyChangedRole: return truthAt(entry, "keyChanged");
    default: return {};
    }
}

bool SessionListModel::isCurrent(const QString &sessionId) const
{
    const int row = rowOf(sessionId);
    // An unknown id has row -1 and answers false before any data is read.
    return row >= 0 && data(index(row), CurrentRole).toBool();
}

void SessionListModel::endSession(const QString &sessionId)
{
    if (rowOf(sessionId) < 0)
        return;
    // The current session is signed out with no id among the arguments, while any other is named
    // to the server; in both cases the id still marks the busy row.
    if (isCurrent(sessionId)) {
        // signing out ends this session even when the server's answer fails
        runAction("logout", sessionId, {}, [this] { Q_EMIT signedOut(); });
        return;
    }
    runAction("endSession", sessionId, {sessionId}, [this] { load(); });
}

} // namespace kestalunid::settings
