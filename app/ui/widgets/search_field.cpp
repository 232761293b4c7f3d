#include "ui/widgets/search_field.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "theme/theme_scope.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QToolButton>

namespace velmina {

SearchField::SearchField(const QString &hint, QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setFrame(false);
    setTextMargins(46, 0, 42, 0);
    setMinimumHeight(44);
    m_clear = makeThemedIconButton(hugeIcon(0xF659), 18, l10n::tr(QStringLiteral("Очистить поиск")), 40, this);
    m_clear->setObjectName(QStringLiteral("search-clear"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, [this] { syncClear(); });
    syncClear();
    whenThemed(this, [](QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, c.textMain);
        palette.setColor(QPalette::PlaceholderText, c.mutedText());
        palette.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
        QFont font = w->font();
        font.setPixelSize(std::max(1, qRound(16 * textScaleOf(w))));
        font.setWeight(QFont::Normal);
        w->setFont(font);
    });
}

void SearchField::syncClear() { m_clear->setVisible(!text().trimmed().isEmpty()); }

QSize SearchField::sizeHint() const { return {240, std::max(44, fontMetrics().height() + 24)}; }

void SearchField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    m_clear->setGeometry(width() - 42, (height() - 40) / 2, 40, 40);
}

void SearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        m_clear->setEnabled(isEnabled());
}

void SearchField::paintEvent(QPaintEvent *event)
{
    const VelminaColors &c = VelminaColors::of(this);
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, c.input());
        // Focus shows only under the dark theme, as a faint side.
        if (hasFocus() && c.bgBody.lightnessF() < 0.5) {
            QColor side = c.textMain;
            side.setAlphaF(0.05);
            painter.strokePath(path, QPen(side, 1));
        }
        VelminaIcons::paint(painter, QRectF(14, (height() - 22) / 2.0, 22, 22), iconly(0xE94B), c.mutedText());
    }
    QLineEdit::paintEvent(event);
}

} // namespace velmina
