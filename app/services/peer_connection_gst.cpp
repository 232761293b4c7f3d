#include "services/peer_connection.h"

// The layer over GStreamer's webrtcbin. One pipeline per peer connection;
// a local track is a capture pipeline of its own, run once from
// getUserMedia on; each connection it is sent on gets a line bin (an
// appsrc the capture feeds, a valve, the encoder and the payloader) on a
// webrtcbin sink pad, and a replaced track gets a new line bin on the same
// pad; offers that ask to receive nothing are send-only; the other party's
// media leave webrtcbin into decodebin and end in an appsink that feeds the
// layer's audio output (audio; see AudioOutput) or gives QImages (video).
// GStreamer calls back on its own threads: every result and event is
// posted to the UI loop before anything of the service sees it.

#include "platform/host_frames.h"
#include "services/call_audio_devices.h"
#include "services/call_audio_devices_gst.h"
#include "services/call_ice.h"
#include "services/screen_capture_source.h"
#include "services/video_frame_image.h"
#include "utils/completion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

namespace velmina {

namespace {

void ensureGstreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Runs `work` on the UI loop (the application's thread) unless `context`
// has gone.
void postToUi(QObject *context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QString mediaKindOfCaps(GstCaps *caps)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return {};
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const QString name = QString::fromUtf8(gst_structure_get_name(s));
    if (name.startsWith(QLatin1String("audio")))
        return QStringLiteral("audio");
    if (name.startsWith(QLatin1String("video")))
        return QStringLiteral("video");
    if (const char *media = gst_structure_get_string(s, "media"))
        return QString::fromUtf8(media);
    return {};
}

// The payload type the other party's SDP gives a codec, so that an answer
// keeps the offer's numbering.
std::optional<int> payloadTypeOf(const QString &sdp, const QString &codec)
{
    const QRegularExpression rtpmap(QStringLiteral("a=rtpmap:(\\d+) %1/").arg(codec),
                                    QRegularExpression::CaseInsensitiveOption);
    const auto match = rtpmap.match(sdp);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// The media id ("a=mid:") of each media line of an SDP text, in order.
QStringList midsOf(const QString &sdp)
{
    QStringList mids;
    int line = -1;
    for (const QString &row : sdp.split(QLatin1Char('\n'))) {
        const QString trimmed = row.trimmed();
        if (trimmed.startsWith(QLatin1String("m="))) {
            ++line;
            mids << QString();
        } else if (line >= 0 && trimmed.startsWith(QLatin1String("a=mid:"))) {
            mids[line] = trimmed.mid(6);
        }
    }
    return mids;
}

// The media id of the line of `kind` whose formats hold `payload`; empty
// when none does.
QString midOfPayload(const QString &sdp, const QString &kind, int payload)
{
    bool inLine = false;
    for (const QString &row : sdp.split(QLatin1Char('\n'))) {
        const QString trimmed = row.trimmed();
        if (trimmed.startsWith(QLatin1String("m="))) {
            const QStringList parts = trimmed.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            inLine = parts.size() > 3 && parts[0] == kind && parts.mid(3).contains(QString::number(payload));
        } else if (inLine && trimmed.startsWith(QLatin1String("a=mid:"))) {
            return trimmed.mid(6);
        }
    }
    return {};
}

// The echo canceller matches what the microphone took with what the
// output played by their running times, and the two are pipelines of their
// own: both run on the system clock from one base, so that their running
// times are the same time.
void shareCallTime(GstElement *pipeline)
{
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    gst_element_set_start_time(pipeline, GST_CLOCK_TIME_NONE);
    gst_element_set_base_time(pipeline, 0);
}

// Where a layer plays what its connections receive: one pipeline that mixes
// every received voice (an appsrc each, fed from its connection's own
// pipeline) over a live silence, so that a quiet or stalled voice never
// holds the others up, passes the mix by the echo probe the layer's
// microphone listens to and ends in the output device. Nothing of it calls
// back into the app: its level is read, never reported.
class AudioOutput {
public:
    // Plays on the device named `chosen` when a provider offers it, else on
    // `sink` (the layer's default).
    AudioOutput(const QString &sink, const QString &chosen)
    {
        static std::atomic<int> outputs{0};
        if (hasElement("webrtcechoprobe"))
            m_probeName = QStringLiteral("velmina-echo-%1").arg(outputs.fetch_add(1));
        GstElement *device = makeCallAudioDeviceElement(false, chosen);
        m_chosenMissing = namesChosenAudioDevice(chosen) && !device;
        start(sink, device);
    }
    ~AudioOutput()
    {
        if (!m_pipeline)
            return;
        // Joins the output's threads: no buffer reaches onPlayed after it.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        if (m_mixer)
            gst_object_unref(m_mixer);
        gst_object_unref(m_pipeline);
    }
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // Whether the output device took the pipeline: without one nothing is
    // heard.
    bool playing() const { return m_playing; }
    // A device was chosen and no provider offers it: the default plays.
    bool chosenMissing() const { return m_chosenMissing; }

    // The raw form every input and the probe take.
    static constexpr const char *kMixCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

    static bool hasElement(const char *name)
    {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (factory)
            gst_object_unref(factory);
        return factory != nullptr;
    }

    // The name of the echo probe for one capture's echo canceller; empty
    // when there is none or another capture of the layer holds it (a probe
    // serves one canceller).
    QString takeEchoProbe()
    {
        if (m_probeName.isEmpty() || !m_pipeline || m_probeTaken.exchange(true))
            return {};
        return m_probeName;
    }
    void giveBackEchoProbe() { m_probeTaken = false; }

    // A new voice of the mix: its appsrc (a reference the caller gives back
    // through removeInput), or null when the output does not play.
    GstElement *addInput()
    {
        const std::lock_guard lock(m_lock);
        if (!m_playing)
            return nullptr;
        GstElement *src = gst_element_factory_make("appsrc", nullptr);
        GstElement *queue = gst_element_factory_make("queue", nullptr);
        if (!src || !queue) {
            if (src)
                gst_object_unref(src);
            if (queue)
                gst_object_unref(queue);
            return nullptr;
        }
        GstCaps *caps = gst_caps_from_string(kMixCaps);
        // At most a second waits; an output that stalls drops the oldest.
        g_object_set(src, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps", caps, "max-bytes",
                     static_cast<guint64>(48000 * 2), nullptr);
        gst_app_src_set_leaky_type(GST_APP_SRC(src), GST_APP_LEAKY_TYPE_DOWNSTREAM);
        gst_caps_unref(caps);
        gst_bin_add_many(GST_BIN(m_pipeline), src, queue, nullptr);
        GstPad *mixPad = gst_element_request_pad_simple(m_mixer, "sink_%u");
        GstPad *queuePad = gst_element_get_static_pad(queue, "src");
        const bool linked = mixPad && gst_element_link(src, queue) && gst_pad_link(queuePad, mixPad) == GST_PAD_LINK_OK;
        gst_object_unref(queuePad);
        if (!linked) {
            if (mixPad) {
                gst_element_release_request_pad(m_mixer, mixPad);
                gst_object_unref(mixPad);
            }
            gst_bin_remove_many(GST_BIN(m_pipeline), src, queue, nullptr);
            return nullptr;
        }
        gst_object_unref(mixPad);
        gst_element_sync_state_with_parent(queue);
        gst_element_sync_state_with_parent(src);
        return GST_ELEMENT(gst_object_ref(src));
    }
    void removeInput(GstElement *src)
    {
        const std::lock_guard lock(m_lock);
        GstPad *srcPad = gst_element_get_static_pad(src, "src");
        GstPad *queuePad = gst_pad_get_peer(srcPad);
        gst_object_unref(srcPad);
        GstElement *queue = queuePad ? gst_pad_get_parent_element(queuePad) : nullptr;
        if (queuePad)
            gst_object_unref(queuePad);
        GstPad *mixPad = nullptr;
        if (queue) {
            GstPad *out = gst_element_get_static_pad(queue, "src");
            mixPad = gst_pad_get_peer(out);
            gst_object_unref(out);
        }
        gst_element_set_state(src, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), src);
        if (queue) {
            gst_element_set_state(queue, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline), queue);
            gst_object_unref(queue);
        }
        if (mixPad) {
            gst_element_release_request_pad(m_mixer, mixPad);
            gst_object_unref(mixPad);
        }
        gst_object_unref(src);
    }

    // How loud the output plays now: the peak of its newest buffers.
    double peak() const { return m_peak.load(); }

private:
    // `device`: the chosen device's element (floating), which takes the
    // sink's place.
    void start(const QString &sink, GstElement *device)
    {
        // The echo canceller takes the probe's sound at its own rate: both
        // run at 48 kHz. The mix starts at its first buffer's time: from the
        // clock's zero it first made up every second since boot in silence,
        // spinning the cores, before any voice was played. A queue before the mixer on every way in: the
        // mixer's own latency needs room upstream, or it cannot set one and
        // mixes nothing on time.
        const QString description =
            QStringLiteral("audiotestsrc wave=silence is-live=true ! %1 ! queue ! audiomixer name=mix latency=40000000 start-time-selection=first "
                           "! audioconvert ! audioresample ! %1 %2 ! audioconvert ! audioresample "
                           "! capsfilter name=played caps=audio/x-raw,format=S16LE%3")
                .arg(kMixCaps, m_probeName.isEmpty() ? QString() : QStringLiteral("! webrtcechoprobe name=%1").arg(m_probeName),
                     device ? QString() : QStringLiteral(" ! ") + sink);
        GError *error = nullptr;
        m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        g_clear_error(&error);
        if (!m_pipeline) {
            if (device)
                gst_object_unref(gst_object_ref_sink(device));
            return;
        }
        m_mixer = gst_bin_get_by_name(GST_BIN(m_pipeline), "mix");
        shareCallTime(m_pipeline);
        bool linked = true;
        if (GstElement *played = gst_bin_get_by_name(GST_BIN(m_pipeline), "played")) {
            GstPad *pad = gst_element_get_static_pad(played, "src");
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &AudioOutput::onPlayed, this, nullptr);
            gst_object_unref(pad);
            if (device) {
                gst_bin_add(GST_BIN(m_pipeline), device);
                linked = gst_element_link(played, device);
            }
            gst_object_unref(played);
        }
        // Without a device the call goes on unheard; the probe still
        // stands for the echo canceller.
        m_playing = linked && m_mixer && gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
        if (!m_playing)
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }

