/*
 * Builds the winter games' views out of plain helpers and two widgets that size themselves by
 * height for width. The game card works out the places of its texts in one method, which both its
 * height and its painting use, so the two stay in step. The workshop grid likewise takes its
 * height and its tile positions from the same column count and gap. Setting a record repaints the
 * card; the grid moves its tiles on a resize or when place() is called.
 */
#pragma once

// What the winter games' files (winter_game_page.cpp, winter_day_strip.cpp,
// winter_game_views.cpp) share: the page's lengths, fonts and emoji
// painting, its section titles, the game card and the workshop's grid.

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
#include <QtGui/QFontMetricsF>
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
#include "ui/winter_room/games/winter_game_page.h"

namespace velmina::winter_game_parts {

inline constexpr double kTileGap = 10;
inline constexpr double kDayGap = 10;
inline constexpr double kWiggleSide = 38;

// The material set's check mark, the page's tick.
inline const VelminaIcon kTick{0xE5CA, IconFamily::materialRounded};
// The struck-through wireless waves the chat list shows while it waits for
// the network too.
inline const VelminaIcon kOfflineGlyph = hugeIcon(0xF6F0);

// QFont takes whole pixels, so a scaled size goes to the nearest one: 14 * 1.15 = 16.1 gives 16.
inline QFont pageFont(double size, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(weight);
    return font;
}

inline QFont pageEmojiFont(double size)
{
    QFont font;
    font.setFamilies(emojiFallbackFamilies());
    font.setPixelSize(int(std::lround(size)));
    return font;
}

// The night scene with a shade: over the hub's banner along the top, over
// the closed view from the top down.
inline void paintGamesBanner(QPainter &p, QSizeF size, bool closed)
{
    paintWinterScene(p, size, closed ? 0.88 : 0.86);
    // Closed, the shade fades down the full height; otherwise it fades from the left and is gone
    // at 80% of the width, 320 of 400. Both stops share one RGB and differ in alpha alone, 140 to
    // 0, so the fade does not shift in hue.
    QLinearGradient shade(QPointF(0, 0), closed ? QPointF(0, size.height()) : QPointF(0.8 * size.width(), 0));
    shade.setColorAt(0, QColor::fromRgba(0x8C0A1430));
    shade.setColorAt(1, QColor::fromRgba(0x000A1430));
    p.fillRect(QRectF(QPointF(0, 0), size), shade);
}

inline void paintEmojiFit(QPainter &p, QRectF box, const QString &emoji)
{
    // Colour glyphs ignore the pen: only the emoji font draws them.
    p.setFont(pageEmojiFont(box.height() * 0.8));
    p.drawText(box, Qt::AlignCenter, emoji);
}

inline QLabel *sectionTitle(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setFont(sectionCaptionStyle(parent).font());
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

// An empty note still gets its label, only hidden, so a caller can keep it through noteOut and
// fill it later; it then has to show the label as well. noteOut may be null. The row belongs to
// parent, both labels to the row.
inline QWidget *section(const QString &title, const QString &note, QLabel **noteOut, QWidget *parent)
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

// Inverts treeName() by trying the listed toppers in turn; a name that matches none gives the
// star.
inline TreeTopper topperNamed(const QString &name)
{
    for (TreeTopper topper : {TreeTopper::star, TreeTopper::snowflake, TreeTopper::angel, TreeTopper::bow,
                              TreeTopper::comet, TreeTopper::crown})
        if (treeName(topper) == name)
            return topper;
    return TreeTopper::star;
}

// The games are full pages over the whole window: the navigator furthest out.
inline Navigator *outermostNavigator(QWidget *widget)
{
    // The walk does not stop at the first match: a Navigator further up replaces the one before,
    // so the last found is the outermost. It begins with the widget itself and gives null when
    // there is none on the way or widget is null.
    Navigator *found = nullptr;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            found = navigator;
    return found;
}

inline bool isDark(const QWidget *widget) { return VelminaColors::of(widget).bgBody.lightnessF() < 0.5; }

// One game's card: a gradient, the texts and three toys on a glow.
class GameCard : public QAbstractButton {
public:
    struct Spec {
        QString title, subtitle;
        std::optional<qint64> record;
        // The first three are painted, further names are ignored, and fewer leave their places
        // empty.
        QStringList toys;
        QRgb from, to;
    };
    // Where the texts stand on a card of a width: one under another, the
    // subtitle wrapping, the record line (when there is one) under it; the
    // card grows to hold them.
    struct Lines {
        QRectF title, subtitle, record;
        double bottom = 0;
    };
    GameCard(Spec spec, QWidget *parent) : QAbstractButton(parent), m_spec(std::move(spec))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kMinHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setText(m_spec.title);
        setAccessibleName(m_spec.title);
    }
    void setRecord(std::optional<qint64> record)
    {
        // The record line is equally tall for any number, so the layout is asked again only when
        // the line comes or goes: 0 to 120 needs it, 120 to 150 just a repaint.
        const bool had = !recordLine().isEmpty();
        m_spec.record = record;
        setAccessibleDescription(recordLine());
        if (had != !recordLine().isEmpty())
            updateGeometry();
        update();
    }
    QString recordLine() const
    {
        return m_spec.record && *m_spec.record > 0 ? l10n::trFormat(QStringLiteral("Рекорд: {0}"), {*m_spec.record})
                                                    : QString();
    }
    Lines lines(int width) const
    {
        // What the width leaves after 18 on the left, 26 between text and picture, the picture's
        // 104 and 16 on the right: 156 of 320. The floor of 1 keeps the wrapping width positive on
        // a very narrow card.
        const double left = 18, textWidth = std::max(1.0, width - 16.0 - 104 - 26 - left);
        Lines out;
        out.title = QRectF(left, 14, textWidth, QFontMetricsF(titleFont()).height());
        // The box is a million high so that wrapping alone decides the height.
        const QRectF wrapped = QFontMetricsF(subtitleFont())
                                   .boundingRect(QRectF(left, 0, textWidth, 1e6), Qt::AlignLeft | Qt::TextWordWrap,
                                                 m_spec.subtitle);
        out.subtitle = QRectF(left, out.title.bottom() + 4, textWidth, wrapped.height());
        out.bottom = out.subtitle.bottom();
        if (!recordLine().isEmpty()) {
            out.record = QRectF(left, out.bottom + 6, textWidth, QFontMetricsF(recordFont()).height());
            out.bottom = out.record.bottom();
        }
        return out;
    }
    Lines lines() const { return lines(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // 14 under the last text mirrors the 14 over the title; rounding up keeps a fraction of a
        // line from being cut off.
        return std::max(kMinHeight, int(std::ceil(lines(width).bottom + 14)));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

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
        const Lines at = lines();
        p.setPen(Qt::white);
        p.setFont(titleFont());
        p.drawText(at.title, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(titleFont()).elidedText(m_spec.title, Qt::ElideRight, at.title.width()));
        p.setPen(QColor(255, 255, 255, 217));
        p.setFont(subtitleFont());
        p.drawText(at.subtitle, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_spec.subtitle);
        if (const QString record = recordLine(); !record.isEmpty()) {
            p.setPen(QColor::fromRgba(0xFFFFE29A));
            p.setFont(recordFont());
            p.drawText(at.record, Qt::AlignLeft | Qt::AlignTop, record);
        }
        // The lambda paints in the picture's own 104 by 74 space, not the card's. Of the spec it
        // uses the toys alone, which setRecord() leaves untouched.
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
                // Turns the toy about the middle of its 46 square: the origin goes to the centre,
                // the canvas turns, then steps back 23 each way. The outer toys lean 0.2 rad,
                // about 11.5 degrees, the unit rotate() wants.
                q.translate(at[i] + QPointF(23, 23));
                q.rotate(turn[i] * 180 / std::numbers::pi);
                q.translate(-23, -23);
                TreeToyPainter(m_spec.toys[i]).paint(q, QSizeF(46, 46));
                q.restore();
            }
        });
    }

