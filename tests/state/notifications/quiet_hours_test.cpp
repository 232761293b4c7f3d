// The quiet-hours rule across midnight, the strict reading of a schedule, the
// time zone a save carries, the account's four switches, and the account's
// schedule against the test server: stored, received, saved, refused and
// restored, and never written under an account it was not edited for.

#include "state/session/app_state_test_support.h"

#include "state/notifications/message_notifications.h"

namespace velmina::testing {
namespace {

// December 14 to 20, 2026 run Monday to Sunday, so at(14 + i, ...) falls on the day that days[i]
// describes: at(18, 23, 0) is Friday 23:00 and belongs to index 4. No zone is given, so the time
// is local.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)); // 14 is a Monday, 21 the next
}

// Builds an enabled schedule in which the listed days alone are on. Indexes run from 0 for Monday
// to 6 for Sunday, and a QuietDay holds on, from and to, with both ends in minutes after midnight.
// {4, {true, 1380, 420}} therefore means Friday 23:00 to Saturday 07:00.
QuietSchedule onlyDays(std::initializer_list<std::pair<int, QuietDay>> days)
{
    QuietSchedule schedule;
    schedule.enabled = true;
    // A default day is on from 1380 to 420, so the days must be switched off first. Otherwise
    // unlisted days would add their own nights to the schedule under test.
    for (QuietDay &day : schedule.days)
        day.on = false;
    for (const auto &[index, day] : days)
        schedule.days[static_cast<std::size_t>(index)] = day;
    return schedule;
}

TEST(QuietScheduleRule, SpansBelongToTheDayTheyStartOn)
{
    // An end smaller than its start carries the span past midnight. Friday and Saturday both use
    // 23:00 to 07:00, which lets the cases below tell whose night a Saturday morning belongs to.
    const QuietSchedule friday = onlyDays({{4, {true, 1380, 420}}});
    const QuietSchedule saturday = onlyDays({{5, {true, 1380, 420}}});
    const QuietSchedule monday = onlyDays({{0, {true, 60, 120}}});
    const QuietSchedule sunday = onlyDays({{6, {true, 1320, 360}}});
    // Start and end are both 10:00 on Wednesday. The cases expect quiet from that minute on, and
    // nothing left at 00:30 on Thursday.
    const QuietSchedule equal = onlyDays({{2, {true, 600, 600}}});
    QuietSchedule off = friday;
    off.enabled = false;
    // The schedule is held by reference, so the named schedules above must stay alive while the
    // cases run. They are locals of the same test, declared earlier, and so outlive the array.
    struct Case {
        const char *what;
        const QuietSchedule &schedule;
        QDateTime time;
        bool quiet;
    };
    // The start minute is inside the span and the end minute is outside: with 60 to 120 on Monday,
    // 01:00 and 01:59 are quiet while 02:00 is not. The part after midnight depends on the day
    // before, so Monday 05:59 is quiet through Sunday although Monday itself is off.
    const Case cases[] = {
        {"Friday 23:00", friday, at(18, 23, 0), true},
        {"Friday 22:59", friday, at(18, 22, 59), false},
        {"Saturday 06:59 from Friday", friday, at(19, 6, 59), true},
        {"Saturday 07:00", friday, at(19, 7, 0), false},
        {"Saturday 03:00, Friday off", saturday, at(19, 3, 0), false},
        {"Saturday 23:30", saturday, at(19, 23, 30), true},
        {"Monday 00:59", monday, at(14, 0, 59), false},
        {"Monday 01:00", monday, at(14, 1, 0), true},
        {"Monday 01:59", monday, at(14, 1, 59), true},
        {"Monday 02:00", monday, at(14, 2, 0), false},
        {"Monday 05:59 from Sunday, Monday off", sunday, at(21, 5, 59), true},
        {"Monday 06:00", sunday, at(21, 6, 0), false},
        {"equal ends: from that minute", equal, at(16, 10, 0), true},
        {"equal ends: before it", equal, at(16, 9, 59), false},
        {"equal ends: nothing carried", equal, at(17, 0, 30), false},
        {"master off", off, at(18, 23, 30), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.schedule.isQuietAt(c.time), c.quiet) << c.what;
}

TEST(QuietScheduleRule, ReadingIsStrictPerDayAndLenientForTheFlags)
{
    const Json day{{"on", true}, {"from", 60}, {"to", 120}};
    // Puts the given value after six valid days, so a case can spoil the seventh entry alone. A
    // null adds nothing and leaves the week at six days.
    const auto week = [&](Json last) {
        Json days = Json::array();
        for (int i = 0; i < 6; ++i)
            days.push_back(day);
        if (!last.is_null())
            days.push_back(std::move(last));
        return days;
    };
    EXPECT_FALSE(QuietSchedule::fromJson(Json{{"days", week(nullptr)}})) << "six days";
    // A start of "60" is text and is refused, not converted. One bad day rejects the whole
    // schedule, even though the other six are valid.
    EXPECT_FALSE(QuietSchedule::fromJson(Json{{"days", week(Json{{"on", true}, {"from", "60"}, {"to", 120}})}}))
        << "a text start";
    EXPECT_FALSE(QuietSchedule::fromJson(Json{{"days", week(Json{{"on", true}, {"from", 60.5}, {"to", 120}})}}))
        << "a fraction";
    EXPECT_FALSE(QuietSchedule::fromJson(Json{{"days", week(Json(7))}})) << "a non-object";
    EXPECT_FALSE(QuietSchedule::fromJson(Json::array())) << "no object";

    // Seven valid days are enough. With the flags absent, calls are allowed and the schedule is
    // not enabled.
    const std::optional<QuietSchedule> bare = QuietSchedule::fromJson(Json{{"days", week(day)}});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->allowCalls);
    EXPECT_FALSE(bare->enabled);
    // A flag of the wrong type does not reject the schedule: "yes" is no boolean, so enabled reads
    // as false, while the real false for allowCalls is kept.
    const std::optional<QuietSchedule> flags
        = QuietSchedule::fromJson(Json{{"enabled", "yes"}, {"allowCalls", false}, {"days", week(day)}});
    ASSERT_TRUE(flags);
    EXPECT_FALSE(flags->enabled);
    EXPECT_FALSE(flags->allowCalls);

    QuietSchedule edited = onlyDays({{3, {true, 1320, 300}}});
    edited.allowCalls = false;
    // Both flags and the seven days must survive writing and reading. A refused reading would give
    // an empty optional, which is unequal to any schedule.
    EXPECT_EQ(QuietSchedule::fromJson(edited.toJson()), edited);
    // The comparison is made on text, so the key order on, from, to is checked along with the
    // default night of 23:00 to 07:00.
    EXPECT_EQ(dumpJson(QuietSchedule().toJson().at("days").at(0)), R"({"on":true,"from":1380,"to":420})");
}

TEST(QuietScheduleRule, TimeZoneNames)
{
    // Offsets are minutes east of UTC. Etc names carry the opposite sign, so 180 becomes
    // Etc/GMT-3. Offsets with a part of an hour, such as 330, need a regional name, and 525, which
    // has none in this table, is expected to give Europe/Moscow.
    const std::pair<int, const char *> cases[] = {
        {180, "Etc/GMT-3"},        {-180, "Etc/GMT+3"},      {330, "Asia/Kolkata"}, {345, "Asia/Kathmandu"},
        {525, "Europe/Moscow"},    {0, "Etc/GMT"},           {-210, "America/St_Johns"}, {-300, "Etc/GMT+5"},
        {570, "Australia/Darwin"},
    };
    for (const auto &[offset, name] : cases)
        EXPECT_EQ(quietTimeZoneName(offset), QLatin1String(name)) << offset;
    // 425 is 7 * 60 + 5, and both parts are padded to two digits.
    EXPECT_EQ(formatQuietTime(425), QStringLiteral("07:05"));
    EXPECT_EQ(formatQuietTime(0), QStringLiteral("00:00"));
}

class NotificationChoicesTest : public AppStateTest {
protected:
    // Empties the preferences before a test. Leftover keys would upset the expected defaults and
    // the key count that the blank-id check compares. Loading comes first so that keys() can list
    // what was stored.
    void SetUp() override
    {
        if (!preferences.isLoaded())
            preferences.load();
        for (const QString &key : preferences.keys())
            preferences.remove(key);
    }
};

TEST_F(NotificationChoicesTest, SwitchesArePerAccountAndAlwaysWrittenWhole)
{
    AccountNotificationPreferencesStore store(&preferences);
    EXPECT_EQ(store.load(QStringLiteral("a1")).allEnabled, true);
    // A false result means the save went through. The padded id is trimmed before the key is
    // built, which is why the next line finds the value under a1 without spaces.
    ASSERT_FALSE(store.save(QStringLiteral("  a1 "), {.allEnabled = true, .soundEnabled = false,
                                                      .vibrationEnabled = false, .previewEnabled = true}));
    EXPECT_EQ(preferences.getBool(QStringLiteral("velmina_notifications_a1_sound")), false);
    EXPECT_FALSE(store.load(QStringLiteral("a1")).soundEnabled) << "padded and bare ids are one account";
    EXPECT_TRUE(store.load(QStringLiteral("b2")).soundEnabled) << "another account keeps its own";

    // Changes the master switch alone on a loaded copy and saves the whole set back. The sound and
    // vibration choices must stay false in the store, not be reset or merged into the master
    // switch.
    AccountNotificationPreferences masterOff = store.load(QStringLiteral("a1"));
    masterOff.allEnabled = false;
    store.save(QStringLiteral("a1"), masterOff);
    const AccountNotificationPreferences kept = store.load(QStringLiteral("a1"));
    EXPECT_FALSE(kept.allEnabled);
    EXPECT_FALSE(kept.vibrationEnabled) << "vibration has no row and must come back as stored";
    EXPECT_FALSE(kept.soundEnabled);

    const auto keysBefore = preferences.keys().size();
    store.save(QStringLiteral("   "), {});
    EXPECT_EQ(preferences.keys().size(), keysBefore) << "a blank id writes nothing";
}

TEST_F(NotificationChoicesTest, TheActiveAccountIsRememberedAndBlankIdsAreNone)
{
    // Writes the key behind the store's back, before the store exists. A value of spaces counts as
    // no active account.
    preferences.setString(QLatin1String(AccountNotificationPreferencesStore::kActiveAccountKey), QStringLiteral("  "));
    AccountNotificationPreferencesStore store(&preferences);
    EXPECT_FALSE(store.activeAccountId());
    preferences.setString(QLatin1String(AccountNotificationPreferencesStore::kActiveAccountKey), QStringLiteral(" u1 "));
    EXPECT_EQ(store.activeAccountId(), QStringLiteral("u1")) << "the key is read again while nothing is cached";
    // A blank id is ignored and does not clear the account, so u1 stays active.
    store.setActiveAccountId(QStringLiteral(" "));
    EXPECT_EQ(store.activeAccountId(), QStringLiteral("u1"));
    store.setActiveAccountId(QStringLiteral("u2"));
    EXPECT_EQ(store.activeAccountId(), QStringLiteral("u2"));
    // A second store over the same preferences has nothing in its own memory, so finding u2 shows
    // that the setter wrote the id to the preferences.
    EXPECT_EQ(AccountNotificationPreferencesStore(&preferences).activeAccountId(), QStringLiteral("u2"));
}

class QuietHoursTest : public AppStateTest {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper ends the helper, not its caller. Without the check
        // after it, signing in would go on with a setup that had failed.
        makeOnServer();
        if (HasFatalFailure())
            return;
        signIn(kAnna, tokensFor(kAnna));
    }

