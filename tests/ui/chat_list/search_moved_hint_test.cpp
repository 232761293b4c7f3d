// The search moved hint: shown only when the preferences answer within
// 700 ms of its start, gone for good once closed (a restart reads the flag),
// every hint on screen closing together, and the header's search closing it.

#include "chat_list_fixture.h"

#include "config/preferences.h"
#include "ui/chats/chats_header.h"
#include "ui/chats/search_moved_hint.h"

#include <QtWidgets/QToolButton>
#include <cmath>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

class SearchMovedHintTest : public ChatListFixture {
protected:
    // The notifier of the window, whose preferences answer after `delay`.
    SearchMovedHintNotifier *attachNotifier(Duration delay)
    {
        delete notifier;
        notifier = new SearchMovedHintNotifier(&preferences, clock, &root);
        notifier->setReader([this, delay]() -> QCoro::Task<std::optional<bool>> {
            co_await clock.sleep(delay);
            co_return preferences.getBool(QString::fromLatin1(SearchMovedHintNotifier::kSeenKey)).value_or(false);
        });
        return notifier;
    }
    SearchMovedHint *hint() { return tab->searchMovedHint(); }
    QPointer<SearchMovedHintNotifier> notifier;
};

TEST_F(SearchMovedHintTest, ShownOnlyWhenThePreferencesAnswerWithin700Ms)
{
    load(Json::array({listedPrivateChat("c-a", "u-a", "Алла", 30)}));
    struct Case {
        Duration answer;
        bool shown;
    };
    for (const Case c : {Case{699ms, true}, Case{701ms, false}}) {
        attachNotifier(c.answer);
        delete page;
        build({400, 700});
        EXPECT_FALSE(hint()->shown()) << "nothing before the answer";
        EXPECT_EQ(hint()->height(), 0);
        clock.advance(c.answer);
        settle();
        EXPECT_EQ(hint()->shown(), c.shown) << c.answer.count();
        EXPECT_EQ(hint()->height() > 0, c.shown) << "a hidden hint takes no room";
    }
}

TEST_F(SearchMovedHintTest, ClosingHidesEveryHintAndStaysClosedAfterARestart)
{
    load(Json::array({listedPrivateChat("c-a", "u-a", "Алла", 30)}));
    attachNotifier(10ms);
    build({400, 700});
    auto *second = new SearchMovedHint({});
    second->setParent(&root);
    second->start(notifier);
    clock.advance(10ms);
    settle();
    ASSERT_TRUE(hint()->shown());
    ASSERT_TRUE(second->shown());
    QTest::mouseClick(hint()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(hint()->shown());
    EXPECT_FALSE(second->shown()) << "two hints close together";
    EXPECT_EQ(preferences.getBool(QString::fromLatin1(SearchMovedHintNotifier::kSeenKey)), true);

    // The next run: a new notifier reads the stored flag in time.
    attachNotifier(10ms);
    delete page;
    build({400, 700});
    clock.advance(10ms);
    settle();
    EXPECT_FALSE(hint()->shown()) << "closed across a restart";
}

// Without reduced motion the height eases over 220 ms on the window's
// clock, both ways: most of the way at half time, all of it at the end.
TEST_F(SearchMovedHintTest, ItsHeightEasesInAndOutOnTheClock)
{
    load(Json::array({listedPrivateChat("c-a", "u-a", "Алла", 30)}));
    media->setReducedMotion(false);
    attachNotifier(10ms);
    build({400, 700});
    clock.advance(10ms);
    settle();
    ASSERT_TRUE(hint()->shown());
    constexpr int kFull = 70;
    struct Step {
        Duration after;
        int height;
    };
    const auto follow = [&](int from, int to) {
        EXPECT_EQ(hint()->height(), from) << "nothing moves before the first frame";
        // Ease-out-quint: 1 - 0.5^5 of the way at 110 ms.
        for (const Step step : {Step{112ms, from + int(std::lround((to - from) * (1 - std::pow(0.5 - 2.0 / 220, 5))))},
                                Step{112ms, to}}) {
            clock.advance(step.after);
            settle();
            EXPECT_EQ(hint()->height(), step.height) << step.after.count();
        }
        EXPECT_EQ(hint()->sizeHint().height(), to);
    };
    follow(0, kFull);
    QTest::mouseClick(hint()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(hint()->shown());
    follow(kFull, 0);
}

TEST_F(SearchMovedHintTest, TheHeadersSearchClosesItForGood)
{
    load(Json::array({listedPrivateChat("c-a", "u-a", "Алла", 30)}));
    attachNotifier(10ms);
    build({1200, 700});
    clock.advance(10ms);
    settle();
    ASSERT_TRUE(hint()->shown());
    saveScreenshot(&root, QStringLiteral("chat_list_hint_1200_light"));
    tab->header()->searchButton()->click();
    settle();
    EXPECT_FALSE(hint()->shown());
    EXPECT_EQ(preferences.getBool(QString::fromLatin1(SearchMovedHintNotifier::kSeenKey)), true);
}

} // namespace

// ---- the security banner ------------------------------------------------------

#include "state/session/session_state.h"
#include "ui/chats/security_warning_banner.h"
#include "ui/widgets/placeholder_screen.h"

namespace {

class SecurityBannerTest : public SeededChatListFixture {};

// A tap hides the card at once and opens the account centre, even though
// the acknowledgement fails at the server.
TEST_F(SecurityBannerTest, ATapHidesItAndOpensTheAccountCentreThoughThePostFails)
{
    state->session().setAccountWarningVisible(true);
    build({400, 760});
    settle();
    SecurityWarningBanner *banner = tab->securityBanner();
    ASSERT_FALSE(banner->isHidden());
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            resize({width, 760});
            saveScreenshot(&root, QStringLiteral("chat_list_security_banner_%1_%2").arg(width).arg(key));
        }
    }
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/account-center/warning-seen"}, {"status", 500}});
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_TRUE(banner->isHidden()) << "gone before the server answers";
    EXPECT_FALSE(state->session().accountWarningVisible());
    ASSERT_TRUE(processEventsUntil([&] {
        auto *page = root.findChild<PlaceholderScreen *>();
        return page && page->screenName() == QLatin1String("AccountCenterScreen");
    })) << "the account centre did not open";
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-center/warning-seen")), 1);
    EXPECT_TRUE(banner->isHidden());
}

} // namespace
