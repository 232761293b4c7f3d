/*
 * Builds the posts section as a stack of five holders under a row of pills and keeps it in step
 * with the signed-in account. follow() runs at construction and on each app state change; a new
 * account gets a new client, a raised serial and new pages, and control then passes through
 * makePages() and placeSection() to applyActive(). Section changes enter at placeSection()
 * directly. Notices restart a debounce timer, whose refreshUnread() starts the loadUnread()
 * coroutine. Coroutines carry a guarded pointer, a copy of the client and its serial, so a late
 * answer can be told from a current one.
 */
#include "ui/posts/posts_social_shell.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "models/user.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/posts/posts_events.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/posts/posts_captcha_dialog.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/posts/posts_search_screen.h"
#include "ui/posts/posts_settings_screen.h"
#include "ui/posts/posts_tab.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr int kPillGap = 6;
constexpr int kPillRowHeight = 48;
constexpr int kPillIcon = 18;
constexpr int kPillLabel = 14;
constexpr int kPillPadding = 14;
constexpr int kPillInner = 6;
// Also the least badge width, so a badge with one narrow digit is a circle.
constexpr int kBadgeHeight = 18;
constexpr int kBadgeText = 11;
constexpr double kAvatarRadius = 15;

struct SectionEntry {
    const char *label;
    const char *key;
};
// Ordered as PostsSocialShell::Section: the same index picks the label, the page key, the pill,
// the holder and the page of the stack, so a new section has to take the same place in all of
// them. Labels stay untranslated here and go through trAt when the pills are built.
const SectionEntry kSectionEntries[PostsSocialShell::kSections] = {
    {"Лента", ":home"}, {"Поиск", ":search"}, {"Подписки", ":following"}, {"События", ":activity"}, {"Профиль", ":profile"},
};

VelminaIcon sectionIcon(int index)
{
    switch (index) {
    case PostsSocialShell::search: return postSymbolIcon(PostSymbol::search);
    case PostsSocialShell::following: return iconly(0xE95B);
    case PostsSocialShell::activity: return postSymbolIcon(PostSymbol::bell);
    case PostsSocialShell::profile: return postSymbolIcon(PostSymbol::user);
    default: return iconly(0xE928);
    }
}

// Lets the pill paint with the widget palette when the theme leaves a colour unset, since an
// invalid QColor would otherwise paint as black.
QColor orFallback(const QColor &colour, const QColor &fallback)
{
    return colour.isValid() ? colour : fallback;
}

// A free coroutine rather than a coroutine lambda: its frame owns copies of both arguments, so
// they outlast the lambda in the client, which follow() may replace while the dialog is open. With
// the shell already gone it finishes without asking anything.
QCoro::Task<> shellCaptcha(QPointer<QWidget> context, AppState *state)
{
    if (context)
        co_await showPostsCaptchaDialog(context, *state);
}

PostsPath unreadSummaryPath() { return PostsPath{{QStringLiteral("notifications"), QStringLiteral("summary")}, {}}; }

// "unreadCount" as a whole number: absent, null or not a number reads as 0.
int unreadOf(const Json &answer)
{
    const Json *count = field(answer, "unreadCount");
    if (!count || !count->is_number())
        return 0;
    // Read as a double so that fractions and huge numbers are accepted too: 3.9 gives 3, and 1e12
    // is held at 2147483647. The finite check and the clamp both come before the cast, because
    // casting a value outside int's range is undefined.
    const double value = count->get<double>();
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0));
}

} // namespace

PostsSectionPill::PostsSectionPill(const VelminaIcon &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade = new QVariantAnimation(this);
    // The fade drives m_fill alone; the checked state has already changed when it starts, so the
    // ink and the label's weight switch at once while the background follows.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toDouble();
        update();
    });
}

