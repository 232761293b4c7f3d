/*
 * Builds the chat list page: one scrolled column of stories strip, notices, folder bar and rows,
 * with the header, a pinned folder bar, the new-chat button and a refresh spinner laid over it.
 * State changes go through readState() into m_model, whose changed signal runs apply() to write
 * the result into the widgets. Scrolling, header drags and trackpad pans feed m_pull and m_fab,
 * which applyPull() and slideNewChatButton() turn into a strip height and a button position.
 * placeOverlays() sets the geometry of what lies over the list and then reports where the
 * live-session banner belongs. Work that finishes later checks m_alive or a QPointer before it
 * touches the tab.
 */
#include "ui/chats/chats_tab.h"

#include "l10n/tr.h"
#include "platform/connectivity.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "storage/local_chat_options.h"
#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/chats/archived_chats_screen.h"
#include "ui/chats/chat_folder_bar.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/chats/chat_list_actions.h"
#include "ui/chats/chat_list_rules.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/chats/chats_header.h"
#include "ui/chats/chats_icons.h"
#include "ui/chats/birthday_banner.h"
#include "ui/chats/search_moved_hint.h"
#include "ui/chats/security_warning_banner.h"
#include "ui/chats/winter_announcement.h"
#include "state/session/session_state.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "state/folders/chat_folders_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/stories/stories_state.h"
#include "ui/composer/media_pickers.h"
#include "ui/stories/stories_strip.h"
#include "ui/stories/story_viewer.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_states.h"
#include "state/wait_guard.h"
#include "utils/async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Room under the last row, on top of the navigation bar's inset. The new-chat button takes 16 + 56
// = 72 px of it, so the last row can be scrolled clear of the button.
constexpr int kEndSpace = 110;

// The new-chat button: a rounded accent square with the pencil.
class NewChatButton : public QAbstractButton {
public:
    explicit NewChatButton(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("new-chat-button"));
        setAccessibleName(l10n::tr(QStringLiteral("Новый чат")));
        setToolTip(l10n::tr(QStringLiteral("Новый чат")));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? colors.accent.darker(110) : colors.accent);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
        // Centres the 28 px icon in the 56 px square: (56 - 28) / 2 = 14.
        VelminaIcons::paint(p, QRectF(14, 14, 28, 28), chatsIcons::newChat(), colors.onPrimary());
    }
};

// Equal stretches above and below keep the child in the middle of whatever height the wrapper
// gets. The wrapper comes back without a parent, so the caller has to add it to a layout to have
// it owned.
QWidget *centred(QWidget *child)
{
    auto *wrap = new QWidget;
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(child);
    column->addStretch(1);
    wrap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return wrap;
}

// Each of the loads fails on its own without stopping the others.
QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        // A failure ends here unreported, so refreshEverything() finishes normally even when a
        // load throws.
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<> refreshEverything(AppState &state)
{
    // Started together, awaited together.
    QCoro::Task<> chats = quietly(state.chats().refreshChats());
    QCoro::Task<> birthdays = quietly(state.contacts().loadBirthdays());
    QCoro::Task<> stories = quietly(state.stories().loadStoriesFeed());
    // A QCoro task runs from the moment it is created, so all three are under way by this first
    // await. The order of the awaits doesn't change the total: loads of 1, 2 and 3 s take about 3
    // s, not 6.
    co_await std::move(chats);
    co_await std::move(birthdays);
    co_await std::move(stories);
}

} // namespace

