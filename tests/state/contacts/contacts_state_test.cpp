// Contacts, blocked users, birthdays and their greetings against the test
// server.

#include "../session/app_state_test_support.h"

#include "l10n/tr.h"

#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/wait_guard.h"

#include <functional>

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");

class ContactsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        runTask(contacts().refreshContacts(true)); // as the session's start does
    }

    ContactsState &contacts() { return state->contacts(); }

    // Boris (a chat with Anna) and Emma (a contact without one) have their
    // birthdays today.
    std::vector<BirthdayPerson> borisAndEmmaBornToday()
    {
        EXPECT_EQ(runTask(contacts().addContact(kEmma)), std::nullopt);
        for (const QString &id : {kBoris, kEmma})
            control.post(QStringLiteral("/__test/account"), Json{{"userId", id.toStdString()}, {"birthdayToday", true}});
        runTask(contacts().loadBirthdays());
        return contacts().birthdays();
    }


    QStringList contactIds()
    {
        QStringList ids;
        for (const UserPtr &user : contacts().list())
            ids.push_back(user->id);
        return ids;
    }
};

TEST_F(ContactsTest, ReloadsShareOneRequestAndStayFreshFor30Seconds)
{
    EXPECT_EQ(contactIds(), (QStringList{kBoris, kDmitry}));
    const int before = requestsTo(QStringLiteral("/api/contacts"));
    bool first = false;
    bool second = false;
    spawnDetached(markDone(contacts().refreshContacts(true), first));
    spawnDetached(markDone(contacts().refreshContacts(true), second));
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/contacts")), before + 1);

    clock.advance(10s);
    runTask(contacts().refreshContacts());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/contacts")), before + 1);
    runTask(contacts().refreshContacts(true));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/contacts")), before + 2);
}

TEST_F(ContactsTest, UnchangedListKeepsItsRecordsAndNotifiesNobody)
{
    const UserPtr boris = contacts().contactById(kBoris);
    const int before = notifications;
    runTask(contacts().refreshContacts(true));
    EXPECT_EQ(contacts().contactById(kBoris), boris);
    EXPECT_EQ(notifications, before);
}

TEST_F(ContactsTest, FailedLoadsRetryFourTimesThenStop)
{
    // A refusal the client itself does not retry: one request per load.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/contacts"}, {"status", 400}, {"times", -1}});
    const int before = requestsTo(QStringLiteral("/api/contacts"));
    const auto loads = [&] { return requestsTo(QStringLiteral("/api/contacts")) - before; };
    runTask(contacts().refreshContacts(true));
    ASSERT_EQ(loads(), 1);
    int expected = 1;
    for (const Duration delay : {2s, 5s, 15s, 30s}) {
        ASSERT_TRUE(contacts().retryPending());
        clock.advance(delay - 1ms);
        EXPECT_EQ(loads(), expected);
        clock.advance(1ms);
        ++expected;
        // The answer taken in, too: a load still on its way when the clock
        // jumps ahead times out and is asked again.
        ASSERT_TRUE(processEventsUntil([&] {
            return loads() == expected && !contacts().loading() && (expected == 5 || contacts().retryPending());
        }));
    }
    EXPECT_EQ(contacts().retryAttempt(), 4);
    EXPECT_FALSE(contacts().retryPending()) << "no fifth retry";
    clock.advance(120s);
    EXPECT_EQ(loads(), 5);

    // A successful load starts the count over.
    control.post(QStringLiteral("/__test/reset"));
    runTask(contacts().refreshContacts(true));
    EXPECT_EQ(contacts().retryAttempt(), 0);
}

TEST_F(ContactsTest, TheContactNamesGoToTheVaultAndTheOldRecordGoes)
{
    vault.values.insert(QStringLiteral("contact_aliases_json"), QStringLiteral("{}"));
    runTask(contacts().applyContactNames());
    EXPECT_FALSE(vault.values.contains(QStringLiteral("contact_aliases_json")));
    const std::optional<Json> record = parseJson(vault.values.value(QStringLiteral("contact_aliases_v2_") + kAnna).toUtf8());
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["owner"], kAnna.toStdString());
    EXPECT_EQ((*record)["aliases"][kBoris.toStdString()], (Json{{"name", "Boris Petrov"}}));
    EXPECT_EQ((*record)["aliases"][kDmitry.toStdString()]["name"], "Дмитрий Орлов");

    // No contacts and no phone-book names: the record goes.
    ASSERT_EQ(runTask(contacts().removeContact(kBoris)), std::nullopt);
    ASSERT_EQ(runTask(contacts().removeContact(kDmitry)), std::nullopt);
    runTask(contacts().applyContactNames());
    EXPECT_FALSE(vault.values.contains(QStringLiteral("contact_aliases_v2_") + kAnna));
}

