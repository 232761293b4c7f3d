/*
 * Carries out what a message bubble asks for, by handing it to the app state, to a handler the
 * page has set, or to a viewer or sheet opened from the page's view. Work that has to wait runs as
 * a coroutine, either returned to the caller or started detached with its result dropped. Where an
 * answer must not cross over to another account, a wait guard is taken before the request and
 * checked after it. Viewers and the call invitation get their access to the app as bundles of
 * hooks, which may run long after the method that built them has returned.
 */
#include "ui/bubbles/app_state_bubble_actions.h"

#include "state/message_actions/message_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/sending/sending_state.h"
#include "state/stories/stories_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/previews/message_previews.h"
#include "storage/indexed_message_store.h"
#include "state/wait_guard.h"
#include "ui/bubbles/bubble_media_parts.h"
#include "ui/bubbles/video_viewer_screen.h"
#include "ui/bubbles/view_once_opening.h"
#include "state/downloads/downloads_state.h"
#include "config/media_urls.h"
#include "ui/layout/navigator.h"
#include <QtCore/QFile>
#include <algorithm>
#include "ui/layout/overlay_host.h"
#include "ui/widgets/file_viewer_screen.h"
#include "ui/bubbles/file_viewer_app_hooks.h"
#include "ui/bubbles/group_call_invite.h"
#include "ui/gifts/gift_details_sheet.h"
#include "ui/gifts/gift_pages.h"
#include "ui/gifts/gift_views.h"
#include "ui/group_call/group_call_screen.h"
#include "services/group_call_service.h"
#include "ui/widgets/picture_source.h"
#include "utils/async.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace velmina {

Q_LOGGING_CATEGORY(lcBubbleActions, "bubble.actions")

AppStateBubbleActions::AppStateBubbleActions(AppState &state, QWidget *view) : m_state(state), m_view(view) {}

QString AppStateBubbleActions::currentUserId() const { return m_state.currentUserId(); }

// The query is taken by value, as are the strings of the other coroutines here: a reference could
// dangle once the caller goes on during the wait.
QCoro::Task<Json> AppStateBubbleActions::searchGlobal(QString query)
{
    co_return co_await m_state.chatActions().searchGlobal(query);
}

// Each key is written only when its value exists, so the caller tells the outcomes apart by which
// keys are present.
QCoro::Task<Json> AppStateBubbleActions::openMention(QString handle)
{
    const OpenChatResult opened = co_await m_state.chatActions().openMention(handle);
    Json answer = Json::object();
    if (opened.error)
        answer["error"] = toStd(*opened.error);
    if (opened.chatId)
        answer["chatId"] = toStd(*opened.chatId);
    co_return answer;
}

