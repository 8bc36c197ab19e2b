#include "gst_call_media.h"

#include "base/api/api_failure.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstring>
#include <functional>

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

namespace kestalunid {

namespace {

constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
const char *kAudioCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";
const char *kVideoCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";

void ensureGstreamer()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

qint64 monotonicMs()
{
    return g_get_monotonic_time() / 1000;
}

[[noreturn]] void failMedia(const QString &text)
{
    throw ApiFailure(text);
}

GstElement *parseBin(const QString &description)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        if (bin)
            gst_object_unref(bin);
        failMedia(QStringLiteral("Не удалось подготовить звук и видео: ") + text);
    }
    return bin;
}

// A STUN or TURN entry as webrtcbin wants it: "stun://host:port", "turn://user:pass@host:port".
QString gstServerUrl(const QString &url, const QString &username, const QString &credential)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return QString();
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    rest = rest.section(QLatin1Char('?'), 0, 0);
    if (scheme == QLatin1String("stun"))
        return QStringLiteral("stun://") + rest;
    if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns"))
        return scheme + QStringLiteral("://") + QString::fromUtf8(QUrl::toPercentEncoding(username)) + QLatin1Char(':')
               + QString::fromUtf8(QUrl::toPercentEncoding(credential)) + QLatin1Char('@') + rest;
    return QString();
}

QStringList urlsOf(const Json &server)
{
    QStringList urls;
    const auto it = server.find("urls");
    if (it == server.end())
        return urls;
    if (it->is_string())
        urls.append(fromStd(it->get<std::string>()));
    else if (it->is_array())
        for (const Json &url : *it)
            if (url.is_string())
                urls.append(fromStd(url.get<std::string>()));
    return urls;
}

QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A promise of webrtcbin answered on a streaming thread, read into a future for the UI thread.
struct PromiseData {
    QPromise<QString> promise;
    std::function<QString(const GstStructure *)> read;
};

void promiseChanged(GstPromise *promise, gpointer userData)
{
    auto *data = static_cast<PromiseData *>(userData);
    try {
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
            failMedia(QStringLiteral("Соединение закрыто."));
        const GstStructure *reply = gst_promise_get_reply(promise);
        if (reply && gst_structure_has_field(reply, "error")) {
            GError *error = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
            const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("ошибка");
            if (error)
                g_error_free(error);
            failMedia(text);
        }
        data->promise.addResult(data->read ? data->read(reply) : QString());
    } catch (...) {
        data->promise.setException(std::current_exception());
    }
    data->promise.finish();
}

void deletePromiseData(gpointer userData)
{
    delete static_cast<PromiseData *>(userData);
}

GstPromise *newPromise(std::function<QString(const GstStructure *)> read, QFuture<QString> *future)
{
    auto *data = new PromiseData;
    data->read = std::move(read);
    data->promise.start();
    *future = data->promise.future();
    return gst_promise_new_with_change_func(promiseChanged, data, deletePromiseData);
}

QString readDescription(const GstStructure *reply, const char *field)
{
    GstWebRTCSessionDescription *description = nullptr;
    if (!reply || !gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) || !description)
        failMedia(QStringLiteral("Не удалось подготовить описание соединения."));
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdp;
}

QCoro::Task<QString> awaitText(QFuture<QString> future)
{
    const QString text = co_await future;
    co_return QString(text);
}

QCoro::Task<void> awaitDone(QFuture<QString> future)
{
    co_await future;
}

// A session description read from its text; one without any media section is refused.
GstWebRTCSessionDescription *describe(const QString &type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray bytes = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(bytes.constData()), guint(bytes.size()), message) != GST_SDP_OK
        || gst_sdp_message_medias_len(message) == 0 || !sdp.startsWith(QLatin1String("v=0"))) {
        gst_sdp_message_free(message);
        failMedia(QStringLiteral("Неверное описание соединения."));
    }
    const GstWebRTCSDPType sdpType = type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    return gst_webrtc_session_description_new(sdpType, message);
}

} // namespace

// What the streaming threads of one peer reach. Every callback holds a reference of its own
// (released when GStreamer drops the callback), so the context outlives the last callback
// whatever order the elements go in. Once the peer closes, callbacks neither build new
// branches nor post to the peer, which may be gone by then; the media outlives its peers.
struct GstPeerContext {
    GstCallPeer *peer;
    GstCallMedia *media;
    QString user;
    std::shared_ptr<PeerMediaCounters> counters;
    GstElement *bin;
    std::mutex lock;
    bool closing = false;

