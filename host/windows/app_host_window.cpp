/*
 * Builds the engine's view inside the main window, then the services that talk through its
 * messenger, and routes window messages among them. OnCreate makes the view controller first,
 * since the desktop integration and the media service register their channels on its messenger;
 * ReleaseServices takes them down in the opposite order. Messages can arrive while some of these
 * are missing, so MessageHandler tests each pointer before using it.
 */
#include "app_host_window.h"

namespace velmina {

// The base is built before embedder_, so the DPI callback captures the parameter instead; the
// embedder must outlive the window.
AppHostWindow::AppHostWindow(EngineEmbedder &embedder, EngineProject project, bool autostart,
                             DesktopFactory desktopFactory)
    : Win32Window([&embedder](HMONITOR monitor) { return embedder.dpiForMonitor(monitor); })
    , embedder_(embedder)
    , project_(std::move(project))
    , autostart_(autostart)
    , desktopFactory_(std::move(desktopFactory))
{
}

AppHostWindow::~AppHostWindow()
{
    ReleaseServices();
}

// Runs from OnDestroy and again from the destructor; resetting an empty pointer does nothing.
void AppHostWindow::ReleaseServices()
{
    // The media service and the desktop channel go before the engine they
    // are registered on.
    media_.reset();
    desktop_.reset();
    viewController_.reset();
}

bool AppHostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const RECT area = ClientArea();
    viewController_.reset();
    viewController_ = embedder_.createViewController(area.right - area.left, area.bottom - area.top, project_);
    if (!viewController_ || !viewController_->hasEngine() || !viewController_->viewWindow())
        return false;
    viewController_->registerPlugins();
    AttachContent(viewController_->viewWindow());

    desktop_.reset();
    desktop_ = desktopFactory_ ? desktopFactory_(Handle()) : std::make_unique<DesktopIntegration>(Handle());
    desktop_->RegisterChannel(viewController_->messenger());

    media_.reset();
    media_ = std::make_unique<VelminaMedia>(Handle());
    media_->RegisterChannels(viewController_->messenger());

    // An autostarted process sets no timer and so stays hidden until something else shows the
    // window.
    if (!autostart_)
        SetTimer(Handle(), kShowFallbackTimer, kShowFallbackMs, nullptr);
    viewController_->forceRedraw();
    return true;
}

void AppHostWindow::OnDestroy()
{
    ReleaseServices();
}

LRESULT AppHostWindow::MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kShowFallbackTimer) {
        // Once only, whether or not the app has shown the window by now.
        KillTimer(window, kShowFallbackTimer);
        if (!IsWindowVisible(window))
            Show();
        return 0;
    }
    if (media_ && media_->HandleTaskMessage(message))
        return 0;
    if (desktop_) {
        // An empty result passes the message on, while a result of 0 is an answer and ends the
        // handling here.
        if (const std::optional<LRESULT> result = desktop_->HandleWindowMessage(message, wParam, lParam))
            return *result;
    }
    if (viewController_) {
        if (const std::optional<LRESULT> result =
                viewController_->handleTopLevelWindowProc(window, message, wParam, lParam))
            return *result;
        if (message == WM_FONTCHANGE)
            viewController_->reloadSystemFonts();
    }
    return Win32Window::MessageHandler(window, message, wParam, lParam);
}

} // namespace velmina
