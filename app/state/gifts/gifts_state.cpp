#include "state/gifts/gifts_state.h"

#include "api/velmina_api.h"
#include "config/endpoint_manager.h"

namespace velmina {

namespace {

// Gives the check's flag back however the check ends (a stale answer
// included); a reset meanwhile has already freed it for the new account.
struct GiftCheckEnd {
    GiftEvents &events;
    std::weak_ptr<bool> stateAlive;
    qint64 generation;
    std::optional<QList<GiftNotice>> unseen{};
    ~GiftCheckEnd()
    {
        if (stateAlive.lock())
            events.finishCheck(generation, unseen);
    }
};

} // namespace

GiftsState::GiftsState(AppState &state) : StateArea(state), m_pending(state.preferences()) {}

void GiftsState::onGiftReceived(const Json &payload)
{
    m_events.onReceived(payload, api().endpoints().currentApiOrigin());
}

QCoro::Task<> GiftsState::checkIncoming()
{
    const std::optional<qint64> generation = m_events.beginCheck();
    if (!generation)
        co_return;
    GiftCheckEnd end{m_events, state().aliveToken(), *generation};
    GiftsApi gifts(api());
    const WaitGuard noted = guard();
    const GiftResult<QList<GiftNotice>> answer = co_await noted.waitFor(gifts.unseen());
    if (answer.ok())
        end.unseen = *answer.value;
}

} // namespace velmina
