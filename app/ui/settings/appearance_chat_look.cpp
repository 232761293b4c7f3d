/*
 * Builds the chat part of the appearance page: a text size slider over a painted sample
 * conversation, the choice of bubble form, the two delivery marks with the sheet that edits them,
 * and the quick reaction card. Stored values come from the app state and the device's chat
 * options; the sync methods copy them into the widgets, and a click starts a detached coroutine
 * that saves and then syncs again. Widgets therefore show what is stored, apart from a pick on the
 * check sheet, which shows while its save runs. Coroutines hold a shared alive flag that the
 * destructor clears, and must test it after a co_await before touching the object. The lists of
 * check colours and shapes have a fixed order that titles and sheet buttons index into.
 */
#include "ui/settings/appearance_chat_look.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "storage/local_chat_options.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/quick_reaction_settings.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/chat_bubble_style.h"
#include "ui/bubbles/message_bubble_style.h"
#include "ui/bubbles/message_delivery_mark.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/appearance_chat_behaviour.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/velmina_headers.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <functional>

namespace velmina {
namespace {

// Judged by the page background alone: a relative luminance above 0.5 counts as light, so custom
// palettes need no separate flag.
bool lightTheme(const VelminaColors &colors) { return relativeLuminance(colors.bgBody) > 0.5; }

QLabel *chatLookTitle(const QString &text)
{
    QLabel *label = settingsLabel(text, 13, 700, true, true);
    label->setContentsMargins(4, 8, 0, 0);
    // Gives assistive tools a hint that this label heads a section, since a plain QLabel carries
    // no such role.
    label->setAccessibleDescription(QStringLiteral("header"));
    return label;
}

QWidget *chatLookCard(QWidget *content) { return new VelminaGlassCard(content, 20, QMargins(4, 4, 4, 4)); }

// Tells of a refused bubble form through showSnack. Without an overlay host around the widget the
// text is dropped silently.
void showQueuedSnack(QWidget *context, const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(context))
        host->showSnack(text);
}

// Used for failed saves of the check marks and the quick reaction. It goes through replaceSnack
// rather than showSnack, and likewise does nothing when no host is found.
void replacePageSnack(QWidget *context, const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(context))
        host->replaceSnack(text);
}

// Children laid out in rows of one or three, by the width they get.
class ChoiceGrid : public QWidget {
public:
    using Rule = std::function<bool(int width)>;
    // The rule is asked again for each width, both when measuring and when placing, so it must
    // give the same answer for the same width and text scale; otherwise the height promised to the
    // layout would not fit the rows.
    ChoiceGrid(Rule threePerRow, int gap) : m_rule(std::move(threePerRow)), m_gap(gap) {}
    // Children are placed in the order they are added. The grid becomes their parent, and
    // updateGeometry makes the outer layout ask for the new height.
    void add(QWidget *child)
    {
        child->setParent(this);
        m_children.append(child);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // 320 px stands in as a typical width for the hint; the real height comes from heightForWidth
    // once the layout knows the width.
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }
    int columnsFor(int width) const { return m_rule(width) ? 3 : 1; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // One routine measures and places, so the two cannot drift apart: heightForWidth runs it with
    // apply off, resizeEvent with apply on. The result is the total height, 0 for an empty grid.
    int place(int width, bool apply) const
    {
        const int columns = columnsFor(width);
        // Gaps are taken off before dividing: at width 340 with gap 8, (340 - 16) / 3 gives cells
        // of 108 px, at x 0, 116 and 232. Integer division may leave up to two pixels unused at
        // the right.
        const int cell = columns == 3 ? (width - 2 * m_gap) / 3 : width;
        int y = 0;
        int rowHeight = 0;
        for (int i = 0; i < m_children.size(); ++i) {
            QWidget *child = m_children[i];
            const int column = i % columns;
            // A row closes when the next one begins, adding its tallest child and one gap. The
            // first child is exempt, or the grid would start with a gap.
            if (column == 0 && i > 0) {
                y += rowHeight + m_gap;
                rowHeight = 0;
            }
            // Children keep their own hinted height even beside a taller neighbour; only the row's
            // advance uses the tallest.
            const int h = child->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            if (apply)
                child->setGeometry(column * (cell + m_gap), y, cell, h);
        }
        // The last row has not been added to y yet, and no gap follows it.
        return y + rowHeight;
    }

    Rule m_rule;
    int m_gap;
    QList<QWidget *> m_children;
};

// One bubble form: an own and a peer's sample drawn by the form's rules,
// and its title; the form in effect stands on a pale accent.
class BubbleStyleChoice : public QAbstractButton {
public:
    // Keeps a reference to the style, not a copy, so the style must outlive the button.
    explicit BubbleStyleChoice(const MessageBubbleStyle &style) : m_style(style)
    {
        setText(l10n::tr(style.label));
        setAccessibleName(text());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("message-bubble-style-") + style.key);
        // ChatLookSections finds its buttons and decides which one is checked by comparing this
        // property with the style's key.
        setProperty("bubbleStyle", style.key);
    }
    QSize sizeHint() const override
    {
        QFont f = font();
        f.setPixelSize(qRound(12 * textScaleOf(this)));
        // Follows the painting from top to bottom: margin 12, own sample 28, gap 4, peer's sample
        // 22, then 8, one line of title and 10 below. That is 84 px plus the line height, so a
        // change in paintEvent needs the same change here.
        return {100, 12 + 28 + 4 + 22 + 8 + QFontMetrics(f).height() + 10};
    }

protected:
    // Draws the pair with the style's own fill, border and corner rules, so a changed rule shows
    // here without further work.
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.accent, 0.12));
            p.drawRoundedRect(area, 14, 14);
        }
        const QColor background = colors.bgBody;
        // Own messages sit at the right. In a button 100 px wide the area runs from x 1 to 99, so
        // this sample spans 31 to 89 and the peer's 11 to 55, one below the other.
        const QRectF out(area.right() - 10 - 58, area.top() + 12, 58, 28);
        drawSample(p, out, m_style.fillFor(colors.msgOut, background), m_style.borderFor(colors.accent),
                   m_style.radiusFor(true, false, true));
        const QRectF in(area.left() + 10, out.bottom() + 4, 44, 22);
        // A style without a border may leave the peer's bubble hardly visible on a light page, so
        // there it gets a faint outline of 1 px. The own sample needs none, and a border set by
        // the style is kept.
        std::optional<BubbleBorder> inBorder = m_style.borderFor(colors.textSec);
        if (!inBorder && lightTheme(colors))
            inBorder = BubbleBorder{withOpacity(colors.textSec, 0.28), 1};
        drawSample(p, in, m_style.fillFor(colors.msgIn, background), inBorder, m_style.radiusFor(false, true, false));
        QFont f = font();
        f.setPixelSize(qRound(12 * textScaleOf(this)));
        f.setWeight(isChecked() ? QFont::Bold : QFont::DemiBold);
        p.setFont(f);
        p.setPen(isChecked() ? colors.accent : colors.textMain);
        // The title gets one line with 4 px free at each side; a longer translation is cut with an
        // ellipsis instead of wrapping.
        const QRectF label(area.left() + 4, in.bottom() + 6, area.width() - 8, area.bottom() - in.bottom() - 6);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, qRound(label.width())));
    }

