#include "ui/winter_room/games/winter_game_page.h"

#include "l10n/tr.h"
#include "state/winter/winter_backup.h"
#include "state/winter/winter_tree_store.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/reaction_burst.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/ticker_mode.h"
#include "ui/widgets/velmina_states.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_stills.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_toy_painter.h"
#include "utils/async.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

constexpr double kTileGap = 10;
constexpr double kDayGap = 10;
constexpr double kWiggleSide = 38;

// The material set's check mark, the page's tick.
const VelminaIcon kTick{0xE5CA, IconFamily::materialRounded};

QFont pageFont(double size, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(weight);
    return font;
}

QFont pageEmojiFont(double size)
{
    QFont font;
    font.setFamilies(emojiFallbackFamilies());
    font.setPixelSize(int(std::lround(size)));
    return font;
}

// The night scene with a shade: over the hub's banner along the top, over
// the closed view from the top down.
void paintGamesBanner(QPainter &p, QSizeF size, bool closed)
{
    paintWinterScene(p, size, closed ? 0.88 : 0.86);
    QLinearGradient shade(QPointF(0, 0), closed ? QPointF(0, size.height()) : QPointF(0.8 * size.width(), 0));
    shade.setColorAt(0, QColor::fromRgba(0x8C0A1430));
    shade.setColorAt(1, QColor::fromRgba(0x000A1430));
    p.fillRect(QRectF(QPointF(0, 0), size), shade);
}

void paintEmojiFit(QPainter &p, QRectF box, const QString &emoji)
{
    // Colour glyphs ignore the pen: only the emoji font draws them.
    p.setFont(pageEmojiFont(box.height() * 0.8));
    p.drawText(box, Qt::AlignCenter, emoji);
}

QLabel *sectionTitle(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setFont(sectionCaptionStyle(parent).font());
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

QWidget *section(const QString &title, const QString &note, QLabel **noteOut, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(4, 12, 4, 4);
    box->addWidget(sectionTitle(title, row));
    box->addStretch(1);
    auto *noteLabel = new QLabel(note, row);
    noteLabel->setObjectName(QStringLiteral("winter-section-note"));
    box->addWidget(noteLabel);
    noteLabel->setVisible(!note.isEmpty());
    if (noteOut)
        *noteOut = noteLabel;
    return row;
}

TreeTopper topperNamed(const QString &name)
{
    for (TreeTopper topper : {TreeTopper::star, TreeTopper::snowflake, TreeTopper::angel, TreeTopper::bow,
                              TreeTopper::comet, TreeTopper::crown})
        if (treeName(topper) == name)
            return topper;
    return TreeTopper::star;
}

// The games are full pages over the whole window: the navigator furthest out.
Navigator *outermostNavigator(QWidget *widget)
{
    Navigator *found = nullptr;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            found = navigator;
    return found;
}

bool isDark(const QWidget *widget) { return VelminaColors::of(widget).bgBody.lightnessF() < 0.5; }

// One game's card: a gradient, the texts and three toys on a glow.
class GameCard : public QAbstractButton {
public:
    struct Spec {
        QString title, subtitle;
        std::optional<qint64> record;
        QStringList toys;
        QRgb from, to;
    };
    GameCard(Spec spec, QWidget *parent) : QAbstractButton(parent), m_spec(std::move(spec))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(104);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setText(m_spec.title);
        setAccessibleName(m_spec.title);
    }
    void setRecord(std::optional<qint64> record)
    {
        m_spec.record = record;
        setAccessibleDescription(recordLine());
        update();
    }
    QString recordLine() const
    {
        return m_spec.record && *m_spec.record > 0 ? l10n::trFormat(QStringLiteral("Рекорд: {0}"), {*m_spec.record})
                                                    : QString();
    }
    QSize sizeHint() const override { return {320, 104}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 24, 24);
        QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
        fill.setColorAt(0, QColor::fromRgba(m_spec.from));
        fill.setColorAt(1, QColor::fromRgba(m_spec.to));
        p.fillPath(card, fill);
        if (isDown())
            p.fillPath(card, QColor(255, 255, 255, 30));
        const QRectF picture(width() - 16 - 104, (height() - 74) / 2, 104, 74);
        const QRectF text(18, 14, picture.left() - 26, height() - 28);
        p.setPen(Qt::white);
        p.setFont(pageFont(17, QFont::Bold));
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, m_spec.title);
        p.setPen(QColor(255, 255, 255, 217));
        p.setFont(pageFont(13));
        p.drawText(text.adjusted(0, 24, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_spec.subtitle);
        if (const QString record = recordLine(); !record.isEmpty()) {
            p.setPen(QColor::fromRgba(0xFFFFE29A));
            p.setFont(pageFont(13, QFont::DemiBold));
            p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, record);
        }
        m_picture.paint(p, picture.topLeft(), picture.size(), devicePixelRatioF(), 0, [this](QPainter &q) {
            const QRectF box(0, 0, 104, 74);
            QRadialGradient glow(box.center(), box.width() / 2);
            glow.setColorAt(0, QColor::fromRgba(0x47FFFFFF));
            glow.setColorAt(1, QColor(255, 255, 255, 0));
            q.fillRect(box, glow);
            const QPointF at[] = {{0, 16}, {30, 0}, {60, 16}};
            const double turn[] = {-0.2, 0, 0.2};
            for (int i = 0; i < 3 && i < m_spec.toys.size(); ++i) {
                q.save();
                q.translate(at[i] + QPointF(23, 23));
                q.rotate(turn[i] * 180 / std::numbers::pi);
                q.translate(-23, -23);
                TreeToyPainter(m_spec.toys[i]).paint(q, QSizeF(46, 46));
                q.restore();
            }
        });
    }

