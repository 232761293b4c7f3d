// The imported phone book: when runs start, what a run keeps in the vault,
// and that a run overtaken by an account switch writes nothing.

#include "../session/app_state_test_support.h"

#include "services/contact_book_sync.h"
#include "storage/token_storage.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Runs the phone-book sync against the test server: control posts shape the server's answers, the
// request log shows what was asked, and the vault shows what a run left behind. A run asks for the
// capabilities first and for the book only if they allow it. Some tests call runSync() directly;
// those about timing schedule a run and move the test clock, then process real events until the
// request has reached the server.
const QString kBookCapabilities = QStringLiteral("GET /api/auth/phone/capabilities");
const QString kBookRoute = QStringLiteral("GET /api/contacts/book");
const QString kBookDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

class ContactBookSyncTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Signing in does not stand in for the session's start here: the tests call
        // onAccountChanged() or runSync() themselves.
        signIn(kAnna, tokensFor(kAnna));
    }

    ContactBookSync &book() { return state->contactBook(); }

    void serverBook(const Json &items, bool enabled = true)
    {
        control.post(QStringLiteral("/__test/contacts/book"),
                     Json{{"userId", kAnna.toStdString()}, {"enabled", enabled}, {"items", items}});
    }

    static Json items(int count)
    {
        Json list = Json::array();
        // All rows carry the same user id and differ only in name, so the entry counts checked
        // below hold only while rows of one user are not folded together.
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"userId", kBookDmitry.toStdString()}, {"name", "Дима " + std::to_string(i)}});
        return list;
    }

    std::optional<QString> vaultValue(const QString &key)
    {
        // Opens its own storage over the fixture's tokens, so the answer comes from the vault and
        // not from what the sync holds in memory.
        TokenStorage storage(tokens);
        return runTask(storage.readValue(key));
    }

    void event() { AppStateTestAccess::socketEvent(*state, QStringLiteral("contact_book_changed"), Json::object()); }

    // Moves the clock in small steps so that timers due on the way fire.
    void advance(Duration by)
    {
        for (Duration left = by; left > Duration::zero(); left -= 50ms) {
            // The last step is cut to what is left, so the total is exact: 120 ms goes as 50, 50
            // and 20. Events are processed after each step, so work started by a timer runs before
            // the clock moves on.
            clock.advance(std::min<Duration>(left, 50ms));
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(ContactBookSyncTest, FirstRunWaitsEightSecondsAndAnEventShortensIt)
{
    book().onAccountChanged(); // as the signed-in session's start does
    ASSERT_TRUE(book().syncScheduled());
    advance(7900ms);
    EXPECT_EQ(requestsTo(kBookCapabilities), 0);

    // An event within the 8 s replaces the wait with 1 s.
    book().onAccountChanged();
    // The first wait had only 100 ms left; no run may come of it in these 2 s, so the second call
    // must have started the wait afresh.
    advance(2s);
    event();
    advance(900ms);
    EXPECT_EQ(requestsTo(kBookCapabilities), 0);
    // The event came 2 s into the wait, which makes the run due at 3 s: nothing at 2.9 s, the
    // request by 3.1 s, long before the 8 s mark.
    advance(200ms);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kBookRoute) == 1; }));
    EXPECT_EQ(requestsTo(kBookCapabilities), 1);
}

TEST_F(ContactBookSyncTest, ThreeEventsInARowMakeOneRunASecondAfterTheLast)
{
    book().onAccountChanged();
    event();
    advance(300ms);
    event();
    advance(300ms);
    event();
    // The events fall at 0, 300 and 600 ms, so the run is due at 1600. At 1500 there is none yet,
    // though a second counted from the first event would have ended at 1000.
    advance(900ms);
    EXPECT_EQ(requestsTo(kBookCapabilities), 0);
    advance(200ms);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kBookRoute) == 1; }));
    advance(10s); // the account's own 8-second run was replaced, not added
    EXPECT_EQ(requestsTo(kBookCapabilities), 1);
    EXPECT_EQ(requestsTo(kBookRoute), 1);
}

TEST_F(ContactBookSyncTest, RunKeepsTheBookInTheVaultAndItsNamesReachTheContacts)
{
    serverBook(Json::array({Json{{"userId", kBookDmitry.toStdString()}, {"name", "Дима с работы"}, {"numericId", nullptr}}}));
    runTask(book().runSync());
    ASSERT_EQ(book().entries().size(), 1u);
    EXPECT_EQ(book().matchesById().value(kBookDmitry), QStringLiteral("Дима с работы"));
    EXPECT_TRUE(book().isEnabled());
    const std::optional<QString> copy = vaultValue(ContactBookSync::labelsKey(kAnna));
    ASSERT_TRUE(copy);
    // Text that cannot be parsed becomes a null value, so the next check fails cleanly instead of
    // reading an empty optional.
    const Json stored = parseJson(std::string_view(copy->toStdString())).value_or(Json());
    ASSERT_TRUE(stored.is_array());
    // Null fields stay out of the copy.
    EXPECT_FALSE(stored[0].contains("numericId"));
    EXPECT_EQ(stored[0]["name"], "Дима с работы");
    // Nothing is called between the run and this check: the run itself has to pass its names on to
    // the aliases.
    EXPECT_EQ(state->contactAliases().value(kBookDmitry), QStringLiteral("Дима с работы"));
}

