// The Windows implementations of the platform layer, run under Wine: the
// autostart value in the registry, the vault's DPAPI protection across
// processes and users, and the hosts' application object.

#include "platform/data_protection.h"
#include "platform/desktop_window.h"
#include "utils/app_paths.h"
#include "storage/windows_vault.h"
#include "utils/clock.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace velmina {
namespace {

std::optional<std::wstring> registryText(const wchar_t *key, const wchar_t *name)
{
    wchar_t text[1024] = {};
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

bool registryValueExists(const wchar_t *key, const wchar_t *name)
{
    return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// An exception out of a slot, an event handler or a timer reaches the app's
// guard and the event loop goes on, as on Linux: the Windows host's Qt and
// C++ runtime carry the exception back through Qt's frames to the guard.
TEST(WindowsGuardedApplication, ErrorsOutOfHandlersReachTheGuardAndTheProcessGoesOn)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(VELMINA_GUARD_PROBE), {QStringLiteral("--guard")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAll());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    for (const char *line : {"guarded: from a slot", "guarded: from an event handler", "guarded: from a timer",
                             "still running after 3"})
        EXPECT_TRUE(output.contains(QString::fromLatin1(line))) << line << " not in:\n" << output.toStdString();
}

TEST(WindowsAutostart, WritesTheRunValueAndRemovesIt)
{
    const wchar_t *run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const wchar_t *approved = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
    auto autostart = createSystemAutostart();
    autostart->configure(QStringLiteral("VelminaAutostartTest"), QStringLiteral("C:/Program Files/Velmina/Velmina.exe"),
                         {QStringLiteral("--autostart")});
    ASSERT_TRUE(autostart->enable());
    EXPECT_EQ(registryText(run, L"VelminaAutostartTest"),
              std::wstring(L"\"C:\\Program Files\\Velmina\\Velmina.exe\" --autostart"));
    EXPECT_TRUE(registryValueExists(approved, L"VelminaAutostartTest"));

    ASSERT_TRUE(autostart->disable());
    EXPECT_FALSE(registryValueExists(run, L"VelminaAutostartTest"));
    EXPECT_FALSE(registryValueExists(approved, L"VelminaAutostartTest"));
    // Removing what is not there is no failure.
    EXPECT_TRUE(autostart->disable());
}

TEST(WindowsDataProtection, RoundTripsAndRefusesAlteredBlobs)
{
    auto protection = createDataProtection(AppPaths::under(QDir::tempPath()));
    const QByteArray secret("token: 0123456789abcdef");
    const auto blob = protection->protect(secret);
    ASSERT_TRUE(blob);
    EXPECT_FALSE(blob->contains(secret));
    EXPECT_EQ(protection->unprotect(*blob), secret);
    QByteArray altered = *blob;
    altered[altered.size() - 8] = static_cast<char>(altered[altered.size() - 8] ^ 0x5a);
    EXPECT_FALSE(protection->unprotect(altered));
}

// One vault folder used by three runs (see tests/windows/CMakeLists.txt): the
// first writes, a later process reads it back, and a process of another user
// in another Wine prefix cannot. Outside those runs the folder is not set.
class WindowsVaultAcrossRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("VELMINA_VAULT_RUN_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "run by the vault's cross-process tests only";
    }

    std::optional<QString> read()
    {
        auto protection = createDataProtection(AppPaths::under(folder));
        WindowsVault vault(folder, *protection, clock);
        return QCoro::waitFor(vault.read(QStringLiteral("access_token")));
    }

    QString folder;
    SystemClock clock;
};

TEST_F(WindowsVaultAcrossRuns, Write)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    auto protection = createDataProtection(AppPaths::under(folder));
    WindowsVault vault(folder, *protection, clock);
    QCoro::waitFor(vault.write(QStringLiteral("access_token"), QStringLiteral("secret-Ж-42")));
    EXPECT_EQ(QCoro::waitFor(vault.read(QStringLiteral("access_token"))), QStringLiteral("secret-Ж-42"));
}

TEST_F(WindowsVaultAcrossRuns, ReadsBackAfterRestart) { EXPECT_EQ(read(), QStringLiteral("secret-Ж-42")); }

TEST_F(WindowsVaultAcrossRuns, OtherUserCannotRead)
{
    // The entry is there; it is the protection that keeps it out of reach.
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/secure_storage.dat")));
    EXPECT_EQ(read(), std::nullopt);
}

} // namespace
} // namespace velmina
