/*
 * Fades a column of icon buttons in and out, and separately keeps a widget pinned to the bottom
 * edge of its parent. ComposerActionToolbar::setConfig stores the callbacks, rebuilds the buttons
 * only when what they show has changed, then drives an animation whose values go through
 * applyShown to the opacity, the visibility and the painted panel. In ComposerPositioned,
 * setBottom moves an animated offset, and its frames, parent resizes and child layout changes end
 * in place, which works the geometry out anew from the current sizes.
 */
#include "ui/composer/composer_action_toolbar.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/composer/composer_glyphs.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace {

// A 32 px round-cornered icon button; an active one sits on the subtle fill
// with an accent dot at its top-right corner.
class ToolbarEntry : public QAbstractButton {
public:
    // The button paints an icon and no text, so the label goes to the tooltip and to the
    // accessible name.
    ToolbarEntry(VelminaIcon icon, const QString &label, bool active, std::function<void()> action)
        : m_icon(icon)
        , m_active(active)
    {
        setFixedSize(32 + 8, 32 + 6); // room for the dot outside the button
        setToolTip(label);
        setAccessibleName(label);
        setCheckable(false);
        setProperty("active", active);
        setCursor(Qt::PointingHandCursor);
        // Calling an empty std::function throws, hence the test before the call.
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        // Centred in the 40 by 38 widget: 4 px are left at each side and 3 px above and below.
        const QRectF button(4, 3, 32, 32);
        if (m_active || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.subtle());
            painter.drawRoundedRect(button, 14, 14);
        }
        VelminaIcons::paint(painter, QRectF(button.center() - QPointF(8.5, 8.5), QSizeF(17, 17)), m_icon, colors.accent);
        if (m_active) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.accent);
            // The button's right edge is at 36 and its top at 3, so the dot covers x 35 to 40 and
            // y 0 to 5, flush with the widget's top-right corner.
            painter.drawEllipse(QRectF(button.right() + 4 - 5, button.top() - 3, 5, 5));
        }
    }

private:
    VelminaIcon m_icon;
    bool m_active;
};

} // namespace

ComposerActionToolbar::ComposerActionToolbar(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("composer-floating-actions-surface"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(4, 6, 4, 6);
    m_column->setSpacing(2);
    // Must be installed before the first applyShown, which casts graphicsEffect() without testing
    // it. The widget owns the effect.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyShown(value.toDouble()); });
    // Starts hidden but leaves m_target unset, so the first setConfig still counts as a change.
    applyShown(0);
}

// The new config is stored before anything is compared: the entries read m_config when clicked, so
// new callbacks take effect even when no button is rebuilt.
void ComposerActionToolbar::setConfig(ComposerActionToolbarConfig config)
{
    m_config = std::move(config);
    const auto labelled = [](const QString &name, const std::optional<QString> &label) {
        return label ? name + QStringLiteral(": ") + *label : name;
    };
    const QString schedule = labelled(l10n::tr(QStringLiteral("Отложить сообщение")), m_config.scheduleLabel);
    const QString timer = labelled(l10n::tr(QStringLiteral("Исчезающее сообщение")), m_config.timerLabel);
    // Holds what the buttons show, not the callbacks, except whether onExpand is set, since that
    // adds an entry. With no expand and an active assistant it begins "0|1|". The two texts go in
    // through one arg call, so a "%1" inside a label is not taken for a place marker.
    const QString signature = QStringLiteral("%1|%2|%3|%4")
                                  .arg(bool(m_config.onExpand))
                                  .arg(m_config.assistantActive)
                                  .arg(schedule, timer);
    if (signature != m_signature) {
        m_signature = signature;
        // Deleting a button also takes it out of the column layout; the list is cleared after it
        // so that no dangling pointer stays.
        for (QAbstractButton *entry : m_entries)
            delete entry;
        m_entries.clear();
        // Each entry runs the toolbar's current action.
        if (m_config.onExpand)
            m_entries.append(new ToolbarEntry(composer_glyphs::expand(), l10n::tr(QStringLiteral("Развернуть редактор")),
                                              false, [this] {
                                                  // The callback is copied before it runs, so it
                                                  // outlives a setConfig made from inside it that
                                                  // replaces m_config. The other entries do the same.
                                                  if (auto a = m_config.onExpand)
                                                      a();
                                              }));
        m_entries.append(new ToolbarEntry(composer_glyphs::assistant(), l10n::tr(QStringLiteral("ИИ-помощник")),
                                          m_config.assistantActive, [this] {
                                              if (auto a = m_config.onAssistant)
                                                  a();
                                          }));
        m_entries.append(new ToolbarEntry(composer_glyphs::schedule(), schedule, bool(m_config.scheduleLabel), [this] {
            if (auto a = m_config.onSchedule)
                a();
        }));
        m_entries.append(new ToolbarEntry(composer_glyphs::selfDestruct(), timer, bool(m_config.timerLabel), [this] {
            if (auto a = m_config.onTimer)
                a();
        }));
        // Shown before measuring: a child added to a shown toolbar stays
        // hidden until the next turn and would not count, leaving the
        // toolbar its margins alone.
        for (QAbstractButton *entry : m_entries) {
            m_column->addWidget(entry, 0, Qt::AlignHCenter);
            entry->show();
        }
        // Four entries need 48 by 170 px: 4 + 40 + 4 across, and 6 + 4 × 38 + 3 × 2 + 6 down.
        adjustSize();
    }
    const bool target = m_config.visible;
    // A hidden toolbar ignores the pointer and is not announced at once,
    // while it fades.
    setAttribute(Qt::WA_TransparentForMouseEvents, !target);
    // Done before the early return below, because freshly built entries start enabled even when
    // the target has not changed.
    for (QAbstractButton *entry : m_entries)
        entry->setEnabled(target);
    // An unset target equals neither true nor false, so the first call passes even when it asks
    // for hidden.
    if (m_target == target)
        return;
    m_target = target;
    const Duration duration = reducedMotionDuration(this, std::chrono::milliseconds(220));
    // Stopped first, or a running fade would overwrite the value set directly below.
    m_animation->stop();
    if (duration <= Duration::zero()) {
        applyShown(target ? 1 : 0);
        return;
    }
    m_animation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_animation->setEasingCurve(QEasingCurve::OutQuint);
    // Starts from the current value, so a reversal does not jump: hiding at 0.6 runs from 0.6 to
    // 0, still over the whole duration.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(target ? 1.0 : 0.0);
    m_animation->start();
}

// Hides the widget only at exactly 0, so it stays visible through the whole fade out. The repaint
// is needed because paintEvent derives the panel's scale and shift from m_shown.
void ComposerActionToolbar::applyShown(double value)
{
    m_shown = value;
    static_cast<QGraphicsOpacityEffect *>(graphicsEffect())->setOpacity(value);
    setVisible(value > 0);
    update();
}

void ComposerActionToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    // Shrunk to 0.94 and 8 % lower while hidden, anchored at the bottom centre.
    const double scale = 0.94 + 0.06 * m_shown;
    // Inset by half a pixel so that the 1 px border lies on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The steps move the origin to the bottom centre, scale there and move back. At m_shown 0.5
    // the scale is 0.97 and the shift 4 % of the height. This painter draws the panel alone; the
    // buttons keep their places.
    painter.translate(box.center().x(), box.bottom() + (1 - m_shown) * 0.08 * box.height());
    painter.scale(scale, scale);
    painter.translate(-box.center().x(), -box.bottom());
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.raised());
    painter.drawRoundedRect(box, 16, 16);
}

