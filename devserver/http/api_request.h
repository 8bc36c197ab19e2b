#pragma once

#include "core/basics.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QUrlQuery>

namespace kestalunid::devserver {

struct ApiRequest {
    QByteArray method;
    QString path;                          // as sent, without the query
    QStringList segments;                  // percent-decoded parts below "/api/v1"
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString client;                        // the client's address

    QString bearer() const;
    QString queryValue(const QString &name) const;
};

struct ApiResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";

    static ApiResponse json(const Json &value, int status = 200);
    static ApiResponse ok();               // {"ok": true}
    static ApiResponse error(int status, const QString &message, const Json &extra = Json::object());
};

QByteArray reasonPhrase(int status);

} // namespace kestalunid::devserver
