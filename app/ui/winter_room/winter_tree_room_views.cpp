// The tree room's views: a tile of the decorating panel (its look when
// chosen, locked or disabled) and a toy on the tree (dropped in, dragged,
// chosen and painted).

#include "ui/winter_room/winter_tree_room.h"

#include "ui/winter_room/winter_tree_room_parts.h"

namespace velmina {

using namespace tree_room_parts;

// ---- the tile ----------------------------------------------------------------

TreeRoomTile::TreeRoomTile(Spec spec, Clock *clock, QWidget *parent)
    : QAbstractButton(parent)
    , m_spec(std::move(spec))
{
    // Without a clock there is no tween, and border() then answers 0 or 1 straight from the
    // selection.
    if (clock) {
        m_border = new ClockTween(*clock, 0, QEasingCurve::Linear, this);
        connect(m_border, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
    }
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A lock is not tested here: a locked tile that is enabled still taps, so onTap decides what a
    // locked choice does.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isEnabled() || !m_spec.onTap)
            return;
        m_spec.onTap();
    });
    // Comes last because it needs the tween, and as the first refresh it sets the border without
    // motion.
    refresh();
}

double TreeRoomTile::contentOpacity() const { return isEnabled() && !isLocked() ? 1.0 : kLockedOpacity; }

double TreeRoomTile::border() const
{
    if (m_border)
        return m_border->value();
    return isSelected() ? 1 : 0;
}

void TreeRoomTile::refresh()
{
    // A tile without onTap is disabled, and so dimmed, whatever `enabled` says.
    setEnabled(m_spec.onTap && (!m_spec.enabled || m_spec.enabled()));
    const QString label = m_spec.spoken ? m_spec.spoken() : l10n::tr(m_spec.label);
    setAccessibleName(isLocked() ? l10n::trFormat(QStringLiteral("{0}, пока закрыто"), {label}) : label);
    setCheckable(true);
    // A click on a checkable button toggles it before onTap runs, so the state is written again
    // from the spec; the spec, not the button, knows what is chosen.
    setChecked(isSelected());
    // A new tile shows its state at once; a change of it moves.
    if (m_border)
        m_border->animateTo(isSelected() ? 1 : 0,
                            m_refreshed ? reducedMotionDuration(this, kBorderMotion) : Duration::zero());
    // Set only after the tween has read it, so the first refresh jumps and later ones move.
    m_refreshed = true;
    update();
}

QSize TreeRoomTile::sizeHint() const { return QSize(m_spec.wide ? 104 : 64, 66); }

void TreeRoomTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 keeps the whole 2 px border inside the widget, as half of the pen falls
    // outside the box.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = colors.bgBody;
    fill.setAlphaF(0.7F);
    QColor edge = colors.accent;
    // Scales the accent's own alpha, so a translucent accent never turns more opaque than the
    // theme has it.
    edge.setAlphaF(float(edge.alphaF() * border()));
    p.setPen(border() > 0 ? QPen(edge, 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 14, 14);
    // Keeps the opacity and whatever the spec's painter sets away from the lock icon, which is
    // drawn at full strength.
    p.save();
    p.setOpacity(contentOpacity());
    if (m_spec.paint)
        m_spec.paint(p, box);
    p.restore();
    // A 13 px icon, 3 px from the corner: on a tile of 64 by 66 it spans 47 to 60 across and 49 to
    // 62 down.
    if (isLocked())
        VelminaIcons::paint(p, QRectF(box.right() - 16, box.bottom() - 16, 13, 13), material(0xE897), colors.textMain);
}

// ---- a toy on the tree ---------------------------------------------------------

