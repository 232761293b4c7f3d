/*
 * Turns reactions from the menu, the picker and the double tap into a server toggle plus a burst
 * animation. A burst is requested before its toggle is asked for, so the animation doesn't wait
 * for the answer. Menu and picker choices both end in `react`, which drops the outcome, while
 * `quickReaction` waits and reports a failure. Work that resumes later checks that the part still
 * exists and that the account is the one that began it.
 */
#include "ui/chat/chat_page_reactions.h"

#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/messages/messages_state.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "ui/bubbles/reaction_burst.h"
#include "ui/chat/message_action_menu.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace velmina {

ChatPageReactions::ChatPageReactions(AppState &state, LocalChatOptions *options, QWidget *page, Seams seams)
    : QObject(page), m_state(state), m_options(options), m_page(page), m_seams(std::move(seams))
{
    // A new reaction bursts over the window, unless the account turned
    // emoji motion off or the platform asks for less motion.
    connect(this, &ChatPageReactions::burstRequested, this, &ChatPageReactions::showBurst);
}

// The burst is still requested from `ReactionBurst` when motion is off; the flag is handed on for
// it to decide. With no account signed in, the option is read with no scope.
void ChatPageReactions::showBurst(const QString &emoji, QPoint at, bool expanded)
{
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    const bool motion = (m_options ? m_options->readFlag(scope, ChatOption::emojiMotion)
                                   : chatOptionDefault(ChatOption::emojiMotion)) &&
                        reducedMotionDuration(m_page, ReactionBurst::kLength) > Duration::zero();
    const PerformanceSettings *performance = m_state.performanceSettings();
    const bool lite = performance && (performance->isConstrained() || performance->batterySaverActive());
    // `QPoint::isNull` is true for (0, 0), so that exact point counts as no position given.
    ReactionBurst::show(m_page, emoji, at.isNull() ? std::nullopt : std::optional<QPoint>(at), expanded,
                        m_state.clock(), lite, motion);
}

void ChatPageReactions::react(const Json &message, const QString &emoji, QPoint at)
{
    const QString id = idToString(field(message, "_id"));
    if (id.isEmpty())
        return;
    // Taking one's own reaction back plays nothing; a new one bursts. The
    // toggle shows nothing, whatever its outcome.
    if (!hasOwnReaction(message, m_state.currentUserId(), emoji))
        Q_EMIT burstRequested(emoji, at, false);
    spawnDetached(m_state.messages().toggleReactionAsync(id, emoji));
}

void ChatPageReactions::openPicker(const QString &messageId)
{
    if (messageId.isEmpty())
        return;
    const QString opener = m_state.currentUserId();
    spawnDetached(showReactionEmojiPicker(
        m_page, [part = QPointer<ChatPageReactions>(this), messageId, opener](const QString &emoji) {
            // The picker may answer long after it opened. The part is tested first because the
            // other checks read through it, and the message is looked up anew so `react` judges
            // own reactions on its current state.
            if (!part || part->m_state.currentUserId() != opener || !part->m_seams.message)
                return;
            if (const MessagePtr message = part->m_seams.message(messageId))
                part->react(message->toJson(), emoji, QPoint());
        }));
}

QCoro::Task<> ChatPageReactions::quickReaction(MessagePtr message, QString emoji, QPoint at)
{
    if (!message || message->id.isEmpty() || emoji.isEmpty())
        co_return;
    // Own reactions are read from the store here, not from `message`, and before the toggle
    // changes them.
    if (m_state.messages().ownReactionOf(message->id) != emoji)
        Q_EMIT burstRequested(emoji, at, true);
    // Everything needed after the wait is copied into locals now, since `this` may be destroyed by
    // then.
    const QPointer<ChatPageReactions> part(this);
    AppState &state = m_state;
    const QString opener = state.currentUserId();
    std::optional<QString> failure;
    try {
        auto toggling = state.messages().toggleReaction(message->id, emoji);
        failure = co_await std::move(toggling);
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &) {
        failure = l10n::tr(QStringLiteral("Не удалось поставить реакцию. Попробуйте ещё раз."));
    }
    if (!failure || !part || state.currentUserId() != opener || !part->m_seams.snack)
        co_return;
    part->m_seams.snack(*failure);
}

} // namespace velmina
