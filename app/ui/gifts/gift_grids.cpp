/*
 * Draws the gift tabs and the gift grids as single widgets that paint and hit-test their own
 * parts, with no child widget per tile. GiftTileGrid holds the tile count, the press state and the
 * cache of fitted pictures; the shop grid and the plain grid supply geometryFor and paintTile. The
 * geometry is worked out from the width each time, so painting, clicks and the layout height
 * agree. A grid must fill its list before it calls setCount, since painting indexes the list up to
 * that count. The end of the code builds the small widgets that the details sheet puts together.
 */
#include "ui/gifts/gift_grids.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_views.h"
#include "ui/glass/clock_tween.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStaticText>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kTabsHeight = 40;
constexpr double kTabsInset = 4;
constexpr double kShopTileMax = 190;
constexpr double kShopGap = 12;
constexpr double kGridTileMax = 140;
constexpr double kGridGap = 10;
constexpr double kTileRadius = 18;

QString elided(const QFont &font, const QString &text, double width)
{
    // A tile narrower than its padding would give a negative width, so it is held at 0.
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

void paintTileCard(QPainter &painter, const QRectF &rect, const VelminaColors &colors)
{
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.raised());
    // The half-pixel inset puts the 1 px border wholly inside the rectangle.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    // Reset so that shapes drawn later on the same painter are not filled by accident.
    painter.setBrush(Qt::NoBrush);
}

} // namespace

// Takes the fewest columns that keep a tile within maxTile, then shares the width among them. For
// width 400, maximum 190 and gap 12, 412 / 202 is about 2.04, so there are 3 columns of 125.3. At
// width 392 the quotient is exactly 2, and the 1e-9 keeps a rounding error from making it 3. There
// is at least one column, and a tile's width is never negative.
GiftGridGeometry GiftGridGeometry::of(double width, double maxTile, double gap, double tileHeight)
{
    GiftGridGeometry geometry;
    geometry.gap = gap;
    geometry.tileHeight = tileHeight;
    geometry.columns = std::max(1, int(std::ceil((width + gap) / (maxTile + gap) - 1e-9)));
    geometry.tileWidth = std::max(0.0, (width - gap * (geometry.columns - 1)) / geometry.columns);
    return geometry;
}

// Tiles fill row by row, with gaps only between them: with 3 columns, index 4 is row 1, column 1.
QRectF GiftGridGeometry::tile(int index) const
{
    const int row = index / columns, column = index % columns;
    return QRectF(column * (tileWidth + gap), row * (tileHeight + gap), tileWidth, tileHeight);
}

double GiftGridGeometry::heightFor(int count) const
{
    if (count <= 0)
        return 0;
    // Rounds up to whole rows: 7 tiles in 3 columns take 3 rows and 2 gaps.
    const int rows = (count + columns - 1) / columns;
    return rows * tileHeight + (rows - 1) * gap;
}

// A point in a gap, or past the last tile, belongs to no tile and gives -1.
int GiftGridGeometry::indexAt(const QPointF &point, int count) const
{
    for (int i = 0; i < count; ++i)
        if (tile(i).contains(point))
            return i;
    return -1;
}

// Uses the real minus sign, not a hyphen: a discount of 15 reads "−15%".
QString giftDiscountBadge(int discount) { return QStringLiteral("\u2212%1%").arg(discount); }

