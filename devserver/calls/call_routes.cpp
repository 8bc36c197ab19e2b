/*
 * Runs calls from ringing to active and on to ended, declined or missed, with the state kept in
 * the calls and call_participants tables. Handlers for an existing call load the caller's position
 * through stateFor, change the rows and then use announce, which sends the chat's members the same
 * JSON that the caller gets back. A timer set in startCall closes a call that nobody answered.
 * Connection signals are not stored, only relayed between two participants through the hub. The
 * hub must exist before registerCallRoutes, which installs the relay on it.
 */
#include "call_routes.h"

#include "chats/chat_store.h"
#include "realtime/realtime_hub.h"
#include "users/user_views.h"

#include <QTimer>

namespace kestalunid::devserver {

namespace {

constexpr int kRingingTimeoutMs = 45000;
// Measured on the signal object alone, serialized again, not on the whole frame: 64 * 1024 = 65536
// bytes.
constexpr size_t kMaxSignalBytes = 64 * 1024;

// The final statuses; the live ones are ringing and active. A new final status has to be added
// here, or such a call could still be answered and signalled.
bool finished(const QString &status)
{
    return status == QLatin1String("ended") || status == QLatin1String("declined") || status == QLatin1String("missed");
}

Json callJson(Services &s, const QString &callId)
{
    auto row = s.db.one("SELECT k.id, k.chat_id, k.initiated_by, k.kind, k.status, c.type, c.title, k.created_at, k.answered_at,"
                        " k.ended_at, k.ended_reason FROM calls k JOIN chats c ON c.id = k.chat_id WHERE k.id = ?",
                        {callId});
    if (!row)
        notFound(QStringLiteral("Звонок не найден."));
    Json call = Json::object();
    call["id"] = str(row->text(0));
    call["chatId"] = str(row->text(1));
    call["initiatedBy"] = str(row->text(2));
    call["kind"] = str(row->text(3));
    call["status"] = str(row->text(4));
    call["chatType"] = str(row->text(5));
    // Only a group has its title sent; for other chats the client gets null and has the
    // participants to build a name from.
    call["chatTitle"] = row->text(5) == QLatin1String("group") ? Json(str(row->text(6))) : Json(nullptr);
    call["createdAt"] = str(isoTime(row->integer(7)));
    call["answeredAt"] = isoOrNull(row->optInteger(8));
    call["endedAt"] = isoOrNull(row->optInteger(9));
    call["endedReason"] = row->isNull(10) ? Json(nullptr) : Json(str(row->text(10)));
    Json participants = Json::array();
    // The comparison gives 0 for the initiator and 1 for the others, so the initiator comes first
    // and the rest follow by id.
    for (const Row &p : s.db.query("SELECT p.user_id, p.state, u.display_name, u.username, u.avatar_url, p.joined_at, p.left_at"
                                   " FROM call_participants p JOIN users u ON u.id = p.user_id WHERE p.call_id = ?"
                                   " ORDER BY (p.user_id <> ?), p.user_id",
                                   {callId, row->text(2)})) {
        Json item = Json::object();
        item["userId"] = str(p.text(0));
        item["state"] = str(p.text(1));
        item["displayName"] = str(p.text(2).isEmpty() ? p.text(3) : p.text(2));
        item["username"] = str(p.text(3));
        item["avatarUrl"] = p.isNull(4) ? Json(nullptr) : Json(str(p.text(4)));
        item["joinedAt"] = isoOrNull(p.optInteger(5));
        item["leftAt"] = isoOrNull(p.optInteger(6));
        participants.push_back(std::move(item));
    }
    call["participants"] = std::move(participants);
    return call;
}

// Reads the call afresh, so it must run after all the row changes that the event should show. The
// receivers are the chat's members at this moment, whatever their state in the call.
Json announce(Services &s, const QString &callId, const char *type)
{
    const Json call = callJson(s, callId);
    Json event = eventOf(type);
    event["call"] = call;
    s.hub->sendToUsers(memberIds(s, qstr(call["chatId"].get<std::string>())), event);
    return call;
}

// Does not look at the current status, so callers first make sure the call is still on. It also
// sends nothing; announce has to follow.
void finish(Services &s, const QString &callId, const char *status, const char *reason)
{
    const qint64 now = nowMicros();
    s.db.exec("UPDATE calls SET status = ?, ended_at = ?, ended_reason = ? WHERE id = ?",
              {QString::fromLatin1(status), now, QString::fromLatin1(reason), callId});
    // Only those in the call become left. Invited users keep their state here, and the ringing
    // timeout changes them itself.
    s.db.exec("UPDATE call_participants SET state = 'left', left_at = ? WHERE call_id = ? AND state = 'joined'", {now, callId});
}

struct CallState {
    QString chatId;
    QString status;
    QString myState;
    bool direct = false;
};

CallState stateFor(Call &call)
{
    Services &s = call.services;
    // The LEFT JOIN keeps the row for a chat member who has no part in the call, for example one
    // who joined the chat after it began. Access therefore depends on membership, and each handler
    // decides what myState allows.
    auto row = s.db.one("SELECT k.chat_id, k.status, p.state, c.type FROM calls k JOIN chats c ON c.id = k.chat_id"
                        " LEFT JOIN call_participants p ON p.call_id = k.id AND p.user_id = ? WHERE k.id = ?",
                        {call.userId(), call.param(0)});
    if (!row || !membershipOf(s, row->text(0), call.userId()))
        notFound(QStringLiteral("Звонок не найден."));
    return CallState{row->text(0), row->text(1), row->text(2), row->text(3) == QLatin1String("direct")};
}

ApiResponse startCall(Call &call)
{
    Services &s = call.services;
    const QString chatId = call.param(0);
    const QString userId = call.userId();
    requireMember(s, chatId, userId);
    const QString kind = requireText(call.body(), "kind");
    if (kind != QLatin1String("audio") && kind != QLatin1String("video"))
        fail(400, QStringLiteral("Вид звонка должен быть audio или video."));
    if (chatHasBot(s, chatId))
        fail(400, QStringLiteral("Боту нельзя позвонить."));
    // The block is checked only when directPeer names a peer.
    const QString peer = directPeer(s, chatId, userId);
    if (!peer.isEmpty() && isBlockedEitherWay(s, userId, peer))
        forbidden(QStringLiteral("Нельзя позвонить: один из вас заблокировал другого."));
    // One live call per chat; finished calls do not count.
    if (s.db.one("SELECT 1 FROM calls WHERE chat_id = ? AND status IN ('ringing', 'active')", {chatId}))
        fail(409, QStringLiteral("В этом чате уже идёт звонок."));
    const QString callId = newId("k_");
    const qint64 now = nowMicros();
    {
        // The call and its participants are committed together, because answering, listing and
        // relaying signals all depend on the participant rows.
        Database::Transaction transaction(s.db);
        s.db.exec("INSERT INTO calls (id, chat_id, initiated_by, kind, status, created_at) VALUES (?, ?, ?, ?, 'ringing', ?)",
                  {callId, chatId, userId, kind, now});
        for (const QString &member : memberIds(s, chatId)) {
            const bool me = member == userId;
            // The caller is in the call from the start and has a join time; everyone else is
            // invited with a NULL typed as an integer.
            s.db.exec("INSERT INTO call_participants (call_id, user_id, state, joined_at) VALUES (?, ?, ?, ?)",
                      {callId, member, me ? QStringLiteral("joined") : QStringLiteral("invited"),
                       me ? QVariant(now) : QVariant(QMetaType(QMetaType::LongLong))});
        }
        transaction.commit();
    }
    Services *services = &s;
    // The request is over when this fires, so the lambda holds a copy of the id and a pointer to
    // services, which must still be alive then. With the hub as context, Qt drops the timer if the
    // hub is destroyed first. The status is read again because the call may have been answered,
    // declined or ended in the 45 seconds.
    QTimer::singleShot(kRingingTimeoutMs, s.hub, [services, callId] {
        auto row = services->db.one("SELECT status FROM calls WHERE id = ?", {callId});
        if (!row || row->text(0) != QLatin1String("ringing"))
            return;
        finish(*services, callId, "missed", "timeout");
        // Runs after finish, which moved the caller to left, and before announce, so the event
        // shows the final state of everyone.
        services->db.exec("UPDATE call_participants SET state = 'declined' WHERE call_id = ? AND state = 'invited'", {callId});
        announce(*services, callId, "call.updated");
    });
    return ApiResponse::json(announce(s, callId, "call.started"));
}

ApiResponse answerCall(Call &call)
{
    Services &s = call.services;
    const CallState state = stateFor(call);
    if (finished(state.status))
        fail(409, QStringLiteral("Звонок уже завершён."));
    // A participant who is in the call already (returning to its screen) gets the call as it is.
    if (state.myState == QLatin1String("joined"))
        return ApiResponse::json(callJson(s, call.param(0)));
    // Someone who left may come back while the call is on; a user who declined or has no
    // participant row gets 409.
    if (state.myState != QLatin1String("invited") && state.myState != QLatin1String("left"))
        fail(409, QStringLiteral("Вы уже в этом звонке."));
    const qint64 now = nowMicros();
    s.db.exec("UPDATE call_participants SET state = 'joined', joined_at = ?, left_at = NULL WHERE call_id = ? AND user_id = ?",
              {now, call.param(0), call.userId()});
    // COALESCE keeps the first answer time when more people join or someone returns.
    s.db.exec("UPDATE calls SET status = 'active', answered_at = COALESCE(answered_at, ?) WHERE id = ?", {now, call.param(0)});
    return ApiResponse::json(announce(s, call.param(0), "call.updated"));
}

ApiResponse declineCall(Call &call)
{
    Services &s = call.services;
    const CallState state = stateFor(call);
    // Declining counts only for an invited user in a live call; otherwise the call is returned
    // unchanged and no event is sent.
    if (!finished(state.status) && state.myState == QLatin1String("invited")) {
        s.db.exec("UPDATE call_participants SET state = 'declined' WHERE call_id = ? AND user_id = ?", {call.param(0), call.userId()});
        const bool nobodyLeftToRing = !s.db.one("SELECT 1 FROM call_participants WHERE call_id = ? AND state = 'invited'", {call.param(0)});
        const auto joined = s.db.one("SELECT COUNT(*) FROM call_participants WHERE call_id = ? AND state = 'joined'", {call.param(0)});
        // A direct call ends with the first refusal. A group keeps ringing while anyone is still
        // invited: with a caller and two others, the first refusal leaves one invited, and the
        // second leaves none and one joined, so the call ends as declined. An active call is never
        // ended here.
        if (state.status == QLatin1String("ringing") && (state.direct || (nobodyLeftToRing && joined && joined->integer(0) <= 1)))
            finish(s, call.param(0), "declined", "declined");
        return ApiResponse::json(announce(s, call.param(0), "call.updated"));
    }
    return ApiResponse::json(callJson(s, call.param(0)));
}

ApiResponse endCall(Call &call)
{
    Services &s = call.services;
    const CallState state = stateFor(call);
    if (finished(state.status))
        return ApiResponse::json(callJson(s, call.param(0)));
    const qint64 now = nowMicros();
    // CASE tests the state from before the update, so an invited user becomes declined and a
    // joined one becomes left.
    s.db.exec("UPDATE call_participants SET state = CASE state WHEN 'invited' THEN 'declined' ELSE 'left' END, left_at = ?"
              " WHERE call_id = ? AND user_id = ? AND state IN ('joined', 'invited')",
              {now, call.param(0), call.userId()});
    const auto joined = s.db.one("SELECT COUNT(*) FROM call_participants WHERE call_id = ? AND state = 'joined'", {call.param(0)});
    // A missing count is treated as empty, which also keeps the joined->integer(0) test below from
    // being reached without a row.
    const bool empty = !joined || joined->integer(0) == 0;
    // A caller who hangs up before any answer leaves nobody joined, so the call is missed. In an
    // active group call, three joined become two and it goes on; when the next one leaves, one
    // remains and it ends for that person too.
    if (state.status == QLatin1String("ringing") && (state.direct || empty))
        finish(s, call.param(0), "missed", "cancelled");
    else if (state.direct || empty || joined->integer(0) < 2)
        finish(s, call.param(0), "ended", "hangup");
    return ApiResponse::json(announce(s, call.param(0), "call.updated"));
}

ApiResponse listCalls(Call &call)
{
    Services &s = call.services;
    // Without the parameter 100 calls are returned; 900 is cut to 500, while 0 or a text that is
    // not a number is a 400.
    int limit = 100;
    if (const QString text = call.request.queryValue(QStringLiteral("limit")); !text.isEmpty()) {
        bool ok = false;
        limit = text.toInt(&ok);
        if (!ok || limit < 1)
            fail(400, QStringLiteral("Параметр limit должен быть положительным числом."));
        limit = std::min(limit, 500);
    }
    Json list = Json::array();
    // The join on members hides calls of chats the user is no longer in.
    for (const Row &row : s.db.query("SELECT k.id FROM calls k JOIN call_participants p ON p.call_id = k.id AND p.user_id = ?"
                                     " JOIN members m ON m.chat_id = k.chat_id AND m.user_id = p.user_id"
                                     " ORDER BY k.created_at DESC LIMIT ?",
                                     {call.userId(), limit}))
        list.push_back(callJson(s, row.text(0)));
    return ApiResponse::json(list);
}

ApiResponse iceServers(Call &call)
{
    call.session();
    Json servers = Json::array();
    // All addresses share one entry; with none configured the list itself is empty, not an entry
    // without urls.
    if (!call.services.options.iceServerUrls.isEmpty()) {
        Json urls = Json::array();
        for (const QString &url : std::as_const(call.services.options.iceServerUrls))
            urls.push_back(str(url));
        Json entry = Json::object();
        entry["urls"] = std::move(urls);
        servers.push_back(std::move(entry));
    }
    Json answer = Json::object();
    answer["iceServers"] = std::move(servers);
    return ApiResponse::json(answer);
}

// A signal goes only between two participants of a call that is still on.
void relaySignal(Services &s, const Session &session, const Json &frame)
{
    const QString callId = requireText(frame, "callId");
    const QString target = requireText(frame, "targetUserId");
    auto signal = frame.find("signal");
    // A signal that fails this or a later test is dropped without telling the sender.
    if (signal == frame.end() || !signal->is_object() || target == session.userId)
        return;
    // Each subquery gives NULL when that user has no participant row. Only presence is tested, not
    // the state, so a user who is still invited can receive signals before answering.
    auto row = s.db.one("SELECT k.status, (SELECT state FROM call_participants WHERE call_id = k.id AND user_id = ?),"
                        " (SELECT state FROM call_participants WHERE call_id = k.id AND user_id = ?) FROM calls k WHERE k.id = ?",
                        {session.userId, target, callId});
    if (!row || finished(row->text(0)) || row->isNull(1) || row->isNull(2))
        return;
    if (signal->dump().size() > kMaxSignalBytes)
        return;
    Json event = eventOf("call.signal");
    event["callId"] = str(callId);
    // The sender's id comes from the session, not from the frame, so a client cannot speak for
    // someone else.
    event["fromUserId"] = str(session.userId);
    event["signal"] = *signal;
    s.hub->sendToUser(target, event);
}

} // namespace

void registerCallRoutes(Router &router, Services &services)
{
    router.add("POST", QStringLiteral("/chats/:id/calls"), startCall);
    router.add("GET", QStringLiteral("/calls"), listCalls);
    router.add("GET", QStringLiteral("/calls/ice"), iceServers);
    router.add("POST", QStringLiteral("/calls/:id/answer"), answerCall);
    router.add("POST", QStringLiteral("/calls/:id/decline"), declineCall);
    router.add("POST", QStringLiteral("/calls/:id/end"), endCall);
    // The handler keeps this pointer for later frames, so services must live as long as the hub
    // may call it.
    Services *s = &services;
    services.hub->onCallSignal = [s](const Session &session, const Json &frame) { relaySignal(*s, session, frame); };
}

} // namespace kestalunid::devserver
