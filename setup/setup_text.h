/*
 * Holds the constants and messages that the setup programs share, as inline constexpr wide
 * strings, so that including it in several sources still gives one object for each. The build tag
 * and the web address can be set from the build's command line as narrow string literals; the
 * macros here widen them and supply defaults.
 */
#pragma once

// The setup programs' names and texts. The product's own names (the main
// window's class, its quit message, the shortcut, the AppUserModel ID) are
// the host's, so that both sides always agree.

#include "host_text.h"

#include <string>

#ifndef VELMINA_SETUP_BUILD_TAG
#define VELMINA_SETUP_BUILD_TAG "dev"
#endif
#ifndef VELMINA_SETUP_WEB_ADDRESS
#define VELMINA_SETUP_WEB_ADDRESS "https://velmina.ru"
#endif
#define VELMINA_SETUP_WIDEN2(text) L##text
// The extra step lets the argument expand before L is attached. Used directly,
// VELMINA_SETUP_WIDEN2 would paste L onto the macro's name instead of its text.
#define VELMINA_SETUP_WIDEN(text) VELMINA_SETUP_WIDEN2(text)

namespace velmina::setup {

inline constexpr wchar_t kSetupWindowClass[] = L"VELMINA_SETUP";
inline constexpr wchar_t kProgramFile[] = L"Velmina.exe";
inline constexpr wchar_t kUninstallerFile[] = L"uninstall.exe";
inline constexpr wchar_t kFolderName[] = L"Velmina";
inline constexpr wchar_t kShortcutFile[] = L"Velmina.lnk";
inline constexpr wchar_t kUninstallCopyName[] = L"velmina-uninstall.exe";
// Adjacent literals join at compile time, so the default tag gives "1.3.3 (dev)".
inline constexpr wchar_t kVersionText[] = L"1.3.3 (" VELMINA_SETUP_WIDEN(VELMINA_SETUP_BUILD_TAG) L")";
inline constexpr wchar_t kWebAddress[] = VELMINA_SETUP_WIDEN(VELMINA_SETUP_WEB_ADDRESS);

// The registry paths here name no hive; the readers in setup_system look below HKEY_CURRENT_USER.
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmina";
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr wchar_t kProtocolKey[] = L"Software\\Classes\\velmina";
inline constexpr wchar_t kAppUserModelIdKey[] = L"Software\\Classes\\AppUserModelId\\com.velmina.messenger";
inline constexpr wchar_t kDataParentFolder[] = L"ru.velmina";

// Failures, one sentence each, as the window shows them.
inline constexpr wchar_t kTextOtherFiles[] = L"В этой папке лежат другие файлы. Выберите другую.";
inline constexpr wchar_t kTextNoAccessToFolder[] = L"Нет доступа к папке. Выберите другую.";
// The figure is fixed in the sentence, so a changed space requirement needs a change here too.
inline constexpr wchar_t kTextLowDisk[] = L"На диске мало места: нужно около 400 МБ.";
inline constexpr wchar_t kTextDamaged[] = L"Установщик повреждён. Скачайте его ещё раз.";
// Ends in a colon and a space, so that a detail can be appended directly.
inline constexpr wchar_t kTextWriteFailed[] = L"Не удалось записать файлы: ";
inline constexpr wchar_t kTextUnpackFailed[] = L"Не удалось распаковать файлы. ";
inline constexpr wchar_t kTextPathTooLong[] = L"Слишком длинный путь к папке.";
inline constexpr wchar_t kTextFilesBusy[] = L"Файлы программы заняты. Закройте Velmina и повторите.";
inline constexpr wchar_t kTextPlaceFailed[] = L"Не удалось поставить файлы: ";
inline constexpr wchar_t kTextNoAccess[] = L"Нет доступа к файлам или папке.";
inline constexpr wchar_t kTextFolderNotFound[] = L"Папка программы не найдена.";
inline constexpr wchar_t kTextSomeFilesBusy[] = L"Часть файлов занята. Закройте Velmina и повторите.";
inline constexpr wchar_t kTextUnsupportedWindows[] = L"Velmina нужна Windows 10 или новее.";

} // namespace velmina::setup
