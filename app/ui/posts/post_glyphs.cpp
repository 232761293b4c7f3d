/*
 * Ties each post symbol to a name and an icon in one table, and draws glyphs, counter buttons,
 * menu entries and panels from it. The painted pieces and the button icons all get their icon
 * through postSymbolIcon, so a changed row reaches them all. Painted colours are read from the
 * theme or palette at paint time, while the labels get their font once, in the constructors, at
 * the text scale of that moment. PostAction measures itself in sizeHint and paints with the same
 * font and sizes, so the two must change together.
 */
#include "ui/posts/post_glyphs.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QEvent>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

// The lookup goes by position and does not read `symbol`, which marks the enum member a row stands
// for.
struct SymbolRow {
    PostSymbol symbol;
    const char *name;
    VelminaIcon icon;
};

const SymbolRow &rowOf(PostSymbol symbol)
{
    // The enum's value is the row index, so the rows must follow the order of PostSymbol, one for
    // each member: `pencil` is 1 and takes the second row. A member put into the middle of the
    // enum needs its row at the same place, or the symbols after it get their neighbour's name and
    // icon.
    static const SymbolRow rows[] = {
        {PostSymbol::bookmark, "bookmark", iconly(0xE9B0)},
        {PostSymbol::pencil, "pencil", iconly(0xE92A)},
        {PostSymbol::refreshCw, "refreshCw", hugeIcon(0xF8B0)},
        {PostSymbol::file, "file", iconly(0xE928)},
        {PostSymbol::thumbsUp, "thumbsUp", iconly(0xE9B1)},
        {PostSymbol::thumbsDown, "thumbsDown", hugeIcon(0xF8B1)},
        {PostSymbol::messageCircle, "messageCircle", iconly(0xE9B2)},
        {PostSymbol::download, "download", iconly(0xE929)},
        {PostSymbol::arrowLeft, "arrowLeft", iconly(0xE908)},
        {PostSymbol::imagePlus, "imagePlus", hugeIcon(0xF8B3)},
        {PostSymbol::arrowUp, "arrowUp", iconly(0xE912)},
        {PostSymbol::x, "x", hugeIcon(0xF659)},
        {PostSymbol::send, "send", iconly(0xE911)},
        {PostSymbol::eye, "eye", iconly(0xE932)},
        {PostSymbol::share, "share", hugeIcon(0xF8B4)},
        {PostSymbol::settings, "settings", iconly(0xE9B3)},
        {PostSymbol::bell, "bell", iconly(0xE93F)},
        {PostSymbol::user, "user", iconly(0xE949)},
        {PostSymbol::shield, "shield", iconly(0xE94E)},
        {PostSymbol::lock, "lock", iconly(0xE939)},
        {PostSymbol::check, "check", hugeIcon(0xF133)},
        {PostSymbol::more, "more", hugeIcon(0xF5D3)},
        {PostSymbol::spark, "spark", hugeIcon(0xF1C0)},
        {PostSymbol::search, "search", iconly(0xE94B)},
    };
    return rows[static_cast<int>(symbol)];
}

