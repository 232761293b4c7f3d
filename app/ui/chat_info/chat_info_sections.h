/*
 * Provides the pieces from which the page's sections are put together: a painted card, tappable
 * rows, dividers, icons and styled labels. Colours and text styles are worked out from a widget,
 * either while painting or in functions handed to the label helpers, rather than fixed when a
 * piece is made. The helpers return widgets without a parent, which the layout they are added to
 * takes over. Rows hold their own press state, and cardOfRows stacks finished rows into one card.
 */
#pragma once

// The information page's section widgets, shared by its files
// (chat_info_screen{,_stats,_admin}.cpp): the cards sections stand on, the
// tappable rows with their dividers, the texts' styles and the icons.

#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat_info/chat_info_values.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace velmina::chat_info_sections {

// Being inline, this is one object shared by all files that include the header, not a copy in
// each.
inline const QString kNotes = QStringLiteral("local_notes");

inline VelminaIcon copyIcon() { return hugeIcon(0xF759); }
// The navigation tiles in chat_info_tiles.cpp use this same glyph by its code, so a change here
// does not reach them.
inline VelminaIcon chevronIcon() { return hugeIcon(0xF19A); }
inline VelminaIcon openOutsideIcon() { return iconly(0xE910); }
inline VelminaIcon linkIcon() { return hugeIcon(0xF3E4); }

// The icon of a business row by what it holds.
inline VelminaIcon businessRowIcon(BusinessRow::Kind kind)
{
    // There is no default case, so a compiler can warn when a new kind is left out. The return
    // after the switch catches any other value with the glyph of additionalInfo.
    switch (kind) {
    case BusinessRow::Kind::category: return hugeIcon(0xF4B5);
    case BusinessRow::Kind::address: return {0xE0C8, IconFamily::materialRounded};
    case BusinessRow::Kind::website: return hugeIcon(0xF658);
    case BusinessRow::Kind::phone: return hugeIcon(0xF7A2);
    case BusinessRow::Kind::email: return iconly(0xE93C);
    case BusinessRow::Kind::timezone: return hugeIcon(0xF2F0);
    case BusinessRow::Kind::link: return hugeIcon(0xF3E4);
    case BusinessRow::Kind::additionalInfo: return hugeIcon(0xF7A3);
    }
    return hugeIcon(0xF7A3);
}

// Darkness is judged by the lightness of the page background, not by a theme flag. A background of
// #202020 has a lightness of about 0.13 and counts as dark, while #808080, at just over 0.5,
// counts as light.
inline bool darkColors(const VelminaColors &c) { return c.bgBody.lightnessF() < 0.5; }

// The card look every section shares: the card colour, corners of 20, and
// in a dark theme a faint outline.
class SectionCard : public QWidget {
public:
    explicit SectionCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset leaves room for the outline, whose pen is centred on the path. A
        // width of 0.6 reaches 0.3 outwards, so it stays 0.2 inside the widget's edge and is not
        // cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        painter.fillPath(path, c.surface);
        if (darkColors(c)) {
            QColor outline = c.border;
            outline.setAlphaF(0.1);
            painter.setPen(QPen(outline, 0.6));
            painter.drawPath(path);
        }
    }
};

inline TextStyle sized(const QWidget *w, double size, int weight, QColor color, double lineHeight = 0)
{
    // Starts from the theme's body style, so whatever is not set here, such as the font family,
    // follows the theme. The line height is overwritten too, even by its default of 0.
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    style.lineHeight = lineHeight;
    return style;
}

// The style is passed as a function, so it can be worked out for the label itself. Text wraps
// unless told otherwise; short values pass false to stay on one line.
inline QLabel *styledLabel(const QString &text, std::function<TextStyle(const QWidget *)> style, bool wrap = true)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(wrap);
    applyTextStyle(label, std::move(style));
    return label;
}

