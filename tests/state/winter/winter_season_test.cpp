// The winter look's season and options over a preferences file: the
// season's bounds, the state line, the switch before and within a season,
// the stored override, `reset`, the announcement and the season re-check.

#include "config/preferences.h"
#include "platform/app_lifecycle.h"
#include "state/winter/winter_theme_preferences.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velmina;
using namespace std::chrono_literals;
using velmina::testing::FakeClock;
using velmina::testing::TempDir;

namespace {

// Three hours ahead of UTC, so a season bound read in UTC would be off.
const QTimeZone kZone = QTimeZone(3 * 3600);

// The time defaults to noon, so a case that gives only a date stays clear of the midnights where a
// season starts or ends.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kZone);
}

// Qt counts milliseconds since the epoch and the fake clock is started from microseconds, hence
// the factor: one second after the epoch is 1000 ms and becomes 1000000.
std::int64_t microsAt(const QDateTime &local) { return local.toMSecsSinceEpoch() * 1000; }

// Members are destroyed in reverse order of declaration, so `winter` goes before the lifecycle,
// clock and preferences it was given, and the folder goes last. Keep that order when adding
// members.
class WinterSeason : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FakeClock> clock;
    ManualAppLifecycle lifecycle;
    std::unique_ptr<WinterThemePreferences> winter;
    // Runs on over every start within a test and is not set back, so a test saves the value first
    // and compares against it.
    int changeCalls = 0;

    void SetUp() override { reopenStore(); }

    // Replays what a restart does to the file: the old store is flushed, then a new one loads what
    // was written. `winter` goes first because it was built on the old store. It stays null
    // afterwards until start() is called. On the first call, from SetUp, there is nothing to
    // flush.
    void reopenStore()
    {
        winter.reset();
        if (prefs)
            prefs->flushNow();
        prefs = std::make_unique<Preferences>(dir.file(QStringLiteral("prefs.json")));
        prefs->load();
    }

    // A fresh start of the app at the local time.
    WinterThemePreferences &start(const QDateTime &local)
    {
        // The old object was handed the old clock, so it has to go before the clock is replaced.
        winter.reset();
        clock = std::make_unique<FakeClock>(microsAt(local));
        // The zone is passed in, so the bounds under test do not depend on the zone of the
        // machine.
        winter = std::make_unique<WinterThemePreferences>(
            WinterThemePreferences::Deps{.preferences = *prefs, .clock = *clock, .zone = kZone});
        // This callback is counted apart from the `changed` signal, which a test has to connect to
        // by itself.
        winter->init(&lifecycle, [this](WinterThemePreferences &) { ++changeCalls; });
        return *winter;
    }

    QString stored(const char *key) const
    {
        return prefs->getString(QStringLiteral("winter_theme_") + QLatin1String(key)).value_or(QStringLiteral("<none>"));
    }
};

