/*
 * Shows a list of painted rows, newest first, with offsets and row positions counted in pixels
 * from the newest end. Setters store new state and queue one layout for the next event loop turn,
 * while scrolling and resizing lay out at once. A layout measures the rows near the view, holds
 * the row being read in place, clamps the offset, updates the scroll bar and then tells the
 * renderer and the waiting callbacks. Painting, hit tests and screen reader queries then work from
 * the row heights and the laid-out range it leaves behind. Rows still pending get their revision
 * from the supplier the first time one of these paths needs them.
 */
#include "ui/message_list/message_list_view.h"

#include "theme/media_settings.h"


#include <QtCore/QMetaObject>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {
constexpr double kTextPadding = 8;
}

// ---- PlainTextRowRenderer ----------------------------------------------------

PlainTextRowRenderer::PlainTextRowRenderer(std::function<QString(int)> textOf, QFont font)
    : m_textOf(std::move(textOf)), m_font(std::move(font))
{
}

double PlainTextRowRenderer::measure(int index, const MessageListRow &, int width)
{
    // The box is far taller than any text, so only its width limits the wrapping. At width 300 the
    // text gets 284 px; a text height of 33.2 rounds up to 34 and the row becomes 50.
    const QFontMetricsF metrics(m_font);
    const QRectF box(0, 0, std::max(1.0, width - 2 * kTextPadding), 1e6);
    return std::ceil(metrics.boundingRect(box, Qt::TextWordWrap, m_textOf(index)).height()) + 2 * kTextPadding;
}

void PlainTextRowRenderer::paint(QPainter &painter, int index, const MessageListRow &, const QRectF &rect)
{
    painter.setFont(m_font);
    // The same padding as in measure(), so the lines wrap where they were measured.
    painter.drawText(rect.adjusted(kTextPadding, kTextPadding, -kTextPadding, -kTextPadding), Qt::TextWordWrap,
                     m_textOf(index));
}

std::vector<MessageRowHitTarget> PlainTextRowRenderer::hitTargets(int, const MessageListRow &, const QRectF &rect)
{
    return {{QStringLiteral("row"), rect}};
}

// ---- MessageListView ---------------------------------------------------------

