#include "app/person_at_window.h"

#include "support/test_support.h"
#include "support/wheel_turn.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace velmina::testing {

QPoint PersonAtWindow::pointOf(const QWidget *widget) const
{
    return pointOf(widget, widget->rect().center());
}

QPoint PersonAtWindow::pointOf(const QWidget *widget, QPoint local) const
{
    return widget->mapTo(&m_window, local);
}

QWidget *PersonAtWindow::widgetAt(QPoint point) const
{
    // The window hands a press to the deepest visible widget there that takes
    // mouse events, which is what childAt answers.
    QWidget *child = m_window.childAt(point);
    return child ? child : &m_window;
}

bool PersonAtWindow::reaches(const QWidget *widget, QPoint point) const
{
    const QWidget *hit = widgetAt(point);
    return hit == widget || widget->isAncestorOf(hit);
}

void PersonAtWindow::clickAt(QPoint point)
{
    QTest::mouseMove(m_window.windowHandle(), point);
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

void PersonAtWindow::doubleClickAt(QPoint point)
{
    QTest::mouseMove(m_window.windowHandle(), point);
    QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

void PersonAtWindow::rightClickAt(QPoint point)
{
    QTest::mouseMove(m_window.windowHandle(), point);
    QTest::mouseClick(m_window.windowHandle(), Qt::RightButton, Qt::NoModifier, point);
}

bool PersonAtWindow::holdAt(QPoint point, const std::function<bool()> &held)
{
    QTest::mouseMove(m_window.windowHandle(), point);
    QTest::mousePress(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    QElapsedTimer down;
    down.start();
    const bool done = processEventsUntil(held);
    // The release carries the time the button was down, as the system's
    // does: the window tells a hold from a tap by the events' own stamps.
    QTest::mouseRelease(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point, int(down.elapsed()));
    return done;
}

void PersonAtWindow::scrollAt(QPoint point, int notches)
{
    QTest::mouseMove(m_window.windowHandle(), point);
    turnWheelAt(m_window, point, notches);
}

void PersonAtWindow::dragAt(QPoint from, QPoint to, int steps)
{
    QTest::mouseMove(m_window.windowHandle(), from);
    QTest::mousePress(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        QTest::mouseMove(m_window.windowHandle(), at);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(m_window.windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
}

bool PersonAtWindow::clickWhenSteady(const QWidget *target, const std::function<std::optional<QPoint>()> &where,
                                     const char *what, Qt::MouseButton button)
{
    // Three looks 40 ms apart that agree: no page or list is sliding there.
    constexpr int kLooks = 3;
    // The page may rebuild while the person waits: a target that goes is a
    // failure to report, not a pointer to read.
    const QPointer<const QWidget> alive(target);
    std::optional<QPoint> last;
    int agreeing = 0;
    const bool steady = processEventsUntil([&] {
        if (!alive)
            return true;
        const std::optional<QPoint> now = where();
        agreeing = now && now == last && reaches(target, *now) ? agreeing + 1 : 0;
        last = now;
        if (agreeing + 1 >= kLooks)
            return true;
        QTest::qWait(40);
        return false;
    });
    if (!alive) {
        ADD_FAILURE() << what << " went away before it could be clicked";
        return false;
    }
    if (!steady) {
        if (last)
            ADD_FAILURE() << "a press at (" << last->x() << ", " << last->y() << ") meant for " << what << " lands on "
                          << widgetAt(*last)->metaObject()->className() << " \""
                          << widgetAt(*last)->objectName().toStdString() << "\"";
        else
            ADD_FAILURE() << what << " is not on the window";
        return false;
    }
    QTest::mouseMove(m_window.windowHandle(), *last);
    QTest::mouseClick(m_window.windowHandle(), button, Qt::NoModifier, *last);
    return true;
}

bool PersonAtWindow::click(const QWidget *widget, const char *what)
{
    const QPointer<const QWidget> alive(widget);
    return clickWhenSteady(
        widget,
        [&]() -> std::optional<QPoint> {
            if (!alive || !alive->isVisible())
                return std::nullopt;
            return pointOf(alive);
        },
        what ? what : widget->metaObject()->className());
}

bool PersonAtWindow::clickFound(const std::function<const QWidget *()> &find, const char *what)
{
    constexpr int kLooks = 3;
    std::optional<QPoint> last;
    int agreeing = 0;
    const bool steady = processEventsUntil([&] {
        const QWidget *target = find();
        const std::optional<QPoint> now =
            target && target->isVisible() ? std::optional(pointOf(target)) : std::optional<QPoint>();
        agreeing = now && now == last && reaches(target, *now) ? agreeing + 1 : 0;
        last = now;
        if (agreeing + 1 >= kLooks)
            return true;
        QTest::qWait(40);
        return false;
    });
    if (!steady) {
        ADD_FAILURE() << what << " never stood still on the window";
        return false;
    }
    clickAt(*last);
    return true;
}

void PersonAtWindow::type(const QString &text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        // Letters and digits have keys of their own; anything else arrives
        // as its text, as an input method would deliver it: a character
        // beyond the first plane (an emoji) whole, both its halves at once.
        const QChar upper = ch.toUpper();
        const bool keyed = ch.unicode() < 0x80 && upper.isLetterOrNumber();
        const auto key = keyed ? static_cast<Qt::Key>(upper.unicode()) : Qt::Key_unknown;
        const bool pair = ch.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        QTest::sendKeyEvent(QTest::Click, m_window.windowHandle(), key, text.mid(at, pair ? 2 : 1), Qt::NoModifier);
        at += pair ? 1 : 0;
    }
}

void PersonAtWindow::press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window.windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

void PersonAtWindow::shoot(const QString &name) const
{
    // What a person sees once the motion has stopped (an entrance, a fade):
    // two grabs two frames apart agree (anything that moves changes every
    // frame), or a second has passed. The last grab is the picture.
    QImage before = m_window.grab().toImage();
    for (int look = 0; look < 32; ++look) {
        QTest::qWait(30);
        QImage now = m_window.grab().toImage();
        const bool still = now == before;
        before = std::move(now);
        if (still)
            break;
    }
    saveScreenshot(before, QStringLiteral("app_") + name);
}

} // namespace velmina::testing
