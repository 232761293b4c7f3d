/*
 * Builds the shared look of the new-chat pages: the page frame, the text field, the pill button,
 * the action row, the card around rows and the themed labels. newChatPage() lays out the frame and
 * hands back layouts that the caller fills afterwards; what it makes belongs to the page's widget
 * tree, so the returned pointers last only as long as the page. The custom widgets look up their
 * colours while painting, and their setters store state and then ask for a repaint. The back
 * button leaves through Navigator::maybePop(), whereas closeNewChatPage() pops directly with a
 * result.
 */
#include "ui/new_chat/new_chat_widgets.h"

#include "l10n/tr.h"
#include "theme/text_style.h"
#include "theme/velmina_colors.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The weight is on QFont's own scale, where 400 is normal and 700 is bold. Starting from the
// widget's font keeps its family and changes only size and weight.
QFont pixelFont(const QWidget *w, int pixels, int weight)
{
    QFont font = w->font();
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QCoro::Task<> popWhenAllowed(QPointer<NavigatorPage> page)
{
    // The task runs detached from the click that started it, so the page is held weakly and
    // checked before use. A page without a navigator is left as it is.
    if (!page)
        co_return;
    if (Navigator *navigator = Navigator::of(page)) {
        auto popping = navigator->maybePop();
        co_await std::move(popping);
    }
}

// The content at most its maximum width, centred.
QWidget *centredColumn(QWidget *content)
{
    // The 1 : 1000 : 1 stretch gives the content nearly all the width until it reaches its own
    // maximum; what is left then goes to the two sides equally. With a 720 px limit in a 1000 px
    // window, 280 px remain, 140 on each side. At 400 px the content takes almost everything.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(content, 1000);
    row->addStretch(1);
    return holder;
}

} // namespace

NewChatPageParts newChatPage(NavigatorPage *page, const QString &title, QWidget *action, bool withBottom)
{
    // Fields not set below stay null: `bottom` has a layout only when withBottom is true, so a
    // caller must ask for it before adding to it.
    NewChatPageParts parts;
    auto *background = new PageBackground(page);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setMinimumHeight(60);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    parts.back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Назад")));
    parts.back->setObjectName(QStringLiteral("new-chat-back"));
    // The lambda holds the page weakly because the coroutine it starts takes the pointer over and
    // may suspend while the navigator decides.
    QObject::connect(parts.back, &QToolButton::clicked, page,
                     [page = QPointer<NavigatorPage>(page)] { spawnDetached(popWhenAllowed(page)); });
    row->addWidget(parts.back);
    parts.title = plainLabel(title);
    parts.title->setWordWrap(true);
    parts.title->setMaximumHeight(56);
    applyTextStyle(parts.title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleLarge;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    row->addWidget(parts.title, 1);
    if (action)
        row->addWidget(action);
    column->addWidget(bar);

    parts.scroll = new QScrollArea;
    parts.scroll->setFrameShape(QFrame::NoFrame);
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    // The limit sits on the inner widget, not on the scroll area, so the scroll bar stays at the
    // window's edge while the content is centred.
    content->setMaximumWidth(720);
    parts.column = new QVBoxLayout(content);
    parts.column->setContentsMargins(16, 8, 16, 24);
    parts.column->setSpacing(0);
    parts.scroll->setWidget(centredColumn(content));
    column->addWidget(parts.scroll, 1);
    // The bottom part goes into the outer column after the scroll area, which has the stretch. It
    // therefore keeps its own height and does not scroll away.
    if (withBottom) {
        auto *bottom = new QWidget;
        bottom->setMaximumWidth(720);
        parts.bottom = new QVBoxLayout(bottom);
        parts.bottom->setContentsMargins(16, 8, 16, 16);
        column->addWidget(centredColumn(bottom));
    }
    return parts;
}

// ---- field ------------------------------------------------------------------

NewChatField::NewChatField(const VelminaIcon &icon, const QString &placeholder, const QString &iconLabel,
                           QWidget *parent)
    : QLineEdit(parent)
    , m_icon(icon)
{
    setPlaceholderText(placeholder);
    // Without a label of its own the field is announced by its placeholder.
    setAccessibleName(iconLabel.isEmpty() ? placeholder : iconLabel);
    setFrame(false);
    // The icon is painted from x = 14 to 36, so a left margin of 44 leaves 8 px between it and the
    // text.
    setTextMargins(44, 0, 12, 0);
    whenThemed(this, [](QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, c.textMain);
        palette.setColor(QPalette::PlaceholderText, c.mutedText());
        // The rounded box is painted before QLineEdit draws itself. An opaque base colour would
        // cover that box.
        palette.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
        w->setFont(pixelFont(w, 16, 400));
    });
}