// build() has to run first, because the handlers connected after it and the calls at the end write
// into widgets it creates. The closing applyOptions() and readState() fill the page from the state
// as it stands, without waiting for a change signal. options may be null.
ChatsTab::ChatsTab(AppState &state, std::function<void(const ChatSelection &)> select, LocalChatOptions *options,
                   QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_select(std::move(select))
    , m_options(options)
    , m_model(state)
{
    setObjectName(QStringLiteral("ChatsTab"));
    build();
    connect(&m_model, &ChatsTabModel::changed, this, [this] { apply(); });
    connect(&m_state, &AppState::changed, this, [this] { readState(); });
    if (m_options)
        connect(m_options, &LocalChatOptions::changed, this, [this] { applyOptions(); });
    // Without a connectivity source the status stays unknown, and offline() is then false. The
    // first report is only stored here; apply() passes it to the header when it runs.
    if (Connectivity *connectivity = m_state.connectivity()) {
        m_connectivity.update(connectivity->current());
        connect(connectivity, &Connectivity::changed, this, [this](const QStringList &kinds) {
            if (m_connectivity.update(kinds))
                m_header->setOffline(m_connectivity.offline());
        });
    }
    applyOptions();
    readState();
}

// Clears the flag that a running refresh holds weakly, so that it leaves the tab alone when it
// resumes after the tab is gone.
ChatsTab::~ChatsTab()
{
    *m_alive = false;
}

void ChatsTab::startNewStory()
{
    spawnDetached(StoriesStrip::startNewStory(this, m_state, *m_storyPicker));
}

// Null brings back the tab's own picker, so m_storyPicker is never null once build() has run and
// startNewStory() can dereference it. A picker passed in stays owned by its caller and has to
// outlive its use here.
void ChatsTab::setStoryPicker(FilePicker *picker) { m_storyPicker = picker ? picker : m_ownStoryPicker.get(); }

// Creates the page's widgets once; later code changes their height, visibility and contents. The
// order of the addWidget() calls is the order on screen. The overlays are children of the tab and
// not of the scrolled content, so they hold still while the list moves.
void ChatsTab::build()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chat-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Lets eventFilter() see wheel events before the scroll area handles them, which the trackpad
    // pull depends on.
    m_scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Keeps the start of the column clear of the header drawn over it; apply() gives it the
    // header's height.
    m_topGap = new QWidget;
    column->addWidget(m_topGap);
    m_ownStoryPicker = std::make_unique<QtFilePicker>(this);
    m_storyPicker = m_ownStoryPicker.get();
    m_stories = new StoriesFeedHorizontalList(
        m_state, [this](const Json &group) { StoriesStrip::openViewer(this, m_state, group); }, [this] { startNewStory(); });
    // Starts shut. The strip stays in the column and is opened by height alone, through
    // setStripHeight().
    m_stories->setFixedHeight(0);
    column->addWidget(m_stories);

    m_syncNotice = new QWidget;
    auto *syncRow = new QHBoxLayout(m_syncNotice);
    syncRow->setContentsMargins(8, 0, 8, 8);
    auto *notice = new CompactActivityNotice(l10n::tr(QStringLiteral("Синхронизация…")),
                                             l10n::tr(QStringLiteral("Обновляем список чатов")));
    notice->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    syncRow->addWidget(notice);
    syncRow->addStretch(1);
    column->addWidget(m_syncNotice);
    m_hint = new SearchMovedHint([this] { openSearch(); });
    column->addWidget(m_hint);

    m_security = new SecurityWarningBanner(m_state);
    m_security->hide();
    column->addWidget(m_security);

    auto *barBox = new QWidget;
    auto *barColumn = new QVBoxLayout(barBox);
    barColumn->setContentsMargins(0, 0, 0, 6);
    m_folderBar = new ChatFolderBar;
    barColumn->addWidget(m_folderBar);
    column->addWidget(barBox);
    // The banner's room under the folder bar, zero until setLiveSpace() opens it.
    // reportBannerPlacement() reads its y to place the banner there.
    m_liveSpace = new QWidget;
    m_liveSpace->setObjectName(QStringLiteral("chats-live-session-space"));
    m_liveSpace->setFixedHeight(0);
    column->addWidget(m_liveSpace);

    m_winterAnnouncement = new WinterAnnouncement([this] { pushWinterSettingsScreen(this); });
    column->addWidget(m_winterAnnouncement);

    m_archiveRow = new ArchiveRow;
    connect(m_archiveRow, &QAbstractButton::clicked, this, [this] { openArchive(); });
    column->addWidget(m_archiveRow);
    m_birthdays = new BirthdayBanner(m_state, m_state.preferences());
    column->addWidget(m_birthdays);

    m_gap = new QWidget;
    m_gap->setFixedHeight(8);
    column->addWidget(m_gap);
    m_noChats = centred(new VelminaEmptyState(chatsIcons::noChats(), l10n::tr(QStringLiteral("Пока нет чатов")),
                                              l10n::tr(QStringLiteral("Найдите людей через поиск или дождитесь сообщения.")),
                                              nullptr, 48));
    m_noChats->setObjectName(QStringLiteral("chats-empty-no-chats"));
    // The stretch of 1, against 0 for the spacer at the column's end, hands the leftover height to
    // the empty state, so its text sits mid-page.
    column->addWidget(m_noChats, 1);
    m_nothingFound = centred(new VelminaEmptyState(chatsIcons::nothingFound(), l10n::tr(QStringLiteral("Ничего не найдено")),
                                                   l10n::tr(QStringLiteral("Попробуйте другой запрос или сбросьте поиск.")),
                                                   nullptr, 48));
    m_nothingFound->setObjectName(QStringLiteral("chats-empty-nothing-found"));
    column->addWidget(m_nothingFound, 1);

    m_rows = new ChatRowsView([this](const ChatPtr &chat) { return m_model.rowValues(chat); });
    m_rows->setOnTap([this](const ChatPtr &chat) { onChatTap(chat); });
    // Avatars through the state's one picture cache, at their shown size.
    m_rows->setPictureSource(NetworkPictureSource::forAccount(m_state, m_rows));
    m_rows->setClock(&m_state.clock());
    // A long press starts the selection or, in it, toggles the chat.
    m_rows->setOnLongPress([this](const ChatPtr &chat) { m_model.toggleSelected(chat->id); });
    m_rows->setOnMenu([this](const ChatPtr &chat, QPoint at) {
        // A single chat's menu would clash with a selection of several, so it stays shut while
        // selecting; the header then opens showActions() for the whole selection.
        if (!m_model.selecting())
            showActions({chat}, at);
    });
    column->addWidget(m_rows);
    column->addStretch(0);
    m_bottomSpace = new QWidget;
    column->addWidget(m_bottomSpace);
    m_scroll->setWidget(content);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });

    // Over the list.
    m_pinnedBar = new ChatFolderBar(this);
    m_pinnedBar->setObjectName(QStringLiteral("ChatFolderBar-pinned"));
    m_pinnedBar->setOpaque(true);
    m_pinnedBar->hide();
    // Both bars get the same handlers, since the pinned one stands in for the other once that has
    // gone under the header. apply() gives them the same folders for the same reason.
    for (ChatFolderBar *bar : {m_folderBar, m_pinnedBar}) {
        bar->setOnSelect([this](const QString &id) { m_model.selectFolder(id); });
        bar->setOnLongPress([this](const ChatFolder &folder) { offerFolderDeletion(folder); });
        bar->setClock(&m_state.clock());
        bar->setOnSettings([this] { spawnDetached(withoutResult(openInRightPanel(this, new ChatFoldersScreen(m_state)))); });
    }
    auto *storiesAvatar = new ChatsStoriesAppBarAvatar(
        m_state,
        [this] {
            // The strip sits at the top of the column, so a scrolled list jumps there first or the
            // strip would open out of sight. The jump runs onScroll() at once, so m_pull already
            // knows the new offset when toggle() flips it.
            if (!m_pull.storiesExpanded())
                m_scroll->verticalScrollBar()->setValue(0);
            m_pull.toggle();
            applyPull();
        },
        [this] { startNewStory(); });
    m_header = new ChatsHeader(storiesAvatar,
        
        {.onSearch =
             [this] {
                 // Search from the header is the hint's point taken: it goes for good.
                 if (SearchMovedHintNotifier *notifier = SearchMovedHintNotifier::of(this))
                     notifier->markSeen();
                 openSearch();
             },
         .onDragBegin = [this] { m_pull.beginDrag(m_state.currentUser() && listAtTop()); },
         .onDragBy =
             [this](double dy) {
                 m_pull.dragBy(dy);
                 applyPull();
             },
         .onDragEnd = [this] { endPull(); },
         .onCancelSelection = [this] { m_model.clearSelection(); },
         .onSelectionActions = [this] { showActions(m_model.selectedChats(), std::nullopt); }},
        this);
    m_newChat = new NewChatButton(this);
    m_refreshIndicator = new VelminaSpinner(28, 2.5, this);
    m_refreshIndicator->setObjectName(QStringLiteral("chats-refresh-indicator"));
    // The spinner lies over the rows, so clicks have to pass through to them.
    m_refreshIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_refreshIndicator->hide();
    m_stripMotion = new QVariantAnimation(this);
    m_stripMotion->setEasingCurve(QEasingCurve::OutQuint);
    connect(m_stripMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_stories->setFixedHeight(value.toInt()); });
    m_buttonSlide = new QVariantAnimation(this);
    m_buttonSlide->setEasingCurve(QEasingCurve::OutQuint);
    // The animation drives a fraction from 0 to 1 and not a position, so a resize in mid-slide
    // still puts the button in the right place.
    connect(m_buttonSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_buttonOffset = value.toDouble();
        placeOverlays();
    });
    m_pinnedDropMotion = new QVariantAnimation(this);
    m_pinnedDropMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_pinnedDropMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pinnedDrop = value.toInt();
        placeOverlays();
    });
    m_liveSpaceMotion = new QVariantAnimation(this);
    m_liveSpaceMotion->setEasingCurve(QEasingCurve::OutQuint);
    connect(m_liveSpaceMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_liveSpace->setFixedHeight(value.toInt()); });
    connect(m_newChat, &QAbstractButton::clicked, this, [this] { openNewChat(); });
}