    static GstPadProbeReturn onPlayed(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *output = static_cast<AudioOutput *>(data);
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            int loudest = 0;
            const auto *samples = reinterpret_cast<const qint16 *>(map.data);
            for (gsize i = 0; i < map.size / 2; ++i)
                loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
            gst_buffer_unmap(buffer, &map);
            // Held, falling by 30 % each buffer (10 ms): a voice's short gap
            // is not silence, a second of silence is.
            output->m_peak = std::max(loudest / 32768.0, output->m_peak.load() * 0.7);
        }
        return GST_PAD_PROBE_OK;
    }

    GstElement *m_pipeline = nullptr;
    GstElement *m_mixer = nullptr;
    bool m_playing = false;
    bool m_chosenMissing = false;
    QString m_probeName;
    std::atomic<bool> m_probeTaken{false};
    std::atomic<double> m_peak{0};
    std::mutex m_lock;
};

// A layer's output, made when the first capture or received voice needs
// it and gone with the last one. Shared by the layer and its connections,
// which may outlive it.
class AudioOutputSlot {
public:
    explicit AudioOutputSlot(QString sink)
        : m_sink(std::move(sink))
    {
    }
    // The device the next output plays on; one playing keeps its own, so
    // that no voice of a running call is cut off.
    void choose(QString device)
    {
        const std::lock_guard lock(m_lock);
        m_chosen = std::move(device);
    }
    std::shared_ptr<AudioOutput> acquire()
    {
        const std::lock_guard lock(m_lock);
        if (std::shared_ptr<AudioOutput> output = m_output.lock())
            return output;
        auto output = std::make_shared<AudioOutput>(m_sink, m_chosen);
        m_output = output;
        return output;
    }

private:
    std::mutex m_lock;
    QString m_sink;
    QString m_chosen;
    std::weak_ptr<AudioOutput> m_output;
};

// One received voice's way into the output's mix, for as long as the
// appsink that feeds it lives.
class AudioInput {
public:
    explicit AudioInput(std::shared_ptr<AudioOutput> output)
        : m_output(std::move(output))
        , m_src(m_output->addInput())
    {
    }
    ~AudioInput()
    {
        if (m_src)
            m_output->removeInput(m_src);
    }
    AudioInput(const AudioInput &) = delete;
    AudioInput &operator=(const AudioInput &) = delete;

    // Stamped again by the output's clock, as a capture's copies are.
    void push(GstBuffer *buffer)
    {
        if (!m_src)
            return;
        GstBuffer *copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(m_src), copy);
    }
    const std::shared_ptr<AudioOutput> &output() const { return m_output; }

private:
    std::shared_ptr<AudioOutput> m_output;
    GstElement *m_src;
};

class CaptureFeed;

// What a track's streaming threads write: its last frame and its count of
// buffers. Their callbacks hold this, never the track: a track whose last
// owner lets go while a frame is being taken would otherwise be destroyed
// on that streaming thread, and its capture pipeline freed from inside its
// own sink, whose lock is held there.
struct TrackTaps {
    mutable std::mutex lock;
    QImage frame;
    std::atomic<qint64> buffers{0};
};

class GstTrack final : public MediaTrack {
public:
    GstTrack(QString kind, QString source, bool remote)
        : m_kind(std::move(kind))
        , m_source(std::move(source))
        , m_remote(remote)
    {
    }
    ~GstTrack() override;

