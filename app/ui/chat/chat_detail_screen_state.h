#pragma once

// The state of one open chat screen, without widgets: its parameters, its
// lifecycle (attachment, opening, chat switch, disposal) and what the list
// shows.
// The screen's widgets read it and redraw on `changed()`; the list is
// reached through `ChatViewport`.
//
// Split by concern like the shared state: chat_detail_screen_state_lifecycle.cpp
// (creation with the parts' seams, opening, switch, disposal), _loading.cpp
// (the opening's steps: the chat's description, the theme, the bot
// information; the bot's start) and _view_model.cpp (the view model, the
// presentation cache, what a build shows and the arrivals counted while the
// user reads older messages).
// The composer and sending (`ChatPageComposer`, chat_page_composer.h: the
// text, typing, drafts, the send with its undo window, replies, edits, the
// forward draft, long texts and the expanded composer's hand-off), the
// history (`ChatPageHistory`, chat_page_history.h: the first load, where
// the list stands, the jumps), recording (`ChatPageRecording`,
// chat_page_recording.h), the panels under the composer (`ChatPagePanels`,
// chat_page_panels.h), the choosing of messages (`ChatPageSelection`,
// chat_page_selection.h) and the attachments with the send preview
// (`ChatPageAttachments`, chat_page_attachments.h) are parts of their own,
// which the state composes: it lends each its chat, its send snapshots, its
// reply and its list through the part's seams.

#include "models/chat.h"
#include "models/message.h"
#include "ui/chat/chat_snack.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/composer/live_video_reaction_recorder.h"
#include "state/media/media_preparation.h"
#include "ui/composer/composer_send_guard.h"
#include "ui/composer/media_pickers.h"
#include "ui/chat/message_list_items.h"
#include "ui/composer/composer_text_model.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/shared_task.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include "ui/chat/chat_page_attachments.h"
#include "ui/chat/chat_page_composer.h"
#include "ui/chat/chat_page_history.h"
#include "ui/chat/chat_page_panels.h"
#include "ui/chat/chat_page_selection.h"
#include "ui/chat/chat_page_recording.h"
#include "ui/chat/reading_mode.h"

#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChatScrollMemory;
class ChatViewport;
class LocalChatOptions;
class SecurityCheckSheetState;
enum class ChatOption;
struct UndoSendItem;

// The chat's messages as the screen shows them, oldest first: the store's,
// without hidden or cleared ones; empty while the history may not be shown.
std::shared_ptr<const std::vector<MessagePtr>> chatMessagesOf(AppState &state, const QString &chatId);
// Changes whenever the chat's shown messages may have changed.
quint64 messagesRevisionOf(AppState &state, const QString &chatId);

// What the opener hands the screen.
struct ChatDetailScreenParams {
    QString chatId;
    // Shown until the chat's record is known.
    QString title;
    // "local_notes" shown as a message list instead of the notebook.
    bool notesAsChat = false;
    bool showBack = true;
    // Run by back instead of closing the page.
    std::function<void()> onBack = {};
    // A message to bring into view once loaded; an empty text counts as none.
    std::optional<QString> initialMessageId = std::nullopt;
    // Messages to forward into this chat, and the comment that goes with them.
    std::vector<MessagePtr> forwardMessages = {};
    QString forwardComment = {};
};

// What the screen works over: its own few, then each part's `Deps`, which
// the part describes. The services of later areas are optional: without
// them their steps do nothing.
struct ChatDetailScreenDeps {
    AppState &state;
    // The list and the remembered positions (the history's, which the
    // state also reads the list's scrolling from).
    ChatPageHistory::Deps history;
    // The enclosing pane's slide-in while it runs (true once done); the
    // history shows cached messages only after it.
    std::optional<SharedTask<bool>> entrance = std::nullopt;
    // Which local media files exist, and a request to look some up.
    LocalFileCheck localFileExists = {};
    std::function<void(const QStringList &paths)> refreshLocalFiles = {};
    // The shared audio player's queue.
    std::function<void(const std::vector<Json> &items)> setPlaylist = {};
    // The account's chat options (undo-send, duplicate protection, ...);
    // without them every option has its default. The parts that read
    // options are handed these.
    LocalChatOptions *options = nullptr;
    ChatPageRecording::Deps recording = {};
    ChatPageAttachments::Deps attachments = {};
    // What the empty chat's greeting is chosen with; the system's secure
    // source without it.
    QRandomGenerator *random = nullptr;
};