    // Runs `work` unless the peer has closed; the peer cannot close meanwhile.
    template <typename Work>
    bool whileOpen(Work work)
    {
        std::lock_guard guard(lock);
        if (closing)
            return false;
        work();
        return true;
    }
    void close()
    {
        std::lock_guard guard(lock);
        closing = true;
    }
};

namespace {

using ContextRef = std::shared_ptr<GstPeerContext>;

gpointer holdContext(const ContextRef &context)
{
    return new ContextRef(context);
}

void releaseContext(gpointer userData)
{
    delete static_cast<ContextRef *>(userData);
}

void releaseContextClosure(gpointer userData, GClosure *)
{
    releaseContext(userData);
}

GstPeerContext *contextOf(gpointer userData)
{
    return static_cast<ContextRef *>(userData)->get();
}

GstFlowReturn audioSample(GstAppSink *sink, gpointer userData)
{
    GstPeerContext *context = contextOf(userData);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    int peak = 0;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const gint16 *>(map.data);
        for (gsize i = 0; i < map.size / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    context->counters->audioPeak.store(std::min(peak, 32767));
    context->counters->audioBuffers.fetch_add(1);
    context->counters->lastInboundMs.store(monotonicMs());
    return GST_FLOW_OK;
}

// A decoded I420 picture copied into a Qt frame.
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

GstFlowReturn videoSample(GstAppSink *sink, gpointer userData)
{
    GstPeerContext *context = contextOf(userData);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    context->counters->videoBuffers.fetch_add(1);
    context->counters->lastInboundMs.store(monotonicMs());
    if (context->media->wantsFrames(context->user))
        context->media->deliverFrame(context->user, toVideoFrame(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn previewSample(GstAppSink *sink, gpointer userData)
{
    auto *media = static_cast<GstCallMedia *>(userData);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    media->countLocalFrame();
    if (media->wantsFrames(QString()))
        media->deliverFrame(QString(), toVideoFrame(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void setSampleCallback(GstElement *appsink, GstFlowReturn (*callback)(GstAppSink *, gpointer), gpointer userData,
                       GDestroyNotify release = nullptr)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = callback;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, userData, release);
}

// A decoded stream of the remote side: audio is measured (and played), video is counted and
// drawn.
void decodedPadAdded(GstElement *, GstPad *pad, gpointer userData)
{
    GstPeerContext *context = contextOf(userData);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const QString name = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
    gst_caps_unref(caps);
    const ContextRef shared = *static_cast<ContextRef *>(userData);
    QString description;
    const bool audio = name.startsWith(QLatin1String("audio/"));
    if (audio) {
        description = QStringLiteral("queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                                     "tee name=split ! queue ! appsink name=out sync=false");
        if (context->media->settings().playAudio)
            description += QStringLiteral(" split. ! queue ! autoaudiosink");
    } else if (name.startsWith(QLatin1String("video/"))) {
        description = QStringLiteral("queue ! videoconvert ! video/x-raw,format=I420 ! appsink name=out sync=false");
    } else {
        return;
    }
    // A closing peer takes no new branch (it would be raised again while the bin goes down).
    context->whileOpen([&] {
        GError *error = nullptr;
        GstElement *branch = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (error) {
            g_error_free(error);
            if (branch)
                gst_object_unref(branch);
            return;
        }
        GstElement *out = gst_bin_get_by_name(GST_BIN(branch), "out");
        setSampleCallback(out, audio ? audioSample : videoSample, holdContext(shared), releaseContext);
        gst_object_unref(out);
        gst_bin_add(GST_BIN(context->bin), branch);
        gst_element_sync_state_with_parent(branch);
        GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        QMetaObject::invokeMethod(context->peer, [peer = context->peer] { peer->announceStream(); }, Qt::QueuedConnection);
    });
}

void remotePadAdded(GstElement *, GstPad *pad, gpointer userData)
{
    GstPeerContext *context = contextOf(userData);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    const ContextRef shared = *static_cast<ContextRef *>(userData);
    context->whileOpen([&] {
        GstElement *decoder = gst_element_factory_make("decodebin", nullptr);
        g_signal_connect_data(decoder, "pad-added", G_CALLBACK(decodedPadAdded), holdContext(shared), releaseContextClosure,
                              GConnectFlags(0));
        gst_bin_add(GST_BIN(context->bin), decoder);
        gst_element_sync_state_with_parent(decoder);
        GstPad *sinkPad = gst_element_get_static_pad(decoder, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    });
}

void localCandidate(GstElement *, guint mlineIndex, gchar *candidate, gpointer userData)
{
    GstPeerContext *context = contextOf(userData);
    const QString text = QString::fromUtf8(candidate);
    context->whileOpen([&] {
        QMetaObject::invokeMethod(context->peer, [peer = context->peer, mlineIndex, text] {
            peer->announceCandidate(int(mlineIndex), text);
        }, Qt::QueuedConnection);
    });
}

// Blackens the camera's pictures while the camera is switched off; the track goes on.
GstPadProbeReturn blackWhenOff(GstPad *pad, GstPadProbeInfo *info, gpointer userData)
{
    const auto *off = static_cast<std::shared_ptr<std::atomic<bool>> *>(userData);
    if (!(*off)->load())
        return GST_PAD_PROBE_OK;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    const bool known = caps && gst_video_info_from_caps(&video, caps);
    if (caps)
        gst_caps_unref(caps);
    if (!known)
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE)) {
        for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
            const int rows = plane == 0 ? GST_VIDEO_INFO_HEIGHT(&video) : (GST_VIDEO_INFO_HEIGHT(&video) + 1) / 2;
            std::memset(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane), plane == 0 ? 16 : 128,
                        size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane)) * size_t(rows));
        }
        gst_video_frame_unmap(&frame);
    }
    return GST_PAD_PROBE_OK;
}

void deleteOffFlag(gpointer userData)
{
    delete static_cast<std::shared_ptr<std::atomic<bool>> *>(userData);
}

// Links a sending branch: tee → (peer bin's ghost pad) → queue → webrtcbin, with the codec the
// other side is offered.
GstPad *linkSender(GstElement *tee, GstElement *bin, GstElement *webrtc, const char *name, const char *codecCaps)
{
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    g_object_set(queue, "leaky", 2, "max-size-buffers", 30u, "max-size-time", guint64(0), "max-size-bytes", 0u, nullptr);
    gst_bin_add(GST_BIN(bin), queue);
    GstPad *webrtcPad = gst_element_request_pad_simple(webrtc, "sink_%u");
    GstPad *queueSrc = gst_element_get_static_pad(queue, "src");
    gst_pad_link(queueSrc, webrtcPad);
    gst_object_unref(queueSrc);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstCaps *caps = gst_caps_from_string(codecCaps);
        g_object_set(transceiver, "codec-preferences", caps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
        gst_caps_unref(caps);
        gst_object_unref(transceiver);
    }
    gst_object_unref(webrtcPad);
    GstPad *queueSink = gst_element_get_static_pad(queue, "sink");
    GstPad *ghost = gst_ghost_pad_new(name, queueSink);
    gst_object_unref(queueSink);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(bin, ghost);
    GstPad *teePad = gst_element_request_pad_simple(tee, "src_%u");
    return teePad;
}

void addReceiver(GstElement *webrtc, const char *codecCaps)
{
    GstCaps *caps = gst_caps_from_string(codecCaps);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);
}

} // namespace

