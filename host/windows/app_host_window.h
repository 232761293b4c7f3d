#pragma once

// The main window: hosts the engine's view, owns the desktop integration and
// the media service, and offers every message to the host's own hooks before
// the engine sees it. Created hidden; the app shows it when ready, or the
// window shows itself after 8 s unless the process was started by autostart.

#include "desktop_integration.h"
#include "engine.h"
#include "media_service.h"
#include "win32_window.h"

#include <memory>

namespace velmina {

inline constexpr UINT_PTR kShowFallbackTimer = 23041;
inline constexpr UINT kShowFallbackMs = 8000;

class AppHostWindow : public Win32Window {
public:
    // Builds the services the window owns once it exists; tests replace the
    // desktop's system services.
    using DesktopFactory = std::function<std::unique_ptr<DesktopIntegration>(HWND window)>;

    AppHostWindow(EngineEmbedder &embedder, EngineProject project, bool autostart,
                  DesktopFactory desktopFactory = {});
    ~AppHostWindow() override;

    DesktopIntegration *desktop() const { return desktop_.get(); }
    VelminaMedia *media() const { return media_.get(); }
    EngineViewController *viewController() const { return viewController_.get(); }

protected:
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    void ReleaseServices();

    EngineEmbedder &embedder_;
    EngineProject project_;
    bool autostart_;
    DesktopFactory desktopFactory_;
    std::unique_ptr<EngineViewController> viewController_;
    std::unique_ptr<DesktopIntegration> desktop_;
    std::unique_ptr<VelminaMedia> media_;
};

} // namespace velmina
