/*
 * Builds the action menus for chats, both for a selection in the list and for one archived chat,
 * and carries out the chosen entry. A selection is first boiled down to a few facts, which decide
 * the entries and their wording; the chosen entry comes back as a short string id and is matched
 * to an operation. Operations go through one runner that takes the chats one after another, keeps
 * the first error and stops once the account has changed. These are coroutines that outlive the
 * click that started them, so the view is held by QPointer and tested again after a wait before it
 * is used.
 */
#include "ui/chats/chat_list_actions.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/chats/chats_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

namespace velmina {

namespace {

// Long enough that the snack normally goes by a press, a replacement or an account change, not by
// running out of time.
constexpr auto kUndoShownFor = std::chrono::hours(24);

// Two independent sources count as unread: the message counter and a mark set by hand. A chat with
// a counter of 0 is still unread while it is marked.
bool isUnread(const Chat &chat, const ChatStates &states)
{
    return chat.unreadCount > 0 || states.isMarkedUnread(chat.id);
}

// The local notes chat takes no part in the read and archive actions; pinning, muting, clearing
// and hiding still include it.
bool isReal(const ChatPtr &chat)
{
    return chat->id != ChatsState::kLocalNotesId;
}

// `value` is the id that the menu returns and that the action functions compare against, so a
// changed id must be changed in both places. It is read as Latin-1; the visible texts arrive
// already translated.
VelminaActionSheetItem item(const char *value, QString label, QString subtitle, VelminaIcon icon, QColor color,
                            bool destructive = false)
{
    return {QString::fromLatin1(value), std::move(label), std::move(subtitle), icon, color, destructive};
}

// The whole phrase is chosen before translation, so both variants need their own entry in the
// translations. Only a count of exactly 1 takes the first one.
QString pick(int count, const char *one, const char *several)
{
    return l10n::tr(QString::fromUtf8(count == 1 ? one : several));
}

// Marks the chat read: its counter through the messages, then a mark left
// on a chat without unread messages.
QCoro::Task<std::optional<QString>> markRead(AppState &state, ChatPtr chat)
{
    // The two steps don't exclude each other: a chat with 3 unread messages and a mark goes
    // through both. Only the second can hand an error back to the caller.
    if (chat->unreadCount > 0)
        state.messages().markChatRead(chat->id);
    if (state.chatStates().isMarkedUnread(chat->id))
        co_return co_await state.chatStates().setUnread(chat->id, false);
    co_return std::nullopt;
}

// Resolves to true only when the delete button was pressed. A dialog closed without a value, or a
// view already gone, counts as a refusal.
QCoro::Task<bool> confirmDeleteForEveryone(QPointer<QWidget> view, int count)
{
    if (!view)
        co_return false;
    VelminaAlertDialog::Params params;
    params.title = pick(count, "Удалить для всех?", "Удалить выбранные чаты для всех?");
    // The button callbacks have to exist before the dialog that they close, so they share this
    // slot, which is filled once the dialog is constructed. As a QPointer it turns null when the
    // dialog is destroyed, and a late press then does nothing.
    auto slot = std::make_shared<QPointer<QWidget>>();
    const auto closer = [slot](bool value) {
        return [slot, value] {
            if (*slot)
                closeEnclosingLayer(*slot, value);
        };
    };
    params.actions = {new VelminaDialogAction({l10n::tr(QStringLiteral("Отмена")), closer(false)}),
                      new VelminaDialogAction({l10n::tr(QStringLiteral("Удалить")), closer(true), true, true})};
    params.maxWidth = 440;
    auto *dialog = new VelminaAlertDialog(params);
    *slot = dialog;
    const std::optional<QVariant> closed = co_await showVelminaDialog(view, dialog);
    co_return closed && closed->toBool();
}

void showError(const QPointer<QWidget> &view, const std::optional<QString> &error)
{
    if (!view || !error)
        return;
    if (OverlayHost *host = OverlayHost::of(view))
        host->showSnack(*error);
}

} // namespace

// A private chat qualifies only with exactly two participants, whoever asks; with 1 or 3 it
// doesn't. Groups and channels need the user to be the owner or an admin, and any other type is
// refused.
bool allowsDeleteForEveryone(const Chat &chat, const QString &userId)
{
    if (chat.type == u"private")
        return chat.participants.size() == 2;
    if (chat.type != u"group" && chat.type != u"channel")
        return false;
    if (chat.owner && chat.owner->id == userId)
        return true;
    // Entries in the admin list may be null, as may the owner above, so both are tested before
    // their id is read.
    return std::any_of(chat.admins.begin(), chat.admins.end(), [&](const UserPtr &u) { return u && u->id == userId; });
}

// The "all" facts are true for an empty list, so callers should pass at least one chat;
// showChatActions returns early on none.
ChatMenuFacts chatMenuFacts(const std::vector<ChatPtr> &chats, const QString &userId, const ChatStates &states)
{
    ChatMenuFacts facts;
    facts.allPinned = std::all_of(chats.begin(), chats.end(), [](const ChatPtr &c) { return c->isPinned; });
    facts.allMuted = std::all_of(chats.begin(), chats.end(), [](const ChatPtr &c) { return c->isMuted; });
    facts.allDeletable =
        std::all_of(chats.begin(), chats.end(), [&](const ChatPtr &c) { return allowsDeleteForEveryone(*c, userId); });
    // Unread state is gathered from real chats only, matching the chats that the read action later
    // runs on.
    for (const ChatPtr &chat : chats) {
        if (!isReal(chat))
            continue;
        ++facts.realChats;
        facts.anyUnread = facts.anyUnread || isUnread(*chat, states);
    }
    return facts;
}

// A mixed selection is offered the action that brings it to one state: with one chat pinned and
// one not, allPinned is false and the entry pins. showChatActions derives its target from the same
// facts, so label and effect must be changed together.
QList<VelminaActionSheetItem> chatMenuItems(const ChatMenuFacts &facts, int count, const VelminaColors &colors)
{
    const QColor accent = colors.accent;
    const QColor danger = colors.danger();
    QList<VelminaActionSheetItem> items;
    items.append(item("pin", l10n::tr(facts.allPinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить")),
                      facts.allPinned ? pick(count, "Убрать чат из верхней части списка",
                                             "Убрать выбранные чаты из верхней части списка")
                                      : pick(count, "Всегда показывать чат сверху", "Всегда показывать выбранные чаты сверху"),
                      chatsIcons::pin(), accent));
    // With nothing but the local notes selected, realChats is 0 and neither the read nor the
    // archive entry appears.
    if (facts.realChats > 0) {
        items.append(item("unread",
                          l10n::tr(facts.anyUnread ? QStringLiteral("Отметить прочитанным")
                                                   : QStringLiteral("Отметить непрочитанным")),
                          l10n::tr(facts.anyUnread ? QStringLiteral("Убрать отметку и счётчик")
                                                   : QStringLiteral("Вернуться к разговору позже")),
                          facts.anyUnread ? chatsIcons::doubleTick() : chatsIcons::tick(), accent));
        items.append(item("archive", l10n::tr(QStringLiteral("В архив")), l10n::tr(QStringLiteral("Убрать из списка, не удаляя")),
                          chatsIcons::archive(), accent));
    }
    items.append(item("mute",
                      l10n::tr(facts.allMuted ? QStringLiteral("Включить уведомления") : QStringLiteral("Отключить уведомления")),
                      facts.allMuted ? pick(count, "Снова получать уведомления чата", "Снова получать уведомления выбранных чатов")
                                     : pick(count, "Не беспокоить новыми сообщениями",
                                            "Не беспокоить новыми сообщениями в выбранных чатах"),
                      chatsIcons::muted(), accent));
    items.append(item("clear", l10n::tr(QStringLiteral("Очистить историю")),
                      pick(count, "Удалить сообщения только у вас", "Удалить сообщения выбранных чатов только у вас"),
                      chatsIcons::clear(), danger));
    items.append(item("hide", pick(count, "Скрыть чат", "Скрыть чаты"),
                      pick(count, "Удалить чат из вашего списка", "Удалить выбранные чаты из вашего списка"),
                      chatsIcons::hide(), danger, true));
    // One chat that can't be deleted for everyone removes this entry for the whole selection.
    if (facts.allDeletable)
        items.append(item("delete", pick(count, "Удалить у всех", "Удалить выбранные у всех"),
                          pick(count, "Удалить чат и всю историю безвозвратно",
                               "Удалить выбранные чаты и всю историю безвозвратно"),
                          chatsIcons::trash(), danger, true));
    return items;
}

QList<VelminaActionSheetItem> archivedChatMenuItems(const Chat &chat, const ChatStates &states,
                                                    const VelminaColors &colors)
{
    const QColor accent = colors.accent;
    const bool unread = isUnread(chat, states);
    return {item("restore", l10n::tr(QStringLiteral("Вернуть из архива")), l10n::tr(QStringLiteral("Чат снова появится в списке")),
                 chatsIcons::archive(), accent),
            item("unread",
                 l10n::tr(unread ? QStringLiteral("Отметить прочитанным") : QStringLiteral("Отметить непрочитанным")),
                 l10n::tr(unread ? QStringLiteral("Убрать отметку и счётчик") : QStringLiteral("Вернуться к разговору позже")),
                 unread ? chatsIcons::doubleTick() : chatsIcons::tick(), accent),
            item("mute",
                 l10n::tr(chat.isMuted ? QStringLiteral("Включить уведомления") : QStringLiteral("Отключить уведомления")),
                 l10n::tr(QStringLiteral("Только для этого чата")), chatsIcons::muted(), accent)};
}

// The list and the operation are taken by value, so they live in this coroutine's frame; lambda
// captures stay valid while the tasks they returned are awaited. Chats run strictly in sequence,
// and an error doesn't end the run: if the second of three fails, the third is still tried and the
// second's error is returned.
QCoro::Task<ChatRunResult> runForChats(AppState &state, std::vector<ChatPtr> chats, ChatOperation operation)
{
    const WaitGuard noted(state);
    ChatRunResult result;
    for (ChatPtr &chat : chats) {
        // Another account is shown now: its chat of the same id is not ours.
        if (!noted.holds()) {
            result.stopped = true;
            co_return result;
        }
        std::optional<QString> error;
        try {
            error = co_await operation(std::move(chat));
        } catch (const StaleAnswer &) {
            // The change ended with the account it was made in.
            result.stopped = true;
            co_return result;
        }
        // Only the first error is kept, as the caller shows a single message.
        if (error && !result.error)
            result.error = std::move(error);
    }
    // The check in the loop runs before each operation, so an account change during the last one
    // is noticed only here.
    result.stopped = !noted.holds();
    co_return result;
}

void offerUndo(OverlayHost &host, AppState &state, const QString &text, std::function<void()> undo)
{
    // The id is copied now, so that both the button and the watcher below compare against the
    // account in which the action was made.
    const QString account = state.currentUserId();
    AppState *target = &state;
    host.replaceSnack(text,
                      SnackAction{l10n::tr(QStringLiteral("Вернуть")),
                                  [target, account, undo = std::move(undo)] {
                                      // Tested at the moment of the press, since the account may
                                      // have changed while the snack was up.
                                      if (target->currentUserId() == account)
                                          undo();
                                  }},
                      kUndoShownFor);
    // Stays until dismissed, but never into another account.
    const QPointer<SnackBar> shown = host.currentSnack();
    if (!shown)
        return;
    const QPointer<OverlayHost> owner = &host;
    // The snack bar is the connection's context object, so the connection ends with it. Comparing
    // with the current snack keeps an old watcher from hiding a newer message that has taken its
    // place.
    QObject::connect(target, &AppState::changed, shown.data(), [target, account, shown, owner] {
        if (target->currentUserId() != account && owner && shown && owner->currentSnack() == shown)
            owner->hideSnack();
    });
}

QCoro::Task<> showChatActions(QPointer<QWidget> view, AppState *state, std::vector<ChatPtr> chats,
                              std::optional<QPoint> at, std::function<void()> afterAction)
{
    if (!view || chats.empty())
        co_return;
    const int count = static_cast<int>(chats.size());
    // Taken once, before the menu opens, and used again after the choice, so the action does what
    // the chosen label said even if a chat changed meanwhile.
    const ChatMenuFacts facts = chatMenuFacts(chats, state->currentUserId(), state->chatStates());
    const QString title = count == 1 ? state->chats().chatTitle(chats.front().get())
                                     : l10n::trFormat(QStringLiteral("Выбрано {0}"), {count});
    const std::optional<QString> choice =
        co_await showActionMenuAtPointer(view, chatMenuItems(facts, count, VelminaColors::of(view)), title, at);
    // The view may have been destroyed while the menu was open; an empty choice means that it was
    // dismissed.
    if (!view || !choice)
        co_return;
    std::vector<ChatPtr> real;
    std::copy_if(chats.begin(), chats.end(), std::back_inserter(real), isReal);
    AppState &s = *state;
    ChatRunResult result;
    if (*choice == u"pin") {
        const bool target = !facts.allPinned;
        result = co_await runForChats(s, chats, [&s, target](ChatPtr chat) -> QCoro::Task<std::optional<QString>> {
            // The call is a toggle, so a chat already in the target state has to be skipped or it
            // would be flipped the wrong way. Of one pinned and one unpinned chat, only the second
            // is toggled.
            if (chat->isPinned == target)
                co_return std::nullopt;
            co_return co_await s.chatActions().togglePinChat(chat->id);
        });
    } else if (*choice == u"unread") {
        if (facts.anyUnread)
            result = co_await runForChats(s, real, [&s](ChatPtr chat) { return markRead(s, std::move(chat)); });
        else
            result = co_await runForChats(s, real, [&s](ChatPtr chat) { return s.chatStates().setUnread(chat->id, true); });
    } else if (*choice == u"archive") {
        result = co_await runForChats(s, real, [&s](ChatPtr chat) { return s.chatStates().setArchived(chat->id, true); });
        OverlayHost *host = view ? OverlayHost::of(view) : nullptr;
        // Undo is offered only when the entire run succeeded; after a partial failure the error is
        // shown at the end instead.
        if (!result.error && !result.stopped && host) {
            QStringList ids;
            for (const ChatPtr &chat : real)
                ids.append(chat->id);
            const QString text = ids.size() == 1 ? l10n::tr(QStringLiteral("Чат в архиве"))
                                                 : l10n::trFormat(QStringLiteral("В архиве чатов: {0}"), {ids.size()});
            // The callback can run long after this coroutine has finished, so it holds its own
            // copy of the ids.
            offerUndo(*host, s, text, [state, ids] {
                for (const QString &id : ids)
                    spawnDetached(withoutResult(state->chatStates().setArchived(id, false)));
            });
        }
    } else if (*choice == u"mute") {
        const bool target = !facts.allMuted;
        result = co_await runForChats(s, chats, [&s, target](ChatPtr chat) -> QCoro::Task<std::optional<QString>> {
            if (chat->isMuted == target)
                co_return std::nullopt;
            if (target)
                co_return co_await s.chatActions().muteChat(chat->id, ChatActions::kMuteTwentyYears);
            co_return co_await s.chatActions().unmuteChat(chat->id);
        });
    } else if (*choice == u"clear") {
        result = co_await runForChats(s, chats, [&s](ChatPtr chat) { return s.chatActions().clearHistory(chat->id); });
    } else if (*choice == u"hide") {
        result = co_await runForChats(s, chats, [&s](ChatPtr chat) { return s.chatActions().deleteChatForMe(chat->id); });
    } else if (*choice == u"delete") {
        // The view is tested after the dialog's wait, within the same condition. Declining leaves
        // at once, without calling `afterAction`.
        if (!co_await confirmDeleteForEveryone(view, count) || !view)
            co_return;
        result = co_await runForChats(s, chats,
                                      [&s](ChatPtr chat) { return s.chatActions().deleteChatForEveryone(chat->id); });
    }
    if (!view)
        co_return;
    // Runs after a failed or stopped run too, but not when the menu or the confirmation was
    // dismissed.
    if (afterAction)
        afterAction();
    // An error from a stopped run belongs to the account that was left, so it isn't shown in the
    // new one.
    if (!result.stopped)
        showError(view, result.error);
}

QCoro::Task<> showArchivedChatActions(QPointer<QWidget> view, AppState *state, ChatPtr chat, std::optional<QPoint> at)
{
    if (!view || !chat)
        co_return;
    const std::optional<QString> choice = co_await showActionMenuAtPointer(
        view, archivedChatMenuItems(*chat, state->chatStates(), VelminaColors::of(view)),
        state->chats().chatTitle(chat.get()), at);
    if (!view || !choice)
        co_return;
    AppState &s = *state;
    // A single chat still goes through the runner, to get the same account check and error
    // handling as a selection.
    const std::vector<ChatPtr> one(1, chat);
    ChatRunResult result;
    if (*choice == u"restore") {
        result = co_await runForChats(s, one, [&s](ChatPtr c) { return s.chatStates().setArchived(c->id, false); });
    } else if (*choice == u"unread") {
        const bool unread = isUnread(*chat, s.chatStates());
        result = co_await runForChats(s, one, [&s, unread](ChatPtr c) -> QCoro::Task<std::optional<QString>> {
            if (unread)
                co_return co_await markRead(s, std::move(c));
            co_return co_await s.chatStates().setUnread(c->id, true);
        });
    } else if (*choice == u"mute") {
        result = co_await runForChats(s, one, [&s](ChatPtr c) -> QCoro::Task<std::optional<QString>> {
            if (c->isMuted)
                co_return co_await s.chatActions().unmuteChat(c->id);
            co_return co_await s.chatActions().muteChat(c->id, ChatActions::kMuteTwentyYears);
        });
    }
    // No test of the view is needed here, because showError does that itself.
    if (!result.stopped)
        showError(view, result.error);
}

} // namespace velmina
