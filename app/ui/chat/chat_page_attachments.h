#pragma once

// The chat page's attachments and send preview, a part of its own: the
// attach menu (files, photos and albums, videos, the camera, a location,
// polls and checklists), files dropped or pasted, the send preview each
// goes through, a photo's clean copy, a video reaction from the message
// menu, new media on an own message and the security check a refused send
// asks for. Every flow notes a send snapshot before its first wait and goes
// on after each wait only while the page and the snapshot's account and
// chat are still there. `ChatDetailScreenState` composes it
// (`attachments()`) and lends it what only the page knows through its
// seams; the part holds no field of the page and the page none of it.

#include "models/chat.h"
#include "models/message.h"
#include "platform/windows_privacy.h"
#include "state/media/media_preparation.h"
#include "ui/composer/composer_send_guard.h"
#include "ui/composer/live_video_reaction_recorder.h"
#include "ui/composer/media_pickers.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class LocalChatOptions;
class SecurityCheckSheetState;
enum class ChatOption;
struct ChatSnack;

class ChatPageAttachments {
public:
    static constexpr int kDroppedFilesLimit = 10;
    static constexpr int kAlbumLimit = 10;
    static constexpr Duration kDropNoticeDuration = std::chrono::seconds(4);

    // What the part opens and asks; without one, the flow that needs it
    // does nothing.
    struct Deps {
        // The account's chat options (a photo's data, the poll from a list);
        // the state hands the part its own.
        LocalChatOptions *options = nullptr;
        // The file picker and the media preview: without them nothing is
        // picked or previewed.
        FilePicker *filePicker = nullptr;
        MediaPreviewScreen *mediaPreview = nullptr;
        // The photo sheet's answer ("single", "multiple" or none), and a
        // modal progress that the answer closes.
        std::function<QCoro::Task<std::optional<QString>>()> choosePhotoMode = {};
        std::function<std::function<void()>()> showBlockingProgress = {};
        // The attach menu's sheets and page: the poll sheet (with the paste
        // action when asked), the checklist sheet and the location page,
        // each giving its map or none.
        std::function<QCoro::Task<std::optional<Json>>(bool pasteFromList)> openPollSheet = {};
        std::function<QCoro::Task<std::optional<Json>>()> openChecklistSheet = {};
        std::function<QCoro::Task<std::optional<Json>>()> openLocationPicker = {};
        // The camera page: {"file": path, "type": "image"|"video"} or none.
        std::function<QCoro::Task<std::optional<Json>>()> openCameraPage = {};
        // The video reaction recorder's sheet: the clip (ours to delete) or none.
        std::function<QCoro::Task<std::optional<LiveVideoReactionResult>>()> recordVideoReaction = {};
        // The system's consent for the camera, with its dialog (true:
        // allowed); without it the system is not asked.
        std::function<QCoro::Task<bool>(QList<WindowsDevice> devices)> ensureAccess = {};
        // Opens the security check sheet and completes when it has closed.
        std::function<QCoro::Task<>()> openSecurityCheck = {};
    };
    struct Seams {
        // The chat the page shows, and its record (none while unknown).
        std::function<QString()> chatId;
        std::function<ChatPtr()> chat;
        // What a send notes before its first wait; whether the page still
        // shows that send's account and chat; and also whether the composer
        // is as it was.
        std::function<ComposerSendSnapshot()> sendSnapshot;
        std::function<bool(const ComposerSendSnapshot &)> sendTargetCurrent;
        // The composer empties after a media send, unless the user typed
        // meanwhile; its reply closes when it is still the send's.
        std::function<void(const ComposerSendSnapshot &)> clearComposer;
        // The reply shown now, and its closing.
        std::function<std::optional<Json>()> replyTo;
        std::function<void()> clearReply;
        // The account's chat option.
        std::function<bool(ChatOption)> option;
        // The list stands at its newest end; it goes there.
        std::function<bool()> atBottom;
        std::function<void()> scrollToBottom;
        // A step after the list's next layout, dropped when the page goes.
        std::function<void(std::function<void()> step)> afterLayout;
        // A notice over the page.
        std::function<void(const ChatSnack &snack)> snack;
    };

