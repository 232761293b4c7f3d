#include "ui/chats/chat_rows_view.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/initials_avatar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

ChatRowsView::ChatRowsView(RowValues values, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
{
    setObjectName(QStringLiteral("chat-rows"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshMetrics();
}

void ChatRowsView::setRows(std::vector<ChatPtr> rows)
{
    const bool sameCount = rows.size() == m_rows.size();
    m_rows = std::move(rows);
    m_pressed = -1;
    if (m_hovered >= static_cast<int>(m_rows.size()))
        m_hovered = -1;
    if (!sameCount)
        updateGeometry();
    update();
}

void ChatRowsView::setOptions(ChatRowOptions options)
{
    m_options = options;
    refreshMetrics();
}

const ChatRowPainter &ChatRowsView::rowPainter()
{
    const VelminaTheme &theme = themeOf(this);
    const PainterKey key{&theme, theme.colors.accent.rgba(), theme.colors.bgBody.rgba(), textScalerOf(this).factor(),
                         m_options};
    if (!m_painter || !(key == m_painterKey)) {
        m_painterKey = key;
        m_painter = std::make_unique<ChatRowPainter>(theme, key.scale, m_options);
        m_painter->setAvatars(avatarBaseColorFor(this), nullptr);
    }
    return *m_painter;
}

void ChatRowsView::refreshMetrics()
{
    const double height = std::ceil(rowPainter().rowHeight());
    if (height != m_rowHeight) {
        m_rowHeight = height;
        updateGeometry();
    }
    update();
}

void ChatRowsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        refreshMetrics();
}

QSize ChatRowsView::sizeHint() const
{
    return {200, static_cast<int>(m_rowHeight * static_cast<double>(m_rows.size()))};
}

std::pair<int, int> ChatRowsView::rowsIn(const QRect &area) const
{
    const int count = static_cast<int>(m_rows.size());
    if (count == 0 || area.isEmpty())
        return {0, 0};
    const int first = std::clamp(static_cast<int>(std::floor(area.top() / m_rowHeight)), 0, count);
    const int last = std::clamp(static_cast<int>(std::ceil((area.bottom() + 1) / m_rowHeight)), 0, count);
    return {first, last};
}

QStringList ChatRowsView::visibleRowKeys() const
{
    QStringList keys;
    if (!isVisible())
        return keys;
    const auto [first, last] = rowsIn(visibleRegion().boundingRect());
    for (int i = first; i < last; ++i)
        keys.append(m_rows[static_cast<size_t>(i)]->id);
    return keys;
}

QRect ChatRowsView::rowRect(const QString &chatId) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->id == chatId)
            return QRect(0, static_cast<int>(std::lround(static_cast<double>(i) * m_rowHeight)), width(),
                         static_cast<int>(m_rowHeight));
    return {};
}

ChatRowValues ChatRowsView::valuesOf(const QString &chatId) const
{
    for (const ChatPtr &chat : m_rows)
        if (chat->id == chatId)
            return m_values(chat);
    return {};
}

void ChatRowsView::paintRows(QPainter &painter, const QRect &area)
{
    const ChatRowPainter &rows = rowPainter();
    const auto [first, last] = rowsIn(area);
    m_painted = 0;
    for (int i = first; i < last; ++i) {
        const QRectF rect(0, i * m_rowHeight, width(), m_rowHeight);
        const ChatRowValues values = m_values(m_rows[static_cast<size_t>(i)]);
        rows.paint(painter, rect, values, i + 1 == static_cast<int>(m_rows.size()), i == m_hovered);
        ++m_painted;
    }
}

void ChatRowsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintRows(painter, event->rect());
}

int ChatRowsView::rowAt(const QPoint &pos) const
{
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width())
        return -1;
    const int index = static_cast<int>(pos.y() / m_rowHeight);
    return index < static_cast<int>(m_rows.size()) ? index : -1;
}

void ChatRowsView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void ChatRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || rowAt(event->position().toPoint()) != pressed)
        return;
    // Copied: the tap may replace the rows.
    const ChatPtr chat = m_rows[static_cast<size_t>(pressed)];
    if (m_onTap && !chat->id.isEmpty())
        m_onTap(chat);
}

void ChatRowsView::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = rowAt(event->position().toPoint());
    if (hovered != m_hovered) {
        // Only the two rows whose highlight changed are drawn again.
        for (const int row : {m_hovered, hovered})
            if (row >= 0)
                update(0, static_cast<int>(std::floor(row * m_rowHeight)), width(), static_cast<int>(std::ceil(m_rowHeight)) + 1);
        m_hovered = hovered;
    }
}

void ChatRowsView::leaveEvent(QEvent *)
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
}

} // namespace velmina
