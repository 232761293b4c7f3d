// The copy of the notebook outside the app: when a copy is due, the state
// the archive page shows, the password, and bringing an archive back.

#include "storage/notebook/notebook_store.h"

#include "l10n/tr.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/file_copy.h"
#include "utils/storage_errors.h"
#include "utils/worker.h"

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace velmina {

using channel::EncodableList;
using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodReply;

// Without a messenger m_channel stays empty, and call then answers notImplemented, which
// answered() turns into NotebookHostMissing.
NotebookArchiveChannel::NotebookArchiveChannel(channel::BinaryMessenger *messenger)
{
    if (messenger)
        m_channel = std::make_shared<channel::MethodChannel>(*messenger, "velmina/notebook");
}

NotebookArchiveChannel::~NotebookArchiveChannel() = default;

// Encodes on a worker, then sends and waits for the reply. The failures it detects itself come
// back as error replies: "unencodable", kClosedCode when the channel has gone, and "undecodable"
// when the wait ends without a reply.
QCoro::Task<MethodReply> NotebookArchiveChannel::call(std::string method, EncodableMap arguments)
{
    if (!m_channel)
        co_return MethodReply::notImplemented();
    // A publish carries the whole book, tens of megabytes at its longest, and
    // its encoding checks and copies every byte: the worker does it, and the
    // arguments are let go there too.
    auto encode = [call = channel::MethodCall{std::move(method), EncodableValue(std::move(arguments))}]() mutable
        -> std::optional<std::vector<std::uint8_t>> {
        // Moved into a local so that the arguments are destroyed when this body ends, still on the
        // worker, and not whenever the lambda object goes.
        const channel::MethodCall taken = std::move(call);
        try {
            return channel::encodeMethodCall(taken);
        } catch (const std::invalid_argument &) {
            return std::nullopt;
        }
    };
    // Taken before the wait because this object may be destroyed during it; from here on the
    // coroutine uses `sender` and no longer touches m_channel.
    const std::weak_ptr<channel::MethodChannel> sender = m_channel;
    std::optional<std::vector<std::uint8_t>> message =
        co_await runOnWorker<std::optional<std::vector<std::uint8_t>>>(std::move(encode));
    if (!message)
        co_return MethodReply::error("unencodable");
    // The store that asked may have gone with its channel while the worker
    // encoded: nothing is sent then.
    const std::shared_ptr<channel::MethodChannel> open = sender.lock();
    if (!open)
        co_return MethodReply::error(std::string(channel::kClosedCode));
    Completion<std::optional<MethodReply>> replied;
    open->invokeEncoded(std::move(*message), replied.completer());
    auto waiting = replied.wait();
    const std::optional<MethodReply> reply = co_await std::move(waiting);
    co_return reply ? *reply : MethodReply::error("undecodable");
}

namespace {

// The reply's value, or the failure it stands for.
const EncodableValue *answered(const MethodReply &reply)
{
    // Callers keep the reply in a local while they read through the returned pointer. It may be
    // null, which copyStep and chooseCopyFolder test for.
    if (reply.isNotImplemented())
        throw NotebookHostMissing();
    if (const channel::MethodError *error = reply.errorInfo())
        throw NotebookPlatformError(QString::fromStdString(error->code), QString::fromStdString(error->message));
    return reply.result();
}

EncodableValue text(const QString &value) { return EncodableValue(value.toStdString()); }

} // namespace

// Gives the request a number and starts its copyStep without waiting. If requests 2 and 3 arrive
// while step 1 holds the lock, step 2 later sees that 3 is current and returns, so only step 3
// publishes again. The busy flag stays set until the newest step is through.
void NotebookStore::schedulePublish(bool automatic)
{
    const qint64 generation = ++m_copyGeneration;
    m_copyBusy = true;
    spawnDetached(copyStep(generation, automatic));
}

QCoro::Task<> NotebookStore::copyStep(qint64 generation, bool automatic)
{
    // The store may be destroyed while this coroutine is suspended, so the token has to be tested
    // after a wait before any member is read. The mutex is held by its own shared pointer,
    // declared before the guard, so it still exists when the guard releases it.
    const std::weak_ptr<bool> token = m_alive;
    const std::shared_ptr<AsyncMutex> copies = m_copies;
    const AsyncMutex::Guard turn = co_await copies->lock();
    // A newer request will publish the newer book: only the last of a burst
    // of writes makes an attempt.
    if (!alive(token) || generation != m_copyGeneration)
        co_return;
    bool failed = false;
    QString platformCode;
    try {
        const std::optional<QString> password = co_await m_deps.secrets.readValue(passwordKey());
        if (!alive(token))
            co_return;
        // A protected book whose password cannot be read must not go out with an empty password.
        // The throw lands in the handlers below and is recorded as a failed copy.
        if (m_protected && (!password || password->isEmpty()))
            throw StateError(l10n::tr(QStringLiteral("Ключ архива недоступен")));
        // A long book's text and its asset keys are a walk over every entry:
        // the worker takes it, not the UI thread.
        struct Published {
            std::string manifest;
            EncodableList files;
        };
        // Entries and owner are captured by value, so the worker does not reach through `this`,
        // which may be gone by the time it runs.
        auto encode = [entries = m_entries, owner = m_owner]() {
            Published published{.manifest = encodeNotebookBook(*entries, owner).toStdString(), .files = {}};
            for (const QString &key : notebookAssetKeys(entries->values()))
                published.files.push_back(text(key));
            return published;
        };
        Published published = co_await runOnWorker<Published>(std::move(encode));
        if (!alive(token))
            co_return;
        EncodableMap arguments;
        arguments.emplace("owner", text(m_owner));
        arguments.emplace("automatic", EncodableValue(automatic));
        arguments.emplace("password", text(password.value_or(QString())));
        arguments.emplace("root", text(m_directory));
        arguments.emplace("manifest", EncodableValue(std::move(published.manifest)));
        arguments.emplace("files", EncodableValue(std::move(published.files)));
        const MethodReply reply = co_await m_deps.archive.call("publish", std::move(arguments));
        if (!alive(token))
            co_return;
        const EncodableValue *value = answered(reply);
        // A non-empty string is the place of the copy. An empty string means the copy was
        // declined: the old location and the "pending" mark are then left alone, and no error is
        // recorded. A reply without a string counts as a copy whose location is unknown.
        const std::string *where = value ? value->getIf<std::string>() : nullptr;
        m_copyDeclined = where && where->empty();
        if (!m_copyDeclined) {
            m_copyLocation = where ? std::optional<QString>(QString::fromStdString(*where)) : std::nullopt;
            // A request made during the publish may stand for changes this copy lacks. If 5 was
            // requested while 4 was publishing, step 4 leaves the mark for step 5 to clear.
            if (generation == m_copyGeneration) {
                co_await writeMark(QStringLiteral("pending"), false);
                if (!alive(token))
                    co_return;
            }
        }
    } catch (const NotebookPlatformError &error) {
        failed = true;
        platformCode = error.code();
    } catch (const WaitCancelled &) {
        // Rethrown ahead of the general handler so that a cancelled wait is not recorded as a
        // failed copy.
        throw;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // Only the platform code "folder" asks for a folder. Other failures, including those that
        // leave platformCode empty, get the general message.
        m_needsFolder = platformCode == QLatin1String("folder");
        m_copyError = m_needsFolder ? l10n::tr(QStringLiteral("Выберите папку для копии после переустановки"))
                                    : l10n::tr(QStringLiteral("Копия вне приложения не обновилась"));
    } else {
        m_copyError.reset();
        m_needsFolder = false;
    }
    // An older step leaves the flag set, because a newer one is still waiting for its turn.
    if (generation == m_copyGeneration)
        m_copyBusy = false;
    Q_EMIT changed();
}

// Asks for a copy and returns once the attempt has ended. A failed copy is not thrown from here;
// copyStep leaves it in m_copyError.
QCoro::Task<> NotebookStore::saveArchiveNow()
{
    const std::weak_ptr<bool> token = m_alive;
    co_await ready();
    if (!alive(token))
        co_return;
    schedulePublish(false);
    Q_EMIT changed();
    // QCoro tasks start running at once, so copyStep has already asked for this lock. Getting it
    // here means that step has let go of it.
    const std::shared_ptr<AsyncMutex> copies = m_copies;
    const AsyncMutex::Guard tail = co_await copies->lock();
}

// Gives false for a reply that is empty or not a boolean, while a platform failure throws from
// answered(). No member is used after the wait, so no token is needed.
QCoro::Task<bool> NotebookStore::chooseCopyFolder()
{
    EncodableMap arguments;
    arguments.emplace("owner", text(m_owner));
    const MethodReply reply = co_await m_deps.archive.call("folder", std::move(arguments));
    const EncodableValue *value = answered(reply);
    const bool *chosen = value ? value->getIf<bool>() : nullptr;
    co_return chosen && *chosen;
}

// An empty `next` removes the protection. The checks come before any write, so a refused change
// leaves the stored password and the mark as they were.
QCoro::Task<> NotebookStore::setArchivePassword(QString current, QString next)
{
    const std::weak_ptr<bool> token = m_alive;
    co_await ready();
    const std::optional<QString> stored = co_await m_deps.secrets.readValue(passwordKey());
    if (!alive(token))
        co_return;
    if (!next.isEmpty() && next.size() < 8)
        throw FormatError(l10n::tr(QStringLiteral("Слишком короткий пароль")));
    // Tested before the comparison below, where a missing password counts as empty: an empty
    // `current` would otherwise match and replace a password that merely could not be read.
    if (m_protected && !stored)
        throw FormatError(l10n::tr(QStringLiteral("Ключ архива недоступен. Восстановите копию с паролем.")));
    if (stored.value_or(QString()) != current)
        throw FormatError(l10n::tr(QStringLiteral("Неверный пароль")));
    // The password is written before its mark and deleted after it. A stop between the two steps
    // can leave a password without the mark, but not the mark without a password, a state in which
    // copyStep refuses to publish.
    if (!next.isEmpty()) {
        co_await m_deps.secrets.writeValue(passwordKey(), next);
        co_await writeMark(QStringLiteral("protected"), true);
    } else {
        co_await writeMark(QStringLiteral("protected"), false);
        co_await m_deps.secrets.deleteValue(passwordKey());
    }
    if (!alive(token))
        co_return;
    m_protected = !next.isEmpty();
    // Set before the attempt, so the mark still stands if the copy fails or is cut short; copyStep
    // clears it after a copy goes through.
    co_await writeMark(QStringLiteral("pending"), true);
    if (!alive(token))
        co_return;
    co_await saveArchiveNow();
}

namespace {

// Entries of the archive that are new to the book or newer than its own.
bool takesOver(const NotebookEntries &book, const Json &candidate)
{
    // The comparison is strict: with both at 1000 the book keeps its own entry, and at 1001 the
    // archived one wins. Importing the same archive twice therefore takes nothing the second time.
    // Both fields are known to exist because the entries have passed decodeNotebookBook.
    const Json *own = book.find(candidate["id"].get<std::string>());
    return !own || candidate["updated"].get<qint64>() > (*own)["updated"].get<qint64>();
}

} // namespace

// Has the platform unpack the archive into a temporary stage, decodes its book, copies the
// attachments it needs under new names, and only then merges the entries. Returns how many entries
// were taken.
QCoro::Task<int> NotebookStore::importArchive(QString source, QString password)
{
    const std::weak_ptr<bool> token = m_alive;
    co_await ready();
    if (!alive(token))
        co_return 0;
    // QTemporaryDir creates only its own folder, not missing parents.
    QDir().mkpath(m_deps.tempDir);
    QTemporaryDir made(QDir(m_deps.tempDir).filePath(QStringLiteral("book-import-XXXXXX")));
    if (!made.isValid())
        throw FileSystemError(QStringLiteral("Cannot create the import stage"), m_deps.tempDir);
    // Removed below on a worker, on every path, rather than by the
    // destructor on the UI loop: an archive may be large.
    made.setAutoRemove(false);
    const QString stage = made.path();
    int count = 0;
    std::exception_ptr failure;
    try {
        EncodableMap arguments;
        arguments.emplace("owner", text(m_owner));
        arguments.emplace("source", text(source));
        arguments.emplace("stage", text(stage));
        arguments.emplace("password", text(password));
        const MethodReply reply = co_await m_deps.archive.call("import", std::move(arguments));
        answered(reply);
        auto read = [stage, owner = m_owner]() {
            // A missing book.json is read as empty text, which decodeNotebookBook refuses like any
            // other foreign format.
            const std::optional<QByteArray> bytes = readWholeFile(QDir(stage).filePath(QStringLiteral("book.json")));
            return decodeNotebookBook(bytes.value_or(QByteArray()), owner);
        };
        const NotebookEntries archived = co_await runOnWorker<NotebookEntries>(std::move(read));
        if (!alive(token))
            co_return 0;
        // A first selection, so that only attachments of entries likely to be taken are copied.
        std::vector<NotebookEntries::Entry> candidates;
        for (const NotebookEntries::Entry &entry : archived.values()) {
            if (takesOver(*m_entries, *entry))
                candidates.push_back(entry);
        }
        auto copyAssets = [keys = notebookAssetKeys(candidates), stage, directory = m_directory]() {
            QHash<QString, QString> renamed;
            for (const QString &key : keys) {
                const QString from = QDir(stage).filePath(key);
                if (!QFile::exists(from))
                    throw FormatError(l10n::tr(QStringLiteral("В архиве отсутствует вложение")));
                // A new id keeps an imported file from overwriting one the book already uses. The
                // extension stays: a key ending in ".png" gets a new id followed by ".png".
                const qsizetype dot = key.indexOf(QLatin1Char('.'));
                const QString fresh = newNotebookId() + (dot < 0 ? QString() : key.mid(dot));
                if (!copyFileInPieces(from, QDir(directory).filePath(fresh)))
                    throw FileSystemError(QStringLiteral("Cannot copy the attachment"), from);
                renamed.insert(key, fresh);
            }
            return renamed;
        };
        const QHash<QString, QString> renamed = co_await runOnWorker<QHash<QString, QString>>(std::move(copyAssets));
        if (!alive(token))
            co_return 0;
        std::vector<Json> incoming;
        for (const NotebookEntries::Entry &entry : candidates) {
            // The decoded entries are shared and constant, so the keys are rewritten in a copy.
            // Every key has a new name here, since copyAssets throws when a file is missing.
            Json copy = *entry;
            for (Json &asset : copy["assets"])
                asset["key"] = toStd(renamed.value(toQString(asset["key"].get<std::string>())));
            incoming.push_back(std::move(copy));
        }
        if (!password.isEmpty()) {
            const std::optional<QString> stored = co_await m_deps.secrets.readValue(passwordKey());
            // The archive's password is adopted only when the book has no usable one of its own.
            // This also covers a protected book whose key was lost, the case setArchivePassword
            // answers by asking for a restore.
            if (!(m_protected && stored)) {
                co_await m_deps.secrets.writeValue(passwordKey(), password);
                co_await writeMark(QStringLiteral("protected"), true);
                if (!alive(token))
                    co_return 0;
                m_protected = true;
            }
        }
        // The book may have changed during the waits above, so takesOver is asked again on the
        // book being changed. `count` can be captured by reference because this coroutine waits
        // for mutate.
        Change merge = [&count, incoming = std::move(incoming), owner = m_owner](NotebookEntries &book) {
            int taken = 0;
            for (const Json &entry : incoming) {
                if (takesOver(book, entry)) {
                    book.put(entry);
                    ++taken;
                }
            }
            // The decoded result is dropped; the round trip is there for its checks on the merged
            // book. Entries valid on their own can clash together, for instance when an imported
            // folder sits inside one that the book keeps inside it. The throw comes before `count`
            // is set.
            decodeNotebookBook(encodeNotebookBook(book, owner), owner);
            count = taken;
        };
        co_await mutate(std::move(merge));
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the error is kept until the stage has
        // been removed.
        failure = std::current_exception();
    }
    auto remove = [stage]() { return QDir(stage).removeRecursively(); };
    co_await runOnWorker<bool>(std::move(remove));
    if (failure)
        std::rethrow_exception(failure);
    co_return count;
}

} // namespace velmina