// ---- One peer connection ------------------------------------------------------------------

GstCallPeer::GstCallPeer(GstCallMedia *media, const QString &userId, const QList<Json> &iceServers, bool video, QObject *parent)
    : CallPeer(parent), m_media(media), m_user(userId), m_counters(std::make_shared<PeerMediaCounters>())
{
    m_bin = gst_bin_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc)
        failMedia(QStringLiteral("Звонки недоступны: нет компонента webrtcbin."));
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    bool stunSet = false;
    for (const Json &server : iceServers) {
        const QString username = textOf(server, "username");
        const QString credential = textOf(server, "credential");
        for (const QString &url : urlsOf(server)) {
            const QString gstUrl = gstServerUrl(url, username, credential);
            if (gstUrl.startsWith(QLatin1String("stun://"))) {
                if (!stunSet)
                    g_object_set(m_webrtc, "stun-server", gstUrl.toUtf8().constData(), nullptr);
                stunSet = true;
            } else if (!gstUrl.isEmpty()) {
                gboolean added = FALSE;
                g_signal_emit_by_name(m_webrtc, "add-turn-server", gstUrl.toUtf8().constData(), &added);
            }
        }
    }
    gst_bin_add(GST_BIN(m_bin), m_webrtc);

    GstPad *audioGhost = nullptr;
    GstPad *videoGhost = nullptr;
    if (media->audioTee()) {
        m_audioTeePad = linkSender(media->audioTee(), m_bin, m_webrtc, "audio", kAudioCaps);
    } else {
        addReceiver(m_webrtc, kAudioCaps);
    }
    if (video) {
        if (media->videoTee())
            m_videoTeePad = linkSender(media->videoTee(), m_bin, m_webrtc, "video", kVideoCaps);
        else
            addReceiver(m_webrtc, kVideoCaps);
    }

    m_context = std::make_shared<GstPeerContext>();
    m_context->peer = this;
    m_context->media = media;
    m_context->user = userId;
    m_context->counters = m_counters;
    m_context->bin = m_bin;
    m_handlers.append(g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(remotePadAdded), holdContext(m_context),
                                            releaseContextClosure, GConnectFlags(0)));
    m_handlers.append(g_signal_connect_data(m_webrtc, "on-ice-candidate", G_CALLBACK(localCandidate), holdContext(m_context),
                                            releaseContextClosure, GConnectFlags(0)));

    gst_bin_add(GST_BIN(media->pipeline()), m_bin);
    gst_element_sync_state_with_parent(m_bin);
    if (m_audioTeePad) {
        audioGhost = gst_element_get_static_pad(m_bin, "audio");
        gst_pad_link(m_audioTeePad, audioGhost);
        gst_object_unref(audioGhost);
    }
    if (m_videoTeePad) {
        videoGhost = gst_element_get_static_pad(m_bin, "video");
        gst_pad_link(m_videoTeePad, videoGhost);
        gst_object_unref(videoGhost);
    }
    m_watch.setInterval(500);
    connect(&m_watch, &QTimer::timeout, this, &GstCallPeer::checkInbound);
    m_watch.start();
}

