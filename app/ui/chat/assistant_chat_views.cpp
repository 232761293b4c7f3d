/*
 * Draws the assistant chat's own panels: the loading state, the welcome panel, the thinking bubble
 * and the limit card. Much of it is painted by hand with fixed pixel geometry, so row heights,
 * card insets, separators and size hints depend on each other and must change together. Texts and
 * choices come from the rules functions, and the painting code reads its colours from
 * VelminaColors on each paint. Time comes through the Clock passed in: the welcome panel turns its
 * headline only while shown, the bubble follows a motion loop, and the limit card repaints on a
 * tick.
 */
#include "ui/chat/assistant_chat_views.h"

#include "l10n/tr.h"
#include "ui/bubbles/assistant_cards.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/motion_loop.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

const VelminaIcon kAssistantGlyph = hugeIcon(0xF1C0);

// The assistant's 38 px round avatar: its icon on the surface colour.
void paintAssistantAvatar(QPainter &painter, const QRectF &circle, const VelminaColors &colors)
{
    // Leaves its pen and brush set on the painter; the thinking bubble sets its own before drawing
    // on.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surface);
    painter.drawEllipse(circle);
    // Half of 19 is 9.5, which centres the icon in the circle.
    VelminaIcons::paint(painter, QRectF(circle.center() - QPointF(9.5, 9.5), QSizeF(19, 19)), kAssistantGlyph,
                        colors.accent);
}

// The avatar as a widget for use in a layout; the thinking bubble calls the paint function
// directly instead.
class AssistantAvatar : public QWidget {
public:
    explicit AssistantAvatar(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(38, 38); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAssistantAvatar(painter, QRectF(rect()), VelminaColors::of(this));
    }
};

// One prompt of the welcome card: its icon box, title and subtitle, and an
// arrow; the whole row takes the tap.
class PromptRow : public QAbstractButton {
public:
    PromptRow(const AiWelcomePrompt &item, QWidget *parent) : QAbstractButton(parent), m_item(item)
    {
        // PromptCard draws its separators in steps of the same 64 px, so the two must change
        // together.
        setFixedHeight(64);
        setCursor(Qt::PointingHandCursor);
        // The row paints its title itself and sets no button text, so a screen reader needs the
        // name given here.
        setAccessibleName(l10n::tr(QString::fromUtf8(item.title)));
        setObjectName(QStringLiteral("ai-prompt-row"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        if (isDown()) {
            painter.fillRect(rect(), withAlpha(colors.accent, 0.06));
        }
        // 12 px above and below the 40 px box fill the row's 64.
        const QRectF box(14, 12, 40, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colors.accent, 0.12));
        painter.drawRoundedRect(box, 14, 14);
        VelminaIcons::paint(painter, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), hugeIcon(m_item.icon),
                            colors.accent);
        // 14 + 40 + 12 gives 66, the inset at which PromptCard starts its separators, so lines and
        // text align.
        const double textLeft = box.right() + 12;
        // What is taken off on the right is a 10 px gap, the 20 px arrow and its 14 px margin. A
        // row 400 px wide leaves 400 - 66 - 44 = 290 for the text; longer text is elided.
        const double textWidth = width() - textLeft - 10 - 20 - 14;
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::Bold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
        QFont sub = font();
        sub.setPixelSize(13);
        sub.setWeight(QFont::Medium);
        painter.setFont(title);
        painter.setPen(colors.textMain);
        painter.drawText(QRectF(textLeft, 12, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(title).elidedText(l10n::tr(QString::fromUtf8(m_item.title)), Qt::ElideRight,
                                                         textWidth));
        painter.setFont(sub);
        painter.setPen(colors.textSec);
        painter.drawText(QRectF(textLeft, 36, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(sub).elidedText(l10n::tr(QString::fromUtf8(m_item.subtitle)), Qt::ElideRight,
                                                       textWidth));
        VelminaIcons::paint(painter, QRectF(width() - 14 - 20, 22, 20, 20), iconly(0xE910),
                            withAlpha(colors.textSec, 0.72));
    }

private:
    // Takes the colour by value, so the theme's own colour is not changed.
    static QColor withAlpha(QColor color, double alpha)
    {
        color.setAlphaF(alpha);
        return color;
    }
    AiWelcomePrompt m_item;
};

// The rounded card the prompt rows sit on, with its soft accent shadow.
class PromptCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        // These insets leave room for the glow and equal the margins of the layout that holds the
        // rows; if they differ, the rows slide off the card.
        const QRectF card = QRectF(rect()).adjusted(6, 4, -6, -10);
        // Stacks six translucent shapes from the outermost in, with alpha rising from 0.025 to
        // 0.15, so the glow is densest near the card. The top edge moves by 4 - i and the bottom
        // edge by i, which sets the glow 2 px lower than the card. The largest shape still ends 2
        // px inside the widget at the top and sides and 4 px at the bottom, so nothing is cut off.
        for (int i = 6; i >= 1; --i) {
            QColor glow = colors.accent;
            glow.setAlphaF(0.025 * (7 - i));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawRoundedRect(card.adjusted(-i + 2, -i + 4, i - 2, i), 28 + i, 28 + i);
        }
        // The pen is still off from the loop, so the card gets no outline.
        painter.setBrush(colors.surface);
        painter.drawRoundedRect(card, 28, 28);
        painter.setPen(QPen(colors.border, 1));
        // The row height of PromptRow. The loop draws three lines for four prompts, so another
        // prompt in aiWelcomePrompts needs another line here.
        const double step = 64;
        for (int i = 1; i < 4; ++i)
            painter.drawLine(QPointF(card.left() + 66, card.top() + step * i), QPointF(card.right() - 14, card.top() + step * i));
    }
};

} // namespace

