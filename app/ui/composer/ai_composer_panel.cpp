/*
 * Builds a panel with a header and a sideways scrolling row of action tiles, all driven by one
 * table of actions. The panel runs no action itself: a tile's click becomes actionChosen, the
 * close button's becomes closeRequested, and the owner answers through setState(). That call is
 * the single path by which the subtitle, the close button and the tiles change their look. While
 * the panel is busy, both signals are held back. Wheel events over the row, its strip or a tile
 * all end in turnRow().
 */
#include "ui/composer/ai_composer_panel.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "ui/composer/composer_glyphs.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// One action's fixed data. The label is the text given to translation, and its line break is where
// the tile breaks the text.
struct ActionRow {
    ComposerAiAction action;
    const char *key;
    const char *label;
    char32_t glyph;
};

// The order here is the order of the tiles. A new action needs a row of its own, or rowOf()
// answers with the first one.
const ActionRow kActionRows[] = {
    {ComposerAiAction::improve, "improve", "Улучшить\nтекст", 0xF1C0},
    {ComposerAiAction::correct, "correct", "Исправить\nошибки", 0xF2D4},
    {ComposerAiAction::translate, "translate", "Перевести\nтекст", 0xF4FC},
    {ComposerAiAction::explain, "explain", "Объяснить\nсмысл", 0xF7A3},
    {ComposerAiAction::reply, "reply", "Сгенерировать\nответ", 0xF3E0},
    {ComposerAiAction::shorten, "shorten", "Сделать\nкороче", 0xF4D6},
    {ComposerAiAction::friendly, "friendly", "Дружелюбный\nтон", 0xF3EB},
    {ComposerAiAction::formal, "formal", "Деловой\nтон", 0xF7AF},
};

const ActionRow &rowOf(ComposerAiAction action)
{
    for (const ActionRow &row : kActionRows)
        if (row.action == action)
            return row;
    // An action with no row gets the first row's key, label and icon, so callers always have a
    // valid reference.
    return kActionRows[0];
}

// The round close button of the panel's header.
class PanelCloseButton : public QAbstractButton {
public:
    explicit PanelCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setToolTip(l10n::tr(QStringLiteral("Закрыть")));
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        QColor tint = colors.textSec;
        if (!isEnabled())
            tint.setAlphaF(0.4);
        VelminaIcons::paint(painter, QRectF(7, 7, 18, 18), VelminaIcons::close(), tint);
    }
};

// The assistant's glyph in its 34 px box.
class AssistantBadge : public QWidget {
public:
    explicit AssistantBadge(QWidget *parent) : QWidget(parent) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        QColor fill = colors.accent;
        fill.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        VelminaIcons::paint(painter, QRectF(8, 8, 18, 18), composer_glyphs::assistant(), colors.accent);
    }
};

// A mouse wheel turns the row sideways, as it has no other way to scroll.
void turnRow(QScrollArea *area, QWheelEvent *event)
{
    // A sideways wheel or touchpad movement wins; the vertical one is used only when there is no
    // horizontal part.
    const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
    QScrollBar *bar = area->horizontalScrollBar();
    // A usual wheel notch of 120 moves the row by 60 px. The scroll bar keeps the value within its
    // range, so the ends need no check.
    bar->setValue(bar->value() - delta / 2);
    // Accepted even at either end of the row, so the wheel does not go on to scroll what lies
    // behind the panel.
    event->accept();
}

class TileScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override { turnRow(this, event); }
};

// The scrolling row of tiles, on the card's own colour: the dimmed tiles
// show it through. A wheel over it or a tile turns the row.
class TileStrip : public QWidget {
public:
    using QWidget::QWidget;
    void turn(QWheelEvent *event)
    {
        // QScrollArea puts its widget inside a viewport, so the area is not the strip's direct
        // parent and has to be searched for. Outside a TileScroll the event is left as it came.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget())
            if (auto *area = dynamic_cast<TileScroll *>(up)) {
                turnRow(area, event);
                return;
            }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelminaColors::of(this).surface);
    }
    void wheelEvent(QWheelEvent *event) override { turn(event); }
};

