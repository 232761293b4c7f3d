#pragma once

// "Профиль": one user's profile, the signed-in user's own or another's. It
// loads the profile once (again after the editor closes or on retry, never
// two loads at once), and follows the state for presence, the contact
// mark and the own counts, rebuilding only when one of them changes. The
// own profile shows the counts, the settings entries and the editor;
// another user's the ways to write and to add or remove the contact, or a
// notice while the service holds the user back. A load that ends in
// another account is a failure; an answer after the page has gone changes
// nothing.

#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace velmina {

class VerifiedPhoneTile;

class AppState;
class FilePicker;
class GlassAppBar;
class PictureSource;
class ProfileAvatarMotion;

class ProfileScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // Puts a text on the clipboard (the profile's link); the
        // application's when unset.
        std::function<void(const QString &)> copyText{};
        // The editor's photo picker; the system's dialog when unset.
        FilePicker *files = nullptr;
        // What the user's posts profile, opened from here, needs of the app.
        PostsDeps posts{};
    };
    // No id, or the signed-in user's: the own profile.
    ProfileScreen(Deps deps, std::optional<QString> userId, QWidget *parent = nullptr);
    ~ProfileScreen() override;

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<Json> &profile() const { return m_profile; }
    bool isOwn() const;
    bool contactBusy() const { return m_contactBusy; }
    int loads() const { return m_loads; }
    int rebuilds() const { return m_rebuilds; }
    QString shownUserId() const;
    QString displayName() const;
    ProfileAvatarMotion *avatarMotion() const { return m_motion; }
    QScrollArea *list() const { return m_scroll; }
    // The shown part with that object name, or none.
    QWidget *part(const QString &name) const;

    QCoro::Task<> loadProfile();
    QCoro::Task<> toggleContact(bool isContact, QString userId);
    QCoro::Task<> openDirectConversation();
    QCoro::Task<> showEditProfile();
    // The media of the private chat with the user, and of a chat the own
    // profile picks.
    QCoro::Task<> openSharedChatMedia();
    QCoro::Task<> showMediaChatPicker();
    // The text the share action hands over: the name and the link.
    QString shareText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Selected;
    Selected selected() const;
    void stateChanged();
    void rebuild();
    void watchPresence();
    void snack(const QString &text);
    QWidget *buildHeader();
    QWidget *buildRating();
    QWidget *buildPresence();
    QWidget *buildContactActions();
    // The verified number row for the user (none for an empty id).
    void placePhoneTile(const QString &userId, const std::function<void(QWidget *, int)> &add);
    QWidget *buildBlockedNotice();
    QWidget *buildStats();
    QWidget *buildSettingsCard();
    QWidget *buildBusinessCard(const Json &business);
    QWidget *buildChannelCard();
    void showRatingInfo();
    void shareProfileLink();
    void openStandIn(const QString &name, const QString &title);
    // The shown user's posts profile, pushed in the account's scope.
    void openPostsProfile();
    bool interactionBlocked() const;
    bool temporarilyBlocked() const;
    std::optional<QString> avatarUrl() const;
    std::optional<std::pair<bool, std::optional<QDateTime>>> presence() const;

    Deps m_deps;
    std::optional<QString> m_requestedId;
    std::optional<Json> m_profile;
    bool m_loading = true;
    bool m_loadInFlight = false;
    std::optional<QString> m_error;
    bool m_contactBusy = false;
    bool m_contactSaving = false;
    std::optional<QString> m_watchedUserId;
    std::unique_ptr<Selected> m_lastSelected;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_loads = 0;
    int m_rebuilds = 0;
    ProfileAvatarMotion *m_motion = nullptr;
    PictureSource *m_pictures = nullptr;
    GlassAppBar *m_bar = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_sections = nullptr;
    // Kept across rebuilds: its number and its lookup outlive a rebuild.
    QPointer<VerifiedPhoneTile> m_phoneTile;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_editAction = nullptr;
};

} // namespace velmina
