// The share picker over a list of six chats, its sends made by a scripted
// sender: the limit of five, an empty payload, chats that fail staying
// chosen and resuming at their first unsent file, and an account switch.

#include "ui/signed_in_window_test.h"

#include "support/test_support.h"
#include "ui/contacts/share_chat_picker_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

namespace velmina::testing {
namespace {

// Pushes the picker onto a test window's navigator, clicks its rows and its send button, and
// checks what was chosen, shown and sent. The fixture shares one scripted sender with the picker:
// a test fills its failure map before sending and reads its call log afterwards. The picker's
// exits are seen in two ways, as a chat page it asks for and as the value its page closes with,
// which a detached coroutine stores. Each test calls open before it taps or sends, since those
// steps work on the picker that open creates.
class ScriptedShareSender final : public ShareSender {
public:
    struct Call {
        QString chatId;
        std::optional<QString> caption;
        QString fileName;
        bool ownership = false;
    };
    // Each send is logged before its failure is decided, so refused sends are here too.
    std::vector<Call> calls;
    // chat id → the file name whose send fails (before it is queued).
    QHash<QString, QString> failOn;

    QCoro::Task<std::optional<QString>> sendText(QString chatId, QString text) override
    {
        calls.push_back({chatId, text, QString(), false});
        // Any entry for the chat refuses its text; the file name stored with it plays no part
        // here.
        if (failOn.contains(chatId))
            co_return QStringLiteral("Текст не принят");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> sendMedia(Media media) override
    {
        calls.push_back({media.chatId, media.caption, media.fileName, media.takeSourceOwnership});
        // With b.pdf stored for a chat, its a.jpg passes and its b.pdf is refused. A chat without
        // an entry yields a default string, which no named file equals.
        if (failOn.value(media.chatId) == media.fileName)
            co_return QStringLiteral("Файл не принят");
        // A refused file has already returned above, so the picker hears of queueing only for
        // accepted files.
        if (media.onQueued)
            media.onQueued();
        co_return std::nullopt;
    }
    // Lists attempts in call order, the refused ones included.
    QStringList filesSentTo(const QString &chatId) const
    {
        QStringList names;
        for (const Call &call : calls)
            if (call.chatId == chatId)
                names.push_back(call.fileName);
        return names;
    }
};

QString chatId(int i) { return QStringLiteral("c-%1").arg(i); }

class SharePickerTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // The root, the clock and the state come from the base fixture, so a fatal failure there
        // ends this set-up as well.
        ASSERT_NO_FATAL_FAILURE(SignedInWindowTest::SetUp());
        overlays = new OverlayHost(&root, clock);
        Json list = Json::array();
        const char *names[] = {"Алла", "Борис", "Вера", "Глеб", "Дина", "Егор"};
        for (int i = 0; i < 6; ++i)
            list.push_back(listedPrivateChat(chatId(i), QStringLiteral("u-%1").arg(i), names[i], 60 - i));
        load(list);
        // The picker is the window's second page, as the gate pushes it.
        showPage(new QWidget, {400, 760});
    }
    ShareChatPickerScreen *open(AndroidSharePayload payload)
    {
        picker = new ShareChatPickerScreen(
            {.state = *state,
             .chatPage = [this](const ChatSelection &s, std::function<void()>) -> QWidget * {
                 opened.push_back(s);
                 return new PlaceholderScreen({.name = QStringLiteral("ChatDetailScreen"), .withBack = true});
             },
             .sender = sender},
            std::move(payload));
        // The push is awaited until the page closes, so it runs detached and open can return. The
        // fixture and the page are parameters rather than captures: the lambda is gone after this
        // statement, while the coroutine keeps its own copies of parameters.
        spawnDetached([](SharePickerTest *self, QPointer<ShareChatPickerScreen> page) -> QCoro::Task<> {
            const std::optional<QVariant> result = co_await self->navigator->push(page);
            self->closedWith = result;
            self->closed = true;
        }(this, picker));
        settle();
        return picker;
    }
    void tap(int i)
    {
        QWidget *row = picker->rowOf(chatId(i));
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(row) << i;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle();
    }
    void sendAndWait()
    {
        QTest::mouseClick(picker->sendButton(), Qt::LeftButton);
        // A successful send may close the page, and the guarded pointer is then null once the page
        // is deleted, so that ends the wait too.
        ASSERT_TRUE(processEventsUntil([&] { return !picker || !picker->sending(); }));
        settle();
    }
    QString snackText() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    static AndroidSharePayload twoFiles()
    {
        return {.id = QStringLiteral("p1"),
                .text = QStringLiteral("  Смотрите  "),
                .files = {{QStringLiteral("/share/a.jpg"), QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), 10},
                          {QStringLiteral("/share/b.pdf"), QStringLiteral("b.pdf"), QStringLiteral("application/pdf"), 0}}};
    }

    OverlayHost *overlays = nullptr;
    std::shared_ptr<ScriptedShareSender> sender = std::make_shared<ScriptedShareSender>();
    QPointer<ShareChatPickerScreen> picker;
    std::vector<ChatSelection> opened;
    std::optional<QVariant> closedWith;
    // Kept apart from the result, because a push may also end without a value.
    bool closed = false;
};

