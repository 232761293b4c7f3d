/*
 * Drives the joining and closing of the broadcast screen and the sending of comments and polls.
 * Each operation that waits raises its busy flag, calls `changed`, awaits through a WaitGuard
 * built on the object's own m_alive, then lowers the flag and calls `changed` again. A none result
 * means success and a text means refusal. The screen state has nothing to report on ending or
 * closing until open has stored the app state and the service.
 */
#include "state/broadcasts/broadcast_screen_states.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/wait_guard.h"

namespace velmina {

// ---- the screen

ChannelBroadcastScreenState::ChannelBroadcastScreenState(QString chatId, QString broadcastId)
    : m_chatId(std::move(chatId))
    , m_broadcastId(std::move(broadcastId))
{
}

// The flag is written, not just released, because a guard made from it may still hold it during a
// wait.
ChannelBroadcastScreenState::~ChannelBroadcastScreenState() { *m_alive = false; }

bool ChannelBroadcastScreenState::showsProgressOnly() const
{
    // Before open the service is null, so progress shows; the order of the tests also protects the
    // dereference.
    return m_joining || !m_service || !m_service->currentBroadcast();
}

std::optional<QString> ChannelBroadcastScreenState::endingText() const
{
    if (m_state && m_state->calls().isLiveSessionTerminating(QStringLiteral("broadcast"), m_broadcastId))
        return l10n::tr(QStringLiteral("Завершение эфира…"));
    return std::nullopt;
}

QCoro::Task<> ChannelBroadcastScreenState::open(AppState &state, std::function<void()> changed,
                                                std::function<void(QString)> showError)
{
    m_state = &state;
    m_service = &state.channelBroadcasts();
    // Set before the early return, so a screen reopened on a broadcast already joined is reported
    // as well.
    m_service->setScreenOpen(true);
    const auto &current = m_service->currentBroadcast();
    if (m_service->isJoined() && current && current->id == m_broadcastId)
        co_return;
    m_joining = true;
    if (changed)
        changed();
    // This guard follows the screen's life; the account is watched by the guard inside
    // joinChannelBroadcast.
    const WaitGuard noted(m_alive);
    auto joining = state.broadcasts().joinChannelBroadcast(m_broadcastId);
    std::optional<QString> refused;
    try {
        refused = co_await noted.waitFor(std::move(joining));
    } catch (const StaleAnswer &) {
        // The join went stale (another account): a screen still shown stops
        // showing its progress.
        if (noted.holds()) {
            // Members may be touched here only because holds() has just shown that the screen
            // still exists.
            m_joining = false;
            if (changed)
                changed();
        }
        throw;
    }
    // Progress ends before the refusal is shown, so the error never appears over a screen that
    // still says it is joining.
    m_joining = false;
    if (changed)
        changed();
    if (refused && showError)
        showError(*refused);
}

bool ChannelBroadcastScreenState::closeCheck()
{
    if (!m_service)
        return false;
    const bool joined = m_service->isJoined();
    const auto &current = m_service->currentBroadcast();
    const bool ours = current && current->id == m_broadcastId;
    // Remembers that the join once succeeded. While the first join is running, `joined` is false
    // and so is this flag, so `left` stays false and the screen does not close itself too early.
    if (joined && ours)
        m_joinedOnce = true;
    // `ours` comes first, as it also proves that `current` holds a value.
    const bool ended = ours && !current->isLive();
    const bool left = m_joinedOnce && (!joined || !ours);
    if (m_closeScheduled || !(ended || left))
        return false;
    m_closeScheduled = true;
    return true;
}

void ChannelBroadcastScreenState::close()
{
    if (m_service)
        m_service->setScreenOpen(false);
}

// ---- the comment composer

QCoro::Task<> ChannelBroadcastCommentComposerState::send(bool mayComment, Send callback, std::function<void()> changed,
                                                         std::function<void()> sent)
{
    const QString text = m_text.trimmed();
    if (!mayComment || m_sending || text.isEmpty() || !callback)
        co_return;
    m_sending = true;
    m_error.reset();
    if (changed)
        changed();
    const WaitGuard noted(m_alive);
    auto sending = callback(text);
    // The lines below write members, so they rely on waitFor not returning normally once the
    // composer is gone.
    std::optional<QString> result = co_await noted.waitFor(std::move(sending));
    m_sending = false;
    m_error = std::move(result);
    if (!m_error) {
        m_text.clear();
        if (sent)
            sent();
    }
    if (changed)
        changed();
}

// ---- the poll composer

void ChannelBroadcastPollComposerState::setOption(int index, const QString &text)
{
    if (index >= 0 && index < m_options.size())
        m_options[index] = text.left(kOptionLength);
}

void ChannelBroadcastPollComposerState::addOption()
{
    if (canAddOption())
        m_options.append(QString());
}

void ChannelBroadcastPollComposerState::removeOption(int index)
{
    // With two fields left nothing is removed, even for a valid index.
    if (canRemoveOption() && index >= 0 && index < m_options.size())
        m_options.removeAt(index);
}

QCoro::Task<bool> ChannelBroadcastPollComposerState::submit(Submit callback, std::function<void()> changed)
{
    if (m_submitting || !callback)
        co_return false;
    // Blank options are dropped from the draft only. Fields "Да", " " and "Нет" give a draft of
    // two options, which passes, while the form keeps its three fields.
    ChannelBroadcastPollDraft draft{.question = m_question.trimmed(), .options = {}};
    for (const QString &option : m_options)
        if (const QString trimmed = option.trimmed(); !trimmed.isEmpty())
            draft.options << trimmed;
    std::optional<QString> refusal;
    // The question is checked first, so a form that fails both checks shows only the text about
    // the question.
    if (draft.question.isEmpty())
        refusal = l10n::tr(QStringLiteral("Напишите вопрос для зрителей"));
    else if (draft.options.size() < kMinOptions)
        refusal = l10n::tr(QStringLiteral("Добавьте минимум два варианта ответа"));
    if (refusal) {
        m_error = std::move(refusal);
        if (changed)
            changed();
        co_return false;
    }
    m_submitting = true;
    m_error.reset();
    if (changed)
        changed();
    const WaitGuard noted(m_alive);
    auto submitting = callback(std::move(draft));
    std::optional<QString> result = co_await noted.waitFor(std::move(submitting));
    m_submitting = false;
    m_error = std::move(result);
    if (changed)
        changed();
    co_return !m_error;
}

} // namespace velmina
