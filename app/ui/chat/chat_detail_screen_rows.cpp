// The page's side of its message list: the painted list with the bubbles'
// renderer and what feeds it (link cards, pictures, sticker packs, video
// posters, round videos, video stickers, the player), the bubbles'
// actions, and the rows' presses, taps, holds, double taps and swipe. The
// rows themselves are ui/chat/chat_page_rows, the gestures' rules
// ui/chat/message_row_actions.

#include "ui/chat/chat_detail_screen.h"

#include "api/velmina_api.h"
#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "models/message.h"
#include "platform/video_player.h"
#include "services/link_page_preview.h"
#include "services/media_services.h"
#include "services/voice_playback.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/media/media_state.h"
#include "state/message_actions/message_actions.h"
#include "state/stickers/sticker_workshop_api.h"
#include "state/stickers/stickers_state.h"
#include "storage/local_chat_options.h"
#include "theme/quick_reaction_settings.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_message_actions.h"
#include "ui/chat/message_row_actions.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/message_row_facts.h"
#include "ui/chat/message_row_gestures.h"
#include "ui/chat/swipe_to_reply.h"
#include "ui/composer/viewer_forwarding.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/emoji_motion_settings.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QUrl>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

namespace velmina {

namespace {

// A shared sticker pack of the workshop: its "pack" map, none when it
// cannot be read.
QCoro::Task<std::optional<Json>> loadSharedStickerPack(AppState &state, QString code)
{
    StickerWorkshopApi workshop(state);
    const WorkshopPackAnswer answer = co_await workshop.sharedPack(std::move(code));
    co_return answer.pack ? std::optional<Json>(answer.pack->data()) : std::nullopt;
}

} // namespace

void ChatDetailScreen::buildMessageList()
{
    m_list = new MessageListView;
    m_renderer = std::make_unique<BubbleRowRenderer>();
    m_chrome = std::make_unique<MessageRowChrome>(*m_renderer, m_state.clock());
    m_chrome->setRepaint([list = m_list] { list->viewport()->update(); });
    m_chrome->setViewport([list = m_list] { return QRectF(list->viewport()->rect()); });
    m_chrome->setRowRect([list = QPointer<MessageListView>(m_list)](const QString &key) -> std::optional<QRectF> {
        if (!list)
            return std::nullopt;
        const std::optional<int> index = list->rowIndexOf(key);
        return index ? std::optional(list->rowRect(*index)) : std::nullopt;
    });
    m_chrome->setRemeasure([list = QPointer<MessageListView>(m_list)](const QString &key) {
        if (!list)
            return;
        if (const std::optional<int> index = list->rowIndexOf(key))
            list->remeasureRow(*index);
    });
    m_list->setRenderer(m_chrome.get());
    m_rows = std::make_unique<ChatPageRows>(*m_list, *m_renderer);
    // How arrivals enter follows the device's and the battery's state.
    const auto followPerformance = [this] {
        const PerformanceSettings *performance = m_state.performanceSettings();
        using Motion = MessageRowChrome::EntranceMotion;
        Motion motion = Motion::grow;
        if (performance && performance->runtimePressure() == RuntimePerformancePressure::critical)
            motion = Motion::none;
        else if (performance && (performance->isConstrained() ||
                                 performance->effectiveMode() == VelminaPerformanceMode::maximumOptimization))
            motion = Motion::slide;
        m_chrome->setEntranceMotion(motion);
        // The assistant's running blocks pulse only while effects may run.
        m_renderer->setMotionEffects(assistantMotionAllowed());
        m_list->viewport()->update();
    };
    followPerformance();
    if (PerformanceSettings *performance = m_state.performanceSettings())
        connect(performance, &PerformanceSettings::changed, this, followPerformance);
    m_linkPreviews = std::make_unique<LinkPagePreviewService>(m_state.clock());
    m_linkCards = new LinkCardStore([previews = m_linkPreviews.get()](QUrl page) { return previews->load(page); }, this);
    connect(m_linkCards, &LinkCardStore::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    m_renderer->setLinkCards(m_linkCards);
    // Photos from the state's one media cache; failed ones are tried again
    // on the state's clock.
    auto *pictures = NetworkPictureSource::forAccount(m_state, this);
    connect(pictures, &PictureSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    m_renderer->setPictureSource(pictures);
    m_pictures = pictures;
    m_renderer->setClock(&m_state.clock());
    m_renderer->setKeyboardBusy([&state = m_state](const QString &messageId) {
        return state.messageActions().isBotCallbackPending(messageId);
    });
    m_renderer->setRepaint([list = QPointer<MessageListView>(m_list)] {
        if (list)
            list->viewport()->update();
    });
    m_renderer->setAreaRepaint([list = QPointer<MessageListView>(m_list)](const QRegion &area) {
        if (list)
            list->viewport()->update(area);
    });
    // A replaced upload entry lays out again only the row that shows it.
    // A tick changes upload entries, which no mark of the rows follows: the
    // rows of the uploads (and of those that just ended) are derived again.
    connect(&m_state.media(), &MediaSendState::uploadTicks, this, [this] {
        const QStringList uploads = m_state.media().uploadIds();
        m_rows->rederive(uploads + m_uploadRows);
        m_uploadRows = uploads;
        scheduleBuild();
    });
    // Shared sticker packs, read from the workshop for the signed-in user.
    // A card's height follows what is known of its pack, so a change lays
    // the rows out again.
    const QUrl apiBase(m_state.api().baseUrl());
    m_stickerPacks = new StickerPackCardStore(
        [state = &m_state](QString code) { return loadSharedStickerPack(*state, std::move(code)); },
        apiBase.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(), this);
    connect(m_stickerPacks, &StickerPackCardStore::changed, this, [this] { scheduleBuild(); });
    // An install or a removal elsewhere moves the library's revision: the
    // cards read their packs again, so "installed" follows.
    connect(&m_state, &AppState::changed, m_stickerPacks,
            [this, seen = m_state.stickers().stickerLibraryRevision()]() mutable {
                const qint64 revision = m_state.stickers().stickerLibraryRevision();
                if (revision != seen) {
                    seen = revision;
                    m_stickerPacks->reloadLoaded();
                }
            });
    m_renderer->setStickerPacks(m_stickerPacks);
    m_bubbleActions = std::make_unique<AppStateBubbleActions>(m_state, this);
    // The photo button opens the message's actions at its own centre.
    m_bubbleActions->setMessageActionsHandler(
        [this](const QString &messageId, QPoint at) { Q_EMIT messageActionsRequested(messageId, at); });
    // A channel named in a message opens over this chat, to read or join.
    m_bubbleActions->setChatHandler(
        [this](const QString &chatId, const QString &title) { openForwardedChat(chatId, title); });
    m_bubbleActions->setStickerPackHandler([this](const QString &code) {
        if (m_messageActions)
            m_messageActions->openSharedStickerPack(code);
    });
    m_bubbleActions->setPictureSource(pictures);
    // A reply quote shows the replied message; a report from a forwarded
    // text asks for its reason as the message menu does.
    m_bubbleActions->setJumpHandler([this](const QString &messageId) { jumpToRepliedMessage(messageId); });
    m_bubbleActions->setReportHandler([this](const QString &messageId) { reportFromForwardedText(messageId); });
    m_bubbleActions->setProfileHandler([this](const QString &userId) { openForwardedProfile(userId); });
    m_bubbleActions->setCommentsHandler([this](const QString &messageId) { openComments(messageId); });
    m_bubbleActions->setViewersHandler([this](const QString &messageId) { openViewers(messageId); });
    m_bubbleActions->setPollVotersHandler([this](const QString &, const Json &poll) { openPollVoters(poll); });
    m_bubbleActions->setViewerForwardHandler([state = &m_state](QPointer<QWidget> viewer, Json message) {
        return forwardFromViewer(std::move(viewer), *state, std::move(message));
    });
    // Video tiles' posters from the shared thumbnail cache, asked while painted.
    m_videoPosters = new VideoPosterSource(
        m_state.clock(),
        [state = &m_state](MediaThumbnailRequest request, std::function<bool()> wanted) {
            return state->mediaServices().thumbnails().load(std::move(request), std::move(wanted));
        },
        {.context = [state = &m_state] { return state->mediaUrlContext(); },
         .isOwnFile = [state = &m_state](const QString &path) { return state->paths().isInsideMediaFolders(path); },
         .onScreen =
             [this](const QString &source) {
                 const QRect view = m_list->viewport()->rect();
                 for (int i = 0; i < static_cast<int>(m_list->rows().size()); ++i) {
                     const BubbleRow *row = m_renderer->rowAt(i);
                     if (row && row->inputs.message && messageMediaSource(*row->inputs.message) == source
                         && m_list->rowRect(i).intersects(QRectF(view)))
                         return m_list->isVisible();
                 }
                 return false;
             }},
        this);
    m_renderer->setVideoPosters(m_videoPosters,
                                [state = &m_state] { return state->sessionToken().value_or(QString()); });
    // A poster that brings the video's proportions lays its tile out again.
    connect(m_videoPosters, &VideoPosterSource::changed, this, [list = QPointer<MessageListView>(m_list), this] {
        if (!list)
            return;
        for (const int index : m_renderer->rowsWithNewPosters(list->rows()))
            list->remeasureRow(index);
        list->viewport()->update();
    });
    // The round video messages' players: made as their rows are painted,
    // told by the list how much of each row is on screen.
    {
        MediaServices &media = m_state.mediaServices();
        P2pVideoSources sources{
            .clock = m_state.clock(),
            .tempDir = m_state.paths().tempDir(),
            .makePlayer = [this] { return m_makeVideoPlayer ? m_makeVideoPlayer() : makeVideoPlayer(); },
            .cacheFile = [state = &m_state](QString url, bool download) {
                return state->downloads().service().videoNoteCacheFile(std::move(url), download);
            },
            .isOwnFile = [state = &m_state](const QString &path) { return state->paths().isInsideMediaFolders(path); }};
        // A hidden chip lets its decoder go sooner under the battery saver
        // or the strongest optimisation.
        const auto saving = [state = &m_state] {
            const PerformanceSettings *performance = state->performanceSettings();
            return performance && (performance->batterySaverActive() ||
                                   performance->effectiveMode() == VelminaPerformanceMode::maximumOptimization);
        };
        m_roundVideos = new RoundVideoPlayers(
            LiveVideoServices{media.workQueue(), media.leases(), media.decoderBudget(), std::move(sources), saving},
            this);
        m_renderer->setRoundVideos(m_roundVideos);
        connect(m_roundVideos, &RoundVideoPlayers::changed, this, [list = QPointer<MessageListView>(m_list)] {
            if (list)
                list->viewport()->update();
        });
    }
    m_interactions = new BubbleInteractions(*m_list, *m_renderer, *m_bubbleActions, this);
    m_interactions->setClock(&m_state.clock(), true);
    connect(m_interactions, &BubbleInteractions::textSelectionDone, this, [this] {
        if (!m_screen)
            return;
        m_screen->setTextSelectMessageId(std::nullopt);
        scheduleBuild();
    });
    connect(m_interactions, &BubbleInteractions::replyWithFragment, this, &ChatDetailScreen::replyWithFragment);
    connect(m_list, &MessageListView::rowPressed, this,
            [this](const QString &key, const QString &, Qt::MouseButton button, QPoint globalPos) {
                rowPressed(key, button, globalPos);
            });
    m_gestures = new MessageRowGestures(*m_list, m_state.clock(), this);
    // The selection mark's tooltip, ahead of the bubbles' own.
    m_list->viewport()->installEventFilter(this);
    connect(m_gestures, &MessageRowGestures::tapped, this, &ChatDetailScreen::rowTapped);
    // A desktop has no haptic engine: the icon's pop is what the user feels.
    m_swipe = std::make_unique<SwipeToReply>(
        m_state.clock(), SwipeToReply::Hooks{.armed = {}, .repaint = [list = QPointer<MessageListView>(m_list)] {
                                                 if (list)
                                                     list->viewport()->update();
                                             }});
    m_chrome->setSwipe(m_swipe.get());
    m_gestures->setSwipe(m_swipe.get(), [this](const QString &key) { return swipeable(key); });
    connect(m_gestures, &MessageRowGestures::swipeReplied, this, [this](const QString &key) {
        const std::optional<int> index = m_list->rowIndexOf(key);
        const BubbleRow *row = index ? m_renderer->rowAt(*index) : nullptr;
        if (m_screen && row && row->inputs.message && swipeable(key))
            m_screen->startReply(row->inputs.message->toJson());
    });
    connect(m_gestures, &MessageRowGestures::longPressed, this, &ChatDetailScreen::rowLongPressed);
    connect(m_gestures, &MessageRowGestures::doubleTapped, this,
            [this](const QString &key, const QString &, QPoint globalPos) { rowDoubleTapped(key, globalPos); });
    // A new theme redraws every bubble in its colours.
    whenThemed(m_list, [this](QWidget *) { scheduleBuild(); });
}

std::optional<ChatDetailScreen::RowTarget> ChatDetailScreen::rowTarget(const QString &key) const
{
    const std::optional<int> index = m_list->rowIndexOf(key);
    const BubbleRow *row = index ? m_renderer->rowAt(*index) : nullptr;
    if (!row || !row->inputs.message)
        return std::nullopt;
    const MessagePtr &message = row->inputs.message;
    return RowTarget{message, messageItemIds(*message, row->inputs.album), isSystemOrCallLogMessage(*message)};
}

MessageGestureContext ChatDetailScreen::gestureContext(const RowTarget &target) const
{
    const ChatPtr chat = m_screen->currentChat();
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    const bool selectionMode = m_screen->messageSelection().active();
    const bool inlineSelection =
        m_options ? m_options->readFlag(scope, ChatOption::inlineSelection) : chatOptionDefault(ChatOption::inlineSelection);
    return {.chatId = m_selection.chatId,
            .chatType = chat ? chat->type : QString(),
            .selectionMode = selectionMode,
            .textSelectable = inlineSelection && !selectionMode &&
                              m_screen->textSelectMessageId() == target.message->id,
            .blockedPrivateChat = chat && m_state.chats().isPrivateChatBlocked(chat.get()),
            .systemRow = target.systemRow,
            .isMember = chat && m_state.chats().isChatMember(chat.get()),
            .canWrite = chat && m_state.chats().canSendToChat(chat.get()),
            .quickReactionSet = QuickReactionSettings::nearest(this) && QuickReactionSettings::nearest(this)->reaction(),
            .doubleTapAction = m_options ? m_options->doubleTapAction(scope) : ChatDoubleTapAction::reaction};
}

void ChatDetailScreen::replyWithFragment(const QString &messageId, const QString &fragment)
{
    if (!m_screen)
        return;
    if (const BubbleRow *row = m_renderer->rowOfMessage(messageId); row && row->inputs.message)
        m_screen->replyWithFragment(row->inputs.message->toJson(), fragment);
}

void ChatDetailScreen::rowPressed(const QString &key, Qt::MouseButton button, QPoint globalPos)
{
    // The secondary button opens the actions where it was pressed, also in
    // a blocked chat; never on system rows. The primary one waits for its
    // release (a tap) or its hold (a long press).
    if (button != Qt::RightButton || !m_screen)
        return;
    const std::optional<RowTarget> target = rowTarget(key);
    if (target && !target->systemRow && !target->message->id.isEmpty())
        Q_EMIT messageActionsRequested(target->message->id, globalPos);
}

bool ChatDetailScreen::swipeable(const QString &key) const
{
    // A message the user could answer from the composer shown now.
    if (!m_screen || m_screen->messageSelection().active() || !m_composer || !m_composer->composerShown())
        return false;
    const std::optional<int> index = m_list->rowIndexOf(key);
    const BubbleRow *row = index ? m_renderer->rowAt(*index) : nullptr;
    if (!row || !row->inputs.message || row->isDate || row->isUnreadDivider)
        return false;
    const Message &message = *row->inputs.message;
    return !message.id.isEmpty() && !message.id.startsWith(QStringLiteral("temp_")) &&
           !isSystemOrCallLogMessage(message);
}

void ChatDetailScreen::rowTapped(const QString &key, const QString &part, QPoint globalPos, bool withMouse)
{
    if (part == QLatin1String(BubbleRowRenderer::kDateChipTarget)) {
        openDaysSheet();
        return;
    }
    const std::optional<RowTarget> target = rowTarget(key);
    if (!target || !m_screen)
        return;
    const MessageGestureContext context = gestureContext(*target);
    // The mark chooses even where taps on the bubble do nothing.
    if (part == MessageRowChrome::kMarkTarget) {
        if (context.selectionMode && !context.systemRow)
            m_screen->toggleSelectedItem(target->itemIds);
        return;
    }
    switch (rowTapOutcome(context, withMouse)) {
    case RowTapOutcome::toggleSelection:
        m_screen->toggleSelectedItem(target->itemIds);
        break;
    case RowTapOutcome::showActions:
        Q_EMIT messageActionsRequested(target->message->id, globalPos);
        break;
    case RowTapOutcome::nothing:
        break;
    }
}

void ChatDetailScreen::rowLongPressed(const QString &key, const QString &part, QPoint globalPos)
{
    const std::optional<RowTarget> target = rowTarget(key);
    if (!target || !m_screen)
        return;
    const MessageGestureContext context = gestureContext(*target);
    // A held link offers its own actions, and a held reaction (or the stack
    // of who reacted) lists who reacted: the row's actions opening as well
    // would cover that list, and Escape would close only them.
    if (!context.selectionMode) {
        const BubbleTarget::Kind held = BubbleTarget::parse(part).kind;
        if (held == BubbleTarget::Kind::token || held == BubbleTarget::Kind::reaction ||
            held == BubbleTarget::Kind::reactionUsers)
            return;
    }
    switch (rowLongPressOutcome(context)) {
    case RowLongPressOutcome::toggleSelection:
        m_screen->toggleSelectedItem(target->itemIds);
        break;
    case RowLongPressOutcome::startSelection:
        m_screen->startSelectionWith(target->itemIds);
        break;
    case RowLongPressOutcome::showActions:
        Q_EMIT messageActionsRequested(target->message->id, globalPos);
        break;
    case RowLongPressOutcome::nothing:
        break;
    }
}

void ChatDetailScreen::rowDoubleTapped(const QString &key, QPoint globalPos)
{
    const std::optional<RowTarget> target = rowTarget(key);
    if (!target || !m_screen)
        return;
    if (const std::optional<ChatDoubleTapAction> action = doubleTapActionFor(*target->message, gestureContext(*target)))
        Q_EMIT doubleTapActionRequested(target->message->id, *action, globalPos);
}

bool ChatDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto hit = m_list->hitAt(help->pos());
        if (hit && hit->target == MessageRowChrome::kMarkTarget) {
            const std::optional<int> index = m_list->rowIndexOf(hit->key);
            const BubbleRow *row = index ? m_renderer->rowAt(*index) : nullptr;
            QToolTip::showText(help->globalPos(),
                               row && row->selected ? l10n::tr(QStringLiteral("Снять выбор"))
                                                    : l10n::tr(QStringLiteral("Выбрать сообщение")),
                               m_list->viewport());
            return true;
        }
    }
    QWidget *area = m_composer ? m_composer->area() : nullptr;
    if (area && watched == area && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        keepMiniBannerOffComposer();
    if (area && watched == area && event->type() == QEvent::Resize) {
        applyComposerHeight(area->height());
        keepMiniBannerOffComposer();
        placeFloatingCards();
    }
    return NavigatorPage::eventFilter(watched, event);
}

void ChatDetailScreen::setVideoPlayerFactory(std::function<std::unique_ptr<VideoPlayer>()> make)
{
    m_makeVideoPlayer = make;
    m_bubbleActions->setVideoPlayerFactory(std::move(make));
}

void ChatDetailScreen::setBubblePlayback(VoicePlayback *playback)
{
    if (m_playbackConnection)
        disconnect(m_playbackConnection);
    m_renderer->setVoicePlayback(playback);
    m_bubbleActions->setVoicePlayback(playback);
    if (!playback)
        return;
    // A change of one item repaints the rows that show it, nothing else.
    m_playbackConnection = connect(playback, &VoicePlayback::itemChanged, this, [this](const QString &id) {
        for (const int index : m_renderer->rowsOfVoiceItem(id))
            m_list->viewport()->update(m_list->rowRect(index).toAlignedRect());
    });
    connect(playback, &VoicePlayback::speedChanged, m_list->viewport(), qOverload<>(&QWidget::update));
}

void ChatDetailScreen::followEmojiMotion()
{
    m_renderer->setAnimatedEmoji(animatedEmojiServicesOf(this));
    // The account's switch changes every big emoji at once.
    if (EmojiMotionSettings *scope = EmojiMotionSettings::nearest(this); scope && scope != m_emojiScope) {
        m_emojiScope = scope;
        connect(scope, &EmojiMotionSettings::changed, this, [this] {
            followEmojiMotion();
            m_list->viewport()->update();
        });
    }
    m_renderer->setEmojiMotion(
        shouldAnimateEmoji(m_list, true, {m_options, [&state = m_state] { return state.currentUserId(); }}));
}

void ChatDetailScreen::makeVideoStickers()
{
    delete m_videoStickers;
    m_videoStickers = new VideoStickerSurfaces(
        videoStickerServicesOf(m_state, m_lifecycle,
                               [this] { return m_makeVideoPlayer ? m_makeVideoPlayer() : makeVideoPlayer(); }),
        this);
    m_renderer->setVideoStickers(m_videoStickers);
    connect(m_videoStickers, &VideoStickerSurfaces::changed, this, [list = QPointer<MessageListView>(m_list)] {
        if (list)
            list->viewport()->update();
    });
    // Nothing starts while the list is dragged; what left the view stops
    // once it rests.
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderPressed, m_videoStickers,
            [surfaces = m_videoStickers] { surfaces->setScrolling(true); });
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderReleased, m_videoStickers,
            [surfaces = m_videoStickers] { surfaces->setScrolling(false); });
}

} // namespace velmina
