#pragma once

// One account's notebook on this device: the book in memory, every change
// written through one serial queue (on a worker, crash-safe), the attached
// files beside it, and the copy of it all outside the app (the archive),
// which the platform side of the channel "velmina/notebook" packs.

#include "storage/notebook/notebook_book.h"
#include "storage/secure_storage.h"
#include "utils/async_mutex.h"
#include "utils/atomic_file.h"
#include "utils/load_once.h"
#include "utils/storage_errors.h"

#include "channel/encodable_value.h"
#include "channel/method_codec.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

namespace channel {
class BinaryMessenger;
class MethodChannel;
} // namespace channel

class Clock;

// The platform side of the archive: one call of "velmina/notebook" and its
// reply. Its arguments carry the archive password, so nothing here or in
// its callers ever logs them.
class NotebookArchiveHost {
public:
    virtual ~NotebookArchiveHost() = default;
    virtual QCoro::Task<channel::MethodReply> call(std::string method, channel::EncodableMap arguments) = 0;
};

// The archive host over the host's messenger; without one (or on a host that
// has no such side) every call answers "not implemented".
class NotebookArchiveChannel final : public NotebookArchiveHost {
public:
    explicit NotebookArchiveChannel(channel::BinaryMessenger *messenger);
    ~NotebookArchiveChannel() override;
    QCoro::Task<channel::MethodReply> call(std::string method, channel::EncodableMap arguments) override;

private:
    // Shared so that a call encoding on a worker can tell, when it comes
    // back, whether the channel is still there to send on.
    std::shared_ptr<channel::MethodChannel> m_channel;
};

// The platform side refused: `code` as it answered ("folder": a copy folder
// must be chosen first); the message may be empty.
class NotebookPlatformError : public StorageError {
public:
    NotebookPlatformError(QString code, const QString &message)
        : StorageError(message)
        , m_code(std::move(code))
    {
    }
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The platform has no side for the archive (Windows, and a host that says
// "not implemented").
class NotebookHostMissing : public StorageError {
public:
    NotebookHostMissing()
        : StorageError(QStringLiteral("velmina/notebook is not implemented"))
    {
    }
};

struct NotebookStoreDeps {
    QString accountId;
    // The user's documents folder: the books live in its "notebooks".
    QString documentsDir;
    // The app's own temporary folder: archives are unpacked there.
    QString tempDir;
    SecureStorage secrets;
    Clock &clock;
    NotebookArchiveHost &archive;
    // The file system calls of the book's writes (tests fail them).
    FileLayer *files = &FileLayer::system();
};

class NotebookStore : public QObject {
    Q_OBJECT
public:
    using Change = std::function<void(NotebookEntries &)>;

    // An empty account id throws StateError "Требуется аккаунт".
    explicit NotebookStore(NotebookStoreDeps deps, QObject *parent = nullptr);
    ~NotebookStore() override;

    const QString &accountId() const { return m_deps.accountId; }
    const QString &owner() const { return m_owner; }
    // documents/notebooks/<owner>.
    const QString &directory() const { return m_directory; }

    // Loads the book once; callers share the load under way, and a failed
    // load is forgotten so that the next call tries again.
    QCoro::Task<> ready();
    bool isLoaded() const { return m_loaded; }

    const Json *entry(const QString &id) const { return m_entries->find(id); }
    const NotebookEntries &entries() const { return *m_entries; }
    QString newId() const { return newNotebookId(); }
    Json newEntry(const NotebookEntryFields &fields = {}) const;

    // Stores a new or changed entry with a fresh "updated"; a parent that is
    // gone fails with StateError "Папка удалена", one inside the entry with
    // FormatError "Нельзя переместить запись внутрь себя".
    QCoro::Task<> saveEntry(Json entry);
    // Adds the entry as it is, unless its id is in the book already.
    QCoro::Task<> importBundle(Json entry);
    // Removes the entry and lifts its children one level; an entry that came
    // from the chat leaves a hidden marker so that it is not brought back.
    QCoro::Task<> removeEntry(QString id);
    // The write queue: `change` is applied, in turn, to a copy of the book
    // as it is when the turn comes; the copy is written and then becomes the
    // book. A change that throws writes nothing.
    QCoro::Task<> mutate(Change change);

    // The asset's file; a key that is no asset key throws FormatError
    // "Некорректное имя".
    QString assetFile(const QString &key) const;
    // Copies a file in under a new key; {"key", "name", "image"}.
    QCoro::Task<Json> importAssetFile(QString file, QString name, bool image);
    // Deletes the file once neither queue holds anything that may still
    // refer to it and no entry does.
    QCoro::Task<> deleteAssetIfUnused(QString key);

    // ---- the copy outside the app (notebook_archive.cpp)
    void schedulePublish(bool automatic = true);
    QCoro::Task<> saveArchiveNow();
    QCoro::Task<bool> chooseCopyFolder();
    QCoro::Task<> setArchivePassword(QString current, QString next);
    // The number of entries taken over.
    QCoro::Task<int> importArchive(QString source, QString password);

    bool needsFolder() const { return m_needsFolder; }
    const std::optional<QString> &copyError() const { return m_copyError; }
    const std::optional<QString> &copyLocation() const { return m_copyLocation; }
    bool copyDeclined() const { return m_copyDeclined; }
    bool isProtected() const { return m_protected; }
    bool copyBusy() const { return m_copyBusy; }

    QString passwordKey() const { return QStringLiteral("notes-password-") + m_owner; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> load();
    QCoro::Task<> writeBook(std::shared_ptr<const NotebookEntries> next);
    QCoro::Task<> copyStep(qint64 generation, bool automatic);
    QCoro::Task<> writeMark(QString name, bool present);
    // Static: it is asked after a wait, when the store may be gone, and a
    // member call on a destroyed store is itself a use of it.
    static bool alive(const std::weak_ptr<bool> &token) { return !token.expired(); }

    NotebookStoreDeps m_deps;
    QString m_owner;
    QString m_directory;
    LoadOnce<bool> m_loading;
    bool m_loaded = false;
    // Shared with the worker that writes or publishes it, so that neither
    // takes a copy of its own.
    std::shared_ptr<const NotebookEntries> m_entries = std::make_shared<const NotebookEntries>();
    // Shared with the queued steps, which may outlive the store at exit.
    std::shared_ptr<AsyncMutex> m_writes = std::make_shared<AsyncMutex>();
    std::shared_ptr<AsyncMutex> m_copies = std::make_shared<AsyncMutex>();
    bool m_needsFolder = false;
    std::optional<QString> m_copyError;
    std::optional<QString> m_copyLocation;
    bool m_copyDeclined = false;
    bool m_protected = false;
    bool m_copyBusy = false;
    qint64 m_copyGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
