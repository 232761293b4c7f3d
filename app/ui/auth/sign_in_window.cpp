/*
 * Passes app-link requests on to the desktop service and reports whether a widget's window is
 * resumed, with a fallback answer where the service, window object or lifecycle is null.
 */
#include "ui/auth/sign_in_window.h"

#include "services/windows_desktop_service.h"
#include "theme/attached.h"

namespace velmina {

SignInWindow::SignInWindow(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

SignInWindow *SignInWindow::of(const QWidget *widget)
{
    return nearestAttached<SignInWindow>(widget);
}

bool SignInWindow::listenToAppLinks(QObject *context, std::function<void(const QUrl &)> handler)
{
    if (!m_deps.desktop)
        return false;
    m_deps.desktop->listenToAppLinks(context, std::move(handler));
    return true;
}

std::optional<QUrl> SignInWindow::initialLink() const
{
    return m_deps.desktop ? m_deps.desktop->initialLink() : std::nullopt;
}

bool signInWindowResumed(const QWidget *widget)
{
    SignInWindow *window = SignInWindow::of(widget);
    // The checks run left to right, so isResumed() is reached only with both a window and a
    // lifecycle.
    return !window || !window->lifecycle() || window->lifecycle()->isResumed();
}

} // namespace velmina
