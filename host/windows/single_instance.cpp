#include "single_instance.h"

#include "channel/second_instance.h"

#include <cstdio>
#include <optional>
#include <span>
#include <utility>

namespace velmina {

StartRole EnsureSingleInstance(const std::vector<std::string> &arguments, const InstanceSearch &search)
{
    // The handle stays open for the life of the process: the mutex goes with it.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
        return StartRole::Instance;
    if (mutex)
        CloseHandle(mutex);

    HWND running = nullptr;
    for (int attempt = 0; attempt < search.attempts; ++attempt) {
        running = FindWindowExW(HWND_MESSAGE, nullptr, kHandOverClass, nullptr);
        if (running)
            break;
        if (search.pause)
            search.pause();
    }
    if (!running)
        return StartRole::Instance;
    return SendSecondInstanceArguments(running, arguments) ? StartRole::HandedOver : StartRole::HandOverFailed;
}

bool SendSecondInstanceArguments(HWND window, const std::vector<std::string> &arguments)
{
    const std::u16string text = channel::encodeSecondInstancePayload(arguments);
    std::vector<std::uint8_t> payload = channel::secondInstancePayloadBytes(text);

    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The running instance may then bring its window to the front.
    AllowSetForegroundWindow(owner);

    COPYDATASTRUCT data{};
    data.dwData = channel::kSecondInstanceMagic;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.data();
    DWORD_PTR taken = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &taken)) {
        std::fprintf(stderr, "Velmina: the running instance did not answer the hand-over (error %lu)\n", GetLastError());
        return false;
    }
    if (!taken) {
        std::fprintf(stderr, "Velmina: the running instance refused the hand-over\n");
        return false;
    }
    return true;
}

HandOverReceiver::HandOverReceiver()
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready)
        return;
    thread_ = std::thread([this, ready] { run(ready); });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

HandOverReceiver::~HandOverReceiver()
{
    if (window_)
        PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable())
        thread_.join();
}

void HandOverReceiver::run(HANDLE ready)
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Registered once per process; a later receiver finds it registered.
    if (!GetClassInfoExW(module, kHandOverClass, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kHandOverClass;
        RegisterClassExW(&windowClass);
    }
    window_ = CreateWindowExW(0, kHandOverClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
    SetEvent(ready);
    if (!window_)
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

LRESULT CALLBACK HandOverReceiver::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<HandOverReceiver *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self)
        return self->accept(reinterpret_cast<const COPYDATASTRUCT *>(lParam)) ? 1 : 0;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool HandOverReceiver::accept(const COPYDATASTRUCT *data)
{
    if (!data || !data->lpData)
        return false;
    // The data belongs to the sender and is valid only until we return: the
    // arguments are copied out here.
    const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t *>(data->lpData), data->cbData);
    std::optional<std::vector<std::string>> arguments =
        channel::decodeSecondInstancePayload(static_cast<std::uint64_t>(data->dwData), payload);
    if (!arguments)
        return false;
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(*arguments));
    if (target_)
        PostMessageW(target_, message_, 0, 0);
    return true;
}

void HandOverReceiver::attach(HWND target, UINT message)
{
    std::lock_guard lock(mutex_);
    target_ = target;
    message_ = message;
    if (target_ && !pending_.empty())
        PostMessageW(target_, message_, 0, 0);
}

void HandOverReceiver::detach()
{
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

std::vector<std::vector<std::string>> HandOverReceiver::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
}

} // namespace velmina
