#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

class VelminaGlassSurface;

// Paints the slanted stripes of the preview, shifted by an offset (the
// pattern repeats every 128 pixels, either way).
void paintMovingStripes(QPainter &painter, QSizeF box, double offset);

// The stripes under the preview's glass: a backdrop source that moves with
// the drag, clipped to the preview's rounded corners.
class MovingBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit MovingBackdrop(QWidget *parent = nullptr);

    double offset() const { return m_offset; }
    void setOffset(double offset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_offset = 0;
};

// A small live sample of the glass for the appearance settings: a glass
// tile over bright stripes; dragging sideways moves the stripes under it.
class LiquidGlassPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int stageHeight = 108;
    static constexpr double stageRadius = 18;

    explicit LiquidGlassPreview(QWidget *parent = nullptr);

    double offset() const;
    QWidget *stage() const { return m_stage; }
    VelminaGlassSurface *tile() const { return m_tile; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutStage();

    QWidget *m_stage;
    MovingBackdrop *m_backdrop;
    VelminaGlassSurface *m_tile;
    std::optional<double> m_dragX;
};

} // namespace velmina
