/*
 * Draws and places the popup of a message's actions: a strip of quick reactions, a cut-down
 * preview of the bubble and a scrolling column of commands. The free functions work out the
 * geometry on plain numbers; place() chains them into one rectangle and stores the part heights,
 * and layoutParts() shares the popup's size out by those heights on each resize. So place() has to
 * run before the popup is given its size. setUnfold() only masks the finished layout, so the parts
 * are not laid out again while the popup opens. Taps leave as signals from the strip and the rows,
 * and no action is carried out here.
 */
#include "ui/chat/message_action_popup.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace {

constexpr double kSideMargin = 12;
constexpr double kEdgeGap = 8;
constexpr double kBaseWidth = 268;
// The popup's top edge sits this far above the press, so the press falls inside the popup unless
// clamping moves it.
constexpr double kAbovePress = 96;
constexpr double kOtherShift = 24;
// The cap takes over from the share once the area is taller than about 709 (156 / 0.22).
constexpr double kPreviewCap = 156;
constexpr double kPreviewShare = 0.22;

VelminaGlassSurface *glassPanel(double radius, QWidget *parent)
{
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(radius);
    auto *surface = new VelminaGlassSurface(options, parent);
    whenThemed(surface, [](QWidget *w) {
        auto *glass = static_cast<VelminaGlassSurface *>(w);
        // Starts from the surface's current options, so a change of theme replaces the colour and
        // keeps the corner radius.
        GlassSurfaceOptions o = glass->options();
        o.color = VelminaColors::of(w).raised();
        glass->setOptions(o);
    });
    return surface;
}

} // namespace

// The part of the window the popup may cover, in coordinates that start at the window's corner.
// The keyboard and the bottom inset overlap on screen, so the larger one counts, not their sum.
// With zero insets a 400 x 800 window gives x 12, y 8, 376 x 784. A window smaller than its
// margins gives a zero size, never a negative one.
QRectF messageActionPopupArea(QSizeF window, const MessageActionPopupInsets &insets)
{
    const double top = insets.top + kEdgeGap;
    const double bottom = std::max(insets.bottom, insets.keyboard) + kEdgeGap;
    return QRectF(kSideMargin, top, std::max(0.0, window.width() - 2 * kSideMargin),
                  std::max(0.0, window.height() - top - bottom));
}

// Text scale widens the popup only between 1.0 and 1.2: a scale of 1.5 gives 268 * 1.2 = 321.6,
// and one below 1 still gives 268. In a narrow window the area wins: 300 wide leaves an area of
// 276, so scale 1.2 yields 276.
double messageActionPopupWidth(double windowWidth, double areaWidth, double textScale)
{
    const double s = std::clamp(textScale, 1.0, 1.2);
    return std::min({std::max(0.0, windowWidth - 20), kBaseWidth * s, areaWidth});
}

// Takes the press point and returns the top left corner, both relative to the area. An own
// message's popup ends at the press, another's starts 24 left of it. In a 376 x 784 area with a
// 268 x 400 popup, a press at (300, 700) gives x 32 for an own message, while another's 276 is
// pulled back to 108; y 604 becomes 384 for both.
QPointF messageActionPopupPosition(QPointF localAnchor, QSizeF area, QSizeF popup, bool isMine)
{
    const double x = isMine ? localAnchor.x() - popup.width() : localAnchor.x() - kOtherShift;
    const double y = localAnchor.y() - kAbovePress;
    // std::clamp needs an upper bound no lower than the lower one. The inner max ensures that when
    // the popup is larger than the area, and the popup then starts at 0.
    return {std::clamp(x, 0.0, std::max(0.0, area.width() - popup.width())),
            std::clamp(y, 0.0, std::max(0.0, area.height() - popup.height()))};
}

