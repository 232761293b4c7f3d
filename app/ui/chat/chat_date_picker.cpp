/*
 * Shows one month at a time and lets the user pick a day from those offered. The picker holds the
 * state (m_month, m_selected and the parameters), while the grid paints from it and sends clicks
 * back through select() and confirm(). Month changes go through showMonth(), which keeps to the
 * range, and visible changes end in refresh(), which brings titles, buttons and grid into line.
 * offers() is the shared test for a day that may be chosen, used by painting, mouse and keys
 * alike.
 */
#include "ui/chat/chat_date_picker.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_days.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kCell = 40;
constexpr int kWeekdayRow = 28;

QString monthTitle(const QDate &month)
{
    static const char *const kNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                         "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // QDate counts months from 1 and the table from 0; the month must be valid, or the index falls
    // outside the table.
    return l10n::tr(QString::fromUtf8(kNames[month.month() - 1])) + u' ' + QString::number(month.year());
}

QString weekdayLetter(int weekday)
{
    static const char *const kNames[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    return l10n::tr(QString::fromUtf8(kNames[weekday - 1]));
}

// The grid's cell of a day of the month (weeks start on Monday).
QPoint cellOf(const QDate &month, const QDate &day)
{
    // The lead is the number of blank cells before day 1. In a month that starts on a Wednesday it
    // is 2, so day 1 is at column 2, row 0, and day 31 has index 32, column 4, row 4. The largest
    // index is 6 + 30 = 36, in row 5, hence six rows.
    const int lead = month.dayOfWeek() - 1;
    const int index = lead + day.day() - 1;
    return {index % 7, index / 7};
}

// A chevron to the month before or after; faint when there is none.
class MonthArrow : public QToolButton {
public:
    MonthArrow(bool forward, const QString &tooltip) : m_forward(forward)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        if (isEnabled() && (underMouse() || isDown())) {
            QColor hover = colors.textMain;
            hover.setAlphaF(isDown() ? 0.12 : 0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        QColor ink = colors.textMain;
        ink.setAlphaF(isEnabled() ? 0.9 : 0.28);
        // The two conditions cancel out: in a right-to-left layout the forward arrow points left
        // and the back arrow right.
        const bool pointsRight = m_forward != (layoutDirection() == Qt::RightToLeft);
        const double d = pointsRight ? 1 : -1;
        const QPointF c = QRectF(rect()).center();
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({c + QPointF(-3 * d, -6), c + QPointF(3 * d, 0), c + QPointF(-3 * d, 6)}));
    }

private:
    bool m_forward;
};

} // namespace