// On-surface variant, falling back to on-surface: dates, counts, muted lines.
QColor secondaryText(const QWidget *widget)
{
    const ColorScheme &scheme = themeOf(widget).scheme;
    return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

// The size is in pixels before the text scale and is rounded to a whole pixel: 13 at a scale of
// 1.15 gives 14.95, so 15. spacedLines relies on a pixel size being set here.
QFont sized(const QWidget *widget, double size, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(static_cast<int>(std::lround(size * textScaleOf(widget))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void setTextColor(QLabel *label, const QColor &color)
{
    // A changed copy of the label's own palette is put back, so its other colour roles stay as
    // they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QString postSymbolName(PostSymbol symbol)
{
    return QStringLiteral("PostSymbol.") + QString::fromLatin1(rowOf(symbol).name);
}

VelminaIcon postSymbolIcon(PostSymbol symbol, bool active)
{
    // Tested before the table, since a row holds a single icon and this is the one symbol with a
    // second.
    if (symbol == PostSymbol::thumbsDown && active)
        return hugeIcon(0xF8B2);
    return rowOf(symbol).icon;
}

// ---- the glyph

PostGlyph::PostGlyph(PostSymbol symbol, double size, std::optional<QColor> color, bool active, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(std::move(color))
    , m_active(active)
{
    // Clicks go through to the widget beneath, so a glyph inside a clickable row does not swallow
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

PostGlyph *PostGlyph::inPrimary(PostSymbol symbol, double size, QWidget *parent)
{
    auto *glyph = new PostGlyph(symbol, size, std::nullopt, false, parent);
    // Only a flag is kept, not the colour: paintEvent looks the primary colour up each time, so a
    // repaint after a theme change shows the new one.
    glyph->m_primary = true;
    return glyph;
}

QSize PostGlyph::sizeHint() const
{
    // Rounded up so that a fractional glyph is not cut off: 18.5 gives a side of 19, while the
    // painting still fills 18.5.
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void PostGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VelminaIcons::paint(painter, QRectF(0, 0, m_size, m_size), postSymbolIcon(m_symbol, m_active),
                        m_primary ? themeOf(this).scheme.primary : m_color.value_or(palette().color(QPalette::WindowText)));
}

// ---- the action button

namespace {
constexpr double kActionGlyph = 19;
constexpr double kActionSide = 10;
constexpr double kActionGap = 6;
constexpr double kActionRadius = 14;
// Also the least width: a button without a value needs 10 + 19 + 10 = 39 and is widened to 44.
constexpr int kActionMinimum = 44;
} // namespace

PostAction::PostAction(PostSymbol symbol, const QString &label, const QString &value, bool active,
                       std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_label(label)
    , m_value(value)
    , m_active(active)
{
    // Checkable so that the active state can be reported as a checked state; paintEvent itself
    // goes by m_active.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Must stand before the connect below, which moves onPressed away and leaves nothing reliable
    // to test.
    setEnabled(static_cast<bool>(onPressed));
    if (onPressed) {
        setCursor(Qt::PointingHandCursor);
        // Qt has already flipped the checked state of a checkable button when `clicked` arrives,
        // so it is set back first.
        connect(this, &QAbstractButton::clicked, this, [this, onPressed = std::move(onPressed)] {
            // The owner decides the state: a press alone changes nothing.
            setChecked(m_active);
            // Comes last: the callback may call setValue, whose new state must not be overwritten,
            // and nothing of the button is used after it.
            onPressed();
        });
    }
    describe();
}

void PostAction::setValue(const QString &value, bool active)
{
    m_value = value;
    m_active = active;
    describe();
    // The width depends on the value's text, so the layout has to ask for the size hint again;
    // update() alone would repaint at the old size.
    updateGeometry();
    update();
}

// Brings the base button's text, checked state and accessible name in line with the fields. It has
// to run after each change of m_value or m_active, as the constructor and setValue do.
void PostAction::describe()
{
    setText(m_value);
    setChecked(m_active);
    setAccessibleName(m_label + QStringLiteral(": ") + m_value);
}

QSize PostAction::sizeHint() const
{
    const QFontMetrics metrics(sized(this, 13, 500));
    // The gap counts only when there is a value. A text 15 wide adds 15 + 6 = 21 to the 39 of
    // glyph and sides, which makes 60; the minimum then no longer matters.
    const int textWidth = m_value.isEmpty() ? 0 : metrics.horizontalAdvance(m_value) + static_cast<int>(kActionGap);
    const int width = static_cast<int>(std::ceil(kActionSide * 2 + kActionGlyph)) + textWidth;
    return {std::max(kActionMinimum, width), std::max(kActionMinimum, metrics.height() + 8)};
}

void PostAction::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = themeOf(this).scheme;
    const QColor content = m_active ? scheme.primary : secondaryText(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_active) {
        QColor wash = scheme.primary;
        wash.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), kActionRadius, kActionRadius);
    }
    // The ring is drawn inside the edge: half of its 1.5 wide line falls outside its path, and the
    // inset of 1 keeps that half within the widget.
    if (hasFocus()) {
        QColor ring = scheme.primary;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kActionRadius, kActionRadius);
    }
    const QFont font = sized(this, 13, 500);
    const QFontMetricsF metrics(font);
    const double textWidth = m_value.isEmpty() ? 0 : metrics.horizontalAdvance(m_value) + kActionGap;
    // Glyph, gap and text are centred as one group. At a width of 60 with a text 15 wide, left is
    // (60 - 19 - 21) / 2 = 10, the glyph ends at 29 and the text starts at 35.
    const double left = (width() - kActionGlyph - textWidth) / 2;
    const QRectF glyph(left, (height() - kActionGlyph) / 2, kActionGlyph, kActionGlyph);
    VelminaIcons::paint(painter, glyph, postSymbolIcon(m_symbol, m_active), content);
    if (!m_value.isEmpty()) {
        painter.setFont(font);
        painter.setPen(content);
        painter.drawText(QRectF(glyph.right() + kActionGap, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_value);
    }
}

// ---- the menu entry

PostMenuLabel::PostMenuLabel(const QString &label, PostSymbol symbol, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top so that the symbol stays beside the first line when the label wraps.
    row->addWidget(PostGlyph::inPrimary(symbol, 19, this), 0, Qt::AlignTop);
    auto *text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(sized(this, 14, 400));
    row->addWidget(text, 1);
}

// ---- the panel

namespace {
constexpr double kPanelRadius = 22;
constexpr int kPanelPadding = 16;
constexpr int kPanelBelow = 14;
constexpr double kSubtitleLineHeight = 1.4;

// The text as one paragraph whose lines stand `lineHeight` times the font's
// size apart rather than at the font's own distance, which a label keeps
// only in rich text; the text itself is never read as markup.
QString spacedLines(const QString &text, const QFont &font, double lineHeight)
{
    // Needs a font with a pixel size, as sized() makes; a font set in points would report -1. For
    // 13 pixels and 1.4 the step is 18.2.
    const double step = font.pixelSize() * lineHeight;
    // Escaping comes before the line breaks are put in, otherwise the <br> tags would be escaped
    // too and shown as text.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Both values go into one arg() call, which fills the places in a single pass, so a "%1"
    // inside the text is left alone.
    return QStringLiteral("<p style=\"margin:0; line-height:%1px; -qt-line-height-type:fixed\">%2</p>")
        .arg(QString::number(step, 'f', 2), escaped);
}
} // namespace

PostsPanel::PostsPanel(const QString &title, const std::optional<QString> &subtitle, std::optional<PostSymbol> symbol,
                       QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // The bottom margin is 16 + 14 = 30: the padding inside the panel and the strip under it that
    // paintEvent leaves unfilled. Space between stacked panels is thus part of the widget.
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding + kPanelBelow);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    if (symbol)
        head->addWidget(PostGlyph::inPrimary(*symbol, 21, this), 0, Qt::AlignVCenter);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("posts-panel-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(sized(this, 15, 600));
    head->addWidget(m_title, 1);
    column->addLayout(head);
    // Without a subtitle m_subtitle stays null, which restyle() checks and callers of
    // subtitleLabel() must expect.
    if (subtitle) {
        column->addSpacing(7);
        m_subtitle = new QLabel(this);
        m_subtitle->setObjectName(QStringLiteral("posts-panel-subtitle"));
        m_subtitle->setWordWrap(true);
        // Set before the text, because spacedLines takes its line step from the label's font.
        m_subtitle->setFont(sized(this, 13, 400));
        m_subtitle->setTextFormat(Qt::RichText);
        m_subtitle->setText(spacedLines(*subtitle, m_subtitle->font(), kSubtitleLineHeight));
        m_subtitle->setAccessibleName(*subtitle);
        column->addWidget(m_subtitle);
    }
    column->addSpacing(10);
    // Children get a layout of their own, so addChild appends below the head without knowing
    // whether a subtitle is there.
    m_children = new QVBoxLayout;
    m_children->setContentsMargins(0, 0, 0, 0);
    m_children->setSpacing(0);
    column->addLayout(m_children);
}

// Gives the subtitle its muted colour, which the constructor leaves unset. Only the label's
// palette changes, not the panel's, so this does not set off the panel's changeEvent again.
void PostsPanel::restyle()
{
    if (m_subtitle)
        setTextColor(m_subtitle, secondaryText(this));
}

void PostsPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// The first colouring happens here, when the panel is about to be seen; later palette changes come
// through changeEvent.
void PostsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restyle();
}

void PostsPanel::addChild(QWidget *child)
{
    m_children->addWidget(child);
}

void PostsPanel::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = themeOf(this).scheme;
    const QColor fill = scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow : scheme.surface;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Stops 14 above the widget's bottom edge, matching the extra bottom margin set in the
    // constructor.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -kPanelBelow), kPanelRadius, kPanelRadius);
}

void setPostButtonGlyph(QAbstractButton *button, PostSymbol symbol, int size)
{
    button->setIconSize(QSize(size, size));
    // The callback captures only the symbol and size and reads scheme and pixel ratio anew on each
    // run, so the pixmaps are rebuilt for the theme in force.
    whenThemed(button, [symbol, size](QWidget *widget) {
        const ColorScheme &scheme = themeOf(widget).scheme;
        const QColor muted = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
        const qreal ratio = widget->devicePixelRatioF();
        QIcon icon;
        icon.addPixmap(VelminaIcons::pixmap(postSymbolIcon(symbol), size, scheme.primary, ratio), QIcon::Normal);
        // Given explicitly, since QIcon would otherwise derive the disabled look from the normal
        // pixmap instead of using the muted text colour.
        icon.addPixmap(VelminaIcons::pixmap(postSymbolIcon(symbol), size, muted, ratio), QIcon::Disabled);
        static_cast<QAbstractButton *>(widget)->setIcon(icon);
    });
}

} // namespace velmina