// Moves the pill to a state from wherever its fill stands. placeSection() calls it on every pill
// at each placement, so a pill already settled returns early and neither repaints nor restarts its
// fade.
void PostsSectionPill::setSelected(bool selected)
{
    // The checked state is not enough to go by: a click toggles a checkable button before
    // clicked() is emitted, so a newly clicked pill arrives here checked with its fill still at 0.
    if (selected == isChecked() && m_fade->state() != QAbstractAnimation::Running && m_fill == (selected ? 1.0 : 0.0))
        return;
    setChecked(selected);
    const double target = selected ? 1.0 : 0.0;
    // Stopped before either branch: a fade left running would overwrite the fill set at once
    // below.
    m_fade->stop();
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(reducedMotionDuration(this, kFill));
    // A hidden pill takes its final fill directly, so the row does not appear in the middle of a
    // fade.
    if (duration.count() <= 0 || !isVisible()) {
        m_fill = target;
        update();
        return;
    }
    // Starts from the current fill, not from the opposite end: a pill deselected at 0.4 fades from
    // 0.4 to 0 without a jump.
    m_fade->setStartValue(m_fill);
    m_fade->setEndValue(target);
    m_fade->setDuration(static_cast<int>(duration.count()));
    m_fade->start();
}

void PostsSectionPill::setBadge(int count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    setAccessibleDescription(count > 0 ? QString::number(count) : QString());
    // The size hint depends on the badge, and with a fixed size policy the layout gives the pill
    // more room only after being told that the hint changed.
    updateGeometry();
    update();
}

QFont PostsSectionPill::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(kPillLabel);
    font.setWeight(isChecked() ? QFont::DemiBold : QFont::Medium);
    return font;
}

// Places the badge from the left, after the label. With a label 40 px wide it starts at 14 + 18 +
// 6 + 40 + 6 = 84; a 7 px number gets the minimum width of 18, a 14 px one gets 24. sizeHint() and
// paintEvent() both rely on this rectangle.
QRect PostsSectionPill::badgeRect() const
{
    if (m_badge <= 0)
        return {};
    QFont small = font();
    small.setPixelSize(kBadgeText);
    small.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(small).horizontalAdvance(QString::number(m_badge));
    const int width = std::max(kBadgeHeight, textWidth + 10);
    // Measured with the selected weight, so that the pill keeps its width.
    QFont bold = labelFont();
    bold.setWeight(QFont::DemiBold);
    const int labelEnd = kPillPadding + kPillIcon + kPillInner + QFontMetrics(bold).horizontalAdvance(text());
    return QRect(labelEnd + kPillInner, (kHeight - kBadgeHeight) / 2, width, kBadgeHeight);
}

// Must add up to the same layout as badgeRect(): a 40 px label gives 14 + 18 + 6 + 40 + 14 = 92,
// and an 18 px badge adds 6 + 18 for 116, which leaves the usual 14 px after the badge's right
// edge at 102.
QSize PostsSectionPill::sizeHint() const
{
    QFont bold = labelFont();
    bold.setWeight(QFont::DemiBold);
    int width = kPillPadding + kPillIcon + kPillInner + QFontMetrics(bold).horizontalAdvance(text()) + kPillPadding;
    if (m_badge > 0)
        width += kPillInner + badgeRect().width();
    return {width, kHeight};
}

void PostsSectionPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = themeOf(this).scheme;
    const QColor primary = orFallback(scheme.primary, palette().color(QPalette::Highlight));
    const QColor muted = orFallback(scheme.onSurfaceVariant, palette().color(QPalette::WindowText));
    // Pulled in by half a pixel so that the antialiased edge is not cut off at the widget's
    // border.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_fill > 0) {
        QColor fill = orFallback(scheme.primaryContainer, primary);
        // Scales the theme colour's own alpha, so a translucent container colour ends its fade at
        // that alpha and not at full opacity.
        fill.setAlphaF(fill.alphaF() * m_fill);
        QPainterPath shape;
        shape.addRoundedRect(box, kHeight / 2.0, kHeight / 2.0);
        painter.fillPath(shape, fill);
    }
    const QColor ink = isChecked() ? primary : muted;
    const QPixmap glyph = VelminaIcons::pixmap(m_icon, kPillIcon, ink, devicePixelRatioF());
    painter.drawPixmap(QPoint(kPillPadding, (kHeight - kPillIcon) / 2), glyph);
    painter.setFont(labelFont());
    painter.setPen(ink);
    const int labelLeft = kPillPadding + kPillIcon + kPillInner;
    painter.drawText(QRect(labelLeft, 0, width() - labelLeft, kHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (const QRect badge = badgeRect(); !badge.isEmpty()) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(badge), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter.fillPath(pill, primary);
        QFont small = font();
        small.setPixelSize(kBadgeText);
        small.setWeight(QFont::DemiBold);
        painter.setFont(small);
        painter.setPen(orFallback(scheme.onPrimary, Qt::white));
        painter.drawText(badge, Qt::AlignCenter, QString::number(m_badge));
    }
}