private:
    Spec m_spec;
    WinterKeptPicture m_picture;
};

// The workshop's tiles, placed in columns by the width.
class WorkshopGridView : public QWidget {
public:
    explicit WorkshopGridView(QWidget *parent) : QWidget(parent) {}
    QList<WinterRewardTile *> tiles;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const WorkshopGrid grid = workshopGrid(width);
        const int rows = (int(tiles.size()) + grid.columns - 1) / grid.columns;
        return int(std::ceil(rows * tileHeight() + std::max(rows - 1, 0) * kTileGap));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    double tileHeight() const { return WinterRewardTile::tileHeight(textScaleOf(this)); }
    void place()
    {
        updateGeometry();
        placeTiles();
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeTiles(); }

private:
    void placeTiles()
    {
        const WorkshopGrid grid = workshopGrid(width());
        for (int i = 0; i < tiles.size(); ++i) {
            const int column = i % grid.columns;
            const int row = i / grid.columns;
            tiles[i]->setGeometry(QRectF(column * (grid.tileWidth + kTileGap), row * (tileHeight() + kTileGap),
                                         grid.tileWidth, tileHeight())
                                      .toRect());
        }
    }
};

} // namespace

WinterCountdown winterCountdown(qint64 msecsLeft)
{
    const qint64 seconds = std::max<qint64>(msecsLeft, 0) / 1000;
    return {seconds / 86400, int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60)};
}

QStringList winterCountdownDigits(const WinterCountdown &left)
{
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return {two(left.days), two(left.hours), two(left.minutes), two(left.seconds)};
}

QString winterCountdownSpoken(const WinterCountdown &left)
{
    return l10n::trFormat(QStringLiteral("Осталось {0} дней, {1} часов, {2} минут"),
                          {left.days, left.hours, left.minutes});
}

double winterFitScale(QSizeF text, QSizeF box)
{
    if (text.width() <= 0 || text.height() <= 0)
        return 1;
    return std::clamp(std::min(box.width() / text.width(), box.height() / text.height()), 0.0, 1.0);
}

WinterGameBanner::WinterGameBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("winter-games-banner"));
}

void WinterGameBanner::setClosed(bool closed)
{
    if (closed == m_closed)
        return;
    m_closed = closed;
    m_picture = QImage();
    update();
}

void WinterGameBanner::paintEvent(QPaintEvent *)
{
    const double ratio = std::clamp(devicePixelRatioF(), 1.0, 2.5);
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio) {
        // The scene is costly (hills, forests, cottages): drawn once for a
        // size, with its corners cut, so a repaint is one copy.
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter record(&m_picture);
        record.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), 24, 24);
        record.setClipPath(corners);
        paintGamesBanner(record, size(), m_closed);
        ++m_recordings;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_picture);
}

WorkshopGrid workshopGrid(double width)
{
    WorkshopGrid grid;
    grid.columns = std::max(2, int(std::floor(width / 112)));
    grid.tileWidth = (width - (grid.columns - 1) * kTileGap) / grid.columns;
    return grid;
}

WinterDayLook winterDayLook(const WinterGame &game, int day)
{
    WinterDayLook look;
    const std::optional<int> today = game.seasonDay();
    look.today = today == day;
    look.opened = game.isOpened(day);
    look.hasReward = winterGiftOfDay(day).reward.has_value();
    look.missed = day < today.value_or(0) && !look.opened;
    look.symbol = look.opened  ? QStringLiteral("tick")
                  : look.today ? QStringLiteral("wiggle")
                  : look.hasReward ? QStringLiteral("🎀")
                                   : QStringLiteral("❄️");
    look.dayOfMonth = day > 31 ? day - 31 : day;
    look.month = l10n::tr(day > 31 ? QStringLiteral("янв") : QStringLiteral("дек"));
    look.opacity = look.missed ? 0.45 : 1;
    look.border = look.today && !look.opened;
    look.spoken = l10n::trFormat(QStringLiteral("Подарок, {0}{1}"),
                                 {winterDayLabel(day), look.opened  ? l10n::tr(QStringLiteral(", открыт"))
                                                       : look.today ? l10n::tr(QStringLiteral(", можно открыть"))
                                                                    : QString()});
    return look;
}

QRectF winterRewardPictureRect(WinterRewardKind kind, double size)
{
    switch (kind) {
    case WinterRewardKind::garland:
        return {0, 0.28 * size, size, size - 0.56 * size};
    case WinterRewardKind::hat:
        return {0.08 * size, 0.08 * size, size - 0.16 * size, size - 0.16 * size};
    default:
        break;
    }
    return {0, 0, size, size};
}

