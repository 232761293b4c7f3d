/*
 * Builds the page that shows one user's profile, either the signed-in user's own or another
 * person's. loadProfile fetches the record, lays the contact book's name and picture over it and
 * keeps the result in m_profile, from which rebuild makes the sections anew. Changes of the app
 * state arrive at stateChanged, which compares a Selected snapshot with the one of the last build
 * and rebuilds only on a difference. The actions are coroutines: they keep a copy of m_alive
 * across a wait and check it before they touch the page again. The card, button and row classes at
 * the top paint themselves from the theme and hold no profile data beyond their texts.
 */
#include "ui/chat_info/appearance_quick_sheet.h"
#include "ui/chat_info/profile_screen.h"

#include "state/posts/posts_api.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_profile_screen.h"

#include "ui/gifts/gift_pages.h"
#include "ui/gifts/profile_gifts.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/profile_channel.h"
#include "models/user.h"
#include "services/open_link.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "models/chat.h"
#include "ui/chat_info/chat_info_values.h"
#include "ui/chat_info/chat_media_screen.h"
#include "api/velmina_api.h"
#include "ui/chat_info/duo_status_line.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/chat_info/profile_values.h"
#include "ui/chat_info/verified_phone_tile.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/settings_pages_by_kind.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/profile_channel_card.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
namespace {


// Starts from the theme's bodyMedium and replaces only size, weight and colour, so the rest of
// that style, such as its font families, is kept. buildHeader relies on this when it puts the
// display font in front of the list.
TextStyle profileText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The style is handed over as a function of the widget, not as a finished value, so its colours
// can be read from the theme of the label itself. The object name is what part() and other name
// lookups go by.
QLabel *profileLabel(const QString &text, std::function<TextStyle(const QWidget *)> style, const QString &name)
{
    QLabel *label = centredLabel(text, std::move(style));
    label->setObjectName(name);
    return label;
}

// A rounded card in the surface colour with the border's outline; tinted
// cards (the blocked notice) pass their own fill and outline.
class ProfileCard : public QWidget {
public:
    // The function is called at each paint and gives the fill first, the outline second. It is
    // stored in the card, so it must not capture anything that can go before the card does. Left
    // empty, the card uses the surface and border colours.
    explicit ProfileCard(std::function<std::pair<QColor, QColor>(const QWidget *)> colors = {})
        : m_colors(std::move(colors))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        const auto [fill, outline] = m_colors ? m_colors(this) : std::make_pair(c.surface, c.border);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixel inset keeps the 1 px outline inside the widget, because a pen is centred
        // on its path. In a card 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0
        // to 1 and 99 to 100; without the inset half of it would be cut off at the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
        painter.fillPath(path, fill);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(path);
    }

private:
    std::function<std::pair<QColor, QColor>(const QWidget *)> m_colors;
};

// A stadium button, filled in the accent or outlined in the colour given.
class ProfileWideButton : public QPushButton {
public:
    // The colour is a plain function pointer, so a free function or a lambda without captures
    // fits, but not one that captures. It is asked at each paint, which lets the button follow the
    // theme it finds then.
    ProfileWideButton(const QString &text, bool filled, QColor (*color)(const QWidget *))
        : QPushButton(text)
        , m_filled(filled)
        , m_color(color)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Changes the drawing only. Whether the button can be pressed is a separate matter, which
    // buildContactActions settles with setEnabled.
    void setBusy(bool busy)
    {
        m_busy = busy;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QColor tone = m_color(this);
        if (!isEnabled())
            tone = c.mutedText();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_filled) {
            // A disabled filled button takes the border colour as its fill; the muted tone set
            // above then shows only in the ring. An outlined one uses the muted tone for both its
            // outline and its text.
            painter.setBrush(isEnabled() ? tone : c.border);
            painter.setPen(Qt::NoPen);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(tone, 1.2));
        }
        // Half the height as the radius makes the ends full half circles: at the minimum height of
        // 48 the box is 46 high and the radius 23.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont font = this->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(m_filled ? c.onPrimary() : tone);
        QRectF textBox = box;
        if (m_busy) {
            // The ring takes the icon's place: the request itself runs.
            const QRectF ring(box.left() + 18, box.center().y() - 9, 18, 18);
            painter.setPen(QPen(tone, 2));
            // Qt counts arc angles in sixteenths of a degree, from three o'clock and
            // anticlockwise. The arc starts at 90 degrees, the top, and the negative span of 270
            // runs clockwise to nine o'clock, so the gap is the upper left quarter. The ring
            // stands still; nothing here animates it.
            painter.drawArc(ring, 90 * 16, -270 * 16);
            // The ring was drawn in the tone, so the text's own pen has to be set again, or a
            // filled button would write its label in the ring's colour.
            painter.setPen(m_filled ? c.onPrimary() : tone);
        }
        painter.drawText(textBox, Qt::AlignCenter, text());
    }

private:
    bool m_filled;
    QColor (*m_color)(const QWidget *);
    bool m_busy = false;
};

