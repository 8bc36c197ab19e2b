/*
 * Runs sign-in, profile and attachment work as coroutines and reports each outcome to scripts
 * through a PendingOperation. A method of Operations converts its script arguments, creates a task
 * and passes it to startPendingOperation, which returns the pending object at once. deliver awaits
 * the task, turns an exception into a message and queues the outcome; the pending object then
 * emits its signals and deletes itself. The tasks keep a reference to the client state, which must
 * therefore outlive them.
 */
#include "operations.h"

#include "base/api/api_failure.h"
#include "core/app_state.h"
#include "base/async/off_thread.h"
#include "core/attachments/local_media.h"
#include "onboarding/device_login/qr_login_claim.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

namespace kestalunid::frame {

namespace {

QString localPathOf(const QVariant &source)
{
    if (source.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = source.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const QString text = source.toString();
    if (text.startsWith(QLatin1String("file:"))) {
        const QUrl url(text);
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    return text.contains(QLatin1String("://")) ? QString() : text;
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
    QByteArray bytes = file.readAll();
    // readAll returns the bytes it got before an error, so without this check a partly read file
    // would pass as a whole one.
    if (file.error() != QFileDevice::NoError)
        throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
    return bytes;
}

// Runs the operation and hands its outcome to the pending object, if that still exists. The
// hand-over is queued: an operation that ends at once still reaches handlers connected right
// after the call, and one whose owner is gone by then reaches nobody.
QCoro::Task<void> deliver(QPointer<PendingOperation> pending, QCoro::Task<QVariant> task)
{
    QVariant result;
    QString failure;
    bool failed = false;
    try {
        result = co_await std::move(task);
    } catch (...) {
        failed = true;
        // current_exception is set only inside the handler, so the message has to be made here.
        // Catching everything matters because startPendingOperation drops the task of deliver, and
        // nobody would receive an exception from it.
        failure = errorText(std::current_exception());
    }
    // The owner may have been destroyed during the wait, taking the pending object with it; the
    // QPointer is then null.
    if (!pending)
        co_return;
    QMetaObject::invokeMethod(
        pending.data(),
        [pending, result, failure, failed] {
            if (!pending)
                return;
            if (failed)
                pending->deliverFailure(failure);
            else
                pending->deliverResult(result);
        },
        Qt::QueuedConnection);
}

QCoro::Task<QVariant> signInCodeTask(AppState &state, QString email)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    const Json answer = co_await state.request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body);
    co_return scriptFromJson(answer);
}

QCoro::Task<QVariant> verifyTask(AppState &state, QString email, QString code)
{
    const bool isNewUser = co_await state.verify(email, code);
    co_return QVariant(isNewUser);
}

QCoro::Task<QVariant> saveProfileTask(AppState &state, QString displayName, QString username, QString bio,
                                      std::optional<QString> avatarUrl, bool avatarChanged)
{
    co_await state.saveProfile(displayName, username, bio, avatarUrl, avatarChanged);
    co_return QVariant();
}

QCoro::Task<QVariant> uploadTask(AppState &state, QVariant source, QString mimeType, QString fileName)
{
    QByteArray bytes;
    // Bytes handed over directly are uploaded as they are, without touching the disk.
    if (source.metaType() == QMetaType::fromType<QByteArray>()) {
        bytes = source.toByteArray();
    } else {
        const QString path = localPathOf(source);
        if (path.isEmpty())
            throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
        // Reading happens on another thread so that a large file does not hold up the calling one.
        // The path is captured by copy, so the worker shares no variable with this coroutine.
        QFuture<QByteArray> reading = runOffThread([path] { return readWholeFile(path); });
        bytes = co_await takeOffThreadResult(reading);
    }
    const MessageAttachment attachment = co_await state.uploadAttachment(bytes, mimeType, fileName);
    co_return scriptFromJson(attachment.toJson());
}

QCoro::Task<QVariant> qrLoginTask(AppState &state, Json answer)
{
    co_await state.completeQrLogin(answer);
    co_return QVariant();
}

QCoro::Task<QVariant> qrStartTask(AppState &state)
{
    Json device = Json::object();
    device["name"] = onboarding::deviceLoginName().toStdString();
    device["platform"] = onboarding::devicePlatform().toStdString();
    Json body = Json::object();
    body["device"] = device;
    const Json answer = co_await state.request(QStringLiteral("POST"), QStringLiteral("/auth/qr/start"), body);
    co_return scriptFromJson(answer);
}

// Builds the body shared by the inspect and approve requests, so both name a login in the same
// way.
Json loginIds(const QString &id, const QString &secret)
{
    Json body = Json::object();
    body["id"] = id.toStdString();
    body["secret"] = secret.toStdString();
    return body;
}

QCoro::Task<QVariant> qrInspectTask(AppState &state, QString id, QString secret)
{
    const Json body = loginIds(id, secret);
    const Json answer = co_await state.request(QStringLiteral("POST"), QStringLiteral("/auth/qr/inspect"), body);
    co_return scriptFromJson(answer);
}

QCoro::Task<QVariant> qrApproveTask(AppState &state, QString id, QString secret)
{
    const Json body = loginIds(id, secret);
    co_await state.request(QStringLiteral("POST"), QStringLiteral("/auth/qr/approve"), body);
    co_return QVariant();
}

QCoro::Task<QVariant> logoutTask(AppState &state)
{
    co_await state.logout();
    co_return QVariant();
}

QCoro::Task<QVariant> qrClaimTask(AppState &state, QString id, QString secret)
{
    const bool signedIn = co_await onboarding::claimQrLogin(state, id, secret);
    co_return QVariant(signedIn);
}

QCoro::Task<QVariant> attachmentBytesTask(AppState &state, QString supportDir, Json attachmentJson, QString chatId)
{
    const MessageAttachment attachment = MessageAttachment::fromJson(attachmentJson);
    // Pictures chosen in the settings live in the program's own folder.
    const QString url = attachment.url;
    // The program's own folder is tried first, and only a url not found there is downloaded.
    QFuture<std::optional<QByteArray>> reading
        = runOffThread([supportDir, url] { return media::readStoredAttachment(supportDir, url); });
    const std::optional<QByteArray> stored = co_await takeOffThreadResult(reading);
    // Tests whether a stored file was found, not whether it has content, so an empty one is
    // returned too and causes no download.
    if (stored)
        co_return QVariant(*stored);
    const QByteArray bytes = co_await state.downloadAttachmentBytes(attachment.url, attachment, chatId);
    co_return QVariant(bytes);
}

} // namespace

// Unwraps a script value so that later checks see the real type of its content. Values of other
// types pass through unchanged.
QVariant plainScriptValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

Json jsonFromScript(const QVariant &value)
{
    const QVariant plain = plainScriptValue(value);
    // Undefined and null from a script both become JSON null.
    if (!plain.isValid() || plain.isNull())
        return nullptr;
    // QJsonDocument holds only an array or an object at its top level, so the value travels inside
    // an array of one: the text a becomes ["a"], and element 0 is taken out again after parsing.
    // This lets plain texts, numbers and truth values through.
    QJsonArray wrapper;
    wrapper.append(QJsonValue::fromVariant(plain));
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    const std::optional<Json> parsed = parseJson(text);
    // The parentheses matter: braces could make an array holding the element instead of a copy of
    // it. Text that fails to parse gives null.
    return parsed && parsed->is_array() && !parsed->empty() ? Json((*parsed)[0]) : Json(nullptr);
}

QVariant scriptFromJson(const Json &value)
{
    // JSON null becomes an invalid QVariant, which a script sees as undefined.
    if (value.is_null())
        return QVariant();
    Json wrapper = Json::array();
    wrapper.push_back(value);
    const QJsonDocument document = QJsonDocument::fromJson(dumpJson(wrapper));
    // Undoes the wrapping. If the text did not parse, the array is empty and at(0) yields an
    // undefined value, so the result is an invalid QVariant.
    return document.array().at(0).toVariant();
}

PendingOperation::PendingOperation(QObject *owner)
    : QObject(owner)
{
    // Lives as long as its owner allows, never as long as a script happens to hold it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

void PendingOperation::deliverResult(const QVariant &result)
{
    // Only the first outcome counts; a later one of either kind is ignored.
    if (!m_running)
        return;
    // Cleared before the signals, so a handler already finds the operation ended. succeeded comes
    // before finished, and deletion waits for the event loop because handlers may still be using
    // the object.
    m_running = false;
    Q_EMIT succeeded(result);
    Q_EMIT finished();
    deleteLater();
}

void PendingOperation::deliverFailure(const QString &message)
{
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT failed(message);
    Q_EMIT finished();
    deleteLater();
}

Operations::Operations(AppState &state, QString supportDir, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_supportDir(std::move(supportDir))
{
}

// The owner becomes the parent of the pending object, so destroying it silences the report but
// does not stop the task. Callers can connect handlers after this returns, even when the task has
// already ended, because delivery is queued.
PendingOperation *startPendingOperation(QObject *owner, QCoro::Task<QVariant> task)
{
    auto *pending = new PendingOperation(owner);
    deliver(QPointer<PendingOperation>(pending), std::move(task));
    return pending;
}

QObject *Operations::requestSignInCode(QObject *owner, const QString &email)
{
    return startPendingOperation(owner, signInCodeTask(m_state, email));
}

QObject *Operations::verify(QObject *owner, const QString &email, const QString &code)
{
    return startPendingOperation(owner, verifyTask(m_state, email, code));
}

QObject *Operations::saveProfile(QObject *owner, const QString &displayName, const QString &username,
                                 const QString &bio, const QVariant &avatarUrl, bool avatarChanged)
{
    const QVariant plain = plainScriptValue(avatarUrl);
    // Keeps "no picture" apart from an empty text: null or undefined leaves the optional empty,
    // while "" is passed on as a value.
    std::optional<QString> url;
    if (plain.isValid() && !plain.isNull())
        url = plain.toString();
    return startPendingOperation(owner, saveProfileTask(m_state, displayName, username, bio, url, avatarChanged));
}

QObject *Operations::uploadAttachment(QObject *owner, const QVariant &source, const QString &mimeType,
                                      const QString &fileName)
{
    // Unwrapped before the task starts because uploadTask and localPathOf choose their path by the
    // type of the variant.
    return startPendingOperation(owner, uploadTask(m_state, plainScriptValue(source), mimeType, fileName));
}

QObject *Operations::completeQrLogin(QObject *owner, const QVariant &answer)
{
    // Converted to JSON here, so the coroutine holds no script value while it waits.
    return startPendingOperation(owner, qrLoginTask(m_state, jsonFromScript(answer)));
}

QObject *Operations::startQrLogin(QObject *owner)
{
    return startPendingOperation(owner, qrStartTask(m_state));
}

QObject *Operations::inspectQrLogin(QObject *owner, const QString &id, const QString &secret)
{
    return startPendingOperation(owner, qrInspectTask(m_state, id, secret));
}

QObject *Operations::approveQrLogin(QObject *owner, const QString &id, const QString &secret)
{
    return startPendingOperation(owner, qrApproveTask(m_state, id, secret));
}

QObject *Operations::logout(QObject *owner)
{
    return startPendingOperation(owner, logoutTask(m_state));
}

QObject *Operations::claimQrLogin(QObject *owner, const QString &id, const QString &secret)
{
    return startPendingOperation(owner, qrClaimTask(m_state, id, secret));
}

QObject *Operations::downloadAttachmentBytes(QObject *owner, const QVariant &attachment, const QString &chatId)
{
    // The folder is copied into the task, so the worker thread does not read this object's member.
    return startPendingOperation(owner, attachmentBytesTask(m_state, m_supportDir, jsonFromScript(attachment), chatId));
}

} // namespace kestalunid::frame
