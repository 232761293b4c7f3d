// The app lock's secrets: the PIN's hash, the throttle on wrong entries and
// the switches, over a vault in memory and a clock that moves when told.

#include "services/security_service.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/storage_errors.h"

#include <QtCore/QMap>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// A vault in memory whose next read can be held: the value is taken when the
// read is asked for, the answer comes when the test releases it.
class HeldVault final : public SecureStorageInterface {
public:
    // Tests plant and inspect entries here directly, past the service, and such changes leave the
    // write counter alone.
    QMap<QString, QString> values;
    // Goes up for write() and remove() alike, so zero proves that neither was called.
    int writes = 0;
    // The next read waits for this one (taken once).
    Completion<> *holdNextRead = nullptr;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Copied before the wait below, so a write that lands while the read is held does not
        // change its answer. A missing key gives nullopt, which differs from a stored empty
        // string.
        const std::optional<QString> value = values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
        // The pointer is cleared before the coroutine suspends. Another read that starts during
        // the wait therefore passes straight through instead of waiting on the same completion.
        if (Completion<> *hold = std::exchange(holdNextRead, nullptr)) {
            auto released = hold->wait();
            co_await std::move(released);
        }
        co_return value;
    }
    QCoro::Task<bool> containsKey(QString key) override { co_return values.contains(key); }
    // Answers with no entries whatever the map holds, so planted values cannot be seen through
    // this call.
    QCoro::Task<SecureEntries> readAll() override { co_return SecureEntries{}; }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        // Counts even when the key is absent, so a needless removal shows up too.
        ++writes;
        values.remove(key);
        co_return;
    }
};

// The three checks and the prompt's result are separate switches, all on by default. A test turns
// one off and so knows which condition decided the outcome.
class FakeLocalAuth final : public LocalAuthentication {
public:
    bool supported = true, canCheck = true, enrolled = true, passes = true;
    int prompts = 0;
    QCoro::Task<bool> isDeviceSupported() override { co_return supported; }
    QCoro::Task<bool> canCheckBiometrics() override { co_return canCheck; }
    QCoro::Task<bool> hasEnrolledBiometrics() override { co_return enrolled; }
    QCoro::Task<bool> authenticate(QString) override
    {
        // Counted before the answer is given, so a failed prompt counts as well.
        ++prompts;
        co_return passes;
    }
};

class SecurityServiceTest : public ::testing::Test {
protected:
    // The lambda is a coroutine and reaches the fixture through its closure, not through a copy in
    // the coroutine frame. Keeping it in the executor member keeps that closure alive while a
    // derivation is suspended.
    SecurityServiceTest()
    {
        // The derivation runs at once, or waits for the test when held.
        executor = [this](std::function<QByteArray()> work) -> QCoro::Task<QByteArray> {
            if (holdDerivation) {
                auto released = holdDerivation->wait();
                co_await std::move(released);
            }
            // The work starts after the release, so a held check has computed no hash yet.
            co_return work();
        };
        service = std::make_unique<SecurityService>(SecurityService::Deps{
            .vault = vault,
            .clock = clock,
            .localAuth = auth,
            .window = {.protectScreen = [this](bool on) -> QCoro::Task<> {
                           protection.append(on);
                           co_return;
                       },
                       .hidePreview = [this](bool on) -> QCoro::Task<> {
                           previews.append(on);
                           co_return;
                       },
                       .notificationPrivacy = [this](bool on) -> QCoro::Task<> {
                           privacy.append(on);
                           co_return;
                       }},
            .executor = [this](std::function<QByteArray()> work) { return executor(std::move(work)); }});
    }

    // Drives the check to its end before returning. A test that needs a check left hanging has to
    // start verifyPin() itself.
    bool verify(const QString &pin) { return runTask(service->verifyPin(pin)); }
    PinAttempts attempts() { return runTask(service->readPinAttempts()); }
    std::int64_t nowMillis() const { return clock.nowMillis(); }

    HeldVault vault;
    FakeClock clock;
    FakeLocalAuth auth;
    // Empty means derivations run at once; emplace() makes those asked for afterwards wait for
    // complete().
    std::optional<Completion<>> holdDerivation;
    SecurityService::Executor executor;
    // One entry per call to the window hooks, so a test can check their number and order as well
    // as the last value.
    QList<bool> protection, previews, privacy;
    // Declared last and so destroyed first, while the vault, the clock, the fake authentication
    // and the lists its callbacks append to still exist.
    std::unique_ptr<SecurityService> service;
};

