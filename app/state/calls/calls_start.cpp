// Placing a one-to-one call: every refusal is a text and leaves the call as
// it was; the ringback starts only once the offer is out, so a call whose
// capture fails never rings.

#include "state/calls/calls_state.h"

#include "l10n/tr.h"
#include "services/call_services.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"

namespace velmina {

QCoro::Task<std::optional<QString>> CallsState::ensureCallMediaAccess(bool video)
{
    QList<WindowsDevice> devices{WindowsDevice::microphone};
    if (video)
        devices.append(WindowsDevice::camera);
    const WaitGuard noted = guard();
    for (const WindowsDevice device : devices) {
        bool allowed = true;
        if (m_desktop.isAllowed) {
            auto asking = m_desktop.isAllowed(device);
            allowed = co_await noted.waitFor(std::move(asking));
        }
        if (!allowed) {
            if (m_desktop.openPrivacySettings)
                m_desktop.openPrivacySettings(device);
            co_return l10n::tr(mediaAccessDeniedText(device));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> CallsState::awaitPendingCallFinish()
{
    if (!m_finishDone)
        co_return;
    const std::shared_ptr<Completion<bool>> done = m_finishDone;
    const WaitGuard noted = guard();
    try {
        auto waiting = done->wait();
        co_await noted.waitFor(std::move(waiting));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> CallsState::startCall(QString chatId, QString kind)
{
    const bool video = kind == QLatin1String("video");
    // A call asked for by one account is never placed from the next: every
    // wait of the start ends it once the session has moved on.
    const WaitGuard noted = guard();
    auto access = ensureCallMediaAccess(video);
    if (std::optional<QString> denied = co_await noted.waitFor(std::move(access)))
        co_return denied;
    std::exception_ptr error;
    try {
        auto finishing = awaitPendingCallFinish();
        co_await noted.waitFor(std::move(finishing));
        if (state().channelBroadcasts().joined())
            co_return l10n::tr(QStringLiteral("Сначала покиньте трансляцию"));
        if (m_phase != CallPhase::idle && !m_ended)
            co_return l10n::tr(QStringLiteral("Вы уже находитесь в звонке"));
        auto live = ensureLiveSocket();
        const bool connected = co_await noted.waitFor(std::move(live));
        if (!connected)
            co_return l10n::tr(QStringLiteral("Нет подключения к серверу звонков. Проверьте интернет и попробуйте снова."));
        // The socket's wait may have let another call in.
        if (m_phase != CallPhase::idle && !m_ended)
            co_return l10n::tr(QStringLiteral("Вы уже находитесь в звонке"));
        ChatPtr chat = state().chats().chatById(chatId);
        if (!chat)
            chat = Chat::make({.id = chatId, .type = QStringLiteral("private")});
        if (!canCallChat(*chat))
            co_return l10n::tr(QStringLiteral("Звонки доступны только в обычном личном чате"));
        UserPtr peer;
        for (const UserPtr &user : chat->participants)
            if (user && user->id != state().currentUserId()) {
                peer = user;
                break;
            }
        if (!peer)
            peer = User::unknown();
        if (peer->id.isEmpty())
            co_return l10n::tr(QStringLiteral("Не найден собеседник для звонка"));

        m_ending = m_ended = m_accepting = m_declining = false;
        m_peerId = peer->id;
        m_established = false;
        const UserPtr contact = state().contacts().contactById(peer->id);
        const UserPtr shown = contact ? contact : peer;
        m_peerName = shown->username;
        m_peerAvatar = shown->avatar;
        m_chatId = chatId;
        m_sessionId = newCallSessionId(chatId, peer->id);
        m_wantsVideo = video;
        m_statusText = video ? l10n::tr(QStringLiteral("Соединение…")) : l10n::tr(QStringLiteral("Звонок…"));
        m_phase = CallPhase::outgoingRinging;
        m_minimized = false;
        stopCallSound();
        state().notifyListeners();
        m_startedAtMicros.reset();

        const QString session = *m_sessionId;
        logCallAction(QStringLiteral("start chatId=%1 video=%2 callSessionId=%3")
                          .arg(chatId, video ? QStringLiteral("true") : QStringLiteral("false"), session));
        configureCallServices();
        auto starting = m_media.startCall(session, chatId, peer->id, video);
        // The call is this start's own from here: a switch during the capture
        // ends it rather than leaving it ringing with no time-out, so the
        // wait goes on and the switch is told apart after it.
        std::exception_ptr failed;
        try {
            co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(starting));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            failed = std::current_exception();
        }
        if (!noted.holds()) {
            auto ending = endStaleCall(noted, session);
            co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
        }
        if (failed)
            std::rethrow_exception(failed);
        noteMissingCamera(video);
        if (m_phase != CallPhase::idle && !m_ended && !m_ending && m_sessionId == session) {
            syncCallSound();
            // An answer that came during the capture needs no time-out.
            if (!m_established)
                startRingTimeout(true);
            state().notifyListeners();
        }
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // The failed start's own call goes, whatever changed meanwhile.
    auto finishing = finishCall(l10n::tr(QStringLiteral("Ошибка звонка")), std::nullopt);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
    co_return describeError(error);
}

} // namespace velmina
