#pragma once

// An engine that records what the host asks of it: the view it was to make,
// the window messages it was offered, and the app's end of the channels (a
// queued messenger the test pumps).

#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "engine.h"

#include <map>
#include <string>
#include <vector>

namespace velmina::testing {

struct EngineLog {
    std::vector<UINT> messages;   // offered to the engine, in order
    int redraws = 0;
    int fontReloads = 0;
    int pluginRegistrations = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    EngineProject project;
    // Messages the engine consumes, with the result it answers.
    std::map<UINT, LRESULT> consumes;

    bool saw(UINT message) const;
};

class FakeEngine : public EngineEmbedder {
public:
    explicit FakeEngine(UINT dpi = 96) : dpi_(dpi) {}

    std::unique_ptr<EngineViewController> createViewController(int width, int height,
                                                               const EngineProject &project) override;
    UINT dpiForMonitor(HMONITOR) override { return dpi_; }
    void resyncOutputStreams() override {}

    EngineLog log;
    channel::QueuedMessenger messenger;
    bool startEngine = true;

private:
    UINT dpi_;
};

// The app's side of "velmina/windows": records the host's calls and makes
// its own.
class AppSide {
public:
    explicit AppSide(channel::QueuedMessenger &messenger);

    // Calls the host and pumps until the answer is in.
    std::optional<channel::MethodReply> call(const std::string &method, channel::EncodableValue arguments = {});
    // Delivers what the host sent.
    void pump() { messenger_.runPending(); }

    std::vector<channel::MethodCall> received;
    std::vector<std::string> methods() const;

private:
    channel::QueuedMessenger &messenger_;
    channel::MethodChannel channel_;
};

// Delivers the thread's posted and sent messages until none is left.
void PumpMessages();

} // namespace velmina::testing
