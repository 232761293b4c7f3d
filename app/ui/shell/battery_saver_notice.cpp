/*
 * Draws a rounded card with the battery notice and a close button, and an overlay that slides and
 * fades it at the top of its parent. PerformanceSettings holds the state: its changed signal runs
 * sync(), which compares batteryNoticeVisible() with m_shown and animates only on a difference.
 * The close button moves nothing itself; the card leaves when the settings next report the notice
 * as not visible.
 */
#include "ui/shell/battery_saver_notice.h"

#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

BatterySaverNotice::BatterySaverNotice(PerformanceSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    m_title = new QLabel(l10n::tr(QStringLiteral("Экономия энергии включена")), this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Keeps characters such as < in the message from being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);
    // An icon rather than a "✕" glyph: few text fonts carry it, and the font
    // fallback it sets off reads outline metrics that some systems' fonts
    // (Wine's bitmap faces) do not have.
    const QString closeName = l10n::tr(QStringLiteral("Закрыть уведомление"));
    auto *close = makeThemedIconButton(VelminaIcons::close(), 18, closeName, 32, this);
    connect(close, &QToolButton::clicked, this, [this] { m_settings.dismissBatteryNotice(); });
    row->addWidget(close, 0, Qt::AlignTop);
    refresh();
}

void BatterySaverNotice::refresh() { m_text->setText(m_settings.batteryNoticeText()); }

QString BatterySaverNotice::text() const { return m_text->text(); }

void BatterySaverNotice::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colors.border);
    p.setBrush(colors.surface);
    // The half-pixel inset centres the one-pixel border on whole pixels: a 300 px wide card is
    // outlined from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

BatterySaverNoticeOverlay::BatterySaverNoticeOverlay(PerformanceSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_card = new BatterySaverNotice(settings, this);
    m_opacity = new QGraphicsOpacityEffect(m_card);
    m_card->setGraphicsEffect(m_opacity);
    // The overlay spans the window only so the card can slide in from above
    // it; a mask that follows the card leaves every other point to the page.
    m_card->installEventFilter(this);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    connect(&settings, &PerformanceSettings::changed, this, [this] { sync(true); });
    sync(false);
}

bool BatterySaverNoticeOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == m_card && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        setMask(m_card->geometry());
    }
    // The events are only observed; the parent and the card still handle them.
    return false;
}

void BatterySaverNoticeOverlay::place()
{
    // Leaves 12 px on each side, so an 800 px window gives a 776 px card; below 24 px the width
    // stays at zero.
    const int width = std::max(0, this->width() - 24);
    // Fixed before adjustSize(), because the height of the wrapped text depends on it.
    m_card->setFixedWidth(width);
    m_card->adjustSize();
    const int shownY = 8;
    // An 80 px card hides at 8 - 100 = -92, which puts its bottom edge 12 px above the window.
    m_card->move(12, m_shown ? shownY : shownY - int(m_card->height() * 1.25));
}

void BatterySaverNoticeOverlay::sync(bool animate)
{
    m_card->refresh();
    const bool shown = m_settings.batteryNoticeVisible();
    // Input passes through everywhere but the shown card.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // The text may have changed even if the visibility did not, so the card is measured again.
    if (shown == m_shown) {
        place();
        return;
    }
    // Has to be updated before place(), which chooses the resting position by it.
    m_shown = shown;
    if (m_animation)
        m_animation->stop();
    raise();
    show();
    place();
    // place() has just put the card at its final spot, which becomes the end of the slide.
    const QPoint target = m_card->pos();
    if (!animate) {
        m_opacity->setOpacity(shown ? 1.0 : 0.0);
        return;
    }
    auto *group = new QParallelAnimationGroup(this);
    // Without a start value the fade begins at the current opacity, so an interrupted one
    // continues from there.
    auto *fade = new QPropertyAnimation(m_opacity, "opacity", group);
    fade->setDuration(180);
    fade->setEndValue(shown ? 1.0 : 0.0);
    auto *slide = new QPropertyAnimation(m_card, "pos", group);
    slide->setDuration(260);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target);
    // Repeats the offset from place(); the two must change together.
    const int hiddenY = 8 - int(m_card->height() * 1.25);
    // Moved back to the opposite end before the start, since the slide also begins wherever the
    // card stands.
    m_card->move(12, shown ? hiddenY : 8);
    m_animation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace velmina
