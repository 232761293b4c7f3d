#pragma once

// The pull at the top of a list. Qt lists do not scroll past their ends,
// so one controller takes the pull from both drags a desktop has: one on
// the header and a trackpad pan past the top. It reveals a strip above the
// list with the finger (the chat list's stories), opens it past 76 px and
// asks for a refresh when a gesture went that far.

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QEvent;
class QObject;
class QWheelEvent;
class QWidget;

namespace velmina {

class ChatsPullController {
public:
    static constexpr double kDeadZone = 20;
    static constexpr double kOpenDistance = 76;

    explicit ChatsPullController(double stripHeight = 116) : m_stripHeight(stripHeight) {}
    void setStripHeight(double height) { m_stripHeight = height; }

    bool storiesExpanded() const { return m_expanded; }
    // The height the strip is revealed to while a pull runs.
    double pullProgress() const { return m_progress; }
    double pullDistance() const { return m_distance; }
    bool dragging() const { return m_pullStart.has_value(); }

    // A drag on the header begins; it pulls only with the list at its top.
    void beginDrag(bool listAtTop);
    void dragBy(double dy);
    // A trackpad pan moved that many pixels past the top.
    void overscroll(double dy);
    // The gesture ends (drag or pan end, or cancel): the strip
    // opens when it went 76 px; true when a refresh is due.
    bool end();
    // Applies a pull distance.
    void updatePull(double distance);
    // The avatar's tap.
    void toggle();
    // The list scrolled to that offset from its top.
    void listScrolled(double offset);

private:
    double m_stripHeight;
    bool m_expanded = false;
    double m_progress = 0;
    double m_distance = 0;
    double m_gestureMax = 0;
    double m_pan = 0;
    std::optional<double> m_pullStart;
};

// A trackpad pan past a list's top, read from the wheel events of the
// list's viewport (a pan has a phase; a plain wheel never pulls), fed to a
// pull controller. Any list with a pull at its top reads it with one.
class PullPanReader {
public:
    enum class Step {
        passed, // not a pull: the list scrolls as usual
        pulled, // the pull moved; the event is taken
        ended,  // the pan that pulled ended; the controller's end() is due
    };
    Step read(const QWheelEvent &wheel, ChatsPullController &pull, bool listAtTop);

private:
    bool m_fromTop = false;
};

// A pull-to-refresh over a list with no strip to open (the contacts and
// calls tabs): a trackpad pan past the list's top, or a mouse drag on its
// header, calls `refresh` once pulled past the refresh distance. The owner
// installs itself as the filter of both and hands their events here.
class ListPullToRefresh {
public:
    ListPullToRefresh(QAbstractScrollArea &list, QWidget &header, std::function<void()> refresh);
    // True when the event is taken.
    bool filter(QObject *watched, QEvent *event);

private:
    bool listAtTop() const;
    void end();

    QAbstractScrollArea &m_list;
    QWidget &m_header;
    std::function<void()> m_refresh;
    ChatsPullController m_pull{0};
    PullPanReader m_pan;
    std::optional<double> m_dragY;
};

} // namespace velmina
