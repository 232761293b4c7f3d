// The location page asks the system's privacy switch for the location, as
// the camera asks for the camera: a location the system denies to the app
// is told so without reading the position.

#include "ui/chat_state/chat_screen_test_support.h"

#include "channel/arguments.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/location_picker_screen.h"
#include "ui/navigator_test_window.h"

namespace velmina::testing {
namespace {

class LocationPrivacyTest : public ChatScreenTest {
protected:
    // The pump, the channel and the shell are all built on this messenger, so it is declared
    // before them and destroyed after them.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    QStringList asked;
};

TEST_F(LocationPrivacyTest, ALocationTheSystemDeniesIsToldOnTheLocationPage)
{
    // Plays the system's side of the channel. Location is denied and any other device allowed, so
    // a page asking about the wrong device would get no denial and the wait below would run out.
    host.setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        if (call.method != "privacy") {
            result->notImplemented();
            return;
        }
        const std::string device = channel::readString(call.arguments, "device");
        asked << QString::fromStdString(device);
        result->success(device == "location" ? "deny" : "allow");
    });
    NavigatorTestWindow window = showNavigatorTestWindow(clock, {420, 720}, QStringLiteral("light"));
    ChatPageFactory factory({.state = *state, .options = &chatOptions, .shell = &shell});
    ChatDetailScreen *page = factory.push(*window.navigator, {.chatId = kServerChat, .title = QStringLiteral("Борис")});
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->top() == page && !page->screenState().history().initialLoading(); }));
    // Run detached, since the choice opens a page that stays up while the test looks at it.
    spawnDetached(page->screenState().runAttachChoice(QStringLiteral("location")));
    LocationPickerScreen *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The cast gives null until the location page is on top, and the state is read after that
        // check.
        picker = qobject_cast<LocationPickerScreen *>(window.navigator->top());
        return picker && picker->state().permissionDenied();
    })) << "the location page was not told of the system's denial";
    // The whole list is compared: one question, about the location, with no repeat and no other
    // device asked about.
    EXPECT_EQ(asked, QStringList{QStringLiteral("location")});
    saveScreenshot(window.root.get(), QStringLiteral("location_denied_by_the_system_420"));
}

} // namespace
} // namespace velmina::testing
