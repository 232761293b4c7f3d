#include "ui/widgets/quiet_settings_card.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

QuietSettingsCard::QuietSettingsCard(QWidget *child, QMargins padding, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void QuietSettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelminaColors::of(this).raised());
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void QuietSettingsCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // What the content draws stays inside the rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

SupportTicketHeader::SupportTicketHeader(const QString &title, QWidget *badge, QWidget *parent)
    : QWidget(parent)
    , m_title(plainLabel(title, this))
    , m_badge(badge)
{
    m_title->setWordWrap(true);
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = 16;
        style.weight = 500;
        style.lineHeight = 1.4;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    badge->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool SupportTicketHeader::sideBySideAt(int width, double textScale)
{
    return width >= kSideBySideFrom && 16 * textScale <= 20;
}

int SupportTicketHeader::heightForWidth(int width) const
{
    const QSize badge = m_badge->sizeHint();
    if (sideBySideAt(width, textScaleOf(this))) {
        const int titleWidth = std::max(1, width - 12 - badge.width());
        return std::max(m_title->heightForWidth(titleWidth), badge.height());
    }
    return m_title->heightForWidth(std::max(1, width)) + 8 + badge.height();
}

QSize SupportTicketHeader::sizeHint() const
{
    const int width = std::max(300, m_title->sizeHint().width() + 12 + m_badge->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize SupportTicketHeader::minimumSizeHint() const
{
    return {m_badge->sizeHint().width(), heightForWidth(m_badge->sizeHint().width())};
}

void SupportTicketHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width());
}

void SupportTicketHeader::place(int width)
{
    const QSize badge = m_badge->sizeHint();
    m_sideBySide = sideBySideAt(width, textScaleOf(this));
    if (m_sideBySide) {
        const int titleWidth = std::max(1, width - 12 - badge.width());
        const int rowHeight = heightForWidth(width);
        const int titleHeight = m_title->heightForWidth(titleWidth);
        m_title->setGeometry(0, (rowHeight - titleHeight) / 2, titleWidth, titleHeight);
        m_badge->setGeometry(width - badge.width(), (rowHeight - badge.height()) / 2, badge.width(), badge.height());
    } else {
        const int titleHeight = m_title->heightForWidth(std::max(1, width));
        m_title->setGeometry(0, 0, width, titleHeight);
        m_badge->setGeometry(0, titleHeight + 8, badge.width(), badge.height());
    }
}

} // namespace velmina
