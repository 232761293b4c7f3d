#pragma once

// The one way screens open a link from outside the app (a message, a
// profile, a bot button). Only web, mail and telephone links reach the
// system; the app's own "velmina:" links stay in the app; every other scheme
// (file, network paths, custom protocol handlers) is refused, because a
// link from a message must never start a local program or open a local file.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

namespace velmina {

enum class LaunchMode { inAppBrowserView, externalApplication, platformDefault };

// Hands a link to the system. Tests record the calls instead.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the system took the link; never throws.
    virtual bool launch(const QUrl &url, LaunchMode mode) = 0;
};

// The desktop's handler for the link's scheme (QDesktopServices). The
// desktop has no browser view inside the app, so every mode opens the
// system's handler; links of other schemes are refused here too.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode mode) override;
};

// http, https, mailto and tel: the only schemes handed to the system.
bool isSystemLinkScheme(const QUrl &url);

struct LinkContext {
    UrlLauncher &launcher;
    // Makes a link as written absolute (a bare path on the service's origin,
    // a host without a scheme as https); none when it does not parse. Unset:
    // the link is taken as given.
    std::function<std::optional<QUrl>(const QString &)> resolve{};
    // Opens a "velmina:" link inside the app; true when it did.
    std::function<bool(const QUrl &)> openInApp{};
    // Shows the failure on the screen that asked, if it is still shown.
    std::function<void(const QString &)> showError{};
};

// Opens the link; true when some way of opening it worked, otherwise the
// error text ("Не удалось открыть ссылку" unless given) is shown and false.
// A web link to the service's own site opens in the app's browser view
// only; other web links fall back to the external browser and the platform
// default, mail and telephone links use those two.
bool openLink(const LinkContext &context, const QUrl &uri, const std::optional<QString> &errorText = std::nullopt);

} // namespace velmina
