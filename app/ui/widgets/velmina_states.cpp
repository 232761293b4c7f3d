/*
 * Builds the widgets a screen shows in place of its content, or beside it, while data is loading,
 * missing or failed. VelminaStatusLayout is a scroll area that places its child by hand on every
 * resize; the load state and the list page stand in it. Their blocks and the empty state come from
 * statusColumn, which stacks a leading view, a title, a message and an action. Widgets made
 * without a parent are adopted by the layout they are added to. Painted widgets look their colours
 * up at each paint, while labels get theirs through styling callbacks.
 */
#include "ui/widgets/velmina_states.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

double statusContentMinHeight(double availableHeight, double verticalPadding)
{
    return std::max(0.0, availableHeight - verticalPadding);
}

// ---- status layout -----------------------------------------------------------

VelminaStatusLayout::VelminaStatusLayout(QWidget *child, double maxWidth, QMargins padding, QWidget *parent)
    : QScrollArea(parent)
    , m_child(child)
    , m_content(new QWidget)
    , m_maxWidth(maxWidth)
    , m_padding(padding)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sets the content's size itself, so the scroll area must not stretch the content to
    // the viewport.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    // The child moves into the content widget, so it scrolls with it and is deleted along with
    // this layout.
    child->setParent(m_content);
    setWidget(m_content);
    m_content->setAutoFillBackground(false); // after setWidget, which turns it on
}

int VelminaStatusLayout::contentMinHeight() const
{
    // Read from the viewport at each call: 600 high with 24 above and below gives 552.
    return int(std::lround(statusContentMinHeight(viewport()->height(), m_padding.top() + m_padding.bottom())));
}

void VelminaStatusLayout::relayout()
{
    const int available = viewport()->width();
    // With margins of 24 and a limit of 440, a 500-wide viewport gives 440 and a 300-wide one
    // gives 252. The inner max keeps a viewport narrower than its margins from giving a negative
    // width.
    const int w = int(std::min<double>(std::max(0, available - m_padding.left() - m_padding.right()), m_maxWidth));
    // The width has to be settled first: wrapped text grows taller as it gets narrower. A child
    // without such a dependency is given its hint's height.
    const int childHeight = m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
    // The larger height wins. In a 600-high viewport with margins of 24, a child of 200 gives
    // inner 552 and content 600, so nothing scrolls and the child starts at 24 + 176 = 200. A
    // child of 700 gives content 748, which scrolls, and the child starts at 24.
    const int inner = std::max(contentMinHeight(), childHeight);
    m_content->resize(available, inner + m_padding.top() + m_padding.bottom());
    m_child->setGeometry((available - w) / 2, m_padding.top() + (inner - childHeight) / 2, w, childHeight);
}

void VelminaStatusLayout::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A scroll area receives its viewport's resizes here, so a vertical scroll bar that appears
    // and takes width leads to another pass at the narrower width.
    relayout();
}

// ---- spinner -----------------------------------------------------------------

VelminaSpinner::VelminaSpinner(double size, double stroke, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_stroke(stroke)
{
    // The arc is drawn from m_size and not from the widget's real size, so a layout must not
    // stretch the widget.
    setFixedSize(sizeHint());
    setAccessibleName(l10n::tr(QStringLiteral("Загрузка")));
}

QSize VelminaSpinner::sizeHint() const
{
    return {int(std::ceil(m_size)), int(std::ceil(m_size))};
}

void VelminaSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VelminaColors::of(this).accent, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Half the pen's width plus one pixel keeps the stroke and its smoothed edge inside the
    // widget: size 32 with stroke 2.5 gives an inset of 2.25 and a box of 27.5.
    const double inset = m_stroke / 2 + 1;
    const QRectF box(inset, inset, m_size - 2 * inset, m_size - 2 * inset);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes
    // the arc turn clockwise. Phase 0.25 starts it at -90 degrees; the span of 270 leaves a
    // quarter open.
    p.drawArc(box, int(-m_phase * 360 * 16), 270 * 16);
}

void VelminaSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // When the reduced duration comes out as zero no animation starts, and the arc is drawn still
    // at its current phase.
    if (reducedMotionDuration(this, std::chrono::milliseconds(1000)) <= Duration::zero() || m_spin)
        return;
    auto *spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    spin->setEndValue(1.0);
    spin->setDuration(1000);
    // Loops until stopped. Phases 0 and 1 draw the same arc, so the turn shows no jump where it
    // starts over.
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
    m_spin = spin;
    spin->start(QAbstractAnimation::DeleteWhenStopped);
}

// A hidden spinner needs no ticks or repaints, so its animation ends here.
void VelminaSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_spin)
        m_spin->stop();
}

// ---- busy pill -----------------------------------------------------------------