// Shares the height out by priority: the strip is fixed, the preview is limited, and the commands
// get what remains. A preview of natural height 300 is cut to 110 in an area of 500 (22 %) and to
// 156 in one of 784, where the share would be 172.48. Commands that need more than the room are
// shortened and scroll; with no room left their height is 0.
MessageActionPopupHeights messageActionPopupHeights(double areaHeight, double previewNatural, double commandsNatural)
{
    MessageActionPopupHeights h;
    h.reactions = MessageActionReactions::kCellHeight + 2 * MessageActionReactions::kPaddingY;
    h.preview = std::min(previewNatural, std::min(kPreviewShare * areaHeight, kPreviewCap));
    const double room = areaHeight - h.reactions - h.preview - 2 * MessageActionPopupHeights::kGap;
    h.commands = std::max(0.0, std::min(commandsNatural, room));
    return h;
}

const QStringList &messageActionQuickReactions()
{
    // The order is that of the cells on screen, and a cell's index is used to look up its emoji.
    // The heart carries the variation selector U+FE0F, and the selected set is compared by exact
    // string, so a heart stored without it would not be highlighted.
    static const QStringList reactions{QStringLiteral("👍"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("😂"),
                                       QStringLiteral("🔥"), QStringLiteral("👀"), QStringLiteral("🎉")};
    return reactions;
}

// ---- MessageActionReactions ---------------------------------------------------

MessageActionReactions::MessageActionReactions(QSet<QString> selected, bool pickerEnabled, QWidget *parent)
    : QWidget(parent), m_selected(std::move(selected)), m_pickerEnabled(pickerEnabled)
{
    setObjectName(QStringLiteral("message-action-reactions"));
    setAttribute(Qt::WA_Hover);
    QStringList names;
    for (const QString &emoji : messageActionQuickReactions())
        names << l10n::trFormat(QStringLiteral("Реакция {0}"), {emoji});
    setAccessibleName(names.join(QStringLiteral(", ")));
}

QSize MessageActionReactions::sizeHint() const
{
    // Seven is the six quick reactions plus the picker. cells() takes its count from the list, so
    // this number has to change together with the list.
    return QSize(int(7 * kCellWidth + 2 * kPaddingX), int(kCellHeight + 2 * kPaddingY));
}

std::vector<QRectF> MessageActionReactions::cells() const
{
    // Seven cells spaced evenly across the inner width.
    const int count = int(messageActionQuickReactions().size()) + 1;
    const double inner = std::max(0.0, width() - 2 * kPaddingX);
    // Seven cells have eight gaps, counting both ends: 16 spare pixels make each gap 2. In a strip
    // too narrow for the cells the gap stays at 0, so they touch but do not overlap.
    const double gap = std::max(0.0, (inner - count * kCellWidth) / (count + 1));
    std::vector<QRectF> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(kPaddingX + gap + i * (kCellWidth + gap), kPaddingY, kCellWidth, kCellHeight);
    return out;
}

void MessageActionReactions::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors colors = VelminaColors::of(this);
    QFont emoji(emojiFallbackFamilies().first());
    emoji.setFamilies(emojiFallbackFamilies());
    emoji.setPixelSize(20);
    p.setFont(emoji);
    // The same boxes serve painting and hit testing, so a tap lands on what is drawn at that
    // point.
    const std::vector<QRectF> boxes = cells();
    const QStringList &reactions = messageActionQuickReactions();
    for (int i = 0; i < reactions.size(); ++i) {
        const QRectF &cell = boxes[std::size_t(i)];
        if (m_selected.contains(reactions[i])) {
            QColor tint = colors.accent;
            tint.setAlphaF(0.16);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(cell, 16, 16);
        }
        p.setPen(colors.textMain);
        p.drawText(cell, Qt::AlignCenter, reactions[i]);
    }
    QColor tint = colors.textMain;
    tint.setAlphaF(m_pickerEnabled ? 0.82 : 0.35);
    // The picker has no entry in the reaction list; it is the extra last box.
    const QRectF picker = boxes.back();
    VelminaIcons::paintPicture(p, QRectF(picker.center() - QPointF(9, 9), QSizeF(18, 18)),
                               QStringLiteral("reaction_add"), tint);
}

void MessageActionReactions::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::vector<QRectF> boxes = cells();
    const QStringList &reactions = messageActionQuickReactions();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // QRectF::contains() counts the edges as inside, so when cells touch, a point on the
        // shared edge goes to the left one, the first found. The return below keeps one release
        // from emitting twice.
        if (!boxes[i].contains(event->position()))
            continue;
        // Indexes past the list mean the picker cell. While the picker is disabled a tap on it
        // ends here without a signal.
        if (i < std::size_t(reactions.size()))
            Q_EMIT reacted(reactions[int(i)]);
        else if (m_pickerEnabled)
            Q_EMIT pickerRequested();
        return;
    }
}

