#include "ui/chat/jump_progress_card.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/chat/chat_detail_screen.h"

#include "ui/bubbles/message_bubble_style.h"
#include "ui/bubbles/chat_bubble_style.h"
#include "ui/notebook/notebook_screen.h"
#include "state/message_actions/message_actions.h"
#include "state/notebook/notebook_state.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/chat_page_header.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/chat/chat_page_message_actions.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_round_video_view.h"
#include "ui/chat/chat_page_scheduled.h"
#include "ui/chat/chat_page_search.h"
#include "ui/chat/chat_request_card.h"
#include "ui/chat/scroll_to_bottom_button.h"
#include "ui/chat/send_error_banner.h"

#include "ui/layout/live_session_mini_banner_placement.h"

#include "ui/composer/camera_capture_screen.h"
#include "ui/chat_look/chat_look_scope.h"
#include "ui/chat/chat_date_scrubber.h"
#include "storage/indexed_message_store.h"
#include "ui/chat/group_message_viewers_sheet.h"
#include "ui/chat/poll_voters_dialog.h"
#include "ui/chat/reaction_users_sheet.h"
#include "ui/composer/viewer_forwarding.h"
#include "ui/widgets/file_drop_zone.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/chat/assistant_chat_header.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/chat/assistant_typewriter.h"
#include "ui/chat/thread/thread_screen.h"

#include "ui/chat_info/chat_info_screen.h"

#include "platform/windows_privacy.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/chat/voice_preview_sheet.h"
#include "ui/composer/video_circle_recording_preview.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/glass_surface.h"

#include "state/playback/voice_transcripts.h"
#include "state/playback/bubble_playback.h"
#include "state/playback/voice_playback_controller.h"

#include "services/media_services.h"
#include "services/voice_playback.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/bubbles/round_video_bubble.h"
#include "platform/video_player.h"
#include "services/media_services.h"

#include "ui/chat/location_picker_screen.h"
#include "ui/composer/create_checklist_modal.h"
#include "ui/composer/create_poll_modal.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "api/velmina_api.h"
#include "state/app_state.h"
#include "state/stickers/sticker_workshop_api.h"
#include "state/stickers/stickers_state.h"
#include "state/wait_guard.h"
#include "state/chats/chats_state.h"
#include "state/chat_actions/chat_actions.h"
#include "services/media_services.h"
#include "state/media/media_state.h"
#include "state/messages/messages_state.h"
#include "state/previews/message_previews.h"
#include "state/sending/sending_state.h"
#include "theme/attached.h"
#include "theme/quick_reaction_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/winter/winter_bubble_cap.h"
#include "ui/winter/winter_theme_scope.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/bubble_interactions.h"
#include "services/call_services.h"
#include "services/link_page_preview.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/bot_capabilities_card.h"
#include "ui/bubbles/empty_chat_greeting.h"
#include "ui/widgets/layout_utils.h"
#include "ui/chat/chat_empty_state.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/chat/chat_skeleton.h"
#include "ui/composer/composer_status_rows.h"
#include "ui/chats/chat_list_rules.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/layout/adaptive_layout.h"
#include "state/chat_states/chat_states.h"
#include "ui/glass/glass_surface.h"
#include "ui/chat/long_text_card.h"
#include "ui/chat/message_action_menu.h"
#include "ui/chat/removed_chat_route_boundary.h"
#include "ui/chat/security_check_sheet.h"
#include "ui/chat/message_row_actions.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/message_row_facts.h"
#include "ui/chat/message_reporting.h"
#include "ui/chat/message_rows.h"
#include "ui/chat/message_row_gestures.h"
#include "ui/chat/swipe_to_reply.h"
#include "ui/chat/message_selection_header.h"
#include "ui/chat/message_deletion.h"
#include "ui/chat/message_forwarding.h"
#include "ui/chat/security_check_sheet_state.h"
#include "config/performance_settings.h"
#include "platform/app_lifecycle.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/emoji_motion_settings.h"
#include "ui/layout/overlay_host.h"
#include "ui/gate/administrative_ban_notice.h"
#include "models/message_markup.h"
#include "state/settings/appearance_settings.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "services/desktop_commands.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/download_bar.h"
#include "state/downloads/downloads_state.h"
#include "ui/bubbles/bubble_links.h"
#include "ui/composer/composer_area_box.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/readonly_composer_bar.h"
#include "ui/composer/smart_message_input.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/memory_trim.h"
#include "utils/worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include "config/media_urls.h"
#include "ui/widgets/network_picture_source.h"

#include <QtCore/QTimer>
#include <QtCore/QLocale>
#include <cmath>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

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

ChatDetailScreen::ChatDetailScreen(const ChatPageFactory &pages, ChatPageOpening opening, QWidget *parent)
    : ChatDetailScreen(pages.wiring(), &pages, std::move(opening), parent)
{
}

ChatDetailScreen::ChatDetailScreen(AppState &state, const ChatSelection &selection, bool showsBack,
                                   std::function<void()> onClose, QWidget *parent, LocalChatOptions *options,
                                   DesktopCommands *commands, std::vector<MessagePtr> forwardMessages,
                                   QString forwardComment, bool notesAsChat)
    : ChatDetailScreen({.state = state, .options = options, .commands = commands}, nullptr,
                       {.selection = selection,
                        .showsBack = showsBack,
                        .onClose = std::move(onClose),
                        .forwardMessages = std::move(forwardMessages),
                        .forwardComment = std::move(forwardComment),
                        .notesAsChat = notesAsChat},
                       parent)
{
}

