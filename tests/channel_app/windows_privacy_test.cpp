/*
 * Tests how access to the microphone, camera and location is decided from the host's answers. The
 * test plays the host on one end of a queued messenger, and a WindowsShell on the other end
 * carries the questions. ensureAccess takes the devices in order; at the first denied one it may
 * show a prompt, may open the settings, and returns false. The fixture records host calls, prompts
 * and opened pages, so the tests can also see what was not done.
 */
#include "channel/arguments.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "platform/windows_privacy.h"
#include "platform/windows_shell.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace velmina {
namespace {

using channel::MethodCall;
using channel::MethodResult;
using testing::runTask;

class PrivacyTest : public ::testing::Test {
protected:
    // The host answers "privacy" from the table; a device not in it is
    // "allow"; without a table the host lacks the method.
    void hostConsents(std::map<std::string, std::string> consents)
    {
        // The table is captured by value because the handler runs after this function has
        // returned.
        host.setMethodCallHandler([this, consents](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            ++hostCalls;
            const auto it = consents.find(channel::readString(call.arguments, "device"));
            result->success(it == consents.end() ? std::string("allow") : it->second);
        });
    }

    WindowsPrivacy privacy()
    {
        // The first callback is the dialog, whose answer comes from chooseSettings; the second
        // notes which device's settings were to be opened.
        return WindowsPrivacy(
            shell,
            [this](const QString &title, const QString &body) -> QCoro::Task<bool> {
                prompts.push_back({title, body});
                co_return chooseSettings;
            },
            [this](WindowsDevice device) { opened.push_back(device); });
    }

    bool ensure(QList<WindowsDevice> devices, bool screenShown = true)
    {
        // Kept in a local so that the object and its callbacks outlive the coroutine, which
        // runTask completes before the return.
        WindowsPrivacy p = privacy();
        return runTask(p.ensureAccess([screenShown] { return screenShown; }, std::move(devices)));
    }

    // Declared first, and so destroyed last, because the pump, the host channel and the shell are
    // all built on it.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    int hostCalls = 0;
    // Read when the prompt appears, so a test has to set it before calling ensure.
    bool chooseSettings = false;
    std::vector<std::pair<QString, QString>> prompts;
    std::vector<WindowsDevice> opened;
};

TEST_F(PrivacyTest, NoDevicesIsAllowedWithoutAskingTheHost)
{
    // The empty table would allow any device, so only the call count shows that the host was not
    // asked.
    hostConsents({});
    EXPECT_TRUE(ensure({}));
    EXPECT_EQ(hostCalls, 0);
}

TEST_F(PrivacyTest, HostWithoutTheMethodAllowsEverything)
{
    // No handler is installed here, so the shell gets no consent value, and that counts as
    // allowed.
    EXPECT_TRUE(ensure({WindowsDevice::microphone, WindowsDevice::camera, WindowsDevice::location}));
    EXPECT_TRUE(runTask(isAllowed(shell, WindowsDevice::camera)));
    EXPECT_TRUE(prompts.empty());
}

TEST_F(PrivacyTest, OnlyAnExactDenyDenies)
{
    // The comparison is case-sensitive, so "Deny" allows. The camera goes by the name "webcam" in
    // the host's table.
    hostConsents({{"microphone", "Deny"}, {"webcam", "deny"}, {"location", "unknown"}});
    EXPECT_TRUE(runTask(isAllowed(shell, WindowsDevice::microphone)));
    EXPECT_FALSE(runTask(isAllowed(shell, WindowsDevice::camera)));
    EXPECT_TRUE(runTask(isAllowed(shell, WindowsDevice::location)));
}

TEST_F(PrivacyTest, DeniedCameraAsksTheUserAndStopsThere)
{
    hostConsents({{"webcam", "deny"}, {"location", "deny"}});
    // The microphone is not in the table and passes as the first call; the camera is denied as the
    // second.
    EXPECT_FALSE(ensure({WindowsDevice::microphone, WindowsDevice::camera, WindowsDevice::location}));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, QStringLiteral("Нет доступа к камере"));
    EXPECT_EQ(prompts[0].second, mediaAccessDeniedText(WindowsDevice::camera));
    EXPECT_EQ(hostCalls, 2); // location was never asked
    EXPECT_TRUE(opened.empty());
}

TEST_F(PrivacyTest, ChoosingTheSettingsOpensTheDevicesPage)
{
    hostConsents({{"webcam", "deny"}});
    chooseSettings = true;
    // Still false: choosing the settings opens the page but does not ask the host again, nor turn
    // this refusal into access.
    EXPECT_FALSE(ensure({WindowsDevice::microphone, WindowsDevice::camera}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], WindowsDevice::camera);
    EXPECT_EQ(privacySettingsUrl(WindowsDevice::camera).toString(), QStringLiteral("ms-settings:privacy-webcam"));
}

TEST_F(PrivacyTest, ClosedScreenGetsNoDialogButStillFalse)
{
    hostConsents({{"microphone", "deny"}});
    // With this set, a prompt shown by mistake would also leave an entry in opened.
    chooseSettings = true;
    EXPECT_FALSE(ensure({WindowsDevice::microphone}, false));
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(opened.empty());
}

TEST(WindowsDeviceTest, TextsOfEachDevice)
{
    EXPECT_EQ(mediaAccessDeniedText(WindowsDevice::microphone),
              QStringLiteral("Windows запрещает доступ к микрофону. Включите его: Параметры → Конфиденциальность → "
                             "Микрофон → «Разрешить приложениям» и «Разрешить классическим приложениям»."));
    // The device appears in two wordings, one inside the sentence and one as the name of the
    // settings page, so each is checked.
    EXPECT_TRUE(mediaAccessDeniedText(WindowsDevice::location).contains(QStringLiteral("к геолокации.")));
    EXPECT_TRUE(mediaAccessDeniedText(WindowsDevice::location).contains(QStringLiteral("→ Расположение →")));
    EXPECT_EQ(privacySettingsUrl(WindowsDevice::microphone).toString(),
              QStringLiteral("ms-settings:privacy-microphone"));
    EXPECT_EQ(privacySettingsUrl(WindowsDevice::location).toString(), QStringLiteral("ms-settings:privacy-location"));
}

} // namespace
} // namespace velmina