// One build's reading of the state for this chat, in one pass. Two values
// are equal when what the body draws from is: the messages by their
// revision (never walked), the chat by its presence-only base (a copy that
// changed only someone's presence draws the same), the rest by value; the
// messages and the chat record themselves do not take part.
struct ChatDetailViewModel {
    quint64 revision = 0;
    QString chatId;
    std::shared_ptr<const std::vector<MessagePtr>> messages; // oldest first
    bool historyLoaded = false;
    bool initialLoading = false;
    bool historyLoading = false;
    // The last history load failed and none runs.
    bool historyFailed = false;
    ChatPtr chat;
    ChatPtr chatIdentity; // compared as the same object
    std::optional<QString> sendError;
    std::optional<QString> wallpaperId;
    std::optional<Json> themeProposal;
    QString effectiveThemeMode;
    std::optional<QString> userId;
    double chatFontPx = 16.0;
    bool messageAnimations = true;
    QString bubbleStyle;

    static std::shared_ptr<const ChatDetailViewModel> fromAppState(AppState &state, const QString &chatId,
                                                                   const ChatDetailViewModel *previous = nullptr);
    bool operator==(const ChatDetailViewModel &other) const;
};

// Equal view models hash alike.
size_t qHash(const ChatDetailViewModel &model, size_t seed = 0);

// The list data derived from one revision of the chat's messages.
struct ChatPresentationCache {
    quint64 revision = 0;
    QString chatId;
    std::optional<QString> userId;
    std::optional<QString> chatType;
    std::shared_ptr<const std::vector<MessagePtr>> visibleMessages;
    std::vector<MessageListItem> items;
    QStringList galleryUrls;
    std::vector<MessagePtr> galleryMessages;
    std::vector<MessagePtr> pendingFileUploads;
    quint64 reactionsSignature = 0;
    std::optional<Json> replyKeyboard;
    // The index of the item holding a message (by its id, client message
    // id or temporary id), -1 for none; the index is made when first asked,
    // not for every revision of a long history.
    int itemIndexOf(const QString &id) const;

private:
    mutable std::optional<QHash<QString, int>> m_itemIndex;
};

// What one build shows.
struct ChatDetailBuild {
    std::shared_ptr<const ChatDetailViewModel> viewModel;
    std::shared_ptr<const ChatPresentationCache> presentation;
    // Visible messages without a deletion waiting for its undo, then the
    // placeholders of this screen's uploads.
    std::shared_ptr<const std::vector<MessagePtr>> shownMessages;
    QStringList galleryUrls;
    std::vector<MessagePtr> galleryMessages;
    // Upload placeholders by id: their progress, 0 to 1.
    QHash<QString, double> uploadProgress;
};

// A deletion waiting for its undo window.
struct PendingDeletion {
    QString accountUserId;
    QString chatId;
    QSet<QString> ids;
};

class ChatDetailScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kSuppressArrivals = std::chrono::milliseconds(900);
    static constexpr qint64 kRecentArrivalSeconds = 300;
    static constexpr Duration kEntranceLimit = std::chrono::milliseconds(600);
    static constexpr Duration kChatInfoLimit = std::chrono::seconds(5);
    static constexpr int kAnchorWindow = 64;

    // Creation: the list's listener, the forward comment, the arrivals
    // suppressed for the first 900 ms.
    ChatDetailScreenState(ChatDetailScreenParams params, ChatDetailScreenDeps deps, QObject *parent = nullptr);
    // The shared player's queue hook, when the player comes after the
    // screen; the playlist is handed over again at the next view.
    void setPlaylistHook(std::function<void(const std::vector<Json> &items)> hook)
    {
        m_deps.setPlaylist = std::move(hook);
        m_playlistRevisionSeen.reset();
    }
    ~ChatDetailScreenState() override;

    // ---- lifecycle (chat_detail_screen_state_lifecycle.cpp)
    // First attachment: the chat becomes the open one; the opening step runs
    // after the list's first layout.
    void attach();
    // The opening step itself: the stored draft, the entrance, the load.
    QCoro::Task<> open();
    // New parameters; another chat id switches the screen to that chat.
    void setParams(ChatDetailScreenParams params);
    void dispose();
    bool isMounted() const { return !m_disposed; }
    const ChatDetailScreenParams &params() const { return m_params; }
    const QString &chatId() const { return m_params.chatId; }
    ChatPtr currentChat() const;
    ChatPtr chatSnapshot() const { return m_chatSnapshot; }
    // The chat's stored draft into an empty composer, unless forwarding or editing.
    QCoro::Task<> restoreStoredDraft() { return m_composing.restoreStoredDraft(); }

    // ---- back (chat_detail_screen_state_lifecycle.cpp)
    // Asked first by the enclosing pane: closes an open text selection, else
    // the composer panels, else the selection mode; false when none was open.
    bool consumeBackForSelection();
    // Whether back may close the screen's page now.
    bool mayCloseOnBack() const;
    // The back action: the opener's, else closing the page (`closePage`)
    // when allowed, else the step above.
    void handleBack(const std::function<void()> &closePage);
    // An emoji picked in the sticker panel, over the composer's selection.
    void insertEmojiIntoComposer(const QString &emoji) { m_composing.insertEmoji(emoji); }

    // ---- the history: the first load, where the list stands, the jumps (a part of its own)
    ChatPageHistory &history() { return m_history; }
    const ChatPageHistory &history() const { return m_history; }

    // ---- loading (chat_detail_screen_state_loading.cpp)
    QCoro::Task<> loadChatData(std::optional<SharedTask<bool>> showHistoryAfter = std::nullopt);
    // Whether the chat's bot waits for its start, by the list and then by
    // the server's own word.
    QCoro::Task<> loadBotInfo();
    bool botInfoLoaded() const { return m_botInfoLoaded; }
    bool isBotChat() const { return m_isBotChat; }
    bool botOwnedByMe() const { return m_botOwnedByMe; }
    bool botStarted() const { return m_botStarted; }
    const QString &botDescription() const { return m_botDescription; }
    // The bot waits for its start: it is not the user's and has not been
    // started, and nothing is being forwarded into it.
    bool botStartPending() const
    {
        return m_botInfoLoaded && m_isBotChat && !m_botOwnedByMe && !m_botStarted && !forwardSession();
    }
    // The bot's start: "/start" sent, the composer let go and its panels
    // closed (chat_detail_screen_state_loading.cpp).
    QCoro::Task<> startBot();
    bool startingBot() const { return m_startingBot; }

    // ---- the empty chat's greeting (chat_detail_screen_state_greeting.cpp)
    // Chosen when the screen opens and again when it shows another chat; a
    // rebuild keeps it.
    const EmptyChatGreetingSuggestion &emptyChatGreeting() const { return m_emptyChatGreeting; }
    // The card's tap: an emoji goes as a text (typing ends first) and the
    // list goes to its newest end; a sticker goes as one picked in the
    // panel. A failure's text shows in a snack.
    QCoro::Task<> sendGreeting(EmptyChatGreetingSuggestion suggestion);

    // When the chat became the open one (wall micros).
    qint64 openedAt() const { return m_openedAt; }

    // ---- what the list shows (chat_detail_screen_state_view_model.cpp)
    // Run by every build of the screen: the view model (kept while the
    // screen is covered), the presentation cache, the shown messages and the
    // bookkeeping between builds.
    ChatDetailBuild build(bool isForeground = true, bool paneVisible = true);
    std::shared_ptr<const ChatPresentationCache> presentationFor(const ChatDetailViewModel &viewModel);
    void noteNewMessages(const std::shared_ptr<const std::vector<MessagePtr>> &previous,
                         const std::shared_ptr<const std::vector<MessagePtr>> &next);
    // Drops the derived lists when the local media files changed.
    void onLocalMediaSourcesChanged();

    // ---- what the page's widgets set
    void setTextSelectMessageId(std::optional<QString> id) { m_textSelectMessageId = std::move(id); }
    const std::optional<QString> &textSelectMessageId() const { return m_textSelectMessageId; }
    void setAttachPanelOpen(bool open) { m_attachPanelOpen = open; }
    bool attachPanelOpen() const { return m_attachPanelOpen; }
    ChatPageSelection &messageSelection() { return m_messageSelection; }
    const ChatPageSelection &messageSelection() const { return m_messageSelection; }
    // A tap, long press or mark on a row while choosing: the message or the
    // whole album in or out, never past the limit.
    void toggleSelectedItem(const QStringList &itemIds);
    // A long press in a chat blocked by either side starts choosing with
    // that message (or album): the composer lets go, its panels and the
    // reply close.
    void startSelectionWith(const QStringList &itemIds);
    // ---- the composer and sending (a part of its own, whose state the page
    // and the rest of the state reach here)
    ChatPageComposer &composing() { return m_composing; }
    const ChatPageComposer &composing() const { return m_composing; }
    AnimatedEmojiTextEditingController &composer() { return m_composing.text(); }
    void setEditingMessage(MessagePtr message) { m_composing.setEditingMessage(std::move(message)); }
    const MessagePtr &editingMessage() const { return m_composing.editingMessage(); }
    bool forwardSession() const { return m_composing.forwardSession(); }
    const std::vector<MessagePtr> &forwardDraft() const { return m_composing.forwardDraft(); }
    void setPendingDelete(std::optional<PendingDeletion> deletion) { m_pendingDelete = std::move(deletion); }
    const std::optional<PendingDeletion> &pendingDelete() const { return m_pendingDelete; }
    void setLocalUploads(std::vector<LocalUpload> uploads) { m_localUploads = std::move(uploads); }
    void setExpandedComposerText(std::optional<QString> text) { m_composing.setExpandedText(std::move(text)); }
    void setReplyTo(std::optional<Json> message) { m_composing.setReplyTo(std::move(message)); }
    const std::optional<Json> &replyTo() const { return m_composing.replyTo(); }
    void setScheduledAt(std::optional<QDateTime> at) { m_composing.setScheduledAt(std::move(at)); }
    const std::optional<QDateTime> &scheduledAt() const { return m_composing.scheduledAt(); }
    void setSelfDestructSeconds(std::optional<qint64> seconds) { m_composing.setSelfDestructSeconds(seconds); }
    const std::optional<qint64> &selfDestructSeconds() const { return m_composing.selfDestructSeconds(); }
    static constexpr Duration kDraftSaveDelay = ChatPageComposer::kDraftSaveDelay;
    static constexpr Duration kTypingRepeat = ChatPageComposer::kTypingRepeat;
    static constexpr Duration kTypingStop = ChatPageComposer::kTypingStop;
    static constexpr Duration kTypingPreviewDelay = ChatPageComposer::kTypingPreviewDelay;
    static constexpr qsizetype kLongTextLimit = ChatPageComposer::kLongTextLimit;
    static constexpr qsizetype kCaptionLimit = ChatPageComposer::kCaptionLimit;
    static constexpr qsizetype kForwardCommentLimit = ChatPageComposer::kForwardCommentLimit;
    void onComposerFocusChanged(bool focused, bool closesPanels = true)
    {
        m_composing.onFocusChanged(focused, closesPanels);
    }
    void closeComposerPanels();
    void insertComposerText(const QString &text) { m_composing.insertText(text); }
    void flushTypingStop() { m_composing.flushTypingStop(); }
    ComposerSendSnapshot takeSendSnapshot() const { return m_composing.takeSendSnapshot(); }
    bool isSendTargetCurrent(const ComposerSendSnapshot &snapshot) const
    {
        return m_composing.isSendTargetCurrent(snapshot);
    }
    bool isComposerUnchanged(const ComposerSendSnapshot &snapshot) const
    {
        return m_composing.isComposerUnchanged(snapshot);
    }
    bool composerHasText() const { return m_composing.hasText(); }
    bool typingActive() const { return m_composing.typingActive(); }
    QCoro::Task<> send(std::optional<QString> aiInputType = std::nullopt)
    {
        return m_composing.send(std::move(aiInputType));
    }
    QCoro::Task<> sendComposer(std::optional<QString> aiInputType = std::nullopt)
    {
        return m_composing.sendComposer(std::move(aiInputType));
    }
    QCoro::Task<> prepareLongTextFile(QString text, bool fromPaste = false)
    {
        return m_composing.prepareLongTextFile(std::move(text), fromPaste);
    }
    void onOversizedPaste(const QString &text) { m_composing.onOversizedPaste(text); }
    void removePendingLongTextFile() { m_composing.removePendingLongTextFile(); }
    const std::optional<PendingLongTextFile> &pendingLongTextFile() const { return m_composing.pendingLongTextFile(); }
    bool preparingLongText() const { return m_composing.preparingLongText(); }
    const QStringList &longTextFailedTexts() const { return m_composing.longTextFailedTexts(); }
    bool queueUndoSend(const ComposerSendSnapshot &snapshot) { return m_composing.queueUndoSend(snapshot); }
    void restoreFailedUndoText(const UndoSendItem &item) { m_composing.restoreFailedUndoText(item); }
    void startReply(const Json &message) { m_composing.startReply(message); }
    // The message's text selection closes too.
    void replyWithFragment(Json message, const QString &fragment)
    {
        m_textSelectMessageId.reset();
        m_composing.replyWithFragment(std::move(message), fragment);
    }
    void clearReply() { m_composing.clearReply(); }
    void startEditing(const MessagePtr &message) { m_composing.startEditing(message); }
    void cancelEditing() { m_composing.cancelEditing(); }
    // Never while messages are chosen.
    bool editLastOwnMessage() { return !m_messageSelection.active() && m_composing.editLastOwnMessage(); }
    QCoro::Task<> saveEditing() { return m_composing.saveEditing(); }
    QCoro::Task<> sendFromInput() { return m_composing.sendFromInput(); }
    MessagePtr editedMediaMessage() const { return m_composing.editedMediaMessage(); }
    const QString &editingBaseText() const { return m_composing.editingBaseText(); }
    bool savingEdit() const { return m_composing.savingEdit(); }
    void closeForwardDraft() { m_composing.closeForwardDraft(); }
    QCoro::Task<> sendForwardDraft() { return m_composing.sendForwardDraft(); }
    bool forwardSending() const { return m_composing.forwardSending(); }
    void openForwardDraft(std::vector<MessagePtr> messages) { m_composing.openForwardDraft(std::move(messages)); }
    std::optional<QString> replyTitle() const { return m_composing.replyTitle(); }
    std::optional<QString> replyPreview() const { return m_composing.replyPreview(); }
    bool composerSending() const { return m_composing.sending(); }
    bool hasPendingContent() const { return m_composing.hasPendingContent(); }
    bool reportComposerHeight(double height) { return m_composing.reportHeight(height); }
    double composerHeight() const { return m_composing.height(); }
    QStringList attachedPhotosForAccount() const { return m_composing.attachedPhotosForAccount(); }
    bool expandedPhotoMetadataChoice() const { return m_composing.expandedPhotoMetadataChoice(); }
    void setExpandedComposerOpen(bool open) { m_composing.setExpandedOpen(open); }
    bool expandedComposerOpen() const { return m_composing.expandedOpen(); }
    const std::optional<QString> &expandedComposerText() const { return m_composing.expandedText(); }
    bool sendingAlbum() const { return m_composing.sendingAlbum(); }
    void clearAttachedPhotos() { m_composing.clearAttachedPhotos(); }
    bool noteExpandedComposerText(const ComposerSendSnapshot &snapshot, const QString &text)
    {
        return m_composing.noteExpandedText(snapshot, text);
    }
    QCoro::Task<> applyExpandedComposerResult(ComposerSendSnapshot snapshot, QStringList photos, bool stripMetadata,
                                              QString text, int cursor, bool send)
    {
        return m_composing.applyExpandedResult(std::move(snapshot), std::move(photos), stripMetadata, std::move(text),
                                               cursor, send);
    }
    QCoro::Task<> sendAttachedAlbum() { return m_composing.sendAttachedAlbum(); }

    // ---- the panels under the composer: the bot keyboard and the stickers (a part of its own)
    ChatPagePanels &panels() { return m_panels; }
    const ChatPagePanels &panels() const { return m_panels; }

    // Translations shown under their messages (at most 80, oldest dropped).
    InlineTranslations &inlineTranslations() { return m_inlineTranslations; }

    // ---- attachments and the send preview: the attach menu, media sends,
    // the camera, new media on a message and the security check (a part of
    // its own, whose flows the page and the rest of the state start here)
    ChatPageAttachments &attachments() { return m_attachments; }
    QCoro::Task<> runMediaPicker(QString label, std::function<QCoro::Task<>()> action)
    {
        return m_attachments.runMediaPicker(std::move(label), std::move(action));
    }
    QCoro::Task<> pickAndSendImage() { return m_attachments.pickAndSendImage(); }
    QCoro::Task<> pickAndSendVideo() { return m_attachments.pickAndSendVideo(); }
    QCoro::Task<> pickAndSendFile() { return m_attachments.pickAndSendFile(); }
    QCoro::Task<> sendDroppedFiles(QStringList paths) { return m_attachments.sendDroppedFiles(std::move(paths)); }
    QCoro::Task<> sendImageAlbum(QStringList paths, QStringList names)
    {
        return m_attachments.sendImageAlbum(std::move(paths), std::move(names));
    }
    QCoro::Task<> pickAndSendPhotoAlbum() { return m_attachments.pickAndSendPhotoAlbum(); }
    QCoro::Task<> pickAndSendSinglePhoto() { return m_attachments.pickAndSendSinglePhoto(); }
    QCoro::Task<> sendPastedImage(QByteArray bytes) { return m_attachments.sendPastedImage(std::move(bytes)); }
    QCoro::Task<> changeMessageMedia(MessagePtr message) { return m_attachments.changeMessageMedia(std::move(message)); }
    QCoro::Task<std::optional<PreparedMedia>> prepareImageForSend(QString path, QString fileName, bool strip,
                                                                  bool explicitStrip = false)
    {
        return m_attachments.prepareImageForSend(std::move(path), std::move(fileName), strip, explicitStrip);
    }
    QCoro::Task<> openCamera() { return m_attachments.openCamera(); }
    QCoro::Task<> sendVideoReactionFromMenu(QString messageId)
    {
        return m_attachments.sendVideoReactionFromMenu(std::move(messageId));
    }
    bool allowsViewOnce() const { return m_attachments.allowsViewOnce(); }
    bool stripPhotoMetadataByDefault() const { return m_attachments.stripPhotoMetadataByDefault(); }
    bool mediaPickerActive() const { return m_attachments.mediaPickerActive(); }
    bool pastingImage() const { return m_attachments.pastingImage(); }
    std::optional<QString> currentChatType() const { return m_attachments.currentChatType(); }
    bool canCreatePolls() const { return m_attachments.canCreatePolls(); }
    bool isPrivateChat() const { return m_attachments.isPrivateChat(); }
    QStringList attachMenuChoices() const { return m_attachments.attachMenuChoices(); }
    QCoro::Task<> runAttachChoice(QString choice) { return m_attachments.runAttachChoice(std::move(choice)); }
    QCoro::Task<> openPollCreator() { return m_attachments.openPollCreator(); }
    QCoro::Task<std::optional<QString>> sendPoll(ComposerSendSnapshot snapshot, Json poll)
    {
        return m_attachments.sendPoll(std::move(snapshot), std::move(poll));
    }
    QCoro::Task<> openChecklistCreator() { return m_attachments.openChecklistCreator(); }
    QCoro::Task<> openLocationPicker() { return m_attachments.openLocationPicker(); }
    QCoro::Task<> showSecurityCheckSheet() { return m_attachments.showSecurityCheckSheet(); }
    QCoro::Task<> submitSecurityCode(std::shared_ptr<SecurityCheckSheetState> sheet)
    {
        return m_attachments.submitSecurityCode(std::move(sheet));
    }
    void clearComposerAfterMediaSend(const ComposerSendSnapshot &snapshot)
    {
        m_composing.clearAfterMediaSend(snapshot);
    }

    // ---- recording: voice notes, round videos and dictation (a part of its own)
    ChatPageRecording &recording() { return m_recording; }
    const ChatPageRecording &recording() const { return m_recording; }

