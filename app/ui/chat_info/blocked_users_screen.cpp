/*
 * Shows the account's blocked people as a page of rows with an unblock button each, and a sheet
 * that picks a further person to block from the chats. Both draw themselves from the contacts
 * state, clearing and refilling their column in `rebuild()`, which runs on state changes and
 * around their own requests. Blocking and unblocking both go through `changeOnce()`, which keeps
 * the set of people in flight and yields a result to report. Requests are coroutines that can
 * outlast the widget, so each holds a copy of the `m_alive` flag and checks it before touching
 * members again.
 */
#include "ui/chat_info/blocked_users_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/layout_utils.h"
#include "ui/chat_info/chat_info_rules.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// How far the list is pulled past its top before it refreshes.
constexpr double kBlockedPullDistance = 80;

VelminaIcon blockedBlockGlyph() { return hugeIcon(0xF7AE); }
VelminaIcon blockedUnblockGlyph() { return iconly(0xE94E); }
VelminaIcon blockedRefreshGlyph() { return hugeIcon(0xF116); }

// Starts from a copy of the theme's body style, so whatever is not overridden here, such as the
// font families, still follows the theme.
TextStyle blockedText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The colour comes as a function, not a value, so that it is looked up in the theme of the label
// itself whenever the style callback runs.
QLabel *blockedLabel(const QString &text, double size, int weight, QColor (*color)(const VelminaColors &), bool wrap = false)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(wrap);
    // Names come from other people. Without this, QLabel would guess the format and could render a
    // name such as "<b>x</b>" as markup.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, [size, weight, color](const QWidget *w) {
        return blockedText(w, size, weight, color(VelminaColors::of(w)));
    });
    return label;
}

// These three match the function pointer type that `blockedLabel()` takes, so they are passed by
// name and not called at the call site.
QColor blockedMain(const VelminaColors &c) { return c.textMain; }
QColor blockedSecondary(const VelminaColors &c) { return c.textSec; }
QColor blockedMuted(const VelminaColors &c) { return c.mutedText(); }

// The card the blocked users sit in.
class BlockedCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the antialiased edge inside the widget. The corners outside
        // the path stay unpainted, so whatever lies behind the card shows there.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        painter.fillPath(path, VelminaColors::of(this).surface);
    }
};

// A stadium outlined in the accent with an icon and a label.
class BlockedOutlinedButton : public QAbstractButton {
public:
    BlockedOutlinedButton(VelminaIcon icon, const QString &label)
        : m_icon(std::move(icon))
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
    }
    // 72 is the 28 taken by the icon and its gap plus 44 of side room, 22 on each side of the
    // centred content.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 72, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1.2 wide pen is centred on the path and reaches 0.6 outwards, so an inset of 1 keeps
        // the outline from being cut at the widget's edge. At a height of 48 the box is 46 high
        // and its ends have a radius of 23.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (isDown()) {
            QColor tint = c.accent;
            tint.setAlphaF(0.1);
            painter.fillPath(path, tint);
        }
        painter.strokePath(path, QPen(c.accent, 1.2));
        QFont font = blockedText(this, 15, 600, c.accent).font(textScaleOf(this));
        const QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(text());
        // Centres the icon (20), the gap (8) and the text as one group. With a width of 300 and a
        // text of 172 the group is 200 wide, so the icon starts at 50 and the text at 78.
        const double left = (width() - (20 + 8 + textWidth)) / 2;
        VelminaIcons::paint(painter, QRectF(left, (height() - 20) / 2.0, 20, 20), m_icon, c.accent);
        painter.setFont(font);
        painter.setPen(c.accent);
        painter.drawText(QRectF(left + 28, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    VelminaIcon m_icon;
};

// The line is a plain widget filled from its palette: the Window colour is painted only because
// `setAutoFillBackground(true)` is set with it. The alpha of the theme's border colour is
// replaced, not multiplied, by 0.18.
QWidget *blockedDivider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    whenThemed(line, [](QWidget *w) {
        QColor color = VelminaColors::of(w).border;
        color.setAlphaF(0.18);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, color);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    });
    return line;
}

// A small ring in place of a button while its request runs.
QWidget *blockedBusyRing()
{
    auto *ring = new VelminaSpinner(18, 2);
    ring->setObjectName(QStringLiteral("row-busy"));
    // The 18 wide spinner gets a 40 by 40 box, the same 40 that `blockedIconButton()` asks for, so
    // the row keeps its measure when one replaces the other.
    ring->setFixedSize(40, 40);
    return ring;
}

