// "Поиск в чате": when the server is asked (the pause on the clock, the
// notes chat, link queries), what the loaded messages match, which answer
// is taken, the recent queries, the account binding, and the sheet's
// screens.

#include "config/preferences.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/search_field.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::saveScreenshot;

namespace {

// Builds a message with the id, text and sender fields these tests rely on. The sender matters
// only where a caller names one.
Json textMessage(const QString &id, const QString &text, const QString &sender = QStringLiteral("vera"))
{
    return Json{{"_id", toStd(id)}, {"type", "text"}, {"content", toStd(text)}, {"sender", {{"username", toStd(sender)}}}};
}

// Copies each message into a new list of its own. Replacing Fixture::current therefore leaves a
// list already handed to a state as it was, until that state fetches the new one.
SearchMessageMaps maps(const std::vector<Json> &messages)
{
    auto list = std::make_shared<std::vector<ChatMessageView::MessageMap>>();
    for (const Json &m : messages)
        list->push_back(std::make_shared<const Json>(m));
    return list;
}

// Keeps the order of the hits, so comparing with a list of ids checks the sorting as well as the
// matches.
QStringList idsOf(const std::vector<Json> &hits)
{
    QStringList out;
    for (const Json &hit : hits)
        out << idToString(field(hit, "_id"));
    return out;
}

// The panel's services over a signed-in user the test switches, loaded
// messages it replaces, and a server search whose answers it gives one by
// one.
struct Fixture {
    FakeClock clock;
    velmina::testing::TempDir dir;
    // The path comes from dir, so dir must stay declared above: members are built in this order
    // and destroyed in reverse.
    Preferences prefs{dir.file(QStringLiteral("preferences.json"))};
    // An empty string means that nobody is signed in.
    QString signedIn = QStringLiteral("me");
    SearchMessageMaps current = maps({});
    // Grows in step with answers: asked[i] is the query that answers[i] will settle.
    QStringList asked;
    std::vector<std::shared_ptr<Completion<Json>>> answers;

    // The lambdas hold this fixture's address, so it must outlive every state or panel built from
    // them. Several states made from one fixture share its preferences, clock and request log.
    InChatSearchServices services()
    {
        InChatSearchServices s;
        // Read at each call, so changing signedIn switches the account under a state that already
        // exists.
        s.currentUserId = [this] { return signedIn; };
        s.chatMessageMaps = [this](const QString &) { return current; };
        s.searchMessages = [this](QString, QString query) -> QCoro::Task<Json> {
            asked << query;
            auto answer = std::make_shared<Completion<Json>>();
            answers.push_back(answer);
            // Taken while the completion is still at hand, since the local pointer is null after
            // the reset below.
            auto wait = answer->wait();
            // The test alone holds the answer: dropping it unanswered ends
            // the search, as a server that goes away does.
            answer.reset();
            co_return co_await std::move(wait);
        };
        s.previewText = [](const Json &m) { return readText(m, {"content"}); };
        s.preferences = &prefs;
        s.clock = &clock;
        return s;
    }
};

Json answerWith(const std::vector<Json> &messages)
{
    // Starts as an array so that no messages gives an empty list and not null, which is how the
    // server says that nothing was found.
    Json list = Json::array();
    for (const Json &m : messages)
        list.push_back(m);
    return Json{{"messages", list}};
}

} // namespace

TEST(InChatSearch, TheServerIsAskedOncePerPauseOfTypingFromTwoCharacters)
{
    Fixture f;
    InChatSearchState state(f.services(), QStringLiteral("chat1"), f.current);
    state.setQuery(QStringLiteral("h"));
    // Far longer than the typing pause, so it is the length of the query that holds the request
    // back, not the time.
    f.clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(f.asked.isEmpty()) << "one character asks nothing";
    EXPECT_FALSE(state.searching());
    EXPECT_EQ(state.emptyText(), QStringLiteral("Введите от 2 символов для поиска по полной истории чата."));

    state.setQuery(QStringLiteral("he"));
    // Already true during the pause, before any request has gone out.
    EXPECT_TRUE(state.searching());
    // 349 ms and then 1 ms pin the pause at exactly 350 ms.
    f.clock.advance(std::chrono::milliseconds(349));
    EXPECT_TRUE(f.asked.isEmpty());
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.asked, QStringList{"he"});

    state.setQuery(QStringLiteral("hel"));
    f.clock.advance(std::chrono::milliseconds(200));
    // The pause starts again from here. After the next 349 ms, "hel" is 549 ms old and still
    // unsent; 1 ms later only "hell" goes out.
    state.setQuery(QStringLiteral("hell"));
    f.clock.advance(std::chrono::milliseconds(349));
    EXPECT_EQ(f.asked, QStringList{"he"}) << "a third character restarts the pause";
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.asked, (QStringList{"he", "hell"}));
}