ChatDetailScreen::ChatDetailScreen(const ChatPageFactory::Wiring &wiring, const ChatPageFactory *pages,
                                   ChatPageOpening opening, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(wiring.state)
    , m_selection(opening.selection)
    , m_onClose(std::move(opening.onClose))
    , m_notesAsChat(opening.notesAsChat)
    , m_forwardsWaiting(!opening.forwardMessages.empty())
    , m_scrollMemory(wiring.state.clock())
    , m_stickerPickerFactory(wiring.stickerPanel)
    , m_options(wiring.options)
    , m_voicePlayback(wiring.playback)
    , m_cameraDevices(wiring.recording)
    , m_cameraShell(wiring.shell)
    , m_lifecycle(wiring.lifecycle)
    , m_transcriptionMessenger(wiring.messenger)
    , m_transcripts(wiring.transcripts)
    , m_protection(wiring.protection)
    , m_pageFactory(const_cast<ChatPageFactory *>(pages))
    , m_commands(wiring.commands)
{
    setObjectName(QStringLiteral("ChatDetailScreen"));
    const ChatSelection &selection = m_selection;
    const bool showsBack = opening.showsBack;
    // The system's consent for the microphone and the camera is asked of
    // the host, with this page's dialog.
    if (m_cameraShell)
        m_privacy = std::make_unique<WindowsPrivacy>(*m_cameraShell, [this](const QString &title, const QString &body) {
            return confirmWithVelminaDialog(this, {.title = title,
                                                   .message = body,
                                                   .cancel = QStringLiteral("Закрыть"),
                                                   .proceed = QStringLiteral("Открыть параметры")});
        });
    m_scheduled = new ChatPageScheduled(
        m_state, this,
        {.chatId = [this] { return m_selection.chatId; },
         .mounted = [this] { return m_screen && m_screen->isMounted(); },
         .snack = [this](const QString &text) { showSnack({.text = text}); }});
    m_search = new ChatPageSearch(
        m_state, this,
        {.chatId = [this] { return m_selection.chatId; },
         .mounted = [this] { return m_screen && m_screen->isMounted(); },
         .bringIntoView = [this](QString messageId) { return m_screen->history().bringMessageIntoView(std::move(messageId)); }});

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
                 m_screen->setReplyTo(std::nullopt);
                 m_screen->messageSelection().set(false, {});
                 scheduleBuild();
             },
         .snack = [this](const QString &text) { showSnack({.text = text, .replaceCurrent = true}); }});

    // The message area: the list (kept readable on a wide pane), the
    // skeleton of a first load, or a status in its place.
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
    m_skeleton = new ChatSkeleton;
    m_area = new QStackedWidget;
    m_area->setObjectName(QStringLiteral("chat-messages-layer"));
    m_area->addWidget(new ChatPaneContentFrame(m_list));
    m_area->addWidget(m_skeleton);

    // The chat body: the list fills it; the composer area floats over its
    // bottom (made once the screen state exists).
    m_chatBody = new QWidget;
    m_chatBody->setObjectName(QStringLiteral("chat-page"));
    auto *chatColumn = new QVBoxLayout(m_chatBody);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);
    // The messages are cut off under the header, so nothing of them shows
    // through its glass.
    m_bodyClip = new ChatBodyClip(m_area);
    chatColumn->addWidget(m_bodyClip, 1);
    // The chat's wallpaper lies under the messages and the composer.
    m_look = new ChatLookScope(this, m_chatBody, m_state, m_selection.chatId);
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("chat-body"));
    m_body->addWidget(m_chatBody);

    // The header stays over the chat, its loading and its not-found pages;
    // a removed or banned chat shows nothing of it.
    auto *framed = new QWidget;
    m_framed = framed;
    auto *column = new QVBoxLayout(framed);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_body, 1);
    m_chatHeader->mount(framed);
    // While messages are chosen their header stands in the chat header's place.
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
    m_selectionHeader->hide();
    m_joinBar = new ChatJoinBar(framed);
    m_joinBar->hide();
    connect(m_joinBar, &QAbstractButton::clicked, this, [this] { spawnDetached(join()); });
    m_removedText = plainLabel(l10n::tr(QStringLiteral("Чат удалён")));
    m_removedText->setObjectName(QStringLiteral("chat-removed"));
    m_removedText->setAlignment(Qt::AlignCenter);
    m_banned = new QWidget;
    m_banned->setObjectName(QStringLiteral("chat-banned"));
    m_pages = new QStackedLayout(this);
    // Files dragged from the desktop are sent while the composer is there.
    m_dropZone = new FileDropZone(selection.title.value_or(QString()), [this](QStringList paths) {
        if (m_screen)
            spawnDetached(m_screen->sendDroppedFiles(std::move(paths)));
    }, framed);
    m_pages->addWidget(m_dropZone);
    m_pages->addWidget(m_removedText);
    m_pages->addWidget(m_banned);
    m_removed = new RemovedChatRouteBoundary(this, m_onClose);

    // The system's consent for the microphone and the camera, asked while
    // the page shows.
    const auto ensureAccess = [this](QList<WindowsDevice> devices) -> QCoro::Task<bool> {
        if (!m_privacy)
            co_return true;
        QPointer<ChatDetailScreen> self(this);
        auto asking = m_privacy->ensureAccess([self] { return self && self->isVisible(); }, std::move(devices));
        co_return co_await std::move(asking);
    };
    m_screen = std::make_unique<ChatDetailScreenState>(
        ChatDetailScreenParams{.chatId = selection.chatId,
                               .title = selection.title.value_or(QString()),
                               .notesAsChat = opening.notesAsChat,
                               .initialMessageId = selection.messageId,
                               .forwardMessages = std::move(opening.forwardMessages),
                               .forwardComment = std::move(opening.forwardComment)},
        ChatDetailScreenDeps{
            .state = m_state,
            .history = {.viewport = *m_list, .scrollMemory = m_scrollMemory},
            .options = m_options,
            .recording = {.devices = m_cameraDevices,
                          .ensureAccess = ensureAccess,
                          .confirmVoicePreview = [this](VoicePreviewRequest request) {
                              VoicePreviewAudio audio;
                              if (m_voicePlayback) {
                                  const QPointer<VoicePlaybackController> shared = m_voicePlayback;
                                  audio.makePlayer = [shared] { return shared ? shared->makeLocalPlayer() : nullptr; };
                                  audio.beforePlay = [shared]() -> QCoro::Task<> {
                                      if (shared)
                                          shared->stopAndClear();
                                      co_return;
                                  };
                              }
                              return showVoicePreviewSheet(this, std::move(request), std::move(audio));
                          }},
            .attachments = {.filePicker = &m_filePicker,
                            .mediaPreview = &m_mediaPreview,
                            .choosePhotoMode = [this] { return showPhotoModeSheet(this); },
                            .showBlockingProgress = [this] { return showBlockingProgress(this); },
                            .openPollSheet =
                                [this](bool pasteFromList) {
                                    return showCreatePollModal(this, pasteFromList, [&state = m_state] {
                                        return state.clock().nowMillis();
                                    });
                                },
                            .openChecklistSheet = [this] { return showCreateChecklistModal(this); },
                            .openLocationPicker = [this] { return openLocationPage(); },
                            .openCameraPage = [this] { return openCameraPage(); },
                            .recordVideoReaction = [this] { return recordVideoReaction(); },
                            .ensureAccess = ensureAccess,
                            .openSecurityCheck = [this] { return openSecurityCheck(); }}});
    // Ctrl+O while this chat is the one on screen.
    if (m_commands)
        m_attachCommandRemover = m_commands->listen(DesktopCommand::attachFile, [this] {
            if (!isVisible() || !m_screen || !m_composer || !m_composer->composerShown())
                return false;
            spawnDetached(m_screen->pickAndSendFile());
            return true;
        });
    connect(m_screen.get(), &ChatDetailScreenState::changed, this, &ChatDetailScreen::scheduleBuild);
    connect(&m_screen->recording(), &ChatPageRecording::ticked, this, [this] { syncComposer(); });
    m_jumpCard = new JumpProgressCard(this);
    connect(m_screen.get(), &ChatDetailScreenState::snackRequested, this, &ChatDetailScreen::showSnack);
    applyWiring();
    connectMessageActions();
    buildComposerArea();
    m_dateScrubber = new ChatDateScrubber(
        {.onJumpToDate = [this](QDate day) { pickScrubberDay(day); }, .onOpenDates = [this] { openDaysSheet(); }},
        this);
    m_dateScrubber->hide();
    // The scrubber follows its option as it is switched in the settings.
    if (m_options)
        connect(m_options, &LocalChatOptions::changed, this, &ChatDetailScreen::placeDateScrubber);
    // Another chat's messages change nothing here.
    connect(&m_state, &AppState::changed, this, [this] {
        if (m_state.lastChange().covers(m_selection.chatId))
            scheduleBuild();
    });
    // The mini banner of a live broadcast or call takes space at the list's
    // top; the services notify often (viewer counts), and only that space
    // depends on them here, so they lay out the body rather than rebuild.
    connect(&m_state.channelBroadcasts(), &ChannelBroadcastService::changed, this, &ChatDetailScreen::applyBodyContext);
    connect(&m_state.groupCalls(), &GroupCallService::changed, this, &ChatDetailScreen::applyBodyContext);
    connect(m_screen.get(), &ChatDetailScreenState::composerFocusRequested, this, [this](bool focus) {
        if (focus)
            m_composer->input()->keepFocus();
        else
            m_composer->field()->clearFocus();
    });
    updateSelection(selection, showsBack);
    applyBuild();
    // The bubbles' snow caps come and go with the winter look.
    WinterThemeScope::follow(this, [this] { scheduleBuild(); });
}

