#pragma once

// The chat page's composer and sending, a part of its own: the text as it
// changes (the send guard, typing and its preview, the draft 500 ms after
// the last change), the input's focus, the send snapshots every wait notes,
// the send with its duplicate protection, undo window, schedule and timer,
// replies and edits, the forward draft, long texts held as text files, the
// expanded composer's hand-off with its attached album, and the chat's
// stored draft. `ChatDetailScreenState` composes it (`composing()`) and lends
// it what only the page knows through its seams; the part holds no field of
// the page and the page none of it.
//
// Split by concern: chat_page_composer.cpp (the text, typing, focus,
// snapshots, drafts and the chat switch), _send.cpp (the send action),
// _undo_send.cpp (the undo window), _editing.cpp (replies, edits, the
// forward draft),
// _long_text.cpp (long texts as files) and _expanded.cpp (the expanded
// composer's hand-off and the attached album).

#include "models/chat.h"
#include "models/message.h"
#include "state/media/media_preparation.h"
#include "ui/chat/chat_page_guard.h"
#include "ui/chat/chat_snack.h"
#include "ui/composer/composer_send_guard.h"
#include "ui/composer/composer_text_model.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
enum class ChatOption;
struct UndoSendItem;

// A text too long for two messages, waiting above the composer as a file.
struct PendingLongTextFile {
    // The temporary file; absent: the bytes are uploaded directly.
    std::optional<QString> path;
    QString fileName;
    QByteArray bytes; // UTF-8 of the normalised text
    qint64 byteLength = 0;
    qint64 characterCount = 0; // UTF-16 code units of the normalised text
};

// The text with the reply's selected fragment ("localReplyFragment") quoted
// before it as "> " lines and a blank line; the text alone without one.
QString quotedReplyBody(const std::optional<Json> &reply, const QString &text);

