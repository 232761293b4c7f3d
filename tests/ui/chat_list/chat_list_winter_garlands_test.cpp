// The winter garlands on the painted avatars of Anna's chats: the chat list's
// rows and the chats a folder's editor offers wear them while the look and
// its avatar garlands are on, and lose them when either goes.

#include "chat_list_fixture.h"

#include "config/preferences.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_fixture.h"
#include "ui/winter/winter_theme_scope.h"

#include <memory>

using namespace velmina;
using namespace velmina::testing;

namespace {

class ChatListWinterGarlands : public SeededChatListFixture {
protected:
    void makeWindow() override
    {
        SeededChatListFixture::makeWindow();
        winterPrefs.load();
        // The fake clock's New Year lies in the season: the look is on by itself.
        winter = std::make_unique<WinterThemePreferences>(
            WinterThemePreferences::Deps{.preferences = winterPrefs, .clock = clock, .zone = kWinterZone});
        winter->init(nullptr, {});
        winterClock = std::make_unique<WinterClock>(WinterClock::Deps{.clock = clock, .frames = frames});
        scope = new WinterThemeScope(&root, {.preferences = *winter, .clock = *winterClock});
    }
    void TearDown() override
    {
        // The scope goes before the preferences it hands out.
        delete scope;
        SeededChatListFixture::TearDown();
    }
    // Whether the widget's picture changes when the avatar garlands go, and
    // comes back when they return.
    bool wearsGarlands(QWidget *widget)
    {
        const QImage on = widget->grab().toImage();
        winter->setOption(WinterSwitch::avatarGarlands, false);
        const QImage off = widget->grab().toImage();
        winter->setOption(WinterSwitch::avatarGarlands, true);
        return on != off && widget->grab().toImage() == on;
    }

    TempDir winterDir;
    Preferences winterPrefs{winterDir.file(QStringLiteral("winter.json"))};
    ManualFrames frames;
    std::unique_ptr<WinterThemePreferences> winter;
    std::unique_ptr<WinterClock> winterClock;
    WinterThemeScope *scope = nullptr;
};

TEST_F(ChatListWinterGarlands, ChatRowsAndTheFolderEditorsChatsWearThem)
{
    build({400, 700});
    ASSERT_TRUE(winter->active());
    ASSERT_FALSE(tab->rowsView()->rowRect(kSeededBoris).isEmpty());
    EXPECT_TRUE(wearsGarlands(tab->rowsView())) << "the chat list's rows";

    auto *picker = new FolderChatPicker(*state, {}, tab);
    picker->setChats(state->chats().chats());
    picker->setGeometry(0, 0, 400, picker->sizeHint().height());
    picker->show();
    settle();
    ASSERT_FALSE(picker->chats().empty());
    EXPECT_TRUE(wearsGarlands(picker)) << "the folder editor's chats";

    // The look switched off takes the garlands with it.
    const QImage on = picker->grab().toImage();
    winter->setActive(false);
    EXPECT_NE(picker->grab().toImage(), on);
}

} // namespace
