#include "platform/desktop_window.h"

#include <windows.h>

namespace velmina {

namespace {

const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t *kApprovedKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

QString quoted(const QString &argument)
{
    return argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument;
}

// The value of the current user's Run key, with its entry in the
// startup-approved list marked enabled (Windows leaves a Run entry that the
// user switched off in Task Manager alone otherwise).
class RunKeyAutostart final : public AutostartEntry {
public:
    void configure(const QString &name, const QString &programPath, const QStringList &arguments) override
    {
        m_name = name.toStdWString();
        QString command = quoted(QString(programPath).replace(QLatin1Char('/'), QLatin1Char('\\')));
        for (const QString &argument : arguments)
            command += QLatin1Char(' ') + quoted(argument);
        m_command = command.toStdWString();
    }

    bool enable() override
    {
        if (m_name.empty())
            return false;
        const DWORD bytes = static_cast<DWORD>((m_command.size() + 1) * sizeof(wchar_t));
        if (RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, m_name.c_str(), REG_SZ, m_command.c_str(), bytes)
            != ERROR_SUCCESS)
            return false;
        const BYTE enabled[12] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, m_name.c_str(), REG_BINARY, enabled, sizeof enabled);
        return true;
    }

    bool disable() override
    {
        if (m_name.empty())
            return false;
        const LSTATUS run = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, m_name.c_str());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, m_name.c_str());
        return run == ERROR_SUCCESS || run == ERROR_FILE_NOT_FOUND;
    }

private:
    std::wstring m_name;
    std::wstring m_command;
};

} // namespace

std::unique_ptr<AutostartEntry> createSystemAutostart() { return std::make_unique<RunKeyAutostart>(); }

} // namespace velmina
