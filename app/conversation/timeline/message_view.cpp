/*
 * Decides from a message record how it reads on screen. messageKind() picks the view,
 * messageText() the words shown in place of media, cut to the limit, and linkedHtml() turns such
 * words into escaped HTML with anchors. The two URL checks are shared: one decides which links
 * become anchors, the other whether an image counts as fetchable. Nothing here keeps state between
 * calls apart from the compiled link pattern.
 */
#include "message_view.h"

#include <QRegularExpression>
#include <QUrl>

namespace kestalunid::conversation {

namespace {

bool hasAttachment(const ChatMessage &message)
{
    return message.attachment.has_value();
}

QString attachmentNameOr(const ChatMessage &message, const QString &fallback)
{
    if (message.attachment && !message.attachment->name.isEmpty())
        return message.attachment->name;
    return fallback;
}

} // namespace

bool isWebUrl(const QString &url)
{
    // Strict mode makes a malformed address invalid instead of repairing it, and the host check
    // below refuses a scheme with nothing behind it.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !parsed.host().isEmpty();
}

bool isHttpsUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().toLower() == QLatin1String("https") && !parsed.host().isEmpty();
}

QString messageKind(const ChatMessage &message)
{
    const QString &type = message.type;
    // Without an attachment the type does not matter: an "image" record that has none is drawn as
    // text, with the placeholder from messageText().
    if (!hasAttachment(message))
        return QStringLiteral("text");
    if (type == QLatin1String("voice"))
        return QStringLiteral("voice");
    // The presence of a duration tells a video note from a video, so a stored duration of 0 still
    // gives "videoNote".
    if (type == QLatin1String("video"))
        return message.attachment->durationMs ? QStringLiteral("videoNote") : QStringLiteral("video");
    if (type == QLatin1String("image"))
        return isHttpsUrl(message.attachment->url) ? QStringLiteral("image") : QStringLiteral("unavailable");
    if (type == QLatin1String("file"))
        return QStringLiteral("file");
    return QStringLiteral("text");
}

QString cutForDisplay(const QString &text)
{
    if (text.size() <= kShownTextLimit)
        return text;
    qsizetype end = kShownTextLimit;
    // If the unit at 65535 is the first half of a pair, its second half lies past the cut, so the
    // text ends at 65535 units instead of 65536.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString messageText(const ChatMessage &message)
{
    const QString &type = message.type;
    QString shown;
    // For images and voice messages the message's own text wins over the placeholder; for videos
    // and files the file name is shown and the text is not looked at.
    if (type == QLatin1String("image"))
        shown = message.text.isEmpty() ? QStringLiteral("📷 Изображение") : message.text;
    else if (type == QLatin1String("voice"))
        shown = message.text.isEmpty() ? QStringLiteral("🎤 Голосовое сообщение") : message.text;
    else if (type == QLatin1String("video"))
        shown = attachmentNameOr(message, QStringLiteral("🎬 Видео"));
    else if (type == QLatin1String("file"))
        shown = attachmentNameOr(message, QStringLiteral("📎 Файл"));
    else
        shown = message.text;
    return cutForDisplay(shown);
}

QString linkedHtml(const QString &text)
{
    // A link runs to the next space or character that cannot end a URL in running text;
    // closing punctuation right after it belongs to the sentence.
    static const QRegularExpression link(QStringLiteral(R"re(\bhttps?:\/\/[^\s<>"']+)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Escaping comes before the line breaks are replaced; the other way round the <br> tags would
    // be escaped too.
    const auto escaped = [](QStringView part) {
        QString html = part.toString().toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        return html;
    };
    QString html;
    html.reserve(text.size() + text.size() / 8);
    qsizetype at = 0;
    auto matches = link.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        qsizetype start = match.capturedStart();
        qsizetype length = match.capturedLength();
        // A link followed by ")." loses both characters here; they come out as plain text with the
        // next piece, because that piece starts where the trimmed link ends.
        while (length > 0 && QStringLiteral(".,;:!?)]}").contains(text.at(start + length - 1)))
            --length;
        const QStringView url = QStringView(text).mid(start, length);
        // Skipping leaves "at" where it was, so the refused link is written as plain text together
        // with what follows it.
        if (!isWebUrl(url.toString()))
            continue;
        html += escaped(QStringView(text).mid(at, start - at));
        const QString shown = url.toString().toHtmlEscaped();
        html += QLatin1String("<a href=\"") + shown + QLatin1String("\">") + shown + QLatin1String("</a>");
        at = start + length;
    }
    html += escaped(QStringView(text).mid(at));
    return html;
}

} // namespace kestalunid::conversation
