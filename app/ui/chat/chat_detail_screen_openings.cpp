// What the page opens over itself or beside it: a post's comments, a group
// message's viewers, a poll's voters, a replied message brought into
// view, a report of a forwarded text, a forward's author, source chat and
// target, the chats through the factory that built the page.

#include "ui/chat/chat_detail_screen.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/messages/messages_state.h"
#include "state/playback/voice_playback_controller.h"
#include "state/wait_guard.h"
#include "storage/indexed_message_store.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/group_message_viewers_sheet.h"
#include "ui/chat/message_reporting.h"
#include "ui/chat/poll_voters_dialog.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/composer/smart_message_input.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"
#include "utils/async.h"

namespace velmina {

// Opens pages, sheets and dialogs from the chat and handles what comes back from them. People
// picked in the viewers, voters and similar sheets arrive at openForwardedProfile(), and other
// chats go through openForwardTarget(), which pushes onto the nearest Navigator. Pages that need
// dependencies get them from pageFactory(), which is either the factory the page was given or one
// made on first use. Waiting is done in detached coroutines, and callbacks that return to the page
// check a QPointer, since the page can close first.
void ChatDetailScreen::openComments(const QString &messageId)
{
    if (messageId.isEmpty() || !m_screen)
        return;
    const ChatPtr chat = m_screen->currentChat();
    // Only a member gets to the comments. Anyone else sees the notice, and so does a member whose
    // chat is not loaded yet.
    if (chat && m_state.chats().isChatMember(chat.get())) {
        Q_EMIT commentsRequested(m_selection.chatId, messageId);
        openThreadScreen(messageId);
        return;
    }
    showSnack({.text = l10n::tr(QStringLiteral("Вступите в канал, чтобы открыть комментарии")), .replaceCurrent = true});
}

void ChatDetailScreen::openThreadScreen(const QString &messageId)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Created only after a navigator has been found, so no page is left without anyone to show it.
    auto *screen = new ThreadScreen(m_state, m_selection.chatId, messageId, &pageFactory(), &m_filePicker);
    // The post's counters come with the chat's messages once the comments
    // close, while this page is still there.
    spawnDetached([](QPointer<Navigator> navigator, QWidget *page, QPointer<ChatDetailScreen> chat,
                     AppState *state, QString chatId) -> QCoro::Task<> {
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine's frame, whereas captures would vanish with the temporary lambda at
        // the first suspension.
        if (!navigator)
            co_return;
        // Taken before the push, so it covers the whole time the comments are open. The sync runs
        // only if the chat page still exists and the guard still holds.
        const WaitGuard guard(*state);
        co_await navigator->push(page, QStringLiteral("thread"));
        if (chat && guard.holds())
            co_await state->messages().syncChatMessages(chatId);
    }(navigator, screen, this, &m_state, m_selection.chatId));
}

void ChatDetailScreen::openViewers(const QString &messageId)
{
    if (messageId.isEmpty())
        return;
    GroupMessageViewersSheet::Params params{.messageId = messageId};
    // A message found in the store gives the sheet its first viewers and count, with missing views
    // taken as 0. For an unknown message the sheet opens with its default values.
    if (const MessagePtr message = m_state.messageStore().byId(messageId)) {
        if (message->readPreviewUsers)
            params.initialViewers = *message->readPreviewUsers;
        params.viewedCount = message->views.value_or(0);
    }
    // The stated count wins when it is positive; otherwise the listed participants are counted. A
    // count of 250 with 3 listed gives 250, a count of 0 with 3 listed gives 3.
    if (const ChatPtr chat = m_state.chats().chatById(m_selection.chatId))
        params.memberCount = chat->participantsCount > 0 ? chat->participantsCount
                                                         : static_cast<qint64>(chat->participants.size());
    showGroupMessageViewersSheet(this, m_state, std::move(params), [page = QPointer<ChatDetailScreen>(this)](const QString &id) {
        if (page)
            page->openForwardedProfile(id);
    });
}

void ChatDetailScreen::openPollVoters(const Json &poll)
{
    spawnDetached(showPollVotersDialog(this, m_state, poll, [page = QPointer<ChatDetailScreen>(this)](const QString &id) {
        if (page)
            page->openForwardedProfile(id);
    }));
}

void ChatDetailScreen::jumpToRepliedMessage(const QString &messageId)
{
    // Bringing a message into view yields a bool, which nobody here needs. The small wrapper
    // awaits it and drops it, turning the task into one without a result for spawnDetached().
    if (m_screen && !messageId.isEmpty())
        spawnDetached([](QCoro::Task<bool> bringing) -> QCoro::Task<> { (void)co_await std::move(bringing); }(
            m_screen->history().bringMessageIntoView(messageId)));
}

void ChatDetailScreen::reportFromForwardedText(const QString &messageId)
{
    if (messageId.isEmpty())
        return;
    // The report is given only the message's id, wrapped in JSON because the menu's report takes a
    // message in that form.
    spawnDetached(reportMessageFromMenu(this, m_state, Json{{"_id", toStd(messageId)}},
                                        [page = QPointer<ChatDetailScreen>(this)](const QString &text) {
                                            if (page)
                                                page->showSnack({.text = text, .replaceCurrent = true});
                                        }));
}

void ChatDetailScreen::openForwardedProfile(const QString &userId)
{
    if (userId.isEmpty())
        return;
    auto *page = new ProfileScreen({.state = m_state, .posts = pageFactory().postsDeps()}, userId);
    spawnDetached(withoutResult(openInRightPanel(this, page)));
}

void ChatDetailScreen::openForwardedChat(const QString &chatId, const QString &title)
{
    // A forward whose source is the chat already open does nothing, so a second copy of the same
    // chat is not stacked on top.
    if (chatId != m_selection.chatId)
        openForwardTarget(chatId, title, {}, {});
}

// Opens a chat above this one, optionally with messages to forward and a comment.
// openForwardedChat() uses it with both empty, as a plain opening. An empty id or a page outside
// any navigator ends it quietly.
void ChatDetailScreen::openForwardTarget(const QString &chatId, const QString &title,
                                         std::vector<MessagePtr> messages, const QString &comment)
{
    if (chatId.isEmpty())
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The composer gives up focus only when messages are being carried over; a plain opening
    // leaves the focus to the pushed page.
    if (!messages.empty())
        m_composer->input()->clearFocus();
    // Its back closes it when it is still on top.
    pageFactory().push(*navigator, {.chatId = chatId, .title = title}, std::move(messages), comment);
}

// A factory given to the page always wins. Otherwise the page makes its own once and returns that
// same one afterwards.
const ChatPageFactory &ChatDetailScreen::pageFactory()
{
    if (m_pageFactory)
        return *m_pageFactory;
    // A page built without one wires the pages it opens as it is wired
    // when it first opens one.
    if (m_ownPages)
        return *m_ownPages;
    // The dependencies are read from the members at this moment, and a later change to a member
    // does not rebuild the factory. The page is passed as its parent.
    m_ownPages = new ChatPageFactory({.state = m_state,
                                      .options = m_options,
                                      .commands = m_commands,
                                      .playback = m_voicePlayback,
                                      .recording = m_cameraDevices,
                                      .shell = m_cameraShell,
                                      .lifecycle = m_lifecycle,
                                      .messenger = m_transcriptionMessenger,
                                      .transcripts = m_transcripts,
                                      .protection = m_protection},
                                     this);
    return *m_ownPages;
}

} // namespace velmina