    QString kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        applyValve();
    }
    void stop() override;
    // The capture runs once, from getUserMedia on, whatever the number of
    // connections it is sent on.
    // `echo`: the output whose probe the capture's echo canceller hears.
    // `device`: the chosen microphone's element (floating), which the
    // source then only continues; none: the source is the whole capture.
    // `chosenMissing`: one was chosen that is not there.
    void startCapture(const std::shared_ptr<GstTrack> &self, std::shared_ptr<AudioOutput> echo = nullptr,
                      GstElement *device = nullptr, bool chosenMissing = false);
    // The appsrc of a line that sends this track; none gets nothing.
    void addSink(GstElement *appsrc);
    void removeSink(GstElement *appsrc);
    qint64 buffersReceived() const override { return m_taps->buffers.load(); }
    QString mid() const override { return m_mid; }
    double playedPeak() const override
    {
        const std::lock_guard lock(m_lock);
        const std::shared_ptr<AudioOutput> output = m_playedOn.lock();
        return output ? output->peak() : 0;
    }
    bool unheard() const override
    {
        const std::lock_guard lock(m_lock);
        const std::shared_ptr<AudioOutput> output = m_playedOn.lock();
        return output && !output->playing();
    }
    bool chosenDeviceMissing() const override
    {
        const std::lock_guard lock(m_lock);
        if (!m_remote)
            return m_chosenMissing;
        const std::shared_ptr<AudioOutput> output = m_playedOn.lock();
        return output && output->chosenMissing();
    }
    void setPlayedOn(const std::shared_ptr<AudioOutput> &output)
    {
        const std::lock_guard lock(m_lock);
        m_playedOn = output;
    }
    void setMid(QString mid) { m_mid = std::move(mid); }

    const QString &source() const { return m_source; }
    bool remote() const { return m_remote; }
    // One valve per connection the track is sent on (a broadcast sends
    // one track to many): all of them follow the track.
    void addValve(GstElement *valve)
    {
        if (!valve)
            return;
        const std::lock_guard lock(m_lock);
        m_valves.push_back(GST_ELEMENT(gst_object_ref(valve)));
        g_object_set(valve, "drop", !m_enabled || m_stopped, nullptr);
    }
    void removeValve(GstElement *valve)
    {
        const std::lock_guard lock(m_lock);
        const auto found = std::find(m_valves.begin(), m_valves.end(), valve);
        if (found == m_valves.end())
            return;
        gst_object_unref(*found);
        m_valves.erase(found);
    }
    const std::shared_ptr<TrackTaps> &taps() const { return m_taps; }
    QImage frame() const
    {
        const std::lock_guard lock(m_taps->lock);
        return m_taps->frame;
    }

private:
    void applyValve()
    {
        const std::lock_guard lock(m_lock);
        for (GstElement *valve : m_valves)
            g_object_set(valve, "drop", !m_enabled || m_stopped, nullptr);
    }

    QString m_kind;
    QString m_source;
    QString m_mid;
    bool m_remote;
    bool m_enabled = true;
    bool m_stopped = false;
    bool m_chosenMissing = false;
    mutable std::mutex m_lock;
    std::vector<GstElement *> m_valves;
    std::shared_ptr<TrackTaps> m_taps = std::make_shared<TrackTaps>();
    std::weak_ptr<AudioOutput> m_playedOn;
    std::unique_ptr<CaptureFeed> m_feed;
};

// Frames an appsink takes (RGBA) become the track's last frame.
void showFramesOn(GstElement *appsink, const std::shared_ptr<TrackTaps> &taps)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer data) {
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        TrackTaps &t = **static_cast<std::shared_ptr<TrackTaps> *>(data);
        GstCaps *sampleCaps = gst_sample_get_caps(sample);
        const GstStructure *s = sampleCaps ? gst_caps_get_structure(sampleCaps, 0) : nullptr;
        int width = 0, height = 0;
        if (s && gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height)) {
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const int stride = static_cast<int>(map.size / std::max(1, height));
                QImage frame = videoFrameImage(map.data, width, height, stride);
                gst_buffer_unmap(buffer, &map);
                const std::lock_guard lock(t.lock);
                t.frame = std::move(frame);
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<TrackTaps>(taps),
                               [](gpointer data) { delete static_cast<std::shared_ptr<TrackTaps> *>(data); });
}

// What an appsink takes of a received voice goes into the output's mix;
// the output lives as long as the appsink (its callbacks' data).
void playInto(GstElement *appsink, const std::shared_ptr<GstTrack> &track, std::shared_ptr<AudioOutput> output)
{
    track->setPlayedOn(output);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer data) {
        if (GstSample *sample = gst_app_sink_pull_sample(sink)) {
            if (GstBuffer *buffer = gst_sample_get_buffer(sample))
                static_cast<AudioInput *>(data)->push(buffer);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new AudioInput(std::move(output)),
                               [](gpointer data) { delete static_cast<AudioInput *>(data); });
}

// The raw form a capture hands its lines: fixed, so that every line's
// appsrc states it before the first buffer.
QString rawCapsOf(const QString &kind)
{
    return kind == QLatin1String("audio")
               ? QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved")
               : QStringLiteral("video/x-raw,format=I420,width=320,height=240,framerate=24/1,pixel-aspect-ratio=1/1");
}

