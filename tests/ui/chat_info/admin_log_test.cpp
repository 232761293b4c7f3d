// "Журнал действий": what each load asks, how pages add up under their day
// headings, which answer is taken, the failures; the ownership and peer
// tests; the sheet's screens.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat_info/admin_log_sheet.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::saveScreenshot;

namespace {

// One recorded GET. The index of an entry here is also the index of the completion that will
// answer it.
struct Asked {
    QString path;
    QueryItems query;
};

// The sheet's GET, answered by the test one request at a time.
struct Fixture {
    // Both vectors grow together inside the getter, so answers[i] finishes the request in
    // asked[i]. Nothing is removed, so the indexes run on through a whole test, across changes of
    // kind and failed loads.
    std::vector<Asked> asked;
    std::vector<std::shared_ptr<Completion<HttpResult>>> answers;
    bool english = false;

    // The lambdas capture this, so the fixture must stay in place and outlive whatever still calls
    // them. The tests declare it before the state for that reason.
    AdminLogServices services()
    {
        AdminLogServices s;
        // Everything that touches the fixture happens before the co_await. QCoro tasks start at
        // once, so the request is already recorded when the caller suspends, and a test can read
        // asked without running the event loop.
        s.get = [this](QString path, QueryItems query) -> QCoro::Task<HttpResult> {
            asked.push_back({path, query});
            auto answer = std::make_shared<Completion<HttpResult>>();
            // Shared between the fixture and the suspended coroutine, so neither depends on the
            // other to keep the completion alive.
            answers.push_back(answer);
            auto wait = answer->wait();
            co_return co_await std::move(wait);
        };
        s.english = [this] { return english; };
        return s;
    }
    // Requests can be answered in any order. An index with no request yet throws from at(). Events
    // are processed before returning so that the caller can check the state on the next line.
    void answer(std::size_t index, int status, Json body)
    {
        answers.at(index)->complete(HttpResult(HttpResponse{.status = status, .body = std::move(body)}));
        QCoreApplication::processEvents();
    }
};

Json event(const char *text, const char *at)
{
    return Json{{"text", text}, {"at", at}, {"actor", {{"name", "Анна"}, {"avatar", nullptr}}}};
}

// Builds a server page. With nullopt the "next" key is left out altogether, not set to null, which
// is how the last page is told.
Json page(std::vector<Json> events, std::optional<const char *> next)
{
    // Starting from an explicit array keeps a page without events an empty list; a default Json
    // would be null.
    Json list = Json::array();
    for (Json &e : events)
        list.push_back(std::move(e));
    Json body{{"events", list}};
    if (next)
        body["next"] = *next;
    return body;
}

QStringList texts(const AdminLogState &state)
{
    QStringList out;
    for (const Json &e : state.events())
        out << readText(e, {"text"});
    return out;
}

// Joins the pairs in the order they were passed, without escaping, so the comparisons also pin the
// order of the parameters. No parameters give an empty string.
QString queryOf(const Asked &asked)
{
    QStringList parts;
    for (const auto &[key, value] : asked.query)
        parts << key + u'=' + value;
    return parts.join(u'&');
}

} // namespace