// ---- MessageActionItem --------------------------------------------------------

MessageActionItem::MessageActionItem(VelminaIcon icon, QString label, bool destructive, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(std::move(label)), m_destructive(destructive)
{
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(42);
}

QSize MessageActionItem::sizeHint() const { return QSize(200, 42); }

void MessageActionItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors colors = VelminaColors::of(this);
    const QColor ink = m_destructive ? colors.danger() : colors.textMain;
    if (m_hovered) {
        QColor hover = colors.textMain;
        hover.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    TextStyle style = themeOf(this).textTheme.bodyMedium.withSize(14).withWeight(500);
    p.setFont(style.font(textScaleOf(this)));
    p.setPen(ink);
    // In a row 268 wide the content spans 14 to 254, the icon takes the last 19 (from 235), and
    // the label is elided to 240 - 35 = 205. The 35 is the icon plus a gap of 16 and has to match
    // the text rectangle below.
    const QRectF inner = QRectF(rect()).adjusted(14, 10, -14, -10);
    const QRectF iconBox(inner.right() - 19, inner.center().y() - 9.5, 19, 19);
    p.drawText(inner.adjusted(0, 0, -19 - 16, 0), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(inner.width() - 35)));
    p.drawPixmap(iconBox.toRect(), VelminaIcons::pixmap(m_icon, 19, ink, devicePixelRatioF()));
}

void MessageActionItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // check lets the user cancel by sliding off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void MessageActionItem::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void MessageActionItem::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// ---- MessageActionPreview -----------------------------------------------------