    QuietHours &hours() { return state->notifications().quietHours(); }

    // Reads the preferences directly instead of asking QuietHours, so a test can check the stored
    // copy apart from the one in memory. Absent text, text that does not parse and a refused
    // schedule all give nullopt.
    std::optional<QuietSchedule> stored(const QString &account)
    {
        const std::optional<QString> text = preferences.getString(QuietHours::keyFor(account));
        const std::optional<Json> json = text ? parseJson(text->toUtf8()) : std::nullopt;
        return json ? QuietSchedule::fromJson(*json) : std::nullopt;
    }

    // Runs the save to its end and returns its error, with nullopt for success. The fixed zone
    // name is what the request body is later compared with.
    std::optional<HttpError> save(const QString &account, const QuietSchedule &schedule)
    {
        return runTask(hours().save(state->api(), account, schedule, QStringLiteral("Etc/GMT-3")));
    }
};

TEST_F(QuietHoursTest, TheStoredCopyFollowsTheAccountAndOnlyTheLastSwitchCounts)
{
    QuietSchedule boris = onlyDays({{1, {true, 100, 200}}});
    preferences.setString(QuietHours::keyFor(kBoris), QString::fromStdString(dumpJson(boris.toJson())));
    // Counting starts after sign-in, so activating Anna is not included. The three switches that
    // follow, to Boris, Anna and Boris, make exactly three changes.
    int changes = 0;
    QObject::connect(&hours(), &QuietHours::changed, [&] { ++changes; });
    EXPECT_EQ(hours().accountId(), kAnna) << "activation loads the account's schedule";
    hours().loadForAccount(kBoris);
    hours().loadForAccount(kAnna);
    hours().loadForAccount(kBoris);
    EXPECT_EQ(hours().schedule(), boris);
    EXPECT_EQ(changes, 3);

    // Spoils the stored copy so that a second read would show. Loading the account that is already
    // loaded must leave the schedule alone and emit nothing.
    preferences.setString(QuietHours::keyFor(kBoris), QStringLiteral("{}"));
    hours().loadForAccount(kBoris);
    EXPECT_EQ(hours().schedule(), boris) << "the same account again reads nothing";
    EXPECT_EQ(changes, 3);
    hours().loadForAccount(std::nullopt);
    EXPECT_EQ(hours().schedule(), QuietSchedule());
}