TEST(AdminLog, KindsPagesAndDayHeadings)
{
    Fixture f;
    AdminLogState state(f.services(), QStringLiteral("chat/1"));
    spawnDetached(state.load(true));
    ASSERT_EQ(f.asked.size(), 1u);
    // The slash in the id must be escaped, or "chat/1" would become two path segments.
    EXPECT_EQ(f.asked[0].path, QStringLiteral("/chats/chat%2F1/admin-log"));
    EXPECT_EQ(queryOf(f.asked[0]), QString());
    f.answer(0, 200, page({event("a", "2025-03-05T12:00:00Z"), event("b", "2025-03-05T09:00:00Z")}, "c2"));
    EXPECT_EQ(texts(state), (QStringList{"a", "b"}));
    EXPECT_EQ(state.cursor(), QStringLiteral("c2"));

    // "Права": kind=admins, from the newest, without "before".
    spawnDetached(state.chooseKind(QStringLiteral("admins")));
    ASSERT_EQ(f.asked.size(), 2u);
    EXPECT_EQ(queryOf(f.asked[1]), QStringLiteral("kind=admins"));
    // The old kind's rows go as soon as another is chosen, before its answer arrives.
    EXPECT_TRUE(state.events().empty());
    f.answer(1, 200, page({event("p1", "2025-03-05T12:00:00Z"), event("p2", "2025-03-05T08:00:00Z")}, "n1"));

    // The older page goes under the loaded one, a heading only where the
    // day changes.
    spawnDetached(state.load(false));
    EXPECT_EQ(queryOf(f.asked[2]), QStringLiteral("kind=admins&before=n1"));
    // p3 has the same day as p2 from the page before, so the page boundary must not repeat the
    // heading. p4 is a day older, and p5 has no time. Five events thus give: 5 March, empty,
    // empty, 4 March, empty.
    f.answer(2, 200, page({event("p3", "2025-03-05T07:00:00Z"), event("p4", "2025-03-04T07:00:00Z"), event("p5", "")}, std::nullopt));
    EXPECT_EQ(texts(state), (QStringList{"p1", "p2", "p3", "p4", "p5"}));
    EXPECT_FALSE(state.cursor()) << "no \"next\": the end";
    const QLocale ru(QStringLiteral("ru_RU"));
    // The expected text goes through local time, because headings name the day by the local clock
    // and not by UTC.
    const auto day = [&](int d) {
        return ru.toString(QDateTime(QDate(2025, 3, d), QTime(7, 0), Qt::UTC).toLocalTime().date(), QStringLiteral("d MMMM"));
    };
    const std::vector<QString> headings = state.dayHeadings();
    ASSERT_EQ(headings.size(), 5u);
    EXPECT_EQ(headings[0], day(5));
    EXPECT_TRUE(headings[1].isEmpty());
    EXPECT_TRUE(headings[2].isEmpty());
    EXPECT_EQ(headings[3], day(4));
    EXPECT_TRUE(headings[4].isEmpty()) << "an event without a time has an empty heading";
    // Switched on a state that already has its events: the language is asked for when headings are
    // built, not when the page is loaded.
    f.english = true;
    EXPECT_EQ(state.dayHeadings()[0], QLocale(QStringLiteral("en_US")).toString(QDate(2025, 3, 5), QStringLiteral("d MMMM")));
}

TEST(AdminLog, OnlyTheNewestLoadLands)
{
    Fixture f;
    // Held by pointer so that the test can destroy it while a request is still open.
    auto state = std::make_unique<AdminLogState>(f.services(), QStringLiteral("c"));
    spawnDetached(state->load(true));
    spawnDetached(state->chooseKind(QStringLiteral("members")));
    ASSERT_EQ(f.asked.size(), 2u);
    f.answer(0, 200, page({event("old kind", "2025-03-05T12:00:00Z")}, "x"));
    EXPECT_TRUE(state->events().empty()) << "the first kind's late page is dropped";
    // The dropped answer must not end the loading mark either, since the newer request is still
    // waiting.
    EXPECT_TRUE(state->loading());
    f.answer(1, 200, page({event("member", "2025-03-05T12:00:00Z")}, std::nullopt));
    EXPECT_EQ(texts(*state), QStringList{"member"});
    EXPECT_EQ(state->kind(), QStringLiteral("members"));

    // A sheet gone before its answer: nothing is touched.
    spawnDetached(state->load(true));
    state.reset();
    // There is nothing left to compare; the check is that resuming the load without its state does
    // not crash.
    f.answer(2, 200, page({event("late", "2025-03-05T12:00:00Z")}, std::nullopt));
}

TEST(AdminLog, FailuresShowTheirTextAndAFailedOlderPageKeepsTheList)
{
    Fixture f;
    AdminLogState state(f.services(), QStringLiteral("c"));
    spawnDetached(state.load(true));
    // A 200 whose "events" is not a list is reported with the same text as a lost connection,
    // while the 403 below shows the server's own words.
    f.answer(0, 200, Json{{"events", "nope"}});
    EXPECT_EQ(state.error(), QStringLiteral("Нет связи с сервером. Попробуйте ещё раз"));
    spawnDetached(state.load(true));
    f.answer(1, 403, Json{{"error", "Недостаточно прав"}});
    EXPECT_EQ(state.error(), QStringLiteral("Недостаточно прав"));
    spawnDetached(state.load(true));
    f.answer(2, 200, Json::array());
    EXPECT_EQ(state.error(), QStringLiteral("Нет связи с сервером. Попробуйте ещё раз")) << "a list is not a page";
    spawnDetached(state.load(true));
    f.answer(3, 200, page({event("kept", "2025-03-05T12:00:00Z")}, "n"));
    spawnDetached(state.load(false));
    // A connection error has no status or body, so it bypasses answer() and has to process events
    // itself. Index 4 is the fifth load of this test.
    f.answers[4]->complete(HttpResult(HttpError{.kind = HttpErrorKind::ConnectionError}));
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(state), QStringList{"kept"});
    EXPECT_TRUE(state.error());
    // The cursor still points at the page that failed, so asking again requests the same one.
    EXPECT_EQ(state.cursor(), QStringLiteral("n")) << "\"Показать раньше\" comes back";
}

