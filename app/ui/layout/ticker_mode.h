#pragma once

// Whether the moving pictures of a place may run: the widget is shown, its
// page is the top one of its navigator, and the window is not minimised. A
// page that stays on the stack under another, or a hidden window, is off.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace velmina {

class Navigator;

class TickerMode : public QObject {
    Q_OBJECT
public:
    explicit TickerMode(QWidget *widget);
    bool enabled() const { return m_enabled; }
    // Whether the widget's place is on now, asked afresh.
    static bool enabledFor(const QWidget *widget);

Q_SIGNALS:
    void changed(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void reevaluate();

    QWidget *m_widget;
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_window;
    bool m_enabled = false;
};

} // namespace velmina
