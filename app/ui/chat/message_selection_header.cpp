/*
 * Lays out the header's two glass bars by hand and animates the width they share. setCount drives
 * it: it picks the actions bar's target width and starts a ticker, and each tick calls place,
 * which asks actionsWidth for the width at that instant and gives the rest of the row to the
 * title's bar. The width is worked out from the start time, not added up per frame, so a late tick
 * does not distort the move. Clicks leave through m_actions; the class knows how many messages are
 * chosen, not which.
 */
#include "ui/chat/message_selection_header.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Ten of these cover the 160 ms of kMotion.
constexpr Duration kSelectionFrame = std::chrono::milliseconds(16);

// Fast at first, then settling: 0 gives 0, 0.5 gives 1 - 0.5^5 = 0.969 and 1 gives 1. Expects t
// within 0 to 1; actionsWidth clamps it.
double selectionEaseOutQuint(double t)
{
    return 1 - std::pow(1 - t, 5);
}

VelminaGlassSurface *squareGlass(QWidget *parent)
{
    auto *glass = new VelminaGlassSurface(GlassSurfaceOptions{.borderRadius = CornerRadii::all(0)}, parent);
    return glass;
}

} // namespace

MessageSelectionHeader::MessageSelectionHeader(Clock &clock, Actions actions, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("message-selection-header"));
    m_row = new QWidget;
    m_row->setFixedHeight(kHeight);
    m_surface = new ChatHeaderSurface(0, m_row, std::nullopt, this);

    m_main = squareGlass(m_row);
    m_main->setObjectName(QStringLiteral("selection-main-surface"));
    auto *mainRow = new QHBoxLayout(m_main);
    mainRow->setContentsMargins(0, 0, 10, 0);
    mainRow->setSpacing(0);
    m_cancel = makeThemedIconButton(hugeIcon(0xF659), 24, l10n::tr(QStringLiteral("Отмена")), kCell);
    m_cancel->setObjectName(QStringLiteral("selection-cancel"));
    m_cancel->setFixedSize(kCell, kHeight);
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        // An action may be left empty, and calling an empty std::function throws, so each handler
        // tests it first.
        if (m_actions.cancel)
            m_actions.cancel();
    });
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("selection-title"));
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15);
        style.weight = 600;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    mainRow->addWidget(m_cancel);
    mainRow->addWidget(m_title, 1);

    // Unlike the title's bar this one has no layout: place moves its buttons, which keeps them
    // fixed to the right edge while the width changes.
    m_bar = squareGlass(m_row);
    m_bar->setObjectName(QStringLiteral("selection-actions-surface"));
    // Made with an invalid colour because applyColours draws this icon in the danger colour.
    m_delete = makeIconButton(iconly(0xE925), 21, QColor(), l10n::tr(QStringLiteral("Удалить у меня")), kCell, m_bar);
    m_delete->setObjectName(QStringLiteral("selection-delete-for-me"));
    m_forward = makeThemedIconButton(iconly(0xE910), 21, l10n::tr(QStringLiteral("Переслать")), kCell, m_bar);
    m_forward->setObjectName(QStringLiteral("selection-forward"));
    m_menu = makeThemedIconButton(chat_header_glyphs::more(), 24, l10n::tr(QStringLiteral("Действия")), kCell, m_bar);
    m_menu->setObjectName(QStringLiteral("selection-menu"));
    for (QToolButton *button : {m_delete, m_forward, m_menu}) {
        button->setFixedSize(kCell, kHeight);
        button->setAccessibleName(button->toolTip());
    }
    // Reached by Tab; a click leaves no focus frame behind.
    for (QToolButton *button : {m_cancel, m_delete, m_forward, m_menu})
        button->setFocusPolicy(Qt::TabFocus);
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // Testing the count too keeps a click fired from code on the hidden button from acting on
        // an empty choice.
        if (m_actions.deleteForMe && m_count > 0)
            m_actions.deleteForMe();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        if (m_actions.forward && m_count > 0)
            m_actions.forward();
    });
    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (m_actions.menu && m_count > 0)
            m_actions.menu();
    });
    whenThemed(this, [this](QWidget *) { applyColours(); });
    // m_count starts at -1, so this zero passes setCount's equality check and gives the buttons,
    // title and geometry their first state. The target equals the initial 44, so nothing moves.
    setCount(0);
}

MessageSelectionHeader::~MessageSelectionHeader() = default;

QSize MessageSelectionHeader::sizeHint() const
{
    return {360, kHeight + int(std::lround(m_topInset))};
}

