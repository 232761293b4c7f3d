/*
 * Checks two small parts inside real widget trees: the page shown in place of a story, and the
 * gate that decides whether emoji move. The page is pushed on a navigator and closed by mouse
 * clicks, with the depth of the stack as the evidence. The gate is asked from widgets deep in a
 * tree, while scopes above them and options stored per account change around it. An option reaches
 * a scope through events, so the tests wait for the new answer and do not expect it at once.
 */
#include "config/preferences.h"
#include "storage/local_chat_options.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/emoji_motion_settings.h"
#include "ui/widgets/story_unavailable.h"
#include "utils/async.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::processEventsUntil;

// The settings, theme and navigator belong to the window, so the pointers are good for as long as
// this struct lives. The window is shown in the constructor, because a page has to be on the
// screen to be clicked.
struct StoryWindow {
    StoryWindow()
    {
        media = new MediaSettings(&window);
        media->setReducedMotion(true);
        theme = new ThemeController(&window);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        box->addWidget(navigator);
        window.resize(400, 820);
        window.show();
    }
    QWidget window;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    Navigator *navigator = nullptr;
};

TEST(StoryUnavailable, CloseReturnsToTheOpenerAndDoesNothingOnTheOnlyPage)
{
    StoryWindow w;
    auto *only = new StoryUnavailable;
    // Nobody waits for this page's result, so it is dropped and the push runs by itself.
    spawnDetached(withoutResult(w.navigator->push(only)));
    // Ends the move of the page, so that pictures and clicks find it at rest.
    w.navigator->finishTransition();
    QCoreApplication::processEvents();
    for (const bool dark : {false, true})
        for (const int width : {400, 1200}) {
            w.theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            w.window.resize(width, 800);
            QCoreApplication::processEvents();
            testing::saveScreenshot(&w.window, QStringLiteral("story_unavailable_%1_%2").arg(width).arg(dark ? u"dark" : u"light"));
        }
    // The point is in the button's own coordinates, so it holds whatever size the loop left the
    // window at.
    QTest::mouseClick(only->closeButton(), Qt::LeftButton, {}, only->closeButton()->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.navigator->depth(), 1) << "the only page stays";

    auto *story = new StoryUnavailable;
    spawnDetached(withoutResult(w.navigator->push(story)));
    w.navigator->finishTransition();
    // Two pages are needed here: with only one, the wait below would be satisfied at once, without
    // any close.
    ASSERT_EQ(w.navigator->depth(), 2);
    QTest::mouseClick(story->closeButton(), Qt::LeftButton, {}, story->closeButton()->rect().center());
    // The page may leave the stack later than the click returns, hence a wait.
    EXPECT_TRUE(processEventsUntil([&] { return w.navigator->depth() == 1; }));
}

TEST(EmojiMotionScope, FollowsTheAccountsOptionWithoutRebuildingTheViews)
{
    QTemporaryDir dir;
    // The order of these locals matters: the options use the preferences, the preferences a file
    // in dir, and locals go in reverse order.
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    preferences.load();
    LocalChatOptions options(preferences);
    QWidget root;
    // Two levels below root, so the search has to climb past a widget that carries no scope.
    auto *deep = new QWidget(new QWidget(&root));
    EXPECT_TRUE(shouldAnimateEmoji(deep)) << "no scope: the option's default";
    // Added after the views exist, and still found by them.
    auto *scope = new EmojiMotionSettings(options, QStringLiteral("anna"), &root);
    EXPECT_TRUE(shouldAnimateEmoji(deep));
    int told = 0;
    QObject::connect(scope, &EmojiMotionSettings::changed, [&] { ++told; });
    options.setChatOption(QStringLiteral("anna"), ChatOption::emojiMotion, false);
    EXPECT_TRUE(processEventsUntil([&] { return !shouldAnimateEmoji(deep); }));
    // One write tells the views once.
    EXPECT_EQ(told, 1);
    // Another account reads its own choice.
    scope->setScope(QStringLiteral("boris"));
    // Nothing is stored for this account, so the default applies, although anna's option is off at
    // this moment.
    EXPECT_TRUE(shouldAnimateEmoji(deep));
    options.setChatOption(QStringLiteral("anna"), ChatOption::emojiMotion, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shouldAnimateEmoji(deep));
    // The nearest scope wins.
    auto *inner = new QWidget(&root);
    auto *innerChild = new QWidget(inner);
    // This view now has two scopes above it, and the inner one answers. The deep view is not under
    // it and keeps following the outer one.
    new EmojiMotionSettings(options, QStringLiteral("anna-off"), inner);
    options.setChatOption(QStringLiteral("anna-off"), ChatOption::emojiMotion, false);
    EXPECT_TRUE(processEventsUntil([&] { return !shouldAnimateEmoji(innerChild); }));
    EXPECT_TRUE(shouldAnimateEmoji(deep));
}