private:
    static void drawSample(QPainter &p, const QRectF &rect, const QColor &fill, const std::optional<BubbleBorder> &border,
                           const BubbleCorners &corners)
    {
        paintBubbleShape(p, rect, corners, fill, border);
    }

    const MessageBubbleStyle &m_style;
};

// A mark in a 34 px circle, the title and the chosen values, a chevron.
class MessageCheckTile : public QAbstractButton {
public:
    // The read flag is fixed for the tile's life and picks the mark to draw; the values arrive
    // later through showValues.
    MessageCheckTile(const QString &title, bool read) : m_read(read)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setObjectName(read ? QStringLiteral("message-check-read") : QStringLiteral("message-check-delivered"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Called by ChatLookSections::sync with the values already worded and the colour resolved. A
    // longer subtitle may need another line, hence updateGeometry as well as update.
    void showValues(const QString &subtitle, const QString &shape, const QColor &mark)
    {
        m_subtitle = subtitle;
        m_shape = shape;
        m_mark = mark;
        setAccessibleDescription(subtitle);
        updateGeometry();
        update();
    }
    const QString &subtitle() const { return m_subtitle; }
    // The circle behind the mark: filled only where a pale mark would
    // vanish on a light page.
    bool discFilled() const
    {
        return lightTheme(VelminaColors::of(this)) && relativeLuminance(m_mark) > 0.82;
    }
    // On a narrow window with large text the values take a second line
    // rather than pushing the card past the window's edge.
    bool hasHeightForWidth() const override { return true; }
    // Title on one line plus the wrapped values plus 16 px, but at least 56 px at text scale 1 (40
    // + 16), which leaves room for the 34 px circle.
    int heightForWidth(int width) const override
    {
        const Fonts fonts = this->fonts();
        // Measured with the same helpers that paintEvent uses, so the height reserved here is the
        // height drawn there.
        const int text = QFontMetrics(fonts.title).height() + subtitleHeight(fonts.sub, textWidth(width));
        return std::max(qRound(40 * textScaleOf(this)) + 16, text + 16);
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {kMinimumWidth, heightForWidth(kMinimumWidth)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.subtle());
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 16, 16);
        }
        // The circle's place is fixed even when it is not filled, so the mark does not move
        // between themes.
        const QRectF disc(14, (height() - 34) / 2.0, 34, 34);
        if (discFilled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.surface);
            p.drawEllipse(disc);
        }
        // Half of the 19 px mark is 9.5, which centres it on the circle.
        paintMessageDeliveryMark(p, disc.center() - QPointF(9.5, 9.5), m_read, m_shape, m_mark, 19);
        const Fonts fonts = this->fonts();
        const int textW = textWidth(width());
        const QRectF textArea(kTextLeft, 0, textW, height());
        const int titleH = QFontMetrics(fonts.title).height();
        const int subH = subtitleHeight(fonts.sub, textW);
        // Title and values are centred as one block, so a second line of values moves the title up
        // instead of running out at the bottom.
        const double top = (height() - titleH - subH) / 2.0;
        p.setFont(fonts.title);
        p.setPen(colors.textMain);
        p.drawText(QRectF(textArea.left(), top, textArea.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(fonts.title).elidedText(text(), Qt::ElideRight, textW));
        p.setFont(fonts.sub);
        p.setPen(colors.textSec);
        p.drawText(QRectF(textArea.left(), top + titleH, textArea.width(), subH),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, wrappableSubtitle());
        QPen chevron(colors.textSec, 2);
        chevron.setCapStyle(Qt::RoundCap);
        p.setPen(chevron);
        // The arrow spans from 25 to 20 px before the right edge, inside the 36 px that kTextRight
        // keeps free of text.
        const double cx = width() - 22;
        const double cy = height() / 2.0;
        p.drawLine(QPointF(cx - 3, cy - 5), QPointF(cx + 2, cy));
        p.drawLine(QPointF(cx + 2, cy), QPointF(cx - 3, cy + 5));
    }

private:
    // The mark's circle with its gaps at the left, the chevron at the right.
    static constexpr int kTextLeft = 14 + 34 + 12;
    // Width kept for the chevron. With kTextLeft at 60 the text gets width - 96, so a 300 px tile
    // leaves 204 px.
    static constexpr int kTextRight = 36;
    // 60 + 36 + 64 makes 160 px: below this the text column would be narrower than 64 px.
    static constexpr int kMinimumWidth = kTextLeft + kTextRight + 64;
    struct Fonts {
        QFont title;
        QFont sub;
    };
    // The one place that sets the tile's fonts; measuring and painting both call it, so they agree
    // at each text scale.
    Fonts fonts() const
    {
        const double scale = textScaleOf(this);
        Fonts out{font(), font()};
        out.title.setPixelSize(qRound(15 * scale));
        out.title.setWeight(QFont::DemiBold);
        out.sub.setPixelSize(qRound(13 * scale));
        return out;
    }
    // Never below 1, since a tile squeezed under 96 px would otherwise hand a zero or negative
    // width to the text measuring.
    static int textWidth(int width) { return std::max(1, width - kTextLeft - kTextRight); }
    // The colour keeps its dot: a second line starts with the shape.
    QString wrappableSubtitle() const
    {
        // Works on a copy because QString::replace edits in place. A no-break space before the dot
        // and a plain one after it leave the only break of this separator behind the dot.
        QString out = m_subtitle;
        return out.replace(QStringLiteral(" \u00B7 "), QStringLiteral("\u00A0\u00B7 "));
    }
    int subtitleHeight(const QFont &sub, int width) const
    {
        const QFontMetrics metrics(sub);
        // The 10000 px box puts no practical limit on the lines. An empty subtitle still counts as
        // one line, so the tile keeps its height before the first showValues.
        return std::max(metrics.height(),
                        metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, wrappableSubtitle()).height());
    }

    bool m_read;
    QString m_subtitle;
    QString m_shape = QStringLiteral("check");
    QColor m_mark;
};

