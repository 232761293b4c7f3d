/*
 * Supplies the notebook pages' look: text lookup, an icon table and small widgets that paint
 * themselves. Rows go into a group, which stacks them with dividers on one rounded card, while the
 * rows stay transparent until pressed. Children handed to a constructor are adopted by its layout
 * and so belong to the widget. The paint methods read their colours from VelminaColors on each
 * call and store none, so a repaint is enough to pick up new ones.
 */
#include "ui/notebook/notebook_views.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// The Russian text itself is what l10n::tr receives, so the literal must be UTF-8: bytes in
// another encoding would decode to different characters.
QString notebookText(const char *russian) { return l10n::tr(QString::fromUtf8(russian)); }

namespace NotebookGlyphs {
VelminaIcon folder() { return iconly(0xE92E); }
VelminaIcon note() { return iconly(0xE923); }
VelminaIcon fromChat() { return hugeIcon(0xF413); }
VelminaIcon archive() { return hugeIcon(0xF1B0); }
VelminaIcon templates() { return hugeIcon(0xF4FE); }
VelminaIcon more() { return hugeIcon(0xF5D3); }
VelminaIcon add() { return hugeIcon(0xF8A3); }
VelminaIcon search() { return iconly(0xE94B); }
VelminaIcon warning() { return hugeIcon(0xF2B7); }
VelminaIcon lock() { return hugeIcon(0xF4D0); }
VelminaIcon photo() { return hugeIcon(0xF4C0); }
VelminaIcon file() { return hugeIcon(0xF2E0); }
VelminaIcon drawing() { return iconly(0xE92A); }
VelminaIcon voice() { return hugeIcon(0xF5A0); }
VelminaIcon circle() { return hugeIcon(0xF6D0); }
VelminaIcon play() { return hugeIcon(0xF5E8); }
VelminaIcon pause() { return hugeIcon(0xF5EA); }
VelminaIcon close() { return hugeIcon(0xF659); }
VelminaIcon broken() { return hugeIcon(0xF34C); }
VelminaIcon check() { return hugeIcon(0xF2D4); }
VelminaIcon pencil() { return hugeIcon(0xF3E0); }
VelminaIcon menu() { return hugeIcon(0xF7A1); }
// A code point means something only within its font, so the number and the family have to be
// changed together.
VelminaIcon previous() { return {0xE5CE, IconFamily::materialRounded}; }
VelminaIcon next() { return {0xE5CF, IconFamily::materialRounded}; }
VelminaIcon subNotes() { return {0xE97A, IconFamily::materialRounded}; }
VelminaIcon marker() { return {0xE25F, IconFamily::materialRounded}; }
VelminaIcon bold() { return {0xE238, IconFamily::materialRounded}; }
VelminaIcon italic() { return {0xE23F, IconFamily::materialRounded}; }
VelminaIcon underline() { return {0xE249, IconFamily::materialRounded}; }
VelminaIcon clearMarks() { return {0xE239, IconFamily::materialRounded}; }
VelminaIcon heading() { return {0xE264, IconFamily::materialRounded}; }
VelminaIcon list() { return {0xE241, IconFamily::materialRounded}; }
VelminaIcon code() { return {0xE86F, IconFamily::materialRounded}; }
VelminaIcon preview() { return {0xE8F4, IconFamily::materialRounded}; }
// Shares its code point with drawing(), so the two look the same.
VelminaIcon pen() { return iconly(0xE92A); }
VelminaIcon moveStroke() { return {0xE89F, IconFamily::materialRounded}; }
VelminaIcon eraseStroke() { return VelminaIcons::materialBackspaceOutlined(); }
VelminaIcon undo() { return {0xE166, IconFamily::materialRounded}; }
VelminaIcon redo() { return VelminaIcons::materialRedoRounded(); }
VelminaIcon customColor() { return hugeIcon(0xF1D7); }
} // namespace NotebookGlyphs

NotebookSection::NotebookSection(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 22, 0, 10);
    m_title = plainLabel(title);
    applyTextStyle(m_title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(800).withColor(VelminaColors::of(w).textMain);
    });
    // The stretch of 1 gives the title all spare width, which pushes a trailing widget to the far
    // edge.
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing);
}

// The layout must be installed before the first append(), which fetches it back through layout().
// An empty list is fine and leaves a group that can be filled later.
NotebookGroup::NotebookGroup(const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *child : children)
        append(child);
}

