/*
 * Shows every icon design as a tile under a hero card and turns a click into one awaited
 * setAppIcon call. The page has no partial updates: rebuild() fills the column anew from the
 * session's selected icon and m_applying, so select() sets or clears m_applying first and rebuilds
 * afterwards. A change of the shared state also rebuilds, but only when the selected icon differs
 * from m_shownIcon. Sizes start at the grid, which derives columns and tile width from its own
 * width, hands that width to the tiles and takes each row's height from their size hints.
 */
#include "ui/settings/app_icon_settings_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "state/settings/account_settings.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// appIconGridShape() takes this gap off the width and arrange() adds it back to each column's x,
// so both have to use the same value.
constexpr int kTileGap = 12;
constexpr int kRowGap = 18;
// Counted in the tile's sizeHint() and again in its paintEvent(); if the two differ, the title is
// cut or floats.
constexpr int kTitleGap = 10;

// Reads the SVG on each call and clips it to the rounded square. The clip sits between save() and
// restore(), otherwise it would also cut the tick, cover and title that the tile draws afterwards.
void paintRoundedIcon(QPainter &painter, const QString &iconId, const QRectF &square, double radius)
{
    QSvgRenderer renderer(appIconAssetPath(iconId));
    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    // An id without a readable picture still gets a grey square of the same shape, so the layout
    // and the ring keep their meaning.
    if (renderer.isValid())
        renderer.render(&painter, square);
    else
        painter.fillPath(clip, QColor(0x80, 0x80, 0x80));
    painter.restore();
}

// Used for measuring and for drawing alike: the heavier weight of the current tile can wrap a
// title differently, so both must ask with the same `current`.
TextStyle tileTitleStyle(const QWidget *w, bool current)
{
    const VelminaColors &colors = VelminaColors::of(w);
    return themeOf(w).textTheme.bodyMedium.withSize(13.5).withWeight(current ? 600 : 400).withColor(current ? colors.accent : colors.textMain);
}

// The picture of the current design, 80 × 80.
class HeroPicture final : public QWidget {
public:
    explicit HeroPicture(QString iconId) : m_iconId(std::move(iconId))
    {
        setFixedSize(80, 80);
        setObjectName(QStringLiteral("app-icon-hero-picture"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintRoundedIcon(painter, m_iconId, rect(), 20);
    }

private:
    QString m_iconId;
};

// Picture beside the texts while the card's inside is 340 wide and 16 px
// text stays within 20 px; one above the other otherwise.
class AppIconHero final : public QWidget {
public:
    AppIconHero(const AppIconOption &option)
    {
        setObjectName(QStringLiteral("app-icon-hero"));
        m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(16);
        m_box->addWidget(new HeroPicture(option.id), 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel *title = plainLabel(l10n::tr(QStringLiteral("Ваша иконка")));
        applyTextStyle(title, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(22).withWeight(400).withColor(VelminaColors::of(w).textMain);
            style.families = familiesWithEmoji(displayFontFamilyOf(w));
            return style;
        });
        texts->addWidget(title);
        QLabel *name = plainLabel(l10n::tr(option.title));
        name->setObjectName(QStringLiteral("app-icon-hero-title"));
        applyTextStyle(name, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(15).withWeight(500).withColor(VelminaColors::of(w).accent);
        });
        texts->addWidget(name);
        QLabel *hint = plainLabel(l10n::tr(QStringLiteral("Выберите значок Velmina на рабочем столе.")));
        hint->setWordWrap(true);
        applyTextStyle(hint, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
        });
        texts->addWidget(hint);
        m_box->addLayout(texts, 1);
    }
    bool sideBySide() const { return m_box->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // With a text scale of 1.25 the product is exactly 20 and the row stays; at 1.3 it is 20.8
        // and the texts move below the picture, however wide the hero is.
        const bool row = width() >= 340 && 16 * textScaleOf(this) <= 20;
        if (row != sideBySide()) {
            m_box->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            m_box->setSpacing(row ? 16 : 14);
        }
    }

private:
    QBoxLayout *m_box;
};

} // namespace

// The id becomes the file name unchanged, so a new design needs an SVG of exactly that name in the
// resources.
QString appIconAssetPath(const QString &iconId) { return QStringLiteral(":/velmina/app_icons/") + iconId + QStringLiteral(".svg"); }

// The gaps are not counted when columns are chosen, so a tile can be narrower than the target.
// Width 480 at scale 1 gives floor(4.8) = 4 columns of (480 - 36) / 4 = 111; at scale 1.5 it gives
// 3 columns of 152. Width 160 would give one column, is raised to 2, and each tile gets 74.
AppIconGridShape appIconGridShape(double width, double textScale)
{
    const double target = textScale > 1.3 ? 140 : 100;
    const int columns = std::clamp(static_cast<int>(std::floor(width / target)), 2, 4);
    return {columns, (width - kTileGap * (columns - 1)) / columns};
}

