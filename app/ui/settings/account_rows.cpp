/*
 * Builds the tappable rows of the account pages and the rounded card that holds them. A row turns
 * its Params into a horizontal layout of leading widget or icon, texts and end mark, and the base
 * button's clicked signal runs the caller's onTap. Colours are looked up through functions instead
 * of being stored, so a row that is disabled or under another theme gets the fitting ones when it
 * is drawn again. The card paints its own background and derives the dividers from where the
 * layout has put the rows.
 */
#include "ui/settings/account_rows.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The icon of a row, drawn in the colour its row says.
class RowGlyph final : public QWidget {
public:
    // The colour comes as a function and is called on each paint, so the glyph keeps no copy that
    // could go stale.
    RowGlyph(VelminaIcon icon, std::function<QColor()> color, int size) : m_icon(icon), m_color(std::move(color))
    {
        setFixedSize(size, size);
        // Without this a press on the glyph would land on the glyph, not on the row button under
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VelminaIcons::paint(painter, QRectF(rect()), m_icon, m_color());
    }

private:
    VelminaIcon m_icon;
    std::function<QColor()> m_color;
};

} // namespace

AccountActionRow::AccountActionRow(Params params, QWidget *parent)
    : QAbstractButton(parent)
    , m_params(std::move(params))
{
    // params has been moved from by now, so everything below reads m_params.
    setEnabled(m_params.enabled);
    setCursor(m_params.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_params.subtitle.isEmpty() ? m_params.title : m_params.title + QStringLiteral(". ") + m_params.subtitle);
    setMinimumHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 14, 10);
    row->setSpacing(12);
    // A leading widget wins over an icon when both are given. Adding it to the layout makes it a
    // child of the row, which then owns it.
    if (m_params.leading) {
        m_params.leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_params.leading, 0, Qt::AlignVCenter);
    } else if (m_params.icon) {
        row->addWidget(new RowGlyph(*m_params.icon,
                                    [this] {
                                        const VelminaColors &c = VelminaColors::of(this);
                                        // Disabled is tested before danger, so a disabled danger
                                        // row is drawn in the secondary colour. titleColor() keeps
                                        // the same order.
                                        if (!isEnabled())
                                            return c.textSec;
                                        return m_params.danger ? c.danger() : c.accent;
                                    },
                                    22),
                       0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(m_params.title);
    m_title->setWordWrap(true);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextStyle(m_title, [this](const QWidget *w) {
        return themeOf(w).textTheme.bodyLarge.withSize(15).withWeight(600).withColor(titleColor());
    });
    texts->addWidget(m_title);
    if (!m_params.subtitle.isEmpty()) {
        QLabel *sub = plainLabel(m_params.subtitle);
        sub->setWordWrap(true);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        applyTextStyle(sub, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
        });
        texts->addWidget(sub);
    }
    // The texts take all the spare width, which pushes the end mark to the right edge.
    row->addLayout(texts, 1);
    if (m_params.end != End::None) {
        const bool tick = m_params.end == End::Tick;
        row->addWidget(new RowGlyph(tick ? hugeIcon(0xF2D4) : hugeIcon(0xF19A),
                                    [this, tick] {
                                        const VelminaColors &c = VelminaColors::of(this);
                                        return tick ? c.accent : c.textSec;
                                    },
                                    tick ? 20 : 16),
                       0, Qt::AlignVCenter);
    }
    if (m_params.onTap)
        connect(this, &QAbstractButton::clicked, this, [this] { m_params.onTap(); });
}

QColor AccountActionRow::titleColor() const
{
    const VelminaColors &c = VelminaColors::of(this);
    if (!isEnabled())
        return c.textSec;
    return m_params.danger ? c.danger() : c.textMain;
}

// Only the height has a floor: a layout hint of 300 by 40 becomes 300 by 56.
QSize AccountActionRow::sizeHint() const { return layout()->sizeHint().expandedTo({0, 56}); }

void AccountActionRow::paintEvent(QPaintEvent *)
{
    // The fill is painted only for a highlighted or pressed row. The texts and icons are child
    // widgets and draw themselves over it.
    if (!m_params.highlighted && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).subtle());
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 14, 14);
}

AccountGroup::AccountGroup(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 4, 0, 4);
    // The one pixel between rows is where paintEvent draws the divider.
    m_rows->setSpacing(1);
}

void AccountGroup::add(QWidget *row) { m_rows->addWidget(row); }

void AccountGroup::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(QRectF(rect()), 20, 20);
    QColor line = colors.border;
    line.setAlphaF(0.5);
    painter.setPen(QPen(line, 1));
    // Starts at 1 because a divider belongs to the row below it, and the first row has none above.
    for (int i = 1; i < m_rows->count(); ++i) {
        const QWidget *below = m_rows->itemAt(i)->widget();
        if (!below || !below->isVisible())
            continue;
        // Half a pixel up is the middle of the gap: a first row 56 high from y 4 ends at 60, the
        // next one starts at 61, and the line runs at 60.5.
        const double y = below->geometry().top() - 0.5;
        painter.drawLine(QPointF(16, y), QPointF(width() - 16, y));
    }
}

QLabel *accountSectionTitle(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setContentsMargins(4, 8, 0, 0);
    label->setAccessibleDescription(QStringLiteral("header"));
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(700).withColor(VelminaColors::of(w).textSec);
    });
    return label;
}

} // namespace velmina
