#pragma once

// The player's small drawn glyphs and the flat round button that carries
// one: drawn at any size in any colour, with a disabled state dimmed to
// 28 %.

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <functional>

namespace velmina {

enum class PlaybackGlyph { play, pause, previous, next, back15, forward15, heart, heartFilled, stop, collapse, close, mic,
                           music, chat };

// Draws the glyph into the square.
void paintPlaybackGlyph(QPainter &painter, const QRectF &square, PlaybackGlyph glyph, const QColor &colour);

class PlaybackGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    PlaybackGlyphButton(PlaybackGlyph glyph, int side, int glyphSize, QWidget *parent = nullptr);

    void setGlyph(PlaybackGlyph glyph);
    PlaybackGlyph glyph() const { return m_glyph; }
    // The glyph's colour; the theme's secondary text when none is given.
    void setColourPicker(std::function<QColor(const QWidget *)> pick);
    // A filled disc behind the glyph.
    void setDiscPicker(std::function<QColor(const QWidget *)> pick);
    // The opacity of the enabled button (the 15-second steps of music).
    void setRestOpacity(double opacity);
    void setScale(double scale);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The ring of the focus is for the keyboard's focus only.
    void focusInEvent(QFocusEvent *event) override;

private:
    PlaybackGlyph m_glyph;
    int m_side;
    int m_glyphSize;
    double m_restOpacity = 1.0;
    double m_scale = 1.0;
    bool m_keyboardFocus = false;
    std::function<QColor(const QWidget *)> m_colour;
    std::function<QColor(const QWidget *)> m_disc;
};

} // namespace velmina
