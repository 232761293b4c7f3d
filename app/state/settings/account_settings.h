#pragma once

// The account's settings behind the security, privacy, profile, business and
// media screens: privacy saves, the active sessions, two-factor protection,
// the e-mail change, the profile, the account centre, the business profile,
// the linked sign-in methods, the automatic media download (per account and
// per chat, on this device only) and the app icon. Every write notes the
// account's generation and user before it waits and applies nothing when an
// answer arrives for an account that is no longer current.

#include "models/small_records.h"
#include "state/state_area.h"

#include <vector>

namespace velmina {

class AccountSettings final : public StateArea {
public:
    explicit AccountSettings(AppState &state) : StateArea(state) {}

    // ---- privacy and the account's settings
    QCoro::Task<std::optional<QString>> savePrivacySettings(Json privacy);
    // Throws a StateError when the user could not be loaded for this account.
    QCoro::Task<> refreshAccountSettings();

    // ---- sessions
    const std::vector<Json> &sessions() const { return m_sessions; }
    QCoro::Task<> loadSessions(bool throwOnError = false);
    QCoro::Task<> refreshSessions() { return loadSessions(false); }
    QCoro::Task<> reloadSessionsOrThrow() { return loadSessions(true); }
    QCoro::Task<std::optional<QString>> revokeSession(QString sessionId);
    // Throws a StateError with the request's text.
    QCoro::Task<> revokeSessionRequest(QString sessionId);
    QCoro::Task<std::optional<QString>> revokeOtherSessions();

    // ---- two-factor protection and e-mail
    QCoro::Task<std::optional<QString>> requestTwoFactorCode(bool enabled);
    QCoro::Task<std::optional<QString>> setTwoFactorEnabled(bool enabled, QString code);
    // Asks the server to mail the link that sets a new password; none when
    // it took the request, else the text to show (never throws).
    QCoro::Task<std::optional<QString>> sendPasswordResetLink();
    // "success"; "code" and "expiresIn" on success, else "error".
    QCoro::Task<Json> requestEmailChange(QString currentPassword, std::optional<QString> managementToken,
                                         QString newEmail);

    // ---- profile, account centre, business profile, linked methods
    struct ProfileUpdate {
        std::optional<QString> avatar = std::nullopt;
        std::optional<QString> bio = std::nullopt;
        std::optional<QString> handle = std::nullopt;
        std::optional<QString> profileChannelId = std::nullopt;
        bool updateProfileChannel = false;
        std::optional<QString> username = std::nullopt;
    };
    QCoro::Task<std::optional<QString>> updateProfile(ProfileUpdate update);
    QCoro::Task<> loadAccountCenter();
    QCoro::Task<> dismissAccountWarning();
    QCoro::Task<Json> loadBusinessProfile();
    QCoro::Task<std::optional<QString>> saveBusinessProfile(Json profile);
    QCoro::Task<std::optional<QString>> disableBusinessProfile();
    QCoro::Task<Json> loadLinkedSignInMethods();
    QCoro::Task<> unlinkExternalAccount(QString provider, QString managementToken);

    // ---- automatic media download and the app icon
    const AutoDownloadSettings &autoDownloadSettings() const { return m_autoDownload; }
    QString autoDownloadAccountKey() const;
    QCoro::Task<> loadAutoDownloadSettings();
    QCoro::Task<> saveAutoDownloadSettings(AutoDownloadSettings settings);
    QCoro::Task<> setAutoDownloadException(QString chatId, ChatAutoDownloadOverride value);
    ChatAutoDownloadOverride autoDownloadOverrideFor(const QString &chatId) const;
    QCoro::Task<std::optional<QString>> setAppIcon(QString iconId);

    // Another account becomes current or nobody is signed in.
    void clearAccount();

private:
    // The server's user of an answer, when it is the signed-in account's.
    bool takeUser(const Json &value);

    std::vector<Json> m_sessions;
    AutoDownloadSettings m_autoDownload;
    // The profile updates asked and the newest whose answer landed: an
    // older answer after a newer one lands nowhere.
    quint64 m_profileAsked = 0;
    quint64 m_profileLanded = 0;
};

} // namespace velmina
