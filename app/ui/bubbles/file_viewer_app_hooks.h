#pragma once

// What the file viewer asks of the app state: saves through the download
// manager (the message's own local copy only when the app keeps it), the
// album's batch, the clock's time for file names. The forward comes from
// the page that owns the viewer (it has the picker).

#include "state/downloads/download_history.h"
#include "ui/widgets/file_viewer_screen.h"

namespace velmina {

class AppState;

FileViewerScreen::Hooks fileViewerAppHooks(AppState &state, QWidget *context, std::optional<DownloadOrigin> origin,
                                           std::function<QCoro::Task<>(Json message)> forward);

} // namespace velmina
