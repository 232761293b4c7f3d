/*
 * Keeps the account's contacts, blocked users and today's birthdays in memory and carries changes
 * to them to the server and back. Loading the contacts is one shared run that later callers join;
 * a counter of local changes makes that run ask again when its answer may predate one. When the
 * list differs, chats, saved aliases and listeners follow in that order. The request methods take
 * a guard before they first wait and wait through it, so work begun for one account does not go on
 * into another. Methods returning optional text give nothing on success and otherwise the text to
 * show.
 */
#include "state/contacts/contacts_state.h"

#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"

#include "l10n/tr.h"
#include "api/velmina_api.h"
#include "storage/token_storage.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <algorithm>

namespace velmina {

namespace {

using namespace std::chrono_literals;

// Indexed by the number of retries already scheduled: the first failure waits 2 s, the fourth 30
// s. Raising kMaxRetries without adding entries would leave zero delays at the end.
constexpr Duration kContactsRetryDelays[ContactsState::kMaxRetries] = {2s, 5s, 15s, 30s};

const QString kAliasesKeyPrefix = QStringLiteral("contact_aliases_v2_");
// The record's earlier form; removed at every save.
const QString kLegacyAliasesKey = QStringLiteral("contact_aliases_json");

QString contactsRetryText()
{
    return l10n::tr("Не удалось выполнить действие. Повторите попытку.");
}

// Only an HttpClientError has details worth describing; any other exception becomes the general
// text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientError &error) {
        return describeRequestError(error.error(), contactsRetryText());
    } catch (...) {
    }
    return describeRequestError(nullptr, contactsRetryText());
}

// The body of a refused or failed request, as far as one reached us.
const Json *bodyOf(const HttpResult &result)
{
    // May be null when the request failed without a body, so callers test the pointer before
    // reading.
    return result.isResponse() ? &result.response().body : result.error().body();
}

} // namespace

// ---- contacts

void ContactsState::setContacts(std::vector<UserPtr> contacts)
{
    // The list and its index by id are rebuilt together; changing m_contacts directly would leave
    // lookups on old records. The index reads each user's id, so the list must hold no null
    // entries.
    m_contacts = std::move(contacts);
    m_contactsById.clear();
    for (const UserPtr &user : m_contacts)
        m_contactsById.insert(user->id, user); // a later duplicate wins
}

void ContactsState::replaceContact(std::size_t index, UserPtr user)
{
    if (index >= m_contacts.size() || !user)
        return;
    // The index is filled first, because the move on the next line leaves the pointer empty.
    m_contactsById.insert(user->id, user);
    m_contacts[index] = std::move(user);
}

// Forgets everything held for the account. Emptying the slot of the running load means the next
// refresh starts its own run, and dropping the load time means nothing counts as fresh.
void ContactsState::clear()
{
    setContacts({});
    m_refreshFuture.reset();
    m_refreshGeneration.reset();
    m_loadedGeneration.reset();
    m_loadedAt.reset();
    resetRetries();
    m_blockedUsers.clear();
    m_birthdays.clear();
}

// Dropping the timer cancels a waiting retry, and the next failure starts again from the shortest
// delay.
void ContactsState::resetRetries()
{
    m_retryTimer.reset();
    m_retryAttempt = 0;
}

// At most one load per session runs from here. A forced call joins it as well: force only skips
// the freshness test, and a change made during the run is covered by the repeat in loadContacts.
QCoro::Task<> ContactsState::refreshContacts(bool force)
{
    const qint64 generation = state().sessionGeneration();
    const WaitGuard noted = guard();
    if (m_refreshFuture && m_refreshGeneration == generation) {
        // Held as a local copy, because the slot may be emptied or refilled while this call waits.
        const SharedTask<bool> running = *m_refreshFuture;
        QCoro::Task<bool> joined = running.result();
        co_await noted.waitFor(std::move(joined));
        co_return;
    }
    // Fresh means loaded in this same session less than kFreshFor ago by the monotonic clock,
    // which setting the system time does not move.
    if (!force && m_loadedGeneration == generation && m_loadedAt && clock().monotonic() - *m_loadedAt < kFreshFor)
        co_return;
    const SharedTask<bool> run(loadContacts(generation));
    m_refreshFuture = run;
    m_refreshGeneration = generation;
    QCoro::Task<bool> waiting = run.result();
    // A stale run leaves its slot: the account's clearing (switch, sign-out)
    // empties it, and a newer generation never joins it.
    co_await noted.waitFor(std::move(waiting));
    // While this call waited, the slot may have been cleared and given to another run; only the
    // call that finds its own run there may empty it.
    if (m_refreshFuture && m_refreshFuture->sameRun(run)) {
        m_refreshFuture.reset();
        m_refreshGeneration.reset();
    }
}