// A round colour swatch of the check sheet.
class CheckColorSwatch : public QAbstractButton {
public:
    explicit CheckColorSwatch(const QString &value) : m_value(value)
    {
        setCheckable(true);
        setFixedSize(42, 42);
        setCursor(Qt::PointingHandCursor);
        // The value itself, such as \"auto\" or \"#34C759\", is part of the object name, so
        // renaming a value also renames the swatch.
        setObjectName(QStringLiteral("message-check-color-") + value);
        setToolTip(checkColorTitle(value));
        setAccessibleName(checkColorTitle(value));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A value that yields no colour is the automatic choice: it is filled with the raised
        // colour and marked with a letter A, as there is no fixed colour to show.
        const std::optional<QColor> parsed = parseCheckColor(m_value);
        const QColor fill = parsed.value_or(colors.raised());
        // The outline is centred on the ellipse's edge, so the ellipse is drawn in by half the
        // pen: 1.5 px when checked and 0.5 px otherwise. Without that the thick ring would be
        // clipped by the widget.
        const double border = isChecked() ? 3 : 1;
        p.setPen(QPen(isChecked() ? colors.accent : colors.border, border));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
        if (!parsed) {
            QFont f = font();
            f.setPixelSize(12);
            f.setBold(true);
            p.setFont(f);
            p.setPen(colors.textMain);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
        } else if (isChecked()) {
            // The tick's colour is derived from the fill, so it stays visible on white as well as
            // on the dark swatches. The automatic swatch has no tick and shows its choice by the
            // ring alone.
            QPen tick(readableTextOn(fill), 2.4);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            QPainterPath path(QPointF(14, 21.5));
            path.lineTo(19, 26.5);
            path.lineTo(28.5, 16);
            p.drawPath(path);
        }
    }

private:
    QString m_value;
};

// A shape tile of the check sheet.
class CheckShapeTile : public QAbstractButton {
public:
    // Takes the read flag so that the tile draws the shape with the same kind of mark the sheet is
    // editing.
    CheckShapeTile(const QString &shape, bool read) : m_shape(shape), m_read(read)
    {
        setCheckable(true);
        setText(checkShapeTitle(shape));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("message-check-shape-") + shape);
    }
    // 58 px high at text scale 1. Only the title's share grows with the scale, as the mark above
    // it keeps its size.
    QSize sizeHint() const override { return {96, qRound(22 * textScaleOf(this)) + 36}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? colors.subtle() : colors.raised());
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        // A 20 px mark starting at 8 ends at 28, just above the title, which starts at 30.
        // Subtracting 10 from the middle centres it.
        paintMessageDeliveryMark(p, QPointF(width() / 2.0 - 10, 8), m_read, m_shape,
                                 isChecked() ? colors.accent : colors.textSec, 20);
        QFont f = font();
        f.setPixelSize(qRound(14 * textScaleOf(this)));
        f.setWeight(isChecked() ? QFont::Bold : QFont::Normal);
        p.setFont(f);
        p.setPen(colors.textMain);
        p.drawText(QRectF(4, 30, width() - 8, height() - 32), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    QString m_shape;
    bool m_read;
};