void AppStateBubbleActions::openProfile(const QString &userId)
{
    // A handler set by the page takes the request; without one it is only logged. The jump,
    // report, comments, viewers, poll voters, message actions, chat and sticker pack requests
    // follow the same pattern.
    if (m_profile) {
        m_profile(userId);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "profile requested:" << userId;
}

void AppStateBubbleActions::jumpToMessage(const QString &messageId)
{
    if (m_jump) {
        m_jump(messageId);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "jump requested:" << messageId;
}

void AppStateBubbleActions::reportMessage(const QString &messageId)
{
    if (m_report) {
        m_report(messageId);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "report requested:" << messageId;
}

void AppStateBubbleActions::openComments(const QString &messageId)
{
    if (m_comments) {
        m_comments(messageId);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "comments requested:" << messageId;
}

void AppStateBubbleActions::openViewers(const QString &messageId)
{
    if (m_viewers) {
        m_viewers(messageId);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "viewers requested:" << messageId;
}

void AppStateBubbleActions::showPollVoters(const QString &messageId, const Json &poll)
{
    if (m_pollVoters) {
        m_pollVoters(messageId, poll);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "poll voters requested:" << messageId;
}

QCoro::Task<Json> AppStateBubbleActions::forwardSource(QString messageId)
{
    // The answer belongs to the account that asked.
    const WaitGuard guard(m_state);
    QCoro::Task<ResultMap> asking = m_state.media().openForwardSource(messageId);
    const ResultMap answer = co_await std::move(asking);
    // An answer that arrives after the account changed is dropped, even a successful one, and
    // replaced by an ordinary failure that the caller can show.
    if (!guard.holds())
        co_return Json{{"success", false}, {"error", toStd(l10n::tr(QStringLiteral("Сеанс изменился")))}};
    co_return answer.json();
}

// A chat already in the list is answered without a request. Otherwise the load's own result is
// ignored and the list is asked again, since what counts is whether the chat is there afterwards.
QCoro::Task<bool> AppStateBubbleActions::ensureChatKnown(QString chatId)
{
    if (m_state.chats().chatById(chatId))
        co_return true;
    const WaitGuard guard(m_state);
    QCoro::Task<bool> loading = m_state.chatActions().loadChatInfo(chatId);
    (void)co_await std::move(loading);
    // The guard is asked first: a chat with this id in the list of another account must not count
    // as found.
    co_return guard.holds() && m_state.chats().chatById(chatId) != nullptr;
}

// The returned functions keep a plain pointer to the state and look things up on each call, so
// they see later changes, but must not be called after the state is gone.
BubbleHeadSources bubbleHeadSources(AppState &state)
{
    AppState *s = &state;
    BubbleHeadSources sources;
    sources.findMessage = [s](const QString &id) { return s->messageStore().byId(id); };
    sources.userNameFromMap = [s](const Json &sender) { return s->chats().userNameFromMap(sender); };
    sources.userDisplayName = [s](const QString &id, const QString &fallback) {
        return s->chats().userDisplayName(id, fallback);
    };
    sources.messagePreview = [s](const Json &message) { return s->previews().messagePreview(&message); };
    return sources;
}

void AppStateBubbleActions::openMessageActions(const QString &messageId, QPoint globalPosition)
{
    if (m_messageActions) {
        m_messageActions(messageId, globalPosition);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "message actions requested:" << messageId << "at" << globalPosition.x()
                                      << globalPosition.y();
}

void AppStateBubbleActions::switchInlineQuery(const QString &chatId, const QString &query)
{
    qCInfo(lcBubbleActions).noquote() << "inline query requested in" << chatId << ":" << query;
}

// Cuts the API's base address down to its origin: scheme, host and port stay, while path, query
// and fragment go.
QString AppStateBubbleActions::serviceOrigin() const
{
    const QUrl api(m_state.api().baseUrl());
    return api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

void AppStateBubbleActions::openChat(const QString &chatId, const QString &title)
{
    if (m_openChat) {
        m_openChat(chatId, title);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "chat requested:" << chatId;
}

void AppStateBubbleActions::openStickerPack(const QString &code)
{
    if (m_stickerPack) {
        m_stickerPack(code);
        return;
    }
    qCInfo(lcBubbleActions).noquote() << "sticker pack requested:" << code;
}

void AppStateBubbleActions::sendText(const QString &chatId, const QString &text)
{
    // The result is not shown: a bot command is sent like typed text.
    spawnDetached([](AppState &state, QString chat, QString body) -> QCoro::Task<> {
        // What the coroutine needs comes in as parameters and not as captures. The lambda is a
        // temporary that is gone after this statement, and captures would go with it, while
        // parameters are kept in the coroutine's own frame. The detached poll calls below are
        // built the same way.
        co_await state.sending().sendTextMessage(chat, body);
    }(m_state, chatId, text));
}

void AppStateBubbleActions::openStory(const QString &storyId)
{
    const std::vector<Story> &stories = m_state.stories().stories();
    if (std::any_of(stories.begin(), stories.end(), [&](const Story &story) { return story.id == storyId; }))
        qDebug().noquote() << "AppState: Requesting to open story" << storyId;
    else
        qDebug().noquote() << "AppState: story" << storyId << "not found in current feed";
}

// No value means the session was ended. A failure always yields a text, with a general one
// standing in when the service gave none.
QCoro::Task<std::optional<QString>> AppStateBubbleActions::revokeSession(QString sessionId)
{
    const ResultMap result = co_await m_state.api().revokeSession(sessionId);
    if (result.success())
        co_return std::nullopt;
    co_return result.error().isEmpty() ? l10n::tr(QStringLiteral("Не удалось завершить сессию")) : result.error();
}

void AppStateBubbleActions::sendBotCallback(const std::optional<QString> &action, const QString &botId,
                                            const QString &chatId, const QString &data, const QString &messageId)
{
    // Only a returned error is shown; without one the tap on the bot's button passes silently.
    if (const std::optional<QString> error =
            m_state.messageActions().sendBotCallbackQuery(action, botId, chatId, data, messageId))
        showSnack(*error);
}

void AppStateBubbleActions::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// Builds the viewer in a fixed order: content, then hooks, then the picture, and only then is it
// shown. Without a view to open from, or without an address, nothing is created.
void AppStateBubbleActions::openMediaViewer(const MediaViewerRequest &request)
{
    if (!m_view || request.url.isEmpty())
        return;
    // A null message becomes an empty object and is not skipped, so each entry keeps its position
    // in the gallery.
    std::vector<Json> galleryMessages;
    for (const MessagePtr &message : request.galleryMessages)
        galleryMessages.push_back(message ? message->toJson() : Json::object());
    auto *viewer = new FileViewerScreen({.title = request.title,
                                         .size = request.size,
                                         .url = request.url,
                                         .galleryUrls = request.galleryUrls,
                                         .galleryNames = request.galleryNames,
                                         .galleryMessages = std::move(galleryMessages),
                                         .message = request.message ? std::optional<Json>(request.message->toJson())
                                                                    : std::nullopt,
                                         .album = request.album,
                                         .index = request.index},
                                        m_state.clock());
    // Downloads started in the viewer carry the chat they came from, but only when the page has
    // set one; an empty chat id would name no origin.
    std::optional<DownloadOrigin> origin;
    if (!m_origin.first.isEmpty())
        origin = DownloadOrigin{m_origin.first, m_origin.second};
    // The forward hook may be called when the viewer is already closed, so it holds a guarded
    // pointer and checks it. The page's handler is copied for the same reason: the hook then does
    // not need this object.
    const QPointer<FileViewerScreen> shown(viewer);
    auto forward = m_viewerForward;
    viewer->setHooks(fileViewerAppHooks(
        m_state, viewer, origin,
        [shown, forward](Json message) -> QCoro::Task<> {
            if (forward && shown)
                co_await forward(shown.data(), std::move(message));
        },
        m_protection));
    viewer->setPicture(m_pictures.data(), request.url);
    spawnDetached(showFileViewer(m_view, viewer));
}

// Needs a navigator above the view, because the player is pushed as a page; without one the
// request is dropped.
void AppStateBubbleActions::openVideoViewer(const VideoViewerRequest &given)
{
    Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr;
    if (!navigator)
        return;
    VideoViewerRequest request = given;
    // A request that names no chat, or the page's own, gets the page's id and title. One that
    // names another chat keeps what it brought along.
    if (request.chatId.isEmpty() || request.chatId == m_origin.first) {
        request.chatId = m_origin.first;
        request.chatTitle = m_origin.second;
    }
    // Captured in place of `this` by the hooks below, so that they depend only on the app state;
    // downloadFile is the exception and checks the view first.
    AppState *state = &m_state;
    VideoViewerHooks hooks;
    hooks.clock = &m_state.clock();
    // A player factory set from outside replaces the standard one; it is copied into the hook.
    hooks.makePlayer = m_makePlayer ? m_makePlayer : [] { return makeVideoPlayer(); };
    hooks.isOwnFile = [state](const QString &path) { return state->paths().isInsideMediaFolders(path); };
    hooks.resolve = [state](const QString &source) { return resolveMediaUrl(state->mediaUrlContext(), source); };
    hooks.cachedCopy = [state](QString source) -> QCoro::Task<std::optional<QString>> {
        const WaitGuard guard(*state);
        auto asking = state->downloads().service().videoNoteCacheFile(source, false);
        std::optional<QString> file = co_await std::move(asking);
        // A copy found for the previous account is reported as no copy at all, which the viewer
        // cannot tell from an empty cache.
        co_return guard.holds() ? file : std::nullopt;
    };
    hooks.downloadForPlayback = [state](QString source, QString name, CancelTokenPtr cancel,
                                        std::function<void(qint64, qint64)> progress) -> QCoro::Task<QString> {
        const WaitGuard guard(*state);
        auto downloading = state->downloads().service().downloadToPlaybackFile(source, name, cancel, progress);
        QString file = co_await std::move(downloading);
        // The file is already on disk at this point, so returning an error alone would leave it
        // behind: it is removed first, then the exception tells the viewer that the download
        // failed.
        if (!guard.holds()) {
            // Another account by now: its copy is not this one's to play.
            QFile::remove(file);
            throw std::runtime_error("session changed");
        }
        co_return file;
    };
    hooks.removeFile = [](const QString &path) { QFile::remove(path); };
    // The chat page owns these actions: once it has gone, nothing is saved.
    hooks.downloadFile = [this, view = m_view, request] {
        if (view)
            openMessageMedia(request.fileName, request.mediaSource, false);
    };
    auto *page = new VideoViewerScreen(request, std::move(hooks));
    spawnDetached([](QPointer<Navigator> nav, QWidget *page) -> QCoro::Task<> {
        if (nav)
            (void)co_await nav->push(page, QStringLiteral("video-viewer"));
    }(navigator, page));
}

// Starts a download of a message's file. The source is either a local file address or something to
// resolve on the service, and the two take separate paths; an empty source is ignored.
void AppStateBubbleActions::openMessageMedia(const QString &fileName, const QString &mediaSource, bool inlineRow)
{
    if (mediaSource.isEmpty())
        return;
    QString url = mediaSource;
    bool trusted = false;
    if (mediaSource.startsWith(u"file:", Qt::CaseInsensitive)) {
        // Only a file the app keeps itself is copied out.
        const QString path = QUrl(mediaSource).toLocalFile();
        // A local path that is empty or lies outside the app's media folders ends here without a
        // message. Only a path that passes sets the flag handed to the download manager; a
        // resolved address leaves it false.
        if (path.isEmpty() || !m_state.paths().isInsideMediaFolders(path))
            return;
        trusted = true;
    } else {
        url = resolveMediaUrl(m_state.mediaUrlContext(), mediaSource);
    }
    // The manager may ask about visibility long after this call, so the callback holds a guarded
    // pointer: a page that is gone counts as not visible.
    const QPointer<QWidget> view = m_view;
    std::optional<DownloadOrigin> origin;
    if (!m_origin.first.isEmpty())
        origin = DownloadOrigin{m_origin.first, m_origin.second};
    m_state.downloads().manager().startDownload(fileName, url, inlineRow, origin,
                                                [view] { return view && view->isVisible(); }, trusted);
}

// Opens a message that may be seen once. Two guards with different reach are shared among the
// hooks: `guard` ends with the page, its visibility or the account, `session` with the account
// alone. Using the first for marking as seen would lose the mark whenever the user leaves the page
// early.
void AppStateBubbleActions::openViewOnce(const MessagePtr &message, qint64 viewSeconds)
{
    AppState &state = m_state;
    const QPointer<QWidget> view = m_view;
    const QPointer<PictureSource> pictures = m_pictures;
    // Nothing lands once the card's page has gone or the account changed.
    const auto guard = std::make_shared<WaitGuard>(WaitGuard(state).whileWanted([view] { return view && view->isVisible(); }));
    // A picture seen is marked seen also when its page has gone meanwhile,
    // but only in the account that opened it.
    const auto session = std::make_shared<WaitGuard>(state);
    ViewOnceHooks hooks;
    hooks.currentUserId = [&state] { return state.currentUserId(); };
    hooks.open = [&state](QString id) { return state.media().openViewOnce(std::move(id)); };
    hooks.finish = [&state, session](QString id) -> QCoro::Task<> {
        // When the account has changed the hook ends normally without sending anything, so the
        // caller sees no error.
        if (session->holds())
            co_await state.media().finishViewOnce(std::move(id));
    };
    hooks.remove = [&state](QString id) { state.chats().removeMessage(id); };
    hooks.snack = [this](QString text) { showSnack(text); };
    hooks.nowMs = [&state] { return state.clock().nowMillis(); };
    hooks.stillHolds = [guard] { return guard->holds(); };
    // This hook is a coroutine that reads its captures again after waiting, so the hook object has
    // to stay alive until the showing has ended.
    hooks.show = [&state, view, pictures, guard, protection = m_protection](
                     QString url, QString title, std::optional<qint64> size, qint64 seconds,
                     std::function<void()> finished) -> QCoro::Task<> {
        if (!view)
            co_return;
        auto *viewer = new FileViewerScreen(
            {.title = title, .size = size, .countdownSeconds = seconds, .finalAction = std::move(finished)}, state.clock());
        // The user can close the viewer while the picture is still loading; the guarded pointer is
        // then null and the image is dropped.
        QPointer<FileViewerScreen> shown(viewer);
        // A view-once photo offers neither save nor forward: only the
        // window's protection is asked of the app.
        viewer->setHooks(fileViewerAppHooks(state, viewer, std::nullopt, {}, protection));
        // The picture is read into this viewer alone, never into a cache.
        const int pixels = static_cast<int>(std::ceil(view->window()->width() * view->devicePixelRatioF()));
        // Started before the picture is fetched, so that the viewer is up during the load, and
        // awaited only at the end. Awaiting it here would delay the fetch until the showing was
        // over.
        auto showing = showFileViewer(view, viewer);
        if (pictures) {
            // Asked for at the window's width in device pixels, rounded up: 801 at a ratio of 1.25
            // is 1001.25 and gives 1002.
            const QImage image = co_await pictures->pictureOnce(url, pixels);
            if (shown && guard->holds())
                shown->setImage(image);
        }
        // Keeps the hook from finishing before the showing has, also when there is no picture
        // source or the image was dropped.
        co_await std::move(showing);
    };
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    spawnDetached(velmina::openViewOnce(message, viewSeconds, std::move(hooks)));
}

void AppStateBubbleActions::cancelUpload(const QString &messageId) { m_state.media().cancelUpload(messageId); }

// The direction comes from the upload's own pause state and not from what the bubble last drew. An
// id without a pause object is ignored.
void AppStateBubbleActions::toggleUploadPause(const QString &messageId)
{
    const std::shared_ptr<UploadPause> pause = m_state.media().uploadPauseOf(messageId);
    if (!pause)
        return;
    if (pause->isPaused())
        m_state.media().resumeUpload(messageId);
    else
        m_state.media().pauseUpload(messageId);
}

void AppStateBubbleActions::retryUpload(const QString &messageId) { m_state.media().retryUpload(messageId); }

void AppStateBubbleActions::votePoll(const QString &messageId, qint64 optionIndex, bool multipleChoice)
{
    // The answer is not shown: the server's poll update redraws the bubble.
    spawnDetached([](AppState &state, QString id, qint64 index, bool multiple) -> QCoro::Task<> {
        auto vote = state.messageActions().votePoll(id, index, multiple);
        (void)co_await std::move(vote);
    }(m_state, messageId, optionIndex, multipleChoice));
}

void AppStateBubbleActions::closePoll(const QString &messageId)
{
    spawnDetached([](AppState &state, QString id) -> QCoro::Task<> {
        auto close = state.messageActions().closePoll(id);
        (void)co_await std::move(close);
    }(m_state, messageId));
}

// Unlike the poll calls this one hands its result back, so the caller can react to the text when
// there is one.
QCoro::Task<std::optional<QString>> AppStateBubbleActions::toggleChecklistItem(QString messageId, qint64 itemIndex)
{
    auto toggle = m_state.messageActions().toggleChecklistItem(std::move(messageId), itemIndex);
    co_return co_await std::move(toggle);
}

// Without a view, or with no overlay host above it, the text is dropped silently; callers need not
// check beforehand.
void AppStateBubbleActions::showSnack(const QString &text)
{
    if (OverlayHost *host = m_view ? OverlayHost::of(m_view) : nullptr)
        host->showSnack(text);
}

void AppStateBubbleActions::openGiftCard(const GiftCard &card, bool mine, const QString &chatId,
                                         const DateTimeUs &sentAt)
{
    if (!m_view)
        return;
    // Only a card flagged `mine` leads to the details sheet; any other opens the user's own gifts,
    // and the chat and time passed in are not used.
    if (!mine) {
        openOwnGifts(m_view);
        return;
    }
    const ChatPtr chat = m_state.chats().chatById(chatId);
    // A chat that is not in the list gives an empty name, and the sheet still opens.
    const QString name = chat ? m_state.chats().chatTitle(chat.get()) : QString();
    spawnDetached(showGiftDetails(
        m_view, giftCardAsGiven(card, name, sentAt, m_state.mediaUrlContext().apiOrigin), true));
}

// Supplies the steps for joining a call from an invitation as hooks; their order is decided by
// joinGroupCallFromInvite(). The hooks capture the state, the guarded view and the shared id but
// never `this`, so they may outlast this object.
void AppStateBubbleActions::joinGroupCall(const Json &systemMeta, const QString &chatId)
{
    AppState &state = m_state;
    const QPointer<QWidget> view = m_view;
    // Carries the chat id from refreshChatCall to activeCall, which takes no argument. It is
    // shared because both hooks outlive this method, and the refresh has to run first for
    // activeCall to ask about the right chat.
    auto refreshed = std::make_shared<QString>();
    GroupCallJoinHooks hooks;
    hooks.chatKnown = [&state](const QString &id) { return state.chats().chatById(id) != nullptr; };
    hooks.loadChatInfo = [&state](QString id) { return state.chatActions().loadChatInfo(std::move(id)); };
    hooks.isMember = [&state](const QString &id) {
        const ChatPtr chat = state.chats().chatById(id);
        // A chat the list does not hold counts as not joined.
        return chat && state.chats().isChatMember(chat.get());
    };
    hooks.joinChat = [&state](QString id) -> QCoro::Task<GroupCallJoinHooks::Joined> {
        auto joining = state.chatActions().joinChat(std::move(id));
        const JoinChatResult result = co_await std::move(joining);
        co_return GroupCallJoinHooks::Joined{result.error, result.pendingApproval};
    };
    hooks.refreshChatCall = [&state, refreshed](QString id) {
        *refreshed = id;
        // The id was copied into the shared string first; moving it on before that would leave
        // nothing reliable to copy.
        return state.groupCalls().refreshChatCall(std::move(id));
    };
    hooks.activeCall = [&state, refreshed] { return state.groupCalls().activeCallForChat(*refreshed); };
    hooks.openCallScreen = [&state, view](QString chat, QString call) -> QCoro::Task<> {
        // Opening is detached, so the join flow finishes without waiting for the call screen. If
        // the page has gone meanwhile, no screen is opened.
        if (view)
            spawnDetached(openGroupCallScreen(view, state, chat, call));
        co_return;
    };
    hooks.notice = [view](QString, QString title, QString text) -> QCoro::Task<> {
        // The first argument is not used. Title and text are joined into one line, "title. text",
        // and an empty text leaves the title alone without the full stop.
        if (OverlayHost *host = view ? OverlayHost::of(view) : nullptr)
            host->showSnack(text.isEmpty() ? title : title + QStringLiteral(". ") + text);
        co_return;
    };
    // Tells the flow whether the page still exists; a page that is merely hidden counts as shown,
    // unlike in openViewOnce().
    hooks.stillShown = [view] { return !view.isNull(); };
    spawnDetached(joinGroupCallFromInvite(systemMeta, chatId, std::move(hooks)));
}

} // namespace velmina
