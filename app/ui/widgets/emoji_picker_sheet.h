#pragma once

// A small sheet to pick one emoji from a fixed set: a quick row on top, a
// search over the set and the grid. As a reaction picker (the title
// "Реакция") its texts speak of reactions, under any other title of emoji.
// The pick closes the sheet first and then reaches the caller.

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace velmina {

// The red heart with its variation selector, as the sheets hand it over.
inline const QString kRedHeartEmoji = QStringLiteral("\u2764\uFE0F");

const QStringList &emojiPickerQuickRow();
const QStringList &emojiPickerSet();
// The set when the trimmed search is empty, else the entries that contain it.
QStringList filteredEmoji(const QString &search);

class EmojiPickerSheet : public QWidget {
    Q_OBJECT
public:
    EmojiPickerSheet(std::function<void(const QString &)> onSelected, QString title = QStringLiteral("Реакция"),
                     QWidget *parent = nullptr);
    bool reactionMode() const { return m_reactionMode; }
    QLineEdit *searchField() const { return m_search; }
    QList<QAbstractButton *> quickChips() const { return m_quick; }
    QList<QAbstractButton *> cells() const { return m_cells; }
    QAbstractButton *closeButton() const { return m_close; }
    // The grid's empty text, shown when nothing matches.
    QLabel *emptyLabel() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildGrid();
    int gridWidth() const;
    void pick(const QString &emoji);

    std::function<void(const QString &)> m_onSelected;
    bool m_reactionMode;
    QLineEdit *m_search;
    QList<QAbstractButton *> m_quick;
    QList<QAbstractButton *> m_cells;
    QAbstractButton *m_close;
    QWidget *m_scroll = nullptr;
    QWidget *m_gridBox;
    QGridLayout *m_grid = nullptr;
    QLabel *m_empty;
    int m_columns = 0;
};

// Shows the sheet over the context's window; completes when it closed.
QCoro::Task<> showReactionEmojiPicker(QWidget *context, std::function<void(const QString &)> onSelected,
                                      QString title = QStringLiteral("Реакция"));

} // namespace velmina
