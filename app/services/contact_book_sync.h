#pragma once

#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class PhoneIdentityApi;

// The phone book the account imported on another device: the server keeps
// the accounts it found there, this client mirrors that list per account and
// keeps a copy in the vault so the names show before the server answers. A
// desktop has no contact book of its own, so it cannot switch the import on;
// it can switch it off and delete the imported book.
//
// Every run and deletion notes a generation and the account; after each wait
// it checks both and a run overtaken by a newer one, an account switch or
// disposal ends without writing anything.
class ContactBookSync : public QObject {
    Q_OBJECT
public:
    using CurrentUserId = std::function<std::optional<QString>()>;
    using PhoneApiFactory = std::function<std::unique_ptr<PhoneIdentityApi>()>;
    // Reads a vault value; writes one, or deletes the key for none.
    using SecureRead = std::function<QCoro::Task<std::optional<QString>>(QString key)>;
    using SecureWrite = std::function<QCoro::Task<>(QString key, std::optional<QString> value)>;

    static constexpr Duration kFirstSyncDelay = std::chrono::seconds(8);
    static constexpr Duration kRequestDelay = std::chrono::seconds(1);
    // From these sizes the copy's JSON is coded on a worker thread.
    static constexpr qsizetype kWorkerDecodeChars = 50000;
    static constexpr std::size_t kWorkerEncodeEntries = 200;

    static QString labelsKey(const QString &accountId) { return QStringLiteral("phone_book_labels_v1_") + accountId; }
    static QString syncStateKey(const QString &accountId) { return QStringLiteral("phone_book_sync_v1_") + accountId; }

    ContactBookSync(Clock &clock, PhoneApiFactory phoneApi, CurrentUserId currentUserId, SecureRead readSecure,
                    SecureWrite writeSecure, QObject *parent = nullptr);

    // Phone-book names by user id for the signed-in account; empty when
    // the state belongs to another account.
    QHash<QString, QString> matchesById() const;
    // The imported book's entries ("userId", "name", "username", "handle",
    // "numericId", "avatar" as present), empty for another account.
    const std::vector<Json> &entries() const;
    bool isEnabled() const;
    bool isAvailable() const;
    bool needsConsentRenewal() const;
    const Json &capabilities() const { return m_capabilities; }
    // The capabilities' document whose "id" is "contacts-consent".
    std::optional<Json> consentDocument() const;
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Forgets the previous account's book and schedules a sync for the new one.
    void onAccountChanged();
    // A sync 1 s from now; requests within that second make one run.
    void requestSync();
    // The application went to or came back from the background.
    void setForeground(bool foreground);
    // The full sync; never fails.
    QCoro::Task<> runSync();
    // Switches the import off on the server and deletes the imported book;
    // fails with the request's error.
    QCoro::Task<> disableAndDelete();
    // This client cannot switch the import on: always fails.
    QCoro::Task<> enable(QString version);
    QCoro::Task<> refresh(bool force);
    void dispose();

    qint64 generation() const { return m_generation; }
    bool syncScheduled() const { return m_syncTimer && m_syncTimer->isActive(); }
    // How many copies were coded on a worker thread.
    int workerDecodes() const { return m_workerDecodes; }
    int workerEncodes() const { return m_workerEncodes; }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> signedIn() const;
    bool isCurrent(qint64 generation, const QString &account) const;
    void checkCurrent(qint64 generation, const QString &account) const;
    void notify();
    QCoro::Task<> syncSteps(qint64 generation, QString account);
    QCoro::Task<> fetchBook(PhoneIdentityApi &api, qint64 generation, QString account);
    // Writes after the previous write (whose failure is ignored), skipped
    // when the run is no longer current at its turn.
    QCoro::Task<> queueSecureWrite(QString key, std::optional<QString> value, qint64 generation, QString account);
    QCoro::Task<bool> secureWrite(std::optional<SharedTask<bool>> previous, QString key,
                                  std::optional<QString> value, qint64 generation, QString account);
    void setEntries(std::vector<Json> entries);

    Clock &m_clock;
    PhoneApiFactory m_phoneApi;
    CurrentUserId m_currentUserId;
    SecureRead m_readSecure;
    SecureWrite m_writeSecure;
    QString m_accountId;
    qint64 m_generation = 0;
    bool m_disposed = false;
    bool m_foreground = true;
    Timer m_syncTimer;
    std::optional<SharedTask<bool>> m_writeChain;
    Json m_status = Json::object();
    Json m_capabilities = Json::object();
    QHash<QString, Json> m_syncStates;
    std::vector<Json> m_entries;
    QHash<QString, QString> m_namesById;
    std::optional<QString> m_lastError;
    int m_workerDecodes = 0;
    int m_workerEncodes = 0;
};

} // namespace velmina
