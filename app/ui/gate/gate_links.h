#pragma once

// App links and outside sign-in callbacks as the gate takes them: each link
// is read by its grammar (`classifyAppLink`), kept as a pending request and
// opened by the opener passes once the interface can show it (signed in,
// the app lock ready, a root navigator). A password reset needs none of
// that: it is how a locked-out user gets back in.

#include "ui/gate/gate_context.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <optional>

namespace velmina {

class GateLinks : public QObject {
    Q_OBJECT
public:
    explicit GateLinks(GateContext &context);

    void handleIncomingAppLink(const QUrl &link);
    // A posts link that came another way (a notification's payload).
    void queuePostsLink(const QString &reference) { m_pendingPostsLink = reference; }

    // The opener passes' steps.
    void openPendingProfile();
    void openPendingPostsLink();
    void openPendingStickerPack();
    void openPendingCloudCallback();
    void openPendingExternalAuth();

private:
    void openResetToken(const QString &token);
    QCoro::Task<> finishCloudCallback(QUrl link);
    QCoro::Task<> finishExternalAuth(QUrl link, QString provider, QString userId);
    void later(void (GateLinks::*step)());

    GateContext &m_context;
    std::optional<QUrl> m_pendingExternalAuthCallback;
    bool m_externalAuthBusy = false;
    std::optional<QUrl> m_pendingCloudCallback;
    bool m_cloudConnectBusy = false;
    std::optional<QString> m_pendingProfileRef;
    std::optional<QString> m_openProfileRef;
    std::optional<QString> m_pendingPostsLink;
    std::optional<QString> m_openPostsLink;
    std::optional<QString> m_pendingStickerPack;
    std::optional<QString> m_openStickerPack;
    bool m_stickerPackOpen = false;
    std::optional<QString> m_lastResetToken;
};

} // namespace velmina
