#pragma once

// The chat page's own sheets: the days of the chat ("Даты в чате"), its
// pinned messages, and the choice how to unpin one. Each holds what it was
// opened with and closes its layer with the value chosen; the page acts
// on the value once the sheet is gone.

#include "theme/velmina_icons.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <vector>

class QToolButton;

namespace velmina {

// A rounded row that takes clicks, Enter and Space.
class SheetRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SheetRowButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hovered() const { return m_hovered; }

private:
    bool m_hovered = false;
};

// "Даты в чате": one row per day, newest first, with its message count; a
// row closes the sheet with its day (a QDate).
class ChatDatesSheet : public QWidget {
    Q_OBJECT
public:
    // `days` newest first; `counts` by day key; at most `maxHeight` high.
    ChatDatesSheet(const std::vector<QDate> &days, const QHash<QString, int> &counts, QDate today, int maxHeight,
                   QWidget *parent = nullptr);
    QList<QAbstractButton *> rows() const { return m_rows; }
    QToolButton *closeButton() const { return m_close; }

private:
    QList<QAbstractButton *> m_rows;
    QToolButton *m_close;
};

// One pinned entry as the sheet shows it.
struct PinnedSheetEntry {
    QString messageId;
    QString preview; // empty: "Сообщение"
};

// "Закреплённые сообщения": a row per entry jumps to it, its unpin button
// asks how to unpin it. Closes with "jump:<id>" or "unpin:<id>".
class PinnedMessagesSheet : public QWidget {
    Q_OBJECT
public:
    // The list takes at most `maxListHeight`; the rest scrolls.
    PinnedMessagesSheet(const std::vector<PinnedSheetEntry> &entries, int maxListHeight, QWidget *parent = nullptr);
    QList<QAbstractButton *> rows() const { return m_rows; }
    // The unpin button of each row; null where the entry has no message id.
    QList<QAbstractButton *> unpinButtons() const { return m_unpin; }
    QToolButton *closeButton() const { return m_close; }

    static QString jumpValue(const QString &id) { return QStringLiteral("jump:") + id; }
    static QString unpinValue(const QString &id) { return QStringLiteral("unpin:") + id; }

private:
    QList<QAbstractButton *> m_rows;
    QList<QAbstractButton *> m_unpin;
    QToolButton *m_close;
};

// "Открепить у меня" and "Открепить у всех", for every member alike;
// closes with "me" or "everyone".
class UnpinChoiceSheet : public QWidget {
    Q_OBJECT
public:
    explicit UnpinChoiceSheet(QWidget *parent = nullptr);
    QAbstractButton *forMeButton() const { return m_me; }
    QAbstractButton *forEveryoneButton() const { return m_everyone; }

private:
    QAbstractButton *m_me;
    QAbstractButton *m_everyone;
};

} // namespace velmina
