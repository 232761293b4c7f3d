// What stands in the page, or in its message area, instead of the chat: a
// removed or banned chat, the notebook in the notes chat's place, the
// loading and not-found pages, a bot's capabilities card, a closed
// history, the assistant's views, the greeting and the empty states.

#include "ui/chat/chat_detail_screen.h"

#include "l10n/tr.h"
#include "platform/video_player.h"
#include "platform/windows_privacy.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/messages/messages_state.h"
#include "state/notebook/notebook_state.h"
#include "state/playback/voice_playback_controller.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/chat/bot_capabilities_card.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_empty_state.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/chat/chat_skeleton.h"
#include "ui/chat/removed_chat_route_boundary.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// The cases stand in order of precedence and each one returns, so moving one changes what wins:
// removal before ban, ban before notebook, and a missing chat before anything that shows messages.
// Three stacks are involved: m_pages holds whole pages, m_body the chat or its loading state, and
// m_area the messages or what stands for them.
void ChatDetailScreen::showPage(const ChatDetailBuild &build)
{
    const QString &chatId = m_selection.chatId;
    const bool notes = chatId == QLatin1String("local_notes");
    const ChatPtr chat = m_screen->currentChat();
    const ChatDetailViewModel *model = build.viewModel.get();
    if (m_removed->update(m_state.chats().isRecentlyRemovedChat(chatId))) {
        m_pages->setCurrentWidget(m_removedText);
        return;
    }
    if (chat && m_state.chats().isChatUnderBan(chat.get())) {
        m_pages->setCurrentWidget(m_banned);
        scheduleBanNotice(*chat);
        return;
    }
    // The notebook steps aside when the former notes chat was asked for or when forwarded messages
    // wait to be sent there.
    if (notes && !m_notesAsChat && !m_forwardsWaiting) {
        showNotebook();
        return;
    }
    // From here on the chat page is in front, whatever an earlier build had shown there.
    m_pages->setCurrentIndex(0);
    if (!chat && !notes) {
        // Any one of the three signs of loading is enough, so a chat that is still being fetched
        // is not reported as not found.
        const bool loading = (model && model->initialLoading) || m_screen->history().initialLoading() ||
                             m_state.messages().isHistoryFetching(chatId);
        const QString error = model && model->sendError ? *model->sendError : QString();
        showStatus(m_body, loading ? StatusKind::Loading : StatusKind::NotFound, error);
        return;
    }
    // Resetting the body brings the message area back after a loading or not-found page.
    m_body->setCurrentIndex(0);
    if (m_screen->botStartPending()) {
        // Until the bot is started, its card tells what it can do; the key
        // makes it again only when what it shows changes.
        const BotCapabilities bot = botCapabilities();
        showStatus(m_area, StatusKind::BotCapabilities,
                   QStringList{bot.name, bot.description, bot.avatarUrl.value_or(QString()), QString::number(bot.topInset)}
                       .join(u'\n'));
        return;
    }
    if (historyRestricted()) {
        showStatus(m_area, StatusKind::ClosedHistory, chat->type);
        return;
    }
    // Messages win over what follows: a failed fetch does not cover a list that already has
    // something to show.
    if (build.shownMessages && !build.shownMessages->empty()) {
        showStatus(m_area, StatusKind::None, {});
        return;
    }
    const bool loadingFirst = (model && model->initialLoading) || m_screen->history().initialLoading();
    const std::optional<QString> historyError = m_state.messages().historyStatusOf(chatId);
    const bool loadedOrNotes = notes || m_state.messages().hasLoadedHistory(chatId);
    // An error from an earlier attempt waits while the first load is running, so a retry shows
    // loading instead.
    if (historyError && !loadingFirst) {
        showStatus(m_area, StatusKind::HistoryError, *historyError);
    } else if (chat && chat->type == u"velmina_ai") {
        // The assistant's chat opens on its own views.
        showStatus(m_area, loadingFirst && !loadedOrNotes ? StatusKind::AiLoading : StatusKind::AiWelcome, {});
    } else if (loadingFirst && !loadedOrNotes) {
        m_skeleton->setShowOutgoing(!chat || chat->type != QLatin1String("channel"));
        // The call removes the former status and selects the first page, so it has to come before
        // the skeleton is selected.
        showStatus(m_area, StatusKind::None, {});
        m_area->setCurrentWidget(m_skeleton);
    } else if (chat && chat->type == u"channel") {
        showStatus(m_area, StatusKind::EmptyChannel, {});
    } else if (chat && chat->type == u"group" && m_state.chats().isChatOwnerOrAdmin(chat.get()) &&
               std::max<qint64>(chat->participantsCount, qint64(chat->participants.size())) <= 1) {
        // A new group of the user's own with no one else in it yet.
        showStatus(m_area, StatusKind::EmptyInvite, {});
    } else if (chat && chat->type == u"private" && !chat->isBotConversation() && !m_screen->isBotChat() &&
               m_state.chats().canSendToChat(chat.get())) {
        // The card is made again only for another suggestion (another chat).
        const EmptyChatGreetingSuggestion &greeting = m_screen->emptyChatGreeting();
        // The key names all that makes one greeting differ from another, so a rebuild with the
        // same suggestion keeps the card.
        showStatus(m_area, StatusKind::Greeting,
                   chatId + u'\n' + greeting.sticker + u'\n' + QString::number(greeting.isAnimatedEmoji) +
                       QString::number(greeting.isVideo));
    } else {
        showStatus(m_area, StatusKind::Empty, {});
    }
}

