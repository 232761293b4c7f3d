/*
 * Covers the parent widget with a layer that takes focus and holds a spinner and an optional text
 * in a centred glass card. The constructor builds it hidden and puts an event filter on the
 * parent; showWith then sets the text, fits the layer to the parent and brings it to the front.
 * While it is visible, the filter repeats the fitting on parent resizes.
 */
#include "ui/chat/jump_progress_card.h"

#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_states.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

JumpProgressCard::JumpProgressCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("jumpProgressCard"));
    setFocusPolicy(Qt::StrongFocus);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new VelminaSpinner(32, 2.5), 0, Qt::AlignHCenter);
    m_text = new QLabel;
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);
    m_card = new VelminaGlassCard(content, 18, QMargins(24, 24, 24, 24), this);
    // A child gets no event of its own when its parent resizes, so the parent's events are
    // watched. The pointer is used unchecked here and must not be null.
    parent->installEventFilter(this);
    hide();
}

void JumpProgressCard::showWith(const QString &text)
{
    m_text->setVisible(!text.isEmpty());
    m_text->setText(text);
    QFont font = m_text->font();
    font.setPixelSize(14);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, themeOf(this).colors.textSec);
    m_text->setPalette(palette);
    // The layer is sized before the card is placed, since the centring reads width() and height():
    // in a parent 800 wide, a card 200 wide lands at x = 300.
    setGeometry(parentWidget()->rect());
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    show();
    raise();
    // Key events go to the focused widget, so without this keyPressEvent would not receive them.
    setFocus(Qt::OtherFocusReason);
}

bool JumpProgressCard::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes are skipped while hidden, because showWith takes the parent's size afresh.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

// Neither a click beside the card nor a key (back among them) closes it.
void JumpProgressCard::mousePressEvent(QMouseEvent *event) { event->accept(); }
void JumpProgressCard::keyPressEvent(QKeyEvent *event) { event->accept(); }

} // namespace velmina