Q_SIGNALS:
    // A rebuild: the screen reads the state again.
    void changed();
    // A short notice of the screen's own (a snack bar).
    void snack(const QString &text);
    // The composer field should take (true) or give up (false) the focus.
    void composerFocusRequested(bool focus);
    void snackRequested(const ChatSnack &snack);

private:
    using Guard = ChatPageGuard;
    Guard noteGuard() const;
    bool stillCurrent(const Guard &guard) const;
    void rebuild();
    void warmUpLocalMedia(const std::vector<MessagePtr> &visible, quint64 revision);
    void afterLayout(std::function<void()> step);
    void showSnack(ChatSnack snack);
    bool readOption(ChatOption option) const;
    std::shared_ptr<const ChatDetailViewModel> retainedViewModel();

    void pickEmptyChatGreeting();
    // What the parts are lent of the page.
    ChatPageHistory::Seams historySeams();
    ChatPageRecording::Seams recordingSeams();
    ChatPagePanels::Seams panelsSeams();
    ChatPageAttachments::Seams attachmentsSeams();
    ChatPageComposer::Seams composerSeams();

    ChatDetailScreenParams m_params;
    ChatDetailScreenDeps m_deps;
    EmptyChatGreetingSuggestion m_emptyChatGreeting;
    AppState &m_state;
    ChatViewport &m_viewport;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_disposed = false;
    bool m_attached = false;

    ChatPtr m_chatSnapshot;
    bool m_isForeground = true;
    bool m_paneVisible = true;

    // what the list showed
    qint64 m_suppressPendingUntil = 0; // wall micros
    std::shared_ptr<const std::vector<MessagePtr>> m_lastMessages;
    bool m_sawMessages = false;
    qint64 m_openedAt = 0;
    std::optional<quint64> m_playlistRevisionSeen;
    std::optional<quint64> m_bottomRevisionSeen;
    bool m_botInfoLoaded = false;
    bool m_isBotChat = false;
    bool m_botOwnedByMe = false;
    bool m_botStarted = true;
    QString m_botDescription;
    std::vector<Timer> m_timers;

    // derived data
    std::shared_ptr<const ChatPresentationCache> m_presentationCache;
    std::shared_ptr<const ChatDetailViewModel> m_retainedViewModel;
    std::optional<std::pair<QString, QString>> m_retainedKey; // (user, chat)
    std::optional<std::tuple<QString, QString, quint64>> m_mediaWarmupKey;
    bool m_mediaSourcesRefreshQueued = false;

    bool m_startingBot = false;
    bool m_attachPanelOpen = false;
    std::optional<QString> m_textSelectMessageId;
    ChatPageSelection m_messageSelection;
    std::optional<PendingDeletion> m_pendingDelete;
    std::vector<LocalUpload> m_localUploads;
    InlineTranslations m_inlineTranslations;

    ChatPageComposer m_composing;
    ChatPageHistory m_history;
    ChatPageRecording m_recording;
    ChatPagePanels m_panels;
    ChatPageAttachments m_attachments;
};

} // namespace velmina
