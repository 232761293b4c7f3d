/*
 * Keeps upload jobs as one JSON list in the preferences, shared by the accounts. Each coroutine
 * takes m_turn before it reads the whole list and holds it until any changed list is written back,
 * so that two of them cannot overwrite each other's changes. A job is identified by its account id
 * and its id together.
 */
#include "storage/pending_upload_store.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "utils/windows_log.h"

namespace velmina {

std::vector<Json> PendingUploadStore::readAll()
{
    if (!m_preferences)
        return {};
    const std::optional<Json> stored = m_preferences->value(m_key);
    if (!stored || stored->is_null())
        return {};
    if (!stored->is_array()) {
        // Kept for a look, out of the way of every later send.
        const QString aside = m_key + QStringLiteral(".invalid");
        // A value in `kept` is an error text, not a success. The bad value is removed from its key
        // either way, so later reads start from an empty list.
        const std::optional<QString> kept = m_preferences->setValue(aside, *stored);
        m_preferences->remove(m_key);
        WindowsLog::write(QStringLiteral("uploads: the stored upload queue was not a list; moved to ") + aside +
                          (kept ? QStringLiteral(" (not kept: ") + *kept + QLatin1Char(')') : QString()));
        return {};
    }
    std::vector<Json> jobs;
    // Elements that are not objects are skipped, and so disappear from the preferences at the next
    // write.
    for (const Json &job : *stored)
        if (job.is_object())
            jobs.push_back(job);
    return jobs;
}

void PendingUploadStore::writeAll(const std::vector<Json> &jobs)
{
    const QString failed = l10n::tr(QStringLiteral("Не удалось сохранить очередь отправки"));
    if (!m_preferences)
        throw std::runtime_error(failed.toStdString());
    // An empty list is stored as no key at all, which readAll reads back as empty.
    const std::optional<QString> error =
        jobs.empty() ? m_preferences->remove(m_key) : m_preferences->setValue(m_key, Json(jobs));
    if (error)
        throw std::runtime_error(failed.toStdString());
}

QCoro::Task<std::vector<Json>> PendingUploadStore::load(QString accountId, bool adoptLegacy, QSet<QString> legacyIds)
{
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    const std::vector<Json> stored = readAll();
    std::vector<Json> kept;
    bool changed = false;
    for (Json job : stored) {
        const QString owner = readText(job, {"accountId"}).trimmed();
        const QString id = readText(job, {"id"});
        if (owner.isEmpty() && (adoptLegacy || legacyIds.contains(id))) {
            job["accountId"] = accountId.toStdString();
            changed = true;
        }
        // Read again because the job may just have been adopted. With ("a", "7") stored first and
        // an ownerless "7" after it, adoption by "a" turns the second into ("a", "7") too, so the
        // first is erased and the second kept.
        const QString now = readText(job, {"accountId"});
        // The later of two records of one pair wins.
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const Json &other) {
            return readText(other, {"accountId"}) == now && readText(other, {"id"}) == id;
        });
        if (same != kept.end()) {
            kept.erase(same);
            changed = true;
        }
        kept.push_back(std::move(job));
    }
    if (changed)
        writeAll(kept);
    std::vector<Json> mine;
    for (const Json &job : kept)
        if (readText(job, {"accountId"}) == accountId)
            mine.push_back(job);
    co_return mine;
}

QCoro::Task<> PendingUploadStore::setUploadedUrl(QString accountId, QString id, QString url)
{
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    std::vector<Json> jobs = readAll();
    bool found = false;
    for (Json &job : jobs) {
        if (readText(job, {"accountId"}) == accountId && readText(job, {"id"}) == id) {
            job["uploadedUrl"] = url.toStdString();
            found = true;
        }
    }
    // Without a match nothing is written, so a URL that arrives after its job was removed does not
    // bring the job back.
    if (found)
        writeAll(jobs);
}

QCoro::Task<> PendingUploadStore::update(QString accountId, Json job)
{
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    const QString id = readText(job, {"id"});
    const QString named = readText(job, {"accountId"});
    // A job without an account gets this one below, but a job that names another account is
    // refused before the list is read.
    if (accountId.isEmpty() || id.isEmpty() || (!named.isEmpty() && named != accountId))
        throw std::invalid_argument("Upload owner or id mismatch");
    job["accountId"] = accountId.toStdString();
    std::vector<Json> jobs = readAll();
    bool replaced = false;
    for (Json &existing : jobs) {
        if (readText(existing, {"accountId"}) == accountId && readText(existing, {"id"}) == id) {
            // Copied, not moved, as the loop may meet a second record of the same pair.
            existing = job;
            replaced = true;
        }
    }
    if (!replaced)
        jobs.push_back(std::move(job));
    writeAll(jobs);
}

QCoro::Task<std::optional<Json>> PendingUploadStore::remove(QString accountId, QString id)
{
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    std::vector<Json> jobs = readAll();
    std::optional<Json> first;
    std::vector<Json> kept;
    for (Json &job : jobs) {
        if (readText(job, {"accountId"}) == accountId && readText(job, {"id"}) == id) {
            // Every record of the pair is dropped, but only the first is returned; with no match
            // the result is empty and nothing is written.
            if (!first)
                first = job;
            continue;
        }
        kept.push_back(std::move(job));
    }
    if (first)
        writeAll(kept);
    co_return first;
}

} // namespace velmina
