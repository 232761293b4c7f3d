#include "ui/gifts/gift_grids.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/gifts/gift_views.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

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
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

void paintTileCard(QPainter &painter, const QRectF &rect, const VelminaColors &colors, bool pressed)
{
    QRectF card = rect;
    if (pressed) {
        // Pressed, the card draws at 96 % of its size.
        const double dx = rect.width() * 0.02, dy = rect.height() * 0.02;
        card = rect.adjusted(dx, dy, -dx, -dy);
    }
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    painter.fillPath(path, colors.raised());
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(path);
}

} // namespace

GiftGridGeometry GiftGridGeometry::of(double width, double maxTile, double gap, double tileHeight)
{
    GiftGridGeometry geometry;
    geometry.gap = gap;
    geometry.tileHeight = tileHeight;
    geometry.columns = std::max(1, int(std::ceil((width + gap) / (maxTile + gap) - 1e-9)));
    geometry.tileWidth = std::max(0.0, (width - gap * (geometry.columns - 1)) / geometry.columns);
    return geometry;
}

QRectF GiftGridGeometry::tile(int index) const
{
    const int row = index / columns, column = index % columns;
    return QRectF(column * (tileWidth + gap), row * (tileHeight + gap), tileWidth, tileHeight);
}

double GiftGridGeometry::heightFor(int count) const
{
    if (count <= 0)
        return 0;
    const int rows = (count + columns - 1) / columns;
    return rows * tileHeight + (rows - 1) * gap;
}

int GiftGridGeometry::indexAt(const QPointF &point, int count) const
{
    for (int i = 0; i < count; ++i)
        if (tile(i).contains(point))
            return i;
    return -1;
}

QString giftDiscountBadge(int discount) { return QStringLiteral("\u2212%1%").arg(discount); }

GiftTabs::GiftTabs(QStringList labels, int selected, QWidget *parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(selected), m_pill(selected)
{
    setObjectName(QStringLiteral("gift-tabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize GiftTabs::sizeHint() const { return QSize(320, int(kTabsHeight * std::max(1.0, textScaleOf(this)))); }

QRect GiftTabs::labelRect(int index) const
{
    const double share = (width() - 2 * kTabsInset) / std::max<qsizetype>(1, m_labels.size());
    return QRectF(kTabsInset + index * share, kTabsInset, share, height() - 2 * kTabsInset).toAlignedRect();
}

void GiftTabs::setSelected(int index)
{
    if (index == m_selected || index < 0 || index >= m_labels.size())
        return;
    m_selected = index;
    if (m_slide)
        m_slide->stop();
    const Duration duration = reducedMotionDuration(this, std::chrono::milliseconds(220));
    if (duration <= Duration::zero()) {
        m_pill = index;
        update();
        return;
    }
    auto *slide = new QVariantAnimation(this);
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
    if (m_labels.isEmpty())
        return;
    const double share = (width() - 2 * kTabsInset) / m_labels.size();
    const QRectF pill(kTabsInset + m_pill * share, kTabsInset, share, height() - 2 * kTabsInset);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(pillPath, colors.raised());
    const double size = textScalerOf(this).scale(14);
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool chosen = i == m_selected;
        const QFont font = pixelFont(this->font(), size, chosen ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(chosen ? colors.textMain : colors.textSec);
        const QRectF box = QRectF(labelRect(i)).adjusted(8, 0, -8, 0);
        painter.drawText(box, Qt::AlignCenter, elided(font, m_labels[i], box.width()));
    }
}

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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void GiftTileGrid::setCount(int count)
{
    m_count = count;
    updateGeometry();
    update();
}

QRect GiftTileGrid::tileRect(int index) const { return geometryFor(width()).tile(index).toAlignedRect(); }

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
        if (rect.intersects(shown))
            paintTile(painter, i, rect);
    }
}

void GiftTileGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = geometryFor(width()).indexAt(event->position(), m_count);
    update();
}

void GiftTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    update();
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    if (geometryFor(width()).indexAt(event->position(), m_count) == pressed)
        Q_EMIT tapped(pressed);
}

void GiftTileGrid::leaveEvent(QEvent *)
{
    m_pressed = -1;
    update();
}

GiftShopGrid::GiftShopGrid(QList<GiftItem> items, PictureSource *pictures, QWidget *parent)
    : GiftTileGrid(pictures, parent), m_items(std::move(items))
{
    setObjectName(QStringLiteral("gift-shop-grid"));
    setCount(int(m_items.size()));
}

QString GiftShopGrid::itemName(int index) const
{
    return m_items[index].title + QStringLiteral(", ") + formatGiftPrice(m_items[index].price);
}

GiftGridGeometry GiftShopGrid::geometryFor(double width) const
{
    return GiftGridGeometry::of(width, kShopTileMax, kShopGap, 150 + 3.4 * textScalerOf(this).scale(16));
}

