#pragma once

// Registers the program with the shell for the current user: the Start-menu
// shortcut with the AppUserModel ID, the ID's display name and icon, and the
// "velmina" URL protocol. Every call rewrites the same shortcut and values,
// so it also repairs them after the program has moved. No administrator
// rights: the user's own Start menu and HKEY_CURRENT_USER only.

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <string>
#include <string_view>

namespace velmina {

inline constexpr wchar_t kShortcutName[] = L"Velmina.lnk";
inline constexpr wchar_t kUrlScheme[] = L"velmina";

// A new shell link object (in-process), or null.
using ShellLinkFactory = std::function<IShellLinkW *()>;
IShellLinkW *CreateShellLink();

// True only when every step succeeded; each step runs whatever the others did.
bool RegisterIntegration(const std::wstring &programPath, const ShellLinkFactory &createLink = CreateShellLink);
bool CreateStartMenuShortcut(const std::wstring &programPath, const ShellLinkFactory &createLink = CreateShellLink);
// An empty value name writes the key's default value.
bool WriteRegistryString(const std::wstring &key, const wchar_t *valueName, const std::wstring &text);
// The current user's Start-menu programs folder; empty when unknown.
std::wstring StartMenuProgramsFolder();

} // namespace velmina
