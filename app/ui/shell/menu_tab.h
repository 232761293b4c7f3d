#pragma once

// The "Меню" tab: the signed-in user's profile card, the account protection
// card, the grouped rows that open the settings and tools, sign-out and the
// version line. In a wide window its rows open their page in the section
// workspace beside it; otherwise they push it. A compact header takes the
// profile card's place as the list scrolls past it.

#include "theme/velmina_icons.h"
#include "ui/shell/security_status_card.h"
#include "ui/layout/settings_pages_by_kind.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velmina {

class AppLifecycle;
class AppStateSignInSession;
class AppState;
class ChatOpenRequests;
class PictureSource;
class RecordingDevices;
class WinterMenuSwitcher;
class ProfileAvatarMotion;
class SecurityService;
class User;
class WindowsDesktopService;
class WindowsShell;
struct OpenChatResult;
class LocalChatOptions;
struct SectionDetailSelection;

// The profile's headline and the line under it.
struct MenuProfileText {
    QString headline;
    QString subline;
};
MenuProfileText menuProfileText(const User *user);

// What a row shows under its title and at its end.
struct MenuRowLayout {
    QString secondLine;
    QString rightDetail;
    int minHeight = 49;
};
MenuRowLayout menuRowLayout(const QString &subtitle, const std::optional<QString> &detail, int width, double scaled14);

// 0 while the profile card's bottom lies more than 18 px below the top, 1
// once it is 52 px further up.
double menuHeaderProgress(double topPadding, double anchorTop);
// A new progress is taken only when it moved by more than 0.005.
bool menuProgressChanged(double held, double next);

// One row of the menu.
class MenuRow : public QAbstractButton {
    Q_OBJECT
public:
    MenuRow(QString icon, char32_t glyph, bool huge, QString title, QString subtitle,
            std::optional<QString> detail = std::nullopt, QWidget *parent = nullptr);
    void setDetail(std::optional<QString> detail);
    MenuRowLayout shownLayout() const;
    VelminaIcon icon() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
    bool m_huge;
    QString m_title;
    QString m_subtitle;
    std::optional<QString> m_detail;
};

class MenuTab : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        Clock &clock;
        ChatOpenRequests *requests = nullptr;
        SecurityService *security = nullptr;
        AppLifecycle *lifecycle = nullptr;
        // The account's chat options: the appearance entry opens the chat
        // conveniences with them.
        LocalChatOptions *options = nullptr;
        // The desktop settings page's service and host; a placeholder
        // page without the service.
        WindowsDesktopService *desktop = nullptr;
        WindowsShell *shell = nullptr;
        // Shows the section beside the menu; false when the window is too
        // narrow (the page is pushed then).
        std::function<bool(const SectionDetailSelection &)> openSection = {};
        std::function<void()> onOpenPosts = {};
        std::function<void()> onOpenCalls = {};
        std::function<void()> onOpenContacts = {};
        // The camera the tree room takes photos with; none: no camera.
        RecordingDevices *recording = nullptr;
    };
    explicit MenuTab(Deps deps, QWidget *parent = nullptr);
    ~MenuTab() override;

    // The row with this title, or null.
    MenuRow *row(const QString &title) const;
    QList<MenuRow *> sectionRows(const QString &section) const;
    QAbstractButton *signOutButton() const { return m_signOut; }
    QAbstractButton *qrButton() const { return m_qr; }
    SecurityStatusCard *securityCard() const { return m_card; }
    QScrollArea *scroller() const { return m_scroll; }
    double headerProgress() const { return m_progress; }
    QWidget *compactHeader() const { return m_compact; }
    QWidget *profileCard() const { return m_profile; }
    // The large avatar over the profile card: how far it is open, and the
    // part that shows it.
    ProfileAvatarMotion *avatarMotion() const { return m_motion; }
    QWidget *avatarReveal() const { return m_avatarReveal; }

    // The shared-status line's report for the account it was built for:
    // its row says "Активен" while the status is active. A report for
    // another account than the signed-in one changes nothing.
    void reportSharedStatus(const QString &lineUserId, bool active);
    void openDuoStatus();
    void openLearning();
    const std::optional<QString> &sharedStatusActiveFor() const { return m_duoActiveUserId; }

    void openPage(const QString &key, std::function<QWidget *()> builder);
    void openSettings(SettingsPage page);
    void openSecurityFromCard();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void updateProgress();
    void placeCompactHeader();
    QCoro::Task<> signOut();
    QCoro::Task<> scanQr();
    QCoro::Task<> openSupport();
    QCoro::Task<> openAssistant();
    // A chat the server names for the menu (support, the assistant): opened
    // with the title, else a snack with the error or the fallback.
    QCoro::Task<> openNamedChat(QCoro::Task<OpenChatResult> opening, QString title, QString unavailable);
    QString sharedStatusDetail() const;
    void openProfileEditor();
    // What the profile card shows of the user, to tell when it changed.
    QString cardLook() const;
    void refreshCardText();
    void openPlaceholder(const QString &name, const QString &title);
    void openWindowsSettings();
    // While signed in with the winter look and its tree on: the menu under
    // the winter switcher, with the tree room and the games beside it.
    void updateWinter();
    QWidget *buildTreeRoom(const QString &accountId);
    QWidget *buildGamePage(const QString &accountId);

    Deps m_deps;
    // The sign-in calls the QR scan page makes, for as long as the tab lives.
    std::unique_ptr<AppStateSignInSession> m_signIn;
    QString m_builtFor;
    QScrollArea *m_scroll = nullptr;
    QString m_builtLook;
    QWidget *m_profile = nullptr;
    QWidget *m_compact = nullptr;
    SecurityStatusCard *m_card = nullptr;
    QAbstractButton *m_signOut = nullptr;
    QAbstractButton *m_qr = nullptr;
    QHash<QString, QList<MenuRow *>> m_sections;
    double m_progress = 0;
    ProfileAvatarMotion *m_motion = nullptr;
    PictureSource *m_pictures = nullptr;
    QWidget *m_avatarReveal = nullptr;
    QWidget *m_profileHolder = nullptr;
    std::optional<QString> m_duoActiveUserId;
    QWidget *m_menuPage = nullptr;
    WinterMenuSwitcher *m_switcher = nullptr;
    QString m_switcherFor;
};

} // namespace velmina