    ChatPageAttachments(AppState &state, Deps deps, Seams seams);
    ~ChatPageAttachments();
    // The page goes: no flow goes on or tells anything afterwards.
    void dispose();

    // ---- files, photos, videos (chat_page_attachments_media.cpp)
    // One picker flow at a time; its failures become notices naming `label`.
    QCoro::Task<> runMediaPicker(QString label, std::function<QCoro::Task<>()> action);
    QCoro::Task<> pickAndSendImage();
    QCoro::Task<> pickAndSendVideo();
    QCoro::Task<> pickAndSendFile();
    // Files dropped on the chat or pasted as paths: at most 10; two or more
    // photos among them go as an album, the rest one by one.
    QCoro::Task<> sendDroppedFiles(QStringList paths);
    QCoro::Task<> sendImageAlbum(QStringList paths, QStringList names);
    QCoro::Task<> pickAndSendPhotoAlbum();
    QCoro::Task<> pickAndSendSinglePhoto();
    // Image bytes from the clipboard, with the composer's text as caption.
    QCoro::Task<> sendPastedImage(QByteArray bytes);
    // None: the preparation failed and the user was told.
    QCoro::Task<std::optional<PreparedMedia>> prepareImageForSend(QString path, QString fileName, bool strip,
                                                                  bool explicitStrip = false);
    // The list goes to its newest end once laid out after a media send,
    // when it stood there (or always).
    void scrollAfterMediaSend(bool always = false);
    bool allowsViewOnce() const;
    bool stripPhotoMetadataByDefault() const;
    bool mediaPickerActive() const { return m_mediaPickerActive; }
    bool pastingImage() const { return m_pastingImage; }

    // ---- the camera and video reactions (chat_page_attachments_camera.cpp)
    // "Снять на камеру": the camera page, then the send preview, then the send.
    QCoro::Task<> openCamera();
    // "Видео реакция" of the message menu: records, sends while the chat
    // and account are still the ones it was asked in, and deletes the clip.
    QCoro::Task<> sendVideoReactionFromMenu(QString messageId);

    // ---- new media on an own message (chat_page_attachments_replace.cpp)
    QCoro::Task<> changeMessageMedia(MessagePtr message);

    // ---- the attach menu, polls, checklists, locations and the security
    // check (chat_page_attachments.cpp)
    // The chat's type from the list; none when it is not listed.
    std::optional<QString> currentChatType() const;
    bool canCreatePolls() const; // a group or a channel
    bool isPrivateChat() const;
    // The menu's entries in order: "file", "photo", "video", "camera",
    // "location", then "poll" (groups and channels) or "checklist"
    // (private chats).
    QStringList attachMenuChoices() const;
    QCoro::Task<> runAttachChoice(QString choice);
    QCoro::Task<> openPollCreator();
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> sendPoll(ComposerSendSnapshot snapshot, Json poll);
    QCoro::Task<> openChecklistCreator();
    QCoro::Task<> openLocationPicker();
    QCoro::Task<> showSecurityCheckSheet();
    // The sheet's continue action.
    QCoro::Task<> submitSecurityCode(std::shared_ptr<SecurityCheckSheetState> sheet);

private:
    QCoro::Task<> pickAndSendFileImpl(std::optional<PickedFile> dropped);
    QCoro::Task<> pickAndSendVideoImpl();
    QCoro::Task<> pickAndSendImageImpl();
    QCoro::Task<std::optional<MediaPreviewResult>> openPreview(MediaPreviewRequest request);
    // One item out to the snapshot's chat with its reply: the composer
    // cleared around the send while untouched, the prepared copy deleted
    // once sent, a refusal shown.
    QCoro::Task<> sendOneMedia(ComposerSendSnapshot snapshot, MediaPreviewResult preview, QString name, QString path,
                               QString kind, qint64 size, std::optional<PreparedMedia> prepared,
                               bool withViewDuration);
    // The list follows a send down once laid out, when it stood at its end.
    void followSent(const ComposerSendSnapshot &snapshot);
    void showSnack(ChatSnack snack);
    QString micros() const;

    AppState &m_state;
    Deps m_deps;
    Seams m_seams;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_disposed = false;
    bool m_mediaPickerActive = false;
    bool m_pastingImage = false;
};

} // namespace velmina