TEST(Pbkdf2, GivesTheVectorsOfTheScryptPaper)
{
    // SHA-256 yields 32 bytes, so 64 bytes need a second block with its own index. One iteration
    // leaves the chaining out and tests the block layout alone.
    EXPECT_EQ(pbkdf2Sha256(QStringLiteral("passwd"), "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // The high count covers the repeated hashing and combining that a single iteration never
    // reaches.
    EXPECT_EQ(pbkdf2Sha256(QStringLiteral("Password"), "NaCl", 80000, 64).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(ConstantTimeEquals, NeedsTheSameLengthAndEveryCharacter)
{
    EXPECT_TRUE(constantTimeEquals(QStringLiteral("abcd"), QStringLiteral("abcd")));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("abcd"), QStringLiteral("abce")));
    // A strict prefix must fail; comparing just the shared length would accept it.
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("abcd"), QStringLiteral("abc")));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("xbcd"), QStringLiteral("abcd")));
}

TEST(PinLockout, GrowsFromTheFifthWrongEntryAndStopsAtFifteenMinutes)
{
    // The fifth failure gives 30 seconds and each further one doubles it: the ninth gives 30 * 16
    // = 480. The tenth would give 960 and is cut to 900. The entry for 40 checks that the cap
    // still holds where unchecked doubling would be far out of range.
    const std::pair<int, int> table[] = {{1, 0},   {4, 0},   {5, 30},  {6, 60},  {7, 120},
                                         {8, 240}, {9, 480}, {10, 900}, {11, 900}, {40, 900}};
    for (const auto &[failures, seconds] : table)
        EXPECT_EQ(pinLockoutFor(failures), Duration(std::chrono::seconds(seconds))) << failures;
}

TEST(PinLockout, RemainingIsNeverNegativeNorAboveTheLongest)
{
    // Arguments are the end of the lock-out and the present time, both in milliseconds. An end
    // already past gives zero, 31000 - 1000 gives 30 seconds, and an end five days ahead is cut to
    // 900 seconds.
    EXPECT_EQ(lockoutRemaining(1000, 5000), Duration::zero());
    EXPECT_EQ(lockoutRemaining(31000, 1000), Duration(30s));
    EXPECT_EQ(lockoutRemaining(1000 + 5LL * 24 * 3600 * 1000, 1000), Duration(900s));
}

TEST_F(SecurityServiceTest, WithoutAPinNothingIsAcceptedAndNothingWritten)
{
    EXPECT_FALSE(runTask(service->hasPin()));
    // Read without a task, unlike hasPin(). After hasPin() has finished, the answer is a definite
    // false rather than an empty optional.
    EXPECT_EQ(service->pinEnabled(), std::optional(false));
    EXPECT_FALSE(verify(QStringLiteral("1234")));
    EXPECT_EQ(vault.writes, 0);
}

TEST_F(SecurityServiceTest, FiveWrongEntriesLockEvenTheRightPinUntilTheLockOutEnds)
{
    runTask(service->setPin(QStringLiteral("1234")));
    EXPECT_EQ(service->pinEnabled(), std::optional(true));
    const QString stored = vault.values.value(SecurityService::kPinKey);
    EXPECT_EQ(stored.size(), 89);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(verify(QStringLiteral("0000")));
        // Below five failures the lock-out is zero, so the recorded end is simply the time of the
        // entry.
        EXPECT_EQ(attempts(), (PinAttempts{i, nowMillis()})) << i;
    }
    EXPECT_EQ(runTask(service->pinLockoutRemaining()), Duration::zero());
    EXPECT_FALSE(verify(QStringLiteral("0000")));
    EXPECT_EQ(runTask(service->pinLockoutRemaining()), Duration(30s));

    // The right PIN during the lock-out: refused, and the record kept.
    const QString record = vault.values.value(SecurityService::kAttemptsKey);
    // One second short of the end. The refused entry must leave the record byte for byte the same,
    // so trying during a lock-out neither adds a failure nor moves the end.
    clock.advance(29s);
    EXPECT_FALSE(verify(QStringLiteral("1234")));
    EXPECT_EQ(vault.values.value(SecurityService::kAttemptsKey), record);

    // Now exactly 30 seconds have passed: a lock-out whose end equals the present time is over.
    clock.advance(1s);
    EXPECT_TRUE(verify(QStringLiteral("1234")));
    EXPECT_FALSE(vault.values.contains(SecurityService::kAttemptsKey));
}

TEST_F(SecurityServiceTest, TheTenthWrongEntryLocksForFifteenMinutes)
{
    runTask(service->setPin(QStringLiteral("1234")));
    // Nine failures whose lock-out ended long ago, planted to spare the test the waits between
    // real entries. The next wrong one is the tenth and locks for 900000 ms.
    vault.values.insert(SecurityService::kAttemptsKey, QStringLiteral("{\"failures\":9,\"until\":0}"));
    EXPECT_FALSE(verify(QStringLiteral("9999")));
    EXPECT_EQ(attempts(), (PinAttempts{10, nowMillis() + 900000}));
}