void GiftShopGrid::paintTile(QPainter &painter, int index, const QRectF &rect)
{
    const GiftItem &item = m_items[index];
    const VelminaColors &colors = themeOf(this).colors;
    paintTileCard(painter, rect, colors, pressed() == index);
    const double scale = textScaleOf(this);
    const QFont title = pixelFont(font(), 16 * scale, QFont::DemiBold);
    const QFont price = pixelFont(font(), 15 * scale, QFont::Bold);
    const QFont old = pixelFont(font(), 13 * scale, QFont::Normal);
    const double lineTitle = QFontMetricsF(title).height();
    const double linePrice = QFontMetricsF(price).height();
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    const double pictureSide = std::max(0.0, std::min(inner.width(), inner.height() - lineTitle - linePrice - 10));
    paintGiftPicture(painter, QRectF(inner.center().x() - pictureSide / 2, inner.top(), pictureSide, pictureSide),
                     item.image, pictures(), colors);
    double y = inner.top() + pictureSide + 6;
    painter.setFont(title);
    painter.setPen(colors.textMain);
    painter.drawText(QRectF(inner.left(), y, inner.width(), lineTitle), Qt::AlignHCenter | Qt::AlignVCenter,
                     elided(title, item.title, inner.width()));
    y += lineTitle + 4;
    const QString now = formatGiftPrice(item.price);
    const QString before = item.oldPrice ? formatGiftPrice(*item.oldPrice) : QString();
    const double nowWidth = QFontMetricsF(price).horizontalAdvance(now);
    const double beforeWidth = before.isEmpty() ? 0 : QFontMetricsF(old).horizontalAdvance(before) + 6;
    double x = inner.center().x() - (nowWidth + beforeWidth) / 2;
    painter.setFont(price);
    painter.setPen(colors.accent);
    painter.drawText(QRectF(x, y, nowWidth + 1, linePrice), Qt::AlignLeft | Qt::AlignVCenter, now);
    if (!before.isEmpty()) {
        QFont struck = old;
        struck.setStrikeOut(true);
        painter.setFont(struck);
        painter.setPen(colors.textSec);
        painter.drawText(QRectF(x + nowWidth + 6, y, beforeWidth, linePrice), Qt::AlignLeft | Qt::AlignVCenter, before);
    }
    if (item.discount > 0) {
        const QFont badgeFont = pixelFont(font(), 12 * scale, QFont::Bold);
        const QString badge = giftDiscountBadge(item.discount);
        const QRectF badgeRect(rect.left() + 8, rect.top() + 8,
                               QFontMetricsF(badgeFont).horizontalAdvance(badge) + 14,
                               QFontMetricsF(badgeFont).height() + 6);
        QPainterPath pill;
        pill.addRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
        painter.fillPath(pill, colors.danger());
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badgeRect, Qt::AlignCenter, badge);
    }
}

GiftGrid::GiftGrid(QList<PresentedGift> gifts, bool given, PictureSource *pictures, QWidget *parent)
    : GiftTileGrid(pictures, parent), m_gifts(std::move(gifts)), m_given(given)
{
    setObjectName(QStringLiteral("gift-grid"));
    setCount(int(m_gifts.size()));
}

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
    return line.isEmpty() ? m_gifts[index].title : m_gifts[index].title + QStringLiteral(", ") + line;
}

GiftGridGeometry GiftGrid::geometryFor(double width) const
{
    return GiftGridGeometry::of(width, kGridTileMax, kGridGap, 96 + 3.4 * textScalerOf(this).scale(14));
}

void GiftGrid::paintTile(QPainter &painter, int index, const QRectF &rect)
{
    const PresentedGift &gift = m_gifts[index];
    const VelminaColors &colors = themeOf(this).colors;
    paintTileCard(painter, rect, colors, false);
    const double scale = textScaleOf(this);
    const QFont title = pixelFont(font(), 14 * scale, QFont::DemiBold);
    const QFont line = pixelFont(font(), 12 * scale, QFont::Normal);
    const double titleHeight = QFontMetricsF(title).height();
    const double lineHeight = QFontMetricsF(line).height();
    const QRectF inner = rect.adjusted(8, 8, -8, -8);
    const double side = std::max(0.0, std::min(inner.width(), inner.height() - titleHeight - lineHeight - 6));
    const QRectF picture(inner.center().x() - side / 2, inner.top(), side, side);
    paintGiftPicture(painter, picture, gift.image, pictures(), colors, gift.hidden ? 0.4 : 1.0);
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
    setFixedHeight(side);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void GiftPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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
    line->addStretch(1);
    auto *avatar = new InitialsAvatar(person ? person->name : QString(), 16);
    if (person && person->avatarUrl && !person->avatarUrl->isEmpty())
        avatar->setImageUrl(person->avatarUrl);
    if (!person)
        avatar->setIcon(hugeIcon(0xF7A5));
    avatar->setPictureSource(pictures);
    line->addWidget(avatar);
    auto *label = bodyTextLabel(text, 15, 500, false);
    label->setObjectName(QStringLiteral("gift-person-text"));
    line->addWidget(label);
    line->addStretch(1);
    return row;
}

} // namespace velmina