// The gate asks, in order: the caller's own switch, the platform's reduced
// motion, the nearest scope, then the signed-in account's option directly.
TEST(EmojiMotionScope, TheGateAsksTheCallerThePlatformTheScopeThenTheAccount)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    preferences.load();
    LocalChatOptions options(preferences);
    enum class Scope { none, on, off };
    struct Case {
        const char *name;
        bool enabled;
        bool reduced;
        Scope scope;
        bool accountOption; // the signed-in account's option
        const char *user;   // who is signed in ("" for nobody)
        bool withOptions;
        bool moves;
    };
    // Where one source overrules another, the two are set against each other. With the scope off
    // and the account's option on, for example, only a gate that asks the scope first says no.
    const Case cases[] = {
        {"the caller's switch first", false, false, Scope::on, true, "anna", true, false},
        {"reduced motion over a scope that is on", true, true, Scope::on, true, "anna", true, false},
        {"reduced motion outside a scope", true, true, Scope::none, true, "anna", true, false},
        {"a scope that is off over the account's option", true, false, Scope::off, true, "anna", true, false},
        {"a scope that is on over the account's option", true, false, Scope::on, false, "anna", true, true},
        {"outside a scope the account's option, off", true, false, Scope::none, false, "anna", true, false},
        {"outside a scope the account's option, on", true, false, Scope::none, true, "anna", true, true},
        {"nobody signed in reads the option without an account", true, false, Scope::none, true, "", true, false},
        {"without options the default", true, false, Scope::none, false, "anna", false, true},
    };
    // The option without an account is off throughout, so that a case that
    // reads the wrong scope shows.
    options.setChatOption(std::nullopt, ChatOption::emojiMotion, false);
    // The scopes read accounts of their own, so anna's option can say the opposite of the scope in
    // the same case.
    options.setChatOption(QStringLiteral("scope-on"), ChatOption::emojiMotion, true);
    options.setChatOption(QStringLiteral("scope-off"), ChatOption::emojiMotion, false);
    for (const Case &c : cases) {
        // The options outlive the single case, so this one is written anew each time; the widgets
        // are made fresh.
        options.setChatOption(QStringLiteral("anna"), ChatOption::emojiMotion, c.accountOption);
        QWidget root;
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(c.reduced);
        auto *view = new QWidget(new QWidget(&root));
        // For "none" no scope is made at all, which is not the same as a scope that is off.
        if (c.scope != Scope::none)
            new EmojiMotionSettings(options, c.scope == Scope::on ? QStringLiteral("scope-on") : QStringLiteral("scope-off"),
                                    &root);
        int asked = 0;
        // Null options leave the gate nothing to read, and the answer is then the default, on. The
        // user comes from a function and not as a value, so the test can count whether the gate
        // got as far as asking.
        const EmojiMotionFallback fallback{.options = c.withOptions ? &options : nullptr,
                                           .signedInUser = [&] { ++asked; return QString::fromLatin1(c.user); }};
        EXPECT_EQ(shouldAnimateEmoji(view, c.enabled, fallback), c.moves) << c.name;
        // The switch, reduced motion or a scope settles these cases, so the account must not be
        // asked even once.
        if (c.scope != Scope::none || c.reduced || !c.enabled) {
            EXPECT_EQ(asked, 0) << c.name << ": decided before the account was asked";
        }
    }
}

} // namespace
} // namespace velmina
