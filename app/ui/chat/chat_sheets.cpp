/*
 * Builds three sheets out of self-painted row buttons on a glass panel. Each constructor stacks
 * its rows in a column, with a header and a capped scroll area where the list may be long, and
 * connects each row to closeEnclosingLayer with that row's value: a QDate, a "jump:" or "unpin:"
 * string, or "me"/"everyone". The header's close button closes the layer with no value passed.
 * Rows look up theme colours and fonts while painting, but their heights are fixed when they are
 * built. Where there is a first row, it becomes the sheet's focus proxy, so keyboard focus given
 * to the sheet lands on a choice.
 */
#include "ui/chat/chat_sheets.h"
#include "ui/glass/glass_sheet_body.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_days.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// A calendar page: the frame, its top band and the two rings.
void paintCalendar(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // In the 22 px box DayRow passes, the page spans x 2 to 20 and y 4 to 20. The band line then
    // lies at y 9, and the rings run from y 2 to 6 at x 7 and 15, crossing the page's top edge.
    const QRectF page = box.adjusted(2, 4, -2, -2);
    p.drawRoundedRect(page, 3.5, 3.5);
    p.drawLine(QPointF(page.left(), page.top() + 5), QPointF(page.right(), page.top() + 5));
    p.drawLine(QPointF(page.left() + 5, box.top() + 2), QPointF(page.left() + 5, page.top() + 2));
    p.drawLine(QPointF(page.right() - 5, box.top() + 2), QPointF(page.right() - 5, page.top() + 2));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Two rows of three dots. On an 18 px wide page the column step is (18 - 9) / 2 = 4.5, which
    // puts the centres at x 6.5, 11 and 15.5. The vertical offsets are fixed pixels, so a much
    // lower box would push the dots out of the frame.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            p.drawEllipse(QPointF(page.left() + 4.5 + column * ((page.width() - 9) / 2), page.top() + 9.5 + row * 4.5),
                          1.1, 1.1);
    p.restore();
}
VelminaIcon pinIcon() { return hugeIcon(0xF4B2); }

// Works on its own copy, so the theme's colour stays as it was. The alpha replaces the one the
// colour had; it is not multiplied with it.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A glass panel with rounded top corners holding `column`.
QVBoxLayout *glassColumn(QWidget *sheet, double radius)
{
    return glassSheetBody(sheet, {.radius = radius});
}

// A list that takes the height it needs, up to `maxHeight`, then scrolls.
class FittedScroll : public QScrollArea {
public:
    FittedScroll(QWidget *content, int maxHeight) : m_maxHeight(maxHeight)
    {
        setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, so rows stretch with the sheet and need no
        // horizontal bar. It must also blend in: neither it nor the viewport fills a background,
        // or the glass behind would be hidden.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setWidget(content);
        content->setAutoFillBackground(false); // after setWidget, which turns it on
    }
    // Asks for the content's own height up to the cap. With a cap of 610, three day rows need 3 *
    // 66 + 2 * 8 + 14 = 228 and get just that, while ten need 746 and get 610 with scrolling.
    QSize sizeHint() const override
    {
        const int wanted = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(wanted, m_maxHeight)};
    }
    // Gives the fitted height as the minimum too, so a layout that honours minimum hints does not
    // squeeze the list below it. The zero width leaves the sheet free to be narrow.
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), m_maxHeight)}; }

private:
    int m_maxHeight;
};

// The callers fill this with designated initialisers, which must follow the order of the fields,
// so reordering them breaks those calls.
struct HeaderLook {
    QString title;
    double size = 17;
    int weight = 700;
    QMargins margins;
};