class ChatPageComposer : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kDraftSaveDelay = std::chrono::milliseconds(500);
    static constexpr Duration kTypingRepeat = std::chrono::seconds(1);
    static constexpr Duration kTypingStop = std::chrono::milliseconds(2500);
    static constexpr Duration kTypingPreviewDelay = std::chrono::milliseconds(600);
    static constexpr qsizetype kLongTextLimit = 4000;
    static constexpr qsizetype kCaptionLimit = 2000;
    static constexpr qsizetype kForwardCommentLimit = 1000;

    struct Seams {
        // The chat the page shows, and its record (none while unknown).
        std::function<QString()> chatId;
        std::function<ChatPtr()> chat;
        // The chat's shown messages, oldest first.
        std::function<std::shared_ptr<const std::vector<MessagePtr>>()> messages;
        // The account's chat option.
        std::function<bool(ChatOption)> option;
        // The panels under the composer: whether one is shown, whether the
        // sticker panel is, and both shut without telling anybody (the
        // input's focus rebuilds).
        std::function<bool()> panelsOpen;
        std::function<bool()> stickerPanelOpen;
        std::function<void()> shutPanels;
        // The composer field should take (true) or give up (false) the focus.
        std::function<void(bool focus)> focusComposer;
        // A step after the list's next layout, dropped when the page goes.
        std::function<void(std::function<void()> step)> afterLayout;
        // The list goes to its newest end.
        std::function<void()> scrollToEnd;
        // The media side: a photo prepared for its send (none: the user was
        // told why), the account's metadata default and the list following
        // an album.
        std::function<QCoro::Task<std::optional<PreparedMedia>>(QString path, QString fileName, bool strip,
                                                                bool explicitStrip)>
            prepareImage;
        std::function<bool()> stripPhotoMetadataByDefault;
        std::function<void()> followAlbum;
        // The security check a refused send asks for.
        std::function<QCoro::Task<>()> securityCheck;
        // A notice over the page.
        std::function<void(const ChatSnack &snack)> snack;
    };

    ChatPageComposer(AppState &state, Seams seams, QObject *parent = nullptr);
    ~ChatPageComposer() override;

    // ---- the text, typing, focus, snapshots and drafts (chat_page_composer.cpp)
    AnimatedEmojiTextEditingController &text() { return m_composer; }
    // The page opens with these messages to forward and their comment.
    void openWith(std::vector<MessagePtr> forward, const QString &comment);
    // The page leaves `chatId` for another: typing ends and the text stays
    // that chat's draft. Then `enterChat` starts the new one's composer.
    void leaveChat(const QString &chatId);
    void enterChat(std::vector<MessagePtr> forward, const QString &comment);
    // The page goes: the draft is kept, nothing of the part goes on.
    void dispose();
    // The input's focus as it changes; taking it closes the sticker panel
    // and the bot keyboard, unless the page gave it (on opening).
    void onFocusChanged(bool focused, bool closesPanels = true);
    bool focused() const { return m_composerFocused; }
    // Replaces the whole composer text, the cursor after it.
    void insertText(const QString &text);
    // An emoji picked in the sticker panel, in place of the selection (at
    // the end without one). The field is left as it is: taking the focus
    // would close the panel, and emoji are picked several in a row.
    void insertEmoji(const QString &emoji);
    // Ends the typing activity now.
    void flushTypingStop();
    ComposerSendSnapshot takeSendSnapshot() const;
    // The page still shows the snapshot's account and chat.
    bool isSendTargetCurrent(const ComposerSendSnapshot &snapshot) const;
    // Also: the composer text and the edit target are as they were.
    bool isComposerUnchanged(const ComposerSendSnapshot &snapshot) const;
    bool hasText() const { return m_composerHasText; }
    bool typingActive() const { return m_typingActive; }
    // The chat's stored draft into an empty composer, unless forwarding or editing.
    QCoro::Task<> restoreStoredDraft();
    // The composer empties after a media send unless the user typed
    // meanwhile; its reply closes when it is still the send's.
    void clearAfterMediaSend(const ComposerSendSnapshot &snapshot);

    // ---- the next message's options
    void setScheduledAt(std::optional<QDateTime> at) { m_scheduledAt = std::move(at); }
    const std::optional<QDateTime> &scheduledAt() const { return m_scheduledAt; }
    void setSelfDestructSeconds(std::optional<qint64> seconds) { m_selfDestructSeconds = seconds; }
    const std::optional<qint64> &selfDestructSeconds() const { return m_selfDestructSeconds; }

    // ---- the send action (chat_page_composer_send.cpp)
    // The input's send outside edit mode: duplicate protection and the undo
    // window, then sendComposer.
    QCoro::Task<> send(std::optional<QString> aiInputType = std::nullopt);
    QCoro::Task<> sendComposer(std::optional<QString> aiInputType = std::nullopt);

    // ---- the undo window (chat_page_composer_undo_send.cpp)
    // True when the queue took the text (or holds an equal one).
    bool queueUndoSend(const ComposerSendSnapshot &snapshot);
    void restoreFailedUndoText(const UndoSendItem &item);

    // ---- replies, edits and the forward draft (chat_page_composer_editing.cpp)
    // The reply target, with the input's focus.
    void startReply(const Json &message);
    // A reply quoting a fragment of the message: its first 512 characters
    // (by code point), normalised, go with the message as
    // "localReplyFragment".
    void replyWithFragment(Json message, const QString &fragment);
    void clearReply();
    // The reply goes without a rebuild: the page rebuilds for its own change.
    void dropReply() { m_replyTo.reset(); }
    // A send went replying to this message: the reply closes when it is
    // still the same.
    void closeReplyIfStill(const std::optional<Json> &reply);
    void setReplyTo(std::optional<Json> message) { m_replyTo = std::move(message); }
    const std::optional<Json> &replyTo() const { return m_replyTo; }
    // The reply banner's texts; none without a reply target.
    std::optional<QString> replyTitle() const;
    std::optional<QString> replyPreview() const;
    void startEditing(const MessagePtr &message);
    void cancelEditing();
    // Up in an empty input: edits the newest own text; false when none.
    bool editLastOwnMessage();
    QCoro::Task<> saveEditing();
    // The input's send: saving while editing, else send.
    QCoro::Task<> sendFromInput();
    // The edited message when its media may be replaced.
    MessagePtr editedMediaMessage() const;
    void setEditingMessage(MessagePtr message) { m_editingMessage = std::move(message); }
    const MessagePtr &editingMessage() const { return m_editingMessage; }
    const QString &editingBaseText() const { return m_editingBaseText; }
    bool savingEdit() const { return m_savingEditGeneration && *m_savingEditGeneration == m_editGeneration; }
    // Forwards into this chat from elsewhere: the draft opens with them.
    void openForwardDraft(std::vector<MessagePtr> messages);
    void closeForwardDraft();
    QCoro::Task<> sendForwardDraft();
    bool forwardSending() const { return m_forwardBusy; }
    bool forwardSession() const { return m_forwardSession; }
    const std::vector<MessagePtr> &forwardDraft() const { return m_forwardDraft; }
    // The input is busy: a forward is sent, or an edit is saved.
    bool sending() const { return m_forwardBusy || savingEdit(); }
    // Something besides typed text is ready to send.
    bool hasPendingContent() const
    {
        return !m_forwardDraft.empty() || m_pendingLongTextFile.has_value() || !attachedPhotosForAccount().isEmpty();
    }
    // The composer area's measured height; a change of at most 0.5 px is
    // none. True when it moved.
    bool reportHeight(double height);
    double height() const { return m_composerHeight; }

    // ---- long texts as files (chat_page_composer_long_text.cpp)
    // The caller sets preparingLongText first.
    QCoro::Task<> prepareLongTextFile(QString text, bool fromPaste = false);
    // The input refused an insertion growing the text by more than 4000
    // characters; `text` is what the composer would have held.
    void onOversizedPaste(const QString &text);
    void removePendingLongTextFile();
    const std::optional<PendingLongTextFile> &pendingLongTextFile() const { return m_pendingLongTextFile; }
    bool preparingLongText() const { return m_preparingLongText; }
    const QStringList &longTextFailedTexts() const { return m_longTextFailedTexts; }

    // ---- the expanded composer's hand-off (chat_page_composer_expanded.cpp)
    // The photos attached in the expanded composer, when the signed-in
    // account attached them; else none.
    QStringList attachedPhotosForAccount() const;
    // The metadata choice the editor opens with: the attached photos' own,
    // else the account's default.
    bool expandedPhotoMetadataChoice() const;
    void setExpandedOpen(bool open) { m_expandedComposerOpen = open; }
    bool expandedOpen() const { return m_expandedComposerOpen; }
    // The full text behind a shortened composer.
    void setExpandedText(std::optional<QString> text) { m_expandedComposerText = std::move(text); }
    const std::optional<QString> &expandedText() const { return m_expandedComposerText; }
    bool sendingAlbum() const { return m_sendingAlbum; }
    void clearAttachedPhotos()
    {
        m_attachedPhotos.clear();
        m_attachedPhotosAccount.reset();
        m_attachedPhotosStripMetadata.reset();
    }
    // A text typed in the editor: remembered and stored as the chat's draft
    // while the snapshot taken at opening holds; else dropped (false).
    bool noteExpandedText(const ComposerSendSnapshot &snapshot, const QString &text);
    // The editor closed with its result: the photos become the attached
    // ones and the composer takes the text, while the snapshot holds; with
    // `send` the send action runs.
    QCoro::Task<> applyExpandedResult(ComposerSendSnapshot snapshot, QStringList photos, bool stripMetadata,
                                      QString text, int cursor, bool send);
    // The attached photos as an album, the composer's text as the caption of
    // the first; after each accepted photo only the ones after it stay
    // attached.
    QCoro::Task<> sendAttachedAlbum();

