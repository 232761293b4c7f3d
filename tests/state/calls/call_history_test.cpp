// The call history: its records (projection, sections, grouping, partner,
// time texts, the plural), the loads, clears and deletes over the test
// server, and the call feedback's claim and rating.

#include "state/chats/chats_test_support.h"

#include "config/preferences.h"
#include "state/calls/call_history_records.h"
#include "state/calls/calls_state.h"

#include <QtCore/QTimeZone>

#include <cstdlib>
#include <ctime>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// A local time as the server would write it (with its offset).
std::string localIso(QDate day, QTime time) { return QDateTime(day, time).toOffsetFromUtc(QDateTime(day, time).offsetFromUtc()).toString(Qt::ISODate).toStdString(); }

// Builds one history entry whose partner id is also the username, so expected titles can be read
// as ids. An empty createdAt leaves the key out, which is a different case from a time that cannot
// be read.
Json call(const char *id, const char *partner, std::string createdAt, const char *type = "voice", bool outgoing = true)
{
    Json entry{{"_id", id}, {"partner", {{"_id", partner}, {"username", partner}}}, {"callType", type},
               {"isOutgoing", outgoing}};
    if (!createdAt.empty())
        entry["createdAt"] = createdAt;
    return entry;
}

// Uses a new projection for each call, so no earlier result can be handed back although the list
// id is always 1.
ParsedCallHistory projected(const Json &list)
{
    CallHistoryProjection projection;
    return projection.project(1, list, QStringLiteral("me"));
}

// Flattens the rows to text for comparing: a header gives its title, a group its partner's name
// and size, such as "p x3". Names are resolved without contacts, so they come from the entries
// themselves.
QStringList titlesOf(const std::vector<CallHistoryRow> &rows)
{
    QStringList out;
    for (const CallHistoryRow &row : rows)
        out << (row.isHeader() ? row.title
                               : resolveCallPartner(row.first().entry, QStringLiteral("me"), {}, {}).name +
                                     QStringLiteral(" x") + QString::number(row.entries.size()));
    return out;
}