TEST_F(ContactBookSyncTest, CapabilitiesOffEmptyTheEntriesButKeepTheCopy)
{
    serverBook(items(2));
    runTask(book().runSync());
    ASSERT_EQ(book().entries().size(), 2u);
    control.post(QStringLiteral("/__test/phone/capabilities"), Json{{"enabled", false}});
    // Taken after the first run, which did fetch the book; an unchanged count then shows that the
    // second run stopped at the capabilities.
    const int booksBefore = requestsTo(kBookRoute);
    runTask(book().runSync());
    EXPECT_TRUE(book().entries().empty());
    EXPECT_TRUE(book().matchesById().isEmpty());
    EXPECT_EQ(requestsTo(kBookRoute), booksBefore);
    // Only the entries in memory are dropped; the vault still holds the copy from the first run.
    EXPECT_TRUE(vaultValue(ContactBookSync::labelsKey(kAnna)));
}

TEST_F(ContactBookSyncTest, CopiesFromTwoHundredEntriesAreCodedOnAWorker)
{
    struct Case {
        int entries;
        int workerEncodes;
    };
    // The threshold is inclusive: 199 entries are encoded without the worker, 200 with it.
    for (const Case &c : {Case{199, 0}, Case{200, 1}}) {
        SCOPED_TRACE(c.entries);
        serverBook(items(c.entries));
        // The counter runs on over both cases, so only its growth within one case is compared.
        const int before = book().workerEncodes();
        runTask(book().runSync());
        EXPECT_EQ(book().entries().size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(book().workerEncodes() - before, c.workerEncodes);
        const std::optional<QString> copy = vaultValue(ContactBookSync::labelsKey(kAnna));
        ASSERT_TRUE(copy);
        // The copy must be complete on either path, whichever thread encoded it.
        EXPECT_EQ(parseJson(std::string_view(copy->toStdString())).value_or(Json()).size(),
                  static_cast<std::size_t>(c.entries));
    }
    // An empty book deletes the copy.
    serverBook(Json::array());
    runTask(book().runSync());
    // The key itself must be gone; an empty list left under it would still be a value and fail
    // here.
    EXPECT_FALSE(vaultValue(ContactBookSync::labelsKey(kAnna)));
}

TEST_F(ContactBookSyncTest, AccountSwitchDuringARunWritesNothing)
{
    serverBook(items(3));
    // The server handles the request but holds back its answer until the release, so the account
    // switch falls while the run is waiting for the book.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kBookRoute)}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    // Started detached because runTask would wait for the end of a run that cannot finish before
    // the release further down.
    spawnDetached(markDone(book().runSync(), done));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kBookRoute) == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(vaultValue(ContactBookSync::labelsKey(kAnna)));
    EXPECT_TRUE(book().entries().empty());
    // Being overtaken is not a failure to show: the run ends, but leaves neither kAnna's names nor
    // an error to the next account.
    EXPECT_FALSE(book().lastError());
}

TEST_F(ContactBookSyncTest, DisablingWithoutAConsentDocumentSendsAnEmptyVersionAndDeletesTheBook)
{
    serverBook(items(2));
    control.post(QStringLiteral("/__test/phone/capabilities"), Json{{"enabled", true}});
    runTask(book().runSync());
    ASSERT_EQ(book().entries().size(), 2u);
    // Makes sure of the precondition: with no document loaded there is no version to send, which
    // is why the request carries an empty one.
    ASSERT_FALSE(book().consentDocument());
    runTask(book().disableAndDelete());
    const std::vector<Json> sent = bodiesOf(QStringLiteral("DELETE /api/contacts/book"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["version"], "");
    EXPECT_EQ(sent[0]["affirmative"], true);
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(QString::fromStdString(sent[0]["requestId"].get<std::string>()).size(), 36);
    EXPECT_TRUE(book().entries().empty());
    EXPECT_FALSE(book().isEnabled());
    EXPECT_FALSE(vaultValue(ContactBookSync::labelsKey(kAnna)));
}

TEST_F(ContactBookSyncTest, FailedRunKeepsTheEntriesAndSaysSo)
{
    serverBook(items(2));
    runTask(book().runSync());
    // Only the book route fails; the capabilities still answer, so this is a failed run and not a
    // feature turned off, which would have emptied the entries.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kBookRoute)}, {"status", 403}});
    runTask(book().runSync());
    EXPECT_EQ(book().entries().size(), 2u); // from the copy
    EXPECT_EQ(book().lastError(), std::optional(QStringLiteral("Не удалось обновить телефонную книгу. Попробуйте позже.")));
}

TEST_F(ContactBookSyncTest, LeavingTheForegroundCancelsAndReturningRunsOnlyWhenEnabled)
{
    book().onAccountChanged();
    book().setForeground(false);
    EXPECT_FALSE(book().syncScheduled());
    // Capabilities not yet known: no run on return.
    book().setForeground(true);
    EXPECT_FALSE(book().syncScheduled());
    // A direct run needs no schedule, and it is what makes the enabled state known for the next
    // return.
    runTask(book().runSync()); // the capabilities say "enabled"
    book().setForeground(false);
    book().setForeground(true);
    EXPECT_TRUE(book().syncScheduled());
    // Counted after the direct run, which has already asked for the book once.
    const int before = requestsTo(kBookRoute);
    // 1.1 s is enough, so a return to the foreground does not wait the 8 s of an account's first
    // run.
    advance(1100ms);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kBookRoute) == before + 1; }));
}

} // namespace
} // namespace velmina
