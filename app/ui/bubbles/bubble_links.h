#pragma once

// What taps on message text do: links (after a confirmation, and only
// through openLink), profile links and mentions, bot commands, story
// links, and a bot button's callback. The state's operations come in
// through `BubbleActions`, so tests and the chat screen supply their own.

#include "models/message.h"
#include "utils/json.h"
#include "services/open_link.h"

#include <QtCore/QPoint>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

struct GiftCard;
struct MediaViewerRequest;
class VoicePlayback;

// What the video viewer page is opened with.
struct VideoViewerRequest {
    QString chatId;
    QString chatTitle;
    QString mediaSource; // as the record names it (local only for its own files)
    QString fileName;
    std::optional<qint64> sizeBytes;
};

// The operations a bubble's text reaches in the app state.
class BubbleActions {
public:
    virtual ~BubbleActions() = default;
    virtual QString currentUserId() const = 0;
    // {"users": [...], "chats": [...]} or {"error": text}.
    virtual QCoro::Task<Json> searchGlobal(QString query) = 0;
    // {"chatId": id} or {"error": text}.
    virtual QCoro::Task<Json> openMention(QString handle) = 0;
    virtual void openProfile(const QString &userId) = 0;
    virtual void openChat(const QString &chatId, const QString &title) = 0;
    virtual void sendText(const QString &chatId, const QString &text) = 0;
    virtual void openStory(const QString &storyId) = 0;
    // A user-facing text, none on success.
    virtual QCoro::Task<std::optional<QString>> revokeSession(QString sessionId) = 0;
    virtual void sendBotCallback(const std::optional<QString> &action, const QString &botId, const QString &chatId,
                                 const QString &data, const QString &messageId) = 0;
    virtual void copyToClipboard(const QString &text) = 0;
    // The message's actions, opened at a point on the screen. The action
    // popup lands with its own view; until then nothing opens.
    virtual void openMessageActions(const QString &messageId, QPoint globalPosition)
    {
        Q_UNUSED(messageId);
        Q_UNUSED(globalPosition);
    }
    // A bot button's inline query for the composer; it lands with the
    // composer's inline mode, until then nothing starts.
    virtual void switchInlineQuery(const QString &chatId, const QString &query)
    {
        Q_UNUSED(chatId);
        Q_UNUSED(query);
    }
    // A shared sticker pack's screen, by the code of its link.
    virtual void openStickerPack(const QString &code) { Q_UNUSED(code); }
    // A tapped album tile's picture in the file viewer.
    virtual void openMediaViewer(const MediaViewerRequest &request) { Q_UNUSED(request); }
    // A tapped video tile: its viewer page on the chat's navigator.
    virtual void openVideoViewer(const VideoViewerRequest &request) { Q_UNUSED(request); }
    // A tapped file: the download manager saves it (in the chat's status
    // row when `inlineRow`) or offers to open the saved copy.
    virtual void openMessageMedia(const QString &fileName, const QString &mediaSource, bool inlineRow)
    {
        Q_UNUSED(fileName);
        Q_UNUSED(mediaSource);
        Q_UNUSED(inlineRow);
    }
    // The app-wide voice player the bubbles' players drive (none: nothing plays).
    virtual VoicePlayback *voicePlayback() { return nullptr; }
    // A tap on a view-once photo's card: its opening, for `viewSeconds`.
    virtual void openViewOnce(const MessagePtr &message, qint64 viewSeconds)
    {
        Q_UNUSED(message);
        Q_UNUSED(viewSeconds);
    }
    // The upload overlay's buttons.
    virtual void cancelUpload(const QString &messageId) { Q_UNUSED(messageId); }
    virtual void toggleUploadPause(const QString &messageId) { Q_UNUSED(messageId); }
    virtual void retryUpload(const QString &messageId) { Q_UNUSED(messageId); }
    // A reply quote's tap: the chat shows the replied message.
    virtual void jumpToMessage(const QString &messageId) { Q_UNUSED(messageId); }
    // Where a forwarded message comes from, as the service says:
    // {"success", "error", "userId", "chatType", "chatId", "chatName",
    // "navigationAllowed"}.
    virtual QCoro::Task<Json> forwardSource(QString messageId)
    {
        Q_UNUSED(messageId);
        co_return Json{{"success", false}};
    }
    // Whether the chat is known, after loading its info when it is not.
    virtual QCoro::Task<bool> ensureChatKnown(QString chatId)
    {
        Q_UNUSED(chatId);
        co_return false;
    }
    // The report of a message: its reasons, then the service.
    virtual void reportMessage(const QString &messageId) { Q_UNUSED(messageId); }
    // A post's comments.
    virtual void openComments(const QString &messageId) { Q_UNUSED(messageId); }
    // Who has seen a group message.
    virtual void openViewers(const QString &messageId) { Q_UNUSED(messageId); }
    // "Вступить" of a group call's card: the message's system meta and the
    // chat it stands in.
    virtual void joinGroupCall(const Json &systemMeta, const QString &chatId)
    {
        Q_UNUSED(systemMeta);
        Q_UNUSED(chatId);
    }
    // A gift's card: `mine` on the giver's copy; the chat it stands in and
    // when its message was sent.
    virtual void openGiftCard(const GiftCard &card, bool mine, const QString &chatId, const DateTimeUs &sentAt)
    {
        Q_UNUSED(card);
        Q_UNUSED(mine);
        Q_UNUSED(chatId);
        Q_UNUSED(sentAt);
    }
    // A poll's vote and close, sent without waiting on the answer (the
    // poll shows the server's state once the message changes), and the
    // voters of a poll that is not anonymous.
    virtual void votePoll(const QString &messageId, qint64 optionIndex, bool multipleChoice)
    {
        Q_UNUSED(messageId);
        Q_UNUSED(optionIndex);
        Q_UNUSED(multipleChoice);
    }
    virtual void closePoll(const QString &messageId) { Q_UNUSED(messageId); }
    virtual void showPollVoters(const QString &messageId, const Json &poll)
    {
        Q_UNUSED(messageId);
        Q_UNUSED(poll);
    }
    // A checklist item's tick: none when done, else the text to show.
    virtual QCoro::Task<std::optional<QString>> toggleChecklistItem(QString messageId, qint64 itemIndex);
    // The origin bare paths of bot buttons resolve against.
    virtual QString serviceOrigin() const;
    virtual void showSnack(const QString &text) = 0;
    virtual UrlLauncher &launcher() = 0;
};

