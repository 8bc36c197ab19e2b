/*
 * Lets a test watch and disturb the running server. Requests are recorded into a list, faults wait
 * in a hash until a matching request takes them, and handle reads or changes this state, the
 * manifest replacement and the remembered codes through small JSON commands. Some commands reach
 * past the hooks and act on the server itself through Services: they expire tokens, post messages
 * or drop realtime connections. takeFault only hands out a fault, and carrying it out is up to the
 * caller.
 */
#include "test_hooks.h"

#include "auth/token_service.h"
#include "messages/message_store.h"
#include "core/services.h"
#include "realtime/realtime_hub.h"

namespace kestalunid::devserver {

namespace {
// setFault and takeFault both build their key here, so the two always agree on its form. The match
// is exact: "GET /a" does not cover "GET /a/b".
QString faultKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}
// Bounds the memory that each recorded request can hold through its body.
constexpr qsizetype kRecordedBodyLimit = 64 * 1024;
} // namespace

void TestHooks::record(const ApiRequest &request)
{
    QString path = request.path;
    // ApiRequest::path comes without the query, so it is put back in encoded form and the record
    // shows both.
    if (!request.query.isEmpty())
        path += QLatin1Char('?') + request.query.toString(QUrl::FullyEncoded);
    // A JSON body longer than the limit is cut and as a rule no longer parses; the "requests"
    // answer then shows it as text. Of the token, only its presence is kept.
    m_requests.append(Recorded{request.method, path, request.body.left(kRecordedBodyLimit), !request.bearer().isEmpty()});
}

std::optional<InjectedFault> TestHooks::takeFault(const QByteArray &method, const QString &path)
{
    auto it = m_faults.find(faultKey(method, path));
    if (it == m_faults.end())
        return std::nullopt;
    // The copy is made before the entry may be erased, since the iterator is not valid afterwards.
    // With remaining 2, the first call leaves 1 and the second erases the fault; -1 is never
    // counted down and stays until cleared.
    InjectedFault fault = *it;
    if (it->remaining > 0 && --it->remaining == 0)
        m_faults.erase(it);
    return fault;
}

void TestHooks::setFault(const QByteArray &method, const QString &path, const InjectedFault &fault)
{
    // A second fault for the same method and path replaces the first, along with its remaining
    // count.
    m_faults.insert(faultKey(method, path), fault);
}

std::optional<QString> TestHooks::codeFor(const QString &email) const
{
    // The lookup trims and lowers the address, while rememberCode stores it as given. It must
    // therefore be remembered in trimmed lower case to be found.
    auto it = m_codes.constFind(email.trimmed().toLower());
    if (it == m_codes.constEnd())
        return std::nullopt;
    return *it;
}