QString MessageSelectionHeader::fullTitle() const
{
    return l10n::trFormat(QStringLiteral("Выбрано ({0})"), {QString::number(std::max(0, m_count))});
}

QWidget *MessageSelectionHeader::actionsBar() const
{
    return m_bar;
}

// With no ticker the bar is at rest on its target. Halfway through a move from 44 to 132, at 80
// ms, the result is 44 + 88 × 0.969 = 129.25, rounded to 129.
int MessageSelectionHeader::actionsWidth() const
{
    if (!m_ticker)
        return int(std::lround(m_widthTo));
    const double t = m_moveLength.count() <= 0
                         ? 1.0
                         : std::clamp(double((m_clock.monotonic() - m_moveStart).count()) / double(m_moveLength.count()),
                                      0.0, 1.0);
    return int(std::lround(m_widthFrom + (m_widthTo - m_widthFrom) * selectionEaseOutQuint(t)));
}

void MessageSelectionHeader::setCount(int count)
{
    count = std::max(0, count);
    if (count == m_count)
        return;
    const bool first = m_count < 0;
    m_count = count;
    const double target = count > 0 ? kActionsWide : kCell;
    if (target != m_widthTo) {
        const Duration length = first ? Duration::zero() : reducedMotionDuration(this, kMotion);
        // Must come before the target, start and ticker change, since actionsWidth reads them all.
        // A move turned back at 80 ms then starts from the drawn 129 instead of jumping to 132.
        m_widthFrom = actionsWidth();
        m_widthTo = target;
        m_moveStart = m_clock.monotonic();
        m_moveLength = length;
        m_ticker.reset();
        if (length > Duration::zero())
            m_ticker = m_clock.repeating(kSelectionFrame, [this] { tick(); });
    }
    m_delete->setVisible(count > 0);
    m_forward->setVisible(count > 0);
    m_menu->setEnabled(count > 0);
    applyColours();
    updateTitle();
    place();
}

void MessageSelectionHeader::setTopInset(double inset)
{
    if (inset == m_topInset)
        return;
    m_topInset = inset;
    m_surface->layout()->setContentsMargins(0, int(std::lround(inset)), 0, 0);
    // sizeHint includes the inset, so the parent layout has to ask for it again.
    updateGeometry();
    place();
}

void MessageSelectionHeader::tick()
{
    // Without the ticker actionsWidth returns the target itself, so the place below lands the last
    // frame exactly on it.
    if (m_clock.monotonic() - m_moveStart >= m_moveLength)
        m_ticker.reset();
    place();
}

// Runs from place on each frame too, as the room changes with the bar. A header 360 wide with the
// bar at 132 leaves 360 - 132 - 44 - 10 = 174; the 10 is the main row's right margin.
void MessageSelectionHeader::updateTitle()
{
    const QString full = fullTitle();
    // The words when they fit, else the number alone.
    const int room = std::max(0, width() - actionsWidth() - kCell - 10);
    const bool fits = m_title->fontMetrics().horizontalAdvance(full) <= room;
    const QString shown = fits ? full : QString::number(m_count);
    m_title->setText(m_title->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(room, 1)));
    m_title->setToolTip(full);
    m_title->setAccessibleName(full);
}

void MessageSelectionHeader::applyColours()
{
    const VelminaColors &colors = VelminaColors::of(this);
    m_delete->setIcon(VelminaIcons::pixmap(iconly(0xE925), 21, colors.danger(), devicePixelRatioF()));
    // The dimming depends on the count, which is why setCount calls this as well as the theme
    // hook.
    QColor more = colors.textSec;
    if (m_count <= 0)
        more.setAlphaF(0.45);
    m_menu->setIcon(VelminaIcons::pixmap(chat_header_glyphs::more(), 24, more, devicePixelRatioF()));
}

void MessageSelectionHeader::place()
{
    m_surface->setGeometry(rect());
    const int bar = actionsWidth();
    const int w = m_row->width();
    m_main->setGeometry(0, 0, std::max(0, w - bar), kHeight);
    m_bar->setGeometry(std::max(0, w - bar), 0, bar, kHeight);
    // Right-aligned cells: the menu at the edge, forward and delete before it.
    m_menu->move(bar - kCell, 0);
    // Negative places are normal in a narrow bar: at 44 forward sits at -44 and delete at -88,
    // clipped by the bar, and they slide in as it widens.
    m_forward->move(bar - 2 * kCell, 0);
    m_delete->move(bar - 3 * kCell, 0);
    updateTitle();
}

void MessageSelectionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}


} // namespace velmina
