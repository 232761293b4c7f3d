/*
 * Builds the strips of sample tiles and keeps them in step with the preferences. rowsFor describes
 * a chooser as rows of a label and functions to paint, choose and compare one value; WinterSamples
 * makes a tile of each row and reads the selection and the locks again in refresh. A tap on an
 * open tile only writes the preference: the tile does not select itself, and its border moves when
 * refresh next runs. Rows and tiles hold the preferences by reference, so these must outlive the
 * strip.
 */
#include "ui/settings/winter_look_choosers.h"

#include "l10n/tr.h"
#include "state/winter/winter_game.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "theme/winter_app_palette.h"
#include "ui/glass/clock_tween.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kBoxRadius = 14;
// Part of both the size hint and the place where the label is painted, which have to agree.
constexpr int kLabelGap = 3;
constexpr double kLockedOpacity = 0.35;

bool darkTheme(const QWidget *widget) { return themeOf(widget).dark; }

// Shows the offered palette, not the one in use, so the colours are built here and not taken from
// the widget. Only the brightness comes from the widget's theme.
void paintPaletteMock(QPainter &painter, QSizeF size, const QWidget *widget, WinterPalette palette)
{
    const bool dark = darkTheme(widget);
    const VelminaColors colors =
        VelminaTheme::build(dark ? QStringLiteral("dark") : QStringLiteral("light"), winterAppPalette(palette)).colors;
    painter.fillRect(QRectF(QPointF(0, 0), size), colors.bgBody);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.msgIn);
    painter.drawRoundedRect(QRectF(10, 11, 46, 15), 8, 8);
    painter.setBrush(colors.msgOut);
    painter.drawRoundedRect(QRectF(size.width() - 10 - 42, 31, 42, 15), 8, 8);
    painter.setBrush(colors.accent);
    // The radius of 8 is more than half of 13, so Qt limits it and the square comes out as a round
    // dot.
    painter.drawRoundedRect(QRectF(12, size.height() - 9 - 13, 13, 13), 8, 8);
}

void paintWallpaperCover(QPainter &painter, QSizeF size, const QWidget *widget, WinterWallpaper kind)
{
    const QSizeF drawn(220, 230);
    // The larger of the two ratios fills the box in both directions, and what is too much is split
    // evenly over the two sides. A box of 94 by 98 gives 0.427 by width and 0.426 by height; the
    // first is taken and the drawing stands out a little above and below. The caller's clip cuts
    // that off.
    const double scale = std::max(size.width() / drawn.width(), size.height() / drawn.height());
    painter.save();
    painter.translate((size.width() - drawn.width() * scale) / 2, (size.height() - drawn.height() * scale) / 2);
    painter.scale(scale, scale);
    paintWinterWallpaper(painter, drawn, kind, VelminaColors::of(widget).accent, darkTheme(widget));
    painter.restore();
}

// The reward of the games that unlocks the value, when it is one.
template <class E>
const WinterReward *unlockingReward(WinterRewardKind kind, E value)
{
    // The reward's item is matched against the value's name within one kind, so a garland and a
    // hat of the same name do not unlock each other. Null means that no game guards the value and
    // its tile is open.
    for (const WinterReward &reward : winterRewards()) {
        if (reward.kind == kind && reward.item == winterName(value))
            return &reward;
    }
    return nullptr;
}

// One tile before it is built. The functions hide the enum type, so tiles of all choosers can be
// handled alike.
struct Row {
    QString label;
    WinterSample::Paint paint;
    std::function<void()> choose;
    std::function<bool()> current;
    const WinterReward *reward = nullptr;
};

// Makes a row for each choice of the enum, in the order winterChoices gives. The lambdas hold
// their own copies of the functions and the value, because they are called long after this
// function has returned.
template <class E>
QList<Row> rowsOf(std::function<void(E)> set, std::function<E()> get,
                  std::function<void(QPainter &, QSizeF, const QWidget *, E)> paint,
                  std::optional<WinterRewardKind> lockKind)
{
    QList<Row> rows;
    for (E value : winterChoices<E>()) {
        // Without a lock kind no reward is looked up, so the rows of that chooser are never
        // locked.
        rows << Row{winterLabel(value),
                    [paint, value](QPainter &painter, QSizeF size, const QWidget *w) { paint(painter, size, w, value); },
                    [set, value] { set(value); },
                    [get, value] { return get() == value; },
                    lockKind ? unlockingReward(*lockKind, value) : nullptr};
    }
    return rows;
}