// Opens or closes the banner's room in the column. It runs from apply() and on each resize, so a
// call that finds the room settled at its target returns early. A change in mid-ease starts again
// from the present height, which avoids a jump.
void ChatsTab::setLiveSpace(bool shown)
{
    // Two panes put the banner in the window's corner: the list keeps no
    // room for it then.
    const LiveSessionMiniBannerPlacement *placement = LiveSessionMiniBannerPlacement::of(this);
    const auto *root = placement ? qobject_cast<const QWidget *>(placement->parent()) : nullptr;
    const QWidget *frame = root ? root : window();
    // Judged by the size of the frame, which is the placement's parent or else the window. The
    // tab's own width would not do, as with two panes it is only a part of the whole.
    const bool twoPanes = frame && resolveAdaptiveLayout(BoxConstraints::tight(frame->width(), frame->height())).large;
    const int target = shown && !twoPanes ? kLiveSpace : 0;
    const bool running = m_liveSpaceMotion->state() == QAbstractAnimation::Running;
    // A fixed height shows up as the minimum height, so the second test holds the return back
    // until the widget itself has reached the target, not just the animation's end value.
    if ((running ? m_liveSpaceMotion->endValue().toInt() : m_liveSpace->height()) == target &&
        m_liveSpace->minimumHeight() == target)
        return;
    m_liveSpaceMotion->stop();
    const Duration duration = reducedMotionDuration(this, kStripMotion);
    // With reduced motion, or with nobody there to see it, the end state is set at once. The other
    // animated setters below follow the same rule.
    if (duration == Duration::zero() || !isVisible()) {
        m_liveSpace->setFixedHeight(target);
        return;
    }
    m_liveSpaceMotion->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_liveSpaceMotion->setStartValue(m_liveSpace->height());
    m_liveSpaceMotion->setEndValue(target);
    m_liveSpaceMotion->start();
}

