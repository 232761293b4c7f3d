/*
 * Lays out and draws the call list as one widget and turns pointer, keyboard and accessibility
 * input into callbacks. CallRowPainter measures and draws one item; CallRowsView holds the items
 * and the running tops made from heightOf, and both painting and hit-testing search those tops.
 * Rows are passed around as indexes, and setItems carries the pressed and current ones over to the
 * new list by key. Tops must be rebuilt when items or the text scale change, which setItems and
 * rowPainter do through relayout. Mouse taps and accessibility presses meet in pressItem and
 * pressItemPart, which check the row before calling out.
 */
#include "ui/call_history/call_rows_view.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/picture_source.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

namespace velmina {

namespace {

// Part of a header's height in heightOf and of its text position in paint; the two have to agree
// or the title shifts inside its rectangle.
constexpr double kHeaderBelow = 8;
constexpr double kBusinessBadge = 15;

// Scales a design size to whole pixels: 15 at a text scale of 1.2 gives 18. The floor of 1 is
// there because QFont rejects a pixel size of zero or less. Letter spacing is absolute and is not
// scaled.
QFont callRowFont(const QFont &base, double pixels, int weight, double scale, double spacing = 0)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(pixels * scale)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

VelminaIcon callRowBackIcon(bool video) { return video ? iconly(0xE95C) : hugeIcon(0xF5BB); }

// A pale tint on dark backgrounds and a deep one on light ones. It is used when Sizes::missed
// holds no colour.
QColor callRowMissed(bool dark) { return dark ? QColor(0xF6, 0xA8, 0xBE) : QColor(0x9A, 0x39, 0x5A); }

} // namespace

CallRowPainter::CallRowPainter(double textScale)
    : CallRowPainter(textScale, Sizes{})
{
}

// Fonts and their heights are worked out once here, so heightOf and paint share the same numbers.
// A new text scale needs a new painter. Heights are rounded up so that a line of text is not cut
// by a fraction of a pixel.
CallRowPainter::CallRowPainter(double textScale, Sizes sizes)
    : m_sizes(std::move(sizes))
{
    const QFont base;
    m_title = callRowFont(base, m_sizes.title, m_sizes.titleWeight, textScale);
    m_status = callRowFont(base, m_sizes.status, 400, textScale);
    m_statusMissed = callRowFont(base, m_sizes.status, m_sizes.missedWeight, textScale);
    m_time = callRowFont(base, 12, 400, textScale);
    m_header = callRowFont(base, 13, 600, textScale, 0.15);
    m_titleHeight = std::ceil(QFontMetricsF(m_title).height());
    m_statusHeight = std::ceil(QFontMetricsF(m_status).height());
    m_timeHeight = std::ceil(QFontMetricsF(m_time).height());
    m_headerHeight = std::ceil(QFontMetricsF(m_header).height());
}

// This must add up the same parts as paint, since the view gives paint a rectangle of this height.
// With a title 18 high and a status 17 high, the column is 18 + 4 + 17 = 39, less than the
// avatar's 44, so the row is 20 + 44 = 64. A time 15 high makes the column 56 and the row 76.
double CallRowPainter::heightOf(const CallRowItem &item) const
{
    // The space above the title is part of the header's own height: with text 16 high, the first
    // header takes 6 + 16 + 8 = 30 and a later one 44.
    if (item.header)
        return (item.first ? 6 : 20) + m_headerHeight + kHeaderBelow;
    double column = m_titleHeight + m_sizes.titleGap + m_statusHeight;
    if (item.time)
        column += 2 + m_timeHeight;
    return 2 * kPaddingVertical + std::max(m_sizes.avatar, column) + (item.hairline ? 1 : 0);
}

// Works from the class constants, which equal the defaults in Sizes, so it matches a painter built
// without sizes of its own. CallRowsView builds its painter that way and hit-tests with this;
// callBackRectOf is the one for custom sizes. In a row 400 wide and 64 high, the square spans x
// 352 to 392 and starts 12 below the top.
QRectF CallRowPainter::callBackRect(const QRectF &row)
{
    const double body = row.height();
    // The caller takes the hairline's pixel off first, as paint does; otherwise the square sits
    // half a pixel lower than the drawn button.
    return QRectF(row.right() - kPaddingRight - kCallBack, row.top() + (body - kCallBack) / 2, kCallBack, kCallBack);
}

QRectF CallRowPainter::callBackRectOf(const QRectF &row) const
{
    const double side = m_sizes.callBack;
    return QRectF(row.right() - m_sizes.paddingRight - side, row.top() + (row.height() - side) / 2, side, side);
}

// Needs a rectangle as high as heightOf gives for the same item. The painter's state is saved at
// the start, so each return has to restore it first.
void CallRowPainter::paint(QPainter &p, const QRectF &rect, const CallRowItem &item, const VelminaColors &colors,
                           bool dark, bool highlighted, bool callBackDown, PictureSource *pictures,
                           const std::optional<WinterAvatarGarland> &garland) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (item.header) {
        p.setFont(m_header);
        p.setPen(colors.textSec);
        // Anchored to the bottom, so the 6 or 20 of extra space falls above the title without
        // paint having to know which one heightOf used.
        const QRectF text(rect.left() + 4, rect.bottom() - kHeaderBelow - m_headerHeight, rect.width() - 8,
                          m_headerHeight);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(m_header).elidedText(item.title, Qt::ElideRight, text.width()));
        p.restore();
        return;
    }
    // The hairline's pixel, added by heightOf, stays outside the body, so neither the highlight
    // nor the vertical centring counts it.
    const QRectF body = item.hairline ? rect.adjusted(0, 0, 0, -1) : rect;
    if (highlighted) {
        QColor shade = colors.accent;
        shade.setAlphaF(0.06);
        p.fillRect(body, shade);
    }
    const double avatarSide = m_sizes.avatar;
    const QRectF avatar(body.left() + m_sizes.paddingLeft, body.top() + (body.height() - avatarSide) / 2, avatarSide,
                        avatarSide);
    // A copy, because the branch below clears its icon and picture to get a plain disc, then still
    // reads the icon from the item itself.
    AvatarLook look = item.avatar;
    if (look.icon) {
        // No name was found: the call's kind stands in for the initials.
        look.icon.reset();
        look.imageUrl.reset();
        paintInitialsAvatar(p, avatar, look, nullptr);
        const double side = 25;
        VelminaIcons::paint(p, QRectF(avatar.center().x() - side / 2, avatar.center().y() - side / 2, side, side),
                            *item.avatar.icon, readableTextOn(look.base));
    } else {
        paintInitialsAvatar(p, avatar, look, pictures);
    }
    // After the avatar, so the garland lies on top of it.
    if (garland)
        garland->paint(p, avatar);

    const QRectF back = callBackRectOf(body);
    const double left = avatar.right() + m_sizes.gap;
    const double right = back.left() - 6;
    // Width left for text between the avatar and the button, less a gap of 6. In a row 400 wide
    // with the default sizes it runs from 72 to 346, so 274. It is held at zero for rows too
    // narrow for both.
    const double room = std::max(0.0, right - left);
    // Unlike heightOf, the column is centred by its own height, so when the avatar is the taller
    // one the text sits level with its middle.
    double column = m_titleHeight + m_sizes.titleGap + m_statusHeight + (item.time ? 2 + m_timeHeight : 0);
    double y = body.top() + (body.height() - column) / 2;

    // Title, then the business mark 5 after it.
    const double badgeRoom = item.business ? 5 + kBusinessBadge : 0;
    const QFontMetricsF titleMetrics(m_title);
    // The badge's 20 is taken off before eliding, so a long title gives way and the badge keeps
    // its place before the button.
    const QString title = titleMetrics.elidedText(item.title, Qt::ElideRight, std::max(0.0, room - badgeRoom));
    // The kind icon below wears this colour in each case; the title and the status text each have
    // their own switch in Sizes for a missed call.
    const QColor statusColour = item.missed ? m_sizes.missed.value_or(callRowMissed(dark)) : colors.textSec;
    p.setFont(m_title);
    p.setPen(item.missed && m_sizes.missedTitle ? statusColour : colors.textMain);
    p.drawText(QRectF(left, y, room, m_titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (item.business) {
        // Measured on the elided title, so the badge follows the text that is really drawn.
        const double x = left + titleMetrics.horizontalAdvance(title) + 5;
        paintAccountBadgeIcon(p, QRectF(x, y + (m_titleHeight - kBusinessBadge) / 2, kBusinessBadge, kBusinessBadge),
                              AccountBadgeKind::business);
    }
    y += m_titleHeight + m_sizes.titleGap;

    // Status: the kind's icon and the line, in the missed colour when missed.
    const double icon = m_sizes.statusIcon;
    VelminaIcons::paint(p, QRectF(left, y + (m_statusHeight - icon) / 2, icon, icon), item.kindIcon, statusColour);
    // The same font is used to draw and to elide; measuring the bold missed line with the regular
    // font would let it run past its room.
    const QFont &statusFont = item.missed ? m_statusMissed : m_status;
    p.setFont(statusFont);
    p.setPen(item.missed && !m_sizes.missedStatusText ? colors.textSec : statusColour);
    const double statusLeft = left + icon + 5;
    const double statusRoom = std::max(0.0, right - statusLeft);
    p.drawText(QRectF(statusLeft, y, statusRoom, m_statusHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(statusFont).elidedText(item.status, Qt::ElideRight, statusRoom));
    y += m_statusHeight;

    if (item.time) {
        y += 2;
        p.setFont(m_time);
        p.setPen(colors.textSec);
        p.drawText(QRectF(left, y, room, m_timeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(m_time).elidedText(*item.time, Qt::ElideRight, room));
    }

    // The call-back button: the accent, faded while it cannot call.
    if (!item.callBack) {
        p.restore();
        return;
    }
    // The pressed disc is drawn for an enabled button, so pressing a faded one gives no sign of a
    // call.
    if (callBackDown && item.canCall) {
        QColor shade = colors.accent;
        shade.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawEllipse(back);
    }
    QColor ink = colors.accent;
    if (!item.canCall)
        ink.setAlphaF(0.38);
    const double glyph = 22;
    VelminaIcons::paint(p, QRectF(back.center().x() - glyph / 2, back.center().y() - glyph / 2, glyph, glyph),
                        callRowBackIcon(item.video), ink);

    if (item.hairline) {
        QColor line = colors.textSec;
        line.setAlphaF(0.16);
        p.setPen(QPen(line, 0.5));
        p.drawLine(QPointF(rect.left() + 82, rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
    }
    p.restore();
}

CallRowsView::CallRowsView(QWidget *parent)
    : QWidget(parent)
{
    installPaintedItemsAccessibility();
    setObjectName(QStringLiteral("call-rows"));
    // The avatars' winter garlands come and go with the look.
    WinterThemeScope::follow(this, [this] { update(); });
    setAccessibleName(l10n::tr(QStringLiteral("Звонки")));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The way to the painter for code that needs current fonts. It rebuilds the painter when the text
// scale has changed and lays the rows out again at once, because the old tops belong to the old
// font heights.
const CallRowPainter &CallRowsView::rowPainter()
{
    const double scale = textScaleOf(this);
    if (!m_painter || scale != m_scale) {
        m_scale = scale;
        m_painter.emplace(scale);
        relayout();
    }
    return *m_painter;
}

void CallRowsView::relayout()
{
    if (!m_painter)
        return;
    // Starts from a single 0 and adds each height, so item i spans m_tops[i] to m_tops[i + 1].
    // Heights 30, 64 and 76 give 0, 30, 94, 170, the last being the height of the whole list.
    m_tops.assign(1, 0.0);
    for (const CallRowItem &item : m_items)
        m_tops.push_back(m_tops.back() + m_painter->heightOf(item));
    updateGeometry();
}

// Replaces the rows while a press or the keyboard focus may be on one of them. The keys are read
// before the move, since itemKey looks into m_items.
void CallRowsView::setItems(std::vector<CallRowItem> items)
{
    const QString pressedKey = m_pressed >= 0 ? itemKey(m_pressed) : QString();
    const QString currentKey = m_current >= 0 ? itemKey(m_current) : QString();
    m_items = std::move(items);
    // A press or the keyboard stays on its row when the rows are made again
    // (a call-back turning its button off rebuilds them mid-click).
    m_pressed = pressedKey.isEmpty() ? -1 : itemIndexOf(pressedKey).value_or(-1);
    // If the current row is gone, the focus stays near its old place: index 5 in a list cut to
    // three items becomes 2. An empty list gives -1, the value for no current row.
    if (m_current >= 0)
        m_current = itemIndexOf(currentKey).value_or(std::min(m_current, itemCount() - 1));
    if (m_hovered >= itemCount())
        m_hovered = -1;
    // Makes the painter on the first call; relayout does nothing without one. The relayout after
    // it is still needed, because an unchanged scale leaves the tops of the old items in place.
    rowPainter();
    relayout();
    update();
}

void CallRowsView::setPictureSource(PictureSource *pictures)
{
    // The old source has to be disconnected, or its changes would go on repainting this view.
    if (m_pictures)
        disconnect(m_pictures, nullptr, this, nullptr);
    m_pictures = pictures;
    if (pictures)
        connect(pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    update();
}

void CallRowsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Each of these can bring another text scale. rowPainter compares it with the one in use, so
    // an event that leaves the scale alone costs a repaint and no new layout.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        rowPainter();
        update();
    }
}

std::vector<int> CallRowsView::callRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < itemCount(); ++i)
        if (!m_items[static_cast<std::size_t>(i)].header)
            rows.push_back(i);
    return rows;
}

bool CallRowsView::isCallRow(int index) const
{
    return index >= 0 && index < itemCount() && !m_items[static_cast<std::size_t>(index)].header;
}

QSize CallRowsView::sizeHint() const
{
    return {200, m_tops.empty() ? 0 : static_cast<int>(std::ceil(m_tops.back()))};
}

QRect CallRowsView::itemRect(int index) const
{
    // The extra check on m_tops covers items that have not been laid out yet, where the bottom
    // edge would be read past the end.
    if (index < 0 || index >= itemCount() || static_cast<std::size_t>(index + 1) >= m_tops.size())
        return {};
    // Rounded outwards, so a repaint of this rectangle covers partly filled pixels at both edges.
    const int top = static_cast<int>(std::floor(m_tops[static_cast<std::size_t>(index)]));
    const int bottom = static_cast<int>(std::ceil(m_tops[static_cast<std::size_t>(index) + 1]));
    return QRect(0, top, width(), bottom - top);
}

QRect CallRowsView::callBackRectOf(int index) const
{
    if (!isCallRow(index) || !m_items[static_cast<std::size_t>(index)].callBack)
        return {};
    // Takes off the hairline's pixel just as CallRowPainter::paint does, which keeps the hit area
    // on the drawn button.
    QRectF row(itemRect(index));
    if (m_items[static_cast<std::size_t>(index)].hairline)
        row.adjust(0, 0, 0, -1);
    return CallRowPainter::callBackRect(row).toAlignedRect();
}

int CallRowsView::itemAt(const QPoint &pos) const
{
    if (pos.x() < 0 || pos.x() >= width() || pos.y() < 0 || m_tops.size() < 2)
        return -1;
    // Finds the first top below the point; the item before it holds the point. With tops 0, 30,
    // 94, y = 30 finds 94 and gives item 1, so a shared edge belongs to the lower item. y = 94
    // finds nothing, gives 2, and is turned into -1 because there are two items.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), static_cast<double>(pos.y()));
    const int index = static_cast<int>(after - m_tops.begin()) - 1;
    return index >= 0 && index < itemCount() ? index : -1;
}

void CallRowsView::paintEvent(QPaintEvent *event)
{
    // Taken before the tops are read, since it can lay the rows out again.
    const CallRowPainter &painter = rowPainter();
    QPainter p(this);
    const VelminaColors &colors = VelminaColors::of(this);
    const bool dark = colors.bgBody.lightness() < 128;
    const QRect area = event->rect();
    const std::optional<WinterAvatarGarland> garland = WinterAvatarGarland::of(this);
    m_painted = 0;
    if (m_tops.size() < 2)
        return;
    // Only the items that meet the area: found by their tops, not walked.
    const auto firstAfter = std::upper_bound(m_tops.begin(), m_tops.end(), static_cast<double>(area.top()));
    int first = std::max(0, static_cast<int>(firstAfter - m_tops.begin()) - 1);
    for (int i = first; i < itemCount() && m_tops[static_cast<std::size_t>(i)] <= area.bottom(); ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const QRectF rect(0, m_tops[at], width(), m_tops[at + 1] - m_tops[at]);
        // A press on the call-back button shades the button alone, so hover and press leave the
        // row unlit meanwhile. The keyboard's row stays lit as long as the view has focus.
        const bool highlighted = (i == m_hovered && !m_pressedCallBack) || (i == m_current && hasFocus()) ||
                                 (i == m_pressed && !m_pressedCallBack);
        painter.paint(p, rect, m_items[at], colors, dark, highlighted, i == m_pressed && m_pressedCallBack,
                      m_pictures.data(), garland);
        ++m_painted;
    }
}

void CallRowsView::updateItem(int index)
{
    if (index >= 0)
        update(itemRect(index).adjusted(0, -1, 0, 1));
}

// Records what was pressed; the tap itself waits for the release. A press on the call-back button
// starts no hold, so holding it does not open the menu.
void CallRowsView::mousePressEvent(QMouseEvent *event)
{
    m_hold.reset();
    const QPoint at = event->position().toPoint();
    const int index = itemAt(at);
    if (event->button() != Qt::LeftButton || !isCallRow(index)) {
        // A right click reaches the menu through the secondary-click bridge.
        m_pressed = -1;
        event->accept();
        return;
    }
    m_pressed = index;
    m_pressedCallBack = callBackRectOf(index).contains(at);
    m_pressAt = at;
    updateItem(index);
    const CallRowItem &item = m_items[static_cast<std::size_t>(index)];
    if (!m_pressedCallBack && m_clock && m_onMenu && item.hasMenu) {
        // The hold remembers the key and reads the index from m_pressed when it fires, because
        // setItems may have moved the row within those 500 ms.
        const QString key = item.key;
        m_hold = m_clock->singleShot(kLongPress, [this, key] {
            m_hold.reset();
            const int held = m_pressed;
            // Held: the release that follows is no tap.
            m_pressed = -1;
            updateItem(held);
            if (isCallRow(held) && m_items[static_cast<std::size_t>(held)].key == key && m_onMenu)
                m_onMenu(held);
        });
    }
    event->accept();
}

void CallRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold.reset();
    // Both fields are cleared before a callback runs, so a handler that calls setItems finds no
    // press left to carry over. After a fired hold m_pressed is already -1, and the check below
    // ends the click there.
    const int pressed = std::exchange(m_pressed, -1);
    const bool onCallBack = std::exchange(m_pressedCallBack, false);
    updateItem(pressed);
    const QPoint at = event->position().toPoint();
    // Letting go on another item cancels the tap.
    if (event->button() != Qt::LeftButton || !isCallRow(pressed) || itemAt(at) != pressed)
        return;
    // A press that began on the button ends on it or does nothing; it does not turn into opening
    // the chat. With the button faded, pressItemPart refuses the call and the click has no effect.
    if (onCallBack) {
        if (callBackRectOf(pressed).contains(at))
            pressItemPart(pressed, 0);
        return;
    }
    pressItem(pressed);
}

// Qt delivers the second press of a double click here. Passing it on sets m_pressed, so the
// release after it counts as a tap.
void CallRowsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second click is one more press, not a gesture of its own.
    mousePressEvent(event);
}

void CallRowsView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A press that moves is a scroll or a drag, not a hold.
    if (m_hold && (at - m_pressAt).manhattanLength() > 8)
        m_hold.reset();
    const int hovered = itemAt(at);
    const bool onButton = isCallRow(hovered) && callBackRectOf(hovered).contains(at) &&
                          m_items[static_cast<std::size_t>(hovered)].canCall;
    const bool opens = isCallRow(hovered) && m_items[static_cast<std::size_t>(hovered)].opens;
    setCursor(onButton || opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Headers count as no hover, so moving onto one takes the highlight off the last row.
    const int shown = isCallRow(hovered) ? hovered : -1;
    if (shown != m_hovered) {
        updateItem(m_hovered);
        updateItem(shown);
        m_hovered = shown;
    }
}

void CallRowsView::leaveEvent(QEvent *)
{
    if (m_hovered >= 0) {
        updateItem(m_hovered);
        m_hovered = -1;
    }
}

bool CallRowsView::playLongPress(const QPoint &, const QPoint &localPos)
{
    const int index = itemAt(localPos);
    if (!isCallRow(index) || !m_onMenu)
        return false;
    // A row without an entry id has no menu, yet the press was its own.
    if (m_items[static_cast<std::size_t>(index)].hasMenu)
        m_onMenu(index);
    return true;
}

// The spoken name of an item: title, business label, status and time joined by commas, or the bare
// title for a header.
QString CallRowsView::itemName(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    const CallRowItem &item = m_items[static_cast<std::size_t>(index)];
    if (item.header)
        return item.title;
    QStringList parts{item.title};
    if (item.business)
        parts.push_back(accountBadgeLabel(AccountBadgeKind::business));
    parts.push_back(item.status);
    if (item.time)
        parts.push_back(*item.time);
    return parts.join(QStringLiteral(", "));
}

QString CallRowsView::itemKey(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    const CallRowItem &item = m_items[static_cast<std::size_t>(index)];
    // The prefix keeps a header and a row with the same text apart when setItems looks for them
    // again. It also means that the key of an existing item is not empty, so setItems can use the
    // empty string for no press.
    return (item.header ? QStringLiteral("h:") : QStringLiteral("r:")) + (item.key.isEmpty() ? item.title : item.key);
}

void CallRowsView::pressItem(int index)
{
    if (isCallRow(index) && m_items[static_cast<std::size_t>(index)].opens && m_onTap)
        m_onTap(index);
}

// The list has one part, so pressItemPart takes 0 as the call-back button. While calling is not
// possible the part is left out.
std::vector<PaintedItems::ItemPart> CallRowsView::itemParts(int index) const
{
    if (!isCallRow(index) || !m_items[static_cast<std::size_t>(index)].canCall)
        return {};
    return {ItemPart{l10n::tr(QStringLiteral("Перезвонить")), callBackRectOf(index)}};
}

void CallRowsView::pressItemPart(int index, int part)
{
    if (part == 0 && isCallRow(index) && m_items[static_cast<std::size_t>(index)].canCall && m_onCallBack)
        m_onCallBack(index);
}

void CallRowsView::setCurrent(int index)
{
    if (m_items.empty())
        return;
    // std::clamp needs its upper bound to be no lower than 0, hence the return on an empty list
    // above.
    index = std::clamp(index, 0, itemCount() - 1);
    updateItem(m_current);
    m_current = index;
    updateItem(m_current);
    scrollPaintedItemIntoView(this, itemRect(index));
    notifyPaintedItemFocus(this, m_current);
}

void CallRowsView::keyPressEvent(QKeyEvent *event)
{
    const bool menuKey = isContextMenuKey(*event);
    // Space and the menu key are taken before the general key handling and are used up even when
    // the row has no menu. On a header they go on to paintedItemKey.
    if (isCallRow(m_current) && (menuKey || (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier))) {
        if (m_onMenu && m_items[static_cast<std::size_t>(m_current)].hasMenu)
            m_onMenu(m_current);
        event->accept();
        return;
    }
    const auto key = paintedItemKey(*event, m_current, itemCount(), 0, Qt::Vertical);
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key->press)
        pressItem(m_current);
    else
        setCurrent(key->index);
    event->accept();
}

void CallRowsView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_current < 0) {
        // The first focus goes to a call row, not to the section title above it. The index is set
        // directly, not through setCurrent, so taking focus does not ask for a scroll.
        const std::vector<int> rows = callRows();
        if (!rows.empty())
            m_current = rows.front();
    }
    updateItem(m_current);
    notifyPaintedItemFocus(this, m_current);
}

void CallRowsView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    updateItem(m_current);
}

} // namespace velmina