AiConversationLoading::AiConversationLoading(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ai-conversation-loading"));
    auto *column = new QVBoxLayout(this);
    // The bottom margin lifts the centred group 40 px above the middle.
    column->setContentsMargins(0, 0, 0, 80);
    column->addStretch(1);
    column->addWidget(new AssistantAvatar, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(new VelminaSpinner(24, 2.5), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *text = plainLabel(l10n::tr(QStringLiteral("Открываю диалог…")));
    whenThemed(text, [](QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(600);
        style.color = VelminaColors::of(w).textSec;
        setTextStyle(static_cast<QLabel *>(w), style);
    });
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

AiWelcomePanel::AiWelcomePanel(Clock &clock, std::function<void(const QString &)> onSelectPrompt, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_onSelect(std::move(onSelectPrompt))
{
    setObjectName(QStringLiteral("ai-welcome-panel"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    // With stretches of 1, 100 and 1 the holder takes nearly the whole width until it reaches its
    // 430 px maximum; past that the outer stretches share the rest and keep it centred. A panel
    // 800 px wide shows the holder at 430 with equal space on both sides.
    outer->addStretch(1);
    auto *holder = new QWidget;
    holder->setMaximumWidth(430);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    holder->setLayout(column);
    outer->addWidget(holder, 100);
    outer->addStretch(1);
    column->addStretch(1);
    m_greeting = plainLabel(greetingText());
    m_greeting->setObjectName(QStringLiteral("ai-welcome-greeting"));
    whenThemed(m_greeting, [](QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(17).withWeight(500);
        style.color = VelminaColors::of(w).textSec;
        setTextStyle(static_cast<QLabel *>(w), style);
    });
    column->addWidget(m_greeting);
    column->addSpacing(8);
    m_headline = plainLabel(headlineText());
    m_headline->setObjectName(QStringLiteral("ai-welcome-headline"));
    // A fixed height keeps the prompts below from moving when the headline changes.
    m_headline->setFixedHeight(102);
    m_headline->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    whenThemed(m_headline, [](QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(32).withWeight(400);
        style.families = QStringList{displayFontFamilyOf(w)} + style.families;
        style.letterSpacing = -0.9;
        style.lineHeight = 1.04;
        style.color = VelminaColors::of(w).textMain;
        setTextStyle(static_cast<QLabel *>(w), style);
    });
    column->addWidget(m_headline);
    column->addSpacing(12);
    auto *card = new PromptCard;
    auto *rows = new QVBoxLayout(card);
    // The same insets as the card rectangle in PromptCard::paintEvent.
    rows->setContentsMargins(6, 4, 6, 10);
    rows->setSpacing(0);
    for (const AiWelcomePrompt &item : aiWelcomePrompts()) {
        auto *row = new PromptRow(item, card);
        // Translated once and captured by value, while the row translates its title and subtitle
        // on each paint.
        const QString prompt = l10n::tr(QString::fromUtf8(item.prompt));
        connect(row, &QAbstractButton::clicked, this, [this, prompt] {
            if (m_onSelect)
                m_onSelect(prompt);
        });
        rows->addWidget(row);
        m_rows << row;
    }
    column->addWidget(card);
    column->addStretch(1);
}

AiWelcomePanel::~AiWelcomePanel() = default;

// Reads the hour at the time of the call, so the greeting changes only when the panel is built or
// shown again, not while it stays open.
QString AiWelcomePanel::greetingText() const
{
    return aiGreeting(m_clock.nowLocal().time().hour()) + QStringLiteral(" 👋");
}

QString AiWelcomePanel::headlineText() const
{
    // An index past the end would give a null pointer here, which fromUtf8 turns into an empty
    // string.
    return l10n::tr(QString::fromUtf8(aiHeadlines().value(m_index)));
}

void AiWelcomePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The hour may have moved on while the panel was hidden.
    m_greeting->setText(greetingText());
    // The test keeps a timer that is already running from being replaced by a new one, which would
    // restart the interval.
    if (!m_timer)
        m_timer = m_clock.repeating(kAiHeadlineEvery, [this] { nextHeadline(); });
}

// Drops the timer but keeps m_index, so the next show starts with the same headline and a full
// interval.
void AiWelcomePanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.reset();
}

// The timer keeps ticking under reduced motion and the setting is asked on each tick, so a change
// takes effect without showing the panel again.
void AiWelcomePanel::nextHeadline()
{
    // Under reduced motion the first headline stays.
    if (reducedMotionDuration(this, std::chrono::milliseconds(220)) == Duration::zero())
        return;
    // Wraps from the last headline to the first: with four of them, 3 is followed by 0.
    m_index = (m_index + 1) % int(aiHeadlines().size());
    m_headline->setText(headlineText());
}

AiThinkingBubble::AiThinkingBubble(Clock &clock, PerformanceSettings *performance, QWidget *parent)
    : QWidget(parent), m_title(l10n::tr(QStringLiteral("ОРВЕН AI думает")))
    , m_loop(new MotionLoop(this, clock, performance, std::chrono::milliseconds(1280)))
{
    setObjectName(QStringLiteral("ai-thinking-bubble"));
    // Clicks pass through the bubble to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_loop, &MotionLoop::valueChanged, this, [this] { update(); });
    // Gives the bubble its size even where no layout does.
    resize(sizeHint());
}

void AiThinkingBubble::setLabel(const QString &label)
{
    // An empty label falls back to the default title, so the bubble is not left without text.
    const QString title = aiThinkingTitle(label.isEmpty() ? l10n::tr(QStringLiteral("ОРВЕН AI думает")) : label);
    if (title != m_title) {
        m_title = title;
        update();
    }
}

// 336 by 126: the avatar with its gap, then the bubble's area. The painted bubble is smaller, from
// 46 to 312 across and 4 to 108 down, which leaves room for the shadow 3 px below it.
QSize AiThinkingBubble::sizeHint() const { return {38 + 8 + 282 + 8, 4 + 112 + 10}; }

void AiThinkingBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    // When the loop is not running the bubble holds one fixed pose: a half-lit orb and level dots
    // of equal strength.
    const bool still = !m_loop->isRunning();
    const double t = still ? 0.35 : m_loop->value();
    // Swings between 0 and 1 once in each loop: 0.5 at t = 0, 1 at 0.25 and 0 at 0.75.
    const double e = still ? 0.5 : (std::sin(2 * M_PI * t) + 1) / 2;
    const QRectF bubble(38 + 8, 4, 282 - 16, 112 - 8);
    paintAssistantAvatar(painter, QRectF(0, bubble.bottom() - 38, 38, 38), colors);
    QPainterPath shape;
    shape.addRoundedRect(bubble, 26, 26);
    // Squares off the bottom left corner beside the avatar from a 26 px radius to 10. The inner
    // shape is 52 px wide so that its right-hand rounding falls outside the 26 px corner square
    // and is cut away by the intersection.
    QPainterPath corner;
    corner.addRect(QRectF(bubble.left(), bubble.bottom() - 26, 26, 26));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(bubble.left(), bubble.bottom() - 26, 52, 26), 10, 10);
    shape = shape.united(corner.intersected(inner));
    QColor shadow = colors.accent;
    shadow.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // Drawn before the bubble, which covers all of the shadow but its lower rim.
    painter.drawPath(shape.translated(0, 3));
    painter.setBrush(colors.msgIn);
    painter.drawPath(shape);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.15);
    painter.setFont(font);
    painter.setPen(colors.textSec);
    const QRectF titleRect(bubble.left() + 18, bubble.top() + 14, bubble.width() - 36, 18);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, titleRect.width()));
    // The orb: a halo and a lit sphere that breathes with the dots.
    const QPointF orb(bubble.left() + 18 + 23, titleRect.bottom() + 13 + 23);
    // The halo keeps its radius of 23 and only its strength moves, from alpha 0.25 to 0.45.
    QRadialGradient halo(orb, 23);
    QColor haloInner = colors.accent;
    haloInner.setAlphaF(0.2 * e + 0.25);
    QColor haloOuter = colors.accent;
    haloOuter.setAlphaF(0);
    halo.setColorAt(0, haloInner);
    halo.setColorAt(1, haloOuter);
    painter.setBrush(halo);
    painter.drawEllipse(orb, 23, 23);
    // The radius runs from 17.29 to 19.38, so the sphere stays inside the halo.
    const double r = 19 * (0.11 * e + 0.91);
    // The light sits up and to the left of the centre, by 35 percent of the radius each way, and
    // moves with the sphere as it grows.
    QRadialGradient lit(orb - QPointF(r * 0.35, r * 0.35), r * 1.4);
    lit.setColorAt(0, colors.accent.lighter(150));
    lit.setColorAt(1, colors.accent);
    painter.setBrush(lit);
    painter.drawEllipse(orb, r, r);
    // Six dots, each a little later than the one before.
    double x = orb.x() + 23 + 16;
    for (int index = 0; index < 6; ++index) {
        // The phase wraps at 1 and is shifted by 0.13 for each dot. At t = 0.5 the first dot has m
        // = 0.5, level 1 and the full lift of 3.5 px, the second has m = 0.63 and level 0.74, and
        // the last wraps to m = 0.15 and level 0.3.
        const double m = std::fmod(t + 0.13 * index, 1.0);
        const double level = still ? 0.5 : std::clamp(1 - std::abs(2 * m - 1), 0.0, 1.0);
        const double lift = still ? 0 : -3.5 * std::sin(M_PI * m);
        QColor dot;
        // The first three dots pulse in opacity; the others blend from the surface colour to the
        // accent at a fixed opacity.
        if (index < 3) {
            dot = colors.accent;
            dot.setAlphaF(0.48 + 0.52 * level);
        } else {
            dot = lerpColor(colors.surface, colors.accent, level);
            dot.setAlphaF(0.76);
        }
        // The side goes from 5.46 to 7.56 px around a fixed centre, so the 16 px spacing does not
        // change with the pulse.
        const double side = 7 * (0.78 + 0.3 * level);
        painter.setBrush(dot);
        painter.drawEllipse(QPointF(x + 3.5, orb.y() + lift), side / 2, side / 2);
        x += 7 + 9;
    }
}

