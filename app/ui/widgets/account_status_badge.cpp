/*
 * Turns an account's three flags into an ordered list of badge kinds, and each kind into its
 * texts, icon and artwork. AccountStatusBadgeLayout does the arithmetic once, and the badge widget
 * both paints and hit-tests through its squares, so what is seen and what is tapped agree. The
 * widget reports a tapped kind through its callback and opens nothing itself.
 * showAccountBadgeDetails builds the explaining sheet for a kind and waits until it closes. The
 * sheet picks its header once, at construction, and limits its height by the window it was opened
 * from.
 */
#include "ui/widgets/account_status_badge.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <array>
#include <memory>

namespace velmina {

namespace {

// Serves as an array index, so the enumerators must keep counting from 0 without gaps.
int badgeIndex(AccountBadgeKind kind) { return static_cast<int>(kind); }

bool badgeActivateKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Each artwork is read once; painting scales the vector, so every size and
// pixel ratio stays sharp.
QSvgRenderer &badgeRenderer(AccountBadgeKind kind)
{
    // One slot per kind: a new enumerator needs a larger array. The slots are filled on first use
    // without a lock, so badge painting has to stay on one thread.
    static std::array<std::unique_ptr<QSvgRenderer>, 3> renderers;
    std::unique_ptr<QSvgRenderer> &slot = renderers[static_cast<std::size_t>(badgeIndex(kind))];
    // A renderer whose artwork failed to load is kept as well and not retried;
    // paintAccountBadgeIcon checks isValid() before drawing.
    if (!slot)
        slot = std::make_unique<QSvgRenderer>(accountBadgeAsset(kind));
    return *slot;
}

} // namespace

// Tester comes before verified in the parameters, the reverse of AccountStatusBadgeLayout::of. All
// three are bools, so swapped arguments compile without complaint. The order of the result comes
// from the order of the checks below.
std::vector<AccountBadgeKind> accountBadgeKinds(bool tester, bool verified, bool isBusiness)
{
    std::vector<AccountBadgeKind> kinds;
    if (verified)
        kinds.push_back(AccountBadgeKind::verified);
    if (tester)
        kinds.push_back(AccountBadgeKind::tester);
    if (isBusiness)
        kinds.push_back(AccountBadgeKind::business);
    return kinds;
}

QString accountBadgeKindName(AccountBadgeKind kind)
{
    // Business leaves the switch and shares the final return, so there is a result on every path.
    // With no default label, compilers can warn when a new kind is not handled; the other switches
    // over the kind follow the same pattern.
    switch (kind) {
    case AccountBadgeKind::verified:
        return QStringLiteral("AccountBadgeKind.verified");
    case AccountBadgeKind::tester:
        return QStringLiteral("AccountBadgeKind.tester");
    case AccountBadgeKind::business:
        break;
    }
    return QStringLiteral("AccountBadgeKind.business");
}

QString accountBadgeLabel(AccountBadgeKind kind)
{
    switch (kind) {
    case AccountBadgeKind::verified:
        return l10n::tr(QStringLiteral("Подтверждено Velmina"));
    case AccountBadgeKind::tester:
        return l10n::tr(QStringLiteral("Тестировщик Velmina"));
    case AccountBadgeKind::business:
        break;
    }
    return l10n::tr(QStringLiteral("Бизнес-аккаунт"));
}

QString accountBadgeSheetTitle(AccountBadgeKind kind)
{
    // Only verified has a title of its own; the other kinds reuse their label.
    return kind == AccountBadgeKind::verified ? l10n::tr(QStringLiteral("Проверка Velmina")) : accountBadgeLabel(kind);
}

QString accountBadgeExplanation(AccountBadgeKind kind)
{
    switch (kind) {
    case AccountBadgeKind::verified:
        return l10n::tr(QStringLiteral("Velmina подтвердила подлинность этого аккаунта, бота, группы или канала."));
    case AccountBadgeKind::tester:
        return l10n::tr(
            QStringLiteral("Участник программы тестирования, который помогает проверять новые функции Velmina."));
    case AccountBadgeKind::business:
        break;
    }
    return l10n::tr(QStringLiteral("Официальный бизнес-профиль компании или организации в Velmina."));
}

QString accountBadgeAsset(AccountBadgeKind kind)
{
    switch (kind) {
    case AccountBadgeKind::verified:
        return QStringLiteral(":/velmina/assets/badges/verified_glass.svg");
    case AccountBadgeKind::tester:
        return QStringLiteral(":/velmina/assets/badges/tester_glass.svg");
    case AccountBadgeKind::business:
        break;
    }
    return QStringLiteral(":/velmina/assets/badges/business_glass.svg");
}

VelminaIcon accountBadgeSheetIcon(AccountBadgeKind kind)
{
    switch (kind) {
    case AccountBadgeKind::verified:
        return hugeIcon(0xF26E);
    case AccountBadgeKind::tester:
        return hugeIcon(0xF1DF);
    case AccountBadgeKind::business:
        break;
    }
    // The profile's own business mark.
    return iconly(0xE963);
}

void paintAccountBadgeIcon(QPainter &painter, const QRectF &square, AccountBadgeKind kind)
{
    QSvgRenderer &renderer = badgeRenderer(kind);
    if (!renderer.isValid())
        return;
    // Fitted inside, keeping the artwork's proportions.
    QSizeF size = renderer.defaultSize();
    // Artwork that states no size of its own is stretched over the whole square.
    if (size.isEmpty())
        size = square.size();
    // Artwork of 24 x 12 in a 16 x 16 square becomes 16 x 8 and, centred, starts 4 px below the
    // top.
    size.scale(square.size(), Qt::KeepAspectRatio);
    const QRectF target(square.center().x() - size.width() / 2, square.center().y() - size.height() / 2, size.width(),
                        size.height());
    // The painter belongs to the caller, which may go on drawing with it, so the render hints set
    // here must not leak out.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, target);
    painter.restore();
}

// With all three flags, maxCount 2, size 20 and overlap 15, kinds holds three entries, drawn holds
// verified and tester, and the overlap is cut to 0.45 x 20 = 9.
AccountStatusBadgeLayout AccountStatusBadgeLayout::of(std::optional<int> maxCount, bool verified, bool tester,
                                                      bool business, double size, double overlap)
{
    AccountStatusBadgeLayout layout;
    layout.kinds = accountBadgeKinds(tester, verified, business);
    layout.drawn = layout.kinds;
    // Dropping from the end keeps the first kinds in display order. A count equal to or above the
    // number of kinds changes nothing.
    if (maxCount && *maxCount >= 1 && *maxCount < static_cast<int>(layout.kinds.size()))
        layout.drawn.resize(static_cast<std::size_t>(*maxCount));
    // The size is made non-negative before the overlap is clamped, because std::clamp needs its
    // lower bound not to exceed the upper one.
    layout.size = std::max(0.0, size);
    layout.overlap = std::clamp(overlap, 0.0, 0.45 * layout.size);
    return layout;
}

double AccountStatusBadgeLayout::width() const
{
    // The count is unsigned, so drawn.size() - 1 would wrap around on an empty list.
    if (drawn.empty())
        return 0;
    // Every badge but the last adds one step and the last its full size: three of size 20 with
    // overlap 5 give 2 x 15 + 20 = 50.
    return static_cast<double>(drawn.size() - 1) * (size - overlap) + size;
}

QRectF AccountStatusBadgeLayout::squareOf(int index) const
{
    return QRectF(index * (size - overlap), 0, size, size);
}

// The point is relative to the first badge's corner, so a caller that painted at some topLeft must
// subtract it first. With size 20 and overlap 5 the second square starts at 15, and a point at x
// 17 lies in both; searching from the back gives it to the second, which is painted on top.
std::optional<AccountBadgeKind> AccountStatusBadgeLayout::kindAt(const QPointF &local) const
{
    for (int i = static_cast<int>(drawn.size()) - 1; i >= 0; --i)
        if (squareOf(i).contains(local))
            return drawn[static_cast<std::size_t>(i)];
    return std::nullopt;
}

QString AccountStatusBadgeLayout::accessibleText() const
{
    QStringList labels;
    for (const AccountBadgeKind kind : kinds)
        labels.push_back(accountBadgeLabel(kind));
    return labels.join(QStringLiteral(", "));
}

void AccountStatusBadgeLayout::paint(QPainter &painter, const QPointF &topLeft) const
{
    // In order: each later badge covers the overlap of the one before.
    for (int i = 0; i < static_cast<int>(drawn.size()); ++i)
        paintAccountBadgeIcon(painter, squareOf(i).translated(topLeft), drawn[static_cast<std::size_t>(i)]);
}

AccountBadgeIcon::AccountBadgeIcon(AccountBadgeKind kind, double size, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    // Rounded to whole pixels and never below 1, so a zero or negative size still yields a valid
    // widget.
    const int side = std::max(1, qRound(size));
    setFixedSize(side, side);
    setObjectName(QStringLiteral("account-badge-icon"));
    setAccessibleName(accountBadgeLabel(kind));
}

void AccountBadgeIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAccountBadgeIcon(painter, QRectF(rect()), m_kind);
}

