// The page's side of the header part (ui/chat/chat_page_header): its seams,
// the inputs handed to it on each build, the selection header in its
// place while messages are chosen, the join bar's join and the live
// session's banner kept under the header and off the composer.

#include "ui/chat/chat_detail_screen.h"

#include "l10n/tr.h"
#include "services/voice_playback.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/chat/assistant_chat_header.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_header.h"
#include "ui/chat/chat_page_scheduled.h"
#include "ui/chat/chat_request_card.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat/location_picker_screen.h"
#include "ui/chat/message_deletion.h"
#include "ui/chat/message_forwarding.h"
#include "ui/chat/message_selection_header.h"
#include "ui/chat/security_check_sheet.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "utils/async.h"

#include <QtWidgets/QToolButton>

namespace velmina {

// Connects the chat header, the selection header, joining and the live session banner to the page.
// The build methods create widgets whose callbacks read the page when they are called, and
// applyHeader() pushes the current chat, restriction and selection into both headers. needsJoin()
// and historyRestricted() are worked out from the current chat on each call and not stored. join()
// keeps m_joinBusy set across its wait, and syncComposer() carries that flag to the join bar. The
// title and header accessors go through m_chatHeader, so buildHeader() must run before them.
void ChatDetailScreen::buildHeader()
{
    // The mounted seam tells the header whether the screen state exists. showMessage and
    // historyCleared use m_screen directly, so they may be called only while it does.
    m_chatHeader = new ChatPageHeader(
        m_state, this,
        {.launcher = &m_linkLauncher, .files = &m_filePicker, .posts = [this] { return pageFactory().postsDeps(); }},
        {.chatId = [this] { return m_selection.chatId; },
         .mounted = [this] { return m_screen != nullptr; },
         .back =
             [this] {
                 if (m_screen)
                     m_screen->handleBack(m_onClose);
             },
         .jumpToBeginning =
             [this] {
                 if (m_screen)
                     spawnDetached(m_screen->history().jumpToBeginning());
             },
         .showMessage = [this](QString messageId) { return m_screen->history().bringMessageIntoView(std::move(messageId)); },
         .openDates = [this] { openDatesSheet(); },
         .openSearch = [this] { openSearchPanel(); },
         .openPinned = [this] { openPinnedSheet(); },
         .openAutoDelete = [this] { openAutoDeleteSheet(); },
         .openScheduled = [this] { spawnDetached(m_scheduled->openList()); },
         .refresh = [this] { applyHeader(); },
         .rowChanged = [this] { applyBodyContext(); },
         .placeChanged = [this] { placeFloatingCards(); },
         .historyCleared =
             [this] {
                 // The reply target and the chosen messages may belong to the history just
                 // cleared, so both are dropped before the rebuild.
                 m_screen->setReplyTo(std::nullopt);
                 m_screen->messageSelection().set(false, {});
                 scheduleBuild();
             },
         .snack = [this](const QString &text) { showSnack({.text = text, .replaceCurrent = true}); }});
}

void ChatDetailScreen::buildSelectionHeader(QWidget *framed)
{
    // m_deletion and m_forwarding are made in connectMessageActions(). The callbacks read them
    // when pressed, so this header may be built earlier, as long as both exist by the first press.
    m_selectionHeader = new MessageSelectionHeader(
        m_state.clock(),
        {.cancel =
             [this] {
                 if (!m_screen)
                     return;
                 m_screen->messageSelection().set(false, {});
                 scheduleBuild();
             },
         .deleteForMe = [this] { spawnDetached(m_deletion->deleteSelectedForMe()); },
         .forward = [this] { spawnDetached(m_forwarding->forwardSelected()); },
         .menu = [this] { spawnDetached(m_deletion->deleteSelectedWithChoice()); }},
        framed);
    // An explicit hide keeps the header from appearing together with its parent. It also gives
    // applyHeader() a definite isHidden() to compare with.
    m_selectionHeader->hide();
}

void ChatDetailScreen::placeMiniBanner(bool hasHeaderRow)
{
    // The lookup is repeated on later calls until it finds a placement, which is then kept.
    if (!m_bannerPlacement)
        m_bannerPlacement = LiveSessionMiniBannerPlacement::of(this);
    // Only a visible page sets the offset, so a hidden one does not move the banner for the page
    // in front.
    if (m_bannerPlacement && isVisible())
        m_bannerPlacement->setHeaderOffset(hasHeaderRow ? 104 : LiveSessionMiniBannerPlacement::kDefaultOffset);
    keepMiniBannerOffComposer();
}

// Works out how much room the banner must leave at the window's bottom. It connects itself to the
// stack changes of the navigators around the page, so a page pushed or popped later runs it again.
void ChatDetailScreen::keepMiniBannerOffComposer()
{
    if (!m_bannerPlacement)
        m_bannerPlacement = LiveSessionMiniBannerPlacement::of(this);
    if (!m_bannerPlacement || !isVisible() || !window())
        return;
    // A page laid over this one (a translucent right panel) covers the
    // composer too: the banner goes back to the corner until it goes.
    bool inFront = true;
    const QWidget *inner = this;
    // Climbs from the nearest navigator outwards. At each level the route page that contains this
    // one must be on top, and a single covered level is enough to clear inFront. The loop goes on
    // after that, so the outer navigators are watched as well.
    for (Navigator *navigator = Navigator::of(this); navigator; navigator = Navigator::of(navigator)) {
        // Without this list each run would add another connection, and one stack change would call
        // this method several times.
        if (!m_watchedNavigators.contains(navigator)) {
            m_watchedNavigators.push_back(navigator);
            connect(navigator, &Navigator::stackChanged, this, &ChatDetailScreen::keepMiniBannerOffComposer);
        }
        if (navigator->routePageOf(inner) != navigator->top())
            inFront = false;
        inner = navigator;
    }
    // From the composer's top to the window's bottom: the banner of two
    // panes stands above it.
    QWidget *area = m_composer ? m_composer->area() : nullptr;
    const bool shown = inFront && area && area->isVisible();
    // In a window 900 high with the composer's top at 820, the reserve is 80. A composer that is
    // hidden or covered gives 0.
    m_bannerPlacement->setBottomReserve(shown ? window()->height() - area->mapTo(window(), QPoint(0, 0)).y() : 0.0);
}

QString ChatDetailScreen::title() const
{
    return m_chatHeader->title();
}

void ChatDetailScreen::setVoicePlayback(VoicePlaybackStrip *player)
{
    m_chatHeader->header()->setVoicePlayback(player);
}

QToolButton *ChatDetailScreen::backButton() const
{
    return m_chatHeader->header()->backButton();
}

ChatHeader *ChatDetailScreen::header() const
{
    return m_chatHeader->header();
}

AiChatHeader *ChatDetailScreen::aiHeader() const
{
    return m_chatHeader->aiHeader();
}

bool ChatDetailScreen::clearHistoryBusy() const
{
    return m_chatHeader->clearHistoryBusy();
}

const std::optional<PinnedBarCursor> &ChatDetailScreen::pinnedBarCursor() const
{
    return m_chatHeader->pinnedCursor();
}

PeerSecurityRestrictionOverlay *ChatDetailScreen::restrictionOverlay() const
{
    return m_chatHeader->restrictionOverlay();
}

QWidget *ChatDetailScreen::restrictedBackButton() const
{
    return m_chatHeader->restrictedBackButton();
}

bool ChatDetailScreen::peerRestricted() const
{
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    return chat && m_state.chats().isPeerRestricted(chat.get());
}

// False while no chat is loaded, so a page that is still opening does not count as one to be
// joined.
bool ChatDetailScreen::needsJoin() const
{
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    return chat && (chat->type == u"group" || chat->type == u"channel") && !m_state.chats().isChatMember(chat.get());
}

// True only for someone who has yet to join, when the chat admits members by approval or its
// history is marked closed. An unset approval flag counts as no approval.
bool ChatDetailScreen::historyRestricted() const
{
    if (!needsJoin())
        return false;
    // needsJoin() has just returned true, which it does only with a screen state and a chat, so
    // neither is tested again.
    const ChatPtr chat = m_screen->currentChat();
    return chat->requireJoinApproval.value_or(false) || m_state.chats().isClosedHistory(chat->id);
}

void ChatDetailScreen::applyHeader()
{
    if (!m_screen)
        return;
    const ChatPtr chat = m_screen->currentChat();
    const bool choosing = m_screen->messageSelection().active();
    m_chatHeader->apply({.chat = chat,
                         .openedTitle = m_selection.title.value_or(QString()),
                         .notesAsChat = m_notesAsChat,
                         .showsBack = m_showsBack,
                         .restricted = peerRestricted(),
                         .requestPending = messageRequestStateOf(chat.get(), m_state.currentUserId()).pending,
                         .choosing = choosing});
    m_selectionHeader->setCount(int(m_screen->messageSelection().ids().size()));
    // Equality here means a mismatch: choosing while hidden, or not choosing while shown.
    // Otherwise nothing changes and the cards are not placed again. isHidden() is used because
    // isVisible() would also be false when merely a parent is hidden.
    if (choosing == m_selectionHeader->isHidden()) {
        m_selectionHeader->setVisible(choosing);
        placeFloatingCards();
    }
}

// Asks to join the selected chat and reports the outcome. A second press during the wait returns
// at once, as does a press while a request is already pending.
QCoro::Task<> ChatDetailScreen::join()
{
    if (m_joinBusy || !m_screen)
        co_return;
    // Copied because the page's selection can change during the wait, and the predicate below
    // compares against this value.
    const QString chatId = m_selection.chatId;
    if (m_state.chatActions().hasPendingJoinRequest(chatId))
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    // The answer is this page's, for this chat and this account only.
    const WaitGuard noted = WaitGuard(m_state).whileWanted([self, chatId] {
        return self && self->m_screen && self->m_selection.chatId == chatId;
    });
    // Set and shown before the request starts, so the bar is busy for the whole wait.
    m_joinBusy = true;
    syncComposer();
    auto joining = m_state.chatActions().joinChat(chatId);
    JoinChatResult result;
    try {
        result = co_await std::move(joining);
    } catch (const StaleAnswer &) {
        // The flag has to fall on this path too, or the bar would stay busy and later calls would
        // stop at the first test. The exception then goes on to whoever runs the task.
        if (self) {
            m_joinBusy = false;
            syncComposer();
        }
        throw;
    }
    if (!self)
        co_return;
    // Cleared before the guard is asked, because the busy state belongs to the page whichever chat
    // it shows now. Only the notices and the load depend on the guard.
    m_joinBusy = false;
    syncComposer();
    // An answer that is no longer wanted ends here, with no notice and no load. The predicate
    // includes m_screen, which the load below needs.
    if (!noted.holds())
        co_return;
    // An error comes first, then a request that waits for approval. Only an actual join loads the
    // chat's data.
    if (result.error) {
        showSnack({.text = *result.error});
    } else if (result.pendingApproval) {
        showSnack({.text = l10n::tr(QStringLiteral("Заявка на вступление отправлена"))});
    } else {
        auto loading = m_screen->loadChatData();
        co_await std::move(loading);
    }
}

} // namespace velmina
