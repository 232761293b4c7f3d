/*
 * Lets the user draw, move and erase strokes on a 3:4 sheet, and returns the drawing as a PNG with
 * its strokes in JSON. Mouse events on NotebookPaper become press, drag and release calls on
 * NotebookDrawingState; after each, NotebookDrawing::refresh brings the controls in line with the
 * state and repaints the sheet. Points are kept as fractions of the paper, so one drawing fits any
 * widget size and the exported picture. Strokes are shared by pointer between the current list,
 * the undo and redo history and the painter's cache, so an edit puts a new stroke in place of the
 * old one instead of altering it. Saving encodes on a worker while m_busy blocks editing, then
 * pops the page with the result.
 */
#include "ui/notebook/notebook_drawing.h"

#include "l10n/tr_at.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/widget_style.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace velmina {
namespace {

// Paths and stroke widths are in units of a 360 by 480 sheet, whatever its size in pixels. The
// painters scale from these units, so a width of 4 becomes 10 pixels on the 900 by 1200 picture
// (900 / 360 = 2.5).
constexpr double kUnitsWide = 360;
constexpr double kUnitsHigh = 480;
constexpr QRgb kHalo = 0xFF9FD4FF;
constexpr QSize kPicture{900, 1200};

// Turns a pixel position on the paper into fractions: (90, 240) on a 360 by 480 paper gives (0.25,
// 0.5). Clamping keeps a pointer dragged off the sheet at its edge. The paper must not be empty,
// since its sides are divisors; the mouse handlers return early in that case.
QPointF paperPoint(QPointF at, QSizeF paper)
{
    return {std::clamp(at.x() / paper.width(), 0.0, 1.0), std::clamp(at.y() / paper.height(), 0.0, 1.0)};
}

double paperDistance(QPointF d) { return std::hypot(d.x(), d.y()); }

double fourDecimals(double v) { return std::round(v * 10000) / 10000; }

// Expects a painter already scaled to sheet units. Colour and width are parameters instead of
// being read from the stroke, so the same routine can draw the wider halo.
void paintOneStroke(QPainter &painter, const NotebookStroke &stroke, QRgb color, double width)
{
    // A path holding just a moveTo has no line to draw, so a single tap is drawn as a filled dot
    // as wide as the pen.
    if (stroke.points().size() == 1) {
        const QPointF at(stroke.points().front().x() * kUnitsWide, stroke.points().front().y() * kUnitsHigh);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(color));
        painter.drawEllipse(at, width / 2, width / 2);
        return;
    }
    QPen pen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke.path());
}

