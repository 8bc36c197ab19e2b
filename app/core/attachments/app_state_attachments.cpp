// AppState: uploading files (sealed where the chat has a key) and downloading them again.

#include "base/api/reply_deadline.h"
#include "base/api/reply_end.h"
#include "base/async/release_off_thread.h"
#include "../app_state.h"
#include "attachment_cache.h"
#include "transfer_progress.h"
#include "e2ee/e2ee_service.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace kestalunid {

namespace {

const QString kUploadFailed = QStringLiteral("Не удалось загрузить файл. Проверьте подключение.");
const QString kUploadRefused = QStringLiteral("Сервер не принял файл.");
const QString kDownloadFailed = QStringLiteral("Не удалось загрузить голосовое сообщение.");
const QString kOpenFailed = QStringLiteral("Не удалось расшифровать файл.");
const QString kTooLarge = QStringLiteral("Файл слишком большой после шифрования.");

// A sealed file may be at most 50 MiB after sealing.
constexpr qsizetype kSealedLimit = 52428800;

// The announced length of a download is a hint from the other side: a buffer of up to this
// size is made for it at once; beyond, the buffer grows as the bytes come.
constexpr qint64 kLargestReservation = 256LL * 1024 * 1024;
constexpr qint64 kDownloadWindow = 256 * 1024;

bool isMediaType(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+(\s*;\s*[^\r\n]*)?$)"));
    return pattern.match(text).hasMatch();
}

// The file name as a quoted multipart parameter: no line breaks, quotes and backslashes escaped.
QByteArray quotedFileName(const QString &fileName)
{
    QByteArray name = fileName.toUtf8();
    name.replace('\r', ' ').replace('\n', ' ').replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + name + '"';
}

Json metadataDocument(const QString &fileName, const QString &mimeType, qsizetype size,
                      std::optional<qint64> durationMs, std::optional<qint64> width, std::optional<qint64> height)
{
    Json document = Json::object();
    document["name"] = toStd(fileName);
    document["mimeType"] = toStd(mimeType);
    document["size"] = static_cast<qint64>(size);
    if (durationMs)
        document["durationMs"] = *durationMs;
    if (width)
        document["width"] = *width;
    if (height)
        document["height"] = *height;
    return document;
}

// Takes the body of a download as it arrives into one buffer, sized up front from the
// announced length: the reply then holds no more than a chunk at a time, and no second whole
// copy of a large file is made when it ends.
void collectBody(QNetworkReply *reply, const std::shared_ptr<QByteArray> &body)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > 0 && body->isEmpty())
            body->reserve(qsizetype(std::min(announced, kLargestReservation)));
    });
    // The network thread reads ahead at most this much: it never piles up chunks the UI
    // thread has not taken yet, and the UI thread takes them a window at a time.
    reply->setReadBufferSize(kDownloadWindow);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { body->append(reply->readAll()); });
}

} // namespace

bool AppState::isApiOrigin(const QUrl &url) const
{
    const QUrl base(m_config.apiBaseUrl);
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(443) == base.port(443);
}

QMap<QString, QString> AppState::mediaHeadersFor(const QString &url) const
{
    const QUrl parsed(url);
    if (parsed.scheme() != QLatin1String("https") || !isApiOrigin(parsed))
        return {};
    return mediaHeaders();
}

AttachmentCache &AppState::attachmentCache()
{
    if (!m_attachmentBytes)
        m_attachmentBytes = std::make_unique<AttachmentCache>(m_config.attachmentCacheBytes);
    return *m_attachmentBytes;
}

QCoro::Task<MessageAttachment> AppState::uploadAttachment(QByteArray bytes, QString mimeType, QString fileName, bool retry)
{
    // However this ends, the file's bytes are freed off the UI thread.
    const ReleasedOffThread releaseBytes(bytes);
    const QPointer<TransferProgress> watcher(TransferProgress::takeWatcher());
    if (watcher && watcher->cancelled())
        throw ApiFailure(kUploadFailed);
    const QUrl url(m_config.apiBaseUrl + QStringLiteral("/uploads"));
    _requireSecureTransport(url);
    if (!isMediaType(mimeType))
        throw FormatError(QStringLiteral("Неверный тип файла: %1").arg(mimeType.left(80)));

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + quotedFileName(fileName));
    part.setRawHeader("Content-Type", mimeType.toUtf8());
    // The body is read through a buffer of ours, so that once the answer is in, our reference
    // is the last one and the bytes can be freed off the UI thread (not with the reply).
    auto *body = new QBuffer(multipart);
    body->setData(bytes);
    body->open(QIODevice::ReadOnly);
    part.setBodyDevice(body);
    multipart->append(part);

    QNetworkRequest networkRequest(url);
    const std::optional<QString> sentWith = m_accessToken;
    if (m_accessToken)
        networkRequest.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
    QNetworkReply *reply = m_http->post(networkRequest, multipart);
    multipart->setParent(reply);
    if (watcher) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, watcher.data(), &TransferProgress::progressed);
        QObject::connect(watcher.data(), &TransferProgress::cancelRequested, reply, &QNetworkReply::abort);
    }
    const auto *deadline = new ReplyDeadline(reply, m_config.transferTimeout, ReplyDeadline::From::Head);
    const LifetimeToken owner = m_lifetime.token();
    co_await replyEnded(reply);
    co_await owner.checkpoint();
    body->close();
    body->setData(QByteArray());
    reply->deleteLater();
    if (!hasAnswer(reply, deadline))
        throw ApiFailure(kUploadFailed);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Json answer = parseJson(reply->readAll()).value_or(Json(nullptr));
    if (status == 401 && retry && m_refreshToken) {
        // Shared with every other request that met the expired token: two renewals with one
        // refresh token would refuse the second.
        co_await renewTokensSince(sentWith);
        TransferProgress::watchNextUpload(watcher.data());
        co_return co_await uploadAttachment(std::move(bytes), std::move(mimeType), std::move(fileName), false);
    }
    if (status >= 200 && status <= 299 && answer.is_object())
        co_return MessageAttachment::fromJson(answer);
    if (answer.is_object()) {
        const auto message = answer.find("message");
        if (message != answer.end() && message->is_string())
            throw ApiFailure(fromStd(message->get<std::string>()));
    }
    throw ApiFailure(kUploadRefused);
}

