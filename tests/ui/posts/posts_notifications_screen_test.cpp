// The posts notifications against the test server: the seeded notices,
// decisions and the one waiting follow request (another author's and a
// settled record hidden); an appealed decision with its status and no
// button; "Запрос на подписку" in both languages; a cancelled appeal sends
// nothing, a sent one reloads, a tap outside the dialog closes it unsent;
// one of the three loads failing shows only
// the retry; an empty page.

#include "ui/posts/posts_view_test.h"

#include "l10n/app_lang.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/posts_notifications_screen.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// Looks for the page's parts inside its body. The appeal dialog lives outside it, in the window's
// overlays, so the tests search for the dialog's widgets from the window's root.
class PostsNotificationsScreenTest : public PostsViewTest {
protected:
    PostsNotificationsScreen *open()
    {
        if (!window.root)
            openWindow();
        screen = new PostsNotificationsScreen(client());
        push(screen);
        return screen;
    }
    // True for a failed load as well, since either the entries or an error ends the wait. Tests
    // that read the entries check for them first.
    bool loaded() { return processEventsUntil([&] { return screen && (screen->entries() || screen->error()); }); }
    // Gathers the entries' texts anew on each call, because a reload replaces the labels. Callers
    // take the last one as the follow request's text, as requests come after notices and
    // decisions.
    QStringList texts()
    {
        QStringList shown;
        for (QLabel *label : screen->body()->findChildren<QLabel *>(QStringLiteral("posts-notifications-text")))
            shown << label->text();
        return shown;
    }
    // Finds a button unless another type is named, and gives null when the body has no such child;
    // nothing is waited for, so the page must be loaded first.
    template <typename T = QPushButton>
    T *named(const QString &name)
    {
        return screen->body()->findChild<T *>(name);
    }

    QPointer<PostsNotificationsScreen> screen;
};

TEST_F(PostsNotificationsScreenTest, NoticesDecisionsAndTheOneWaitingRequest)
{
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(screen->entries());
    const std::vector<Json> &entries = *screen->entries();
    // The three answers are joined in a fixed order: notices at 0 to 5, decisions at 6 and 7, the
    // request at 8.
    ASSERT_EQ(entries.size(), 9u) << "six notices, two decisions, one request";
    EXPECT_EQ(entries[6]["kind"], "decision");
    EXPECT_EQ(entries.back()["kind"], "follow");
    EXPECT_EQ(entries.back()["_id"], "request-emma");
    EXPECT_EQ(texts().back(), QStringLiteral("Запрос на подписку"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Комментарий нарушает правила")));
    // One appeal button: the appealed decision shows its status instead.
    EXPECT_EQ(screen->body()->findChildren<QPushButton *>(QStringLiteral("posts-notifications-appeal")).size(), 1);
    auto *status = named<QLabel>(QStringLiteral("posts-notifications-appeal-status"));
    ASSERT_TRUE(status);
    // The status is shown as the server sent it, untranslated, after a translated prefix.
    EXPECT_EQ(status->text(), QStringLiteral("Апелляция: pending"));
    EXPECT_TRUE(named(QStringLiteral("posts-notifications-accept")));
    saveScreenshot(window.root.get(), QStringLiteral("posts_notifications_light_400"));
}

TEST_F(PostsNotificationsScreenTest, TheEntriesOfTheThreeAnswers)
{
    // The entry's own "kind" is overwritten: "like" goes in and "notice" comes out, as the kind
    // tells which of the three answers an entry is from. The bare string is skipped.
    const Json notices{{"items", Json::array({Json{{"_id", "n"}, {"kind", "like"}}, "not a record"})}};
    const Json decisions{{"items", Json::array({Json{{"_id", "d"}}})}};
    // Just the first record qualifies: it belongs to "me" and is still pending. The second fails
    // on the author, the third on the status.
    const Json follows{{"items", Json::array({Json{{"_id", "mine"}, {"author", "me"}, {"status", "pending"}},
                                              Json{{"_id", "other"}, {"author", "someone"}, {"status", "pending"}},
                                              Json{{"_id", "settled"}, {"author", "me"}, {"status", "accepted"}}})}};
    const std::vector<Json> entries = postsNotificationEntries(notices, decisions, follows, QStringLiteral("me"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Json{{"_id", "n"}, {"kind", "notice"}}));
    EXPECT_EQ(entries[1]["kind"], "decision");
    EXPECT_EQ(entries[2]["_id"], "mine");
    // A null answer, or "items" that is not an array, counts as no entries and does not throw.
    EXPECT_TRUE(postsNotificationEntries(Json(), Json{{"items", 5}}, Json(), QStringLiteral("me")).empty());
}

TEST_F(PostsNotificationsScreenTest, ARequestWithoutTextReadsInEnglish)
{
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    open();
    const bool done = loaded();
    const QStringList shown = done ? texts() : QStringList();
    // Put back before the first ASSERT, which would otherwise leave English on for the tests that
    // follow.
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(shown.back(), QStringLiteral("Follow request"));
    // No event has been processed since the language went back, so the button still carries the
    // text it was given under English.
    EXPECT_NE(screen->findChild<QPushButton *>(QStringLiteral("posts-notifications-accept"))->text(), QStringLiteral("Принять"));
}

TEST_F(PostsNotificationsScreenTest, ACancelledAppealSendsNothingASentOneReloads)
{
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(named(QStringLiteral("posts-notifications-appeal")), Qt::LeftButton);
    QWidget *cancel = nullptr;
    // The lambda stores what it finds as well as testing it, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(processEventsUntil([&] { return cancel = window.root->findChild<QWidget *>(QStringLiteral("posts-appeal-cancel")); }));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !window.root->findChild<QWidget *>(QStringLiteral("posts-appeal-cancel")); }));
    // Leaves time for a request sent by mistake to reach the log before it is found empty.
    settleEvents();
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/posts/moderation/:id/appeal")).empty());

    QTest::mouseClick(named(QStringLiteral("posts-notifications-appeal")), Qt::LeftButton);
    QPlainTextEdit *text = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return text = window.root->findChild<QPlainTextEdit *>(QStringLiteral("posts-appeal-text")); }));
    // Puts the focus into the field, so the dialog is pictured as it looks while someone types.
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    saveScreenshot(window.root.get(), QStringLiteral("posts_appeal_dialog_light_400"));
    // Cyrillic letters have no plain key codes to click, so each is sent as an unknown key that
    // carries the character as its text.
    for (const QChar ch : QStringLiteral("Это не нарушение"))
        QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Spaces count too: 3 + 1 + 2 + 1 + 9 = 16 characters.
    EXPECT_EQ(window.root->findChild<QLabel *>(QStringLiteral("posts-appeal-counter"))->text(), QStringLiteral("16/3000"));
    QTest::mouseClick(window.root->findChild<QWidget *>(QStringLiteral("posts-appeal-send")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return bodiesOf(QStringLiteral("POST /api/posts/moderation/:id/appeal")).size() == 1; }));
    // Asked by the real path this time, which shows that the appeal went to the open decision and
    // not to the one already appealed.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/moderation/decision-open/appeal")).at(0), (Json{{"text", "Это не нарушение"}}));
    ASSERT_TRUE(processEventsUntil([&] { return screen->body()->findChildren<QPushButton *>(QStringLiteral("posts-notifications-appeal")).isEmpty(); }));
    // One request from opening the page and one from the reload after the appeal; the cancelled
    // dialog added none.
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/moderation/my-decisions")).size(), 2u);
}

