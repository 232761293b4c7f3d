/*
 * Shows a pending text file as a rounded card with a document tile, the file's name and size, and
 * a remove button. The constructor builds the parts with empty texts, and setFile fills them and
 * can be called again for another file. Colours are read from the theme inside the style callbacks
 * and the paint handlers, not stored. The remove button only calls the function given to the
 * constructor; hiding or deleting the card is up to that function.
 */
#include "ui/chat/long_text_card.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// A document in the accent colour on a rounded tile of the same colour.
class DocumentTile : public QWidget {
public:
    explicit DocumentTile(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = VelminaColors::of(this).accent;
        // The same accent at 14 percent opacity, so the opaque outline drawn over it stands out.
        QColor tile = accent;
        tile.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile);
        painter.drawRoundedRect(rect(), 12, 12);
        // A sheet 15 by 22 set about the middle of the 40 by 40 tile. The step from (23, 9) to
        // (28, 14) cuts off its top right corner. The coordinates rely on the fixed size.
        QPainterPath page;
        page.moveTo(13, 9);
        page.lineTo(23, 9);
        page.lineTo(28, 14);
        page.lineTo(28, 31);
        page.lineTo(13, 31);
        page.closeSubpath();
        painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(page);
        for (const int y : {19, 23, 27})
            painter.drawLine(QPointF(17, y), QPointF(24, y));
    }
};

} // namespace

// Adding 1023 before the division rounds up: 1024 bytes give 1, 1025 give 2. Zero bytes would give
// 0, which the lower bound raises to 1.
QString longTextSizeText(qint64 characters, qint64 bytes)
{
    const qint64 kilobytes = std::max<qint64>(1, (bytes + 1023) / 1024);
    return l10n::trFormat(QStringLiteral("{0} символов · {1} КБ"), {characters, kilobytes});
}

LongTextCard::LongTextCard(std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("long-text-card"));
    m_icon = new DocumentTile;
    m_icon->setAccessibleName(l10n::tr(QStringLiteral("Большое сообщение как текстовый файл")));
    m_name = plainLabel(QString());
    m_name->setObjectName(QStringLiteral("long-text-name"));
    m_name->setWordWrap(true);
    applyTextStyle(m_name, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13.5).withWeight(700);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_size = plainLabel(QString());
    m_size->setObjectName(QStringLiteral("long-text-size"));
    applyTextStyle(m_size, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(11.5);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    m_remove = makeThemedIconButton(VelminaIcons::close(), 20, QString(), 36);
    m_remove->setObjectName(QStringLiteral("long-text-remove"));
    m_remove->setAccessibleName(l10n::tr(QStringLiteral("Убрать")));
    // The function is moved into the connection and lives as long as it does. An empty one leaves
    // the button without effect.
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_size);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 6, 8);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
}

void LongTextCard::setFile(const PendingLongTextFile &file)
{
    // At most two lines of the name; the rest is elided.
    const QFontMetrics metrics(m_name->font());
    // Before the first layout the label's width may not be meaningful, so the measure never goes
    // below 80.
    const int width = std::max(80, m_name->width());
    QString name = file.fileName;
    // Measures the wrapped name in a box tall enough not to limit it. Past two lines, it is elided
    // to two line widths less two average characters, to allow for the space that wrapping leaves
    // at a line's end: a width of 200 with characters of 7 gives 386.
    if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, name).height() > 2 * metrics.lineSpacing())
        name = metrics.elidedText(name, Qt::ElideRight, width * 2 - metrics.averageCharWidth() * 2);
    m_name->setText(name);
    // The full name stays reachable here when the label shows a shortened one.
    m_name->setToolTip(file.fileName);
    m_size->setText(longTextSizeText(file.characterCount, file.byteLength));
}

void LongTextCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.raised());
    // A pen 1 wide is centred on its path, so insetting by half a pixel keeps the whole border
    // inside the widget and its straight edges sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace velmina
