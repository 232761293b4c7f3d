/*
 * Sends synthetic mouse clicks into nested widgets and checks which view the bridge plays a long
 * press on. The fixture puts a text field inside one view and that view inside another; both views
 * append their name and the local point to one shared log, so a log line shows the receiver as
 * well as the coordinate mapping. Time comes from a fake clock moved by hand, so the expiry of the
 * remembered press is checked without waiting.
 */
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/widgets/secondary_click.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace velmina {
namespace {

// A view whose menu opens on a long press; it records each one it gets.
class PressableView : public QWidget, public LongPressTarget {
public:
    explicit PressableView(QStringList &log, QString name, QWidget *parent = nullptr, bool ownSecondary = false)
        : QWidget(parent)
        , m_log(log)
        , m_name(std::move(name))
        , m_ownSecondary(ownSecondary)
    {
        resize(200, 200);
    }
    bool handlesSecondaryClick() const override { return m_ownSecondary; }
    bool playLongPress(const QPoint &, const QPoint &local) override
    {
        m_log << QStringLiteral("%1 %2,%3").arg(m_name).arg(local.x()).arg(local.y());
        return true;
    }

private:
    // Held by reference, so the list must outlive the view.
    QStringList &m_log;
    QString m_name;
    bool m_ownSecondary;
};

class SecondaryClickTest : public ::testing::Test {
protected:
    SecondaryClickTest()
    {
        bridge.install();
        outer.resize(300, 300);
        inner = new PressableView(log, QStringLiteral("inner"), &outer);
        inner->setGeometry(50, 50, 100, 100);
        field = new QLineEdit(inner);
        // Sits at y 80 inside inner, so the field's point 5,5 is inner's 5,85, the value the
        // read-only case expects.
        field->setGeometry(0, 80, 100, 20);
    }

    void click(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::RightButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(widget, button, mods, at);
        // The condition never holds, so this just lets pending events run between the press and
        // the release.
        testing::processEventsUntil([] { return false; }, 20);
        QTest::mouseRelease(widget, button, mods, at);
    }

    testing::FakeClock clock;
    SecondaryClickBridge bridge{clock};
    QStringList log;
    // Declared after the log it refers to. Members go in reverse order, so outer and its child
    // widgets are destroyed before the log, the bridge and the clock.
    PressableView outer{log, QStringLiteral("outer")};
    PressableView *inner = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(SecondaryClickTest, ARightClickReachesTheInnermostLongPressTarget)
{
    click(inner, QPoint(10, 20));
    EXPECT_EQ(log, QStringList{QStringLiteral("inner 10,20")});
    click(&outer, QPoint(5, 5));
    EXPECT_EQ(log.last(), QStringLiteral("outer 5,5"));
    click(inner, QPoint(10, 20), Qt::LeftButton);
    EXPECT_EQ(log.size(), 2) << "a primary click plays nothing";
}

TEST_F(SecondaryClickTest, TextFieldsKeepTheirOwnMenu)
{
    click(field, QPoint(5, 5));
    EXPECT_TRUE(log.isEmpty());
    field->setReadOnly(true);
    click(field, QPoint(5, 5));
    EXPECT_EQ(log, QStringList{QStringLiteral("inner 5,85")}) << "read-only text is no text field";
}

TEST_F(SecondaryClickTest, AViewWithItsOwnRightClickStopsTheBridge)
{
    // A child of inner, so an empty log also shows that the click was not passed on to the parent
    // view.
    auto *own = new PressableView(log, QStringLiteral("own"), inner, true);
    own->setGeometry(0, 0, 40, 40);
    click(own, QPoint(3, 3));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SecondaryClickTest, RemembersTheLastPressForTwoSeconds)
{
    EXPECT_FALSE(bridge.recentMouseDown().has_value());
    click(inner, QPoint(10, 20), Qt::LeftButton);
    const QPoint global = inner->mapToGlobal(QPoint(10, 20));
    EXPECT_EQ(bridge.recentMouseDown(), global);
    // The limit itself still counts: at exactly 2 s the press is remembered, at 3 s it is gone.
    clock.advance(2s);
    EXPECT_EQ(bridge.recentMouseDown(), global);
    clock.advance(1s);
    EXPECT_FALSE(bridge.recentMouseDown().has_value()) << "3 s later the menu opens in its usual place";
}

} // namespace
} // namespace velmina
