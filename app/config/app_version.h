#pragma once

// The version and the build's identifier, both fixed when the app is built.
// Every page that names the version (sign-in, the menu, the desktop page,
// the tray, "О приложении") shows these, so the app shows one version.

#include <QtCore/QString>

namespace velmina {

inline QString appVersion() { return QStringLiteral(VELMINA_VERSION); }
inline QString appBuildId() { return QStringLiteral(VELMINA_BUILD_ID); }
// The build's number, which the update check compares.
inline QString appBuildNumber() { return QStringLiteral(VELMINA_BUILD_NUMBER); }
// "1.3.3 (dev)": the version and the build in parentheses, as shown.
inline QString appVersionAndBuild() { return appVersion() + QStringLiteral(" (") + appBuildId() + QLatin1Char(')'); }

} // namespace velmina