// A tappable row inside a card: icon, title above a subtitle, and what ends
// it; a light highlight while pressed.
class InfoRow : public QWidget {
public:
    // An empty onTap makes a row that only informs: it gets no hand cursor, never counts as
    // pressed and shows no highlight. The caller fills the row through row() and addLeading().
    InfoRow(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(16, 10, 12, 10);
        m_layout->setSpacing(12);
    }
    QHBoxLayout *row() const { return m_layout; }
    // The row's icon, at the top when the texts run over several lines.
    void addLeading(QWidget *icon) { m_layout->addWidget(icon, 0, Qt::AlignTop); }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // m_pressed is set only when there is a callback, which is why the release can call
        // m_onTap without checking it again.
        m_pressed = event->button() == Qt::LeftButton && m_onTap;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that got the press, even when the pointer has left
        // it. Pressing, dragging off the row and letting go therefore clears the highlight without
        // a tap.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        // The callback runs last, since it may change the page; by then the pressed state is
        // already cleared.
        if (tap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_pressed)
            return;
        QPainter painter(this);
        QColor tint = VelminaColors::of(this).accent;
        tint.setAlphaF(0.08);
        painter.fillRect(rect(), tint);
    }

private:
    std::function<void()> m_onTap;
    QHBoxLayout *m_layout;
    bool m_pressed = false;
};

inline QWidget *divider(int indent)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("card-divider"));
    holder->setFixedHeight(1);
    auto *row = new QHBoxLayout(holder);
    // Only the left side is indented, so the line can begin under the texts rather than under the
    // icon and still run to the card's right edge.
    row->setContentsMargins(indent, 0, 0, 0);
    auto *line = new QWidget;
    whenThemed(line, [](QWidget *w) {
        QColor color = VelminaColors::of(w).border;
        color.setAlphaF(0.18);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, color);
        w->setPalette(palette);
        // A plain child widget does not paint its palette's window colour by itself; without this
        // the divider would be invisible.
        w->setAutoFillBackground(true);
    });
    row->addWidget(line);
    return holder;
}

// A card of rows with dividers only between the rows it shows.
inline QWidget *cardOfRows(const std::vector<QWidget *> &rows, int indent)
{
    auto *card = new SectionCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // Each row but the first brings a divider above it, so three rows get two dividers and a
    // single row none. An empty list gives a card with only its margins.
    bool first = true;
    for (QWidget *row : rows) {
        if (!first)
            column->addWidget(divider(indent));
        first = false;
        column->addWidget(row);
    }
    return card;
}

inline SemanticSettingsIcon *settingsIcon(const VelminaIcon &icon, const QString &label, std::optional<QColor> color = std::nullopt)
{
    return new SemanticSettingsIcon({.icon = icon, .color = std::move(color), .label = label});
}

// Title and subtitle of a row, one above the other.
inline QWidget *rowTexts(const QString &title, QWidget *below)
{
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(styledLabel(title, [](const QWidget *w) {
        return sized(w, 15, 500, VelminaColors::of(w).textMain);
    }));
    // below may be null, and the title then stands alone.
    if (below)
        column->addWidget(below);
    return texts;
}

inline QLabel *subtitleLabel(const QString &text, bool oneLine = false, int weight = 400)
{
    // The weight is captured by value because the style function outlives this call.
    QLabel *label = styledLabel(text, [weight](const QWidget *w) {
        return sized(w, 13, weight, VelminaColors::of(w).textSec, 1.35);
    }, !oneLine);
    // With no text interaction the label ignores mouse presses, which then pass on to the row it
    // lies in.
    if (oneLine)
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The colour is a plain function pointer, so it takes accentOf or a lambda without captures. The
// icon lets the mouse through, so a tap on it reaches the widget behind.
inline QLabel *iconLabel(const VelminaIcon &icon, int size, QColor (*color)(const QWidget *))
{
    QLabel *label = themedIconLabel(icon, size, color);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

inline QColor accentOf(const QWidget *w) { return VelminaColors::of(w).accent; }

} // namespace velmina::chat_info_sections
