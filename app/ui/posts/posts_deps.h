#pragma once

// What the posts views need of the window and the platform, handed in by
// whoever opens the section: the link launcher, the lifecycle, the save
// dialog, the video player, the chat picker and send of sharing, and the
// file picker and media preview of attachments (the composer's pickers sit
// beside this folder and are reached only through this bundle).
// Every member may be left empty: a view then takes the desktop's own
// (the launcher, the save dialog over its window, the system's player) or
// leaves the action out (no picker: "Отправить в чат" says so).

#include "state/media/picked_files.h"
#include "ui/posts/posts_discussion_deps.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppLifecycle;
class SaveFileDialog;
class UrlLauncher;
class VideoPlayer;

// The chats a post goes to and the comment typed with it.
struct PostsChatChoice {
    QStringList chatIds;
    QString comment;
};

struct PostsDeps {
    UrlLauncher *launcher = nullptr;
    // None: the app counts as resumed.
    AppLifecycle *lifecycle = nullptr;
    SaveFileDialog *saveDialog = nullptr;
    std::function<std::unique_ptr<VideoPlayer>()> makePlayer{};
    std::function<QCoro::Task<std::optional<PostsChatChoice>>(QWidget *context)> pickChats{};
    // One message into one chat: none, or the error text. Empty: the
    // state's own send (`SendingState::sendTextMessage`).
    std::function<QCoro::Task<std::optional<QString>>(QString chatId, QString text)> sendText{};
    // Files to attach, with one of the extensions (without the dot); none
    // when cancelled. Empty: nothing can be attached.
    std::function<QCoro::Task<std::optional<std::vector<PickedFile>>>(QWidget *context, QStringList extensions)> pickFiles{};
    // One photo or video before it goes up: the file to upload instead
    // (edited, trimmed, or the same), none when left. Empty: no preview.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString name, QString path, bool video)> previewMedia{};
    // The comments' consent, the editor and the attachments' picker.
    PostsDiscussionDeps discussion{};
    // The messenger's pages a posts profile opens: a chat's page with the
    // shell's whole wiring, titled as given until the chat has loaded, and
    // the editor of the account's data. Empty: "Написать" answers "Чат
    // недоступен" and the account data cannot be edited from here.
    std::function<QWidget *(QString chatId, QString title)> chatPage{};
    std::function<QWidget *()> accountEditPage{};
};

} // namespace velmina