// m_pill is the pill's position counted in tabs. It starts on the selected tab, so nothing slides
// when the tabs first show.
GiftTabs::GiftTabs(QStringList labels, int selected, QWidget *parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(selected), m_pill(selected)
{
    setObjectName(QStringLiteral("gift-tabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// The height follows the text scale upwards but does not drop below 40: a scale of 1.25 gives 50.
QSize GiftTabs::sizeHint() const { return QSize(320, int(kTabsHeight * std::max(1.0, textScaleOf(this)))); }

// Splits the width inside the insets evenly, as paintEvent does for the pill. With width 308 and
// three labels a share is 100 and the labels start at 4, 104 and 204. The lower bound of 1 avoids
// a division by zero for an empty list.
QRect GiftTabs::labelRect(int index) const
{
    const double share = (width() - 2 * kTabsInset) / std::max<qsizetype>(1, m_labels.size());
    return QRectF(kTabsInset + index * share, kTabsInset, share, height() - 2 * kTabsInset).toAlignedRect();
}

void GiftTabs::setSelected(int index)
{
    // Selecting the current tab again must not restart the slide, and an index outside the labels
    // is ignored.
    if (index == m_selected || index < 0 || index >= m_labels.size())
        return;
    m_selected = index;
    // A slide still running would go on writing m_pill against the new one.
    if (m_slide)
        m_slide->stop();
    const Duration duration = reducedMotionDuration(this, std::chrono::milliseconds(220));
    if (duration <= Duration::zero()) {
        m_pill = index;
        update();
        return;
    }
    auto *slide = new QVariantAnimation(this);
    // Starts from where the pill is now, which may be between two tabs, so a change in mid-slide
    // does not jump.
    slide->setStartValue(m_pill);
    slide->setEndValue(double(index));
    slide->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pill = value.toDouble();
        update();
    });
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void GiftTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = themeOf(this).colors;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(track, colors.subtle());
    // The share below divides by the number of labels.
    if (m_labels.isEmpty())
        return;
    const double share = (width() - 2 * kTabsInset) / m_labels.size();
    // m_pill can be fractional: 0.5 puts the pill halfway between the first two tabs.
    const QRectF pill(kTabsInset + m_pill * share, kTabsInset, share, height() - 2 * kTabsInset);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(pillPath, colors.raised());
    const double size = textScalerOf(this).scale(14);
    for (int i = 0; i < m_labels.size(); ++i) {
        // The label's weight and colour follow m_selected at once, while the pill is still on its
        // way.
        const bool chosen = i == m_selected;
        const QFont font = pixelFont(this->font(), size, chosen ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(chosen ? colors.textMain : colors.textSec);
        const QRectF box = QRectF(labelRect(i)).adjusted(8, 0, -8, 0);
        painter.drawText(box, Qt::AlignCenter, elided(font, m_labels[i], box.width()));
    }
}

// Only reports the tab under the pointer. The selection stays as it was until setSelected is
// called.
void GiftTabs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_labels.size(); ++i)
        if (labelRect(i).contains(event->position().toPoint())) {
            Q_EMIT chosen(i);
            return;
        }
}

GiftTileGrid::GiftTileGrid(PictureSource *pictures, QWidget *parent) : QWidget(parent), m_pictures(pictures)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on how many columns fit, so a layout has to ask heightForWidth instead of
    // relying on the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    // A picture can arrive after its tile was first painted; the repaint then replaces the
    // placeholder.
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

// The count decides the number of rows, so the layout has to ask for the height again as well as
// repaint.
void GiftTileGrid::setCount(int count)
{
    m_count = count;
    updateGeometry();
    update();
}

QRect GiftTileGrid::tileRect(int index) const { return geometryFor(width()).tile(index).toAlignedRect(); }

// Rounded up so that a fraction of a pixel is not cut from the last row.
int GiftTileGrid::heightForWidth(int width) const { return int(std::ceil(geometryFor(width).heightFor(m_count))); }

QSize GiftTileGrid::sizeHint() const { return QSize(400, heightForWidth(400)); }

void GiftTileGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GiftGridGeometry geometry = geometryFor(width());
    const QRectF shown = event->rect();
    for (int i = 0; i < m_count; ++i) {
        const QRectF rect = geometry.tile(i);
        // Tiles outside the exposed area are skipped, which keeps the one-tile updates of a press
        // cheap.
        if (rect.intersects(shown))
            paintTile(painter, i, rect);
    }
}

