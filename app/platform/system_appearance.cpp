/*
 * Reads the user's dark mode and text size from the registry on Windows and judges darkness by the
 * palette elsewhere, keeping nothing between calls.
 */
#include "platform/system_appearance.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>
#include <optional>

namespace velmina {

namespace {

#ifdef Q_OS_WIN
std::optional<DWORD> userDword(const wchar_t *key, const wchar_t *name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // A missing value and one of another type both fail here, so callers use their defaults:
    // light, and a scale of 1.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
#endif

} // namespace

bool systemPrefersDark()
{
#ifdef Q_OS_WIN
    if (const auto light = userDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                     L"AppsUseLightTheme"))
        return *light == 0;
    return false;
#else
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    // A window darker than its text means a dark theme; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
#endif
}

double systemTextScale()
{
#ifdef Q_OS_WIN
    if (const auto percent = userDword(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor"))
        return std::clamp(static_cast<double>(*percent) / 100.0, 1.0, 2.25);
#endif
    return 1.0;
}

} // namespace velmina