QString blockedOwnerOf(AppState &state) { return state.currentUserId(); }

QColor blockedDangerOf(const QWidget *w) { return VelminaColors::of(w).danger(); }
QColor blockedSuccessOf(const QWidget *w) { return VelminaColors::of(w).success(); }

// An icon button whose colour follows the theme it is shown in (the rows are
// built before they join the page).
QToolButton *blockedIconButton(const VelminaIcon &icon, QColor (*color)(const QWidget *), const QString &tooltip)
{
    // The button is created with an invalid colour as a placeholder; the callback below paints the
    // real icon. That callback captures `icon` by value, since the reference may be gone by the
    // time it runs.
    QToolButton *button = makeIconButton(icon, 22, QColor(), tooltip, 40);
    whenThemed(button, [icon, color](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(QIcon(VelminaIcons::pixmap(icon, 22, color(w), w->devicePixelRatioF())));
    });
    return button;
}

// What a block or an unblock came to: the server's text, or a failure.
struct ContactChange {
    // `failed` means the request threw. `error` is the text a finished request returned; when it
    // is empty and `failed` is false, the change went through and the callers show their own
    // success message.
    bool failed = false;
    std::optional<QString> error;
};

// One change for one person at a time: `busy` names who is in flight while
// the page shows it. None when the person is already in flight, or when the
// page went during the request (then nothing of it is touched).
QCoro::Task<std::optional<ContactChange>> changeOnce(QSet<QString> &busy, QString userId, std::shared_ptr<bool> alive,
                                                     std::function<void()> rebuild,
                                                     std::function<QCoro::Task<std::optional<QString>>()> request)
{
    // Checked before anything is changed, so a second tap on the same person neither sends a
    // request nor redraws. Different people may be in flight together.
    if (userId.isEmpty() || busy.contains(userId))
        co_return std::nullopt;
    // The person is entered before `rebuild()`, because the rebuild reads this set to decide
    // between the button and the busy ring. The removal below comes before its rebuild for the
    // same reason.
    busy.insert(userId);
    rebuild();
    ContactChange change;
    try {
        // `request()` is called inside the try so that an exception thrown while the request is
        // being made is handled like one thrown while it is awaited.
        auto asking = request();
        change.error = co_await std::move(asking);
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say about it.
        if (*alive) {
            busy.remove(userId);
            rebuild();
        }
        co_return std::nullopt;
    } catch (...) {
        change.failed = true;
    }
    // `busy` refers to a member of the page and `rebuild` captures the page, so neither may be
    // used once the flag is false. The flag itself is still readable because the coroutine holds
    // its own shared pointer.
    if (!*alive)
        co_return std::nullopt;
    busy.remove(userId);
    rebuild();
    co_return change;
}

} // namespace

// ---- the screen ------------------------------------------------------------------