// The notebook page is made on first need and kept for its account, so going away and back does
// not build it again.
void ChatDetailScreen::showNotebook()
{
    // Another account's notes are another notebook: the page is made anew.
    const QString account = m_state.currentUserId();
    if (m_notebook && m_notebookAccount != account) {
        // The page leaves the stack at once but is destroyed later, from the event loop, so code
        // of it that is still running can finish.
        m_pages->removeWidget(m_notebook);
        m_notebook->deleteLater();
        m_notebook = nullptr;
    }
    // Without an account there is no store to open: no page is made, and the stack stays on what
    // it shows.
    if (!m_notebook && !account.isEmpty()) {
        m_notebookAccount = account;
        AppState &state = m_state;
        std::function<QCoro::Task<bool>(WindowsDevice)> windowsAllows;
        // Without a camera shell the function stays empty, so whoever receives it has to test it
        // before a call.
        if (m_cameraShell)
            windowsAllows = [shell = m_cameraShell](WindowsDevice device) { return isAllowed(*shell, device); };
        std::function<void()> onBack;
        // The back action is given just when this page shows a back button and can be closed;
        // otherwise it stays empty.
        if (m_showsBack && m_onClose)
            onBack = [this] { m_onClose(); };
        m_notebook = new NotebookScreen({.state = state,
                                         .store = state.notebook().storeFor(account),
                                         .onBack = std::move(onBack),
                                         .legacyPage = [this]() -> QWidget * {
                                             // The former notes page is built on request, not
                                             // together with the notebook, and may be null.
                                             return m_pageFactory ? m_pageFactory->buildFormerNotes() : nullptr;
                                         },
                                         .lifecycle = m_lifecycle,
                                         .media = {.files = &m_filePicker,
                                                   .recording = m_cameraDevices,
                                                   .privacy = m_privacy.get(),
                                                   .audio = m_voicePlayback ? &m_voicePlayback->audio() : nullptr,
                                                   .tempDir = state.paths().tempDir(),
                                                   .windowsAllows = windowsAllows}});
        m_pages->addWidget(m_notebook);
    }
    if (m_notebook)
        m_pages->setCurrentWidget(m_notebook);
}