// Tells the banner's placement whether this list is in front and how far down the banner goes, in
// the coordinates of the placement's parent. Without such a parent there is nothing to map to, and
// nothing is reported.
void ChatsTab::reportBannerPlacement()
{
    LiveSessionMiniBannerPlacement *placement = LiveSessionMiniBannerPlacement::of(this);
    auto *root = placement ? qobject_cast<QWidget *>(placement->parent()) : nullptr;
    if (!root)
        return;
    // A translucent page over the shell leaves the list drawn, not in front.
    const LiveSessionMiniBannerRouteObserver *routes = LiveSessionMiniBannerRouteObserver::of(this);
    const bool inFront = isVisible() && PaneVisibilityScope::visibleOf(this) && !(routes && routes->covered(this));
    // Scrolled, the banner sits under the pinned folder bar; at the top,
    // on the room the list keeps for it under its own folder bar.
    const int extent = headerExtent();
    // The kHeight + 6 is the pinned bar's height as placeOverlays() sets it. Not collapsed, the
    // larger value wins: with a header of 60, no drop and the room at 150, the banner goes to 150.
    // The room's y is measured inside the scrolled content, so scrolling doesn't change it.
    const int under = m_headerCollapsed ? extent + m_pinnedDrop + ChatFolderBar::kHeight + 6
                                        : std::max(extent + m_pinnedDrop, m_liveSpace->y());
    const int top = root->isAncestorOf(this) ? mapTo(root, QPoint(0, 0)).y() : 0;
    placement->setChatList(inFront, top + under);
}

// Moves the pinned folder bar down to make room for the audio bar, and back up again. The last
// request is remembered, so a repeated call doesn't restart the slide.
void ChatsTab::setAudioBarShown(bool shown)
{
    if (shown == m_audioBarShown)
        return;
    m_audioBarShown = shown;
    const int target = shown ? kAudioBarDrop : 0;
    const Duration duration = reducedMotionDuration(this, kBarDrop);
    m_pinnedDropMotion->stop();
    if (duration == Duration::zero() || !isVisible()) {
        m_pinnedDrop = target;
        placeOverlays();
        return;
    }
    m_pinnedDropMotion->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    // Starts from wherever the bar is now, so hiding the audio bar halfway through its appearance
    // turns the slide round without a jump.
    m_pinnedDropMotion->setStartValue(m_pinnedDrop);
    m_pinnedDropMotion->setEndValue(target);
    m_pinnedDropMotion->start();
}

// The height depends on the text scale, so it is worked out on each call and not stored.
int ChatsTab::headerExtent() const
{
    return chatsHeaderHeight(textScalerOf(this));
}

QWidget *ChatsTab::emptyState() const
{
    // isHidden() reads the widget's own flag, which apply() sets even while the tab is off screen;
    // isVisible() would be false for both widgets then.
    if (!m_noChats->isHidden())
        return m_noChats;
    if (!m_nothingFound->isHidden())
        return m_nothingFound;
    return nullptr;
}

QStringList ChatsTab::visibleRowKeys() const
{
    return m_rows->isHidden() ? QStringList() : m_rows->visibleRowKeys();
}

// Translates from the rows view into the tab's coordinates, so the result moves as the list
// scrolls. An empty rect comes back as it is.
QRect ChatsTab::rowRect(const QString &chatId) const
{
    const QRect rect = m_rows->rowRect(chatId);
    return rect.isEmpty() ? rect : QRect(m_rows->mapTo(this, rect.topLeft()), rect.size());
}

void ChatsTab::setOnFolderChanged(std::function<void(const QString &)> callback)
{
    m_model.setOnFolderChanged(std::move(callback));
}

void ChatsTab::showFolder(const QString &folderId)
{
    m_model.showFolder(folderId);
}

void ChatsTab::readState()
{
    // The visibility goes in before update(), so the model works out its content with the tab's
    // present visibility.
    m_model.setPaneVisible(isVisible() && PaneVisibilityScope::visibleOf(this));
    m_model.update();
    reportBannerPlacement();
}