// The six weeks of the month shown.
class MonthGrid : public QWidget {
public:
    explicit MonthGrid(ChatDatePicker *picker) : QWidget(picker), m_picker(picker)
    {
        setObjectName(QStringLiteral("date-picker-grid"));
        // Room for six weeks is kept whatever the month needs, 280 by 268, so the dialog does not
        // change height between months.
        setFixedSize(7 * kCell, kWeekdayRow + 6 * kCell);
        // Without tracking, Qt sends move events only while a button is held, and the hover would
        // not follow the pointer.
        setMouseTracking(true);
    }
    // The one source of cell places for painting, hit tests and dayRect(). Columns are mirrored
    // for right-to-left layouts, so column 1 becomes 5; a day outside the month shown gives an
    // empty rectangle.
    QRect cellRect(const QDate &day) const
    {
        const QDate month = m_picker->m_month;
        if (day.year() != month.year() || day.month() != month.month())
            return {};
        const QPoint cell = cellOf(month, day);
        int column = cell.x();
        if (layoutDirection() == Qt::RightToLeft)
            column = 6 - column;
        return {column * kCell, kWeekdayRow + cell.y() * kCell, kCell, kCell};
    }
    // Tries each day's rectangle instead of computing the day from the point, so it follows the
    // mirroring by itself. The weekday row and blank cells match no day.
    std::optional<QDate> dayAt(const QPoint &at) const
    {
        const QDate month = m_picker->m_month;
        for (int d = 1; d <= month.daysInMonth(); ++d) {
            const QDate day(month.year(), month.month(), d);
            if (cellRect(day).contains(at))
                return day;
        }
        return std::nullopt;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        const double scale = textScaleOf(this);
        const QFont weekFont = themeOf(this).textTheme.labelMedium.withSize(12).withWeight(600).font(scale);
        const QFont dayFont = themeOf(this).textTheme.bodyMedium.withSize(14).withWeight(500).font(scale);
        p.setFont(weekFont);
        p.setPen(colors.textSec);
        for (int w = 1; w <= 7; ++w) {
            const int column = layoutDirection() == Qt::RightToLeft ? 7 - w : w - 1;
            p.drawText(QRect(column * kCell, 0, kCell, kWeekdayRow), Qt::AlignCenter, weekdayLetter(w));
        }
        const QDate month = m_picker->m_month;
        // The ring goes to the last day of the range; the clock is not asked.
        const QDate today = m_picker->m_params.last;
        p.setFont(dayFont);
        for (int d = 1; d <= month.daysInMonth(); ++d) {
            const QDate day(month.year(), month.month(), d);
            const QRectF cell = QRectF(cellRect(day)).adjusted(3, 3, -3, -3);
            const bool offered = m_picker->offers(day);
            const bool chosen = m_picker->m_selected == day;
            QColor ink = colors.textMain;
            // The chosen day's fill takes the place of both the hover and the ring, so a cell
            // never carries two marks.
            if (chosen) {
                p.setPen(Qt::NoPen);
                p.setBrush(colors.accent);
                p.drawEllipse(cell);
                ink = colors.onPrimary();
            } else if (offered && m_hovered == day) {
                QColor hover = colors.accent;
                hover.setAlphaF(0.14);
                p.setPen(Qt::NoPen);
                p.setBrush(hover);
                p.drawEllipse(cell);
            }
            if (!chosen && day == today) {
                p.setPen(QPen(colors.accent, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(cell.adjusted(0.6, 0.6, -0.6, -0.6));
                ink = colors.accent;
            }
            // Applied after the ink is settled, so the last day's accent colour is faded too when
            // that day is not offered.
            if (!offered)
                ink.setAlphaF(0.32);
            p.setPen(ink);
            p.drawText(cell, Qt::AlignCenter, QString::number(d));
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const std::optional<QDate> day = dayAt(event->position().toPoint());
        // Days that cannot be chosen count as no hover, which also keeps the arrow cursor over
        // them.
        const std::optional<QDate> hovered = day && m_picker->offers(*day) ? day : std::nullopt;
        setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Repaints only when the pointer reaches another day, not on each move within a cell.
        if (hovered != m_hovered) {
            m_hovered = hovered;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered.reset();
        update();
    }
    // The day under the pointer at release counts, so a press may still be dragged to another day.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (const std::optional<QDate> day = dayAt(event->position().toPoint()); day && m_picker->offers(*day))
            m_picker->select(*day);
    }
    // Selecting again is harmless after the first click's release, and ensures that confirm()
    // closes with the day under the pointer.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (const std::optional<QDate> day = dayAt(event->position().toPoint()); day && m_picker->offers(*day)) {
            m_picker->select(*day);
            m_picker->confirm();
        }
    }

private:
    ChatDatePicker *m_picker;
    std::optional<QDate> m_hovered;
};

ChatDatePicker::ChatDatePicker(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("chat-date-picker"));
    // The arrow, page and Enter keys reach keyPressEvent() only while the picker or a child that
    // passes them on has focus.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(24);
    // The days are read against the card, not the chat behind it.
    options.thickMaterial = true;
    auto *glass = new VelminaGlassSurface(options, this);
    outer->addWidget(glass);
    auto *column = new QVBoxLayout(glass);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(6);
    auto *help = plainLabel(m_params.helpText);
    applyTextStyle(help, [](const QWidget *w) {
        return themeOf(w).textTheme.labelMedium.withSize(13).withWeight(600).withColor(VelminaColors::of(w).textSec);
    });
    column->addWidget(help);
    m_chosen = plainLabel(QString());
    m_chosen->setObjectName(QStringLiteral("date-picker-chosen"));
    applyTextStyle(m_chosen, [](const QWidget *w) {
        return themeOf(w).textTheme.titleLarge.withSize(22).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    column->addWidget(m_chosen);
    column->addSpacing(6);
    auto *monthRow = new QHBoxLayout;
    m_monthTitle = plainLabel(QString());
    applyTextStyle(m_monthTitle, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withSize(15).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    monthRow->addWidget(m_monthTitle, 1);
    m_previous = new MonthArrow(false, l10n::tr(QStringLiteral("Предыдущий месяц")));
    m_next = new MonthArrow(true, l10n::tr(QStringLiteral("Следующий месяц")));
    m_previous->setObjectName(QStringLiteral("date-picker-previous"));
    m_next->setObjectName(QStringLiteral("date-picker-next"));
    // m_month is the first of its month, so adding a month cannot run into a shorter month's end;
    // showMonth() holds the result within the range.
    connect(m_previous, &QToolButton::clicked, this, [this] { showMonth(m_month.addMonths(-1)); });
    connect(m_next, &QToolButton::clicked, this, [this] { showMonth(m_month.addMonths(1)); });
    monthRow->addWidget(m_previous);
    monthRow->addWidget(m_next);
    column->addLayout(monthRow);
    // dayRect() casts m_grid to MonthGrid without a check, so no other type may be stored here.
    m_grid = new MonthGrid(this);
    column->addWidget(m_grid, 0, Qt::AlignHCenter);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // Closes the layer without a value, which tells the caller that nothing was picked.
    m_cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                        .onPressed = [this] { closeEnclosingLayer(this); }});
    m_confirm = new VelminaDialogAction(
        {.label = m_params.confirmText.isEmpty() ? l10n::tr(QStringLiteral("Перейти")) : m_params.confirmText,
         .onPressed = [this] { confirm(); }, .emphasized = true});
    m_cancel->setObjectName(QStringLiteral("date-picker-cancel"));
    m_confirm->setObjectName(QStringLiteral("date-picker-confirm"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    // The newest day that may be chosen is chosen first.
    m_selected = nearestOffered(m_params.last, -1);
    // Has to come last, as it runs refresh(), which uses the labels, arrows, grid and confirm
    // button made above. If no day in the range is offered, the last month opens with nothing
    // chosen.
    showMonth(m_selected.value_or(m_params.last));
}

// The range is tested first, so a day key in the set that lies outside it is still refused. An
// empty set leaves the range as the only limit.
bool ChatDatePicker::offers(const QDate &day) const
{
    if (!day.isValid() || day < m_params.first || day > m_params.last)
        return false;
    return m_params.offered.isEmpty() || m_params.offered.contains(dayKey(day));
}

// The cell is in the grid's coordinates and is moved into the picker's; the size needs no change.
QRect ChatDatePicker::dayRect(const QDate &day) const
{
    const QRect cell = static_cast<MonthGrid *>(m_grid)->cellRect(day);
    return cell.isEmpty() ? QRect() : QRect(m_grid->mapTo(this, cell.topLeft()), cell.size());
}

// The sign of step gives the direction. It must not be 0, or a day in range that is not offered
// would be tried for ever. A start outside the range gives nothing at once, even if offered days
// lie further on.
std::optional<QDate> ChatDatePicker::nearestOffered(const QDate &from, int step) const
{
    for (QDate day = from; day.isValid() && day >= m_params.first && day <= m_params.last; day = day.addDays(step))
        if (offers(day))
            return day;
    return std::nullopt;
}

void ChatDatePicker::showMonth(const QDate &anyDay)
{
    // Whole months are compared by their first day: with a range from 15 March, March itself must
    // still be reachable, though its first day is before the range.
    QDate month(anyDay.year(), anyDay.month(), 1);
    const QDate firstMonth(m_params.first.year(), m_params.first.month(), 1);
    const QDate lastMonth(m_params.last.year(), m_params.last.month(), 1);
    // std::clamp needs its bounds in order, so the range's first day must not fall in a later
    // month than its last.
    month = std::clamp(month, firstMonth, lastMonth);
    m_month = month;
    refresh();
}

// Days that are not offered are ignored and the earlier choice stays, so callers need not test
// first.
void ChatDatePicker::select(const QDate &day)
{
    if (!offers(day))
        return;
    m_selected = day;
    // showMonth() ends in refresh() itself, so each branch refreshes once.
    if (day.year() != m_month.year() || day.month() != m_month.month())
        showMonth(day);
    else
        refresh();
}

// Must run after each change of m_month or m_selected; the grid reads both when it paints and
// keeps no copy.
void ChatDatePicker::refresh()
{
    m_monthTitle->setText(monthTitle(m_month));
    m_chosen->setText(m_selected ? l10n::dayMonthYear(*m_selected) : QStringLiteral("—"));
    // m_month is a first of the month, so it is compared with the first of the range's month, not
    // with the range's first day.
    m_previous->setEnabled(m_month > QDate(m_params.first.year(), m_params.first.month(), 1));
    m_next->setEnabled(m_month < QDate(m_params.last.year(), m_params.last.month(), 1));
    m_confirm->setEnabled(m_selected.has_value());
    m_grid->update();
}

// Enter and a double click arrive here without passing the confirm button, so its disabled state
// does not cover them and the choice is tested again.
void ChatDatePicker::confirm()
{
    if (m_selected)
        closeEnclosingLayer(this, QVariant(*m_selected));
}

void ChatDatePicker::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left and right follow the mirrored grid: in a right-to-left layout the cell to the left
        // is the next day.
        step = rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = rtl ? -1 : 1;
        break;
    case Qt::Key_Up:
        step = -7;
        break;
    case Qt::Key_Down:
        step = 7;
        break;
    case Qt::Key_PageUp:
        // The page keys turn the month and leave the choice alone; a later arrow key steps from
        // the chosen day and brings its month back into view.
        showMonth(m_month.addMonths(-1));
        return;
    case Qt::Key_PageDown:
        showMonth(m_month.addMonths(1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing chosen, the steps start from the range's last day.
    const QDate from = m_selected.value_or(m_params.last);
    // The full step is made first, then the search goes on day by day the same way. Down from the
    // 10th tries the 17th, and if that is not offered the 18th, 19th and so on. When the step
    // leaves the range, or no offered day follows, the choice stays as it was.
    if (const std::optional<QDate> next = nearestOffered(from.addDays(step), step > 0 ? 1 : -1))
        select(*next);
}

} // namespace velmina