// The title filling the row and the close button; the button.
QToolButton *addHeader(QVBoxLayout *column, QWidget *sheet, const HeaderLook &look)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(look.margins);
    auto *title = plainLabel(look.title);
    // The style function captures `look` by value because the caller's struct is a temporary that
    // ends with the call to addHeader.
    applyTextStyle(title, [look](const QWidget *w) {
        return themeOf(w).textTheme.titleLarge.withSize(look.size).withWeight(look.weight).withColor(
            VelminaColors::of(w).textMain);
    });
    header->addWidget(title, 1);
    auto *close = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть")), 44, sheet);
    close->setObjectName(QStringLiteral("sheet-close"));
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] { closeEnclosingLayer(sheet); });
    header->addWidget(close);
    column->addLayout(header);
    return close;
}

// One day of the dates sheet.
class DayRow : public SheetRowButton {
public:
    DayRow(const QString &label, const QString &count)
    {
        setText(label);
        m_count = count;
        // The count is painted by hand and is not part of text(), so a screen reader learns of it
        // only through this name.
        setAccessibleName(label + QStringLiteral(", ") + count);
        // The 42 px icon area with 12 px above and below it; paintEvent places the icon by the
        // same numbers.
        setFixedHeight(12 + 42 + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        // Half a pixel in from each side, so the 1 px outline falls on whole pixels and is not cut
        // off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = withAlpha(colors.surface, 0.54);
        if (isDown() || hovered() || hasFocus())
            fill = withAlpha(colors.textMain, isDown() ? 0.10 : 0.06);
        p.setPen(QPen(withAlpha(colors.border, 0.16), 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 18, 18);
        const QRectF iconArea(14, 12, 42, 42);
        paintCalendar(p, QRectF(iconArea.center() - QPointF(11, 11), QSizeF(22, 22)), colors.textSec);
        const double scale = textScaleOf(this);
        const double textLeft = iconArea.right() + 12;
        const double chevron = 18;
        // What is left between the icon and the chevron. For a row 360 wide, textLeft is 14 + 42 +
        // 12 = 68, so the text gets 360 - 12 - 18 - 8 - 68 = 254 px, and longer text is elided.
        const double textWidth = width() - 12 - chevron - 8 - textLeft;
        const QFont labelFont = themeOf(this).textTheme.bodyLarge.withSize(16).withWeight(700).font(scale);
        const QFont countFont = themeOf(this).textTheme.bodyMedium.withSize(13).withWeight(500).font(scale);
        const QFontMetricsF labelMetrics(labelFont);
        const QFontMetricsF countMetrics(countFont);
        const double block = labelMetrics.height() + 2 + countMetrics.height();
        // Centres label and count as one block: with line heights of 20 and 16 the block is 38,
        // and in a 66 px row it starts at y 14.
        double y = (height() - block) / 2;
        p.setFont(labelFont);
        p.setPen(colors.textMain);
        p.drawText(QRectF(textLeft, y, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   labelMetrics.elidedText(text(), Qt::ElideRight, textWidth));
        y += labelMetrics.height() + 2;
        p.setFont(countFont);
        p.setPen(colors.textSec);
        p.drawText(QRectF(textLeft, y, textWidth, countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   countMetrics.elidedText(m_count, Qt::ElideRight, textWidth));
        // The chevron, 18 px, towards the end edge.
        const QPointF c(width() - 12 - chevron / 2, height() / 2.0);
        p.setPen(QPen(withAlpha(colors.textSec, 0.62), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Flips the x offsets of the chevron's points, so that it points left in a right-to-left
        // layout.
        const double d = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        p.drawPolyline(QPolygonF({c + QPointF(-3 * d, -6), c + QPointF(3 * d, 0), c + QPointF(-3 * d, 6)}));
    }

private:
    QString m_count;
};

// One pinned entry: the pin, the preview in at most two lines; the unpin
// button sits over its end.
class PinnedSheetRow : public SheetRowButton {
public:
    // The unpin button's 44 px plus the 4 px right margin of the layout that holds it. Change
    // these together, or the preview runs under the button.
    static constexpr int kUnpinSpace = 48;
    PinnedSheetRow(const QString &title, bool withUnpin) : m_withUnpin(withUnpin)
    {
        setText(title);
        setAccessibleName(title);
        polishHeight();
    }
    // Room for two lines of preview, whatever the width.
    void polishHeight() { setFixedHeight(int(std::ceil(2 * QFontMetricsF(titleFont()).lineSpacing())) + 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        if (isDown() || hovered() || hasFocus())
            p.fillRect(rect(), withAlpha(colors.textMain, isDown() ? 0.10 : 0.05));
        VelminaIcons::paint(p, QRectF(20, (height() - 22) / 2.0, 22, 22), pinIcon(), colors.accent);
        const QFont font = titleFont();
        // Wrapped anew on each paint for the current width, so a resized row needs no stored
        // lines. A preview that yields a single line is centred in the same fixed height.
        const QStringList lines = wrappedLines(text(), font, textWidth(width()), 2);
        const double spacing = QFontMetricsF(font).lineSpacing();
        double y = (height() - spacing * lines.size()) / 2;
        p.setFont(font);
        p.setPen(colors.textMain);
        for (const QString &line : lines) {
            p.drawText(QRectF(kTextLeft, y, textWidth(width()), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += spacing;
        }
    }

private:
    // Left inset 20, pin 22 and gap 16, which makes 58; ChoiceTile uses the same 58 for its label.
    static constexpr int kTextLeft = 20 + 22 + 16;
    QFont titleFont() const
    {
        return themeOf(this).textTheme.bodyLarge.withSize(15).withWeight(500).font(textScaleOf(this));
    }
    // For a row 360 wide this gives 360 - 58 - 48 = 254 with an unpin button and 286 without. The
    // floor of 40 keeps the width handed to the wrapping positive when the row is very narrow or
    // not laid out yet.
    double textWidth(int width) const { return std::max(40, width - kTextLeft - (m_withUnpin ? kUnpinSpace : 16)); }
    bool m_withUnpin;
};

// A tile of the unpin choice: the pin and the label in one colour.
class ChoiceTile : public SheetRowButton {
public:
    ChoiceTile(const QString &label, bool danger) : m_danger(danger)
    {
        setText(label);
        setAccessibleName(label);
        setFixedHeight(56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        if (isDown() || hovered() || hasFocus())
            p.fillRect(rect(), withAlpha(colors.textMain, isDown() ? 0.10 : 0.05));
        // A danger tile has both pin and label in the error colour; otherwise the pin takes the
        // accent and the label the main text colour.
        const QColor ink = m_danger ? themeOf(this).scheme.error : colors.accent;
        VelminaIcons::paint(p, QRectF(20, (height() - 22) / 2.0, 22, 22), pinIcon(), ink);
        p.setFont(themeOf(this).textTheme.bodyLarge.withSize(16).withWeight(500).font(textScaleOf(this)));
        p.setPen(m_danger ? ink : colors.textMain);
        p.drawText(QRectF(58, 0, width() - 58 - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_danger;
};

} // namespace

SheetRowButton::SheetRowButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SheetRowButton::keyPressEvent(QKeyEvent *event)
{
    // Enter clicks at once on the key press. Space goes on to QAbstractButton, which presses the
    // row and clicks when the key is released. Nothing touches the row after click(), since its
    // handler closes the sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SheetRowButton::enterEvent(QEnterEvent *event)
{
    // QAbstractButton does not repaint for this flag, so each change needs its own update() for
    // the highlight to appear or go.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetRowButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ChatDatesSheet::ChatDatesSheet(const std::vector<QDate> &days, const QHash<QString, int> &counts, QDate today,
                               int maxHeight, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-dates-sheet"));
    setMaximumHeight(maxHeight);
    QVBoxLayout *column = glassColumn(this, 24);
    column->addSpacing(8);
    // The grab handle.
    auto *handle = new QWidget;
    handle->setFixedSize(46, 5);
    whenThemed(handle, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;")
                             .arg(withAlpha(VelminaColors::of(w).textSec, 0.22).name(QColor::HexArgb)));
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);
    m_close = addHeader(column, this, {.title = l10n::tr(QStringLiteral("Даты в чате")),
                                       .size = 20,
                                       .weight = 800,
                                       .margins = {18, 14, 8, 8}});
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 0, 12, 14);
    rows->setSpacing(8);
    // Rows keep the order of `days`; nothing is sorted here. `counts` must be keyed by dayKey(),
    // and a day missing from it is shown with a count of 0.
    for (const QDate &day : days) {
        auto *row = new DayRow(chatDayLabel(day, today), messageCountLabel(counts.value(dayKey(day))));
        connect(row, &QAbstractButton::clicked, this, [this, day] { closeEnclosingLayer(this, QVariant(day)); });
        rows->addWidget(row);
        m_rows << row;
    }
    // The header and the handle take about 90 px of the sheet's height.
    column->addWidget(new FittedScroll(list, std::max(0, maxHeight - 90)));
    if (!m_rows.isEmpty())
        setFocusProxy(m_rows.first());
}

PinnedMessagesSheet::PinnedMessagesSheet(const std::vector<PinnedSheetEntry> &entries, int maxListHeight,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinned-messages-sheet"));
    QVBoxLayout *column = glassColumn(this, 20);
    m_close = addHeader(column, this, {.title = l10n::tr(QStringLiteral("Закреплённые сообщения")),
                                       .size = 17,
                                       .weight = 700,
                                       .margins = {20, 16, 12, 8}});
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const PinnedSheetEntry &entry : entries) {
        // Without a message id there is nothing to unpin, so the row gets no button and its text
        // may use that space. Clicking such a row still closes the sheet, with a bare "jump:".
        const bool unpinnable = !entry.messageId.isEmpty();
        const QString title = entry.preview.isEmpty() ? l10n::tr(QStringLiteral("Сообщение")) : entry.preview;
        auto *row = new PinnedSheetRow(title, unpinnable);
        const QString id = entry.messageId;
        connect(row, &QAbstractButton::clicked, this, [this, id] { closeEnclosingLayer(this, jumpValue(id)); });
        QAbstractButton *unpin = nullptr;
        if (unpinnable) {
            // The button is a child of the row and takes its own mouse clicks, so pressing it does
            // not also fire the row's jump.
            auto *button = makeThemedIconButton(pinIcon(), 20, l10n::tr(QStringLiteral("Открепить")), 44, row);
            button->setObjectName(QStringLiteral("pinned-unpin"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 4, 0);
            line->addStretch(1);
            line->addWidget(button, 0, Qt::AlignVCenter);
            connect(button, &QToolButton::clicked, this, [this, id] { closeEnclosingLayer(this, unpinValue(id)); });
            unpin = button;
        }
        rows->addWidget(row);
        m_rows << row;
        // Appended for every row, null included, so that an index in m_unpin means the same entry
        // as in m_rows.
        m_unpin << unpin;
    }
    column->addWidget(new FittedScroll(list, maxListHeight));
    column->addSpacing(8);
    if (!m_rows.isEmpty())
        setFocusProxy(m_rows.first());
}

UnpinChoiceSheet::UnpinChoiceSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("unpin-choice-sheet"));
    QVBoxLayout *column = glassColumn(this, 20);
    column->addSpacing(8);
    m_me = new ChoiceTile(l10n::tr(QStringLiteral("Открепить у меня")), false);
    m_everyone = new ChoiceTile(l10n::tr(QStringLiteral("Открепить у всех")), true);
    // The values are plain constants, unlike the translated labels, so they are the same in every
    // language.
    connect(m_me, &QAbstractButton::clicked, this, [this] { closeEnclosingLayer(this, QStringLiteral("me")); });
    connect(m_everyone, &QAbstractButton::clicked, this,
            [this] { closeEnclosingLayer(this, QStringLiteral("everyone")); });
    column->addWidget(m_me);
    column->addWidget(m_everyone);
    column->addSpacing(8);
    // Focus starts on the choice that affects only the user, so an immediate Enter does not unpin
    // for everyone.
    setFocusProxy(m_me);
}

} // namespace velmina
