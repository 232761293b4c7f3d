/*
 * Draws and measures pieces of a post card that are not widgets of their own, and hosts such parts
 * on one widget. PostCardSurface passes painting, mouse, tooltip and text selection events to the
 * parts in m_parts, and for most of them the first part that answers wins. The author text works
 * in two cached stages, measures() for fonts and unwrapped widths and shapeAt() for the lines and
 * boxes at one width; painting and hit tests read the same shape, so they agree. A theme or text
 * scale change calls restyle() on each part and invalidates the layout, after which sizes are
 * worked out again.
 */
#include "ui/posts/post_card_parts.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "ui/posts/post_glyphs.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolTip>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kMarkSide = 15;
constexpr double kMarkGap = 4;
constexpr double kLinesGap = 2;
constexpr int kNameLines = 2;
constexpr int kWhenLines = 2;
constexpr double kEyeSide = 16;
constexpr double kEyeGap = 2;

// Rounded up to whole pixels, so a spacing of 17.3 counts as 18. Both the heights the parts report
// and the steps drawLines() takes come from here; if they differed, wrapped text would drift out
// of its box.
int lineHeight(const QFont &font) { return static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing())); }

// Uses the painter's current pen, so the caller sets the colour first. QPainter places text by its
// baseline, hence the ascent added to the top of each line.
void drawLines(QPainter &painter, const QStringList &lines, const QFont &font, const QPointF &topLeft)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    double y = topLeft.y();
    for (const QString &line : lines) {
        painter.drawText(QPointF(topLeft.x(), y + metrics.ascent()), line);
        y += lineHeight(font);
    }
}

double widest(const QStringList &lines, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// Lines of the text at the width: the text itself where it fits (the
// common case, without laying it out), else wrapped.
QStringList linesAt(const QString &text, double textWidth, const QFont &font, double width, int maxLines)
{
    if (text.isEmpty())
        return {};
    if (textWidth <= width)
        return {text};
    // The width can be zero or negative when the marks take more than the row has, so the wrapping
    // gets at least one pixel.
    return wrappedLines(text, font, std::max(1.0, width), maxLines);
}

} // namespace

bool PostCardPart::mousePress(const QMouseEvent &event)
{
    return event.button() == Qt::LeftButton && takesPressAt(event.position().toPoint());
}

// The surface calls this on the part that took the press. The point is tested again, so dragging
// off the part before letting go cancels the press.
void PostCardPart::mouseRelease(const QMouseEvent &event)
{
    if (event.button() == Qt::LeftButton && takesPressAt(event.position().toPoint()))
        press();
}

// An empty answer lets the surface ask the next part.
std::optional<Qt::CursorShape> PostCardPart::cursorAt(const QPoint &point) const
{
    if (takesPressAt(point))
        return Qt::PointingHandCursor;
    return std::nullopt;
}

QFont PostCardPart::cardFont(double size, int weight) const
{
    return themeOf(m_surface).textTheme.bodyMedium.withSize(size).withWeight(weight).font(textScaleOf(m_surface));
}

// ---- the author line

PostCardHeadText::PostCardHeadText(QWidget *surface, QString name, QString when, std::vector<Mark> marks,
                                   std::function<void()> onPress)
    : PostCardPart(surface)
    , m_name(std::move(name))
    , m_when(std::move(when))
    , m_marks(std::move(marks))
    , m_onPress(std::move(onPress))
{
}

// -1 matches no real width, so the next shapeAt() lays the text out with the new fonts.
void PostCardHeadText::restyle()
{
    m_measures.reset();
    m_shapedAt = -1;
}

// Filled on first use after a restyle and independent of the row's width, so a resize does not
// measure the whole texts again.
const PostCardHeadText::Measures &PostCardHeadText::measures() const
{
    if (!m_measures) {
        Measures measured{.name = cardFont(15, 700), .when = cardFont(12, 400)};
        measured.nameWidth = QFontMetricsF(measured.name).horizontalAdvance(m_name);
        measured.whenWidth = QFontMetricsF(measured.when).horizontalAdvance(m_when);
        measured.nameLine = lineHeight(measured.name);
        measured.whenLine = lineHeight(measured.when);
        m_measures = std::move(measured);
    }
    return *m_measures;
}