void paintWinterRewardPicture(QPainter &p, const WinterReward &reward, double size, bool dark)
{
    const QRectF box = winterRewardPictureRect(reward.kind, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    switch (reward.kind) {
    case WinterRewardKind::toy:
        TreeToyPainter(reward.item).paint(p, box.size());
        break;
    case WinterRewardKind::topper:
        TreeTopperPainter(topperNamed(reward.item)).paint(p, box.size());
        break;
    case WinterRewardKind::room:
        paintEmojiFit(p, QRectF(QPointF(0, 0), box.size()),
                      reward.item == QStringLiteral("cat")     ? QStringLiteral("🐈")
                      : reward.item == QStringLiteral("train") ? QStringLiteral("🚂")
                                                               : QStringLiteral("💂"));
        break;
    case WinterRewardKind::garland:
        paintHeaderGarland(p, box.size(),
                           winterChoiceNamed<WinterGarlandPalette>(reward.item).value_or(WinterGarlandPalette::festive),
                           WinterGarlandMotion::steady, dark, std::nullopt);
        break;
    case WinterRewardKind::hat:
        paintWinterHat(p, box.size(), winterChoiceNamed<WinterHat>(reward.item).value_or(WinterHat::santa));
        break;
    }
    p.restore();
}

QString winterOwnedRewardNote(WinterRewardKind kind)
{
    switch (kind) {
    case WinterRewardKind::toy:
        return l10n::tr(QStringLiteral("Игрушка ждёт на вкладке «Ёлка»"));
    case WinterRewardKind::topper:
        return l10n::tr(QStringLiteral("Макушка ждёт на вкладке «Ёлка»"));
    case WinterRewardKind::room:
        return l10n::tr(QStringLiteral("Включите в «Ёлка», раздел «Комната»"));
    case WinterRewardKind::garland:
    case WinterRewardKind::hat:
        break;
    }
    return l10n::tr(QStringLiteral("Выберите в настройках новогоднего оформления"));
}

// ---- The calendar strip ---------------------------------------------------

// Today's gift, shaking three times every 1.8 s; it repaints alone.
class WinterDayStrip::Wiggle : public QWidget {
public:
    Wiggle(Clock &clock, std::function<bool()> reduceMotion, QWidget *parent)
        : QWidget(parent)
        , m_clock(clock)
        , m_reduceMotion(std::move(reduceMotion))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(kWiggleSide), int(kWiggleSide));
    }
    double angle() const
    {
        if (!m_timer)
            return 0;
        const double v = std::fmod(double((m_clock.monotonic() - m_start).count()) / 1.8e6, 1.0);
        return v < 0.35 ? std::sin(6 * std::numbers::pi * v / 0.35) * 0.16 * (1 - v / 0.35) : 0;
    }
    void follow()
    {
        const bool run = isVisibleTo(parentWidget()) && !(m_reduceMotion && m_reduceMotion());
        if (run && !m_timer) {
            m_start = m_clock.monotonic();
            m_timer = m_clock.repeating(16ms, [this] { update(); });
        } else if (!run) {
            m_timer.reset();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle() * 180 / std::numbers::pi);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        m_gift.paint(p, box.topLeft(), box.size(), devicePixelRatioF(), 0, [box](QPainter &q) {
            paintEmojiFit(q, QRectF(QPointF(0, 0), box.size()), QStringLiteral("🎁"));
        });
    }

private:
    WinterKeptPicture m_gift;
    Clock &m_clock;
    std::function<bool()> m_reduceMotion;
    Duration m_start{0};
    Timer m_timer;
};

WinterDayStrip::WinterDayStrip(WinterGame &game, Clock &clock, std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_clock(clock)
    , m_reduceMotion(std::move(reduceMotion))
{
    setObjectName(QStringLiteral("winter-days"));
    installPaintedItemsAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_wiggle = new Wiggle(clock, m_reduceMotion, this);
    m_wiggle->hide();
    followTextScale();
}

QSize WinterDayStrip::sizeHint() const { return {400, height()}; }

double WinterDayStrip::textScale() const { return textScaleOf(this); }

void WinterDayStrip::followTextScale()
{
    const int tall = int(std::ceil(70 + textScalerOf(this).scale(28)));
    if (tall != height())
        setFixedHeight(tall);
    update();
}

WinterDayStrip::CellShown WinterDayStrip::cellShown(int day) const
{
    const WinterDayLook look = winterDayLook(m_game, day);
    const CellEase &ease = m_ease[size_t(day - 1)];
    return {ease.tint ? ease.tint->value() : (look.opened ? 1.0 : 0.0),
            ease.ring ? ease.ring->value() : (look.border ? 1.0 : 0.0)};
}

void WinterDayStrip::easeCells()
{
    // A box's look eases over 260 ms when it changes (a gift opened, a new
    // today); the first look of a cell is shown as it is.
    const auto ease = [this](std::unique_ptr<ClockTween> &tween, bool was, bool now) {
        if (!tween) {
            tween = std::make_unique<ClockTween>(m_clock, was ? 1.0 : 0.0, QEasingCurve::Linear);
            connect(tween.get(), &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        }
        tween->animateTo(now ? 1.0 : 0.0, 260ms);
    };
    for (int day = 1; day <= kWinterDays; ++day) {
        const WinterDayLook look = winterDayLook(m_game, day);
        CellEase &cell = m_ease[size_t(day - 1)];
        if (cell.known && cell.opened != look.opened)
            ease(cell.tint, cell.opened, look.opened);
        if (cell.known && cell.border != look.border)
            ease(cell.ring, cell.border, look.border);
        cell.known = true;
        cell.opened = look.opened;
        cell.border = look.border;
    }
}
QWidget *WinterDayStrip::wiggle() const { return m_wiggle; }
double WinterDayStrip::wiggleAngle() const { return m_wiggle->angle(); }

double WinterDayStrip::maxOffset() const { return std::max(kWinterDays * kWinterDayWidth - width(), 0.0); }

void WinterDayStrip::setOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeWiggle();
    update();
}

QRectF WinterDayStrip::cellRect(int day) const
{
    return {(day - 1) * kWinterDayWidth - m_offset, 0, kWinterDayWidth - kDayGap, double(height())};
}

void WinterDayStrip::refresh()
{
    easeCells();
    placeWiggle();
    update();
}

void WinterDayStrip::placeWiggle()
{
    const std::optional<int> today = m_game.seasonDay();
    const bool shown = today && !m_game.isOpened(*today) && cellRect(*today).right() > 0 && cellRect(*today).left() < width();
    if (shown) {
        const QRectF cell = cellRect(*today);
        m_wiggle->move(int(cell.center().x() - kWiggleSide / 2), 10);
    }
    m_wiggle->setVisible(shown);
    m_wiggle->follow();
}

void WinterDayStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    placeWiggle();
}

void WinterDayStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    m_painted.clear();
    // The texts follow the text scale; the strip is as much taller.
    const double scale = textScale();
    const QFont dayFont = pageFont(16 * scale, QFont::Bold);
    const QFont monthFont = pageFont(12 * scale);
    const double dayLine = QFontMetricsF(dayFont).height();
    const double monthLine = QFontMetricsF(monthFont).height();
    const int first = std::max(1, int(std::floor(m_offset / kWinterDayWidth)) + 1);
    const int last = std::min(kWinterDays, int(std::ceil((m_offset + width()) / kWinterDayWidth)));
    for (int day = first; day <= last; ++day) {
        const WinterDayLook look = winterDayLook(m_game, day);
        const QRectF cell = cellRect(day);
        m_painted << day;
        const CellShown shown = cellShown(day);
        p.save();
        p.setOpacity(look.opacity);
        QPainterPath box;
        box.addRoundedRect(cell.adjusted(1.2, 1.2, -1.2, -1.2), 20, 20);
        p.fillPath(box, winterMixColors(colors.surface, winterAlpha(colors.accent.rgba(), 0.12), shown.tint));
        if (shown.border > 0) {
            QColor ring = colors.accent;
            ring.setAlphaF(ring.alphaF() * shown.border);
            p.strokePath(box, QPen(ring, 2.4));
        }
        const QRectF symbol(cell.center().x() - kWiggleSide / 2, 10, kWiggleSide, kWiggleSide);
        if (look.symbol == QStringLiteral("tick"))
            VelminaIcons::paint(p, symbol, kTick, colors.accent);
        else if (look.symbol != QStringLiteral("wiggle")) {
            const QRectF box = symbol.adjusted(4, 4, -4, -4);
            m_symbols[look.symbol].paint(p, box.topLeft(), box.size(), devicePixelRatioF(), 0,
                                         [box, emoji = look.symbol](QPainter &q) {
                                             paintEmojiFit(q, QRectF(QPointF(0, 0), box.size()), emoji);
                                         });
        }
        p.setPen(colors.textMain);
        p.setFont(dayFont);
        p.drawText(QRectF(cell.left(), 50, cell.width(), dayLine), Qt::AlignCenter, QString::number(look.dayOfMonth));
        p.setPen(colors.textSec);
        p.setFont(monthFont);
        p.drawText(QRectF(cell.left(), 50 + dayLine, cell.width(), monthLine), Qt::AlignCenter, look.month);
        p.restore();
    }
}

QString WinterDayStrip::itemName(int index) const { return winterDayLook(m_game, index + 1).spoken; }

void WinterDayStrip::pressItem(int index)
{
    if (onTap)
        onTap(index + 1);
}

void WinterDayStrip::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    m_pressOffset = m_offset;
    m_dragged = false;
}

void WinterDayStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    const double dx = event->position().x() - m_pressAt->x();
    if (std::abs(dx) > 6)
        m_dragged = true;
    if (m_dragged)
        setOffset(m_pressOffset - dx);
}

void WinterDayStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressAt && !m_dragged;
    m_pressAt.reset();
    if (!tap)
        return;
    const int day = int(std::floor((event->position().x() + m_offset) / kWinterDayWidth)) + 1;
    if (day >= 1 && day <= kWinterDays && cellRect(day).contains(event->position()) && onTap)
        onTap(day);
}

void WinterDayStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    if (step == 0 || (step > 0 && m_offset <= 0) || (step < 0 && m_offset >= maxOffset())) {
        event->ignore();
        return;
    }
    setOffset(m_offset - step);
    event->accept();
}

// ---- Workshop tiles, quests, the closed view --------------------------------

WinterRewardTile::WinterRewardTile(WinterGame &game, WinterReward reward, QWidget *parent)
    : QAbstractButton(parent)
    , m_game(game)
    , m_reward(std::move(reward))
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("reward-") + m_reward.id);
    refresh();
}

double WinterRewardTile::priceOpacity() const { return m_game.flakes() >= m_reward.price ? 1 : 0.55; }

double WinterRewardTile::tileHeight(double textScale)
{
    // The picture, the title's box, two lines of the kind and the price.
    return 58 + 16 + titleBoxHeight(textScale) + 8 + 34 * textScale + 22 * textScale + 24;
}

QFont WinterRewardTile::titleFont() const { return pageFont(14 * textScaleOf(this), QFont::DemiBold); }

QStringList WinterRewardTile::titleLines() const { return wrappedLines(m_reward.title, titleFont(), width() - 16, 4); }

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
    const QRectF bottom(8, height() - 30, width() - 16, 22);
    if (owned) {
        const QString got = l10n::tr(QStringLiteral("Получено"));
        p.setFont(pageFont(13, QFont::DemiBold));
        const double w = QFontMetricsF(p.font()).horizontalAdvance(got) + 20;
        const double left = bottom.center().x() - w / 2;
        VelminaIcons::paint(p, QRectF(left, bottom.top() + 3, 16, 16), kTick, colors.accent);
        p.setPen(colors.accent);
        p.drawText(QRectF(left + 20, bottom.top(), w, bottom.height()), Qt::AlignLeft | Qt::AlignVCenter, got);
        return;
    }
    p.setOpacity(priceOpacity());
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

