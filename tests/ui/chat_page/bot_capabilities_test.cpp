/*
 * Tests the card that tells what a bot can do, first alone and then on the chat page. The card's
 * own tests build it directly and check the words that replace blanks and the size of its surface.
 * The page tests sign in against the test server, register a bot there, create a chat with it and
 * refresh the chat list before a page is opened. The card must show while the bot has not been
 * started, together with the start button and without the composer, and must stay away in the chat
 * of one's own bot. The last test saves pictures in two themes and at two widths.
 */
#include "ui/chat_state/chat_screen_test_support.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/chat/bot_capabilities_card.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/composer/message_text_field.h"
#include "ui/widgets/initials_avatar.h"

#include <QtGui/QCursor>
#include <QtWidgets/QAbstractButton>

namespace velmina::testing {
namespace {

const QString kWeatherBot = QStringLiteral("6650a1f0c0ffee0000000b01");

TEST(BotCapabilitiesCardText, BlanksGiveWayToTheCardsOwnWords)
{
    struct Case {
        QString name, description;
        std::optional<QString> avatar;
        QString shownName, shownText;
        std::optional<QString> shownAvatar;
    };
    const QString none = QStringLiteral("Описание пока не добавлено.");
    // A name, a description or an address is trimmed first and then counts as missing if nothing
    // is left, so " \t " gives the same card as an empty string. A missing name and description
    // get words of their own, a missing avatar becomes no value at all.
    const std::vector<Case> cases = {
        {QStringLiteral(" Погода "), QStringLiteral("\nПрогноз на завтра "), QStringLiteral(" https://x.test/a.png "),
         QStringLiteral("Погода"), QStringLiteral("Прогноз на завтра"), QStringLiteral("https://x.test/a.png")},
        {QString(), QString(), std::nullopt, QStringLiteral("Бот"), none, std::nullopt},
        {QStringLiteral(" \t "), QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("Бот"), none, std::nullopt},
        {QStringLiteral("Погода"), QStringLiteral("Да"), QString(), QStringLiteral("Погода"), QStringLiteral("Да"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        BotCapabilitiesCard card({.name = c.name, .description = c.description, .avatarUrl = c.avatar});
        // Goes with each failure, because the raw name and description tell the cases apart.
        const std::string what = c.name.toStdString() + "|" + c.description.toStdString();
        EXPECT_EQ(card.shownName(), c.shownName) << what;
        EXPECT_EQ(card.shownText(), c.shownText) << what;
        EXPECT_EQ(card.shownAvatarUrl(), c.shownAvatar) << what;
        EXPECT_EQ(card.surface()->objectName(), QStringLiteral("bot_capabilities_surface"));
    }
    // A nameless bot's disc carries the initials of the word that stands in.
    EXPECT_EQ(avatarInitials(BotCapabilitiesCard::nameOf(QStringLiteral("  "))), QStringLiteral("БО"));
}

TEST(BotCapabilitiesCardText, TheSurfaceKeepsItsWidthAndRoomAboveAndBelow)
{
    // The surface leaves 20 px on each side and stops growing at 360 px: 280 gives 240, 400 gives
    // exactly 360, and 1200 gives 360 as well.
    for (const int width : {280, 400, 1200}) {
        BotCapabilitiesCard card({.name = QStringLiteral("Погода"), .description = QStringLiteral("Прогноз"), .topInset = 64});
        card.resize(width, 600);
        card.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(card.surface()->width(), std::min(width - 40, 360)) << width;
        EXPECT_EQ(card.surface()->geometry().center().x(), card.rect().center().x()) << width;
        // Above, the 18 px come on top of the inset of 64 that the header takes; below, they count
        // from the card's own edge.
        EXPECT_GE(card.surface()->y(), 64 + 18) << width;
        EXPECT_LE(card.surface()->geometry().bottom(), 600 - 18) << width;
    }
}

// Signed in with the socket connected, with a bot of Boris's that Anna has
// a chat with and has never started.
class BotChatPageTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        // Moves the pointer away from the window, so no button is drawn as hovered in the
        // pictures.
        QCursor::setPos(-100, -100);
        control.post(QStringLiteral("/__test/bot"),
                     Json{{"id", toStd(kWeatherBot)},
                          {"owner", toStd(kBoris)},
                          {"username", "Погода"},
                          {"bio", "Присылает прогноз на завтра каждое утро и предупреждает о грозах."}});
        botChat = serverChat(Json{{"type", "private"}, {"participants", Json::array({toStd(kAnna), toStd(kWeatherBot)})}});
        // The list was loaded when signing in, before this chat existed, so it has to be fetched
        // again for the page to find the chat.
        runTask(chats().refreshChats());
    }
    // Gives null for a card that exists but is hidden, so the tests ask what the user sees and not
    // what has been built.
    static BotCapabilitiesCard *cardOf(ChatDetailScreen &page)
    {
        BotCapabilitiesCard *card = page.findChild<BotCapabilitiesCard *>();
        return card && card->isVisible() ? card : nullptr;
    }
    QString botChat;
};

TEST_F(BotChatPageTest, ABotNotStartedShowsWhatItCanDoAndTheStartInPlaceOfTheComposer)
{
    ChatDetailScreen page(*state, {.chatId = botChat, .title = QStringLiteral("Погода")}, true, [] {});
    page.resize(400, 700);
    page.show();
    BotCapabilitiesCard *card = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (card = cardOf(page)) != nullptr; }));
    EXPECT_EQ(card->shownName(), QStringLiteral("Погода"));
    EXPECT_EQ(card->shownText(), QStringLiteral("Присылает прогноз на завтра каждое утро и предупреждает о грозах."));
    auto *start = page.findChild<QAbstractButton *>(QStringLiteral("bot-start"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isVisible());
    // The field may be missing altogether or only hidden; both count as no composer.
    EXPECT_FALSE(page.composerField() && page.composerField()->isVisible()) << "the composer shows beside the start";
    // The card sits below the header that lies over the message area.
    const QWidget *header = page.findChild<QWidget *>(QStringLiteral("chat-header"));
    ASSERT_TRUE(header);
    // Both positions are mapped to the page, as the two widgets have different parents. The card's
    // top must not be above the header's lower edge.
    EXPECT_GE(card->surface()->mapTo(&page, QPoint(0, 0)).y(), header->mapTo(&page, QPoint(0, header->height())).y());
}

