/*
 * Paints the dialog that announces a received gift and turns its input into an answer. The view
 * fills the room it is given and draws confetti, card and buttons by hand in paintEvent(), which
 * also stores the button rectangles that mouseReleaseEvent() tests. One animation running from 0
 * to 1 moves both the confetti and the picture. cardHeight() adds up the same blocks that
 * paintEvent() draws, so a change to one needs the same change in the other.
 * showGiftNoticeDialog() places the view in an overlay and awaits the choice.
 */
#include "ui/gifts/gift_received_dialog.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "ui/gifts/gift_confetti.h"
#include "ui/gifts/gift_views.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

// At full width the text column is 340 - 2 * 24 = 292 px.
constexpr double kReceivedCardWidth = 340;
constexpr double kReceivedMargin = 24;
constexpr double kReceivedPad = 24;
constexpr double kReceivedPicture = 168;
constexpr double kReceivedButton = 48;
constexpr double kReceivedGap = 12;

struct ReceivedFonts {
    QFont display;
    QFont bold;
    QFont body;
};

// Measuring and painting both take their fonts from here, so lines wrap alike in both. Only the
// heading uses the display family.
ReceivedFonts receivedFontsOf(const QWidget *widget)
{
    const QFont base = widget->font();
    QFont display = pixelFont(base, 26, QFont::Bold);
    display.setFamily(displayFontFamilyOf(widget));
    return {display, pixelFont(base, 17, QFont::Bold), pixelFont(base, 15, QFont::Normal)};
}

} // namespace

GiftReceivedView::GiftReceivedView(GiftNotice notice, int more, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_notice(std::move(notice))
    , m_more(std::max(0, more))
    , m_pictures(pictures)
{
    // Lets the view take the keyboard focus, without which Enter would not reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(l10n::tr(QStringLiteral("Вам подарок!")));
    // Repaints when the source reports a change, so a picture that loads later replaces what was
    // drawn before.
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

// Stays 0 until the animation exists, and for good when motion is reduced; the picture then stands
// straight.
double GiftReceivedView::time() const { return m_time ? m_time->currentValue().toDouble() : 0.0; }

QString GiftReceivedView::senderLine() const
{
    // The anonymous flag wins even if the notice carries a sender, so the name is not shown then.
    if (!m_notice.anonymous && m_notice.from)
        return l10n::trFormat(QStringLiteral("От: {0}"), {m_notice.from->name});
    return l10n::tr(QStringLiteral("Отправитель не раскрыл себя"));
}

QString GiftReceivedView::moreLine() const
{
    return m_more > 0 ? l10n::trFormat(QStringLiteral("И ещё {0}"), {giftCountText(m_more)}) : QString();
}

double GiftReceivedView::cardHeight() const
{
    // The fixed parts come to 358 px: 216 down to the gap below the picture, 6 after the title, 12
    // after the sender, and 124 for the buttons, the 4 px between them and the bottom pad. Text
    // lines come on top, and a message adds another 36 px for its box and gap.
    const ReceivedFonts fonts = receivedFontsOf(this);
    const double inner = kReceivedCardWidth - 2 * kReceivedPad;
    double h = kReceivedPad + QFontMetricsF(fonts.display).lineSpacing() + kReceivedGap + kReceivedPicture + kReceivedGap;
    h += QFontMetricsF(fonts.bold).lineSpacing() * wrappedLines(m_notice.title, fonts.bold, inner, 2).size() + kReceivedGap / 2;
    // Room for two sender lines is kept even when the name fits on one; the rest stays free below
    // the buttons.
    h += QFontMetricsF(fonts.body).lineSpacing() * 2 + kReceivedGap;
    if (!m_notice.message.isEmpty())
        h += QFontMetricsF(fonts.body).lineSpacing() * wrappedLines(m_notice.message, fonts.body, inner - 24, 4).size()
           + 24 + kReceivedGap;
    if (m_more > 0)
        h += QFontMetricsF(fonts.body).lineSpacing() + kReceivedGap;
    return h + kReceivedButton + 4 + kReceivedButton + kReceivedPad;
}

QSize GiftReceivedView::sizeHint() const
{
    // The whole room of the dialog: the burst flies over all of it, the card
    // stands in its middle.
    return QSize(QWIDGETSIZE_MAX / 2, QWIDGETSIZE_MAX / 2);
}

QRectF GiftReceivedView::cardRect() const
{
    // The card shrinks once the view is narrower than 388 px: at 360 px it is 312 px wide with 24
    // px on each side. The lower bound of 1 keeps the size positive in a tiny view.
    const double width = std::min(kReceivedCardWidth, std::max(1.0, double(this->width()) - 2 * kReceivedMargin));
    const double height = std::min(cardHeight(), std::max(1.0, double(this->height()) - 2 * kReceivedMargin));
    return QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void GiftReceivedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once; the animation belongs to the first time only.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, once, unless motion is to be kept still.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || reducedMotionDuration(this, std::chrono::milliseconds(kRunMs)).count() == 0)
            return;
        m_time = new QVariantAnimation(this);
        m_time->setStartValue(0.0);
        m_time->setEndValue(1.0);
        m_time->setDuration(kRunMs);
        connect(m_time, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_time->start();
    });
}