MessageListView::MessageListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    installPaintedItemsAccessibility();
    setObjectName(QStringLiteral("chat-history-scroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

// Emitted from the destructor body, while the members still exist; the base classes delete the
// viewport and other children after it.
MessageListView::~MessageListView() { Q_EMIT goingAway(); }

// The renderer is borrowed: the list keeps the pointer and does not delete it. Cached heights came
// from the previous renderer, so they go before setRows() could reuse them, and every row starts
// again at the default height.
void MessageListView::setRenderer(MessageRowRenderer *renderer)
{
    m_renderer = renderer;
    m_heightCache.clear();
    setRows(std::exchange(m_rows, {}));
}

// Brings the heights in step with the rows at once, so positions can be computed before the queued
// layout runs. With a cached height of 120 at revision 3 and an unchanged width, a row at revision
// 4 starts at 85, while a pending one starts at 120.
void MessageListView::setRows(std::vector<MessageListRow> rows)
{
    m_rows = std::move(rows);
    m_indexByKey.clear();
    m_indexed = false;
    std::vector<double> heights;
    heights.reserve(m_rows.size());
    for (const MessageListRow &row : m_rows) {
        const auto cached = m_heightCache.constFind(row.key);
        // A pending row's look is not known yet: the height it had is the
        // best guess until it is measured.
        const bool valid = cached != m_heightCache.cend() && cached->width == m_width &&
                           (row.pending || cached->revision == row.revision);
        heights.push_back(valid ? cached->height : kDefaultRowHeight);
    }
    m_heights.assign(std::move(heights));
    scheduleLayout();
}

// The height tree and the cache stay as they are; measured() notices that the cached revision
// differs and measures again. A row that was pending goes on to a layout even when the revision is
// the same.
void MessageListView::setRowRevision(int index, quint64 revision)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    MessageListRow &row = m_rows[static_cast<std::size_t>(index)];
    const bool was = row.pending;
    row.pending = false;
    if (row.revision == revision && !was)
        return;
    row.revision = revision;
    scheduleLayout();
}

// Changes the rows although it is const, which is why they are mutable. The index must be in
// range, and the supplier must not replace the rows while it runs, since a reference into them is
// held across the call.
const MessageListRow &MessageListView::readyRow(int index) const
{
    MessageListRow &row = m_rows[static_cast<std::size_t>(index)];
    if (!row.pending)
        return row;
    if (m_supply) {
        const RowSupply supplied = m_supply(index);
        for (std::size_t i = 0; i < supplied.revisions.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(supplied.first) + i;
            // An answer may run past the end or cover rows already derived; those entries are
            // skipped. With 40 rows, first 38 and four revisions, the last two are dropped.
            if (at < m_rows.size() && m_rows[at].pending) {
                m_rows[at].revision = supplied.revisions[i];
                m_rows[at].pending = false;
                // What changed outside its look while it was pending (a
                // fold) is measured too: the layout is made for the paint
                // anyway.
                m_heightCache.remove(m_rows[at].key);
            }
        }
    }
    // Cleared even without a supplier or when the answer left this row out, so the supplier is not
    // asked again at every paint.
    row.pending = false;
    return row;
}

// Width and revision still match the cached entry, so measured() would return the old height if
// the entry were not removed.
void MessageListView::remeasureRow(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    m_heightCache.remove(m_rows[static_cast<std::size_t>(index)].key);
    scheduleLayout();
    viewport()->update();
}

void MessageListView::setCacheExtent(double extent)
{
    m_cacheExtent = std::max(0.0, extent);
    scheduleLayout();
}

void MessageListView::setBottomInset(double inset)
{
    if (std::abs(inset - m_bottomInset) < 0.01)
        return;
    m_bottomInset = std::max(0.0, inset);
    scheduleLayout();
}

void MessageListView::setTopPadding(double padding)
{
    if (std::abs(padding - m_topPadding) < 0.01)
        return;
    m_topPadding = std::max(0.0, padding);
    scheduleLayout();
}

// The offset that brings the oldest row, with its padding, to the top. Rows of 2000 px, padding
// 20, a view of 600 and an inset of 80 give 2020 - 520 = 1500; content shorter than the view gives
// 0.
double MessageListView::maxOffset() const
{
    return std::max(0.0, m_heights.total() + m_topPadding - (viewport()->height() - m_bottomInset));
}

bool MessageListView::userScrolling() const { return verticalScrollBar()->isSliderDown(); }

void MessageListView::jumpTo(double offset)
{
    // A running animation would overwrite this offset at its next step.
    if (m_animation)
        m_animation->stop();
    setOffset(offset);
}

void MessageListView::animateTo(double offset, Duration duration)
{
    if (reducedMotionDuration(this, duration) <= Duration::zero()) {
        jumpTo(offset);
        return;
    }
    // One animation is made, connected once and reused; connecting again per call would set the
    // offset several times per step.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setOffset(value.toDouble()); });
    }
    m_animation->stop();
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(std::clamp(offset, 0.0, maxOffset()));
    // Qt takes milliseconds, so a count of 250000 runs for 250 ms, and very short durations are
    // raised to 1 ms.
    m_animation->setDuration(static_cast<int>(std::max<qint64>(1, duration.count() / 1000)));
    m_animation->start();
}

std::optional<RowPlacement> MessageListView::placementOf(const QString &key) const
{
    const std::optional<int> index = rowIndexOf(key);
    if (!index)
        return std::nullopt;
    // The rows cover [0, height - inset) of the view; rowBottom counts from
    // the newest end, so the middle of the row meets the middle of that band.
    const double height = m_heights.at(static_cast<std::size_t>(*index));
    const double band = viewport()->height() - m_bottomInset;
    // A row 100 high whose bottom lies at 1000, in a view of 600 with inset 80, gives 1000 + 50 -
    // 260 = 790. At that offset the row spans 210 to 310, around the middle of the 520 px band.
    const double centred = rowBottom(*index) + height / 2 - band / 2;
    // Outside the laid-out range the height may still be a guess, so the caller learns that the
    // target can shift.
    const bool measured = *index >= m_laidOut.first && *index < m_laidOut.second;
    return RowPlacement{std::clamp(centred, 0.0, maxOffset()), measured};
}

// Queues a layout itself, so the callback runs even if nothing else changes. It runs once.
void MessageListView::afterNextLayout(std::function<void()> callback)
{
    m_afterLayout.push_back(std::move(callback));
    scheduleLayout();
}