TEST(AdminLog, OwnershipAndPeerTests)
{
    // Groups and channels can have an owner; a private chat has none even when the field is filled
    // in.
    const Json owned{{"type", "group"}, {"owner", {{"_id", "me"}}}};
    EXPECT_TRUE(isChatOwner(owned, QStringLiteral("me")));
    EXPECT_TRUE(isChatOwner(Json{{"type", "channel"}, {"owner", {{"_id", "me"}}}}, QStringLiteral("me")));
    EXPECT_FALSE(isChatOwner(Json{{"type", "private"}, {"owner", {{"_id", "me"}}}}, QStringLiteral("me")));
    EXPECT_FALSE(isChatOwner(Json{{"type", "group"}}, QStringLiteral("me")));
    EXPECT_FALSE(isChatOwner(Json{{"type", "group"}, {"owner", "me"}}, QStringLiteral("me"))) << "only a map names the owner";
    EXPECT_FALSE(isChatOwner(owned, QString())) << "nobody signed in";
    EXPECT_FALSE(isChatOwner(owned, QStringLiteral("other")));

    // The peer must be someone other than the signed-in user, and not a bot.
    EXPECT_TRUE(isPrivateChatPeer(Json{{"_id", "peer"}, {"username", "peer"}}, QStringLiteral("me")));
    EXPECT_FALSE(isPrivateChatPeer(Json{{"_id", "me"}, {"username", "me"}}, QStringLiteral("me")));
    EXPECT_FALSE(isPrivateChatPeer(Json{{"_id", "bot"}, {"username", "bot"}, {"isBot", true}}, QStringLiteral("me")));
}

// Headings and rows, the empty log and the error, narrow and wide, light
// and dark.
TEST(AdminLog, Screens)
{
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                       std::pair{1200, "dark"}}) {
        FakeClock clock;
        QWidget root;
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(QString::fromLatin1(theme));
        // Declared after the clock and the root it refers to, so it is destroyed before them.
        OverlayHost host(&root, clock);
        root.resize(width, 760);
        root.show();
        const QString suffix = QStringLiteral("%1_%2").arg(width).arg(QString::fromLatin1(theme));
        const struct {
            const char *name;
            int status;
            Json body;
        } cases[] = {
            {"entries", 200,
             page({event("назначил(а) администратора Борис", "2025-03-05T12:30:00Z"),
                   event("изменил(а) настройки чата", "2025-03-05T09:10:00Z"),
                   event("удалил(а) участника Дмитрий", "2025-03-04T18:00:00Z")},
                  "n")},
            {"empty", 200, page({}, std::nullopt)},
            {"error", 403, Json{{"error", "Недостаточно прав"}}},
        };
        for (const auto &c : cases) {
            Fixture f;
            // The context and services are passed as parameters because those are kept in the
            // coroutine frame. Captures would die with this temporary lambda while the sheet is
            // still waiting.
            spawnDetached([](QWidget *context, AdminLogServices services) -> QCoro::Task<> {
                co_await showAdminLogSheet(context, std::move(services), QStringLiteral("team"));
            }(&root, f.services()));
            ASSERT_TRUE(processEventsUntil([&] { return !f.answers.empty(); }));
            f.answer(0, c.status, c.body);
            AdminLogSheet *sheet = nullptr;
            // A closed sheet may still be among the root's children, so only a visible one counts.
            for (AdminLogSheet *shown : root.findChildren<AdminLogSheet *>())
                if (shown->isVisible())
                    sheet = shown;
            ASSERT_TRUE(sheet);
            if (QString::fromLatin1(c.name) == u"error") {
                EXPECT_TRUE(sheet->retryButton());
            }
            // This is the case whose page carries a "next", so the button for older events must be
            // there.
            if (QString::fromLatin1(c.name) == u"entries") {
                EXPECT_TRUE(sheet->olderButton());
            }
            // The host runs on the fake clock, so the opening has to be moved on by hand before
            // the sheet's bottom edge can be inside the root.
            clock.advance(std::chrono::seconds(1));
            // The sheet has come all the way up.
            EXPECT_TRUE(processEventsUntil([&] { return sheet->mapTo(&root, QPoint()).y() + sheet->height() <= root.height(); })) << sheet->mapTo(&root, QPoint()).y() << " " << sheet->height();
            // Gives names such as admin_log_entries_400_light, one for each case, width and theme.
            saveScreenshot(&root, QStringLiteral("admin_log_%1_").arg(QString::fromLatin1(c.name)) + suffix);
            if (OverlayLayer *layer = host.topLayer())
                layer->close();
            // The sheet's services point into this round's fixture, so the layer has to be gone
            // before the fixture is destroyed and the next case opens its own sheet.
            processEventsUntil([&] { return host.layers().isEmpty(); });
        }
    }
}