// Draws from m_fitted, which holds one ready image per URL and size in device pixels: a 100 by 100
// tile at a ratio of 2 is stored under the URL followed by "@200x200". An entry is either the
// placeholder icon, marked by sourceKey 0 and its colour, or the scaled picture, marked by the
// cache key of its source. A mark that no longer matches causes a redraw.
void GiftTileGrid::paintPicture(QPainter &painter, const QRectF &rect, const QString &url,
                                const VelminaColors &colors, qreal opacity)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage source =
        !url.isEmpty() && m_pictures ? m_pictures->picture(url, giftPictureDecodeWidth(rect.width())) : QImage();
    // What a frame draws is already at the size it shows: scaling the
    // decoded picture down again for every tile of every frame was most of
    // a frame.
    const QSize pixels = (rect.size() * ratio).toSize();
    const QString key = url + QLatin1Char('@') + QString::number(pixels.width()) + QLatin1Char('x')
                        + QString::number(pixels.height());
    // A new key gives an empty entry, whose null image makes the branches below fill it.
    Fitted &fitted = m_fitted[key];
    if (source.isNull()) {
        // The placeholder carries a theme colour, so it is drawn again when that colour changes,
        // and also when the entry last held a real picture.
        if (fitted.image.isNull() || fitted.sourceKey != 0 || fitted.colour != colors.textSec) {
            QColor icon = colors.textSec;
            icon.setAlphaF(icon.alphaF() * 0.5);
            QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(ratio);
            drawn.fill(Qt::transparent);
            QPainter on(&drawn);
            on.setRenderHint(QPainter::Antialiasing);
            // The icon takes 42% of the width and is centred: in a 100 px square it is 42 px wide
            // and starts at 29. These are logical pixels, since the image already has its ratio
            // set.
            const double edge = 0.42 * rect.width();
            VelminaIcons::paint(on, QRectF(QPointF(rect.width() - edge, rect.height() - edge) / 2, QSizeF(edge, edge)),
                                hugeIcon(0xF7A5), icon);
            // The painter has to let go of the image before it is moved into the cache.
            on.end();
            fitted = Fitted{0, colors.textSec, std::move(drawn)};
        }
    } else if (fitted.image.isNull() || fitted.sourceKey != source.cacheKey()) {
        // Keeping the aspect ratio can leave the image smaller than the tile's square on one side,
        // which is why it is centred when drawn.
        QImage scaled = source.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        fitted = Fitted{source.cacheKey(), QColor(), std::move(scaled)};
    }
    const QSizeF shown = fitted.image.deviceIndependentSize();
    painter.save();
    // Multiplied by the painter's own opacity, so a fade set by the caller still counts.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(rect.center() - QPointF(shown.width(), shown.height()) / 2, fitted.image);
    painter.restore();
}

void GiftTileGrid::resizeEvent(QResizeEvent *event)
{
    // Pictures of the old size would only pile up.
    m_fitted.clear();
    QWidget::resizeEvent(event);
}

// Turns on the eased press. Until it is called there is no tween and pressScale stays at 1. Each
// call replaces the tween with a new one at 0, which showPressed uses to start afresh on another
// tile. The clock is kept by pointer and must outlive the grid.
void GiftTileGrid::easePressOn(Clock &clock)
{
    m_pressClock = &clock;
    delete m_shrink;
    m_shrink = new ClockTween(clock, 0, QEasingCurve::OutCubic, this);
    connect(m_shrink, &ClockTween::valueChanged, this, [this] {
        // Only the tile that is shrinking needs a repaint at each step.
        if (m_shrunk >= 0)
            update(tileRect(m_shrunk));
    });
}

double GiftTileGrid::pressScale(int index) const
{
    if (index != m_shrunk || !m_shrink)
        return 1;
    // Runs from 1 at tween value 0 to kPressedScale at value 1.
    return 1 - (1 - GiftShopGrid::kPressedScale) * m_shrink->value();
}

// Takes the pressed tile, or -1 for none. m_pressed is the tile held down, while m_shrunk is the
// one the tween is drawn on; m_shrunk keeps its value after a release, so that tile can still ease
// back to full size.
void GiftTileGrid::showPressed(int index)
{
    m_pressed = index;
    if (m_shrink) {
        // Another tile pressed while the last one eases back: that one is
        // whole at once, and the new one starts from its full size.
        if (index >= 0 && index != m_shrunk) {
            if (m_shrunk >= 0)
                update(tileRect(m_shrunk));
            easePressOn(*m_pressClock);
            m_shrunk = index;
        }
        m_shrink->animateTo(index >= 0 ? 1 : 0, reducedMotionDuration(this, GiftShopGrid::kPressMotion));
    }
    update();
}

void GiftTileGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press in a gap gives -1 and so counts as no press.
    showPressed(geometryFor(width()).indexAt(event->position(), m_count));
}

void GiftTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Read first, because showPressed(-1) clears it.
    const int pressed = m_pressed;
    showPressed(-1);
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    // A tap needs the press and the release on the same tile; dragging off it cancels the tap.
    if (geometryFor(width()).indexAt(event->position(), m_count) == pressed)
        Q_EMIT tapped(pressed);
}

// Without this a tile could stay drawn as pressed after the pointer has gone.
void GiftTileGrid::leaveEvent(QEvent *) { showPressed(-1); }

GiftShopGrid::GiftShopGrid(QList<GiftItem> items, PictureSource *pictures, Clock &clock, QWidget *parent)
    : GiftTileGrid(pictures, parent), m_items(std::move(items))
{
    setObjectName(QStringLiteral("gift-shop-grid"));
    easePressOn(clock);
    // Comes after the items are in place, since paintTile uses the count to index them.
    setCount(int(m_items.size()));
}

QString GiftShopGrid::itemName(int index) const
{
    return m_items[index].title + QStringLiteral(", ") + formatGiftPrice(m_items[index].price);
}

GiftGridGeometry GiftShopGrid::geometryFor(double width) const
{
    // The text part grows with the text scale: at a scale of 1 a tile is 150 + 3.4 * 16 = 204.4
    // high.
    return GiftGridGeometry::of(width, kShopTileMax, kShopGap, 150 + 3.4 * textScalerOf(this).scale(16));
}

// Fills m_faces with one entry per item, in the order of m_items, and does so again only when the
// width, text scale or font changes. Colours are not part of it, as the pen is set at drawing
// time, so a new theme needs no new layout.
void GiftShopGrid::prepareFaces(double innerWidth)
{
    const double scale = textScaleOf(this);
    // All the tiles of a frame have the same inner width, so at most the first one painted does
    // the work.
    if (innerWidth == m_facesWidth && scale == m_facesScale && font() == m_facesFont)
        return;
    m_facesWidth = innerWidth;
    m_facesScale = scale;
    m_facesFont = font();
    // The texts of every tile, laid out once for this width: a frame only
    // draws them.
    m_titleFont = pixelFont(font(), 16 * scale, QFont::DemiBold);
    m_priceFont = pixelFont(font(), 15 * scale, QFont::Bold);
    // Struck through by hand: a static text draws a font's strike-out
    // line away from its text.
    m_oldFont = pixelFont(font(), 13 * scale, QFont::Normal);
    m_badgeFont = pixelFont(font(), 12 * scale, QFont::Bold);
    m_titleLine = QFontMetricsF(m_titleFont).height();
    m_priceLine = QFontMetricsF(m_priceFont).height();
    const QFontMetricsF badgeMetrics(m_badgeFont);
    m_faces.clear();
    for (const GiftItem &item : m_items) {
        ShopTileFace face;
        const auto staticText = [](const QString &text, const QFont &font) {
            QStaticText made(text);
            made.setTextFormat(Qt::PlainText);
            // Laid out with the font that paintTile later sets on the painter; the two have to
            // match for the prepared layout to be used.
            made.prepare(QTransform(), font);
            return made;
        };
        face.title = staticText(elided(m_titleFont, item.title, innerWidth), m_titleFont);
        face.now = staticText(formatGiftPrice(item.price), m_priceFont);
        // Without an old price the text stays empty, which paintTile takes as the sign to draw
        // none.
        if (item.oldPrice)
            face.before = staticText(formatGiftPrice(*item.oldPrice), m_oldFont);
        if (item.discount > 0) {
            const QString badge = giftDiscountBadge(item.discount);
            face.badge = staticText(badge, m_badgeFont);
            // Leaves 7 px at each side of the badge's text and 3 px above and below.
            face.badgeSize = QSizeF(badgeMetrics.horizontalAdvance(badge) + 14, badgeMetrics.height() + 6);
        }
        m_faces.append(face);
    }
}

