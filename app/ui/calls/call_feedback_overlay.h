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
class VelminaDialogTextField;

// The five stars in a capsule; a tap chooses its value.
class CallRatingSelector : public QWidget {
    Q_OBJECT
public:
    explicit CallRatingSelector(QWidget *parent = nullptr);
    int rating() const { return m_rating; }
    void setRating(int rating);
    QAbstractButton *starButton(int value) const;
    // Whether the star of a value is lit.
    bool isLit(int value) const { return value >= 1 && value <= m_rating; }

Q_SIGNALS:
    void chosen(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rating = 0;
    QList<QAbstractButton *> m_stars;
};

class CallFeedbackOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kThanksTime = std::chrono::milliseconds(1650);

    CallFeedbackOverlay(AppState &state, QWidget *parent = nullptr);
    ~CallFeedbackOverlay() override;

    bool showingThanks() const { return m_showThanks; }
    CallRatingSelector *ratingSelector() const { return m_selector; }
    VelminaDialogTextField *commentField() const { return m_comment; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *closeButton() const { return m_close; }
    QWidget *card() const { return m_card; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void place();
    void submit();

    AppState &m_state;
    QWidget *m_card = nullptr;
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
