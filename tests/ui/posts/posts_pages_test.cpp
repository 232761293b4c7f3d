// Posts pages in their account's scope: a switch takes out the posts pages
// pushed for the account that left, each its own route, and leaves the page
// below and a page above; a page opened while nobody is signed in closes
// at once; a page already being popped is not taken out a second time.

#include "ui/signed_in_window_test.h"

#include "state/posts/posts_api.h"
#include "ui/posts/posts_pages.h"

#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

class PostsPagesTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignedInWindowTest::SetUp());
        showPage(new QLabel(QStringLiteral("чаты")), QSize(400, 700));
    }
    // A page pushed beside the test; `ended` once its push completed.
    struct Pushed {
        QPointer<QWidget> page;
        std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    };
    Pushed pushPosts(const QString &name)
    {
        Pushed pushed;
        pushed.page = new QLabel(name);
        spawnDetached(ending(pushPostsPage(page, PostsApi(*state), pushed.page, name), pushed.ended));
        settle();
        return pushed;
    }
    static QCoro::Task<> ending(QCoro::Task<std::optional<QVariant>> push, std::shared_ptr<bool> ended)
    {
        const std::optional<QVariant> result = co_await std::move(push);
        *ended = !result.has_value();
    }
    QStringList stack() const
    {
        QStringList names;
        for (int i = 0; i < navigator->depth(); ++i) {
            QWidget *shown = navigator->pageAt(i);
            auto *scope = qobject_cast<PostsAccountScope *>(shown);
            auto *label = qobject_cast<QLabel *>(scope ? scope->child() : shown);
            names << (label ? label->text() : QStringLiteral("?"));
        }
        return names;
    }
};

TEST_F(PostsPagesTest, ASwitchTakesOutThePostsPagesOfTheAccountThatLeftAndNothingElse)
{
    const Pushed detail = pushPosts(QStringLiteral("пост"));
    const Pushed profile = pushPosts(QStringLiteral("профиль"));
    EXPECT_EQ(stack(), (QStringList{QStringLiteral("чаты"), QStringLiteral("пост"), QStringLiteral("профиль")}));
    EXPECT_TRUE(profile.page->isVisibleTo(&root));

    // Nothing of Anna's is drawn for Boris, even before the pages go: when
    // the state tells of the switch, the scopes (told first) hide them.
    int shownAtTheSwitch = -1;
    QObject::connect(state.get(), &AppState::changed, &root, [&] {
        if (shownAtTheSwitch < 0 && state->currentUserId() == kBoris)
            shownAtTheSwitch = (detail.page && detail.page->isVisibleTo(&root)) + (profile.page && profile.page->isVisibleTo(&root));
    });
    signIn(kBoris, {tokenFor(kBoris), QStringLiteral("r")});
    settle();
    EXPECT_EQ(shownAtTheSwitch, 0);
    EXPECT_EQ(stack(), QStringList{QStringLiteral("чаты")});
    EXPECT_TRUE(*detail.ended && *profile.ended);
}

TEST_F(PostsPagesTest, APageAboveAPostsPageStaysWhenThePostsPageGoes)
{
    const Pushed detail = pushPosts(QStringLiteral("пост"));
    spawnDetached(withoutResult(navigator->push(new QLabel(QStringLiteral("чат")), QStringLiteral("chat"))));
    settle();
    signIn(kBoris, {tokenFor(kBoris), QStringLiteral("r")});
    settle();
    EXPECT_EQ(stack(), (QStringList{QStringLiteral("чаты"), QStringLiteral("чат")}));
    EXPECT_TRUE(*detail.ended);
}

TEST_F(PostsPagesTest, APageOpenedWhileNobodyIsSignedInClosesAtOnce)
{
    AppStateTestAccess::forgetCurrentUser(*state);
    auto ended = std::make_shared<bool>(false);
    QPointer<QWidget> shown = new QLabel(QStringLiteral("уведомления"));
    spawnDetached(ending(openPostsPage(page, *state, shown), ended));
    EXPECT_FALSE(shown->isVisibleTo(&root));
    settle();
    EXPECT_EQ(stack(), QStringList{QStringLiteral("чаты")});
    EXPECT_TRUE(*ended);
}

TEST_F(PostsPagesTest, APageBeingPoppedIsNotTakenOutASecondTime)
{
    (void)pushPosts(QStringLiteral("пост"));
    spawnDetached(withoutResult(navigator->push(new QLabel(QStringLiteral("чат")), QStringLiteral("chat"))));
    settle();
    const Pushed last = pushPosts(QStringLiteral("профиль"));
    // Nobody is signed in any more, told without a turn of the loop.
    AppStateTestAccess::forgetCurrentUser(*state);
    state->notifyListeners();
    // The person pops the top posts page before the frame in which it
    // would take itself out; the other one still goes, the chat stays.
    ASSERT_TRUE(navigator->pop());
    settle();
    EXPECT_EQ(stack(), (QStringList{QStringLiteral("чаты"), QStringLiteral("чат")}));
    EXPECT_TRUE(*last.ended);
}

} // namespace
} // namespace velmina::testing
