/*
 * Hands video compression and trimming to the host over method channels and moves each finished
 * file to a path the app chose. Both routes run alike: native file paths go out as arguments,
 * askHost turns the channel's callback into something a coroutine can wait for, and
 * adoptHostOutput takes the named file out of the host's cache folder. A missing reply, an error
 * reply or a failed move comes back as an empty result or false, while a wait whose owner went
 * ends with StaleAnswer. For a trim, loadVideo has to go out before trimVideo.
 */
#include "state/media/host_video_media.h"

#include "channel/media_channels.h"
#include "channel/method_channel.h"
#include "utils/completion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <nlohmann/json.hpp>

namespace velmina {

namespace {

using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodReply;

// The host's answer; none when it cannot be decoded or the channel went.
QCoro::Task<std::optional<MethodReply>> askHost(WaitGuard noted, channel::MethodChannel &channel, std::string method,
                                                EncodableValue arguments)
{
    Completion<std::optional<MethodReply>> replied(CompletionResume::NextTurn);
    const auto settle = replied.completer();
    // When invokeMethod returns false the answer is none at once, without waiting on a completion
    // the callback may not settle.
    if (!channel.invokeMethod(std::move(method), std::move(arguments),
                              [settle](std::optional<MethodReply> reply) { settle(std::move(reply)); }))
        co_return std::nullopt;
    auto waiting = replied.wait();
    // The reply only goes back; what it is worth is the caller's to judge.
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(waiting));
}

std::string nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

} // namespace

QString hostMediaCacheFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Velmina/video"));
}

std::optional<QString> compressedPathOf(const QString &json)
{
    // With exceptions switched off, malformed text parses to a discarded value, which is no object
    // and so ends in the same empty answer as a missing "path".
    const nlohmann::json parsed = nlohmann::json::parse(json.toStdString(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("path") || !parsed["path"].is_string())
        return std::nullopt;
    const QString path = QString::fromStdString(parsed["path"].get<std::string>());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool adoptHostOutput(const QString &hostPath, const QString &target)
{
    // The closing slash keeps the prefix test to this very folder: without it a file in a sibling
    // such as "Velmina/video2" would pass too. Both paths are made absolute and cleaned first, so
    // ".." parts are resolved before they are compared.
    const QString folder = QDir::cleanPath(QFileInfo(hostMediaCacheFolder()).absoluteFilePath()) + QLatin1Char('/');
    const QString output = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(hostPath)).absoluteFilePath());
    // The host names its own cache's files only; anything else is not ours
    // to move.
    if (!output.startsWith(folder, Qt::CaseInsensitive) || !QFileInfo(output).isFile())
        return false;
    // QFile::rename and QFile::copy both refuse a target that exists, so the old file has to go
    // first.
    QFile::remove(target);
    if (QFile::rename(output, target))
        return true;
    const bool copied = QFile::copy(output, target);
    QFile::remove(output);
    return copied;
}

HostVideoCompressor::HostVideoCompressor(channel::BinaryMessenger &messenger, QString workDir)
    : m_channel(std::make_unique<channel::MethodChannel>(messenger, channel::kVideoCompressChannel))
    , m_workDir(std::move(workDir))
{
}

// compress() waits under a guard made from this shared flag, so a reply that comes after the owner
// went is not taken for a result.
HostVideoCompressor::~HostVideoCompressor() { *m_alive = false; }

QCoro::Task<std::optional<QString>> HostVideoCompressor::compress(QString path, VideoPreparationProfile profile)
{
    if (!QDir().mkpath(m_workDir))
        co_return std::nullopt;
    // The run number and the process id keep outputs apart: the first run in process 4120 writes
    // "vl_encode_1_4120.mp4", the next "vl_encode_2_4120.mp4".
    const QString target = m_workDir + QStringLiteral("/vl_encode_") + QString::number(++m_runs) + QLatin1Char('_') +
                           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".mp4");
    const VideoEncodeTarget aim = VideoEncodeTarget::of(profile);
    // The host's quality levels: 1 for 540 lines, 0 for 720.
    EncodableMap arguments{{"path", nativePath(path)},
                           {"quality", aim.lines == 540 ? 1 : 0},
                           {"frameRate", aim.fps},
                           {"includeAudio", true}};
    const WaitGuard noted(m_alive);
    auto asking = askHost(noted, *m_channel, "compressVideo", EncodableValue(std::move(arguments)));
    const std::optional<MethodReply> reply = co_await noted.waitFor(std::move(asking));
    // No reply, an error reply and a success that holds no string all end as a null pointer. The
    // string belongs to the reply, which must stay alive while it is read.
    const std::string *json = reply && reply->isSuccess() ? reply->result()->getIf<std::string>() : nullptr;
    if (!json)
        co_return std::nullopt;
    const std::optional<QString> output = compressedPathOf(QString::fromStdString(*json));
    if (!output || !adoptHostOutput(*output, target))
        co_return std::nullopt;
    co_return target;
}

void HostVideoCompressor::cancel()
{
    // Settles nothing here: a compress() in progress still ends through its own reply.
    m_channel->invokeMethod("cancelCompression");
}

QCoro::Task<bool> hostTrimVideo(WaitGuard noted, channel::BinaryMessenger &messenger, QString source, QString target,
                                qint64 startMs, qint64 endMs)
{
    auto channel = std::make_shared<channel::MethodChannel>(messenger, channel::kVideoTrimChannel);
    // Sent together: the host cuts the video loaded last, and nothing of
    // this thread comes between the two.
    channel->invokeMethod("loadVideo", EncodableValue(EncodableMap{{"path", nativePath(source)}}));
    auto asking = askHost(noted, *channel, "trimVideo",
                          EncodableValue(EncodableMap{{"startTimeMs", static_cast<std::int64_t>(startMs)},
                                                      {"endTimeMs", static_cast<std::int64_t>(endMs)},
                                                      {"includeAudio", true}}));
    const std::optional<MethodReply> reply = co_await noted.waitFor(std::move(asking));
    const std::string *output = reply && reply->isSuccess() ? reply->result()->getIf<std::string>() : nullptr;
    // The trim answers with the bare output path, not with JSON text as the compression does.
    co_return output && adoptHostOutput(QString::fromStdString(*output), target);
}

} // namespace velmina
