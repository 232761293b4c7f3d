#pragma once

// The automatic night mode, shared by the state (with the hour of its
// injected clock) and the theme layer.

#include <QtCore/QString>

namespace velmina {

// From 22:00 to 6:59 local time.
inline bool isNightHour(int localHour) { return localHour >= 22 || localHour < 7; }

// "dark" while automatic night mode is on at night, else the chosen key.
inline QString effectiveThemeMode(const QString &chosenKey, bool automaticNightMode, int localHour)
{
    return automaticNightMode && isNightHour(localHour) ? QStringLiteral("dark") : chosenKey;
}

} // namespace velmina