std::optional<MessageListView::Anchor> MessageListView::firstVisibleRow() const
{
    if (m_rows.empty())
        return std::nullopt;
    // The first row, from the newest end, that reaches into the view.
    const double start = m_offset - m_bottomInset;
    std::size_t index = m_heights.indexAt(std::max(0.0, start));
    // A row that ends exactly at the view's edge shows nothing, so the next older one is taken if
    // there is one.
    if (index < m_rows.size() && m_heights.before(index + 1) <= start && index + 1 < m_rows.size())
        ++index;
    return Anchor{m_rows[index].key, rowBottom(static_cast<int>(index)) - m_offset};
}

// Call this before setRows(): the anchor takes its key and position from the current rows and
// heights.
void MessageListView::captureReadingAnchor()
{
    // At the newest end the list follows arrivals instead; one anchor at a
    // time, released by the next layout.
    if (m_anchor || !m_hasPosition || m_offset < kAtBottomPx)
        return;
    m_anchor = firstVisibleRow();
    scheduleLayout();
}

// Requests made before the queued call runs share one layout. If layoutNow() is called directly in
// between, it clears the flag and the queued call does nothing.
void MessageListView::scheduleLayout()
{
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_layoutQueued)
            layoutNow();
    }, Qt::QueuedConnection);
}

double MessageListView::measured(int index)
{
    // This comes before the cache lookup, because deriving a pending row sets its revision and
    // drops its cached height.
    const MessageListRow &row = readyRow(index);
    auto cached = m_heightCache.find(row.key);
    if (cached != m_heightCache.end() && cached->width == m_width && cached->revision == row.revision)
        return cached->height;
    // A height is at least 1 px. Without a renderer the default height is cached too, until
    // setRenderer() clears it.
    const double height = m_renderer ? std::max(1.0, m_renderer->measure(index, row, m_width)) : kDefaultRowHeight;
    m_heightCache.insert(row.key, {m_width, row.revision, height});
    ++m_measuredLastLayout;
    return height;
}

void MessageListView::layoutNow()
{
    // Cleared first, so a request made during this layout, such as one from a callback, queues
    // another.
    m_layoutQueued = false;
    m_measuredLastLayout = 0;
    const int width = viewport()->width();
    if (width != m_width) {
        // Set before setRows(), which compares cached heights against it. setRows() also queues a
        // layout that this one makes needless, so the flag is cleared again below.
        m_width = width;
        setRows(std::exchange(m_rows, {}));
        m_layoutQueued = false;
    }
    // Measuring rows below the one being read moves it; hold it in place
    // unless an anchor is already held for arrivals.
    std::optional<Anchor> anchor = std::exchange(m_anchor, std::nullopt);
    // At offset 0 no anchor is taken, so the list stays at the newest end as heights change.
    if (!anchor && m_hasPosition && m_offset > 0)
        anchor = firstVisibleRow();

    const double viewHeight = viewport()->height() - m_bottomInset;
    // Measures from the newest row in the range towards older ones. Offset 1000, view 600, inset
    // 80 and extent 200 cover 720 to 1720. The row's bottom is read from the tree at each step, so
    // heights just stored decide where the walk ends.
    auto measureRange = [&] {
        const double start = std::max(0.0, m_offset - m_bottomInset - m_cacheExtent);
        const double end = m_offset + viewHeight + m_cacheExtent;
        if (m_rows.empty())
            return std::pair<int, int>{0, 0};
        auto index = static_cast<int>(m_heights.indexAt(start));
        const int first = index;
        for (; index < static_cast<int>(m_rows.size()) && rowBottom(index) < end; ++index) {
            const double height = measured(index);
            if (height != m_heights.at(static_cast<std::size_t>(index)))
                m_heights.set(static_cast<std::size_t>(index), height);
        }
        return std::pair<int, int>{first, index};
    };
    m_laidOut = measureRange();
    if (anchor) {
        if (const auto index = rowIndexOf(anchor->key)) {
            // If a row below the anchor grows from 85 to 120, the anchor's bottom moves by 35 and
            // the offset follows by 35. The range is then measured again around the new offset. An
            // anchor whose key is gone leaves the offset alone.
            const double moved = (rowBottom(*index) - m_offset) - anchor->bottom;
            if (std::abs(moved) > kAnchorTolerancePx) {
                m_offset += moved;
                m_laidOut = measureRange();
            }
        }
    }
    // Clamped after measuring, since the largest offset depends on the heights just stored.
    const double clamped = std::clamp(m_offset, 0.0, maxOffset());
    const bool offsetChanged = clamped != m_offset;
    m_offset = clamped;
    m_hasPosition = true;
    syncScrollBar();
    // The rows in view, told where they stand before their next frame.
    if (m_renderer) {
        const QRectF view = viewport()->rect();
        const double start = std::max(0.0, m_offset - m_bottomInset);
        std::vector<std::pair<int, double>> fractions;
        // Starts at the view's bottom edge and goes upwards, so the first row wholly above the
        // view ends the loop. Rows in the cache extent alone are not reported. A row 200 high with
        // 50 px in view gets 0.25.
        for (auto index = static_cast<int>(m_heights.indexAt(start)); index < static_cast<int>(m_rows.size());
             ++index) {
            const QRectF rect = rowRect(index);
            if (rect.bottom() < view.top())
                break;
            if (rect.intersects(view)) {
                m_renderer->laidOutInView(index, readyRow(index), rect);
                const QRectF shown = rect.intersected(view);
                fractions.emplace_back(index, rect.height() > 0 ? std::clamp(shown.height() / rect.height(), 0.0, 1.0)
                                                                : 0.0);
            }
        }
        // A hidden list shows nothing.
        if (!isVisible())
            fractions.clear();
        m_renderer->visibleFractions(fractions);
    }
    viewport()->update();
    if (offsetChanged && m_listener)
        m_listener();
    // Taken out before running, so a step that calls afterNextLayout() adds to a fresh list for
    // the next layout and does not disturb this loop.
    auto due = std::exchange(m_afterLayout, {});
    for (auto &step : due)
        step();
}

