#pragma once

// The signed-in account's contacts, the record of contact names kept in the
// vault, the users it blocked, today's birthdays among its contacts with the
// greetings sent to them, and another user's public profile. Loads and the
// block operations note the session before they wait and drop their answer
// when the account changed; a failed contact load is retried after 2, 5, 15
// and 30 s and then waits for the next trigger.

#include "models/small_records.h"
#include "models/user.h"
#include "state/state_area.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <map>
#include <vector>

namespace velmina {

class ContactsState final : public StateArea {
public:
    static constexpr int kMaxRetries = 4;
    static constexpr Duration kFreshFor = std::chrono::seconds(30);

    explicit ContactsState(AppState &state) : StateArea(state) {}

    // ---- contacts
    // In the server's order.
    const std::vector<UserPtr> &list() const { return m_contacts; }
    UserPtr contactById(const QString &userId) const { return m_contactsById.value(userId); }
    std::optional<qint64> loadedGeneration() const { return m_loadedGeneration; }
    int retryAttempt() const { return m_retryAttempt; }
    bool retryPending() const { return static_cast<bool>(m_retryTimer); }
    // A load is on its way (its answer not yet taken in).
    bool loading() const { return m_refreshFuture.has_value(); }
    void setContacts(std::vector<UserPtr> contacts);
    // The user takes the contact's place at `index` (a presence change).
    void replaceContact(std::size_t index, UserPtr user);
    // One reload in flight per account generation; without `force` a load
    // of this generation younger than 30 s is enough.
    QCoro::Task<> refreshContacts(bool force = false);
    // The next load starts its retries over.
    void resetRetries();
    // Absent on success, else the text to show.
    QCoro::Task<std::optional<QString>> addContact(QString userId);
    QCoro::Task<std::optional<QString>> removeContact(QString userId);
    // A rename (`customName`, also an empty one) or a new picture.
    QCoro::Task<std::optional<QString>> editContact(QString userId, std::optional<QByteArray> avatarBytes,
                                                    QString avatarFilename, std::optional<QString> customName);
    void updateContactEntry(const QString &userId, const QString &avatar, const std::optional<QString> &customName);
    // The names of the phone book and the contacts, written to the vault in
    // the order of the requests.
    QCoro::Task<> applyContactNames();

    // ---- blocked users
    const std::vector<UserPtr> &blockedUsers() const { return m_blockedUsers; }
    bool isBlocked(const QString &userId) const;
    // With `throwOnError` a failure reaches the caller as a StateError.
    QCoro::Task<> loadBlockedUsers(bool throwOnError = false);
    QCoro::Task<> reloadBlockedUsers() { return loadBlockedUsers(true); }
    QCoro::Task<std::optional<QString>> blockUser(QString userId);
    QCoro::Task<std::optional<QString>> unblockUser(QString userId);
    QCoro::Task<std::optional<QString>> toggleBlockUser(QString userId);

    // ---- birthdays
    const std::vector<BirthdayPerson> &birthdays() const { return m_birthdays; }
    QCoro::Task<> loadBirthdays();
    static BirthdayPerson birthdayFromMap(const Json &map);
    // The id of the first private chat of the list with that user.
    std::optional<QString> directChatId(const QString &userId) const;
    // One greeting to each person in turn; the texts of those that failed
    // by user id (empty: all sent), or only "message" for a blank text.
    QCoro::Task<std::map<QString, QString>> sendBirthdayGreetings(std::vector<BirthdayPerson> people, QString text);

    // ---- profiles
    // "error" (absent when loaded) and "user".
    QCoro::Task<Json> loadUserProfile(QString userId);

    // Everything of the account goes (sign-out, another account).
    void clear();
    void dispose() { m_retryTimer.reset(); }

private:
    QCoro::Task<bool> loadContacts(qint64 generation);
    void scheduleRetry();
    void contactsChanged(const QSet<QString> &changedIds);
    // One save of the contact names' chain, for the account `noted` was
    // taken in, after the one before it.
    QCoro::Task<bool> saveContactAliases(std::optional<SharedTask<bool>> previous, WaitGuard noted, Json record);
    QCoro::Task<std::optional<QString>> createPrivateChat(QString userId);

    std::vector<UserPtr> m_contacts;
    QHash<QString, UserPtr> m_contactsById;
    std::optional<SharedTask<bool>> m_refreshFuture;
    std::optional<qint64> m_refreshGeneration;
    std::optional<qint64> m_loadedGeneration;
    std::optional<Duration> m_loadedAt;
    // Counts the changes made here that the server has taken (an add, a
    // removal, an edit): a list asked before one is not applied.
    quint64 m_ownChanges = 0;
    int m_retryAttempt = 0;
    Timer m_retryTimer;
    std::optional<SharedTask<bool>> m_aliasesSaveChain;
    std::vector<UserPtr> m_blockedUsers;
    std::vector<BirthdayPerson> m_birthdays;
};

} // namespace velmina
