#pragma once

// The invitation to rate a finished call, over every page: a dimmed
// backdrop and a card with the rating, a comment and the send and close
// buttons; after a send that went, a thank-you that closes itself. Nothing
// (and no input taken) while no invitation waits for the signed-in account.

#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QAbstractButton;
class QLabel;

namespace velmina {

class AppState;
class ClockTween;
class FeedbackCheckMark;
class FeedbackSwitcher;
class VelminaDialogTextField;

// The five stars in a capsule; a tap chooses its value.
class CallRatingSelector : public QWidget {
    Q_OBJECT
public:
    // The stars' change eases on the clock; without one it is at once.
    explicit CallRatingSelector(Clock *clock = nullptr, QWidget *parent = nullptr);
    static constexpr Duration kStarTime = std::chrono::milliseconds(160);
    int rating() const { return m_rating; }
    void setRating(int rating);
    QAbstractButton *starButton(int value) const;
    // Whether the star of a value is lit.
    bool isLit(int value) const { return value >= 1 && value <= m_rating; }
    // How far the star of a value has turned to lit: 0 dark, 1 lit.
    double litLevel(int value) const;

Q_SIGNALS:
    void chosen(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rating = 0;
    QList<QAbstractButton *> m_stars;
    Clock *m_clock = nullptr;
};

class CallFeedbackOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kThanksTime = std::chrono::milliseconds(1650);
    static constexpr Duration kGrowTime = std::chrono::milliseconds(420);
    static constexpr Duration kSwitchTime = std::chrono::milliseconds(440);
    static constexpr Duration kCheckTime = std::chrono::milliseconds(760);

    CallFeedbackOverlay(AppState &state, QWidget *parent = nullptr);
    ~CallFeedbackOverlay() override;

    bool showingThanks() const { return m_showThanks; }
    CallRatingSelector *ratingSelector() const { return m_selector; }
    VelminaDialogTextField *commentField() const { return m_comment; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *closeButton() const { return m_close; }
    QWidget *card() const { return m_card; }
    // The motion's state: the card's scale (0.94 to 1), the switch to the
    // thank-you (0 to 1, 1 when none runs) and the check mark's scale.
    double cardScale() const;
    double switchProgress() const;
    double checkScale() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void place();
    void submit();
    Duration motion(Duration duration) const;

    AppState &m_state;
    QWidget *m_card = nullptr;
    FeedbackSwitcher *m_switcher = nullptr;
    FeedbackCheckMark *m_check = nullptr;
    ClockTween *m_grow = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_thanks = nullptr;
    CallRatingSelector *m_selector = nullptr;
    VelminaDialogTextField *m_comment = nullptr;
    QLabel *m_counter = nullptr;
    QAbstractButton *m_send = nullptr;
    QAbstractButton *m_close = nullptr;
    bool m_wasVisible = false;
    bool m_showThanks = false;
    Timer m_closeTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