void ChatsTab::applyOptions()
{
    const QString user = m_state.currentUserId();
    // With nobody signed in, the options are read with no scope at all, not with an empty user id.
    const std::optional<QString> scope = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
    if (m_options)
        m_rows->setOptions({m_options->chatListDensity(scope), m_options->chatPreviewLines(scope),
                            m_options->chatListAvatars(scope)});
}

// Writes the model's whole result into the widgets. It runs on each model change and on a new text
// scale, so every step here has to bear repeating. The overlays are placed last, after the heights
// they depend on.
void ChatsTab::apply()
{
    const ChatsTabInputs &inputs = m_model.inputs();
    m_header->setOffline(m_connectivity.offline());
    // One selected chat shows its title and three show the count 3. Without a selection the label
    // stays nullopt.
    std::optional<QString> selectionLabel;
    if (const std::vector<ChatPtr> chosen = m_model.selectedChats(); chosen.size() == 1)
        selectionLabel = m_model.titleOf(chosen.front());
    else if (m_model.selecting())
        selectionLabel = l10n::trFormat(QStringLiteral("Выбрано {0}"), {m_model.selection().size()});
    m_header->setSelection(selectionLabel);
    const int extent = headerExtent();
    m_header->setBarHeight(extent);
    m_topGap->setFixedHeight(extent);
    // The strip's height follows the text scale, so m_pull gets the new one before applyPull()
    // reads its progress.
    m_pull.setStripHeight(storiesStripHeight(textScalerOf(this)));
    applyPull();
    m_syncNotice->setVisible(inputs.syncing);
    m_security->setVisible(m_state.session().accountWarningVisible());
    m_birthdays->setPeople(m_state.contacts().birthdays());

    for (ChatFolderBar *bar : {m_folderBar, m_pinnedBar})
        bar->setFolders(m_model.folders(), m_model.shownFolder().folderId, m_model.folderUnread());

    const std::vector<ChatPtr> &archived = m_model.archivedChats();
    m_archiveRow->setVisible(!archived.empty());
    if (!archived.empty()) {
        QStringList titles;
        // Counts chats, not messages: archived chats with 5, 0 and 0 unread messages, the last of
        // them marked unread, give 2.
        int unread = 0;
        for (const ChatPtr &chat : archived) {
            titles.append(m_model.titleOf(chat));
            if (chat->unreadCount > 0 || m_state.chatStates().isMarkedUnread(chat->id))
                ++unread;
        }
        m_archiveRow->set(titles, unread);
    }

    const ChatsListContent content = m_model.content();
    // These tests read one and the same content value, so at most one of the gap, the two empty
    // states and the rows is shown.
    m_gap->setVisible(content == ChatsListContent::SyncGap || content == ChatsListContent::ArchivedOnly);
    m_noChats->setVisible(content == ChatsListContent::NoChats);
    m_nothingFound->setVisible(content == ChatsListContent::NothingFound);
    m_rows->setVisible(content == ChatsListContent::Rows);
    m_rows->setRows(content == ChatsListContent::Rows ? m_model.shownList() : nullptr);
    m_bottomSpace->setFixedHeight(kEndSpace + static_cast<int>(floatingNavBarInset(this)));
    setLiveSpace(inputs.liveSession);
    placeOverlays();
}

// Turns the state of m_pull into the strip's height and the header's look. Run it after each
// change to m_pull, since nothing here listens to m_pull itself.
void ChatsTab::applyPull()
{
    const bool signedIn = m_state.currentUser() != nullptr;
    const int strip = storiesStripHeight(textScalerOf(this));
    // Signed out, the height stays 0 whatever m_pull holds. Otherwise an open strip gets its full
    // height and a pull its progress in whole pixels, so 37.6 becomes 38.
    int height = 0;
    if (signedIn)
        height = m_pull.storiesExpanded() ? strip : static_cast<int>(std::lround(m_pull.pullProgress()));
    // The strip follows the finger while pulled, and eases open or shut
    // otherwise.
    const bool following = !m_pull.storiesExpanded() && m_pull.pullProgress() > 0;
    setStripHeight(height, !following);
    const QString user = m_state.currentUserId();
    std::optional<QString> name;
    if (const UserPtr &me = m_state.currentUser())
        name = me->username.trimmed();
    m_header->setUser(name, m_pull.storiesExpanded());
}

