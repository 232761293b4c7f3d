/*
 * Paints a grid of stickers and a one-row, sideways scrolling strip of packs, with no child widget
 * per item. In both views painting and hit testing rest on the same geometry, so a change to the
 * cell or tab arithmetic has to reach both. Pictures are asked for while painting, and the picture
 * source's change signal triggers the repaint that shows them once they arrive. Picks leave the
 * grid through its hooks and the strip through a signal.
 */
#include "ui/stickers/sticker_grid.h"

#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QToolTip>
#include <cmath>

namespace velmina {

namespace {

constexpr int kStripGap = 8;
// Added between the second and third tab on top of the usual gap, so the two fixed tabs stand 8 +
// 17 = 25 px away from the packs.
constexpr int kDividerRoom = 17;

QFont emojiFont(const QWidget *widget, double size)
{
    return themeOf(widget).textTheme.displaySmall.withSize(size).font();
}

void paintEmoji(QPainter &painter, const QRectF &rect, const QString &emoji, const QWidget *widget, double size)
{
    painter.setFont(emojiFont(widget, size));
    painter.setPen(VelminaColors::of(widget).textMain);
    painter.drawText(rect, Qt::AlignCenter, emoji);
}

// The picture fitted inside the rectangle, its proportions kept.
void paintFitted(QPainter &painter, const QRectF &rect, const QImage &image)
{
    // The logical size is scaled, up as well as down: a 200 by 100 picture in a 50 by 50 rectangle
    // becomes 50 by 25 and is centred with 12.5 free above and below.
    QSizeF size = image.deviceIndependentSize();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.drawImage(target, image);
}

// Pictures are requested in physical pixels so they stay sharp on dense screens: a side of 65.6 at
// a ratio of 2 asks for 131. The result is at least 1, even for a tiny side.
int devicePixels(const QWidget *widget, double side)
{
    return std::max(1, int(std::lround(side * widget->devicePixelRatioF())));
}

} // namespace

// The picture source may be null; image stickers then show their emoji. The clock is kept by
// reference or pointer alike only for timing holds, and hooks are checked for being set before
// each call.
StickerGridView::StickerGridView(PictureSource *pictures, Clock &clock, Hooks hooks, double maxCell, double spacing,
                                 QWidget *parent)
    : QWidget(parent), m_pictures(pictures), m_clock(clock), m_hooks(std::move(hooks)), m_maxCell(maxCell),
      m_spacing(spacing)
{
    // Without tracking, move events come only while a button is down, which is all the press
    // handling needs.
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void StickerGridView::setEntries(QList<StickerEntry> entries)
{
    m_entries = std::move(entries);
    // The pressed index counts into the old list; kept, it could report a different sticker from
    // the new one.
    m_pressed = -1;
    m_hold.reset();
    updateGeometry();
    // Inside a parent the height follows the new entries at once while the width stays; a view
    // without a parent keeps its size.
    if (parentWidget())
        resize(width(), heightForWidth(width()));
    update();
}

// Rounds up, so cells shrink to fill the width and do not grow past the maximum. With a maximum of
// 80, a spacing of 8 and a width of 360, 368 / 88 = 4.18 gives 5 columns.
int StickerGridView::columnsFor(int width) const
{
    return std::max(1, int(std::ceil((width + m_spacing) / (m_maxCell + m_spacing))));
}

double StickerGridView::cellFor(int width) const
{
    const int columns = columnsFor(width);
    // What the gaps leave is shared out evenly: (360 - 4 * 8) / 5 = 65.6. The floor of 1 keeps the
    // side positive when the view has no width yet.
    return std::max(1.0, (width - m_spacing * (columns - 1)) / columns);
}

int StickerGridView::columns() const { return columnsFor(width()); }
double StickerGridView::cellSide() const { return cellFor(width()); }

int StickerGridView::heightForWidth(int width) const
{
    // Without this, zero rows would count minus one gap and give a negative height.
    if (m_entries.isEmpty())
        return 0;
    // Division rounded up: 12 entries in 5 columns make (12 + 4) / 5 = 3 rows, and with cells of
    // 65.6 and gaps of 8 the height is 212.8, rounded up to 213.
    const int rows = int((m_entries.size() + columnsFor(width) - 1) / columnsFor(width));
    return int(std::ceil(rows * cellFor(width) + (rows - 1) * m_spacing));
}

QSize StickerGridView::sizeHint() const { return {width(), heightForWidth(width())}; }

QRect StickerGridView::cellRect(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return {};
    const int cols = columns();
    const double side = cellSide();
    const double x = (index % cols) * (side + m_spacing);
    const double y = (index / cols) * (side + m_spacing);
    // Grown outwards to whole pixels, so the rectangle covers the fractional cell that is painted
    // and may reach slightly past it.
    return QRectF(x, y, side, side).toAlignedRect();
}

int StickerGridView::indexAt(QPoint point) const
{
    const double side = cellSide();
    // Checked first because the conversion to int below cuts towards zero and would put a point
    // just left of or above the grid into the first column or row.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = int(point.x() / (side + m_spacing));
    const int row = int(point.y() / (side + m_spacing));
    // Gaps belong to no sticker. With cells of 65.6 and gaps of 8, x = 70 falls in column 0 but
    // past its side and misses, while x = 75 lies 1.4 into column 1.
    if (column >= columns() || point.x() - column * (side + m_spacing) > side
        || point.y() - row * (side + m_spacing) > side)
        return -1;
    const int index = row * columns() + column;
    // The last row may be partly filled; its free places are misses too.
    return index < m_entries.size() ? index : -1;
}

void StickerGridView::paintEvent(QPaintEvent *event)
{
    if (m_entries.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor placeholder = VelminaColors::of(this).subtle();
    const int cols = columns();
    const double side = cellSide();
    const int pixels = devicePixels(this, side);
    const QRect dirty = event->rect();
    // Only rows touching the dirty area are painted, so pictures further away are not requested.
    // With a row step of 73.6, a dirty area from y = 150 to 230 covers rows 2 to 3.
    const int firstRow = std::max(0, int(dirty.top() / (side + m_spacing)));
    const int lastRow = int(dirty.bottom() / (side + m_spacing));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < cols; ++column) {
            const int index = row * cols + column;
            // Indexes only rise from here, so the first one past the end finishes the whole paint,
            // not just this row.
            if (index >= m_entries.size())
                return;
            const StickerEntry &entry = m_entries.at(index);
            const QRectF cell(column * (side + m_spacing), row * (side + m_spacing), side, side);
            if (isVideoStickerUrl(entry.pack)) {
                // The hook answers whether it painted the frame; when it is unset or returns
                // false, the emoji stands in.
                if (!m_hooks.paintVideo || !m_hooks.paintVideo(painter, cell, entry))
                    paintEmoji(painter, cell, entry.pack.emoji, this, 30);
                continue;
            }
            const QString url = m_hooks.imageUrl ? m_hooks.imageUrl(entry) : QString();
            // With no source or no address the state counts as failed, which leads to the emoji
            // below and not to a placeholder that would never be replaced.
            const PictureSource::State state =
                m_pictures && !url.isEmpty() ? m_pictures->stickerState(url, pixels) : PictureSource::State{
                                                                                          PictureSource::State::Phase::failed};
            // An image wins over the phase, so one that is already at hand is shown even if the
            // state still says loading.
            if (!state.image.isNull()) {
                paintFitted(painter, cell, state.image);
            } else if (state.phase == PictureSource::State::Phase::loading) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(placeholder);
                painter.drawRoundedRect(cell.adjusted(6, 6, -6, -6), side * 0.18, side * 0.18);
            } else {
                paintEmoji(painter, cell, entry.pack.emoji, this, 30);
            }
        }
    }
}

void StickerGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = indexAt(event->position().toPoint());
    m_held = false;
    m_hold.reset();
    if (m_pressed < 0)
        return;
    const int pressed = m_pressed;
    // The index is captured and compared again when the timer fires, as the press may have ended,
    // moved off or lost its entry by then.
    m_hold = m_clock.singleShot(kLongPress, [this, pressed] {
        if (m_pressed != pressed || pressed >= m_entries.size())
            return;
        // Set before the hook runs, so the release that follows a hold is not taken for a tap.
        m_held = true;
        if (m_hooks.onHold)
            m_hooks.onHold(m_entries.at(pressed));
    });
}

void StickerGridView::mouseMoveEvent(QMouseEvent *event)
{
    // A press that wandered off its cell is neither a tap nor a hold.
    if (m_pressed >= 0 && indexAt(event->position().toPoint()) != m_pressed) {
        // Coming back to the cell does not revive the press; a new one is needed.
        m_pressed = -1;
        m_hold.reset();
    }
}

void StickerGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    // Cleared before the button is looked at, so the release of any button ends the press, though
    // only the left one can tap.
    m_pressed = -1;
    m_hold.reset();
    if (event->button() != Qt::LeftButton || pressed < 0 || m_held)
        return;
    // A match also proves that the index lies within the current entries, so the lookup below is
    // in range.
    if (indexAt(event->position().toPoint()) == pressed && m_hooks.onTap)
        m_hooks.onTap(m_entries.at(pressed));
}

// Does at once what a long press does after its delay, through the same hook.
void StickerGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = indexAt(event->pos());
    if (index >= 0 && m_hooks.onHold)
        m_hooks.onHold(m_entries.at(index));
}

bool StickerGridView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            return true;
        }
        const StickerEntry &entry = m_entries.at(index);
        // Sticker numbers count from one and labels from zero: number 3 reads label 2. A missing
        // or empty label falls back to the pack's title.
        const qsizetype i = entry.number - 1;
        const QString label = i < entry.pack.itemLabels.size() ? entry.pack.itemLabels.at(i) : QString();
        QToolTip::showText(help->globalPos(), label.isEmpty() ? entry.pack.title : label, this);
        return true;
    }
    return QWidget::event(event);
}