// The process's zone for one test: a zone with daylight-saving changes.
class InZone {
public:
    // TZ belongs to the whole process, so the object must be made before any local time in the
    // test is built, and it has to live until the last one is compared.
    explicit InZone(const char *zone)
    {
        // The old value is copied before TZ is changed, because the pointer from getenv may not
        // survive the change. An empty m_was means that TZ was not set at all.
        if (const char *was = std::getenv("TZ"))
            m_was = was;
        qputenv("TZ", zone);
        // Makes the C library take up the new TZ; setting the variable alone may leave it with the
        // zone it read earlier.
        tzset();
    }
    ~InZone()
    {
        // An unset TZ has to be unset again: an empty value is not the same thing and could give
        // later tests another zone than the system's.
        if (m_was)
            qputenv("TZ", m_was->c_str());
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_was;
};

TEST(CallHistoryRecords, ProjectionKeepsObjectsNewestFirstAndBadTimesLast)
{
    // Of the six elements, the number 5 and "text" are not objects and drop out, which leaves
    // four. The calls stand oldest first here, so the order b, a in the result comes from sorting.
    const QDate today = QDate::currentDate();
    const Json list = Json::array({call("a", "p1", localIso(today, QTime(9, 0))), 5, "text",
                                   call("bad", "p1", "not a time"), call("num", "p1", ""),
                                   call("b", "p1", localIso(today, QTime(11, 0)))});
    Json withNumber = list;
    // Index 4 is the entry "num", built without a time. A number is not taken as a time either, so
    // it ends up beside "bad" without a createdAt.
    withNumber[4]["createdAt"] = 1700000000;
    CallHistoryProjection projection;
    const ParsedCallHistory first = projection.project(7, withNumber, QStringLiteral("me"));
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ((*first)[0]->entry["_id"], "b");
    EXPECT_EQ((*first)[1]->entry["_id"], "a");
    EXPECT_FALSE((*first)[2]->createdAt);
    EXPECT_FALSE((*first)[3]->createdAt);
    // The same input gives the same list object; another length a new one.
    EXPECT_EQ(projection.project(7, withNumber, QStringLiteral("me")), first);
    // The id stays 7 while the list grows from six elements to seven, so the length alone has to
    // show that the kept result no longer fits.
    withNumber.push_back(call("c", "p1", localIso(today, QTime(12, 0))));
    EXPECT_NE(projection.project(7, withNumber, QStringLiteral("me")), first);
    // With no objects in the list the result is an empty list, not a null pointer, so callers can
    // go through it without a check.
    EXPECT_TRUE(projection.project(8, Json::array({1, "x"}), QStringLiteral("me"))->empty());

    // Bad times are "Ранее", alone even beside an identical neighbour.
    const std::vector<CallHistoryRow> rows = buildCallSections(*first, QDateTime::currentDateTime());
    // b and a share partner, direction, type and day and become one row of two. The two entries
    // without a time agree in everything else, yet each keeps its own row.
    EXPECT_EQ(titlesOf(rows), (QStringList{QStringLiteral("Сегодня"), QStringLiteral("p1 x2"), QStringLiteral("Ранее"),
                                           QStringLiteral("p1 x1"), QStringLiteral("p1 x1")}));
}

TEST(CallHistoryRecords, GroupingByPartnerDirectionTypeAndDay)
{
    const QDate day = QDate::currentDate();
    // Takes an hour of today. Early in the day these times can lie ahead of now, and the cases
    // still expect them under "Сегодня", because sections go by calendar day.
    const auto t = [&](int h) { return localIso(day, QTime(h, 0)); };
    struct Case {
        const char *what;
        Json list;
        QStringList rows;
    };
    // Each list runs from newest to oldest, and only neighbours can merge. In the last case calls
    // 1 and 2 both go to p, but the call to q between them keeps them as two rows.
    const std::vector<Case> cases{
        {"three outgoing to one", Json::array({call("1", "p", t(10)), call("2", "p", t(9)), call("3", "p", t(8))}),
         {QStringLiteral("Сегодня"), QStringLiteral("p x3")}},
        {"an incoming between splits",
         Json::array({call("1", "p", t(10)), call("2", "p", t(9)), call("x", "p", t(8), "voice", false),
                      call("3", "p", t(7))}),
         {QStringLiteral("Сегодня"), QStringLiteral("p x2"), QStringLiteral("p x1"), QStringLiteral("p x1")}},
        {"missed merge with missed only",
         Json::array({call("1", "p", t(10), "missed", false), call("2", "p", t(9), "missed", false),
                      call("3", "p", t(8), "voice", false)}),
         {QStringLiteral("Сегодня"), QStringLiteral("p x2"), QStringLiteral("p x1")}},
        {"another partner between splits",
         Json::array({call("1", "p", t(10)), call("o", "q", t(9)), call("2", "p", t(8))}),
         {QStringLiteral("Сегодня"), QStringLiteral("p x1"), QStringLiteral("q x1"), QStringLiteral("p x1")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titlesOf(buildCallSections(*projected(c.list), QDateTime::currentDateTime())), c.rows) << c.what;

    // No partner id and no chat id: never merged.
    Json loose = Json::array({Json{{"_id", "1"}, {"createdAt", t(10)}, {"contactName", "Вера"}},
                              Json{{"_id", "2"}, {"createdAt", t(9)}, {"contactName", "Вера"}}});
    // Both entries carry the same contact name and fall on the same day, so a name alone must not
    // be enough to merge them.
    EXPECT_EQ(groupCallRows(*projected(loose)).size(), 2u);
    // An empty key means "cannot be grouped". It must not be compared like other keys, or two such
    // entries would count as equal and merge.
    EXPECT_TRUE(callGroupKey(loose[0]).isEmpty());
    // Without a partner id the chat id takes its place, a number being written as text. Fields
    // that are absent still fill their parts of the key, so the key keeps its shape.
    EXPECT_EQ(callGroupKey(Json{{"chatId", 42}}), QStringLiteral("42|null|false"));
    // The first case is one group of three calls, hence "(3)". The name is the one from the
    // partner passed in, not the "p" stored in the entries.
    EXPECT_EQ(callRowTitle(groupCallRows(*projected(cases[0].list)).front(),
                           ResolvedCallPartner{.name = QStringLiteral("Борис")}),
              QStringLiteral("Борис (3)"));
}

TEST(CallHistoryRecords, UtcEveningBelongsToTheNextLocalDay)
{
    // The zone is set before the projection runs, since that is where the times from the server
    // become local ones.
    const InZone zone("Asia/Tokyo");
    // 20:30 UTC is 05:30 the next day in Tokyo.
    const Json list = Json::array({call("1", "p", "2026-03-10T20:30:00Z"), call("2", "p", "2026-03-10T10:00:00Z")});
    const ParsedCallHistory parsed = projected(list);
    EXPECT_EQ((*parsed)[0]->createdAt->date(), QDate(2026, 3, 11));
    // The second call, at 10:00 UTC, is 19:00 on 10 March in Tokyo, which is yesterday for this
    // now. The sections have no heading for yesterday, so it goes under "Ранее", and the different
    // day also keeps the two calls apart.
    const QDateTime now(QDate(2026, 3, 11), QTime(12, 0));
    EXPECT_EQ(titlesOf(buildCallSections(*parsed, now)),
              (QStringList{QStringLiteral("Сегодня"), QStringLiteral("p x1"), QStringLiteral("Ранее"), QStringLiteral("p x1")}));
}

TEST(CallHistoryRecords, CallTimeTexts)
{
    // Berlin moves its clocks on 29 March and 25 October 2026, the two days that the last checks
    // rely on.
    const InZone zone("Europe/Berlin");
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 6, 15), QTime(8, 5)), now), QStringLiteral("08:05"));
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 6, 14), QTime(23, 59)), now), QStringLiteral("Вчера · 23:59"));
    // A wrong clock's tomorrow shows its day.
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 6, 16), QTime(9, 0)), now), QStringLiteral("16.06 · 09:00"));
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 6, 1), QTime(9, 0)), now), QStringLiteral("01.06 · 09:00"));
    const QDateTime newYear(QDate(2027, 1, 1), QTime(10, 0));
    // Yesterday is tested before the year: 31 December seen from 1 January is "Вчера", although
    // the year differs.
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 12, 31), QTime(22, 0)), newYear), QStringLiteral("Вчера · 22:00"));
    // One day further back, yesterday no longer applies and the year is added, because the call's
    // year, 2026, is not that of now, 2027.
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 12, 30), QTime(22, 0)), newYear),
              QStringLiteral("30.12.2026 · 22:00"));
    // The day after the clocks went forward (23 hours from midnight to
    // midnight) is still yesterday.
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 3, 29), QTime(1, 30)), QDateTime(QDate(2026, 3, 30), QTime(0, 30))),
              QStringLiteral("Вчера · 01:30"));
    // The night the clocks go back makes this gap 25 hours and 15 minutes long. Counting elapsed
    // hours would put the call more than a day away, while the calendar says yesterday.
    EXPECT_EQ(formatCallTime(QDateTime(QDate(2026, 10, 24), QTime(23, 30)), QDateTime(QDate(2026, 10, 25), QTime(23, 45))),
              QStringLiteral("Вчера · 23:30"));
}