void ChatsTab::setStripHeight(int height, bool animate)
{
    const Duration duration = reducedMotionDuration(this, kStripMotion);
    // The height the strip is heading for: a running ease's end value, or else its present fixed
    // height. Comparing against that lets repeated applyPull() calls leave a running ease
    // undisturbed.
    const int target = m_stripMotion->state() == QAbstractAnimation::Running ? m_stripMotion->endValue().toInt()
                                                                              : m_stories->minimumHeight();
    if (target == height && m_stories->minimumHeight() == m_stories->maximumHeight())
        return;
    m_stripMotion->stop();
    // While a finger pulls, animate is false and each height is set directly; an ease would trail
    // behind the finger.
    if (!animate || duration == Duration::zero() || !isVisible()) {
        m_stories->setFixedHeight(height);
        return;
    }
    m_stripMotion->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_stripMotion->setStartValue(m_stories->height());
    m_stripMotion->setEndValue(height);
    m_stripMotion->start();
}

// Sends m_buttonOffset to 0 for in place or 1 for slid out; placeOverlays() turns it into pixels.
// A change of direction starts from the present offset.
void ChatsTab::slideNewChatButton()
{
    const double target = m_fab.visible() ? 0 : 1;
    const Duration duration = reducedMotionDuration(this, kButtonSlide);
    m_buttonSlide->stop();
    // Hidden, it lets clicks through to the rows under it.
    m_newChat->setAttribute(Qt::WA_TransparentForMouseEvents, !m_fab.visible());
    if (duration == Duration::zero() || !isVisible()) {
        m_buttonOffset = target;
        placeOverlays();
        return;
    }
    m_buttonSlide->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_buttonSlide->setStartValue(m_buttonOffset);
    m_buttonSlide->setEndValue(target);
    m_buttonSlide->start();
}

// Shared by header drags and trackpad pans. end() goes first because it settles m_pull and says
// whether to refresh; applyPull() then shows the settled state before the refresh starts.
void ChatsTab::endPull()
{
    const bool refresh = m_pull.end();
    applyPull();
    if (refresh)
        startRefresh();
}

void ChatsTab::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refreshIndicator->setVisible(refreshing);
    placeOverlays();
}

void ChatsTab::startRefresh()
{
    // One refresh at a time: a pull made while one runs is dropped, and m_refreshRuns counts only
    // those that start.
    if (m_refreshing)
        return;
    ++m_refreshRuns;
    setRefreshing(true);
    const std::weak_ptr<bool> alive = m_alive;
    // The lambda has no captures because they would live in the lambda object, which is gone once
    // this function returns. Parameters are kept in the coroutine's own frame.
    auto run = [](ChatsTab *tab, AppState &state, std::weak_ptr<bool> alive) -> QCoro::Task<> {
        co_await waitAtMost(state.clock(), kRefreshLimit, refreshEverything(state));
        // The tab may have been destroyed during the wait, leaving the flag either false or
        // already freed. expired() is asked first, since lock() gives null for a freed flag.
        if (!alive.expired() && *alive.lock())
            tab->setRefreshing(false);
    };
    spawnDetached(run(this, m_state, alive));
}

bool ChatsTab::listAtTop() const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // The bar's value is a whole number, so with a minimum of 0 the tolerance of 1.5 accepts 0 and
    // 1 and turns down 2.
    return bar->value() <= bar->minimum() + 1.5;
}

// Places the overlays by hand, as no layout holds them. Call it after any change to the tab's
// size, the text scale, the navigation inset, m_buttonOffset or m_pinnedDrop.
void ChatsTab::placeOverlays()
{
    const int extent = headerExtent();
    m_scroll->setGeometry(rect());
    m_header->setGeometry(0, 0, width(), extent);
    m_pinnedBar->setGeometry(0, extent + m_pinnedDrop, width(), ChatFolderBar::kHeight + 6);
    const int inset = static_cast<int>(floatingNavBarInset(this));
    // At offset 1 the button moves down 1.6 * 56 = 89.6, rounded to 90 px. That is more than the
    // 72 px of button and margin, so without an inset it ends up wholly below the tab's edge. It
    // is hidden only on reaching 1, which keeps the slide visible.
    const int slide = static_cast<int>(std::lround(m_buttonOffset * 1.6 * m_newChat->height()));
    m_newChat->move(width() - 16 - m_newChat->width(), height() - inset - 16 - m_newChat->height() + slide);
    m_newChat->setVisible(m_buttonOffset < 1);
    // The refresh turns 72 px below the header's top, over the list.
    const QSize spinner = m_refreshIndicator->sizeHint();
    m_refreshIndicator->setGeometry((width() - spinner.width()) / 2, extent + 72 - spinner.height() / 2,
                                    spinner.width(), spinner.height());
    // The widget raised last is on top: the header covers the pinned bar where they meet, and the
    // new-chat button lies over everything. The scroll area is not raised and stays beneath them.
    m_pinnedBar->raise();
    m_refreshIndicator->raise();
    m_header->raise();
    m_newChat->raise();
    reportBannerPlacement();
}