// The panel's rounded card on the surface colour with a hairline edge.
class PanelCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.surface);
        // The half pixel inset keeps the whole 1 px outline inside the widget; on the bare edge
        // half of it would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
};

} // namespace

const QList<ComposerAiAction> &composerAiActions()
{
    // Built from the table on the first call and shared afterwards, so the returned reference
    // stays valid.
    static const QList<ComposerAiAction> all = [] {
        QList<ComposerAiAction> list;
        for (const ActionRow &row : kActionRows)
            list << row.action;
        return list;
    }();
    return all;
}

QString composerAiActionKey(ComposerAiAction action) { return QString::fromLatin1(rowOf(action).key); }

QString composerAiActionLabel(ComposerAiAction action) { return l10n::tr(QString::fromUtf8(rowOf(action).label)); }

VelminaIcon composerAiActionIcon(ComposerAiAction action) { return hugeIcon(rowOf(action).glyph); }

// The reply tile is wider for its longer label: after the icon and margins it has 104 px for text,
// the others 80.
int composerAiTileWidth(ComposerAiAction action) { return action == ComposerAiAction::reply ? 172 : 148; }

AiComposerTile::AiComposerTile(ComposerAiAction action, QWidget *parent) : QAbstractButton(parent), m_action(action)
{
    setFixedSize(composerAiTileWidth(action), 78);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("ai-composer-tile-") + composerAiActionKey(action));
    // A copy to edit: the line break turns into a space, so the accessible name reads as one
    // phrase.
    QString spoken = composerAiActionLabel(action);
    setAccessibleName(spoken.replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void AiComposerTile::wheelEvent(QWheelEvent *event)
{
    // Passes the wheel to the strip the tile sits in, so the row turns with the pointer over a
    // tile as well. In any other parent the tile acts as a plain button.
    if (auto *strip = dynamic_cast<TileStrip *>(parentWidget()))
        strip->turn(event);
    else
        QAbstractButton::wheelEvent(event);
}

void AiComposerTile::setLook(bool busy, bool selected, bool enabled)
{
    // setState() calls this for each tile on every change, so a tile whose look stays the same is
    // not repainted.
    if (busy == m_busy && selected == m_selected && enabled == m_enabled)
        return;
    m_busy = busy;
    m_selected = selected;
    m_enabled = enabled;
    setEnabled(enabled);
    update();
}

void AiComposerTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shownOpacity());
    const VelminaColors &colors = VelminaColors::of(this);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = colors.accent;
    // Selected outranks pressed, and pressed outranks the resting tint.
    fill.setAlphaF(m_selected ? 0.2 : (isDown() ? 0.12 : 0.07));
    QColor edge = colors.accent;
    edge.setAlphaF(m_selected ? 0.45 : 0.16);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 20, 20);
    // Centred vertically: in a 78 px tile the box starts at y = 20.
    const QRectF box(10, (height() - 38) / 2.0, 38, 38);
    QColor boxFill = colors.accent;
    boxFill.setAlphaF(m_selected ? 1.0 : 0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(boxFill);
    painter.drawRoundedRect(box, 13, 13);
    // A selected tile fills its box with the solid accent, so the glyph needs a colour that reads
    // on it.
    const QColor glyph = m_selected ? readableTextOn(colors.accent) : colors.accent;
    if (m_busy) {
        QPen ring(colors.accent, 2.2);
        ring.setCapStyle(Qt::RoundCap);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise.
        // This starts at the top and runs clockwise for three quarters of a circle. Nothing here
        // turns it: the ring is a still picture.
        painter.drawArc(box.adjusted(10, 10, -10, -10), 90 * 16, -270 * 16);
    } else {
        // A selected tile shows a common glyph in place of its action's own.
        const VelminaIcon icon = m_selected ? hugeIcon(0xF2D8) : composerAiActionIcon(m_action);
        VelminaIcons::paint(painter, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), icon, glyph);
    }
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colors.textMain);
    // The text begins 10 px after the icon box and ends 10 px before the edge. In a 148 px tile
    // the box ends at 48, which leaves 148 - 48 - 20 = 80 px.
    const QRectF text(box.right() + 10, 8, width() - box.right() - 10 - 10, height() - 16);
    const QFontMetricsF metrics(font);
    // The label is cut at its own breaks and each line elided by itself, since elidedText()
    // measures a single line. A long translation thus loses the end of a line and does not run out
    // of the tile.
    QStringList lines = composerAiActionLabel(m_action).split(QLatin1Char('\n'));
    // More lines than this are dropped from the end.
    while (lines.size() > 4)
        lines.removeLast();
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, lines.join(QLatin1Char('\n')));
}

