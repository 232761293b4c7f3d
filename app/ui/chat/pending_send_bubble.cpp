/*
 * Lays out and paints one outgoing text that is still waiting to be sent, with a cancel chip
 * beneath it. relayout() is the centre: it breaks the text into lines, sizes the face, the label
 * and the chip from the result, and places them through resizeEvent(). A change of theme or of
 * available width runs it again. The label paints the lines exactly as they were broken, so
 * measuring and painting have to share one font size and line height. The fade on first show runs
 * apart from the layout, driven by the clock's repeating timer.
 */
#include "ui/chat/pending_send_bubble.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/bubbles/message_bubble_style.h"
#include "ui/layout/countdown_ring.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr int kOuterLeft = 14, kOuterTop = 2, kOuterRight = 18, kOuterBottom = 8;
constexpr int kBubblePadX = 14, kBubblePadY = 9;
constexpr int kChipGap = 7;
constexpr double kPendingFontPx = 16;
constexpr double kPendingLineHeight = 1.3;
// About 60 frames a second, so the 260 ms entrance gets roughly 16 ticks.
constexpr Duration kPendingFrame = std::chrono::milliseconds(16);

// The size has to be kPendingFontPx: relayout() and PendingText derive the line step from that
// constant, not from the font they are given.
QFont pendingFont(const QWidget *w)
{
    QFont font = themeOf(w).textTheme.bodyMedium.withSize(kPendingFontPx).font();
    return font;
}

// The text broken at `width` into at most `maxLines` lines, the last one
// cut with an ellipsis when more would follow.
QStringList pendingLines(const QString &text, const QFont &font, double width, int maxLines)
{
    // Up to one line more than allowed is collected: with maxLines 6, a seventh line proves that
    // something follows, and breaking stops there instead of running to the end of a long message.
    QStringList lines;
    const QFontMetricsF metrics(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size() && lines.size() <= maxLines; ++p) {
        QTextLayout layout(paragraphs[p], font);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
            any = true;
            if (lines.size() > maxLines)
                break;
        }
        layout.endLayout();
        // A paragraph that gave no line still takes one row, so blank lines in the message are
        // kept.
        if (!any)
            lines << QString();
    }
    if (lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        // The ellipsis is appended before eliding, so a last line that fits whole still shows that
        // more follows; a line that is too wide loses characters until text and mark fit.
        lines.last() = metrics.elidedText(lines.last() + QStringLiteral(" …"), Qt::ElideRight, width);
        if (!lines.last().endsWith(QChar(0x2026)))
            lines.last() = metrics.elidedText(lines.last() + QString(QChar(0x2026)), Qt::ElideRight, width);
    }
    return lines;
}

// Runs from 0 at t = 0 to 1 at t = 1 but overshoots on the way: t = 0.5 gives 1 - 0.338 + 0.425,
// about 1.09. Callers that need a share of 1 have to clamp it.
double pendingEaseOutBack(double t)
{
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

// The bubble's face in the account's style: fill, corners, border and tail.
class PendingBubbleFace : public QWidget {
public:
    QString styleId;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        const MessageBubbleStyle &style = MessageBubbleStyle::fromId(styleId);
        const QColor fill = style.fillFor(colors.msgOut, colors.bgBody);
        const QColor text = readableTextOn(fill);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tail reaches 6 beyond the right edge: the face keeps room for it.
        const QRectF body = QRectF(rect()).adjusted(0, 0, -6, 0);
        // Body and tail are merged into one path and filled once, so no antialiased seam shows
        // where they meet.
        QPainterPath path = roundedBubblePath(body, style.radiusFor(true, false, false));
        if (style.id == MessageBubbleStyle::Id::tailed)
            path = path.united(bubbleTailPath(body, true));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(path);
        if (const std::optional<BubbleBorder> border = style.borderFor(text)) {
            painter.setPen(QPen(border->color, border->width));
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on its path; half a pixel inwards keeps a stroke 1 wide inside
            // the body's edge.
            painter.drawPath(roundedBubblePath(body.adjusted(0.5, 0.5, -0.5, -0.5), style.radiusFor(true)));
        }
    }
};

// The text at a line height of 1.3, line by line as broken above.
class PendingText : public QLabel {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        // Each line gets 16 * 1.3 = 20.8 px. The font's own height is centred in that step and the
        // ascent added, because drawText takes the baseline: a height of 19 and an ascent of 15
        // put the first baseline at 0.9 + 15 = 15.9.
        const double step = kPendingFontPx * kPendingLineHeight;
        const QFontMetricsF metrics(font());
        const double lead = (step - metrics.height()) / 2 + metrics.ascent();
        const QStringList lines = text().split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(0, i * step + lead), lines[i]);
    }
};

} // namespace

// ---- CancelSendChip -------------------------------------------------------

