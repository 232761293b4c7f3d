// The chat page's composition: it takes the factory's wiring, makes its
// parts in order and connects them, builds from the screen state's
// changes, and follows its showing and hiding. The page's side of each
// part is in the file named after it (chat_detail_screen_<part>.cpp; the
// list in docs/architecture.md).

#include "ui/chat/chat_detail_screen.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "services/call_services.h"
#include "services/desktop_commands.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/messages/messages_state.h"
#include "state/playback/bubble_playback.h"
#include "state/playback/voice_playback_controller.h"
#include "state/playback/voice_transcripts.h"
#include "state/previews/message_previews.h"
#include "state/settings/appearance_settings.h"
#include "theme/theme_scope.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/chat_bubble_style.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/chat/assistant_typewriter.h"
#include "ui/chat/chat_date_scrubber.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_page_header.h"
#include "ui/chat/chat_page_round_video_view.h"
#include "ui/chat/chat_page_scheduled.h"
#include "ui/chat/chat_page_search.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/chat/chat_request_card.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat/chat_skeleton.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/chat/jump_progress_card.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/message_selection_header.h"
#include "ui/chat/reaction_users_sheet.h"
#include "ui/chat/removed_chat_route_boundary.h"
#include "ui/chat/scroll_to_bottom_button.h"
#include "ui/chat/send_error_banner.h"
#include "ui/chat/swipe_to_reply.h"
#include "ui/chat_look/chat_look_scope.h"
#include "ui/chats/chat_list_rules.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/file_drop_zone.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/memory_trim.h"
#include "utils/worker.h"

#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStackedWidget>

namespace velmina {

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
            return confirmWithVelminaDialog(this, {.title = l10n::tr(title),
                                                   .message = l10n::tr(body),
                                                   .cancel = l10n::tr(QStringLiteral("Закрыть")),
                                                   .proceed = l10n::tr(QStringLiteral("Открыть параметры"))});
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

    buildHeader();

    // The message area: the list (kept readable on a wide pane), the
    // skeleton of a first load, or a status in its place.
    buildMessageList();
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
    // The winter garland hangs from the header over the messages' top.
    m_garland = new WinterHeaderGarland(22, false, false, framed);
    m_chatHeader->mount(framed);
    // While messages are chosen their header stands in the chat header's place.
    buildSelectionHeader(framed);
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

    makeScreenState(opening);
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

void ChatDetailScreen::hideEvent(QHideEvent *event)
{
    NavigatorPage::hideEvent(event);
    // Under another page the rows' emoji rest where they are.
    if (m_renderer)
        m_renderer->setAnimationsAllowed(!Navigator::isCovered(this));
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
    if (m_renderer)
        m_renderer->setAnimationsAllowed(!Navigator::isCovered(this));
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

QWidget *ChatDetailScreen::scrollToBottomButton() const { return m_scrollDown; }

QWidget *ChatDetailScreen::sendErrorBanner() const { return m_sendError; }

QWidget *ChatDetailScreen::messageRequestCard() const { return m_requestCard; }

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

void ChatDetailScreen::placeFloatingCards()
{
    // The header over the top of the page, the round back button in its
    // place over a restricted peer, the overlay over everything under them
    // and the join bar over the bottom.
    const int headerHeight = int(std::lround(m_lengths.headerHeight));
    // Under the header, which is raised over it, and over the messages.
    m_garland->hangAt(headerHeight - 2);
    m_garland->raise();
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

void ChatDetailScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