AiComposerPanel::AiComposerPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ai-composer-panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 0);
    auto *card = new PanelCard(this);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new AssistantBadge(card));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = new QLabel(l10n::tr(QStringLiteral("ИИ-помощник")), card);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    m_subtitle = new QLabel(card);
    QFont subFont = m_subtitle->font();
    subFont.setPixelSize(12);
    m_subtitle->setFont(subFont);
    m_subtitle->setObjectName(QStringLiteral("ai-composer-subtitle"));
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_close = new PanelCloseButton(card);
    header->addWidget(m_close);
    column->addLayout(header);

    m_scroll = new TileScroll(card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Neither bar is drawn, but the horizontal one still holds the scroll position that turnRow()
    // changes.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(78);
    // The row scrolls inside whatever width the composer has: it never
    // widens the composer to the length of all its tiles.
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_scroll->setMinimumWidth(0);
    // The strip keeps its own full width and is not squeezed into the viewport, which is what
    // leaves something to scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *strip = new TileStrip;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (ComposerAiAction action : composerAiActions()) {
        auto *tile = new AiComposerTile(action, strip);
        // The state is checked again at the click, so a tile cannot start a second action while
        // one is running.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            if (tile->tappable() && !busy())
                Q_EMIT actionChosen(tile->action());
        });
        row->addWidget(tile);
        m_tiles << tile;
    }
    // Must follow the loop, as the size comes from the finished layout and the scroll area will
    // not resize the strip later. Seven tiles of 148, one of 172 and seven gaps of 8 make 1264 px.
    strip->adjustSize();
    m_scroll->setWidget(strip);

    column->addWidget(m_scroll);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // The panel does not close itself; it asks its owner to, and not while an action is
        // running.
        if (!busy())
            Q_EMIT closeRequested();
    });
    setFixedHeight(kOpenHeight);
    // Gives the subtitle and tiles their idle look before the owner has set any state.
    setState({});
}

// Replaces the whole state and derives every part from it, so nothing is left over from the
// previous one. The state must be stored first, because the subtitle and the tiles are worked out
// from m_state.
void AiComposerPanel::setState(const AiComposerPanelState &state)
{
    m_state = state;
    m_subtitle->setText(subtitleText());
    // The colour is taken from the theme anew on each call, since the label paints with its
    // palette and not with the theme's colours.
    QPalette palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, VelminaColors::of(this).textSec);
    m_subtitle->setPalette(palette);
    m_close->setEnabled(!busy());
    for (AiComposerTile *tile : m_tiles) {
        const bool running = m_state.running == tile->action();
        // The applied tile loses its mark while the panel is busy, so a running action and an
        // earlier result are not marked together. It gets the mark back if the next state still
        // names it.
        tile->setLook(running, !busy() && m_state.applied == tile->action(), !busy());
    }
}

QString AiComposerPanel::subtitleText() const
{
    // Busy is asked first: an earlier applied action may still be set while a new one runs.
    if (busy())
        return l10n::tr(QStringLiteral("ОРВЕН AI обрабатывает текст…"));
    if (!m_state.applied)
        return l10n::tr(QStringLiteral("Поможет подготовить сообщение"));
    return l10n::tr(QStringLiteral("Текст вставлен — можно редактировать"));
}

AiComposerTile *AiComposerPanel::tile(ComposerAiAction action) const
{
    for (AiComposerTile *tile : m_tiles)
        if (tile->action() == action)
            return tile;
    // Callers must be ready for null, which means the row has no tile for that action.
    return nullptr;
}

} // namespace velmina
