/*
 * Builds the area under the message list once, then decides on each sync() what it shows: the
 * input, a bot's start button, a read-only bar or a channel reader's actions, with waiting undo
 * bubbles and a slow-mode notice above. State flows one way, from the screen and the app state
 * through sync() into widget configurations. User actions go back through widget signals to the
 * screen, and several then ask for syncPage(). The screen is looked up through the seams at the
 * time of use and may be absent. Status rows must be synced before the input, which takes them as
 * its context panel.
 */
#include "ui/chat/chat_page_composer_view.h"

#include "l10n/tr.h"
#include "offline/undo_send_queue.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/media/media_state.h"
#include "state/previews/message_previews.h"
#include "state/sending/slow_mode.h"
#include "state/settings/appearance_settings.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "theme/composer_metrics.h"
#include "theme/media_settings.h"
#include "ui/bubbles/chat_bubble_style.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/chat/chat_request_card.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat/long_text_card.h"
#include "ui/chat/pending_send_bubble.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/bot_start_button.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/composer_area_box.h"
#include "ui/composer/composer_status_rows.h"
#include "ui/composer/download_bar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/readonly_composer_bar.h"
#include "ui/composer/slow_mode_notice.h"
#include "ui/composer/smart_message_input.h"
#include "ui/widgets/file_drop_zone.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>
#include <limits>

