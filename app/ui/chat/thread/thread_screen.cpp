// The screen's frame: the floating header and composer over the list, the
// first load and refreshes, the rows, presses on them and the live events.

#include "ui/chat/thread/thread_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/activity/activity_state.h"
#include "state/chats/chats_state.h"
#include "state/drafts/drafts_state.h"
#include "state/message_actions/message_actions.h"
#include "state/settings/appearance_settings.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_bubble_cap.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"

#include <QtCore/QCryptographicHash>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kFloatSide = 10;
constexpr int kFloatGap = 8;
constexpr int kListTop = 72;
constexpr int kListBottom = 104;
constexpr double kMaxComposerWidth = 1040;

// The surface belongs to `parent`, which deletes it.
VelminaGlassSurface *threadGlass(double radius, QWidget *parent)
{
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(radius);
    return new VelminaGlassSurface(options, parent);
}

QToolButton *headerCircleButton(const VelminaIcon &icon, const QString &label, QWidget *parent)
{
    auto *button = makeIconButton(icon, 20, VelminaColors::of(parent).accent, label, ThreadScreen::kHeaderHeight, parent);
    button->setAccessibleName(label);
    button->setFixedSize(ThreadScreen::kHeaderHeight, ThreadScreen::kHeaderHeight);
    return button;
}

// A fingerprint of the comment's whole content, used as its row's revision: an edit or a new
// reaction gives another number and the list measures the row again. On top of it rebuild() flips
// bit 0 for the user's own rows and bit 1 while snow caps are shown, as both change the look
// without changing the comment.
quint64 revisionOf(const Json &comment)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(comment.dump()), QCryptographicHash::Md5);
    quint64 value = 0;
    // The first eight bytes are joined with the first one highest, so 0x01, 0x02 begin 0x0102. The
    // cast to quint8 matters where char is signed: a byte such as 0x80 would otherwise spread ones
    // over the upper bits.
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<quint8>(hash[i]);
    return value;
}

} // namespace