ChatDetailScreen::~ChatDetailScreen()
{
    if (m_attachCommandRemover)
        m_attachCommandRemover();
    // Leaving the chat notifies the state; a page going away builds nothing.
    disconnect(&m_state, nullptr, this, nullptr);
    disconnect(&m_state.channelBroadcasts(), nullptr, this, nullptr);
    disconnect(&m_state.groupCalls(), nullptr, this, nullptr);
    if (m_bannerPlacement && isVisible())
        m_bannerPlacement->resetOffset();
    if (m_screen)
        disconnect(m_screen.get(), nullptr, this, nullptr);
    if (m_screen)
        m_screen->dispose();
    // The composer's widgets go with the page's; the view that answers them
    // goes before the state it reads.
    delete m_composer;
    m_composer = nullptr;
    // The state goes before the list it scrolls.
    m_screen.reset();
    // The cards forget their pages before the previews' service goes.
    delete m_linkCards;
    m_linkCards = nullptr;
}

void ChatDetailScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    keepMiniBannerOffComposer();
    if (m_composer)
        m_composer->setAvailableWidth(width());
    if (m_scrollDown)
        placeFloatingCards();
}

void ChatDetailScreen::placeMiniBanner(bool hasHeaderRow)
{
    if (!m_bannerPlacement)
        m_bannerPlacement = LiveSessionMiniBannerPlacement::of(this);
    if (m_bannerPlacement && isVisible())
        m_bannerPlacement->setHeaderOffset(hasHeaderRow ? 104 : LiveSessionMiniBannerPlacement::kDefaultOffset);
    keepMiniBannerOffComposer();
}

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
    for (Navigator *navigator = Navigator::of(this); navigator; navigator = Navigator::of(navigator)) {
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
    m_bannerPlacement->setBottomReserve(shown ? window()->height() - area->mapTo(window(), QPoint(0, 0)).y() : 0.0);
}

void ChatDetailScreen::hideEvent(QHideEvent *event)
{
    NavigatorPage::hideEvent(event);
    // Covered or gone: the page in front tells its own header.
    if (m_bannerPlacement)
        m_bannerPlacement->resetOffset();
    // Scrolling a long chat freed many times what it keeps (answers,
    // layouts of rows scrolled past), which the heap kept mapped: once the
    // page is left, that goes back on a worker.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { startOnWorker(*QThreadPool::globalInstance(), [] { returnFreedMemory(); }); },
            Qt::QueuedConnection);
}

void ChatDetailScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    keepMiniBannerOffComposer();
    if (m_buildWhenShown)
        applyBuild();
    else
        followEmojiMotion();
    if (m_attached && m_screen->isMounted()) {
        // Shown again (a chat opened over it has closed and released
        // itself): this chat is the open one again, so what arrives is read.
        m_state.messages().setActiveChat(m_selection.chatId);
    }
    if (!m_attached) {
        m_attached = true;
        m_screen->attach();
        // The chat opens ready to type; without a composer the list takes
        // the keys, so that no button wears the focus frame.
        if (!m_composer->takeOpeningFocus())
            (m_list->isVisibleTo(this) ? static_cast<QWidget *>(m_list) : this)->setFocus(Qt::OtherFocusReason);
    }
    placeMiniBanner(m_chatHeader->header()->hasSlotRow());
}

void ChatDetailScreen::updateSelection(const ChatSelection &selection, bool showsBack)
{
    const bool otherChat = selection.chatId != m_selection.chatId;
    m_selection = selection;
    // The open search belonged to the chat the page showed.
    if (otherChat) {
        m_search->chatChanged();
        m_screen->setParams({.chatId = selection.chatId,
                             .title = selection.title.value_or(QString()),
                             .initialMessageId = selection.messageId});
    }
    m_showsBack = showsBack;
    if (otherChat)
        m_look->setChatId(selection.chatId);
    // A cursor or an overlay of the other chat goes with it.
    if (otherChat)
        m_chatHeader->chatChanged();
    applyHeader();
}

QCoro::Task<bool> ChatDetailScreen::willPop()
{
    // Back first closes what is open inside the page.
    co_return !m_screen->consumeBackForSelection() && m_screen->mayCloseOnBack();
}

QString ChatDetailScreen::title() const
{
    return m_chatHeader->title();
}

void ChatDetailScreen::setVoicePlayback(VoicePlaybackStrip *player)
{
    m_chatHeader->header()->setVoicePlayback(player);
}

void ChatDetailScreen::applyWiring()
{
    // Voice notes and audio files play in the app-wide player, which the
    // header's strip shows and the chat's audio queues in; without one a
    // stand-in notes each request.
    setVoicePlayback(m_voicePlayback);
    m_bubblePlayback = m_voicePlayback
                           ? static_cast<VoicePlayback *>(new ControllerBubblePlayback(*m_voicePlayback, this))
                           : new StandInVoicePlayback(this);
    setBubblePlayback(m_bubblePlayback);
    if (m_voicePlayback)
        m_screen->setPlaylistHook([player = m_voicePlayback](const std::vector<Json> &items) {
            if (player)
                player->setQueueJson(items);
        });
    m_bubbleActions->setViewerProtection(m_protection);
    // The video stickers follow the window's lifecycle from their making;
    // the round videos' chips play only while it is resumed.
    makeVideoStickers();
    m_renderer->setForeground(!m_lifecycle || m_lifecycle->isResumed());
    m_roundVideos->setAppResumed(!m_lifecycle || m_lifecycle->isResumed());
    if (m_lifecycle)
        connect(m_lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            m_renderer->setForeground(now == LifecycleState::resumed);
            m_roundVideos->setAppResumed(now == LifecycleState::resumed);
        });
    // No mark of the rows follows the transcripts: the rows of the messages
    // that gained or lost one are derived again.
    if (m_transcripts) {
        m_transcriptIds = m_transcripts->byMessage().keys();
        connect(m_transcripts, &VoiceTranscripts::changed, this, [this] {
            const QStringList now = m_transcripts->byMessage().keys();
            m_rows->rederive(now + m_transcriptIds);
            m_transcriptIds = now;
            scheduleBuild();
        });
    }
}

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

