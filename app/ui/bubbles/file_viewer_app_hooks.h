#pragma once

// What the file viewer asks of the app state: saves through the download
// manager (the message's own local copy only when the app keeps it), the
// album's batch, the clock's time for file names. The forward comes from
// the page that owns the viewer (it has the picker).

#include "state/downloads/download_history.h"
#include "ui/widgets/file_viewer_screen.h"

namespace velmina {

class AppState;

// The window's capture protection as the viewer asks for it: the user's own
// setting (the app lock's, which keeps the window protected all the time)
// and the platform's switch. Either may be absent (a window without a host).
struct ViewerProtection {
    std::function<QCoro::Task<bool>()> userSetting{};
    std::function<void(bool on)> apply{};
};

FileViewerScreen::Hooks fileViewerAppHooks(AppState &state, QWidget *context, std::optional<DownloadOrigin> origin,
                                           std::function<QCoro::Task<>(Json message)> forward,
                                           const ViewerProtection &protection = {});

} // namespace velmina