ThreadScreen::ThreadScreen(AppState &state, QString chatId, QString threadRootId, const ChatPageFactory *pages,
                           FilePicker *picker, QWidget *parent)
    : NavigatorPage(parent), m_state(state), m_chatId(std::move(chatId)), m_model(std::move(threadRootId)),
      m_picker(picker), m_pages(const_cast<ChatPageFactory *>(pages)), m_rows(state.clock())
{
    setObjectName(QStringLiteral("ThreadScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // A picker passed in stays the caller's. Only the one made here is owned by the screen, and
    // m_picker points at whichever is in use.
    if (!m_picker) {
        m_ownPicker = std::make_unique<QtFilePicker>(this);
        m_picker = m_ownPicker.get();
    }
    m_userId = m_state.currentUserId();
    m_list = new MessageListView(this);
    m_list->setObjectName(QStringLiteral("thread-comments"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setRenderer(&m_rows);
    // 72 + 8 = 80 pixels, so the oldest comment can be scrolled clear of the floating header.
    m_list->setTopPadding(kListTop + kFloatGap);
    if (PerformanceSettings *performance = m_state.performanceSettings())
        m_list->setCacheExtent(1.5 * performance->listCacheExtent());
    // Mouse and wheel events of a scroll area arrive at its viewport, so the filter has to sit
    // there and not on the list.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &MessageListView::rowPressed, this, &ThreadScreen::rowPressed);
    auto *pictures = NetworkPictureSource::forAccount(m_state, this);
    connect(pictures, &PictureSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    m_rows.setPictureSource(pictures);
    // The renderer may ask for a frame late, hence the guarded pointer to the viewport.
    m_rows.setRepaint([viewport = QPointer<QWidget>(m_list->viewport())] {
        if (viewport)
            viewport->update();
    });
    m_bubbleActions = std::make_unique<AppStateBubbleActions>(m_state, this);
    m_bubbleActions->setPictureSource(pictures);
    // A chat a comment names (a channel's mention) opens over the comments.
    m_bubbleActions->setChatHandler([this](const QString &chatId, const QString &title) { openChatPage(chatId, title); });
    m_interactions = new BubbleInteractions(*m_list, m_rows.bubbles(), *m_bubbleActions, this);
    m_interactions->setChatId(m_chatId);
    m_interactions->setClock(&m_state.clock(), m_state.appearance().messageAnimationEnabled());
    // The bubble stands right of the avatar, under the name line.
    m_interactions->setBubbleFrame([this](int index, int width) -> std::optional<QRectF> {
        // The index may come from a layout older than the current rows, so it is checked before it
        // is used.
        if (index < 0 || index >= static_cast<int>(m_list->rows().size()))
            return std::nullopt;
        return m_rows.bubbleFrame(index, m_list->rows()[static_cast<std::size_t>(index)], width);
    });

    m_spinner = new VelminaSpinner(32, 2.5, this);
    m_refreshSpinner = new VelminaSpinner(28, 2.5, this);
    m_refreshSpinner->setObjectName(QStringLiteral("thread-refresh-indicator"));
    // It floats above the list and must not swallow presses meant for the rows under it.
    m_refreshSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_refreshSpinner->hide();
    m_emptyBox = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_emptyBox);
    emptyColumn->setAlignment(Qt::AlignCenter);
    m_emptyIcon = new QLabel(m_emptyBox);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_empty = new QLabel(m_emptyBox);
    m_empty->setObjectName(QStringLiteral("thread-empty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFixedWidth(300);
    emptyColumn->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_empty, 0, Qt::AlignHCenter);

    buildHeader();
    buildComposer();
    // Opening the page puts the keyboard in the composer.
    setFocusProxy(m_input->field());

    // What was typed here before and left unsent comes back.
    m_composer.setText(m_state.drafts().commentDraft(draftSubject()));
    // Connected after the draft is put back, so restoring it does not run onComposerChanged() as
    // if the user had typed.
    connect(&m_composer, &AnimatedEmojiTextEditingController::changed, this, &ThreadScreen::onComposerChanged);
    connect(&m_state, &AppState::changed, this, &ThreadScreen::onStateChanged);
    // A bare id never equals the key onStateChanged() builds, which holds slashes. The first state
    // change therefore rebuilds the rows.
    m_userKey = m_state.currentUserId();
    // The header and composer must exist by now: the load ends in rebuild(), which styles and
    // places them.
    spawnDetached(loadThread());
    // Live events from the first turn after the start: those before it are
    // not seen (the load answers for them).
    QMetaObject::invokeMethod(
        this,
        [this] {
            connect(&m_state, &AppState::threadEvent, this, &ThreadScreen::onThreadEvent);
        },
        Qt::QueuedConnection);
    rebuild();
    // The bubbles' snow caps come and go with the winter look.
    WinterThemeScope::follow(this, [this] { rebuild(); });
}

// The alive flag drops before anything else, since timers and waiting coroutines hold weak copies
// of it and check it before they touch the screen.
ThreadScreen::~ThreadScreen()
{
    *m_alive = false;
    m_hold.reset();
    m_typingTimer.reset();
    // Leaving in the middle of typing must still send the stop, because the timer that could have
    // done so was just dropped.
    if (m_typingSent)
        m_state.activity().emitThreadTypingStop(m_chatId, threadRootId());
    // Cut by hand, so that no state change reaches the screen while its members are being torn
    // down.
    disconnect(&m_state, nullptr, this, nullptr);
}

// A page on its way out still exists but takes no more input, events or errors. rebuild() checks
// the flag alone, so a closing page can still redraw.
bool ThreadScreen::alive() const { return *m_alive && !isClosing(); }

std::function<bool()> ThreadScreen::stillWanted() const
{
    // The test may be called after the screen is gone, so it holds nothing strongly. The flag and
    // the pointer are checked before isClosing() is asked.
    return [alive = std::weak_ptr<bool>(m_alive), self = QPointer<const ThreadScreen>(this)] {
        const auto flag = alive.lock();
        return flag && *flag && self && !self->isClosing();
    };
}

void ThreadScreen::buildHeader()
{
    m_backSurface = threadGlass(27, this);
    m_back = headerCircleButton(VelminaIcons::back(), l10n::tr(QStringLiteral("Назад")), m_backSurface);
    m_back->setObjectName(QStringLiteral("thread-back"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        // A click that arrives while another page lies on top must not pop that page.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });

    m_titleCapsule = threadGlass(27, this);
    auto *titleRow = new QHBoxLayout(m_titleCapsule);
    titleRow->setContentsMargins(18, 0, 0, 0);
    m_title = new QLabel(m_titleCapsule);
    m_title->setObjectName(QStringLiteral("thread-title"));
    m_title->setTextFormat(Qt::PlainText);
    // With an ignored width the label neither demands room for a long title nor widens the
    // capsule. It takes what the search button leaves, and placeParts() cuts the text to that.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_title->setFont(bold);
    m_searchButton = headerCircleButton(iconly(0xE94B), l10n::tr(QStringLiteral("Поиск")), m_titleCapsule);
    m_searchButton->setObjectName(QStringLiteral("thread-search"));
    connect(m_searchButton, &QToolButton::clicked, this, &ThreadScreen::toggleSearch);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_searchButton);
    // A drag down on the title row pulls the list as a pan past its top does.
    m_titleCapsule->installEventFilter(this);
    // The label covers most of the capsule and receives the mouse first, so both are watched.
    m_title->installEventFilter(this);

    m_searchCapsule = threadGlass(27, this);
    auto *searchRow = new QHBoxLayout(m_searchCapsule);
    searchRow->setContentsMargins(16, 0, 0, 0);
    auto *searchIcon = themedIconLabel(iconly(0xE94B), 18, [](const QWidget *w) { return VelminaColors::of(w).textSec; },
                                       m_searchCapsule);
    m_searchField = new QLineEdit(m_searchCapsule);
    m_searchField->setObjectName(QStringLiteral("thread-search-field"));
    m_searchField->setPlaceholderText(l10n::tr(QStringLiteral("Поиск в комментариях")));
    m_searchField->setFrame(false);
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The single path from the field to the rows: each change stores the query and filters again.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        if (alive())
            rebuild();
    });
    m_searchClose = headerCircleButton(VelminaIcons::close(), l10n::tr(QStringLiteral("Закрыть поиск")), m_searchCapsule);
    m_searchClose->setObjectName(QStringLiteral("thread-search-close"));
    connect(m_searchClose, &QToolButton::clicked, this, &ThreadScreen::toggleSearch);
    searchRow->addWidget(searchIcon);
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(m_searchClose);
    m_searchCapsule->hide();
}

// Opens or closes the search and starts the header's switch from the beginning, even when the
// previous switch is still running. The query is dropped on closing, so all comments come back.
void ThreadScreen::toggleSearch()
{
    m_searchOpen = !m_searchOpen;
    if (!m_searchOpen) {
        m_searchField->clear();
        m_search.clear();
    }
    // The shown one fades and narrows away while the other comes.
    m_titleCapsule->show();
    m_searchCapsule->show();
    m_headerT = 0;
    m_headerStartedAt = m_state.clock().monotonic();
    if (m_state.appearance().messageAnimationEnabled()) {
        // Two timers share one step. The repeating one draws the frames and the single shot lands
        // on the full duration, so the end does not wait for the next 16 ms tick.
        m_headerTick = m_state.clock().repeating(std::chrono::milliseconds(16), [this] { stepHeaderSwitch(); });
        m_headerEnd = m_state.clock().singleShot(kHeaderSwitch, [this] { stepHeaderSwitch(); });
    } else {
        // With animations off the switch is finished at once, and placeParts() below puts the
        // shown capsule at its full width.
        m_headerT = 1;
    }
    placeParts();
    if (m_searchOpen)
        QMetaObject::invokeMethod(
            this,
            [field = QPointer<QLineEdit>(m_searchField)] {
                if (field)
                    field->setFocus();
            },
            Qt::QueuedConnection);
    rebuild();
}

QWidget *ThreadScreen::titleCapsule() const { return m_titleCapsule; }

QWidget *ThreadScreen::searchCapsule() const { return m_searchCapsule; }

QWidget *ThreadScreen::refreshIndicator() const { return m_refreshSpinner; }

void ThreadScreen::stepHeaderSwitch()
{
    // Progress comes from the time passed, not from counting ticks, so late or lost ticks do not
    // stretch the switch. Halfway through kHeaderSwitch it is 0.5, and the clamp holds a late step
    // at 1.
    const double elapsed = std::chrono::duration<double>(m_state.clock().monotonic() - m_headerStartedAt).count();
    m_headerT = std::clamp(elapsed / std::chrono::duration<double>(kHeaderSwitch).count(), 0.0, 1.0);
    if (m_headerT >= 1) {
        // Dropping the handles stops both timers; at 1 nothing is left to step.
        m_headerTick.reset();
        m_headerEnd.reset();
    }
    placeParts();
}

// Lays out the title and search capsules in the row right of the back button. At rest one fills
// the row and the other is hidden; during a switch both are drawn with shares that add up to 1.
void ThreadScreen::placeHeader(const QRect &rest)
{
    QWidget *shown = m_searchOpen ? static_cast<QWidget *>(m_searchCapsule) : m_titleCapsule;
    QWidget *leaving = m_searchOpen ? static_cast<QWidget *>(m_titleCapsule) : m_searchCapsule;
    if (m_headerT >= 1) {
        // An opacity effect makes Qt draw the widget through an extra buffer, so it is removed as
        // soon as the switch ends.
        shown->setGraphicsEffect(nullptr);
        leaving->setGraphicsEffect(nullptr);
        leaving->hide();
        shown->show();
        shown->setGeometry(rest);
        return;
    }
    // Each takes its share of the width about the row's centre and fades
    // with it.
    const auto place = [&rest](QWidget *capsule, double share, bool coming) {
        // In a row 400 wide at progress 0.25, the coming capsule is 100 wide and starts 150 in.
        // The leaving one is 300 wide and starts 50 in.
        const int w = static_cast<int>(std::round(rest.width() * share));
        capsule->setGeometry(rest.x() + (rest.width() - w) / 2, rest.y(), w, rest.height());
        // The effect is kept from step to step; setting a new one each time would delete the old
        // one at every frame.
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(capsule->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(capsule);
            capsule->setGraphicsEffect(fade);
        }
        fade->setOpacity(share);
        // The coming one is there at once (its field takes the keyboard).
        capsule->setVisible(coming || share > 0);
    };
    place(shown, m_headerT, true);
    place(leaving, 1 - m_headerT, false);
}

// Counts every comment held, not just those the search shows.
QString ThreadScreen::titleText() const
{
    return l10n::trFormat(QStringLiteral("Комментарии ({0})"), {static_cast<int>(m_model.comments().size())});
}

std::vector<Json> ThreadScreen::shownComments() const
{
    std::vector<Json> shown;
    for (const int index : filterThreadComments(m_model.comments(), m_search))
        shown.push_back(m_model.comments()[static_cast<std::size_t>(index)]);
    return shown;
}

// Returns a copy on purpose. Callers pass it to work that waits, and the model's list may be
// replaced meanwhile.
std::optional<Json> ThreadScreen::commentById(const QString &id) const
{
    for (const Json &comment : m_model.comments())
        if (commentIdOf(comment) == id)
            return comment;
    return std::nullopt;
}

// The signal goes out after the rebuild, so a listener finds the rows already up to date.
void ThreadScreen::setComments(std::function<void()> change)
{
    change();
    rebuild();
    Q_EMIT commentsChanged();
}

// Serves the first load and every refresh. Shown copies win the merge, so a comment sent or edited
// while the answer was on its way is not undone by it.
QCoro::Task<> ThreadScreen::loadThread()
{
    // Made before the wait, so that it can tell afterwards whether the answer still concerns this
    // screen.
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto loading = m_state.messageActions().loadThreadComments(threadRootId());
    Json result = co_await std::move(loading);
    // The screen may have been destroyed during the wait. No member may be touched above this
    // check.
    if (!guard.holds())
        co_return;
    // Lowered on failure too: the rebuild then swaps the spinner for the old comments or the empty
    // text.
    m_loading = false;
    const std::optional<QString> error = m_model.applyLoad(std::move(result));
    rebuild();
    Q_EMIT commentsChanged();
    // A failed load leaves the reader where they were; only a good one goes on to jump to the
    // newest comment.
    if (error) {
        showError(*error);
        co_return;
    }
    scrollToBottom(false);
}

bool ThreadScreen::isNearBottom() const
{
    // A list that has no position yet counts as being at the end, so the first comment to arrive
    // is scrolled to.
    return !m_list->hasPosition() || m_list->offset() < MessageListView::kAtBottomPx;
}

bool ThreadScreen::listAtTop() const
{
    // The list counts from its newest end: its top is the largest offset.
    return !m_list->isVisible() || !m_list->hasPosition() || m_list->offset() >= m_list->maxOffset() - 1.5;
}

void ThreadScreen::endPull()
{
    // Read before the controller is put back, since the outcome of this pull decides whether to
    // refresh.
    const bool refresh = m_pull.end();
    // The controller opens a strip past the refresh distance; this page has
    // none, so the next pull starts from closed again.
    if (m_pull.storiesExpanded())
        m_pull.toggle();
    if (refresh)
        startRefresh();
}

void ThreadScreen::startRefresh()
{
    // One refresh at a time: a second pull while one is running is ignored.
    if (m_refreshing || !alive())
        return;
    setRefreshing(true);
    // The lambda captures nothing. It is gone once startRefresh() returns, while the coroutine
    // goes on, so the screen and the flag travel as parameters, which the coroutine keeps for
    // itself.
    auto run = [](ThreadScreen *screen, std::weak_ptr<bool> alive) -> QCoro::Task<> {
        co_await screen->loadThread();
        // loadThread() also returns when the screen went away during the wait, so the flag is
        // checked before the pointer is used. The spinner stops after a failed load as well.
        if (const auto flag = alive.lock(); flag && *flag)
            screen->setRefreshing(false);
    };
    spawnDetached(run(this, m_alive));
}

void ThreadScreen::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refreshSpinner->setVisible(refreshing);
    placeParts();
}

void ThreadScreen::scrollToBottom(bool animate)
{
    // The rows were only just set and have no measured heights yet, so the scroll waits for the
    // next layout. By then the list or the screen may be gone.
    m_list->afterNextLayout([list = QPointer<MessageListView>(m_list), alive = std::weak_ptr<bool>(m_alive), animate] {
        const auto flag = alive.lock();
        if (!flag || !*flag || !list || !list->hasPosition())
            return;
        if (animate)
            list->animateTo(0, std::chrono::milliseconds(280));
        else
            list->jumpTo(0);
    });
}

void ThreadScreen::showError(const QString &text)
{
    if (!alive())
        return;
    // The text passes through threadErrorText(), so a technical message is replaced by the generic
    // one. The last argument is the composer's height plus two gaps: 56 gives 56 + 16 = 72.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(threadErrorText(text), std::nullopt, std::nullopt,
                        m_composerBlock ? std::optional<double>(m_composerBlock->height() + 2 * kFloatGap) : std::nullopt);
}

// AppState::changed announces far more than this page shows. The key gathers what matters here,
// and the rows are rebuilt only when it differs.
void ThreadScreen::onStateChanged()
{
    if (!alive())
        return;
    const QString userId = m_state.currentUserId();
    if (userId != m_userId) {
        // Another account: nothing of the old answers stays on the screen.
        m_userId = userId;
        m_model.clear();
        cancelReply();
        m_typingTimer.reset();
        // Lowered without emitting a stop, so neither this code nor the destructor later sends one
        // in the new account's name.
        m_typingSent = false;
        // A send of the old account ends without a word here.
        m_sending = false;
        m_composer.setText(QString());
        // An empty key can't match the one built below, so the switch ends in a rebuild.
        m_userKey.clear();
    }
    const auto &book = m_state.chats().contactBookUsers();
    // The contact book is compared by its buffer address and size instead of its contents, which
    // keeps the test cheap however long the book is. Names in the rows come from it. The last
    // character is the animation setting.
    const QString key = userId + QLatin1Char('/') + QString::number(reinterpret_cast<quintptr>(book.data())) +
                        QLatin1Char('/') + QString::number(book.size()) +
                        (m_state.appearance().messageAnimationEnabled() ? u'1' : u'0');
    if (key == m_userKey)
        return;
    m_userKey = key;
    rebuild();
}

// Derives everything visible from the model, the query and the appearance settings. It may be
// called at any time after the constructor has built the parts, and calling it twice in a row
// gives the same rows, save for the fresh marks, which are used up.
void ThreadScreen::rebuild()
{
    if (!*m_alive)
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    // The full title goes into the tooltip because the label itself may be cut short. The label's
    // text is set in placeParts(), once its width is known.
    m_title->setToolTip(titleText());
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textMain.name()));
    QPalette searchColours = m_searchField->palette();
    searchColours.setColor(QPalette::Text, colors.textMain);
    searchColours.setColor(QPalette::PlaceholderText, colors.textSec);
    m_searchField->setPalette(searchColours);
    const std::vector<int> shown = filterThreadComments(m_model.comments(), m_search);
    const bool searching = !m_search.trimmed().isEmpty() || !m_search.isEmpty();
    m_spinner->setVisible(m_loading);
    // The spinner, the empty text and the list exclude one another: loading shows the first, no
    // hits the second, anything else the third.
    const bool empty = !m_loading && shown.empty();
    m_emptyBox->setVisible(empty);
    m_list->setVisible(!m_loading && !shown.empty());
    if (empty) {
        // The same box serves two cases, a search without hits and a thread without comments; the
        // query decides the text and the icon.
        const bool searchText = !m_search.isEmpty();
        m_empty->setText(searchText ? l10n::tr(QStringLiteral("Ничего не найдено"))
                                    : l10n::tr(QStringLiteral("Комментариев пока нет. Будьте первым!")));
        QColor faded = colors.textSec;
        m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(faded.name()));
        faded.setAlphaF(0.45);
        m_emptyIcon->setPixmap(VelminaIcons::pixmap(searchText ? iconly(0xE94B) : iconly(0xE922), 56, faded,
                                                    devicePixelRatioF()));
    }
    Q_UNUSED(searching);

    // The rows, newest first.
    const ThemedBubbleLook look = themedBubbleLook(m_list);
    BubbleEnvironment environment{};
    environment.colors = look.colors;
    environment.isDark = look.isDark;
    environment.fontSize = m_state.appearance().chatFontPx();
    environment.currentUserId = m_state.currentUserId();
    environment.animationsOn = m_state.appearance().messageAnimationEnabled();
    environment.avatarBase = avatarBaseColorFor(m_list);
    environment.snowCaps = winterSnowCapsShown(m_list);
    m_rows.setEnvironment(environment, look.font);
    const QString me = m_state.currentUserId();
    std::vector<CommentRow> rows;
    std::vector<MessageListRow> listRows;
    rows.reserve(shown.size());
    listRows.reserve(shown.size());
    // The model runs oldest first and the list newest first. Shown indexes 0, 2, 5 become rows 5,
    // 2, 0.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const Json &comment = m_model.comments()[static_cast<std::size_t>(*it)];
        CommentRow row;
        row.id = commentIdOf(comment);
        // This uses up the mark, so the next rebuild brings the row without an entrance. A comment
        // hidden by the search is not asked about and keeps its mark until a rebuild shows it.
        row.fresh = m_model.takeFresh(row.id);
        const QString senderId = commentSenderIdOf(comment);
        // While signed out `me` is empty, as is the id of a comment without a sender. Without the
        // first test such comments would be drawn as the user's own.
        row.own = !me.isEmpty() && senderId == me;
        const Json *sender = field(comment, "sender");
        row.name = m_state.chats().userDisplayName(senderId, commentDisplayName(sender));
        // Left unset when the sender is a bare id or missing, as there is no map to read a picture
        // from.
        std::optional<QString> avatarFallback;
        if (sender && sender->is_object())
            avatarFallback = readOptionalText(*sender, {"avatar"});
        row.avatar = {.name = row.name, .base = environment.avatarBase,
                      .imageUrl = m_state.chats().userAvatarUrl(senderId, avatarFallback)};
        for (const CommentReactionChip &chip : commentReactionChips(comment))
            row.chips.emplace_back(chip.emoji, chip.count);
        // The bubble draws a copy: the edited mark only for a true flag, and
        // no reactions (the row's chips stand for them).
        Json drawn = comment;
        drawn["isEdited"] = readFlag(comment, {"isEdited"});
        drawn["reactions"] = Json::array();
        // Only a missing "chatId" is filled in, so that the message read from the copy carries a
        // chat. The model's comment stays as the server sent it.
        if (!drawn.contains("chatId"))
            drawn["chatId"] = m_chatId.toStdString();
        BubbleInputs inputs;
        inputs.message = Message::fromJson(drawn, m_state.clock());
        inputs.isMine = row.own;
        inputs.senderName = row.name;
        inputs.chatId = m_chatId;
        row.bubble = BubbleRow{false, {}, inputs};
        // A cap coming or going measures the row again.
        listRows.push_back({row.id, revisionOf(comment) ^ (row.own ? 1u : 0u) ^ (environment.snowCaps ? 2u : 0u)});
        // Moved last, because the list row above still needs its id.
        rows.push_back(std::move(row));
    }
    // The renderer gets its rows before the list does. The list addresses them by index when it
    // measures and paints, so the two must already agree when it starts.
    m_rows.setRows(std::move(rows));
    m_list->setRows(std::move(listRows));
    syncComposer();
    // Comes last: the composer's height may just have changed, and the title's count is written
    // there.
    placeParts();
}

void ThreadScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // Queued so that the focus is taken after the show has been dealt with. By then the page may
    // be gone or hidden again, or the search open, and the keyboard is left alone.
    QMetaObject::invokeMethod(
        this,
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            const auto flag = alive.lock();
            if (flag && *flag && isVisible() && !m_searchOpen)
                m_input->keepFocus();
        },
        Qt::QueuedConnection);
}

void ThreadScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    placeParts();
}

// Places every part from the page's current size and can be called at any time after construction.
// The list fills the whole page and runs beneath the floating header and composer; its padding and
// inset keep the outermost rows clear of them.
void ThreadScreen::placeParts()
{
    const int w = width();
    const int h = height();
    m_list->setGeometry(0, 0, w, h);
    m_spinner->adjustSize();
    m_spinner->move((w - m_spinner->width()) / 2, (h - m_spinner->height()) / 2);
    // The room between the header and the composer: a page of 400 by 700 gives 352 by 524. The
    // lower bound of 0 keeps a tiny window from producing a negative size.
    m_emptyBox->setGeometry(24, kListTop, std::max(0, w - 48), std::max(0, h - kListTop - kListBottom));
    const int top = kFloatGap;
    m_backSurface->setGeometry(kFloatSide, top, kHeaderHeight, kHeaderHeight);
    m_back->move(0, 0);
    const QRect rest(kFloatSide + kHeaderHeight + kFloatGap, top, std::max(0, w - 2 * kFloatSide - kHeaderHeight - kFloatGap),
                     kHeaderHeight);
    placeHeader(rest);
    // The title is cut to the width its capsule's layout gives it now.
    m_titleCapsule->layout()->activate();
    // Must follow the activated layout, as the label's old width would cut the text wrongly during
    // a header switch. At least 40 pixels are assumed, so a capsule narrowed to nothing still gets
    // some text.
    m_title->setText(m_title->fontMetrics().elidedText(titleText(), Qt::ElideRight, std::max(40, m_title->width())));
    // A page 400 wide gives a composer of 380; one 1200 wide gives 1040, centred with 80 on either
    // side.
    const int composerWidth = static_cast<int>(std::min<double>(w - 2 * kFloatSide, kMaxComposerWidth));
    const int composerHeight = m_composerBlock->sizeHint().height();
    m_composerBlock->setGeometry((w - composerWidth) / 2, h - kFloatGap - composerHeight, composerWidth, composerHeight);
    // Follows the composer as it grows. A height of 60 gives max(104, 76) + 8 = 112, and a height
    // of 120 gives max(104, 136) + 8 = 144.
    m_list->setBottomInset(std::max<double>(kListBottom, composerHeight + 2 * kFloatGap) + kFloatGap);
    const QSize turning = m_refreshSpinner->sizeHint();
    m_refreshSpinner->setGeometry((w - turning.width()) / 2, kRefreshIndicatorTop, turning.width(), turning.height());
    // Each raise puts its widget above those raised before, so the refresh spinner ends up over
    // the list but under the header and composer.
    m_refreshSpinner->raise();
    m_backSurface->raise();
    m_titleCapsule->raise();
    m_searchCapsule->raise();
    m_composerBlock->raise();
}