Q_SIGNALS:
    // The page rebuilds.
    void changed();

private:
    using Guard = ChatPageGuard;
    Guard noteGuard() const;
    bool stillCurrent(const Guard &guard) const;
    bool sameStateAndUser(const Guard &guard) const { return guard.sameStateAndUser(m_state); }
    QString chatId() const { return m_seams.chatId(); }
    void rebuild();
    void showSnack(ChatSnack snack);
    void focusComposer(bool focus) { m_seams.focusComposer(focus); }
    void afterLayout(std::function<void()> step) { m_seams.afterLayout(std::move(step)); }
    void onTextChanged();
    void onTypingPreviewDue();
    // Typing ends in that chat.
    void endTyping(const QString &chatId);
    void cancelTimers();
    void saveDraftOf(const QString &chatId);
    void dropPendingLongText();
    void onUndoFailure();
    QCoro::Task<> sendLongTextFile(PendingLongTextFile file, QString text, QString replyId, std::optional<Json> reply,
                                   ComposerSendSnapshot snapshot);
    void rememberLongTextFailure(const QString &text);
    void recheckLongTextAfterLayout();

    AppState &m_state;
    Seams m_seams;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_disposed = false;

    AnimatedEmojiTextEditingController m_composer;
    ComposerSendGuard m_sendGuard;
    QString m_lastComposerText;
    bool m_composerHasText = false;
    bool m_composerFocused = false;
    double m_composerHeight = 0;
    bool m_typingActive = false;
    Timer m_typingStartTimer;
    Timer m_typingStopTimer;
    Timer m_typingPreviewTimer;
    Timer m_draftSaveTimer;

    std::optional<Json> m_replyTo;
    std::optional<QDateTime> m_scheduledAt;
    std::optional<qint64> m_selfDestructSeconds;
    // (account, chat, reply id, trimmed text) of the protected sends under way.
    QSet<QStringList> m_sendsInFlight;

    MessagePtr m_editingMessage;
    QString m_editingBaseText;
    std::optional<QString> m_draftBeforeEdit;
    int m_editGeneration = 0;
    std::optional<int> m_savingEditGeneration;

    std::vector<MessagePtr> m_forwardDraft;
    bool m_forwardSession = false;
    bool m_forwardBusy = false;

    std::optional<PendingLongTextFile> m_pendingLongTextFile;
    bool m_preparingLongText = false;
    bool m_clearingComposer = false;
    QStringList m_longTextFailedTexts; // oldest first, at most kLongTextFailuresKept
    static constexpr qsizetype kLongTextFailuresKept = 4;

    std::optional<QString> m_expandedComposerText;
    bool m_expandedComposerOpen = false;
    QStringList m_attachedPhotos;
    std::optional<QString> m_attachedPhotosAccount;
    std::optional<bool> m_attachedPhotosStripMetadata;
    bool m_sendingAlbum = false;
};

} // namespace velmina