// The capture pipeline of one own track: the device, converted to the raw
// form above, ends in an appsink whose buffers go to the appsrc of every
// line the track is sent on (a broadcast sends one camera to many
// viewers; a device opens once); a video capture also feeds the preview.
class CaptureFeed {
public:
    // `device` (floating, taken): the device's element before `source`.
    CaptureFeed(const QString &kind, const QString &source, const std::shared_ptr<GstTrack> &track,
                std::shared_ptr<AudioOutput> echo, GstElement *device)
        : m_echo{std::move(echo)}
    {
        const bool video = kind == QLatin1String("video");
        const bool hosted = isHostCapture(source);
        const QString element = hosted ? QStringLiteral("appsrc name=device is-live=true format=time do-timestamp=true")
                                : device ? QStringLiteral("identity name=device-in") + source
                                         : source;
        const QString description =
            video ? QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! %2 ! tee name=own "
                                   "! queue leaky=downstream max-size-buffers=4 ! appsink name=out sync=false "
                                   "own. ! queue leaky=downstream max-size-buffers=2 ! videoconvert "
                                   "! video/x-raw,format=RGBA ! appsink name=preview sync=false max-buffers=2 drop=true")
                        .arg(element, rawCapsOf(kind))
                  : QStringLiteral("%1 ! audioconvert ! audioresample ! %2 ! appsink name=out sync=false")
                        .arg(element, rawCapsOf(kind));
        GError *error = nullptr;
        m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (!m_pipeline || error) {
            const QString message = error ? QString::fromUtf8(error->message) : QString();
            g_clear_error(&error);
            if (m_pipeline)
                gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
            if (device)
                gst_object_unref(gst_object_ref_sink(device));
            throw std::runtime_error(("NotReadableError: the capture does not start: " + message).toStdString());
        }
        if (device) {
            GstElement *entry = gst_bin_get_by_name(GST_BIN(m_pipeline), "device-in");
            gst_bin_add(GST_BIN(m_pipeline), device);
            const bool linked = entry && gst_element_link(device, entry);
            if (entry)
                gst_object_unref(entry);
            if (!linked) {
                stop();
                throw std::runtime_error("NotReadableError: the device does not start");
            }
        }
        if (GstElement *out = gst_bin_get_by_name(GST_BIN(m_pipeline), "out")) {
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &CaptureFeed::onSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
            gst_object_unref(out);
        }
        if (GstElement *preview = gst_bin_get_by_name(GST_BIN(m_pipeline), "preview")) {
            showFramesOn(preview, track->taps());
            gst_object_unref(preview);
        }
        if (m_echo.output)
            shareCallTime(m_pipeline);
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            stop();
            throw std::runtime_error("NotReadableError: the device does not start");
        }
        if (hosted) {
            try {
                startHostFrames(source);
            } catch (...) {
                stop();
                throw;
            }
        }
    }
    ~CaptureFeed() { stop(); }

    // What the app captures itself (host_frames.h): "hostcamera", or
    // "hostscreen" with "window=<handle>" or "area=<x>,<y>,<width>,<height>".
    static bool isHostCapture(const QString &source)
    {
        return source.startsWith(QLatin1String("hostcamera")) || source.startsWith(QLatin1String("hostscreen"));
    }

    void addSink(GstElement *appsrc)
    {
        const std::lock_guard lock(m_lock);
        m_sinks.push_back(GST_ELEMENT(gst_object_ref(appsrc)));
    }
    void removeSink(GstElement *appsrc)
    {
        const std::lock_guard lock(m_lock);
        const auto found = std::find(m_sinks.begin(), m_sinks.end(), appsrc);
        if (found == m_sinks.end())
            return;
        gst_object_unref(*found);
        m_sinks.erase(found);
    }
    void stop()
    {
        // No picture is pushed once the pipeline goes.
        m_frames.reset();
        if (m_pipeline) {
            // Joins the streaming threads: no sample is handed on after it.
            // The echo canceller lets its probe go on the way.
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        m_echo.release();
        const std::lock_guard lock(m_lock);
        for (GstElement *sink : m_sinks)
            gst_object_unref(sink);
        m_sinks.clear();
    }

private:
    static GstFlowReturn onSample(GstAppSink *appsink, gpointer data)
    {
        auto *feed = static_cast<CaptureFeed *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        if (GstBuffer *buffer = gst_sample_get_buffer(sample)) {
            const std::lock_guard lock(feed->m_lock);
            for (GstElement *sink : feed->m_sinks) {
                // Each line stamps its copy by its own clock.
                GstBuffer *copy = gst_buffer_copy(buffer);
                GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
                gst_app_src_push_buffer(GST_APP_SRC(sink), copy);
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // The probe the capture's echo canceller took, given back once the
    // capture has stopped.
    struct EchoHold {
        std::shared_ptr<AudioOutput> output;
        ~EchoHold() { release(); }
        void release()
        {
            if (output)
                output->giveBackEchoProbe();
            output.reset();
        }
    };

    // The pictures go into the pipeline's appsrc as 32-bit BGRx, which is
    // a QImage's RGB32 in memory; the caps follow the picture's size.
    void startHostFrames(const QString &source)
    {
#ifdef _WIN32
        GstElement *device = gst_bin_get_by_name(GST_BIN(m_pipeline), "device");
        if (!device)
            throw std::runtime_error("NotReadableError: the capture does not start");
        const std::shared_ptr<GstElement> held(device, [](GstElement *e) { gst_object_unref(e); });
        FrameSink sink = [held, size = std::make_shared<QSize>()](const QImage &picture) {
            GstAppSrc *into = GST_APP_SRC(held.get());
            const QImage image = picture.format() == QImage::Format_RGB32 ? picture
                                                                          : picture.convertToFormat(QImage::Format_RGB32);
            if (image.size() != *size) {
                *size = image.size();
                GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                                    image.width(), "height", G_TYPE_INT, image.height(), "framerate",
                                                    GST_TYPE_FRACTION, 0, 1, nullptr);
                gst_app_src_set_caps(into, caps);
                gst_caps_unref(caps);
            }
            const gsize bytes = static_cast<gsize>(image.bytesPerLine()) * static_cast<gsize>(image.height());
            GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
            gst_buffer_fill(buffer, 0, image.constBits(), bytes);
            gst_app_src_push_buffer(into, buffer);
        };
        if (source.startsWith(QLatin1String("hostcamera"))) {
            m_frames = openCameraFrames(std::move(sink));
            return;
        }
        static const QRegularExpression window(QStringLiteral("\\bwindow=([0-9]{1,20})\\b"));
        static const QRegularExpression area(QStringLiteral("\\barea=(-?[0-9]+),(-?[0-9]+),([0-9]+),([0-9]+)\\b"));
        const QRegularExpressionMatch w = window.match(source);
        const QRegularExpressionMatch a = area.match(source);
        const QRect rect = a.hasMatch() ? QRect(a.captured(1).toInt(), a.captured(2).toInt(), a.captured(3).toInt(),
                                                a.captured(4).toInt())
                                        : QRect();
        m_frames = openScreenFrames(rect, w.hasMatch() ? w.captured(1).toULongLong() : 0, std::move(sink));
#else
        Q_UNUSED(source);
        throw std::runtime_error("NotFoundError: no such device");
#endif
    }

    EchoHold m_echo;
    GstElement *m_pipeline = nullptr;
    std::mutex m_lock;
    std::vector<GstElement *> m_sinks;
    std::unique_ptr<HostFrames> m_frames;
};

GstTrack::~GstTrack()
{
    m_feed.reset();
    const std::lock_guard lock(m_lock);
    for (GstElement *valve : m_valves)
        gst_object_unref(valve);
}

void GstTrack::stop()
{
    m_stopped = true;
    applyValve();
    if (m_feed)
        m_feed->stop();
}

void GstTrack::startCapture(const std::shared_ptr<GstTrack> &self, std::shared_ptr<AudioOutput> echo,
                            GstElement *device, bool chosenMissing)
{
    m_chosenMissing = chosenMissing;
    if (!m_remote && !m_feed)
        m_feed = std::make_unique<CaptureFeed>(m_kind, m_source, self, std::move(echo), device);
    else if (device)
        gst_object_unref(gst_object_ref_sink(device));
}

void GstTrack::addSink(GstElement *appsrc)
{
    if (m_feed && appsrc)
        m_feed->addSink(appsrc);
}

void GstTrack::removeSink(GstElement *appsrc)
{
    if (m_feed && appsrc)
        m_feed->removeSink(appsrc);
}

class GstStream final : public MediaStream {
public:
    explicit GstStream(QString label)
        : m_label(std::move(label))
    {
    }
    QString label() const override { return m_label; }
    std::vector<MediaTrackPtr> audioTracks() const override { return of(QStringLiteral("audio")); }
    std::vector<MediaTrackPtr> videoTracks() const override { return of(QStringLiteral("video")); }
    void addTrack(MediaTrackPtr track) override
    {
        if (std::find(m_tracks.begin(), m_tracks.end(), track) == m_tracks.end())
            m_tracks.push_back(std::move(track));
    }
    void removeTrack(const MediaTrackPtr &track) override { std::erase(m_tracks, track); }
    void dispose() override { m_tracks.clear(); }

private:
    std::vector<MediaTrackPtr> of(const QString &kind) const
    {
        std::vector<MediaTrackPtr> out;
        for (const MediaTrackPtr &t : m_tracks)
            if (t->kind() == kind)
                out.push_back(t);
        return out;
    }
    QString m_label;
    std::vector<MediaTrackPtr> m_tracks;
};

// One own media line of a connection: webrtcbin's sink pad and the source
// bin of the track sent on it. A replaced track gets a bin of its own on the
// same pad, so the line and its payload type stay (webrtcbin has no
// replaceTrack of its own).
struct SenderLine {
    GstPad *sink = nullptr;
    GstElement *bin = nullptr;
    GstElement *valve = nullptr;
    GstElement *feed = nullptr;
    std::shared_ptr<GstTrack> track;
    QString kind;
    int payloadType = 0;
};

class GstPeerConnection;

class GstSender final : public RtpSender {
public:
    GstSender(std::weak_ptr<GstPeerConnection> connection, std::shared_ptr<SenderLine> line)
        : m_connection(std::move(connection))
        , m_line(std::move(line))
    {
    }
    QCoro::Task<> replaceTrack(MediaTrackPtr track) override;

private:
    std::weak_ptr<GstPeerConnection> m_connection;
    std::shared_ptr<SenderLine> m_line;
};

struct PromiseReply {
    QString error;
    SessionDescription description;
};

class GstPeerConnection final : public PeerConnection, public std::enable_shared_from_this<GstPeerConnection> {
public:
    GstPeerConnection(const Json &configuration, bool loopbackOnly, std::shared_ptr<AudioOutputSlot> output)
        : m_context(new QObject)
        , m_output(std::move(output))
    {
        m_context->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
        m_pipeline = gst_pipeline_new(nullptr);
        m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
        if (!m_pipeline || !m_webrtc) {
            if (m_webrtc)
                gst_object_unref(m_webrtc);
            m_webrtc = nullptr;
            shutDown();
            throw std::runtime_error("webrtcbin is not installed");
        }
        gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
        g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        applyServers(configuration);
        configureAgent(loopbackOnly);
        g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(&GstPeerConnection::onIceCandidateC), this);
        g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(&GstPeerConnection::onPadAddedC), this);
        g_signal_connect(m_webrtc, "notify::ice-connection-state", G_CALLBACK(&GstPeerConnection::onIceStateC), this);
        g_signal_connect(m_webrtc, "notify::connection-state", G_CALLBACK(&GstPeerConnection::onStateC), this);
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            shutDown();
            throw std::runtime_error("the call pipeline does not start");
        }
    }

    ~GstPeerConnection() override { shutDown(); }

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }

    QCoro::Task<SessionDescription> createOffer(Json constraints) override
    {
        // Asked to receive nothing: every own line is offered send-only.
        if (m_webrtc && constraints.is_object() && constraints.value("offerToReceiveAudio", Json()) == Json(false)
            && constraints.value("offerToReceiveVideo", Json()) == Json(false))
            sendOnly();
        auto waiting = promised("create-offer", nullptr, "offer");
        co_return co_await std::move(waiting);
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        auto waiting = promised("create-answer", nullptr, "answer");
        co_return co_await std::move(waiting);
    }
    QCoro::Task<> setLocalDescription(SessionDescription description) override
    {
        GstWebRTCSessionDescription *desc = toGst(description);
        // Known before gathering starts: a candidate names its line's mid.
        const QString before = m_localSdp;
        m_localSdp = description.sdp;
        auto waiting = promised("set-local-description", desc, nullptr);
        gst_webrtc_session_description_free(desc);
        try {
            co_await std::move(waiting);
        } catch (...) {
            m_localSdp = before;
            throw;
        }
    }
    QCoro::Task<> setRemoteDescription(SessionDescription description) override
    {
        GstWebRTCSessionDescription *desc = toGst(description);
        auto waiting = promised("set-remote-description", desc, nullptr);
        gst_webrtc_session_description_free(desc);
        co_await std::move(waiting);
        m_remoteSdp = description.sdp;
    }
    QCoro::Task<std::optional<SessionDescription>> localDescription() override
    {
        if (!m_webrtc)
            co_return std::nullopt;
        GstWebRTCSessionDescription *desc = nullptr;
        g_object_get(m_webrtc, "local-description", &desc, nullptr);
        if (!desc)
            co_return std::nullopt;
        gchar *text = gst_sdp_message_as_text(desc->sdp);
        SessionDescription out{QString::fromUtf8(text),
                               QString::fromUtf8(gst_webrtc_sdp_type_to_string(desc->type))};
        g_free(text);
        gst_webrtc_session_description_free(desc);
        co_return out;
    }
    QCoro::Task<RtpSenderPtr> addTrack(MediaTrackPtr track, MediaStreamPtr) override
    {
        auto own = std::dynamic_pointer_cast<GstTrack>(track);
        if (!own || !m_webrtc)
            throw std::runtime_error("not a track of this layer");
        const bool audio = own->kind() == QLatin1String("audio");
        auto line = std::make_shared<SenderLine>();
        line->kind = own->kind();
        // A second video line (a screen beside a camera) takes a payload
        // type of its own, so that the other side tells the lines apart.
        line->payloadType = !audio && m_videoLines > 0
                                ? 100 + m_videoLines
                                : payloadTypeOf(m_remoteSdp, audio ? QStringLiteral("opus") : QStringLiteral("VP8"))
                                      .value_or(audio ? 111 : 97);
        line->sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        if (!line->sink)
            throw std::runtime_error("the connection takes no more lines");
        m_lines.push_back(line);
        attachSource(*line, own);
        if (!audio)
            ++m_videoLines;
        co_return std::make_shared<GstSender>(weak_from_this(), line);
    }
    // The line sends `track` from now on; none stops sending on it.
    void replaceSource(SenderLine &line, const std::shared_ptr<GstTrack> &track)
    {
        if (!m_webrtc)
            return;
        if (track && track->kind() != line.kind)
            throw std::runtime_error("a line carries one kind of media");
        if (track == line.track && line.bin)
            return;
        detachSource(line);
        if (track)
            attachSource(line, track);
    }
    QCoro::Task<> addCandidate(IceCandidateValue candidate) override
    {
        if (!m_webrtc)
            co_return;
        int line = candidate.sdpMLineIndex.value_or(-1);
        if (line < 0 && candidate.sdpMid)
            line = static_cast<int>(midsOf(m_remoteSdp).indexOf(*candidate.sdpMid));
        if (line < 0)
            line = 0;
        QString text = candidate.candidate;
        if (text.isEmpty())
            co_return; // the end of the other party's candidates
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", static_cast<guint>(line), text.toUtf8().constData());
    }
    QCoro::Task<> setConfiguration(Json configuration) override
    {
        applyServers(configuration);
        co_return;
    }
    QCoro::Task<> close() override
    {
        shutDown();
        m_state = QStringLiteral("closed");
        co_return;
    }
    QString connectionState() const override { return m_state; }
    std::vector<MediaStreamPtr> remoteStreams() const override
    {
        if (m_remote->audioTracks().empty() && m_remote->videoTracks().empty())
            return {};
        return {m_remote};
    }