// The one place that ties a chooser to its setter, getter, drawing and lock kind. Garlands and
// hats can be rewards; palettes and wallpapers pass no kind and stay open.
QList<Row> rowsFor(WinterChooser chooser, WinterThemePreferences &p)
{
    switch (chooser) {
    case WinterChooser::garlands:
        return rowsOf<WinterGarlandPalette>(
            [&p](WinterGarlandPalette v) { p.setGarlandPalette(v); }, [&p] { return p.garlandPalette(); },
            [](QPainter &painter, QSizeF size, const QWidget *w, WinterGarlandPalette v) {
                painter.save();
                painter.translate(6, 18);
                // In the 94 by 60 inside a low tile the garland gets 82 by 28, with 6 free at
                // either side, 18 above and 14 below.
                paintHeaderGarland(painter, QSizeF(size.width() - 12, size.height() - 32), v,
                                   WinterGarlandMotion::steady, darkTheme(w), std::nullopt);
                painter.restore();
            },
            WinterRewardKind::garland);
    case WinterChooser::hats:
        return rowsOf<WinterHat>(
            [&p](WinterHat v) { p.setHatStyle(v); }, [&p] { return p.hatStyle(); },
            [](QPainter &painter, QSizeF size, const QWidget *, WinterHat v) {
                painter.save();
                // Centres the hat's 46 by 38: in 94 by 60 it starts at 24, 11.
                painter.translate((size.width() - 46) / 2, (size.height() - 38) / 2);
                paintWinterHat(painter, QSizeF(46, 38), v);
                painter.restore();
            },
            WinterRewardKind::hat);
    case WinterChooser::palettes:
        return rowsOf<WinterPalette>(
            [&p](WinterPalette v) { p.setPaletteStyle(v); }, [&p] { return p.paletteStyle(); },
            [](QPainter &painter, QSizeF size, const QWidget *w, WinterPalette v) { paintPaletteMock(painter, size, w, v); },
            std::nullopt);
    case WinterChooser::wallpapers:
        return rowsOf<WinterWallpaper>(
            [&p](WinterWallpaper v) { p.setWallpaperStyle(v); }, [&p] { return p.wallpaperStyle(); },
            [](QPainter &painter, QSizeF size, const QWidget *w, WinterWallpaper v) {
                paintWallpaperCover(painter, size, w, v);
            },
            std::nullopt);
    }
    // Reached only by a value outside the enumerators; the strip then has no tiles.
    return {};
}

QFont labelFont(const QWidget *widget)
{
    QFont font = widget->font();
    // Rounded to whole pixels, so a scale of 1.3 gives 15.6 and then 16. The lower bound is there
    // because Qt does not accept a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(12 * textScaleOf(widget)))));
    return font;
}

} // namespace

QString winterLockHint() { return l10n::tr(QStringLiteral("Можно получить в играх с 1 декабря")); }

WinterSample::WinterSample(QString label, Paint paint, int previewHeight, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_paint(std::move(paint))
    , m_previewHeight(previewHeight)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // The width is fixed, while the height takes all that the strip offers. That spare height is
    // what gives the label a second line.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(this, &QAbstractButton::clicked, this, &WinterSample::tapped);
    updateAccessibleName();
}

