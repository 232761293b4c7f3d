// The share sheet: the copied link is plain text with the snack on the
// opening page, a failed send says why in the sheet and keeps it, and
// after an account switch both rows only close it. The chats wear the chat
// list's avatars.

#include "ui/signed_in_window_test.h"

#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_share_sheet.h"
#include "ui/widgets/chat_identity_avatar.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Opens the share sheet on a signed-in window over a seeded test server and checks what its rows
// do. The fixture loads one private chat and one group, then starts the sheet as a detached
// coroutine that sets a shared flag when it finishes. Tests find rows by object name, click them
// and read the outcome from that flag, the clipboard, the snack and the server's record of
// requests and socket events. The parameterised fixture reuses this setup and drops the current
// user only once the sheet is open.
const QString kShareCode = QStringLiteral("public.0123456789abcdef01234567");
const QString kShareChat = QStringLiteral("6650a1f0c0ffee00000000f1");
const QString kShareGroup = QStringLiteral("6650a1f0c0ffee00000000f2");

class WorkshopShareSheetTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
        overlays = new OverlayHost(&root, clock);
        Json group{{"_id", kShareGroup.toStdString()}, {"type", "group"}, {"name", "Клуб"}, {"avatar", "/uploads/club.png"},
                   {"participants", Json::array({userMap(kAnna, "Анна"), userMap(kBoris, "Борис")})}, {"updatedAt", at(30)}};
        group["lastMessage"] = messageMap(QStringLiteral("m-g"), kShareGroup, kBoris, 30, "всем привет");
        load(Json::array({listedPrivateChat(kShareChat, kBoris, "Борис", 60), group}));
        page = new QWidget;
        showPage(page, QSize(420, 800));
        // A known text makes an unwanted copy visible: the account-switch test expects to find it
        // unchanged.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        openSheet();
    }
    void openSheet()
    {
        // Every opening gets a fresh flag, and the coroutine holds its own reference, so a sheet
        // still finishing cannot set the flag of a later one.
        closed = std::make_shared<bool>(false);
        // The lambda captures nothing because its closure dies with this statement while the
        // coroutine may still be suspended. Parameters live in the coroutine frame instead; the
        // page and state are not owned there and must outlast it.
        spawnDetached([](QWidget *on, AppState &state, std::shared_ptr<bool> closed) -> QCoro::Task<> {
            auto sharing = showWorkshopShareSheet(on, state, kShareCode);
            co_await std::move(sharing);
            *closed = true;
        }(page, *state, closed));
        settle();
    }
    // Null when no button has that name, so tests assert the row before using it.
    QAbstractButton *row(const QString &name) { return root.findChild<QAbstractButton *>(name); }
    // An empty string stands for no snack, which is how tests check that none was shown.
    QString snackText() { return overlays->currentSnack() ? overlays->currentSnack()->findChild<QLabel *>()->text() : QString(); }

    OverlayHost *overlays = nullptr;
    QWidget *page = nullptr;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

TEST_F(WorkshopShareSheetTest, CopyingPutsThePlainLinkOnTheClipboardAndSaysSo)
{
    ASSERT_TRUE(row(QStringLiteral("workshop_share_copy")));
    ASSERT_TRUE(row(QStringLiteral("workshop_share_chat_") + kShareChat)) << "a row per chat";
    QTest::mouseClick(row(QStringLiteral("workshop_share_copy")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return *closed; }));
    // Only the end is compared, so the test does not depend on the origin in front of it.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/?stickerPack=") + kShareCode));
    EXPECT_EQ(snackText(), QStringLiteral("Ссылка скопирована"));
}

