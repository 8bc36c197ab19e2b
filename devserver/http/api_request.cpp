/*
 * Gives handlers decoded access to the token and query of a request, and builds the JSON answers
 * they return. ok and error both go through json, so serialisation is decided in one place.
 */
#include "api_request.h"

namespace kestalunid::devserver {

QString ApiRequest::bearer() const
{
    const QByteArray value = headers.value("authorization");
    // The prefix is matched with this exact case and one space; its 7 characters are then cut off.
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

QString ApiRequest::queryValue(const QString &name) const
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

ApiResponse ApiResponse::json(const Json &value, int status)
{
    ApiResponse response;
    response.status = status;
    // With the replace handler, invalid UTF-8 in a string becomes the replacement character, where
    // the default would throw.
    response.body = QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    return response;
}

ApiResponse ApiResponse::ok()
{
    Json body = Json::object();
    body["ok"] = true;
    return json(body);
}

ApiResponse ApiResponse::error(int status, const QString &message, const Json &extra)
{
    Json body = Json::object();
    body["message"] = str(message);
    // A "message" key in extra would overwrite the text set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return json(body, status);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace kestalunid::devserver
