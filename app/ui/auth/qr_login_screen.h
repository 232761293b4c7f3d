#pragma once

// Sign-in by a QR code: this computer shows a short-lived code that a
// device already signed in scans and confirms; the code is then claimed,
// which signs this computer into the same account. The scan entry shows
// that display while nobody is signed in and the guidance otherwise; the
// guide explains the way round (this device scanning another's code).

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QStackedLayout;

namespace velmina {

class OutlinedPillButton;
class QrCodeBox;
class QrLoginCodePanel;
class SignInSession;

class QrLoginDisplayScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr Duration kPollInterval = std::chrono::seconds(2);
    static constexpr Duration kPollLimit = std::chrono::seconds(10);
    static constexpr Duration kGenerateLimit = std::chrono::seconds(15);
    static constexpr int kDefaultLifetime = 60;

    explicit QrLoginDisplayScreen(SignInSession &session, QWidget *parent = nullptr);
    ~QrLoginDisplayScreen() override;

    // The compact {"t","c","s"} text the code carries.
    static QString payloadFor(const QString &tokenId, const QString &challenge, const QString &signature);
    // A server lifetime: an integer, else a text of one, else 60.
    static int lifetimeOf(const Json *expiresIn);

    // Starts over with a new code; does nothing while one is requested or
    // a claim runs.
    QCoro::Task<> refresh();

    const std::optional<QString> &payload() const { return m_payload; }
    const QString &status() const { return m_status; }
    int secondsLeft() const { return m_secondsLeft; }
    int lifetime() const { return m_lifetime; }
    bool loading() const { return m_loading; }
    bool claiming() const { return m_claiming; }
    bool polling() const { return m_polling; }
    bool pollArmed() const { return m_pollTimer && m_pollTimer->isActive(); }
    bool showsSpinner() const;
    QrCodeBox *codeBox() const { return m_code; }
    QrLoginCodePanel *panel() const { return m_panel; }
    OutlinedPillButton *refreshButton() const { return m_refresh; }

private:
    static QCoro::Task<> runRefresh(QPointer<QrLoginDisplayScreen> self);
    static QCoro::Task<> runPoll(QPointer<QrLoginDisplayScreen> self, QString tokenId, qint64 generation);
    static QCoro::Task<> runClaim(QPointer<QrLoginDisplayScreen> self, QString tokenId);
    void startPolling(const QString &tokenId, qint64 generation);
    void startCountdown();
    void countdownTick();
    void cancelTimers();
    void cancelPoll();
    void sync();

    SignInSession &m_session;
    Timer m_pollTimer;
    Timer m_countdownTimer;
    std::optional<QString> m_payload;
    QString m_challenge;
    QString m_signature;
    int m_secondsLeft = 0;
    int m_lifetime = kDefaultLifetime;
    QString m_status;
    bool m_claiming = false;
    bool m_loading = false;
    bool m_polling = false;
    qint64 m_generation = 0;

    QrCodeBox *m_code = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_glyph = nullptr;
    QStackedLayout *m_area = nullptr;
    QrLoginCodePanel *m_panel = nullptr;
    OutlinedPillButton *m_refresh = nullptr;
};

// The single entry into QR sign-in: the display while nobody is signed in,
// the guidance once somebody is (it turns when a sign-in completes).
class QrScanScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit QrScanScreen(SignInSession &session, QWidget *parent = nullptr);
    // The display, while it is what the entry shows.
    QrLoginDisplayScreen *display() const { return m_display; }
    bool showsGuidance() const { return m_guidance != nullptr; }

private:
    void rebuild();

    SignInSession &m_session;
    std::optional<bool> m_shownSignedIn;
    QWidget *m_content = nullptr;
    QPointer<QrLoginDisplayScreen> m_display;
    QPointer<QWidget> m_guidance;
};

// Three steps of signing in on another device by scanning its code, and the
// way to the scan entry.
class QrScanGuideScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit QrScanGuideScreen(SignInSession &session, QWidget *parent = nullptr);
    QAbstractButton *openCameraButton() const { return m_open; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    SignInSession &m_session;
    QAbstractButton *m_open = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

} // namespace velmina
