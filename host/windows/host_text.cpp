/*
 * Moves text between the UTF-16 of Windows calls and the UTF-8 of the channel and the arguments,
 * and reads the program's path and command line. Failure is reported as an empty string or list,
 * without an error code.
 */
#include "host_text.h"

#include "channel/utf.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

namespace velmina {

std::string Utf16ToUtf8(std::wstring_view text)
{
    const std::u16string_view units(reinterpret_cast<const char16_t *>(text.data()), text.size());
    return channel::utf16ToUtf8(units).value_or(std::string());
}

std::wstring Utf8ToUtf16(std::string_view text)
{
    const std::u16string units = channel::utf8ToUtf16Lossy(text);
    return std::wstring(reinterpret_cast<const wchar_t *>(units.data()), units.size());
}

std::wstring ProgramPath(std::size_t initialCapacity)
{
    // A path longer than MAX_PATH is possible once long paths are enabled; a
    // fixed buffer would cut it and the data folder would point elsewhere.
    std::wstring buffer(std::max<std::size_t>(initialCapacity, 1), L'\0');
    for (;;) {
        // A path that does not fit is cut and the returned length equals the buffer's size, so
        // only a smaller length is a whole path. A path of 1500 units fills 1024, then fits in
        // 2048.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(std::min<std::size_t>(buffer.size() * 2, 32768));
    }
}

std::wstring FolderPrefix(std::wstring_view path)
{
    const std::size_t slash = path.rfind(L'\\');
    // "C:\app\host.exe" gives "C:\app\", ready for a name to be appended.
    return slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash + 1));
}

std::vector<std::string> ReadCommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf16ToUtf8(list[i] ? std::wstring_view(list[i]) : std::wstring_view()));
    // One block holds the pointers and their strings, so it is freed only after the copies are
    // made.
    LocalFree(list);
    return arguments;
}

bool HasAutostartSwitch(const std::vector<std::string> &arguments)
{
    return std::find(arguments.begin(), arguments.end(), kAutostartSwitch) != arguments.end();
}

} // namespace velmina
