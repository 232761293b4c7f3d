/*
 * Settles which messages go and for whom, then runs one shared routine that may wait for an undo
 * before it asks the sending state to delete. Where a choice is offered, the entry methods suspend
 * on a sheet and afterwards compare account and page state with what they noted before it.
 * deleteWithUndo works from local copies, since it can outlast the object that started it. The
 * screen's pending deletion is the shared state: while set it turns a second run away, and a run
 * clears it only if it still holds that run's own record.
 */
#include "ui/chat/message_deletion.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "state/sending/sending_state.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "utils/completion.h"

#include <QtCore/QPointer>

namespace velmina {

// The view is the QObject parent, so its destruction deletes this object too; the QPointer checks
// in the coroutines detect that. The options pointer and the hooks may be empty and are tested
// before use.
MessageDeletion::MessageDeletion(AppState &state, ChatDetailScreenState &screen, QWidget *view,
                                 LocalChatOptions *options, Hooks hooks)
    : QObject(view), m_state(state), m_screen(screen), m_view(view), m_options(options), m_hooks(std::move(hooks))
{
}

// Suspends until the sheet closes and gives the picked row's value. No overlay host, or a sheet
// closed without a valid value, gives nullopt, which callers take as "delete nothing".
QCoro::Task<std::optional<QString>> MessageDeletion::askChoice(bool offerEveryone)
{
    QList<VelminaActionSheetItem> items;
    const VelminaColors colors = VelminaColors::of(m_view);
    // Without this row the sheet still opens with the single "me" row, so the narrower deletion is
    // confirmed as well.
    if (offerEveryone)
        items.append({.value = QStringLiteral("all"), .label = l10n::tr(QStringLiteral("Удалить у всех")),
                      .icon = iconly(0xE925), .color = colors.danger(), .destructive = true});
    items.append({.value = QStringLiteral("me"), .label = l10n::tr(QStringLiteral("Удалить у меня")),
                  .icon = iconly(0xE925)});
    // The host is looked up before the sheet is created: the sheet has no parent at first, and
    // returning after its creation would leave it without an owner.
    OverlayHost *host = OverlayHost::of(m_view);
    if (!host)
        co_return std::nullopt;
    SheetOptions options;
    options.isScrollControlled = true;
    options.backgroundColor = colors.raised();
    auto *sheet = new VelminaActionSheet(QString(), items);
    auto shown = showAdaptiveModalSheet(m_view, sheet, options);
    const std::optional<QVariant> chosen = co_await std::move(shown);
    if (!chosen || !chosen->isValid())
        co_return std::nullopt;
    co_return chosen->toString();
}

QCoro::Task<> MessageDeletion::deleteFromMenu(Json message, bool own, bool manager)
{
    const QString id = idToString(field(message, "_id"));
    if (id.isEmpty())
        co_return;
    QStringList ids;
    ids.append(id);
    // A manager deleting another member's message chooses as for an own
    // one: the message may go for everyone.
    if (!own && !manager) {
        // No question here, because only one scope is possible.
        co_await deleteWithUndo(ids, false, true);
        co_return;
    }
    // Taken before the sheet suspends the coroutine; afterwards they show whether this object and
    // the account are still the same.
    const QPointer<MessageDeletion> self(this);
    const QString opener = m_state.currentUserId();
    const ChatPtr chat = m_screen.currentChat();
    // The chat record may be null, and then the page's chat id alone tells the notes chat. Notes
    // have no other members, so "everyone" is neither offered nor passed on.
    const bool notes = (chat && chat->type == QStringLiteral("local_notes")) || m_screen.chatId() == QStringLiteral("local_notes");
    const std::optional<QString> choice = co_await askChoice(!notes);
    // A sheet left open across an account switch deletes nothing.
    if (!choice || !self || !m_screen.isMounted() || m_state.currentUserId() != opener)
        co_return;
    co_await deleteWithUndo(ids, *choice == QStringLiteral("all") && !notes, true);
}

QCoro::Task<> MessageDeletion::deleteSelectedForMe()
{
    const QSet<QString> chosen = m_screen.messageSelection().ids();
    if (chosen.isEmpty())
        co_return;
    // The list follows the set's iteration order, which is unspecified, so nothing further on may
    // take it for chronological.
    co_await deleteWithUndo(QStringList(chosen.cbegin(), chosen.cend()), false, false);
}

QCoro::Task<> MessageDeletion::deleteSelectedWithChoice()
{
    const QSet<QString> chosen = m_screen.messageSelection().ids();
    if (chosen.isEmpty())
        co_return;
    const QPointer<MessageDeletion> self(this);
    const QString opener = m_state.currentUserId();
    const QString chatId = m_screen.chatId();
    const bool notes = chatId == QStringLiteral("local_notes");
    // Someone else's message goes for everyone only by the chat's manager.
    const ChatPtr chat = m_screen.currentChat();
    bool allOwn = true;
    // One message by someone else settles it, so the loop stops there. A message without a sender,
    // or an empty account id, counts as not the user's own.
    for (const QString &id : chosen) {
        const MessagePtr message = m_state.messageStore().byId(id);
        if (message && (!message->sender || opener.isEmpty() || message->sender->id != opener)) {
            allOwn = false;
            break;
        }
    }
    const bool manager = chat && m_state.chats().isChatOwnerOrAdmin(chat.get());
    // Three own messages offer "everyone"; two own and one foreign offer it only to the chat's
    // manager; notes never do.
    const bool everyone = !notes && (allOwn || manager);
    const std::optional<QString> choice = co_await askChoice(everyone);
    // Another account, chat or selection by then: nothing is deleted.
    if (!choice || !self || !m_screen.isMounted() || m_state.currentUserId() != opener || m_screen.chatId() != chatId ||
        m_screen.messageSelection().ids() != chosen)
        co_return;
    co_await deleteWithUndo(QStringList(chosen.cbegin(), chosen.cend()), *choice == QStringLiteral("all") && everyone,
                            false);
}

// Has an effect only during the undo window, because m_undo is set just for that time.
void MessageDeletion::undo()
{
    if (m_undo)
        m_undo();
}

// The ids are taken by value so that the coroutine frame owns them across its waits. With `single`
// set only the first id is used, through cancelSend, so the list must not be empty.
QCoro::Task<> MessageDeletion::deleteWithUndo(QStringList ids, bool forEveryone, bool single)
{
    const QPointer<MessageDeletion> self(this);
    // A deletion once started is the person's, not the page's: it finishes,
    // and its toast closes, also when the page goes meanwhile (another chat
    // opened within the window). What it needs of the page it takes here.
    AppState &state = m_state;
    const WaitGuard session(state);
    // Held weakly, because the overlay may be gone when the wait ends, and looked up now, because
    // m_view cannot be read once this object is deleted.
    const QPointer<OverlayHost> overlay(m_view ? OverlayHost::of(m_view) : nullptr);
    const QString chatId = m_screen.chatId();
    const QString account = state.currentUserId();
    const std::optional<QString> scope = account.isEmpty() ? std::nullopt : std::optional<QString>(account);
    // Nothing suspends between this test and setPendingDelete below, so with the undo option on
    // two deletions cannot both pass.
    if (m_screen.pendingDelete()) {
        if (m_hooks.snack)
            m_hooks.snack({.text = l10n::tr(QStringLiteral("Дождитесь завершения удаления")), .replaceCurrent = true});
        co_return;
    }
    m_screen.messageSelection().end();
    const PendingDeletion record{account, chatId, QSet<QString>(ids.begin(), ids.end())};
    bool keep = false;
    const bool undoOn =
        m_options ? m_options->readFlag(scope, ChatOption::undoDelete) : chatOptionDefault(ChatOption::undoDelete);
    if (undoOn) {
        // The mark is set before the rebuild so that the rebuilt list already sees it.
        m_screen.setPendingDelete(record);
        if (m_hooks.rebuild)
            m_hooks.rebuild();
        // The timer, undo() and the toast's button share this completion: true means the window
        // ran out, false means undo. Shared ownership keeps it valid for a button that outlives
        // the page.
        auto decided = std::make_shared<Completion<bool>>();
        Timer window = state.clock().singleShot(kUndoWindow, [decided] { decided->complete(true); });
        m_undo = [decided] { decided->complete(false); };
        m_waiting = true;
        if (m_hooks.snack)
            m_hooks.snack({.text = single ? l10n::tr(QStringLiteral("Сообщение удалено"))
                                          : l10n::trFormat(QStringLiteral("Удаляем сообщения: {0}"),
                                                           {QString::number(ids.size())}),
                           .replaceCurrent = true,
                           .untilDismissed = true,
                           .actionLabel = l10n::tr(QStringLiteral("Вернуть")),
                           .action = [decided] { decided->complete(false); },
                           .countdownSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(kUndoWindow).count())});
        auto wait = decided->wait();
        const bool goOn = co_await std::move(wait);
        window->cancel();
        // Only the page's own members need the object alive. Dropping m_undo here makes a later
        // undo() do nothing.
        if (self) {
            self->m_undo = nullptr;
            self->m_waiting = false;
        }
        // The overlay comes first because it can be reached without this object; the hook is the
        // fallback while the object lives.
        if (overlay)
            overlay->hideSnack();
        else if (self && self->m_hooks.hideSnack)
            self->m_hooks.hideSnack();
        keep = !goOn;
    }
    // The toast said it was deleted; the account it belonged to has gone
    // meanwhile, and with it the deletion: the person hears so.
    if (!keep && (!session.holds() || state.session().switchingAccount()) && overlay)
        overlay->showSnack(single ? l10n::tr(QStringLiteral("Сообщение не удалено: аккаунт сменился"))
                                  : l10n::tr(QStringLiteral("Сообщения не удалены: аккаунт сменился")));
    // "Вернуть", another account or an account switch under way: nothing
    // reaches the server.
    if (!keep && session.holds() && !state.session().switchingAccount()) {
        std::optional<QString> error;
        try {
            if (single)
                error = co_await state.sending().cancelSend(ids.first(), chatId, forEveryone);
            else
                error = co_await state.sending().deleteMessages(ids, chatId, forEveryone);
        } catch (const StaleAnswer &) {
            // The account moved on meanwhile: nothing to tell, and the
            // pending mark still goes below.
        } catch (const WaitCancelled &) {
            // Stands before the catch-all, which would otherwise turn a cancelled wait into an
            // error text.
            throw;
        } catch (...) {
            error = l10n::tr(QStringLiteral("Не удалось удалить сообщения"));
        }
        // The request was another suspension, so the object is checked again before its members
        // are touched.
        if (!self)
            co_return;
        if (error && session.holds() && self->m_hooks.snack)
            self->m_hooks.snack({.text = *error});
    }
    if (!self)
        co_return;
    // The page may have moved on to another chat, account or deletion, so chat, ids and account
    // must all match before the mark is removed. After an undo this same step lifts it; with the
    // undo option off there was no mark from this run.
    const std::optional<PendingDeletion> &now = m_screen.pendingDelete();
    if (m_screen.isMounted() && now && now->chatId == record.chatId && now->ids == record.ids &&
        now->accountUserId == record.accountUserId) {
        m_screen.setPendingDelete(std::nullopt);
        if (m_hooks.rebuild)
            m_hooks.rebuild();
    }
}

} // namespace velmina
