#pragma once

// The stickers and gifts the views of the app read from the shared state:
// every pack the user can pick from (with the user's shelf arrangement), the
// official packs, the people a gift can go to, and the counter that tells
// the chats' pack cards that the user's sticker library changed.

#include "models/gifts.h"
#include "models/sticker_shelf.h"
#include "state/state_area.h"
#include "utils/json.h"

#include <QtCore/QList>

#include <qcoro/qcorotask.h>

namespace velmina {

class StickersState final : public StateArea {
public:
    explicit StickersState(AppState &state) : StateArea(state) {}

    // The user's workshop packs (owned, then installed), then the official
    // ones. A failed library read keeps the official packs and says why in
    // `error`; a change of the signed-in user during a wait ends with
    // `StaleAnswer`, nothing of the half-read shelf returned.
    QCoro::Task<StickerShelfData> loadStickerShelf();
    // The official packs' maps; never fails (a failure is an empty list).
    QCoro::Task<QList<Json>> loadStickerPacks();
    // The peers of private chats and the contact book's users, once each,
    // without the user and bots, sorted by name.
    QList<GiftPerson> giftRecipients() const;

    qint64 stickerLibraryRevision() const { return m_libraryRevision; }
    // After an install or a removal from the library: raises the revision
    // and notifies at once.
    void markStickerLibraryChanged();

private:
    qint64 m_libraryRevision = 0;
};

} // namespace velmina