// Remembers one width only. The reference points into the part and its content is replaced by a
// call with another width, which sizeHint() and heightForWidth() can make, so don't hold it across
// them.
const PostCardHeadText::Shape &PostCardHeadText::shapeAt(int width) const
{
    if (width == m_shapedAt)
        return m_shape;
    m_shapedAt = width;
    const Measures &measured = measures();
    // Each mark takes 19 pixels, its gap included: with two marks a row 200 wide leaves 162 for
    // the name.
    const double marks = static_cast<double>(m_marks.size()) * (kMarkGap + kMarkSide);
    Shape shape;
    shape.name = linesAt(m_name, measured.nameWidth, measured.name, width - marks, kNameLines);
    // With marks the name's box is at least as tall as a mark, even when the name is empty.
    const double nameHeight = std::max<double>(static_cast<double>(shape.name.size()) * measured.nameLine,
                                               m_marks.empty() ? 0 : kMarkSide);
    // The known width is reused only when the single line is the whole name; a line that wrapping
    // changed is measured itself.
    shape.nameBox = QRectF(0, 0, shape.name.size() == 1 && shape.name[0] == m_name ? measured.nameWidth
                                                                                     : widest(shape.name, measured.name),
                           nameHeight);
    // Marks follow the widest name line and are centred on the name's full height. For a box 100
    // wide and 40 high they start at x 104 and 123, both at y 12.5.
    double x = shape.nameBox.width();
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        x += kMarkGap;
        shape.marks.emplace_back(x, (nameHeight - kMarkSide) / 2, kMarkSide, kMarkSide);
        x += kMarkSide;
    }
    // The second text gets the full width, as the marks stand beside the name only.
    shape.when = linesAt(m_when, measured.whenWidth, measured.when, width, kWhenLines);
    const double whenTop = nameHeight + kLinesGap;
    shape.whenBox = QRectF(0, whenTop,
                           shape.when.size() == 1 && shape.when[0] == m_when ? measured.whenWidth
                                                                             : widest(shape.when, measured.when),
                           static_cast<double>(shape.when.size()) * measured.whenLine);
    shape.height = static_cast<int>(std::ceil(whenTop + shape.whenBox.height()));
    m_shape = std::move(shape);
    return m_shape;
}

// A shape 38 high in a row of 44 starts 3 pixels down; one taller than the row starts at its top
// instead of above it.
QPointF PostCardHeadText::originOf(const Shape &shape) const
{
    // Centred on a row the avatar or the menu makes taller.
    return QPointF(m_rect.left(), m_rect.top() + std::max(0, (m_rect.height() - shape.height) / 2));
}

QSize PostCardHeadText::sizeHint() const
{
    const double marks = static_cast<double>(m_marks.size()) * (kMarkGap + kMarkSide);
    const Measures &measured = measures();
    // Rounded up so that linesAt() finds both texts fitting at this very width and leaves them on
    // one line each.
    const int width = static_cast<int>(std::ceil(std::max(measured.nameWidth + marks, measured.whenWidth)));
    return {width, heightForWidth(width)};
}

// A minimum width of 0 lets a narrow row squeeze and wrap the texts; the height such a row needs
// comes from heightForWidth().
QSize PostCardHeadText::minimumSize() const { return {0, heightForWidth(sizeHint().width())}; }

QSize PostCardHeadText::maximumSize() const { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

int PostCardHeadText::heightForWidth(int width) const { return shapeAt(width).height; }

void PostCardHeadText::paint(QPainter &painter) const
{
    const Shape &shape = shapeAt(m_rect.width());
    const VelminaColors &colors = VelminaColors::of(m_surface);
    const QPointF origin = originOf(shape);
    painter.setPen(colors.textMain);
    drawLines(painter, shape.name, measures().name, origin);
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        const QRectF square = shape.marks[i].translated(origin);
        switch (m_marks[i].kind) {
        case Mark::Kind::verified:
            paintAccountBadgeIcon(painter, square, AccountBadgeKind::verified);
            break;
        case Mark::Kind::recommended:
            VelminaIcons::paint(painter, square, postSymbolIcon(PostSymbol::spark), secondaryTextColor(m_surface));
            break;
        case Mark::Kind::internet:
            VelminaIcons::paint(painter, square, postSymbolIcon(PostSymbol::search), themeOf(m_surface).scheme.primary);
            break;
        }
    }
    // drawLines() sets only the font, so the pen is changed here, after the name and the marks are
    // done.
    painter.setPen(colors.textSec);
    drawLines(painter, shape.when, measures().when, origin + shape.whenBox.topLeft());
}

