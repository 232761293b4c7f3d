#pragma once

// The page on which a note's drawing is made or edited: freehand strokes on
// a white 3 : 4 sheet, moved or erased whole, with undo and redo. It closes
// with a 900 × 1200 PNG of the sheet and the strokes in their stored form,
// or with nothing.
//
// Points are kept as fractions of the sheet (0..1 each way); the sheet is
// painted as 360 × 480 units scaled to wherever it is shown.

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QSlider;
class QToolButton;

namespace velmina {

class NotebookPill;

// One stroke, never changed once made: its path is built with it and
// shared by every snapshot and repaint (and the worker that encodes).
class NotebookStroke {
public:
    NotebookStroke(QRgb color, double width, std::vector<QPointF> points);
    QRgb color() const { return m_color; }
    double width() const { return m_width; }
    const std::vector<QPointF> &points() const { return m_points; }
    // The polyline through the points in 360 × 480 units.
    const QPainterPath &path() const { return m_path; }

private:
    QRgb m_color;
    double m_width;
    std::vector<QPointF> m_points;
    QPainterPath m_path;
};

using NotebookStrokes = std::vector<std::shared_ptr<const NotebookStroke>>;

// White paper of any size with the strokes on it; `selected` gets a light
// blue halo under it.
void paintNotebookPaper(QPainter &painter, QSizeF size, const NotebookStrokes &strokes,
                        const NotebookStroke *drawing = nullptr, std::optional<int> selected = std::nullopt);

// The sheet as the screen shows it: the stored strokes are kept as a
// picture at the size shown, which takes a new stroke without being made
// again; only the stroke under the pen is drawn on every frame. Undo, the
// eraser, a move, a new size or a pick make it again.
class NotebookPaperPainter {
public:
    void paint(QPainter &painter, QSizeF size, qreal ratio, const NotebookStrokes &strokes,
               const NotebookStroke *drawing, std::optional<int> selected);

private:
    QImage m_picture;
    NotebookStrokes m_strokes;
    std::optional<int> m_selected;
};

// The strokes in their stored form, each coordinate to 4 decimal places.
Json notebookStrokesJson(const NotebookStrokes &strokes);
// The stored form read back (already validated by the store).
NotebookStrokes notebookStrokesFrom(const Json &strokes);

enum class NotebookTool { pen, move, erase };

// What the sheet does with presses and drags, without a widget. Positions
// come in the sheet's on-screen pixels with the sheet's size.
class NotebookDrawingState {
public:
    static constexpr int kMostStrokes = 400;
    static constexpr int kMostPoints = 12'000;
    static constexpr int kHistory = 28;
    static constexpr double kStep = 0.002;
    static constexpr QRgb kPalette[4] = {0xFF27323B, 0xFF356799, 0xFFB54C6C, 0xFF38745B};

    explicit NotebookDrawingState(NotebookStrokes initial = {});

    // False when the pen was refused: the drawing is at its limits.
    bool press(QPointF at, QSizeF paper);
    void drag(QPointF at, QSizeF paper);
    void release();
    void undo();
    void redo();
    // The topmost stroke within reach of the point, if any.
    std::optional<int> hitTest(QPointF at, QSizeF paper) const;

    void setTool(NotebookTool tool);
    void setColor(QRgb color); // also takes up the pen
    void setPenWidth(double width) { m_penWidth = width; }

    const NotebookStrokes &strokes() const { return m_strokes; }
    int pointCount() const { return m_pointCount; }
    bool canUndo() const { return !m_undo.empty() && !isDrawing(); }
    bool canRedo() const { return !m_redo.empty() && !isDrawing(); }
    bool isDrawing() const { return m_current.has_value(); }
    // The pen stroke under way as a stroke of the current colour and width.
    std::optional<NotebookStroke> drawingStroke() const;
    std::optional<int> selectedIndex() const { return m_selected; }
    NotebookTool tool() const { return m_tool; }
    QRgb color() const { return m_color.value_or(kPalette[0]); }
    double penWidth() const { return m_penWidth; }

private:
    void pushUndo();
    void recount();
    void eraseAt(QPointF at, QSizeF paper);

    NotebookStrokes m_strokes;
    int m_pointCount = 0;
    std::vector<NotebookStrokes> m_undo;
    std::vector<NotebookStrokes> m_redo;
    std::optional<std::vector<QPointF>> m_current;
    std::optional<int> m_selected;
    std::optional<QPointF> m_moveStart;
    std::shared_ptr<const NotebookStroke> m_moving;
    std::optional<QRgb> m_color;
    NotebookTool m_tool = NotebookTool::pen;
    double m_penWidth = 4.0;
};

// The PNG of the sheet at 900 × 1200, made on a worker; empty when the
// encoder gave nothing.
QCoro::Task<QByteArray> encodeNotebookDrawing(NotebookStrokes strokes);

// What the page closes with.
struct NotebookDrawingResult {
    QByteArray preview;
    Json strokes;
};
// The page's pop value as the editor reads it back.
std::optional<NotebookDrawingResult> notebookDrawingResult(const std::optional<QVariant> &popped);

struct NotebookDrawingParams {
    QString noteTitle;
    // None: a new drawing.
    std::optional<Json> initialStrokes;
    // The colour chooser: the current colour as ARGB in, the chosen one out.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget *context, qint64 current)> pickColor;
};

class NotebookPaper;

class NotebookDrawing : public NavigatorPage {
    Q_OBJECT
public:
    explicit NotebookDrawing(NotebookDrawingParams params, QWidget *parent = nullptr);
    ~NotebookDrawing() override;

    NotebookDrawingState &state() { return m_state; }
    NotebookPaper *paper() const { return m_paper; }
    bool isBusy() const { return m_busy; }
    QCoro::Task<> save();

    // The controls reflect the state.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> chooseColor();
    void snack(const QString &text);

    NotebookDrawingParams m_params;
    NotebookDrawingState m_state;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    NotebookPill *m_save = nullptr;
    QLabel *m_note = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_redo = nullptr;
    NotebookPaper *m_paper = nullptr;
    QList<QToolButton *> m_tools;
    QList<QToolButton *> m_swatches;
    QToolButton *m_custom = nullptr;
    QWidget *m_widthRow = nullptr;
    QSlider *m_width = nullptr;
    QLabel *m_widthValue = nullptr;
    QLabel *m_hint = nullptr;

    friend class NotebookPaper;
};

// The sheet on screen: the largest 3 : 4 rect of the widget, centred; the
// whole widget takes the presses.
class NotebookPaper : public QWidget {
    Q_OBJECT
public:
    explicit NotebookPaper(NotebookDrawing &page);
    QRectF paperRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    NotebookDrawing &m_page;
    NotebookPaperPainter m_painter;
};

} // namespace velmina
