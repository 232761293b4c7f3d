#include "platform/desktop_window.h"

#include "utils/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

namespace velmina {

namespace {

// An XDG autostart entry (~/.config/autostart/<name>.desktop) that the
// desktop session starts at sign-in.
class XdgAutostart final : public AutostartEntry {
public:
    void configure(const QString &name, const QString &programPath, const QStringList &arguments) override
    {
        m_name = name;
        m_command = desktopEntryExecArgument(programPath);
        for (const QString &argument : arguments)
            m_command += QLatin1Char(' ') + desktopEntryExecArgument(argument);
    }

    bool enable() override
    {
        if (m_name.isEmpty())
            return false;
        const QString dir = folder();
        if (!QDir().mkpath(dir))
            return false;
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                             "X-GNOME-Autostart-enabled=true\nTerminal=false\n")
                                  .arg(m_name, m_command);
        return !writeFileAtomic(filePath(), entry.toUtf8()).has_value();
    }

    bool disable() override
    {
        if (m_name.isEmpty())
            return false;
        return !QFile::exists(filePath()) || QFile::remove(filePath());
    }

private:
    static QString folder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    }
    QString filePath() const { return folder() + QLatin1Char('/') + m_name.toLower() + QStringLiteral(".desktop"); }

    QString m_name;
    QString m_command;
};

} // namespace

QString desktopEntryExecArgument(const QString &argument)
{
    // Two layers: the Exec quoting (a backslash before each of " ` $ \, a
    // percent doubled so it is no field code), then the escapes of every
    // string value, which the reader undoes first; so a backslash in the
    // argument is four in the file.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': value += QLatin1String("\\\\"); break;
        case '\n': value += QLatin1String("\\n"); break;
        case '\t': value += QLatin1String("\\t"); break;
        case '\r': value += QLatin1String("\\r"); break;
        default: value += c;
        }
    }
    return QLatin1Char('"') + value + QLatin1Char('"');
}

std::unique_ptr<AutostartEntry> createSystemAutostart() { return std::make_unique<XdgAutostart>(); }

} // namespace velmina