TEST_F(QuietHoursTest, ASocketScheduleIsAppliedAndStoredAndAnInvalidOneIgnored)
{
    const QuietSchedule sent = onlyDays({{0, {true, 60, 120}}});
    AppStateTestAccess::socketEvent(*state, QStringLiteral("quiet_hours"), sent.toJson());
    EXPECT_EQ(hours().schedule(), sent);
    EXPECT_EQ(stored(kAnna), sent);
    // Removing one day leaves six, which the strict reading refuses. The earlier schedule must
    // then remain in memory and in the preferences.
    Json six = sent.toJson();
    six["days"].erase(0);
    AppStateTestAccess::socketEvent(*state, QStringLiteral("quiet_hours"), six);
    EXPECT_EQ(hours().schedule(), sent);
    EXPECT_EQ(stored(kAnna), sent);
}

TEST_F(QuietHoursTest, ASaveIsCurrentAtOnceAndReachesTheServerWithTheTimeZone)
{
    const QuietSchedule next = onlyDays({{4, {true, 1380, 420}}});
    EXPECT_FALSE(save(kAnna, next));
    EXPECT_EQ(hours().schedule(), next);
    EXPECT_EQ(stored(kAnna), next);
    const std::vector<Json> sent = bodiesOf(QStringLiteral("PUT /api/notifications/quiet-hours"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("timezone", ""), "Etc/GMT-3");

    // Puts a default schedule in place of the saved one, so the fetch has a difference to repair.
    // Without this step the last check would pass even if the fetch did nothing.
    hours().applyLocal(QuietSchedule());
    EXPECT_FALSE(runTask(hours().fetchFromServer(state->api())));
    EXPECT_EQ(hours().schedule(), next) << "the server's copy replaces the local one";
}

TEST_F(QuietHoursTest, AFailedSaveRestoresThePreviousScheduleInMemoryAndStore)
{
    const QuietSchedule before = onlyDays({{2, {true, 600, 700}}});
    // applyLocal sets both the memory and the stored copy without asking the server, which gives
    // the failed save a known schedule to return to.
    hours().applyLocal(before);
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "PUT /api/notifications/quiet-hours"}, {"status", 503}, {"times", 1}});
    const std::optional<HttpError> failure = save(kAnna, onlyDays({{3, {true, 10, 20}}}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 503);
    EXPECT_EQ(hours().schedule(), before);
    EXPECT_EQ(stored(kAnna), before);
}