TEST_F(BotChatPageTest, AnOwnBotsChatShowsNoCard)
{
    // The seeded bot is Anna's own: its chat opens on the plain empty state.
    ChatDetailScreen page(*state, {.chatId = QStringLiteral("6650a1f0c0ffee00000000c6")}, true, [] {});
    page.resize(400, 700);
    page.show();
    // The absence of the card means something only after the bot's description and the history
    // have arrived; before that there would be no card in any chat.
    ASSERT_TRUE(processEventsUntil([&] { return page.screenState().botInfoLoaded() && !page.screenState().history().initialLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cardOf(page), nullptr);
}

TEST_F(BotChatPageTest, Screenshots)
{
    installFontFallbacks();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            QWidget host;
            // The scope is made before the page and on the same host, so the page finds its theme
            // when it is built. The host owns both, and they go with it at the end of each round.
            new ThemeScope(&host, VelminaTheme::build(key, AppColorPalette::classic()));
            auto *page = new ChatDetailScreen(*state, {.chatId = botChat, .title = QStringLiteral("Погода")}, true,
                                              [] {}, &host);
            host.resize(width, 640);
            page->resize(host.size());
            host.show();
            ASSERT_TRUE(processEventsUntil([&] { return cardOf(*page) != nullptr; })) << width;
            QCoreApplication::processEvents();
            // The fake clock does not move by itself. Without this step the picture would catch
            // the entrance animation at its start.
            clock.advance(MessageRowChrome::kEntrance);
            QCoreApplication::processEvents();
            saveScreenshot(&host, QStringLiteral("bot_capabilities_%1_%2").arg(width).arg(key));
        }
    }
}

} // namespace
} // namespace velmina::testing
