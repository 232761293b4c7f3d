#include "frame_grabber.h"
#include "host_text.h"
#include "media_service.h"
#include "toast_state.h"
#include "transcoder.h"

namespace velmina {

MediaWorkers MediaWorkers::System()
{
    MediaWorkers workers;
    workers.grabFrame = [](const FrameRequest &request, const std::atomic<bool> &cancel, FrameResult &result) {
        return GrabFrame(request, cancel, result);
    };
    workers.transcode = [](const TranscodeRequest &request, const std::atomic<bool> &cancel, const Progress &progress,
                           TranscodeResult &result) { return Transcode(request, cancel, progress, result); };
    workers.toastsAllowed = [] { return ToastState::ToastsAllowed(kAppUserModelId); };
    workers.clearToastHistory = [] { ToastState::ClearToastHistory(kAppUserModelId); };
    workers.clearMediaCache = [] { ClearMediaCache(); };
    return workers;
}

} // namespace velmina
