#pragma once

// The notebooks of the accounts used in this run, one store each for the
// whole process, and the road from the notes chat into them: every note the
// user writes to the notes chat becomes an entry, and the notebook screen
// brings over all stored notes once each time it opens. Ids derived from the
// message ("legacy-…", "legacy-album-…") make both roads idempotent.

#include "models/message.h"
#include "state/state_area.h"
#include "storage/notebook/notebook_store.h"

#include <QtCore/QHash>
#include <map>
#include <memory>

namespace velmina {

class NotebookState final : public StateArea {
public:
    // `archive`: the platform side of the archive; null: the host's channel.
    NotebookState(AppState &state, NotebookArchiveHost *archive);
    ~NotebookState() override;

    // The account's store, made on first use and kept for the life of the
    // state; an empty id throws StateError "Требуется аккаунт".
    NotebookStore &storeFor(const QString &accountId);
    // The signed-in account's store; null while nobody is signed in.
    NotebookStore *currentStore();

    // A new entry with a fresh id and the present time.
    Json notebookEntryMap(const NotebookEntryFields &fields = {}) const;

    // The message of the notes chat as an entry of the store (its own once,
    // an album's parts into one). Writes nothing when the account changes
    // meanwhile. Fails with FormatError "Недоступное вложение" for a file it
    // may not take, or with the store's or the download's error.
    QCoro::Task<> saveToNotebook(NotebookStore &store, MessagePtr message, QString accountId);
    // Every stored note of the signed-in account into its store; the number
    // that failed (they are tried again next time).
    QCoro::Task<int> importLocalNotesToNotebook(NotebookStore &store);
    // A note was written to the notes chat of the signed-in account: it is
    // saved into the notebook beside, and a failure only logged.
    void onLocalNoteAppended(MessagePtr message);

private:
    QCoro::Task<> runSave(NotebookStore &store, MessagePtr message, QString accountId, WaitGuard noted);
    QCoro::Task<Json> assetOf(NotebookStore &store, const Message &message, QString accountId, WaitGuard noted);
    QCoro::Task<> saveLogged(MessagePtr message, QString accountId);

    std::unique_ptr<NotebookArchiveChannel> m_ownArchive;
    NotebookArchiveHost &m_archive;
    std::map<QString, std::unique_ptr<NotebookStore>> m_stores;
    // One save at a time per store: two parts of an album saved side by side
    // would both find no album entry and the second would be lost.
    QHash<const NotebookStore *, std::shared_ptr<AsyncMutex>> m_saving;
};

} // namespace velmina