void GiftReceivedView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const VelminaColors &colors = themeOf(this).colors;
    const double t = time();
    // Drawn before the card, so the pieces pass behind it.
    paintGiftConfetti(painter, size(), t, colors.accent);

    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, 28, 28);
    painter.fillPath(shape, colors.surface);
    painter.save();
    // When the view is too low for the full height the card is cut, and the clip keeps the
    // overflow from being painted outside it.
    painter.setClipPath(shape);

    const ReceivedFonts fonts = receivedFontsOf(this);
    const double inner = card.width() - 2 * kReceivedPad;
    const double left = card.left() + kReceivedPad;
    double y = card.top() + kReceivedPad;
    // Draws one line under another and moves y past them, so each block begins where the last one
    // ended.
    const auto centred = [&](const QStringList &lines, const QFont &font, const QColor &color, double width,
                             double x) {
        painter.setFont(font);
        painter.setPen(color);
        const double step = QFontMetricsF(font).lineSpacing();
        for (const QString &line : lines) {
            painter.drawText(QRectF(x, y, width, step), Qt::AlignCenter, line);
            y += step;
        }
    };
    centred({l10n::tr(QStringLiteral("Вам подарок!"))}, fonts.display, colors.textMain, inner, left);
    y += kReceivedGap;
    // Two bounces and three swings that die out by the end.
    const QRectF picture(card.center().x() - kReceivedPicture / 2, y, kReceivedPicture, kReceivedPicture);
    painter.save();
    // The origin moves to the picture's middle, so the rotation turns it in place. At t = 0.125
    // the first sine is 1 and the shift is 5 * 0.875, about 4.4 px down.
    painter.translate(picture.center() + QPointF(0, 5 * std::sin(4 * std::numbers::pi * t) * (1 - t)));
    // The angle is worked out in radians, while QPainter::rotate() takes degrees: 0.05 is about
    // 2.9 degrees, the widest swing before fading.
    painter.rotate(0.05 * std::sin(6 * std::numbers::pi * t) * (1 - t) * 180 / std::numbers::pi);
    paintGiftPicture(painter, QRectF(-kReceivedPicture / 2, -kReceivedPicture / 2, kReceivedPicture, kReceivedPicture), m_notice.image, m_pictures,
                     colors);
    painter.restore();
    // Taken from the resting rectangle, so the text below does not move with the picture.
    y = picture.bottom() + kReceivedGap;
    centred(wrappedLines(m_notice.title, fonts.bold, inner, 2), fonts.bold, colors.textMain, inner, left);
    y += kReceivedGap / 2;
    centred(wrappedLines(senderLine(), fonts.body, inner, 2), fonts.body, colors.textSec, inner, left);
    y += kReceivedGap;
    if (!m_notice.message.isEmpty()) {
        // The 24 px are 12 px of padding on either side; the box adds the same amount to its
        // height.
        const QStringList wish = wrappedLines(m_notice.message, fonts.body, inner - 24, 4);
        const QRectF box(left, y, inner, QFontMetricsF(fonts.body).lineSpacing() * wish.size() + 24);
        QPainterPath boxShape;
        boxShape.addRoundedRect(box, 14, 14);
        painter.fillPath(boxShape, colors.input());
        y += 12;
        centred(wish, fonts.body, colors.textMain, inner - 24, left + 12);
        y = box.bottom() + kReceivedGap;
    }
    if (m_more > 0) {
        centred({moreLine()}, fonts.body, colors.textSec, inner, left);
        y += kReceivedGap;
    }
    // Kept for the mouse handler. Until the first paint both rectangles are empty and contain no
    // point.
    m_giftsButton = QRectF(left, y, inner, kReceivedButton);
    QPainterPath filled;
    filled.addRoundedRect(m_giftsButton, 14, 14);
    painter.fillPath(filled, colors.accent);
    QFont buttonFont = fonts.body;
    buttonFont.setWeight(QFont::DemiBold);
    painter.setFont(buttonFont);
    painter.setPen(colors.onPrimary());
    painter.drawText(m_giftsButton, Qt::AlignCenter, l10n::tr(QStringLiteral("Мои подарки")));
    m_closeButton = QRectF(left, m_giftsButton.bottom() + 4, inner, kReceivedButton);
    painter.setPen(colors.accent);
    painter.drawText(m_closeButton, Qt::AlignCenter, l10n::tr(QStringLiteral("Закрыть")));
    painter.restore();
}

void GiftReceivedView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // The buttons are tested first, then the space outside the card; a release elsewhere on the
    // card chooses nothing.
    if (m_giftsButton.contains(at))
        Q_EMIT chosen(true);
    else if (m_closeButton.contains(at))
        Q_EMIT chosen(false);
    else if (!cardRect().contains(at)) {
        // Around the card is the barrier's place: a press there dismisses.
        if (OverlayLayer *layer = OverlayLayer::enclosing(this))
            layer->close();
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}

void GiftReceivedView::keyPressEvent(QKeyEvent *event)
{
    // Enter does the same as the button that opens the gifts. Other keys go to the base class,
    // which leaves them unaccepted for the parents to handle.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Q_EMIT chosen(true);
    else
        QWidget::keyPressEvent(event);
}

QCoro::Task<bool> showGiftNoticeDialog(QWidget *context, GiftNotice notice, int more, PictureSource *pictures)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return false;
    auto *view = new GiftReceivedView(std::move(notice), more, pictures);
    // The view only reports the choice; closing its layer with that value is what lets the
    // coroutine below go on.
    QObject::connect(view, &GiftReceivedView::chosen, view, [view](bool openGifts) {
        if (OverlayLayer *layer = OverlayLayer::enclosing(view))
            layer->close(QVariant(openGifts));
    });
    DialogOptions options;
    options.barrierColor = QColor(0, 0, 0, 140);
    // The entrance takes 380 ms, or what the reduced motion setting makes of it.
    options.forward = reducedMotionDuration(context, std::chrono::milliseconds(380));
    options.enterScale = 0.86;
    auto showing = host->showDialog(view, options);
    const std::optional<QVariant> result = co_await std::move(showing);
    // A press beside the card closes the layer without a value, which gives false, just like the
    // close button.
    co_return result && result->toBool();
}

} // namespace velmina