GstCallPeer::~GstCallPeer()
{
    close();
}

void GstCallPeer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_watch.stop();
    // From here on no callback builds branches or posts to this peer.
    m_context->close();
    for (GstPad **teePad : {&m_audioTeePad, &m_videoTeePad}) {
        if (!*teePad)
            continue;
        GstElement *tee = gst_pad_get_parent_element(*teePad);
        GstPad *peerPad = gst_pad_get_peer(*teePad);
        if (peerPad) {
            gst_pad_unlink(*teePad, peerPad);
            gst_object_unref(peerPad);
        }
        if (tee) {
            gst_element_release_request_pad(tee, *teePad);
            gst_object_unref(tee);
        }
        gst_object_unref(*teePad);
        *teePad = nullptr;
    }
    // Locked, the pipeline cannot raise the bin again between going down and its removal.
    gst_element_set_locked_state(m_bin, TRUE);
    gst_element_set_state(m_bin, GST_STATE_NULL);
    for (const unsigned long handler : std::as_const(m_handlers))
        g_signal_handler_disconnect(m_webrtc, handler);
    m_handlers.clear();
    if (GstObject *parent = gst_object_get_parent(GST_OBJECT(m_bin))) {
        gst_bin_remove(GST_BIN(parent), m_bin); // drops the last reference
        gst_object_unref(parent);
    } else {
        gst_object_unref(m_bin);
    }
    m_bin = nullptr;
    m_webrtc = nullptr;
    if (m_media)
        m_media->forgetPeer(m_user, this);
}

QCoro::Task<QString> GstCallPeer::createOffer()
{
    if (m_closed)
        failMedia(QStringLiteral("Соединение закрыто."));
    QFuture<QString> future;
    GstPromise *promise = newPromise([](const GstStructure *reply) { return readDescription(reply, "offer"); }, &future);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise); // webrtcbin holds its own until it replies
    return awaitText(future);
}

QCoro::Task<QString> GstCallPeer::createAnswer()
{
    if (m_closed)
        failMedia(QStringLiteral("Соединение закрыто."));
    QFuture<QString> future;
    GstPromise *promise = newPromise([](const GstStructure *reply) { return readDescription(reply, "answer"); }, &future);
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
    gst_promise_unref(promise);
    return awaitText(future);
}