TreeToyView::TreeToyView(TreeRoomEditor &editor, Clock &clock, int index, std::function<QSizeF()> treeSize,
                         Duration drop, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_index(index)
    , m_treeSize(std::move(treeSize))
    , m_drop(new ClockTween(clock, 0.2, dropCurve(), this))
    , m_selection(new ClockTween(clock, 0, QEasingCurve::Linear, this))
{
    // The editor is held by reference and must outlive the view. The tree's size is asked for at
    // each use, so toys follow a resize of the room.
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Without this Qt sends no pinch to event().
    grabGesture(Qt::PinchGesture);
    for (ClockTween *motion : {m_drop, m_selection})
        connect(motion, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
    m_drop->animateTo(1, drop);
}

// The floor keeps the painter's scale away from zero, where its transform could not be inverted.
double TreeToyView::dropScale() const { return std::clamp(m_drop->value(), 0.01, 1.4); }

double TreeToyView::selection() const { return m_selection->value(); }

void TreeToyView::setSelected(bool selected, Duration duration) { m_selection->animateTo(selected ? 1 : 0, duration); }

bool TreeToyView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            const QSizeF tree = m_treeSize();
            switch (pinch->state()) {
            case Qt::GestureStarted:
                m_editor.beginGesture(m_index);
                break;
            case Qt::GestureUpdated: {
                // The shift is only the step since the last update, while the scale and turn below
                // are totals since the pinch began. The shift goes out as a fraction of the tree,
                // 30 px on a width of 600 being 0.05, and the angle in radians.
                const QPointF moved = pinch->centerPoint() - pinch->lastCenterPoint();
                m_editor.updateGesture(m_index, QPointF(moved.x() / tree.width(), moved.y() / tree.height()),
                                       pinch->totalScaleFactor(),
                                       pinch->totalRotationAngle() * std::numbers::pi / 180);
                break;
            }
            // A finished and a cancelled pinch both close the gesture, so each begin gets its end.
            default:
                m_editor.endGesture();
                break;
            }
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void TreeToyView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global positions, because local ones would shift whenever the view itself is moved under the
    // pointer.
    m_pressAt = event->globalPosition();
    m_lastAt = event->globalPosition();
    m_dragging = false;
}

void TreeToyView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    const QPointF at = event->globalPosition();
    // Until the pointer has gone the system's drag distance the press may still be a tap. m_lastAt
    // stays at the press point until then, so the first step carries the whole distance and the
    // toy does not lag behind the pointer.
    if (!m_dragging) {
        if ((at - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        m_editor.beginGesture(m_index);
    }
    const QSizeF tree = m_treeSize();
    const QPointF moved = at - m_lastAt;
    m_lastAt = at;
    // A tree without a size gives no fractions, so the step is dropped. Factor 1 and turn 0 make
    // this a pure move.
    if (tree.width() > 0 && tree.height() > 0)
        m_editor.updateGesture(m_index, QPointF(moved.x() / tree.width(), moved.y() / tree.height()), 1, 0);
}

void TreeToyView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the editor is called, so later moves without a press do nothing.
    m_pressAt.reset();
    if (m_dragging) {
        m_dragging = false;
        m_editor.endGesture();
    } else {
        // Reached only when the drag distance was never passed, so one press ends as a drag or as
        // a tap, not both.
        m_editor.tap(m_index);
    }
}

// Draws the toy upright in a square of side d. Turn, drop scale and ring are left to paintEvent,
// so the picture made here can be reused while they change.
void TreeToyView::paintContent(QPainter &p, const TreeToy &toy, double d) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, d, d);
    switch (toy.kind) {
    case TreeToyKind::art:
        TreeToyPainter(toy.value).paint(p, box.size());
        break;
    case TreeToyKind::emoji: {
        QFont font = p.font();
        font.setPixelSize(40);
        p.setFont(font);
        const QRectF drawn = QFontMetricsF(font).boundingRect(toy.value);
        // Emoji are only ever shrunk: a glyph 48 wide in a toy of 30 is scaled by 0.625, and in a
        // toy of 80 it keeps its size. The 1.0 inside max avoids dividing by zero for an empty
        // glyph box.
        const double fit = std::min(1.0, d / std::max({drawn.width(), drawn.height(), 1.0}));
        p.translate(d / 2, d / 2);
        p.scale(fit, fit);
        p.setPen(Qt::black);
        p.drawText(QRectF(-40, -40, 80, 80), Qt::AlignCenter, toy.value);
        break;
    }
    case TreeToyKind::photo: {
        QConicalGradient gold(box.center(), 90);
        // The first and last colours are equal, so the gradient closes at the top without a seam.
        const QRgb stops[5] = {0xFFF2D58A, 0xFFB98522, 0xFFFFEDB8, 0xFFB98522, 0xFFF2D58A};
        for (int i = 0; i < 5; ++i)
            gold.setColorAt(i / 4.0, QColor::fromRgba(stops[i]));
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawEllipse(box);
        const QRectF inner = box.adjusted(0.07 * d, 0.07 * d, -0.07 * d, -0.07 * d);
        if (m_photo && !m_photo->isNull()) {
            QPainterPath circle;
            circle.addEllipse(inner);
            p.setClipPath(circle);
            const QImage &image = *m_photo;
            // Crops the largest centred square, so the photo is not stretched: 400 by 300 gives a
            // side of 300 starting at x 50.
            const int side = std::min(image.width(), image.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(inner, image, QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side));
        } else {
            p.setBrush(QColor::fromRgba(0xFFE6DED2));
            p.drawRect(inner);
            VelminaIcons::paint(p, QRectF(inner.center() - QPointF(d / 6, d / 6), QSizeF(d / 3, d / 3)),
                                material(0xE3F4), QColor(0x8A, 0x80, 0x74));
        }
        break;
    }
    }
}

