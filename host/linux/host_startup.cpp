/*
 * Gives the start its inputs: the argument list, the autostart choice found in it, and the app
 * library's path and entry point.
 */
#include "host_startup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <algorithm>

namespace velmina {

std::vector<std::string> hostArguments(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    // Begins at 1 to skip the program name; a null entry becomes an empty string, as std::string
    // cannot be built from null.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    return arguments;
}

bool hasAutostartSwitch(const std::vector<std::string> &arguments)
{
    return std::find(arguments.begin(), arguments.end(), kAutostartSwitch) != arguments.end();
}

QString appLibraryPath()
{
    // applicationDirPath needs the application object, so it must exist before this call.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libapp.so"));
}

VelminaAppMain loadAppEntry(QLibrary &library, QString *error)
{
    auto entry = reinterpret_cast<VelminaAppMain>(library.resolve(VELMINA_APP_ENTRY_SYMBOL));
    if (!entry && error)
        *error = library.errorString();
    return entry;
}

} // namespace velmina