private:
    static constexpr int kMinHeight = 104;
    static QFont titleFont() { return pageFont(17, QFont::Bold); }
    static QFont subtitleFont() { return pageFont(13); }
    static QFont recordFont() { return pageFont(13, QFont::DemiBold); }
    Spec m_spec;
    WinterKeptPicture m_picture;
};

// The workshop's tiles, placed in columns by the width.
class WorkshopGridView : public QWidget {
public:
    explicit WorkshopGridView(QWidget *parent) : QWidget(parent) {}
    // Filled from outside, in reading order. setGeometry() counts from a tile's parent, so the
    // tiles have to be children of this view, and a deleted tile has to leave the list before the
    // next placing.
    QList<WinterRewardTile *> tiles;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const WorkshopGrid grid = workshopGrid(width);
        // Rounds up, so a part-filled row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3.
        const int rows = (int(tiles.size()) + grid.columns - 1) / grid.columns;
        // Three rows have two gaps; the max keeps an empty list at height 0 instead of minus one
        // gap.
        return int(std::ceil(rows * tileHeight() + std::max(rows - 1, 0) * kTileGap));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    double tileHeight() const { return WinterRewardTile::tileHeight(textScaleOf(this)); }
    // For a change of the list or of the text scale. The layout is asked for a new height, and the
    // tiles are placed at once because a view that keeps its size gets no resize event.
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
            // Positions are worked out in fractions and rounded last, so rounding errors do not
            // add up along a row.
            tiles[i]->setGeometry(QRectF(column * (grid.tileWidth + kTileGap), row * (tileHeight() + kTileGap),
                                         grid.tileWidth, tileHeight())
                                      .toRect());
        }
    }
};

} // namespace velmina::winter_game_parts