// Resolves to whether a list was received and applied. A refused or malformed answer leaves the
// present contacts in place and schedules a retry.
QCoro::Task<bool> ContactsState::loadContacts(qint64 generation)
{
    const WaitGuard noted = guard();
    // A list asked before a change made here would bring back what the
    // change undid (a removed contact) or lack what it did (an added one),
    // and a caller that joined this load waits for the list after it: such
    // a list is asked for again, not applied.
    ResultMap answer;
    quint64 asked = 0;
    do {
        // Example: the counter is 4 when the request leaves and addContact makes it 5 before the
        // answer arrives; the two differ, so the list is asked for again with 5 noted.
        asked = m_ownChanges;
        QCoro::Task<ResultMap> call = api().getContacts();
        answer = co_await noted.waitFor(std::move(call));
    } while (asked != m_ownChanges);
    const Json *list = readArray(answer.json(), {"contacts"});
    if (!answer.success() || !list) {
        scheduleRetry();
        co_return false;
    }
    // One good load gives the next failure the full set of retries again.
    m_retryAttempt = 0;
    std::vector<UserPtr> next;
    QSet<QString> changed;
    QSet<QString> seen;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        UserPtr user = User::fromJson(entry);
        if (!user)
            continue;
        seen.insert(user->id);
        // An unchanged user keeps its record, so screens see no change.
        const UserPtr previous = m_contactsById.value(user->id);
        // Records are compared by their JSON text, as two separately parsed users are never the
        // same pointer. The old pointer is kept on a match, which the list comparison further down
        // relies on.
        if (previous && dumpJson(previous->toJson()) == dumpJson(user->toJson())) {
            next.push_back(previous);
        } else {
            changed.insert(user->id);
            next.push_back(std::move(user));
        }
    }
    // Contacts missing from the new list count as changed too, so the chats stop showing details
    // taken from them.
    for (auto it = m_contactsById.constBegin(); it != m_contactsById.constEnd(); ++it)
        if (!seen.contains(it.key()))
            changed.insert(it.key());
    // Set even when nothing differs: the list was confirmed just now, and the freshness test may
    // count from here.
    m_loadedGeneration = generation;
    m_loadedAt = clock().monotonic();
    // Compares pointers in order. Because unchanged users kept theirs, equality means the same
    // people, the same data and the same order, and neither listeners nor the saved aliases are
    // bothered.
    if (next != m_contacts) {
        setContacts(std::move(next));
        contactsChanged(changed);
    }
    co_return true;
}

// The chats take over the new names first, so listeners told at the end already read the updated
// ones. The alias save runs on its own and holds nobody up.
void ContactsState::contactsChanged(const QSet<QString> &changedIds)
{
    state().chats().applyContactInfo(changedIds);
    spawnDetached(applyContactNames());
    state().notifyListeners();
}

void ContactsState::scheduleRetry()
{
    // One waiting timer is enough however many loads fail meanwhile, and after kMaxRetries in a
    // row no more are scheduled until a load succeeds or the retries are reset.
    if (m_retryTimer || m_retryAttempt >= kMaxRetries)
        return;
    const Duration delay = kContactsRetryDelays[m_retryAttempt];
    ++m_retryAttempt;
    // Taken with the failed load: no retry runs for an account left
    // meanwhile. The timer goes with this area, so it never fires after it.
    const WaitGuard noted = guard();
    m_retryTimer = clock().singleShot(delay, [this, noted] {
        m_retryTimer.reset();
        if (noted.holds())
            spawnDetached(refreshContacts(true));
    });
}