TEST_F(SecurityServiceTest, ABrokenRecordIsTheLongestLockOutAndIsWrittenBackInGoodForm)
{
    // In turn: a negative count, a count given as text, a fractional count, an array where an
    // object belongs, and text that does not parse.
    const QString broken[] = {QStringLiteral("{\"failures\":-1,\"until\":0}"),
                              QStringLiteral("{\"failures\":\"3\",\"until\":0}"),
                              QStringLiteral("{\"failures\":2.5,\"until\":0}"), QStringLiteral("[1,2]"),
                              QStringLiteral("not json")};
    runTask(service->setPin(QStringLiteral("1234")));
    for (const QString &text : broken) {
        // Replaces the good record written in the previous round, so the clock need not move
        // between rounds. Even the right PIN is refused, and the new record says 10 because that
        // is the first count whose lock-out is 900 seconds.
        vault.values.insert(SecurityService::kAttemptsKey, text);
        EXPECT_FALSE(verify(QStringLiteral("1234"))) << text.toStdString();
        EXPECT_EQ(vault.values.value(SecurityService::kAttemptsKey),
                  QStringLiteral("{\"failures\":10,\"until\":%1}").arg(nowMillis() + 900000))
            << text.toStdString();
    }
    // It ends like any other lock-out.
    clock.advance(900s);
    EXPECT_TRUE(verify(QStringLiteral("1234")));
}

TEST_F(SecurityServiceTest, AClockSetBackCannotLockForLongerThanTheLongestLockOut)
{
    runTask(service->setPin(QStringLiteral("1234")));
    const std::int64_t days = 5LL * 24 * 3600 * 1000;
    // An end five days off is what a record looks like once the clock has been set back after it
    // was written.
    vault.values.insert(SecurityService::kAttemptsKey,
                        QStringLiteral("{\"failures\":12,\"until\":%1}").arg(nowMillis() + days));
    EXPECT_EQ(runTask(service->pinLockoutRemaining()), Duration(900s));
    clock.advance(900s);
    // The planted end is still almost five days away, and capping it afresh would give 900 seconds
    // again. Zero therefore depends on the earlier reading having kept the shortened end.
    EXPECT_EQ(runTask(service->pinLockoutRemaining()), Duration::zero());
    EXPECT_TRUE(verify(QStringLiteral("1234")));
}

TEST_F(SecurityServiceTest, TwoChecksAtOnceCountOneEntry)
{
    // Done before the hold, since a derivation started here would wait for a release that comes
    // much later.
    runTask(service->setPin(QStringLiteral("1234")));
    holdDerivation.emplace();
    // Starts as true so that the false expected at the end must have been written by the check.
    bool first = true, firstDone = false;
    // The references are passed as parameters because those are kept in the coroutine frame, while
    // captures would go with the temporary lambda. The locals they name must outlive the task,
    // hence the wait for firstDone.
    spawnDetached([](SecurityService &service, bool &answer, bool &done) -> QCoro::Task<> {
        answer = co_await service.verifyPin(QStringLiteral("0000"));
        done = true;
    }(*service, first, firstDone));
    ASSERT_FALSE(firstDone);
    // If this check derived as well, runTask would wait for a completion that is released on the
    // next line.
    EXPECT_FALSE(verify(QStringLiteral("0000"))); // at once, without a derivation
    holdDerivation->complete();
    ASSERT_TRUE(processEventsUntil([&] { return firstDone; }));
    EXPECT_FALSE(first);
    EXPECT_EQ(attempts().failures, 1);
}

TEST_F(SecurityServiceTest, TheSamePinIsStoredDifferentlyEachTimeAndAcceptedBoth)
{
    runTask(service->setPin(QStringLiteral("4321")));
    const QString once = vault.values.value(SecurityService::kPinKey);
    // Checked before the second setPin() because the vault keeps one PIN entry, which that call
    // replaces.
    EXPECT_TRUE(verify(QStringLiteral("4321")));
    runTask(service->setPin(QStringLiteral("4321")));
    const QString twice = vault.values.value(SecurityService::kPinKey);
    EXPECT_NE(once, twice);
    EXPECT_TRUE(verify(QStringLiteral("4321")));
}

