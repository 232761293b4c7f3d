#pragma once

// A message in its undo window, shown above the composer on the own side:
// its text (spoilers masked) in a faded own bubble, and a cancel.

#include <QtWidgets/QWidget>

namespace velmina {

class PendingSendRow : public QWidget {
    Q_OBJECT
public:
    explicit PendingSendRow(const QString &text, QWidget *parent = nullptr);

Q_SIGNALS:
    void cancelRequested();
};

} // namespace velmina