private:
    static GstWebRTCSessionDescription *toGst(const SessionDescription &description)
    {
        GstSDPMessage *sdp = nullptr;
        if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp) != GST_SDP_OK || !sdp)
            throw std::runtime_error("the session description does not parse");
        const GstWebRTCSDPType type = description.type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER
                                                                                   : GST_WEBRTC_SDP_TYPE_OFFER;
        return gst_webrtc_session_description_new(type, sdp);
    }

    // Emits a promise-taking action signal and waits on the UI loop for its
    // reply; `field` names the description the reply carries, if any.
    QCoro::Task<SessionDescription> promised(const char *signal, GstWebRTCSessionDescription *desc,
                                             const char *field)
    {
        if (!m_webrtc)
            throw std::runtime_error("the connection is closed");
        auto done = std::make_shared<Completion<PromiseReply>>();
        struct Pending {
            QPointer<QObject> context;
            std::function<void(PromiseReply)> complete;
            const char *field;
        };
        auto *pending = new Pending{m_context, done->completer(), field};
        GstPromise *promise = gst_promise_new_with_change_func(
            [](GstPromise *p, gpointer data) {
                auto *pend = static_cast<Pending *>(data);
                PromiseReply reply;
                const GstStructure *s = gst_promise_get_reply(p);
                if (gst_promise_wait(p) != GST_PROMISE_RESULT_REPLIED) {
                    reply.error = QStringLiteral("no reply");
                } else if (s && gst_structure_has_field(s, "error")) {
                    GError *error = nullptr;
                    gst_structure_get(s, "error", G_TYPE_ERROR, &error, nullptr);
                    reply.error = error ? QString::fromUtf8(error->message) : QStringLiteral("failed");
                    g_clear_error(&error);
                } else if (pend->field && s) {
                    GstWebRTCSessionDescription *out = nullptr;
                    gst_structure_get(s, pend->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &out, nullptr);
                    if (out) {
                        gchar *text = gst_sdp_message_as_text(out->sdp);
                        reply.description = {QString::fromUtf8(text), QString::fromLatin1(pend->field)};
                        g_free(text);
                        gst_webrtc_session_description_free(out);
                    } else {
                        reply.error = QStringLiteral("no description");
                    }
                }
                gst_promise_unref(p);
                if (pend->context)
                    postToUi(pend->context, [complete = pend->complete, reply] { complete(reply); });
                delete pend;
            },
            pending, nullptr);
        if (desc)
            g_signal_emit_by_name(m_webrtc, signal, desc, promise);
        else
            g_signal_emit_by_name(m_webrtc, signal, nullptr, promise);
        // The connection holds the completion, not this frame: when it shuts
        // down the reply can no longer reach the UI loop, and dropping the
        // completion then ends this wait instead of leaving it suspended.
        m_promises.push_back(done);
        const Completion<PromiseReply> *mine = done.get();
        auto waiting = done->wait();
        done.reset();
        const PromiseReply reply = co_await std::move(waiting);
        // Answered, so the connection is still here.
        std::erase_if(m_promises, [mine](const auto &promise) { return promise.get() == mine; });
        if (!reply.error.isEmpty())
            throw std::runtime_error(reply.error.toStdString());
        co_return reply.description;
    }

    void applyServers(const Json &configuration)
    {
        const Json *servers = configuration.is_object() ? readArray(configuration, {"iceServers"}) : nullptr;
        if (!servers)
            return;
        bool stunSet = false;
        for (const Json &entry : *servers) {
            const QString url = readText(entry, {"urls"});
            const QString user = readText(entry, {"username"});
            const QString credential = readText(entry, {"credential"});
            if (url.startsWith(QLatin1String("stun:")) && !stunSet) {
                // webrtcbin takes one STUN server, as a "stun://" URL.
                g_object_set(m_webrtc, "stun-server", ("stun://" + url.mid(5)).toUtf8().constData(), nullptr);
                stunSet = true;
            } else if (url.startsWith(QLatin1String("turn:")) || url.startsWith(QLatin1String("turns:"))) {
                const QString full = turnUrlWithCredentials(url, user, credential);
                gboolean added = FALSE;
                g_signal_emit_by_name(m_webrtc, "add-turn-server", full.toUtf8().constData(), &added);
            }
        }
    }

    // The bin of a track's capture, encoder and payloader on the line's pad.
    void attachSource(SenderLine &line, const std::shared_ptr<GstTrack> &own)
    {
        const bool audio = line.kind == QLatin1String("audio");
        // The track's capture feeds the line through its appsrc.
        const QString feed = QStringLiteral("appsrc name=in is-live=true format=time do-timestamp=true max-buffers=8 "
                                            "leaky-type=downstream caps=\"%1\"")
                                 .arg(rawCapsOf(line.kind));
        const QString description =
            audio ? QStringLiteral("%1 ! queue ! audioconvert ! valve name=valve ! opusenc ! rtpopuspay pt=%2 "
                                   "! capsfilter caps=application/x-rtp,media=audio,encoding-name=OPUS,payload=%2")
                        .arg(feed)
                        .arg(line.payloadType)
                  : QStringLiteral("%1 ! queue ! valve name=valve ! videoconvert ! vp8enc deadline=1 ! rtpvp8pay pt=%2 "
                                   "! capsfilter caps=application/x-rtp,media=video,encoding-name=VP8,payload=%2")
                        .arg(feed)
                        .arg(line.payloadType);
        GError *error = nullptr;
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (!bin) {
            const QString message = error ? QString::fromUtf8(error->message) : QString();
            g_clear_error(&error);
            throw std::runtime_error(("the source does not start: " + message).toStdString());
        }
        line.valve = gst_bin_get_by_name(GST_BIN(bin), "valve");
        own->addValve(line.valve);
        line.feed = gst_bin_get_by_name(GST_BIN(bin), "in");
        gst_bin_add(GST_BIN(m_pipeline), bin);
        GstPad *src = gst_element_get_static_pad(bin, "src");
        const GstPadLinkReturn linked = gst_pad_link(src, line.sink);
        gst_object_unref(src);
        line.bin = bin;
        line.track = own;
        if (linked != GST_PAD_LINK_OK)
            throw std::runtime_error("the source does not link to the connection");
        gst_element_sync_state_with_parent(bin);
        own->addSink(line.feed);
    }

    void detachSource(SenderLine &line)
    {
        if (line.track && line.feed)
            line.track->removeSink(line.feed);
        if (line.feed)
            gst_object_unref(line.feed);
        line.feed = nullptr;
        if (line.track && line.valve)
            line.track->removeValve(line.valve);
        if (line.valve)
            gst_object_unref(line.valve);
        line.valve = nullptr;
        if (line.bin) {
            GstPad *src = gst_element_get_static_pad(line.bin, "src");
            if (src && line.sink)
                gst_pad_unlink(src, line.sink);
            if (src)
                gst_object_unref(src);
            gst_element_set_state(line.bin, GST_STATE_NULL);
            if (m_pipeline)
                gst_bin_remove(GST_BIN(m_pipeline), line.bin);
        }
        line.bin = nullptr;
        line.track.reset();
    }

    void sendOnly()
    {
        GArray *transceivers = nullptr;
        g_signal_emit_by_name(m_webrtc, "get-transceivers", &transceivers);
        if (!transceivers)
            return;
        for (guint i = 0; i < transceivers->len; ++i) {
            GstWebRTCRTPTransceiver *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
        }
        g_array_unref(transceivers);
    }

    // No UPnP port mapping: the servers' relays reach every network a call
    // needs, and the mapping's discovery would open SSDP sockets (port
    // 1900) and its threads for every call. In loopback mode only
    // 127.0.0.1 is gathered.
    void configureAgent(bool loopbackOnly)
    {
        GstWebRTCICE *ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        if (!ice)
            return;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            NiceAgent *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                g_object_set(agent, "upnp", FALSE, nullptr);
                NiceAddress address;
                nice_address_init(&address);
                if (loopbackOnly && nice_address_set_from_string(&address, "127.0.0.1"))
                    nice_agent_add_local_address(agent, &address);
                g_object_unref(agent);
            }
        }
        gst_object_unref(ice);
    }

    // webrtcbin runs the steps it is given (descriptions, offers, answers)
    // one after another on a thread of its own, and a description step adds
    // the transport's bins to webrtcbin and brings them to its state. A
    // pipeline stopped while such a step runs can be left with a receive bin
    // the stop never reached: nothing frees it, and it keeps its ICE source
    // running and with it the agent and its UDP socket. A statistics request
    // queues behind every step given so far, so its reply says they are all
    // done. The wait is bounded: a thread that never answers costs the
    // socket, not the app.
    void finishPendingSteps()
    {
        GstState state = GST_STATE_NULL;
        gst_element_get_state(m_webrtc, &state, nullptr, 0);
        // The steps' thread runs from READY up.
        if (state == GST_STATE_NULL)
            return;
        struct Reply {
            std::mutex lock;
            std::condition_variable answered;
            bool done = false;
        };
        auto reply = std::make_shared<Reply>();
        GstPromise *promise = gst_promise_new_with_change_func(
            [](GstPromise *, gpointer data) {
                Reply &r = **static_cast<std::shared_ptr<Reply> *>(data);
                const std::lock_guard lock(r.lock);
                r.done = true;
                r.answered.notify_all();
            },
            new std::shared_ptr<Reply>(reply),
            [](gpointer data) { delete static_cast<std::shared_ptr<Reply> *>(data); });
        g_signal_emit_by_name(m_webrtc, "get-stats", nullptr, promise);
        gst_promise_unref(promise);
        std::unique_lock lock(reply->lock);
        reply->answered.wait_for(lock, std::chrono::seconds(5), [&] { return reply->done; });
    }

    void shutDown()
    {
        if (!m_pipeline) {
            delete m_context.data();
            m_promises.clear();
            return;
        }
        if (m_webrtc)
            g_signal_handlers_disconnect_by_data(m_webrtc, this);
        for (const std::shared_ptr<SenderLine> &line : m_lines) {
            if (line->track && line->feed)
                line->track->removeSink(line->feed);
            if (line->feed)
                gst_object_unref(line->feed);
            line->feed = nullptr;
            if (line->track && line->valve)
                line->track->removeValve(line->valve);
            if (line->valve)
                gst_object_unref(line->valve);
            line->valve = nullptr;
            line->bin = nullptr;
            line->track.reset();
            if (line->sink)
                gst_object_unref(line->sink);
            line->sink = nullptr;
        }
        m_lines.clear();
        if (m_webrtc)
            finishPendingSteps();
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_webrtc = nullptr;
        delete m_context.data();
        m_promises.clear();
    }

    // ---- GStreamer's threads

    static void onIceCandidateC(GstElement *, guint line, gchar *candidate, gpointer self)
    {
        auto *pc = static_cast<GstPeerConnection *>(self);
        const QString text = QString::fromUtf8(candidate);
        postToUi(pc->m_context, [pc, line, text] {
            if (!pc->m_handlers.onIceCandidate)
                return;
            const QStringList mids = midsOf(pc->m_localSdp);
            IceCandidateValue value{text, std::nullopt, static_cast<int>(line)};
            if (static_cast<qsizetype>(line) < mids.size() && !mids[line].isEmpty())
                value.sdpMid = mids[line];
            pc->m_handlers.onIceCandidate(value);
        });
    }

    static QString iceStateName(GstWebRTCICEConnectionState state)
    {
        switch (state) {
        case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return QStringLiteral("new");
        case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return QStringLiteral("checking");
        case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
        case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return QStringLiteral("completed");
        case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
        case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
        case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
        }
        return QStringLiteral("new");
    }

    static QString stateName(GstWebRTCPeerConnectionState state)
    {
        switch (state) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return QStringLiteral("new");
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return QStringLiteral("connecting");
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
        }
        return QStringLiteral("new");
    }

    static void onIceStateC(GstElement *webrtc, GParamSpec *, gpointer self)
    {
        auto *pc = static_cast<GstPeerConnection *>(self);
        GstWebRTCICEConnectionState state{};
        g_object_get(webrtc, "ice-connection-state", &state, nullptr);
        const QString name = iceStateName(state);
        postToUi(pc->m_context, [pc, name] {
            if (pc->m_handlers.onIceConnectionState)
                pc->m_handlers.onIceConnectionState(name);
        });
    }

    static void onStateC(GstElement *webrtc, GParamSpec *, gpointer self)
    {
        auto *pc = static_cast<GstPeerConnection *>(self);
        GstWebRTCPeerConnectionState state{};
        g_object_get(webrtc, "connection-state", &state, nullptr);
        const QString name = stateName(state);
        postToUi(pc->m_context, [pc, name] {
            pc->m_state = name;
            if (pc->m_handlers.onConnectionState)
                pc->m_handlers.onConnectionState(name);
        });
    }

    static void onPadAddedC(GstElement *, GstPad *pad, gpointer self)
    {
        auto *pc = static_cast<GstPeerConnection *>(self);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        GstElement *decode = gst_element_factory_make("decodebin", nullptr);
        // The payload type names the media line (each of a sender's lines
        // has its own, see addTrack; the pad's transceiver is not reliable
        // under bundling); it travels with the decoder to the track.
        GstCaps *rtpCaps = gst_pad_get_current_caps(pad);
        if (!rtpCaps)
            rtpCaps = gst_pad_query_caps(pad, nullptr);
        int payload = -1;
        if (rtpCaps && gst_caps_get_size(rtpCaps) > 0)
            gst_structure_get_int(gst_caps_get_structure(rtpCaps, 0), "payload", &payload);
        if (rtpCaps)
            gst_caps_unref(rtpCaps);
        g_object_set_data(G_OBJECT(decode), "velmina-payload", GINT_TO_POINTER(payload + 1));
        g_signal_connect(decode, "pad-added", G_CALLBACK(&GstPeerConnection::onDecodedC), self);
        gst_bin_add(GST_BIN(pc->m_pipeline), decode);
        gst_element_sync_state_with_parent(decode);
        GstPad *sink = gst_element_get_static_pad(decode, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }

    static void onDecodedC(GstElement *decode, GstPad *pad, gpointer self)
    {
        auto *pc = static_cast<GstPeerConnection *>(self);
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const QString kind = mediaKindOfCaps(caps);
        gst_caps_unref(caps);
        if (kind.isEmpty())
            return;
        auto track = std::make_shared<GstTrack>(kind, QString(), true);
        const int payload = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(decode), "velmina-payload")) - 1;
        const bool audio = kind == QLatin1String("audio");
        const QString chain = audio
            ? QStringLiteral("queue ! audioconvert ! audioresample ! %1 ! appsink name=sink sync=false")
                  .arg(QLatin1String(AudioOutput::kMixCaps))
            : QStringLiteral("queue ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink sync=false "
                             "max-buffers=2 drop=true");
        GstElement *bin = gst_parse_bin_from_description(chain.toUtf8().constData(), TRUE, nullptr);
        if (!bin)
            return;
        GstElement *sinkElement = gst_bin_get_by_name(GST_BIN(bin), "sink");
        auto *counted = new std::shared_ptr<TrackTaps>(track->taps());
        GstPad *sinkPad = gst_element_get_static_pad(sinkElement, "sink");
        gst_pad_add_probe(
            sinkPad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer data) {
                (*static_cast<std::shared_ptr<TrackTaps> *>(data))->buffers.fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            counted, [](gpointer data) { delete static_cast<std::shared_ptr<TrackTaps> *>(data); });
        gst_object_unref(sinkPad);
        if (audio)
            playInto(sinkElement, track, pc->m_output->acquire());
        else
            showFramesOn(sinkElement, track->taps());
        gst_object_unref(sinkElement);
        gst_bin_add(GST_BIN(pc->m_pipeline), bin);
        gst_element_sync_state_with_parent(bin);
        GstPad *binSink = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, binSink);
        gst_object_unref(binSink);
        postToUi(pc->m_context, [pc, track, payload] {
            track->setMid(midOfPayload(pc->m_remoteSdp, track->kind(), payload));
            pc->m_remote->addTrack(track);
            if (pc->m_handlers.onTrack)
                pc->m_handlers.onTrack(track, {pc->m_remote});
        });
    }

    QPointer<QObject> m_context;
    std::shared_ptr<AudioOutputSlot> m_output;
    // The replies awaited from webrtcbin's promises.
    std::vector<std::shared_ptr<Completion<PromiseReply>>> m_promises;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    Handlers m_handlers;
    QString m_state = QStringLiteral("new");
    int m_videoLines = 0;
    std::vector<std::shared_ptr<SenderLine>> m_lines;
    QString m_localSdp;
    QString m_remoteSdp;
    std::shared_ptr<GstStream> m_remote = std::make_shared<GstStream>(QStringLiteral("remote"));
};

