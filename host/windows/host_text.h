#pragma once

// The host's names and its small text helpers: conversions between the
// system's UTF-16 and the channel's UTF-8, the program's own path and the
// command line.

#include <string>
#include <string_view>
#include <vector>

namespace velmina {

// The main window's class and title; a second start finds the running
// instance's window by both.
inline constexpr wchar_t kWindowClass[] = L"VELMINA_MAIN_WINDOW";
inline constexpr wchar_t kWindowTitle[] = L"Velmina для Windows";
// The registered message the setup programs post to the main window to make
// the running program quit before its files are replaced or removed.
inline constexpr wchar_t kQuitMessageName[] = L"VELMINA_QUIT";
// The product's name where the shell shows it: the Start menu, the
// notification centre's sender, the link handler's name.
inline constexpr wchar_t kProductName[] = L"Velmina";
// The ID the process, the Start-menu shortcut and the shell registration share.
inline constexpr wchar_t kAppUserModelId[] = L"com.velmina.messenger";
inline constexpr char kAutostartSwitch[] = "--autostart";
// The folder beside the program with the engine's files, and the engine's
// asset folder inside it.
inline constexpr wchar_t kDataFolder[] = L"data";
inline constexpr wchar_t kEngineAssetFolder[] = L"engine_assets";

// Strict: a null, empty or ill-formed text gives an empty string.
std::string Utf16ToUtf8(std::wstring_view text);
// Lenient: each ill-formed sequence becomes U+FFFD.
std::wstring Utf8ToUtf16(std::string_view text);

// The program's full path, read into a buffer that grows until the path fits
// (the manifest declares long paths); empty when it cannot be read.
std::wstring ProgramPath(std::size_t initialCapacity = 1024);
// The path up to and including its last backslash; empty without one.
std::wstring FolderPrefix(std::wstring_view path);

// The process's command line split by the shell's rules, without the program
// name; empty when it cannot be split.
std::vector<std::string> ReadCommandLineArguments();
// Only the whole switch, in its case, counts.
bool HasAutostartSwitch(const std::vector<std::string> &arguments);

} // namespace velmina
