/*
 * Wires the posts pages to the rest of the app by filling a PostsDeps with callbacks for picking
 * chats and files, previewing media, asking consent, and opening a chat or the profile editor. The
 * picking and preview callbacks are coroutines that end with an empty optional when the person
 * backs out, so callers can tell that from a result. Several callbacks keep a plain pointer to the
 * AppState, which therefore has to outlive every copy of the returned deps.
 */
#include "ui/shell/posts_shell_deps.h"

#include "state/app_state.h"
#include "state/media/media_preparation.h"
#include "state/media/media_state.h"
#include "state/posts/posts_api.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/layout/navigator.h"
#include "ui/composer/media_pickers.h"
#include "ui/composer/media_preview_screen.h"
#include "ui/posts/posts_consent.h"

#include <QtCore/QPointer>

namespace velmina {

namespace {

QCoro::Task<std::optional<PostsChatChoice>> pickPostsChats(QWidget *context, AppState *state)
{
    auto picking = showForwardChatPicker(context, ForwardPickerServices::of(*state), QString(), 1);
    const std::optional<ForwardSelection> chosen = co_await std::move(picking);
    if (!chosen)
        co_return std::nullopt;
    PostsChatChoice choice;
    choice.chatIds = chosen->chatIds;
    choice.comment = chosen->comment;
    co_return choice;
}

// A post's attachments: the desktop's picker over the page.
QCoro::Task<std::optional<std::vector<PickedFile>>> pickPostsFiles(QWidget *context, QStringList extensions)
{
    // The picker and its request live in the coroutine frame, so both last until the dialog has
    // answered.
    QtFilePicker picker(context);
    const FilePickerRequest request{.type = FilePickerType::any, .multiple = true, .allowedExtensions = std::move(extensions)};
    co_return co_await picker.pick(request);
}

// One photo or video of a post in the app's preview: the edited or cut
// file, or the same one. No chat options: the photo data switch is the
// chats' own.
QCoro::Task<std::optional<QString>> previewPostsMedia(QWidget *context, AppState *state, QString name, QString path,
                                                      bool video)
{
    NavigatorMediaPreview preview(context, [state] {
        // With no signed-in user the scope is left out, not passed as an empty string.
        const QString user = state->currentUserId();
        return MediaPreviewDeps{.scope = user.isEmpty() ? std::nullopt : std::optional<QString>(user),
                                .tempDir = state->media().preparation().tempDir(),
                                .clock = &state->clock()};
    });
    const MediaPreviewRequest request{.fileName = name, .filePath = path,
                                      .type = video ? MediaPreviewType::video : MediaPreviewType::image,
                                      .allowViewOnce = false};
    const std::optional<MediaPreviewResult> result = co_await preview.open(request);
    if (!result)
        co_return std::nullopt;
    // An edited "b.jpg" replaces the original "a.jpg"; without an edited path, "a.jpg" itself
    // comes back.
    co_return result->editedPath.value_or(path);
}

// Copies only the name, path and the size the picker reported; the file is not opened here.
PostUploadFile postUploadFileOf(const PickedFile &file)
{
    return {.name = file.name, .declaredSize = file.size, .path = file.path};
}

// The files attached to a comment: the picker above, each file read from
// where it lies when it is sent.
QCoro::Task<std::optional<std::vector<PostUploadFile>>> pickCommentFiles(QPointer<QWidget> context,
                                                                         QStringList extensions)
{
    auto picking = pickPostsFiles(context, std::move(extensions));
    const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
    if (!picked)
        co_return std::nullopt;
    // A pick that was accepted with no files gives an empty vector, while a cancelled one has
    // already returned nullopt.
    std::vector<PostUploadFile> files;
    for (const PickedFile &file : *picked)
        files.push_back(postUploadFileOf(file));
    co_return files;
}

} // namespace


PostsDeps appPostsDeps(AppState &appState, AppLifecycle *lifecycle, const ChatPageFactory *chatPages)
{
    PostsDeps deps;
    deps.lifecycle = lifecycle;
    deps.discussion.pickFiles = [](QWidget *context, QStringList extensions) {
        return pickCommentFiles(context, std::move(extensions));
    };
    deps.pickChats = [state = &appState](QWidget *context) { return pickPostsChats(context, state); };
    deps.pickFiles = pickPostsFiles;
    deps.previewMedia = [state = &appState](QWidget *context, QString name, QString path, bool video) {
        return previewPostsMedia(context, state, std::move(name), std::move(path), video);
    };
    // A comment goes out only with the person's consent for comments, asked
    // with the same pages as a post's (the editor's own check).
    deps.discussion.consent = [base = deps, state = &appState](QWidget *host, QString category) {
        // The base is a copy of the deps as filled so far, since the local itself is gone when
        // this runs. Fields set further down, such as chatPage and accountEditPage, are not in it,
        // so a field the consent pages need must be set above.
        return ensurePostsConsent(base, host, PostsApi(*state), std::move(category));
    };
    // Without a factory, chatPage stays unset; with one that has since been destroyed, the
    // callback returns null.
    if (chatPages) {
        deps.chatPage = [pages = QPointer<const ChatPageFactory>(chatPages)](QString chatId, QString title) -> QWidget * {
            if (!pages)
                return nullptr;
            // The close callback has to exist before build returns the page it closes, so both
            // share this cell, filled right after. Until then, or once the page is deleted, the
            // cell is null and closing does nothing.
            auto page = std::make_shared<QPointer<QWidget>>();
            QWidget *chat = pages->build(ChatSelection{.chatId = std::move(chatId), .title = std::move(title)}, true, [page] {
                if (*page)
                    Navigator::popPageOf(*page);
            });
            *page = chat;
            return chat;
        };
    }
    deps.accountEditPage = [state = &appState]() -> QWidget * { return new ProfileEditScreen({.state = *state}); };
    return deps;
}

} // namespace velmina