// Called by the list once it knows which row and target were hit. The right button opens the menu
// at once; the left one only records the press, and eventFilter() decides on move or release
// whether it was a swipe or a tap.
void ThreadScreen::rowPressed(const QString &key, const QString &target, Qt::MouseButton button, QPoint globalPos)
{
    if (!alive())
        return;
    // `key` is the comment's id. The row may have outlived its comment, in which case the press is
    // dropped.
    const std::optional<Json> comment = commentById(key);
    if (!comment)
        return;
    if (button == Qt::RightButton) {
        // A left press still under way is forgotten, so its hold can't open a second menu.
        m_press.reset();
        m_hold.reset();
        spawnDetached(showCommentMenu(*comment, globalPos));
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // m_pressedAt was stored by eventFilter() from the same mouse press, before the list reported
    // the row. Recorded for links as well, so a row can be swiped from one.
    m_press = Press{key, target, m_pressedAt, globalPos};
    // A link's own long press offers the link's actions: the comment's menu
    // does not open over them.
    const BubbleTarget::Kind part = BubbleTarget::parse(target).kind;
    if (part == BubbleTarget::Kind::token || part == BubbleTarget::Kind::linkCard)
        return;
    // The timer lives in m_hold; resetting that on a swipe or a release is what cancels the hold.
    m_hold = m_state.clock().singleShot(kHold, [this, alive = std::weak_ptr<bool>(m_alive)] {
        const auto flag = alive.lock();
        if (!flag || !*flag || !m_press || m_press->swiping)
            return;
        // Tells the release that this press has been used, so letting go of a held chip does not
        // toggle the reaction too.
        m_press->held = true;
        // Looked up again, because a live event may have changed or deleted the comment during the
        // hold.
        const std::optional<Json> held = commentById(m_press->key);
        if (!held)
            return;
        // A held chip tells who gave that reaction; anywhere else the menu.
        if (m_press->target.startsWith(ThreadCommentRows::kChipTarget)) {
            // "chip:2" gives 2. The chips are read afresh, so the index is checked against the
            // current ones.
            const int index = m_press->target.mid(ThreadCommentRows::kChipTarget.size()).toInt();
            const std::vector<CommentReactionChip> chips = commentReactionChips(*held);
            if (index >= 0 && index < static_cast<int>(chips.size()))
                spawnDetached(showReactionUsers(chips[static_cast<std::size_t>(index)].emoji,
                                                chips[static_cast<std::size_t>(index)].users));
            return;
        }
        spawnDetached(showCommentMenu(*held, m_press->globalAt));
    });
}

// Handles three gestures: the wheel pan that pulls to refresh, the drag on the title row that does
// the same, and the move and release of a press that rowPressed() recorded.
bool ThreadScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        switch (m_pan.read(*static_cast<QWheelEvent *>(event), m_pull, listAtTop())) {
        case PullPanReader::Step::pulled:
            // Consumed, or the list would scroll by the same movement.
            return true;
        case PullPanReader::Step::ended:
            endPull();
            break;
        case PullPanReader::Step::passed:
            break;
        }
    }
    if ((watched == m_titleCapsule || watched == m_title) && event->isPointerEvent()) {
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (mouse && event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_pullDragY = mouse->globalPosition().y();
            m_pull.beginDrag(listAtTop());
        } else if (mouse && event->type() == QEvent::MouseMove && m_pullDragY) {
            // The controller takes steps, not totals: a pointer going from 100 to 112 to 130 sends
            // 12 and then 18.
            m_pull.dragBy(mouse->globalPosition().y() - *m_pullDragY);
            m_pullDragY = mouse->globalPosition().y();
        } else if (mouse && event->type() == QEvent::MouseButtonRelease && m_pullDragY && mouse->button() == Qt::LeftButton) {
            m_pullDragY.reset();
            endPull();
        }
        // The event is passed on in any case, so the title row only listens.
        return NavigatorPage::eventFilter(watched, event);
    }
    // Where a press lands, in the viewport's own coordinates, before the
    // list tells which row it hit.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressedAt = static_cast<QMouseEvent *>(event)->position();
    // Everything below needs a recorded press. Presses on empty space have none and go their usual
    // way.
    if (watched != m_list->viewport() || !m_press)
        return NavigatorPage::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF moved = mouse->position() - m_press->at;
        // A swipe needs more than 8 pixels sideways and more sideways than up or down: (12, 5)
        // starts one, while (12, 15) and (8, 0) do not. Once started it lasts until release, and a
        // hold that has fired rules it out.
        if (!m_press->swiping && !m_press->held && std::abs(moved.x()) > 8 && std::abs(moved.x()) > std::abs(moved.y())) {
            m_press->swiping = true;
            m_hold.reset();
            // Nor does a link under the finger open once the row moved.
            m_interactions->gesture().cancel();
        }
        if (m_press->swiping) {
            // The offset follows the pointer from the point of the press, up to kSwipeLimit either
            // way.
            m_rows.setSwipeOffset(m_press->key, std::clamp(moved.x(), -kSwipeLimit, kSwipeLimit));
            m_list->viewport()->update();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Copied before the member is cleared, so the press is over whichever way this branch
        // returns.
        const Press press = *m_press;
        m_press.reset();
        m_hold.reset();
        if (press.swiping) {
            // Read before the row is put back to 0, since its size decides whether the reply
            // starts. Both directions count.
            const double offset = m_rows.swipeOffset(press.key);
            m_rows.setSwipeOffset(press.key, 0);
            m_list->viewport()->update();
            if (std::abs(offset) >= kSwipeFires)
                if (const std::optional<Json> comment = commentById(press.key))
                    startReply(*comment);
            return true;
        }
        if (press.held)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Sums both distances: a release 4 right and 4 down is 8 and still a tap, while 5 and 4
        // make 9 and are not.
        if ((mouse->position() - press.at).manhattanLength() > 8)
            return false;
        const std::optional<Json> comment = commentById(press.key);
        if (!comment)
            return false;
        if (press.target == ThreadCommentRows::kAvatarTarget) {
            spawnDetached(openSenderChat(*comment));
        } else if (press.target == ThreadCommentRows::kAddChipTarget) {
            // "chip-add" does not begin with "chip:", so the add button can't be mistaken for a
            // numbered chip.
            spawnDetached(pickReaction(*comment));
        } else if (press.target.startsWith(ThreadCommentRows::kChipTarget)) {
            const int index = press.target.mid(ThreadCommentRows::kChipTarget.size()).toInt();
            const std::vector<CommentReactionChip> chips = commentReactionChips(*comment);
            // The reactions may have changed between press and release. An index past the end does
            // nothing.
            if (index >= 0 && index < static_cast<int>(chips.size()))
                spawnDetached(toggleReaction(*comment, chips[static_cast<std::size_t>(index)].emoji));
        }
    }
    // A tap handled here is not consumed; the release still reaches the list.
    return NavigatorPage::eventFilter(watched, event);
}

// Passes a live event to the model and redraws only if it had an effect. Typing rebuilds too, but
// does not count as a change of the comments.
void ThreadScreen::onThreadEvent(const Json &event)
{
    if (!alive())
        return;
    // Asked before the rebuild, because a new row changes where the end is.
    const bool atEnd = isNearBottom();
    const QString ownName = m_state.currentUser() ? m_state.currentUser()->username : QString();
    const ThreadEventEffect effect = m_model.applyEvent(event, ownName);
    if (effect == ThreadEventEffect::none)
        return;
    rebuild();
    if (effect != ThreadEventEffect::typing)
        Q_EMIT commentsChanged();
    // Only someone already reading the newest comments is taken to the new one; a reader further
    // up keeps their place.
    if (effect == ThreadEventEffect::appended && atEnd)
        scrollToBottom(true);
}

} // namespace velmina