// A handle as typed: trimmed, without its leading "@", lower-cased.
QString normalizedHandle(const QString &raw);

// The mention's profile: by id, else the user the search finds by handle,
// else the chat of that handle. Ends silently once the view is gone or the
// account changed; failures end in one snack bar.
QCoro::Task<> openProfileByHandle(QPointer<QWidget> view, BubbleActions &actions, QString raw);

// A tapped link: the service's profile links open the profile at once;
// every other link asks first ("Переход по ссылке") and then goes through
// openLink, which refuses anything but web, mail and telephone links.
QCoro::Task<> openTextLink(QPointer<QWidget> view, BubbleActions &actions, QString value);

// A long-pressed web link: close, copy the address, open in the browser.
QCoro::Task<> showLinkActionsDialog(QPointer<QWidget> view, BubbleActions &actions, QString value);

// A bot button's callback. "revoke_session:<id>" ends one of the user's
// sessions, so it is honoured only on the service's own system chat and
// after the user confirms; elsewhere it is ignored and logged.
QCoro::Task<> onInlineKeyboardCallback(QPointer<QWidget> view, BubbleActions &actions, Json button, Json message,
                                       QString chatId, QString chatType);

// A pressed bot button: a web app or login page, the payment and game
// notices, an inline query, or by its "action": a session revocation (only
// through onInlineKeyboardCallback's checks), the bot documentation, a web
// or mail link, its "url", else the callback to the bot. A button whose
// keys have the wrong types is refused.
QCoro::Task<> onInlineKeyboardButton(QPointer<QWidget> view, BubbleActions &actions, Json button, Json message,
                                     QString chatId, QString chatType);

// A reply-keyboard button's action or link, under the inline buttons'
// rules: "revoke_session:" only in the system chat and after the user
// confirms, "open_bot_docs", a web or mail action, else the link resolved
// on the service's origin; everything through openLink.
QCoro::Task<> runBotButtonAction(QPointer<QWidget> view, BubbleActions &actions, std::optional<QString> action,
                                 std::optional<QString> link, QString chatId, QString chatType);

// A small card with an icon, a title, a text and "Понятно".
QCoro::Task<> showBubbleNoticeDialog(QPointer<QWidget> context, QString iconGlyph, QString message, QString title);

// A press on a link: a long press (315 ms) acts on its own and the release
// then does nothing; a shorter press is a tap.
class LinkPressGesture : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 315;
    explicit LinkPressGesture(QObject *parent = nullptr);
    void press(std::function<void()> onLongPress, std::function<void()> onTap);
    void release();
    void cancel();
    bool pending() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    bool m_longPressed = false;
    std::function<void()> m_onLongPress;
    std::function<void()> m_onTap;
};

} // namespace velmina