// A colour circle of the tool row, ringed when it is the pen's colour.
class DrawingSwatch final : public QToolButton {
public:
    DrawingSwatch(QRgb color, const QString &tip) : m_color(color)
    {
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    QRgb color() const { return m_color; }
    void setRinged(bool ringed)
    {
        // refresh calls this on every mouse move during a gesture, so a repaint is asked for only
        // when the ring changes.
        if (ringed != m_ringed) {
            m_ringed = ringed;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors colors = VelminaColors::of(this);
        const QRectF circle(QRectF(rect()).center() - QPointF(11.5, 11.5), QSizeF(23, 23));
        painter.setBrush(QColor::fromRgba(m_color));
        painter.setPen(QPen(m_ringed ? colors.accent : colors.border, 2));
        painter.setOpacity(isEnabled() ? 1 : 0.5);
        // Pulled in by 1 because half of the 2 pixel ring falls outside the ellipse; the outer
        // edge then measures 23.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }

private:
    QRgb m_color;
    bool m_ringed = false;
};

QToolButton *drawingToolButton(const VelminaIcon &icon, const QString &tip, const QString &name)
{
    QToolButton *button = makeThemedIconButton(icon, 22, tip, 40);
    button->setObjectName(name);
    return button;
}

} // namespace

// Builds the path once, in sheet units, so that painting only needs a scale. Without points the
// path stays empty, and front() is not reached.
NotebookStroke::NotebookStroke(QRgb color, double width, std::vector<QPointF> points)
    : m_color(color)
    , m_width(width)
    , m_points(std::move(points))
{
    if (m_points.empty())
        return;
    m_path.moveTo(m_points.front().x() * kUnitsWide, m_points.front().y() * kUnitsHigh);
    for (std::size_t i = 1; i < m_points.size(); ++i)
        m_path.lineTo(m_points[i].x() * kUnitsWide, m_points[i].y() * kUnitsHigh);
}

void paintNotebookPaper(QPainter &painter, QSizeF size, const NotebookStrokes &strokes,
                        const NotebookStroke *drawing, std::optional<int> selected)
{
    // Covers the whole sheet first; a newly made QImage has undefined pixels, and both images
    // drawn through here rely on this fill.
    painter.fillRect(QRectF(QPointF(), size), Qt::white);
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / kUnitsWide, size.height() / kUnitsHigh);
    const auto paint = [&](const NotebookStroke &stroke, int index) {
        // The halo goes under its own stroke but over earlier ones. It adds 7 units in all: a
        // stroke of width 4 gets a band of 11, showing 3.5 on either side.
        if (selected && *selected == index)
            paintOneStroke(painter, stroke, kHalo, stroke.width() + 7);
        paintOneStroke(painter, stroke, stroke.color(), stroke.width());
    };
    for (std::size_t i = 0; i < strokes.size(); ++i)
        paint(*strokes[i], int(i));
    // The unfinished stroke takes the index after the last one, which no finished stroke has.
    if (drawing && !drawing->points().empty())
        paint(*drawing, int(strokes.size()));
    painter.restore();
}

// Keeps finished strokes in m_picture so that a long drawing is not redrawn at each mouse move.
// New strokes at the end are added to the picture; a change of size, selection or earlier strokes
// redraws it in full.
void NotebookPaperPainter::paint(QPainter &painter, QSizeF size, qreal ratio, const NotebookStrokes &strokes,
                                 const NotebookStroke *drawing, std::optional<int> selected)
{
    const QSize pixels = (size * ratio).toSize();
    // Compares stroke pointers, not their points: a moved stroke is a new object and so fails the
    // test. The size check must come before std::equal, which reads as many items from strokes as
    // m_strokes holds. After an undo the list is usually shorter, which also forces a full redraw.
    const bool grown = m_picture.size() == pixels && m_selected == selected && strokes.size() >= m_strokes.size() &&
                       std::equal(m_strokes.begin(), m_strokes.end(), strokes.begin());
    if (!grown || m_picture.isNull()) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that drawing uses logical sizes: a 360 by 480 sheet at
        // ratio 2 has 720 by 960 pixels but is still addressed as 360 by 480.
        m_picture.setDevicePixelRatio(ratio);
        QPainter sheet(&m_picture);
        paintNotebookPaper(sheet, size, strokes, nullptr, selected);
    } else if (strokes.size() > m_strokes.size()) {
        QPainter sheet(&m_picture);
        sheet.setRenderHint(QPainter::Antialiasing);
        sheet.scale(size.width() / kUnitsWide, size.height() / kUnitsHigh);
        for (std::size_t i = m_strokes.size(); i < strokes.size(); ++i)
            paintOneStroke(sheet, *strokes[i], strokes[i]->color(), strokes[i]->width());
    }
    // Holding the pointers also keeps the old strokes alive, so a new stroke cannot take the
    // address of one in the cache and pass for it.
    m_strokes = strokes;
    m_selected = selected;
    painter.drawImage(QRectF(QPointF(), size), m_picture);
    // Drawn straight on the screen and kept out of the cache, because it gains points until
    // release.
    if (drawing && !drawing->points().empty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size.width() / kUnitsWide, size.height() / kUnitsHigh);
        paintOneStroke(painter, *drawing, drawing->color(), drawing->width());
        painter.restore();
    }
}