TEST_F(ContactsTest, AddAndRemoveContacts)
{
    EXPECT_EQ(runTask(contacts().addContact(kEmma)), std::nullopt);
    EXPECT_EQ(contactIds(), (QStringList{kBoris, kDmitry, kEmma}));
    EXPECT_EQ(runTask(contacts().removeContact(kBoris)), std::nullopt);
    EXPECT_EQ(contactIds(), (QStringList{kDmitry, kEmma}));
    EXPECT_EQ(runTask(contacts().addContact(QStringLiteral("nobody"))), QStringLiteral("Пользователь не найден"));
}

// A list the server gave before an add or a removal made here lands after
// it: it is asked for again, so neither the removed contact comes back nor
// the added one goes missing, and an add that joined the load ends with
// the contact listed.
TEST_F(ContactsTest, AListAskedBeforeAnAddOrARemovalIsAskedAgain)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<std::optional<QString>>()> change;
        QString route;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"add", [&] { return contacts().addContact(kEmma); }, QStringLiteral("/api/contacts/add"), {kBoris, kDmitry, kEmma}},
        {"remove", [&] { return contacts().removeContact(kBoris); }, QStringLiteral("/api/contacts/remove"), {kDmitry}},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        runTask(contacts().refreshContacts(true));
        ASSERT_EQ(contactIds(), (QStringList{kBoris, kDmitry}));
        const int before = requestsTo(QStringLiteral("/api/contacts"));
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", "GET /api/contacts"}, {"afterRoute", true}, {"hold", true}});
        bool loaded = false;
        spawnDetached(markDone(contacts().refreshContacts(true), loaded));
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("/api/contacts")) == before + 1; }));

        std::optional<std::optional<QString>> changed;
        spawnDetached([](QCoro::Task<std::optional<QString>> change,
                         std::optional<std::optional<QString>> &into) -> QCoro::Task<> {
            into = co_await std::move(change);
        }(one.change(), changed));
        // The server has taken the change before the held list goes (a
        // removal has ended here too; an add waits for the list).
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(one.route) == 1; }));
        control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/contacts"}});
        ASSERT_TRUE(processEventsUntil([&] { return loaded && changed && !contacts().loading(); }));
        EXPECT_EQ(*changed, std::nullopt);
        EXPECT_EQ(contactIds().join(u' '), one.expected.join(u' '));
    }
}

TEST_F(ContactsTest, BlockingAndUnblocking)
{
    EXPECT_EQ(runTask(contacts().toggleBlockUser(kEmma)), std::nullopt);
    ASSERT_TRUE(contacts().isBlocked(kEmma));
    EXPECT_TRUE(state->contacts().isBlocked(kEmma));
    EXPECT_EQ(contacts().blockedUsers().front()->username, QStringLiteral("Emma Clarke"));

    // A server that still reports the user blocked refuses the unblock.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/users/block"}, {"status", 200}, {"body", {{"blocked", true}}}});
    EXPECT_EQ(runTask(contacts().toggleBlockUser(kEmma)),
              l10n::tr("Не удалось разблокировать пользователя"));
    EXPECT_TRUE(contacts().isBlocked(kEmma));

    EXPECT_EQ(runTask(contacts().toggleBlockUser(kEmma)), std::nullopt);
    EXPECT_FALSE(contacts().isBlocked(kEmma));
}

TEST_F(ContactsTest, BlockAnswerAfterASwitchTouchesNothing)
{
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/users/block"}, {"stallMs", 300}});
    EXPECT_TRUE(endsStale(contacts().blockUser(kEmma), [&] { signIn(kBoris, tokensFor(kBoris)); }));
    EXPECT_TRUE(contacts().blockedUsers().empty());
}

// The switch ends the old account's requests; the removal then ends as
// stale, not as a failure to show, and touches Boris's list in no way.
TEST_F(ContactsTest, ARemovalCutByASwitchEndsStaleAndLeavesTheNextAccountsContacts)
{
    const QString removal = QStringLiteral("POST /api/contacts/remove");
    control.post(QStringLiteral("/__test/fault"), Json{{"route", removal.toStdString()}, {"afterRoute", true}, {"hold", true}});
    const bool stale = endsStale(contacts().removeContact(kDmitry), [&] {
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(removal) == 1; }));
        // Boris has Dmitry among his own contacts when Anna's answer comes.
        signIn(kBoris, tokensFor(kBoris));
        ASSERT_EQ(runTask(contacts().addContact(kDmitry)), std::nullopt);
        ASSERT_TRUE(contactIds().contains(kDmitry));
        control.post(QStringLiteral("/__test/release"), Json{{"route", removal.toStdString()}});
    });
    EXPECT_TRUE(stale);
    EXPECT_EQ(state->currentUserId(), kBoris);
    EXPECT_TRUE(contactIds().contains(kDmitry)) << "Anna's removal reached Boris's contacts";
}