QCoro::Task<void> GstCallPeer::setLocalDescription(QString type, QString sdp)
{
    if (m_closed)
        failMedia(QStringLiteral("Соединение закрыто."));
    GstWebRTCSessionDescription *description = describe(type, sdp);
    QFuture<QString> future;
    GstPromise *promise = newPromise({}, &future);
    g_signal_emit_by_name(m_webrtc, "set-local-description", description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    return awaitDone(future);
}

QCoro::Task<void> GstCallPeer::setRemoteDescription(QString type, QString sdp)
{
    if (m_closed)
        failMedia(QStringLiteral("Соединение закрыто."));
    GstWebRTCSessionDescription *description = describe(type, sdp);
    QFuture<QString> future;
    GstPromise *promise = newPromise({}, &future);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    return awaitDone(future);
}

QCoro::Task<void> GstCallPeer::addIceCandidate(IceCandidate candidate)
{
    if (m_closed)
        failMedia(QStringLiteral("Соединение закрыто."));
    QString text = candidate.candidate;
    if (!text.startsWith(QLatin1String("candidate:")) && !text.startsWith(QLatin1String("a=candidate:")))
        failMedia(QStringLiteral("Неверный кандидат ICE."));
    // With one bundled transport every candidate belongs to the first section.
    const guint index = guint(candidate.sdpMLineIndex.value_or(0));
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", index, text.toUtf8().constData());
    return awaitDone(QtFuture::makeReadyFuture(QString()));
}

void GstCallPeer::announceStream()
{
    if (m_closed || m_streamAnnounced)
        return;
    m_streamAnnounced = true;
    Q_EMIT remoteStream();
}

void GstCallPeer::announceCandidate(int mlineIndex, const QString &candidate)
{
    if (m_closed || candidate.isEmpty())
        return;
    IceCandidate ice;
    ice.candidate = candidate;
    ice.sdpMLineIndex = mlineIndex;
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_webrtc, "local-description", &local, nullptr);
    if (local) {
        if (guint(mlineIndex) < gst_sdp_message_medias_len(local->sdp))
            if (const gchar *mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(local->sdp, guint(mlineIndex)), "mid"))
                ice.sdpMid = QString::fromUtf8(mid);
        gst_webrtc_session_description_free(local);
    }
    Q_EMIT iceCandidate(ice);
}

void GstCallPeer::checkInbound()
{
    if (m_closed || m_lostReported || !m_media)
        return;
    const qint64 last = m_counters->lastInboundMs.load();
    if (last < 0 || monotonicMs() - last < m_media->settings().lostAfterMs)
        return;
    m_lostReported = true;
    Q_EMIT lost();
}

// ---- The capture pipeline -------------------------------------------------------------------

GstCallMedia::GstCallMedia(GstCallMediaSettings settings, QObject *parent)
    : CallMedia(parent), m_settings(std::move(settings)), m_cameraOff(std::make_shared<std::atomic<bool>>(false))
{
    ensureGstreamer();
}

GstCallMedia::~GstCallMedia()
{
    teardown();
}

