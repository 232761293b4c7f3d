/*
 * Fetches single encoded frames from the host over a method channel and serves them as thumbnails,
 * sticker posters and trimming frames. Calls that need a new frame go through `capture`, which
 * takes a place with `admit`, sends the request, waits for the reply or the time limit and gives
 * the place back with `leave`. Sticker posters add a list ordered by use and a map of running
 * captures, so requests for one key share a grab. Coroutines hold a weak reference to `m_alive`
 * and test it after a wait before touching members.
 */
#include "services/video_poster.h"

#include "channel/arguments.h"
#include "channel/method_channel.h"

#include <QtCore/QUrl>
#include <cmath>

namespace velmina {

namespace {

using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodReply;

// A number of the answer as a whole number; absent, null or anything else: 0.
qint64 posterNumber(const EncodableValue &answer, std::string_view key)
{
    const EncodableValue *value = channel::findArgument(answer, key);
    if (!value)
        return 0;
    // The channel may carry a number as 32-bit, 64-bit or floating point, so the three are tried
    // in turn; 12.9 becomes 12, and NaN or infinity 0.
    if (const auto *small = value->getIf<std::int32_t>())
        return *small;
    if (const auto *large = value->getIf<std::int64_t>())
        return *large;
    if (const auto *real = value->getIf<double>())
        return std::isfinite(*real) ? static_cast<qint64>(*real) : 0;
    return 0;
}

QString localPathOf(const QString &source)
{
    const QUrl uri(source);
    return uri.isLocalFile() ? uri.toLocalFile() : source;
}

} // namespace

VideoPoster::VideoPoster(Clock &clock, channel::MethodChannel *channel)
    : m_clock(clock)
    , m_channel(channel)
{
}

// Coroutines still waiting hold weak pointers to `m_alive`; once the member goes, their `lock`
// fails and they leave this object alone.
VideoPoster::~VideoPoster() { *m_alive = false; }

QString VideoPoster::headerLines(const MediaRequestHeaders &headers)
{
    QString lines;
    for (const auto &[name, value] : headers)
        lines += name + QStringLiteral(": ") + value + QStringLiteral("\r\n");
    return lines;
}

// Takes one of the kMaxInFlight places, or queues until `leave` completes its turn. With two grabs
// out, a third waits and `m_inFlight` stays 2.
QCoro::Task<> VideoPoster::admit()
{
    if (m_inFlight < kMaxInFlight) {
        ++m_inFlight;
        co_return;
    }
    auto turn = std::make_shared<Completion<>>();
    m_waiting.push_back(turn);
    auto waiting = turn->wait();
    co_await std::move(waiting);
    // The place was handed over by `leave`, which did not count it down.
}

void VideoPoster::leave()
{
    // The place passes straight to the oldest waiter, so the count is not lowered; lowering it
    // would let a newcomer in ahead and exceed the limit.
    if (!m_waiting.empty()) {
        const std::shared_ptr<Completion<>> next = m_waiting.front();
        m_waiting.pop_front();
        next->complete();
        return;
    }
    --m_inFlight;
}

QCoro::Task<std::optional<VideoPosterFrame>> VideoPoster::capture(int maxWidth, QString source, Options options)
{
    const std::weak_ptr<bool> alive = m_alive;
    auto admitted = admit();
    co_await std::move(admitted);
    // The object may have gone while this call queued; nothing below may then touch a member.
    if (!alive.lock())
        co_return std::nullopt;

    EncodableMap arguments{
        {"source", source.toStdString()},
        {"timeMs", static_cast<std::int64_t>(options.timeMs)},
        {"maxWidth", maxWidth},
        {"maxHeight", options.maxHeight},
        {"quality", options.quality},
        {"png", options.png},
    };
    if (!options.headers.empty())
        arguments.emplace("headers", headerLines(options.headers).toStdString());

    std::optional<VideoPosterFrame> frame;
    std::exception_ptr failure;
    try {
        // The reply and the time limit race for one completion: a time-out
        // is the outer none, a reply that cannot be decoded the inner one.
        using Answer = std::optional<std::optional<MethodReply>>;
        Completion<Answer> replied(CompletionResume::NextTurn);
        const auto settle = replied.completer();
        // When `sent` is false no timer starts, no wait follows and the frame stays none.
        const bool sent = m_channel && m_channel->invokeMethod(
                                           "frame", EncodableValue(std::move(arguments)),
                                           [settle](std::optional<MethodReply> reply) { settle(Answer(std::move(reply))); });
        if (sent) {
            const Timer limit = m_clock.singleShot(kTimeLimit, [settle] { settle(Answer()); });
            auto waiting = replied.wait();
            const Answer answer = co_await std::move(waiting);
            if (answer && !*answer)
                throw std::runtime_error("video frame: the host's reply cannot be decoded");
            // A time-out, an error answer and a missing grabber all give none.
            if (answer && (*answer)->isSuccess()) {
                const EncodableValue &value = *(*answer)->result();
                const EncodableValue *bytes = channel::findArgument(value, "bytes");
                const auto *data = bytes ? bytes->getIf<channel::EncodableBytes>() : nullptr;
                // An empty byte list counts as no frame, which keeps the rule that a frame's
                // `bytes` is not empty.
                if (data && !data->empty()) {
                    frame.emplace();
                    frame->bytes = QByteArray(reinterpret_cast<const char *>(data->data()),
                                              static_cast<qsizetype>(data->size()));
                    frame->width = static_cast<int>(posterNumber(value, "width"));
                    frame->height = static_cast<int>(posterNumber(value, "height"));
                    frame->durationMs = posterNumber(value, "durationMs");
                }
            }
        }
    } catch (...) {
        // Kept instead of thrown on, so the place is given back first; otherwise a failed grab
        // would hold one of the two places for good.
        failure = std::current_exception();
    }
    if (alive.lock())
        leave();
    if (failure)
        std::rethrow_exception(failure);
    co_return frame;
}

QCoro::Task<std::optional<MediaThumbnail>> VideoPoster::extractThumbnail(MediaThumbnailRequest request)
{
    Options options;
    options.headers = request.headers;
    options.quality = request.quality;
    auto grab = capture(request.maxWidth, request.source, options);
    const std::optional<VideoPosterFrame> frame = co_await std::move(grab);
    if (!frame || frame->bytes.isEmpty())
        co_return std::nullopt;
    MediaThumbnail thumbnail{frame->bytes, frame->width, frame->height, std::nullopt};
    if (frame->durationMs > 0)
        thumbnail.durationMs = frame->durationMs;
    co_return thumbnail;
}

std::optional<QByteArray> VideoPoster::stickerPosterOf(const QString &key) const
{
    // A plain look-up that leaves the order of use alone, unlike `videoStickerPoster`.
    for (const auto &[known, bytes] : m_stickerPosters)
        if (known == key)
            return bytes;
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> VideoPoster::loadVideoStickerPoster(QString key, QString file)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<VideoPosterFrame> frame;
    try {
        Options at500;
        at500.png = true;
        at500.timeMs = 500;
        auto first = capture(256, file, at500);
        frame = co_await std::move(first);
        // Only a none answer leads to the second try; an exception from the first ends in the
        // catch below.
        if (!frame && alive.lock()) {
            Options atStart;
            atStart.png = true;
            auto second = capture(256, file, atStart);
            frame = co_await std::move(second);
        }
    } catch (...) {
        co_return std::nullopt;
    }
    // If the object went meanwhile, the caller still gets the bytes, but nothing is kept.
    if (!frame || !alive.lock())
        co_return frame ? std::optional<QByteArray>(frame->bytes) : std::nullopt;
    // Removing an older entry of the same key first keeps one entry per key and puts the new one
    // at the recent end. A 33rd key then drops the front, the one unused longest.
    m_stickerPosters.remove_if([&](const auto &entry) { return entry.first == key; });
    m_stickerPosters.emplace_back(key, frame->bytes);
    while (static_cast<int>(m_stickerPosters.size()) > kStickerPosterEntries)
        m_stickerPosters.pop_front();
    co_return frame->bytes;
}

QCoro::Task<std::optional<QByteArray>> VideoPoster::videoStickerPoster(QString key, QString file)
{
    for (auto it = m_stickerPosters.begin(); it != m_stickerPosters.end(); ++it)
        if (it->first == key) {
            // Splicing relinks the node without copying its bytes; the touched entry is then the
            // last in line to be dropped.
            m_stickerPosters.splice(m_stickerPosters.end(), m_stickerPosters, it);
            // A copy: the kept bytes stay for the next sticker that asks.
            std::optional<QByteArray> kept(m_stickerPosters.back().second);
            co_return kept;
        }
    auto running = m_stickerCaptures.find(key);
    if (running == m_stickerCaptures.end()) {
        const std::weak_ptr<bool> alive = m_alive;
        // The lambda captures nothing: its parameters are copied into the coroutine, which may
        // outlive the closure object.
        auto capture = [](VideoPoster *self, std::weak_ptr<bool> alive, QString key,
                          QString file) -> QCoro::Task<std::optional<QByteArray>> {
            auto loading = self->loadVideoStickerPoster(key, file);
            std::optional<QByteArray> bytes = co_await std::move(loading);
            // Erased once done, so later calls for the key use the kept poster, or try again after
            // a failure.
            if (alive.lock())
                self->m_stickerCaptures.erase(key);
            co_return bytes;
        };
        SharedTask<std::optional<QByteArray>> task(capture(this, alive, key, file));
        // A capture that ended at once (no host) is not kept as running.
        if (task.isDone()) {
            auto result = task.result();
            co_return co_await std::move(result);
        }
        running = m_stickerCaptures.emplace(key, std::move(task)).first;
    }
    // An own copy, as the map entry is erased when the capture ends.
    const SharedTask<std::optional<QByteArray>> shared = running->second;
    auto result = shared.result();
    co_return co_await std::move(result);
}

QCoro::Task<std::optional<QByteArray>> VideoPoster::videoPosterThumbnail(QString source, bool local)
{
    const QString target = local ? localPathOf(source) : source;
    Options options;
    options.quality = 70;
    auto grab = capture(160, target, options);
    const std::optional<VideoPosterFrame> frame = co_await std::move(grab);
    co_return frame ? std::optional<QByteArray>(frame->bytes) : std::nullopt;
}

QCoro::Task<QByteArray> VideoPoster::trimmerFrame(QString source, int maxWidth, int maxHeight, qint64 timeMs, int quality)
{
    Options options;
    options.maxHeight = maxHeight;
    options.timeMs = timeMs;
    options.quality = quality;
    auto grab = capture(maxWidth, source, options);
    const std::optional<VideoPosterFrame> frame = co_await std::move(grab);
    if (!frame)
        throw std::runtime_error("No frame at " + std::to_string(timeMs) + " ms");
    co_return frame->bytes;
}

} // namespace velmina