TEST_F(WorkshopShareSheetTest, EachChatRowWearsTheChatListsAvatar)
{
    // Gives null both for a missing row and for a row without an avatar, so one assertion covers
    // the two.
    const auto avatarOf = [&](const QString &chat) -> const ChatIdentityAvatar * {
        QAbstractButton *shown = row(QStringLiteral("workshop_share_chat_") + chat);
        return shown ? shown->findChild<ChatIdentityAvatar *>() : nullptr;
    };
    const ChatIdentityAvatar *club = avatarOf(kShareGroup);
    ASSERT_TRUE(club);
    EXPECT_EQ(club->look().avatar.name, QStringLiteral("Клуб"));
    // Must stop the test when absent, since the next line dereferences it.
    ASSERT_TRUE(club->look().avatar.imageUrl);
    EXPECT_TRUE(club->look().avatar.imageUrl->endsWith(QStringLiteral("/uploads/club.png"))) << club->look().avatar.imageUrl->toStdString();
    ASSERT_TRUE(club->look().badge) << "a group shows its kind";
    EXPECT_EQ(club->accessibleName(), QStringLiteral("Группа"));
    const ChatIdentityAvatar *boris = avatarOf(kShareChat);
    ASSERT_TRUE(boris);
    EXPECT_EQ(boris->look().avatar.name, QStringLiteral("Борис"));
    EXPECT_FALSE(boris->look().avatar.imageUrl);
    EXPECT_FALSE(boris->look().badge);
}

TEST_F(WorkshopShareSheetTest, AFailedSendSaysWhyAndKeepsTheSheetForAnotherTry)
{
    // Refused whichever way the send goes.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/messages"}, {"status", 403}, {"body", {{"error", "Вы заблокированы"}}}});
    // Carries the same text as the HTTP refusal, so the expected message holds for either route.
    control.post(QStringLiteral("/__test/socket/fault"),
                 Json{{"event", "send_message"}, {"ack", Json::array({Json{{"error", "Вы заблокированы"}}})}});
    const QString name = QStringLiteral("workshop_share_chat_") + kShareChat;
    QTest::mouseClick(row(name), Qt::LeftButton);
    QLabel *failure = nullptr;
    // The label is looked up again on each poll because it may not exist until the send fails, and
    // finding it hidden is not enough.
    ASSERT_TRUE(processEventsUntil([&] {
        failure = root.findChild<QLabel *>(QStringLiteral("workshop_share_failure"));
        return failure && failure->isVisible();
    })) << "the sheet says nothing";
    EXPECT_EQ(failure->text(), QStringLiteral("Вы заблокированы"));
    // Lets a late close or snack happen before the checks that neither did.
    settle();
    EXPECT_FALSE(*closed);
    EXPECT_TRUE(snackText().isEmpty()) << "no snack hidden under the sheet";
    ASSERT_TRUE(row(name));
    EXPECT_TRUE(row(name)->isVisible());
    EXPECT_TRUE(row(name)->isEnabled());
    saveScreenshot(&root, QStringLiteral("workshop_share_sheet_failed_send"));

    // The same row tries again.
    control.post(QStringLiteral("/__test/reset"), Json::object());
    QTest::mouseClick(row(name), Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/messages")) == 1; }));
}

// Each row under another account, on a sheet opened under Anna's.
class WorkshopShareSheetAfterSwitch : public WorkshopShareSheetTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(WorkshopShareSheetAfterSwitch, TheRowOnlyCloses)
{
    // Any parameter other than "copy" selects the private chat's row, so a new value needs its own
    // branch here.
    const QString name = QString::fromLatin1(GetParam()) == u"copy" ? QStringLiteral("workshop_share_copy")
                                                                     : QStringLiteral("workshop_share_chat_") + kShareChat;
    // SetUp has already opened the sheet, so the user disappears underneath it.
    AppStateTestAccess::forgetCurrentUser(*state);
    ASSERT_TRUE(row(name));
    QTest::mouseClick(row(name), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return *closed; }));
    // Work still queued after the close gets its chance to send or copy before the checks below.
    settle();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
    EXPECT_TRUE(control.receivedEvents(QStringLiteral("send_message")).empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(snackText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothRows, WorkshopShareSheetAfterSwitch, ::testing::Values("copy", "chat"));

} // namespace
} // namespace velmina::testing