namespace {

// Declared ahead because the busy pill below uses it before its definition; both unnamed
// namespaces are the same one within a source file.
TextStyle messageStyle(const QWidget *context, double size, int weight, double lineHeight);

// One line of text that ends in an ellipsis when it gets less than its
// natural width.
class ElidedLine : public QLabel {
public:
    explicit ElidedLine(const QString &text)
        : m_full(text)
    {
        // Without this, QLabel could take a message that looks like markup for rich text, and
        // cutting it would break the tags.
        setTextFormat(Qt::PlainText);
        setText(text);
    }
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        // Measured from the full text, not the shown one: a hint taken from the shortened text
        // would keep the line short even when room returns.
        return {fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 1, QLabel::sizeHint().height()};
    }
    // QLabel would ask for the whole text's width as its minimum; zero lets a layout squeeze the
    // line so that it can be elided.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // Another font changes how much text fits even when the width stays the same, and no
        // resize need follow.
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    void elide()
    {
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
        // setText can ask for a new layout pass, so it is called only on a real change. Each cut
        // starts from m_full, so the text grows back when the line widens.
        if (shown != text())
            setText(shown);
    }
    QString m_full;
};

} // namespace

CompactActivityNotice::CompactActivityNotice(const QString &message, const QString &semanticLabel, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(semanticLabel.isEmpty() ? message : semanticLabel);
    // Maximum makes the hint's width the upper limit: the pill does not stretch in a wide row, yet
    // may shrink in a narrow one, where the message gives way.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(9);
    row->addWidget(new VelminaSpinner(16, 2), 0, Qt::AlignVCenter);
    m_message = new ElidedLine(message);
    applyTextStyle(m_message, [](const QWidget *w) { return messageStyle(w, 13, 400, 1.3); });
    row->addWidget(m_message, 1, Qt::AlignVCenter);
}

QString CompactActivityNotice::shownText() const
{
    // The text as displayed, so it holds the ellipsis when the line was cut.
    return m_message->text();
}

void CompactActivityNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelminaColors::of(this).surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- blocks ------------------------------------------------------------------