// The user id is taken by value, since the coroutine goes on after the caller's argument may be
// gone.
QCoro::Task<std::optional<QString>> ContactsState::addContact(QString userId)
{
    const WaitGuard noted = guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<ResultMap> call = api().addContact(userId);
        const ResultMap answer = co_await noted.waitFor(std::move(call));
        if (!answer.success())
            co_return readOptionalText(answer.json(), {"error"}).value_or(QStringLiteral("Failed to add contact"));
        // Must be raised before the refresh. That refresh may join a load asked for before the
        // contact was added, and the counter is what makes that load ask again.
        ++m_ownChanges;
        QCoro::Task<> reload = refreshContacts(true);
        co_await noted.waitFor(std::move(reload));
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        // Passed on and not turned into text: the account has changed, and an error message would
        // appear in the wrong one.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failureText(failure);
}

QCoro::Task<std::optional<QString>> ContactsState::removeContact(QString userId)
{
    const WaitGuard noted = guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<ResultMap> call = api().removeContact(userId);
        const ResultMap answer = co_await noted.waitFor(std::move(call));
        if (!answer.success())
            co_return readOptionalText(answer.json(), {"error"}).value_or(l10n::tr("Ошибка удаления контакта"));
        // A load already under way may still carry the removed contact; the raised counter keeps
        // its answer from being applied.
        ++m_ownChanges;
        // Edited as a copy and put back through setContacts, so the index by id loses the user as
        // well.
        std::vector<UserPtr> rest = m_contacts;
        std::erase_if(rest, [&](const UserPtr &user) { return user->id == userId; });
        setContacts(std::move(rest));
        state().notifyListeners();
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failureText(failure);
}