// The sheet of one mark: a live sample, the nine colours and three shapes.
// A choice shows at once and is saved one at a time; what stands after the
// save is what the state really holds.
class MessageCheckSheet : public QWidget {
public:
    // Starts from the values stored for the chosen mark. Widgets are built first and the closing
    // sync sets their checked state, so it must stay after both loops.
    MessageCheckSheet(AppState &state, bool read) : m_state(state), m_read(read)
    {
        setObjectName(QStringLiteral("message-check-sheet"));
        const AppearanceSettings &look = state.appearance();
        m_color = read ? look.readCheckColor() : look.deliveredCheckColor();
        m_shape = read ? look.readCheckShape() : look.deliveredCheckShape();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 12);
        column->setSpacing(10);
        column->addWidget(new VelminaSheetHeader(
            {.title = read ? l10n::tr(QStringLiteral("Галочки прочтения")) : l10n::tr(QStringLiteral("Галочка доставки"))}));
        auto *body = new QWidget;
        auto *inner = new QVBoxLayout(body);
        inner->setContentsMargins(16, 0, 16, 0);
        inner->setSpacing(10);
        auto *sampleRow = new QHBoxLayout;
        m_sample = new QWidget;
        m_sample->setObjectName(QStringLiteral("message-check-preview"));
        m_sample->setFixedSize(24, 24);
        // The sample is a plain QWidget without a class of its own; its painting happens in this
        // sheet's eventFilter.
        m_sample->installEventFilter(this);
        sampleRow->addWidget(m_sample);
        sampleRow->addWidget(settingsLabel(l10n::tr(QStringLiteral("Так будет выглядеть отметка")), 14, QFont::Normal, false));
        sampleRow->addStretch(1);
        inner->addLayout(sampleRow);
        inner->addWidget(settingsLabel(l10n::tr(QStringLiteral("Цвет")), 14, QFont::DemiBold, false));
        auto *swatchRows = new QGridLayout;
        swatchRows->setSpacing(10);
        int i = 0;
        for (const QString &value : checkColorValues()) {
            auto *swatch = new CheckColorSwatch(value);
            // Qt has already flipped a checkable button when clicked is emitted. Flipping it back
            // leaves the decision to sync, so clicking the colour in use does not uncheck it.
            connect(swatch, &QAbstractButton::clicked, this, [this, swatch, value] {
                swatch->setChecked(!swatch->isChecked());
                spawnDetached(save(value, std::nullopt));
            });
            m_swatches.append(swatch);
            // Five to a row: the nine colours fill rows of five and four, and index 7 lands in row
            // 1, column 2.
            swatchRows->addWidget(swatch, i / 5, i % 5);
            ++i;
        }
        // An empty sixth column takes the spare width and keeps the swatches together at the left.
        swatchRows->setColumnStretch(5, 1);
        inner->addLayout(swatchRows);
        inner->addWidget(settingsLabel(l10n::tr(QStringLiteral("Форма")), 14, QFont::DemiBold, false));
        // Three shapes share a row only if both limits hold: at least 340 px and a title of at
        // most 19 px. At 360 px a text scale of 1.3 gives 18.2 and three per row, while 1.4 gives
        // 19.6 and one per row.
        auto *shapes = new ChoiceGrid(
            [this](int width) { return width >= 340 && 14 * textScaleOf(this) <= 19; }, 8);
        for (const QString &shape : checkShapeValues()) {
            auto *tile = new CheckShapeTile(shape, read);
            connect(tile, &QAbstractButton::clicked, this, [this, tile, shape] {
                tile->setChecked(!tile->isChecked());
                spawnDetached(save(std::nullopt, shape));
            });
            m_shapes.append(tile);
            shapes->add(tile);
        }
        inner->addWidget(shapes);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The content follows the width of the viewport, which lets the shape grid choose its
        // columns and makes a horizontal bar needless.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        scroll->setWidget(body);
        column->addWidget(scroll, 1);
        sync();
    }
    // A save still waiting holds its own copy of this pointer and reads the flag after the sheet
    // is gone.
    ~MessageCheckSheet() override { *m_alive = false; }

protected:
    // Paints the sample in place of the widget's own painting; returning true ends the event
    // there. Other events pass on unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_sample && event->type() == QEvent::Paint) {
            QPainter p(m_sample);
            p.setRenderHint(QPainter::Antialiasing);
            // Uses the colour and shape held by the sheet, so a pick is visible before its save
            // ends. A value without a fixed colour is shown in the theme's accent.
            paintMessageDeliveryMark(p, QPointF(0, 0), m_read, m_shape,
                                     parseCheckColor(m_color).value_or(VelminaColors::of(this).accent), 24);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Brings buttons and sample in line with m_color, m_shape and m_saving. It changes nothing
    // that is stored, so it may be called at any time after construction.
    void sync()
    {
        for (int i = 0; i < m_swatches.size(); ++i) {
            // Button i stands for value i, because the constructor built the buttons in list
            // order. Adding or sorting on one side alone would check the wrong swatch.
            m_swatches[i]->setChecked(checkColorValues()[i] == m_color);
            m_swatches[i]->setEnabled(!m_saving);
        }
        for (int i = 0; i < m_shapes.size(); ++i) {
            // The stored shape is normalized before comparing, while the colour is compared as it
            // stands: a stored colour outside the list leaves all swatches unchecked.
            m_shapes[i]->setChecked(checkShapeValues()[i] == normalizeCheckShape(m_shape));
            m_shapes[i]->setEnabled(!m_saving);
        }
        m_sample->update();
    }

    // Called with either a colour or a shape; the other stays empty and is passed on as empty.
    // Arguments are taken by value, because the coroutine outlives the click that started it.
    QCoro::Task<> save(std::optional<QString> color, std::optional<QString> shape)
    {
        // Buttons are disabled during a save, and this check also stops a second call that comes
        // by another way, so two saves cannot overlap.
        if (m_saving)
            co_return;
        // Copied into the coroutine before the first wait; reading m_alive after it would touch a
        // sheet that may be destroyed.
        const std::shared_ptr<bool> alive = m_alive;
        m_saving = true;
        if (color)
            m_color = *color;
        if (shape)
            m_shape = *shape;
        // Shows the pick at once and disables the buttons, as m_saving is already set.
        sync();
        std::optional<QString> answer;
        bool threw = false;
        try {
            // The answer is either empty or a text to show to the user. Passing m_read makes the
            // save concern this sheet's mark.
            answer = co_await m_state.appearance().setCheckMarks(color, m_read, shape);
        } catch (const StaleAnswer &) {
            // Saved for an account left meanwhile: nothing to say here.
        } catch (...) {
            threw = true;
        }
        // A closed sheet shows nothing of its save.
        if (!*alive)
            co_return;
        // An exception gets a general text, while a refusal brings its own. Neither ends the
        // method, because the fields must still be read back.
        if (threw)
            replacePageSnack(this, l10n::tr(QStringLiteral("Не удалось сохранить настройку. Попробуйте ещё раз.")));
        else if (answer)
            replacePageSnack(this, *answer);
        // Cleared before sync, or the buttons would stay disabled. Reading the state again also
        // undoes a failed pick: if it still holds \"#0A84FF\" after \"#34C759\" was refused, the
        // ring moves back to the former.
        m_saving = false;
        const AppearanceSettings &look = m_state.appearance();
        m_color = m_read ? look.readCheckColor() : look.deliveredCheckColor();
        m_shape = m_read ? look.readCheckShape() : look.deliveredCheckShape();
        sync();
    }

    AppState &m_state;
    bool m_read;
    // Shared so that the flag lives as long as the last waiting coroutine, even after the sheet.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_color;
    QString m_shape;
    bool m_saving = false;
    QWidget *m_sample = nullptr;
    QList<QAbstractButton *> m_swatches;
    QList<QAbstractButton *> m_shapes;
};

