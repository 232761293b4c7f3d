#pragma once

// A chat's shared media as kinds and a grid, and the small pieces the media
// screen is drawn with: the kind chips, a tile for what is not a photo, the
// long-press sheet and the delete question. The rules are free functions so
// the screen, its tests and the benchmark use the same ones.

#include "utils/json.h"
#include "theme/velmina_icons.h"

#include <QtCore/QRectF>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace velmina {

// The five kinds, in the chips' order.
inline const std::array<QString, 5> &mediaKinds()
{
    static const std::array<QString, 5> kinds{QStringLiteral("video"), QStringLiteral("photo"),
                                              QStringLiteral("voice"), QStringLiteral("video_note"),
                                              QStringLiteral("file")};
    return kinds;
}

// The kind of one item of the media list.
QString mediaKindOf(const Json &item);
// Items by kind, each list in item order (positions into `items`).
std::map<QString, std::vector<int>> groupMediaByKind(const std::vector<Json> &items);
// The message an item belongs to: its "message" map's id, else its own.
QString mediaItemMessageId(const Json &item);
// "Фото ({0})" and the like; the kind's name for a single item.
QString mediaKindChipLabel(const QString &kind, qsizetype count);
QString mediaKindSingleName(const QString &kind);
VelminaIcon mediaKindIcon(const QString &kind);
// A name to show: "fileName", else "name", else `fallback`.
QString mediaItemName(const Json &item, const QString &fallback);

// Columns of the grid: width ÷ (140 × text scale), 1..7.
int mediaGridColumns(double width, double textScale);
// The cells of `count` items at `width`: 8 px around, 4 px apart; square,
// or 1.8 times as wide as high for files and voice.
std::vector<QRectF> layoutMediaGrid(qsizetype count, double width, double textScale, const QString &kind);
// The strip of chips: 1.4 × the scaled 14 px text + 32, 60..140.
double mediaTabsHeight(double scaled14);

// One kind chip: a stadium, filled with the accent while selected.
class MediaGalleryCategoryChip : public QAbstractButton {
    Q_OBJECT
public:
    MediaGalleryCategoryChip(const QString &label, bool selected, std::function<void()> onTap,
                             QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

// The tile of an item that is not a photo, painted into `box`.
void paintMediaMetadataTile(QPainter &painter, const QRectF &box, const VelminaIcon &icon, const QString &label,
                            bool overlay, const QWidget *context);

// The long-press sheet: "Показать в чате" and the delete entry. Closes its
// layer with "show_in_chat" or `deleteValue`.
QWidget *makeMediaGalleryActionSheet(const QString &deleteLabel, const QString &deleteValue);
// "Удалить медиа?" with the message; closes its layer with true or false.
QWidget *makeMediaGalleryDeleteDialog(const QString &message);

} // namespace velmina
