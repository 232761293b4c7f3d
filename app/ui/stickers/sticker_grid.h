#pragma once

// The painted parts of the sticker picker: the grid of stickers and the
// strip of tabs above it. Both draw every visible cell from a picture
// source at each paint and hold no widget per sticker, so a pack of a
// hundred stickers scrolls as one view.

#include "ui/stickers/sticker_library.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

class PictureSource;

class StickerGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    struct Hooks {
        std::function<void(const StickerEntry &)> onTap;
        std::function<void(const StickerEntry &)> onHold;
        // The cell's picture: its absolute address, empty when none.
        std::function<QString(const StickerEntry &)> imageUrl;
        // Draws a video sticker's cell instead of the picture; false (or
        // null): nothing to show yet, its emoji stands in.
        std::function<bool(QPainter &, const QRectF &, const StickerEntry &)> paintVideo;
    };
    StickerGridView(PictureSource *pictures, Clock &clock, Hooks hooks, double maxCell, double spacing,
                    QWidget *parent = nullptr);

    void setEntries(QList<StickerEntry> entries);
    const QList<StickerEntry> &entries() const { return m_entries; }
    int columns() const;
    double cellSide() const;
    // The cell's rectangle in this view; empty outside the grid.
    QRect cellRect(int index) const;
    int indexAt(QPoint point) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    int columnsFor(int width) const;
    double cellFor(int width) const;

    QPointer<PictureSource> m_pictures;
    Clock &m_clock;
    Hooks m_hooks;
    double m_maxCell;
    double m_spacing;
    QList<StickerEntry> m_entries;
    int m_pressed = -1;
    bool m_held = false;
    Timer m_hold;
};

// The strip: "Недавние", "Избранное", a divider and a tab per pack.
class StickerStripView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    static constexpr int kTab = 46;

    enum class Tab { recent, favorites, pack };
    struct Selection {
        Tab tab = Tab::pack;
        QString packId{};
    };
    StickerStripView(PictureSource *pictures, std::function<QString(const StickerPackDefinition &)> firstImage,
                     QWidget *parent = nullptr);

    void setPacks(QList<StickerPackDefinition> packs);
    void setSelection(Selection selection);
    const Selection &selection() const { return m_selection; }
    // The tab's rectangle in this view: 0 recent, 1 favourites, 2… the packs.
    QRect tabRect(int index) const;
    int tabCount() const { return 2 + int(m_packs.size()); }
    QSize sizeHint() const override { return {width(), kHeight}; }

Q_SIGNALS:
    void chosen(StickerStripView::Selection selection);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    int tabAt(QPoint point) const;
    int contentWidth() const;
    QString labelOf(int index) const;

    QPointer<PictureSource> m_pictures;
    std::function<QString(const StickerPackDefinition &)> m_firstImage;
    QList<StickerPackDefinition> m_packs;
    Selection m_selection;
    int m_offset = 0;
};

} // namespace velmina