void WinterQuestRow::refresh()
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool claimed = m_game.isClaimed(m_quest);
    const bool ready = m_game.isReady(m_quest);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg((claimed ? colors.textSec : colors.textMain).name()));
    m_count->setText(l10n::trFormat(QStringLiteral("{0} из {1}"),
                                    {std::min<qint64>(m_game.progressOf(m_quest), m_quest.goal), m_quest.goal}));
    m_count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSec.name()));
    m_claim->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                          " padding: 6px 14px; font-weight: 600; }")
                               .arg(colors.accent.name(), colors.onPrimary().name()));
    static_cast<QLabel *>(m_tick)->setPixmap(VelminaIcons::pixmap(kTick, 22, colors.accent, 2));
    m_tick->setVisible(claimed);
    m_claim->setVisible(!claimed && ready);
    m_prize->setVisible(!claimed && !ready);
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
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).height())));
    }
    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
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
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 10);
    outer->addWidget(scroll);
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
        toy.setDevicePixelRatio(2);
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
    for (const char *unit : {"дней", "часов", "минут", "секунд"}) {
        auto *box = new QWidget(m_row);
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("background: rgba(255,255,255,36); border-radius: 18px;"));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(6, 10, 6, 10);
        inner->setSpacing(2);
        auto *digits = new FitText(QStringLiteral("00"), pageFont(28, QFont::Bold), Qt::white, box);
        auto *name = new FitText(l10n::tr(QString::fromUtf8(unit)), pageFont(12), QColor(255, 255, 255, 204), box);
        inner->addWidget(digits);
        inner->addWidget(name);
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

QList<double> WinterLockedView::countdownScales() const
{
    QList<double> out;
    for (const QList<FitText *> &texts : {m_digits, m_units})
        for (const FitText *text : texts)
            out << text->scale();
    return out;
}

void WinterLockedView::refresh()
{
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
    const QRectF area = QRectF(rect()).adjusted(0, 0, 0, -10);
    QPainterPath clip;
    clip.addRoundedRect(area, 28, 28);
    p.setClipPath(clip);
    const auto banner = [](QPainter &q, QSizeF size) { paintGamesBanner(q, size, true); };
    if (m_stills)
        paintWinterStill(p, area.size(), *m_stills, QStringLiteral("games-closed"), banner, devicePixelRatioF());
    else
        banner(p, area.size());
}

// ---- The page ---------------------------------------------------------------

// The view that was, copied as it stood and fading out over the live new
// one: over 300 ms the old gives way to the new.
class WinterGamePage::ViewFade : public QWidget {
public:
    ViewFade(Clock &clock, QWidget *parent) : QWidget(parent), m_out(clock, 0, QEasingCurve::Linear)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        connect(&m_out, &ClockTween::valueChanged, this, [this](double value) {
            if (value <= 0) {
                hide();
                m_old = QPixmap();
            }
            update();
        });
    }
    double opacity() const { return isVisible() ? m_out.value() : 0; }
    void start(QPixmap old, QRect at)
    {
        m_old = std::move(old);
        setGeometry(at);
        raise();
        show();
        m_out.animateTo(1, Duration::zero());
        m_out.animateTo(0, 300ms);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_out.value());
        p.drawPixmap(0, 0, m_old);
    }

private:
    ClockTween m_out;
    QPixmap m_old;
};

double WinterGamePage::fadingOut() const { return m_fade->opacity(); }

WinterGamePage::WinterGamePage(Deps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("winter-games-") + m_deps.accountId);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    box->addWidget(m_stack);

    m_spinner = new QWidget(m_stack);
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new VelminaSpinner(32, 2.5, m_spinner), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);

    m_locked = new WinterLockedView(m_deps.game, m_deps.clock, m_deps.stills, m_stack);
    m_stack->addWidget(m_locked);

    m_offline = new QWidget(m_stack);
    m_offline->setObjectName(QStringLiteral("winter-games-offline"));
    auto *offline = new QVBoxLayout(m_offline);
    offline->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(m_offline);
    icon->setObjectName(QStringLiteral("winter-games-offline-icon"));
    icon->setAlignment(Qt::AlignCenter);
    offline->addWidget(icon);
    auto *heading = new QLabel(l10n::tr(QStringLiteral("Нужен интернет")), m_offline);
    heading->setFont(pageFont(20, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    offline->addWidget(heading);
    auto *why = new QLabel(l10n::tr(QStringLiteral("Один раз сверим дату, потом играть можно и без сети.")), m_offline);
    why->setWordWrap(true);
    why->setAlignment(Qt::AlignCenter);
    offline->addWidget(why);
    auto *check = new QPushButton(l10n::tr(QStringLiteral("Проверить")), m_offline);
    check->setObjectName(QStringLiteral("winter-games-check"));
    check->setCursor(Qt::PointingHandCursor);
    connect(check, &QPushButton::clicked, this, [this] { spawnDetached(m_deps.game.refresh()); });
    m_check = check;
    offline->addWidget(check, 0, Qt::AlignHCenter);
    m_stack->addWidget(m_offline);

    buildHub();
    m_fade = new ViewFade(m_deps.clock, this);
    m_tickers = new TickerMode(this);
    connect(m_tickers, &TickerMode::changed, this, &WinterGamePage::followTickers);
    connect(&m_deps.game, &WinterGame::changed, this, &WinterGamePage::rebuild);
    m_ticker = m_deps.clock.repeating(1s, [this] { tick(); });
    rebuild();
    spawnDetached(load());
}

WinterGamePage::~WinterGamePage() { *m_alive = false; }

bool WinterGamePage::ticking() const { return m_tickers->enabled(); }

void WinterGamePage::followTickers(bool on)
{
    if (on)
        rebuild();
}

QCoro::Task<> WinterGamePage::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    WinterGame &game = m_deps.game;
    WinterBackup *backup = m_deps.backup;
    const QString account = m_deps.accountId;
    if (backup)
        co_await backup->restore(account);
    if (!*alive)
        co_return;
    if (game.account() != account || !game.loaded())
        game.load(account);
    spawnDetached(game.sync());
    game.onSaved = [backup, account] {
        if (backup)
            backup->refresh(account);
    };
    co_await game.refresh();
}