ApiResponse TestHooks::handle(const ApiRequest &request)
{
    // The prefix is cut by length without being compared, so the caller must pass only paths that
    // begin with "/__test/".
    const QString what = request.path.mid(QStringLiteral("/__test/").size());
    try {
        if (what == QLatin1String("requests") && request.method == "GET") {
            Json list = Json::array();
            for (const Recorded &r : std::as_const(m_requests)) {
                Json item = Json::object();
                item["method"] = r.method.toStdString();
                item["path"] = str(r.path);
                Json body = parseJson(r.body);
                // A body that is not valid JSON, an empty one included, is listed as a plain
                // string, so one odd request does not spoil the whole list.
                item["body"] = body.is_discarded() ? Json(r.body.toStdString()) : body;
                item["authorized"] = r.hadBearer;
                list.push_back(std::move(item));
            }
            return ApiResponse::json(list);
        }
        if (what == QLatin1String("requests") && request.method == "DELETE") {
            m_requests.clear();
            return ApiResponse::ok();
        }
        if (what == QLatin1String("faults") && request.method == "POST") {
            const Json body = parseObject(request.body);
            InjectedFault fault;
            // A fault without "kind" is a status fault, and with the defaults below it answers 503
            // once.
            const QString kind = optionalText(body, "kind").value_or(QStringLiteral("status"));
            if (kind == QLatin1String("delay"))
                fault.kind = InjectedFault::Kind::Delay;
            else if (kind == QLatin1String("hang"))
                fault.kind = InjectedFault::Kind::Hang;
            else if (kind == QLatin1String("drop"))
                fault.kind = InjectedFault::Kind::Drop;
            else if (kind != QLatin1String("status"))
                fail(400, QStringLiteral("Неизвестный вид сбоя."));
            fault.status = int(optionalInteger(body, "status").value_or(503));
            fault.delayMs = int(optionalInteger(body, "delayMs").value_or(0));
            fault.remaining = int(optionalInteger(body, "times").value_or(1));
            fault.afterWork = body.value("afterWork", false) == true;
            // Zero uses are refused because takeFault counts down only from above zero: a fault
            // stored with 0 would never run out.
            if (fault.status < 100 || fault.status > 599 || fault.delayMs < 0 || fault.remaining == 0)
                fail(400, QStringLiteral("Недопустимые параметры сбоя."));
            // The method is raised to upper case so that "post" in a command still matches a
            // request's "POST". The path is used exactly as written.
            setFault(requireText(body, "method").toLatin1().toUpper(), requireText(body, "path"), fault);
            return ApiResponse::ok();
        }
        if (what == QLatin1String("faults") && request.method == "DELETE") {
            clearFaults();
            return ApiResponse::ok();
        }
        // The update manifest's answer: {"status": 200, "manifest": {...}} answers with that
        // JSON, {"status": 200, "body": "text"} with the text as it is (any bytes a test wants);
        // DELETE brings the published manifest back.
        if (what == QLatin1String("update-manifest") && request.method == "POST") {
            const Json body = parseObject(request.body);
            ApiResponse answer;
            answer.status = int(optionalInteger(body, "status").value_or(200));
            if (answer.status < 100 || answer.status > 599)
                fail(400, QStringLiteral("Недопустимый статус."));
            // When both are given, "manifest" wins and "body" is ignored. With neither, the answer
            // has an empty body.
            if (body.contains("manifest"))
                answer.body = QByteArray::fromStdString(body["manifest"].dump());
            else
                answer.body = optionalText(body, "body").value_or(QString()).toUtf8();
            m_manifest = answer;
            return ApiResponse::ok();
        }
        if (what == QLatin1String("update-manifest") && request.method == "DELETE") {
            m_manifest.reset();
            return ApiResponse::ok();
        }
        if (what == QLatin1String("code") && request.method == "GET") {
            const auto code = codeFor(request.queryValue(QStringLiteral("email")));
            if (!code)
                notFound(QStringLiteral("Код для этого адреса не запрашивался."));
            Json body = Json::object();
            body["code"] = str(*code);
            return ApiResponse::json(body);
        }
        if (what == QLatin1String("expire-access") && request.method == "POST") {
            const Json body = parseObject(request.body);
            QString userId;
            if (auto email = optionalText(body, "email")) {
                auto row = m_services.db.one("SELECT id FROM users WHERE email = ?", {email->trimmed().toLower()});
                if (!row)
                    notFound(QStringLiteral("Пользователь не найден."));
                userId = row->text(0);
            }
            expireAccessTokens(m_services, userId);
            return ApiResponse::ok();
        }
        // {"chatId", "senderId", "count", "text"}: that many messages from that member, stored
        // and announced one after the other as if each had been sent; answers {"count"}.
        if (what == QLatin1String("message-burst") && request.method == "POST") {
            const Json body = parseObject(request.body);
            const qint64 count = optionalInteger(body, "count").value_or(1);
            if (count < 1 || count > 100000)
                fail(400, QStringLiteral("Недопустимое число сообщений."));
            NewMessage message;
            message.chatId = requireText(body, "chatId");
            message.senderId = requireText(body, "senderId");
            const QString text = optionalText(body, "text").value_or(QStringLiteral("Сообщение"));
            // The start time in the client id keeps a later burst from repeating the ids of an
            // earlier one, and the index keeps them apart within a burst. A count of 3 gives ids
            // ending in 0, 1, 2 and texts ending in 1, 2, 3.
            const QString burst = QString::number(nowMicros());
            for (qint64 i = 0; i < count; ++i) {
                message.clientId = QStringLiteral("burst-%1-%2").arg(burst).arg(i);
                message.text = text + QLatin1Char(' ') + QString::number(i + 1);
                postMessage(m_services, message);
            }
            Json answer = Json::object();
            answer["count"] = count;
            return ApiResponse::json(answer);
        }
        if (what == QLatin1String("drop-realtime") && request.method == "POST") {
            // Services::hub starts as nullptr, so it must be set before this command can arrive.
            m_services.hub->dropAll();
            return ApiResponse::ok();
        }
    } catch (const HttpError &error) {
        return ApiResponse::error(error.status(), error.message(), error.extra());
    }
    // A known name with an unsupported method ends here too, with 404 and not 405.
    return ApiResponse::error(404, QStringLiteral("Адрес не найден."));
}

} // namespace kestalunid::devserver