BotCapabilities ChatDetailScreen::botCapabilities() const
{
    const ChatPtr chat = m_screen->currentChat();
    const UserPtr bot = Chat::botPeerOf(chat.get(), m_state.currentUserId());
    BotCapabilities out{.description = m_screen->botDescription(), .topInset = m_lengths.listTopPadding};
    // The name is the bot's username, or the chat's title when that is blank or the bot is
    // unknown. With neither a bot nor a chat it stays empty.
    if (bot && !bot->username.trimmed().isEmpty())
        out.name = bot->username;
    else if (chat)
        out.name = m_state.chats().chatTitle(chat.get());
    if (bot)
        out.avatarUrl = m_state.chats().userAvatarUrl(bot->id, bot->avatar);
    return out;
}

void ChatDetailScreen::copyInviteHandle()
{
    // The card's button may be pressed when the screen state or the chat is already gone; then
    // nothing is copied or announced.
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    if (!chat)
        return;
    const QString handle = chatInviteHandle(*chat);
    m_bubbleActions->copyToClipboard(handle);
    showSnack({.text = l10n::trFormat(QStringLiteral("Скопировано: {0}"), {handle}),
               .replaceCurrent = true,
               .shownFor = std::chrono::seconds(2)});
}

// Each of the two stacks has one slot for its current status. The kind and text form a key, and
// the same key brings the existing widget back with its state, such as a running animation.
// Whatever a status shows that may change must therefore be in the text, or the old widget stays.
void ChatDetailScreen::showStatus(QStackedWidget *stack, StatusKind kind, const QString &text)
{
    // A status is made again only when what it says changes.
    QPointer<QWidget> &slot = stack == m_body ? m_bodyStatus : m_areaStatus;
    const QString key = QString::number(int(kind)) + u'\n' + text;
    // The slot is a QPointer, so it reads as null if the widget was destroyed elsewhere.
    if (slot && slot->property("statusKey").toString() == key) {
        stack->setCurrentWidget(slot);
        return;
    }
    // Deleting the widget also takes it out of its stack, and the slot becomes null by itself.
    // Deleting a null pointer does nothing, so the first call needs no test.
    delete slot.data();
    const auto retry = [this] { spawnDetached(m_screen->loadChatData()); };
    QWidget *status = nullptr;
    switch (kind) {
    case StatusKind::None:
        // The first page of the stack is its regular content. Returning here leaves the slot
        // empty, so the next status is made anew.
        stack->setCurrentIndex(0);
        return;
    case StatusKind::Loading: {
        auto *spinner = new VelminaSpinner(28, 2.5);
        status = new QWidget;
        auto *box = new QVBoxLayout(status);
        box->addWidget(spinner, 0, Qt::AlignCenter);
        status->setObjectName(QStringLiteral("chat-loading"));
        break;
    }
    case StatusKind::NotFound: {
        auto *button = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), retry);
        status = makeListStatePage(hugeIcon(0xF2B7),
                                   l10n::tr(QStringLiteral("Не удалось открыть чат")), text, button);
        status->setObjectName(QStringLiteral("chat-not-found"));
        break;
    }
    case StatusKind::HistoryError: {
        auto *button = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), retry);
        // The error text serves as the title, with no second line beneath it.
        status = makeListStatePage(hugeIcon(0xF2B7), text, {}, button);
        status->setObjectName(QStringLiteral("chat-history-error"));
        break;
    }
    case StatusKind::Empty:
        status = makeListStatePage(hugeIcon(0xF24C), l10n::tr(QStringLiteral("Сообщений нет")),
                                   l10n::tr(QStringLiteral("Напишите первое сообщение — и диалог начнётся.")));
        status->setObjectName(QStringLiteral("chat-empty"));
        break;
    case StatusKind::ClosedHistory:
        // For this kind the text is not shown: it carries the chat's type and tells a channel from
        // other chats.
        status = new RestrictedChatHistory(text == u"channel");
        break;
    case StatusKind::Greeting: {
        auto *column = new QWidget;
        auto *rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto *card = new EmptyPrivateChatGreeting(
            m_screen->emptyChatGreeting(),
            [this](const EmptyChatGreetingSuggestion &suggestion) {
                // The card outlives this call, so the screen state is tested when the greeting is
                // picked.
                if (m_screen)
                    spawnDetached(m_screen->sendGreeting(suggestion));
            },
            m_pictures, animatedEmojiServicesOf(this));
        // Whether a custom player factory exists is decided when a player is needed, not when the
        // card is made.
        card->setVideoStickerServices(videoStickerServicesOf(
            m_state, m_lifecycle, [this] { return m_makeVideoPlayer ? m_makeVideoPlayer() : makeVideoPlayer(); }));
        rows->addWidget(card, 0, Qt::AlignHCenter);
        rows->addWidget(new PeerThoughtsBubble(m_state, m_selection.chatId));
        // The header lies over the message area: the card keeps the list's
        // distance from the top.
        // The list's readable column on a wide pane, where the first messages go.
        status = new ChatPaneContentFrame(
            new EmptyChatGreetingViewport(column, int(std::max(0.0, m_lengths.listTopPadding))));
        status->setObjectName(QStringLiteral("chat-empty-greeting"));
        break;
    }
    case StatusKind::AiLoading:
        status = new AiConversationLoading;
        break;
    case StatusKind::AiWelcome:
        status = new AiWelcomePanel(m_state.clock(), [this](const QString &prompt) { selectAiPrompt(prompt); });
        break;
    case StatusKind::BotCapabilities:
        // The card reads the capabilities again; the text passed in served just for the key.
        status = new BotCapabilitiesCard(botCapabilities(), m_pictures);
        break;
    case StatusKind::EmptyChannel:
    case StatusKind::EmptyInvite: {
        // The card keeps the list's distance from the top: the header lies
        // over the message area.
        const double top = m_lengths.listTopPadding;
        status = new ChatEmptyState(kind == StatusKind::EmptyChannel
                                        ? emptyChannelContent()
                                        : lonelyGroupContent([this] { copyInviteHandle(); }),
                                    std::max(0.0, top));
        status->setObjectName(kind == StatusKind::EmptyChannel ? QStringLiteral("chat-empty-channel")
                                                               : QStringLiteral("chat-empty-invite"));
        break;
    }
    }
    // The key is kept on the widget itself, so it disappears together with it and cannot describe
    // another one.
    status->setProperty("statusKey", key);
    slot = status;
    // The stack takes ownership of the widget, while the slot just watches it.
    stack->addWidget(status);
    stack->setCurrentWidget(status);
}