// Lays out at once, then tells the listener, which therefore sees settled heights. An unchanged
// offset does neither once the list has a position.
void MessageListView::setOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maxOffset());
    if (clamped == m_offset && m_hasPosition)
        return;
    m_offset = clamped;
    layoutNow();
    if (m_listener)
        m_listener();
}

void MessageListView::syncScrollBar()
{
    // The bar runs top to bottom, the offset bottom to top.
    const double max = maxOffset();
    // Setting the range or value makes Qt call scrollContentsBy(), which would write the bar's
    // rounded value back over the fractional offset.
    m_syncingScrollBar = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::ceil(max)));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(40);
    // With a maximum of 1500, offset 0 puts the bar at 1500, its lower end.
    bar->setValue(static_cast<int>(std::lround(max - m_offset)));
    m_syncingScrollBar = false;
}

void MessageListView::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    // The deltas are ignored and the offset is read from the bar: a maximum of 1500 and a value of
    // 1200 give 300.
    setOffset(maxOffset() - verticalScrollBar()->value());
}

void MessageListView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    // Touchpads may report pixels, which are used as they are; otherwise a wheel notch of 120
    // moves 100 px. A positive delta raises the offset, towards older rows.
    const double delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 100.0;
    jumpTo(m_offset + delta);
    event->accept();
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutNow();
}

QRectF MessageListView::rowRect(int index) const
{
    // In a view of 600 with inset 80, the newest row at offset 0 has its bottom at 520; raising
    // the offset moves it down.
    const double bottom = viewport()->height() - m_bottomInset - (rowBottom(index) - m_offset);
    const double height = m_heights.at(static_cast<std::size_t>(index));
    return {0, bottom - height, static_cast<double>(viewport()->width()), height};
}

int MessageListView::itemCount() const
{
    const auto [first, last] = m_laidOut;
    // After setRows() the range still describes the previous layout, so it is cut to the present
    // rows. A range of 10 to 30 gives 5 items with 15 rows, and 0 with 4.
    return std::max(0, std::min(last, static_cast<int>(m_rows.size())) - first);
}

QString MessageListView::itemName(int index) const { return rowAccessibleText(m_laidOut.first + index); }

QRect MessageListView::itemRect(int index) const
{
    // Items count from the first laid-out row. The rectangle is rounded outwards and moved from
    // the viewport's coordinates to the list's own.
    return rowRect(m_laidOut.first + index).toAlignedRect().translated(viewport()->pos());
}