TEST(CallHistoryRecords, RecordsWord)
{
    // The last digit picks the form, except that 11 and 12 take the form of 5. So 21 goes like 1
    // and 22 like 2, but 112 ends in 12 and goes like 5. A negative count takes that form too,
    // even -1.
    const std::vector<std::pair<qint64, const char16_t *>> cases{
        {1, u"запись"}, {2, u"записи"}, {5, u"записей"}, {11, u"записей"}, {12, u"записей"},
        {21, u"запись"}, {22, u"записи"}, {112, u"записей"}, {-1, u"записей"}};
    for (const auto &[n, word] : cases)
        EXPECT_EQ(recordsWord(n), QString::fromUtf16(word)) << n;
}

TEST(CallHistoryRecords, PartnerResolution)
{
    const QHash<QString, UserPtr> none;
    // The own account as "partner": the receiver is the partner.
    const Json mine{{"partner", {{"_id", "me"}, {"username", "Я"}}}, {"receiver", {{"id", "u2"}, {"name", "Вера"}}}};
    // The receiver is written with "id" and "name" where the partner has "_id" and "username", so
    // this also checks that both spellings are read.
    ResolvedCallPartner p = resolveCallPartner(mine, QStringLiteral("me"), none, {});
    EXPECT_EQ(p.name, QStringLiteral("Вера"));
    EXPECT_EQ(p.userId, QStringLiteral("u2"));
    // Every candidate the own account: the first one.
    p = resolveCallPartner(Json{{"caller", {{"_id", "me"}, {"username", "Я"}}}}, QStringLiteral("me"), none, {});
    EXPECT_EQ(p.name, QStringLiteral("Я"));
    // Numeric ids, a contact's own name first, business off when disabled.
    QHash<QString, UserPtr> contacts;
    // The contacts are keyed by text while the entry holds the number 7, so the id must become
    // text before the lookup.
    contacts.insert(QStringLiteral("7"), User::make({.id = QStringLiteral("7"), .username = QStringLiteral("Коля")}));
    p = resolveCallPartner(Json{{"user", {{"userId", 7},
                                          {"accountType", "business"},
                                          {"businessProfile", {{"enabled", false}, {"companyName", "ООО"}}}}}},
                           QStringLiteral("me"), contacts, {});
    // The company name is present in the entry, but a disabled profile must supply neither the
    // name nor the business mark.
    EXPECT_EQ(p.name, QStringLiteral("Коля"));
    EXPECT_FALSE(p.isBusiness);
    p = resolveCallPartner(Json{{"participant", {{"_id", "b"},
                                                 {"accountType", "business"},
                                                 {"businessProfile", {{"enabled", true}, {"companyName", " ООО Ромашка "}, {"logo", "/l.png"}}}}}},
                           QStringLiteral("me"), none, {});
    EXPECT_TRUE(p.isBusiness);
    // The spaces around the company name are trimmed, and the avatar comes from the logo in the
    // business profile.
    EXPECT_EQ(p.name, QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(p.avatar, QStringLiteral("/l.png"));
    // Nothing anywhere: the placeholder; "contactName" as the last name.
    p = resolveCallPartner(Json{{"callType", "voice"}}, QStringLiteral("me"), none, {});
    EXPECT_EQ(p.name, QStringLiteral("Контакт"));
    // The flag tells the placeholder apart from a partner whose name really is "Контакт".
    EXPECT_TRUE(p.nameless);
    EXPECT_FALSE(p.userId);
    EXPECT_EQ(resolveCallPartner(Json{{"contactName", "Вера"}}, QStringLiteral("me"), none, {}).name, QStringLiteral("Вера"));
    // A capitalised "MISSED" is an audio call.
    EXPECT_FALSE(callIsMissed(Json{{"callType", "MISSED"}}));
    // Since "MISSED" does not count as missed, the label falls back to the direction. The text
    // "true" is not the boolean true, so the call is taken as incoming.
    EXPECT_EQ(callStatusLabel(Json{{"callType", "MISSED"}, {"isOutgoing", "true"}}), QStringLiteral("Входящий"));
}

// Runs the history against the test server with Анна signed in. Requests sent through control set
// up the server or read what it recorded, apart from the client under test.
class CallHistoryServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that method. The macro ends this one
        // as well, so that connecting is not tried on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        connectedOnSeededServer(kAnna);
    }
    CallHistory &history() { return state->calls().history(); }
    // Adds entries to Анна's history on the server whichever account is signed in; the client sees
    // them only after its next load.
    void seed(const Json &entries)
    {
        control.post(QStringLiteral("/__test/call-history"), Json{{"userId", kAnna.toStdString()}, {"entries", entries}});
    }
    void fault(Json fault) { control.post(QStringLiteral("/__test/fault"), std::move(fault)); }
};

