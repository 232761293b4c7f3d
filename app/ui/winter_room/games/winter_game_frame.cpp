/*
 * Builds the page a winter game is played on and runs the showing and leaving of its result card.
 * A game puts its board in with setBody(), keeps the header current with setBadges() and ends a
 * round with setResult(), which fills the card and raises the veil over the page. While the card
 * enters, the live widget is hidden and the veil paints a grabbed picture of it, faded and scaled
 * by m_entrance; when the tween stops, the picture is dropped and the real card appears.
 * placeVeil() sets the geometry of veil and card, and must run before the card is grabbed.
 */
#include "ui/winter_room/games/winter_game_frame.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_stills.h"
#include "utils/async.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <algorithm>

namespace velmina {

namespace {

// Fully opaque (alpha FF), which the page's WA_OpaquePaintEvent depends on.
constexpr QRgb kGamePageColor = 0xFF10203C;
// Alpha B3 is about 70 %, so the finished board still shows faintly through.
constexpr QRgb kGameVeilColor = 0xB3060D1C;
constexpr int kGameCardWidth = 360;

QFont gameFont(double size, QFont::Weight weight = QFont::Bold)
{
    QFont font;
    // Pixel sizes are whole numbers in QFont, hence the rounding.
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(weight);
    return font;
}

// The title's two lines, the second ended by an ellipsis when it runs on.
class GameTitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString &text)
    {
        // The label's own text holds the line break and the ellipsis, so the whole title is kept
        // apart and each new width starts from it.
        m_full = text;
        elide();
    }
    const QString &fullText() const { return m_full; }
    // A narrow minimum lets the title shrink below its text instead of forcing the header wider.
    QSize minimumSizeHint() const override { return {24, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        const QFontMetricsF metrics(font());
        // At least 1, for a label that has no width yet.
        const double width = std::max(contentsRect().width(), 1);
        QStringList lines;
        QString rest = m_full;
        for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
            // The second line takes all that is left, shortened if need be; a title that fits the
            // first line ends here as well.
            if (line == 1 || metrics.horizontalAdvance(rest) <= width) {
                lines << metrics.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            // The longest run of whole words that fits the first line.
            qsizetype cut = rest.size();
            // Steps back from space to space. "Winter word game" is tried at 16, 11 and 6
            // characters; with no space left lastIndexOf() gives -1 and the loop ends.
            while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width)
                cut = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
            // Even the first word is too wide, so the title becomes a single shortened line.
            if (cut <= 0) {
                lines << metrics.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            lines << rest.left(cut);
            // Skips the space the line was broken at.
            rest = rest.mid(cut + 1);
        }
        const QString shown = lines.join(QLatin1Char('\n'));
        // Setting a label's text can trigger a new layout and so another resize; an unchanged text
        // stops that circle.
        if (shown != text())
            setText(shown);
        // Only a title shown whole on one line goes without the tooltip.
        setToolTip(shown == m_full ? QString() : m_full);
    }
    QString m_full;
};

QLabel *gameBadge(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(gameFont(14, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(255,255,255,36);"
                                        " border-radius: 16px; padding: 6px 12px; }"));
    // Badges keep the size of their text; the title gives way when the header is tight.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

FlakeCount::FlakeCount(qint64 count, double size, QString prefix, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_size(size)
    , m_prefix(std::move(prefix))
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relabel();
}

void FlakeCount::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    relabel();
    // The width depends on the digits, so 9 turning into 10 needs a new place in the layout, not
    // just a repaint.
    updateGeometry();
    update();
}

void FlakeCount::setColor(std::optional<QColor> color)
{
    // The size does not depend on the colour, so a repaint is enough. An empty colour goes back to
    // the theme's.
    m_color = color;
    update();
}

// The theme is asked at each call, so without a colour of its own the count follows a theme change
// at its next paint.
QColor FlakeCount::iconColor() const { return m_color.value_or(VelminaColors::of(this).accent); }
QColor FlakeCount::textColor() const { return m_color.value_or(VelminaColors::of(this).textMain); }

void FlakeCount::relabel()
{
    setAccessibleName(l10n::trFormat(QStringLiteral("{0}{1} снежинок"), {m_prefix, m_count}));
}

QSize FlakeCount::sizeHint() const
{
    const QFontMetricsF metrics(gameFont(m_size));
    // Icon, a gap of 0.3 of its size, then the number; paintEvent() starts the text at the
    // matching 1.3. At size 34 that is 44.2 plus the text, and 38 high.
    const double width = m_size + 0.3 * m_size + metrics.horizontalAdvance(text());
    return {int(std::ceil(width)), int(std::ceil(std::max(m_size, m_size * 1.1)))};
}

void FlakeCount::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - m_size) / 2;
    p.save();
    p.translate(0, top);
    paintFlakeIcon(p, QSizeF(m_size, m_size), iconColor());
    p.restore();
    p.setFont(gameFont(m_size));
    p.setPen(textColor());
    p.drawText(QRectF(1.3 * m_size, 0, width() - 1.3 * m_size, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Dark navy over the whole page; it takes every touch so the board under it
// cannot be played, and during the card's entrance paints the card itself.
class WinterGameFrame::Veil : public QWidget {
public:
    explicit Veil(WinterGameFrame *frame) : QWidget(frame), m_frame(frame) {}
    QPixmap picture;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(kGameVeilColor));
        if (picture.isNull())
            return;
        // The scroll area holds the card inside its viewport, so it is two parents up.
        const QWidget *scroll = m_frame->m_card->parentWidget()->parentWidget();
        // The place comes from the scroll area but the size from the card: a card taller than the
        // page would otherwise be squeezed into the visible box.
        const QRectF box(scroll->geometry().topLeft(), QSizeF(m_frame->m_card->size()));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(m_frame->resultOpacity());
        // Scales about the middle of the box, so the card grows evenly to all sides.
        p.translate(box.center());
        p.scale(m_frame->resultScale(), m_frame->resultScale());
        p.translate(-box.width() / 2, -box.height() / 2);
        p.drawPixmap(QRectF(QPointF(0, 0), box.size()), picture, QRectF(picture.rect()));
    }
    // An ignored mouse event would travel on to the parent page; accepting it ends it here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    WinterGameFrame *m_frame;
};

