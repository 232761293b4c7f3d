#pragma once

// The bottom of an official story: its reaction row (set one, or press the
// selected one to take it back), the support button and the like button.
// The selection shows at once and goes back when the server refuses; a
// press while a request is under way does nothing. Setting a reaction plays
// a short burst unless motion is reduced.

#include "state/stories/stories_state.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace velmina {

class ClockTween;

// Copy i (0 .. 8) of the burst's emoji at progress t (0 .. 1) over a row
// `rowWidth` wide, placed from the row's bottom-left corner: its font
// size, its left edge, its height above the bottom, its turn about its
// centre (radians) and its opacity.
struct BurstCopy {
    double fontPx;
    double left;
    double rise;
    double rotation;
    double opacity;
};
inline constexpr int kBurstCopies = 9;
inline constexpr Duration kBurstLength = std::chrono::milliseconds(1100);
BurstCopy burstCopy(int i, double t, double rowWidth);

class OfficialStoryActions : public QWidget {
    Q_OBJECT
public:
    using React = std::function<QCoro::Task<StoryReactionResult>(std::optional<QString> emoji)>;
    // The burst runs on `clock` and flies over the parent (it is not
    // clipped to the row).
    OfficialStoryActions(Clock &clock, QStringList reactions, std::optional<QString> myReaction, React onReact,
                         std::function<void()> onSupport, QWidget *likeButton, QWidget *parent = nullptr);
    ~OfficialStoryActions() override;

    const std::optional<QString> &selected() const { return m_selected; }
    bool reacting() const { return m_reacting; }
    bool bursting() const;
    // The layer the burst flies in (null before the first one), and how
    // far it has gone.
    QWidget *burstLayer() const { return m_burstLayer; }
    double burstProgress() const;
    void setSupportBusy(bool busy);
    QAbstractButton *reactionButton(const QString &emoji) const;
    QAbstractButton *supportButton() const { return m_support; }

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> press(QString emoji);
    void refreshRow();
    void startBurst(const QString &emoji);
    void placeBurst();

    QStringList m_reactions;
    std::optional<QString> m_selected;
    React m_onReact;
    std::function<void()> m_onSupport;
    bool m_reacting = false;
    QList<QAbstractButton *> m_buttons;
    QAbstractButton *m_support = nullptr;
    ClockTween *m_burst = nullptr;
    QPointer<QWidget> m_burstLayer;
    QString m_burstEmoji;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