PostsSocialShell::PostsSocialShell(AppState &state, bool active, std::function<void()> onExit, PostsDeps deps,
                                   QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_active(active)
    , m_onExit(std::move(onExit))
    , m_deps(std::move(deps))
    , m_refreshTimer(state.clock(), kRefreshDelay, [this] { refreshUnread(); })
{
    setObjectName(QStringLiteral("PostsSocialShell"));
    setProperty("storageKey", QStringLiteral("posts-tab"));
    setFocusPolicy(Qt::ClickFocus);

    m_content = new QWidget(this);
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("posts-shell-pages"));
    // Each section gets a permanent holder, so pages can be deleted and rebuilt inside it while
    // the stack's indices stay equal to the section numbers.
    for (int i = 0; i < kSections; ++i) {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        m_holders[static_cast<size_t>(i)] = holder;
        m_stack->addWidget(holder);
    }
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    m_pillRow = new QScrollArea;
    m_pillRow->setObjectName(QStringLiteral("posts-shell-sections"));
    m_pillRow->setFrameShape(QFrame::NoFrame);
    m_pillRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pillRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip fills the row when there is room and scrolls sideways when the pills need more;
    // with both bars off, revealSelectedPill() is what brings a selected pill into view.
    m_pillRow->setWidgetResizable(true);
    m_pillRow->setFixedHeight(kPillRowHeight);
    m_pillRow->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *pills = new QHBoxLayout(strip);
    pills->setContentsMargins(12, (kPillRowHeight - PostsSectionPill::kHeight) / 2, 12,
                              (kPillRowHeight - PostsSectionPill::kHeight) / 2);
    pills->setSpacing(kPillGap);
    for (int i = 0; i < kSections; ++i) {
        auto *pill = new PostsSectionPill(sectionIcon(i), l10n::trAt(QString::fromUtf8(kSectionEntries[i].label), "posts section"), strip);
        pill->setObjectName(QStringLiteral("posts-shell-section"));
        connect(pill, &QAbstractButton::clicked, this, [this, i] { selectSection(i); });
        pills->addWidget(pill);
        m_pills[static_cast<size_t>(i)] = pill;
    }
    pills->addStretch(1);
    m_pillRow->setWidget(strip);
    bodyColumn->addWidget(m_pillRow);
    bodyColumn->addWidget(m_stack, 1);

    auto *scaffold = new VelminaPageScaffold(buildBar(), body);
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->addWidget(scaffold);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_content);

    connect(&m_state, &AppState::changed, this, [this] { follow(); });
    // Comes after the bar, the pills and the holders are built, since it reaches into all of them
    // through refreshAvatar(), setUnread() and makePages().
    follow();
    // setActive() ignores a call that changes nothing, so a shell created active has to bind and
    // ask for its first count here.
    if (m_active) {
        bindEvents();
        activityChanged();
    }
}

PostsSocialShell::~PostsSocialShell()
{
    // Also cancels a pending refresh, whose callback holds a bare pointer to the shell.
    unbindEvents();
}

QWidget *PostsSocialShell::buildBar()
{
    QToolButton *saved = makeThemedIconButton(postSymbolIcon(PostSymbol::bookmark), 22, l10n::tr(QStringLiteral("Сохранённое")));
    saved->setObjectName(QStringLiteral("posts-shell-saved"));
    saved->setAccessibleName(saved->toolTip());
    connect(saved, &QToolButton::clicked, this, [this] { openSaved(); });
    m_saved = saved;
    QToolButton *settings = makeThemedIconButton(postSymbolIcon(PostSymbol::settings), 22,
                                                 l10n::tr(QStringLiteral("Настройки постов")));
    settings->setObjectName(QStringLiteral("posts-shell-settings"));
    settings->setAccessibleName(settings->toolTip());
    connect(settings, &QToolButton::clicked, this, [this] {
        if (m_api)
            spawnDetached(openSettings(this, *m_api, m_serial));
    });
    m_settings = settings;

    auto *own = new QPushButton;
    own->setObjectName(QStringLiteral("posts-shell-profile"));
    own->setFlat(true);
    own->setCursor(Qt::PointingHandCursor);
    own->setToolTip(l10n::tr(QStringLiteral("Мой профиль")));
    own->setAccessibleName(own->toolTip());
    own->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    own->setFixedSize(44, 44);
    auto *line = new QHBoxLayout(own);
    line->setContentsMargins(0, 0, 0, 0);
    m_avatar = new InitialsAvatar(QString(), kAvatarRadius, own);
    // Lets clicks on the picture fall through to the button that contains it.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setPictureSource(NetworkPictureSource::forAccount(m_state, m_avatar));
    line->addWidget(m_avatar, 0, Qt::AlignCenter);
    connect(own, &QPushButton::clicked, this, [this] { selectSection(profile); });
    m_avatarButton = own;
    return makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Посты")), {saved, settings, own}, nullptr, this);
}