QWidget *ChatDetailScreen::scrollToBottomButton() const { return m_scrollDown; }

QWidget *ChatDetailScreen::sendErrorBanner() const { return m_sendError; }

QWidget *ChatDetailScreen::messageRequestCard() const { return m_requestCard; }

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

bool ChatDetailScreen::needsJoin() const
{
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    return chat && (chat->type == u"group" || chat->type == u"channel") && !m_state.chats().isChatMember(chat.get());
}

bool ChatDetailScreen::historyRestricted() const
{
    if (!needsJoin())
        return false;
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
    if (choosing == m_selectionHeader->isHidden()) {
        m_selectionHeader->setVisible(choosing);
        placeFloatingCards();
    }
}

void ChatDetailScreen::scheduleBuild()
{
    // Notifications come in bursts (opening a chat alone sends several): the
    // page builds once for all of them, after the current event.
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_buildQueued = false;
        applyBuild();
    }, Qt::QueuedConnection);
}

void ChatDetailScreen::applyBuild()
{
    // A build may notify the state again; that one is already covered.
    if (!m_screen || !m_screen->isMounted() || m_building)
        return;
    // A covered or hidden page keeps its rows until it shows again; only
    // the removal of its chat is followed, which closes it.
    if (m_built && !isVisible()) {
        m_buildWhenShown = true;
        m_removed->update(m_state.chats().isRecentlyRemovedChat(m_selection.chatId));
        return;
    }
    m_built = true;
    m_buildWhenShown = false;
    m_building = true;
    const ChatDetailBuild build = m_screen->build(true, isVisible());
    if (build.viewModel)
        m_messageAnimations = build.viewModel->messageAnimations;
    applyHeader();
    // Without a reply keyboard there is none open to keep back from closing.
    if (build.presentation && !build.presentation->replyKeyboard)
        m_screen->panels().setBotKeyboardOpen(false);
    std::optional<Json> keyboard = build.presentation ? build.presentation->replyKeyboard : std::nullopt;
    // A keyboard the bot offers anew shows until something hides it (one
    // that came with the history after the first build included).
    const bool offered = keyboard && BotMenu::showsKeyboard(*keyboard);
    if (offered && keyboard != m_replyKeyboard && !m_screen->panels().stickerPanelOpen())
        m_screen->panels().setBotKeyboardOpen(true);
    m_replyKeyboard = std::move(keyboard);
    m_shownMessages = build.shownMessages;
    showPage(build);
    syncComposer();
    placeDateScrubber();
    if (m_jumpCard && m_screen->history().jumpLoading() != m_jumpCard->isVisible())
        m_screen->history().jumpLoading() ? m_jumpCard->showWith({}) : m_jumpCard->hide();
    const ChatPtr chat = m_screen->currentChat();
    const QString chatType = chat ? chat->type : QString();
    const QString me = m_state.currentUserId();
    const ThemedBubbleLook look = themedBubbleLook(m_list);
    BubbleEnvironment environment;
    environment.colors = look.colors;
    environment.isDark = look.isDark;
    environment.bubbleStyle = chatBubbleStyleId(m_state.appearance().messageBubbleStyle());
    environment.fontSize = m_state.appearance().chatFontPx();
    environment.currentUserId = me;
    environment.chatTitle = title();
    if (chat)
        environment.chat = chat->toJson();
    environment.chatAvatarUrl = m_state.chats().chatAvatarUrl(chat.get());
    const Json &appearance = m_state.appearance().settings();
    environment.deliveredCheckColor = readText(appearance, {"deliveredCheckColor"});
    environment.readCheckColor = readText(appearance, {"readCheckColor"});
    environment.deliveredCheckShape = readText(appearance, {"deliveredCheckShape"});
    environment.readCheckShape = readText(appearance, {"readCheckShape"});
    if (environment.deliveredCheckColor.isEmpty())
        environment.deliveredCheckColor = QStringLiteral("auto");
    if (environment.readCheckColor.isEmpty())
        environment.readCheckColor = QStringLiteral("#0A84FF");
    environment.avatarBase = avatarBaseColorFor(m_list);
    environment.displayFontFamily = displayFontFamilyOf(m_list);
    environment.snowCaps = winterSnowCapsShown(m_list);
    m_renderer->setMotionEffects(assistantMotionAllowed());
    followEmojiMotion();
    const bool blocked = chat && m_state.chats().isPrivateChatBlocked(chat.get());
    const QUrl api(m_state.api().baseUrl());
    const QString origin = api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    m_renderer->setEnvironment(environment, look.font);
    const RowLookShared shared{.colours = look.colors.msgOut.name() + look.colors.msgIn.name() + environment.bubbleStyle,
                               .fontSize = environment.fontSize,
                               .selectionMode = m_screen->messageSelection().active(),
                               .blocked = blocked,
                               .packSerial = quint64(m_stickerPacks->serial())};
    m_interactions->setChatId(m_selection.chatId);
    m_interactions->setGallery(build.galleryUrls, build.galleryMessages);
    m_interactions->setClock(&m_state.clock(), environment.animationsOn);
    m_bubbleActions->setDownloadOrigin(m_selection.chatId, title());
    m_renderer->setScreenWidth(window() ? std::optional<double>(window()->width()) : std::nullopt);
    const std::optional<QString> optionScope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    const auto chatFlag = [&](ChatOption flag) {
        return m_options ? m_options->readFlag(optionScope, flag) : chatOptionDefault(flag);
    };
    const bool inlineSelection = !m_screen->messageSelection().active() && chatFlag(ChatOption::inlineSelection);
    const bool fragmentReplies = !blocked && chatFlag(ChatOption::fragmentReply);
    // Links rest while messages are being selected.
    m_interactions->setLinksEnabled(!m_screen->messageSelection().active());

    // Rows that come into view may enter while the user watches the newest end.
    m_chrome->setEntranceGate(isVisible() && m_screen->history().isAtBottom() && m_messageAnimations &&
                                  reducedMotionDuration(this, MessageRowChrome::kEntrance) > Duration::zero(),
                              m_screen->openedAt());
    const bool selectionMode = m_screen->messageSelection().active();
    // Choosing messages takes the rows' drags: a swipe under way settles.
    m_swipe->setReducedMotion(reducedMotionDuration(this, SwipeToReply::kPop) == Duration::zero());
    if (selectionMode && (m_swipe->dragging() || m_swipe->settling()))
        m_swipe->stop();

    if (build.presentation) {
        const MessageRowsInputs inputs{
            .context = {.userId = me,
                        .channel = chatType == QLatin1String("channel"),
                        .nowMicros = m_state.clock().nowMicros(),
                        .initialUnreadIds = m_screen->history().initialUnreadIds(),
                        .firstUnreadId = m_screen->history().firstUnreadId(),
                        .highlightedMessageId = m_screen->history().highlightedMessageId(),
                        .jumpTargetId = m_screen->history().jumpTargetId(),
                        .selectionMode = selectionMode,
                        .selectedIds = m_screen->messageSelection().ids()},
            .shared = shared,
            .chatId = m_selection.chatId,
            .chatType = chatType,
            .origin = origin,
            .blocked = blocked,
            .inlineSelection = inlineSelection,
            .fragmentReplies = fragmentReplies,
            .textSelectMessageId = m_screen->textSelectMessageId(),
            .translations = chatFlag(ChatOption::inlineTranslation) ? m_screen->inlineTranslations().entries()
                                                                    : QHash<QString, std::pair<QString, QString>>(),
            .listPreview = [this](const Message &message) { return m_state.previews().messagePreview(&message); },
            .headsOf = [sources = bubbleHeadSources(m_state)](const Message &message) {
                return bubbleHeadsOf(message, false, false, sources);
            },
            .serviceOf = [this](const Message &message) {
                return BubbleServiceText{m_state.previews().systemMessageText(&message),
                                         m_state.previews().systemMessageAvatarUrl(&message),
                                         m_state.previews().messagePreview(&message)};
            },
            .viewersOf = [this](const Message &message) {
                std::vector<ViewerFace> faces;
                for (const Json &user : *message.readPreviewUsers) {
                    if (faces.size() == 3)
                        break;
                    if (!user.is_object())
                        continue;
                    QString id = readText(user, {"_id"});
                    if (id.isEmpty())
                        id = readText(user, {"id"});
                    const QString avatar = readText(user, {"avatar"});
                    faces.push_back({m_state.chats().userDisplayName(id, readText(user, {"username"})),
                                     m_state.chats().userAvatarUrl(id, avatar.isEmpty() ? std::nullopt
                                                                                        : std::optional(avatar))});
                }
                return faces;
            },
            .reactorsOf = [this](const Message &message) {
                return message.reactions ? reactorFaces(m_state, *message.reactions)
                                         : QHash<QString, std::vector<ViewerFace>>();
            },
            .uploadOf = [this](const QString &messageId) {
                MessageRowUpload upload{m_state.media().uploadEntryOf(messageId)};
                if (upload.entry && m_state.media().uploadPauseOf(messageId)) {
                    const QString status = readText(*upload.entry, {"status"});
                    upload.pausable = status == u"uploading" || status == u"paused";
                }
                return upload;
            },
            // The assistant's limit notices stand as their card.
            .aiLimitOf = [this](const Message &message) -> std::optional<AiLimitDetails> {
                if (!isAiLimitNotice(message))
                    return std::nullopt;
                return parseAiLimitDetails(message.toJson(), m_state.clock().nowLocal());
            },
            .transcriptOf = [transcripts = QPointer<VoiceTranscripts>(m_transcripts)](const QString &messageId)
                -> std::optional<QString> {
                if (!transcripts)
                    return std::nullopt;
                const auto found = transcripts->byMessage().constFind(messageId);
                if (found == transcripts->byMessage().cend())
                    return std::nullopt;
                return *found;
            }};
        // Messages in their undo window stay out of the list.
        const std::optional<PendingDeletion> &deleting = m_screen->pendingDelete();
        const bool hiding = deleting && deleting->accountUserId == m_state.currentUserId() &&
                            deleting->chatId == m_selection.chatId;
        std::shared_ptr<const std::vector<MessageListItem>> items(build.presentation, &build.presentation->items);
        // The assistant's fresh answer is shown as far as it is typed in.
        if (chatType == QLatin1String("velmina_ai")) {
            const bool still = reducedMotionDuration(this, std::chrono::milliseconds(220)) == Duration::zero();
            items = m_typewriter->apply(std::move(items), me, m_state.clock().nowMicros(), m_state.clock().monotonic(),
                                        still);
            // One frame at a time while it types; the frame rebuilds only
            // the answer's row (its record is the one that changed).
            if (!m_typewriter->running())
                m_typewriterTick.reset();
            else if (!m_typewriterTick)
                m_typewriterTick =
                    m_state.clock().repeating(std::chrono::milliseconds(16), [this] { scheduleBuild(); });
        }
        if (!m_rows->build(std::move(items), inputs, hiding ? deleting->ids : QSet<QString>())) {
            // Only some rows' marks changed: those rows alone were replaced.
            m_building = false;
            return;
        }
    } else {
        m_rows->clear();
    }
    // What the page shows while it opens stands at rest; later arrivals
    // are judged by their own time.
    if (m_screen->history().initialLoading())
        m_chrome->settle(m_rows->keysThatMayEnter(m_screen->openedAt()));
    m_building = false;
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

void ChatDetailScreen::openComments(const QString &messageId)
{
    if (messageId.isEmpty() || !m_screen)
        return;
    const ChatPtr chat = m_screen->currentChat();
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
    auto *screen = new ThreadScreen(m_state, m_selection.chatId, messageId, &pageFactory(), &m_filePicker);
    // The post's counters come with the chat's messages once the comments
    // close, while this page is still there.
    spawnDetached([](QPointer<Navigator> navigator, QWidget *page, QPointer<ChatDetailScreen> chat,
                     AppState *state, QString chatId) -> QCoro::Task<> {
        if (!navigator)
            co_return;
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
    if (const MessagePtr message = m_state.messageStore().byId(messageId)) {
        if (message->readPreviewUsers)
            params.initialViewers = *message->readPreviewUsers;
        params.viewedCount = message->views.value_or(0);
    }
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

void ChatDetailScreen::scheduleBanNotice(const Chat &chat)
{
    if (m_banNoticeScheduled)
        return;
    m_banNoticeScheduled = true;
    AdministrativeBanNotice notice = administrativeBanNoticeForChat(chat, m_state.currentUserId());
    // After the frame: the chat is released and its page closed, then the
    // notice says why, over whatever stands under it.
    QTimer::singleShot(0, this, [this, notice = std::move(notice)]() mutable {
        if (!isVisible())
            return;
        const QPointer<QWidget> window = this->window();
        m_state.messages().clearActiveChat(m_selection.chatId);
        if (m_onClose) {
            m_onClose();
        } else if (Navigator *navigator = Navigator::of(this)) {
            QWidget *route = navigator->routePageOf(this);
            if (route && navigator->top() == route && navigator->depth() > 1)
                navigator->pop();
        }
        if (window)
            spawnDetached(showAdministrativeBanDialog(window, std::move(notice)));
    });
}

void ChatDetailScreen::jumpToRepliedMessage(const QString &messageId)
{
    if (m_screen && !messageId.isEmpty())
        spawnDetached([](QCoro::Task<bool> bringing) -> QCoro::Task<> { (void)co_await std::move(bringing); }(
            m_screen->history().bringMessageIntoView(messageId)));
}

void ChatDetailScreen::reportFromForwardedText(const QString &messageId)
{
    if (messageId.isEmpty())
        return;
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
    if (chatId != m_selection.chatId)
        openForwardTarget(chatId, title, {}, {});
}

void ChatDetailScreen::openForwardTarget(const QString &chatId, const QString &title,
                                         std::vector<MessagePtr> messages, const QString &comment)
{
    if (chatId.isEmpty())
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    if (!messages.empty())
        m_composer->input()->clearFocus();
    // Its back closes it when it is still on top.
    pageFactory().push(*navigator, {.chatId = chatId, .title = title}, std::move(messages), comment);
}

const ChatPageFactory &ChatDetailScreen::pageFactory()
{
    if (m_pageFactory)
        return *m_pageFactory;
    // A page built without one wires the pages it opens as it is wired
    // when it first opens one.
    if (m_ownPages)
        return *m_ownPages;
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
    if (notes && !m_notesAsChat && !m_forwardsWaiting) {
        showNotebook();
        return;
    }
    m_pages->setCurrentIndex(0);
    if (!chat && !notes) {
        const bool loading = (model && model->initialLoading) || m_screen->history().initialLoading() ||
                             m_state.messages().isHistoryFetching(chatId);
        const QString error = model && model->sendError ? *model->sendError : QString();
        showStatus(m_body, loading ? StatusKind::Loading : StatusKind::NotFound, error);
        return;
    }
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
    if (build.shownMessages && !build.shownMessages->empty()) {
        showStatus(m_area, StatusKind::None, {});
        return;
    }
    const bool loadingFirst = (model && model->initialLoading) || m_screen->history().initialLoading();
    const std::optional<QString> historyError = m_state.messages().historyStatusOf(chatId);
    const bool loadedOrNotes = notes || m_state.messages().hasLoadedHistory(chatId);
    if (historyError && !loadingFirst) {
        showStatus(m_area, StatusKind::HistoryError, *historyError);
    } else if (chat && chat->type == u"velmina_ai") {
        // The assistant's chat opens on its own views.
        showStatus(m_area, loadingFirst && !loadedOrNotes ? StatusKind::AiLoading : StatusKind::AiWelcome, {});
    } else if (loadingFirst && !loadedOrNotes) {
        m_skeleton->setShowOutgoing(!chat || chat->type != QLatin1String("channel"));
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
        showStatus(m_area, StatusKind::Greeting,
                   chatId + u'\n' + greeting.sticker + u'\n' + QString::number(greeting.isAnimatedEmoji) +
                       QString::number(greeting.isVideo));
    } else {
        showStatus(m_area, StatusKind::Empty, {});
    }
}

void ChatDetailScreen::showNotebook()
{
    // Another account's notes are another notebook: the page is made anew.
    const QString account = m_state.currentUserId();
    if (m_notebook && m_notebookAccount != account) {
        m_pages->removeWidget(m_notebook);
        m_notebook->deleteLater();
        m_notebook = nullptr;
    }
    if (!m_notebook && !account.isEmpty()) {
        m_notebookAccount = account;
        AppState &state = m_state;
        std::function<QCoro::Task<bool>(WindowsDevice)> windowsAllows;
        if (m_cameraShell)
            windowsAllows = [shell = m_cameraShell](WindowsDevice device) { return isAllowed(*shell, device); };
        std::function<void()> onBack;
        if (m_showsBack && m_onClose)
            onBack = [this] { m_onClose(); };
        m_notebook = new NotebookScreen({.state = state,
                                         .store = state.notebook().storeFor(account),
                                         .onBack = std::move(onBack),
                                         .legacyPage = [this]() -> QWidget * {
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
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    if (!chat)
        return;
    const QString handle = chatInviteHandle(*chat);
    m_bubbleActions->copyToClipboard(handle);
    showSnack({.text = l10n::trFormat(QStringLiteral("Скопировано: {0}"), {handle}),
               .replaceCurrent = true,
               .shownFor = std::chrono::seconds(2)});
}

void ChatDetailScreen::showStatus(QStackedWidget *stack, StatusKind kind, const QString &text)
{
    // A status is made again only when what it says changes.
    QPointer<QWidget> &slot = stack == m_body ? m_bodyStatus : m_areaStatus;
    const QString key = QString::number(int(kind)) + u'\n' + text;
    if (slot && slot->property("statusKey").toString() == key) {
        stack->setCurrentWidget(slot);
        return;
    }
    delete slot.data();
    const auto retry = [this] { spawnDetached(m_screen->loadChatData()); };
    QWidget *status = nullptr;
    switch (kind) {
    case StatusKind::None:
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
                if (m_screen)
                    spawnDetached(m_screen->sendGreeting(suggestion));
            },
            m_pictures, animatedEmojiServicesOf(this));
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
    status->setProperty("statusKey", key);
    slot = status;
    stack->addWidget(status);
    stack->setCurrentWidget(status);
}

void ChatDetailScreen::buildComposerArea()
{
    m_roundVideo = std::make_unique<ChatPageRoundVideoView>(
        m_state.clock(), *this,
        ChatPageRoundVideoView::Seams{
            .recording = [this] { return m_screen ? &m_screen->recording() : nullptr; },
            .composerTop =
                [this] {
                    QWidget *area = m_composer ? m_composer->area() : nullptr;
                    return area && area->isVisible() ? area->mapTo(this, QPoint(0, 0)).y() : height();
                }});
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
    m_composer->area()->installEventFilter(this);
    m_aiThinking = new AiThinkingBubble(m_state.clock(), m_state.performanceSettings(), m_chatBody);
    m_aiThinking->hide();
    m_aiAnchor = std::make_unique<AiThinkingAnchor>();
    m_typewriter = std::make_unique<AiTypewriter>();
    // The bot's reply keyboard stands under the composer, which it lifts.
    m_botPanel = new BotMenu(m_chatBody);
    m_botPanel->hide();
    m_botPanel->setActions({.sendText = [this](const QString &text) {
                                if (m_screen)
                                    spawnDetached(m_screen->panels().sendBotKeyboardText(text));
                            },
                            .showChanged = [this](bool shown) {
                                if (m_screen)
                                    m_screen->panels().setBotKeyboardShown(shown);
                            },
                            .runAction = [this](std::optional<QString> action, std::optional<QString> url) {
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

void ChatDetailScreen::placeFloatingCards()
{
    // The header over the top of the page, the round back button in its
    // place over a restricted peer, the overlay over everything under them
    // and the join bar over the bottom.
    const int headerHeight = int(std::lround(m_lengths.headerHeight));
    m_chatHeader->place(width(), headerHeight, m_framed->rect(), m_screen && m_screen->messageSelection().active());
    m_selectionHeader->setGeometry(0, 0, width(), m_selectionHeader->sizeHint().height());
    m_selectionHeader->raise();
    m_chatHeader->restrictedBackButton()->raise();
    m_joinBar->setGeometry(20, height() - 12 - m_joinBar->height(), std::max(0, width() - 40), m_joinBar->height());
    m_joinBar->raise();
    // A page standing in for the chat keeps clear of the header.
    const int bodyTop = m_body->currentWidget() == m_chatBody ? 0 : headerHeight;
    if (m_framed->layout()->contentsMargins().top() != bodyTop)
        m_framed->layout()->setContentsMargins(0, bodyTop, 0, 0);

    // Down to the newest: 16 px from the right, 56 above the space the list
    // keeps under its newest row.
    m_scrollDown->adjustSize();
    const QSize size = m_scrollDown->sizeHint();
    m_scrollDown->setGeometry(m_chatBody->width() - 16 - size.width(),
                              m_chatBody->height() - int(56 + m_list->bottomInset()) - size.height(), size.width(),
                              size.height());
    m_scrollDown->raise();
    // The error and the request card under the header, 12 px from the sides.
    const int width = std::max(0, this->width() - 24);
    const int top = int(m_lengths.headerHeight) + 8;
    const auto heightOf = [width](QWidget *card) {
        return card->heightForWidth(width) > 0 ? card->heightForWidth(width) : card->sizeHint().height();
    };
    m_sendError->setGeometry(12, top, width, heightOf(m_sendError));
    m_sendError->raise();
    m_requestCard->setGeometry(12, top, width, heightOf(m_requestCard));
    m_requestCard->raise();
    placeDateScrubber();
    // The list starts under the card: a measurement moving it by a pixel or
    // more lays the page out again.
    if (!m_requestCard->isHidden() && std::abs(m_requestCard->height() - m_requestCardHeight) >= 1) {
        m_requestCardHeight = m_requestCard->height();
        applyBodyContext();
    }
    placeBotPanel();
    placeAiThinking();
    if (m_composer)
        m_composer->placeToolbar();
}

ChatBodyInputs ChatDetailScreen::bodyInputs() const
{
    ChatDetailScreenState &screen = *m_screen;
    const ChatPtr chat = screen.currentChat();
    const MessageRequestState request = messageRequestStateOf(chat.get(), m_state.currentUserId());
    const QString type = chat ? chat->type : QString();
    ChatBodyInputs in;
    in.isAssistantChat = type == QLatin1String("velmina_ai");
    in.aiComposerOpen = m_composer->assistant().isOpen();
    // The room for the voice strip where the header shows it, so the two agree.
    in.voicePlayerShown = m_chatHeader->header()->slot() == ChatHeader::Slot::voice;
    in.hasHeaderRow = m_chatHeader->header()->hasSlotRow();
    in.composerText = screen.composer().text();
    in.forwardSession = screen.forwardSession();
    in.pendingLongTextFile = screen.pendingLongTextFile().has_value();
    in.editing = screen.editingMessage() != nullptr;
    in.selectionMode = screen.messageSelection().active();
    in.botStartPending = screen.botStartPending();
    in.needsJoin = (type == QLatin1String("group") || type == QLatin1String("channel")) &&
                   !m_state.chats().isChatMember(chat.get());
    in.requestPending = request.pending;
    in.requestIncoming = request.incoming;
    in.requestCardHeight = m_requestCardHeight;
    in.measuredComposerHeight = screen.composerHeight();
    in.panelShown = m_panelHeight > 0;
    in.panelHeight = m_panelHeight;
    in.liveInChat = liveInChatOf(m_state.channelBroadcasts(), m_state.groupCalls(), m_selection.chatId);
    return in;
}

void ChatDetailScreen::applyBodyContext()
{
    if (!m_screen || !m_composer)
        return;
    const ChatBodyInputs in = bodyInputs();
    const ChatBodyContext next = chatBodyContext(in);
    placeMiniBanner(in.hasHeaderRow);
    // Under the newest row: the reserve while choosing or before joining,
    // else the composer (its estimate until measured); nothing while the
    // composer area stands empty.
    const double bottom = in.selectionMode || in.needsJoin ? next.listBottomReserve
                          : m_composer->area()->isHidden() ? 0
                                                          : next.composerSpace;
    // The assistant's thinking bubble stands at the newest end: the list
    // keeps its room under the newest row while it shows.
    m_listBottomBase = bottom;
    const double thinking = m_aiThinking && !m_aiThinking->isHidden() ? m_aiThinking->sizeHint().height() : 0;
    m_list->setBottomInset(bottom + thinking);
    placeAiThinking();
    // The list runs under the header, which covers its top.
    m_list->setTopPadding(next.listTopPadding);
    // Over its oldest rows the list leaves the request card its place.
    const int top = in.requestPending ? int(std::lround(next.requestCardInset)) : 0;
    if (m_chatBody->layout()->contentsMargins().top() != top)
        m_chatBody->layout()->setContentsMargins(0, top, 0, 0);
    m_bodyClip->setTop(next.bodyTopClip);
    const bool headerMoved = !m_lengthsApplied || next.headerHeight != m_lengths.headerHeight;
    m_lengths = next;
    m_lengthsApplied = true;
    if (headerMoved || m_scrollDown->isVisible())
        placeFloatingCards();
}

bool ChatDetailScreen::applyComposerHeight(double height)
{
    if (!m_screen)
        return false;
    const bool moved = m_screen->reportComposerHeight(height);
    applyBodyContext();
    return moved;
}

void ChatDetailScreen::syncComposer()
{
    if (!m_screen || !m_composer)
        return;
    ChatDetailScreenState &screen = *m_screen;
    const ChatPtr chat = screen.currentChat();
    const bool notes = m_selection.chatId == QLatin1String("local_notes");
    const bool selection = screen.messageSelection().active();
    m_composer->sync();
    m_dropZone->setEnabledForDrops(m_composer->offersComposer() && !selection);
    m_dropZone->setHint(title());
    // A group or channel not joined has its join bar over the page instead.
    const bool needsJoin = chat && (chat->type == u"group" || chat->type == u"channel") &&
                           !m_state.chats().isChatMember(chat.get());
    m_joinBar->setVisible(needsJoin && !selection);
    if (needsJoin)
        m_joinBar->setState(m_joinBusy, m_state.chatActions().hasPendingJoinRequest(chat->id), historyRestricted());
    syncAiThinking();
    m_composer->applyActionToolbar();
    syncBotPanel(m_composer->offersComposer() && !selection);
    m_composer->lift(m_panelHeight);
    applyComposerHeight(m_composer->shownHeight());

    m_scrollDown->setCount(screen.history().newMessagesBelow());
    m_scrollDown->setVisible(!screen.history().isAtBottom() && (chat || notes));
    m_requestCard->sync(chat.get(), messageRequestStateOf(chat.get(), m_state.currentUserId()));
    const std::optional<QString> error = m_state.sendError();
    if (error)
        m_sendError->setText(*error);
    // Over the chat only: the page that stands in for a chat it could not
    // open says the error itself, and so does a history kept for members
    // (the refused load's words would only repeat it).
    m_sendError->setVisible(error.has_value() && (chat || notes) && m_pages->currentIndex() == 0 &&
                            !historyRestricted());
    placeFloatingCards();
}

QCoro::Task<> ChatDetailScreen::join()
{
    if (m_joinBusy || !m_screen)
        co_return;
    const QString chatId = m_selection.chatId;
    if (m_state.chatActions().hasPendingJoinRequest(chatId))
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    // The answer is this page's, for this chat and this account only.
    const WaitGuard noted = WaitGuard(m_state).whileWanted([self, chatId] {
        return self && self->m_screen && self->m_selection.chatId == chatId;
    });
    m_joinBusy = true;
    syncComposer();
    auto joining = m_state.chatActions().joinChat(chatId);
    JoinChatResult result;
    try {
        result = co_await std::move(joining);
    } catch (const StaleAnswer &) {
        if (self) {
            m_joinBusy = false;
            syncComposer();
        }
        throw;
    }
    if (!self)
        co_return;
    m_joinBusy = false;
    syncComposer();
    if (!noted.holds())
        co_return;
    if (result.error) {
        showSnack({.text = *result.error});
    } else if (result.pendingApproval) {
        showSnack({.text = l10n::tr(QStringLiteral("Заявка на вступление отправлена"))});
    } else {
        auto loading = m_screen->loadChatData();
        co_await std::move(loading);
    }
}

namespace {
constexpr double kSnackOverComposer = 70;
constexpr double kSnackBottom = 12;
} // namespace

void ChatDetailScreen::showSnack(const ChatSnack &snack)
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        return;
    std::optional<SnackAction> action;
    if (snack.action)
        action = SnackAction{snack.actionLabel, snack.action, snack.countdownSeconds};
    // "Until dismissed" is a day: longer than anyone keeps the window open.
    const std::optional<Duration> shownFor =
        snack.untilDismissed ? std::optional<Duration>(std::chrono::hours(24)) : snack.shownFor;
    if (snack.replaceCurrent)
        host->hideSnack();
    // Above the composer while it shows, else near the bottom.
    const bool overComposer =
        m_composer && m_composer->offersComposer() && m_screen && !m_screen->messageSelection().active();
    host->showSnack(snack.text, action, shownFor, overComposer ? kSnackOverComposer : kSnackBottom);
}

QCoro::Task<> ChatDetailScreen::openSecurityCheck()
{
    QPointer<ChatDetailScreen> self(this);
    auto sheetState = std::make_shared<SecurityCheckSheetState>();
    auto *content = new QWidget;
    auto *margin = new QVBoxLayout(content);
    margin->setContentsMargins(12, 0, 12, 12);
    auto *sheet = new SecurityCheckSheet(m_state, *m_screen, sheetState);
    margin->addWidget(sheet);
    connect(sheetState.get(), &SecurityCheckSheetState::closeRequested, sheet, [sheet] {
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->close();
    });
    QCoro::Task<std::optional<QVariant>> shown =
        showAdaptiveModalSheet(this, content,
                               {.backgroundColor = QColor(Qt::transparent),
                                .barrierColor = QColor(0, 0, 0, qRound(0.48 * 255)),
                                .isScrollControlled = true,
                                .useSafeArea = true});
    (void)co_await std::move(shown);
    sheetState->markClosed();
    (void)self;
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

void ChatDetailScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

MediaPreviewDeps ChatDetailScreen::mediaPreviewDeps()
{
    const QString user = m_state.currentUserId();
    return {.options = m_options,
            .scope = user.isEmpty() ? std::nullopt : std::optional<QString>(user),
            .tempDir = m_state.media().preparation().tempDir(),
            .clock = &m_state.clock(),
            .host = m_state.messenger(),
            // The state outlives the page; this screen may not.
            .stripFrame = [&state = m_state](QString source, qint64 timeMs) {
                return state.mediaServices().posters().trimmerFrame(std::move(source), 160, 92, timeMs, 70);
            }};
}

QCoro::Task<std::optional<Json>> ChatDetailScreen::openLocationPage()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return std::nullopt;
    // The system's privacy switch for the location is the host's word, as
    // the camera's is.
    std::function<QCoro::Task<bool>()> windowsAllows;
    if (m_cameraShell)
        windowsAllows = [shell = m_cameraShell] { return isAllowed(*shell, WindowsDevice::location); };
    auto *page = new LocationPickerScreen(systemPositionSource(), std::move(windowsAllows), m_linkLauncher);
    auto pushed = navigator->push(page);
    const std::optional<QVariant> result = co_await std::move(pushed);
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = result->toMap();
    Json location = Json::object();
    for (const QString &key : {QStringLiteral("lat"), QStringLiteral("lng")})
        if (map.contains(key) && map.value(key).typeId() == QMetaType::Double)
            location[toStd(key)] = map.value(key).toDouble();
    if (map.value(QStringLiteral("address")).typeId() == QMetaType::QString)
        location["address"] = toStd(map.value(QStringLiteral("address")).toString());
    co_return location;
}

QCoro::Task<std::optional<Json>> ChatDetailScreen::openCameraPage()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_cameraDevices)
        co_return std::nullopt;
    CameraCaptureScreenState::Deps deps{.devices = *m_cameraDevices,
                                        .clock = m_state.clock(),
                                        .folder = m_state.paths().tempDir(),
                                        .lifecycle = m_lifecycle};
    if (m_cameraShell)
        deps.windowsAllows = [shell = m_cameraShell](WindowsDevice device) { return isAllowed(*shell, device); };
    auto *page = new CameraCaptureScreen(std::move(deps));
    auto pushed = navigator->push(page, QStringLiteral("camera"));
    const std::optional<QVariant> result = co_await std::move(pushed);
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = result->toMap();
    co_return Json{{"file", toStd(map.value(QStringLiteral("file")).toString())},
                   {"type", toStd(map.value(QStringLiteral("type")).toString())}};
}

QCoro::Task<std::optional<LiveVideoReactionResult>> ChatDetailScreen::recordVideoReaction()
{
    if (!m_cameraDevices)
        co_return std::nullopt;
    LiveVideoReactionRecorderState::Deps deps{.devices = *m_cameraDevices,
                                              .clock = m_state.clock(),
                                              .folder = m_state.paths().tempDir(),
                                              .makePlayer = m_makeVideoPlayer};
    if (m_cameraShell)
        deps.windowsAllows = [shell = m_cameraShell](WindowsDevice device) { return isAllowed(*shell, device); };
    auto showing = showLiveVideoReactionRecorder(this, std::move(deps));
    co_return co_await std::move(showing);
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
