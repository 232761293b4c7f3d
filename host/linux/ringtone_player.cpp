#include "ringtone_player.h"

#ifdef VELMINA_HOST_GSTREAMER
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <gst/gst.h>
#endif

namespace velmina {

namespace {

#ifdef VELMINA_HOST_GSTREAMER
// A playbin of its own rather than Qt Multimedia's player: Qt 6.4's
// GStreamer player seeks its new pipeline from the UI thread while the
// pipeline's own thread links its first stream, and now and then each waits
// for a lock the other holds, the window frozen for good. A playbin set
// playing is never sought until it has played to its end. The pipeline is
// made at each ringtone and goes with its stop, its file and its threads
// with it: a ringtone is short and rare.
class GstRingtonePlayer final : public RingtonePlayer {
public:
    GstRingtonePlayer()
    {
        m_bus.setInterval(100);
        QObject::connect(&m_bus, &QTimer::timeout, &m_bus, [this] { readBus(); });
    }
    ~GstRingtonePlayer() override { stop(); }

    bool play(const QString &path, bool loop) override
    {
        stop();
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
        if (!pipeline)
            return false;
        gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
        if (!uri) {
            gst_object_unref(pipeline);
            return false;
        }
        // Sound alone: a file's cover picture would open a video window.
        constexpr int kAudioOnly = 1 << 1;
        g_object_set(pipeline, "uri", uri, "flags", kAudioOnly, nullptr);
        g_free(uri);
        m_pipeline = pipeline;
        m_loop = loop;
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            stop();
            return false;
        }
        m_bus.start();
        return true;
    }

    void stop() override
    {
        m_bus.stop();
        if (!m_pipeline)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }

private:
    // At the end a looping ringtone starts again from its beginning; an
    // error (no sound device, a broken file) ends it.
    void readBus()
    {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        bool ended = false;
        bool failed = false;
        while (GstMessage *message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                failed = true;
            else
                ended = true;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        if (failed || (ended && !m_loop)) {
            stop();
        } else if (ended && !gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0)) {
            stop();
        }
    }

    GstElement *m_pipeline = nullptr;
    bool m_loop = false;
    QTimer m_bus;
};
#else
class SilentRingtonePlayer final : public RingtonePlayer {
public:
    bool play(const QString &, bool) override { return false; }
    void stop() override {}
};
#endif

} // namespace

std::unique_ptr<RingtonePlayer> createRingtonePlayer()
{
#ifdef VELMINA_HOST_GSTREAMER
    return std::make_unique<GstRingtonePlayer>();
#else
    return std::make_unique<SilentRingtonePlayer>();
#endif
}

} // namespace velmina