TEST_F(CallHistoryServerTest, LoadShapes)
{
    seed(Json::array({call("1", "p", "2026-01-01T10:00:00Z"), call("2", "p", "2026-01-01T11:00:00Z")}));
    runTask(history().loadCallsHistory());
    ASSERT_EQ(history().callsHistory().size(), 2u);
    // Kept to show below that a load which replaces the list also changes its id, which is how a
    // projection can tell the two lists apart.
    const quint64 loaded = history().callsHistoryId();

    // {"calls": 5} empties and notifies.
    fault(Json{{"route", "GET /api/calls/history"}, {"status", 200}, {"body", {{"calls", 5}}}});
    int before = notifications;
    runTask(history().loadCallsHistory());
    EXPECT_TRUE(history().callsHistory().empty());
    EXPECT_NE(history().callsHistoryId(), loaded);
    // Notifications are gathered over kNotifyWindow, so the test clock has to pass the window
    // before the listener hears of the change.
    clock.advance(AppState::kNotifyWindow * 2);
    EXPECT_TRUE(processEventsUntil([&] { return notifications > before; }));

    // A plain list is taken as it is.
    fault(Json{{"route", "GET /api/calls/history"}, {"status", 200}, {"body", Json::array({call("9", "p", "")})}});
    runTask(history().loadCallsHistory());
    EXPECT_EQ(history().callsHistory().size(), 1u);

    // A text body leaves it but notifies; 204 leaves it and says nothing.
    fault(Json{{"route", "GET /api/calls/history"}, {"status", 200}, {"body", "text"}});
    runTask(history().loadCallsHistory());
    EXPECT_EQ(history().callsHistory().size(), 1u);
    // Runs out the window of the text answer's notification before the count is taken, so that it
    // cannot be mistaken for one caused by the 204.
    clock.advance(AppState::kNotifyWindow * 2);
    before = notifications;
    fault(Json{{"route", "GET /api/calls/history"}, {"status", 204}});
    runTask(history().loadCallsHistory());
    // A notification already coming would land within this window.
    clock.advance(AppState::kNotifyWindow * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(history().callsHistory().size(), 1u);

    // A failure keeps the last list.
    fault(Json{{"route", "GET /api/calls/history"}, {"status", 400}});
    // The task ends normally on a refused request: the load reports nothing to its caller, and the
    // kept list is the only trace.
    runTask(history().loadCallsHistory());
    EXPECT_EQ(history().callsHistory().size(), 1u);
}

TEST_F(CallHistoryServerTest, AnAccountSwitchDropsTheAnswer)
{
    const int asked = requestsTo(QStringLiteral("GET /api/calls/history"));
    seed(Json::array({call("1", "p", "2026-01-01T10:00:00Z")}));
    // The request reaches the server, but its answer is held back until the release below, which
    // leaves room to switch accounts in between.
    fault(Json{{"route", "GET /api/calls/history"}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    // The history and the flag are passed as parameters, not captured: the lambda object is gone
    // after this statement, and a suspended coroutine would be left with dangling captures. The
    // flag must outlive the coroutine, which is why the test waits for it.
    spawnDetached([](CallHistory &h, bool &out) -> QCoro::Task<> {
        co_await h.loadCallsHistory();
        out = true;
    }(history(), done));
    // Waiting for the request makes sure it went out as Анна's. Switching earlier could let the
    // load start under Boris and prove nothing.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/calls/history")) == asked + 1; }));
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/calls/history"}});
    // The flag is set only if the load returns normally, so a dropped answer must not surface as
    // an exception from loadCallsHistory.
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(history().callsHistory().empty()) << "Анна's calls landed in Boris's account";
}

// A load's answer that comes after a newer one, or after a delete, is older
// than what the list holds: it changes nothing.
TEST_F(CallHistoryServerTest, AnOlderLoadsLateAnswerPutsNothingBack)
{
    // Starts a load and returns once the server has the request, with its answer still held. The
    // caller releases it later and waits for the flag, which must stay alive until then.
    const auto heldLoad = [&](bool &done) {
        const int asked = requestsTo(QStringLiteral("GET /api/calls/history"));
        fault(Json{{"route", "GET /api/calls/history"}, {"afterRoute", true}, {"hold", true}});
        spawnDetached([](CallHistory &h, bool &out) -> QCoro::Task<> {
            co_await h.loadCallsHistory();
            out = true;
        }(history(), done));
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/calls/history")) == asked + 1; }));
    };
    const auto ids = [&] {
        QStringList out;
        for (const Json &entry : history().callsHistory())
            out << readText(entry, {"_id"});
        return out;
    };

    // Overtaken by a later load.
    seed(Json::array({call("1", "p", "2026-01-01T10:00:00Z")}));
    bool first = false;
    heldLoad(first);
    // A failed ASSERT inside the lambda leaves only the lambda, so the test has to look for it and
    // stop by itself.
    if (HasFatalFailure())
        return;
    // The test server adds what it is given to what it has.
    seed(Json::array({call("2", "p", "2026-01-01T11:00:00Z")}));
    // The hold was used up by the first load, so this one is answered at once with both entries,
    // while the held answer knows only entry 1.
    runTask(history().loadCallsHistory());
    ASSERT_EQ(ids().size(), 2);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/calls/history"}});
    ASSERT_TRUE(processEventsUntil([&] { return first; }));
    EXPECT_EQ(ids().size(), 2) << "the older answer replaced the newer list";

    // Overtaken by a delete.
    bool second = false;
    // This answer is held from before the delete, when the server still had entry 1.
    heldLoad(second);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(runTask(history().deleteCallsHistoryItem(QStringLiteral("1"))), std::nullopt);
    // The entry must be gone before the release; otherwise the last check could not tell a
    // returning entry from one that never left.
    ASSERT_FALSE(ids().contains(QStringLiteral("1")));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/calls/history"}});
    ASSERT_TRUE(processEventsUntil([&] { return second; }));
    EXPECT_FALSE(ids().contains(QStringLiteral("1"))) << "a load begun before the delete brought the entry back";
}

TEST_F(CallHistoryServerTest, WithoutATokenNothingIsAsked)
{
    // A device that never signed in.
    makeOnServer();
    const int asked = requestsTo(QStringLiteral("GET /api/calls/history"));
    runTask(history().loadCallsHistory());
    // The task has finished by now, so an unchanged count means that no request was made, not that
    // one is still on its way.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/calls/history")), asked);
}

TEST_F(CallHistoryServerTest, DeletingSendsOneSegmentAndMatchesNumbers)
{
    // The first id holds "/" and "?", which would split the path or begin a query if sent
    // unescaped. The second is a number, and the third entry has "id" instead of "_id".
    seed(Json::array({Json{{"_id", "a/b?c"}, {"createdAt", "2026-01-01T10:00:00Z"}},
                      Json{{"_id", 42}, {"createdAt", "2026-01-01T09:00:00Z"}},
                      Json{{"id", "k"}, {"createdAt", "2026-01-01T08:00:00Z"}}}));
    runTask(history().loadCallsHistory());
    ASSERT_EQ(history().callsHistory().size(), 3u);
    const quint64 id = history().callsHistoryId();
    EXPECT_EQ(runTask(history().deleteCallsHistoryItem(QStringLiteral("a/b?c"))), std::nullopt);
    // The caller passes text while the entry holds the number 42, so matching has to compare the
    // ids as text.
    EXPECT_EQ(runTask(history().deleteCallsHistoryItem(QStringLiteral("42"))), std::nullopt);
    EXPECT_EQ(history().callsHistory().size(), 1u);
    EXPECT_EQ(history().callsHistoryId(), id) << "a deletion changes the list in place";
    const Json log = control.get(QStringLiteral("/__test/call-history"));
    // The server decoded each id from a single path segment, so "a/b?c" arrived whole.
    EXPECT_EQ(log["deleted"], Json::array({"a/b?c", "42"}));
    // An empty id is refused without a request.
    const int deletes = requestsTo(QStringLiteral("DELETE /api/calls/history/:id"));
    // The optional holds an error text, so a value means failure and nullopt means success.
    EXPECT_TRUE(runTask(history().deleteCallsHistoryItem(QString())));
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/calls/history/:id")), deletes);
    // A failed delete keeps the entry and says why.
    fault(Json{{"route", "DELETE /api/calls/history/:id"}, {"status", 400}});
    EXPECT_TRUE(runTask(history().deleteCallsHistoryItem(QStringLiteral("k"))));
    EXPECT_EQ(history().callsHistory().size(), 1u);
    // Clearing empties it.
    EXPECT_EQ(runTask(history().clearCallsHistory()), std::nullopt);
    EXPECT_TRUE(history().callsHistory().empty());
    EXPECT_TRUE(CallHistory::callHistoryMatch(Json{{"_id", 42}}, QStringLiteral("42")));
    // A bare text has no id fields and is no entry, even when it equals the id being looked for.
    EXPECT_FALSE(CallHistory::callHistoryMatch(Json("42"), QStringLiteral("42")));
}

TEST_F(CallHistoryServerTest, ADeleteAnsweredAfterASwitchLeavesTheOtherAccountsList)
{
    // Both accounts get an entry with the id "a1". If the late answer were applied to whichever
    // list is current, Boris would visibly lose his.
    control.post(QStringLiteral("/__test/call-history"),
                 Json{{"userId", kBoris.toStdString()}, {"entries", Json::array({call("a1", "p", "2026-01-01T10:00:00Z")})}});
    seed(Json::array({call("a1", "p", "2026-01-01T10:00:00Z")}));
    runTask(history().loadCallsHistory());
    fault(Json{{"route", "DELETE /api/calls/history/:id"}, {"afterRoute", true}, {"hold", true}});
    // The outer optional tells whether an answer came at all; the inner one is the delete's own
    // result, an error text or nullopt for success.
    std::optional<std::optional<QString>> answer;
    bool stale = false;
    spawnDetached([](CallHistory &h, std::optional<std::optional<QString>> &out, bool &late) -> QCoro::Task<> {
        // Unlike a load, which just ends, a delete overtaken by an account switch throws
        // StaleAnswer, so its caller cannot take the old result for one about the new account.
        try {
            out = co_await h.deleteCallsHistoryItem(QStringLiteral("a1"));
        } catch (const StaleAnswer &) {
            late = true;
        }
    }(history(), answer, stale));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("DELETE /api/calls/history/:id")) == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    // Boris's list is loaded before the release, so there is something for the late answer to
    // damage.
    runTask(history().loadCallsHistory());
    ASSERT_EQ(history().callsHistory().size(), 1u);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "DELETE /api/calls/history/:id"}});
    // Waits for either outcome, so that a wrong one is reported by the check below and not as a
    // timeout.
    ASSERT_TRUE(processEventsUntil([&] { return stale || answer.has_value(); }));
    EXPECT_TRUE(stale) << "the delete's late answer reached its caller as an answer";
    EXPECT_EQ(history().callsHistory().size(), 1u) << "Анна's answer changed Boris's list";
}