namespace {

// The placeholder icon in textSec.
QLabel *iconLabel(const VelminaIcon &icon, double size)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    // The colour is baked into the pixmap, so it is rendered in the callback, with the label's own
    // theme and pixel ratio, not once at creation.
    whenThemed(label, [icon, size](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(icon, int(std::lround(size)), VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    return label;
}

TextStyle messageStyle(const QWidget *context, double size, int weight, double lineHeight)
{
    // What is not overridden here stays as the theme's bodyMedium has it.
    TextStyle style = themeOf(context).textTheme.bodyMedium.withSize(size).withWeight(weight);
    style.color = VelminaColors::of(context).textSec;
    style.lineHeight = lineHeight;
    return style;
}

// A column: the leading view, the title, the message and the action.
QWidget *statusColumn(QWidget *context, QWidget *leading, const QString &title, const QString &message,
                      double messageSize, int messageWeight, double lineHeight, QWidget *action, int actionGap)
{
    auto *block = new QWidget(context);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(leading, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(centredLabel(title, [](const QWidget *w) {
        return displayTitleStyle(w, VelminaColors::of(w).textMain);
    }));
    // The gap is added together with its part, so a missing message or action leaves no empty
    // space.
    if (!message.isEmpty()) {
        column->addSpacing(10);
        // Captured by value, because the styling callback can run after this function has
        // returned.
        column->addWidget(centredLabel(message, [=](const QWidget *w) {
            return messageStyle(w, messageSize, messageWeight, lineHeight);
        }));
    }
    if (action) {
        column->addSpacing(actionGap);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    block->setAccessibleName(title);
    return block;
}

} // namespace

VelminaLoadState::VelminaLoadState(const QString &title, const QString &message, bool loading,
                                   std::function<void()> onRetry, QWidget *parent)
    : VelminaStatusLayout(new QWidget, 440, {24, 24, 24, 24}, parent)
{
    QWidget *leading = nullptr;
    if (loading) {
        leading = new VelminaSpinner(32, 2.5);
        m_spinner = leading;
    } else {
        leading = iconLabel(hugeIcon(0xF2B7), 36);
    }
    // Depends on the callback alone, not on loading. Without one m_retry stays null, and
    // statusColumn then adds neither button nor gap.
    if (onRetry)
        m_retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), std::move(onRetry), hugeIcon(0xF130));
    // The block is first parented to the scroll area; adding it to the child's layout below moves
    // it into the scrolled content.
    QWidget *block = statusColumn(this, leading, title, message, 14, 400, 1.4, m_retry, 22);
    auto *box = new QVBoxLayout(child());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(block);
}

QWidget *makeListStateBlock(const VelminaIcon &icon, const QString &title, const QString &message, QWidget *action,
                            QMargins padding)
{
    auto *holder = new QWidget;
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(padding);
    auto *leading = iconLabel(icon, 36);
    QWidget *block = statusColumn(holder, leading, title, message, 13, 400, 1.5, action, 22);
    block->setMaximumWidth(440);
    // Centred by stretches, not by alignment: an aligned item gets its size
    // hint's width, so its wrapped text would be measured at one width and
    // laid out at another, clipping the last line.
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The block takes nearly all the width until it reaches its maximum of 440, then the two
    // stretches share the rest: a row of 640 leaves 100 on each side.
    row->addWidget(block, 1000);
    row->addStretch(1);
    box->addLayout(row);
    return holder;
}

VelminaStatusLayout *makeListStatePage(const VelminaIcon &icon, const QString &title, const QString &message,
                                       QWidget *action, QMargins padding)
{
    // The block gets no padding of its own, since the layout already applies it; passing it to
    // both would count it twice.
    return new VelminaStatusLayout(makeListStateBlock(icon, title, message, action, {}), 440, padding);
}

VelminaEmptyState::VelminaEmptyState(const VelminaIcon &icon, const QString &title, const QString &message,
                                     QWidget *action, double iconSize, QWidget *parent)
    : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(32, 24, 32, 24);
    auto *leading = iconLabel(icon, iconSize);
    leading->setContentsMargins(16, 16, 16, 16);
    box->addWidget(statusColumn(this, leading, title, message, 14, 500, 1.5, action, 18));
}

// ---- filled button -----------------------------------------------------------

VelminaFilledButton::VelminaFilledButton(const QString &label, std::function<void()> onPressed,
                                         std::optional<VelminaIcon> icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    // Without a callback the button still emits clicked, so a caller can connect to it.
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

QSize VelminaFilledButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int iconWidth = m_icon ? m_metrics.iconSize + 8 : 0;
    // A text line of 20 with padding 16 gives 52, which beats a minHeight of 48; a smaller result
    // falls back to minHeight.
    const int height = m_metrics.verticalPadding > 0 ? metrics.height() + 2 * m_metrics.verticalPadding : 0;
    return {metrics.horizontalAdvance(text()) + iconWidth + 2 * m_metrics.horizontalPadding,
            std::max(m_metrics.minHeight, height)};
}

void VelminaFilledButton::setMetrics(Metrics metrics)
{
    m_metrics = metrics;
    // Replaces the 48 set in the constructor, which would otherwise hold a smaller minHeight up.
    setMinimumHeight(metrics.minHeight);
    updateGeometry();
    update();
}

void VelminaFilledButton::setFill(std::optional<QColor> fill)
{
    m_fill = std::move(fill);
    update();
}

void VelminaFilledButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button reads as one: dimmed, as the other controls are.
    if (!isEnabled())
        p.setOpacity(0.45);
    p.setPen(Qt::NoPen);
    QColor fill = m_fill.value_or(colors.accent);
    // Lightness is the mean of the strongest and weakest channel: pure red is 0.5 and gets white,
    // a grey of 200 is about 0.78 and gets black. It is chosen before the pressed state darkens
    // the fill, so the label keeps its colour during a press.
    const QColor label = m_fill ? (m_fill->lightnessF() < 0.6 ? QColor(Qt::white) : QColor(Qt::black)) : colors.onPrimary();
    if (isDown())
        fill = fill.darker(112);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (hasFocus()) {
        p.setPen(QPen(colors.onPrimary(), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring lies 3 inside the edge, and its radius is 3 smaller so that the curves stay
        // parallel: a height of 48 gives 24 outside and 21 here.
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), height() / 2.0 - 3, height() / 2.0 - 3);
    }
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int iconSize = m_metrics.iconSize;
    const int iconWidth = m_icon ? iconSize + 8 : 0;
    // Icon and text are centred as one group with at least 8 free on each side. At width 200, a
    // text of 90 and an icon part of 26 make 116, so x is 42. At width 120 a long text is capped
    // to 104, x is 8, and the text gets 78 after the icon.
    const int contentWidth = std::min(width() - 16, metrics.horizontalAdvance(text()) + iconWidth);
    int x = (width() - contentWidth) / 2;
    if (m_icon) {
        p.drawPixmap(x, (height() - iconSize) / 2,
                     VelminaIcons::pixmap(*m_icon, iconSize, label, devicePixelRatioF()));
        x += iconWidth;
    }
    p.setFont(font);
    p.setPen(label);
    p.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(text(), Qt::ElideRight, width() - x - 8));
}

bool addListLoadState(QBoxLayout *column, bool loading, const std::optional<QString> &error,
                      const QString &loadingTitle, const QString &name, std::function<void()> retry)
{
    if (!loading && !error)
        return false;
    // Loading wins when an error is also set, and the retry is then left unused. The error is read
    // only when not loading, where the check above has made sure that it exists. Its text serves
    // as the title.
    auto *state = loading ? new VelminaLoadState(loadingTitle, {}, true)
                          : new VelminaLoadState(*error, {}, false, std::move(retry));
    state->setObjectName(name + (loading ? QStringLiteral("-loading") : QStringLiteral("-error")));
    // A scroll area can be squeezed below its content's height; this minimum leaves 312 for the
    // block after the margins of 24.
    state->setMinimumHeight(360);
    column->addWidget(state);
    column->addStretch(1);
    return true;
}

} // namespace velmina
