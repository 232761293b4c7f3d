#pragma once

// The card at the top of the chat list when the season has turned the
// winter look on by itself: what happened, "Настроить", "Выключить" and a
// close button. It shows while the preferences say the announcement is due
// (in season, on by itself, not closed for this season) and takes no room
// otherwise. It opens and closes by its height from the top, at once where
// the platform asks for no animations.

#include "utils/clock.h"

#include <QtWidgets/QWidget>
#include <functional>

class QAbstractButton;
class QLabel;

namespace velmina {

class ClockTween;

class WinterAnnouncement : public QWidget {
    Q_OBJECT
public:
    // `onSettings`: what "Настроить" opens.
    explicit WinterAnnouncement(std::function<void()> onSettings, QWidget *parent = nullptr);

    static constexpr Duration kReveal = std::chrono::milliseconds(220);

    // Whether the card is due now; `revealed` is how much of its height
    // shows (0..1), short of the target while it opens or closes.
    bool shown() const { return m_shown; }
    double revealed() const;
    QAbstractButton *settingsButton() const { return m_settings; }
    QAbstractButton *offButton() const { return m_off; }
    QAbstractButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSize minimumSizeHint() const override;

private:
    void refresh();
    void fitHeight();
    void place();

    std::function<void()> m_onSettings;
    bool m_shown = false;
    // Made with the clock of the first winter scope it is shown in.
    ClockTween *m_reveal = nullptr;
    int m_cardHeight = 0;
    QWidget *m_content = nullptr;
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_settings = nullptr;
    QAbstractButton *m_off = nullptr;
    QAbstractButton *m_close = nullptr;
};

} // namespace velmina