Json notebookStrokesJson(const NotebookStrokes &strokes)
{
    Json out = Json::array();
    for (const auto &stroke : strokes) {
        Json points = Json::array();
        for (const QPointF &point : stroke->points())
            points.push_back(Json::array({fourDecimals(point.x()), fourDecimals(point.y())}));
        // The colour goes through qint64 to stay positive: opaque black, 0xFF000000, is written as
        // 4278190080, which does not fit a signed 32-bit int.
        out.push_back({{"color", qint64(stroke->color())}, {"width", stroke->width()}, {"points", std::move(points)}});
    }
    return out;
}

// Reads what it can: anything but an array gives no strokes, malformed points are skipped, and a
// stroke left without points is dropped. This keeps every loaded stroke non-empty, which hitTest
// needs for its first point. A missing colour becomes the first palette entry, a missing width 4.
NotebookStrokes notebookStrokesFrom(const Json &strokes)
{
    NotebookStrokes out;
    if (!strokes.is_array())
        return out;
    for (const Json &stroke : strokes) {
        if (!stroke.is_object())
            continue;
        std::vector<QPointF> points;
        if (const auto list = stroke.find("points"); list != stroke.end() && list->is_array())
            for (const Json &point : *list)
                if (point.is_array() && point.size() == 2 && point[0].is_number() && point[1].is_number())
                    points.emplace_back(point[0].get<double>(), point[1].get<double>());
        if (points.empty())
            continue;
        const QRgb color = QRgb(stroke.value("color", qint64(NotebookDrawingState::kPalette[0])));
        out.push_back(std::make_shared<NotebookStroke>(color, stroke.value("width", 4.0), std::move(points)));
    }
    return out;
}

// ---- the state

NotebookDrawingState::NotebookDrawingState(NotebookStrokes initial)
    : m_strokes(std::move(initial))
{
    recount();
}

// Needed where the whole list is replaced, as on construction, undo and redo. Elsewhere press,
// drag and eraseAt adjust the count as they go, including points of the stroke still being drawn.
void NotebookDrawingState::recount()
{
    m_pointCount = 0;
    for (const auto &stroke : m_strokes)
        m_pointCount += int(stroke->points().size());
}

// Must run before the edit, since it stores the list as it stands. Copying the list copies
// pointers, not points. Beyond kHistory the oldest snapshot goes, and a new edit discards whatever
// could have been redone.
void NotebookDrawingState::pushUndo()
{
    m_undo.push_back(m_strokes);
    if (m_undo.size() > std::size_t(kHistory))
        m_undo.erase(m_undo.begin());
    m_redo.clear();
}

// Finds the topmost stroke near a pixel position by walking back from the last one drawn. Works in
// pixels, so the reach feels alike on any paper size, and compares squared distances to avoid
// square roots.
std::optional<int> NotebookDrawingState::hitTest(QPointF at, QSizeF paper) const
{
    const double w = paper.width();
    const double h = paper.height();
    for (int i = int(m_strokes.size()) - 1; i >= 0; --i) {
        const NotebookStroke &stroke = *m_strokes[std::size_t(i)];
        // Half the drawn width plus 8 pixels, but at least 14. On a paper 360 pixels wide, width 4
        // gives 10 and is raised to 14, while width 16 gives 16.
        const double r = std::max(stroke.width() * w / kUnitsWide / 2 + 8, 14.0);
        const std::vector<QPointF> &points = stroke.points();
        const auto pixel = [&](std::size_t k) { return QPointF(points[k].x() * w, points[k].y() * h); };
        // Measuring to the first point covers single-dot strokes, which have no segments.
        const QPointF first = pixel(0) - at;
        double best = QPointF::dotProduct(first, first);
        for (std::size_t k = 1; k < points.size(); ++k) {
            const QPointF a = pixel(k - 1);
            const QPointF segment = pixel(k) - a;
            const double squared = QPointF::dotProduct(segment, segment);
            // Two equal points make a segment of no length, which would divide by zero below; its
            // end has already been measured.
            if (squared == 0)
                continue;
            // Position of the nearest point along the segment, from 0 at its start to 1 at its
            // end. The clamp stops the segment from acting as an endless line.
            const double t = std::clamp(QPointF::dotProduct(at - a, segment) / squared, 0.0, 1.0);
            const QPointF d = a + segment * t - at;
            best = std::min(best, QPointF::dotProduct(d, d));
        }
        if (best <= r * r)
            return i;
    }
    return std::nullopt;
}

