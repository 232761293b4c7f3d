#include "platform/desktop_window.h"

#include "utils/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

namespace velmina {

namespace {

// A desktop entry's Exec argument: quoted, with the characters the
// specification reserves escaped.
QString quoteExecArgument(QString argument)
{
    argument.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    for (const char c : {'"', '`', '$'})
        argument.replace(QLatin1Char(c), QLatin1String("\\") + QLatin1Char(c));
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

// An XDG autostart entry (~/.config/autostart/<name>.desktop) that the
// desktop session starts at sign-in.
class XdgAutostart final : public AutostartEntry {
public:
    void configure(const QString &name, const QString &programPath, const QStringList &arguments) override
    {
        m_name = name;
        m_command = quoteExecArgument(programPath);
        for (const QString &argument : arguments)
            m_command += QLatin1Char(' ') + quoteExecArgument(argument);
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

std::unique_ptr<AutostartEntry> createSystemAutostart() { return std::make_unique<XdgAutostart>(); }

} // namespace velmina
