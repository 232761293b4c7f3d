// What moves on a chat page rests while another page of the window's
// navigator covers it, and moves again once that page is gone: the big
// emoji of a message and the emoji of the sticker panel.

#include "ui/chat_state/chat_screen_test_support.h"

#include "models/message.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/widgets/animated_emoji.h"
#include "support/test_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

// Plays animated emoji on a chat page in two places, a message row and the sticker panel, then
// pushes a plain widget over the page and pops it again. Both places draw on one library and one
// ticker attached to the root widget, so the ticker stopping shows that neither place still needs
// frames. Playing is confirmed before the cover goes on; otherwise the resting checks would pass
// without proving anything. This function stands outside the namespaces because Q_INIT_RESOURCE
// can't be used inside one.
static void loadCoveredPageEmojiFiles() { Q_INIT_RESOURCE(app); }

namespace velmina::testing {
namespace {

const QString kCoveredThumb = QStringLiteral("👍");

class CoveredChatPage : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // Registers the built-in resources before the library below is pointed at its ":/velmina/"
        // path.
        loadCoveredPageEmojiFiles();
        signInConnectedWithList();
        root = std::make_unique<QWidget>();
        auto *media = new MediaSettings(root.get());
        // Motion has to be on here, since the test waits for players to run before it covers them.
        media->setReducedMotion(false);
        new ThemeController(root.get());
        new OverlayHost(root.get(), clock);
        library = new AnimatedEmojiLibrary(AnimatedEmojiLibrary::kDefaultBudget, QStringLiteral(":/velmina/"), root.get());
        ticker = new AnimatedEmojiTicker(clock, [] { return 30; }, root.get());
        // Attached before any page is built, so the services are in place when the first players
        // appear. Root owns both objects.
        attachAnimatedEmojiServices(root.get(), {library, ticker});
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        column->addWidget(navigator);
    }
    void TearDown() override
    {
        // The page goes before the factory it was built by and the emoji
        // services its players use.
        delete navigator;
        // Deleting the navigator has already taken it out of root's children, so root does not
        // delete it a second time. The library and ticker go here, as root's children.
        root.reset();
        pages.reset();
        ChatScreenTest::TearDown();
    }
    // The row key of Boris's thumbs-up, once the list shows it.
    std::optional<QString> thumbRow(ChatDetailScreen &chat)
    {
        MessageListView *list = chat.list();
        // The same index is used for the list's rows and for the bubbles. A row may have no bubble
        // or no message, hence the checks before its content is compared. The first exact match
        // wins, and no match gives nullopt.
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat.bubbles().rowAt(i);
            if (row && row->inputs.message && row->inputs.message->content == kCoveredThumb)
                return list->rows()[std::size_t(i)].key;
        }
        return std::nullopt;
    }

    // Declared before root, so that member destruction, which runs in reverse order, would also
    // drop the widgets before the factory.
    std::unique_ptr<ChatPageFactory> pages;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    AnimatedEmojiLibrary *library = nullptr;
    AnimatedEmojiTicker *ticker = nullptr;
};

TEST_F(CoveredChatPage, ItsEmojiRestUnderAnotherPageAndPlayAgainOnceItIsUncovered)
{
    // Posted before the page is built, so the message is already on the server when the page loads
    // its history.
    control.post(QStringLiteral("/__test/messages"), Json{{"chatId", kServerChat.toStdString()},
                                                          {"senderId", kBoris.toStdString()},
                                                          {"count", 1},
                                                          {"fields", Json{{"content", kCoveredThumb.toStdString()}}}});
    pages = std::make_unique<ChatPageFactory>(
        ChatPageFactory::Wiring{.state = *state, .options = &chatOptions, .stickerPicker = true});
    ChatDetailScreen *chat = pages->build(ChatSelection{.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    spawnDetached(withoutResult(navigator->push(chat, QStringLiteral("/chat"))));
    root->resize(400, 760);
    root->show();
    ASSERT_TRUE(processEventsUntil([&] { return !chat->screenState().history().initialLoading(); }));
    std::optional<QString> rowKey;
    // Looks up the row and its player afresh on each call instead of keeping a pointer across
    // event loop turns. It returns null until the row is listed, and leaves the key in rowKey for
    // the failure message.
    const auto thumb = [&]() -> const AnimatedEmojiMessage * {
        rowKey = thumbRow(*chat);
        return rowKey ? chat->bubbles().emojiPlayerOf(*rowKey) : nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return thumb() && thumb()->isPlaying(); }, 15000))
        << "Boris's thumbs-up does not play: row " << (rowKey ? rowKey->toStdString() : "none") << " player "
        << bool(thumb()) << " rows " << chat->list()->rows().size();

    QAbstractButton *stickers = chat->messageInput()->stickerButton();
    ASSERT_TRUE(processEventsUntil([&] { return stickers->isVisible() && stickers->isEnabled(); }));
    QTest::mouseClick(stickers, Qt::LeftButton);
    StickerPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The cast gives null until the panel is a StickerPicker, and a picker still loading does
        // not count as open.
        picker = qobject_cast<StickerPicker *>(chat->stickerPanel());
        return picker && picker->isVisible() && !picker->loading();
    })) << "the sticker panel did not open";
    QTest::mouseClick(picker->emojiSectionButton(), Qt::LeftButton);
    // Takes one animated cell to stand for the panel. The pointer is kept through the cover and
    // the pop, so the later checks look at this same cell.
    auto *cell = picker->emojiGrid()->findChild<AnimatedEmojiView *>();
    ASSERT_TRUE(cell);
    ASSERT_TRUE(processEventsUntil([&] { return cell->player().isPlaying(); })) << "the panel's first emoji does not play";

    auto *cover = new QWidget;
    spawnDetached(withoutResult(navigator->push(cover, QStringLiteral("/cover"))));
    // Ends the transition at once, so the checks below can read the covered state directly without
    // waiting.
    navigator->finishTransition();
    ASSERT_TRUE(chat->isHidden() || !chat->isVisible());
    // The player must still exist while covered: the next check reads through this pointer, and a
    // missing player would say nothing about resting.
    ASSERT_TRUE(thumb());
    EXPECT_FALSE(thumb()->isPlaying()) << "the thumbs-up plays under the page over it";
    EXPECT_FALSE(cell->player().isPlaying()) << "the panel's emoji play under the page over it";
    EXPECT_FALSE(ticker->running()) << "a covered page still asks for frames";

    ASSERT_TRUE(navigator->pop());
    navigator->finishTransition();
    // Waits, unlike the checks under the cover, because playing may resume only after some turns
    // of the event loop.
    EXPECT_TRUE(processEventsUntil([&] { return thumb() && thumb()->isPlaying(); })) << "uncovered, the thumbs-up rests";
    EXPECT_TRUE(processEventsUntil([&] { return cell->player().isPlaying(); })) << "uncovered, the panel's emoji rest";
}

} // namespace
} // namespace velmina::testing
