#pragma once

// The gifts page's painted parts: the tab switch with its sliding pill, the
// shop's tiles (a discount badge in the corner) and the grid of given or
// received gifts (a hidden gift faint, with the hidden mark). Each grid is
// one widget that paints only the tiles in view, so a long shop scrolls
// without a widget per tile.

#include "models/gifts.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/painted_items_accessibility.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QStaticText>
#include <QtWidgets/QWidget>
#include <functional>

class QVariantAnimation;

namespace velmina {

class ClockTween;
class PictureSource;

// How tiles at most `maxTile` wide and `gap` apart fill a row `width` wide:
// as many columns as fit (at least one), sharing the width equally.
struct GiftGridGeometry {
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    double gap = 0;

    static GiftGridGeometry of(double width, double maxTile, double gap, double tileHeight);
    QRectF tile(int index) const;
    double heightFor(int count) const;
    // The tile under the point, or -1.
    int indexAt(const QPointF &point, int count) const;
};

// "−15%": the minus sign, the discount and the percent sign.
QString giftDiscountBadge(int discount);

// The tab switch: labels sharing the width, a raised pill behind the chosen
// one that slides to it in 220 ms (at once under reduced motion). Each
// label is a tab to assistive technology, the chosen one selected.
class GiftTabs final : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    GiftTabs(QStringList labels, int selected, QWidget *parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int index);
    // Where a label sits, for a press at it.
    QRect labelRect(int index) const;
    QSize sizeHint() const override;

    QAccessible::Role itemsRole() const override { return QAccessible::PageTabList; }
    QAccessible::Role itemRole() const override { return QAccessible::PageTab; }
    int itemCount() const override { return int(m_labels.size()); }
    QString itemName(int index) const override { return m_labels.value(index); }
    QRect itemRect(int index) const override { return labelRect(index); }
    bool itemSelected(int index) const override { return index == m_selected; }
    void pressItem(int index) override { Q_EMIT chosen(index); }

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_labels;
    int m_selected = 0;
    double m_pill = 0; // the pill's position, in labels
    QPointer<QVariantAnimation> m_slide;
};

// The grids share their press handling, their picture source and what a
// screen reader hears: each tile a button.
class GiftTileGrid : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    explicit GiftTileGrid(PictureSource *pictures, QWidget *parent = nullptr);

    int count() const { return m_count; }
    QRect tileRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    QAccessible::Role itemRole() const override { return QAccessible::Button; }
    int itemCount() const override { return m_count; }
    QRect itemRect(int index) const override { return tileRect(index); }
    void pressItem(int index) override { Q_EMIT tapped(index); }
    // The size a tile draws at now: 1, or less while it is pressed or
    // easing back.
    double pressScale(int index) const;

Q_SIGNALS:
    void tapped(int index);

protected:
    void setCount(int count);
    virtual GiftGridGeometry geometryFor(double width) const = 0;
    virtual void paintTile(QPainter &painter, int index, const QRectF &rect) = 0;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // The gift's picture fitted in `rect`, or the gift icon while there is
    // none, kept at the size it is shown.
    void paintPicture(QPainter &painter, const QRectF &rect, const QString &url, const VelminaColors &colors,
                      qreal opacity = 1.0);
    int pressed() const { return m_pressed; }
    // From then on a pressed tile eases to 96 % of its size and back over
    // 130 ms (at once under reduced motion).
    void easePressOn(Clock &clock);

private:
    void showPressed(int index);

    struct Fitted {
        qint64 sourceKey = 0; // 0: the icon
        QColor colour;
        QImage image;
    };
    QPointer<PictureSource> m_pictures;
    QHash<QString, Fitted> m_fitted;
    int m_count = 0;
    int m_pressed = -1;
    Clock *m_pressClock = nullptr;
    ClockTween *m_shrink = nullptr; // 1: shrunk all the way
    int m_shrunk = -1;              // the tile pressed, or easing back from it
};

// One section of the shop: tiles at most 190 wide, 12 apart, shrinking
// while pressed.
class GiftShopGrid final : public GiftTileGrid {
    Q_OBJECT
public:
    static constexpr Duration kPressMotion = std::chrono::milliseconds(130);
    static constexpr double kPressedScale = 0.96;

    GiftShopGrid(QList<GiftItem> items, PictureSource *pictures, Clock &clock, QWidget *parent = nullptr);
    const QList<GiftItem> &items() const { return m_items; }
    // "Роза, 150 ₽".
    QString itemName(int index) const override;

protected:
    GiftGridGeometry geometryFor(double width) const override;
    void paintTile(QPainter &painter, int index, const QRectF &rect) override;

private:
    struct ShopTileFace {
        QStaticText title;
        QStaticText now;
        QStaticText before;
        QStaticText badge;
        QSizeF badgeSize;
    };
    void prepareFaces(double innerWidth);

    QList<GiftItem> m_items;
    QList<ShopTileFace> m_faces;
    double m_facesWidth = -1;
    double m_facesScale = 0;
    QFont m_facesFont;
    QFont m_titleFont, m_priceFont, m_oldFont, m_badgeFont;
    double m_titleLine = 0;
    double m_priceLine = 0;
};

// Given or received gifts: tiles at most 140 wide, 10 apart; below the
// title the recipient (given) or the sender.
class GiftGrid final : public GiftTileGrid {
    Q_OBJECT
public:
    GiftGrid(QList<PresentedGift> gifts, bool given, PictureSource *pictures, QWidget *parent = nullptr);
    const QList<PresentedGift> &gifts() const { return m_gifts; }
    QString itemName(int index) const override;
    // The line under a tile's title.
    static QString personLine(const PresentedGift &gift, bool given);

protected:
    GiftGridGeometry geometryFor(double width) const override;
    void paintTile(QPainter &painter, int index, const QRectF &rect) override;

private:
    QList<PresentedGift> m_gifts;
    bool m_given;
};

} // namespace velmina

#include "theme/velmina_icons.h"

#include <optional>

class QLabel;
class QPushButton;

namespace velmina {

// A flat button in the accent colour, its icon before the text.
QPushButton *makeGiftTextButton(const QString &text, std::optional<VelminaIcon> icon = std::nullopt);

// A gift's picture fitted in a square `side` wide, centred in its row.
class GiftPictureView final : public QWidget {
    Q_OBJECT
public:
    GiftPictureView(QString image, int side, PictureSource *pictures, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_image;
    int m_side;
    QPointer<PictureSource> m_pictures;
};

// The person's avatar (none without a person) and one line of text.
QWidget *makeGiftPersonLine(const std::optional<GiftPerson> &person, const QString &text, PictureSource *pictures);

// What a set holds: "В наборе: A, B", centred, in the secondary colour.
QString giftPartsText(const QList<GiftPart> &parts);
QLabel *makeGiftPartsLine(const QList<GiftPart> &parts);

} // namespace velmina
