#pragma once

// A person at the app's window. Points are found on the top-level window
// (where a widget stands, mapped to the window), and presses and keys go to
// the window through the platform's input, so the window decides which widget
// receives them, as it does for a real mouse and keyboard. Widgets are only
// read: for where they are and what they show, never called to act.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <functional>
#include <optional>

class QWidget;

namespace velmina::testing {

class PersonAtWindow {
public:
    explicit PersonAtWindow(QWidget &window)
        : m_window(window)
    {
    }

    QWidget &window() const { return m_window; }

    // Where a widget's centre (or a point of its own) is on the window.
    QPoint pointOf(const QWidget *widget) const;
    QPoint pointOf(const QWidget *widget, QPoint local) const;
    // The widget the window hands a press at the point to.
    QWidget *widgetAt(QPoint point) const;
    // Whether a press at the point reaches the widget (or one inside it):
    // nothing above it takes the press.
    bool reaches(const QWidget *widget, QPoint point) const;

    // A left click at the window's point.
    void clickAt(QPoint point);
    void rightClickAt(QPoint point);
    // Two quick left clicks at the window's point (a double tap).
    void doubleClickAt(QPoint point);
    // A left press held until `held` says so (the hand stays still), then
    // released there; false when it never did.
    bool holdAt(QPoint point, const std::function<bool()> &held);
    // A left press at `from` moved in even steps to `to`, then released
    // there (a swipe of the hand).
    void dragAt(QPoint from, QPoint to, int steps = 8);
    // A person clicks once what they aim at has stopped moving: waits until
    // `where` names the same point a few looks in a row and a press there
    // reaches `target`, then clicks it with `button`. Fails the test
    // (naming what took the press) when that does not happen in time.
    bool clickWhenSteady(const QWidget *target, const std::function<std::optional<QPoint>()> &where,
                         const char *what, Qt::MouseButton button = Qt::LeftButton);
    // The same for the widget's centre.
    bool click(const QWidget *widget, const char *what = nullptr);
    // The same for what `find` names at each look: a page that builds its
    // buttons again meanwhile shows the person the same button in the same
    // place, and the press goes to the one standing there then.
    bool clickFound(const std::function<const QWidget *()> &find, const char *what);
    // The wheel turned by `notches` (positive: down the page) with the
    // pointer at the window's point.
    void scrollAt(QPoint point, int notches);
    // Types the text key by key into whatever has the keyboard focus.
    void type(const QString &text);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // The window as it is painted now, saved as app_<name>.png.
    void shoot(const QString &name) const;

private:
    QWidget &m_window;
};

} // namespace velmina::testing
