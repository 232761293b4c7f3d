/*
 * Builds the bar on top of the assistant chat and keeps it in step with the page. The page drives
 * it through setInputs, which swaps widgets that exist from construction on; the theme drives it
 * through applyColours; clicks leave through the optional callbacks in the actions struct. The
 * menu is a coroutine that waits for a choice and hands it to chooseMenuItem. The header can be
 * destroyed or turn busy during that wait, so its state is checked again before the choice runs.
 */
#include "ui/chat/assistant_chat_header.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

AiHeaderCircle::AiHeaderCircle(const QString &tooltip, QWidget *parent) : QAbstractButton(parent)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(44, AiChatHeader::kBarHeight);
}

void AiHeaderCircle::setGlyph(VelminaIcon icon, QColor color)
{
    m_icon = std::move(icon);
    m_color = color;
    update();
}

void AiHeaderCircle::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AiHeaderCircle::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AiHeaderCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // The ink in a circle round the icon: hover lighter than a press.
    if (isDown() || m_hovered) {
        QColor ink = m_color;
        // The ink is the icon's own colour at 16 or 8 percent, so it follows whatever setGlyph was
        // last given.
        ink.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(centre, 20, 20);
    }
    VelminaIcons::paint(painter, QRectF(centre - QPointF(12, 12), QSizeF(24, 24)), m_icon, m_color);
}

AiChatHeader::AiChatHeader(AiChatHeaderActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ai-chat-header"));
    auto *bar = new QWidget;
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    m_back = new AiHeaderCircle(l10n::tr(QStringLiteral("Назад")));
    m_back->setObjectName(QStringLiteral("back"));
    // The callback is tested first because calling an empty std::function throws.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_actions.back)
            m_actions.back();
    });
    row->addWidget(m_back);
    // Stands in for the left margin when there is no back button: the title then starts at 12 px
    // instead of 44.
    m_backGap = new QWidget;
    m_backGap->setFixedWidth(12);
    row->addWidget(m_backGap);
    m_title = new QLabel(l10n::tr(QStringLiteral("ОРВЕН AI")));
    m_title->setObjectName(QStringLiteral("ai-chat-title"));
    m_title->setTextFormat(Qt::PlainText);
    applyTextStyle(m_title, [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
    // Ignored drops the label's width hint, so a long translated name cannot force the header
    // wider; the stretch of 1 gives the title what the buttons leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_menu = new AiHeaderCircle(l10n::tr(QStringLiteral("Меню чата")));
    m_menu->setObjectName(QStringLiteral("ai-chat-menu"));
    // A click handler cannot await, so the menu's task is handed to spawnDetached.
    connect(m_menu, &QAbstractButton::clicked, this, [this] { spawnDetached(showMenu()); });
    row->addWidget(m_menu);
    // While the history is cleared: a small spinner in the button's slot.
    m_spinner = new QWidget;
    m_spinner->setObjectName(QStringLiteral("ai-chat-busy"));
    // The same size as the menu button, so swapping the two does not shift the title.
    m_spinner->setFixedSize(44, kBarHeight);
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->setContentsMargins(0, 0, 0, 0);
    spinnerBox->addWidget(new VelminaSpinner(20, 2), 0, Qt::AlignCenter);
    m_spinner->hide();
    row->addWidget(m_spinner);

    m_surface = new ChatHeaderSurface(0, bar);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
    // Brings the widgets' visibility in line with the fields before the page's first call.
    setInputs(false, false);
    // Comes last because applyColours touches the surface and both buttons, which must exist
    // whenever it runs.
    whenThemed(this, [this](QWidget *) { applyColours(); });
}

// Each flag shows one widget of a pair and hides the other. For example (true, true) shows the
// back button and the spinner and hides the gap and the menu button.
void AiChatHeader::setInputs(bool showBack, bool busy)
{
    m_showBack = showBack;
    m_busy = busy;
    m_back->setVisible(showBack);
    m_backGap->setVisible(!showBack);
    m_menu->setVisible(!busy);
    m_spinner->setVisible(busy);
}

void AiChatHeader::applyColours()
{
    const VelminaColors &colors = VelminaColors::of(this);
    m_surface->setTint(colors.surface);
    m_back->setGlyph(VelminaIcons::back(), colors.textMain);
    m_menu->setGlyph(chat_header_glyphs::more(), colors.textMain);
}

QCoro::Task<> AiChatHeader::showMenu()
{
    if (m_menuOpen || m_busy)
        co_return;
    // Taken before the wait: the coroutine holds only a bare pointer to the header, and this is
    // how it learns that the header is gone.
    const QPointer<AiChatHeader> self(this);
    const VelminaColors &colors = VelminaColors::of(this);
    QList<VelminaActionSheetItem> items{
        {QStringLiteral("beginning"), l10n::tr(QStringLiteral("К началу")), {}, chat_header_glyphs::beginning()},
        {QStringLiteral("clear"), l10n::tr(QStringLiteral("Очистить историю")), {}, chat_header_glyphs::clear(),
         colors.danger(), true}};
    // Set before the wait, so a second click meanwhile returns at the guard above.
    m_menuOpen = true;
    auto choosing = showActionMenuBelow(m_menu, std::move(items));
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    // Cleared after a dismissal too, or the menu would open only once. If setInputs turned busy
    // during the wait, the button is hidden and the choice is dropped below.
    m_menuOpen = false;
    // The choice counts only while the button is still there to have made it.
    if (chosen && m_menu->isVisible())
        chooseMenuItem(*chosen);
}

// The values are the ids showMenu gives its items. An unknown value or an empty callback does
// nothing.
void AiChatHeader::chooseMenuItem(const QString &value)
{
    if (value == u"beginning" && m_actions.jumpToBeginning)
        m_actions.jumpToBeginning();
    else if (value == u"clear" && m_actions.clearHistory)
        m_actions.clearHistory();
}

} // namespace velmina
