/*
 * Takes raw frames through an FFmpeg encoder into a container file. The container, encoder, stream
 * and file are set up in that order, ending with the header; frames may follow, and finish() comes
 * once, after the last. Destruction only frees, so a file without finish() has no trailer.
 */
#include "platform/libav_stream_file.h"

#ifdef VELMINA_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace velmina {

std::unique_ptr<LibavStreamFile> LibavStreamFile::open(const QByteArray &fileName, const char *muxer,
                                                       const AVCodec *codec,
                                                       const std::function<void(AVCodecContext &)> &configure)
{
    std::unique_ptr<LibavStreamFile> file(new LibavStreamFile);
    if (avformat_alloc_output_context2(&file->m_out, nullptr, muxer, fileName.constData()) < 0)
        return nullptr;
    file->m_codec = avcodec_alloc_context3(codec);
    if (!file->m_codec)
        return nullptr;
    configure(*file->m_codec);
    // Must be set before the encoder opens: its headers then go to the extradata, which is copied
    // to the stream below.
    if (file->m_out->oformat->flags & AVFMT_GLOBALHEADER)
        file->m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(file->m_codec, codec, nullptr) < 0)
        return nullptr;
    file->m_stream = avformat_new_stream(file->m_out, nullptr);
    if (!file->m_stream)
        return nullptr;
    avcodec_parameters_from_context(file->m_stream->codecpar, file->m_codec);
    file->m_stream->time_base = file->m_codec->time_base;
    if (avio_open(&file->m_out->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(file->m_out, nullptr) < 0)
        return nullptr;
    file->m_packet = av_packet_alloc();
    if (!file->m_packet)
        return nullptr;
    return file;
}

LibavStreamFile::~LibavStreamFile()
{
    // Both calls accept a pointer that is still null, as after an early return from open().
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    if (m_out) {
        if (m_out->pb)
            avio_closep(&m_out->pb);
        avformat_free_context(m_out);
    }
}

void LibavStreamFile::send(const AVFrame *frame)
{
    avcodec_send_frame(m_codec, frame);
    while (avcodec_receive_packet(m_codec, m_packet) >= 0) {
        // Writing the header may change the stream's time base: from 1/15 to 1/15360, timestamp 1
        // becomes 1024.
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        av_interleaved_write_frame(m_out, m_packet);
    }
}

void LibavStreamFile::finish()
{
    send(nullptr);
    av_write_trailer(m_out);
}

} // namespace velmina
#endif