// Only the two text boxes take a press; the marks and the empty space to the right of the texts do
// not.
bool PostCardHeadText::takesPressAt(const QPoint &point) const
{
    const Shape &shape = shapeAt(m_rect.width());
    const QPointF at = QPointF(point) - originOf(shape);
    return shape.nameBox.contains(at) || shape.whenBox.contains(at);
}

QString PostCardHeadText::toolTipAt(const QPoint &point) const
{
    const Shape &shape = shapeAt(m_rect.width());
    const QPointF at = QPointF(point) - originOf(shape);
    for (std::size_t i = 0; i < m_marks.size(); ++i)
        if (shape.marks[i].contains(at))
            return m_marks[i].toolTip;
    return {};
}

// ---- the views

void PostCardViews::setText(const QString &text) { m_text = text; }

const QFont &PostCardViews::font() const
{
    if (!m_font)
        m_font = cardFont(11, 400);
    return *m_font;
}

// A text 23.4 wide gives 16 + 2 + 23.4, rounded up to 42. The height never falls below the eye's.
QSize PostCardViews::sizeHint() const
{
    const double text = QFontMetricsF(font()).horizontalAdvance(m_text);
    return {static_cast<int>(std::ceil(kEyeSide + kEyeGap + text)),
            std::max(static_cast<int>(kEyeSide), lineHeight(font()))};
}

void PostCardViews::paint(QPainter &painter) const
{
    const QColor colour = secondaryTextColor(m_surface);
    // QRect::center() names a pixel, and the half moves to that pixel's middle: in a row of 17
    // from 0 the centre is 8 and the middle 8.5.
    const double middle = m_rect.center().y() + 0.5;
    VelminaIcons::paint(painter, QRectF(m_rect.left(), middle - kEyeSide / 2, kEyeSide, kEyeSide),
                        postSymbolIcon(PostSymbol::eye), colour);
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QPointF(m_rect.left() + kEyeSide + kEyeGap, middle - metrics.height() / 2 + metrics.ascent()), m_text);
}

// ---- the rule and the note

void PostCardRule::paint(QPainter &painter) const
{
    QColor line = VelminaColors::of(m_surface).border;
    // Replaces the border colour's own opacity; it does not multiply it.
    line.setAlphaF(0.2);
    // One pixel at the top of the rectangle, however tall the layout made it.
    painter.fillRect(QRect(m_rect.left(), m_rect.top(), m_rect.width(), 1), line);
}

// The note stays on one line. paint() must use the same font as here, or the text would no longer
// match the room asked for.
QSize PostCardNote::sizeHint() const
{
    const QFont font = cardFont(11, 400);
    return {static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(m_text))), lineHeight(font)};
}

void PostCardNote::paint(QPainter &painter) const
{
    painter.setPen(VelminaColors::of(m_surface).textSec);
    drawLines(painter, {m_text}, cardFont(11, 400), m_rect.topLeft());
}

// ---- the surface

QSize postCardHintAtOwnWidth(const QWidget &widget)
{
    QLayout *layout = widget.layout();
    // WA_Resized is set once a widget has been given a size; before that its width is only a
    // default. The call is qualified because a sizeHint() override that leads here would otherwise
    // call itself without end.
    if (!layout || !layout->hasHeightForWidth() || !widget.testAttribute(Qt::WA_Resized) || widget.width() <= 0)
        return widget.QWidget::sizeHint();
    const QMargins margins = widget.contentsMargins();
    // totalHeightForWidth() already counts the widget's own margins, so they are added to the
    // width only.
    return {layout->sizeHint().width() + margins.left() + margins.right(), layout->totalHeightForWidth(widget.width())};
}

PostCardSurface::PostCardSurface(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hover.
    setMouseTracking(true);
    // A new text scale or theme measures the parts anew.
    whenThemed(this, [](QWidget *widget) {
        auto *surface = static_cast<PostCardSurface *>(widget);
        for (PostCardPart *part : surface->m_parts)
            part->restyle();
        // The parts' sizes have changed with their fonts, but the layout would go on using the
        // hints it cached.
        if (QLayout *layout = surface->layout())
            layout->invalidate();
        surface->update();
    });
}

void PostCardSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A part paints only what the clip lets through: a long text the lines
    // in it.
    painter.setClipRect(event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PostCardPart *part : m_parts)
        part->paint(painter);
}

