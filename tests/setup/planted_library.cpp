// A library named like a system one (gdiplus.dll, setupapi.dll, ...), put
// beside a setup program as a download folder might hold it: when anything
// loads it, it leaves "<name>.loaded" in the temporary folder.

#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L'\\') + 1);
    wchar_t temporary[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temporary);
    const std::wstring marker = std::wstring(temporary) + name + L".loaded";
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // Refuse to stay: the program must not run on a stranger's code.
    return FALSE;
}