QCoro::Task<> GstSender::replaceTrack(MediaTrackPtr track)
{
    auto own = std::dynamic_pointer_cast<GstTrack>(track);
    if (track && !own)
        throw std::runtime_error("not a track of this layer");
    if (const std::shared_ptr<GstPeerConnection> connection = m_connection.lock())
        connection->replaceSource(*m_line, own);
    co_return;
}

class GstRenderer final : public VideoRenderer {
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(MediaStreamPtr stream) override { m_source = std::move(stream); }
    MediaStreamPtr source() const override { return m_source; }
    void dispose() override { m_source.reset(); }
    QImage frame() const override
    {
        if (!m_source || m_source->videoTracks().empty())
            return {};
        auto track = std::dynamic_pointer_cast<GstTrack>(m_source->videoTracks().front());
        return track ? track->frame() : QImage();
    }

private:
    MediaStreamPtr m_source;
};

class GstPeerConnections final : public PeerConnectionFactory {
public:
    explicit GstPeerConnections(CaptureSources sources)
        : m_sources(std::move(sources))
        , m_output(std::make_shared<AudioOutputSlot>(m_sources.audioOutput))
    {
    }

    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration, Json) override
    {
        // Started at the first call, not with every state: GStreamer's
        // start reads its plugin registry.
        ensureGstreamer();
        co_return std::make_shared<GstPeerConnection>(configuration, m_sources.loopbackOnly, m_output);
    }
    QCoro::Task<MediaStreamPtr> getUserMedia(Json constraints) override
    {
        ensureGstreamer();
        auto stream = std::make_shared<GstStream>(QStringLiteral("local"));
        const bool audio = constraints.contains("audio") && !(constraints["audio"].is_boolean() && !constraints["audio"]);
        const bool video = constraints.contains("video") && !(constraints["video"].is_boolean() && !constraints["video"]);
        const auto started = [](QString kind, QString source, std::shared_ptr<AudioOutput> echo = nullptr,
                                GstElement *device = nullptr, bool chosenMissing = false) {
            auto track = std::make_shared<GstTrack>(std::move(kind), std::move(source), false);
            track->startCapture(track, std::move(echo), device, chosenMissing);
            return track;
        };
        if (audio) {
            // The echo canceller hears what the layer's output plays
            // through its probe, which must stand before the capture starts.
            const Json &voice = constraints["audio"];
            // A chosen microphone that is there is the capture's start;
            // one that is gone leaves the default.
            const QString chosen = m_chosenInput;
            GstElement *device = makeCallAudioDeviceElement(true, chosen);
            QString source = device ? QString() : capture(m_sources.audio);
            std::shared_ptr<AudioOutput> echo;
            QString probe;
            if (voice.is_object() && voice.value("echoCancellation", false) == true
                && AudioOutput::hasElement("webrtcdsp")) {
                echo = m_output->acquire();
                probe = echo->takeEchoProbe();
                if (probe.isEmpty())
                    echo.reset();
            }
            source += voiceProcessing(voice, probe);
            stream->addTrack(started(QStringLiteral("audio"), source, std::move(echo), device,
                                     !device && namesChosenAudioDevice(chosen)));
        }
        const Json screen = video && constraints["video"].is_object() ? constraints["video"] : Json::object();
        if (video && screen.value("screen", false))
            stream->addTrack(started(QStringLiteral("video"), screenCapture(screen)));
        else if (video) {
            // A call asks for both: with no camera at all it goes on with
            // the sound alone (its service says the camera is missing).
            try {
                stream->addTrack(started(QStringLiteral("video"), capture(m_sources.video)));
            } catch (const std::exception &error) {
                if (!audio || !QByteArray(error.what()).startsWith("NotFoundError"))
                    throw;
            }
        }
        co_return stream;
    }
    QCoro::Task<MediaStreamPtr> createLocalMediaStream(QString label) override
    {
        co_return std::make_shared<GstStream>(std::move(label));
    }
    std::unique_ptr<VideoRenderer> createRenderer() override { return std::make_unique<GstRenderer>(); }
    void setDeviceChangeHandler(std::function<void()>) override {}
    void setAudioDevices(QString input, QString output) override
    {
        m_chosenInput = std::move(input);
        m_output->choose(std::move(output));
    }