std::vector<PaintedItems::ItemPart> MessageListView::itemParts(int index) const
{
    const int row = m_laidOut.first + index;
    if (!m_renderer || row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    const QRectF rect = rowRect(row);
    std::vector<ItemPart> parts;
    for (const MessageRowAccessiblePart &part : m_renderer->accessibleParts(row, readyRow(row), rect))
        parts.push_back({part.name, part.rect.toAlignedRect().translated(viewport()->pos())});
    return parts;
}

void MessageListView::pressItemPart(int index, int part)
{
    const int row = m_laidOut.first + index;
    if (!m_renderer || row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    // The parts are asked for again, so the part number holds as long as the renderer returns them
    // in the same order as for itemParts().
    const std::vector<MessageRowAccessiblePart> parts = m_renderer->accessibleParts(row, readyRow(row), rowRect(row));
    if (part < 0 || part >= static_cast<int>(parts.size()))
        return;
    const MessageRowAccessiblePart &pressed = parts[std::size_t(part)];
    const QPoint at = viewport()->mapToGlobal(pressed.rect.center().toPoint());
    // Both signals are sent in the order of a mouse click, so listeners that wait for the release
    // also get it here.
    Q_EMIT rowPressed(m_rows[std::size_t(row)].key, pressed.target, Qt::LeftButton, at);
    Q_EMIT pressReleased();
}

QString MessageListView::itemKey(int index) const
{
    return m_rows.at(static_cast<std::size_t>(m_laidOut.first + index)).key;
}

std::optional<int> MessageListView::itemIndexOf(const QString &key) const
{
    const std::optional<int> row = rowIndexOf(key);
    if (!row || *row < m_laidOut.first || *row >= m_laidOut.first + itemCount())
        return std::nullopt;
    // With rows 10 to 30 laid out, row 12 is item 2; a row outside the range has no item.
    return *row - m_laidOut.first;
}

// The index is built once and stays valid until setRows() resets it. If two rows shared a key, the
// later one, further from the newest end, would be found.
std::optional<int> MessageListView::rowIndexOf(const QString &key) const
{
    if (!m_indexed) {
        m_indexByKey.reserve(static_cast<qsizetype>(m_rows.size()));
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_indexByKey.insert(m_rows[i].key, static_cast<int>(i));
        m_indexed = true;
    }
    const auto found = m_indexByKey.constFind(key);
    if (found == m_indexByKey.cend())
        return std::nullopt;
    return *found;
}

void MessageListView::paintEvent(QPaintEvent *)
{
    m_paintedLastFrame = 0;
    if (!m_renderer || m_rows.empty())
        return;
    QPainter painter(viewport());
    const QRectF view = viewport()->rect();
    const double start = std::max(0.0, m_offset - m_bottomInset);
    for (auto index = static_cast<int>(m_heights.indexAt(start)); index < static_cast<int>(m_rows.size()); ++index) {
        const QRectF rect = rowRect(index);
        if (rect.bottom() < view.top())
            break;
        if (!rect.intersects(view))
            continue;
        const MessageListRow &row = readyRow(index);
        painter.save();
        // Keeps the renderer from drawing over neighbouring rows; save and restore keep its font
        // and clip from reaching the next row.
        painter.setClipRect(rect);
        m_renderer->paint(painter, index, row, rect);
        painter.restore();
        ++m_paintedLastFrame;
    }
}

std::optional<MessageListView::Hit> MessageListView::hitAt(QPointF point) const
{
    m_hitTestedLastTime = 0;
    if (!m_renderer || m_rows.empty() || !viewport()->rect().contains(point.toPoint()))
        return std::nullopt;
    // The distance of the point from the newest end picks the row directly.
    const double position = m_offset + (viewport()->height() - m_bottomInset - point.y());
    if (position < 0 || position >= m_heights.total())
        return std::nullopt;
    const auto index = static_cast<int>(m_heights.indexAt(position));
    const QRectF rect = rowRect(index);
    const MessageListRow &row = readyRow(index);
    ++m_hitTestedLastTime;
    // The first target containing the point wins, so where targets overlap the renderer's order
    // decides.
    for (const MessageRowHitTarget &target : m_renderer->hitTargets(index, row, rect))
        if (target.rect.contains(point))
            return Hit{index, row.key, target.name};
    return std::nullopt;
}

void MessageListView::mousePressEvent(QMouseEvent *event)
{
    // A press outside every target sends no signal, though its release still sends
    // pressReleased().
    if (const auto hit = hitAt(event->position()))
        Q_EMIT rowPressed(hit->key, hit->target, event->button(), event->globalPosition().toPoint());
    event->accept();
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    Q_EMIT pressReleased();
    event->accept();
}

// An index out of range or a missing renderer gives an empty text. Reading a pending row derives
// it first.
QString MessageListView::rowAccessibleText(int index) const
{
    if (!m_renderer || index < 0 || index >= static_cast<int>(m_rows.size()))
        return {};
    return m_renderer->accessibleText(index, readyRow(index), viewport()->width());
}

} // namespace velmina
