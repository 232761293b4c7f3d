#pragma once

// The slim control at the end edge of the message list: dragging along it
// moves the thumb through the chat's days with a floating date beside it
// and jumps to the day where the drag ends; a tap opens the list of days.

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

class QPainter;

namespace velmina {

struct VelminaColors;

class ChatDateScrubber : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 27;
    static constexpr int kThumbHeight = 36;
    static constexpr int kThumbEndInset = 5;
    static constexpr int kTrackWidth = 3;
    static constexpr int kTrackEndInset = 17;
    static constexpr int kLabelEndInset = 44;

    struct Callbacks {
        std::function<void(QDate)> onJumpToDate;
        std::function<void()> onOpenDates;
    };

    explicit ChatDateScrubber(Callbacks callbacks, QWidget *parent = nullptr);
    ~ChatDateScrubber() override;

    // The chat's days in list order; `today` names them ("Сегодня").
    void setDates(std::vector<QDate> dates, QDate today);
    const std::vector<QDate> &dates() const { return m_dates; }

    // A drag position (y inside a box of height h) and a drag's end.
    void onDrag(double y, double h);
    void finishDrag(bool commit);

    bool isActive() const;
    std::optional<int> activeIndex() const { return m_activeIndex; }
    double fraction() const { return m_fraction; }
    // The thumb's top inside the box.
    double thumbTop() const;
    // The thumb in `thumb`: its shadow, the accent (full once `active` is
    // 1) and the calendar glyph.
    static void paintThumb(QPainter &painter, const QRectF &thumb, const VelminaColors &colors, double active);
    // How many times a change of the day asked for a selection click.
    int selectionClicks() const { return m_selectionClicks; }
    // The days handed to the chat by finished drags, newest last.
    const std::vector<QDate> &jumpedTo() const { return m_jumpedTo; }
    // The floating date (a sibling over the list; never takes the pointer).
    QWidget *dateLabel() const;

    // Every change moves over 180 ms (none under reduced motion): the
    // thumb to its place, the track and the date fading and the date
    // growing in; tests end the motion at once.
    static constexpr std::chrono::milliseconds kMotion{180};
    // The thumb's top as drawn now, on its way to thumbTop().
    double shownThumbTop() const { return m_shownTop; }
    // How far the active look (track, date) has come in, 0..1.
    double activeShown() const { return m_activeShown; }
    bool animating() const;
    void finishAnimations();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabel();
    // Starts the motion towards the current state.
    void follow();

    Callbacks m_callbacks;
    std::vector<QDate> m_dates;
    QDate m_today;
    std::optional<int> m_activeIndex;
    double m_fraction = 1.0;
    int m_selectionClicks = 0;
    std::vector<QDate> m_jumpedTo;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    QPointer<QWidget> m_label;
    double m_shownTop = 0;
    double m_activeShown = 0;
    bool m_placed = false;
    QVariantAnimation *m_thumbMotion;
    QVariantAnimation *m_activeMotion;
};

} // namespace velmina
