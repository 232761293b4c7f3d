#pragma once

// The engine that shows the app inside the host's window: Qt in this
// process, with the app library (app.dll) loaded at run time. The app's root
// widget becomes a native child of the host's main window; the app's end of
// the host channel is pumped on Qt's event loop, which the host's message
// loop drives (Qt's dispatcher lives on the thread's message queue).

#include "engine.h"

#include <memory>

namespace velmina {

class QtEngine : public EngineEmbedder {
public:
    // The application object is made with the first view controller, after
    // the single-instance check; the arguments Qt takes for itself
    // ("-platform offscreen") are removed then, before the app sees the rest.
    QtEngine(int &argc, char **argv);
    ~QtEngine() override;

    std::unique_ptr<EngineViewController> createViewController(int width, int height,
                                                               const EngineProject &project) override;
    UINT dpiForMonitor(HMONITOR monitor) override;
    void resyncOutputStreams() override {}

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace velmina
