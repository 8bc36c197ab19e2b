#include "video_note_camera.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace kestalunid::media {

namespace {

// The medium size of the camera's pictures.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// How long a recording may take to close its file before it is given up on.
constexpr int kStopTimeoutMs = 8000;

void ensureGstreamer()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

// The monitor's devices of one class, in its order (a monitor of a speaker is no microphone).
QList<GstDevice *> devicesOf(const char *deviceClass)
{
    QList<GstDevice *> found;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *item = devices; item; item = item->next) {
        auto *device = GST_DEVICE(item->data);
        GstStructure *properties = gst_device_get_properties(device);
        const gchar *kind = properties ? gst_structure_get_string(properties, "device.class") : nullptr;
        const bool monitorOfOutput = kind && std::strcmp(kind, "monitor") == 0;
        if (properties)
            gst_structure_free(properties);
        if (!monitorOfOutput)
            found.append(GST_DEVICE(gst_object_ref(device)));
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}

void release(QList<GstDevice *> &devices)
{
    for (GstDevice *device : devices)
        gst_object_unref(device);
    devices.clear();
}

GstElement *parseSource(const QString &launch, QString *error)
{
    GError *failure = nullptr;
    GstElement *bin = gst_parse_bin_from_description(launch.toUtf8().constData(), TRUE, &failure);
    if (failure) {
        *error = QString::fromUtf8(failure->message);
        g_error_free(failure);
        if (bin)
            gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

// A picture of the camera copied into a Qt frame.
QVideoFrame toVideoFrame(GstSample *sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return QVideoFrame();
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return QVideoFrame();
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? height : (height + 1) / 2;
            const int bytes = plane == 0 ? width : (width + 1) / 2;
            const auto *from = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
            const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
            uchar *to = frame.bits(plane);
            const int toStride = frame.bytesPerLine(plane);
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + row * toStride, from + row * fromStride, size_t(std::min(bytes, toStride)));
        }
        frame.unmap();
    }
    gst_video_frame_unmap(&source);
    return frame;
}

GstFlowReturn previewSample(GstAppSink *sink, gpointer userData)
{
    auto *camera = static_cast<VideoNoteCamera *>(userData);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    const QVideoFrame frame = toVideoFrame(sample);
    gst_sample_unref(sample);
    if (frame.isValid())
        camera->framePulled(frame);
    return GST_FLOW_OK;
}

// The first picture has entered the recording: the take's clock starts.
// The file begins when the pipeline started (its first picture is from then); on a busy
// machine that picture may arrive here a while later, and that while is already recorded.
GstPadProbeReturn firstRecordedFrame(GstPad *pad, GstPadProbeInfo *, gpointer userData)
{
    auto *camera = static_cast<VideoNoteCamera *>(userData);
    qint64 recordedMs = 0;
    if (GstElement *element = gst_pad_get_parent_element(pad)) {
        const GstClockTime now = gst_element_get_current_running_time(element);
        if (GST_CLOCK_TIME_IS_VALID(now))
            recordedMs = qint64(now / GST_MSECOND);
        gst_object_unref(element);
    }
    QMetaObject::invokeMethod(camera, [camera, recordedMs] { camera->recordedFrameArrived(recordedMs); }, Qt::QueuedConnection);
    return GST_PAD_PROBE_REMOVE;
}

// The muxer has written the file's index and handed on the end: the file is complete once
// the pipeline stops (which waits for the file's writer to finish this event).
GstPadProbeReturn fileEnded(GstPad *, GstPadProbeInfo *info, gpointer userData)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS)
        return GST_PAD_PROBE_OK;
    static_cast<VideoNoteCamera *>(userData)->busEndOfStream();
    return GST_PAD_PROBE_REMOVE;
}

// Ends the sound track at the take's end: the mixer hands its sound on a little behind the
// clock, so its end is sent once a block of it reaches the moment the picture ended.
GstPadProbeReturn soundBlock(GstPad *pad, GstPadProbeInfo *info, gpointer userData)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
    if (!static_cast<VideoNoteCamera *>(userData)->soundBlockPassesTheEnd(qint64(GST_BUFFER_PTS(buffer) + duration)))
        return GST_PAD_PROBE_OK;
    gst_pad_send_event(pad, gst_event_new_eos()); // this thread holds the pad's stream: no wait
    return GST_PAD_PROBE_REMOVE;
}