// Adds a child at the bottom, with a divider before it unless it is the first: three children get
// two dividers, and none stands at either end. It works both from the constructor and on a group
// already on screen.
void NotebookGroup::append(QWidget *child)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_children > 0) {
        auto *divider = new QWidget;
        divider->setObjectName(QStringLiteral("notebook-divider"));
        divider->setFixedHeight(1);
        auto *inset = new QHBoxLayout;
        // The same 12 pixels as a row's side margins, so the line starts and ends level with the
        // row's content.
        inset->setContentsMargins(12, 0, 12, 0);
        inset->addWidget(divider);
        // A plain child widget paints no background by itself; the Window colour shows only
        // because autoFillBackground is on.
        whenThemed(divider, [](QWidget *w) {
            w->setAutoFillBackground(true);
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, VelminaColors::of(w).border);
            w->setPalette(palette);
        });
        // Gives the divider its parent, the group. It has to come before show(), since a widget
        // without a parent would open as a window of its own.
        column->addLayout(inset);
        ++m_dividers;
        if (isVisible())
            divider->show();
    }
    column->addWidget(child);
    ++m_children;
    // A group on screen would show the child only on the next turn, and lay
    // out meanwhile as if it were not there.
    if (isVisible())
        child->show();
}

void NotebookGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel border whole: on a 100-pixel width the path runs from
    // 0.5 to 99.5, so the stroke covers 0 to 1 and 99 to 100 instead of being half cut off at the
    // edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(shape, colors.raised());
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(shape);
}

NotebookGlyph::NotebookGlyph(VelminaIcon icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
{
    setFixedSize(40, 40);
}

void NotebookGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, 40, 40), 12, 12);
    painter.fillPath(box, colors.surface);
    // Centred in the fixed 40-pixel box: 8.5 + 23 + 8.5 = 40. A change of the box size has to be
    // carried into these numbers.
    VelminaIcons::paint(painter, QRectF(8.5, 8.5, 23, 23), m_icon, colors.accent);
}

NotebookChevron::NotebookChevron(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
}

void NotebookChevron::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VelminaIcons::paint(painter, QRectF(0, 0, 16, 16), {0xE5CC, IconFamily::materialRounded},
                        VelminaColors::of(this).textSec);
}

NotebookPill::NotebookPill(const QString &label, VelminaIcon icon, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // An empty callback is allowed and makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

// Measured in the same DemiBold weight that paintEvent draws with; a lighter one would give too
// little room for the label. The width is margin, icon, gap, text and margin: a 100-pixel text
// gives 16 + 20 + 8 + 100 + 16 = 160.
QSize NotebookPill::sizeHint() const
{
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    return {16 + 20 + 8 + textWidth + 16, 48};
}

void NotebookPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    const QColor fill = isEnabled() ? colors.accent : colors.subtle();
    QPainterPath stadium;
    stadium.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // A radius of half the height makes the ends full semicircles. While pressed the fill is
    // darkened by a factor of 1.1, so a brightness of 220 becomes 200.
    painter.fillPath(stadium, isDown() ? fill.darker(110) : fill);
    const QColor ink = isEnabled() ? colors.onPrimary() : colors.textSec;
    VelminaIcons::paint(painter, QRectF(16, (height() - 20) / 2.0, 20, 20), m_icon, ink);
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ink);
    // The text starts at 44, which is 16 + 20 + 8 from sizeHint(), and leaves 16 at the right. At
    // the hinted width exactly the measured text width remains; the two methods must keep the same
    // numbers.
    painter.drawText(QRect(44, 0, width() - 44 - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// Passes no trailing widget, so the row ends in a chevron.
NotebookRow::NotebookRow(VelminaIcon icon, const QString &title, const QString &subtitle, QWidget *parent)
    : NotebookRow(new NotebookGlyph(std::move(icon)), title, subtitle, nullptr, parent)
{
}

NotebookRow::NotebookRow(QWidget *leading, const QString &title, const QString &subtitle, QWidget *trailing,
                         QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // As high as its wrapped title at its width (a button is otherwise as
    // high as its one-line hint).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(leading);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name takes two lines at most.
    m_title = new LinesLabel(title, 2);
    applyTextStyle(m_title, bodyTextStyle(15, 700, false));
    m_subtitle = bodyTextLabel(subtitle, 13, 400, true, true);
    // Presses over the texts go to the row, which is the button. The trailing widget is left as it
    // is, so a button placed there can take its own clicks.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A wrapping label would otherwise ask for more than a narrow page has.
    m_subtitle->setMinimumWidth(80);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    row->addLayout(texts, 1);
    row->addWidget(trailing ? trailing : new NotebookChevron);
    // Not drawn, as paintEvent() leaves the text out; the visible title is m_title. It gives the
    // button its text for accessibility tools.
    setText(title);
}

// An empty subtitle hides its label, so that the layout keeps no blank line for it; a later
// non-empty one brings it back.
void NotebookRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString NotebookRow::title() const { return m_title->text(); }
QString NotebookRow::subtitle() const { return m_subtitle->text(); }

// Paints nothing at rest, which lets the background behind the row show through. The texts and the
// icon are child widgets and draw themselves above the pressed fill.
void NotebookRow::paintEvent(QPaintEvent *)
{
    if (!isDown())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).subtle());
}

} // namespace velmina
