#pragma once

// The calendar of the chat's "Календарь": a painted month grid that offers
// only the days the chat has messages on (every day of the range when the
// server named none), between the first and the last day of its range.
// A day is chosen by a click or by the keys (arrows, Page Up and Page Down
// for months, Enter to go); the dialog closes with the day (a QDate) or
// with nothing when cancelled.

#include <QtCore/QDate>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace velmina {

class ChatDatePicker : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QDate first;
        QDate last;
        // Day keys that may be chosen; empty: every day of the range.
        QSet<QString> offered;
        QString helpText;
        // The confirm button's text; empty: "Перейти".
        QString confirmText = {};
    };
    explicit ChatDatePicker(Params params, QWidget *parent = nullptr);

    bool offers(const QDate &day) const;
    // The first day of the month shown.
    QDate shownMonth() const { return m_month; }
    std::optional<QDate> selected() const { return m_selected; }
    // The day's cell in the picker's coordinates; empty outside the month shown.
    QRect dayRect(const QDate &day) const;
    QToolButton *previousMonthButton() const { return m_previous; }
    QToolButton *nextMonthButton() const { return m_next; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    void showMonth(const QDate &anyDay);
    void select(const QDate &day);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class MonthGrid;
    // The nearest offered day from `from` in steps of `step` days, within
    // the range; none when there is none.
    std::optional<QDate> nearestOffered(const QDate &from, int step) const;
    void refresh();
    void confirm();

    Params m_params;
    QDate m_month;
    std::optional<QDate> m_selected;
    QLabel *m_chosen;
    QLabel *m_monthTitle;
    QToolButton *m_previous;
    QToolButton *m_next;
    QWidget *m_grid;
    QAbstractButton *m_confirm;
    QAbstractButton *m_cancel;
};

} // namespace velmina
