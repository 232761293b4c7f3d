// The winter games' workshop tiles, quest rows and the closed view with its
// countdown, as the page shows them.

#include "ui/winter_room/games/winter_game_page.h"

#include "ui/winter_room/games/winter_game_parts.h"

namespace velmina {

using namespace winter_game_parts;

WinterRewardTile::WinterRewardTile(WinterGame &game, WinterReward reward, QWidget *parent)
    : QAbstractButton(parent)
    , m_game(game)
    , m_reward(std::move(reward))
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("reward-") + m_reward.id);
    refresh();
}

// A balance equal to the price counts as enough.
double WinterRewardTile::priceOpacity() const { return m_game.flakes() >= m_reward.price ? 1 : 0.55; }

// The fixed parts come to 106 and the scaled rows to 56, so scale 1 gives 162 plus the title's
// box, scale 1.5 gives 190 plus it. paintEvent() relies on the same figures: its title box starts
// at 58 + 16 = 74.
double WinterRewardTile::tileHeight(double textScale)
{
    // The picture, the title's box, two lines of the kind and the price.
    return 58 + 16 + titleBoxHeight(textScale) + 8 + 34 * textScale + 22 * textScale + 24;
}

QFont WinterRewardTile::titleFont() const { return pageFont(14 * textScaleOf(this), QFont::DemiBold); }

QStringList WinterRewardTile::titleLines() const { return wrappedLines(m_reward.title, titleFont(), width() - 16, 4); }

// Painting reads ownership and balance from the game afresh, so only the spoken name is rebuilt
// here. Has to run after a purchase or a change in the flakes, since the price's opacity follows
// the balance.
void WinterRewardTile::refresh()
{
    const bool owned = m_game.owns(m_reward.id);
    setAccessibleName(winterRewardKindLabel(m_reward.kind) + QStringLiteral(": ") + m_reward.title + QStringLiteral(", ") +
                      (owned ? l10n::tr(QStringLiteral("получено"))
                             : QString::number(m_reward.price) + l10n::tr(QStringLiteral(" снежинок"))));
    update();
}

void WinterRewardTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    const bool owned = m_game.owns(m_reward.id);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 22, 22);
    p.fillPath(tile, owned ? winterAlpha(colors.accent.rgba(), 0.10) : colors.surface);
    if (isDown())
        p.fillPath(tile, winterAlpha(colors.textMain.rgba(), 0.06));
    const bool dark = isDark(this);
    m_picture.paint(p, QPointF((width() - 58) / 2.0, 12), QSizeF(58, 58), devicePixelRatioF(), dark ? 1 : 0,
                    [this, dark](QPainter &q) { paintWinterRewardPicture(q, m_reward, 58, dark); });
    const double scale = textScaleOf(this);
    p.setPen(colors.textMain);
    p.setFont(titleFont());
    const QRectF titleBox(8, 74, width() - 16, titleBoxHeight(scale));
    const double line = QFontMetricsF(p.font()).height();
    // y may run past the box. With lines of 20 and a box ending at 114, a title of one line leaves
    // y at 94 and the kind starts at 116; three lines leave it at 134 and the kind starts at 136.
    double y = titleBox.top();
    for (const QString &text : titleLines()) {
        p.drawText(QRectF(titleBox.left(), y, titleBox.width(), line), Qt::AlignHCenter | Qt::AlignTop, text);
        y += line;
    }
    p.setPen(colors.textSec);
    const QFont kindFont = pageFont(12 * scale);
    p.setFont(kindFont);
    const QStringList kind = wrappedLines(winterRewardKindLabel(m_reward.kind), kindFont, width() - 16, 2);
    const double kindLine = QFontMetricsF(kindFont).height();
    // Under the box; a title of more lines than it holds pushes it down.
    y = std::max(titleBox.bottom(), y) + 2;
    for (const QString &text : kind) {
        p.drawText(QRectF(8, y, width() - 16, kindLine), Qt::AlignHCenter | Qt::AlignTop, text);
        y += kindLine;
    }
    // Hung from the tile's lower edge and not from y, so prices in a row line up whatever the
    // titles' lengths.
    const QRectF bottom(8, height() - 30, width() - 16, 22);
    if (owned) {
        const QString got = l10n::tr(QStringLiteral("Получено"));
        p.setFont(pageFont(13, QFont::DemiBold));
        // 20 is the tick's 16 and a gap of 4, so tick and word are centred as one: a word 60 wide
        // on a tile of 120 gives 80, with the tick at 20 and the word from 40.
        const double w = QFontMetricsF(p.font()).horizontalAdvance(got) + 20;
        const double left = bottom.center().x() - w / 2;
        VelminaIcons::paint(p, QRectF(left, bottom.top() + 3, 16, 16), kTick, colors.accent);
        p.setPen(colors.accent);
        p.drawText(QRectF(left + 20, bottom.top(), w, bottom.height()), Qt::AlignLeft | Qt::AlignVCenter, got);
        return;
    }
    // Set after the owned branch has returned, so it dims nothing but the flake and the price.
    p.setOpacity(priceOpacity());
    // Built only to be measured, not shown, and gone at the end of this paint. Its hint lets flake
    // and number be centred together.
    FlakeCount price(m_reward.price, 16);
    const QSize hint = price.sizeHint();
    const QRectF at(bottom.center().x() - hint.width() / 2.0, bottom.center().y() - 9, 16, 16);
    p.save();
    p.translate(at.topLeft());
    paintFlakeIcon(p, QSizeF(16, 16), colors.accent);
    p.restore();
    p.setPen(colors.textMain);
    p.setFont(pageFont(16, QFont::Bold));
    p.drawText(QRectF(at.left() + 16 + 4.8, bottom.top(), hint.width(), bottom.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m_reward.price));
}

