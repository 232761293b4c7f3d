/*
 * Answers requests for a still picture from a video, either a local media file or one on an
 * allowed https origin. A call is first checked against the policy on the caller's thread and
 * turned into a request; that request is then copied to a pool thread, where FFmpeg opens, seeks,
 * decodes, scales and encodes one frame. A future watcher brings the answer back to the service's
 * thread, which replies. An answer with no bytes is the one sign of failure between the two sides.
 */
#include "video_frames.h"

#include "api/http_transport.h"
#include "channel/arguments.h"
#include "config/endpoint_manager.h"
#include "utils/app_paths.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace velmina {

namespace {

// Checks only the origin's scheme, as the caller has already found https on the URL. A missing
// port counts as 443, so an origin without a port matches a URL with ":443" but not one with
// ":8443".
bool sameOrigin(const QUrl &url, const QString &origin)
{
    const QUrl own(origin);
    return own.scheme() == u"https" && url.host().compare(own.host(), Qt::CaseInsensitive) == 0 &&
           url.port(443) == own.port(443);
}

// Owns all FFmpeg objects of one grab, so that grabVideoFrame can return at any step. The free
// calls accept null, which covers the members not yet made.
struct GrabInput {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scale = nullptr;
    ~GrabInput()
    {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

QImage scaledImage(GrabInput &input, const AVFrame *frame, int maxWidth, int maxHeight)
{
    // The smaller ratio wins, and starting from 1.0 means a frame is never enlarged; a limit of 0
    // is no limit. A 1920x1080 frame with limits 960 and 270 has ratios 0.5 and 0.25 and becomes
    // 480x270.
    double scale = 1.0;
    if (maxWidth > 0)
        scale = std::min(scale, static_cast<double>(maxWidth) / frame->width);
    if (maxHeight > 0)
        scale = std::min(scale, static_cast<double>(maxHeight) / frame->height);
    // At least one pixel: a 4000x2 frame limited to width 400 would otherwise get height 0.
    const int width = std::max(1, static_cast<int>(frame->width * scale));
    const int height = std::max(1, static_cast<int>(frame->height * scale));
    input.scale = sws_getCachedContext(input.scale, frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_RGB24,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!input.scale)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    // QImage pads its rows to four bytes, so the stride must come from the image: 5 pixels take 15
    // bytes but the row is 16 long.
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(input.scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

} // namespace

VideoFramePolicy standardVideoFramePolicy(const AppPaths &paths)
{
    // The media check keeps its own copy of the paths and the origins are asked for at each
    // request, while the certificate file is written once, when the policy is made.
    return VideoFramePolicy{
        .isMediaFile = [paths](const QString &path) { return paths.isInsideMediaFolders(path); },
        .origins = [] { return QStringList{EndpointManager::configuredDefaultOrigin()}; },
        // The app's list: the system's roots and its extra ones. In the
        // data folder: the cache's clear and upkeep empty the temporary one,
        // and every poster after them would fail its TLS.
        .caFile = writeVideoFrameCaBundle(sslConfigurationFromEnvironment().caCertificates(), paths.dataDir()),
    };
}

// Returns the path of the finished file, or an empty string on failure; grabVideoFrame then sets
// no ca_file option.
QString writeVideoFrameCaBundle(const QList<QSslCertificate> &authorities, const QString &folder)
{
    if (authorities.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("video_frames_ca.pem"));
    // Written under another name first, so a failed flush leaves an earlier bundle in place.
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QSslCertificate &authority : authorities)
        file.write(authority.toPem());
    if (!file.flush()) {
        file.remove();
        return {};
    }
    file.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    if (!file.rename(path))
        return {};
    return path;
}

std::optional<VideoFrameRequest> admitVideoFrameSource(const VideoFramePolicy &policy, const QString &source)
{
    VideoFrameRequest request;
    const QString trimmed = source.trimmed();
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
            return std::nullopt;
        const QStringList origins = policy.origins ? policy.origins() : QStringList();
        // With no origins configured, none_of is true and each remote source is refused.
        if (std::none_of(origins.begin(), origins.end(), [&](const QString &o) { return sameOrigin(url, o); }))
            return std::nullopt;
        // Built from the parsed URL rather than the caller's text, so the address opened is the
        // one compared above.
        request.source = url.toString(QUrl::FullyEncoded);
        request.remote = true;
        return request;
    }
    // A local file: an absolute path of this machine, never a network or
    // device path, and inside one of the app's folders once links and ".."
    // are resolved.
    if (!QDir::isAbsolutePath(trimmed) || trimmed.startsWith(QLatin1String("//")) ||
        trimmed.startsWith(QLatin1String("\\\\")))
        return std::nullopt;
    const QFileInfo info(trimmed);
    // Empty when the file does not exist. The canonical path is both what the policy judges and
    // what is opened later.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return std::nullopt;
    if (!policy.isMediaFile || !policy.isMediaFile(canonical))
        return std::nullopt;
    request.source = canonical;
    return request;
}

// Blocks on file or network reads and on decoding, so it runs on a pool thread. It touches nothing
// but its arguments and FFmpeg's process-wide log level.
VideoFrameAnswer grabVideoFrame(const VideoFrameRequest &request, const QString &caFile)
{
    av_log_set_level(AV_LOG_QUIET); // the headers hold the bearer token
    VideoFrameAnswer answer;
    GrabInput input;
    AVDictionary *options = nullptr;
    if (request.remote) {
        av_dict_set(&options, "protocol_whitelist", "https,tls,tcp", 0);
        av_dict_set(&options, "tls_verify", "1", 0);
        if (!caFile.isEmpty())
            av_dict_set(&options, "ca_file", QFile::encodeName(caFile).constData(), 0);
        if (!request.headers.empty())
            av_dict_set(&options, "headers", request.headers.c_str(), 0);
        // In microseconds: 10 seconds for a single network read or write, not for the whole grab.
        av_dict_set(&options, "rw_timeout", "10000000", 0);
    } else {
        // Keeps a local file that refers to network addresses, as a playlist can, from making
        // FFmpeg connect to them.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    const QByteArray location = request.remote ? request.source.toUtf8() : QFile::encodeName(request.source);
    const int opened = avformat_open_input(&input.format, location.constData(), nullptr, &options);
    // The open leaves the options it did not use in the dictionary, which must be freed whether it
    // succeeded or not.
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(input.format, nullptr) < 0)
        return answer;
    const int index = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return answer;
    AVStream *stream = input.format->streams[index];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return answer;
    input.codec = avcodec_alloc_context3(decoder);
    if (!input.codec || avcodec_parameters_to_context(input.codec, stream->codecpar) < 0 ||
        avcodec_open2(input.codec, decoder, nullptr) < 0)
        return answer;
    // FFmpeg gives the container's duration in microseconds. When it is unknown, durationMs keeps
    // its initial value.
    if (input.format->duration > 0)
        answer.durationMs = input.format->duration / 1000;
    // Converts the time to the stream's own units: 1500 ms with a time base of 1/90000 gives
    // 135000. Negative times count as 0.
    const int64_t target = av_rescale_q(std::max<qint64>(0, request.timeMs), AVRational{1, 1000}, stream->time_base);
    // Lands on a key frame at or before the target, since decoding can only start from one; the
    // loop drops the frames in between. A failed seek is ignored: decoding then goes on from the
    // current position.
    if (request.timeMs > 0)
        av_seek_frame(input.format, index, target, AVSEEK_FLAG_BACKWARD);
    input.frame = av_frame_alloc();
    input.packet = av_packet_alloc();
    // Timestamps need not begin at 0. With a start of 900 and a target of 135000, the first frame
    // taken is the one at 135900 or later.
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    bool draining = false;
    // Each turn feeds at most one packet, then takes out the frames the decoder has ready, so
    // there is room for the next packet.
    while (true) {
        if (!draining) {
            const int read = av_read_frame(input.format, input.packet);
            if (read < 0) {
                draining = true;
                // A null packet tells the decoder that the input has ended, so it releases the
                // frames it still holds back for reordering.
                avcodec_send_packet(input.codec, nullptr);
            } else {
                if (input.packet->stream_index == index)
                    avcodec_send_packet(input.codec, input.packet);
                av_packet_unref(input.packet);
            }
        }
        int got = 0;
        while ((got = avcodec_receive_frame(input.codec, input.frame)) >= 0) {
            // A frame without any timestamp is given exactly the time asked for, and so is
            // accepted.
            const int64_t pts = input.frame->best_effort_timestamp == AV_NOPTS_VALUE
                                    ? target + start
                                    : input.frame->best_effort_timestamp;
            if (pts - start >= target) {
                const QImage image = scaledImage(input, input.frame, request.maxWidth, request.maxHeight);
                if (image.isNull())
                    return answer;
                QBuffer buffer(&answer.bytes);
                buffer.open(QIODevice::WriteOnly);
                // Quality applies to JPEG alone; -1 leaves PNG at Qt's default.
                image.save(&buffer, request.png ? "PNG" : "JPEG", request.png ? -1 : std::clamp(request.quality, 1, 100));
                answer.width = image.width();
                answer.height = image.height();
                return answer;
            }
            av_frame_unref(input.frame);
        }
        if (draining && got == AVERROR_EOF)
            return answer; // no frame at or after the time asked
        // EAGAIN only means that the decoder wants another packet; any other error ends the grab
        // without a picture.
        if (got != AVERROR(EAGAIN) && got != AVERROR_EOF)
            return answer;
    }
}

VideoFrameService::VideoFrameService(channel::BinaryMessenger &messenger, VideoFramePolicy policy, QObject *parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_channel(messenger, "velmina/video")
{
    m_channel.setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        handleMethodCall(call, std::move(result));
    });
}

void VideoFrameService::handleMethodCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result)
{
    if (call.method != "frame") {
        result->notImplemented();
        return;
    }
    const channel::EncodableValue &arguments = call.arguments;
    std::optional<VideoFrameRequest> request =
        admitVideoFrameSource(m_policy, QString::fromStdString(channel::readString(arguments, "source")));
    if (!request) {
        result->error("source_refused", "only the app's media files and the service's media are opened");
        return;
    }
    // Headers are read only once the source is admitted as remote, so they are never attached to a
    // local file.
    if (request->remote)
        request->headers = channel::readString(arguments, "headers");
    request->timeMs = channel::readInt64(arguments, "timeMs");
    // Clamped to 0..4096, where 0 leaves that side unlimited.
    request->maxWidth = std::clamp(channel::readInt(arguments, "maxWidth"), 0, 4096);
    request->maxHeight = std::clamp(channel::readInt(arguments, "maxHeight"), 0, 4096);
    request->quality = channel::readInt(arguments, "quality", 75);
    request->png = channel::readBool(arguments, "png");

    // The watcher belongs to this service: when the service goes first, the
    // grab ends in the pool with nobody to answer.
    auto *watcher = new QFutureWatcher<VideoFrameAnswer>(this);
    // Shared ownership keeps the lambda copyable, which a captured unique_ptr would not.
    std::shared_ptr<channel::MethodResult> reply(std::move(result));
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, reply] {
        const VideoFrameAnswer answer = watcher->result();
        watcher->deleteLater();
        if (answer.bytes.isEmpty()) {
            reply->error("no_frame", "no frame at that time");
            return;
        }
        reply->success(channel::EncodableMap{
            {"bytes", channel::EncodableBytes(answer.bytes.begin(), answer.bytes.end())},
            {"width", answer.width},
            {"height", answer.height},
            {"durationMs", static_cast<std::int64_t>(answer.durationMs)},
        });
    });
    // Captures copies and not the service itself, because the grab may still be running after the
    // service is destroyed.
    watcher->setFuture(QtConcurrent::run([request = *request, caFile = m_policy.caFile] {
        return grabVideoFrame(request, caFile);
    }));
}

} // namespace velmina