namespace velmina {
namespace {

// The local files the clipboard carries (network and device paths are left
// to the send, which refuses them).
QCoro::Task<QStringList> clipboardLocalFiles()
{
    // The body never suspends, so the clipboard is read in full before the task is handed back.
    co_return droppedLocalPaths(QGuiApplication::clipboard()->mimeData());
}

} // namespace

ChatPageComposerView::ChatPageComposerView(Deps deps, Seams seams, QObject *parent)
    : QObject(parent)
    , m_state(deps.state)
    , m_page(deps.page)
    , m_body(deps.body)
    , m_options(deps.options)
    , m_seams(std::move(seams))
{
    // build() already asks for the screen, whose composer goes into the input, so the seams must
    // be able to give one by the time the view is constructed.
    build();
}

ChatPageComposerView::~ChatPageComposerView()
{
    // The assistant's panel lends itself this view's seams: it goes first.
    delete m_assistant;
}

// Runs once. The order of the addWidget() and addLayout() calls is the order on screen from top to
// bottom: notice, undo bubbles, start button, input block, read-only bar, channel actions. Apart
// from the undo bubbles, later syncs only show, hide or configure what is made here.
void ChatPageComposerView::build()
{
    m_area = new ComposerAreaBox;
    m_area->setObjectName(QStringLiteral("chat-composer"));
    auto *column = new QVBoxLayout(m_area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_slowModeNotice = new SlowModeNotice;
    m_slowModeNotice->hide();
    column->addWidget(m_slowModeNotice);

    m_undoBubbles = new QWidget;
    m_undoColumn = new QVBoxLayout(m_undoBubbles);
    m_undoColumn->setContentsMargins(0, 0, 0, 0);
    m_undoColumn->setSpacing(0);
    m_undoBubbles->hide();
    column->addWidget(m_undoBubbles);

    m_botStart = new BotStartButton;
    connect(m_botStart, &QAbstractButton::clicked, this, [this] {
        ChatDetailScreenState *screen = m_seams.screen();
        if (screen && !m_botStart->busy())
            spawnDetached(screen->startBot());
    });
    auto *startRow = new QHBoxLayout;
    startRow->setContentsMargins(composer_metrics::kBotStartRowPadding);
    startRow->addWidget(m_botStart);
    column->addLayout(startRow);
    m_botStart->hide();

    // The composer block: the status rows ride in the input's context box.
    m_longTextCard = new LongTextCard([this] {
        ChatDetailScreenState *screen = m_seams.screen();
        if (!screen)
            return;
        // The file goes before the sync, so the rows are rebuilt without its card.
        screen->removePendingLongTextFile();
        m_seams.syncPage();
    });
    // Both are the page's until the input shows them.
    m_longTextCard->setParent(&m_page);
    m_longTextCard->hide();
    m_statusRows = new ComposerStatusRows(&m_page);
    m_statusRows->setLongTextCard(m_longTextCard);
    m_downloadBar = new DownloadBar(&m_page);
    m_downloadBar->setOnOpen([this](const DownloadProgress &record) { openDownloadedFile(record); });
    m_statusRows->setDownloadBar(m_downloadBar);
    // The download manager belongs to the app state and can outlive this view; naming this as the
    // context ends the connection with the view.
    connect(&m_state.downloads().manager(), &GlobalDownloadManager::inlineProgressChanged, this,
            [this] { m_seams.syncPage(); });
    m_statusRows->hide();
    m_input = new SmartMessageInput(screen().composer(), m_state.clock(), m_state.performanceSettings());
    // The filter on the field is what feeds focus changes to eventFilter() and from there to the
    // screen.
    m_input->field()->installEventFilter(this);
    connect(m_input, &SmartMessageInput::sendRequested, this, [this] { spawnDetached(screen().sendFromInput()); });
    connect(m_input, &SmartMessageInput::replyCancelRequested, this, [this] { screen().clearReply(); });
    connect(m_input, &SmartMessageInput::recordModeToggleRequested, this,
            [this] { screen().recording().toggleVideoNoteMode(); });
    connect(m_input, &SmartMessageInput::recordingSendRequested, this,
            [this] { screen().recording().sendLockedRecording(); });
    connect(m_input, &SmartMessageInput::oversizedPaste, this,
            [this](const QString &text) { screen().onOversizedPaste(text); });
    connect(m_input, &SmartMessageInput::attachRequested, this, &ChatPageComposerView::openAttachMenu);
    connect(m_input, &SmartMessageInput::stickersRequested, this, [this] {
        if (m_seams.screen() && m_seams.stickersOffered())
            screen().panels().toggleStickerPanel();
    });
    connect(m_input, &SmartMessageInput::botMenuRequested, this, [this] {
        if (m_seams.screen())
            screen().panels().toggleBotReplyKeyboard();
    });
    connect(m_input, &SmartMessageInput::imagePasted, this,
            [this](const QByteArray &image) { spawnDetached(screen().sendPastedImage(image)); });
    connect(m_input, &SmartMessageInput::filesPasted, this,
            [this](const QStringList &paths) { spawnDetached(screen().sendDroppedFiles(paths)); });
    // The handler answers through the pointer, which is good only while the signal is being
    // emitted. A queued call would write after the sender had already read its answer, hence the
    // direct connection.
    connect(
        m_input, &SmartMessageInput::editLastMessageRequested, this,
        [this](bool *started) { *started = screen().editLastOwnMessage(); }, Qt::DirectConnection);
    m_block = new QWidget;
    m_block->setObjectName(QStringLiteral("chat-composer-block"));
    auto *block = new QVBoxLayout(m_block);
    block->setContentsMargins(composer_metrics::kBlockPadding);
    block->addWidget(m_input);
    column->addWidget(m_block);
    // Looks the screen up anew on each call. The panel keeps these functions for its whole life,
    // so a reference captured here would tie it to the screen of this moment.
    const auto state = [this]() -> ChatDetailScreenState & { return screen(); };
    m_assistant = new ChatPageAssistantPanel(
        m_state, &m_page,
        {.chatId = [this] { return m_seams.chatId(); },
         .composerText = [state] { return state().composer().text(); },
         .composerHasText = [state] { return state().composerHasText(); },
         .composerShown = [this] { return composerShown(); },
         .keyboardShown = [this, state] { return state().panels().botKeyboardOpen() && m_seams.replyKeyboardOffered(); },
         .stickerPanelOpen = [state] { return state().panels().stickerPanelOpen(); },
         .closeStickerPanel = [state] { state().panels().setStickerPanelOpen(false); },
         .sendSnapshot = [state] { return state().takeSendSnapshot(); },
         .sendTargetCurrent = [state](const ComposerSendSnapshot &snapshot) { return state().isSendTargetCurrent(snapshot); },
         .composerUnchanged = [state](const ComposerSendSnapshot &snapshot) { return state().isComposerUnchanged(snapshot); },
         .insertText = [state](const QString &text) { state().insertComposerText(text); },
         .syncComposer = [this] { m_seams.syncPage(); },
         .focusComposer =
             [this] {
                 if (m_input)
                     m_input->keepFocus();
             },
         .snack = [this](const QString &text) { m_seams.snack({.text = text}); }});
    block->addWidget(m_assistant->strip());

    m_readonlyBar = new ReadonlyComposerBar;
    auto *readonlyRow = new QHBoxLayout;
    readonlyRow->setContentsMargins(composer_metrics::kReadonlyRowPadding);
    readonlyRow->addWidget(m_readonlyBar);
    column->addLayout(readonlyRow);
    m_readonlyBar->hide();
    m_channelActions = new ChannelReadonlyActions([this] { m_seams.openSearch(); },
                                                  [this] { spawnDetached(toggleMute()); });
    column->addWidget(m_channelActions);
    m_channelActions->hide();

    // Centred at most 1040 px wide, like the list above it.
    m_area->setMaximumWidth(ChatPaneContentFrame::kMaxWidth);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centred = new QWidget;
    auto *centredRow = new QHBoxLayout(centred);
    centredRow->setContentsMargins(0, 0, 0, 0);
    centredRow->setSpacing(0);
    centredRow->addStretch(1);
    // The stretch of 1000 against 1 on either side gives the area nearly all the width until its
    // maximum stops it; the equal side stretches then share the rest. With 1440 px it gets 1040
    // with 200 on each side, with 800 px about 798.
    centredRow->addWidget(m_area, 1000);
    centredRow->addStretch(1);
    m_layer = new ComposerPositioned(centred, &m_body);
    m_layer->raise();
    // Hidden until one of its actions comes with the composer's options.
    m_toolbar = new ComposerActionToolbar(&m_body);
    m_toolbar->setConfig({.visible = false});
    // The actions float over the composer wherever it goes: lifted by the
    // sticker panel, they stayed where it had been, over the panel's cells.
    m_layer->installEventFilter(this);
}

// Can be called at any time and as often as needed: everything is recomputed from the current
// state. Without a screen or an input it leaves the widgets as they are.
void ChatPageComposerView::sync()
{
    ChatDetailScreenState *state = m_seams.screen();
    if (!state || !m_input)
        return;
    ChatDetailScreenState &screen = *state;
    const ChatPtr chat = screen.currentChat();
    const QString me = m_state.currentUserId();
    const bool notes = m_seams.chatId() == QLatin1String("local_notes");
    const bool selection = screen.messageSelection().active();
    const bool botStartPending = screen.botStartPending();
    const MessageRequestState request = messageRequestStateOf(chat.get(), me);
    // The notes chat is writable even when no chat object has been found for it, so chat may still
    // be null where showsComposer is true.
    const bool canWrite = notes || (chat && m_state.chats().canSendToChat(chat.get()));
    const bool showsComposer = canWrite && !botStartPending && !request.pending;
    m_offersComposer = showsComposer;
    // A group or channel not joined has its join bar over the page instead.
    const bool needsJoin = chat && (chat->type == u"group" || chat->type == u"channel") &&
                           !m_state.chats().isChatMember(chat.get());
    // What remains when nothing else takes the composer's place. A pending message request ends
    // here too: canWrite may hold while showsComposer does not. For a subscribed channel reader
    // without rights, canWrite and needsJoin are both false, so readonly is true and the next test
    // picks the channel actions.
    const bool readonly = chat && !selection && !botStartPending && !showsComposer && !needsJoin;
    // A channel's plain reader gets search and the channel's sound instead.
    const bool channelReader = readonly && chat->type == u"channel" && m_state.chats().isChatMember(chat.get()) &&
                               !m_state.chats().isChatOwnerOrAdmin(chat.get()) && !chat->isBlocked && !chat->blockedByMe;
    if (readonly && !channelReader)
        m_readonlyBar->setSystemChat(chat->type == u"velmina_system");
    m_readonlyBar->setVisible(readonly && !channelReader);
    if (channelReader)
        m_channelActions->setState(chat->isMuted, m_muteBusy);
    m_channelActions->setVisible(channelReader);

    // Slow mode, worded by its delay.
    const bool slow = !selection && showsComposer && slowModeApplies(chat.get(), me);
    if (slow)
        m_slowModeNotice->setText(slowModeNoticeText(slowModeDelay(chat.get())));
    m_slowModeNotice->setVisible(slow);

    // Waiting messages keep the area on screen even when the chat no longer offers a composer, so
    // they can still be taken back.
    const bool waiting = syncUndoBubbles(me);

    m_botStart->setBusy(screen.startingBot());
    m_botStart->setVisible(!selection && botStartPending);
    // Read before the block is hidden, because hiding a focused widget makes Qt move the focus on
    // and the answer would be lost.
    const bool composerHadFocus = m_block->isAncestorOf(m_page.focusWidget());
    m_block->setVisible(!selection && showsComposer);
    // Focus leaving with the composer goes to the list, not the next button.
    if (composerHadFocus && m_block->isHidden())
        m_seams.focusList();

    // The order matters: syncInput() asks whether the status rows are empty, which is settled only
    // once syncStatusRows() has set them.
    syncStatusRows(screen);
    syncInput(screen, showsComposer, selection);

    // showsComposer does not look at the selection, so the area stays while messages are selected,
    // with the block inside it hidden. A group not yet joined, with nothing waiting and no bot to
    // start, leaves all four false and hides the area.
    m_area->setVisible(showsComposer || waiting || botStartPending || readonly);
    m_assistant->sync();
}

bool ChatPageComposerView::syncUndoBubbles(const QString &me)
{
    // The messages in their undo window, in the queue's order.
    QList<UndoSendItem> pending;
    // With no signed-in user or no queue the list stays empty, and the steps below then remove
    // every bubble left from before.
    if (UndoSendQueue *queue = m_state.undoSendQueue(); queue && !me.isEmpty())
        pending = queue->itemsFor(me, m_seams.chatId());
    // One bubble per waiting item, kept by its id: a new item never
    // restarts the rings of those already shown.
    const QString styleId = chatBubbleStyleId(m_state.appearance().messageBubbleStyle());
    QHash<QString, PendingSendBubble *> kept;
    // Empties the layout but not the widgets: takeAt() gives up the item, and deleting it leaves
    // the bubble alive under m_undoBubbles. With bubbles A and B shown and B and C pending, B is
    // taken out of kept and reused, C is created, and A, left over in kept, is deleted below.
    while (QLayoutItem *item = m_undoColumn->takeAt(0)) {
        if (auto *bubble = qobject_cast<PendingSendBubble *>(item->widget()))
            kept.insert(bubble->itemId(), bubble);
        delete item;
    }
    for (const UndoSendItem &item : pending) {
        PendingSendBubble *bubble = kept.take(item.id);
        if (!bubble) {
            // The id is captured by value because item refers into a list that ends with this
            // call. The queue and the screen are looked up at the click, when either may be gone.
            bubble = new PendingSendBubble(m_state.clock(), item.id, item.text, styleId, [this, id = item.id] {
                UndoSendQueue *queue = m_state.undoSendQueue();
                ChatDetailScreenState *screen = m_seams.screen();
                if (!queue || !screen)
                    return;
                // Put back only when it was still waiting.
                if (const std::optional<UndoSendItem> removed = queue->remove(id))
                    screen->restoreFailedUndoText(*removed);
            });
        }
        bubble->setStyleId(styleId);
        bubble->setAvailableWidth(m_page.width());
        // Adding in the order of pending restores the queue's order, whatever order the hash held
        // the old bubbles in.
        m_undoColumn->addWidget(bubble);
    }
    for (PendingSendBubble *gone : std::as_const(kept))
        delete gone;
    m_undoBubbles->setVisible(!pending.isEmpty());
    return !pending.isEmpty();
}

void ChatPageComposerView::syncStatusRows(ChatDetailScreenState &current)
{
    // The status rows above the input.
    ComposerStatusInputs rowsIn;
    rowsIn.forwardCount = int(current.forwardDraft().size());
    // Only the first forwarded message is previewed. It may be null; the count above still
    // includes it and the preview then stays unset.
    if (!current.forwardDraft().empty() && current.forwardDraft().front())
        rowsIn.forwardPreview = m_state.previews().messagePreview(current.forwardDraft().front().get());
    rowsIn.forwardSending = current.forwardSending();
    rowsIn.editing = current.editingMessage() != nullptr;
    rowsIn.editingBaseText = current.editingBaseText();
    const MessagePtr media = current.editedMediaMessage();
    rowsIn.editedMediaMessage = media != nullptr;
    if (const auto &file = current.pendingLongTextFile()) {
        rowsIn.longTextFileName = file->fileName;
        m_longTextCard->setFile(*file);
    }
    if (const std::optional<DownloadProgress> &saving = m_state.downloads().manager().inlineProgress()) {
        rowsIn.downloadTitle = saving->fileName;
        // Turns a percentage into a fraction, 45 into 0.45; the floating divisor keeps the
        // fraction even for a whole-number percentage.
        rowsIn.downloadProgress = downloadBarProgress(*saving) / 100.0;
        m_downloadBar->setRecord(*saving);
    }
    rowsIn.attachedPhotos = int(current.attachedPhotosForAccount().size());
    rowsIn.sendingAlbum = current.sendingAlbum();
    rowsIn.atBottom = current.history().isAtBottom();
    // The newest upload under way, for while the list shows older messages.
    if (!rowsIn.atBottom) {
        const auto messages = chatMessagesOf(m_state, m_seams.chatId());
        for (const MessagePtr &message : *messages)
            if (message)
                if (const std::optional<Json> entry = m_state.media().uploadProgressOf(message->id)) {
                    // Stays empty when the entry holds no number, so the row can tell unknown
                    // progress from a real 0.
                    std::optional<double> progress;
                    if (const Json *value = velmina::field(*entry, "progress"); value && value->is_number())
                        progress = value->get<double>();
                    rowsIn.uploads.insert(message->id, {readText(*entry, {"status"}), progress});
                }
        // The message list is handed over only when an upload was found, since the uploads are
        // keyed by the ids of its messages.
        if (!rowsIn.uploads.isEmpty())
            rowsIn.messages = *messages;
    }
    ComposerStatusActions actions;
    actions.closeForward = [this] { screen().closeForwardDraft(); };
    actions.cancelEditing = [this] { screen().cancelEditing(); };
    if (media)
        actions.changeMedia = [this, media] {
            screen().cancelEditing();
            spawnDetached(screen().changeMessageMedia(media));
        };
    actions.cancelUpload = [this](const QString &messageId) { m_state.media().cancelUpload(messageId); };
    actions.removeLongText = [this] {
        screen().removePendingLongTextFile();
        m_seams.syncPage();
    };
    // The attached photos' card opens the editor that attached them.
    actions.openPhotos = [this] { m_seams.openExpanded(); };
    actions.removePhotos = [this] {
        screen().clearAttachedPhotos();
        m_seams.syncPage();
    };
    // The whole set of actions is replaced on each sync, so a changeMedia captured for an earlier
    // edit does not linger once no media message is being edited.
    m_statusRows->setRows(composerStatusRows(rowsIn), std::move(actions));
}

// Fills a fresh configuration on each call and hands it over in one piece at the end. A field not
// set on some path, such as the hint outside a forward session, falls back to the structure's
// default rather than to the previous sync's value.
void ChatPageComposerView::syncInput(ChatDetailScreenState &screen, bool showsComposer, bool selection)
{
    const ChatPtr chat = screen.currentChat();
    const QString me = m_state.currentUserId();
    SmartMessageInputConfig config;
    const bool assistant = chat && chat->type == QLatin1String("velmina_ai");
    config.stickerPanelOpen = screen.panels().stickerPanelOpen() && !selection;
    config.showAttachButton = !assistant && !screen.forwardSession();
    config.attachEnabled = config.showAttachButton;
    config.pasteImages = !assistant && !screen.forwardSession();
    config.pasteFiles = config.pasteImages;
    config.clipboardFiles = [] { return clipboardLocalFiles(); };
    config.showStickerButton = !assistant && !screen.forwardSession();
    config.showBotMenu = !selection && m_seams.replyKeyboardOffered();
    config.stickersEnabled = m_seams.stickersOffered();
    // Recording: not in the assistant's chat, and only with devices.
    ChatPageRecording &recording = screen.recording();
    const bool records = !assistant && !screen.forwardSession() && recording.canRecord();
    config.recordEnabled = records;
    config.showRecordButton = true;
    config.canSwitchRecordMode = records;
    config.videoRecordMode = recording.videoNoteMode();
    config.isRecording = recording.isRecording();
    config.recordingLocked = recording.recordLocked();
    config.recordingCancelArmed = recording.slideCancelArmed();
    config.recordingSeconds = recording.recordSeconds();
    config.recordingTenths = recording.recordTenths();
    config.voiceLevels = recording.voiceWaveform();
    // The handlers exist only where recording is possible; elsewhere they stay unset. They borrow
    // a pointer to the screen's recording part, so they are valid only as long as that screen.
    if (records) {
        ChatPageRecording *part = &recording;
        config.onVoicePressStart = [part] { spawnDetached(part->onVoicePressStart()); };
        config.onVoicePressEnd = [part] { part->onVoicePressEnd(); };
        config.onVoicePressCancel = [part] { part->onVoicePressCancel(); };
        // The first point is ignored; the recording part works from the offset alone.
        config.onVoiceLongPressMove = [part](QPointF, QPointF offset) { part->onVoiceLongPressMove(offset); };
        config.onVideoHoldStart = [part] { spawnDetached(part->onVideoHoldStart()); };
        config.onVideoHoldEnd = [part] { spawnDetached(part->onVideoHoldEnd()); };
        config.onVideoHoldCancel = [part] { spawnDetached(part->onVideoHoldCancel()); };
        // Copies the handler assigned above, so it has to come after it: both kinds of recording
        // share one slide gesture.
        config.onVideoLongPressMove = config.onVoiceLongPressMove;
    }
    config.captureDock = m_seams.captureDock();
    config.replyTitle = screen.replyTitle();
    config.replyPreview = screen.replyPreview();
    // A null panel tells the input that there are no rows, so it need not show an empty box.
    config.contextPanel = m_statusRows->isEmpty() ? nullptr : m_statusRows;
    // In a forward session the text goes out as the forward's comment, before sendComposer() would
    // split it or turn it into a file, so the limit that leads to onOversizedPaste() is lifted.
    config.limitInserts = !screen.forwardSession();
    config.maxInsertLength = int(ChatDetailScreenState::kLongTextLimit);
    config.editLastOnUp = true;
    config.isEditing = screen.editingMessage() != nullptr;
    config.isSending = screen.composerSending();
    config.hasPendingContent = screen.hasPendingContent();
    if (screen.forwardSession())
        config.hintText = l10n::tr(QStringLiteral("Добавить комментарий…"));
    config.joinedLayout = true;
    // An empty user id becomes no scope at all, so settings are not read under an empty name.
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    config.attached = m_options && m_options->readBool(scope, QStringLiteral("composer_attached"), false);
    // The cast relies on build() having given the block a QVBoxLayout; a different layout there
    // must be changed here as well.
    static_cast<QVBoxLayout *>(m_block->layout())
        ->setContentsMargins(config.attached ? composer_metrics::kBlockPaddingAttached : composer_metrics::kBlockPadding);
    // The fill follows the same condition as the block's visibility in sync(), so it is not drawn
    // where the input is hidden.
    m_area->setAttachedFill(config.attached && showsComposer && !selection);
    // The assistant's chat is compact only when the composer is attached; the other chats are
    // compact either way.
    config.compact = assistant ? config.attached : true;
    // Without an options store each flag takes its built-in default, so the input behaves the same
    // as with nothing chosen.
    const auto option = [&](ChatOption flag) {
        return m_options ? m_options->readFlag(scope, flag) : chatOptionDefault(flag);
    };
    config.plainPaste = option(ChatOption::plainPaste);
    config.continueLists = option(ChatOption::continueLists);
    config.emojiSuggestions = option(ChatOption::emojiSuggestions);
    config.layoutSuggestion = option(ChatOption::layoutSuggestion);
    config.assistantMode = assistant;
    // The dictation's phase shows only in the assistant's chat.
    config.dictationPhase = assistant ? recording.dictation().session().phase : AiDictationPhase::idle;
    config.animationsEnabled = m_seams.messageAnimations();
    config.fontSize = m_state.appearance().chatFontPx();
    m_input->setConfig(std::move(config));
}

// Only the layer is moved here. Its move events reach eventFilter(), which brings the floating
// toolbar along.
void ChatPageComposerView::lift(double panelHeight)
{
    m_layer->setBottom(panelHeight, std::numeric_limits<double>::max(),
                       reducedMotionDuration(&m_page, std::chrono::milliseconds(220)));
    m_layer->place();
}

// Works in the body's coordinates, because the toolbar is the body's child while the dock sits
// deep inside the layer. With no visible dock the toolbar keeps its last place.
void ChatPageComposerView::placeToolbar()
{
    // The composer's actions float 11 px above the input's action dock.
    if (QWidget *dock = m_input->actionDock(); dock && dock->isVisible()) {
        // The size must be settled first, as both coordinates use it. For a dock 120 px wide at
        // (600, 700) and a toolbar of 200 by 40, the centre is 660, so the toolbar goes to x 560
        // and y 649.
        m_toolbar->adjustSize();
        const QPoint top = dock->mapTo(&m_body, QPoint(dock->width() / 2, 0));
        m_toolbar->move(top.x() - m_toolbar->width() / 2, top.y() - 11 - m_toolbar->height());
        m_toolbar->raise();
    }
}

// Passes a new width to the bubbles already shown without a full sync, so a resize neither
// recreates them nor asks the queue.
void ChatPageComposerView::setAvailableWidth(int width)
{
    for (int i = 0; i < m_undoColumn->count(); ++i)
        if (auto *bubble = qobject_cast<PendingSendBubble *>(m_undoColumn->itemAt(i)->widget()))
            bubble->setAvailableWidth(width);
}

bool ChatPageComposerView::takeOpeningFocus()
{
    if (m_block->isHidden())
        return false;
    // Raised before setFocus(), which may deliver the focus event at once, inside the call. If the
    // window is not active yet, the event comes later and the flag waits for it.
    m_openFocusPending = true;
    field()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ChatPageComposerView::composerShown() const { return m_block && !m_block->isHidden(); }

// The size hint is what the layout asks for now; the actual height may still be that of the
// previous layout pass.
double ChatPageComposerView::shownHeight() const { return m_area->isHidden() ? 0 : m_area->sizeHint().height(); }

double ChatPageComposerView::blockHeight() const { return m_block->sizeHint().height(); }

MessageTextField *ChatPageComposerView::field() const { return m_input->field(); }

// Null while the action control stands for something else, such as recording, so callers must test
// the result.
QAbstractButton *ChatPageComposerView::sendButton() const
{
    const ComposerActionKind kind = m_input->actionKind();
    return kind == ComposerActionKind::send || kind == ComposerActionKind::editEmpty
               ? qobject_cast<QAbstractButton *>(m_input->actionControl())
               : nullptr;
}

bool ChatPageComposerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layer && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeToolbar();
    if (watched == m_input->field() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (ChatDetailScreenState *screen = m_seams.screen()) {
            const bool in = event->type() == QEvent::FocusIn;
            // The focus given on opening arrives with the window (or at
            // once); a click or a key the user makes is theirs.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The flag is consumed only by a focus gain, because the exchange is not reached on a
            // loss. The first gain clears it whatever its reason: an opening focus with
            // OtherFocusReason reports (true, false), while a mouse click arriving first reports
            // (true, true) and leaves nothing pending.
            const bool given = in && std::exchange(m_openFocusPending, false) &&
                               (reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason);
            screen->onComposerFocusChanged(in, !given);
        }
    }
    // The events are only observed; the base class lets them through to the layer and the field.
    return QObject::eventFilter(watched, event);
}

void ChatPageComposerView::openAttachMenu()
{
    ChatDetailScreenState *screen = m_seams.screen();
    if (!screen)
        return;
    // The sticker panel and the bot keyboard give way to the menu.
    screen->closeComposerPanels();
    // The lambda captures nothing on purpose. Its parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension. The
    // guarded pointers turn null if the page or the view is deleted while the menu is open.
    spawnDetached([](QPointer<QWidget> page, QPointer<ChatPageComposerView> view,
                     QStringList choices) -> QCoro::Task<> {
        auto menu = showChatAttachMenu(page, chatAttachEntries(choices));
        const std::optional<QString> chosen = co_await std::move(menu);
        // The screen is looked up again after the wait, since the one that opened the menu may
        // have gone meanwhile. A menu closed without a choice ends here too.
        ChatDetailScreenState *screen = page && view ? view->m_seams.screen() : nullptr;
        if (!screen || !chosen)
            co_return;
        auto flow = screen->runAttachChoice(*chosen);
        co_await std::move(flow);
    }(&m_page, this, screen->attachMenuChoices()));
}

void ChatPageComposerView::openDownloadedFile(const DownloadProgress &record)
{
    // Only the path the manager saved to; the bar's record is its own.
    const std::optional<QString> path = record.savedPath;
    if (m_state.downloads().openSavedDownload(path)) {
        // The record leaves the bar only after a successful opening; after a failure it stays
        // there and can be pressed again.
        m_state.downloads().manager().removeInline(path.value_or(QString()));
        return;
    }
    m_seams.snack({.text = l10n::tr(QStringLiteral("Не удалось открыть папку Velmina"))});
}

// One change at a time: m_muteBusy turns away a second press until the first is answered, and the
// sync after each change of the flag passes it to the channel actions.
QCoro::Task<> ChatPageComposerView::toggleMute()
{
    ChatDetailScreenState *screen = m_seams.screen();
    if (m_muteBusy || !screen)
        co_return;
    const ChatPtr chat = screen->currentChat();
    if (!chat)
        co_return;
    const QPointer<ChatPageComposerView> self(this);
    const QString chatId = chat->id;
    // Holds while the view lives and still shows the same chat. Only the error message depends on
    // it: the busy flag is lowered even after a switch to another chat, or the button would stay
    // blocked there.
    const WaitGuard noted = WaitGuard(m_state).whileWanted(
        [self, chatId] { return self && self->m_seams.chatId() == chatId; });
    m_muteBusy = true;
    m_seams.syncPage();
    // Twenty years stands for "until switched back on".
    auto changing = chat->isMuted ? m_state.chatActions().unmuteChat(chatId)
                                  : m_state.chatActions().muteChat(chatId, ChatActions::kMuteTwentyYears);
    std::optional<QString> error;
    try {
        error = co_await std::move(changing);
    } catch (const StaleAnswer &) {
        // The exception goes on to the caller, but the flag must come down first, or every later
        // press would return at the top of this method.
        if (self) {
            m_muteBusy = false;
            m_seams.syncPage();
        }
        throw;
    }
    // The view may have been deleted during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    m_muteBusy = false;
    m_seams.syncPage();
    if (error && noted.holds())
        m_seams.snack({.text = *error, .replaceCurrent = true});
}

} // namespace velmina
