#include "single_instance.h"

#include "channel/second_instance.h"
#include "host_text.h"

#include <cstdio>

namespace velmina {

bool EnsureSingleInstance(const std::vector<std::string> &arguments, const InstanceSearch &search)
{
    // The handle stays open for the life of the process: the mutex goes with it.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
        return true;
    if (mutex)
        CloseHandle(mutex);

    HWND running = nullptr;
    for (int attempt = 0; attempt < search.attempts; ++attempt) {
        running = FindWindowW(kWindowClass, kWindowTitle);
        if (running)
            break;
        if (search.pause)
            search.pause();
    }
    if (!running)
        return true;
    SendSecondInstanceArguments(running, arguments);
    return false;
}

void SendSecondInstanceArguments(HWND window, const std::vector<std::string> &arguments)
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
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &taken))
        std::fprintf(stderr, "Velmina: the running instance did not answer the hand-over (error %lu)\n", GetLastError());
    else if (!taken)
        std::fprintf(stderr, "Velmina: the running instance refused the hand-over\n");
}

} // namespace velmina