MessageActionPreview::MessageActionPreview(std::shared_ptr<const BubbleRowLayout> layout, BubbleRowState state,
                                           PictureSource *pictures, QWidget *parent)
    : QWidget(parent), m_layout(std::move(layout)), m_state(std::move(state)), m_pictures(pictures)
{
    setObjectName(QStringLiteral("message-action-selected-preview"));
    // The bubble is only a picture here: its links and media must not react to clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Without a layout the height is 0, so the preview takes no space in the popup apart from its
// gaps.
double MessageActionPreview::naturalHeight() const { return m_layout ? m_layout->bubble.height() : 0; }

QRectF MessageActionPreview::bubbleRect() const
{
    if (!m_layout)
        return {};
    // The bubble's own side: to the right for own messages, else the left.
    const double x = m_layout->isMine ? width() - m_layout->bubble.width() : 0;
    return QRectF(x, 0, m_layout->bubble.width(), m_layout->bubble.height());
}

void MessageActionPreview::paintEvent(QPaintEvent *)
{
    if (!m_layout)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    // The painter's origin is that of the whole row, in which the bubble has its own offset.
    // Subtracting that offset puts the bubble itself at bubbleRect(): an own bubble 200 wide at
    // (60, 4) in a preview 268 wide should start at (68, 0), so the origin is (8, -4).
    const QPointF origin = bubbleRect().topLeft() - m_layout->bubble.topLeft();
    BubblePainter::paint(p, *m_layout, origin, m_state, m_pictures);
}

// ---- MessageActionPopup -------------------------------------------------------

MessageActionPopup::MessageActionPopup(QPointF globalAnchor, bool isMine, MessageActionReactions *reactions,
                                       MessageActionPreview *preview, std::vector<MessageActionItem *> items,
                                       QWidget *parent)
    : QWidget(parent), m_anchor(globalAnchor), m_isMine(isMine), m_reactions(reactions), m_preview(preview),
      m_items(std::move(items))
{
    setObjectName(QStringLiteral("message-action-popup"));
    m_reactionSurface = glassPanel(24, this);
    // The strip, the preview and the rows are created by the caller and must not be null.
    // Reparenting hands them to the popup's widget tree, which deletes them with it.
    m_reactions->setParent(m_reactionSurface);
    m_previewClip = new QWidget(this);
    m_previewClip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setParent(m_previewClip);
    m_commandSurface = glassPanel(18, this);
    m_scroll = new QScrollArea(m_commandSurface);
    m_scroll->setObjectName(QStringLiteral("message-action-commands-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The glass under the rows shows through the scroll area.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(m_column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            // Dividers stand only between rows, so the first row has none above it. They are
            // children of the column, one level deeper than the style sheet's selectors reach, and
            // so keep their palette background.
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            whenThemed(divider, [](QWidget *w) {
                QColor line = VelminaColors::of(w).border;
                line.setAlphaF(0.6 * line.alphaF());
                QPalette palette = w->palette();
                palette.setColor(QPalette::Window, line);
                w->setPalette(palette);
                w->setAutoFillBackground(true);
            });
            rows->addWidget(divider);
        }
        rows->addWidget(m_items[i]);
    }
    // The column must have its layout before this call, or Qt would not show it. The scroll area
    // owns the column from here on.
    m_scroll->setWidget(m_column);
}

QRect MessageActionPopup::place(const QRect &window)
{
    const QRectF area = messageActionPopupArea(window.size(), {});
    const double width = messageActionPopupWidth(window.width(), area.width(), textScaleOf(this));
    // The width is fixed only to measure the rows' natural height. The limits are lifted again
    // below so that the scroll area can fit the column to its viewport.
    m_column->setFixedWidth(int(width));
    const double commands = m_column->sizeHint().height();
    m_column->setMinimumWidth(0);
    m_column->setMaximumWidth(QWIDGETSIZE_MAX);
    m_heights = messageActionPopupHeights(area.height(), m_preview->naturalHeight(), commands);
    // In a very low window the strip, preview and gaps alone can exceed the area, so the total is
    // capped as well.
    const QSizeF size(width, std::min(m_heights.total(), area.height()));
    // The press point is on the screen and the rectangle in the layer's
    // coordinates, wherever the window stands on the screen.
    const QPointF inLayer = parentWidget() ? parentWidget()->mapFromGlobal(m_anchor) : m_anchor;
    const QPointF local = inLayer - QPointF(window.topLeft()) - area.topLeft();
    const QPointF at = messageActionPopupPosition(local, area.size(), size, m_isMine);
    return QRectF(at + area.topLeft(), size).toRect();
}

// Uncovers the popup from the top corner on the message's side: right for own messages, left for
// others. At 0.5 a popup of 268 x 400 shows 134 x 200, starting at x 134 for an own message. The
// mask is computed from the current size, so the popup needs its geometry first.
void MessageActionPopup::setUnfold(double progress)
{
    m_unfold = std::clamp(progress, 0.0, 1.0);
    if (m_unfold >= 1.0) {
        clearMask();
        return;
    }
    // At least one pixel stays in the mask, because Qt treats an empty region as no mask and
    // progress 0 would show the whole popup.
    const int w = std::max(1, int(std::lround(width() * m_unfold)));
    const int h = std::max(1, int(std::lround(height() * m_unfold)));
    setMask(QRegion(m_isMine ? width() - w : 0, 0, w, h));
}

void MessageActionPopup::resizeEvent(QResizeEvent *) { layoutParts(); }

void MessageActionPopup::layoutParts()
{
    const int w = width();
    const int reactions = int(std::lround(m_heights.reactions));
    const int preview = int(std::lround(m_heights.preview));
    const int gap = int(MessageActionPopupHeights::kGap);
    m_reactionSurface->setGeometry(0, 0, w, reactions);
    m_reactions->setGeometry(0, 0, w, reactions);
    m_previewClip->setGeometry(0, reactions + gap, w, preview);
    // The preview keeps its full height inside the lower clip widget, so a long bubble shows its
    // top part unscaled and the rest is cut off.
    m_preview->setGeometry(0, 0, w, int(std::ceil(m_preview->naturalHeight())));
    const int top = reactions + gap + preview + gap;
    // The commands take what is left of the real height rather than their stored height, so
    // rounding the other parts leaves no strip uncovered at the bottom.
    m_commandSurface->setGeometry(0, top, w, std::max(0, height() - top));
    m_scroll->setGeometry(m_commandSurface->rect());
}

} // namespace velmina