// ---- tile

AppIconTile::AppIconTile(AppIconOption option, bool current, bool applying, QWidget *parent)
    : QAbstractButton(parent)
    , m_option(std::move(option))
    , m_current(current)
    , m_applying(applying)
{
    setObjectName(QStringLiteral("app-icon-tile"));
    setCursor(Qt::PointingHandCursor);
    setText(l10n::tr(m_option.title));
    setAccessibleName(text());
    // Painting reads m_current and not the checked state, so the toggle that comes with a click
    // does not move the ring.
    setCheckable(true);
    setChecked(current);
    // A click gives no focus: the ring shows only for the keyboard.
    setFocusPolicy(Qt::TabFocus);
}

// Has to run before sizeHint() is read for a new width, because the hint wraps the title at
// m_width.
void AppIconTile::setTileWidth(int width)
{
    m_width = width;
    updateGeometry();
    update();
}

// The picture stops growing at 100 while the tile does not: a tile 111 wide centres a square of
// 100, one of 74 fills its width.
int AppIconTile::squareSide() const { return std::min(100, m_width); }

QSize AppIconTile::sizeHint() const
{
    const QFont font = tileTitleStyle(this, m_current).font(textScaleOf(this));
    const QFontMetrics metrics(font);
    // The height of 1000 is only room to wrap in; the rectangle that comes back has the height the
    // wrapped lines really take.
    const QRect text = metrics.boundingRect(QRect(0, 0, m_width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, this->text());
    return {m_width, squareSide() + kTitleGap + text.height()};
}

void AppIconTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = squareSide();
    const QRectF square((width() - side) / 2.0, 0, side, side);
    if (m_current) {
        painter.setPen(QPen(colors.accent, 2.5));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so an inset of half its 2.5 width keeps the ring inside
        // the square.
        painter.drawRoundedRect(square.adjusted(1.25, 1.25, -1.25, -1.25), 24, 24);
        // An inset of 3 leaves half a pixel between ring and picture, and the radius 21 is the
        // outer 24 less that inset.
        paintRoundedIcon(painter, m_option.id, square.adjusted(3, 3, -3, -3), 21);
        // The check mark, 7 in from the top-right corner.
        const QRectF badge(square.right() - 7 - 24, square.top() + 7, 24, 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        painter.drawEllipse(badge);
        QPen tick(colors.onPrimary(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = badge.center();
        painter.drawPolyline(QList<QPointF>{c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)});
    } else {
        paintRoundedIcon(painter, m_option.id, square, 24);
    }
    // Drawn after the picture and the badge so that the cover dims both; the title below stays
    // clear.
    if (m_applying) {
        QColor cover = colors.surface;
        cover.setAlphaF(0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cover);
        painter.drawRoundedRect(square, 24, 24);
        const QRectF spinner(square.center() - QPointF(12, 12), QSizeF(24, 24));
        painter.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: this one
        // starts at the top and runs clockwise for three quarters of the circle.
        painter.drawArc(spinner, 90 * 16, -270 * 16);
    }
    if (hasFocus()) {
        QPen focus(colors.accent, 1.5, Qt::DashLine);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 22, 22);
    }
    const TextStyle style = tileTitleStyle(this, m_current);
    painter.setFont(style.font(textScaleOf(this)));
    painter.setPen(style.color);
    // The grid may make the tile taller than its own hint to match its row, so the text is aligned
    // to the top and titles in one row start level.
    painter.drawText(QRectF(0, side + kTitleGap, width(), height() - side - kTitleGap),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

// ---- grid

AppIconGrid::AppIconGrid(QList<AppIconTile *> tiles, QWidget *parent)
    : QWidget(parent)
    , m_tiles(std::move(tiles))
{
    setObjectName(QStringLiteral("app-icon-grid"));
    // rebuild() makes the tiles without a parent; from here on the grid owns them and Qt deletes
    // them with it.
    for (AppIconTile *tile : m_tiles)
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Measures and places with one loop. With `apply` false no geometry and none of the grid's fields
// change, yet the tiles still receive the trial width, since their hints depend on it; the next
// resize sets the real one again. Returns the full height, 0 for no tiles.
int AppIconGrid::arrange(int width, bool apply)
{
    const AppIconGridShape shape = appIconGridShape(width, textScaleOf(this));
    if (apply) {
        m_columns = shape.columns;
        m_tileWidth = shape.tileWidth;
    }
    int y = 0;
    for (qsizetype start = 0; start < m_tiles.size(); start += shape.columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + shape.columns, m_tiles.size()); ++i) {
            AppIconTile *tile = m_tiles[i];
            tile->setTileWidth(static_cast<int>(shape.tileWidth));
            rowHeight = std::max(rowHeight, tile->sizeHint().height());
        }
        if (apply) {
            // A second pass, because the row's height is known only once each of its tiles has
            // been measured.
            for (qsizetype i = start; i < std::min<qsizetype>(start + shape.columns, m_tiles.size()); ++i) {
                const int column = static_cast<int>(i - start);
                // The x comes from the unrounded width, so fractions do not add up along the row.
                // At width 470 four tiles are 108.5 each and start at 0, 121, 241 and 362; the
                // last, cut to 108, ends at 470.
                const int x = static_cast<int>(std::round(column * (shape.tileWidth + kTileGap)));
                m_tiles[i]->setGeometry(x, y, static_cast<int>(shape.tileWidth), rowHeight);
            }
        }
        y += rowHeight + kRowGap;
    }
    // Takes off the gap added after the last row; without the max an empty grid would report -18.
    return std::max(0, y - kRowGap);
}

// The cast is needed because measuring writes the width into the tiles.
int AppIconGrid::heightForWidth(int width) const { return const_cast<AppIconGrid *>(this)->arrange(width, false); }

QSize AppIconGrid::sizeHint() const { return {480, heightForWidth(480)}; }

void AppIconGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

// ---- page

AppIconSettingsScreen::AppIconSettingsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("AppIconSettingsScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Иконка приложения")), QStringLiteral("app-icon-back"));
    // The signal does not say what changed, so the compare keeps unrelated changes from refilling
    // the page.
    connect(&m_state, &AppState::changed, this, [this] {
        if (m_state.session().selectedAppIcon() != m_shownIcon)
            rebuild();
    });
    rebuild();
}