WinterGameFrame::WinterGameFrame(const QString &title, Clock &clock, WinterStills *stills, QWidget *parent)
    : NavigatorPage(parent)
    , m_clock(clock)
    , m_stills(stills)
    , m_entrance(clock, 0, QEasingCurve::OutBack)
{
    connect(&m_entrance, &ClockTween::valueChanged, this, [this] {
        // The entrance is over: the live card takes the picture's place, and its buttons can be
        // pressed from now on. With no picture there is nothing to swap and the veil is just
        // repainted.
        if (!m_entrance.isRunning() && !m_veil->picture.isNull()) {
            m_veil->picture = QPixmap();
            m_card->show();
        }
        m_veil->update();
    });
    // Qt then skips clearing the background, so paintEvent() must cover the whole page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *exit = new QToolButton(this);
    exit->setObjectName(QStringLiteral("game-exit"));
    exit->setIcon(QIcon(VelminaIcons::pixmap(VelminaIcons::close(), 24, Qt::white, 2)));
    exit->setIconSize(QSize(24, 24));
    exit->setAutoRaise(true);
    exit->setToolTip(l10n::tr(QStringLiteral("Выйти из игры")));
    exit->setAccessibleName(exit->toolTip());
    exit->setCursor(Qt::PointingHandCursor);
    connect(exit, &QToolButton::clicked, this, [this] { spawnDetached(leave()); });
    m_exit = exit;
    auto *titleLabel = new GameTitleLabel(this);
    titleLabel->setObjectName(QStringLiteral("game-title"));
    titleLabel->setFont(gameFont(18));
    titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    // The title's own width is ignored; with the stretch below it gets whatever the button and
    // badges leave.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel->setFullText(title);
    m_title = titleLabel;
    m_progress = gameBadge(this);
    m_progress->setObjectName(QStringLiteral("game-progress"));
    m_tally = gameBadge(this);
    m_tally->setObjectName(QStringLiteral("game-tally"));
    header->addWidget(exit);
    header->addWidget(titleLabel, 1);
    header->addWidget(m_progress);
    header->addWidget(m_tally);
    m_column->addLayout(header);

    // The veil is in no layout, since it has to lie over the header and the board; placeVeil()
    // gives it its size.
    m_veil = new Veil(this);
    m_veil->setObjectName(QStringLiteral("game-veil"));
    m_veil->hide();
    auto *scroll = new QScrollArea(m_veil);
    scroll->setObjectName(QStringLiteral("game-result-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The card is as wide as its box; only a card taller than the page
    // scrolls, and only down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the card has a background: round corners over the veil.
    scroll->setStyleSheet(QStringLiteral("#game-result-scroll, #game-result-scroll > QWidget { background: transparent; }"));
    // Created without a parent; setWidget() at the end hands it to the scroll area, which owns it
    // from then on.
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("game-result"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(24, 24, 24, 16);
    card->setSpacing(10);
    m_cardTitle = new QLabel(m_card);
    m_cardTitle->setObjectName(QStringLiteral("game-result-title"));
    m_cardTitle->setFont(gameFont(24));
    m_cardTitle->setAlignment(Qt::AlignCenter);
    m_cardTitle->setWordWrap(true);
    card->addWidget(m_cardTitle);
    m_cardFlakes = new FlakeCount(0, 34, QStringLiteral("+"), std::nullopt, m_card);
    m_cardFlakes->setObjectName(QStringLiteral("game-result-flakes"));
    card->addWidget(m_cardFlakes, 0, Qt::AlignHCenter);
    m_cardNote = new QLabel(l10n::tr(QStringLiteral("На сегодня снежинки из игр собраны")), m_card);
    m_cardNote->setObjectName(QStringLiteral("game-result-note"));
    m_cardNote->setAlignment(Qt::AlignCenter);
    m_cardNote->setWordWrap(true);
    card->addWidget(m_cardNote);
    m_cardLines = new QWidget(m_card);
    auto *lines = new QVBoxLayout(m_cardLines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    card->addWidget(m_cardLines);
    auto *again = new QPushButton(l10n::tr(QStringLiteral("Ещё раз")), m_card);
    again->setObjectName(QStringLiteral("game-again"));
    again->setCursor(Qt::PointingHandCursor);
    again->setMinimumHeight(48);
    // The callback is looked up at the click, so the button serves whichever result was set last.
    connect(again, &QPushButton::clicked, this, [this] {
        if (m_onRestart)
            m_onRestart();
    });
    m_again = again;
    card->addWidget(again);
    auto *back = new QPushButton(l10n::tr(QStringLiteral("К подаркам")), m_card);
    back->setObjectName(QStringLiteral("game-back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFlat(true);
    back->setMinimumHeight(40);
    connect(back, &QPushButton::clicked, this, [this] { Navigator::popPageOf(this); });
    m_back = back;
    card->addWidget(back);
    scroll->setWidget(m_card);
}

// Waits still pending hold their own share of this flag and learn from it that the page is gone.
WinterGameFrame::~WinterGameFrame() { *m_alive = false; }

void WinterGameFrame::setBadges(const QString &progress, const QString &tally)
{
    if (m_progress->text() != progress)
        m_progress->setText(progress);
    if (m_tally->text() != tally)
        m_tally->setText(tally);
}

void WinterGameFrame::setBody(QWidget *body)
{
    m_body = body;
    // This adds to the column and takes nothing out, so a page gets one body. A newly adopted
    // child lies on top of its siblings, which is why the veil is raised again.
    m_column->addWidget(body, 1);
    m_veil->raise();
}

void WinterGameFrame::setResult(std::optional<WinterGameResult> result)
{
    if (!result) {
        m_onRestart = {};
        // The picture goes before the tween is reset, so the tween's handler finds nothing to swap
        // and does not show the card.
        m_veil->picture = QPixmap();
        m_veil->hide();
        // Back to 0 at once, for the next card to enter from the start.
        m_entrance.animateTo(0, Duration::zero());
        return;
    }
    m_onRestart = result->onRestart;
    m_cardTitle->setText(result->title);
    m_cardFlakes->setCount(result->flakes);
    // The note stands only on a card that brought no snowflakes.
    m_cardNote->setVisible(result->flakes == 0);
    auto *lines = static_cast<QVBoxLayout *>(m_cardLines->layout());
    const QList<QLabel *> old = m_cardLines->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    // The labels are rebuilt only if their number or a text differs. Children are listed in the
    // order they were made, which is the order of the lines.
    bool same = old.size() == result->lines.size();
    for (int i = 0; same && i < old.size(); ++i)
        same = old[i]->text() == result->lines[i];
    if (!same) {
        // A deleted label leaves the layout by itself.
        qDeleteAll(old);
        for (const QString &text : result->lines) {
            auto *line = new QLabel(text, m_cardLines);
            line->setAlignment(Qt::AlignCenter);
            line->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(VelminaColors::of(this).textSec.name()));
            lines->addWidget(line);
        }
    }
    if (m_veil->isVisible()) {
        // A later answer (the snowflakes won) changes the card's lines: the
        // box it stands in takes its new height.
        placeVeil();
        // Still entering: the picture is what the player sees, so it is taken again with the new
        // lines. The running tween is left alone.
        if (!m_veil->picture.isNull())
            m_veil->picture = m_card->grab();
        return;
    }
    m_veil->show();
    m_veil->raise();
    // The card needs its final width and height before it is grabbed, and is hidden afterwards so
    // that it does not show beneath its own moving picture.
    placeVeil();
    m_card->show();
    m_veil->picture = m_card->grab();
    m_card->hide();
    m_entrance.animateTo(0, Duration::zero());
    m_entrance.animateTo(1, 420ms);
}

QWidget *WinterGameFrame::veil() const { return m_veil; }

// The OutBack curve passes 1 before it settles. Opacity is held within 0 and 1, while the scale
// may overshoot: 0 gives 0.8, 1.1 gives 1.02.
double WinterGameFrame::resultOpacity() const { return std::clamp(m_entrance.value(), 0.0, 1.0); }
double WinterGameFrame::resultScale() const { return 0.8 + 0.2 * m_entrance.value(); }

QCoro::Task<bool> WinterGameFrame::waitOpen(Duration delay)
{
    // A copy in the coroutine itself, since the page may be destroyed during the sleep. For the
    // same reason the flag is tested before stillOpen(), which touches the page.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await m_clock.sleep(delay);
    } catch (const WaitCancelled &) {
        // A cancelled wait is answered like a closed page.
        co_return false;
    }
    co_return *alive && stillOpen();
}

QCoro::Task<> WinterGameFrame::leave()
{
    // A guarded pop: the page, or the navigator, may keep it.
    Navigator *navigator = Navigator::of(this);
    // Does nothing while another page lies on top of this one.
    if (!navigator || !navigator->isTopMost(this))
        co_return;
    QCoro::Task<bool> popping = navigator->maybePop();
    // The page may be gone after this, so nothing of it is used any more.
    co_await std::move(popping);
}

void WinterGameFrame::placeVeil()
{
    m_veil->setGeometry(rect());
    auto *scroll = m_veil->findChild<QScrollArea *>(QStringLiteral("game-result-scroll"));
    // At least 16 pixels stay free on both sides: a page 320 wide gives a card of 288, one 800
    // wide the full 360. Below 152 the card keeps its least width of 120.
    const int cardWidth = std::min(kGameCardWidth, std::max(width() - 32, 120));
    m_card->setFixedWidth(cardWidth);
    // The labels wrap, so the height follows from the width; without an answer for that width the
    // size hint serves. A card of 700 on a page 600 high gets a box of 568 and scrolls.
    const int wanted = m_card->heightForWidth(cardWidth);
    const int cardHeight = std::min(wanted > 0 ? wanted : m_card->sizeHint().height(), height() - 32);
    scroll->setGeometry((width() - cardWidth) / 2, std::max((height() - cardHeight) / 2, 16), cardWidth,
                        std::max(cardHeight, 1));
}

void WinterGameFrame::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // The card's colours, read once the page stands in its theme.
    const VelminaColors &colors = VelminaColors::of(this);
    // HexArgb keeps the surface colour's transparency, which the plain name() would drop.
    m_card->setStyleSheet(QStringLiteral("#game-result { background: %1; border-radius: 28px; }")
                              .arg(colors.surface.name(QColor::HexArgb)));
    m_cardTitle->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textMain.name()));
    m_cardNote->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSec.name()));
    m_again->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                          " font-weight: 600; font-size: 15px; }")
                               .arg(colors.accent.name(), colors.onPrimary().name()));
    m_back->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; font-size: 15px; }")
                              .arg(colors.accent.name()));
}

void WinterGameFrame::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // A hidden veil needs no care here, as setResult() places it when it is shown.
    if (m_veil->isVisible())
        placeVeil();
}

void WinterGameFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kGamePageColor));
    const auto sky = [](QPainter &painter, QSizeF size) { paintWinterScene(painter, size); };
    // With a store the sky goes through it under its own key; without one, or once it has been
    // destroyed and the QPointer is null, the scene is drawn directly at each paint.
    if (m_stills)
        paintWinterStill(p, size(), *m_stills, QStringLiteral("game-sky"), sky, devicePixelRatioF());
    else
        sky(p, size());
}

} // namespace velmina
