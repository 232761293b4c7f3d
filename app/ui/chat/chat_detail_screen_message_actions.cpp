// The chat page's side of a message's actions: the menu answers the
// page's requests, and the page lends it what only the page can do.

#include "ui/chat/chat_detail_screen.h"
#include "state/assistant/assistant_state.h"

#include "l10n/tr.h"
#include "state/playback/voice_transcripts.h"
#include "ui/chat/voice_transcription_sheet.h"
#include "models/message_markup.h"
#include "state/messages/messages_state.h"
#include "state/app_state.h"
#include "state/media/media_names.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "storage/local_chat_options.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_reactions.h"
#include "ui/chat/message_action_menu.h"
#include "ui/chat/reaction_users_sheet.h"
#include "storage/indexed_message_store.h"
#include "ui/chat/message_deletion.h"
#include "ui/chat/message_forwarding.h"
#include "ui/chat/message_reporting.h"
#include "ui/chat/message_text_sheets.h"
#include "ui/chat/reading_mode.h"
#include "ui/broadcasts/channel_reader_screen.h"
#include "ui/layout/navigator.h"
#include "ui/bubbles/reaction_burst.h"
#include "config/performance_settings.h"
#include "theme/media_settings.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/layout/overlay_host.h"
#include "theme/quick_reaction_settings.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace velmina {

void ChatDetailScreen::setVoiceTranscription(channel::BinaryMessenger *messenger, VoiceTranscripts *transcripts)
{
    m_transcriptionMessenger = messenger;
    if (m_transcripts)
        disconnect(m_transcripts, nullptr, this, nullptr);
    m_transcripts = transcripts;
    if (!m_transcripts)
        return;
    // No mark of the rows follows the transcripts: the rows of the messages
    // that gained or lost one are derived again.
    m_transcriptIds = m_transcripts->byMessage().keys();
    connect(m_transcripts, &VoiceTranscripts::changed, this, [this] {
        const QStringList now = m_transcripts->byMessage().keys();
        m_rowDeriver.rederive(now + m_transcriptIds);
        m_transcriptIds = now;
        scheduleBuild();
    });
    m_rowDeriver.reset();
    scheduleBuild();
}

QCoro::Task<> ChatDetailScreen::showTextSelectionSheet(QString messageId)
{
    const BubbleRow *row = m_renderer->rowOfMessage(messageId);
    if (!row || !row->inputs.message || !m_screen)
        co_return;
    const MessagePtr message = row->inputs.message;
    const QString text = MessageMarkup::plainText(message->content.value_or(QString()));
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    const bool fragments = (m_options ? m_options->readFlag(scope, ChatOption::fragmentReply)
                                      : chatOptionDefault(ChatOption::fragmentReply)) &&
                           m_showsComposer;
    std::function<void(QString)> onFragment;
    if (fragments)
        onFragment = [page = QPointer<ChatDetailScreen>(this), message](QString fragment) {
            if (page && page->m_screen)
                page->m_screen->replyWithFragment(message->toJson(), fragment);
        };
    auto *sheet = new MessageTextSelectionSheet(text, std::move(onFragment));
    // The palettes carry no selection highlight of their own: black at 40 %.
    co_await showSheetOver(this, sheet, 0.85, QColor(0, 0, 0, 102));
}

QCoro::Task<> ChatDetailScreen::showTranslationSheet(Json message)
{
    const QString text = MessageMarkup::plainText(readText(message, {"content"}));
    if (text.trimmed().isEmpty())
        co_return;
    // The translation under the message comes with the inline option; it is
    // kept for the account that asked, never for one signed in since.
    const QString id = idToString(field(message, "_id"));
    const QString opener = m_state.currentUserId();
    const std::optional<QString> scope = opener.isEmpty() ? std::nullopt : std::optional<QString>(opener);
    const bool inline_ = m_options ? m_options->readFlag(scope, ChatOption::inlineTranslation)
                                   : chatOptionDefault(ChatOption::inlineTranslation);
    std::function<void(QString)> onTranslated;
    if (inline_ && !id.isEmpty())
        onTranslated = [page = QPointer<ChatDetailScreen>(this), id, opener,
                        content = readText(message, {"content"})](QString translation) {
            if (!page || !page->m_screen || !page->m_screen->isMounted() || page->m_state.currentUserId() != opener)
                return;
            page->m_screen->inlineTranslations().remember(id, content, translation);
            page->scheduleBuild();
        };
    auto *sheet = new MessageTranslationSheet(m_state, text.trimmed(), m_selection.chatId, std::move(onTranslated));
    co_await showSheetOver(this, sheet, 0.8);
}