TEST_F(SecurityServiceTest, ASlowPresenceReadDoesNotOverwriteANewerSetOrRemoval)
{
    Completion<> held;
    // hasPin() takes this hold with its read, so its value is "absent" from then on, and reads
    // made by setPin() pass freely.
    vault.holdNextRead = &held;
    std::optional<bool> answer;
    spawnDetached([](SecurityService &service, std::optional<bool> &answer) -> QCoro::Task<> {
        answer = co_await service.hasPin();
    }(*service, answer));
    runTask(service->setPin(QStringLiteral("1234"))); // finishes while the read waits
    held.complete();
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    // The held read still brings back "absent". Both the answer and the remembered state must
    // follow the newer setPin() instead.
    EXPECT_TRUE(*answer);
    EXPECT_EQ(service->pinEnabled(), std::optional(true));
}

TEST_F(SecurityServiceTest, AStoredPinOfTheWrongShapeAcceptsNothingAndCountsNothing)
{
    for (const QString &value : {QStringLiteral("nocolon"), QStringLiteral("a:b:c")}) {
        vault.values.insert(SecurityService::kPinKey, value);
        EXPECT_FALSE(verify(QStringLiteral("1234")));
        EXPECT_FALSE(vault.values.contains(SecurityService::kAttemptsKey));
        // Presence does not depend on the shape of the value, so a malformed entry is not mistaken
        // for having no PIN.
        EXPECT_TRUE(runTask(service->hasPin()));
    }
}

TEST_F(SecurityServiceTest, RemovingThePinTurnsBiometricsOffAndClearsTheRecord)
{
    runTask(service->setPin(QStringLiteral("1234")));
    runTask(service->setBiometricsEnabled(true));
    // Leaves a record of one failure, so that its absence after the removal means something.
    EXPECT_FALSE(verify(QStringLiteral("0000")));
    runTask(service->removePin());
    EXPECT_EQ(service->pinEnabled(), std::optional(false));
    EXPECT_FALSE(runTask(service->biometricsEnabled()));
    EXPECT_FALSE(vault.values.contains(SecurityService::kAttemptsKey));
    EXPECT_FALSE(vault.values.contains(SecurityService::kPinKey));
}

TEST_F(SecurityServiceTest, NotificationPrivacyIsOnWhileEitherSwitchIs)
{
    // The first field picks the switch (true for the secure screen, false for the hidden preview),
    // the second is its new value, the third the privacy expected afterwards.
    struct Step {
        bool secure;
        bool on;
        bool privacy;
    };
    // The third step turns the secure screen off while the preview is still hidden, so privacy
    // stays on; the fourth turns off the last switch and privacy with it.
    const Step steps[] = {{true, true, true}, {false, true, true}, {true, false, true}, {false, false, false}};
    for (const Step &step : steps) {
        runTask(step.secure ? service->setSecureScreen(step.on) : service->setIncognitoRecents(step.on));
        ASSERT_FALSE(privacy.isEmpty());
        EXPECT_EQ(privacy.last(), step.privacy);
    }
    // Each switch reaches its own hook once per change and leaves the other's alone.
    EXPECT_EQ(protection, (QList<bool>{true, false}));
    EXPECT_EQ(previews, (QList<bool>{true, false}));
}

TEST_F(SecurityServiceTest, SettingsReadAbsentAsTheirDefaults)
{
    // Text that is not a number reads like a missing entry and gives the default of 5.
    vault.values.insert(SecurityService::kTimeoutKey, QStringLiteral("soon"));
    const ProtectedSettings settings = runTask(service->loadProtectedSettings());
    EXPECT_FALSE(settings.hasPin);
    EXPECT_FALSE(settings.secureScreen);
    EXPECT_FALSE(settings.incognitoRecents);
    EXPECT_EQ(settings.timeoutMinutes, 5);
    // Zero is a real choice and must not fall back to the default.
    runTask(service->setLockTimeoutMinutes(0));
    EXPECT_EQ(runTask(service->lockTimeoutMinutes()), 0);
}

TEST_F(SecurityServiceTest, BiometricsWithoutAnEnrolledOneAnswerNoWithoutAPrompt)
{
    // Support and the ability to check stay on, so enrolment alone decides here.
    auth.enrolled = false;
    EXPECT_FALSE(runTask(service->authenticateWithBiometrics(QStringLiteral("r"))));
    EXPECT_EQ(auth.prompts, 0);
    auth.enrolled = true;
    EXPECT_TRUE(runTask(service->authenticateWithBiometrics(QStringLiteral("r"))));
    EXPECT_EQ(auth.prompts, 1);
    // This is the system's implementation rather than the fake; where these tests run it must
    // report no support.
    EXPECT_FALSE(runTask(createSystemLocalAuthentication()->isDeviceSupported()));
}

} // namespace
} // namespace velmina::testing