// Removes at most one stroke per call, with its own undo step. A miss leaves the history alone, so
// sweeping over blank paper adds nothing to it.
void NotebookDrawingState::eraseAt(QPointF at, QSizeF paper)
{
    const std::optional<int> hit = hitTest(at, paper);
    if (!hit)
        return;
    pushUndo();
    m_pointCount -= int(m_strokes[std::size_t(*hit)]->points().size());
    m_strokes.erase(m_strokes.begin() + *hit);
    // The indices after the erased stroke have shifted, so a kept selection could point at another
    // stroke or past the end.
    m_selected.reset();
}

// Starts a gesture with the current tool. Returns false only when the pen is refused because the
// stroke or point limit is reached, and then nothing has changed.
bool NotebookDrawingState::press(QPointF at, QSizeF paper)
{
    switch (m_tool) {
    case NotebookTool::erase:
        eraseAt(at, paper);
        return true;
    case NotebookTool::move:
        m_selected = hitTest(at, paper);
        if (m_selected) {
            m_moveStart = paperPoint(at, paper);
            // Keeps the stroke as it was at the press; drag computes every position from it. No
            // undo step is taken yet, so a plain tap to select leaves the history unchanged.
            m_moving = m_strokes[std::size_t(*m_selected)];
        }
        return true;
    case NotebookTool::pen:
        if (int(m_strokes.size()) >= kMostStrokes || m_pointCount >= kMostPoints)
            return false;
        // The snapshot precedes the stroke, so one undo after release removes it whole.
        pushUndo();
        m_current = std::vector<QPointF>{paperPoint(at, paper)};
        ++m_pointCount;
        return true;
    }
    return true;
}

void NotebookDrawingState::drag(QPointF at, QSizeF paper)
{
    const QPointF q = paperPoint(at, paper);
    if (m_current) {
        // Skips points nearer than kStep to the last one, measured in paper fractions. At the
        // point limit the stroke stops growing, but release still keeps what was drawn.
        if (m_pointCount >= kMostPoints || paperDistance(q - m_current->back()) < kStep)
            return;
        m_current->push_back(q);
        ++m_pointCount;
        return;
    }
    if (m_selected && m_moving && m_moveStart) {
        QPointF d = q - *m_moveStart;
        if (paperDistance(d) < kStep)
            return;
        // True until the first real movement puts a new object in the list, so an entire drag
        // makes one undo step.
        if (m_strokes[std::size_t(*m_selected)] == m_moving)
            pushUndo();
        double minX = 1, maxX = 0, minY = 1, maxY = 0;
        for (const QPointF &point : m_moving->points()) {
            minX = std::min(minX, point.x());
            maxX = std::max(maxX, point.x());
            minY = std::min(minY, point.y());
            maxY = std::max(maxY, point.y());
        }
        // Limits the shift so that the whole stroke stays on the sheet without changing shape. If
        // its x values run from 0.2 to 0.7, the shift must lie between -0.2 and 0.3, so a drag of
        // 0.5 moves it by 0.3.
        d.setX(std::clamp(d.x(), -minX, 1 - maxX));
        d.setY(std::clamp(d.y(), -minY, 1 - maxY));
        std::vector<QPointF> moved;
        moved.reserve(m_moving->points().size());
        for (const QPointF &point : m_moving->points())
            moved.push_back(point + d);
        // Built from the points at the press, not from the last position, so rounding does not add
        // up and a drag held back at an edge follows the pointer again when it returns.
        m_strokes[std::size_t(*m_selected)] =
            std::make_shared<NotebookStroke>(m_moving->color(), m_moving->width(), std::move(moved));
        return;
    }
    if (m_tool == NotebookTool::erase)
        eraseAt(at, paper);
}

