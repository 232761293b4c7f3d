// An empty private chat greets: the card stands where the messages will be,
// the peer's thoughts follow under it without remaking it, and one click
// sends the greeting to the server and leaves the list at its newest end.

#include "ui/chat_state/chat_screen_test_support.h"

#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/network_picture_source.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QStackedWidget>

namespace velmina::testing {
namespace {

// Opens a chat page on an empty private chat, waits until its stacked area shows the greeting,
// clicks the card and follows the sent message from local echo to server copy. The fixture signs
// in before any page is built; its helpers read the shown area by object name and the messages
// from the state. The other tests check how a card's sticker resolves through a network picture
// source, and save pictures in two themes and two widths. Waits pump the event loop until a
// condition holds and abort the test if it never does.
class GreetingPageTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        // Keeps the pointer off the windows, since a hovered widget could look different in the
        // pictures.
        QCursor::setPos(-100, -100);
    }
    // Gives an empty name when the layer is missing, hidden or without a current page. That never
    // equals an expected name, so a waiting loop simply goes on.
    static QString shownArea(ChatDetailScreen &page)
    {
        const auto *area = page.findChild<QStackedWidget *>(QStringLiteral("chat-messages-layer"));
        return area && area->isVisible() && area->currentWidget() ? area->currentWidget()->objectName() : QString();
    }
    // Relies on the list running from oldest to newest; a list not loaded and an empty one both
    // give null.
    MessagePtr newestIn(const QString &chatId)
    {
        const auto shown = chatMessagesOf(*state, chatId);
        return shown && !shown->empty() ? shown->back() : nullptr;
    }
    // The messages the server holds in the chat that are the greeting.
    int greetingsOnServer(const EmptyChatGreetingSuggestion &greeting)
    {
        // The load runs to its end before the list is read; reading first would count only what
        // the state already held.
        runTask(state->messages().loadChatHistory(kServerChat, true));
        int count = 0;
        const auto shown = chatMessagesOf(*state, kServerChat);
        // A missing list becomes an empty vector, which the loop keeps alive. Ids starting with
        // temp_ are local echoes and do not count; an animated emoji is matched by its content,
        // another sticker by its file address.
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            count += !m->id.startsWith(u"temp_") && (greeting.isAnimatedEmoji ? m->content == greeting.sticker
                                                                               : m->fileUrl == greeting.sticker);
        return count;
    }
};

TEST_F(GreetingPageTest, OneClickOnTheCardSendsTheGreetingOnceAndTheListShowsItAtItsNewestEnd)
{
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return shownArea(page) == u"chat-empty-greeting"; })) << shownArea(page).toStdString();
    auto *card = page.findChild<EmptyPrivateChatGreeting *>();
    ASSERT_TRUE(card && card->isVisible());
    // Kept from before the typing and the click: later checks compare the page's choice and the
    // sent message with it.
    const EmptyChatGreetingSuggestion greeting = page.screenState().emptyChatGreeting();
    EXPECT_EQ(card->suggestion(), greeting);
    auto *thoughts = page.findChild<PeerThoughtsBubble *>();
    ASSERT_TRUE(thoughts);
    EXPECT_EQ(thoughts->objectName(), QStringLiteral("peer-thoughts:") + kServerChat);
    // The bubble exists from the start with no height, so the wait below can watch this same
    // pointer grow.
    EXPECT_EQ(thoughts->height(), 0) << "no thoughts yet";

    // The peer types: the thoughts show under the same card.
    const QPointer<EmptyPrivateChatGreeting> sameCard(card);
    state->activity().applyPeerTypingPreview(kServerChat, kBoris, QStringLiteral("привет, как дела"));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return thoughts->height() > 0; }));
    EXPECT_EQ(thoughts->text(), QStringLiteral("Мысли: привет, как дела"));
    EXPECT_EQ(thoughts->redraws(), 1);
    // A QPointer turns null when its object is deleted, so this fails if the page built another
    // card in place of the first.
    EXPECT_TRUE(sameCard) << "the card is not made again";
    EXPECT_EQ(page.screenState().emptyChatGreeting(), greeting) << "nor chosen again";

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 12));
    ASSERT_TRUE(processEventsUntil([&] { return !page.list()->rows().empty() && page.list()->isVisible(); }));
    // The local echo shows at once; the server's copy replaces it.
    ASSERT_TRUE(processEventsUntil([&] {
        const MessagePtr newest = newestIn(kServerChat);
        // Both conditions matter: a temp_ id means the server's copy has not arrived, and a filled
        // outbox means a send may still follow, which would make the count below too early.
        return newest && !newest->id.startsWith(u"temp_") && state->sending().outboxQueue().empty();
    }));
    EXPECT_EQ(greetingsOnServer(greeting), 1) << "sent once";
    const auto shown = chatMessagesOf(*state, kServerChat);
    ASSERT_TRUE(shown && !shown->empty());
    const MessagePtr newest = shown->back();
    EXPECT_EQ(greeting.isAnimatedEmoji ? newest->content : newest->fileUrl, greeting.sticker) << "the newest message";
    // The offset counts from the newest end, so 0 is fully there; half a pixel of slack is
    // allowed.
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->offset() <= 0.5; })) << "the list at its newest end";
}

TEST_F(GreetingPageTest, TheDefaultPacksPicturesComeFromTheServerThroughTheNetworkImage)
{
    auto *pictures = new NetworkPictureSource(state->mediaImages(), state->paths(),
                                              [s = state.get()] { return s->mediaUrlContext(); });
    using Look = EmptyPrivateChatGreeting::StickerLook;
    EmptyPrivateChatGreeting known({QStringLiteral("/public/stickers/NinjaGamer9.png"), false, false}, {}, pictures);
    EmptyPrivateChatGreeting missing({QStringLiteral("/public/stickers/NinjaGamer10.png"), false, false}, {}, pictures);
    // Has to stay before the first wait: the event loop has not run since the cards were made, so
    // no answer can have been handled yet.
    EXPECT_EQ(known.stickerLook(), Look::placeholder) << "while it loads";
    ASSERT_TRUE(processEventsUntil([&] { return known.stickerLook() == Look::picture; }));
    ASSERT_TRUE(processEventsUntil([&] { return missing.stickerLook() == Look::failed; }));
    delete pictures;
}

TEST_F(GreetingPageTest, Screens)
{
    state->activity().applyPeerTypingPreview(kServerChat, kBoris, QStringLiteral("думаю, с чего начать"));
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            QWidget host;
            // The scope is a child of the host and is made before the page, so the page finds its
            // theme while it is being built.
            new ThemeScope(&host, VelminaTheme::build(key, AppColorPalette::classic()));
            auto *page = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис Петров")},
                                              true, [] {}, &host);
            host.resize(width, 640);
            // The host has no layout, so the page must be given its size by hand.
            page->resize(host.size());
            host.show();
            ASSERT_TRUE(processEventsUntil([&] { return shownArea(*page) == u"chat-empty-greeting"; }));
            state->activity().applyPeerTypingPreview(kServerChat, kBoris, QStringLiteral("думаю, с чего начать"));
            state->notifyChanged();
            QCoreApplication::processEvents();
            saveScreenshot(&host, QStringLiteral("chat_page_greeting_%1_%2").arg(width).arg(key));
        }
    }
}

} // namespace
} // namespace velmina::testing