void WinterSample::setSelected(bool selected)
{
    // An unchanged value still goes on while there is no tween: the tile may have been selected
    // before it was in a winter scope, and a later call is then the chance to create it.
    if (m_selected == selected && m_border)
        return;
    m_selected = selected;
    updateAccessibleName();
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    if (scope && !m_border) {
        // The first look shows the border as it stands.
        m_border = new ClockTween(scope->clock().source(), selected ? 1 : 0, QEasingCurve::OutCubic, this);
        connect(m_border, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
    } else if (m_border) {
        // A hidden tile, a tile without a scope or reduced motion takes the new border at once.
        const bool motion = scope && isVisible() && !scope->reduceMotion();
        m_border->animateTo(selected ? 1 : 0, motion ? Duration(kBorderMotion) : Duration::zero());
    }
    // The label's colour follows the selection directly and not the tween, so a repaint is needed
    // even if the border reports no step.
    update();
}

double WinterSample::selection() const
{
    // Before there is a tween the border is simply at one end or the other.
    return m_border ? m_border->value() : (m_selected ? 1 : 0);
}

void WinterSample::setLockHint(std::optional<QString> hint)
{
    if (m_lockHint == hint)
        return;
    m_lockHint = std::move(hint);
    updateAccessibleName();
    update();
}

void WinterSample::updateAccessibleName()
{
    // The hint is part of the spoken name, so a lock is known without seeing the icon: the label,
    // a comma, then how to win it.
    setAccessibleName(m_lockHint ? m_label + QStringLiteral(", ") + *m_lockHint : m_label);
    setAccessibleDescription(m_selected ? QStringLiteral("selected") : QString());
}

void WinterSample::tapped()
{
    // An open sample hands the tap to its function and is done. A locked one needs an overlay host
    // for its message; without a host the tap has no effect.
    if (!m_lockHint) {
        m_onTap();
        return;
    }
    // A locked value is never chosen by a tap: it says how to win it, and a
    // second tap replaces the first one's snack bar.
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(*m_lockHint);
}

QRect WinterSample::boxRect() const { return QRect(0, 0, kWidth, m_previewHeight); }

QSize WinterSample::sizeHint() const
{
    // Room for one line of the label only. A second line is used when the layout gives more height
    // than this.
    const QFontMetrics metrics(labelFont(this));
    return {kWidth, m_previewHeight + kLabelGap + metrics.height()};
}

void WinterSample::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The selected border is 2 wide and centred on the outline, so it reaches 1 beyond it. The
    // inset of 1 keeps it inside the widget. The drawings therefore get 94 across, not 96.
    const QRectF box = QRectF(boxRect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, kBoxRadius, kBoxRadius);
    painter.fillPath(shape, colors.bgBody);
    painter.save();
    // The drawings count from 0, 0 and may run over their size; the clip holds them in the rounded
    // box. The restore below ends the clip, the shift and the lowered opacity together.
    painter.setClipPath(shape);
    painter.translate(box.topLeft());
    if (m_lockHint) {
        // The drawing as one layer at 35 %: shapes drawn over each other
        // would otherwise add up to more where they overlap.
        const double ratio = devicePixelRatioF();
        // Sized in device pixels so that it stays sharp: 94 by 60 at a ratio of 2 becomes 188 by
        // 120. With the ratio set on the image, the drawing still works in the same logical units.
        QImage layer((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and those not drawn over would show.
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer is drawn on the tile.
            QPainter drawing(&layer);
            drawing.setRenderHint(QPainter::Antialiasing);
            m_paint(drawing, box.size(), this);
        }
        painter.setOpacity(kLockedOpacity);
        painter.drawImage(QPointF(0, 0), layer);
    } else {
        m_paint(painter, box.size(), this);
    }
    painter.restore();
    // Comes after the restore, so the lock has full opacity and its place is given in the tile's
    // coordinates.
    if (m_lockHint)
        VelminaIcons::paint(painter, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)), iconly(59705),
                            colors.textMain);
    painter.setBrush(Qt::NoBrush);
    // One value drives both the colour and the width of the border: at 0.5 it is halfway between
    // the two colours and 1.5 wide.
    const double t = selection();
    const auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    painter.setPen(QPen(mix(colors.border, colors.accent), 1 + t));
    painter.drawPath(shape);

    // The name under the box: at most two lines, as many as there is room
    // for, cut with an ellipsis.
    const QFont font = labelFont(this);
    painter.setFont(font);
    painter.setPen(m_selected ? colors.textMain : colors.textSec);
    const QFontMetrics metrics(font);
    const int top = m_previewHeight + kLabelGap;
    // With 19 left and a line height of 15 this is 1, with 31 left it is 2. One line is drawn even
    // where there is less room than that.
    const int lines = std::clamp((height() - top) / std::max(1, metrics.height()), 1, 2);
    const QRect text(0, top, kWidth, lines * metrics.height());
    const int flags = Qt::AlignHCenter | Qt::AlignTop | (lines > 1 ? Qt::TextWordWrap : 0);
    QString shown = m_label;
    if (lines == 1) {
        shown = metrics.elidedText(shown, Qt::ElideRight, kWidth);
    } else if (metrics.boundingRect(text, flags, shown).height() > text.height()) {
        // elidedText cuts a single line only, so a wrapped name is shortened from its end until it
        // fits together with the ellipsis. At least one character stays, which also ends the loop.
        while (shown.size() > 1 && metrics.boundingRect(text, flags, shown + QChar(0x2026)).height() > text.height())
            shown.chop(1);
        shown += QChar(0x2026);
    }
    painter.drawText(text, flags, shown);
}