void NewChatField::setError(const std::optional<QString> &error)
{
    // An unchanged error returns early, so repeated validation with the same outcome causes no new
    // layout or repaint.
    if (error == m_error)
        return;
    m_error = error;
    // The text keeps to the box; the error line goes under it.
    const QMargins margins = textMargins();
    // The 22 px bottom margin equals the growth in sizeHint() from 52 to 74, which keeps the text
    // centred in the upper 52 px. Left and right margins are read back rather than reset, because
    // a page may have widened them for a button inside the field.
    setTextMargins(margins.left(), 0, margins.right(), error ? 22 : 0);
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    update();
}

QSize NewChatField::sizeHint() const
{
    // The 52 here is the height of the painted box, and 74 adds the error line. paintEvent() and
    // the bottom margin in setError() rely on the same numbers, so they have to change together.
    return {240, m_error ? 74 : 52};
}

void NewChatField::paintEvent(QPaintEvent *event)
{
    const VelminaColors &c = VelminaColors::of(this);
    {
        // The painter lives in its own block so that it ends before QLineEdit::paintEvent() opens
        // another on the same widget; Qt does not allow two active painters on one device.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, width(), 52);
        QPainterPath path;
        // The half-pixel inset keeps the outline, which is centred on the path, within the
        // widget's edge. An error outline wins over the focus outline.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(path, c.input());
        if (m_error)
            painter.strokePath(path, QPen(c.danger(), 1.2));
        else if (hasFocus())
            painter.strokePath(path, QPen(c.accent, 1.2));
        VelminaIcons::paint(painter, QRectF(14, 15, 22, 22), m_icon, hasFocus() ? c.accent : c.textSec);
        if (m_error) {
            painter.setPen(c.danger());
            painter.setFont(pixelFont(this, 12, 500));
            painter.drawText(QRectF(14, 54, width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             fontMetrics().elidedText(*m_error, Qt::ElideRight, width() - 28));
        }
    }
    // The text itself stays in the field's upper 52 px.
    QLineEdit::paintEvent(event);
}

// ---- pill button -----------------------------------------------------------

BottomPillButton::BottomPillButton(const QString &label, const VelminaIcon &icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_spinner = new VelminaSpinner(18, 2.2, this);
    // Without this the spinner, a child lying over the button, would receive the mouse events
    // under it.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
}

void BottomPillButton::setLabel(const QString &label)
{
    // While busy the new label is only stored: shownLabel() goes on returning the waiting text,
    // and the label appears once busy ends.
    m_label = label;
    setAccessibleName(shownLabel());
    update();
}

void BottomPillButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setAccessibleName(shownLabel());
    update();
}

QString BottomPillButton::shownLabel() const
{
    return m_busy ? l10n::tr(QStringLiteral("Подождите…")) : m_label;
}

QSize BottomPillButton::sizeHint() const
{
    return {240, 52};
}

void BottomPillButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isEnabled() && !m_busy;
    QColor fill = c.accent;
    if (!active)
        fill.setAlphaF(0.45);
    // At the hinted height of 52 the inset leaves a pill 48 px high, with corner radius 24.
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont font = pixelFont(this, 16, 700);
    const QString text = shownLabel();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Icon slot (22) and gap (10) are centred together with the text. In a box 300 px wide with
    // text of 100 px, left is 150 - 66 = 84 and the text starts at 116, which leaves 84 px on the
    // right as well.
    const int lead = 22 + 10;
    const double left = box.center().x() - (lead + textWidth) / 2.0;
    const QColor ink = c.onPrimary();
    m_spinner->setVisible(m_busy);
    // The 18 px spinner takes the place of the 22 px icon; the offsets of 2 and 9 centre it in
    // that slot, so the text does not shift sideways because of it.
    if (m_busy)
        m_spinner->setGeometry(int(left) + 2, int(box.center().y()) - 9, 18, 18);
    else
        VelminaIcons::paint(painter, QRectF(left, box.center().y() - 11, 22, 22), m_icon, ink);
    painter.setPen(ink);
    painter.setFont(font);
    painter.drawText(QRectF(left + lead, box.top(), textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- action rows and cards ---------------------------------------------------

NewChatActionRow::NewChatActionRow(const VelminaIcon &icon, QColor (*iconColor)(const QWidget *), const QString &title,
                                   const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_iconColor(iconColor)
    , m_title(title)
    , m_subtitle(subtitle)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(title);
    setAccessibleName(title + QStringLiteral(". ") + subtitle);
}

void NewChatActionRow::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    // The accessible name is a joined copy of both texts, so it has to be rebuilt whenever the
    // subtitle changes.
    setAccessibleName(m_title + QStringLiteral(". ") + subtitle);
    update();
}

QSize NewChatActionRow::sizeHint() const
{
    return {280, 68};
}

void NewChatActionRow::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    if (isDown() || underMouse()) {
        QColor hover = c.accent;
        hover.setAlphaF(0.06);
        painter.fillRect(rect(), hover);
    }
    // The colour comes from a function called at each paint, not from a stored value, so it
    // follows the theme in force. The disc is the same colour at 14 % opacity.
    QColor tint = m_iconColor(this);
    QColor disc = tint;
    disc.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(16, height() / 2.0 - 20, 40, 40));
    VelminaIcons::paint(painter, QRectF(26, height() / 2.0 - 10, 20, 20), m_icon, tint);
    // The disc ends at 16 + 40 = 56, and another 16 px of space puts the text at 72. The card's
    // separators start at the same x.
    const double left = 72;
    const double textWidth = width() - left - 16;
    const QFont titleFont = pixelFont(this, 16, 600);
    const QFont subFont = pixelFont(this, 13, 400);
    painter.setPen(c.textMain);
    painter.setFont(titleFont);
    painter.drawText(QRectF(left, height() / 2.0 - 22, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, int(textWidth)));
    painter.setPen(c.textSec);
    painter.setFont(subFont);
    painter.drawText(QRectF(left, height() / 2.0 + 1, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(subFont).elidedText(m_subtitle, Qt::ElideRight, int(textWidth)));
}

namespace {

class NewChatCardFrame : public QWidget {
public:
    explicit NewChatCardFrame(QList<QWidget *> rows)
        : m_rows(std::move(rows))
    {
        // Adding the rows to this layout makes them children of the card, which then owns them.
        // The spacing of 1 px is the gap where paintEvent() draws the separators.
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 4, 0, 4);
        box->setSpacing(1);
        for (QWidget *row : m_rows)
            box->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.raised());
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
        QColor line = c.border;
        line.setAlphaF(std::min(1.0, line.alphaF() * 0.8));
        // The condition skips the last row, so one row or an empty list gets no line.
        for (int i = 0; i + 1 < m_rows.size(); ++i) {
            // QRect::bottom() is the last pixel inside the row, so adding 1 lands in the gap. A
            // first row 68 px high starts at 4, has its bottom at 71 and gets its line at 72; the
            // next row starts at 73.
            const int y = m_rows.at(i)->geometry().bottom() + 1;
            painter.fillRect(QRectF(72, y, width() - 72, 1), line);
        }
    }

private:
    QList<QWidget *> m_rows;
};

} // namespace

QWidget *newChatCard(const QList<QWidget *> &rows)
{
    return new NewChatCardFrame(rows);
}

QLabel *newChatSectionTitle(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setContentsMargins(4, 14, 4, 6);
    applyTextStyle(label, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.labelMedium;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    return label;
}

QLabel *newChatNote(const QString &text, int pixelSize, Qt::Alignment alignment)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // The size is captured by value, so the callback does not refer to this call's arguments after
    // it has returned.
    whenThemed(label, [pixelSize](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textSec);
        w->setPalette(palette);
        w->setFont(pixelFont(w, pixelSize, 400));
    });
    return label;
}

QLabel *newChatHeading(const QString &text, int pixelSize, int weight, Qt::Alignment alignment)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    whenThemed(label, [pixelSize, weight](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textMain);
        w->setPalette(palette);
        w->setFont(pixelFont(w, pixelSize, weight));
    });
    return label;
}

void closeNewChatPage(NavigatorPage *page, std::optional<QVariant> result)
{
    if (!page || page->isClosing())
        return;
    // Marked before the pop, so a second call, even one made during the pop, returns at the check
    // above and cannot pop the page beneath. The mark is set even when no navigator is found.
    page->markClosing();
    if (Navigator *navigator = Navigator::of(page))
        navigator->pop(std::move(result));
}

} // namespace velmina
