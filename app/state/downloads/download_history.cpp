/*
 * Keeps a download list per account in memory and stores it as JSON text in the preferences. The
 * first request for an account starts one load, and later requests share that run and the list
 * object it yields, so a change made through one caller is seen by the others. Operations that
 * change a list first wait for this load, then alter the shared list or its entries in place and
 * write the whole list back, which also emits changed(). Entries are shared objects recognised by
 * address, so callers pass back the pointer they were given.
 */
#include "state/downloads/download_history.h"

#include "config/media_urls.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/worker.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>

#include <set>

namespace velmina {

namespace {

// These names are the stored form and must stay in step with downloadStateName(). An unknown name
// gives nothing, and the caller picks the fallback.
std::optional<DownloadState> stateNamed(const std::string &name)
{
    if (name == "active")
        return DownloadState::active;
    if (name == "complete")
        return DownloadState::complete;
    if (name == "failed")
        return DownloadState::failed;
    return std::nullopt;
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

// Absent and null read as none; a value of another kind makes the record
// unreadable.
bool readOptionalText(const Json &object, const char *key, std::optional<QString> &into)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    into = QString::fromStdString(found->get<std::string>());
    return true;
}

struct DecodedHistory {
    std::vector<DownloadEntry> entries;
    bool damaged = false;
};

// One bad item costs only itself: with three items of which the second lacks a name, the first and
// third are still returned in their order.
DecodedHistory decodeHistory(const std::string &text)
{
    DecodedHistory decoded;
    // With exceptions switched off, a syntax error comes back as a discarded value. Only that case
    // counts as damaged; valid JSON that is not an array gives an empty list without the mark.
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        decoded.damaged = true;
        return decoded;
    }
    if (!value.is_array())
        return decoded;
    for (const Json &item : value) {
        if (!item.is_object())
            continue;
        if (std::optional<DownloadEntry> entry = DownloadEntry::fromJson(item))
            decoded.entries.push_back(std::move(*entry));
    }
    return decoded;
}

} // namespace

QString downloadStateName(DownloadState state)
{
    switch (state) {
    case DownloadState::active:
        return QStringLiteral("active");
    case DownloadState::complete:
        return QStringLiteral("complete");
    case DownloadState::failed:
        // Leaves the switch for the last return, so a value outside the enumerators is also
        // written as "failed".
        break;
    }
    return QStringLiteral("failed");
}

Json DownloadEntry::toJson() const
{
    Json object = Json::object();
    object["name"] = name.toStdString();
    // The chat's id and title are written together or both as null; fromJson() rebuilds the pair
    // from these two keys.
    object["chatId"] = chat ? Json(chat->first.toStdString()) : Json(nullptr);
    object["chatTitle"] = chat ? Json(chat->second.toStdString()) : Json(nullptr);
    object["savedId"] = textOrNull(savedId);
    object["state"] = downloadStateName(state).toStdString();
    object["workId"] = textOrNull(workId);
    object["path"] = textOrNull(path);
    object["error"] = textOrNull(error);
    return object;
}

// A missing or non-text name or state, or an optional field of the wrong kind, rejects the whole
// entry.
std::optional<DownloadEntry> DownloadEntry::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto name = object.find("name");
    if (name == object.end() || !name->is_string())
        return std::nullopt;
    DownloadEntry entry;
    entry.name = QString::fromStdString(name->get<std::string>());
    std::optional<QString> chatId;
    std::optional<QString> chatTitle;
    if (!readOptionalText(object, "chatId", chatId) || !readOptionalText(object, "chatTitle", chatTitle) ||
        !readOptionalText(object, "savedId", entry.savedId) || !readOptionalText(object, "workId", entry.workId) ||
        !readOptionalText(object, "path", entry.path) || !readOptionalText(object, "error", entry.error))
        return std::nullopt;
    // The id decides whether there is a chat: an id without a title gets an empty title, and a
    // title without an id is dropped.
    if (chatId)
        entry.chat = DownloadOrigin{*chatId, chatTitle.value_or(QString())};
    const auto state = object.find("state");
    if (state == object.end() || !state->is_string())
        return std::nullopt;
    // A state that is text but not a known name, say "paused", reads as failed instead of losing
    // the entry.
    entry.state = stateNamed(state->get<std::string>()).value_or(DownloadState::failed);
    return entry;
}