// Sends JSON for a change of name and a multipart form when there is a picture. On status 200 the
// local entry is updated at once, and a full reload follows without being waited for.
QCoro::Task<std::optional<QString>> ContactsState::editContact(QString userId, std::optional<QByteArray> avatarBytes,
                                                               QString avatarFilename,
                                                               std::optional<QString> customName)
{
    const WaitGuard noted = guard();
    std::exception_ptr failure;
    try {
        std::optional<HttpResult> sent;
        if (!avatarBytes) {
            Json body{{"userId", toStd(userId)}};
            // An absent name is sent as an explicit null, which stays distinct from an empty
            // string.
            body["name"] = customName ? Json(toStd(*customName)) : Json(nullptr);
            QCoro::Task<HttpResult> call = api().postJson(QStringLiteral("/contacts/edit"), std::move(body));
            sent.emplace(co_await noted.waitFor(std::move(call)));
        } else {
            auto form = std::make_shared<MultipartForm>();
            form->parts.append({QByteArrayLiteral("userId"), {}, {}, userId.toUtf8()});
            const QString name = avatarFilename.isEmpty() ? QStringLiteral("contact.jpg") : avatarFilename;
            form->parts.append({QByteArrayLiteral("avatar"), name.toUtf8(), QByteArrayLiteral("application/octet-stream"),
                                *avatarBytes});
            ApiRequest request;
            request.method = "POST";
            request.path = QStringLiteral("/contacts/edit");
            request.multipart = std::move(form);
            request.sendTimeout = VelminaApi::kLongSendTimeout;
            QCoro::Task<HttpResult> call = api().fetch(std::move(request));
            sent.emplace(co_await noted.waitFor(std::move(call)));
        }
        const HttpResult &result = *sent;
        if (result.isResponse() && result.response().status == 200) {
            const Json &body = result.response().body;
            // The changed user may come under "contact" or "user", or be the body itself. If no
            // avatar can be read, the text stays empty and the local entry keeps the picture it
            // has.
            const Json *entry = body.is_object() ? field(body, {"contact", "user"}) : nullptr;
            if (!entry)
                entry = &body;
            const QString avatar =
                entry->is_object() ? readOptionalText(*entry, {"avatar", "customAvatar"}).value_or(QString()) : QString();
            // Raised before the reload below, so a load asked for before this edit cannot put the
            // old name or picture back.
            ++m_ownChanges;
            updateContactEntry(userId, avatar, customName);
            spawnDetached(refreshContacts(true));
            co_return std::nullopt;
        }
        // Two kinds of failure: with no answer at all the connection problem is described; with a
        // refusal the server's own error text is preferred, if its body has one.
        if (!result.isResponse() && !result.error().response)
            co_return describeRequestError(result.error(), contactsRetryText());
        const Json *body = bodyOf(result);
        co_return (body && body->is_object() ? readOptionalText(*body, {"error"}) : std::nullopt)
            .value_or(l10n::tr("Ошибка"));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failureText(failure);
}

// A user who is not among the contacts is left alone. The entry is replaced by a changed copy, as
// others may still hold the old record.
void ContactsState::updateContactEntry(const QString &userId, const QString &avatar,
                                       const std::optional<QString> &customName)
{
    const auto at = std::find_if(m_contacts.begin(), m_contacts.end(),
                                 [&](const UserPtr &user) { return user->id == userId; });
    if (at == m_contacts.end())
        return;
    const UserPtr &old = *at;
    std::vector<UserPtr> next = m_contacts;
    // A custom name also becomes the shown name, unless it is empty. With "Anna" both fields
    // become "Anna"; with an empty text customName is emptied and username stays; with none given
    // both stay.
    next[static_cast<std::size_t>(at - m_contacts.begin())] = old->copyWith(
        {.avatar = avatar.isEmpty() ? old->avatar : std::optional(avatar),
         .customName = customName ? customName : old->customName,
         .username = customName && !customName->isEmpty() ? *customName : old->username});
    setContacts(std::move(next));
    contactsChanged({userId});
}

// Builds the whole id-to-name-and-avatar record from the aliases and the contacts, then queues it
// for saving. Aliases go in first and contacts are laid over them. Without a signed-in user there
// is nothing to save under.
QCoro::Task<> ContactsState::applyContactNames()
{
    // The record is of the account signed in now; it is written only while
    // that account's session lasts.
    const WaitGuard noted = guard();
    if (noted.userId().isEmpty())
        co_return;
    Json record = Json::object();
    const QHash<QString, QString> &aliases = state().contactAliases();
    for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it)
        if (!it.key().isEmpty() && !it.value().isEmpty())
            record[toStd(it.key())] = Json{{"name", toStd(it.value())}};
    for (const UserPtr &contact : m_contacts) {
        if (contact->id.isEmpty())
            continue;
        const std::string id = toStd(contact->id);
        Json entry = record.contains(id) ? record[id] : Json::object();
        bool put = false;
        const QString name = contact->username.trimmed();
        const bool hasCustomName = contact->customName && !contact->customName->isEmpty();
        // A contact's plain name does not displace an alias; a custom name does. Example: alias
        // "Mum", username "Anna" and no custom name keeps "Mum", while a custom name puts the
        // contact's username there.
        if (!name.isEmpty() && (hasCustomName || !record.contains(id))) {
            entry["name"] = toStd(name);
            put = true;
        }
        const QString avatar = contact->avatar.value_or(QString()).trimmed();
        // Added whether or not the name was taken, so an entry made from an alias still gets the
        // contact's picture.
        if (!avatar.isEmpty()) {
            entry["avatar"] = toStd(avatar);
            put = true;
        }
        if (put)
            record[id] = std::move(entry);
    }
    // The new save is given the one before it to wait for and then becomes the end of the chain.
    // Two saves close together are therefore written in order, and the later record is the one
    // that stays.
    const SharedTask<bool> save(saveContactAliases(m_aliasesSaveChain, noted, std::move(record)));
    m_aliasesSaveChain = save;
    QCoro::Task<bool> saving = save.result();
    co_await noted.waitFor(std::move(saving));
}