// Runs on every app state change, whatever changed, so the avatar is refreshed first and the rest
// happens only for a different account. A change of name or picture thus leaves the pages, their
// lists and the section alone.
void PostsSocialShell::follow()
{
    refreshAvatar();
    const UserPtr &user = m_state.currentUser();
    const std::optional<QString> signedIn = user ? std::optional(user->id) : std::nullopt;
    const std::optional<QString> held = m_api ? m_api->accountId() : std::nullopt;
    // Two absent ids compare equal, so m_api is tested as well: a shell created signed out still
    // gets its first client and an empty, hidden content.
    if (m_api && held == signedIn)
        return;
    QPointer<QWidget> context(this);
    AppState *state = &m_state;
    m_api.emplace(m_state, [context, state] { return shellCaptcha(context, state); });
    // The answers asked for by the client before land nowhere now.
    ++m_serial;
    m_again = false;
    // Set before makePages(), which ends in placeSection() and shows whatever section is held
    // here.
    m_section = feed;
    setUnread(0);
    makePages();
    m_content->setVisible(m_api->accountId().has_value());
    if (m_active)
        activityChanged();
}

// Replaces all pages with those of the current account. Direct children are deleted at once, which
// clears the guarded page pointers, the ones to activity and the profile included; the holders'
// layouts are not widgets and stay. Signed out, the holders remain empty but the stack and pills
// still return to the feed.
void PostsSocialShell::makePages()
{
    for (QWidget *holder : m_holders)
        qDeleteAll(holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    if (!m_api->accountId())
        return placeSection();
    const QString account = *m_api->accountId();
    const auto keep = [&](QWidget *page, int index) {
        // Joins the account id with the section's suffix, for instance "u1:home", so two accounts
        // never share a key for the same section.
        page->setProperty("storageKey", account + QString::fromLatin1(kSectionEntries[index].key));
        m_holders[static_cast<size_t>(index)]->layout()->addWidget(page);
    };
    // The lasting pages start inactive; the applyActive() at the end of placeSection() then turns
    // on the one that is selected and shown.
    m_feed = new PostsTab(m_state, {.active = false, .bookmarks = false, .embedded = true}, m_deps);
    keep(m_feed, feed);
    m_search = new PostsSearchScreen(*m_api, std::nullopt, false, m_deps);
    keep(m_search, search);
    m_following = new PostsTab(m_state, {.active = false, .bookmarks = false, .embedded = true, .mode = QStringLiteral("following")},
                               m_deps);
    keep(m_following, following);
    placeSection();
}

// Brings pages, stack, pills and activity in line with m_section. It can be repeated safely with
// nothing changed: existing pages are kept, and deleted ones have cleared their guarded pointers,
// so the checks below see them as absent.
void PostsSocialShell::placeSection()
{
    // Activity and the profile are made only while selected, so each visit
    // loads them afresh.
    const QString account = m_api && m_api->accountId() ? *m_api->accountId() : QString();
    if (m_section != activity && m_activity)
        delete m_activity;
    if (m_section != profile && m_profile)
        delete m_profile;
    if (m_api && m_api->accountId()) {
        if (m_section == activity && !m_activity) {
            // The page reports its count through a guarded pointer, and the badge follows it
            // without a request to the service.
            QPointer<PostsSocialShell> self(this);
            m_activity = new PostsActivityScreen(*m_api, {.embedded = true, .onUnreadCountChanged = [self](int count) {
                                                              if (self)
                                                                  self->setUnread(count);
                                                          }},
                                                 m_deps);
            m_activity->setProperty("storageKey", account + QString::fromLatin1(kSectionEntries[activity].key));
            m_holders[activity]->layout()->addWidget(m_activity);
        }
        if (m_section == profile && !m_profile) {
            m_profile = new PostsProfileScreen(*m_api, account, true, m_active, m_deps);
            m_profile->setProperty("storageKey", account + QString::fromLatin1(kSectionEntries[profile].key));
            m_holders[profile]->layout()->addWidget(m_profile);
        }
    }
    // The feeds keep the floating bar's room inside their lists; the other
    // pages leave it under themselves.
    const int inset = static_cast<int>(floatingNavBarInset(this));
    for (int i = 0; i < kSections; ++i)
        m_holders[static_cast<size_t>(i)]->layout()->setContentsMargins(0, 0, 0, i == feed || i == following ? 0 : inset);
    m_stack->setCurrentIndex(m_section);
    for (int i = 0; i < kSections; ++i)
        m_pills[static_cast<size_t>(i)]->setSelected(i == m_section);
    revealSelectedPill();
    // Last, because it acts on pages that may have just been made.
    applyActive();
}

PostsTab *PostsSocialShell::feedPage() const { return m_feed; }
PostsSearchScreen *PostsSocialShell::searchPage() const { return m_search; }
PostsTab *PostsSocialShell::followingPage() const { return m_following; }
PostsActivityScreen *PostsSocialShell::activityPage() const { return m_activity; }
PostsProfileScreen *PostsSocialShell::profilePage() const { return m_profile; }

// At most one of these pages is active, and none while the tab is hidden. The activity page takes
// no such call; it exists only while its section is selected.
void PostsSocialShell::applyActive()
{
    if (m_feed)
        m_feed->setActive(m_active && m_section == feed);
    if (m_search)
        m_search->setActive(m_active && m_section == search);
    if (m_following)
        m_following->setActive(m_active && m_section == following);
    if (m_profile)
        m_profile->setActive(m_active && m_section == profile);
}

void PostsSocialShell::selectSection(int index)
{
    if (index < 0 || index >= kSections || index == m_section)
        return;
    m_section = index;
    placeSection();
}

void PostsSocialShell::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    applyActive();
    if (!active) {
        // A request already running is not stopped: its answer may still set the badge, but the
        // follow-up it would start ends at the active check in refreshUnread().
        unbindEvents();
        return;
    }
    bindEvents();
    activityChanged();
}

