/*
 * Works out the cache folder from the temp path on every call, so the clearing and its other
 * callers agree on one place.
 */
#include "transcoder.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace velmina {

std::wstring MediaCacheDirectory()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // Zero is a failure; a larger length means the buffer was too small.
    if (length == 0 || length > MAX_PATH)
        return {};
    return (std::filesystem::path(std::wstring(buffer, length)) / L"Velmina" / L"video").wstring();
}

void ClearMediaCache()
{
    const std::wstring folder = MediaCacheDirectory();
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace velmina