void GiftShopGrid::paintTile(QPainter &painter, int index, const QRectF &rect)
{
    const GiftItem &item = m_items[index];
    const VelminaColors &colors = themeOf(this).colors;
    // The whole card, picture and texts with it, shrinks about its centre.
    const double scale = pressScale(index);
    painter.save();
    if (scale < 1) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the tile's centre to the origin, scales there and moves back, so the tile shrinks
        // in place.
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
    }
    paintTileCard(painter, rect, colors);
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    // Has to run before the face and the line heights are read below, as it is what sets them.
    prepareFaces(inner.width());
    const ShopTileFace &face = m_faces[index];
    // The picture gets what the two text lines and the gaps of 6 and 4 leave over, and nothing if
    // the tile is too small.
    const double pictureSide = std::max(0.0, std::min(inner.width(), inner.height() - m_titleLine - m_priceLine - 10));
    paintPicture(painter, QRectF(inner.center().x() - pictureSide / 2, inner.top(), pictureSide, pictureSide),
                 item.image, colors);
    double y = inner.top() + pictureSide + 6;
    painter.setFont(m_titleFont);
    painter.setPen(colors.textMain);
    const double titleWidth = face.title.size().width();
    painter.drawStaticText(QPointF(inner.center().x() - titleWidth / 2, y + (m_titleLine - face.title.size().height()) / 2),
                           face.title);
    y += m_titleLine + 4;
    const double nowWidth = face.now.size().width();
    const double beforeWidth = face.before.text().isEmpty() ? 0 : face.before.size().width() + 6;
    // The two prices are centred as one group. A price 60 wide and an old one 40 wide make 106
    // with the gap, so the group starts 53 left of the centre.
    const double x = inner.center().x() - (nowWidth + beforeWidth) / 2;
    painter.setFont(m_priceFont);
    painter.setPen(colors.accent);
    painter.drawStaticText(QPointF(x, y + (m_priceLine - face.now.size().height()) / 2), face.now);
    if (beforeWidth > 0) {
        painter.setFont(m_oldFont);
        painter.setPen(colors.textSec);
        const QPointF at(x + nowWidth + 6, y + (m_priceLine - face.before.size().height()) / 2);
        painter.drawStaticText(at, face.before);
        // The strike-out line, at half the height of the old price and in the same pen.
        const double middle = at.y() + face.before.size().height() / 2;
        painter.drawLine(QPointF(at.x(), middle), QPointF(at.x() + face.before.size().width(), middle));
    }
    if (item.discount > 0) {
        // Drawn after the picture, so the badge lies over its corner.
        const QRectF badgeRect(QPointF(rect.left() + 8, rect.top() + 8), face.badgeSize);
        const QColor fill = colors.danger();
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
        painter.setBrush(Qt::NoBrush);
        painter.setFont(m_badgeFont);
        // The dark theme's danger colour is light: dark text reads on it.
        painter.setPen(fill.lightness() > 160 ? QColor(0x20, 0x10, 0x10) : QColor(Qt::white));
        painter.drawStaticText(badgeRect.center() - QPointF(face.badge.size().width(), face.badge.size().height()) / 2,
                               face.badge);
    }
    painter.restore();
}

// Does not call easePressOn, so a pressed tile here keeps its full size but still reports taps.
GiftGrid::GiftGrid(QList<PresentedGift> gifts, bool given, PictureSource *pictures, QWidget *parent)
    : GiftTileGrid(pictures, parent), m_gifts(std::move(gifts)), m_given(given)
{
    setObjectName(QStringLiteral("gift-grid"));
    setCount(int(m_gifts.size()));
}

// A given gift shows its receiver, or nothing if there is none. A received one shows the giver if
// known; otherwise `mine` tells the user's own anonymous gift from another's.
QString GiftGrid::personLine(const PresentedGift &gift, bool given)
{
    if (given)
        return gift.to ? gift.to->name : QString();
    if (gift.from)
        return gift.from->name;
    return gift.mine ? l10n::tr(QStringLiteral("От вас, анонимно")) : l10n::tr(QStringLiteral("Анонимно"));
}

QString GiftGrid::itemName(int index) const
{
    const QString line = personLine(m_gifts[index], m_given);
    // An empty person line also drops the comma.
    return line.isEmpty() ? m_gifts[index].title : m_gifts[index].title + QStringLiteral(", ") + line;
}

GiftGridGeometry GiftGrid::geometryFor(double width) const
{
    // At a text scale of 1 a tile is 96 + 3.4 * 14 = 143.6 high.
    return GiftGridGeometry::of(width, kGridTileMax, kGridGap, 96 + 3.4 * textScalerOf(this).scale(14));
}

