/*
 * Points GStreamer at the plugins shipped with the program by setting variables of this process,
 * which GStreamer reads when it starts. Outside Windows it does nothing. A missing plugin folder
 * ends the function before any variable is touched.
 */
#include "platform/call_media_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QtGlobal>

namespace velmina {

void prepareCallMediaEnvironment(const QString &programDir, const QString &cacheDir)
{
#ifdef Q_OS_WIN
    const QDir program(programDir);
    const QString plugins = program.filePath(QStringLiteral("lib/gstreamer-1.0"));
    // An empty programDir would make QDir mean the working directory, so it is refused.
    if (programDir.isEmpty() || !QFileInfo(plugins).isDir())
        return;
    qputenv("GST_PLUGIN_SYSTEM_PATH", QDir::toNativeSeparators(plugins).toUtf8());
    qunsetenv("GST_PLUGIN_PATH");
    qputenv("GST_PLUGIN_SCANNER",
            QDir::toNativeSeparators(program.filePath(QStringLiteral("libexec/gstreamer-1.0/gst-plugin-scanner.exe")))
                .toUtf8());
    // The scanner is a program of its own in a folder without the
    // libraries: it finds them through the path it inherits.
    const QByteArray path = qgetenv("PATH");
    const QByteArray own = QDir::toNativeSeparators(program.absolutePath()).toUtf8();
    // A repeated call does not add the folder to PATH again.
    if (!path.split(';').contains(own))
        qputenv("PATH", path.isEmpty() ? own : own + ';' + path);
    if (!cacheDir.isEmpty() && QDir().mkpath(cacheDir))
        qputenv("GST_REGISTRY",
                QDir::toNativeSeparators(QDir(cacheDir).filePath(QStringLiteral("gstreamer-registry.bin"))).toUtf8());
#else
    Q_UNUSED(programDir);
    Q_UNUSED(cacheDir);
#endif
}

} // namespace velmina