StickerStripView::StickerStripView(PictureSource *pictures,
                                   std::function<QString(const StickerPackDefinition &)> firstImage, QWidget *parent)
    : QWidget(parent), m_pictures(pictures), m_firstImage(std::move(firstImage))
{
    setFixedHeight(kHeight);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void StickerStripView::setPacks(QList<StickerPackDefinition> packs)
{
    m_packs = std::move(packs);
    // A shorter list may end before the old scroll position. Content of 500 in a width of 360
    // allows offsets from 0 to 140; the inner maximum keeps the upper bound from going below zero
    // when everything fits.
    m_offset = std::clamp(m_offset, 0, std::max(0, contentWidth() - width()));
    update();
}

void StickerStripView::setSelection(Selection selection)
{
    m_selection = std::move(selection);
    update();
}

int StickerStripView::contentWidth() const
{
    return tabCount() * (kTab + kStripGap) + kDividerRoom;
}

// The result is in widget coordinates with the scroll offset taken off, so it can lie outside the
// visible strip. Indexes 0 and 1 are the fixed tabs, and pack n sits at index n + 2.
QRect StickerStripView::tabRect(int index) const
{
    if (index < 0 || index >= tabCount())
        return {};
    int x = index * (kTab + kStripGap) - m_offset;
    if (index >= 2)
        x += kDividerRoom;
    return QRect(x, (kHeight - kTab) / 2, kTab, kTab);
}

int StickerStripView::tabAt(QPoint point) const
{
    for (int i = 0; i < tabCount(); ++i)
        if (tabRect(i).contains(point))
            return i;
    return -1;
}

QString StickerStripView::labelOf(int index) const
{
    if (index == 0)
        return QStringLiteral("Недавние");
    if (index == 1)
        return QStringLiteral("Избранное");
    // An index past the packs yields the title of a default pack instead of an out-of-range
    // access.
    return m_packs.value(index - 2).title;
}

void StickerStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const VelminaColors &colors = VelminaColors::of(this);
    QColor highlight = colors.accent;
    highlight.setAlphaF(0.18);
    for (int i = 0; i < tabCount(); ++i) {
        const QRect rect = tabRect(i);
        // Tabs scrolled out of view are skipped before their picture is requested.
        if (rect.right() < 0 || rect.left() > width())
            continue;
        // Packs are matched by id, not by position, so the highlight follows a pack when the list
        // is reordered.
        const bool selected = (i == 0 && m_selection.tab == Tab::recent)
                              || (i == 1 && m_selection.tab == Tab::favorites)
                              || (i >= 2 && m_selection.tab == Tab::pack
                                  && m_packs.at(i - 2).id == m_selection.packId);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(highlight);
            painter.drawRoundedRect(rect, 14, 14);
        }
        const QRectF inner = QRectF(rect).adjusted(7, 7, -7, -7);
        if (i < 2) {
            const VelminaIcon icon = i == 0 ? hugeIcon(0xF2F0) : hugeIcon(0xF58D);
            VelminaIcons::paint(painter, inner.adjusted(3, 3, -3, -3), icon, selected ? colors.accent : colors.textSec);
            continue;
        }
        const StickerPackDefinition &pack = m_packs.at(i - 2);
        // Video packs and packs without an address get an empty string here and are drawn as their
        // emoji.
        const QString url = isVideoStickerUrl(pack) || !m_firstImage ? QString() : m_firstImage(pack);
        const QImage image = m_pictures && !url.isEmpty()
                                 ? m_pictures->picture(url, devicePixels(this, inner.width()))
                                 : QImage();
        if (!image.isNull())
            paintFitted(painter, inner, image);
        else
            paintEmoji(painter, inner, pack.emoji, this, 26);
    }
    // The divider between the two lists and the packs.
    const int x = tabRect(1).right() + kStripGap + kDividerRoom / 2 - 4;
    painter.setPen(QPen(colors.border, 1));
    // The half pixel puts the 1 px pen in the middle of a pixel column; on a whole coordinate,
    // antialiasing would smear it over two.
    painter.drawLine(QPointF(x + 0.5, 14), QPointF(x + 0.5, kHeight - 14));
}

// Only announces the choice; the highlight moves when the selection is set from outside.
void StickerStripView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tabAt(event->position().toPoint());
    if (index < 0)
        return;
    Selection chosen;
    chosen.tab = index == 0 ? Tab::recent : index == 1 ? Tab::favorites : Tab::pack;
    if (index >= 2)
        chosen.packId = m_packs.at(index - 2).id;
    // The local variable hides the signal of the same name, hence the explicit this.
    Q_EMIT this->chosen(chosen);
}

void StickerStripView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A plain vertical wheel scrolls the strip as well; sideways movement takes precedence when
    // there is some. A step of -120 moves the offset 60 px towards the end.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    m_offset = std::clamp(m_offset - step / 2, 0, std::max(0, contentWidth() - width()));
    update();
    // Accepted even at either end, so a scrolling parent does not start to move there.
    event->accept();
}

bool StickerStripView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = tabAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), labelOf(index), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace velmina