void ChatDetailScreen::openReadingMode(const Json &message)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !message.is_object())
        return;
    const MessagePtr shown = Message::fromJson(message, m_state.clock());
    if (!shown)
        return;
    const ReadingModePost post = readingModePost(
        *shown, m_shownMessages ? *m_shownMessages : std::vector<MessagePtr>(),
        [](const Message &m) { return messageActionFacts(m.toJson(), false, {}).readable; });
    auto *page = new ChannelReaderScreen(
        m_state, {.chatTitle = title(), .text = post.text, .photoUrls = post.imageUrls});
    spawnDetached(withoutResult(navigator->push(page, QStringLiteral("channel-reader"))));
}

void ChatDetailScreen::saveMessageMedia(const Json &message)
{
    const std::optional<MediaSaveRequest> save =
        mediaSaveRequest(readText(message, {"type"}), readText(message, {"fileName"}), readText(message, {"fileUrl"}),
                         readText(message, {"createdAt"}));
    // The download bar shows the save; a file saved before is offered for
    // opening instead.
    if (save && m_bubbleActions)
        m_bubbleActions->openMessageMedia(save->name, save->url, true);
}

void ChatDetailScreen::connectMessageActions()
{
    // The reactions are a part of their own; the page lends it the rows'
    // messages and its notices, and passes its bursts on.
    m_reactions = new ChatPageReactions(
        m_state, m_options, this,
        {.message =
             [this](const QString &messageId) {
                 const BubbleRow *row = m_renderer->rowOfMessage(messageId);
                 return row && row->inputs.message ? row->inputs.message : m_state.messageStore().byId(messageId);
             },
         .snack = [this](const QString &text) { showSnack({.text = text, .replaceCurrent = true}); }});
    connect(m_reactions, &ChatPageReactions::burstRequested, this, &ChatDetailScreen::reactionBurstRequested);
    MessageActionHooks hooks;
    hooks.snack = [this](const QString &text) {
        showSnack({.text = text, .replaceCurrent = true, .shownFor = std::chrono::seconds(1)});
    };
    hooks.startTextSelection = [this](const QString &messageId) {
        if (!m_screen)
            return;
        const QString me = m_state.currentUserId();
        const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
        const bool inline_ = m_options ? m_options->readFlag(scope, ChatOption::inlineSelection)
                                       : chatOptionDefault(ChatOption::inlineSelection);
        // Without the inline form the selection sheet takes the text.
        if (!inline_) {
            spawnDetached(showTextSelectionSheet(messageId));
            return;
        }
        m_screen->setTextSelectMessageId(messageId);
        scheduleBuild();
    };
    hooks.react = [this](const Json &message, const QString &emoji, QPoint at) { m_reactions->react(message, emoji, at); };
    // The bubble's own reactions: a press toggles that one; a new one
    // bursts from the middle of the row.
    connect(m_interactions, &BubbleInteractions::reactionPressed, this,
            [this](const QString &messageId, const QString &emoji, QPoint rowCentre) {
                if (const BubbleRow *row = m_renderer->rowOfMessage(messageId); row && row->inputs.message)
                    m_reactions->react(row->inputs.message->toJson(), emoji, rowCentre);
            });
    connect(m_interactions, &BubbleInteractions::reactionPickerRequested, this,
            &ChatDetailScreen::reactionPickerRequested);
    connect(this, &ChatDetailScreen::reactionPickerRequested, this,
            [this](const QString &messageId) { m_reactions->openPicker(messageId); });
    connect(m_interactions, &BubbleInteractions::reactionUsersRequested, this,
            &ChatDetailScreen::reactionUsersRequested);
    // Who reacted: the sheet of the reaction's users, profiles beside the chat.
    connect(this, &ChatDetailScreen::reactionUsersRequested, this, [this](const QString &messageId, const QString &emoji) {
        const MessagePtr message = m_state.messageStore().byId(messageId);
        if (!message || !message->reactions || !message->reactions->is_array())
            return;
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
        if (const std::optional<int> index = list->rowIndexOf(rowKey))
            list->viewport()->update(list->rowRect(*index).toAlignedRect());
    });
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
    m_forwarding = new MessageForwarding(
        m_state, *m_screen, this,
        {.snack = [this](const QString &text) { showSnack({.text = text, .replaceCurrent = true}); },
         .openChat = [this](const QString &chatId, const QString &title, std::vector<MessagePtr> messages,
                            const QString &comment) { openForwardTarget(chatId, title, std::move(messages), comment); }});
    hooks.forward = [this](const MessagePtr &message) { spawnDetached(m_forwarding->forwardFromMenu(message)); };
    hooks.report = [this](const Json &message) {
        spawnDetached(reportMessageFromMenu(this, m_state, message, [page = QPointer<ChatDetailScreen>(this)](
                                                                          const QString &text) {
            if (page)
                page->showSnack({.text = text, .replaceCurrent = true});
        }));
    };
    hooks.replaceMedia = [this](const MessagePtr &message) {
        if (m_screen)
            spawnDetached(m_screen->changeMessageMedia(message));
    };
    hooks.transcribe = [this](const MessagePtr &message) {
        if (!m_transcripts)
            return;
        // A shown transcript is taken away again; else the sheet opens.
        if (m_transcripts->byMessage().contains(message->id)) {
            m_transcripts->remove(message->id);
            return;
        }
        spawnDetached(showVoiceTranscriptionSheet(this, m_state, m_selection.chatId, message->id, m_transcripts,
                                                  m_transcriptionMessenger));
    };
    hooks.later = [this](const QString &name, const Json &message) {
        if (name == QLatin1String("translate"))
            spawnDetached(showTranslationSheet(message));
        else if (name == QLatin1String("reaction-picker"))
            m_reactions->openPicker(idToString(field(message, {"_id", "id"})));
        else if (name == QLatin1String("reading-mode"))
            openReadingMode(message);
        else if (name == QLatin1String("save-media"))
            saveMessageMedia(message);
        else if (name == QLatin1String("regenerate"))
            spawnDetached(regenerateAnswer(idToString(field(message, {"_id", "id"}))));
        else if (name == QLatin1String("video-reaction") && m_screen)
            spawnDetached(m_screen->sendVideoReactionFromMenu(idToString(field(message, {"_id", "id"}))));
    };
    m_actionMenu = new MessageActionMenu(m_state, *this, m_options, std::move(hooks));
    // The chat beneath the open popup holds its pictures still.
    connect(m_actionMenu, &MessageActionMenu::openChanged, this, [this](bool open) { m_renderer->setMediaHeld(open); });
    connect(this, &ChatDetailScreen::messageActionsRequested, m_actionMenu,
            [menu = m_actionMenu](const QString &messageId, QPoint at) { spawnDetached(menu->show(messageId, at)); });
    connect(this, &ChatDetailScreen::doubleTapActionRequested, this,
            [this](const QString &messageId, ChatDoubleTapAction action, QPoint globalPos) {
                const BubbleRow *row = m_renderer->rowOfMessage(messageId);
                if (!m_screen || !row || !row->inputs.message)
                    return;
                const MessagePtr message = row->inputs.message;
                switch (action) {
                case ChatDoubleTapAction::copy: {
                    const QString text = MessageMarkup::plainText(message->content.value_or(QString())).trimmed();
                    if (text.isEmpty())
                        return;
                    QGuiApplication::clipboard()->setText(text);
                    showSnack({.text = l10n::tr(QStringLiteral("Текст скопирован")), .replaceCurrent = true,
                               .shownFor = std::chrono::seconds(1)});
                    return;
                }
                case ChatDoubleTapAction::reply:
                    m_screen->startReply(message->toJson());
                    return;
                case ChatDoubleTapAction::reaction:
                    // The reaction chosen on the appearance page, read at the tap.
                    if (QuickReactionSettings *quick = QuickReactionSettings::nearest(this); quick && quick->reaction())
                        spawnDetached(m_reactions->quickReaction(message, *quick->reaction(), globalPos));
                    return;
                }
            });
}

} // namespace velmina

namespace velmina {

QCoro::Task<> ChatDetailScreen::regenerateAnswer(QString messageId)
{
    QPointer<ChatDetailScreen> page(this);
    const QString chatId = m_selection.chatId;
    const std::optional<QString> error = co_await m_state.assistant().regenerateAiAnswer(messageId);
    if (!page || page->m_selection.chatId != chatId)
        co_return;
    page->showSnack({.text = error.value_or(l10n::tr(QStringLiteral("ОРВЕН AI готовит новый ответ"))), .replaceCurrent = true});
}

} // namespace velmina
