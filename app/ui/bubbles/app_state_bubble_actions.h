#pragma once

// The bubbles' operations on the app state. Where the state has no such
// operation yet (global search, opening a mention's chat, profiles, story
// viewing, bot callbacks) a stand-in answers plainly and notes the request.

#include "ui/bubbles/bubble_heads.h"
#include "ui/bubbles/bubble_links.h"
#include "ui/bubbles/file_viewer_app_hooks.h"
#include "platform/video_player.h"
#include "services/voice_playback.h"

#include <QtCore/QPointer>
#include <functional>

namespace velmina {

class AppState;
class PictureSource;

// What the bubbles' heads read of the state: the store, names, previews.
BubbleHeadSources bubbleHeadSources(AppState &state);

class AppStateBubbleActions final : public BubbleActions {
public:
    // `view` hosts the snack bars.
    AppStateBubbleActions(AppState &state, QWidget *view);

    QString currentUserId() const override;
    QCoro::Task<Json> searchGlobal(QString query) override;
    QCoro::Task<Json> openMention(QString handle) override;
    void openProfile(const QString &userId) override;
    void openChat(const QString &chatId, const QString &title) override;
    void sendText(const QString &chatId, const QString &text) override;
    void openStory(const QString &storyId) override;
    QCoro::Task<std::optional<QString>> revokeSession(QString sessionId) override;
    void sendBotCallback(const std::optional<QString> &action, const QString &botId, const QString &chatId,
                         const QString &data, const QString &messageId) override;
    void copyToClipboard(const QString &text) override;
    void openMessageActions(const QString &messageId, QPoint globalPosition) override;
    // Where the message actions open (the chat page's); none: they are logged.
    void setMessageActionsHandler(std::function<void(const QString &, QPoint)> handler)
    {
        m_messageActions = std::move(handler);
    }
    // Where a chat named in a message (a mention of a channel) opens; none:
    // it is logged.
    void setChatHandler(std::function<void(const QString &, const QString &)> handler)
    {
        m_openChat = std::move(handler);
    }
    void openStickerPack(const QString &code) override;
    // Where a shared sticker pack's card opens (the chat page's); none: it
    // is logged.
    void setStickerPackHandler(std::function<void(const QString &)> handler) { m_stickerPack = std::move(handler); }
    void switchInlineQuery(const QString &chatId, const QString &query) override;
    void jumpToMessage(const QString &messageId) override;
    void joinGroupCall(const Json &systemMeta, const QString &chatId) override;
    // The recipient's copy opens "Мои", the giver's the details of the gift
    // as given, its recipient named as the chat is.
    void openGiftCard(const GiftCard &card, bool mine, const QString &chatId, const DateTimeUs &sentAt) override;
    QCoro::Task<Json> forwardSource(QString messageId) override;
    QCoro::Task<bool> ensureChatKnown(QString chatId) override;
    void reportMessage(const QString &messageId) override;
    void openComments(const QString &messageId) override;
    void openViewers(const QString &messageId) override;
    void setCommentsHandler(std::function<void(const QString &)> handler) { m_comments = std::move(handler); }
    void setViewersHandler(std::function<void(const QString &)> handler) { m_viewers = std::move(handler); }
    void showPollVoters(const QString &messageId, const Json &poll) override;
    // Where a poll's voters are listed (the chat page's); none: logged.
    void setPollVotersHandler(std::function<void(const QString &, const Json &)> handler)
    {
        m_pollVoters = std::move(handler);
    }
    // Where a reply quote jumps, a report opens and a profile shows (the
    // chat page's); none: they are logged.
    void setJumpHandler(std::function<void(const QString &)> handler) { m_jump = std::move(handler); }
    void setReportHandler(std::function<void(const QString &)> handler) { m_report = std::move(handler); }
    void setProfileHandler(std::function<void(const QString &)> handler) { m_profile = std::move(handler); }
    void openMediaViewer(const MediaViewerRequest &request) override;
    // The video's page on the chat's navigator, its player made by
    // `makePlayer` (none: the system's).
    void openVideoViewer(const VideoViewerRequest &request) override;
    void setVideoPlayerFactory(std::function<std::unique_ptr<VideoPlayer>()> make) { m_makePlayer = std::move(make); }
    void openMessageMedia(const QString &fileName, const QString &mediaSource, bool inlineRow) override;
    // The chat the saves come from (its id and title).
    void setDownloadOrigin(const QString &chatId, const QString &title) { m_origin = {chatId, title}; }
    VoicePlayback *voicePlayback() override { return m_playback.data(); }
    void setVoicePlayback(VoicePlayback *playback) { m_playback = playback; }
    // The window's capture protection for the viewers opened here.
    void setViewerProtection(ViewerProtection protection) { m_protection = std::move(protection); }
    void openViewOnce(const MessagePtr &message, qint64 viewSeconds) override;
    void cancelUpload(const QString &messageId) override;
    void toggleUploadPause(const QString &messageId) override;
    void retryUpload(const QString &messageId) override;
    void votePoll(const QString &messageId, qint64 optionIndex, bool multipleChoice) override;
    void closePoll(const QString &messageId) override;
    QCoro::Task<std::optional<QString>> toggleChecklistItem(QString messageId, qint64 itemIndex) override;
    // Where the viewer's pictures come from.
    void setPictureSource(PictureSource *pictures) { m_pictures = pictures; }
    // The viewer's "Переслать" (the page that owns the picker runs it).
    void setViewerForwardHandler(std::function<QCoro::Task<>(QPointer<QWidget> viewer, Json message)> handler)
    {
        m_viewerForward = std::move(handler);
    }
    QString serviceOrigin() const override;
    void showSnack(const QString &text) override;
    UrlLauncher &launcher() override { return m_launcher; }

private:
    AppState &m_state;
    QPointer<QWidget> m_view;
    DesktopUrlLauncher m_launcher;
    std::function<void(const QString &, QPoint)> m_messageActions;
    std::function<void(const QString &, const QString &)> m_openChat;
    std::function<void(const QString &)> m_stickerPack;
    std::function<void(const QString &)> m_jump;
    std::function<void(const QString &)> m_report;
    std::function<void(const QString &)> m_profile;
    std::function<void(const QString &)> m_comments;
    std::function<void(const QString &)> m_viewers;
    std::function<void(const QString &, const Json &)> m_pollVoters;
    std::function<QCoro::Task<>(QPointer<QWidget>, Json)> m_viewerForward;
    QPointer<PictureSource> m_pictures;
    QPointer<VoicePlayback> m_playback;
    ViewerProtection m_protection;
    std::function<std::unique_ptr<VideoPlayer>()> m_makePlayer;
    std::pair<QString, QString> m_origin;
};

} // namespace velmina