DownloadHistory::DownloadHistory(AppState &state) : StateArea(state) {}

QString DownloadHistory::keyFor(const QString &accountId)
{
    return QStringLiteral("download_history_v1_") + accountId;
}

QCoro::Task<DownloadListPtr> DownloadHistory::entriesFor(QString accountId)
{
    auto found = m_loads.find(accountId);
    if (found == m_loads.end())
        found = m_loads.emplace(accountId, SharedTask<DownloadListPtr>(load(accountId))).first;
    // A copy of the run, because the map may change during the wait and the iterator must not be
    // used after it.
    const SharedTask<DownloadListPtr> run = found->second;
    const WaitGuard noted = guard();
    try {
        // Every operation of the history names its account and changes only
        // that account's list and key: it goes on after a switch.
        DownloadListPtr list = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, run.result());
        co_return list;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // A load that failed is not kept: the next caller reads again
        // rather than every write storing an empty history over the text.
        const auto again = m_loads.find(accountId);
        // Another caller of the same failed run may already have removed it and a new load may
        // have begun. Comparing runs keeps this one from dropping the newer load.
        if (again != m_loads.end() && again->second.sameRun(run))
            m_loads.erase(again);
        throw;
    }
}

QCoro::Task<DownloadListPtr> DownloadHistory::load(QString accountId)
{
    auto list = std::make_shared<DownloadList>();
    Preferences *preferences = state().preferences();
    const QString key = keyFor(accountId);
    const std::optional<QString> text = preferences ? preferences->getString(key) : std::nullopt;
    // Decoded off the loop, even when there is nothing: every first read
    // waits the same way, so a caller never learns of it in its own call.
    auto decode = [bytes = text ? text->toStdString() : std::string("[]")] { return decodeHistory(bytes); };
    const WaitGuard noted = guard();
    DecodedHistory decoded = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, runOnWorker<DecodedHistory>(std::move(decode)));
    // The unreadable text is copied under a second key first, since the next persist() replaces
    // the main key with the new list. For account "42" the copy goes to
    // "download_history_v1_42.damaged". The preferences are asked for again because a wait lies
    // between.
    if (decoded.damaged && text && state().preferences()) {
        qDebug().noquote() << "Could not load download history: unparsable text kept aside";
        state().preferences()->setString(key + QStringLiteral(".damaged"), *text);
    }
    for (DownloadEntry &entry : decoded.entries)
        list->push_back(std::make_shared<DownloadEntry>(std::move(entry)));
    co_return list;
}

// Writes the full list, not a difference. A failed write is only logged: the list in memory keeps
// the change, and changed() is emitted even when there are no preferences.
void DownloadHistory::persist(const QString &accountId, const DownloadList &entries)
{
    Json array = Json::array();
    for (const DownloadEntryPtr &entry : entries)
        array.push_back(entry->toJson());
    if (Preferences *preferences = state().preferences()) {
        // The preferences write is synchronous, so writes of one account
        // reach the file in call order, each with the list as it was asked.
        if (const std::optional<QString> failed = preferences->setString(keyFor(accountId), QString::fromStdString(array.dump())))
            qDebug().noquote() << "Could not save download history: " << *failed;
    }
    Q_EMIT changed();
}

