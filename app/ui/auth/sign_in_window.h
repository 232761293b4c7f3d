#pragma once

// What the sign-in screens of one window share beyond the state: the link
// launcher the outside sign-in opens the provider's page with, the app
// links coming back from the browser, the window's lifecycle (the phone
// code's polling runs only while it is resumed) and the count of outside
// sign-in screens open in the window, which the gate reads so that one
// callback is never handled twice. The root view attaches one; screens find
// it with `of`, and work without one (no browser, no links, always resumed).

#include "platform/app_lifecycle.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

namespace velmina {

class UrlLauncher;
class WindowsDesktopService;

class SignInWindow : public QObject {
    Q_OBJECT
public:
    struct Deps {
        UrlLauncher *launcher = nullptr;
        WindowsDesktopService *desktop = nullptr;
        AppLifecycle *lifecycle = nullptr;
    };
    SignInWindow(Deps deps, QObject *parent);

    static SignInWindow *of(const QWidget *widget);

    UrlLauncher *launcher() const { return m_deps.launcher; }
    AppLifecycle *lifecycle() const { return m_deps.lifecycle; }
    // Subscribes the context to app links until it goes; false without a
    // source of links.
    bool listenToAppLinks(QObject *context, std::function<void(const QUrl &)> handler);
    // The link the program was started with, if any.
    std::optional<QUrl> initialLink() const;

    // Outside sign-in screens mounted in this window.
    int externalScreensOpen() const { return m_externalScreens; }
    void externalScreenOpened() { ++m_externalScreens; }
    void externalScreenClosed() { --m_externalScreens; }

private:
    Deps m_deps;
    int m_externalScreens = 0;
};

// Whether the window's lifecycle says resumed (true without one).
bool signInWindowResumed(const QWidget *widget);

} // namespace velmina