TEST_F(PostsNotificationsScreenTest, ATapOutsideTheAppealDialogClosesItAndSendsNothing)
{
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(named(QStringLiteral("posts-notifications-appeal")), Qt::LeftButton);
    QPlainTextEdit *text = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return text = window.root->findChild<QPlainTextEdit *>(QStringLiteral("posts-appeal-text")); }));
    // Something typed first: the tap drops it with the dialog.
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    for (const QChar ch : QStringLiteral("Черновик"))
        QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    OverlayLayer *layer = window.overlays->topLayer();
    ASSERT_TRUE(layer);
    const QPoint outside(4, 4);
    // No child at the corner is fine, since the click then falls on the layer itself. If the
    // dialog reached that far, the tap would land inside it and the test would prove nothing.
    ASSERT_FALSE(layer->childAt(outside) && layer->childAt(outside)->isAncestorOf(text)) << "the corner is the dialog's";
    QTest::mouseClick(layer, Qt::LeftButton, {}, outside);
    ASSERT_TRUE(processEventsUntil([&] { return !window.root->findChild<QPlainTextEdit *>(QStringLiteral("posts-appeal-text")); }))
        << "the dialog stayed";
    settleEvents();
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/posts/moderation/:id/appeal")).empty());
    // The count stays at the one request made on opening, so closing the dialog this way is
    // treated like a cancel.
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/moderation/my-decisions")).size(), 1u) << "nothing reloads";
    // The decision can still be appealed.
    EXPECT_TRUE(named(QStringLiteral("posts-notifications-appeal")));
}

TEST_F(PostsNotificationsScreenTest, OneOfTheThreeFailingShowsOnlyTheRetry)
{
    fault(Json{{"route", "GET /api/posts/moderation/my-decisions"}, {"status", 400}, {"body", Json{{"error", "Модерация недоступна"}}}});
    open();
    ASSERT_TRUE(loaded());
    // The other two loads may well have succeeded, but the page shows no part of the list: entries
    // are set only when all three answers are there.
    EXPECT_FALSE(screen->entries());
    QPushButton *retry = named(QStringLiteral("posts-notifications-retry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("Модерация недоступна · Повторить"));
    EXPECT_TRUE(screen->body()->findChildren<QLabel *>(QStringLiteral("posts-notifications-text")).isEmpty());
    QTest::mouseClick(retry, Qt::LeftButton);
    // The fault answered one request, so the retry gets all three answers and the full nine
    // entries.
    ASSERT_TRUE(processEventsUntil([&] { return screen->entries().has_value(); }));
    EXPECT_EQ(screen->entries()->size(), 9u);
}

TEST_F(PostsNotificationsScreenTest, AnEmptyPage)
{
    // Opened here because open() keeps an existing window and would otherwise make one with the
    // default size and theme.
    openWindow(QSize(1200, 800), QStringLiteral("dark"));
    // All three routes must answer empty, since entries from any one of them would keep the empty
    // text away.
    for (const char *route : {"GET /api/posts/notifications", "GET /api/posts/moderation/my-decisions", "GET /api/posts/follows"})
        fault(Json{{"route", route}, {"status", 200}, {"body", Json{{"items", Json::array()}}}});
    open();
    ASSERT_TRUE(loaded());
    auto *empty = named<QLabel>(QStringLiteral("posts-notifications-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("Уведомлений пока нет"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_notifications_empty_dark_1200"));
}

TEST_F(PostsNotificationsScreenTest, NoticesDecisionsAndTheRequestInEachLook)
{
    // Each look gets a newly opened page. Null is returned unless all nine entries are there,
    // which also covers a load that ended in an error.
    shootEachLook(QStringLiteral("posts_notifications_list_"), [&](const PostsLook &) -> QWidget * {
        open();
        return loaded() && screen->entries() && screen->entries()->size() == 9u ? screen.data() : nullptr;
    });
}

} // namespace
} // namespace velmina::testing