QCoro::Task<bool> ContactsState::saveContactAliases(std::optional<SharedTask<bool>> previous, WaitGuard noted,
                                                    Json record)
{
    // A save of the chain ends in false, never in a failure: the next one
    // waits for it only to keep the order, and a failed or stale save is
    // dropped (the next one writes the whole record).
    try {
        if (previous) {
            QCoro::Task<bool> before = previous->result();
            co_await noted.waitFor(std::move(before));
        }
        const QString owner = noted.userId();
        TokenStorage storage = state().tokenStorage();
        const QString key = kAliasesKeyPrefix + owner;
        // With no aliases left the key is deleted, so names from an earlier save do not linger.
        if (record.empty()) {
            QCoro::Task<> removing = storage.deleteValue(key);
            co_await noted.waitFor(std::move(removing));
        } else {
            const Json value{{"owner", toStd(owner)}, {"aliases", std::move(record)}};
            QCoro::Task<> writing = storage.writeValue(key, QString::fromStdString(dumpJson(value)));
            co_await noted.waitFor(std::move(writing));
        }
        // Comes after the new record is stored: if that write fails, the exception skips this line
        // and the earlier form is still there.
        QCoro::Task<> legacy = storage.deleteValue(kLegacyAliasesKey);
        co_await noted.waitFor(std::move(legacy));
        co_return true;
    } catch (...) {
        // Failed or late: not saved, which the caller tells as it will.
        co_return false;
    }
}

// ---- blocked users

bool ContactsState::isBlocked(const QString &userId) const
{
    // The user is never blocked by themselves, whatever the list holds.
    if (userId.isEmpty() || userId == state().currentUserId())
        return false;
    return std::any_of(m_blockedUsers.begin(), m_blockedUsers.end(),
                       [&](const UserPtr &user) { return user && user->id == userId; });
}

// Without throwOnError a failure is silent and the list held so far stays. With it the caller gets
// the exception, also when nobody is signed in.
QCoro::Task<> ContactsState::loadBlockedUsers(bool throwOnError)
{
    if (!state().sessionToken()) {
        if (throwOnError)
            throw StateError(l10n::tr("Требуется вход в аккаунт"));
        co_return;
    }
    const WaitGuard noted = guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<ResultMap> call = api().getBlockedUsers();
        const ResultMap answer = co_await noted.waitFor(std::move(call));
        const Json *list = readArray(answer.json(), {"blocked"});
        if (!answer.success() || !list)
            throw StateError(l10n::tr("Не удалось загрузить чёрный список"));
        // Cleared only once a usable list has arrived, so a failed load does not make blocked
        // users look unblocked.
        m_blockedUsers.clear();
        for (const Json &entry : *list)
            if (UserPtr user = entry.is_object() ? User::fromJson(entry) : nullptr)
                m_blockedUsers.push_back(std::move(user));
        state().notifyListeners();
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && throwOnError)
        std::rethrow_exception(failure);
}