// Covers the rating prompt. A claim asks the server whether to show it, and a preference kept per
// account remembers that the question was answered. Sending a rating then uses the session id from
// the claim.
class CallFeedbackServerTest : public CallHistoryServerTest {
protected:
    CallFeedback &feedback() { return state->calls().feedback(); }
    QString seenKey() { return CallFeedback::promptSeenKey(kAnna); }
    // Sets what the server will answer to later claims; the client learns of it only by claiming.
    void shouldShow(bool on) { control.post(QStringLiteral("/__test/call-feedback"), Json{{"shouldShow", on}}); }
    Json record() { return control.get(QStringLiteral("/__test/call-feedback")); }
};

TEST_F(CallFeedbackServerTest, AClaimAnsweredNoStillSetsThePreference)
{
    shouldShow(false);
    runTask(feedback().claimCallFeedback(std::nullopt));
    // The preference records that the server answered, not that the prompt was shown, so a "no"
    // uses up the claim as well.
    EXPECT_EQ(preferences.getBool(seenKey()), true);
    EXPECT_FALSE(feedback().callFeedbackVisible());
    EXPECT_EQ(record()["claims"][0]["body"], Json::object()) << "no session id, an empty body";
    shouldShow(true);
    // The server would say yes now, but the preference stops the claim before a request is made,
    // so the record still holds one claim.
    runTask(feedback().claimCallFeedback(QStringLiteral("s-2")));
    EXPECT_EQ(record()["claims"].size(), 1u) << "a second claim for the same account";
}