// Ends whatever gesture is under way and does nothing harmful if there is none. The new stroke
// gets the colour and width current at this moment. The selection stays, so a moved stroke keeps
// its halo.
void NotebookDrawingState::release()
{
    if (m_current)
        m_strokes.push_back(std::make_shared<NotebookStroke>(color(), m_penWidth, std::move(*m_current)));
    // Moving the points out leaves the optional set, and drag would still take it for a stroke in
    // progress.
    m_current.reset();
    m_moveStart.reset();
    m_moving.reset();
}

// Swaps the current list with the newest snapshot. The selection is an index into the list being
// replaced, so it has to go.
void NotebookDrawingState::undo()
{
    if (!canUndo())
        return;
    m_redo.push_back(m_strokes);
    m_strokes = std::move(m_undo.back());
    m_undo.pop_back();
    recount();
    m_selected.reset();
}

void NotebookDrawingState::redo()
{
    if (!canRedo())
        return;
    // Pushed directly, because pushUndo would clear the redo list being used. The limit still
    // holds: each redo gives back an entry that an undo took out.
    m_undo.push_back(m_strokes);
    m_strokes = std::move(m_redo.back());
    m_redo.pop_back();
    recount();
    m_selected.reset();
}

void NotebookDrawingState::setTool(NotebookTool tool)
{
    m_tool = tool;
    m_selected.reset();
}

void NotebookDrawingState::setColor(QRgb color)
{
    m_color = color;
    // Picking a colour also returns to the pen, so a swatch works from the move and erase tools
    // too.
    m_tool = NotebookTool::pen;
    m_selected.reset();
}

std::optional<NotebookStroke> NotebookDrawingState::drawingStroke() const
{
    if (!m_current)
        return std::nullopt;
    return NotebookStroke(color(), m_penWidth, *m_current);
}

