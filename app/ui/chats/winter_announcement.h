#pragma once

// The card at the top of the chat list when the season has turned the
// winter look on by itself: what happened, "Настроить", "Выключить" and a
// close button. It shows while the preferences say the announcement is due
// (in season, on by itself, not closed for this season) and takes no room
// otherwise.

#include <QtWidgets/QWidget>
#include <functional>

class QAbstractButton;
class QLabel;

namespace velmina {

class WinterAnnouncement : public QWidget {
    Q_OBJECT
public:
    // `onSettings`: what "Настроить" opens.
    explicit WinterAnnouncement(std::function<void()> onSettings, QWidget *parent = nullptr);

    // Whether the card shows now.
    bool shown() const { return m_shown; }
    QAbstractButton *settingsButton() const { return m_settings; }
    QAbstractButton *offButton() const { return m_off; }
    QAbstractButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitHeight();

    std::function<void()> m_onSettings;
    bool m_shown = false;
    QWidget *m_content = nullptr;
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_settings = nullptr;
    QAbstractButton *m_off = nullptr;
    QAbstractButton *m_close = nullptr;
};

} // namespace velmina