// A hairline in the theme's divider colour, inset from the card's edges.
class CardDivider : public QWidget {
public:
    CardDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(14, 0, width() - 28, 1), withOpacity(VelminaColors::of(this).border, 0.6));
    }
};

// One line of the sample conversation. The neighbour flags are set by hand and must match between
// adjacent entries: they shape the corners, the gap below and the tail. The read flag matters only
// for outgoing lines, since the others have no mark.
struct SampleMessage {
    bool outgoing;
    const char *text;
    const char *time;
    bool read;
    bool previous;
    bool next;
};

} // namespace

// \"auto\" stands first because checkColorTitle falls back to index 0. The strings are the stored
// values themselves, and the reference stays valid for the program's life, as the list is a
// function static.
const QStringList &checkColorValues()
{
    static const QStringList values{QStringLiteral("auto"),    QStringLiteral("#0A84FF"), QStringLiteral("#00C7BE"),
                                    QStringLiteral("#34C759"), QStringLiteral("#FF9500"), QStringLiteral("#FF3B30"),
                                    QStringLiteral("#AF52DE"), QStringLiteral("#FFFFFF"), QStringLiteral("#8E8E93")};
    return values;
}

const QStringList &checkShapeValues()
{
    static const QStringList values{QStringLiteral("check"), QStringLiteral("circle"), QStringLiteral("square")};
    return values;
}

// Titles run parallel to checkColorValues: \"#34C759\" is at index 3 and gives the fourth title. A
// value not in the list is named like \"auto\" instead of reading outside the array. A new colour
// needs an entry in both lists at the same place.
QString checkColorTitle(const QString &value)
{
    static const char *const titles[] = {"Авто",    "Синий",      "Бирюзовый", "Зелёный", "Оранжевый",
                                         "Красный", "Фиолетовый", "Белый",     "Серый"};
    const qsizetype at = checkColorValues().indexOf(value);
    return l10n::tr(QString::fromUtf8(titles[at < 0 ? 0 : at]));
}

// Anything other than the two named shapes, unknown values included, gets the title of the plain
// check.
QString checkShapeTitle(const QString &value)
{
    if (value == u"circle")
        return l10n::tr(QStringLiteral("Круг"));
    if (value == u"square")
        return l10n::tr(QStringLiteral("Квадрат"));
    return l10n::tr(QStringLiteral("Галочка"));
}

// One of the two conditions is enough: a wide page fits large titles, and small titles fit a
// narrow page. At 300 px a scale of 1.3 gives 15.6 and three per row, 1.5 gives 18 and one per
// row; from 340 px on there are three at any scale.
bool bubbleChoicesThreePerRow(int availableWidth, double textScale)
{
    return availableWidth >= 340 || 12 * textScale <= 16;
}

// chooseBubbleStyle asks this to decide whether a form is sent to the server first; other forms
// are stored on the device alone.
bool bubbleStyleKeptOnServer(const QString &id)
{
    return id == u"rounded" || id == u"classic" || id == u"compact";
}

// ---- the sample conversation

ChatSamplePreview::ChatSamplePreview(AppState &state, LocalChatOptions &options, QWidget *parent)
    : QWidget(parent), m_state(state), m_options(options)
{
    setObjectName(QStringLiteral("appearance-chat-sample"));
    // The height is fixed for a given width but depends on it, as the texts wrap. The layout must
    // therefore ask heightForWidth.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// Picked to show each case once: an own read message, two of the peer's that form a group, and an
// own one that is only delivered. Hence both marks, both gaps and the grouped corners are visible
// in one sample.
const SampleMessage kSampleMessages[] = {
    {true, "Ты где пропал?", "21:57", true, false, false},
    {false, "Да кому я нужен", "21:57", false, false, true},
    {false, "Увидимся вечером?", "21:58", false, true, false},
    {true, "Справедливо", "21:59", false, false, false},
};

struct SampleFonts {
    QFont body;
    QFont small;
};

// The message text follows the chat size times the system text scale; the time follows the text
// scale alone, 12 px at scale 1 (14 * 0.86 rounded). The floor of 1 is needed because Qt rejects
// pixel sizes of 0 and less.
SampleFonts sampleFonts(const QWidget *widget, double chatFontPx)
{
    const double scale = textScaleOf(widget);
    SampleFonts fonts{widget->font(), widget->font()};
    fonts.body.setPixelSize(std::max(1, qRound(chatFontPx * scale)));
    fonts.small.setPixelSize(std::max(1, qRound(14 * scale * 0.86)));
    return fonts;
}

} // namespace

// Returns one rectangle per sample message, in the same order. heightForWidth and paintEvent both
// rely on it, so the paddings used here have to match those in paintEvent.
QList<QRectF> ChatSamplePreview::layoutBubbles(int width) const
{
    const MessageBubbleStyle &style = bubbleStyle();
    const SampleFonts fonts = sampleFonts(this, m_state.appearance().chatFontPx());
    const QFontMetricsF bodyMetrics(fonts.body);
    const QFontMetricsF smallMetrics(fonts.small);
    // Bubbles are at most 255 px wide, leave 40 px free, and do not shrink under 80: a width of
    // 320 allows 255, 200 allows 160 and 100 still gives 80.
    const double maxWidth = std::max(80.0, std::min(255.0, width - 40.0));
    QList<QRectF> out;
    double y = 14;
    for (const SampleMessage &message : kSampleMessages) {
        const QString text = l10n::tr(QString::fromUtf8(message.text));
        // The extra 18 px are the 14 px mark and the 4 px gap that paintEvent puts between time
        // and mark.
        const double footWidth = smallMetrics.horizontalAdvance(QString::fromLatin1(message.time)) +
                                 (message.outgoing ? 18 : 0);
        // One spare pixel keeps rounding from wrapping a text that just fits. The 22 px are the
        // side paddings, 12 at the left and 10 at the right.
        const double textWidth = std::min(bodyMetrics.horizontalAdvance(text) + 1, maxWidth - 22);
        const QRectF textBox = bodyMetrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, text);
        // A short text may be narrower than the line with time and mark, so the wider of the two
        // sets the bubble's width.
        const double w = std::min(maxWidth, std::max(textBox.width(), footWidth) + 22);
        const double pad = style.extraVerticalPadding;
        // From top to bottom: 8, the style's extra padding, the text with 22% of air, the line
        // with the time, 6 and the extra padding again. paintEvent places the time upwards from
        // the bottom edge by the same amounts.
        const double h = 8 + pad + textBox.height() * 1.22 + smallMetrics.height() + 6 + pad;
        const double x = message.outgoing ? width - 16 - w : 16;
        out.append(QRectF(x, y, w, h));
        // Messages of one group stand 3 px apart, others 10.
        y += h + (message.next ? 3 : 10);
    }
    return out;
}