bool AppIconSettingsScreen::heroSideBySide() const
{
    // The hero's class is local to these sources, so the field is a plain QWidget; rebuild() puts
    // nothing but an AppIconHero there, which the cast relies on.
    const auto *hero = static_cast<const AppIconHero *>(m_hero);
    return hero && hero->sideBySide();
}

void AppIconSettingsScreen::rebuild()
{
    m_shownIcon = m_state.session().selectedAppIcon();
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("app-icon-body"));
    column->setSpacing(24);
    auto *hero = new AppIconHero(AppIconService::optionFor(m_shownIcon));
    m_hero = hero;
    column->addWidget(new VelminaGlassCard(hero, 20, QMargins(20, 20, 20, 20)));
    QList<AppIconTile *> tiles;
    for (const AppIconOption &option : AppIconService::options()) {
        // An empty m_applying equals no id, so no tile shows the spinner while nothing is being
        // applied.
        auto *tile = new AppIconTile(option, option.id == m_shownIcon, m_applying == option.id);
        // Clicks are connected only while no request runs; the rebuild after the answer brings
        // live tiles back.
        if (!m_applying) {
            connect(tile, &QAbstractButton::clicked, this, [this, option] {
                // The tile that was tapped is still handling its click.
                QTimer::singleShot(0, this, [this, option] { spawnDetached(select(QPointer<AppIconSettingsScreen>(this), option)); });
            });
        } else {
            tile->setEnabled(false);
        }
        tiles.append(tile);
    }
    m_grid = new AppIconGrid(tiles);
    column->addWidget(m_grid);
    column->addStretch(1);
}

// Static, with the page held by a QPointer, so that a page closed during the wait reads as null.
// The arguments are taken by value because the coroutine outlives the click that started it.
QCoro::Task<> AppIconSettingsScreen::select(QPointer<AppIconSettingsScreen> self, AppIconOption option)
{
    // Clicks arrive through a zero timer, so a second one may already be queued when the first
    // starts; this check drops it.
    if (!self || self->m_applying || option.id == self->m_state.session().selectedAppIcon())
        co_return;
    self->m_applying = option.id;
    self->rebuild();
    std::optional<QString> error;
    bool threw = false;
    try {
        QCoro::Task<std::optional<QString>> setting = self->m_state.accountSettings().setAppIcon(option.id);
        error = co_await std::move(setting);
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing was applied, and
        // nothing is said about it here.
        if (self) {
            self->m_applying.reset();
            self->rebuild();
        }
        co_return;
    } catch (const std::exception &) {
        threw = true;
    }
    if (!self)
        co_return;
    // An exception gives the general message, a returned text is shown as it is, and an empty
    // result counts as success.
    const QString text = threw ? l10n::tr(QStringLiteral("Не удалось изменить иконку. Попробуйте ещё раз."))
                         : error
                             ? *error
                             : l10n::trFormat(QStringLiteral("Иконка «{0}» выбрана. На рабочем столе она сменится, когда вы "
                                                             "выйдете из приложения."),
                                              {l10n::tr(option.title)});
    if (OverlayHost *host = OverlayHost::of(self))
        host->replaceSnack(text);
    // Cleared before the rebuild, which otherwise would disable the tiles again. The ring then
    // follows the session's icon, so a request that left it unchanged shows the old choice.
    self->m_applying.reset();
    self->rebuild();
}

} // namespace velmina