// The layout is computed once, before the body runs, and nothing here changes it later. That is
// why the fixed size, the accessible name and the visibility can all be settled in the
// constructor.
AccountStatusBadge::AccountStatusBadge(std::optional<int> maxCount, bool verified, bool tester, bool business,
                                       double size, double overlap, std::function<void(AccountBadgeKind)> onTap,
                                       QWidget *parent)
    : QWidget(parent)
    , m_layout(AccountStatusBadgeLayout::of(maxCount, verified, tester, business, size, overlap))
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("account-status-badge"));
    setAccessibleName(m_layout.accessibleText());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    // Without any kind it takes no room at all.
    setVisible(!m_layout.empty());
    // Without an action the badges stay passive: no hand cursor and no stop in the tab order.
    if (m_onTap && !m_layout.empty()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

QSize AccountStatusBadge::sizeHint() const
{
    if (m_layout.empty())
        return {0, 0};
    // Rounded up so that a fractional width, say 30.5, becomes 31 and the last badge's edge is not
    // clipped.
    return {static_cast<int>(std::ceil(m_layout.width())), static_cast<int>(std::ceil(m_layout.size))};
}

void AccountStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_layout.paint(painter, QPointF(0, 0));
    if (hasFocus() && !m_layout.empty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = VelminaColors::of(this).accent;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring marks the first badge because that is the one the keys activate. The inset of
        // 0.75 is half the pen width, which keeps the whole stroke inside the square.
        painter.drawEllipse(m_layout.squareOf(0).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void AccountStatusBadge::mousePressEvent(QMouseEvent *event)
{
    // QWidget's handler ignores the press, so it travels on to the parent and a badge without an
    // action does not block taps on what contains it.
    if (!m_onTap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = m_layout.kindAt(event->position());
    event->accept();
}

void AccountStatusBadge::mouseReleaseEvent(QMouseEvent *event)
{
    // The remembered press is taken and cleared before any return, so it cannot pair with a later
    // release.
    const std::optional<AccountBadgeKind> pressed = std::exchange(m_pressed, std::nullopt);
    if (!m_onTap || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // Press and release must hit the same badge: pressing verified and letting go over tester does
    // nothing. Comparing kinds is enough, since a kind occurs at most once in a row.
    if (pressed && m_layout.kindAt(event->position()) == pressed)
        m_onTap(*pressed);
}

void AccountStatusBadge::keyPressEvent(QKeyEvent *event)
{
    // The check for an empty layout guards front() below. Keys that are not handled go to QWidget
    // and so on to the parent.
    if (m_onTap && !m_layout.empty() && badgeActivateKey(event->key())) {
        event->accept();
        m_onTap(m_layout.drawn.front());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AccountBadgeDetailsSheet::wantsCompactHeader(double scaled22, double windowWidth)
{
    // At a text scale of 1.5 the title measures 22 x 1.5 = 33, so a 360 px window gets the compact
    // header; at 1.4 it is 30.8 and the regular one stays. A window exactly 400 wide is not
    // narrow.
    return windowWidth < 400 && scaled22 >= 33;
}

AccountBadgeDetailsSheet::AccountBadgeDetailsSheet(AccountBadgeKind kind, const QWidget *context, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("account-badge-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString title = accountBadgeSheetTitle(kind);
    // Kept in a QPointer, so it turns null if the window is destroyed before the sheet, and
    // heightForWidth then applies no limit.
    m_window = context ? context->window() : nullptr;
    // With no window to measure, 1000 counts as wide and selects the regular header.
    const double windowWidth = m_window ? m_window->width() : 1000;
    // The scale is read from the context when there is one, as the sheet itself has not been
    // placed in a window yet. Later resizing does not switch the header.
    m_compact = wantsCompactHeader(22 * textScaleOf(context ? context : this), windowWidth);
    if (m_compact) {
        auto *header = new QWidget;
        header->setObjectName(QStringLiteral("account-badge-compact-header"));
        auto *h = new QVBoxLayout(header);
        h->setContentsMargins(20, 10, 20, 0);
        h->setSpacing(8);
        auto *handle = new QWidget;
        handle->setFixedSize(36, 4);
        whenThemed(handle, [](QWidget *w) {
            w->setAutoFillBackground(true);
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, VelminaColors::of(w).border);
            w->setPalette(palette);
            w->setStyleSheet(QStringLiteral("border-radius: 2px;"));
        });
        h->addWidget(handle, 0, Qt::AlignHCenter);
        auto *row = new QHBoxLayout;
        row->addWidget(themedIconLabel(accountBadgeSheetIcon(kind), 22,
                                       [](const QWidget *w) { return VelminaColors::of(w).accent; }));
        row->addStretch(1);
        QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть")), 44);
        close->setObjectName(QStringLiteral("account-badge-close"));
        connect(close, &QToolButton::clicked, this, [this] {
            // The enclosing layer is looked up at the click, because the sheet is built before it
            // is handed over to be shown. Outside a layer the button does nothing.
            if (auto *layer = OverlayLayer::enclosing(this))
                layer->close();
        });
        row->addWidget(close);
        h->addLayout(row);
        QLabel *heading = plainLabel(title);
        heading->setObjectName(QStringLiteral("account-badge-title"));
        heading->setWordWrap(true);
        heading->setAccessibleDescription(QStringLiteral("heading"));
        applyTextStyle(heading, [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
        h->addWidget(heading);
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        whenThemed(divider, [](QWidget *w) {
            w->setAutoFillBackground(true);
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, VelminaColors::of(w).border);
            w->setPalette(palette);
        });
        h->addWidget(divider);
        column->addWidget(header);
        m_header = header;
    } else {
        auto *header = new VelminaSheetHeader({.title = title, .icon = accountBadgeSheetIcon(kind)});
        header->setObjectName(QStringLiteral("account-badge-header"));
        column->addWidget(header);
        // Both branches must set m_header: heightForWidth uses it without a null check.
        m_header = header;
    }

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("account-badge-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so the explanation wraps and needs only vertical
    // scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(20, 20, 20, 28);
    QLabel *text = plainLabel(accountBadgeExplanation(kind));
    text->setObjectName(QStringLiteral("account-badge-explanation"));
    text->setWordWrap(true);
    applyTextStyle(text, [](const QWidget *w) {
        TextStyle style = pageMessageStyle(w);
        style.lineHeight = 1.5;
        return style;
    });
    v->addWidget(text);
    // Keeps the text at the top when the area is taller than it.
    v->addStretch(1);
    // The body's layout has to be in place before this call for the scroll area to size it
    // properly.
    m_scroll->setWidget(body);
    // The sheet's own surface shows through the scrolling part.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Repeated on purpose after setWidget(), which turns the widget's background filling on again.
    body->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
}

int AccountBadgeDetailsSheet::heightForWidth(int width) const
{
    // The header and the whole explanation, but at most 88 % of the window
    // high: beyond that the explanation scrolls.
    const QWidget *header = m_header;
    int height = header->hasHeightForWidth() ? header->heightForWidth(width) : header->sizeHint().height();
    // The body is measured and not the scroll area, whose own hint is bounded and would not
    // reflect the whole text.
    const QWidget *body = m_scroll->widget();
    height += body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
    // In a window 800 high the limit is 704: a header of 90 and a body of 700 ask for 790 and get
    // 704, and the rest scrolls.
    if (m_window)
        height = std::min(height, static_cast<int>(m_window->height() * 0.88));
    return height;
}

QSize AccountBadgeDetailsSheet::sizeHint() const
{
    // At least 320 wide, and the height is worked out for that same width, so the two halves of
    // the hint belong together.
    const int width = std::max(QWidget::sizeHint().width(), 320);
    return {width, heightForWidth(width)};
}

void AccountBadgeDetailsSheet::paintEvent(QPaintEvent *)
{
    // The radius of 24 matches topRadius in showAccountBadgeDetails; change both together so that
    // the painted corners fit the sheet's.
    paintSheetSurface(this, 24, VelminaColors::of(this).surface);
}

QCoro::Task<> showAccountBadgeDetails(QWidget *context, AccountBadgeKind kind)
{
    auto *sheet = new AccountBadgeDetailsSheet(kind, context);
    SheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.topRadius = 24;
    QCoro::Task<std::optional<QVariant>> showing = showAdaptiveModalSheet(context, sheet, options);
    // Whatever value the sheet returns is dropped: a caller learns only that it has closed.
    co_await std::move(showing);
}

} // namespace velmina