BlockedUsersScreen::BlockedUsersScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("BlockedUsersScreen"));
    m_pictures = NetworkPictureSource::forAccount(state, this);
    auto *back = makePageBackButton(this, QStringLiteral("blocked-back"));
    m_refresh = makeThemedIconButton(blockedRefreshGlyph(), 24, l10n::tr(QStringLiteral("Обновить")));
    m_refresh->setObjectName(QStringLiteral("blocked-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { spawnDetached(load()); });
    m_bar = GlassAppBar::withTitle(l10n::tr(QStringLiteral("Заблокированные")), {m_refresh}, back);

    // The scroll area fills what it is given; the page's background shows.
    m_scroll = makePageScrollArea(QStringLiteral("blocked-list"));
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 16, 16, 24);
    m_column->setSpacing(0);
    m_scroll->setWidget(centredColumnHolder(m_body));
    // Lets `eventFilter()` see wheel and mouse events before the scroll area does, which is how a
    // pull past the top is noticed.
    m_scroll->viewport()->installEventFilter(this);

    auto *page = new VelminaPageScaffold(m_bar, m_scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // The state may change for reasons that have nothing to do with this page. Comparing
    // signatures avoids replacing all the rows, and the widgets under the pointer, when nothing
    // shown here is different.
    connect(&state, &AppState::changed, this, [this] {
        if (signature() != m_shown)
            rebuild();
    });
    rebuild();
    // The first load waits for the event loop, so it starts after the constructor has returned.
    // With `this` as the context object, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { spawnDetached(load()); });
}

// Coroutines still waiting hold copies of this pointer, so they read false after the page is gone
// and return without touching it.
BlockedUsersScreen::~BlockedUsersScreen() { *m_alive = false; }

// Joins everything the page's redraw depends on with the separator 0x1F. When idle, with no error
// and one user "u1" named "ann" without a number, the parts are "-", "", "u1", "ann", "-1" and "".
// Anything new that a row shows from the state has to be added here, or a change in it will not
// redraw the page.
QString BlockedUsersScreen::signature() const
{
    QStringList parts{m_loading ? QStringLiteral("L") : QStringLiteral("-"), m_error.value_or(QString())};
    for (const UserPtr &user : m_state.contacts().blockedUsers())
        if (user)
            parts << user->id << user->username << QString::number(user->numericId.value_or(-1))
                  << (m_unblocking.contains(user->id) ? QStringLiteral("u") : QString());
    return parts.join(QChar(0x1F));
}

void BlockedUsersScreen::startRefresh() { spawnDetached(load()); }

// Reloads the list and shows progress around it. The first timer, the refresh button, the pull
// gesture, the retry callback and `startRefresh()` all end here, so a call made during a running
// load returns at once instead of starting another.
QCoro::Task<> BlockedUsersScreen::load()
{
    if (m_loadInFlight)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_loadInFlight = true;
    m_loading = true;
    // The former error is cleared before the rebuild, so a retry shows the loading state and not
    // the old failure.
    m_error.reset();
    ++m_loads;
    rebuild();
    bool failed = false;
    try {
        auto loading = m_state.contacts().reloadBlockedUsers();
        co_await std::move(loading);
    } catch (const StaleAnswer &) {
        // Loaded for an account left meanwhile: no failure of this one.
    } catch (...) {
        failed = true;
    }
    // Nothing of `this` may be read before this test, which is why `alive` is a local copy and the
    // outcome is kept in the local `failed`.
    if (!*alive)
        co_return;
    if (failed)
        m_error = l10n::tr(QStringLiteral("Не удалось загрузить чёрный список"));
    // Reached after success, failure and a stale answer alike; if the flags stayed set, every
    // later load would be refused and the refresh button would stay disabled.
    m_loadInFlight = false;
    m_loading = false;
    rebuild();
}

QCoro::Task<> BlockedUsersScreen::unblock(QString userId, QString name)
{
    const auto rebuilt = [this] { rebuild(); };
    const auto request = [this, userId] { return m_state.contacts().unblockUser(userId); };
    auto changing = changeOnce(m_unblocking, userId, m_alive, rebuilt, request);
    const std::optional<ContactChange> change = co_await std::move(changing);
    // An empty result covers a refused repeat, a stale answer and a page that has gone. In the
    // last case `this` is no longer valid, so the return has to come before
    // `OverlayHost::of(this)`.
    if (!change)
        co_return;
    if (OverlayHost *host = OverlayHost::of(this)) {
        if (change->failed)
            host->showSnack(l10n::tr(QStringLiteral("Не удалось разблокировать. Повторите попытку.")));
        else
            host->showSnack(change->error.value_or(l10n::trFormat(QStringLiteral("{0} разблокирован"), {name})));
    }
}

void BlockedUsersScreen::showBlockPicker()
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        return;
    // The sheet's callback may be called after this screen is destroyed; the QPointer is then null
    // and the message is dropped.
    const QPointer<BlockedUsersScreen> self(this);
    auto *picker = new BlockPicker(m_state, m_pictures, [self](const QString &text) {
        if (self)
            if (OverlayHost *shown = OverlayHost::of(self))
                shown->showSnack(text);
    });
    // The sheet takes 86 percent of the host, so a host 1000 high gives 860. Its own background is
    // transparent because the picker paints a rounded card itself.
    picker->setWantedHeight(static_cast<int>(host->root()->height() * 0.86));
    spawnDetached(withoutResult(host->showSheet(
        picker, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true, .useSafeArea = true})));
}