// Failures of the request itself are not caught here; toggleBlockUser turns them into text, and a
// direct caller has to handle them.
QCoro::Task<std::optional<QString>> ContactsState::blockUser(QString userId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().blockUser(userId);
    const ResultMap answer = co_await noted.waitFor(std::move(call));
    // Success alone is not enough: the answer must also say that the user is now blocked.
    if (!answer.success() || !readFlag(answer.json(), {"blocked"}))
        co_return readOptionalText(answer.json(), {"error"}).value_or(l10n::tr("Не удалось заблокировать пользователя"));
    if (!std::any_of(m_blockedUsers.begin(), m_blockedUsers.end(),
                     [&](const UserPtr &user) { return user && user->id == userId; })) {
        UserPtr record = contactById(userId);
        for (const ChatPtr &chat : state().chats().chats()) {
            if (record)
                break;
            for (const UserPtr &participant : chat->participants)
                if (participant && participant->id == userId) {
                    record = participant;
                    break;
                }
        }
        m_blockedUsers.push_back(record ? record : User::make({.id = userId, .username = l10n::tr("Пользователь")}));
        state().notifyListeners();
    }
    // Called without throwOnError: the block already took effect, so a failed reload is not
    // reported as a failed block, and the entry added above stays.
    QCoro::Task<> reload = loadBlockedUsers();
    co_await noted.waitFor(std::move(reload));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ContactsState::unblockUser(QString userId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().unblockUser(userId);
    const ResultMap answer = co_await noted.waitFor(std::move(call));
    // The mirror of blockUser: the flag must be off. An answer that still says "blocked" counts as
    // a failure and the list is left unchanged.
    if (answer.success() && !readFlag(answer.json(), {"blocked"})) {
        std::erase_if(m_blockedUsers, [&](const UserPtr &user) { return user && user->id == userId; });
        state().notifyListeners();
        co_return std::nullopt;
    }
    co_return readOptionalText(answer.json(), {"error"}).value_or(l10n::tr("Не удалось разблокировать пользователя"));
}

// The direction comes from the list held here, read once before any waiting. Exceptions of either
// call become text, except a change of account, which is passed on.
QCoro::Task<std::optional<QString>> ContactsState::toggleBlockUser(QString userId)
{
    const WaitGuard noted = guard();
    const bool blocked = std::any_of(m_blockedUsers.begin(), m_blockedUsers.end(),
                                     [&](const UserPtr &user) { return user && user->id == userId; });
    std::optional<QString> outcome;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> inner = blocked ? unblockUser(userId) : blockUser(userId);
        outcome = co_await noted.waitFor(std::move(inner));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        outcome = failureText(failure);
    // Told after a failure too, so a view that already showed the switch can return to the real
    // state.
    state().notifyListeners();
    co_return outcome;
}

// ---- birthdays

BirthdayPerson ContactsState::birthdayFromMap(const Json &map)
{
    // Text of blanks alone counts as absent, so a chat id made of spaces is not taken for a real
    // one when greetings are sent.
    const auto trimmedOrNone = [&](const char *key) -> std::optional<QString> {
        const std::optional<QString> text = readOptionalText(map, {key});
        return text && !text->trimmed().isEmpty() ? std::optional(text->trimmed()) : std::nullopt;
    };
    return BirthdayPerson{readText(map, {"userId", "_id"}), readText(map, {"name", "username"}).trimmed(),
                          trimmedOrNone("avatar"), trimmedOrNone("chatId")};
}

QCoro::Task<> ContactsState::loadBirthdays()
{
    const WaitGuard noted = guard();
    // The clock gives microseconds and Qt takes milliseconds: 1,500,999 becomes 1,500, the rest
    // being cut off.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock().nowMicros() / 1000);
    QCoro::Task<ResultMap> call = api().getTodayBirthdays(now);
    const ResultMap answer = co_await noted.waitFor(std::move(call));
    const Json *list = readArray(answer.json(), {"birthdays"});
    if (!answer.success() || !list)
        co_return;
    std::vector<BirthdayPerson> people;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        BirthdayPerson person = birthdayFromMap(entry);
        // A person without an id cannot be greeted, and one without a name cannot be shown; both
        // are left out.
        if (!person.userId.isEmpty() && !person.name.isEmpty())
            people.push_back(std::move(person));
    }
    // Replaced in one step after the whole answer is read; a failed load returned earlier and kept
    // the previous people.
    m_birthdays = std::move(people);
    state().notifyListeners();
}

// The first private chat in list order that has this user among its participants. Only chats
// already in the list are searched; nothing is asked of the server.
std::optional<QString> ContactsState::directChatId(const QString &userId) const
{
    for (const ChatPtr &chat : state().chats().chats()) {
        if (chat->type != u"private" || chat->id.isEmpty())
            continue;
        if (std::any_of(chat->participants.begin(), chat->participants.end(),
                        [&](const UserPtr &user) { return user && user->id == userId; }))
            return chat->id;
    }
    return std::nullopt;
}