// Ends one branch of the pipeline at the given element's input, without waiting for a source.
void endBranchAt(GstElement *pipeline, const char *name)
{
    GstElement *element = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (!element)
        return;
    if (GstPad *pad = gst_element_get_static_pad(element, "sink")) {
        gst_pad_send_event(pad, gst_event_new_eos());
        gst_object_unref(pad);
    }
    gst_object_unref(element);
}

GstBusSyncReply busMessage(GstBus *, GstMessage *message, gpointer userData)
{
    auto *camera = static_cast<VideoNoteCamera *>(userData);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const bool denied = error
            && ((error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)
                || (debug && std::strstr(debug, "Permission denied")));
        const QString description = error ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        g_free(debug);
        camera->busFailure(denied ? QStringLiteral("CameraAccessDenied") : QStringLiteral("camera"), description);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        camera->busEndOfStream();
    }
    return GST_BUS_PASS;
}

} // namespace

QList<CameraDevice> VideoNoteCamera::availableCameras(const std::optional<QStringList> &sources)
{
    QList<CameraDevice> cameras;
    if (sources) {
        for (const QString &launch : *sources)
            cameras.append(CameraDevice{QStringLiteral("Камера %1").arg(cameras.size() + 1), true, launch, -1});
        return cameras;
    }
    ensureGstreamer();
    QList<GstDevice *> devices = devicesOf("Video/Source");
    for (GstDevice *device : std::as_const(devices)) {
        gchar *name = gst_device_get_display_name(device);
        cameras.append(CameraDevice{QString::fromUtf8(name), true, QString(), int(cameras.size())});
        g_free(name);
    }
    release(devices);
    return cameras;
}

