/*
 * Supplies the window, pictures and model data that the stage, composer and overlay tests are
 * built from. A PartsWindow comes first, and the widgets under test go into its column, so they
 * live and die with its root. A TestRenderer hands a stage an asymmetricFrame picture, and
 * isReddish and isBlueish then tell which half a sampled pixel came from. The broadcast, its
 * comments and its reactions share the id b1. The free functions are inline because several test
 * files include this header.
 */
#pragma once

// What the broadcast parts' tests share: a themed window with an overlay
// host, a test renderer with a frame whose halves differ (so a mirror
// shows), the broadcast, comment and reaction maps, and small probes.

#include "config/performance_settings.h"
#include "models/channel_broadcast.h"
#include "services/peer_connection.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace velmina::testing {

// The settings, theme, overlay host and layout are children of root, which deletes them. They are
// set up in the constructor, before a test adds its first widget.
struct PartsWindow {
    PartsWindow(FakeClock &clock, QSize size = {400, 700}, const QString &theme = QStringLiteral("light"),
                bool reducedMotion = true)
    {
        (new MediaSettings(&root))->setReducedMotion(reducedMotion);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(theme);
        new OverlayHost(&root, clock);
        column = new QVBoxLayout(&root);
        // Without margins or spacing the first widget starts at (0, 0) and is as wide as the
        // window, which the tests count on when they compare widths and place overlays.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        root.resize(size);
    }
    // Handles the posted events too, so the layout has been applied and sizes can be read on
    // return.
    void show()
    {
        root.show();
        QCoreApplication::processEvents();
    }
    // Null while nothing is open, which is how a test waits for a sheet to appear.
    OverlayLayer *top() { return OverlayHost::of(&root)->topLayer(); }
    QWidget root;
    QVBoxLayout *column = nullptr;
};

// A renderer that always shows one still frame.
class TestRenderer final : public VideoRenderer {
public:
    explicit TestRenderer(QImage frame) : m_frame(std::move(frame)) {}
    QCoro::Task<> initialize() override { co_return; }
    void setSource(MediaStreamPtr stream) override { m_stream = std::move(stream); }
    MediaStreamPtr source() const override { return m_stream; }
    void dispose() override {}
    // The picture depends neither on the source nor on dispose(), so feeds may share one renderer.
    QImage frame() const override { return m_frame; }

private:
    QImage m_frame;
    MediaStreamPtr m_stream;
};

// Red on the left, blue on the right, a white mark at the top left.
inline QImage asymmetricFrame(QSize size = {320, 180})
{
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(0, 0, size.width() / 2, size.height(), QColor(220, 40, 40));
    // The right half takes the odd pixel: 321 px split into 160 and 161. A new QImage is
    // uninitialised, so the two fills have to cover it all.
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), QColor(40, 60, 220));
    painter.fillRect(8, 8, size.width() / 8, size.height() / 8, Qt::white);
    return frame;
}

// The limits leave room for scaling and blending around (220, 40, 40) and (40, 60, 220); the white
// mark passes neither test.
inline bool isReddish(const QColor &c) { return c.red() > 150 && c.blue() < 100; }
inline bool isBlueish(const QColor &c) { return c.blue() > 150 && c.red() < 100; }

// How many pixels of the outer ring (`ring` wide) are within `tolerance`
// of the colour in every channel: where a frame would be drawn.
inline int countNear(const QImage &image, const QColor &color, int tolerance, int ring = 3)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Skips the inside: a 10 by 10 image with a ring of 3 leaves out the middle 4 by 4 and
            // looks at 84 pixels.
            if (x >= ring && y >= ring && x < image.width() - ring && y < image.height() - ring)
                continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

inline Json liveBroadcastJson(const QString &mode)
{
    return Json{{"id", "b1"},
                {"chatId", "c1"},
                {"hostId", "host"},
                {"status", "live"},
                {"mediaMode", mode.toStdString()},
                {"title", "Эфир"},
                {"host", {{"_id", "host"}, {"username", "Ведущая"}}},
                {"speakers",
                 Json::array({Json{{"userId", "s"},
                                   {"status", "active"},
                                   {"user", {{"_id", "s"}, {"username", "Спикер Семён"}}}}})}};
}
inline Json liveBroadcast(const QString &mode) { return liveBroadcastJson(mode); }

// The number makes the id, text and author distinct: 3 gives c3 by u3. Tests recognise a comment
// by that id.
inline ChannelBroadcastComment commentOf(int n, QString name = QStringLiteral("Зритель"))
{
    ChannelBroadcastComment comment;
    comment.id = QStringLiteral("c%1").arg(n);
    comment.broadcastId = QStringLiteral("b1");
    comment.text = QStringLiteral("комментарий %1").arg(n);
    comment.user = {QStringLiteral("u%1").arg(n), std::move(name), std::nullopt};
    return comment;
}

// Both ends are included, and the emoji repeat every five, so r5 has the first of the list and r1
// the second. A first above last gives an empty list.
inline std::vector<ChannelBroadcastReaction> reactionsOf(int first, int last)
{
    static const char *const emoji[] = {"🔥", "❤️", "👏", "😂", "👍"};
    std::vector<ChannelBroadcastReaction> reactions;
    for (int n = first; n <= last; ++n)
        reactions.push_back({QStringLiteral("r%1").arg(n), QStringLiteral("b1"), QString::fromUtf8(emoji[n % 5])});
    return reactions;
}

// Switching the saver off again is enough to undo this; the battery status may stay as it is.
inline void saveBattery(PerformanceSettings &performance)
{
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(10, false);
}

// Counts the presses that reach the widget or one inside it.
class PressWatcher final : public QObject {
public:
    // Filtering on the application shows presses to every widget, so the target needs no change.
    // It must outlive the watcher.
    explicit PressWatcher(QWidget *target) : m_target(target) { qApp->installEventFilter(this); }
    ~PressWatcher() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // isAncestorOf() is false for the widget itself, hence the separate comparison. Qt
            // offers an ignored press to the parent next, so one click can count more than once.
            if (widget && (widget == m_target || m_target->isAncestorOf(widget)))
                ++count;
        }
        return false;
    }

private:
    QWidget *m_target;
};

} // namespace velmina::testing