QWidget *BlockedUsersScreen::part(const QString &name) const
{
    // Widgets from an earlier rebuild can still be children for a while under the same object
    // names. Those marked "gone" are passed over, so the result belongs to the current rows.
    for (QWidget *w : findChildren<QWidget *>(name))
        if (!w->property("gone").toBool())
            return w;
    return nullptr;
}

void BlockedUsersScreen::rebuild()
{
    // Stored first, so that a later `changed` signal is compared with exactly what this rebuild
    // draws.
    m_shown = signature();
    m_refresh->setEnabled(!m_loading);
    // Read before the column is cleared, since an emptied list shrinks the scroll range and would
    // lose the position.
    const int offset = m_scroll->verticalScrollBar()->value();
    clearLayoutLater(m_column, LayoutClear::markGone);
    // When this returns true the rebuild ends here, so neither the block button nor any row is
    // added.
    if (addListLoadState(m_column, m_loading, m_error, l10n::tr(QStringLiteral("Загружаем чёрный список")), QStringLiteral("blocked"),
                         [this] { spawnDetached(load()); }))
        return;
    auto *blockButton = new BlockedOutlinedButton(blockedBlockGlyph(), l10n::tr(QStringLiteral("Заблокировать собеседника")));
    blockButton->setObjectName(QStringLiteral("blocked-add"));
    connect(blockButton, &QAbstractButton::clicked, this, [this] { showBlockPicker(); });
    m_column->addWidget(blockButton);
    m_column->addSpacing(16);
    std::vector<UserPtr> shown;
    // Null entries and users with a blank id get no row. If only such entries exist, the page
    // shows its empty state.
    for (const UserPtr &user : m_state.contacts().blockedUsers())
        if (user && !user->id.trimmed().isEmpty())
            shown.push_back(user);
    if (shown.empty()) {
        QWidget *empty = makeListStateBlock(blockedBlockGlyph(), l10n::tr(QStringLiteral("Чёрный список пуст")));
        empty->setObjectName(QStringLiteral("blocked-empty"));
        m_column->addWidget(empty);
    } else {
        auto *card = new BlockedCard;
        card->setObjectName(QStringLiteral("blocked-card"));
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        bool first = true;
        for (const UserPtr &user : shown) {
            // Dividers go before each row but the first, so three rows get two.
            if (!first)
                rows->addWidget(blockedDivider());
            first = false;
            const QString name = blockedUserName(*user);
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("blocked-row"));
            row->setProperty("userId", user->id);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(16, 10, 8, 10);
            line->setSpacing(12);
            // The state shows no picture for a blocked user.
            line->addWidget(new InitialsAvatar(name, 23), 0, Qt::AlignVCenter);
            auto *texts = new QWidget;
            auto *column = new QVBoxLayout(texts);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            QLabel *nameLabel = blockedLabel(name, 15, 600, blockedMain, true);
            nameLabel->setObjectName(QStringLiteral("blocked-name"));
            // A long name wraps, but is cut after two lines: with a line spacing of 18 the label
            // may be at most 38 high.
            nameLabel->setMaximumHeight(nameLabel->fontMetrics().lineSpacing() * 2 + 2);
            column->addWidget(nameLabel);
            if (user->numericId)
                column->addWidget(blockedLabel(QStringLiteral("ID: ") + QString::number(*user->numericId), 13, 400, blockedSecondary));
            line->addWidget(texts, 1);
            if (m_unblocking.contains(user->id)) {
                line->addWidget(blockedBusyRing());
            } else {
                QToolButton *button =
                    blockedIconButton(blockedUnblockGlyph(), blockedSuccessOf, l10n::tr(QStringLiteral("Разблокировать")));
                button->setObjectName(QStringLiteral("blocked-unblock"));
                // Id and name are captured by value, so the click does not depend on the user
                // object that the row was built from.
                connect(button, &QToolButton::clicked, this,
                        [this, id = user->id, name] { spawnDetached(unblock(id, name)); });
                line->addWidget(button);
            }
            rows->addWidget(row);
        }
        m_column->addWidget(card);
    }
    m_column->addStretch(1);
    // The layout is activated now so that the new rows count in the scroll range; restoring the
    // offset against an outdated range could clamp it. If the list became shorter, `setValue()`
    // limits it to the new maximum.
    m_body->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(offset);
}