void WinterGamePage::tick()
{
    if (!m_tickers->enabled() || m_deps.game.gate() != WinterGameGate::locked)
        return;
    // The games' today already in the season counts as reached too: from
    // that instant on the opening is the next year's.
    if (m_deps.game.seasonDay() || m_deps.game.opensAt().toMSecsSinceEpoch() <= m_deps.clock.nowMillis())
        spawnDetached(m_deps.game.refresh());
    m_locked->refresh();
}

void WinterGamePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_media) {
        // Built before it joined the window, the page finds the settings
        // of the window once it stands in it.
        if (MediaSettings *media = MediaSettings::nearest(this)) {
            m_media = media;
            connect(media, &MediaSettings::changed, this, &WinterGamePage::followTextScale);
        }
    }
    applyColors();
    followTextScale();
    rebuild();
}

void WinterGamePage::followTextScale()
{
    m_strip->followTextScale();
    static_cast<WorkshopGridView *>(m_workshop)->place();
    for (WinterRewardTile *tile : m_tiles)
        tile->update();
}

void WinterGamePage::applyColors()
{
    // Read once the page stands in its theme: built, it had none yet.
    const VelminaColors &colors = VelminaColors::of(this);
    const QString secondary = QStringLiteral("color: %1;").arg(colors.textSec.name());
    for (QLabel *note : findChildren<QLabel *>(QStringLiteral("winter-section-note")))
        note->setStyleSheet(secondary);
    m_footnote->setStyleSheet(secondary + QStringLiteral(" font-size: 12px;"));
    if (auto *icon = findChild<QLabel *>(QStringLiteral("winter-games-offline-icon")))
        icon->setPixmap(VelminaIcons::pixmap({0xE648, IconFamily::materialRounded}, 48, colors.textSec, 2));
    m_check->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                          " padding: 10px 24px; font-weight: 600; }")
                               .arg(colors.accent.name(), colors.onPrimary().name()));
    update();
}

void WinterGamePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), VelminaColors::of(this).bgBody);
}