void TreeToyView::paintEvent(QPaintEvent *)
{
    const QList<TreeToy> &toys = m_editor.tree().toys;
    // The editor's list may have become shorter than this view's index; then nothing is drawn.
    if (m_index < 0 || m_index >= toys.size())
        return;
    const TreeToy &toy = toys.at(m_index);
    // A toy of scale 1 takes 13.5 % of the tree's width: 54 px on a tree of 400.
    const double d = 0.135 * m_treeSize().width() * toy.scale;
    if (d <= 0)
        return;
    // The toy's picture is drawn once per size: the room's life repaints
    // the whole room every frame, toys included, and replaying a toy's
    // recording (or a colour emoji) sixty times a frame is too slow.
    const double dpr = devicePixelRatioF();
    const int side = std::max(1, int(std::ceil(d * dpr)));
    // The key knows only whether there is a photo, not which one; that is why setPhoto clears it.
    // Angle and position are left out, so turning or dragging a toy keeps its picture.
    const ContentKey key{toy.kind, toy.value, side, m_photo && !m_photo->isNull()};
    if (!m_contentKey || !(*m_contentKey == key)) {
        QPixmap content(side, side);
        // Set before painting, so that paintContent can work in logical units.
        content.setDevicePixelRatio(dpr);
        content.fill(Qt::transparent);
        QPainter q(&content);
        q.setFont(font());
        paintContent(q, toy, d);
        q.end();
        m_content = content;
        m_contentKey = key;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the centre, the scale and the turn below happen around the toy's middle.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(dropScale(), dropScale());
    // Drawn before the toy and before the turn, so it lies beneath and shows 3 px beyond the edge,
    // growing with the drop.
    if (const double ring = m_selection->value(); ring > 0) {
        p.setPen(QPen(QColor(255, 255, 255, int(255 * ring)), 2));
        p.setBrush(QColor(255, 255, 255, int(255 * 0.18 * ring)));
        p.drawEllipse(QPointF(0, 0), d / 2 + 3, d / 2 + 3);
    }
    // The logical size of the rounded-up picture, which may be slightly more than d; drawing it at
    // d would resample it.
    const double shown = side / dpr;
    if (toy.angle == 0 && dropScale() == 1) {
        // Upright and at rest the picture is copied pixel for pixel.
        p.resetTransform();
        p.drawPixmap(QPointF(std::round(width() / 2.0 - shown / 2), std::round(height() / 2.0 - shown / 2)), m_content);
        return;
    }
    // The angle is kept in radians and QPainter wants degrees: 0.5 becomes about 28.6.
    p.rotate(toy.angle * 180 / std::numbers::pi);
    p.drawPixmap(QRectF(-shown / 2, -shown / 2, shown, shown), m_content, QRectF(m_content.rect()));
}

} // namespace velmina