// Turns two gestures at the top of the list into a refresh: scrolling up with the wheel, and
// dragging down with the left button. Both need a distance of 80 and start nothing during a load.
bool BlockedUsersScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_scroll->viewport())
        return NavigatorPage::eventFilter(watched, event);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const bool atTop = bar->value() <= bar->minimum();
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Touchpads usually give pixels; otherwise half the angle is used. A common wheel notch of
        // 120 counts as 60, so one notch is not enough and the second, at 120 in total, refreshes.
        const double pixels = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 2.0;
        // Scrolling down or being away from the top starts the count anew, and the event goes on
        // to the scroll area as usual.
        if (!atTop || pixels <= 0) {
            m_pulled = 0;
            return false;
        }
        m_pulled += pixels;
        if (m_pulled >= kBlockedPullDistance && !m_loading) {
            m_pulled = 0;
            spawnDetached(load());
        }
        // An upward wheel event at the top is consumed, as there is nothing left to scroll.
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && atTop)
            m_dragY = static_cast<QMouseEvent *>(event)->position().y();
        return false;
    case QEvent::MouseButtonRelease: {
        // Takes the start and clears it in one step, so a release without a fresh press at the top
        // does nothing. A press at 100 and a release at 185 give 85, which refreshes; a release at
        // 170 does not.
        const std::optional<double> start = std::exchange(m_dragY, std::nullopt);
        if (start && static_cast<QMouseEvent *>(event)->position().y() - *start >= kBlockedPullDistance && !m_loading)
            spawnDetached(load());
        return false;
    }
    default:
        return false;
    }
}

// ---- the picker ---------------------------------------------------------------------

BlockPicker::BlockPicker(AppState &state, PictureSource *pictures, std::function<void(const QString &)> onMessage,
                         QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pictures(pictures)
    , m_onMessage(std::move(onMessage))
{
    setObjectName(QStringLiteral("block-picker"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *frame = new BlockedCard;
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(4, 0, 0, 0);
    QLabel *title = plainLabel(l10n::tr(QStringLiteral("Заблокировать собеседника")));
    title->setWordWrap(true);
    applyTextStyle(title, [](const QWidget *w) {
        TextStyle style = blockedText(w, 22, 400, VelminaColors::of(w).textMain);
        // The display family goes first and the theme's families stay behind it as fallbacks for
        // glyphs it lacks.
        style.families = QStringList{displayFontFamilyOf(w)} + style.families;
        return style;
    });
    headRow->addWidget(title, 1);
    QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть")));
    close->setObjectName(QStringLiteral("block-picker-close"));
    connect(close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this); });
    headRow->addWidget(close);
    column->addWidget(head);
    m_search = new SearchField(l10n::tr(QStringLiteral("Поиск людей и ботов")));
    m_search->setObjectName(QStringLiteral("block-picker-search"));
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(m_search);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 20);
    m_rows->setSpacing(0);
    m_scroll->setWidget(list);
    // Needed a second time: `QScrollArea::setWidget()` turns this property on, and the filled list
    // would then cover the surface of the card.
    list->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Connected without a check, unlike in the screen, because this `rebuild()` compares its own
    // key and returns early when nothing changed.
    connect(&state, &AppState::changed, this, [this] { rebuild(); });
    // Comes last because `rebuild()` reads the search field and fills `m_rows`, so both must
    // exist.
    rebuild();
}

BlockPicker::~BlockPicker() { *m_alive = false; }

QStringList BlockPicker::shownIds() const { return m_shownIds; }

QWidget *BlockPicker::part(const QString &name) const
{
    for (QWidget *w : findChildren<QWidget *>(name))
        if (!w->property("gone").toBool())
            return w;
    return nullptr;
}