TEST_F(QuietHoursTest, AnAnswerWithoutAStatusRestoresThePreviousScheduleInMemoryAndStore)
{
    // The server stores the schedule and then ends the connection without
    // an answer: the device cannot know it was kept, so it keeps the old one.
    const QuietSchedule before = onlyDays({{4, {true, 1380, 420}}});
    hours().applyLocal(before);
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "PUT /api/notifications/quiet-hours"}, {"afterRoute", true}, {"times", -1}});
    const std::optional<HttpError> failure = save(kAnna, onlyDays({{0, {true, 60, 120}}}));
    ASSERT_TRUE(failure) << "a save without an answer's status is no save";
    EXPECT_FALSE(failure->status()) << "no answer's status reached the device";
    EXPECT_EQ(hours().schedule(), before);
    EXPECT_EQ(stored(kAnna), before);
    // At least one request must have left the device, or the failure would not come from a lost
    // answer. The count is open upwards so that a repeated request does not fail the test.
    EXPECT_GE(requestsTo(QStringLiteral("PUT /api/notifications/quiet-hours")), 1);
}

TEST_F(QuietHoursTest, ASaveForAnAccountNoLongerLoadedWritesNothingForTheNewOne)
{
    const QuietSchedule annas = onlyDays({{0, {true, 60, 120}}});
    hours().applyLocal(annas);
    // Boris is loaded when the save for Anna arrives. The account named in the call no longer
    // matches, so the save ends as refused before any request is sent.
    hours().loadForAccount(kBoris);
    const std::optional<HttpError> refused = save(kAnna, onlyDays({{6, {true, 1, 2}}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, QStringLiteral("refused"));
    EXPECT_FALSE(preferences.getString(QuietHours::keyFor(kBoris))) << "nothing under the new account's key";
    EXPECT_EQ(stored(kAnna), annas);
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/notifications/quiet-hours")), 0);
}

TEST_F(QuietHoursTest, ASwitchDuringAFailingSaveRestoresOnlyUnderTheEditedAccount)
{
    const QuietSchedule before = onlyDays({{2, {true, 600, 700}}});
    hours().applyLocal(before);
    // The stall keeps the failing request open for 400 ms, which leaves room to switch accounts
    // before the 503 arrives.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "PUT /api/notifications/quiet-hours"},
                                                       {"status", 503}, {"times", 1}, {"stallMs", 400}});
    auto saving = hours().save(state->api(), kAnna, onlyDays({{3, {true, 10, 20}}}), QStringLiteral("Etc/GMT"));
    // The outer optional tells whether the save has ended, the inner one whether it ended with an
    // error.
    std::optional<std::optional<HttpError>> outcome;
    // The task and the target are parameters because a coroutine keeps its parameters in its own
    // frame. Captures would belong to the temporary lambda, which is gone once this statement
    // ends.
    spawnDetached([](QCoro::Task<std::optional<HttpError>> task, auto *into) -> QCoro::Task<> {
        *into = co_await std::move(task);
    }(std::move(saving), &outcome));
    // The switch must come after the request has reached the server. Done earlier, it would test
    // the refusal of a save for another account instead.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("PUT /api/notifications/quiet-hours")) == 1; }));
    const QuietSchedule boris = onlyDays({{5, {true, 5, 6}}});
    hours().loadForAccount(kBoris);
    hours().applyLocal(boris);
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(hours().schedule(), boris);
    EXPECT_EQ(stored(kBoris), boris);
    // The restore goes to the key of the account being edited, although Boris is loaded by then.
    // His schedule stays as applied, in memory and in the store.
    EXPECT_EQ(stored(kAnna), before);
}

