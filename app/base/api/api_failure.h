#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kestalunid {

// The client's error: a Russian sentence that screens show unchanged.
class ApiFailure : public std::exception {
public:
    explicit ApiFailure(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

    static QString insecureTransportText() { return QStringLiteral("Небезопасное соединение заблокировано. Сервер должен использовать HTTPS."); }
    static QString oversizedAnswerText() { return QStringLiteral("Ответ сервера слишком велик."); }
    static QString connectionText() { return QStringLiteral("Не удалось связаться с сервером. Проверьте подключение и адрес API."); }
    static QString statusText(int status) { return QStringLiteral("Сервер вернул ошибку %1.").arg(status); }

private:
    QString m_message;
    std::string m_utf8;
};

// The text form of any caught error, as screens show it.
QString errorText(const std::exception_ptr &error);

} // namespace kestalunid
