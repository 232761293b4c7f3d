#pragma once

// The sheet that picks a highlight colour for a note's text, or a pen colour
// for a drawing: eight ready colours, a HEX colour of one's own and, for the
// highlight, removing it.

#include <QtCore/QtGlobal>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;

namespace velmina {

class NotebookPill;

// The colour chosen as 32-bit ARGB, 0 for "Убрать маркер", nothing when the
// sheet was closed otherwise.
QCoro::Task<std::optional<qint64>> showMarkerPalette(QWidget *context, std::optional<qint64> initial,
                                                     bool allowErase = true);

class MarkerPalette : public QWidget {
    Q_OBJECT
public:
    MarkerPalette(std::optional<qint64> initial, bool allowErase, QWidget *parent = nullptr);
    // What "Применить" would close the sheet with.
    std::optional<qint64> value() const;

private:
    void refresh();

    std::optional<qint64> m_selected;
    bool m_custom = false;
    QLineEdit *m_hex = nullptr;
    QWidget *m_hexRow = nullptr;
    NotebookPill *m_apply = nullptr;
    QList<QWidget *> m_swatches;
};

} // namespace velmina
