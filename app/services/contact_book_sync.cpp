/*
 * Keeps the signed-in user's contact book in memory and fills it first from a stored copy, then
 * from the server. Timers set by account changes, sync requests and a return to the foreground
 * start runSync, which goes through syncSteps to fetchBook; disableAndDelete calls fetchBook too,
 * after its DELETE request. Each run takes a new m_generation and compares it, with the account,
 * after waits, so an overtaken run ends through ContactSyncStopped before it touches newer state.
 * Storage writes pass through one chain in the order they were queued.
 */
#include "services/contact_book_sync.h"

#include "api/phone_identity_api.h"
#include "l10n/tr.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>

namespace velmina {
namespace {

// Ends a run that is no longer current; never shown.
struct ContactSyncStopped {};

constexpr std::string_view kEntryKeys[] = {"userId", "name", "username", "handle", "numericId", "avatar"};

// The copy keeps only the six entry keys, and only those that are not null.
Json entryOf(const Json &item)
{
    // An item that is not an object becomes an empty object rather than being dropped, so callers
    // can look up fields in any result. For example, {"userId": "7", "name": null, "phone": "1"}
    // becomes {"userId": "7"}.
    Json entry = Json::object();
    if (!item.is_object())
        return entry;
    for (std::string_view key : kEntryKeys)
        if (const Json *value = field(item, key); value && !value->is_null())
            entry[std::string(key)] = *value;
    return entry;
}

std::vector<Json> entriesOf(const Json *items)
{
    std::vector<Json> entries;
    if (!items || !items->is_array())
        return entries;
    for (const Json &item : *items)
        entries.push_back(entryOf(item));
    return entries;
}

bool isTrue(const Json &object, std::string_view key)
{
    // Only a real JSON true counts: a missing key, null, 1 or the string "true" all give false, as
    // does a value that is not an object.
    const Json *value = object.is_object() ? field(object, key) : nullptr;
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<Json> decodeContactCache(const QString &text)
{
    return parseJson(std::string_view(text.toStdString()));
}

QString encodeContactCache(const std::vector<Json> &entries)
{
    // Starting from an explicit array makes an empty list encode as [] and not as null.
    Json list = Json::array();
    for (const Json &entry : entries)
        list.push_back(entry);
    return QString::fromStdString(dumpJson(list));
}

} // namespace

// The clock is held by reference and must outlive this object. Only currentUserId may be left
// empty, since signedIn tests it; the other callables are called without a test.
ContactBookSync::ContactBookSync(Clock &clock, PhoneApiFactory phoneApi, CurrentUserId currentUserId,
                                 SecureRead readSecure, SecureWrite writeSecure, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_phoneApi(std::move(phoneApi))
    , m_currentUserId(std::move(currentUserId))
    , m_readSecure(std::move(readSecure))
    , m_writeSecure(std::move(writeSecure))
{
}

std::optional<QString> ContactBookSync::signedIn() const
{
    // No callable, no user and an empty id all come out as nullopt, so callers have a single
    // signed-out case to handle.
    std::optional<QString> user = m_currentUserId ? m_currentUserId() : std::nullopt;
    if (user && user->isEmpty())
        return std::nullopt;
    return user;
}

QHash<QString, QString> ContactBookSync::matchesById() const
{
    // The user is asked for anew at each call. If the account has already switched but
    // onAccountChanged has not run yet, the ids differ and the old account's names are not handed
    // out.
    const std::optional<QString> user = signedIn();
    return user && *user == m_accountId ? m_namesById : QHash<QString, QString>();
}

const std::vector<Json> &ContactBookSync::entries() const
{
    // The result is a reference, so the empty case needs a list that outlives the call.
    static const std::vector<Json> none;
    const std::optional<QString> user = signedIn();
    return user && *user == m_accountId ? m_entries : none;
}

bool ContactBookSync::isEnabled() const
{
    const std::optional<QString> user = signedIn();
    return user && *user == m_accountId && isTrue(m_status, "enabled");
}

bool ContactBookSync::isAvailable() const { return isTrue(m_status, "available"); }

bool ContactBookSync::needsConsentRenewal() const { return isTrue(m_status, "needsConsentRenewal"); }

std::optional<Json> ContactBookSync::consentDocument() const
{
    const Json *documents = m_capabilities.is_object() ? field(m_capabilities, "documents") : nullptr;
    if (!documents || !documents->is_array())
        return std::nullopt;
    for (const Json &document : *documents)
        if (document.is_object() && readOptionalText(document, {"id"}) == QStringLiteral("contacts-consent"))
            return document;
    return std::nullopt;
}

bool ContactBookSync::isCurrent(qint64 generation, const QString &account) const
{
    // A signed-out user gives nullopt, which never equals a filled optional, so signing out also
    // ends a run even if the generation has not moved.
    return !m_disposed && generation == m_generation && signedIn() == std::optional(account);
}

void ContactBookSync::checkCurrent(qint64 generation, const QString &account) const
{
    if (!isCurrent(generation, account))
        throw ContactSyncStopped{};
}

void ContactBookSync::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ContactBookSync::setEntries(std::vector<Json> entries)
{
    // The list and the name lookup are replaced together so they cannot drift apart. Entries
    // without a string userId and name stay in the list but get no lookup; if a userId occurs
    // twice, the later name wins. Entries must be JSON objects, which both entryOf and the filter
    // in syncSteps ensure.
    m_entries = std::move(entries);
    m_namesById.clear();
    for (const Json &entry : m_entries) {
        const Json *id = field(entry, "userId");
        const Json *name = field(entry, "name");
        if (id && id->is_string() && name && name->is_string())
            m_namesById.insert(QString::fromStdString(id->get<std::string>()),
                               QString::fromStdString(name->get<std::string>()));
    }
}

void ContactBookSync::onAccountChanged()
{
    if (m_disposed)
        return;
    // Raising the generation makes runs still waiting for the previous account fail their next
    // check.
    ++m_generation;
    m_syncTimer.reset();
    // Must be read before the list is cleared; listeners are told only if there was something to
    // remove.
    const bool hadEntries = !m_entries.empty();
    setEntries({});
    m_status = Json::object();
    m_accountId = signedIn().value_or(QString());
    if (!m_accountId.isEmpty())
        m_syncTimer = m_clock.singleShot(kFirstSyncDelay, [this] { spawnDetached(runSync()); });
    if (hadEntries)
        notify();
}

void ContactBookSync::requestSync()
{
    if (m_disposed)
        return;
    // The new timer takes the place of the pending one, so requests in quick succession share one
    // timer slot, and with it the timer of the first sync.
    m_syncTimer = m_clock.singleShot(kRequestDelay, [this] { spawnDetached(runSync()); });
}

void ContactBookSync::setForeground(bool foreground)
{
    if (m_disposed || foreground == m_foreground)
        return;
    m_foreground = foreground;
    // Going to the background drops only the pending timer. The generation stays, so a run already
    // under way may finish.
    if (!foreground)
        m_syncTimer.reset();
    else if (!m_accountId.isEmpty() && isTrue(m_capabilities, "enabled"))
        requestSync();
}

QCoro::Task<> ContactBookSync::runSync()
{
    const std::optional<QString> account = signedIn();
    if (!account || m_disposed)
        co_return;
    // Overtakes any earlier run: if run 4 is waiting for the server when this one takes 5, run 4
    // finds 4 != 5 at its next check and stops.
    const qint64 generation = ++m_generation;
    m_syncTimer.reset();
    m_accountId = *account;
    m_lastError.reset();
    QPointer<ContactBookSync> self(this);
    bool failed = false;
    try {
        co_await syncSteps(generation, *account);
    } catch (const ContactSyncStopped &) {
    } catch (...) {
        failed = true;
    }
    // Failures of syncSteps end here instead of reaching the detached caller. The error is
    // recorded only while this run is current, and self is tested first because the object may
    // have been destroyed during the wait.
    if (failed && self && self->isCurrent(generation, *account)) {
        m_lastError = l10n::tr(QStringLiteral("Не удалось обновить телефонную книгу. Попробуйте позже."));
        notify();
    }
}

QCoro::Task<> ContactBookSync::syncSteps(qint64 generation, QString account)
{
    QPointer<ContactBookSync> self(this);
    // To be called after each wait: the object may be gone by then, so self is tested before any
    // member is used.
    const auto check = [&] {
        if (!self)
            throw ContactSyncStopped{};
        self->checkCurrent(generation, account);
    };
    // The local copy first, so the list shows before the server answers.
    try {
        QCoro::Task<std::optional<QString>> reading = m_readSecure(labelsKey(account));
        const std::optional<QString> text = co_await std::move(reading);
        check();
        if (text) {
            std::optional<Json> decoded;
            if (text->size() > kWorkerDecodeChars) {
                ++m_workerDecodes;
                // The worker gets its own copy of the text and does not touch this object, which
                // stays free to change meanwhile.
                auto work = [copy = *text] { return decodeContactCache(copy); };
                QCoro::Task<std::optional<Json>> decoding = runOnWorker<std::optional<Json>>(std::move(work));
                decoded = co_await std::move(decoding);
                check();
            } else {
                decoded = decodeContactCache(*text);
            }
            // A damaged copy counts as none: the server's answer fills the list.
            if (decoded && decoded->is_array()) {
                std::vector<Json> entries;
                for (const Json &item : *decoded)
                    if (item.is_object())
                        entries.push_back(item);
                setEntries(std::move(entries));
                notify();
            }
        }
    } catch (const ContactSyncStopped &) {
        // Must come before the general handler, which would take the stop for a failed read, clear
        // the list and let an overtaken run carry on.
        throw;
    } catch (...) {
        setEntries({});
    }

    std::unique_ptr<PhoneIdentityApi> api = m_phoneApi();
    QCoro::Task<Json> asking = api->capabilities();
    Json capabilities = co_await std::move(asking);
    check();
    m_capabilities = capabilities.is_object() ? std::move(capabilities) : Json::object();
    if (!isTrue(m_capabilities, "enabled")) {
        // The copy stays: the import may come back on.
        m_status = Json::object();
        // Only the list in memory is emptied. The cleared status also turns isEnabled, isAvailable
        // and needsConsentRenewal false.
        setEntries({});
        notify();
        co_return;
    }
    // The account is moved away here, so check, which refers to it, must not be called after this
    // line.
    co_await fetchBook(*api, generation, std::move(account));
}

QCoro::Task<> ContactBookSync::fetchBook(PhoneIdentityApi &api, qint64 generation, QString account)
{
    QPointer<ContactBookSync> self(this);
    const auto check = [&] {
        if (!self)
            throw ContactSyncStopped{};
        self->checkCurrent(generation, account);
    };
    PhoneIdentityApi::RequestOptions options;
    options.method = "GET";
    QCoro::Task<Json> asking = api.request(QStringLiteral("/contacts/book"), std::move(options));
    Json status = co_await std::move(asking);
    check();
    m_status = status.is_object() ? std::move(status) : Json::object();
    std::vector<Json> entries = entriesOf(field(m_status, "items"));
    // Passes a copy, because the same entries are encoded for storage further down.
    setEntries(entries);

    std::optional<QCoro::Task<>> stateDeletion;
    if (!isTrue(m_status, "enabled") && !isTrue(m_status, "needsConsentRenewal")) {
        m_syncStates.remove(account);
        // The task starts at once and so takes its place in the write chain ahead of the labels
        // write, even though it is awaited only after that write is queued.
        stateDeletion.emplace(queueSecureWrite(syncStateKey(account), std::nullopt, generation, account));
    }

    // Stays without a value for an empty book, so the labels key then gets nullopt and not the
    // text [].
    std::optional<QString> copy;
    if (entries.size() >= kWorkerEncodeEntries) {
        ++m_workerEncodes;
        auto work = [list = std::move(entries)] { return encodeContactCache(list); };
        QCoro::Task<QString> encoding = runOnWorker<QString>(std::move(work));
        copy = co_await std::move(encoding);
    } else if (!entries.empty()) {
        copy = encodeContactCache(entries);
    }
    check();
    QCoro::Task<> writing = queueSecureWrite(labelsKey(account), std::move(copy), generation, account);
    if (stateDeletion)
        co_await std::move(*stateDeletion);
    co_await std::move(writing);
    // A skipped write raises no error, so this check is what stops an overtaken run from
    // announcing a change.
    check();
    notify();
}

QCoro::Task<> ContactBookSync::queueSecureWrite(QString key, std::optional<QString> value, qint64 generation,
                                                QString account)
{
    // Each write receives the one queued before it and then becomes the new end of the chain.
    // Nothing is awaited between these two steps, so the order of calls is the order of writes.
    SharedTask<bool> write(secureWrite(m_writeChain, std::move(key), std::move(value), generation, std::move(account)));
    m_writeChain = write;
    co_await write.result();
}

QCoro::Task<bool> ContactBookSync::secureWrite(std::optional<SharedTask<bool>> previous, QString key,
                                               std::optional<QString> value, qint64 generation, QString account)
{
    if (previous) {
        try {
            // Waits only for the turn: a failed earlier write reports to its own caller and must
            // not block the ones behind it.
            co_await previous->result();
        } catch (...) {
        }
    }
    // A write whose run was overtaken while it waited for its turn is skipped.
    QPointer<ContactBookSync> self(this);
    if (!self || !isCurrent(generation, account))
        co_return false;
    QCoro::Task<> writing = m_writeSecure(std::move(key), std::move(value));
    co_await std::move(writing);
    co_return true;
}

QCoro::Task<> ContactBookSync::disableAndDelete()
{
    // Acts only for the account whose data is held. Errors other than a stop are not caught here
    // and reach the caller, unlike in runSync.
    const std::optional<QString> account = signedIn();
    if (m_accountId.isEmpty() || account != std::optional(m_accountId) || m_disposed)
        co_return;
    const qint64 generation = ++m_generation;
    m_syncTimer.reset();
    QPointer<ContactBookSync> self(this);
    const QString owner = *account;
    try {
        // Without a consent document the version is empty: switching off needs
        // no consent, and the imported book must stay deletable.
        const std::optional<Json> document = consentDocument();
        QString version;
        if (document)
            if (const Json *given = field(*document, "version"))
                version = given->is_string() ? QString::fromStdString(given->get<std::string>())
                          : given->is_number() ? QString::fromStdString(given->dump())
                                               : QString();
        // Read before the request, because fetchBook later replaces m_status and this pointer
        // leads into it. Without a numeric revision, 0 is sent.
        const Json *revision = field(m_status, "revision");
        Json body{{"affirmative", true},
                  {"version", toStd(version)},
                  {"baseRevision", revision && revision->is_number() ? *revision : Json(0)},
                  {"requestId", toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))}};
        std::unique_ptr<PhoneIdentityApi> api = m_phoneApi();
        PhoneIdentityApi::RequestOptions options;
        options.method = "DELETE";
        options.body = std::move(body);
        QCoro::Task<Json> deleting = api->request(QStringLiteral("/contacts/book"), std::move(options));
        co_await std::move(deleting);
        if (!self)
            co_return;
        checkCurrent(generation, owner);
        // Loads the book again, so the list, the status and the stored copy follow the server's
        // answer after the deletion and are not simply assumed empty.
        co_await fetchBook(*api, generation, owner);
        if (!self)
            co_return;
        // fetchBook queues this only when the status shows neither enabled nor
        // needsConsentRenewal; here it is queued whatever the status says.
        QCoro::Task<> writing = queueSecureWrite(syncStateKey(owner), std::nullopt, generation, owner);
        co_await std::move(writing);
        if (!self)
            co_return;
        m_lastError.reset();
        notify();
    } catch (const ContactSyncStopped &) {
    }
}

QCoro::Task<> ContactBookSync::enable(QString version)
{
    if (isAvailable()) {
        const std::optional<Json> document = consentDocument();
        [[maybe_unused]] const bool sameVersion =
            document && readOptionalText(*document, {"version"}) == std::optional(version);
    }
    throw PhoneIdentityMessage(l10n::tr(QStringLiteral("Подтвердите актуальные условия синхронизации.")));
    co_return;
}

QCoro::Task<> ContactBookSync::refresh(bool)
{
    [[maybe_unused]] const bool enabled = isEnabled();
    co_return;
}

void ContactBookSync::dispose()
{
    // Nothing here sets the flag back, so disposal is final: later calls return early, waiting
    // runs fail their next check and queued writes are skipped. disconnect() then cuts every
    // connection to this object's signals.
    m_disposed = true;
    ++m_generation;
    m_syncTimer.reset();
    disconnect();
}

} // namespace velmina