TEST(InChatSearch, TheNotesChatAndLinkQueriesStayOnTheDevice)
{
    Fixture f;
    InChatSearchState notes(f.services(), QStringLiteral("local_notes"),
                            maps({textMessage(QStringLiteral("n1"), QStringLiteral("shopping list"))}));
    // Each query gets a full second, well past the pause, so a request that was merely delayed
    // would show up too.
    for (const char *q : {"s", "sh", "shopping", "shopping list"}) {
        notes.setQuery(QString::fromUtf8(q));
        f.clock.advance(std::chrono::seconds(1));
    }
    // submit() normally asks without waiting for the pause, so this route has to respect the notes
    // chat as well.
    notes.submit(QStringLiteral("shopping"));
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(f.asked.isEmpty()) << "the notes chat never asks the server";
    EXPECT_EQ(idsOf(notes.shownHits()), QStringList{"n1"});
    notes.setQuery(QStringLiteral("x"));
    EXPECT_EQ(notes.emptyText(),
              QStringLiteral("Введите от 2 символов для поиска в заметках. Поиск выполняется только на этом устройстве."));

    // Each id names what its message tests. "bare", "www" and "sub" link to the site or its
    // subdomain; "plain" has the name but no link, "longer" and "prefix" only contain the name
    // inside another host, and "code" has its link in a code block.
    InChatSearchState chat(f.services(), QStringLiteral("chat1"),
                           maps({textMessage(QStringLiteral("plain"), QStringLiteral("example.com without a link")),
                                 textMessage(QStringLiteral("bare"), QStringLiteral("see https://example.com/a")),
                                 textMessage(QStringLiteral("www"), QStringLiteral("https://www.example.com")),
                                 textMessage(QStringLiteral("sub"), QStringLiteral("[docs](https://docs.Example.com/x)")),
                                 textMessage(QStringLiteral("longer"), QStringLiteral("https://example.com.evil.org")),
                                 textMessage(QStringLiteral("prefix"), QStringLiteral("https://myexample.com")),
                                 textMessage(QStringLiteral("code"), QStringLiteral("```\nhttps://example.com\n```"))}));
    // Only the host counts, and without regard to case: the path is dropped, as the note's
    // lower-case name shows.
    chat.setQuery(QStringLiteral("Example.COM/Some/Path"));
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(f.asked.isEmpty()) << "a site's name is not sent to the server";
    EXPECT_FALSE(chat.searching());
    EXPECT_EQ(chat.note(), QStringLiteral("Ссылки на example.com среди загруженных сообщений"));
    // The newest message comes first, so the hits run opposite to the order of the list.
    EXPECT_EQ(idsOf(chat.shownHits()), (QStringList{"sub", "www", "bare"}));
    chat.setQuery(QStringLiteral("www.example.com"));
    // No time is advanced first: link matches among the loaded messages are worked out as the
    // query is set.
    EXPECT_EQ(idsOf(chat.shownHits()), (QStringList{"sub", "www", "bare"})) << "\"www.\" is the same site";

    chat.setQuery(QStringLiteral("example.com without"));
    f.clock.advance(InChatSearchState::kSearchDelay);
    EXPECT_EQ(f.asked, QStringList{"example.com without"}) << "white space makes it a text query";
    EXPECT_EQ(idsOf(chat.shownHits()), QStringList{"plain"});
}