// Asks the same question as ChatLookSections::bubbleStyleInEffect, so the sample and the checked
// choice agree. When nobody is signed in, no scope is passed rather than an empty one.
const MessageBubbleStyle &ChatSamplePreview::bubbleStyle() const
{
    const QString scope = m_state.currentUserId();
    return MessageBubbleStyle::fromId(m_options.bubbleStyle(
        scope.isEmpty() ? std::nullopt : std::optional<QString>(scope), m_state.appearance().messageBubbleStyle()));
}

int ChatSamplePreview::heightForWidth(int width) const
{
    const double px = m_state.appearance().chatFontPx() * textScaleOf(this);
    // Six pixels of height for each pixel of text above 16, within 238 and 480: text of 16 px
    // gives 238, 20 gives 262 and 24 gives 286.
    const int wanted = static_cast<int>(std::clamp((px - 16) * 6 + 238, 238.0, 480.0));
    // Large text in a narrow column needs more than the usual height.
    const QList<QRectF> bubbles = layoutBubbles(width);
    // The bottom margin of 14 equals the space above the first bubble. Rounding up keeps a
    // fraction of a pixel from cutting the last one.
    return std::max(wanted, bubbles.isEmpty() ? 0 : static_cast<int>(std::ceil(bubbles.last().bottom())) + 14);
}

// Before the first layout the width may be 0, so the hint is worked out for 320 px instead.
QSize ChatSamplePreview::sizeHint() const { return {320, heightForWidth(width() > 0 ? width() : 320)}; }