void BlockPicker::rebuild()
{
    // People already blocked are handed to `blockCandidates()` by trimmed id, together with the
    // current user's id.
    QSet<QString> blocked;
    for (const UserPtr &user : m_state.contacts().blockedUsers())
        if (user)
            blocked.insert(user->id.trimmed());
    const ChatsState::ChatList sorted = m_state.chats().sortedChats();
    // A missing chat list is treated as an empty one, which leads to the "no one available" state
    // below.
    const std::vector<BlockCandidate> all =
        blockCandidates(sorted ? *sorted : std::vector<ChatPtr>{}, m_state.currentUserId(), blocked);
    const QString query = blockPickerQuery(m_search->text());
    std::vector<BlockCandidate> shown;
    for (const BlockCandidate &candidate : all)
        if (blockCandidateMatches(candidate, query))
            shown.push_back(candidate);
    // The state notifies often: the rows are rebuilt only when what they show changes.
    QStringList key{query, blockedOwnerOf(m_state), QString::number(all.size())};
    for (const BlockCandidate &candidate : shown)
        key << candidate.id << candidate.name << (m_blocking.contains(candidate.id) ? QStringLiteral("b") : QString());
    if (key.join(QChar(0x1F)) == m_shown)
        return;
    m_shown = key.join(QChar(0x1F));
    clearLayoutLater(m_rows, LayoutClear::markGone);
    // Cleared before the empty case returns, so `shownIds()` gives an empty list then and
    // otherwise the ids in row order.
    m_shownIds.clear();
    if (shown.empty()) {
        QWidget *empty = all.empty()
                             ? makeListStateBlock(blockedBlockGlyph(), l10n::tr(QStringLiteral("Нет доступных собеседников")))
                             : makeListStateBlock(iconly(0xE94B), l10n::tr(QStringLiteral("Ничего не найдено")));
        empty->setObjectName(all.empty() ? QStringLiteral("block-picker-none") : QStringLiteral("block-picker-no-match"));
        m_rows->addWidget(empty);
        m_rows->addStretch(1);
        return;
    }
    for (const BlockCandidate &candidate : shown) {
        m_shownIds << candidate.id;
        const bool busy = m_blocking.contains(candidate.id);
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("block-candidate"));
        // The row carries its id and name as properties, since `eventFilter()` gets only the
        // widget and has to read from it whom to block.
        holder->setProperty("userId", candidate.id);
        holder->setProperty("name", candidate.name);
        holder->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(4, 8, 0, 8);
        line->setSpacing(12);
        auto *avatar = new InitialsAvatar(candidate.name, 22);
        avatar->setImageUrl(m_state.chats().userAvatarUrl(candidate.id, candidate.avatarUrl));
        avatar->setPictureSource(m_pictures);
        line->addWidget(avatar);
        auto *texts = new QWidget;
        auto *column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QLabel *name = blockedLabel(candidate.name, 15, 600, blockedMain);
        name->setObjectName(QStringLiteral("block-candidate-name"));
        column->addWidget(name);
        column->addWidget(blockedLabel(blockCandidateLine(candidate), 13, 400, blockedMuted));
        line->addWidget(texts, 1);
        if (busy) {
            line->addWidget(blockedBusyRing());
        } else {
            QToolButton *button = blockedIconButton(blockedBlockGlyph(), blockedDangerOf, l10n::tr(QStringLiteral("Заблокировать")));
            button->setObjectName(QStringLiteral("block-candidate-block"));
            connect(button, &QToolButton::clicked, this,
                    [this, id = candidate.id, n = candidate.name] { spawnDetached(block(id, n)); });
            line->addWidget(button);
            // A tap anywhere on the row blocks as the button does.
            holder->installEventFilter(this);
        }
        m_rows->addWidget(holder);
    }
    m_rows->addStretch(1);
}

bool BlockPicker::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<QWidget *>(watched);
    // A cleared row can still receive events until it is deleted, hence the "gone" test. The
    // position test lets the user cancel by dragging off the row before releasing.
    if (row && event->type() == QEvent::MouseButtonRelease && !row->property("gone").toBool()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && row->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        spawnDetached(block(row->property("userId").toString(), row->property("name").toString()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> BlockPicker::block(QString userId, QString name)
{
    const auto rebuilt = [this] { rebuild(); };
    const auto request = [this, userId] { return m_state.contacts().blockUser(userId); };
    auto changing = changeOnce(m_blocking, userId, m_alive, rebuilt, request);
    const std::optional<ContactChange> change = co_await std::move(changing);
    // The order matters: without a result the picker may be gone, and `m_onMessage` is a member
    // that must not be read then. With a result, the picker was still alive when the request
    // ended.
    if (!change || !m_onMessage)
        co_return;
    if (change->failed)
        m_onMessage(l10n::tr(QStringLiteral("Не удалось заблокировать. Повторите попытку.")));
    else
        m_onMessage(change->error.value_or(l10n::trFormat(QStringLiteral("{0} добавлен в чёрный список"), {name})));
}

} // namespace velmina