void ChatsTab::onScroll()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const double offset = bar->value() - bar->minimum();
    if (m_fab.onScroll(offset))
        slideNewChatButton();
    // Noted before listScrolled(), which may close the strip, so the change can be seen
    // afterwards. The second half of the test catches a strip that still has some height after the
    // list has left its top without being expanded.
    const bool expanded = m_pull.storiesExpanded();
    m_pull.listScrolled(offset);
    if (expanded != m_pull.storiesExpanded() || (!listAtTop() && m_stories->height() > 0 && !expanded))
        applyPull();
    // The list's bar has gone under the header: its pinned copy shows.
    bool collapsed = false;
    // mapTo() gives the bar's place on screen, scrolling included. With a header of 60, a bar at
    // 61 still stands on its own, and at 60 the pinned copy takes over. At offset 0 the copy stays
    // hidden whatever the positions are.
    if (offset > 0)
        collapsed = m_folderBar->mapTo(this, QPoint(0, 0)).y() <= headerExtent();
    if (collapsed != m_headerCollapsed) {
        m_headerCollapsed = collapsed;
        m_pinnedBar->setVisible(collapsed);
        reportBannerPlacement();
    }
}

// The order matters: during a selection a tap only toggles, so a banned chat can be selected too.
// Outside a selection a banned chat shows its notice and is never passed to m_select.
void ChatsTab::onChatTap(const ChatPtr &chat)
{
    if (m_model.selecting()) {
        m_model.toggleSelected(chat->id);
        return;
    }
    if (m_model.isBanned(chat)) {
        spawnDetached(showAdministrativeBanDialog(this, administrativeBanNoticeForChat(*chat, m_state.currentUserId())));
        return;
    }
    if (m_select)
        m_select(ChatSelection{.chatId = chat->id, .title = m_model.titleOf(chat)});
}

// Serves both a row's menu, which gives its point, and the header's button, which passes nullopt.
// The callback may run after the tab has gone, hence the QPointer.
void ChatsTab::showActions(std::vector<ChatPtr> chats, std::optional<QPoint> at)
{
    QPointer<ChatsTab> tab(this);
    spawnDetached(showChatActions(QPointer<QWidget>(this), &m_state, std::move(chats), at, [tab] {
        if (tab)
            tab->m_model.clearSelection();
    }));
}

void ChatsTab::keyPressEvent(QKeyEvent *event)
{
    // Escape is used up only while selecting. Otherwise it goes to QWidget, whose default leaves
    // it to the parent.
    if (event->key() == Qt::Key_Escape && m_model.selecting()) {
        m_model.clearSelection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatsTab::openArchive()
{
    auto *screen = new ArchivedChatsScreen(m_state, m_options, m_select);
    // Without a navigator above the tab nothing would own the new screen, so it is deleted.
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("/archived-chats"))));
    else
        delete screen;
}

namespace {

// A lambda coroutine reads its captures through the lambda object: a free
// function keeps what it needs in its own frame.
QCoro::Task<> deleteFolderFromBar(QPointer<ChatsTab> tab, AppState *state, ChatFolder folder,
                                  QList<VelminaActionSheetItem> items)
{
    const std::optional<QString> choice = co_await showActionMenuAtPointer(tab, std::move(items), folder.title);
    // The tab may have gone while the menu was open. A menu closed without a choice ends here too,
    // since an empty optional differs from any string.
    if (!tab || choice != QStringLiteral("delete"))
        co_return;
    const WaitGuard noted(*state);
    // Folders are saved as a whole list, not removed one by one, so the list from before the
    // deletion is kept untouched for the undo to write back.
    const QList<ChatFolder> before = state->folders().customChatFolders();
    QList<ChatFolder> without = before;
    without.removeIf([&](const ChatFolder &f) { return f.folderId == folder.folderId; });
    std::optional<QString> error;
    try {
        // A returned string is the message to show, and nullopt means success. A caught
        // StaleAnswer also leaves error empty, so the undo is offered then as well.
        error = co_await state->folders().saveChatFolders(without);
    } catch (const StaleAnswer &) {
        // Overtaken by a newer set, most often the account's own push of this
        // one: still an undo to offer while the account is the one shown.
        if (!noted.holds())
            throw;
    }
    // Both the tab and the account can change during the save, so both are checked again before
    // anything is shown.
    OverlayHost *host = tab && noted.holds() ? OverlayHost::of(tab) : nullptr;
    if (!host)
        co_return;
    if (error) {
        host->showSnack(*error);
        co_return;
    }
    // "Вернуть" saves the folders as they were, in the account they were
    // deleted from.
    offerUndo(*host, *state, l10n::trFormat(QStringLiteral("Папка «{0}» удалена"), {folder.title}),
              [state, before] { spawnDetached(withoutResult(state->folders().saveChatFolders(before))); });
}

} // namespace

void ChatsTab::offerFolderDeletion(const ChatFolder &folder)
{
    VelminaActionSheetItem item;
    // deleteFolderFromBar() compares the menu's answer with this very string, so change the two
    // together.
    item.value = QStringLiteral("delete");
    item.label = l10n::tr(QStringLiteral("Удалить папку"));
    item.subtitle = l10n::tr(QStringLiteral("Чаты останутся в списке"));
    item.icon = chatsIcons::archive();
    item.color = VelminaColors::of(this).danger();
    item.destructive = true;
    spawnDetached(deleteFolderFromBar(QPointer<ChatsTab>(this), &m_state, folder, {item}));
}