QCoro::Task<QByteArray> encodeNotebookDrawing(NotebookStrokes strokes)
{
    // The list is moved into the task, so encoding does not depend on the page staying alive.
    auto encoding = runOnWorker<QByteArray>([strokes = std::move(strokes)] {
        // A path caches what it computes as it is drawn, so the screen's
        // shared ones are not drawn here: the worker makes its own from the
        // points, which never change.
        NotebookStrokes own;
        own.reserve(strokes.size());
        for (const auto &stroke : strokes)
            own.push_back(std::make_shared<NotebookStroke>(stroke->color(), stroke->width(), stroke->points()));
        QImage picture(kPicture, QImage::Format_RGB32);
        {
            // This painter must be destroyed before the picture is saved, hence its own block.
            QPainter painter(&picture);
            paintNotebookPaper(painter, QSizeF(kPicture), own);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // An empty array signals failure; save turns it into its error path.
        if (!picture.save(&buffer, "PNG"))
            return QByteArray();
        return png;
    });
    co_return co_await std::move(encoding);
}

// Reads the map that save pops. Leaving without a result, or with one lacking a preview, gives
// nullopt. Parsing is told not to throw, so bad stroke text yields a discarded Json, which
// notebookStrokesFrom reads as no strokes.
std::optional<NotebookDrawingResult> notebookDrawingResult(const std::optional<QVariant> &popped)
{
    if (!popped || popped->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = popped->toMap();
    const QByteArray preview = map.value(QStringLiteral("preview")).toByteArray();
    if (preview.isEmpty())
        return std::nullopt;
    return NotebookDrawingResult{preview, Json::parse(map.value(QStringLiteral("strokes")).toByteArray().toStdString(),
                                                      nullptr, false)};
}

// ---- the page

NotebookDrawing::NotebookDrawing(NotebookDrawingParams params, QWidget *parent)
    : NavigatorPage(parent)
    , m_params(std::move(params))
    , m_state(m_params.initialStrokes ? notebookStrokesFrom(*m_params.initialStrokes) : NotebookStrokes{})
{
    // m_state is built from m_params, as the argument has been moved from by then; m_params must
    // therefore stay declared ahead of m_state.
    setObjectName(QStringLiteral("NotebookDrawing"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 12, 4);
    bar->addWidget(makePageBackButton(this, QStringLiteral("notebook-drawing-back")));
    QLabel *title = plainLabel(notebookText("Рисунок"));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleLarge.withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    bar->addWidget(title, 1);
    m_save = new NotebookPill(m_params.initialStrokes ? notebookText("Сохранить") : l10n::trAt(QStringLiteral("Вставить"), "drawing"), NotebookGlyphs::check(),
                              [this] { spawnDetached(save()); });
    m_save->setObjectName(QStringLiteral("notebook-drawing-save"));
    bar->addWidget(m_save);
    page->addLayout(bar);

    auto *noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(20, 0, 12, 0);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("notebook-drawing-note"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setToolTip(m_params.noteTitle);
    m_note->setMinimumWidth(40);
    // With an ignored width hint a long title cannot widen the page. The text is set in
    // resizeEvent, cut to fit, while the tooltip holds it in full.
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(m_note, [](const QWidget *w) { return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec); });
    noteRow->addWidget(m_note, 1);
    m_undo = drawingToolButton(NotebookGlyphs::undo(), notebookText("Отменить изменение рисунка"), QStringLiteral("notebook-drawing-undo"));
    m_redo = drawingToolButton(NotebookGlyphs::redo(), notebookText("Повторить изменение рисунка"), QStringLiteral("notebook-drawing-redo"));
    connect(m_undo, &QToolButton::clicked, this, [this] {
        m_state.undo();
        refresh();
    });
    connect(m_redo, &QToolButton::clicked, this, [this] {
        m_state.redo();
        refresh();
    });
    noteRow->addWidget(m_undo);
    noteRow->addWidget(m_redo);
    page->addLayout(noteRow);

    m_paper = new NotebookPaper(*this);
    page->addWidget(m_paper, 1);

    auto *toolsHolder = new QWidget;
    auto *tools = new QHBoxLayout(toolsHolder);
    tools->setContentsMargins(12, 6, 12, 0);
    // The order here must match the tools array in refresh, which pairs buttons with tools by
    // position.
    const struct {
        VelminaIcon icon;
        const char *tip, *name;
        NotebookTool tool;
    } toolList[] = {{NotebookGlyphs::pen(), "Перо", "pen", NotebookTool::pen},
                    {NotebookGlyphs::moveStroke(), "Переместить штрих", "move", NotebookTool::move},
                    {NotebookGlyphs::eraseStroke(), "Стереть штрих", "erase", NotebookTool::erase}};
    for (const auto &entry : toolList) {
        QToolButton *button = drawingToolButton(entry.icon, notebookText(entry.tip),
                                         QStringLiteral("notebook-drawing-") + QLatin1String(entry.name));
        button->setCheckable(true);
        const NotebookTool tool = entry.tool;
        // A click toggles a checkable button by itself; refresh then sets the check from the
        // state, so clicking the active tool leaves it checked.
        connect(button, &QToolButton::clicked, this, [this, tool] {
            m_state.setTool(tool);
            refresh();
        });
        tools->addWidget(button);
        m_tools << button;
    }
    tools->addSpacing(8);
    const char *swatchTips[] = {"Тёмный", "Синий", "Розовый", "Зелёный"};
    for (int i = 0; i < 4; ++i) {
        auto *swatch = new DrawingSwatch(NotebookDrawingState::kPalette[i], notebookText(swatchTips[i]));
        swatch->setObjectName(QStringLiteral("notebook-drawing-swatch-%1").arg(i));
        const QRgb color = NotebookDrawingState::kPalette[i];
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            m_state.setColor(color);
            refresh();
        });
        tools->addWidget(swatch);
        m_swatches << swatch;
    }
    m_custom = drawingToolButton(NotebookGlyphs::customColor(), notebookText("Свой цвет"), QStringLiteral("notebook-drawing-custom"));
    connect(m_custom, &QToolButton::clicked, this, [this] { spawnDetached(chooseColor()); });
    tools->addWidget(m_custom);
    tools->addStretch(1);
    auto *toolsScroll = new QScrollArea;
    toolsScroll->setFrameShape(QFrame::NoFrame);
    toolsScroll->setWidget(toolsHolder);
    toolsScroll->setWidgetResizable(true);
    toolsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolsScroll->setFixedHeight(toolsHolder->sizeHint().height() + 8);
    toolsScroll->viewport()->setAutoFillBackground(false);
    toolsHolder->setAutoFillBackground(false);
    page->addWidget(toolsScroll);

    m_widthRow = new QWidget;
    auto *widthRow = new QHBoxLayout(m_widthRow);
    widthRow->setContentsMargins(20, 0, 20, 0);
    widthRow->addWidget(plainLabel(notebookText("Толщина")));
    m_width = new QSlider(Qt::Horizontal);
    m_width->setObjectName(QStringLiteral("notebook-drawing-width"));
    m_width->setRange(1, 16);
    m_width->setValue(4);
    m_width->setAccessibleName(notebookText("Толщина"));
    // Connected after the range and value are set: those could emit valueChanged, and refresh
    // would then use m_widthValue and m_hint before they exist.
    connect(m_width, &QSlider::valueChanged, this, [this](int value) {
        m_state.setPenWidth(value);
        refresh();
    });
    widthRow->addWidget(m_width, 1);
    m_widthValue = plainLabel({});
    m_widthValue->setMinimumWidth(24);
    widthRow->addWidget(m_widthValue);
    m_hint = plainLabel({});
    m_hint->setObjectName(QStringLiteral("notebook-drawing-hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    applyTextStyle(m_hint, [](const QWidget *w) { return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec); });
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 16);
    bottom->addWidget(m_widthRow);
    bottom->addWidget(m_hint);
    page->addLayout(bottom);
    refresh();
}

// The flag is shared with running coroutines, which keep their own copy and check it after
// waiting, before touching the page.
NotebookDrawing::~NotebookDrawing() { *m_alive = false; }

void NotebookDrawing::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // One line, cut where the row ends.
    m_note->setText(m_note->fontMetrics().elidedText(m_params.noteTitle, Qt::ElideRight, std::max(40, m_note->width())));
}

// Derives every control from m_state and m_busy without changing either, so it can be called after
// any event. Handlers that change the state must call it, or the buttons and sheet go stale.
void NotebookDrawing::refresh()
{
    const bool drawing = m_state.isDrawing();
    // A drawing opened for editing may be saved even when emptied, while a new one needs a stroke.
    // Saving waits for release, since the stroke in progress is not yet in strokes().
    m_save->setEnabled(!m_busy && !drawing && (m_params.initialStrokes || !m_state.strokes().empty()));
    m_undo->setEnabled(!m_busy && m_state.canUndo());
    m_redo->setEnabled(!m_busy && m_state.canRedo());
    const NotebookTool tools[] = {NotebookTool::pen, NotebookTool::move, NotebookTool::erase};
    for (int i = 0; i < m_tools.size(); ++i) {
        m_tools[i]->setChecked(m_state.tool() == tools[i]);
        m_tools[i]->setEnabled(!m_busy);
    }
    for (QToolButton *button : m_swatches) {
        // The cast relies on m_swatches holding nothing but DrawingSwatch objects, as the
        // constructor fills it.
        auto *swatch = static_cast<DrawingSwatch *>(button);
        swatch->setRinged(m_state.tool() == NotebookTool::pen && swatch->color() == m_state.color());
        swatch->setEnabled(!m_busy);
    }
    m_custom->setEnabled(!m_busy);
    const bool pen = m_state.tool() == NotebookTool::pen;
    m_widthRow->setVisible(pen);
    m_width->setEnabled(!m_busy);
    m_widthValue->setText(QString::number(std::lround(m_state.penWidth())));
    m_hint->setVisible(!pen);
    m_hint->setText(notebookText(m_state.tool() == NotebookTool::move ? "Коснитесь штриха и перетащите его"
                                                                      : "Коснитесь штриха, чтобы стереть его"));
    m_paper->update();
}

QCoro::Task<> NotebookDrawing::chooseColor()
{
    if (m_busy || !m_params.pickColor)
        co_return;
    // Copied before waiting: the page may be destroyed while the picker is open, and then m_alive
    // itself cannot be read.
    const std::shared_ptr<bool> alive = m_alive;
    auto choosing = m_params.pickColor(this, qint64(m_state.color()));
    const std::optional<qint64> chosen = co_await std::move(choosing);
    if (!*alive || !chosen)
        co_return;
    m_state.setColor(QRgb(*chosen));
    refresh();
}

QCoro::Task<> NotebookDrawing::save()
{
    if (m_busy)
        co_return;
    // Set before the wait, so that edits are refused while the worker runs. The strokes written
    // below are thus the ones in the PNG, and a second click on save returns at once.
    m_busy = true;
    refresh();
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto encoding = encodeNotebookDrawing(m_state.strokes());
        const QByteArray png = co_await std::move(encoding);
        // Joins a failed encoding with errors thrown by the worker, so both show the same message.
        if (png.isEmpty())
            throw std::runtime_error("Missing PNG");
        if (!*alive)
            co_return;
        Navigator *navigator = Navigator::of(this);
        // Pops only while this page is on top, as otherwise another page would be closed; in that
        // case the code goes on to unlock the controls. After a pop m_busy stays set, and the page
        // takes no more edits.
        if (navigator && navigator->top() == this) {
            // The keys and the JSON text form must match what notebookDrawingResult reads.
            navigator->pop(QVariant(QVariantMap{
                {QStringLiteral("preview"), png},
                {QStringLiteral("strokes"), QByteArray::fromStdString(notebookStrokesJson(m_state.strokes()).dump())}}));
            co_return;
        }
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Не удалось сохранить рисунок"));
    }
    if (!*alive)
        co_return;
    m_busy = false;
    refresh();
}