bool GstCallMedia::available(QString *missing)
{
    ensureGstreamer();
    for (const char *name : {"webrtcbin", "nicesrc", "dtlssrtpenc", "opusenc", "opusdec", "rtpopuspay", "vp8enc", "vp8dec",
                             "rtpvp8pay", "decodebin", "appsink", "videoconvert", "audioconvert"}) {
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

GstElement *GstCallMedia::makeSource(const QString &description, const char *deviceClass)
{
    if (!description.isEmpty())
        return parseBin(description);
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    GstElement *source = nullptr;
    for (GList *item = devices; item && !source; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        // A monitor of a speaker is not a microphone.
        GstStructure *properties = gst_device_get_properties(device);
        const gchar *kind = properties ? gst_structure_get_string(properties, "device.class") : nullptr;
        const bool monitorOfOutput = kind && std::strcmp(kind, "monitor") == 0;
        if (properties)
            gst_structure_free(properties);
        if (!monitorOfOutput)
            source = gst_device_create_element(device, nullptr);
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return source;
}

QCoro::Task<CaptureResult> GstCallMedia::capture(bool video)
{
    teardown();
    m_videoCall = video;
    m_cameraOff->store(false);
    m_pipeline = gst_pipeline_new(nullptr);
    CaptureResult result;
    try {
        if (GstElement *microphone = makeSource(m_settings.audioSource, "Audio/Source")) {
            GstElement *chain = parseBin(QStringLiteral("audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2 ! "
                                                        "volume name=mute ! opusenc bitrate=48000 ! rtpopuspay pt=%1")
                                             .arg(kOpusPayload));
            m_volume = gst_bin_get_by_name(GST_BIN(chain), "mute");
            m_audioTee = gst_element_factory_make("tee", nullptr);
            g_object_set(m_audioTee, "allow-not-linked", TRUE, nullptr);
            gst_bin_add_many(GST_BIN(m_pipeline), microphone, chain, m_audioTee, nullptr);
            if (!gst_element_link_many(microphone, chain, m_audioTee, nullptr))
                failMedia(QStringLiteral("Не удалось включить микрофон."));
            result.audio = true;
        }
        GstElement *camera = video ? makeSource(m_settings.videoSource, "Video/Source") : nullptr;
        if (camera) {
            GstElement *chain = parseBin(
                QStringLiteral("videoconvert ! videoscale ! videorate ! video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1,"
                               "pixel-aspect-ratio=1/1 ! identity name=camera ! tee name=raw ! queue leaky=downstream "
                               "max-size-buffers=2 ! vp8enc deadline=1 cpu-used=8 threads=2 keyframe-max-dist=60 "
                               "end-usage=cbr target-bitrate=800000 ! rtpvp8pay pt=%4 picture-id-mode=15-bit "
                               "raw. ! queue leaky=downstream max-size-buffers=2 ! appsink name=preview sync=false "
                               "drop=true max-buffers=1")
                    .arg(m_settings.width)
                    .arg(m_settings.height)
                    .arg(m_settings.framerate)
                    .arg(kVp8Payload));
            GstElement *identity = gst_bin_get_by_name(GST_BIN(chain), "camera");
            GstPad *pad = gst_element_get_static_pad(identity, "src");
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, blackWhenOff, new std::shared_ptr<std::atomic<bool>>(m_cameraOff),
                              deleteOffFlag);
            gst_object_unref(pad);
            gst_object_unref(identity);
            GstElement *preview = gst_bin_get_by_name(GST_BIN(chain), "preview");
            setSampleCallback(preview, previewSample, this);
            gst_object_unref(preview);
            m_videoTee = gst_element_factory_make("tee", nullptr);
            g_object_set(m_videoTee, "allow-not-linked", TRUE, nullptr);
            gst_bin_add_many(GST_BIN(m_pipeline), camera, chain, m_videoTee, nullptr);
            if (!gst_element_link_many(camera, chain, m_videoTee, nullptr))
                failMedia(QStringLiteral("Не удалось включить камеру."));
            result.video = true;
        }
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            failMedia(QStringLiteral("Не удалось включить микрофон."));
    } catch (...) {
        teardown();
        throw;
    }
    co_return result;
}

CallPeer *GstCallMedia::createPeer(const QString &userId, const QList<Json> &iceServers, QObject *parent)
{
    if (!m_pipeline)
        failMedia(QStringLiteral("Звук и видео ещё не готовы."));
    auto *peer = new GstCallPeer(this, userId, iceServers, m_videoCall, parent);
    m_peers.insert(userId, peer);
    return peer;
}

void GstCallMedia::forgetPeer(const QString &userId, GstCallPeer *peer)
{
    if (m_peers.value(userId) == peer)
        m_peers.remove(userId);
}

std::shared_ptr<PeerMediaCounters> GstCallMedia::counters(const QString &userId) const
{
    const QPointer<GstCallPeer> peer = m_peers.value(userId);
    return peer ? peer->counters() : nullptr;
}

void GstCallMedia::setAudioEnabled(bool enabled)
{
    if (m_volume)
        g_object_set(m_volume, "mute", enabled ? FALSE : TRUE, nullptr);
}

void GstCallMedia::setVideoEnabled(bool enabled)
{
    m_cameraOff->store(!enabled);
}

void GstCallMedia::stop()
{
    teardown();
}

void GstCallMedia::teardown()
{
    const auto peers = m_peers;
    for (const QPointer<GstCallPeer> &peer : peers)
        if (peer)
            peer->close();
    m_peers.clear();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_volume)
        gst_object_unref(m_volume);
    m_pipeline = nullptr;
    m_volume = nullptr;
    m_audioTee = nullptr;
    m_videoTee = nullptr;
}

void GstCallMedia::setVideoSink(const QString &userId, QVideoSink *sink)
{
    if (sink)
        m_sinks.insert(userId, sink);
    else
        m_sinks.remove(userId);
    std::lock_guard lock(m_sinkMutex);
    if (sink)
        m_sinkUsers.insert(userId);
    else
        m_sinkUsers.remove(userId);
}

bool GstCallMedia::wantsFrames(const QString &userId) const
{
    std::lock_guard lock(m_sinkMutex);
    return m_sinkUsers.contains(userId);
}

void GstCallMedia::deliverFrame(const QString &userId, const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    QMetaObject::invokeMethod(this, [this, userId, frame] {
        if (const QPointer<QVideoSink> sink = m_sinks.value(userId))
            sink->setVideoFrame(frame);
    }, Qt::QueuedConnection);
}

} // namespace kestalunid