void ChatSamplePreview::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const AppearanceSettings &look = m_state.appearance();
    const MessageBubbleStyle &style = bubbleStyle();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.bgBody);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
    const SampleFonts fonts = sampleFonts(this, look.chatFontPx());
    const QFontMetricsF smallMetrics(fonts.small);
    // Laid out anew at each painting, as the font, the style or the width may have changed since
    // the last. Index i is also the index into kSampleMessages.
    m_bubbles = layoutBubbles(width());
    for (int i = 0; i < m_bubbles.size(); ++i) {
        const SampleMessage &message = kSampleMessages[i];
        const QRectF bubble = m_bubbles[i];
        const QString text = l10n::tr(QString::fromUtf8(message.text));
        const QString time = QString::fromLatin1(message.time);
        const QColor base = message.outgoing ? colors.msgOut : colors.msgIn;
        const QColor fill = style.fillFor(base, colors.bgBody);
        // The fill may be translucent, so the text colour is chosen against what the eye sees: the
        // fill blended over the page.
        const QColor ink = readableTextOn(alphaBlend(fill, colors.bgBody));
        const double pad = style.extraVerticalPadding;
        QPainterPath path = roundedBubblePath(bubble, style.radiusFor(message.outgoing, message.previous, message.next));
        // A tail belongs to the last message of a group. Uniting it with the bubble gives a single
        // path, so a border runs round both without a line between them.
        if (style.id == MessageBubbleStyle::Id::tailed && !message.next)
            path = path.united(bubbleTailPath(bubble, message.outgoing));
        p.fillPath(path, fill);
        if (const std::optional<BubbleBorder> border = style.borderFor(ink)) {
            p.setPen(QPen(border->color, border->width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        p.setFont(fonts.body);
        p.setPen(ink);
        p.drawText(QRectF(bubble.x() + 12, bubble.y() + 8 + pad, bubble.width() - 22, bubble.height()),
                   Qt::TextWordWrap, text);
        // Counted from the bottom, mirroring the height worked out in layoutBubbles; extra height
        // therefore ends up between text and time.
        const double footY = bubble.bottom() - 6 - pad - smallMetrics.height();
        double footX = bubble.right() - 10;
        if (message.outgoing) {
            const QString colorValue = message.read ? look.readCheckColor() : look.deliveredCheckColor();
            const QString shape = message.read ? look.readCheckShape() : look.deliveredCheckShape();
            // Without a fixed colour the mark takes the bubble's text colour, a little stronger
            // for read than for delivered, because the accent might be lost on a coloured bubble.
            const QColor mark = parseCheckColor(colorValue).value_or(withOpacity(ink, message.read ? 0.92 : 0.70));
            // The line is set from right to left. With the bubble's edge at 304 it starts at 294,
            // the mark takes 280 to 294, and after the gap the time ends at 276.
            footX -= 14;
            paintMessageDeliveryMark(p, QPointF(footX, footY + (smallMetrics.height() - 14) / 2), message.read, shape,
                                     mark, 14);
            footX -= 4;
        }
        p.setFont(fonts.small);
        p.setPen(withOpacity(ink, 0.85));
        const double tw = smallMetrics.horizontalAdvance(time);
        p.drawText(QRectF(footX - tw, footY, tw + 1, smallMetrics.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    }
}

// ---- the sections

ChatLookSections::ChatLookSections(AppState &state, LocalChatOptions &options, QWidget *parent)
    : QWidget(parent), m_state(state), m_options(options), m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("appearance-chat-sections"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(chatLookTitle(l10n::tr(QStringLiteral("Размер текста в чате"))));
    column->addWidget(fontSection());
    column->addWidget(chatLookTitle(l10n::tr(QStringLiteral("Форма сообщений"))));
    column->addWidget(bubbleSection());
    column->addWidget(appearanceDemoTitle(l10n::tr(QStringLiteral("Галочки сообщений")), FeatureDemo::readReceipts));
    column->addWidget(checkSection());
    // Both sources may report several changes in a row, so they go through queueSync instead of
    // syncing each time.
    connect(&m_state, &AppState::changed, this, &ChatLookSections::queueSync);
    connect(&m_options, &LocalChatOptions::changed, this, &ChatLookSections::queueSync);
    if (MediaSettings *media = MediaSettings::nearest(this))
        connect(media, &MediaSettings::changed, this, &ChatLookSections::queueSync);
    // Comes last because it uses the slider, the label, the sample, the choices and both tiles,
    // which the section methods create.
    sync();
}

ChatLookSections::~ChatLookSections() { *m_alive = false; }

std::optional<QString> ChatLookSections::scope() const
{
    const QString user = m_state.currentUserId();
    return user.isEmpty() ? std::nullopt : std::optional<QString>(user);
}

// Returns the key of the resolved style rather than the stored id, so it can be compared with the
// property set on the choices.
QString ChatLookSections::bubbleStyleInEffect() const
{
    return MessageBubbleStyle::fromId(m_options.bubbleStyle(scope(), m_state.appearance().messageBubbleStyle())).key;
}

// Null when no choice carries the key, so callers have to check.
QAbstractButton *ChatLookSections::bubbleChoice(const QString &id) const
{
    for (QAbstractButton *choice : m_choices)
        if (choice->property("bubbleStyle").toString() == id)
            return choice;
    return nullptr;
}

QWidget *ChatLookSections::fontSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    m_font = new QSlider(Qt::Horizontal);
    m_font->setObjectName(QStringLiteral("appearance-chat-font"));
    // Set before valueChanged is connected: the range lifts the slider's initial 0 to 12, and a
    // connected handler would save that as the user's chat size.
    m_font->setRange(12, 24);
    m_font->setPageStep(1);
    m_font->setSingleStep(1);
    new WheelOnlyWhenFocused(m_font);
    line->addWidget(settingsLabel(QStringLiteral("A"), 14, QFont::Normal, false));
    line->addWidget(m_font, 1);
    line->addWidget(settingsLabel(QStringLiteral("A"), 22, QFont::DemiBold, false));
    column->addLayout(line);
    m_fontLabel = settingsLabel({}, 15, QFont::Bold, false);
    m_fontLabel->setObjectName(QStringLiteral("appearance-chat-font-label"));
    column->addWidget(m_fontLabel);
    m_sample = new ChatSamplePreview(m_state, m_options);
    column->addWidget(m_sample);
    // Every step shows at once; the state sends one save after the drag.
    connect(m_font, &QSlider::valueChanged, this, [this](int px) {
        m_fontLabel->setText(QString::number(px) + QStringLiteral(" px"));
        m_font->setAccessibleName(m_fontLabel->text());
        // Runs for steps made by the user; sync blocks the slider's signals, so values read from
        // the state do not come back here as new saves.
        spawnDetached(m_state.appearance().setChatFontPx(px));
    });
    return chatLookCard(box);
}

QWidget *ChatLookSections::bubbleSection()
{
    auto *grid = new ChoiceGrid([this](int width) { return bubbleChoicesThreePerRow(width, textScaleOf(this)); }, 4);
    grid->setObjectName(QStringLiteral("message-bubble-styles"));
    for (const MessageBubbleStyle &style : MessageBubbleStyle::all()) {
        auto *choice = new BubbleStyleChoice(style);
        // The key is copied into the lambda, and the button is flipped back because Qt has already
        // changed its check. The new form becomes checked only when sync finds it stored, so a
        // refused one never appears chosen.
        connect(choice, &QAbstractButton::clicked, this, [this, choice, id = style.key] {
            choice->setChecked(!choice->isChecked()); // the stored form decides
            spawnDetached(chooseBubbleStyle(id));
        });
        m_choices.append(choice);
        grid->add(choice);
    }
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(grid);
    return chatLookCard(box);
}

QWidget *ChatLookSections::checkSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Kept as QAbstractButton in the class and cast back in sync, which relies on the tiles being
    // created here with this type.
    m_deliveredTile = new MessageCheckTile(l10n::tr(QStringLiteral("Доставлено")), false);
    m_readTile = new MessageCheckTile(l10n::tr(QStringLiteral("Прочитано")), true);
    connect(m_deliveredTile, &QAbstractButton::clicked, this, [this] { spawnDetached(openCheckSheet(false)); });
    connect(m_readTile, &QAbstractButton::clicked, this, [this] { spawnDetached(openCheckSheet(true)); });
    column->addWidget(m_deliveredTile);
    auto *divider = new CardDivider;
    divider->setObjectName(QStringLiteral("message-check-divider"));
    column->addWidget(divider);
    column->addWidget(m_readTile);
    return chatLookCard(box);
}

// Turns a burst of change signals into one sync on the next pass of the event loop: the first call
// queues it and later ones return at once.
void ChatLookSections::queueSync()
{
    if (std::exchange(m_syncQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the sync, so a change raised during it queues another pass instead of
        // being lost. With this object as context, Qt drops the call if the sections are destroyed
        // first.
        m_syncQueued = false;
        sync();
    }, Qt::QueuedConnection);
}

void ChatLookSections::sync()
{
    const AppearanceSettings &look = m_state.appearance();
    const VelminaColors &colors = VelminaColors::of(this);
    // While the user holds the handle its position is left alone; a change arriving from the state
    // would otherwise pull it away mid-drag.
    if (!m_font->isSliderDown()) {
        // Without the blocker setValue would run the save handler with the value just read. The
        // stored size may be fractional, so 15.5 is shown as 16.
        const QSignalBlocker quiet(m_font);
        m_font->setValue(static_cast<int>(std::lround(look.chatFontPx())));
    }
    m_fontLabel->setText(QString::number(std::lround(look.chatFontPx())) + QStringLiteral(" px"));
    m_font->setAccessibleName(m_fontLabel->text());
    // The sample's height depends on the chat size, so the layout has to ask again; update alone
    // would repaint at the old height.
    m_sample->updateGeometry();
    m_sample->update();
    const QString inEffect = bubbleStyleInEffect();
    for (QAbstractButton *choice : m_choices) {
        choice->setChecked(choice->property("bubbleStyle").toString() == inEffect);
        choice->update();
    }
    auto *delivered = static_cast<MessageCheckTile *>(m_deliveredTile);
    // Without a fixed colour the delivered mark is shown in the secondary text colour and the read
    // mark in the accent, which keeps the two tiles apart when both are automatic.
    delivered->showValues(checkColorTitle(look.deliveredCheckColor()) + QStringLiteral(" · ") +
                        checkShapeTitle(look.deliveredCheckShape()),
                    look.deliveredCheckShape(), parseCheckColor(look.deliveredCheckColor()).value_or(colors.textSec));
    auto *read = static_cast<MessageCheckTile *>(m_readTile);
    read->showValues(checkColorTitle(look.readCheckColor()) + QStringLiteral(" · ") + checkShapeTitle(look.readCheckShape()),
               look.readCheckShape(), parseCheckColor(look.readCheckColor()).value_or(colors.accent));
}

// The id is taken by value, since it is used after the wait, when the click handler has returned.
// Forms the server does not keep skip the wait and are stored right away.
QCoro::Task<> ChatLookSections::chooseBubbleStyle(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Remembered before the wait, so the choice is stored for the account that made it and not for
    // one signed in since.
    const std::optional<QString> at = scope();
    // The forms the server knows go there first; a refusal leaves the
    // device's choice as it was, so every chat keeps the old form.
    if (bubbleStyleKeptOnServer(id)) {
        const std::optional<QString> refused = co_await m_state.appearance().setMessageBubbleStyle(id);
        if (!*alive)
            co_return;
        if (refused) {
            showQueuedSnack(this, *refused);
            co_return;
        }
        // Another account is signed in by now: neither the device's options nor the widgets are
        // touched for a choice that was not its own.
        if (m_state.currentUserId() != at.value_or(QString()))
            co_return;
    }
    m_options.setBubbleStyle(at, id);
    // Checks the new form at once, without waiting for a queued sync.
    sync();
}

QCoro::Task<> ChatLookSections::openCheckSheet(bool read)
{
    // The sheet can stay open for long, and the page beneath may be gone when it closes.
    const std::shared_ptr<bool> alive = m_alive;
    QColor barrier = VelminaColors::of(this).accent;
    barrier.setAlphaF(0.16);
    co_await showAdaptiveModalSheet(this, new MessageCheckSheet(m_state, read),
                                    {.barrierColor = barrier, .isScrollControlled = true, .useSafeArea = true});
    if (*alive)
        sync();
}

// ---- the quick reaction

QuickReactionCard::QuickReactionCard(QWidget *parent) : QWidget(parent), m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("appearance-quick-reaction"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(appearanceDemoTitle(l10n::tr(QStringLiteral("Быстрая реакция")), FeatureDemo::doubleTapReaction));
    auto *box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Starts as off whatever is stored; the real value is filled in by sync at the first
    // showEvent.
    auto *tile = new VelminaSwitchListTile(
        l10n::tr(QStringLiteral("Двойной тап по сообщению")), false,
        [this](bool on) {
            // Turning it on again starts from the heart, not the last pick.
            spawnDetached(save(on ? std::optional(QuickReactionSettings::defaultReaction()) : std::nullopt));
        },
        l10n::tr(QStringLiteral("Поставить заранее выбранную реакцию")));
    m_toggle = tile->control();
    m_toggle->setObjectName(QStringLiteral("toggle-quick_reaction"));
    rows->addWidget(tile);
    auto *pick = new AppearanceRow(l10n::tr(QStringLiteral("Выбрать реакцию")));
    pick->setObjectName(QStringLiteral("appearance-quick-reaction-pick"));
    m_pick = pick;
    connect(pick, &QAbstractButton::clicked, this, [this] {
        // The picker may call back after this card is destroyed, so the callback carries its own
        // copy of the flag and tests it before saving.
        const std::shared_ptr<bool> alive = m_alive;
        spawnDetached(showReactionEmojiPicker(
            this,
            [this, alive](const QString &emoji) {
                if (*alive)
                    spawnDetached(save(emoji));
            },
            l10n::tr(QStringLiteral("Реакция по двойному тапу"))));
    });
    rows->addWidget(pick);
    column->addWidget(chatLookCard(box));
}

QuickReactionCard::~QuickReactionCard() { *m_alive = false; }

// The settings are searched for on showing, when the card has its place in the widget tree. A
// search that finds nothing is repeated at the next show, and one that succeeds connects just
// once. Values are read again at each show.
void QuickReactionCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_settings) {
        m_settings = QuickReactionSettings::nearest(this);
        if (m_settings)
            connect(m_settings, &QuickReactionSettings::changed, this, &QuickReactionCard::sync);
    }
    sync();
}