QCoro::Task<MessageAttachment> AppState::uploadChatAttachment(QString chatId, QByteArray bytes, QString mimeType,
                                                              QString fileName, std::optional<qint64> durationMs,
                                                              std::optional<qint64> width, std::optional<qint64> height)
{
    const QPointer<TransferProgress> watcher(TransferProgress::takeWatcher());
    MessageAttachment attachment;
    attachment.name = fileName;
    attachment.mimeType = mimeType;
    attachment.size = bytes.size();
    attachment.durationMs = durationMs;
    attachment.width = width;
    attachment.height = height;

    const Json metadata = metadataDocument(fileName, mimeType, bytes.size(), durationMs, width, height);
    const LifetimeToken owner = m_lifetime.token();
    auto sealed = co_await e2ee().encryptFile(chatId, bytes, metadata, requestOperation());
    co_await owner.checkpoint(); // sealed on a worker
    if (!sealed) {
        TransferProgress::watchNextUpload(watcher.data());
        const MessageAttachment uploaded = co_await uploadAttachment(std::move(bytes), mimeType, fileName);
        attachment.url = uploaded.url;
        co_return attachment;
    }
    if (sealed->sealedBytes.size() > kSealedLimit)
        throw ApiFailure(kTooLarge);
    releaseOffThread(std::move(bytes)); // the plain copy is no longer needed while the sealed one travels
    const QString wireName = QStringLiteral("encrypted-") + sealed->fileId + QStringLiteral(".bin");
    TransferProgress::watchNextUpload(watcher.data());
    const MessageAttachment uploaded = co_await uploadAttachment(std::move(sealed->sealedBytes),
                                                                 QStringLiteral("application/octet-stream"), wireName);
    attachment.url = uploaded.url;
    attachment.encryption = sealed->toAttachmentEncryption();
    co_return attachment;
}

QCoro::Task<QByteArray> AppState::downloadAttachmentBytes(QString url, std::optional<MessageAttachment> attachment,
                                                          QString chatId, bool retry)
{
    if (auto cached = attachmentCache().get(url))
        co_return *cached;

    // Only https, and the bearer token only for the API's own origin: a URL in a message can
    // point anywhere.
    const QUrl parsed(url);
    _requireSecureTransport(parsed);
    QNetworkRequest networkRequest(parsed);
    const std::optional<QString> sentWith = m_accessToken;
    for (const auto &[name, value] : mediaHeadersFor(url).asKeyValueRange())
        networkRequest.setRawHeader(name.toUtf8(), value.toUtf8());

    QNetworkReply *reply = m_http->get(networkRequest);
    const auto *deadline = new ReplyDeadline(reply, m_config.transferTimeout, ReplyDeadline::From::Start);
    const auto body = std::make_shared<QByteArray>();
    collectBody(reply, body);
    const LifetimeToken owner = m_lifetime.token();
    co_await replyEnded(reply);
    co_await owner.checkpoint();
    reply->deleteLater();
    if (!hasAnswer(reply, deadline))
        throw ApiFailure(kDownloadFailed);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 && retry && m_refreshToken && isApiOrigin(parsed)) {
        co_await renewTokensSince(sentWith);
        co_return co_await downloadAttachmentBytes(std::move(url), std::move(attachment), std::move(chatId), false);
    }
    if (status < 200 || status > 299)
        throw ApiFailure(kDownloadFailed);
    body->append(reply->readAll()); // whatever arrived after the last notice
    if (!attachment || !attachment->encryption)
        co_return std::move(*body);

    const AttachmentEncryption &encryption = *attachment->encryption;
    auto opened = co_await e2ee().decryptFile(chatId, encryption.keyVersion, encryption.fileId, encryption.nonce,
                                              encryption.mac, std::move(*body), requestOperation());
    co_await owner.checkpoint(); // opened on a worker
    if (!opened)
        throw ApiFailure(kOpenFailed);
    attachmentCache().put(url, *opened);
    co_return QByteArray(*opened);
}

} // namespace kestalunid