void PostsSocialShell::refreshAvatar()
{
    const UserPtr &user = m_state.currentUser();
    m_avatar->setName(user ? user->username : QString());
    const QString picture = user && user->avatar ? user->avatar->trimmed() : QString();
    // A missing or blank picture clears the address, leaving the avatar with the name alone.
    m_avatar->setImageUrl(picture.isEmpty() ? std::nullopt
                                            : std::optional(resolveMediaUrl(m_state.mediaUrlContext(), picture)));
}

void PostsSocialShell::bindEvents()
{
    // Connecting lambdas twice would make two connections, so the flag keeps repeated calls to one
    // of each.
    if (m_bound)
        return;
    m_bound = true;
    connect(&m_state.posts(), &PostsEvents::postsNotification, this, [this] { activityChanged(); });
    // A new socket may have missed notices.
    connect(&m_state.posts(), &PostsEvents::socketBound, this, [this] { activityChanged(); });
}

void PostsSocialShell::unbindEvents()
{
    m_refreshTimer.cancel();
    if (!m_bound)
        return;
    m_bound = false;
    // Drops what this shell connected to the posts events; the connection to the app state has
    // another sender and stays, so an account change is followed while hidden too.
    disconnect(&m_state.posts(), nullptr, this, nullptr);
}

void PostsSocialShell::activityChanged()
{
    // A burst becomes one request: notices at 0, 100 and 200 ms lead to a single refresh at 500
    // ms.
    m_refreshTimer.restart();
}

void PostsSocialShell::refreshUnread()
{
    if (!m_active || !m_api || !m_api->accountId())
        return;
    // Only a request of the current client holds this one back. After an account change the old
    // serial no longer matches, so the new account asks without waiting for the old answer.
    if (m_running == m_serial) {
        m_again = true;
        return;
    }
    // Set before the coroutine starts, since it runs at once up to its first suspension and clears
    // this mark itself when done.
    m_running = m_serial;
    spawnDetached(loadUnread(this, *m_api, m_serial));
}