void PostCardSurface::mouseMoveEvent(QMouseEvent *event)
{
    // The part that took the press gets every move until the release, even outside its own
    // rectangle, so a drag can go on past its edge.
    if (m_pressed)
        m_pressed->mouseMove(*event);
    const QPoint point = event->position().toPoint();
    std::optional<Qt::CursorShape> shape;
    for (const PostCardPart *part : m_parts)
        if ((shape = part->cursorAt(point)))
            break;
    if (shape)
        setCursor(*shape);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void PostCardSurface::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

// The first part to take the press keeps it for the moves and the release that follow. If none
// does, the base class ignores the event and it goes on to the parent widget.
void PostCardSurface::mousePressEvent(QMouseEvent *event)
{
    m_pressed = nullptr;
    for (PostCardPart *part : m_parts)
        if (part->mousePress(*event)) {
            m_pressed = part;
            event->accept();
            return;
        }
    QWidget::mousePressEvent(event);
}

void PostCardSurface::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the release is passed on: a card rebuilt by it must not leave m_pressed
    // pointing at a part that is gone.
    if (PostCardPart *pressed = std::exchange(m_pressed, nullptr)) {
        event->accept();
        // Last: the press may open a page that rebuilds the card.
        pressed->mouseRelease(*event);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

PostCardPart *PostCardSurface::selectedPart() const
{
    for (PostCardPart *part : m_parts)
        if (!part->selectedText().isEmpty())
            return part;
    return nullptr;
}

void PostCardSurface::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // With nothing selected the clipboard keeps what it had.
        if (const PostCardPart *part = selectedPart())
            QGuiApplication::clipboard()->setText(part->selectedText());
        event->accept();
        return;
    }
    // The first selectable part is selected whole; with none the key goes on to the base class.
    if (event->matches(QKeySequence::SelectAll)) {
        for (PostCardPart *part : m_parts)
            if (part->selectable()) {
                part->selectAll();
                event->accept();
                return;
            }
    }
    QWidget::keyPressEvent(event);
}

void PostCardSurface::contextMenuEvent(QContextMenuEvent *event)
{
    PostCardPart *text = nullptr;
    for (PostCardPart *part : m_parts)
        if (part->selectable() && part->geometry().contains(event->pos()))
            text = part;
    if (!text) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    QList<VelminaActionSheetItem> items;
    if (!text->selectedText().isEmpty())
        items.append({.value = QStringLiteral("copy"), .label = l10n::tr(QStringLiteral("Копировать"))});
    items.append({.value = QStringLiteral("selectAll"), .label = l10n::tr(QStringLiteral("Выделить всё"))});
    // The part is looked for again when the entry runs: the card may have
    // been built anew meanwhile.
    spawnDetached([](QPointer<PostCardSurface> self, QList<VelminaActionSheetItem> items, QPoint at) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> shown =
            showActionMenuAtPointer(self, std::move(items), l10n::tr(QStringLiteral("Текст")));
        const std::optional<QString> chosen = co_await std::move(shown);
        if (!self || !chosen)
            co_return;
        for (PostCardPart *part : self->m_parts) {
            if (!part->selectable() || !part->geometry().contains(at))
                continue;
            // The selection may have been lost while the menu was open, so it is checked again
            // before the clipboard is overwritten.
            if (*chosen == QLatin1String("copy") && !part->selectedText().isEmpty())
                QGuiApplication::clipboard()->setText(part->selectedText());
            else if (*chosen == QLatin1String("selectAll"))
                part->selectAll();
            co_return;
        }
    }(this, std::move(items), event->pos()));
}

bool PostCardSurface::event(QEvent *event)
{
    // The copy keys are the selection's before any shortcut's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the keys to keyPressEvent() instead of firing a
        // shortcut. Copy is claimed only while something is selected and "select all" only when a
        // part can be selected; otherwise the window's shortcuts keep working.
        if ((key->matches(QKeySequence::Copy) && selectedPart())
            || (key->matches(QKeySequence::SelectAll)
                && std::any_of(m_parts.begin(), m_parts.end(), [](const PostCardPart *part) { return part->selectable(); }))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (const PostCardPart *part : m_parts) {
            const QString tip = part->toolTipAt(help->pos());
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, this);
                return true;
            }
        }
        // No part has a tip here, so one still showing from a neighbouring spot is taken away;
        // ignoring the event lets a parent widget offer its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace velmina