// Either callback may be empty; openNewChat() and openSearch() then show a placeholder page
// instead.
void ChatsTab::setPageOpeners(std::function<void()> newChat, std::function<void()> search)
{
    m_openNewChat = std::move(newChat);
    m_openSearch = std::move(search);
}

void ChatsTab::openNewChat()
{
    if (m_openNewChat) {
        m_openNewChat();
        return;
    }
    openPlaceholder(QStringLiteral("CreateChatScreen"), l10n::tr(QStringLiteral("Новый чат")));
}

void ChatsTab::openSearch()
{
    if (m_openSearch) {
        m_openSearch();
        return;
    }
    openPlaceholder(QStringLiteral("SearchUsersScreen"), l10n::tr(QStringLiteral("Поиск людей и чатов")));
}

void ChatsTab::openPlaceholder(const QString &name, const QString &title)
{
    auto *page = new PlaceholderScreen({.name = name, .title = title, .withBack = true});
    spawnDetached(withoutResult(openInRightPanel(this, page)));
}

void ChatsTab::showEvent(QShowEvent *)
{
    // The scopes are found among the tab's ancestors, which may not be in place yet when the
    // constructor runs, so the lookup waits for a show. It comes before readState(), so later
    // scope changes are already being followed.
    watchScopes();
    readState();
    placeOverlays();
}

void ChatsTab::hideEvent(QHideEvent *)
{
    // On an ordinary hide isVisible() is already false here, so this reports the list as no longer
    // in front.
    reportBannerPlacement();
}

// Runs on each show, so every scope found is compared with the one remembered. The same scope
// isn't connected twice, and after a move under other parents the old scope is disconnected before
// the new one is followed.
void ChatsTab::watchScopes()
{
    m_hint->start(SearchMovedHintNotifier::of(this));
    auto *nav = nearestAttached<AdaptiveNavigationScope>(this);
    if (nav && nav != m_navScope) {
        if (m_navScope)
            disconnect(m_navScope, nullptr, this, nullptr);
        m_navScope = nav;
        connect(nav, &AdaptiveNavigationScope::changed, this, [this] {
            // The inset counts twice: in the space under the last row and in the new-chat button's
            // position.
            m_bottomSpace->setFixedHeight(kEndSpace + static_cast<int>(floatingNavBarInset(this)));
            placeOverlays();
        });
    }
    if (auto *media = MediaSettings::nearest(this); media && media != m_mediaScope) {
        if (m_mediaScope)
            disconnect(m_mediaScope, nullptr, this, nullptr);
        m_mediaScope = media;
        // A new text scale moves the header and every row below it.
        connect(media, &MediaSettings::changed, this, [this] {
            // The options are the same as before; the call is made for the new text scale, ahead
            // of apply(), which sets the heights around the rows.
            m_rows->setOptions(m_rows->options());
            apply();
        });
    }
    auto *pane = nearestAttached<PaneVisibilityScope>(this);
    if (pane && pane != m_paneScope) {
        if (m_paneScope)
            disconnect(m_paneScope, nullptr, this, nullptr);
        m_paneScope = pane;
        connect(pane, &PaneVisibilityScope::changed, this, [this] { readState(); });
    }
}

void ChatsTab::resizeEvent(QResizeEvent *)
{
    // A resize can cross the line between one pane and two, so the banner's room is judged again
    // before the overlays are placed.
    setLiveSpace(m_model.inputs().liveSession);
    placeOverlays();
}

void ChatsTab::paintEvent(QPaintEvent *)
{
    // The background is painted here because the scroll area's viewport and content don't fill
    // their own.
    QPainter(this).fillRect(rect(), VelminaColors::of(this).bgBody);
}

bool ChatsTab::eventFilter(QObject *watched, QEvent *event)
{
    // The pull at the top is a drag: on the header, or the list's own pull
    // past its top, which on a desktop is a trackpad pan (a wheel event with
    // a phase). A mouse wheel never pulls: people turn it past the top all
    // the time, and that must neither open the strip nor refresh.
    if (watched != m_scroll->viewport() || event->type() != QEvent::Wheel || !m_state.currentUser())
        return QWidget::eventFilter(watched, event);
    // The reader gets m_pull and answers with what the event did. A pulled event is used up, so
    // the list doesn't scroll along with the strip; after ended or passed it goes on to the scroll
    // area as usual.
    switch (m_pan.read(*static_cast<QWheelEvent *>(event), m_pull, listAtTop())) {
    case PullPanReader::Step::pulled:
        applyPull();
        return true;
    case PullPanReader::Step::ended:
        endPull();
        break;
    case PullPanReader::Step::passed:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
