#pragma once

// The page the story ring viewer shows when it has nothing left to show
// (the ring's stories expired or went before it opened): a picture, "История
// больше недоступна" and "Закрыть", which goes back when there is a page to
// go back to and does nothing otherwise.

#include "ui/layout/navigator.h"

namespace velmina {

class StoryUnavailable : public NavigatorPage {
    Q_OBJECT
public:
    explicit StoryUnavailable(QWidget *parent = nullptr);
    QWidget *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_close = nullptr;
};

} // namespace velmina