WinterSamples::WinterSamples(WinterChooser chooser, WinterThemePreferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_chooser(chooser)
    , m_preferences(preferences)
    , m_baseHeight(chooser == WinterChooser::wallpapers ? 130 : 92)
{
    // Indexed by the enum's value, so the names must keep the order of WinterChooser, and a new
    // chooser needs one here.
    static const char *const names[] = {"winter-garland-samples", "winter-hat-samples", "winter-palette-samples",
                                        "winter-wallpaper-samples"};
    setObjectName(QString::fromLatin1(names[int(chooser)]));
    // Goes with the base height above: 130 - 100 and 92 - 62 both leave 30, which is the top
    // margin of 8, the gap of 3 and 19 for the label.
    const int boxHeight = chooser == WinterChooser::wallpapers ? 100 : 62;
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow with the viewport, so a taller strip reaches the tiles and their labels.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Without bars the wheel is the mouse's way along the strip, once the
    // strip has the focus; before that a turn over it scrolls the page.
    new WheelToHorizontal(m_scroll);
    new WheelOnlyWhenFocused(this, m_scroll->viewport());
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    // 8 above the tiles; their names may reach into the 8 below.
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(10);
    for (const Row &r : rowsFor(chooser, preferences)) {
        auto *sample = new WinterSample(r.label, r.paint, boxHeight, r.choose);
        const std::function<bool()> current = r.current;
        const WinterReward *reward = r.reward;
        // Only the reward's id is kept, as a property of the tile. An empty id marks a value that
        // needs no reward, and refresh relies on that.
        sample->setProperty("winterReward", reward ? reward->id : QString());
        m_samples << sample;
        layout->addWidget(sample);
        sample->setSelected(current());
        // Added in step with the samples: refresh pairs the two lists by index.
        m_currentOf.append(current);
    }
    // Takes up the spare width, so a few tiles stay together at the left of a wide strip.
    layout->addStretch(1);
    m_scroll->setWidget(row);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    setFixedHeight(stripHeight());
    refresh();
}

int WinterSamples::stripHeightFor(int baseHeight, double textScale)
{
    // A base of 92 becomes 103 at a scale of 1.5 and 136 from a scale of 3 on; scales below 1
    // leave it at 92.
    return baseHeight + int(std::lround(22 * std::clamp(textScale - 1, 0.0, 2.0)));
}

int WinterSamples::stripHeight() const { return stripHeightFor(m_baseHeight, textScaleOf(this)); }

QSize WinterSamples::sizeHint() const { return {400, stripHeight()}; }

void WinterSamples::refresh()
{
    const WinterThemeScope *scope = WinterThemeScope::nearest(this);
    const WinterGame *game = scope ? scope->game() : nullptr;
    for (int i = 0; i < m_samples.size(); ++i) {
        WinterSample *sample = m_samples[i];
        sample->setSelected(m_currentOf[i]());
        const QString reward = sample->property("winterReward").toString();
        // A reward counts as won only when a game is there to say so. Without a winter scope or a
        // game, tiles tied to a reward are locked and the others stay open.
        const bool open = reward.isEmpty() || (game && game->owns(reward));
        sample->setLockHint(open ? std::nullopt : std::optional<QString>(winterLockHint()));
    }
    // The text scale may have changed since the last call. Comparing first spares the layout a
    // pass when it has not.
    if (height() != stripHeight())
        setFixedHeight(stripHeight());
}

void WinterSamples::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

bool WinterSamples::event(QEvent *event)
{
    // The text scale lives on the window: known once the strip is in it,
    // and followed from then on.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // Connects once for each settings object: Show and ParentChange can come many times for
        // the same one. On a move to another window the old object is dropped first, so its
        // changes no longer reach this strip.
        if (MediaSettings *media = MediaSettings::nearest(this); media && media != m_media) {
            if (m_media)
                disconnect(m_media, nullptr, this, nullptr);
            m_media = media;
            connect(media, &MediaSettings::changed, this, &WinterSamples::refresh);
        }
        // Runs even when the settings object is the same, because preferences, locks or scope may
        // have changed while the strip was hidden.
        refresh();
    }
    return QWidget::event(event);
}

} // namespace velmina
