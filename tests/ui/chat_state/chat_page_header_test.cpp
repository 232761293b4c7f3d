// The chat page's header part at its own seams: the title it shows is the
// chat's name, else the opener's title, else the generic word (a former
// notes chat keeps the opener's); over a peer the service restricted, the
// round back button stands in for the header where the page has a way back,
// and the overlay goes with the restriction or with the chat.

#include "chat_page_part_test.h"

#include "ui/chat/chat_page_header.h"
#include "ui/chat/chat_restriction_states.h"

namespace velmina::testing {
namespace {

class ChatPageHeaderTest : public ChatPagePartTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatPagePartTest::SetUp());
        const auto nothing = [] {};
        part = new ChatPageHeader(*state, page, {},
                                  {.chatId = [this] { return chatId; },
                                   .mounted = [this] { return mounted; },
                                   .back = nothing,
                                   .jumpToBeginning = nothing,
                                   .showMessage = [](QString) -> QCoro::Task<bool> { co_return false; },
                                   .openDates = nothing,
                                   .openSearch = nothing,
                                   .openPinned = nothing,
                                   .openAutoDelete = nothing,
                                   .openScheduled = nothing,
                                   .refresh = nothing,
                                   .rowChanged = nothing,
                                   .placeChanged = [this] { ++placed; },
                                   .historyCleared = nothing,
                                   .snack = [](const QString &) {}});
        part->mount(page);
    }
    static ChatPtr chatNamed(std::optional<QString> name)
    {
        auto chat = std::make_shared<Chat>();
        chat->id = kTeamChat;
        chat->type = QStringLiteral("group");
        chat->name = std::move(name);
        return chat;
    }

    ChatPageHeader *part = nullptr;
    int placed = 0;
};

TEST_F(ChatPageHeaderTest, TheTitleIsTheChatsNameElseTheOpenersElseTheWordChat)
{
    struct Case {
        const char *name;
        ChatPtr chat;
        bool notesAsChat;
        QString opened;
        QString shown;
    };
    for (const Case &c : {Case{"the chat's name", chatNamed(QStringLiteral("Команда")), false,
                               QStringLiteral("Из списка"), QStringLiteral("Команда")},
                          Case{"a former notes chat", chatNamed(QStringLiteral("Избранное")), true,
                               QStringLiteral("Заметки"), QStringLiteral("Заметки")},
                          Case{"a chat without a name", chatNamed(std::nullopt), false, QStringLiteral("Из списка"),
                               QStringLiteral("Из списка")},
                          Case{"not known yet", nullptr, false, QStringLiteral("Из списка"), QStringLiteral("Из списка")},
                          Case{"nothing to go by", nullptr, false, QString(), QStringLiteral("Чат")}}) {
        SCOPED_TRACE(c.name);
        part->apply({.chat = c.chat, .openedTitle = c.opened, .notesAsChat = c.notesAsChat});
        EXPECT_EQ(part->title(), c.shown);
    }
}

TEST_F(ChatPageHeaderTest, OverARestrictedPeerTheRoundBackStandsInForTheHeaderWhereThereIsAWayBack)
{
    const ChatPtr chat = chatNamed(QStringLiteral("Команда"));
    struct Case {
        const char *name;
        bool showsBack;
        bool headerShown;
        bool backShown;
    };
    for (const Case &c : {Case{"with a way back", true, false, true}, Case{"without one", false, true, false}}) {
        SCOPED_TRACE(c.name);
        placed = 0;
        part->apply({.chat = chat, .showsBack = c.showsBack, .restricted = true});
        EXPECT_EQ(part->header()->isVisibleTo(page), c.headerShown);
        EXPECT_EQ(part->restrictedBackButton()->isVisibleTo(page), c.backShown);
        ASSERT_NE(part->restrictionOverlay(), nullptr);
        EXPECT_EQ(placed, 1) << "the overlay that came is placed";
        // The restriction lifted, the overlay goes and the header is back.
        part->apply({.chat = chat, .showsBack = c.showsBack});
        EXPECT_EQ(part->restrictionOverlay(), nullptr);
        EXPECT_TRUE(part->header()->isVisibleTo(page));
        EXPECT_FALSE(part->restrictedBackButton()->isVisibleTo(page));
    }
    // Another chat takes the overlay of the one before with it.
    part->apply({.chat = chat, .showsBack = true, .restricted = true});
    ASSERT_NE(part->restrictionOverlay(), nullptr);
    part->chatChanged();
    EXPECT_EQ(part->restrictionOverlay(), nullptr);
}

} // namespace
} // namespace velmina::testing