// Builds the button, the prize and the tick at once and leaves the choice between them to
// refresh(), whose call at the end also sends the bar to the quest's present share. The bar is no
// widget: paintEvent() draws it into a gap left in the column.
WinterQuestRow::WinterQuestRow(WinterGame &game, WinterQuest quest, Clock &clock, std::function<void()> onClaim,
                               QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_quest(std::move(quest))
    , m_bar(clock, 0, QEasingCurve::OutCubic)
{
    connect(&m_bar, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("quest-") + m_quest.id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new QLabel(m_quest.title, this);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    // Room for the painted bar. With the column's spacing of 4 the gap is 14, and the bar, 6 under
    // the title and 6 high, needs 12.
    column->addSpacing(10);
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("font-size: 12px;"));
    column->addWidget(m_count);
    row->addLayout(column, 1);
    auto *claim = new QPushButton(QStringLiteral("+") + QString::number(m_quest.prize), this);
    claim->setObjectName(QStringLiteral("quest-claim"));
    claim->setCursor(Qt::PointingHandCursor);
    connect(claim, &QPushButton::clicked, this, [onClaim] { onClaim(); });
    m_claim = claim;
    row->addWidget(claim);
    m_prize = new FlakeCount(m_quest.prize, 16, QStringLiteral("+"), std::nullopt, this);
    row->addWidget(m_prize);
    auto *tick = new QLabel(this);
    tick->setAccessibleName(l10n::tr(QStringLiteral("Получено")));
    m_tick = tick;
    row->addWidget(tick);
    refresh();
}

// Has to follow a change in progress, a claim or a change of theme: the colours are written into
// the style sheets and the tick's pixmap here and do not update by themselves.
void WinterQuestRow::refresh()
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool claimed = m_game.isClaimed(m_quest);
    const bool ready = m_game.isReady(m_quest);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg((claimed ? colors.textSec : colors.textMain).name()));
    // Capped at the goal: a progress of 7 with a goal of 5 reads as 5 of 5.
    m_count->setText(l10n::trFormat(QStringLiteral("{0} из {1}"),
                                    {std::min<qint64>(m_game.progressOf(m_quest), m_quest.goal), m_quest.goal}));
    // setStyleSheet() replaces the whole sheet, so the font size from the constructor has to be
    // given again.
    m_count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSec.name()));
    m_claim->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                          " padding: 6px 14px; font-weight: 600; }")
                               .arg(colors.accent.name(), colors.onPrimary().name()));
    static_cast<QLabel *>(m_tick)->setPixmap(VelminaIcons::pixmap(kTick, 22, colors.accent, 2));
    // Exactly one of the three is left visible: the tick once claimed, the button when ready,
    // otherwise the plain prize. Hidden widgets take no room in the layout, so the text column
    // gets the rest.
    m_tick->setVisible(claimed);
    m_claim->setVisible(!claimed && ready);
    m_prize->setVisible(!claimed && !ready);
    // A goal of 0 divides by 1, and the clamp holds an overshot goal at a full bar: 3 of 5 gives
    // 0.6, 7 of 5 gives 1.
    m_bar.animateTo(std::clamp(double(m_game.progressOf(m_quest)) / std::max(m_quest.goal, 1), 0.0, 1.0), 500ms);
    update();
}

