// The page's side of the composer's widgets (ui/chat/chat_page_composer_view):
// the view made over the screen state with its seams, its sync with the
// recording, the round video and the panels, and the composer area's
// measured height, which moves the list's reserve.

#include "ui/chat/chat_detail_screen.h"

#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/bubble_links.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/chat/assistant_typewriter.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_round_video_view.h"
#include "ui/chat/chat_page_scheduled.h"
#include "ui/chat/chat_request_card.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat/long_text_card.h"
#include "ui/chat/message_selection_header.h"
#include "ui/chat/scroll_to_bottom_button.h"
#include "ui/chat/send_error_banner.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/composer_status_rows.h"
#include "ui/composer/download_bar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/video_circle_recording_preview.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/file_drop_zone.h"
#include "utils/async.h"

#include <QtWidgets/QStackedLayout>

namespace velmina {

// Builds the lower part of the chat page and works out its visible state from the screen state and
// the app state. The short accessors forward to the composer view and the round video view, so
// they can be called only after buildComposerArea() has made both. syncComposer() is the central
// pass: it syncs the composer first, then sets the drop zone, join bar, bot panel, reported height
// and floating cards from what the composer answers. Callbacks built here that reach into the
// screen state test m_screen first, because they can run while there is none.
MessageTextField *ChatDetailScreen::composerField() const { return m_composer->field(); }

VideoCircleRecordingPreview *ChatDetailScreen::videoCircle() const { return m_roundVideo->circle(); }

QWidget *ChatDetailScreen::circleDock() const { return m_roundVideo->dock(); }

QAbstractButton *ChatDetailScreen::sendButton() const { return m_composer->sendButton(); }

SmartMessageInput *ChatDetailScreen::messageInput() const { return m_composer->input(); }

ComposerStatusRows *ChatDetailScreen::statusRows() const { return m_composer->statusRows(); }

QWidget *ChatDetailScreen::composerArea() const { return m_composer->area(); }

ComposerPositioned *ChatDetailScreen::composerLayer() const { return m_composer->layer(); }

ComposerActionToolbar *ChatDetailScreen::actionToolbar() const { return m_composer->toolbar(); }

DownloadBar *ChatDetailScreen::downloadBar() const { return m_composer->downloadBar(); }

QWidget *ChatDetailScreen::readonlyBar() const { return m_composer->readonlyBar(); }

ChannelReadonlyActions *ChatDetailScreen::channelActions() const { return m_composer->channelActions(); }

LongTextCard *ChatDetailScreen::longTextCard() const { return m_composer->longTextCard(); }

void ChatDetailScreen::buildComposerArea()
{
    // The round video view is made before the composer because the composer's captureDock seam
    // dereferences m_roundVideo. The need the other way round, composerTop, copes with a composer
    // that does not exist yet.
    m_roundVideo = std::make_unique<ChatPageRoundVideoView>(
        m_state.clock(), *this,
        ChatPageRoundVideoView::Seams{
            .recording = [this] { return m_screen ? &m_screen->recording() : nullptr; },
            .composerTop =
                [this] {
                    QWidget *area = m_composer ? m_composer->area() : nullptr;
                    // Gives the composer's top edge in page coordinates. Without a visible
                    // composer the page's own height stands in, which is its bottom edge: on a
                    // page 800 high, an area starting at 720 gives 720, a hidden one gives 800.
                    return area && area->isVisible() ? area->mapTo(this, QPoint(0, 0)).y() : height();
                }});
    // The seams are callbacks, not values, so the view reads the chat id, the screen state and the
    // keyboard offer as they are at the moment it asks. m_scheduled and m_list are used without a
    // test, so both must exist before the seams that use them run.
    m_composer = new ChatPageComposerView(
        {.state = m_state, .page = *this, .body = *m_chatBody, .options = m_options},
        {.screen = [this] { return m_screen.get(); },
         .chatId = [this] { return m_selection.chatId; },
         .replyKeyboardOffered = [this] { return m_replyKeyboard && BotMenu::showsKeyboard(*m_replyKeyboard); },
         .stickersOffered = [this] { return bool(m_stickerPickerFactory); },
         .messageAnimations = [this] { return m_messageAnimations; },
         .captureDock = [this] { return m_roundVideo->sync(); },
         .focusList = [this] { m_list->setFocus(Qt::OtherFocusReason); },
         .syncPage = [this] { syncComposer(); },
         .openExpanded = [this] { openExpandedComposer(); },
         .openSearch = [this] { openSearchPanel(); },
         .localNow = [this] { return m_scheduled->localNow(); },
         .pickDateTime = [this](QDateTime initial, QDateTime now) { return m_scheduled->pickDateTime(initial, now); },
         .openScheduled = [this] { spawnDetached(m_scheduled->openList()); },
         .snack = [this](const ChatSnack &snack) { showSnack(snack); }},
        this);
    // Lets this page's eventFilter() see the area's events before the area handles them.
    m_composer->area()->installEventFilter(this);
    m_aiThinking = new AiThinkingBubble(m_state.clock(), m_state.performanceSettings(), m_chatBody);
    m_aiThinking->hide();
    m_aiAnchor = std::make_unique<AiThinkingAnchor>();
    m_typewriter = std::make_unique<AiTypewriter>();
    // The bot's reply keyboard stands under the composer, which it lifts.
    m_botPanel = new BotMenu(m_chatBody);
    m_botPanel->hide();
    // The callbacks look m_screen up on each press instead of holding it. Sending text and running
    // a button are coroutines, started detached because the press does not wait for them.
    m_botPanel->setActions({.sendText = [this](const QString &text) {
                                if (m_screen)
                                    spawnDetached(m_screen->panels().sendBotKeyboardText(text));
                            },
                            .showChanged = [this](bool shown) {
                                if (m_screen)
                                    m_screen->panels().setBotKeyboardShown(shown);
                            },
                            .runAction = [this](std::optional<QString> action, std::optional<QString> url) {
                                // A button still runs without a loaded chat: the chat type then
                                // goes as an empty string, while the chat id comes from the
                                // selection. The QPointer lets the detached work notice that the
                                // page has gone.
                                const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
                                spawnDetached(runBotButtonAction(QPointer<QWidget>(this), *m_bubbleActions,
                                                                 std::move(action), std::move(url), m_selection.chatId,
                                                                 chat ? chat->type : QString()));
                            }});

    m_scrollDown = new ScrollToBottomButton([this] {
        if (m_screen)
            m_screen->history().scrollToBottom(true);
    });
    m_scrollDown->setParent(m_chatBody);
    m_scrollDown->hide();

    // The callback clears the error in the app state and does not touch the banner, which hides
    // when syncComposer() next finds no error. The banner is a child of the page, unlike the
    // scroll button, which lives in the chat body, so the two are placed in different coordinates.
    m_sendError = new SendErrorBanner([this] { m_state.clearSendError(); });
    m_sendError->setParent(this);
    m_sendError->hide();

    m_requestCard = new ChatRequestCard(
        m_state,
        {.chatId = [this] { return m_selection.chatId; },
         .leave =
             [this] {
                 if (m_onClose)
                     m_onClose();
             },
         .snack = [this](const QString &text) { showSnack({.text = text}); }},
        this);
}

// Passes the measured height to the screen state and returns that state's answer about whether
// anything moved. The body context is applied in either case; without a screen state nothing
// happens and the answer is false.
bool ChatDetailScreen::applyComposerHeight(double height)
{
    if (!m_screen)
        return false;
    const bool moved = m_screen->reportComposerHeight(height);
    applyBodyContext();
    return moved;
}

// Recomputes from the current state instead of applying a difference, so a caller such as join()
// changes one flag and calls it again. It returns early until both the screen state and the
// composer exist.
void ChatDetailScreen::syncComposer()
{
    if (!m_screen || !m_composer)
        return;
    ChatDetailScreenState &screen = *m_screen;
    const ChatPtr chat = screen.currentChat();
    // The notes are recognised by id, so the scroll button and the error banner below can show
    // there even when currentChat() gives null.
    const bool notes = m_selection.chatId == QLatin1String("local_notes");
    const bool selection = screen.messageSelection().active();
    // Runs before offersComposer() and shownHeight() are asked below, so that their answers belong
    // to this pass and not to the previous one.
    m_composer->sync();
    m_dropZone->setEnabledForDrops(m_composer->offersComposer() && !selection);
    m_dropZone->setHint(title());
    // A group or channel not joined has its join bar over the page instead.
    const bool needsJoin = chat && (chat->type == u"group" || chat->type == u"channel") &&
                           !m_state.chats().isChatMember(chat.get());
    m_joinBar->setVisible(needsJoin && !selection);
    // The state is set even while a selection hides the bar, so the bar is up to date when the
    // selection ends.
    if (needsJoin)
        m_joinBar->setState(m_joinBusy, m_state.chatActions().hasPendingJoinRequest(chat->id), historyRestricted());
    syncAiThinking();
    m_composer->applyActionToolbar();
    syncBotPanel(m_composer->offersComposer() && !selection);
    m_composer->lift(m_panelHeight);
    // The height is reported after the toolbar, the bot panel and the lift have been applied, so
    // the list's reserve follows the layout this pass ends with.
    applyComposerHeight(m_composer->shownHeight());

    m_scrollDown->setCount(screen.history().newMessagesBelow());
    m_scrollDown->setVisible(!screen.history().isAtBottom() && (chat || notes));
    m_requestCard->sync(chat.get(), messageRequestStateOf(chat.get(), m_state.currentUserId()));
    const std::optional<QString> error = m_state.sendError();
    // With no error the old text stays in the banner, and only its visibility changes below.
    if (error)
        m_sendError->setText(*error);
    // Over the chat only: the page that stands in for a chat it could not
    // open says the error itself, and so does a history kept for members
    // (the refused load's words would only repeat it).
    m_sendError->setVisible(error.has_value() && (chat || notes) && m_pages->currentIndex() == 0 &&
                            !historyRestricted());
    // Placement comes last because the steps above change which cards are visible and how high the
    // composer stands.
    placeFloatingCards();
}

} // namespace velmina