bool VideoNoteCamera::canRecord(QString *missing)
{
    ensureGstreamer();
    for (const char *name : {"openh264enc", "h264parse", "voaacenc", "aacparse", "mp4mux", "appsink", "videoconvert",
                             "videoscale", "videorate", "audioconvert", "audioresample", "audiomixer", "audiotestsrc", "filesink",
                             "tee"}) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory) {
            if (missing)
                *missing = QString::fromLatin1(name);
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

VideoNoteCamera::VideoNoteCamera(CameraDevice camera, QObject *parent) : QObject(parent), m_camera(std::move(camera))
{
    ensureGstreamer();
    m_stopWatch.setSingleShot(true);
    m_stopWatch.setInterval(kStopTimeoutMs);
    connect(&m_stopWatch, &QTimer::timeout, this, &VideoNoteCamera::finishFile);
}

VideoNoteCamera::~VideoNoteCamera()
{
    m_stopWatch.stop();
    stopPipeline();
    if (m_recording && !m_path.isEmpty())
        QFile::remove(m_path);
}

void VideoNoteCamera::setVideoSink(QVideoSink *sink)
{
    m_sink = sink;
}

void VideoNoteCamera::initialize()
{
    startPreview();
}

void VideoNoteCamera::startPreview()
{
    CameraFailure failure;
    if (!startPipeline(false, &failure))
        Q_EMIT failed(failure.code, failure.description);
}

bool VideoNoteCamera::startPipeline(bool record, CameraFailure *failure)
{
    stopPipeline();
    QString error;
    GstElement *camera = nullptr;
    if (!m_camera.launch.isEmpty()) {
        camera = parseSource(m_camera.launch, &error);
    } else {
        QList<GstDevice *> devices = devicesOf("Video/Source");
        if (m_camera.deviceIndex >= 0 && m_camera.deviceIndex < devices.size())
            camera = gst_device_create_element(devices.at(m_camera.deviceIndex), nullptr);
        release(devices);
        if (!camera)
            error = QStringLiteral("Камера не найдена");
    }
    if (!camera) {
        *failure = CameraFailure{QStringLiteral("camera"), error};
        return false;
    }

    QString description = QStringLiteral(
                              "videoconvert name=vin ! videoscale ! videorate ! video/x-raw,format=I420,width=%1,height=%2,"
                              "framerate=30/1,pixel-aspect-ratio=1/1 ! tee name=t "
                              "t. ! queue leaky=downstream max-size-buffers=2 ! appsink name=preview sync=false drop=true "
                              "max-buffers=1")
                              .arg(kWidth)
                              .arg(kHeight);
    // The encoded streams wait for each other in the muxer behind unbounded queues (they are
    // small): a microphone that hands its sound on late must not make the recording drop pictures.
    GstElement *microphone = nullptr;
    if (record) {
        m_path = QDir(QDir::tempPath()).filePath(QStringLiteral("kestalunid-video-note-")
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4"));
        QString escaped = m_path;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        description += QStringLiteral(
                           " t. ! queue name=recording leaky=downstream max-size-buffers=0 max-size-bytes=0 "
                           "max-size-time=2000000000 ! identity name=recorded ! openh264enc complexity=0 bitrate=1000000 ! "
                           "h264parse ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! "
                           "mp4mux name=mux faststart=true ! filesink name=file location=\"%1\"")
                           .arg(escaped);
        QList<GstDevice *> microphones = devicesOf("Audio/Source");
        if (!microphones.isEmpty())
            microphone = gst_device_create_element(microphones.first(), nullptr);
        release(microphones);
        // The sound track runs on the clock from the take's start to its end, the microphone mixed
        // into silence: a microphone hands its first sound on a little late (a test source whole
        // seconds late), and a sound track shorter than the picture left players stuck before
        // the end of the note.
        if (microphone)
            description += QStringLiteral(
                " audiomixer name=amix ! audio/x-raw,rate=48000,channels=1 ! queue name=sound ! voaacenc bitrate=64000 ! "
                "aacparse ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! mux. "
                "audiotestsrc is-live=true wave=silence ! audio/x-raw,rate=48000,channels=1 ! amix. "
                "audioconvert name=ain ! audioresample ! audio/x-raw,rate=48000,channels=1 ! queue ! amix.");
    }

    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    if (parseError) {
        const QString text = QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        gst_object_unref(camera);
        if (microphone)
            gst_object_unref(microphone);
        *failure = CameraFailure{record ? QStringLiteral("recorder") : QStringLiteral("camera"), text};
        return false;
    }
    gst_bin_add(GST_BIN(pipeline), camera);
    GstElement *videoIn = gst_bin_get_by_name(GST_BIN(pipeline), "vin");
    bool linked = gst_element_link(camera, videoIn);
    gst_object_unref(videoIn);
    if (microphone) {
        gst_bin_add(GST_BIN(pipeline), microphone);
        GstElement *audioIn = gst_bin_get_by_name(GST_BIN(pipeline), "ain");
        linked = linked && gst_element_link(microphone, audioIn);
        gst_object_unref(audioIn);
    }
    if (record) {
        GstElement *recorded = gst_bin_get_by_name(GST_BIN(pipeline), "recorded");
        GstPad *pad = gst_element_get_static_pad(recorded, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, firstRecordedFrame, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(recorded);
        if (GstElement *sound = gst_bin_get_by_name(GST_BIN(pipeline), "sound")) {
            GstPad *soundPad = gst_element_get_static_pad(sound, "sink");
            gst_pad_add_probe(soundPad, GST_PAD_PROBE_TYPE_BUFFER, soundBlock, this, nullptr);
            gst_object_unref(soundPad);
            gst_object_unref(sound);
        }
        GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
        GstPad *filePad = gst_element_get_static_pad(file, "sink");
        gst_pad_add_probe(filePad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, fileEnded, this, nullptr);
        gst_object_unref(filePad);
        gst_object_unref(file);
    }
    GstElement *preview = gst_bin_get_by_name(GST_BIN(pipeline), "preview");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = previewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(preview), &callbacks, this, nullptr);
    gst_object_unref(preview);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, busMessage, this, nullptr);
    gst_object_unref(bus);
    // The system clock times every picture and sample: a microphone's own clock (PulseAudio's)
    // stands still until its first samples arrive and then jumps, which left a hole of most
    // of a second in the picture and made the file longer than the time held.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    m_pipeline = pipeline;
    if (!linked || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stopPipeline();
        *failure = CameraFailure{QStringLiteral("camera"), QStringLiteral("камера не отвечает")};
        return false;
    }
    return true;
}

void VideoNoteCamera::stopPipeline()
{
    if (!m_pipeline)
        return;
    GstElement *pipeline = m_pipeline;
    m_pipeline = nullptr;
    // Stopping joins the streaming threads: no callback runs after this.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

bool VideoNoteCamera::startRecording(CameraFailure *failure)
{
    if (m_recording || !m_initialized) {
        *failure = CameraFailure{QStringLiteral("recorder"), QStringLiteral("камера не готова")};
        return false;
    }
    QString missing;
    if (!canRecord(&missing)) {
        *failure = CameraFailure{QStringLiteral("recorder"), QStringLiteral("нет модуля записи ") + missing};
        return false;
    }
    m_soundEndsAtNs = -1;
    m_soundEnded = false;
    if (!startPipeline(true, failure)) {
        QFile::remove(m_path);
        m_path.clear();
        startPreview();
        return false;
    }
    m_recording = true;
    m_stopping = false;
    return true;
}

qint64 VideoNoteCamera::recordedMs() const
{
    if (!m_recording || !m_pipeline)
        return -1;
    const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
    return GST_CLOCK_TIME_IS_VALID(now) ? qint64(now / GST_MSECOND) : -1;
}

void VideoNoteCamera::stopRecording()
{
    if (!m_recording || m_stopping)
        return;
    m_stopping = true;
    if (!m_pipeline) {
        QMetaObject::invokeMethod(this, &VideoNoteCamera::finishFile, Qt::QueuedConnection);
        return;
    }
    // Only the recording's branches end, at their inputs: sending the end to the sources waited
    // for the microphone's next block of sound (up to seconds), while the camera went on filling
    // the file. The camera keeps showing meanwhile.
    m_stopWatch.start();
    endBranchAt(m_pipeline, "recording");
    const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
    m_soundEnded = false;
    m_soundEndsAtNs = GST_CLOCK_TIME_IS_VALID(now) ? qint64(now) : 0;
    // a microphone that has gone quiet does not hold the file back
    QTimer::singleShot(1000, this, [this] {
        if (m_recording && m_stopping)
            endSound();
    });
}

bool VideoNoteCamera::soundBlockPassesTheEnd(qint64 endNs)
{
    const qint64 endsAt = m_soundEndsAtNs.load();
    return endsAt >= 0 && endNs >= endsAt && !m_soundEnded.exchange(true);
}

void VideoNoteCamera::endSound()
{
    if (m_pipeline && !m_soundEnded.exchange(true))
        endBranchAt(m_pipeline, "sound");
}

void VideoNoteCamera::finishFile()
{
    if (!m_recording || !m_stopping)
        return;
    m_stopWatch.stop();
    stopPipeline();
    const QString path = m_path;
    m_path.clear();
    m_recording = false;
    m_stopping = false;
    if (m_initialized)
        startPreview();
    Q_EMIT recordingStopped(path);
}

void VideoNoteCamera::framePulled(const QVideoFrame &frame)
{
    QMetaObject::invokeMethod(this, [this, frame] {
        if (!m_pipeline)
            return;
        if (m_sink)
            m_sink->setVideoFrame(frame);
        if (!m_initialized) {
            m_previewSize = frame.size();
            m_initialized = true;
            Q_EMIT initializedChanged();
        }
    }, Qt::QueuedConnection);
}

void VideoNoteCamera::busFailure(const QString &code, const QString &description)
{
    QMetaObject::invokeMethod(this, [this, code, description] {
        if (!m_pipeline)
            return;
        if (m_recording) {
            // the file is closed as far as it goes; the recorder hears of the failure too
            m_stopping = true;
            const bool wasInitialized = m_initialized;
            m_initialized = false;
            finishFile();
            if (wasInitialized)
                Q_EMIT initializedChanged();
        } else {
            stopPipeline();
            if (m_initialized) {
                m_initialized = false;
                Q_EMIT initializedChanged();
            }
        }
        Q_EMIT failed(code, description);
    }, Qt::QueuedConnection);
}

void VideoNoteCamera::recordedFrameArrived(qint64 recordedMs)
{
    if (m_recording && !m_stopping && m_pipeline)
        Q_EMIT recordingStarted(recordedMs);
}

void VideoNoteCamera::busEndOfStream()
{
    QMetaObject::invokeMethod(this, &VideoNoteCamera::finishFile, Qt::QueuedConnection);
}

} // namespace kestalunid::media