void GiftGrid::paintTile(QPainter &painter, int index, const QRectF &rect)
{
    const PresentedGift &gift = m_gifts[index];
    const VelminaColors &colors = themeOf(this).colors;
    paintTileCard(painter, rect, colors);
    const double scale = textScaleOf(this);
    const QFont title = pixelFont(font(), 14 * scale, QFont::DemiBold);
    const QFont line = pixelFont(font(), 12 * scale, QFont::Normal);
    const double titleHeight = QFontMetricsF(title).height();
    const double lineHeight = QFontMetricsF(line).height();
    const QRectF inner = rect.adjusted(8, 8, -8, -8);
    // The 6 is the gap of 4 under the picture and of 2 between the text lines.
    const double side = std::max(0.0, std::min(inner.width(), inner.height() - titleHeight - lineHeight - 6));
    const QRectF picture(inner.center().x() - side / 2, inner.top(), side, side);
    // A hidden gift is faded to 0.4 and marked with an icon in the top right corner.
    paintPicture(painter, picture, gift.image, colors, gift.hidden ? 0.4 : 1.0);
    if (gift.hidden)
        VelminaIcons::paint(painter, QRectF(rect.right() - 26, rect.top() + 8, 18, 18), iconly(0xE950), colors.textSec);
    double y = picture.bottom() + 4;
    painter.setFont(title);
    painter.setPen(colors.textMain);
    painter.drawText(QRectF(inner.left(), y, inner.width(), titleHeight), Qt::AlignCenter,
                     elided(title, gift.title, inner.width()));
    y += titleHeight + 2;
    painter.setFont(line);
    painter.setPen(colors.textSec);
    painter.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignCenter,
                     elided(line, personLine(gift, m_given), inner.width()));
}

} // namespace velmina

#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina {

QPushButton *makeGiftTextButton(const QString &text, std::optional<VelminaIcon> icon)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    // The accent is written into the style sheet as a fixed value, so it is set here and not just
    // once. The icon is captured by value because the callback outlives this call.
    whenThemed(button, [icon](QWidget *w) {
        auto *b = static_cast<QPushButton *>(w);
        const QColor accent = VelminaColors::of(b).accent;
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; font-weight: 600; }")
                             .arg(accent.name()));
        if (icon)
            b->setIcon(QIcon(VelminaIcons::pixmap(*icon, 18, accent, b->devicePixelRatioF())));
    });
    return button;
}

GiftPictureView::GiftPictureView(QString image, int side, PictureSource *pictures, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_side(side), m_pictures(pictures)
{
    // The height is fixed while the width may grow; paintEvent keeps the picture in the middle.
    setFixedHeight(side);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void GiftPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a width of 400 a picture of 160 starts at 120.
    paintGiftPicture(painter, QRectF((width() - m_side) / 2.0, 0, m_side, m_side), m_image, m_pictures,
                     themeOf(this).colors);
}

QWidget *makeGiftPersonLine(const std::optional<GiftPerson> &person, const QString &text, PictureSource *pictures)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("gift-person-line"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // This stretch and the one at the end hold the avatar and text together in the middle of the
    // row.
    line->addStretch(1);
    // Without a person the text stands alone: no avatar names nobody.
    if (person) {
        auto *avatar = new InitialsAvatar(person->name, 16);
        // An empty address is treated like a missing one.
        if (person->avatarUrl && !person->avatarUrl->isEmpty())
            avatar->setImageUrl(person->avatarUrl);
        avatar->setPictureSource(pictures);
        line->addWidget(avatar);
    }
    auto *label = bodyTextLabel(text, 15, 500, false);
    label->setObjectName(QStringLiteral("gift-person-text"));
    line->addWidget(label);
    line->addStretch(1);
    return row;
}

// Joins the titles in list order, so parts A and B read "A, B" after the prefix.
QString giftPartsText(const QList<GiftPart> &parts)
{
    QStringList titles;
    for (const GiftPart &part : parts)
        titles.append(part.title);
    return l10n::trFormat(QStringLiteral("В наборе: {0}"), {titles.join(QStringLiteral(", "))});
}

QLabel *makeGiftPartsLine(const QList<GiftPart> &parts)
{
    auto *label = bodyTextLabel(giftPartsText(parts), 13, 400, true, true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("gift-parts"));
    return label;
}

} // namespace velmina