QCoro::Task<DownloadEntryPtr> DownloadHistory::add(QString accountId, QString name, std::optional<DownloadOrigin> chat,
                                                   std::optional<QString> savedId)
{
    auto entry = std::make_shared<DownloadEntry>();
    entry->name = std::move(name);
    entry->chat = std::move(chat);
    entry->savedId = std::move(savedId);
    // Registered before the wait, so the entry already counts as running while the history is
    // still loading. complete() takes it out again.
    m_running.insert(entry.get());
    const WaitGuard noted = guard();
    const DownloadListPtr list = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, entriesFor(accountId));
    // New entries go to the front, so the list and its stored text run from newest to oldest by
    // time of adding.
    list->insert(list->begin(), entry);
    persist(accountId, *list);
    co_return entry;
}

// The path alone decides the outcome: with a path the entry is complete and a passed error is
// ignored, without one it has failed. The entry is changed through the shared pointer, and the
// list is fetched only to be written.
QCoro::Task<> DownloadHistory::complete(QString accountId, DownloadEntryPtr entry, std::optional<QString> error,
                                        std::optional<QString> path)
{
    const WaitGuard noted = guard();
    const DownloadListPtr list = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, entriesFor(accountId));
    m_running.erase(entry.get());
    if (path) {
        entry->state = DownloadState::complete;
        entry->path = std::move(path);
        entry->error.reset();
    } else {
        entry->state = DownloadState::failed;
        // A failed entry keeps no path, so removeEntries() cannot match it by a deleted file.
        entry->path.reset();
        entry->error = error ? std::move(error) : std::optional(l10n::tr(QStringLiteral("Загрузка прервана")));
    }
    persist(accountId, *list);
}

QCoro::Task<> DownloadHistory::recordSaved(QString accountId, QString name, std::optional<DownloadOrigin> chat,
                                           QString path, std::optional<QString> savedId)
{
    const WaitGuard noted = guard();
    const DownloadListPtr list = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, entriesFor(accountId));
    // The same file saved again for the same chat adds nothing, while the same path from another
    // chat gets its own entry. Only complete entries count as duplicates.
    for (const DownloadEntryPtr &entry : *list)
        if (entry->state == DownloadState::complete && entry->path == path && entry->chat == chat)
            co_return;
    // Goes through add() and complete() like an ordinary download, so one record is written twice
    // and changed() is emitted twice.
    DownloadEntryPtr entry =
        co_await noted.waitRegardless(WaitGoesOn::OwnAccount, add(accountId, std::move(name), std::move(chat), std::move(savedId)));
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, complete(accountId, std::move(entry), std::nullopt, std::move(path)));
}

QCoro::Task<> DownloadHistory::removeEntries(QString accountId, std::vector<DownloadEntryPtr> entries,
                                             QSet<QString> deletedPaths)
{
    const WaitGuard noted = guard();
    const DownloadListPtr list = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, entriesFor(accountId));
    std::set<const DownloadEntry *> given;
    for (const DownloadEntryPtr &entry : entries)
        given.insert(entry.get());
    const std::size_t before = list->size();
    // Active entries stay even when they were passed in. Others go if given by address or if their
    // file was deleted: when entries of two chats share one path and that path is in
    // `deletedPaths`, passing either one removes both.
    std::erase_if(*list, [&](const DownloadEntryPtr &entry) {
        return entry->state != DownloadState::active &&
               (given.count(entry.get()) > 0 || (entry->path && deletedPaths.contains(*entry->path)));
    });
    // Nothing removed means no write and no changed().
    if (list->size() != before)
        persist(accountId, *list);
}

// The id is the SHA-256 of the user id, a bar and the canonical URL, as 64 lowercase hex digits,
// so one URL gives different ids for different users. Without a user id or an access token there
// is no id; the token must be present but is not itself added to the hashed text.
std::optional<QString> DownloadHistory::downloadSavedId(const QString &url) const
{
    const MediaUrlContext context = state().mediaUrlContext();
    const MediaSessionScope &scope = context.session;
    if (!scope.userId || scope.userId->isEmpty() || !scope.accessToken || scope.accessToken->isEmpty())
        return std::nullopt;
    const QString text = *scope.userId + QLatin1Char('|') + canonicalMediaUrl(context, url);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace velmina