// The new chat joins the list; absent on success, else the text to show.
QCoro::Task<std::optional<QString>> ContactsState::createPrivateChat(QString userId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().createChat({userId}, QStringLiteral("private"));
    const ResultMap answer = co_await noted.waitFor(std::move(call));
    if (!answer.success())
        co_return answer.error().isEmpty() ? l10n::tr("Не удалось открыть чат") : answer.error();
    // Merged into the chat list so that directChatId can find it. An answer without a chat object
    // still counts as success, hence the second test of the id in sendBirthdayGreetings.
    if (const Json *chat = readObject(answer.json(), {"chat"}))
        state().chats().mergeChatMap(*chat);
    co_return std::nullopt;
}

// Sends one greeting after another and returns the failures by user id; an empty map means that
// all were sent. One person's failure does not stop the rest. Blank text sends nothing and is
// reported under the key "message".
QCoro::Task<std::map<QString, QString>> ContactsState::sendBirthdayGreetings(std::vector<BirthdayPerson> people,
                                                                             QString text)
{
    std::map<QString, QString> failures;
    const QString greeting = text.trimmed();
    if (greeting.isEmpty()) {
        failures.emplace(QStringLiteral("message"), l10n::tr("Введите текст поздравления"));
        co_return failures;
    }
    // Nothing of one account is sent from another: once another one is
    // current, the guard ends the round before the next greeting.
    const WaitGuard noted = guard();
    for (const BirthdayPerson &person : people) {
        // The chat is sought in three steps: a private chat already listed, then the one named in
        // the birthday entry, and only then a new one. This avoids creating a chat where one is
        // known.
        std::optional<QString> chatId = directChatId(person.userId);
        if (!chatId || chatId->isEmpty())
            chatId = person.chatId;
        if (!chatId || chatId->isEmpty()) {
            QCoro::Task<std::optional<QString>> create = createPrivateChat(person.userId);
            const std::optional<QString> error = co_await noted.waitFor(std::move(create));
            if (error) {
                failures[person.userId] = *error;
                continue;
            }
            // createPrivateChat returns only an error text, so the id of the new chat is read from
            // the list it was merged into.
            chatId = directChatId(person.userId);
        }
        if (!chatId || chatId->isEmpty()) {
            failures[person.userId] = l10n::tr("Не удалось открыть чат");
            continue;
        }
        QCoro::Task<SendOutcome> send = state().sending().send(MessageToSend{.chatId = *chatId, .content = greeting});
        const SendOutcome sent = co_await noted.waitFor(std::move(send));
        if (!sent.sent())
            failures[person.userId] = sent.text.isEmpty() ? l10n::tr("Не удалось отправить сообщение") : sent.text;
    }
    co_return failures;
}

// ---- profiles

QCoro::Task<Json> ContactsState::loadUserProfile(QString userId)
{
    // The result is always an object with "error". On success it is null and "user" holds the
    // profile; on failure it is the text to show and "user" is absent. Only a change of account
    // leaves as an exception.
    std::exception_ptr failure;
    const WaitGuard noted = guard();
    try {
        QCoro::Task<HttpResult> call = api().get(QStringLiteral("/users/profile/") + pathSegment(userId.trimmed()));
        const HttpResult result = co_await noted.waitFor(std::move(call));
        // A 200 with a null body is not taken for a profile; it falls through to the general error
        // text below.
        if (result.isResponse() && result.response().status == 200 && !result.response().body.is_null()) {
            const Json &body = result.response().body;
            // A body that is not an object becomes an empty one, so "user" can be read as an
            // object whenever "error" is null.
            co_return Json{{"error", nullptr}, {"user", body.is_object() ? body : Json::object()}};
        }
        if (!result.isResponse() && !result.error().response)
            co_return Json{{"error", toStd(describeRequestError(result.error()))}};
        const Json *body = bodyOf(result);
        co_return Json{{"error", toStd((body && body->is_object() ? readOptionalText(*body, {"error"}) : std::nullopt)
                                           .value_or(l10n::tr("Ошибка")))}};
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    (void)failure;
    co_return Json{{"error", toStd(describeRequestError(nullptr))}};
}

} // namespace velmina
