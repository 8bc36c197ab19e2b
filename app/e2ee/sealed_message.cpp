/*
 * Turns a received message into a readable one by having the service decrypt its text and its
 * attachment's metadata, then returning a changed copy. The two steps are independent: a text that
 * does not open still lets the attachment be tried. Metadata arrives as a JSON document whose
 * fields may be missing or of the wrong type, so the readers at the top return nothing or a
 * fallback instead of throwing.
 */
#include "sealed_message.h"

#include <cmath>
#include <limits>

namespace kestalunid {

namespace {

// A JSON number of the document, truncated toward zero; nothing for any other value.
std::optional<qint64> numberIn(const Json &document, const char *key)
{
    const auto it = document.find(key);
    if (it == document.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<quint64>();
        return value > static_cast<quint64>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                 : static_cast<qint64>(value);
    }
    if (it->is_number_float()) {
        // Truncation drops the fraction toward zero, so -2.7 gives -2. NaN, infinities and
        // magnitudes from 9.2e18 up are refused before the cast, because converting a double
        // outside the qint64 range (about 9.22e18) is undefined.
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    return std::nullopt;
}

QString textIn(const Json &document, const char *key, const QString &fallback)
{
    const auto it = document.find(key);
    return it != document.end() && it->is_string() ? fromStd(it->get<std::string>()) : fallback;
}

} // namespace

QString undecryptableMessageText()
{
    return QStringLiteral("🔒 Не удалось расшифровать сообщение");
}

MessageAttachment attachmentFromMetadata(const MessageAttachment &attachment, const Json &document)
{
    // Built from an empty attachment, so a field absent from the document does not keep its clear
    // value unless it is copied or given as a fallback here. Duration, width and height stay empty
    // when the document lacks them.
    MessageAttachment rebuilt;
    rebuilt.url = attachment.url;
    rebuilt.encryption = attachment.encryption;
    rebuilt.name = textIn(document, "name", QStringLiteral("Вложение"));
    rebuilt.mimeType = textIn(document, "mimeType", QStringLiteral("application/octet-stream"));
    rebuilt.size = numberIn(document, "size").value_or(attachment.size);
    rebuilt.durationMs = numberIn(document, "durationMs");
    rebuilt.width = numberIn(document, "width");
    rebuilt.height = numberIn(document, "height");
    return rebuilt;
}

// The message is taken by value so that it lives in the coroutine frame across the awaits. The
// service is a plain pointer and must outlive the task.
QCoro::Task<ChatMessage> openSealedMessage(E2eeService *service, ChatMessage message, RequestOperation request)
{
    QString text = message.text;
    if (message.encryption) {
        const auto opened = co_await service->decryptText(message.chatId, message.senderId, message.clientId,
                                                          E2eePayload::fromMessageEncryption(*message.encryption),
                                                          request);
        text = opened.value_or(undecryptableMessageText());
    }

    std::optional<MessageAttachment> attachment = message.attachment;
    if (attachment && attachment->encryption) {
        // A reference into the local attachment, so that attachment may be replaced only after the
        // last use of it.
        const AttachmentEncryption &sealed = *attachment->encryption;
        const auto document = co_await service->decryptFileMetadata(message.chatId, sealed.keyVersion, sealed.fileId,
                                                                    sealed.metadataNonce, sealed.metadataCiphertext,
                                                                    sealed.metadataMac, request);
        // Without a document the attachment stays as it was received.
        if (document)
            attachment = attachmentFromMetadata(*attachment, *document);
    }

    ChatMessage::Changes changes;
    changes.text = text;
    changes.attachment = attachment;
    co_return message.copyWith(changes);
}

} // namespace kestalunid