TEST_F(ContactsTest, TodaysBirthdaysOfContacts)
{
    control.post(QStringLiteral("/__test/account"), Json{{"userId", kDmitry.toStdString()}, {"birthdayToday", true}});
    runTask(contacts().loadBirthdays());
    ASSERT_EQ(contacts().birthdays().size(), 1u);
    EXPECT_EQ(contacts().birthdays()[0].userId, kDmitry);
    EXPECT_EQ(contacts().birthdays()[0].name, QStringLiteral("Дмитрий Орлов"));
    EXPECT_TRUE(contacts().birthdays()[0].chatId.has_value());

    const BirthdayPerson person = ContactsState::birthdayFromMap(Json{{"_id", "u9"}, {"username", "  Ира "}, {"avatar", " "}});
    EXPECT_EQ(person.userId, QStringLiteral("u9"));
    EXPECT_EQ(person.name, QStringLiteral("Ира"));
    EXPECT_FALSE(person.avatar);
}

TEST_F(ContactsTest, EachBirthdayGreetingIsSentOnceIntoThePersonsChat)
{
    std::vector<BirthdayPerson> people = borisAndEmmaBornToday();
    ASSERT_EQ(people.size(), 2u);
    people.push_back(BirthdayPerson{QStringLiteral("ffffffffffffffffffffff09"), QStringLiteral("Никто")});

    EXPECT_EQ(runTask(contacts().sendBirthdayGreetings(people, QStringLiteral("   "))),
              (std::map<QString, QString>{{QStringLiteral("message"), l10n::tr("Введите текст поздравления")}}));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);

    const std::map<QString, QString> failed =
        runTask(contacts().sendBirthdayGreetings(people, QStringLiteral("  С днём рождения! ")));
    ASSERT_EQ(failed.size(), 1u) << "only the one who cannot get a chat";
    EXPECT_EQ(failed.begin()->first, QStringLiteral("ffffffffffffffffffffff09"));
    EXPECT_EQ(failed.begin()->second, QStringLiteral("Пользователь не найден"));

    const Json sent = control.get(QStringLiteral("/__test/requests?route=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("POST /api/messages"))))["requests"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["body"]["content"], "С днём рождения!");
    EXPECT_NE(sent[0]["body"]["chatId"], sent[1]["body"]["chatId"]);
    // Emma's chat was made for the greeting and then used.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats")), 2); // Emma's, and the refused one
    EXPECT_EQ(contacts().directChatId(kEmma), QString::fromStdString(sent[1]["body"]["chatId"].get<std::string>()));
}

// An account switch in the middle of the greetings: nothing more goes out
// from either account, and the round ends as stale.
TEST_F(ContactsTest, GreetingsCutByAnAccountSwitchSendNothingMore)
{
    std::vector<BirthdayPerson> people = borisAndEmmaBornToday();
    ASSERT_EQ(people.size(), 2u);
    people.push_back(BirthdayPerson{kDmitry, QStringLiteral("Дмитрий")});
    // Emma's chat is made, but its answer comes only after the switch.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/chats"}, {"afterRoute", true}, {"hold", true}});
    EXPECT_TRUE(endsStale(contacts().sendBirthdayGreetings(people, QStringLiteral("С днём рождения!")), [&] {
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats")) == 1; }));
        signIn(kDmitry, tokensFor(kDmitry));
        control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/chats"}});
    }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 1); // Boris's, before the switch
}

TEST_F(ContactsTest, AProfileIdGoesIntoThePathAsOneSegment)
{
    const auto profilePaths = [&] {
        std::vector<std::string> paths;
        const Json log = control.get(QStringLiteral("/__test/requests"));
        for (const Json &request : log["requests"])
            if (request["path"].get<std::string>().rfind("/api/users/profile/", 0) == 0)
                paths.push_back(request["path"].get<std::string>());
        return paths;
    };
    const Json answer = runTask(contacts().loadUserProfile(QStringLiteral(" a/../b c ")));
    EXPECT_TRUE(answer["error"].is_string()) << "this server has no profiles";
    EXPECT_FALSE(answer.contains("user"));
    EXPECT_EQ(profilePaths(), std::vector<std::string>{"/api/users/profile/a%2F..%2Fb%20c"});
}

} // namespace
} // namespace velmina