TEST(WinterSeasonRule, BoundsOfTheSeasonAreLocalMidnights)
{
    struct Case {
        QDateTime local;
        std::optional<int> season;
        QDateTime nextStart;
    };
    // A season bears the year of its December, so January 14, 2027 still belongs to 2026. The
    // start is inclusive and the end exclusive: January 15 at 00:00 is already outside. The next
    // start is strictly later than the given moment, so December 1, 2026 at 00:00 answers with
    // 2027. Read in UTC, that same moment would be November 30, 21:00, and have no season.
    const Case cases[] = {
        {at(2026, 12, 1, 0, 0, 0), 2026, at(2027, 12, 1, 0)},
        {at(2027, 1, 14, 23, 59, 59), 2026, at(2027, 12, 1, 0)},
        {at(2027, 1, 15, 0, 0, 0), std::nullopt, at(2027, 12, 1, 0)},
        {at(2026, 11, 30, 23, 59, 59), std::nullopt, at(2026, 12, 1, 0)},
        {at(2026, 12, 31, 23, 59, 59), 2026, at(2027, 12, 1, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(winterSeasonOf(c.local), c.season);
        EXPECT_EQ(nextWinterSeasonStart(c.local), c.nextStart);
    }
}

TEST_F(WinterSeason, StatusLineFollowsSeasonSwitchAndAutomaticStart)
{
    struct Case {
        const char *name;
        QDateTime local;
        std::optional<bool> automatic;
        std::optional<QString> seasonOverride;
        bool early;
        QString status;
    };
    // An empty `automatic` leaves the key out altogether, which differs from a stored false: the
    // first case is on in December with no key at all, while the last one is off with the key set
    // to false.
    const Case cases[] = {
        {"in season by itself", at(2026, 12, 5), std::nullopt, std::nullopt, false, "Включено до 15 января"},
        {"early in November", at(2026, 11, 10), std::nullopt, std::nullopt, true, "Включено заранее"},
        {"switched off in season", at(2026, 12, 5), std::nullopt, "2026:off", false, "Выключено до конца сезона"},
        {"waiting for December", at(2026, 11, 10), true, std::nullopt, false,
         "Включится само 1 декабря, можно и раньше"},
        {"never by itself", at(2026, 11, 10), false, std::nullopt, false, "Выключено, в декабре само не включится"},
        {"in season, automatic off", at(2027, 1, 3), false, std::nullopt, false, "Выключено до конца сезона"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so the keys of the case before must go, or an empty optional
        // here would still find the old value.
        for (const QString &key : prefs->keys())
            prefs->remove(key);
        if (c.automatic)
            prefs->setBool(QStringLiteral("winter_theme_enabled"), *c.automatic);
        if (c.seasonOverride)
            prefs->setString(QStringLiteral("winter_theme_season_override"), *c.seasonOverride);
        prefs->setBool(QStringLiteral("winter_theme_early"), c.early);
        // A new object is started for each case after its keys are written, so the status comes
        // from stored values and not from calls to setters.
        EXPECT_EQ(start(c.local).status(), c.status);
    }
}

TEST_F(WinterSeason, MalformedOverridesLeaveTheSeasonToTheAutomaticStart)
{
    // "x:on" names no season, so December decides by itself; "2025:maybe"
    // names the season but is no "on", so it switches that season off.
    prefs->setBool(QStringLiteral("winter_theme_enabled"), true);
    // The text is put straight into the store, past setActive(), since the switch itself writes
    // forms such as "2026:on".
    prefs->setString(QStringLiteral("winter_theme_season_override"), QStringLiteral("x:on"));
    EXPECT_EQ(start(at(2025, 12, 10)).overrideSeason(), std::nullopt);
    EXPECT_TRUE(winter->active());

    prefs->setString(QStringLiteral("winter_theme_season_override"), QStringLiteral("2025:maybe"));
    EXPECT_EQ(start(at(2025, 12, 10)).overrideSeason(), 2025);
    EXPECT_FALSE(winter->active());
    // An override of an earlier season is ignored.
    EXPECT_TRUE(start(at(2026, 12, 10)).active());
}

// Follows one choice across the season's start. With the automatic start off, December would leave
// the look off, so the early choice has to turn into an override of the new season to last.
TEST_F(WinterSeason, EarlySwitchBecomesTheSeasonsOverrideWhenTheAutomaticStartIsOff)
{
    prefs->setBool(QStringLiteral("winter_theme_enabled"), false);
    start(at(2026, 11, 30, 20));
    ASSERT_FALSE(winter->active());
    winter->setActive(true);
    EXPECT_TRUE(winter->active());
    EXPECT_EQ(prefs->getBool(QStringLiteral("winter_theme_early")), true);

    // Moving the clock fires the pending re-check, and that is what turns the early flag into
    // "2026:on" and clears it. No setter is called in between.
    clock->advance(4h); // December 1, 00:00 local
    EXPECT_EQ(winter->season(), 2026);
    EXPECT_FALSE(winter->early());
    EXPECT_EQ(prefs->getBool(QStringLiteral("winter_theme_early")), false);
    EXPECT_EQ(stored("season_override"), QStringLiteral("2026:on"));
    EXPECT_TRUE(winter->active());
    EXPECT_EQ(winter->status(), QStringLiteral("Включено до 15 января"));
}

TEST_F(WinterSeason, SwitchedOffOnDecemberThirdStaysOffOverARestartUntilNextSeason)
{
    start(at(2026, 12, 3));
    ASSERT_TRUE(winter->active());
    // In season the switch writes an override with the season's year instead of touching the
    // automatic start, which is why the look can come back a year later.
    winter->setActive(false);
    EXPECT_EQ(stored("season_override"), QStringLiteral("2026:off"));

    // Going through the file shows that the choice was really written and does not live on only in
    // the old object.
    reopenStore();
    EXPECT_FALSE(start(at(2026, 12, 20)).active());
    EXPECT_EQ(winter->status(), QStringLiteral("Выключено до конца сезона"));
    // The stored text still names 2026, so it has no say in season 2027 and the automatic start
    // decides.
    EXPECT_TRUE(start(at(2027, 12, 1, 0)).active());
}

TEST_F(WinterSeason, ResetKeepsTheSeasonsSixKeysAndRestoresTheLook)
{
    const QStringList kept = {"enabled", "early", "season_override", "banner_seen", "notice_season",
                              "notice_scheduled_at"};
    // All six kept keys get a value other than what a reset might write, among them an override of
    // a season already past on November 2, 2026. The keys go in before start(), so the object
    // begins with them.
    prefs->setBool(QStringLiteral("winter_theme_enabled"), false);
    prefs->setBool(QStringLiteral("winter_theme_early"), true);
    prefs->setString(QStringLiteral("winter_theme_season_override"), QStringLiteral("2025:on"));
    prefs->setInt(QStringLiteral("winter_theme_banner_seen"), 2025);
    prefs->setInt(QStringLiteral("winter_theme_notice_season"), 2025);
    prefs->setInt(QStringLiteral("winter_theme_notice_scheduled_at"), 1);
    prefs->setString(QStringLiteral("other_key"), QStringLiteral("stays"));
    start(at(2026, 11, 2));
    winter->setOption(WinterSwitch::animateSnow, false);
    winter->setOption(WinterSwitch::hat, false);
    winter->setSnow(WinterSnow::storm);
    winter->setPaletteStyle(WinterPalette::ice);
    // Tells a value the person chose from the default. It is true even though the option was set
    // to false.
    ASSERT_TRUE(winter->animateSnowSet());

    winter->reset();
    // What is left is compared as a set of names, so an option written back with its default
    // instead of removed would fail here. The prefix has 13 characters, so "winter_theme_hat" is
    // cut to "hat".
    QStringList left;
    for (const QString &key : prefs->keys())
        if (key.startsWith(QLatin1String("winter_theme_")))
            left.push_back(key.mid(13));
    left.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(prefs->contains(QStringLiteral("other_key")));
    EXPECT_TRUE(winter->option(WinterSwitch::hat));
    EXPECT_TRUE(winter->option(WinterSwitch::animateSnow));
    EXPECT_FALSE(winter->animateSnowSet());
    EXPECT_EQ(winter->snow(), WinterSnow::light);
    EXPECT_EQ(winter->paletteStyle(), WinterPalette::pine);
    // These two are not defaults but the stored values from above, still in force after the reset.
    EXPECT_FALSE(winter->option(WinterSwitch::automatic));
    EXPECT_TRUE(winter->early());
}

TEST_F(WinterSeason, AnnouncementIsDueOnlyForTheAutomaticStartUntilClosed)
{
    start(at(2026, 12, 2));
    EXPECT_TRUE(winter->showAnnouncement());
    winter->dismissAnnouncement();
    EXPECT_FALSE(winter->showAnnouncement());
    // January 2027 belongs to the season closed in December 2026, so the new start stays quiet.
    // The season of 2027 is a different one and is due again.
    EXPECT_FALSE(start(at(2027, 1, 10)).showAnnouncement());
    EXPECT_TRUE(start(at(2027, 12, 2)).showAnnouncement());

    // Turned on by the person's own choice with the automatic start off.
    prefs->setBool(QStringLiteral("winter_theme_enabled"), false);
    // Season 2028 has not been closed before, so only the way it was turned on can keep the
    // announcement away.
    prefs->setString(QStringLiteral("winter_theme_season_override"), QStringLiteral("2028:on"));
    start(at(2028, 12, 2));
    EXPECT_TRUE(winter->active());
    EXPECT_FALSE(winter->showAnnouncement());
}

TEST_F(WinterSeason, RecheckFiresAtTheSeasonStartAndNeverWhileHidden)
{
    start(at(2026, 11, 30, 20));
    ASSERT_FALSE(winter->active());
    // Four hours to December 1: the bound comes before the 6 h limit.
    EXPECT_TRUE(clock->hasTimerDueIn(4h));
    // The signal and the callback are counted separately, because a return to the front may run
    // the callback without any change to report.
    int notified = 0;
    QObject::connect(winter.get(), &WinterThemePreferences::changed, [&notified] { ++notified; });
    const int callsBefore = changeCalls;
    // The advance runs the timer armed for midnight, and one pass gives exactly one signal and one
    // callback.
    clock->advance(4h);
    EXPECT_TRUE(winter->active());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(changeCalls, callsBefore + 1);
    // Far from either bound, the next look is 6 h away.
    EXPECT_TRUE(clock->hasTimerDueIn(6h));

    lifecycle.set(LifecycleState::hidden);
    EXPECT_FALSE(winter->recheckPending());
    // Counts the clock's own timers, so a flag that was cleared while the timer lived on would be
    // caught.
    EXPECT_EQ(clock->pendingTimers(), 0);
    // Coming from hidden to inactive is not enough to arm the re-check again; it waits for
    // resumed.
    lifecycle.set(LifecycleState::inactive);
    EXPECT_FALSE(winter->recheckPending());
    // Back in front: re-checked, the callback runs though nothing changed.
    const int callsHidden = changeCalls;
    lifecycle.set(LifecycleState::resumed);
    EXPECT_TRUE(winter->recheckPending());
    EXPECT_EQ(changeCalls, callsHidden + 1);
}

TEST_F(WinterSeason, RecheckThatFiresWhileInactiveArmsNoNextOne)
{
    start(at(2026, 11, 30, 22));
    // Unlike hidden, inactive leaves a timer that is already armed in place. It fires at midnight
    // and turns the season on, but the next one is not armed until the app is in front.
    lifecycle.set(LifecycleState::inactive);
    ASSERT_TRUE(winter->recheckPending());
    clock->advance(2h);
    EXPECT_TRUE(winter->active());
    EXPECT_FALSE(winter->recheckPending());
}

TEST_F(WinterSeason, MistypedKeyReadsAsItsDefaultAndResetStillWorks)
{
    // Each key holds a value of the wrong type. The texts are not interpreted: "no" does not
    // switch the hat off, the default does the deciding.
    prefs->setString(QStringLiteral("winter_theme_enabled"), QStringLiteral("yes"));
    prefs->setString(QStringLiteral("winter_theme_hat"), QStringLiteral("no"));
    prefs->setBool(QStringLiteral("winter_theme_snow"), true);
    start(at(2026, 12, 10));
    EXPECT_TRUE(winter->initialised());
    EXPECT_TRUE(winter->option(WinterSwitch::automatic));
    EXPECT_TRUE(winter->option(WinterSwitch::hat));
    EXPECT_EQ(winter->snow(), WinterSnow::light);
    EXPECT_TRUE(winter->active());

    winter->reset();
    EXPECT_TRUE(winter->active());
    // `enabled` is one of the keys a reset keeps, so even its unusable text stays as it was, while
    // the hat's key is removed.
    EXPECT_EQ(prefs->getString(QStringLiteral("winter_theme_enabled")), QStringLiteral("yes"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("winter_theme_hat")));
}

TEST(WinterChoices, NamesRoundTripAndUnknownNamesReadAsNone)
{
    for (WinterGarlandPalette palette : winterChoices<WinterGarlandPalette>())
        EXPECT_EQ(winterChoiceNamed<WinterGarlandPalette>(winterName(palette)), palette);
    // The loop above would also pass over an empty list, so the count is checked as well.
    EXPECT_EQ(winterChoices<WinterGarlandPalette>().size(), 8);
    EXPECT_EQ(winterChoiceNamed<WinterSnow>(QStringLiteral("blizzard")), std::nullopt);
    EXPECT_EQ(winterLabel(WinterHat::antlers), QStringLiteral("Оленьи рожки"));
    EXPECT_EQ(winterBulbColors(WinterGarlandPalette::rainbow).size(), 6);
}

} // namespace