TEST_F(QuietHoursTest, AServerAnswerAfterASwitchIsDropped)
{
    // Gives the server a schedule that differs from the default, so an answer wrongly applied to
    // Boris would be visible at the end.
    ASSERT_FALSE(save(kAnna, onlyDays({{1, {true, 30, 40}}})));
    // The answer is held until the release below, which fixes the order: request sent, account
    // switched, answer delivered.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/notifications/quiet-hours"}, {"afterRoute", true}, {"hold", true}});
    auto fetching = hours().fetchFromServer(state->api());
    bool done = false;
    bool stale = false;
    // Catches the stale ending here and sets done on either path, so the waiting loop ends even if
    // the fetch returns normally and the stale check then fails by itself.
    spawnDetached([](QCoro::Task<std::optional<HttpError>> task, bool *into, bool *wasStale) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const StaleAnswer &) {
            *wasStale = true;
        }
        *into = true;
    }(std::move(fetching), &done, &stale));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/notifications/quiet-hours")) == 1; }));
    hours().loadForAccount(kBoris);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/notifications/quiet-hours"}});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(stale); // the fetch ends as an answer the account moved on from
    EXPECT_EQ(hours().schedule(), QuietSchedule());
    EXPECT_FALSE(preferences.getString(QuietHours::keyFor(kBoris)));
}

} // namespace
} // namespace velmina::testing