void QuickReactionCard::sync()
{
    // No settings and no chosen reaction look the same here: the switch is off and the row for
    // picking is hidden.
    const std::optional<QString> reaction = m_settings ? m_settings->reaction() : std::nullopt;
    m_toggle->setValue(reaction.has_value());
    m_pick->setVisible(reaction.has_value());
    static_cast<AppearanceRow *>(m_pick)->setSubtitle(reaction.value_or(QString()));
}

// An emoji turns the quick reaction on or replaces it; an empty optional turns it off.
QCoro::Task<> QuickReactionCard::save(std::optional<QString> emoji)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Filled in beforehand so that missing settings count as a failed save. The text only marks
    // the failure; the user sees the translated message below.
    std::optional<QString> failed = QStringLiteral("no settings");
    // The QPointer becomes null if the settings object is destroyed, and the local copy does not
    // depend on this card during the wait.
    if (QPointer<QuickReactionSettings> settings = m_settings)
        failed = co_await settings->setReaction(emoji);
    if (!*alive)
        co_return;
    if (failed)
        replacePageSnack(this, l10n::tr(QStringLiteral("Не удалось сохранить быструю реакцию. Попробуйте ещё раз.")));
    // Runs after success and failure alike, so a switch the user has flipped returns to the stored
    // state when the save did not go through.
    sync();
}

} // namespace velmina