// A short text in a colour the theme gives when painted: the rating (a
// button) and the presence pill (on a 15 % tint of its colour).
class ProfileToneChip : public QAbstractButton {
public:
    ProfileToneChip(const QString &text, QColor (*tone)(const QWidget *), bool pill)
        : m_tone(tone)
        , m_pill(pill)
    {
        setText(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QColor tone() const { return m_tone(this); }
    // The size policy is fixed, so this hint is the size the chip gets. It measures with the same
    // chipFont that paintEvent draws with; a font changed in one place only would cut the text or
    // leave it loose. A pill has 12 px at each side and 4 above and below, a plain chip 6 and 3.
    QSize sizeHint() const override
    {
        QFont f = chipFont();
        const QFontMetrics metrics(f);
        return {metrics.horizontalAdvance(text()) + (m_pill ? 24 : 12), metrics.height() + (m_pill ? 8 : 6)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = tone();
        if (m_pill) {
            QColor tint = color;
            tint.setAlphaF(0.15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        painter.setFont(chipFont());
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont chipFont() const
    {
        QFont f = font();
        f.setPixelSize(m_pill ? 13 : 14);
        f.setWeight(m_pill ? QFont::Normal : QFont::DemiBold);
        return f;
    }
    QColor (*m_tone)(const QWidget *);
    bool m_pill;
};

// These functions have the signature that the wide button and the chip store as a pointer. Handing
// over the function instead of a colour means that the colour is looked up when the widget paints,
// not when the section is built.
QColor successOf(const QWidget *w) { return VelminaColors::of(w).success(); }
QColor secondaryOf(const QWidget *w) { return VelminaColors::of(w).textSec; }

QColor profileAccentOf(const QWidget *w) { return VelminaColors::of(w).accent; }
QColor dangerOf(const QWidget *w) { return VelminaColors::of(w).danger(); }

// A row of a card: a title (and a value under it, a line for each line of
// the value) that opens something.
class ProfileCardRow : public QAbstractButton {
public:
    // A row without an action is disabled, and that one state also takes away the arrow in
    // paintEvent. The cursor and the enabled state are set before the function is moved into the
    // connection, since it must not be relied on afterwards. The minimum height needs m_value,
    // which the initialiser list has already filled.
    ProfileCardRow(QString title, QString value, std::function<void()> onTap)
        : m_title(std::move(title))
        , m_value(std::move(value))
    {
        setCursor(onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setEnabled(static_cast<bool>(onTap));
        if (onTap)
            connect(this, &QAbstractButton::clicked, this, std::move(onTap));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(rowHeight());
    }
    QSize sizeHint() const override { return {320, rowHeight()}; }
    QStringList valueLines() const { return m_value.split(QLatin1Char('\n')); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = this->font();
        // The right inset of 36 keeps the text clear of the arrow, whose tip lies 18 px from the
        // edge and whose arms reach 5 px further in. The inset is the same for rows without an
        // arrow, so the texts of a card end at one line.
        const QRectF box = QRectF(rect()).adjusted(16, 8, -36, -8);
        if (m_value.isEmpty()) {
            font.setPixelSize(15);
            painter.setFont(font);
            painter.setPen(c.textMain);
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, m_title);
        } else {
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(c.textSec);
            painter.drawText(box, Qt::AlignTop | Qt::AlignLeft, m_title);
            font.setPixelSize(15);
            font.setWeight(QFont::Normal);
            painter.setFont(font);
            painter.setPen(c.textMain);
            // The title takes the first 20 px of the box and the value's lines follow in steps of
            // kValueLine. With the box starting at 8, three lines begin at 28, 48 and 68. Each is
            // shortened on its own, so one long line does not push the others down.
            double y = 20;
            for (const QString &line : valueLines()) {
                painter.drawText(box.adjusted(0, y, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                                 painter.fontMetrics().elidedText(line, Qt::ElideRight, int(box.width())));
                y += kValueLine;
            }
        }
        if (isEnabled()) {
            painter.setPen(QPen(c.textSec, 1.6));
            const QPointF tip(width() - 18, height() / 2.0);
            painter.drawLine(tip + QPointF(-5, -5), tip);
            painter.drawLine(tip + QPointF(-5, 5), tip);
        }
    }

private:
    static constexpr int kValueLine = 20;
    int rowHeight() const { return m_value.isEmpty() ? 52 : 64 + kValueLine * (int(valueLines().size()) - 1); }

    QString m_title;
    QString m_value;
};

// A thin line between a card's rows, in the border colour at 16 %.
class ProfileDivider : public QWidget {
public:
    ProfileDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor line = VelminaColors::of(this).border;
        line.setAlphaF(0.16);
        QPainter(this).fillRect(rect().adjusted(16, 0, -16, 0), line);
    }
};

// The rows come in without a parent and the layout makes them the card's children, so the card
// deletes them. A divider goes before each row but the first: four rows get three dividers, a
// single row none.
QWidget *cardOfRows(const std::vector<QWidget *> &rows, const QString &name)
{
    auto *card = new ProfileCard;
    card->setObjectName(name);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            column->addWidget(new ProfileDivider);
        }
        column->addWidget(rows[i]);
    }
    return card;
}

} // namespace

// The part of the app state whose change makes the page build itself again. The comparison is the
// defaulted one, so a field added here takes part at once, and a section that starts to read
// something else from the state needs a field here, or it will not follow that change. ownUser is
// only compared, while ownCounts is also shown by buildStats.
struct ProfileScreen::Selected {
    QString me;
    bool contact = false;
    bool notBlocked = true;
    std::optional<std::pair<bool, std::optional<DateTimeUs>>> presence;
    std::optional<QString> avatar;
    std::optional<std::pair<int, int>> ownCounts;
    Json ownUser;
    bool operator==(const Selected &) const = default;
};

ProfileScreen::ProfileScreen(Deps deps, std::optional<QString> userId, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_requestedId(std::move(userId))
{
    setObjectName(QStringLiteral("ProfileScreen"));
    AppState &state = m_deps.state;
    m_pictures = NetworkPictureSource::forAccount(state, this);
    m_motion = new ProfileAvatarMotion(state.clock(), this);

    auto *back = makePageBackButton(this, QStringLiteral("profile-back"));
    auto *title = plainLabel(l10n::tr(QStringLiteral("Профиль")));
    applyTextStyle(title, [](const QWidget *w) { return profileText(w, 20, 600, VelminaColors::of(w).textMain); });
    auto *posts = makeThemedIconButton(hugeIcon(0xF58C), 22, l10n::tr(QStringLiteral("Публикации пользователя")));
    posts->setObjectName(QStringLiteral("profile-posts"));
    connect(posts, &QToolButton::clicked, this,
            [this] { openPostsProfile(); });
    auto *share = makeThemedIconButton(hugeIcon(0xF3E4), 22, l10n::tr(QStringLiteral("Поделиться ссылкой на профиль")));
    share->setObjectName(QStringLiteral("profile-share"));
    connect(share, &QToolButton::clicked, this, [this] { shareProfileLink(); });
    auto *edit = makeThemedIconButton(iconly(0xE92A), 22, l10n::tr(QStringLiteral("Редактировать профиль")));
    edit->setObjectName(QStringLiteral("profile-edit"));
    connect(edit, &QToolButton::clicked, this, [this] { spawnDetached(showEditProfile()); });
    m_editAction = edit;
    m_bar = new GlassAppBar(title, {posts, share, edit}, back);
    m_bar->setObjectName(QStringLiteral("profile-bar"));
    m_bar->installEventFilter(this);

    m_body = new QWidget;
    m_sections = new QVBoxLayout(m_body);
    // No side margins of its own: each section keeps the page's 24, while
    // the expanded avatar reaches over them to the column's edges.
    m_sections->setContentsMargins(0, 0, 0, 24);
    m_sections->setSpacing(0);
    m_scroll = makePageScrollArea(QStringLiteral("profile-list"));
    QWidget *holder = centredColumnHolder(m_body);
    holder->layout()->setSpacing(0);
    m_scroll->setWidget(holder);
    m_scroll->viewport()->installEventFilter(this);
    // The header changes its height while the avatar grows or shrinks. Activating the layout
    // redoes it at once instead of at the next layout request, so the sections below move in the
    // same step as the avatar.
    connect(m_motion, &ProfileAvatarMotion::changed, this, [this] {
        if (m_body && m_body->layout())
            m_body->layout()->activate();
    });

    auto *page = new VelminaPageScaffold(m_bar, m_scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    connect(&state, &AppState::changed, this, [this] { stateChanged(); });
    // The widgets above must exist by now, because rebuild works on m_sections and m_editAction.
    // loadProfile also calls rebuild before it first waits, and its task starts running as soon as
    // it is called, so it comes last.
    rebuild();
    spawnDetached(loadProfile());
}

ProfileScreen::~ProfileScreen()
{
    *m_alive = false;
    // The interest taken in watchPresence belongs to this page and has to be given back, or the
    // activity state would go on counting a page that is gone. The flag cleared just before
    // outlives the page, since the waiting coroutines share it.
    if (m_watchedUserId)
        m_deps.state.activity().presenceInterest().unwatch(*m_watchedUserId);
}

// ---- what the page derives ---------------------------------------------------------

QString ProfileScreen::shownUserId() const
{
    // The id in the loaded record wins over the requested one, which can also be a handle taken
    // from a link. Before the first answer this gives the requested text, or an empty one when the
    // page was opened without an id, so callers have to allow for an empty result.
    if (m_profile)
        if (const QString id = idToString(field(*m_profile, "_id")); !id.isEmpty())
            return id;
    return m_requestedId.value_or(QString());
}

bool ProfileScreen::isOwn() const
{
    return isOwnProfile(m_requestedId, m_deps.state.currentUserId(), m_profile ? &*m_profile : nullptr);
}

// Both of these are false as long as no record is loaded. Code that must not run without a profile
// therefore checks m_profile itself, as presence() does.
bool ProfileScreen::interactionBlocked() const { return m_profile && isInteractionBlocked(*m_profile, isOwn()); }
bool ProfileScreen::temporarilyBlocked() const { return m_profile && isTemporarilyBlocked(*m_profile, isOwn()); }

QString ProfileScreen::displayName() const { return m_profile ? profileDisplayName(*m_profile) : QString(); }

std::optional<QString> ProfileScreen::avatarUrl() const
{
    // The picture from the record is only a fallback offered to the chats state, which is asked in
    // either case. For a user with whom interaction is blocked no fallback is offered, so the
    // record's avatar and logo stay out of the page.
    std::optional<QString> fallback;
    if (m_profile && !interactionBlocked()) {
        const std::optional<Json> business = businessProfileOf(*m_profile);
        const QString logo = business ? readText(*business, {"logo"}).trimmed() : QString();
        const QString avatar = readText(*m_profile, {"avatar"}).trimmed();
        const bool named = !readText(*m_profile, {"originalName"}).isEmpty();
        // A business logo goes before the avatar unless the record carries an originalName.
        // loadProfile writes that name for people in the contact book, whose avatar may have been
        // replaced by the one from the book. So with a logo and an avatar both set, a stranger's
        // page offers the logo and a named contact's page the avatar.
        const QString chosen = !named && !logo.isEmpty() ? logo : avatar;
        if (!chosen.isEmpty())
            fallback = chosen;
    }
    const std::optional<QString> url = m_deps.state.chats().userAvatarUrl(shownUserId(), fallback);
    // An empty address becomes no address. buildHeader tests only whether there is one when it
    // decides if a tap expands the avatar, so an empty text would make an avatar without a picture
    // expandable.
    if (url && url->isEmpty())
        return std::nullopt;
    return url;
}

std::optional<std::pair<bool, std::optional<QDateTime>>> ProfileScreen::presence() const
{
    if (!m_profile || interactionBlocked())
        return std::nullopt;
    const QString id = shownUserId();
    const bool own = isOwn();
    // Somebody the signed-in user has blocked shows no presence at all, not an offline one: the
    // empty result makes buildPresence leave out the pill.
    if (!own && m_deps.state.contacts().isBlocked(id))
        return std::nullopt;
    // What the activity state knows goes before the record, but the two halves are taken
    // separately. If it knows the user is offline and has no time for it, the last seen time still
    // comes from the record. A text there that does not parse leaves the time unset, and the pill
    // then says only that the user is offline.
    const auto known = m_deps.state.activity().presenceOf(id);
    bool online = known ? known->first : readText(*m_profile, {"status"}) == u"online";
    std::optional<QDateTime> lastSeen;
    if (known && known->second)
        lastSeen = QDateTime::fromMSecsSinceEpoch(known->second->millis(), Qt::UTC);
    else if (const QDateTime parsed = QDateTime::fromString(readText(*m_profile, {"lastSeen"}), Qt::ISODateWithMs);
             parsed.isValid())
        lastSeen = parsed;
    return std::make_pair(online, lastSeen);
}

ProfileScreen::Selected ProfileScreen::selected() const
{
    AppState &state = m_deps.state;
    Selected now;
    now.me = state.currentUserId();
    const QString id = shownUserId();
    now.contact = !id.isEmpty() && state.chats().contactUserById(id) != nullptr;
    now.notBlocked = !state.contacts().isBlocked(id);
    now.presence = state.activity().presenceOf(id);
    now.avatar = avatarUrl();
    // The counts and the account record are gathered for the own profile alone, so a new group or
    // channel does not rebuild somebody else's page. Each comparison adds 1 or 0: two groups and a
    // channel among other chats give (2, 1). Without a chat list both stay 0.
    if (isOwn()) {
        int groups = 0;
        int channels = 0;
        if (const auto chats = state.chats().sortedChats())
            for (const ChatPtr &chat : *chats) {
                groups += chat->type == u"group";
                channels += chat->type == u"channel";
            }
        now.ownCounts = std::make_pair(groups, channels);
        if (state.currentUser())
            now.ownUser = state.currentUser()->toJson();
    }
    return now;
}

void ProfileScreen::stateChanged()
{
    // During a load, or after one that failed, there are no sections that show the state, and
    // loadProfile rebuilds the page itself when it ends.
    if (m_loading || !m_profile)
        return;
    const Selected now = selected();
    // A rebuild throws the sections away and makes new ones, so it is spared when nothing the page
    // shows has changed. The app state signals far more than this page reads.
    if (m_lastSelected && *m_lastSelected == now)
        return;
    rebuild();
}

void ProfileScreen::watchPresence()
{
    const QString id = shownUserId();
    // rebuild calls this each time, so the check keeps the page at one watch however often it is
    // built. When a loaded record brings an id other than the requested one, the old watch is
    // given up and the new id is watched instead.
    if (m_watchedUserId && *m_watchedUserId == id)
        return;
    PresenceInterest &interest = m_deps.state.activity().presenceInterest();
    if (m_watchedUserId)
        interest.unwatch(*m_watchedUserId);
    // Cleared before the new id is looked at. With an empty id the page then holds no watch, and
    // the destructor does not give up the same one a second time.
    m_watchedUserId.reset();
    if (!id.isEmpty()) {
        interest.watch(id);
        m_watchedUserId = id;
    }
}

QWidget *ProfileScreen::part(const QString &name) const { return m_body ? m_body->findChild<QWidget *>(name) : nullptr; }

// ---- loading ------------------------------------------------------------------------

QCoro::Task<> ProfileScreen::loadProfile()
{
    // Two loads never overlap: a call made while one is waiting returns without loading. The flag
    // is set before the first wait and cleared after the answer has been taken over.
    if (m_loadInFlight)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // The guard is made before the request is sent and asked after it, so that an answer which
    // arrives after the account was changed is not taken for the present one.
    WaitGuard guard(state);
    const QString target = m_requestedId && !m_requestedId->isEmpty() ? *m_requestedId : state.currentUserId();
    m_loadInFlight = true;
    ++m_loads;
    // The page turns to its loading state even when an older record is still held, as after
    // editing. rebuild looks at m_loading first, so that record is not shown until the new one has
    // replaced it.
    m_loading = true;
    m_error.reset();
    rebuild();
    std::optional<Json> loaded;
    if (!target.isEmpty()) {
        Json answer;
        try {
            QCoro::Task<Json> asking = state.contacts().loadUserProfile(target);
            answer = co_await std::move(asking);
        } catch (const StaleAnswer &) {
            // Loaded for an account left meanwhile: nothing of it is shown.
        }
        // The page may have been destroyed during the wait. This check has to stay ahead of every
        // use of a member below; the flag itself is read through the local copy.
        if (!*alive)
            co_return;
        // An answer counts only if it is an object without an error field and with a user object
        // in it. After a stale answer the value is still the empty one from above, so it fails
        // here and the page ends in its error state.
        const Json *user = answer.is_object() && !field(answer, "error") ? readObject(answer, {"user"}) : nullptr;
        if (guard.holds() && user) {
            // The record only proves the answer names a user; a rating that
            // is not a number shows as no rating rather than failing the page.
            Json probe = *user;
            if (probe.contains("securityRating") && !probe["securityRating"].is_number())
                probe.erase("securityRating");
            const UserPtr record = User::fromAny(probe);
            if (record && !record->id.isEmpty()) {
                // Copied from the answer and not from the probe, so a rating dropped for the test
                // is still in the record as it came, and profileSecurityRating decides what to
                // make of it.
                Json map = *user;
                // The contact book's name and picture for this user win, the
                // user's own name kept as the original.
                for (const UserPtr &listed : state.chats().contactBookUsers()) {
                    if (!listed || listed->id != record->id)
                        continue;
                    // The old name has to be read before the book's name overwrites it. If the
                    // record says Anna and the book lists her as Sis with no original name, the
                    // result is username Sis and originalName Anna. An empty name or picture in
                    // the book leaves the record's own in place.
                    const QString previous = readText(map, {"username"});
                    if (const QString name = listed->username.trimmed(); !name.isEmpty())
                        map["username"] = toStd(name);
                    const QString original = listed->originalName.value_or(QString()).trimmed();
                    map["originalName"] = toStd(original.isEmpty() ? previous : original);
                    if (const QString avatar = listed->avatar.value_or(QString()).trimmed(); !avatar.isEmpty())
                        map["avatar"] = toStd(avatar);
                    break;
                }
                loaded = std::move(map);
            }
        }
    }
    // A failed load replaces the earlier record too, so the page shows the error and not old data.
    // The flags are cleared before rebuild, which chooses the state to show by m_loading, m_error
    // and m_profile.
    m_profile = std::move(loaded);
    if (!m_profile)
        m_error = l10n::tr(QStringLiteral("Не удалось загрузить профиль"));
    m_loadInFlight = false;
    m_loading = false;
    rebuild();
}

// ---- building -------------------------------------------------------------------------

void ProfileScreen::rebuild()
{
    ++m_rebuilds;
    // The phone tile is kept from one build to the next. It has to leave m_body before the layout
    // is cleared, or it would go with the other widgets and m_phoneTile would point to a deleted
    // one. Changing the parent also hides it until placePhoneTile puts it back.
    if (m_phoneTile)
        m_phoneTile->setParent(this);
    clearLayoutLater(m_sections, LayoutClear::markGone);
    const bool ready = !m_loading && !m_error && m_profile;
    m_editAction->setVisible(ready && isOwn());
    if (!ready) {
        // Without sections there is no snapshot to compare with. The next full build takes a new
        // one.
        m_lastSelected.reset();
        QWidget *state = m_loading
                             ? new VelminaLoadState(l10n::tr(QStringLiteral("Загружаем профиль")), {}, true)
                             : new VelminaLoadState(l10n::tr(QStringLiteral("Не удалось загрузить профиль")),
                                                    l10n::tr(QStringLiteral("Проверьте соединение и попробуйте ещё раз.")),
                                                    false, [this] { spawnDetached(loadProfile()); });
        state->setObjectName(m_loading ? QStringLiteral("profile-loading") : QStringLiteral("profile-error"));
        state->setMinimumHeight(360);
        auto *padded = new QVBoxLayout;
        padded->setContentsMargins(24, 0, 24, 0);
        padded->addWidget(state);
        m_sections->addLayout(padded);
        m_sections->addStretch(1);
        return;
    }
    // Taken before the sections are made, because buildStats reads the numbers of groups and
    // channels from this snapshot. It also means that the page is compared later with the state it
    // was built from.
    m_lastSelected = std::make_unique<Selected>(selected());
    if (MediaSettings *media = MediaSettings::nearest(this))
        m_motion->setReduceMotion(media->reducedMotion());
    watchPresence();
    const bool own = isOwn();
    const bool held = temporarilyBlocked();
    const bool blocked = interactionBlocked();
    // Puts a widget below the ones before it, with the page's 24 px at both sides and the gap
    // above. The header does not go through here, since its avatar has to reach the column's
    // edges; it sets the side margins for its other lines itself.
    const auto add = [this](QWidget *widget, int gap) {
        if (gap > 0)
            m_sections->addSpacing(gap);
        auto *padded = new QVBoxLayout;
        padded->setContentsMargins(24, 0, 24, 0);
        padded->addWidget(widget);
        m_sections->addLayout(padded);
    };
    m_sections->addWidget(buildHeader());
    if (m_profile->contains("profileChannel"))
        if (QWidget *channel = buildChannelCard())
            add(channel, 16);
    // A temporary block shows the notice in place of the contact buttons. A block of interaction
    // that is not temporary still gets the buttons, but buildContactActions disables them. The own
    // profile has neither.
    if (held)
        add(buildBlockedNotice(), 16);
    else if (!own)
        add(buildContactActions(), 20);
    placePhoneTile(blocked ? QString() : shownUserId(), add);
    if (!blocked)
        if (const std::optional<Json> business = businessProfileOf(*m_profile))
            add(buildBusinessCard(*business), 16);
    if (own) {
        add(buildStats(), 20);
        add(buildSettingsCard(), 16);
    }
    m_sections->addStretch(1);
}

void ProfileScreen::placePhoneTile(const QString &userId, const std::function<void(QWidget *, int)> &add)
{
    // No id means that no phone may be shown, as for a blocked user, and the kept tile is dropped.
    // Otherwise the existing tile is given the id and used again, so a rebuild does not start it
    // afresh.
    if (userId.isEmpty()) {
        if (m_phoneTile)
            m_phoneTile->deleteLater();
        m_phoneTile = nullptr;
        return;
    }
    if (!m_phoneTile) {
        m_phoneTile = new VerifiedPhoneTile({.state = m_deps.state, .copyText = m_deps.copyText, .topGap = 16}, userId);
    } else {
        m_phoneTile->setUserId(userId);
    }
    // The gap is 0 because the tile was made with a top gap of 16 of its own.
    add(m_phoneTile, 0);
    m_phoneTile->syncShown();
}

QWidget *ProfileScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("profile-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    const QString name = displayName();
    const std::optional<QString> url = avatarUrl();
    PictureSource *pictures = m_pictures;
    QWidget *host = this;
    const bool business = businessProfileOf(*m_profile).has_value();
    // The face is painted long after this method has returned, so the function holds copies of the
    // name, the address and the pointers. The page pointer stays valid for it, because the avatar
    // lives inside the page. The tap is left empty without a picture, as there would be nothing to
    // expand.
    auto *avatar = new ExpandingProfileAvatar({
        .motion = m_motion,
        .paintFace = [host, name, url, pictures, business](QPainter &p, const QRectF &r) {
            paintInitialsAvatar(p, r, {.name = name, .base = avatarBaseColorFor(host), .imageUrl = url}, pictures);
            // The badge belongs to the collapsed avatar: at 84 px wide it is drawn, and once the
            // avatar has grown past 120 it is left out.
            if (!business || r.width() > 120)
                return;
            // A business wears its badge sheet's icon at the lower right.
            const VelminaColors &c = VelminaColors::of(host);
            const double side = 26;
            // The circle stands out 2 px past the face at the right and the bottom. For a face of
            // 84 it runs from 60 to 86 in both directions, and the icon, set in by 5, is 16 px
            // wide.
            const QRectF mark(r.right() - side + 2, r.bottom() - side + 2, side, side);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(c.border, 1));
            p.setBrush(c.surface);
            p.drawEllipse(mark);
            VelminaIcons::paint(p, mark.adjusted(5, 5, -5, -5), accountBadgeSheetIcon(AccountBadgeKind::business), c.accent);
            p.restore();
        },
        .name = name,
        .backdrop = VelminaColors::of(this).accent,
        .imageUrl = url,
        .pictures = m_pictures,
        .onTap = url ? std::function<void()>([this] { m_motion->toggle(); }) : std::function<void()>(),
        .reach = 24,
        .collapsedSize = 84,
    });
    avatar->setObjectName(QStringLiteral("profile-avatar"));
    // The avatar spans the column: its slot is the column less the page's
    // side space, which the expanded box reaches over. The rest keeps it.
    column->addWidget(avatar);
    auto *rest = new QVBoxLayout;
    rest->setContentsMargins(24, 0, 24, 0);
    rest->setSpacing(8);
    column->addLayout(rest);
    QLabel *title = profileLabel(name, [](const QWidget *w) {
        TextStyle style = profileText(w, 24, 400, VelminaColors::of(w).textMain);
        style.families = QStringList{displayFontFamilyOf(w)} + style.families;
        return style;
    }, QStringLiteral("profile-name"));
    rest->addWidget(title);
    // buildRating gives a button when there is a rating and a label when there is none. The button
    // has a fixed size and must be centred by the layout; the label takes the full width and
    // centres its own text.
    if (QWidget *rating = buildRating(); qobject_cast<QAbstractButton *>(rating))
        rest->addWidget(rating, 0, Qt::AlignHCenter);
    else
        rest->addWidget(rating);
    if (businessProfileOf(*m_profile)) {
        // The business badge alone, 5 before the word.
        auto *company = new QWidget;
        company->setObjectName(QStringLiteral("profile-company-line"));
        auto *line = new QHBoxLayout(company);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(5);
        line->addWidget(new AccountBadgeIcon(AccountBadgeKind::business, 17), 0, Qt::AlignVCenter);
        QLabel *word = profileLabel(l10n::tr(QStringLiteral("Компания")),
                                    [](const QWidget *w) { return profileText(w, 14, 500, VelminaColors::of(w).accent); },
                                    QStringLiteral("profile-company"));
        line->addWidget(word, 0, Qt::AlignVCenter);
        rest->addWidget(company, 0, Qt::AlignHCenter);
    }
    if (const QString subtitle = profileSubtitle(*m_profile); !subtitle.isEmpty())
        rest->addWidget(profileLabel(subtitle,
                                       [](const QWidget *w) { return profileText(w, 14, 400, VelminaColors::of(w).textSec); },
                                       QStringLiteral("profile-subtitle")));
    if (QWidget *pill = buildPresence())
        rest->addWidget(pill, 0, Qt::AlignHCenter);
    if (const QString about = profileAboutText(*m_profile); !about.isEmpty())
        rest->addWidget(profileLabel(about, [](const QWidget *w) {
            QColor color = VelminaColors::of(w).textMain;
            color.setAlphaF(0.85);
            return profileText(w, 15, 400, color);
        }, QStringLiteral("profile-about")));
    if (const QString id = shownUserId(); !interactionBlocked() && !id.isEmpty()) {
        // The status line calls back on a later tap, so the function holds a guarded pointer and
        // does nothing once the page is gone. The partner's profile is a new page with the same
        // dependencies, opened in the right panel.
        QPointer<ProfileScreen> self(this);
        rest->addWidget(new DuoStatusProfileLine(
            m_deps.state, {.userId = id,
                           .displayName = name,
                           .isSelf = isOwn(),
                           .canPropose = !temporarilyBlocked(),
                           .onOpenPartner = [self](const QString &partner) {
                               if (self)
                                   spawnDetached(withoutResult(openInRightPanel(
                                       self, new ProfileScreen({.state = self->m_deps.state, .copyText = self->m_deps.copyText,
                                                                .files = self->m_deps.files, .posts = self->m_deps.posts},
                                                               partner))));
                           }}));
        rest->addWidget(new ProfileGifts(m_deps.state, id, name, m_pictures, openProfileGifts(this)));
    }
    return header;
}

QWidget *ProfileScreen::buildRating()
{
    const std::optional<int> rating = profileSecurityRating(*m_profile);
    if (!rating)
        return profileLabel(l10n::tr(QStringLiteral("Рейтинг пока недоступен")),
                            [](const QWidget *w) { return profileText(w, 13, 400, VelminaColors::of(w).textSec); },
                            QStringLiteral("profile-rating"));
    const bool good = isGoodSecurityRating(*rating);
    auto *button = new ProfileToneChip(QString::number(*rating) + u'%', good ? profileAccentOf : dangerOf, false);
    button->setObjectName(QStringLiteral("profile-rating"));
    button->setAccessibleName(l10n::trFormat(QStringLiteral("Рейтинг аккаунта {0} процентов. Подробнее"), {*rating}));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("good", good);
    connect(button, &QAbstractButton::clicked, this, [this] { showRatingInfo(); });
    return button;
}

QWidget *ProfileScreen::buildPresence()
{
    const auto now = presence();
    if (!now)
        return nullptr;
    const bool online = now->first;
    // Three cases: online, offline without a known time, and offline with a time, which is worded
    // against the clock of the app state. The text is fixed when the pill is built and changes
    // with the next rebuild.
    const QString text = online ? l10n::tr(QStringLiteral("В сети"))
                         : !now->second
                             ? l10n::tr(QStringLiteral("Не в сети"))
                             : l10n::trFormat(QStringLiteral("Был(а) {0}"),
                                              {profileLastSeenLabel(*now->second, m_deps.state.clock().nowLocal())});
    auto *pill = new ProfileToneChip(text, online ? successOf : secondaryOf, true);
    pill->setObjectName(QStringLiteral("profile-presence"));
    pill->setProperty("online", online);
    // The chip is a button by class, but presence has no action, so it takes neither the focus nor
    // the mouse. The rating, made from the same class, keeps both.
    pill->setFocusPolicy(Qt::NoFocus);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    return pill;
}

QWidget *ProfileScreen::buildContactActions()
{
    const bool blocked = interactionBlocked();
    const QString id = shownUserId();
    const bool contact = !id.isEmpty() && m_deps.state.chats().contactUserById(id) != nullptr;
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("profile-contact-actions"));
    column->setMaximumWidth(360);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *write = new ProfileWideButton(l10n::tr(QStringLiteral("Написать")), true, profileAccentOf);
    write->setObjectName(QStringLiteral("profile-write"));
    write->setEnabled(!blocked);
    connect(write, &QPushButton::clicked, this, [this] { spawnDetached(openDirectConversation()); });
    stack->addWidget(write);
    auto *toggle = new ProfileWideButton(contact ? l10n::tr(QStringLiteral("Удалить контакт"))
                                                 : l10n::tr(QStringLiteral("Добавить в контакты")),
                                         false, contact ? dangerOf : profileAccentOf);
    toggle->setObjectName(QStringLiteral("profile-contact"));
    // The button is off from the first tap on, also while the question about removing is open. The
    // ring appears only once the request itself runs, which is why there are two flags.
    toggle->setEnabled(!blocked && !m_contactBusy);
    toggle->setBusy(m_contactSaving);
    // The function keeps the choice and the id the button was labelled with. If the state changes
    // before the tap is handled, the action is still the one the user read on the button.
    connect(toggle, &QPushButton::clicked, this, [this, contact, id] { spawnDetached(toggleContact(contact, id)); });
    stack->addWidget(toggle);
    // For a blocked user the row gets no function, which disables it and removes its arrow, while
    // the row itself stays in place.
    auto *media = new ProfileCardRow(l10n::tr(QStringLiteral("Медиа и файлы")),
                                     l10n::tr(QStringLiteral("В личном чате с пользователем")),
                                     blocked ? std::function<void()>() : [this] { spawnDetached(openSharedChatMedia()); });
    media->setObjectName(QStringLiteral("profile-chat-media"));
    stack->addWidget(cardOfRows({media}, QStringLiteral("profile-chat-media-card")));
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    return holder;
}

QWidget *ProfileScreen::buildBlockedNotice()
{
    auto *card = new ProfileCard([](const QWidget *w) {
        QColor fill = VelminaColors::of(w).danger();
        fill.setAlphaF(0.10);
        QColor outline = VelminaColors::of(w).danger();
        outline.setAlphaF(0.22);
        return std::make_pair(fill, outline);
    });
    card->setObjectName(QStringLiteral("profile-blocked-notice"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(6);
    column->addWidget(profileLabel(l10n::tr(QStringLiteral("Аккаунт временно заблокирован")),
                                   [](const QWidget *w) { return profileText(w, 16, 600, VelminaColors::of(w).danger()); },
                                   QStringLiteral("profile-blocked-title")));
    column->addWidget(profileLabel(
        l10n::tr(QStringLiteral("Писать, звонить, добавлять в контакты и просматривать историю сообщений нельзя.")),
        [](const QWidget *w) { return profileText(w, 14, 400, VelminaColors::of(w).textSec); },
        QStringLiteral("profile-blocked-text")));
    return card;
}

QWidget *ProfileScreen::buildStats()
{
    // A list of contacts goes before the stored number, and only entries that are objects with a
    // user in them count. Three entries, one of them without a user, give 2 even if contactsCount
    // says 3. The number is read only when there is no list.
    qint64 contacts = 0;
    if (const Json *list = readArray(*m_profile, {"contacts"})) {
        for (const Json &entry : *list)
            contacts += entry.is_object() && field(entry, "user") ? 1 : 0;
    } else {
        contacts = profileCount(field(*m_profile, "contactsCount"));
    }
    const std::pair<int, int> counts = m_lastSelected && m_lastSelected->ownCounts ? *m_lastSelected->ownCounts
                                                                                    : std::make_pair(0, 0);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("profile-stats"));
    auto *columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    const auto cell = [](qint64 number, const QString &label, const QString &name) {
        auto *box = new QWidget;
        auto *stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(profileLabel(QString::number(number),
                                      [](const QWidget *w) { return profileText(w, 22, 700, VelminaColors::of(w).textMain); },
                                      name));
        stack->addWidget(profileLabel(label,
                                      [](const QWidget *w) { return profileText(w, 13, 400, VelminaColors::of(w).textSec); },
                                      name + QStringLiteral("-label")));
        return box;
    };
    columns->addWidget(cell(contacts, l10n::tr(QStringLiteral("Контакты")), QStringLiteral("profile-count-contacts")), 1);
    columns->addWidget(cell(counts.first, l10n::tr(QStringLiteral("Группы")), QStringLiteral("profile-count-groups")), 1);
    columns->addWidget(cell(counts.second, l10n::tr(QStringLiteral("Каналы")), QStringLiteral("profile-count-channels")), 1);
    return row;
}

QWidget *ProfileScreen::buildSettingsCard()
{
    std::vector<QWidget *> rows;
    auto *media = new ProfileCardRow(l10n::tr(QStringLiteral("Медиа и файлы")), l10n::tr(QStringLiteral("Выберите чат из списка")),
                                     [this] { spawnDetached(showMediaChatPicker()); });
    // showMediaChatPicker finds this row by the same name to open its menu below it, so the two
    // have to be changed together.
    media->setObjectName(QStringLiteral("profile-own-media"));
    rows.push_back(media);
    const auto entry = [this, &rows](const QString &title, const QString &name, std::function<void()> open) {
        auto *row = new ProfileCardRow(title, {}, std::move(open));
        row->setObjectName(name);
        rows.push_back(row);
    };
    entry(l10n::tr(QStringLiteral("Уведомления")), QStringLiteral("profile-settings-notifications"),
          [this] { snack(l10n::tr(QStringLiteral("Уведомления настраиваются в настройках Windows"))); });
    // The window builds the settings pages; a window without them (a test
    // of this page alone) shows stand-ins.
    const auto settingsPage = [this](SettingsPage kind, const QString &title) {
        // The settings pages and the navigator are looked up at the tap, not while the card is
        // built. The page builds itself for the first time in its constructor, before it has been
        // pushed anywhere.
        return [this, kind, title] {
            SettingsPages *pages = SettingsPages::of(this);
            Navigator *navigator = Navigator::of(this);
            if (!pages || !navigator) {
                openStandIn(settingsPageName(kind), title);
                return;
            }
            spawnDetached(withoutResult(navigator->push(pages->build(kind), settingsPageName(kind))));
        };
    };
    entry(l10n::tr(QStringLiteral("Приватность")), QStringLiteral("profile-settings-privacy"),
          settingsPage(SettingsPage::privacy, l10n::tr(QStringLiteral("Приватность"))));
    entry(l10n::tr(QStringLiteral("Безопасность")), QStringLiteral("profile-settings-security"),
          settingsPage(SettingsPage::security, l10n::tr(QStringLiteral("Безопасность"))));
    entry(l10n::tr(QStringLiteral("Оформление")), QStringLiteral("profile-settings-appearance"),
          [this] { spawnDetached(showAppearanceQuickSheet(this, m_deps.state)); });
    entry(l10n::tr(QStringLiteral("Память и кэш")), QStringLiteral("profile-settings-memory"),
          settingsPage(SettingsPage::memoryCache, l10n::tr(QStringLiteral("Память и кэш"))));
    return cardOfRows(rows, QStringLiteral("profile-settings"));
}

QWidget *ProfileScreen::buildBusinessCard(const Json &business)
{
    const BusinessCardContent content = businessCardContent(business);
    std::vector<QWidget *> rows;
    if (!content.services.isEmpty())
        rows.push_back(new ProfileCardRow(l10n::tr(QStringLiteral("Услуги")), content.services, {}));
    for (const BusinessRow &row : content.rows) {
        // A row without a link keeps this function empty and is shown as plain text. With a link,
        // the link is copied into the function, because content is local to this method and gone
        // by the time of a tap.
        std::function<void()> open;
        if (row.link)
            open = [this, link = *row.link] {
                DesktopUrlLauncher desktop;
                const QPointer<ProfileScreen> self(this);
                openLink(LinkContext{.launcher = desktop, .showError = [self](const QString &text) {
                                         if (self)
                                             self->snack(text);
                                     }},
                         link);
            };
        rows.push_back(new ProfileCardRow(row.label, row.value, std::move(open)));
    }
    // The lines are joined with line breaks because ProfileCardRow splits its value there again
    // and grows by 20 px for each further line: five lines give a row of 64 + 80 = 144.
    if (!content.hours.isEmpty())
        rows.push_back(new ProfileCardRow(l10n::tr(QStringLiteral("График работы")),
                                          content.hourLines.join(QLatin1Char('\n')), {}));
    return cardOfRows(rows, QStringLiteral("profile-business"));
}

QWidget *ProfileScreen::buildChannelCard()
{
    // rebuild calls this only when the record has a profileChannel key. A value that cannot be
    // read as a channel gives null, and rebuild then leaves out the card together with its gap.
    const std::optional<ProfileChannel> channel = ProfileChannel::fromJson((*m_profile)["profileChannel"]);
    if (!channel)
        return nullptr;
    auto *card = new ProfileChannelCard(*channel, ProfileChannelCard::depsOf(m_deps.state, m_pictures));
    card->setObjectName(QStringLiteral("profile-channel"));
    return card;
}

// ---- actions ------------------------------------------------------------------------

void ProfileScreen::snack(const QString &text)
{
    // Without an overlay host above the page, the message is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

void ProfileScreen::openPostsProfile()
{
    // The posts service knows people by their account's id: a profile
    // opened by a handle (a link) goes by the id it loaded, and before that
    // by none.
    const QString id = isOwn() ? m_deps.state.currentUserId()
                       : m_profile ? idToString(field(*m_profile, {"_id", "id"}))
                                   : QString();
    if (id.isEmpty())
        return;
    // A client of its own for whoever is signed in now, which the page keeps.
    const PostsApi api(m_deps.state);
    spawnDetached(withoutResult(pushPostsPage(this, api, new PostsProfileScreen(api, id, false, true, m_deps.posts),
                                              QStringLiteral("posts/profile/") + id)));
}

void ProfileScreen::openStandIn(const QString &name, const QString &title)
{
    Navigator *navigator = Navigator::of(this);
    // Checked before the page is made: a page that is never pushed would have nobody to own it.
    if (!navigator)
        return;
    auto *page = new PlaceholderScreen({.name = name, .title = title, .withBack = true});
    page->setProperty("userId", shownUserId());
    spawnDetached(withoutResult(navigator->push(page, name)));
}

void ProfileScreen::showRatingInfo()
{
    const std::optional<int> rating = m_profile ? profileSecurityRating(*m_profile) : std::nullopt;
    // The action's function needs the button it belongs to, and that button exists only after its
    // constructor has returned. The shared holder is captured empty and filled just below. The
    // guarded pointer in it turns null when the button is deleted, so a late call closes nothing.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *understood = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Понятно")),
                                                .onPressed = [holder] {
                                                    if (*holder)
                                                        closeEnclosingLayer(*holder);
                                                },
                                                .emphasized = true});
    *holder = understood;
    understood->setObjectName(QStringLiteral("profile-rating-understood"));
    auto *dialog = new VelminaAlertDialog(
        {.title = rating ? l10n::trFormat(QStringLiteral("Рейтинг аккаунта {0}%"), {*rating})
                         : l10n::tr(QStringLiteral("О рейтинге аккаунта")),
         .message = l10n::tr(QStringLiteral("Рейтинг отражает недавнее соблюдение правил Velmina. После нарушений и "
                                            "подтверждённых жалоб он снижается, а при нормальной активности "
                                            "восстанавливается в течение недели.")),
         .actions = {understood},
         .radius = 24});
    spawnDetached(withoutResult(showVelminaDialog(this, dialog, true)));
}

QString ProfileScreen::shareText() const
{
    if (!m_profile)
        return {};
    // Without a name the text is the link alone, so it does not begin with a dash.
    const QString link = profileLinkFor(profileLinkKey(*m_profile, shownUserId()));
    const QString name = displayName();
    return name.isEmpty() ? link : name + QStringLiteral(" \u2014 ") + link;
}

void ProfileScreen::shareProfileLink()
{
    if (!m_profile)
        return;
    // The desktop's share is the clipboard.
    const QString text = shareText();
    // A copyText function, when one is given, receives the text in place of the system clipboard.
    if (m_deps.copyText)
        m_deps.copyText(text);
    else if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    snack(l10n::tr(QStringLiteral("Ссылка на профиль скопирована")));
}

QCoro::Task<> ProfileScreen::openDirectConversation()
{
    const QString id = shownUserId();
    if (id.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    WaitGuard guard(m_deps.state);
    const OpenChatResult opened = co_await m_deps.state.chatActions().openPrivateChat(id);
    // m_alive is asked first, since nothing of the page may be used once it is gone. After a
    // change of account the method ends without a message, because the chat was opened for the
    // account that was left.
    if (!*alive || !guard.holds())
        co_return;
    // A result without an error but also without a chat id counts as a failure and gets the
    // general message.
    if (opened.error || !opened.chatId) {
        snack(opened.error.value_or(l10n::tr(QStringLiteral("Не удалось открыть чат"))));
        co_return;
    }
    // The name and the place for the request are fetched while the page is still in its window.
    // After the pop below, a search upwards from the page could no longer be relied on.
    const QString name = displayName().trimmed();
    ChatOpenRequests *requests = ChatOpenRequests::of(this);
    // The chat takes the profile's place: the profile closes, then the chat
    // opens where the window shows chats.
    if (Navigator *navigator = Navigator::of(this)) {
        // On a wide window the page sits in the right panel's frame.
        QWidget *top = navigator->top();
        // Closes only what the user sees as this profile: the page itself or the frame that
        // contains it. If another page lies on top, or this is the only one, nothing is popped and
        // the chat is requested all the same.
        if ((top == this || (top && top->isAncestorOf(this))) && navigator->depth() > 1)
            navigator->pop();
    }
    if (requests)
        requests->open({.chatId = *opened.chatId, .title = name.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : name});
}

QCoro::Task<> ProfileScreen::openSharedChatMedia()
{
    // Only the loaded profile's own id: the media are of the chat with it.
    const QString id = m_profile ? idToString(field(*m_profile, "_id")) : QString();
    // The requested id does not stand in here, so the row does nothing when the record has no id
    // of its own.
    if (id.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    WaitGuard guard(m_deps.state);
    const OpenChatResult opened = co_await m_deps.state.chatActions().openPrivateChat(id);
    if (!*alive || !guard.holds())
        co_return;
    if (opened.error || !opened.chatId) {
        snack(opened.error.value_or(l10n::tr(QStringLiteral("Не удалось открыть чат"))));
        co_return;
    }
    const QString name = displayName();
    openChatMediaScreen(this, m_deps.state, *opened.chatId, name.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : name);
}

QCoro::Task<> ProfileScreen::showMediaChatPicker()
{
    AppState &state = m_deps.state;
    std::vector<ChatPtr> chats;
    if (const auto sorted = state.chats().sortedChats())
        for (const ChatPtr &chat : *sorted)
            if (!chat->id.isEmpty())
                chats.push_back(chat);
    // The most recently updated first, at most 40.
    std::stable_sort(chats.begin(), chats.end(), [](const ChatPtr &a, const ChatPtr &b) {
        // A chat without a time is compared with the default one. The sort is stable, so chats
        // with equal times keep the order sortedChats gave them.
        return a->updatedAt.value_or(DateTimeUs{}).micros > b->updatedAt.value_or(DateTimeUs{}).micros;
    });
    // Cut after sorting, so the oldest ones go: of 55 chats the 15 updated longest ago are left
    // out.
    if (chats.size() > 40)
        chats.resize(40);
    if (chats.empty()) {
        snack(l10n::tr(QStringLiteral("Нет чатов")));
        co_return;
    }
    const QString me = state.currentUserId();
    QList<VelminaActionSheetItem> items;
    for (const ChatPtr &chat : chats) {
        VelminaActionSheetItem item;
        item.value = chat->id;
        item.label = chat->displayTitle(me);
        items.push_back(item);
    }
    // The menu needs the row to open under. It is looked up just before use, since a rebuild
    // replaces the row, and without it there is no menu.
    QWidget *anchor = part(QStringLiteral("profile-own-media"));
    if (!anchor)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    WaitGuard guard(state);
    auto choosing = showActionMenuBelow(anchor, items);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!*alive || !chosen || !guard.holds())
        co_return;
    // The choice is matched against the list the menu was made from. The coroutine keeps that
    // list, and its shared chats, through the wait, so a change of the chat list in the meantime
    // does not matter.
    for (const ChatPtr &chat : chats)
        if (chat->id == *chosen)
            openChatMediaScreen(this, state, chat->id, chat->displayTitle(me));
}

// The id is taken by value on purpose: the coroutine then owns its copy. The button that started
// it holds the original in its click handler, and the rebuild below removes that button while this
// method is still running.
QCoro::Task<> ProfileScreen::toggleContact(bool isContact, QString userId)
{
    if (m_contactBusy || userId.trimmed().isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    WaitGuard guard(state);
    // Set before the first wait, so a second tap returns at the check above. The rebuild makes the
    // button show it as disabled.
    m_contactBusy = true;
    rebuild();
    bool proceed = true;
    // Only removing asks first; adding goes straight to the request.
    if (isContact) {
        proceed = co_await confirmWithVelminaDialog(
            this, {.title = l10n::tr(QStringLiteral("Удалить контакт?")),
                   .message = l10n::tr(QStringLiteral("Пользователь будет удалён из ваших контактов.")),
                   .cancel = l10n::tr(QStringLiteral("Отмена")),
                   .proceed = l10n::tr(QStringLiteral("Удалить")),
                   .destructive = true});
        if (!*alive)
            co_return;
    }
    // Asked again after the dialog, because the account may have changed while it was open. Then,
    // as after a refusal, no request is sent and the method goes on to clear its flags.
    if (proceed && guard.holds()) {
        m_contactSaving = true;
        rebuild();
        std::optional<QString> error;
        bool stale = false;
        try {
            auto changing = isContact ? state.contacts().removeContact(userId) : state.contacts().addContact(userId);
            error = co_await std::move(changing);
        } catch (const StaleAnswer &) {
            // Changed for an account left meanwhile: nothing to say here.
            stale = true;
        }
        if (!*alive)
            co_return;
        // No error text means success, and the message then says which of the two changes was
        // made. A change that belongs to an account left meanwhile gives no message.
        if (!stale && guard.holds())
            snack(error.value_or(isContact ? l10n::tr(QStringLiteral("Контакт удалён"))
                                           : l10n::tr(QStringLiteral("Пользователь добавлен в контакты"))));
    }
    // Reached after a refusal, an error and a success alike. Without it the button would stay
    // disabled, since each rebuild reads these flags. Only a page that is gone leaves earlier.
    m_contactBusy = false;
    m_contactSaving = false;
    rebuild();
}

QCoro::Task<> ProfileScreen::showEditProfile()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !isOwn())
        co_return;
    // The push is waited for until the editor closes, and its result is ignored. The editor
    // changes the photo at once, without a save, so the profile is loaded again even when the
    // editor was left without saving.
    const std::shared_ptr<bool> alive = m_alive;
    auto *editor = new ProfileEditScreen({.state = m_deps.state, .files = m_deps.files});
    (void)co_await navigator->push(editor, QStringLiteral("ProfileEditScreen"));
    if (!*alive)
        co_return;
    co_await loadProfile();
}

// ---- the header's motion: the wheel at the top and a drag on the bar ----------------

bool ProfileScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Until a profile is shown, wheel events over the list are not offered to the avatar's motion,
    // while other events are. If the motion takes an event, returning true keeps it from the list,
    // which would otherwise scroll by the same turn of the wheel.
    const bool ready = !m_loading && m_profile;
    if (watched == m_scroll->viewport() && (ready || event->type() != QEvent::Wheel) &&
        m_motion->takeListEvent(*m_scroll, event))
        return true;
    return NavigatorPage::eventFilter(watched, event);
}

} // namespace velmina