void WinterQuestRow::paintEvent(QPaintEvent *)
{
    // The progress bar under the title.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    const double left = 14;
    // The column takes the spare width, so the count's right edge is where the bar stops short of
    // the button or the prize.
    const double right = m_count->geometry().right();
    const double top = m_title->geometry().bottom() + 6;
    const QRectF track(left, top, std::max(right - left, 10.0), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.border);
    p.drawRoundedRect(track, 4, 4);
    p.setBrush(colors.accent);
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * m_bar.value(), 6)), 4, 4);
}

namespace {

// The countdown's row asks for its widest, 340, so a centred row takes that
// much of a wider view and all of a narrower one.
class CountdownRow : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {340, QWidget::sizeHint().height()}; }
};

// The toys the workshop offers, 46 each, in centred rows that wrap: 14
// between toys, 12 between rows.
class ToyWrap : public QWidget {
public:
    ToyWrap(QStringList toys, QWidget *parent) : QWidget(parent), m_toys(std::move(toys))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounded up: 12 toys at a width of 340 go 5 to a row, giving 3 rows and 3 * 46 + 2 * 12 =
        // 162.
        const int rows = (int(m_toys.size()) + columns(width) - 1) / columns(width);
        return rows * kSide + std::max(rows - 1, 0) * 12;
    }
    QSize sizeHint() const override
    {
        const int n = int(m_toys.size());
        return {n * kSide + (n - 1) * 14, kSide};
    }
    QSize minimumSizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int perRow = columns(width());
        for (int i = 0; i < m_toys.size(); ++i) {
            const int row = i / perRow;
            // The last row may be short and is centred by its own count: of 12 toys at 5 to a row
            // it holds min(5, 12 - 10) = 2, which take 106 and start at 117 of 340.
            const int inRow = std::min(perRow, int(m_toys.size()) - row * perRow);
            const double left = (width() - (inRow * kSide + (inRow - 1) * 14)) / 2.0;
            p.save();
            p.translate(left + (i % perRow) * (kSide + 14), row * (kSide + 12));
            TreeToyPainter(m_toys[i]).paint(p, QSizeF(kSide, kSide));
            p.restore();
        }
    }

private:
    static constexpr int kSide = 46;
    // n toys need n * 60 - 14, the last one having no gap after it, so 14 is added before the
    // division: 340 gives 354 / 60 = 5. At least 1, as the callers divide by it.
    static int columns(int width) { return std::max(1, (width + 14) / (kSide + 14)); }
    QStringList m_toys;
};

} // namespace

