#pragma once

// One encoded stream written to a file with FFmpeg's libraries: the output
// opened for a codec context the caller fills in, each frame's packets
// written as the encoder gives them, and everything freed on every path.
// Only where FFmpeg is at hand (VELMINA_HAVE_LIBAV).

#include <QtCore/QByteArray>
#include <functional>
#include <memory>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace velmina {

class LibavStreamFile {
public:
    // `muxer` null guesses it from the name. `configure` sets the context's
    // fields before the encoder opens. Null when the muxer, the encoder or
    // the file cannot be opened; nothing is left open then.
    static std::unique_ptr<LibavStreamFile> open(const QByteArray &fileName, const char *muxer, const AVCodec *codec,
                                                 const std::function<void(AVCodecContext &)> &configure);
    ~LibavStreamFile();
    LibavStreamFile(const LibavStreamFile &) = delete;
    LibavStreamFile &operator=(const LibavStreamFile &) = delete;

    AVCodecContext &codec() { return *m_codec; }
    // Encodes a frame (null flushes the encoder) and writes its packets.
    void send(const AVFrame *frame);
    // Flushes the encoder and writes the file's trailer.
    void finish();

private:
    LibavStreamFile() = default;

    AVFormatContext *m_out = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVPacket *m_packet = nullptr;
};

} // namespace velmina
