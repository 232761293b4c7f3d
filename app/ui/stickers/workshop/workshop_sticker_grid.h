#pragma once

// The stickers of a workshop pack as one painted grid: three columns, the
// cells square, each picture fitted whole; a rounded square in the subtle
// colour stands in while a picture loads. A screen reader reads the cells
// by their labels and presses them where a tap opens something.

#include "models/workshop_pack.h"
#include "ui/widgets/painted_items_accessibility.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

class PictureSource;

class WorkshopStickerGrid : public QWidget, public PaintedItems {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 12;
    static constexpr double kImageSize = 110;

    // `onTap` null: taps do nothing.
    WorkshopStickerGrid(PictureSource *pictures, QString apiOrigin, std::function<void(const WorkshopSticker &)> onTap,
                        QWidget *parent = nullptr);
    void setStickers(QList<WorkshopSticker> stickers);
    QRect cellRect(int index) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    int itemCount() const override { return int(m_stickers.size()); }
    QString itemName(int index) const override;
    QRect itemRect(int index) const override { return cellRect(index); }
    QString itemKey(int index) const override;
    bool itemsPressable() const override { return bool(m_onTap); }
    void pressItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double cellSide(int width) const;

    QPointer<PictureSource> m_pictures;
    QString m_apiOrigin;
    std::function<void(const WorkshopSticker &)> m_onTap;
    QList<WorkshopSticker> m_stickers;
};

} // namespace velmina
