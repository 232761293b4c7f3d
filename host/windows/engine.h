#pragma once

// The UI engine as the host sees it: the few operations of its Windows
// embedder the host relies on. The embedder that hosts the app inside the
// window implements these; tests use a fake that records what it is asked.

#include "channel/binary_messenger.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmina {

// Where the engine finds its assets, its ICU data and the app code, and the
// arguments the app's entry point receives.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::vector<std::string> entrypointArguments;
};

// One engine and its view, owned by the main window. Destroying it shuts the
// engine down.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;

    // False when the engine did not start.
    virtual bool hasEngine() const = 0;
    // The view's window; null when the view could not be made.
    virtual HWND viewWindow() const = 0;
    // The messenger the host's channels are registered on.
    virtual channel::BinaryMessenger &messenger() = 0;
    // Registers the native plugins the app code uses with the engine.
    virtual void registerPlugins() = 0;
    // Offers a top-level window message to the engine and its plugins; a
    // result means they consumed it.
    virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wParam,
                                                            LPARAM lParam) = 0;
    virtual void forceRedraw() = 0;
    virtual void reloadSystemFonts() = 0;
};

class EngineEmbedder {
public:
    virtual ~EngineEmbedder() = default;

    virtual std::unique_ptr<EngineViewController> createViewController(int width, int height,
                                                                       const EngineProject &project) = 0;
    // The DPI of a monitor (96 when unknown).
    virtual UINT dpiForMonitor(HMONITOR monitor) = 0;
    // Points the engine's output streams at a console opened late.
    virtual void resyncOutputStreams() = 0;
};

} // namespace velmina