private:
    static QString capture(const QString &source)
    {
        if (source == QLatin1String("refused"))
            throw std::runtime_error("NotAllowedError: the device was refused");
        if (source == QLatin1String("no device") || source.isEmpty())
            throw std::runtime_error("NotFoundError: no such device");
#ifdef _WIN32
        if (CaptureFeed::isHostCapture(source))
            return source;
#endif
        const QString element = source.section(QLatin1Char(' '), 0, 0);
        GstElementFactory *factory = gst_element_factory_find(element.toUtf8().constData());
        if (!factory)
            throw std::runtime_error("NotFoundError: no such device");
        gst_object_unref(factory);
        // Test sources run at the pace of the clock, as a device does.
        if (element.endsWith(QLatin1String("testsrc")))
            return source + QStringLiteral(" is-live=true");
        return source;
    }

    // Noise suppression, gain control and echo cancellation asked for:
    // webrtcdsp after the capture. Its echo canceller hears the played
    // sound through `probe` (none: it stays off); the probe sits in another
    // pipeline, so the canceller finds the echo's delay by itself.
    static QString voiceProcessing(const Json &constraints, const QString &probe)
    {
        const bool suppress = constraints.is_object() && constraints.value("noiseSuppression", false) == true;
        const bool gain = constraints.is_object() && constraints.value("autoGainControl", false) == true;
        const bool echo = !probe.isEmpty();
        if (!suppress && !gain && !echo)
            return {};
        if (!AudioOutput::hasElement("webrtcdsp"))
            return {};
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        return QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,rate=48000 ! webrtcdsp echo-cancel=%1 "
                              "noise-suppression=%2 gain-control=%3%4")
            .arg(flag(echo), flag(suppress), flag(gain),
                 echo ? QStringLiteral(" delay-agnostic=true probe=%1").arg(probe) : QString());
    }

    // The window or the screen the picker gave, among the screens now.
    QString screenCapture(const Json &constraints) const
    {
        QList<QRect> screens;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            for (const QScreen *screen : QGuiApplication::screens()) {
                const qreal ratio = screen->devicePixelRatio();
                const QRect area = screen->geometry();
                screens.append(QRect(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)),
                                     QSize(qRound(area.width() * ratio), qRound(area.height() * ratio))));
            }
        return screenCaptureSource(capture(m_sources.screen), readText(constraints, {"sourceId"}), screens);
    }

    CaptureSources m_sources;
    QString m_chosenInput;
    std::shared_ptr<AudioOutputSlot> m_output;
};

} // namespace

std::unique_ptr<PeerConnectionFactory> makeSystemPeerConnectionFactory(CaptureSources sources)
{
    return std::make_unique<GstPeerConnections>(std::move(sources));
}

bool systemCallMediaAvailable() { return true; }

} // namespace velmina