AiLimitCard::AiLimitCard(Clock &clock, AiLimitDetails details, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_details(std::move(details))
{
    setObjectName(QStringLiteral("ai-limit-card"));
    // A tick only asks for a repaint, since paintEvent reads the clock anew.
    m_ticker = m_clock.repeating(kAiLimitTick, [this] { update(); });
}

QString AiLimitCard::resetText() const
{
    // Negative once the reset has passed, and handed on as it is.
    const qint64 left = m_clock.nowLocal().msecsTo(m_details.resetAt);
    return aiLimitResetText(std::chrono::milliseconds(left));
}

QString AiLimitCard::momentText() const { return aiLimitResetMomentText(m_details.resetAt, m_clock.nowLocal()); }

QSize AiLimitCard::sizeHint() const { return {int(kAiLimitCardMaxWidth), heightForWidth(int(kAiLimitCardMaxWidth))}; }

// Measures with the same layout function that paintEvent draws from, so height and picture agree.
// Rounding up keeps a fraction of a pixel from being cut off.
int AiLimitCard::heightForWidth(int width) const
{
    return int(std::ceil(layoutAiLimitCard(m_details, width, font(), m_clock.nowLocal()).height));
}

void AiLimitCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Read once, so layout and painting work from the same moment.
    const QDateTime now = m_clock.nowLocal();
    paintAiLimitCard(painter, layoutAiLimitCard(m_details, width(), font(), now), QPointF(0, 0), now,
                     VelminaColors::of(this));
}

} // namespace velmina