QCoro::Task<> PostsSocialShell::loadUnread(QPointer<PostsSocialShell> self, PostsApi api, int serial)
{
    std::optional<int> count;
    try {
        const Json answer = co_await api.request("GET", unreadSummaryPath());
        count = unreadOf(answer);
    } catch (...) {
        // The badge keeps its number; the next notice asks again.
    }
    // Say serial 1 is running when the account changes to serial 2. If request 2 has started,
    // m_running is 2 and answer 1 leaves it alone; if not, answer 1 clears its own mark and stops
    // at the next check without touching the badge.
    if (!self || self->m_running != serial)
        co_return;
    self->m_running.reset();
    if (self->m_serial != serial)
        co_return;
    if (count)
        self->setUnread(*count);
    // The flag is cleared before asking again, so however many refreshes came due meanwhile, one
    // follows. This happens after a failed request as well.
    if (std::exchange(self->m_again, false))
        self->refreshUnread();
}

void PostsSocialShell::setUnread(int count)
{
    m_unread = count;
    m_pills[activity]->setBadge(count > 0 ? count : 0);
    // A badge widens its pill.
    revealSelectedPill();
}

void PostsSocialShell::revealSelectedPill()
{
    // After the row has laid the pills out anew.
    QTimer::singleShot(0, this, [this] {
        m_pillRow->widget()->layout()->activate();
        // The row takes the strip's new width now, not on a later turn.
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_pillRow, &relayout);
        // Without the two steps above, the scroll range could still be that of the old strip and
        // stop short of a widened pill. The 12 px margin is twice the gap, so 6 px of a
        // neighbouring pill shows beside the selected one.
        m_pillRow->ensureWidgetVisible(m_pills[static_cast<size_t>(m_section)], kPillGap * 2, 0);
    });
}

// Returns whether the back was used up. On the feed it is, even with no exit callback set, so the
// event goes no further.
bool PostsSocialShell::back()
{
    if (!m_active)
        return false;
    if (m_section != feed) {
        selectSection(feed);
        return true;
    }
    if (m_onExit)
        m_onExit();
    return true;
}

bool PostsSocialShell::event(QEvent *event)
{
    // Accepting the override makes Qt deliver Escape as an ordinary key press, which can reach
    // keyPressEvent(), instead of firing a shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride && m_active
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PostsSocialShell::keyPressEvent(QKeyEvent *event)
{
    // back() is tested last because it acts: it must run only once the key is known to match. When
    // it declines, the event goes on to the base class.
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && event->modifiers() == Qt::NoModifier
        && back())
        return event->accept();
    QWidget::keyPressEvent(event);
}

void PostsSocialShell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton && back())
        return event->accept();
    QWidget::mousePressEvent(event);
}

void PostsSocialShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeSection();
    // Back keys reach the section from wherever the person came from (the
    // main window's bar that opened it).
    QWidget *focus = QApplication::focusWidget();
    // Focus already inside the shell, such as in a text field, is left where it is.
    if (m_active && (!focus || (focus != this && !isAncestorOf(focus))))
        setFocus(Qt::OtherFocusReason);
}

void PostsSocialShell::openSaved()
{
    if (!m_api)
        return;
    spawnDetached(withoutResult(pushPostsPage(
        this, *m_api, new PostsTab(m_state, {.active = true, .bookmarks = true, .embedded = false}, m_deps),
        QStringLiteral("posts/bookmarks"))));
}

QCoro::Task<> PostsSocialShell::openSettings(QPointer<PostsSocialShell> self, PostsApi api, int serial)
{
    std::exception_ptr failure;
    try {
        // Loaded before the page is made, as its constructor takes the categories. The shell may
        // be gone, hidden or on another account by the time they arrive, and then no page opens.
        std::vector<Json> categories = co_await api.categories();
        if (!self || !self->isVisible() || self->m_serial != serial)
            co_return;
        spawnDetached(withoutResult(pushPostsPage(
            self, api, new PostsSettingsScreen(api, std::move(categories), self->m_deps.launcher, self->m_deps),
            QStringLiteral("posts/settings"))));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is shown only while the shell is still there to show it on.
    if (self && self->isVisible())
        showPostsSnack(self, failure);
}

} // namespace velmina
