#pragma once

// Video compression and trimming by the host, over its two media channels:
// the Windows build's way, where the toolchain carries no FFmpeg (the Linux
// host answers "not implemented" and the app encodes there itself). The
// host writes into its own media cache folder; each output is moved into
// the app's temporary folder at once, so the app's clean-up finds it.

#include "state/media/media_preparation.h"
#include "state/wait_guard.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

namespace channel {
class BinaryMessenger;
class MethodChannel;
} // namespace channel

// The host's media cache folder: "Velmina/video" in the system's temporary
// folder. Only files there are taken from the host.
QString hostMediaCacheFolder();
// The "path" member of the compression's JSON text; none without one.
std::optional<QString> compressedPathOf(const QString &json);
// Moves the host's output (inside its cache folder only) to `target`,
// replacing what is there.
bool adoptHostOutput(const QString &hostPath, const QString &target);

class HostVideoCompressor final : public VideoCompressor {
public:
    // `workDir`: the app's folder the outputs are moved into.
    HostVideoCompressor(channel::BinaryMessenger &messenger, QString workDir);
    ~HostVideoCompressor() override;

    QCoro::Task<std::optional<QString>> compress(QString path, VideoPreparationProfile profile) override;
    void cancel() override;

private:
    std::unique_ptr<channel::MethodChannel> m_channel;
    QString m_workDir;
    int m_runs = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The host's cut of [startMs, endMs) of `source` into `target`; false when
// the host could not cut it. `noted` is the asking owner's guard: a cut
// that answers after it went ends with StaleAnswer.
QCoro::Task<bool> hostTrimVideo(WaitGuard noted, channel::BinaryMessenger &messenger, QString source, QString target,
                                qint64 startMs, qint64 endMs);

} // namespace velmina
