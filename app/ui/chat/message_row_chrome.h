#pragma once

// What the chat page draws around the bubble rows: the selection mark of
// each message while messages are being chosen (a 22 px circle beside the
// bubble, on the free side) and the entrance of a message that arrives
// while the user watches the newest end (240 ms: it fades in, grows from
// 94 % about its side's bottom corner and slides up 8 px).
//
// A row's entrance is decided the first time the row shows in view, laid
// out or painted, whichever comes first (a frame comes a few milliseconds
// after the layout, and what reads the page meanwhile must find the row as
// it will be drawn), so a row is judged once per page: the page's gate
// (shown, at the newest end, animations on), a key, and the time rule of
// `entranceTimeQualifies`. One that shows no more than 1 % of itself when
// judged enters paused, and runs once more of it is in view.

#include "ui/message_list/message_list_view.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <functional>
#include <optional>

namespace velmina {

class BubbleRowRenderer;
class SwipeToReply;

class MessageRowChrome final : public MessageRowRenderer {
public:
    // How a row enters: its height grows from nothing and pushes its
    // neighbours; or, where the list's layout on every frame costs too much,
    // it slides up at its full height; or it is shown at once.
    enum class EntranceMotion { grow, slide, none };

    static constexpr Duration kEntrance = std::chrono::milliseconds(240);
    static constexpr double kMarkSize = 22;
    static inline const QString kMarkTarget = QStringLiteral("select-mark");

    MessageRowChrome(BubbleRowRenderer &bubbles, Clock &clock);
    ~MessageRowChrome() override;

    // Whether rows painted from now on may enter, and the moment the chat
    // was opened.
    void setEntranceGate(bool open, qint64 openedAtMicros);
    // The motion of rows that enter from now on; a running entrance keeps
    // its own, except that `none` ends every running one at once.
    void setEntranceMotion(EntranceMotion motion);
    EntranceMotion entranceMotion() const { return m_motion; }
    // The part of the list on screen, in the rows' coordinates: a row with
    // no more than 1 % of it in view does not enter.
    void setViewport(std::function<QRectF()> viewport) { m_viewport = std::move(viewport); }
    // Where a row is now, in the same coordinates; none when it is not laid
    // out. A running entrance pauses while its row has no more than 1 % in
    // view and goes on when more returns.
    void setRowRect(std::function<std::optional<QRectF>(const QString &key)> rowRect) { m_rowRect = std::move(rowRect); }
    // Whether more than 1 % of a row's height is inside the viewport.
    static bool showsEnough(const QRectF &row, const QRectF &viewport);
    bool entrancePaused(const QString &key) const;
    // Asked to measure a growing row again on every frame.
    void setRemeasure(std::function<void(const QString &key)> remeasure) { m_remeasure = std::move(remeasure); }
    // The rows the page shows when it is built are at rest: none enters
    // (the page names those that may, by `entranceMayQualify`).
    void settle(const std::vector<QString> &keys);
    // Whether the row's entrance grows its height (false when it slides or
    // has none).
    bool entranceGrows(const QString &key) const;
    // The swipe to reply whose row is drawn shifted, over its reply icon.
    void setSwipe(const SwipeToReply *swipe) { m_swipe = swipe; }
    // The reply icon's circle behind a row shifted by `shift`.
    static QRectF replyIconRect(const QRectF &row, double bottomGap);
    // Asked to repaint while entrances run.
    void setRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }
    // Keys that have entered (each enters once per page).
    const QSet<QString> &enteredKeys() const { return m_entered; }
    // The entrance's progress of a row, 0 to 1; 1 when it has none.
    double entranceProgress(const QString &key) const;
    // The mark's rectangle in a row's rectangle; empty when it has none.
    QRectF markRect(int index, const QRectF &row) const;

    double measure(int index, const MessageListRow &row, int width) override;
    void paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect) override;
    std::vector<MessageRowHitTarget> hitTargets(int index, const MessageListRow &row, const QRectF &rect) override;
    void laidOutInView(int index, const MessageListRow &row, const QRectF &rect) override;
    void visibleFractions(const std::vector<std::pair<int, double>> &rows) override;
    // What the bubble reads out: the chrome adds nothing to be read.
    QString accessibleText(int index, const MessageListRow &row, int width) override;

private:
    void judgeEntrance(int index, const QString &key, const QRectF &rect);
    // Judges a row seen at `rect` and resumes its paused entrance when
    // enough of it is in view.
    void seen(int index, const QString &key, const QRectF &rect);
    void tick();
    // The rectangle the row's bubble is drawn in: a growing row's full
    // height, standing on the bottom of the room it has so far.
    QRectF drawnRect(int index, const MessageListRow &row, const QRectF &rect);
    struct Running {
        Duration start;
        bool grow = false;
        // Since when the row has been out of view; its time stands still.
        std::optional<Duration> pausedAt;
    };
    bool inView(const QString &key, const QRectF *known = nullptr) const;
    void startTicker();

    BubbleRowRenderer &m_bubbles;
    Clock &m_clock;
    bool m_gateOpen = false;
    qint64 m_openedAt = 0;
    QSet<QString> m_judged;
    QSet<QString> m_entered;
    QHash<QString, Running> m_running; // key -> start on the monotonic clock
    EntranceMotion m_motion = EntranceMotion::grow;
    std::function<QRectF()> m_viewport;
    std::function<std::optional<QRectF>(const QString &)> m_rowRect;
    std::function<void(const QString &)> m_remeasure;
    Timer m_ticker;
    std::function<void()> m_repaint;
    const SwipeToReply *m_swipe = nullptr;
};

} // namespace velmina