TEST_F(SharePickerTest, SixthChatIsRefusedUntilOneIsLetGo)
{
    open(twoFiles());
    EXPECT_EQ(picker->offeredChatIds().size(), 6);
    for (int i = 0; i < 6; ++i)
        tap(i);
    EXPECT_EQ(picker->selected().size(), 5);
    EXPECT_FALSE(picker->selected().contains(chatId(5)));
    EXPECT_EQ(snackText(), QStringLiteral("Можно выбрать не более 5 чатов"));
    EXPECT_EQ(picker->countText(), QStringLiteral("Выбрано 5 из 5"));
    saveScreenshot(&root, QStringLiteral("contacts_share_5_400_light"));
    // Letting c-0 go brings the choice down to four, so c-5 is accepted this time.
    tap(0);
    tap(5);
    EXPECT_EQ(picker->selected(), (QStringList{chatId(1), chatId(2), chatId(3), chatId(4), chatId(5)}));
}

TEST_F(SharePickerTest, EmptyPayloadCannotBeSent)
{
    // Three spaces and no files count as nothing to send.
    open({.id = QStringLiteral("p0"), .text = QStringLiteral("   ")});
    EXPECT_EQ(picker->messageText(), QStringLiteral("Нет содержимого для отправки"));
    EXPECT_FALSE(picker->sendButton()->isEnabled());
    saveScreenshot(&root, QStringLiteral("contacts_share_0_400_light"));
}

TEST_F(SharePickerTest, FailedChatStaysChosenAndResumesAtItsFirstUnsentFile)
{
    sender->failOn.insert(chatId(1), QStringLiteral("b.pdf"));
    open(twoFiles());
    for (int i : {0, 1, 2})
        tap(i);
    sendAndWait();
    EXPECT_EQ(picker->selected(), QStringList{chatId(1)});
    EXPECT_EQ(snackText(), QStringLiteral("Файл не принят"));
    // The failure in c-1 does not hold back c-2, which was chosen after it.
    for (int i : {0, 2})
        EXPECT_EQ(sender->filesSentTo(chatId(i)), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.pdf")}));
    // a.jpg was accepted and b.pdf was not: one file sent, so the next round starts at index 1.
    EXPECT_EQ(picker->sentFiles(chatId(1)), 1);
    // The caption went with the first file only, trimmed; several chats keep their sources.
    EXPECT_EQ(sender->calls[0].caption, std::optional(QStringLiteral("Смотрите")));
    EXPECT_EQ(sender->calls[1].caption, std::nullopt);
    EXPECT_FALSE(sender->calls[0].ownership);

    // Again: only the failed chat, from b.pdf, without the caption; one chat
    // that succeeds gives way to its chat page.
    sender->failOn.clear();
    // The log is emptied so that index 0 below is the second round's first call.
    sender->calls.clear();
    sendAndWait();
    ASSERT_EQ(sender->calls.size(), 1u);
    EXPECT_EQ(sender->calls[0].chatId, chatId(1));
    EXPECT_EQ(sender->calls[0].fileName, QStringLiteral("b.pdf"));
    EXPECT_EQ(sender->calls[0].caption, std::nullopt);
    // Only one chat is left in this round, so its send may take the source file over; with three
    // chats it could not.
    EXPECT_TRUE(sender->calls[0].ownership);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].chatId, chatId(1));
}

TEST_F(SharePickerTest, TwoFailuresAreCountedAndSeveralSuccessesClose)
{
    sender->failOn.insert(chatId(0), QStringLiteral("a.jpg"));
    sender->failOn.insert(chatId(2), QStringLiteral("a.jpg"));
    open(twoFiles());
    for (int i : {0, 1, 2})
        tap(i);
    sendAndWait();
    EXPECT_EQ(picker->selected(), (QStringList{chatId(0), chatId(2)}));
    // With more than one failed chat the count comes before the error; a single failure shows the
    // error alone.
    EXPECT_EQ(snackText(), QStringLiteral("Не отправлено в 2 чатов. Файл не принят"));
    sender->failOn.clear();
    sendAndWait();
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
    EXPECT_EQ(closedWith, std::optional(QVariant(true)));
    // Two chats succeed in this round, so the page closes with true and no chat page is asked for.
    EXPECT_TRUE(opened.empty());
}

TEST_F(SharePickerTest, AnotherAccountEmptiesTheChoice)
{
    open({.id = QStringLiteral("p2"), .text = QStringLiteral("Привет")});
    tap(0);
    tap(1);
    AppStateTestAccess::forgetCurrentUser(*state);
    signIn(kBoris, tokensFor(kBoris));
    // c-0 is in the new account's list as well, so dropping only the chats that are no longer
    // listed would wrongly keep it chosen.
    load(Json::array({listedPrivateChat(chatId(0), QStringLiteral("u-0"), "Алла", 60),
                      listedPrivateChat(chatId(3), QStringLiteral("u-3"), "Глеб", 50)}));
    settle();
    tap(3);
    EXPECT_EQ(picker->selected(), QStringList{chatId(3)});
}

TEST_F(SharePickerTest, SearchFindsByTitleAndShowsItsEmptyText)
{
    open({.id = QStringLiteral("p3"), .text = QStringLiteral("Привет")});
    picker->searchField()->setText(QStringLiteral("бор"));
    settle();
    // The lower-case query finds Борис, so the search ignores case.
    EXPECT_EQ(picker->offeredChatIds(), QStringList{chatId(1)});
    picker->searchField()->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_EQ(picker->messageText(), QStringLiteral("Ничего не найдено"));
}

} // namespace
} // namespace velmina::testing