CancelSendChip::CancelSendChip(Clock &clock, int seconds, QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("pending-send-cancel"));
    setAccessibleName(l10n::tr(QStringLiteral("Отменить отправку")));
    setCursor(Qt::PointingHandCursor);
    m_countdown = new UndoCountdown(clock, seconds, VelminaColors::of(this).accent, this);
    // The ring has to be handed the new accent, while the face reads its colours in paintEvent()
    // and only needs a repaint.
    whenThemed(this, [this](QWidget *) {
        m_countdown->setColour(VelminaColors::of(this).accent);
        update();
    });
}

QSize CancelSendChip::sizeHint() const { return cancelSendChipSize(font()).toSize(); }

void CancelSendChip::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    // The ring is a child widget, so it has to be moved with each resize: 9 px from the right
    // edge, centred vertically. The face leaves that space free.
    m_countdown->move(width() - 9 - CountdownRing::kSize, (height() - CountdownRing::kSize) / 2);
}

void CancelSendChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCancelSendChipFace(painter, rect(), VelminaColors::of(this), font(), isDown());
}

namespace {
// Shared by measuring and painting, so the label is drawn with the metrics the chip was sized for.
QFont chipLabelFont(QFont font)
{
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

QSizeF cancelSendChipSize(const QFont &font)
{
    const int label = QFontMetrics(chipLabelFont(font)).horizontalAdvance(l10n::tr(QStringLiteral("Отменить")));
    // From left to right: padding 13, icon 16, gap 7, label, gap 8, ring, padding 9.
    // paintCancelSendChipFace() and resizeEvent() use the same numbers, so a change here has to be
    // made there too. A label 70 wide spans 36 to 106 and the ring starts at 114.
    return QSizeF(13 + 16 + 7 + label + 8 + CountdownRing::kSize + 9, 7 + CountdownRing::kSize + 7);
}

void paintCancelSendChipFace(QPainter &painter, const QRectF &rect, const VelminaColors &colors, const QFont &font,
                             bool down)
{
    // The painter belongs to the caller, so its pen, brush, font and hints are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra pixel at the bottom makes room for the shadow, which is shifted down by 1.5 and so
    // ends half a pixel inside the rect.
    const QRectF body = rect.adjusted(1, 1, -1, -2);
    // A soft shadow under the stadium, then the raised surface.
    painter.setPen(Qt::NoPen);
    // Integer division: 85 / 3 = 28 of 255, an opacity of about 11 %.
    painter.setBrush(QColor(0, 0, 0, 0x55 / 3));
    painter.drawRoundedRect(body.translated(0, 1.5), body.height() / 2, body.height() / 2);
    QColor fill = colors.raised();
    if (down)
        fill = fill.darker(108);
    painter.setBrush(fill);
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    const QRectF icon(rect.left() + 13, rect.top() + (rect.height() - 16) / 2.0, 16, 16);
    // The icon font's cancel glyph is the composer's close.
    VelminaIcons::paint(painter, icon, hugeIcon(0xF659), colors.accent);
    painter.setFont(chipLabelFont(font));
    painter.setPen(colors.textMain);
    const QRectF label(icon.right() + 7, rect.top(), rect.right() - icon.right() - 7 - 8 - CountdownRing::kSize - 9,
                       rect.height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QStringLiteral("Отменить")));
    painter.restore();
}

// ---- PendingSendBubble ----------------------------------------------------

PendingSendBubble::PendingSendBubble(Clock &clock, QString itemId, const QString &text, const QString &styleId,
                                     std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_itemId(std::move(itemId)), m_text(MessageMarkup::maskSpoilers(text)),
      m_styleId(styleId), m_enteredAt(clock.monotonic())
{
    setObjectName(QStringLiteral("pending-send-bubble"));
    auto *face = new PendingBubbleFace;
    face->styleId = styleId;
    face->setObjectName(QStringLiteral("pending-send-face"));
    face->setParent(this);
    m_bubble = face;
    m_label = new PendingText;
    m_label->setParent(m_bubble);
    m_label->setObjectName(QStringLiteral("pending-send-text"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    m_chip = new CancelSendChip(clock, kCountdownSeconds, this);
    // The callback may be empty; a click then does nothing.
    connect(m_chip, &QToolButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    whenThemed(this, [this](QWidget *) { relayout(); });
    // The face, the label and the chip must all exist by now, since the layout sizes and moves
    // each of them.
    relayout();
}

void PendingSendBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once, when it first shows where it stands: it fades in over 260 ms, or
    // shows at once when motion is reduced.
    if (m_entranceStarted)
        return;
    m_entranceStarted = true;
    if (reducedMotionDuration(this, kEntrance) == Duration::zero())
        return;
    // The fade counts from the first show, not from construction, so a bubble built earlier does
    // not skip part of it.
    m_enteredAt = m_clock.monotonic();
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setOpacity(0);
    // The widget takes ownership of the effect; m_fade only observes it.
    setGraphicsEffect(m_fade);
    m_entrance = m_clock.repeating(kPendingFrame, [this] { tick(); });
}

// The share of the entrance that has passed: 130 ms of 260 gives 0.5. Without an effect it is 1,
// which covers a finished entrance, reduced motion and a bubble not shown yet.
double PendingSendBubble::entranceProgress() const
{
    if (!m_fade)
        return 1;
    return std::clamp(double((m_clock.monotonic() - m_enteredAt).count()) / double(kEntrance.count()), 0.0, 1.0);
}

void PendingSendBubble::tick()
{
    const double t = entranceProgress();
    // The clamp cuts off the overshoot, so full opacity is reached at about t = 0.37, some 96 ms
    // in, and held until the end.
    if (m_fade)
        m_fade->setOpacity(std::clamp(pendingEaseOutBack(t), 0.0, 1.0));
    if (t >= 1) {
        m_entrance.reset();
        // Full opacity needs no effect (and keeps the glass below sharp).
        setGraphicsEffect(nullptr);
        // Removing the effect deleted it, so the pointer must be cleared; entranceProgress() also
        // reads null as finished.
        m_fade = nullptr;
    }
}

void PendingSendBubble::setAvailableWidth(int width)
{
    if (width == m_available)
        return;
    m_available = width;
    relayout();
    updateGeometry();
}

void PendingSendBubble::setStyleId(const QString &styleId)
{
    if (styleId == m_styleId)
        return;
    m_styleId = styleId;
    // The cast holds because the constructor makes m_bubble a PendingBubbleFace and nothing
    // replaces it.
    static_cast<PendingBubbleFace *>(m_bubble)->styleId = styleId;
    m_bubble->update();
}

QString PendingSendBubble::shownText() const
{
    return m_label->text();
}

void PendingSendBubble::relayout()
{
    const QFont font = pendingFont(this);
    m_label->setFont(font);
    const VelminaColors &colors = VelminaColors::of(this);
    const MessageBubbleStyle &style = MessageBubbleStyle::fromId(m_styleId);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, readableTextOn(style.fillFor(colors.msgOut, colors.bgBody)));
    m_label->setPalette(palette);
    const int maxBubble = int(std::floor(m_available * kMaxWidthShare));
    // The 6 is the strip the face keeps for the tail. With 400 available, the bubble may be 296
    // wide and the text 262. At least 1 is kept so that line breaking gets a positive width.
    const int textRoom = std::max(1, maxBubble - 2 * kBubblePadX - 6);
    const QStringList lines = pendingLines(m_text, font, textRoom, kMaxLines);
    m_lines = int(lines.size());
    m_label->setText(lines.join(QLatin1Char('\n')));
    const QFontMetricsF metrics(font);
    double textWidth = 0;
    for (const QString &line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // Rounded up to 21 while the label steps by 20.8, so six lines need 124.8 px and get 126.
    const int lineHeight = int(std::ceil(kPendingFontPx * kPendingLineHeight));
    const int textHeight = std::max(1, m_lines) * lineHeight;
    // A short text shrinks the bubble: 100.2 wide becomes 101 + 28 + 6 = 135.
    const int bubbleWidth = std::min(maxBubble, int(std::ceil(textWidth)) + 2 * kBubblePadX + 6);
    m_bubble->setFixedSize(bubbleWidth, textHeight + 2 * kBubblePadY);
    m_label->setGeometry(kBubblePadX, kBubblePadY, bubbleWidth - 2 * kBubblePadX - 6, textHeight);
    m_chip->resize(m_chip->sizeHint());
    updateGeometry();
    // The bubble's size may have changed without this widget being resized, so the children are
    // placed again here. The handler ignores its event, which is why null can be passed.
    resizeEvent(nullptr);
}

// The argument is unused: the height follows the lines broken for m_available, so a new width
// takes effect through setAvailableWidth().
int PendingSendBubble::heightForWidth(int) const
{
    return kOuterTop + m_bubble->height() + kChipGap + m_chip->height() + kOuterBottom;
}

QSize PendingSendBubble::sizeHint() const
{
    return {m_available, heightForWidth(m_available)};
}

void PendingSendBubble::resizeEvent(QResizeEvent *)
{
    const int right = width() - kOuterRight;
    // Both are right-aligned but never start left of kOuterLeft. The chip stands 6 further in,
    // under the visible body's edge rather than the tail's: at width 400 both end at 376.
    m_bubble->move(std::max(kOuterLeft, right - m_bubble->width()), kOuterTop);
    m_chip->move(std::max(kOuterLeft, right - m_chip->width() - 6), kOuterTop + m_bubble->height() + kChipGap);
}

} // namespace velmina