void WinterGamePage::buildHub()
{
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("winter-games-hub"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hub = new QWidget;
    m_hub->setObjectName(QStringLiteral("winter-games-hub-content"));
    auto *column = new QVBoxLayout(m_hub);
    column->setContentsMargins(16, 12, 16, 24 + 72);
    column->setSpacing(8);

    // 1. The banner.
    m_banner = new WinterGameBanner(m_hub);
    m_banner->setMinimumHeight(124);
    auto *banner = new QVBoxLayout(m_banner);
    banner->setContentsMargins(20, 20, 20, 20);
    banner->addStretch(1);
    m_bannerFlakes = new FlakeCount(0, 34, QString(), QColor(Qt::white), m_banner);
    banner->addWidget(m_bannerFlakes);
    m_bannerLine = new QLabel(m_banner);
    m_bannerLine->setStyleSheet(QStringLiteral("color: white;"));
    banner->addWidget(m_bannerLine);
    column->addWidget(m_banner);

    // 2, 3. The gifts.
    column->addWidget(section(l10n::tr(QStringLiteral("Подарки")), l10n::tr(QStringLiteral("каждый день")), nullptr, m_hub));
    m_strip = new WinterDayStrip(m_deps.game, m_deps.clock, m_deps.reduceMotion, m_hub);
    m_strip->onTap = [this](int day) { spawnDetached(tapDay(day)); };
    column->addWidget(m_strip);

    // 4, 5. The games.
    column->addWidget(section(l10n::tr(QStringLiteral("Игры")), {}, nullptr, m_hub));
    const GameCard::Spec cards[] = {
        {l10n::tr(QStringLiteral("Снежная почта")), l10n::tr(QStringLiteral("Ловите подарки санями, берегитесь угольков")),
         std::nullopt, {QStringLiteral("sleigh"), QStringLiteral("ball_gold"), QStringLiteral("bow")}, 0xFF2B5C9E,
         0xFF14294F},
        {l10n::tr(QStringLiteral("Найди пару")), l10n::tr(QStringLiteral("Запомните, где какая игрушка")), std::nullopt,
         {QStringLiteral("mitten"), QStringLiteral("ginger"), QStringLiteral("mitten")}, 0xFF8C4A86, 0xFF40244F},
        {l10n::tr(QStringLiteral("Огоньки")), l10n::tr(QStringLiteral("Повторите, как мигала гирлянда")), std::nullopt,
         {QStringLiteral("lantern"), QStringLiteral("star"), QStringLiteral("candle")}, 0xFF2E8062, 0xFF163F36}};
    for (int i = 0; i < 3; ++i) {
        auto *card = new GameCard(cards[i], m_hub);
        card->setObjectName(QStringLiteral("winter-game-card-%1").arg(i));
        connect(card, &QAbstractButton::clicked, this, [this, i] { play(i); });
        m_cards << card;
        column->addWidget(card);
    }

    // 6, 7. The workshop.
    column->addWidget(section(l10n::tr(QStringLiteral("Мастерская")), QStringLiteral(" "), &m_workshopNote, m_hub));
    auto *grid = new WorkshopGridView(m_hub);
    for (const WinterReward &reward : winterRewards()) {
        auto *tile = new WinterRewardTile(m_deps.game, reward, grid);
        connect(tile, &QAbstractButton::clicked, this, [this, reward] { spawnDetached(tapReward(reward)); });
        grid->tiles << tile;
        m_tiles << tile;
    }
    m_workshop = grid;
    column->addWidget(grid);

    // 8, 9. The quests.
    column->addWidget(section(l10n::tr(QStringLiteral("Задания")), {}, nullptr, m_hub));
    auto *questList = new QWidget;
    auto *quests = new QVBoxLayout(questList);
    quests->setContentsMargins(0, 4, 0, 4);
    quests->setSpacing(0);
    for (const WinterQuest &quest : winterQuests()) {
        auto *row = new WinterQuestRow(m_deps.game, quest, m_deps.clock, [this, quest] { spawnDetached(claim(quest)); },
                                       questList);
        m_quests << row;
        quests->addWidget(row);
    }
    column->addWidget(new VelminaGlassCard(questList, 20, QMargins(0, 0, 0, 0), m_hub));

    // 10. The footnote. Only its first sentence: no copy of the rewards and
    // the tree leaves the app, so none comes back after a reinstall.
    m_footnote = new QLabel(l10n::tr(QStringLiteral("Награды и ёлка хранятся на этом телефоне.")), m_hub);
    m_footnote->setObjectName(QStringLiteral("winter-games-footnote"));
    m_footnote->setWordWrap(true);
    m_footnote->setAlignment(Qt::AlignCenter);
    column->addWidget(m_footnote);
    column->addStretch(1);
    m_scroll->setWidget(m_hub);
    m_stack->addWidget(m_scroll);
}

WorkshopGrid WinterGamePage::workshop() const { return workshopGrid(m_workshop->width()); }

void WinterGamePage::rebuild()
{
    WinterGame &game = m_deps.game;
    const WinterGameGate gate = game.gate();
    m_view = gate == WinterGameGate::checking       ? View::spinner
             : gate == WinterGameGate::locked       ? View::locked
             : gate == WinterGameGate::needsNetwork ? View::offline
                                                    : View::hub;
    QWidget *shown = m_view == View::spinner  ? m_spinner
                     : m_view == View::locked ? static_cast<QWidget *>(m_locked)
                     : m_view == View::offline ? m_offline
                                               : m_scroll;
    if (m_stack->currentWidget() != shown) {
        // What was on screen, with the page's own background under it.
        if (isVisible())
            m_fade->start(grab(m_stack->geometry()), m_stack->geometry());
        m_stack->setCurrentWidget(shown);
    }
    if (m_view == View::locked)
        m_locked->refresh();
    if (m_view != View::hub)
        return;
    m_bannerFlakes->setCount(game.flakes());
    const qint64 left = game.gameFlakesLeft();
    m_bannerLine->setText(left > 0 ? l10n::trFormat(QStringLiteral("Сегодня в играх ещё {0}"), {left})
                                   : l10n::tr(QStringLiteral("Снежинки из игр на сегодня собраны")));
    const auto owned = std::count_if(winterRewards().begin(), winterRewards().end(),
                                     [&game](const WinterReward &r) { return game.owns(r.id); });
    m_workshopNote->setText(l10n::trFormat(QStringLiteral("{0} из {1}"), {qint64(owned), qint64(winterRewards().size())}));
    const auto best = [&game](const char *id) -> std::optional<qint64> {
        const auto it = game.best().find(QString::fromLatin1(id));
        return it == game.best().end() ? std::nullopt : std::optional<qint64>(it->second);
    };
    static_cast<GameCard *>(m_cards[0])->setRecord(best("post"));
    static_cast<GameCard *>(m_cards[2])->setRecord(best("lights"));
    for (WinterRewardTile *tile : m_tiles)
        tile->refresh();
    for (WinterQuestRow *row : m_quests)
        row->refresh();
    m_builtToday = game.seasonDay();
    m_strip->refresh();
    if (const std::optional<int> day = game.seasonDay(); day && day != m_shownDay) {
        m_shownDay = day;
        // After the layout, so the strip knows its width.
        QMetaObject::invokeMethod(
            this,
            [this, alive = std::weak_ptr<bool>(m_alive)] {
                if (const auto live = alive.lock(); live && *live && m_shownDay)
                    m_strip->setOffset((*m_shownDay - 2) * kWinterDayWidth);
            },
            Qt::QueuedConnection);
    }
}

QCoro::Task<> WinterGamePage::tapDay(int day)
{
    WinterGame &game = m_deps.game;
    if (game.isOpened(day)) {
        snack(l10n::tr(QStringLiteral("Этот подарок уже открыт")));
        co_return;
    }
    const std::optional<int> today = m_builtToday;
    if (today && day <= *today) {
        if (day < *today)
            snack(l10n::tr(QStringLiteral("День прошёл. Загляните в сегодняшний подарок")));
        else
            co_await openDay(day);
        co_return;
    }
    snack(l10n::trFormat(QStringLiteral("Откроется {0}"), {winterDayLabel(day)}));
}

QCoro::Task<> WinterGamePage::openDay(int day)
{
    const std::shared_ptr<bool> alive = m_alive;
    WinterGame &game = m_deps.game;
    if (game.todayNeedsNetwork() && game.seasonDay() == day) {
        co_await game.refresh();
        // A page closed meanwhile (or gone) shows nothing.
        if (!*alive || !isVisible())
            co_return;
        if (game.todayNeedsNetwork()) {
            snack(l10n::tr(QStringLiteral("Подключитесь к интернету, чтобы открыть подарок дня")));
            co_return;
        }
    }
    const std::optional<WinterGift> gift = game.openDay(day);
    if (!gift)
        co_return;
    burst(QStringLiteral("🎉"));
    // The task is made in a statement of its own: temporaries of a full
    // expression that also awaits are destroyed twice by this compiler.
    QCoro::Task<> shown =
        celebrate(gift->reward ? gift->reward->title : l10n::tr(QStringLiteral("Снежинки для мастерской")),
                  l10n::tr(QStringLiteral("Подарок дня")), gift->flakes, gift->reward);
    co_await std::move(shown);
}

QCoro::Task<> WinterGamePage::tapReward(WinterReward reward)
{
    WinterGame &game = m_deps.game;
    if (game.owns(reward.id)) {
        snack(winterOwnedRewardNote(reward.kind));
        co_return;
    }
    if (game.flakes() < reward.price) {
        snack(l10n::trFormat(QStringLiteral("Нужно ещё {0} снежинок"), {reward.price - game.flakes()}));
        co_return;
    }
    if (!game.buy(reward))
        co_return;
    burst(QStringLiteral("🎁"));
    QCoro::Task<> shown = celebrate(reward.title, winterRewardKindLabel(reward.kind), 0, reward);
    co_await std::move(shown);
}

QCoro::Task<> WinterGamePage::claim(WinterQuest quest)
{
    if (!m_deps.game.claim(quest))
        co_return;
    QCoro::Task<> shown = celebrate(quest.title, l10n::tr(QStringLiteral("Задание выполнено")), quest.prize, std::nullopt);
    co_await std::move(shown);
}

void WinterGamePage::play(int card)
{
    Navigator *navigator = outermostNavigator(this);
    if (!navigator)
        return;
    WinterMinigameDeps deps{.game = m_deps.game,
                            .clock = m_deps.clock,
                            .random = m_deps.random,
                            .reduceMotion = m_deps.reduceMotion,
                            .stills = m_deps.stills,
                            .frames = m_deps.frames,
                            .lifecycle = m_deps.lifecycle};
    QWidget *page = card == 0   ? static_cast<QWidget *>(new SnowPostGame(deps))
                    : card == 1 ? static_cast<QWidget *>(new ToyPairsGame(deps))
                                : static_cast<QWidget *>(new GarlandMemoryGame(deps));
    spawnDetached(withoutResult(navigator->push(page)));
}

void WinterGamePage::burst(const QString &emoji)
{
    const bool still = m_deps.reduceMotion && m_deps.reduceMotion();
    ReactionBurst::show(this, emoji, std::nullopt, true, m_deps.clock, false, !still);
}

void WinterGamePage::snack(const QString &text)
{
    if (!isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

namespace {

// The picture of a celebration, growing in with a spring.
class CelebrationPicture : public QWidget {
public:
    CelebrationPicture(WinterReward reward, Clock &clock, QWidget *parent)
        : QWidget(parent)
        , m_reward(std::move(reward))
        , m_grow(clock, 0.2, QEasingCurve::OutElastic)
    {
        setFixedSize(96, 96);
        connect(&m_grow, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        m_grow.animateTo(1, 900ms);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double scale = m_grow.value();
        p.translate(48, 48);
        p.scale(scale, scale);
        p.translate(-48, -48);
        paintWinterRewardPicture(p, m_reward, 96, isDark(this));
    }

private:
    WinterReward m_reward;
    ClockTween m_grow;
};

} // namespace

QCoro::Task<> WinterGamePage::celebrate(QString title, QString subtitle, qint64 flakes, std::optional<WinterReward> reward)
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    const VelminaColors &colors = VelminaColors::of(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("winter-celebration"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#winter-celebration { background: %1; border-radius: 28px; }")
                               .arg(colors.surface.name()));
    content->setMinimumWidth(280);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *sub = new QLabel(subtitle, content);
    sub->setAlignment(Qt::AlignCenter);
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(colors.textSec.name()));
    column->addWidget(sub);
    if (reward)
        column->addWidget(new CelebrationPicture(*reward, m_deps.clock, content), 0, Qt::AlignHCenter);
    if (flakes > 0) {
        auto *count = new FlakeCount(flakes, 30, QStringLiteral("+"), std::nullopt, content);
        count->setObjectName(QStringLiteral("winter-celebration-flakes"));
        column->addWidget(count, 0, Qt::AlignHCenter);
    }
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("winter-celebration-title"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    heading->setFont(pageFont(22, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textMain.name()));
    column->addWidget(heading);
    auto *done = new QPushButton(l10n::tr(QStringLiteral("Здорово")), content);
    done->setObjectName(QStringLiteral("winter-celebration-done"));
    done->setCursor(Qt::PointingHandCursor);
    done->setMinimumHeight(44);
    done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                       " font-weight: 600; font-size: 15px; }")
                            .arg(colors.accent.name(), colors.onPrimary().name()));
    QObject::connect(done, &QPushButton::clicked, content, [content] {
        if (OverlayLayer *layer = OverlayLayer::enclosing(content))
            layer->close();
    });
    column->addWidget(done);
    const DialogOptions options{.barrierDismissible = true};
    QCoro::Task<std::optional<QVariant>> shown = host->showDialog(content, options);
    co_await std::move(shown);
}

} // namespace velmina
