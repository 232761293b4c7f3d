#pragma once

// The main shell's side of received gifts: at its start it checks for gifts
// that came while the app was away; whenever a notice is current and the
// shell is shown, it takes every queued notice at once, greets the newest
// with the dialog (telling how many more came) and, once the dialog is
// closed, marks them all seen. "Мои подарки" opens the gifts page through
// the callback the shell gives.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>

class QWidget;

namespace velmina {

class AppState;
class PictureSource;

class GiftNoticePresenter final : public QObject {
    Q_OBJECT
public:
    GiftNoticePresenter(AppState &state, QWidget *shell, std::function<void()> openOwnGifts);

    // Checks for unseen gifts and shows what is queued already.
    void start();
    bool isShowing() const { return m_showing; }

private:
    void showQueued();

    AppState &m_state;
    QPointer<QWidget> m_shell;
    std::function<void()> m_openOwnGifts;
    PictureSource *m_pictures = nullptr;
    bool m_showing = false;
};

} // namespace velmina
