#pragma once

// The scanning end of QR device login: a camera whose frames are searched for QR codes off
// the UI thread, and the gate that turns each capture into at most one accepted login
// payload at a time. Captures can also be fed directly (`detected`), so the gate works and
// is testable without a camera.

#include "device_login_payload.h"

#include <QFutureWatcher>
#include <QMediaCaptureSession>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVideoFrame>
#include <memory>

class QCamera;
class QVideoSink;

namespace kestalunid::onboarding {

class DeviceLoginScanner : public QObject {
    Q_OBJECT
    // Set from the accepted payload until `resume`: further captures are dropped.
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)
    // The text under the camera frame; the page also puts failures of its requests here.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable NOTIFY cameraChanged)
    Q_PROPERTY(bool cameraActive READ cameraActive NOTIFY cameraChanged)
    // Why the camera cannot be used (none found, or it failed); empty while it can.
    Q_PROPERTY(QString cameraProblem READ cameraProblem NOTIFY cameraChanged)
    // The live view (a QtMultimedia VideoOutput); its frames are the ones searched.
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
public:
    // Looks for the system's default camera unless `useCamera` is false.
    explicit DeviceLoginScanner(QObject *parent = nullptr) : DeviceLoginScanner(true, parent) {}
    DeviceLoginScanner(bool useCamera, QObject *parent);
    ~DeviceLoginScanner() override;

    bool processing() const { return m_processing; }
    QString error() const { return m_error; }
    void setError(const QString &error);
    bool cameraAvailable() const { return m_camera != nullptr && m_cameraProblem.isEmpty(); }
    bool cameraActive() const;
    QString cameraProblem() const { return m_cameraProblem; }
    QObject *videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject *output);

    // One capture: the raw texts of the codes found in one frame (an empty text for a code
    // without one). Only the first code counts. A login payload stops the camera, sets
    // `processing` and is announced by `payloadAccepted`; anything else sets `error` and
    // scanning goes on.
    Q_INVOKABLE void detected(const QStringList &capture);
    // Back to scanning: the camera runs again and captures are examined again.
    Q_INVOKABLE void resume();
    Q_INVOKABLE void startCamera();
    Q_INVOKABLE void stopCamera();

    // Searches one frame for QR codes off the UI thread; frames that come while one search
    // runs, or while a payload is being processed, are skipped.
    void searchFrame(const QVideoFrame &frame);

Q_SIGNALS:
    void processingChanged();
    void errorChanged();
    void cameraChanged();
    void videoOutputChanged();
    void payloadAccepted(const QString &id, const QString &secret);

private:
    void setProcessing(bool processing);
    void onSearchFinished();

    bool m_processing = false;
    QString m_error;
    QString m_cameraProblem;
    QCamera *m_camera = nullptr; // child of this object
    // Made only with a camera (an idle media pipeline is not free).
    std::unique_ptr<QMediaCaptureSession> m_session;
    QPointer<QObject> m_videoOutput;
    QPointer<QVideoSink> m_sink;
    QFutureWatcher<QStringList> m_search;
};

} // namespace kestalunid::onboarding