void NotebookDrawing::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// ---- the sheet on screen

NotebookPaper::NotebookPaper(NotebookDrawing &page)
    : m_page(page)
{
    setObjectName(QStringLiteral("notebook-drawing-canvas"));
    setMinimumSize(120, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
}

// Fits the largest 3:4 sheet, centred, inside the margins. A widget of 632 by 504 leaves 600 by
// 480, so the paper is 360 by 480 with its left edge at 136. Returns an empty rectangle when the
// margins use up the space; painting and mouse presses then do nothing.
QRectF NotebookPaper::paperRect() const
{
    const QRectF area = QRectF(rect()).adjusted(16, 12, -16, -12);
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    const QSizeF size = QSizeF(3, 4).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void NotebookPaper::paintEvent(QPaintEvent *)
{
    const QRectF paper = paperRect();
    if (paper.width() <= 0 || paper.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(paper, 18, 18);
    // The rounded clip is in widget coordinates, so it is set before the origin moves to the
    // paper's corner.
    painter.setClipPath(corners);
    painter.translate(paper.topLeft());
    const NotebookDrawingState &state = m_page.state();
    // Kept in a local because the painter receives a pointer to it, which must stay valid for the
    // whole call.
    const std::optional<NotebookStroke> drawing = state.drawingStroke();
    m_painter.paint(painter, paper.size(), devicePixelRatioF(), state.strokes(), drawing ? &*drawing : nullptr,
                    state.selectedIndex());
}

void NotebookPaper::mousePressEvent(QMouseEvent *event)
{
    const QRectF paper = paperRect();
    if (m_page.isBusy() || event->button() != Qt::LeftButton || paper.isEmpty())
        return;
    // The state expects positions relative to the paper's corner, in the same pixels as the size
    // passed along.
    if (!m_page.state().press(event->position() - paper.topLeft(), paper.size()))
        m_page.snack(notebookText("Рисунок достиг предела штрихов."));
    m_page.refresh();
}

void NotebookPaper::mouseMoveEvent(QMouseEvent *event)
{
    const QRectF paper = paperRect();
    // Move events report no single button, so the held ones are tested through buttons().
    if (m_page.isBusy() || !(event->buttons() & Qt::LeftButton) || paper.isEmpty())
        return;
    m_page.state().drag(event->position() - paper.topLeft(), paper.size());
    m_page.refresh();
}

// Unlike press and move, this checks neither m_busy nor the paper size, so a gesture once begun is
// always closed by the release.
void NotebookPaper::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_page.state().release();
    m_page.refresh();
}

} // namespace velmina
