#pragma once

// The gift feature's share of the shared state: the queue of received gifts
// with the change counter (`GiftEvents`), the pending orders of each account
// (`PendingGifts`) and the unseen check that runs after every socket
// connection. The socket's three gift events and the account switch reach
// it here.

#include "services/gifts_api.h"
#include "state/gifts/gift_events.h"
#include "state/gifts/pending_gifts.h"
#include "state/state_area.h"

#include <qcoro/qcorotask.h>

namespace velmina {

class GiftsState final : public StateArea {
public:
    explicit GiftsState(AppState &state);

    GiftEvents &events() { return m_events; }
    PendingGifts &pending() { return m_pending; }
    GiftsApi client() const { return GiftsApi(api()); }

    void onGiftReceived(const Json &payload);
    void onGiftsChanged() { m_events.onChanged(); }
    // Fetches the unseen gifts and queues them; at most one at a time,
    // quiet on every failure.
    QCoro::Task<> checkIncoming();
    // On an account switch: the old account's notices and its check go.
    void reset() { m_events.reset(); }

private:
    GiftEvents m_events;
    PendingGifts m_pending;
};

} // namespace velmina
