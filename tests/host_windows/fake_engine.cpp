/*
 * Backs the host window tests with an engine that runs nothing. Each controller it makes writes
 * into the log of the FakeEngine that made it, so a test reads counts and messages there after
 * driving the window. AppSide sits at the other end of the same queued messenger, where calls and
 * replies move only when the queue is run.
 */
#include "fake_engine.h"

#include <algorithm>

namespace velmina::testing {

bool EngineLog::saw(UINT message) const
{
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

namespace {

class FakeViewController : public EngineViewController {
public:
    FakeViewController(FakeEngine &engine, HWND view)
        : engine_(engine)
        , view_(view)
    {
    }
    ~FakeViewController() override
    {
        if (view_)
            DestroyWindow(view_);
    }

    // Read at each call, so a test clears startEngine before it creates the window.
    bool hasEngine() const override { return engine_.startEngine; }
    HWND viewWindow() const override { return view_; }
    channel::BinaryMessenger &messenger() override { return engine_.messenger.host(); }
    void registerPlugins() override { ++engine_.log.pluginRegistrations; }
    std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override
    {
        // Logged before the lookup, so a consumed message counts as seen too: with consumes[WM_APP
        // + 7] = 42, saw() is true and the answer is 42.
        engine_.log.messages.push_back(message);
        const auto consumed = engine_.log.consumes.find(message);
        if (consumed != engine_.log.consumes.end())
            return consumed->second;
        return std::nullopt;
    }
    void forceRedraw() override { ++engine_.log.redraws; }
    void reloadSystemFonts() override { ++engine_.log.fontReloads; }

private:
    // Not owned: the engine must outlive its controllers.
    FakeEngine &engine_;
    HWND view_;
};

} // namespace

std::unique_ptr<EngineViewController> FakeEngine::createViewController(int width, int height,
                                                                       const EngineProject &project)
{
    log.viewWidth = width;
    log.viewHeight = height;
    log.project = project;
    // A plain window stands in for the engine's view until the host adopts it.
    HWND view = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    return std::make_unique<FakeViewController>(*this, view);
}

AppSide::AppSide(channel::QueuedMessenger &messenger)
    : messenger_(messenger)
    , channel_(messenger.app(), "velmina/windows")
{
    // The handler holds this, so the object must stay at its address while calls can arrive.
    channel_.setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        received.push_back(call);
        result->success();
    });
}

std::optional<channel::MethodReply> AppSide::call(const std::string &method, channel::EncodableValue arguments)
{
    std::optional<channel::MethodReply> answer;
    channel_.invokeMethod(method, std::move(arguments), [&answer](std::optional<channel::MethodReply> reply) {
        answer = std::move(reply);
    });
    // The reply writes to a local by reference, so the queue has to run before the return. With no
    // reply by then, the result is empty.
    messenger_.runPending();
    return answer;
}

std::vector<std::string> AppSide::methods() const
{
    std::vector<std::string> names;
    for (const channel::MethodCall &call : received)
        names.push_back(call.method);
    return names;
}

void PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace velmina::testing