TEST_F(CallFeedbackServerTest, ANetworkFailureLeavesThePreferenceUnset)
{
    shouldShow(true);
    fault(Json{{"route", "POST /api/call-feedback/claim"}, {"status", 503}});
    runTask(feedback().claimCallFeedback(QStringLiteral("s-1")));
    // Checks that the preference has no value, which is stricter than false: a failed claim must
    // write nothing, or the account would not be asked again.
    EXPECT_FALSE(preferences.getBool(seenKey()).has_value());
    EXPECT_FALSE(feedback().callFeedbackVisible());
    // The fault covered one request, so the same claim now gets through and brings up the prompt
    // with its session id.
    runTask(feedback().claimCallFeedback(QStringLiteral("s-1")));
    EXPECT_TRUE(feedback().callFeedbackVisible());
    EXPECT_EQ(feedback().callFeedbackSessionId(), QStringLiteral("s-1"));
    feedback().dismissCallFeedback();
    EXPECT_FALSE(feedback().callFeedbackVisible());
}

TEST_F(CallFeedbackServerTest, ASwitchedAccountGetsNothing)
{
    shouldShow(true);
    fault(Json{{"route", "POST /api/call-feedback/claim"}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    spawnDetached([](CallFeedback &f, bool &out) -> QCoro::Task<> {
        co_await f.claimCallFeedback(QStringLiteral("s-1"));
        out = true;
    }(feedback(), done));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/call-feedback/claim")) == 1; }));
    // The server's "yes" is still held here. It was meant for Анна, so after the switch it must
    // not open the prompt for Boris.
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/call-feedback/claim"}});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(feedback().callFeedbackVisible());
}

TEST_F(CallFeedbackServerTest, SendingTheRating)
{
    shouldShow(true);
    runTask(feedback().claimCallFeedback(QStringLiteral("s-9")));
    ASSERT_TRUE(feedback().callFeedbackVisible());
    // Ratings of 0 and 6 lie just outside the range and are refused before sending: the first
    // rating on record further down is the 4.
    EXPECT_EQ(runTask(feedback().sendCallFeedback(QStringLiteral("x"), 0)), QStringLiteral("Выберите оценку от 1 до 5"));
    EXPECT_EQ(runTask(feedback().sendCallFeedback(QStringLiteral("x"), 6)), QStringLiteral("Выберите оценку от 1 до 5"));
    // The chosen mode is maximum beauty, but the battery saver with a status of 10 overrides it.
    // The rating must report the mode in force, "maximum_optimization", and not the chosen one.
    performance.setMode(VelminaPerformanceMode::maximumBeauty);
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(10, false);
    // A comment of spaces alone is trimmed to an empty text and does not stop the rating from
    // being sent.
    EXPECT_EQ(runTask(feedback().sendCallFeedback(QStringLiteral("   "), 4)), std::nullopt);
    const Json sent = record()["ratings"][0]["body"];
    // The whole body is compared, so a field added to the request fails here too until it is
    // listed.
    EXPECT_EQ(sent, (Json{{"rating", 4},
                          {"comment", ""},
                          {"client", "android"},
                          {"performanceMode", "maximum_optimization"},
                          {"callSessionId", "s-9"}}));
    EXPECT_FALSE(feedback().callFeedbackSending());
    EXPECT_TRUE(feedback().callFeedbackVisible()) << "the overlay dismisses it, not the send";
    fault(Json{{"route", "POST /api/call-feedback"}, {"status", 400}});
    // A refused rating gives its caller an error text, and the sending flag has to be cleared on
    // this path as well, or the prompt would look busy for good.
    EXPECT_TRUE(runTask(feedback().sendCallFeedback(QStringLiteral("ok"), 5)));
    EXPECT_FALSE(feedback().callFeedbackSending());
}

} // namespace
} // namespace velmina::testing
