// The chat page's side of a message's actions: the menu answers the
// page's requests, and the page lends it what only the page can do.

#include "ui/chat/chat_detail_screen.h"

#include "state/playback/voice_transcripts.h"
#include "state/messages/messages_state.h"
#include "state/app_state.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "storage/local_chat_options.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_message_actions.h"
#include "ui/chat/chat_page_reactions.h"
#include "ui/chat/message_action_menu.h"
#include "ui/chat/reaction_users_sheet.h"
#include "storage/indexed_message_store.h"
#include "ui/chat/message_deletion.h"
#include "ui/chat/message_forwarding.h"
#include "ui/chat/message_reporting.h"
#include "ui/bubbles/reaction_burst.h"
#include "config/performance_settings.h"
#include "theme/media_settings.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

namespace velmina {

// Creates the parts that carry out a message's actions (reactions, deletion, forwarding and the
// remainder), collects their entry points in one set of hooks and moves that set into the action
// menu. Presses on bubbles arrive as signals: some go straight to a part, others are passed
// through the page's own signals first. The screen state, the renderer, the interactions and the
// list must exist before this runs, since it dereferences or connects to them. Callbacks handed to
// sheets or detached work hold a QPointer, because those can outlast the page.
void ChatDetailScreen::connectMessageActions()
{
    // The reactions are a part of their own; the page lends it the rows'
    // messages and its notices, and passes its bursts on.
    m_reactions = new ChatPageReactions(
        m_state, m_options, this,
        {.message =
             [this](const QString &messageId) {
                 // Prefers the message its row was built with and falls back to the store when
                 // there is no such row or the row has no message. Reactions can therefore reach a
                 // message that is not in the list.
                 const BubbleRow *row = m_renderer->rowOfMessage(messageId);
                 return row && row->inputs.message ? row->inputs.message : m_state.messageStore().byId(messageId);
             },
         .snack = [this](const QString &text) { showSnack({.text = text, .replaceCurrent = true}); }});
    connect(m_reactions, &ChatPageReactions::burstRequested, this, &ChatDetailScreen::reactionBurstRequested);
    MessageActionHooks hooks;
    // Notices from the menu replace the current one and last one second. The other notices set
    // here give no duration of their own.
    hooks.snack = [this](const QString &text) {
        showSnack({.text = text, .replaceCurrent = true, .shownFor = std::chrono::seconds(1)});
    };
    hooks.react = [this](const Json &message, const QString &emoji, QPoint at) { m_reactions->react(message, emoji, at); };
    // The bubble's own reactions: a press toggles that one; a new one
    // bursts from the middle of the row.
    connect(m_interactions, &BubbleInteractions::reactionPressed, this,
            [this](const QString &messageId, const QString &emoji, QPoint rowCentre) {
                // There is no fallback to the store here: the press came from a row, and if that
                // row or its message has gone meanwhile, the press is dropped.
                if (const BubbleRow *row = m_renderer->rowOfMessage(messageId); row && row->inputs.message)
                    m_reactions->react(row->inputs.message->toJson(), emoji, rowCentre);
            });
    // The request is passed on as the page's own signal, and the connection below answers that
    // signal. Emitting it on the page from elsewhere opens the same picker.
    connect(m_interactions, &BubbleInteractions::reactionPickerRequested, this,
            &ChatDetailScreen::reactionPickerRequested);
    connect(this, &ChatDetailScreen::reactionPickerRequested, this,
            [this](const QString &messageId) { m_reactions->openPicker(messageId); });
    connect(m_interactions, &BubbleInteractions::reactionUsersRequested, this,
            &ChatDetailScreen::reactionUsersRequested);
    // Who reacted: the sheet of the reaction's users, profiles beside the chat.
    connect(this, &ChatDetailScreen::reactionUsersRequested, this, [this](const QString &messageId, const QString &emoji) {
        // The message is read from the store when the signal arrives, not from the row, so the
        // sheet starts from the stored reactions.
        const MessagePtr message = m_state.messageStore().byId(messageId);
        // Reactions are optional JSON, so a missing value or anything but an array means there is
        // nobody to show.
        if (!message || !message->reactions || !message->reactions->is_array())
            return;
        // The first entry with the pressed emoji decides. If its users are missing or empty the
        // search ends and no sheet opens, even if a later entry had the same emoji.
        for (const Json &item : *message->reactions) {
            if (!item.is_object() || readText(item, {"emoji"}) != emoji)
                continue;
            const Json *users = field(item, "users");
            if (!users || !users->is_array() || users->empty())
                return;
            showReactionUsersSheet(this, m_state, emoji, *users, [page = QPointer<ChatDetailScreen>(this)](const QString &id) {
                if (page)
                    page->openForwardedProfile(id);
            });
            return;
        }
    });
    // A capsule's cross-fade paints its own row again, not the list.
    m_renderer->setRowRepaint([list = QPointer<MessageListView>(m_list)](const QString &rowKey) {
        if (!list)
            return;
        // The key is turned into an index at the time of painting, because rows can move or
        // disappear while a fade runs; a key that is not found paints nothing. toAlignedRect()
        // rounds outwards, so a row from 10.4 to 50.6 repaints from 10 to 51 and leaves no stale
        // edge.
        if (const std::optional<int> index = list->rowIndexOf(rowKey))
            list->viewport()->update(list->rowRect(*index).toAlignedRect());
    });
    // Deletion gets the whole notice type and a way to take a notice down. The overlay host is
    // looked up at that moment, and without one nothing is hidden.
    m_deletion = new MessageDeletion(
        m_state, *m_screen, this, m_options,
        {.snack = [this](const ChatSnack &snack) { showSnack(snack); },
         .hideSnack = [this] {
             if (OverlayHost *host = OverlayHost::of(this))
                 host->hideSnack();
         },
         .rebuild = [this] { scheduleBuild(); }});
    hooks.deleteMessage = [this](const Json &message, bool own, bool manager) {
        spawnDetached(m_deletion->deleteFromMenu(message, own, manager));
    };
    // A chosen target comes back through openForwardTarget(), which passes the messages and the
    // comment on to the page it opens.
    m_forwarding = new MessageForwarding(
        m_state, *m_screen, this,
        {.snack = [this](const QString &text) { showSnack({.text = text, .replaceCurrent = true}); },
         .openChat = [this](const QString &chatId, const QString &title, std::vector<MessagePtr> messages,
                            const QString &comment) { openForwardTarget(chatId, title, std::move(messages), comment); }});
    hooks.forward = [this](const MessagePtr &message) { spawnDetached(m_forwarding->forwardFromMenu(message)); };
    // The report runs detached and may finish after the page has closed, so its notice goes
    // through a QPointer.
    hooks.report = [this](const Json &message) {
        spawnDetached(reportMessageFromMenu(this, m_state, message, [page = QPointer<ChatDetailScreen>(this)](
                                                                          const QString &text) {
            if (page)
                page->showSnack({.text = text, .replaceCurrent = true});
        }));
    };
    // The rest of a message's actions are a part of their own.
    m_messageActions = new ChatPageMessageActions(
        m_state, *m_screen, m_options, this,
        {.rowMessage =
             [this](const QString &messageId) {
                 // Answers only from the rows. A message without a row gives null, unlike the
                 // lookup lent to the reactions, which also tries the store.
                 const BubbleRow *row = m_renderer->rowOfMessage(messageId);
                 return row ? row->inputs.message : MessagePtr();
             },
         .chatId = [this] { return m_selection.chatId; },
         .chatTitle = [this] { return title(); },
         .shownMessages = [this] { return m_shownMessages ? *m_shownMessages : std::vector<MessagePtr>(); },
         .showsComposer = [this] { return m_composer && m_composer->offersComposer(); },
         .transcripts = [this] { return m_transcripts; },
         .transcriptionMessenger = [this] { return m_transcriptionMessenger; },
         .saveMedia =
             [this](const QString &name, const QString &url) {
                 if (m_bubbleActions)
                     m_bubbleActions->openMessageMedia(name, url, true);
             },
         .openReactionPicker = [this](const QString &messageId) { m_reactions->openPicker(messageId); },
         .quickReaction = [this](const MessagePtr &message, const QString &emoji,
                                 QPoint at) { spawnDetached(m_reactions->quickReaction(message, emoji, at)); },
         .snack = [this](const ChatSnack &snack) { showSnack(snack); },
         .rebuild = [this] { scheduleBuild(); }});
    // Adds the remaining entries to the hooks the page has filled above. This must happen before
    // the next statement, which moves the hooks into the menu; an entry set on the local
    // afterwards would not reach it.
    m_messageActions->fillHooks(hooks);
    m_actionMenu = new MessageActionMenu(m_state, *this, m_options, std::move(hooks));
    // The chat beneath the open popup holds its pictures still.
    connect(m_actionMenu, &MessageActionMenu::openChanged, this, [this](bool open) { m_renderer->setMediaHeld(open); });
    // The menu is both the captured pointer and the connection's context, so the connection ends
    // with the menu and the pointer is not used after that.
    connect(this, &ChatDetailScreen::messageActionsRequested, m_actionMenu,
            [menu = m_actionMenu](const QString &messageId, QPoint at) { spawnDetached(menu->show(messageId, at)); });
    // A double tap goes directly to the message actions and does not open the menu.
    connect(this, &ChatDetailScreen::doubleTapActionRequested, m_messageActions,
            &ChatPageMessageActions::doubleTap);
}

} // namespace velmina