// A text in its box, shrunk to fit it when it would not.
class WinterLockedView::FitText : public QWidget {
public:
    FitText(QString text, QFont font, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_font(std::move(font))
        , m_color(std::move(color))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Fixed from the font at full size, so shrinking the text does not change the height of
        // the row.
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())));
    }
    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        // A refresh sets all the figures though perhaps only the seconds differ; an unchanged text
        // costs no repaint. A changed one keeps the box it has and is scaled to it, without a new
        // layout.
        if (text == m_text)
            return;
        m_text = text;
        update();
    }
    double scale() const { return winterFitScale(textSize(), QSizeF(size())); }
    QSize sizeHint() const override { return textSize().toSize(); }
    // A narrow box shrinks the text rather than the text widening the box.
    QSize minimumSizeHint() const override { return {1, height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double k = scale();
        // The origin goes to the middle before scaling, so the text shrinks towards the box's
        // centre and not to its corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(k, k);
        const QSizeF text = textSize();
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(QRectF(QPointF(-text.width() / 2, -text.height() / 2), text), Qt::AlignCenter, m_text);
    }

private:
    QSizeF textSize() const
    {
        const QFontMetricsF metrics(m_font);
        return {metrics.horizontalAdvance(m_text), metrics.height()};
    }
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// stills may be null; paintEvent() then paints the scene directly. m_row and m_digits have to be
// built before the refresh() at the end, which writes to both.
WinterLockedView::WinterLockedView(WinterGame &game, Clock &clock, WinterStills *stills, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_clock(clock)
    , m_stills(stills)
{
    setObjectName(QStringLiteral("winter-games-locked"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area, its viewport and the content are made transparent so that the scene this
    // widget paints shows behind the texts.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 10);
    outer->addWidget(scroll);
    // Made without a parent: setWidget() takes ownership, and is called after the column is filled
    // because the scroll area needs the content's layout in place first.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);
    const auto label = [content](const QString &text, int size, int alpha, bool bold = false) {
        auto *l = new QLabel(l10n::tr(text), content);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); font-size: %2px; %3")
                             .arg(alpha)
                             .arg(size)
                             .arg(bold ? QStringLiteral("font-weight: 700;") : QString()));
        return l;
    };
    auto *globe = new QLabel(content);
    {
        QPixmap toy(168, 168);
        // 168 pixels at a ratio of 2 make 84 logical units. Set before the painter opens, so that
        // the toy is drawn in those units.
        toy.setDevicePixelRatio(2);
        // A new pixmap's pixels are undefined until they are filled.
        toy.fill(Qt::transparent);
        QPainter p(&toy);
        TreeToyPainter(QStringLiteral("globe")).paint(p, QSizeF(84, 84));
        p.end();
        globe->setPixmap(toy);
    }
    column->addWidget(globe, 0, Qt::AlignHCenter);
    column->addWidget(label(QStringLiteral("Зимние игры"), 26, 255, true));
    column->addWidget(label(QStringLiteral("Откроются 1 декабря в 00:00"), 15, 230));
    m_row = new CountdownRow(content);
    m_row->setObjectName(QStringLiteral("winter-countdown"));
    m_row->setMaximumWidth(340);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order has to match that of winterCountdownDigits(), as refresh() pairs figures and boxes
    // by index.
    for (const char *unit : {"дней", "часов", "минут", "секунд"}) {
        auto *box = new QWidget(m_row);
        box->setObjectName(QStringLiteral("winter-countdown-box"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The box's own fill only: a rule without its name would fill its
        // figures and its unit a second time, a lighter box in the box.
        box->setStyleSheet(QStringLiteral("#winter-countdown-box { background: rgba(255,255,255,36); border-radius: 18px; }"));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(6, 10, 6, 10);
        inner->setSpacing(2);
        auto *digits = new FitText(QStringLiteral("00"), pageFont(28, QFont::Bold), Qt::white, box);
        auto *name = new FitText(l10n::tr(QString::fromUtf8(unit)), pageFont(12), QColor(255, 255, 255, 204), box);
        inner->addWidget(digits);
        inner->addWidget(name);
        // Equal stretch shares the row: at 340, less three gaps of 8, each box gets 79, of which
        // its margins leave 67 for the text.
        row->addWidget(box, 1);
        m_digits << digits;
        m_units << name;
    }
    column->addWidget(m_row, 0, Qt::AlignHCenter);
    column->addWidget(label(QStringLiteral("Что можно будет получить"), 15, 230));
    QStringList offered;
    for (const WinterReward &reward : winterRewards())
        if (reward.kind == WinterRewardKind::toy)
            offered << reward.item;
    auto *toys = new ToyWrap(offered, content);
    column->addWidget(toys);
    column->addWidget(label(QStringLiteral("Ёлку можно наряжать уже сейчас"), 14, 179));
    column->addStretch(1);
    scroll->setWidget(content);
    refresh();
}

QStringList WinterLockedView::digits() const
{
    QStringList out;
    for (const FitText *digit : m_digits)
        out << digit->text();
    return out;
}

QString WinterLockedView::spoken() const { return m_row->accessibleName(); }

// Figures first, then units, each at the scale its paint uses.
QList<double> WinterLockedView::countdownScales() const
{
    QList<double> out;
    for (const QList<FitText *> &texts : {m_digits, m_units})
        for (const FitText *text : texts)
            out << text->scale();
    return out;
}

// Starts no timer: the countdown moves on when this is called.
void WinterLockedView::refresh()
{
    // Zero once there is a season day. The present comes from the clock given to the constructor
    // and not straight from the system, so the countdown follows that clock.
    const qint64 left =
        m_game.seasonDay() ? 0 : QDateTime::fromMSecsSinceEpoch(m_clock.nowMillis()).msecsTo(m_game.opensAt());
    const WinterCountdown countdown = winterCountdown(left);
    const QStringList digits = winterCountdownDigits(countdown);
    for (int i = 0; i < m_digits.size(); ++i)
        m_digits[i]->setText(digits[i]);
    m_row->setAccessibleName(winterCountdownSpoken(countdown));
}

void WinterLockedView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 10 left free below matches the bottom margin around the scroll area in the constructor;
    // change both together.
    const QRectF area = QRectF(rect()).adjusted(0, 0, 0, -10);
    QPainterPath clip;
    clip.addRoundedRect(area, 28, 28);
    p.setClipPath(clip);
    const auto banner = [](QPainter &q, QSizeF size) { paintGamesBanner(q, size, true); };
    // The area starts at 0,0, so neither path has to move the painter, and the clip set above
    // rounds the corners for both.
    if (m_stills)
        paintWinterStill(p, area.size(), *m_stills, QStringLiteral("games-closed"), banner, devicePixelRatioF());
    else
        banner(p, area.size());
}

} // namespace velmina