// showPage comes here on every build of a banned chat, so the flag lets a single notice through
// for this widget.
void ChatDetailScreen::scheduleBanNotice(const Chat &chat)
{
    if (m_banNoticeScheduled)
        return;
    m_banNoticeScheduled = true;
    // The notice is made now, because the chat is passed by reference and may be gone when the
    // timer fires.
    AdministrativeBanNotice notice = administrativeBanNoticeForChat(chat, m_state.currentUserId());
    // After the frame: the chat is released and its page closed, then the
    // notice says why, over whatever stands under it.
    QTimer::singleShot(0, this, [this, notice = std::move(notice)]() mutable {
        // With the widget as its context the callback does not run after the widget's destruction.
        // A widget that is merely hidden returns here, without closing or telling anything.
        if (!isVisible())
            return;
        // The window is noted before the page closes, since afterwards this widget may no longer
        // lead to it.
        const QPointer<QWidget> window = this->window();
        m_state.messages().clearActiveChat(m_selection.chatId);
        if (m_onClose) {
            m_onClose();
        } else if (Navigator *navigator = Navigator::of(this)) {
            QWidget *route = navigator->routePageOf(this);
            // The route is popped if it is this widget's own, lies on top and has another beneath
            // it, so no foreign page is closed and the navigator is not left empty.
            if (route && navigator->top() == route && navigator->depth() > 1)
                navigator->pop();
        }
        // The dialog needs a living window; the guarded pointer is null if closing the page
        // destroyed it.
        if (window)
            spawnDetached(showAdministrativeBanDialog(window, std::move(notice)));
    });
}

} // namespace velmina