TEST(InChatSearch, LocalMatchesAreTheNewestHundred)
{
    std::vector<Json> messages;
    for (int i = 0; i < 150; ++i)
        messages.push_back(textMessage(QString::number(i), QStringLiteral("Report no. %1").arg(i)));
    // The newest message does not match, so finding 149 at the front shows that the hundred counts
    // matches and not the last hundred messages.
    messages.push_back(textMessage(QStringLiteral("other"), QStringLiteral("nothing here")));
    // The spaces around the query and its capitals must not matter. Of the 150 matches the newest
    // 100 stay, which are 149 down to 50.
    const auto found = inChatLocalMatches(maps(messages), QStringLiteral(" REPORT "));
    ASSERT_EQ(found.size(), 100u);
    EXPECT_EQ(idToString(field(*found.front(), "_id")), QStringLiteral("149"));
    EXPECT_EQ(idToString(field(*found.back(), "_id")), QStringLiteral("50"));
    // The letter occurs in each of these messages, so the empty result comes from the
    // two-character minimum.
    EXPECT_TRUE(inChatLocalMatches(maps(messages), QStringLiteral("r")).empty());
}

TEST(InChatSearch, ServerHitsReplaceLocalOnesAnEmptyOrFailedAnswerKeepsThem)
{
    Fixture f;
    InChatSearchState state(f.services(), QStringLiteral("chat1"),
                            maps({textMessage(QStringLiteral("local"), QStringLiteral("the plan"))}));
    // The second argument asks the server at once, so the clock is not advanced and the request is
    // already there.
    state.setQuery(QStringLiteral("plan"), true);
    ASSERT_EQ(f.answers.size(), 1u);
    f.answers[0]->complete(answerWith({}));
    // Runs the event loop so that the coroutine waiting for the answer can take it in before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.searching());
    EXPECT_EQ(idsOf(state.shownHits()), QStringList{"local"});
    EXPECT_EQ(state.note(), QStringLiteral(
                                "В полной истории на сервере не найдено — показаны совпадения среди уже загруженных сообщений."));

    state.retry();
    ASSERT_EQ(f.answers.size(), 2u);
    // The message list is empty as in the answer before; the "error" field alone turns it into a
    // failure and brings a different note.
    f.answers[1]->complete(Json{{"error", "offline"}, {"messages", Json::array()}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.serverFailed());
    EXPECT_TRUE(state.retryOffered());
    EXPECT_EQ(idsOf(state.shownHits()), QStringList{"local"});
    EXPECT_EQ(state.note(),
              QStringLiteral("Поиск по полной истории пока недоступен. Показаны совпадения на устройстве."));

    state.retry();
    ASSERT_EQ(f.answers.size(), 3u);
    // The bare number is not a message. It must be skipped without spoiling the valid hit beside
    // it.
    f.answers[2]->complete(answerWith({textMessage(QStringLiteral("old"), QStringLiteral("an old plan")), Json(5)}));
    QCoreApplication::processEvents();
    EXPECT_EQ(idsOf(state.shownHits()), QStringList{"old"}) << "the server's hits replace the local ones";
    EXPECT_TRUE(state.note().isEmpty());
}

TEST(InChatSearch, OnlyTheLatestQuerysAnswerIsTaken)
{
    Fixture f;
    InChatSearchState state(f.services(), QStringLiteral("chat1"), maps({}));
    // Both queries are sent at once, so two requests are open together and the older one can be
    // answered after the newer was asked.
    state.setQuery(QStringLiteral("ab"), true);
    state.setQuery(QStringLiteral("abc"), true);
    ASSERT_EQ(f.answers.size(), 2u);
    f.answers[0]->complete(answerWith({textMessage(QStringLiteral("stale"), QStringLiteral("ab"))}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.shownHits().empty()) << "the stale answer is dropped";
    // The dropped answer must not end the search either, because the request for "abc" is still
    // open.
    EXPECT_TRUE(state.searching());
    f.answers[1]->complete(answerWith({textMessage(QStringLiteral("fresh"), QStringLiteral("abc"))}));
    QCoreApplication::processEvents();
    EXPECT_EQ(idsOf(state.shownHits()), QStringList{"fresh"});

    // A hit opened while a search waits: the panel closes without it.
    state.setQuery(QStringLiteral("abcd"), true);
    ASSERT_EQ(f.answers.size(), 3u);
    // The hit comes from the previous query and can still be opened while "abcd" waits. Opening it
    // is what makes the state refuse the later answer.
    EXPECT_TRUE(state.openHit(QStringLiteral("fresh")));
    EXPECT_FALSE(state.openHit(QStringLiteral("fresh"))) << "once";
    f.answers[2]->complete(answerWith({textMessage(QStringLiteral("late"), QStringLiteral("abcd"))}));
    QCoreApplication::processEvents();
    EXPECT_EQ(idsOf(state.shownHits()), QStringList{}) << "no answer lands after the panel began to close";
}

TEST(InChatSearch, RecentQueriesAreFoldedCappedAndKeptPerAccountAndChat)
{
    Fixture f;
    {
        InChatSearchState state(f.services(), QStringLiteral("chat/1"), maps({}));
        state.submit(QStringLiteral("  Hello  "));
        state.submit(QStringLiteral("world"));
        // Matches the stored "Hello" once the spaces are trimmed and case is ignored. The old
        // entry is replaced and the new spelling moves ahead of "world".
        state.submit(QStringLiteral("HELLO"));
        EXPECT_EQ(state.recents(), (QStringList{"HELLO", "world"})) << "one entry, in the newer form, first";
        state.submit(QStringLiteral("x"));
        state.submit(QString(513, u'a'));
        EXPECT_EQ(state.recents(), (QStringList{"HELLO", "world"})) << "1 and 513 characters are not kept";
        // Exactly 512 characters is the longest query kept, as the 513 above was refused.
        state.submit(QString(512, u'b'));
        EXPECT_EQ(state.recents().size(), 3);
        // With the three entries already there this would make 103. The cap of 100 pushes out
        // "HELLO", "world" and the long one, so "query 0" is the last left.
        for (int i = 0; i < 100; ++i)
            state.submit(QStringLiteral("query %1").arg(i));
        EXPECT_EQ(state.recents().size(), 100);
        EXPECT_EQ(state.recents().first(), QStringLiteral("query 99"));
        EXPECT_EQ(state.recents().last(), QStringLiteral("query 0")) << "the oldest went";
        // Five are shown until the list is expanded; the stored list itself does not change.
        EXPECT_EQ(state.shownRecents().size(), 5);
        state.toggleAllRecents();
        EXPECT_EQ(state.shownRecents().size(), 100);
        // With true as the second argument the query is removed instead of added. The lookup
        // ignores case, so "QUERY 99" takes out "query 99".
        state.rememberQuery(QStringLiteral("QUERY 99"), true);
        EXPECT_EQ(state.recents().first(), QStringLiteral("query 98"));
    }
    // The key holds both the user and the chat. The slash in the chat's id is percent-encoded, so
    // it cannot be read as part of the key's structure.
    EXPECT_EQ(inChatRecentsKey(QStringLiteral("me"), QStringLiteral("chat/1")),
              QStringLiteral("message_search_recents_v1_me_chat%2F1"));
    // A new state over the same preferences finds the 100 entries less the one removed, so the
    // removal was stored too.
    InChatSearchState again(f.services(), QStringLiteral("chat/1"), maps({}));
    EXPECT_EQ(again.recents().size(), 99) << "kept in the preferences";
    InChatSearchState otherChat(f.services(), QStringLiteral("chat2"), maps({}));
    EXPECT_TRUE(otherChat.recents().isEmpty());
    f.signedIn.clear();
    InChatSearchState signedOut(f.services(), QStringLiteral("chat/1"), maps({}));
    signedOut.submit(QStringLiteral("nobody"));
    EXPECT_TRUE(signedOut.recents().isEmpty()) << "nothing is remembered without a user";
}

TEST(InChatSearch, AnotherAccountLeavesOnlyTheNotice)
{
    Fixture f;
    f.current = maps({textMessage(QStringLiteral("m1"), QStringLiteral("hello there"))});
    InChatSearchState state(f.services(), QStringLiteral("chat1"), f.current);
    // Submitting skips the pause, so the request is open before the account changes.
    state.submit(QStringLiteral("hello"));
    ASSERT_EQ(f.answers.size(), 1u);
    // Newer messages of the same account are searched.
    f.current = maps({textMessage(QStringLiteral("m1"), QStringLiteral("hello there")),
                      textMessage(QStringLiteral("m2"), QStringLiteral("hello again"))});
    // The state keeps the list it was built with until this call, when it fetches the current one;
    // "m2" is newer and so comes first.
    state.onAppChanged();
    EXPECT_EQ(idsOf(state.shownHits()), (QStringList{"m2", "m1"}));

    f.signedIn = QStringLiteral("other");
    state.onAppChanged();
    // The request was made for the first account, and its answer arrives after the switch. It must
    // not bring any hits back.
    f.answers[0]->complete(answerWith({textMessage(QStringLiteral("late"), QStringLiteral("hello"))}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.invalidated());
    EXPECT_TRUE(state.shownHits().empty());
    EXPECT_TRUE(state.recents().isEmpty());
    EXPECT_TRUE(state.query().isEmpty());
    EXPECT_TRUE(state.note().isEmpty());
    EXPECT_EQ(state.emptyText(), QStringLiteral("Аккаунт изменился. Откройте поиск заново."));
    state.setQuery(QStringLiteral("hello"));
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(f.answers.size(), 1u) << "an inert panel asks nothing";
    // The message is still among the loaded ones, so it is the account change that refuses it.
    EXPECT_FALSE(state.openHit(QStringLiteral("m1")));
}

TEST(InChatSearch, TheFieldTypesOnTheClockAndTheCompactPanelKeepsCloseInItsRow)
{
    // Declared before root, so it is still alive when root deletes the panel that uses its
    // services.
    Fixture f;
    QWidget root;
    new MediaSettings(&root);
    auto *themes = new ThemeController(&root);
    themes->setThemeKey(QStringLiteral("light"));
    root.resize(600, 700);
    auto *panel = new InChatSearchPanel(f.services(), QStringLiteral("chat1"),
                                        maps({textMessage(QStringLiteral("m1"), QStringLiteral("hello world"))}), &root);
    panel->setGeometry(0, 200, 600, 480);
    root.show();
    panel->field()->setFocus();
    QTest::keyClicks(panel->field(), QStringLiteral("he"));
    EXPECT_TRUE(f.asked.isEmpty());
    EXPECT_NE(panel->hitRow(QStringLiteral("m1")), nullptr) << "local matches show at once";
    f.clock.advance(InChatSearchState::kSearchDelay);
    EXPECT_EQ(f.asked, QStringList{"he"});
    EXPECT_FALSE(panel->compact());
    EXPECT_EQ(panel->closeButton()->objectName(), QStringLiteral("search-close"));
    // From 480 to 200 in height, which is low enough for the compact form; the width stays the
    // same.
    panel->setGeometry(0, 500, 600, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->compact());
    EXPECT_TRUE(panel->closeButton()->isVisible());
    // closeButton() is called afresh after each change, since the button in use carries a
    // different name in each form.
    EXPECT_EQ(panel->closeButton()->objectName(), QStringLiteral("search-close-compact"));
    EXPECT_EQ(panel->closeButton()->parentWidget(), panel->field()->parentWidget()) << "in the field's row";
    f.signedIn = QStringLiteral("other");
    panel->state().onAppChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->field()->isVisible());
    // The panel is still only 200 high, but the field's row is hidden with the field. The close
    // button has to move back to the header or there would be no way to close the panel.
    EXPECT_EQ(panel->closeButton()->objectName(), QStringLiteral("search-close")) << "the header comes back";
    EXPECT_TRUE(panel->closeButton()->isVisible());
}

// The sheet: recents, the link note, hits, a failure, the account changed
// and the compact panel, narrow and wide, light and dark.
TEST(InChatSearch, Screens)
{
    // Writes six images for each pair of width and theme, 24 in all. Each step builds on the one
    // before, so their order matters.
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                       std::pair{1200, "dark"}}) {
        Fixture f;
        f.current = maps({textMessage(QStringLiteral("m1"), QStringLiteral("Lunch at noon? https://example.com/menu"),
                                      QStringLiteral("boris")),
                          textMessage(QStringLiteral("m2"), QStringLiteral("The lunch menu is on the site"),
                                      QStringLiteral("vera")),
                          textMessage(QStringLiteral("m3"), QStringLiteral("Lunch moved to 13:00"))});
        QWidget root;
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(QString::fromLatin1(theme));
        // On the stack after root, so it is destroyed first, while root still exists.
        OverlayHost host(&root, f.clock);
        root.resize(width, 760);
        root.show();
        {
            // Fills the stored recents through a state that ends with this block; the panel then
            // reads them from the preferences. Of the seven only the newest five are shown, from
            // "menu" back to "example.com".
            InChatSearchState seed(f.services(), QStringLiteral("chat1"), f.current);
            for (const char *q : {"holiday", "photos", "example.com", "budget", "report", "Lunch", "menu"})
                seed.submit(QString::fromUtf8(q));
        }
        // Seeding sent requests of its own. Dropping them ends those searches, and the check for
        // answers below then speaks only for the panel's query.
        f.answers.clear();
        auto *panel = new InChatSearchPanel(f.services(), QStringLiteral("chat1"), f.current);
        // 68 percent of the window's 760 is 516.8, which the cast cuts to 516.
        panel->setFixedHeight(int(0.68 * 760));
        // Parameters instead of captures, because the closure is gone after this statement while
        // the coroutine waits for the panel to close.
        spawnDetached([](QWidget *context, InChatSearchPanel *panel) -> QCoro::Task<> {
            co_await showInChatSearchPanel(context, panel);
        }(&root, panel));
        ASSERT_TRUE(processEventsUntil([&] { return panel->isVisible(); }));
        // The overlay host was given the same clock, which moves only when told to, so time is
        // passed here before the first picture.
        f.clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        const QString suffix = QStringLiteral("%1_%2").arg(width).arg(QString::fromLatin1(theme));
        ASSERT_NE(panel->recentRow(QStringLiteral("menu")), nullptr);
        saveScreenshot(&root, QStringLiteral("in_chat_search_recents_") + suffix);

        QTest::keyClicks(panel->field(), QStringLiteral("Example.COM/menu"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel->noteLabel());
        saveScreenshot(&root, QStringLiteral("in_chat_search_link_") + suffix);

        // Without this the typed word would be added to the link query instead of starting a text
        // search.
        panel->field()->clear();
        QTest::keyClicks(panel->field(), QStringLiteral("lunch"));
        f.clock.advance(InChatSearchState::kSearchDelay);
        ASSERT_FALSE(f.answers.empty());
        // Finding nothing on the server leaves the local hits on show; all three messages contain
        // the word, whatever its case.
        f.answers.back()->complete(answerWith({}));
        QCoreApplication::processEvents();
        ASSERT_NE(panel->hitRow(QStringLiteral("m3")), nullptr);
        saveScreenshot(&root, QStringLiteral("in_chat_search_hits_") + suffix);

        panel->state().retry();
        // retry() has opened a new request, so back() is no longer the completion settled above.
        // This failure carries no message list at all.
        f.answers.back()->complete(Json{{"error", "offline"}});
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel->findChild<QWidget *>(QStringLiteral("search-retry")));
        saveScreenshot(&root, QStringLiteral("in_chat_search_failure_") + suffix);

        panel->setFixedHeight(220);
        QCoreApplication::processEvents();
        processEventsUntil([&] { return panel->compact(); });
        saveScreenshot(&root, QStringLiteral("in_chat_search_compact_") + suffix);

        // Restores the full height, so the next picture shows the account notice in the normal
        // layout and not the compact one.
        panel->setFixedHeight(int(0.68 * 760));
        f.signedIn = QStringLiteral("other");
        panel->state().onAppChanged();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel->emptyLabel());
        saveScreenshot(&root, QStringLiteral("in_chat_search_account_changed_") + suffix);
        // There may be no layer left to close. Waiting for the list to empty lets the sheet finish
        // closing before the panel, host and root of this round are destroyed.
        if (OverlayLayer *layer = host.topLayer())
            layer->close();
        processEventsUntil([&] { return host.layers().isEmpty(); });
    }
}