// ---- placement -------------------------------------------------------------------

ComposerPositioned::ComposerPositioned(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chat-composer-layer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child);
    child->installEventFilter(this);
    // The filter goes on the parent given here; setting another parent later does not move it.
    if (parent)
        parent->installEventFilter(this);
    m_animation->setEasingCurve(QEasingCurve::OutQuint);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_animated = value.toDouble();
        place();
    });
}

// The maximum applies at once and is never animated, even when the target stays the same. The
// first call, or a duration of zero or less, jumps to the target.
void ComposerPositioned::setBottom(double bottom, double maximumBottom, Duration duration)
{
    m_maximum = maximumBottom;
    if (m_target == bottom) {
        place();
        return;
    }
    const bool first = !m_target;
    m_target = bottom;
    m_animation->stop();
    if (first || duration <= Duration::zero()) {
        m_animated = bottom;
        place();
        return;
    }
    m_animation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    // Starts from the uncapped value. With a target of 300 and a maximum of 250 the layer rests at
    // 250, and on the way down it moves only once the animated value drops below 250.
    m_animation->setStartValue(m_animated);
    m_animation->setEndValue(bottom);
    m_animation->start();
}

// Does nothing without a parent or once the child is destroyed, which clears m_child.
void ComposerPositioned::place()
{
    QWidget *host = parentWidget();
    if (!host || !m_child)
        return;
    // Takes the largest of the child's height demands, so a small size hint cannot squeeze it
    // below its minimum; wrapping content is measured at the full host width.
    int height = std::max({m_child->sizeHint().height(), m_child->minimumSizeHint().height(), m_child->minimumHeight()});
    if (m_child->hasHeightForWidth())
        height = std::max(height, m_child->heightForWidth(host->width()));
    const int bottom = qRound(currentBottom());
    // In a host 800 px high, an offset of 250 and a height of 60 put the top at 490.
    setGeometry(0, host->height() - bottom - height, host->width(), height);
}

// The parent already has its new size when its resize event arrives, so placing is immediate. The
// child has not yet handled its own event here, so placing is queued until it has. The events are
// passed on, not consumed.
bool ComposerPositioned::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    else if (watched == m_child && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
                                    event->type() == QEvent::Hide))
        QMetaObject::invokeMethod(this, &ComposerPositioned::place, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
