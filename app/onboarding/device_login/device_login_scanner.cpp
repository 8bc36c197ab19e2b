/*
 * Looks for a login code in the camera's picture and announces the first acceptable one. Frames go
 * from the video sink to searchFrame, which decodes them on a worker; onSearchFinished brings the
 * texts back and detected() checks them. An accepted code sets the processing flag and stops the
 * camera, and nothing more is searched or accepted until resume(). Without a camera the object
 * still works, but has no capture session and holds a message saying why.
 */
#include "device_login_scanner.h"

#include "base/async/off_thread.h"
#include "qr_code_reader.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoSink>

namespace kestalunid::onboarding {

namespace {

// In pixels; a 1920x1080 frame is searched as 1280x720, while narrower frames keep their size.
constexpr int kSearchWidth = 1280;

QString noCameraMessage()
{
    return QStringLiteral("Камера не найдена. Подключите камеру, чтобы отсканировать QR-код с другого устройства.");
}

} // namespace

DeviceLoginScanner::DeviceLoginScanner(bool useCamera, QObject *parent) : QObject(parent)
{
    connect(&m_search, &QFutureWatcher<QStringList>::finished, this, &DeviceLoginScanner::onSearchFinished);
    // A default-constructed device is null, so a caller that wants no camera and a machine that
    // has none take the same path.
    const QCameraDevice device = useCamera ? QMediaDevices::defaultVideoInput() : QCameraDevice();
    if (device.isNull()) {
        m_cameraProblem = noCameraMessage();
        return;
    }
    m_camera = new QCamera(device, this);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera);
    connect(m_camera, &QCamera::activeChanged, this, &DeviceLoginScanner::cameraChanged);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &) {
        // A non-empty problem also keeps startCamera from starting the camera.
        m_cameraProblem = QStringLiteral("Не удалось включить камеру. Проверьте, что она подключена и не занята другой программой.");
        Q_EMIT cameraChanged();
    });
}

DeviceLoginScanner::~DeviceLoginScanner()
{
    // A running search finishes on its worker; its result is not wanted any more.
    m_search.disconnect(this);
    if (m_camera)
        m_camera->stop();
}

void DeviceLoginScanner::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

bool DeviceLoginScanner::cameraActive() const
{
    return m_camera && m_camera->isActive();
}

void DeviceLoginScanner::setVideoOutput(QObject *output)
{
    if (output == m_videoOutput)
        return;
    // The old sink is let go first; otherwise its frames would still reach searchFrame beside
    // those of the new one.
    if (m_sink)
        m_sink->disconnect(this);
    m_videoOutput = output;
    if (m_session) {
        m_session->setVideoOutput(output);
        m_sink = m_session->videoSink();
    }
    if (m_sink)
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &DeviceLoginScanner::searchFrame);
    Q_EMIT videoOutputChanged();
}

void DeviceLoginScanner::detected(const QStringList &capture)
{
    // A search begun before a code was accepted can still finish afterwards; the flag drops its
    // result, so the code is not announced twice.
    if (m_processing || capture.isEmpty() || capture.first().isEmpty())
        return;
    const std::optional<DeviceLoginPayload> payload = parseDeviceLoginPayload(capture.first());
    if (!payload) {
        setError(foreignCodeMessage());
        return;
    }
    // Raised before the camera stops and the signal fires, so a handler that calls resume()
    // directly has the last word and scanning continues.
    setProcessing(true);
    stopCamera();
    Q_EMIT payloadAccepted(payload->id, payload->secret);
}

void DeviceLoginScanner::resume()
{
    setProcessing(false);
    startCamera();
}

void DeviceLoginScanner::startCamera()
{
    if (m_camera && m_cameraProblem.isEmpty())
        m_camera->start();
}

void DeviceLoginScanner::stopCamera()
{
    if (m_camera)
        m_camera->stop();
}

void DeviceLoginScanner::searchFrame(const QVideoFrame &frame)
{
    // One search runs at a time and frames arriving meanwhile are dropped, not queued, so a slow
    // search cannot build up a backlog of old pictures.
    if (m_processing || m_search.isRunning() || !frame.isValid())
        return;
    // The frame is shared, not copied; its pixels are read on the worker.
    m_search.setFuture(runOffThread([frame]() mutable {
        QImage image = frame.toImage();
        // A code held up to the camera fills a good part of the frame: a smaller copy finds it
        // as well and costs a fraction of the time of a full-resolution frame.
        if (image.width() > kSearchWidth)
            image = image.scaledToWidth(kSearchWidth, Qt::SmoothTransformation);
        return readQrCodes(image);
    }));
}

void DeviceLoginScanner::onSearchFinished()
{
    const QFuture<QStringList> future = m_search.future();
    // A search that was cancelled or failed may leave no result, and result() must not be asked
    // for one that does not exist.
    if (future.resultCount() == 0)
        return;
    QStringList texts;
    try {
        texts = future.result();
    } catch (...) {
        return; // an unreadable frame is like one without a code
    }
    // A frame without a code changes nothing, so an error already shown stays.
    if (!texts.isEmpty())
        detected(texts);
}

void DeviceLoginScanner::setProcessing(bool processing)
{
    if (processing == m_processing)
        return;
    m_processing = processing;
    Q_EMIT processingChanged();
}

} // namespace kestalunid::onboarding
