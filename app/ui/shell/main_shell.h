#pragma once

// The screen of a signed-in user: five tabs kept alive in one stack,
// switched from the bottom bar or the navigation rail; the chats, calls and
// contacts tabs pair their list with a chat, the menu with a settings
// section. It switches to the chats tab whenever the app asks to open a
// chat, takes the window's desktop commands while it is on top and shows
// the state's notices.

#include "ui/layout/adaptive_layout.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/glass/glass_bottom_nav.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <array>
#include <functional>
#include <optional>

class QAbstractButton;

namespace velmina {

class WinterGame;

class AppLifecycle;
class SecurityService;
class VoiceTranscripts;
namespace channel {
class BinaryMessenger;
} // namespace channel
class RecordingDevices;
class WindowsShell;
class WindowsDesktopService;

class AppState;
class ChatDetailScreen;
class ChatPageFactory;
struct ViewerProtection;
class ChatsTab;
class VoicePlaybackController;
class DesktopCommands;
class LargeChatsWorkspace;
class LargeSectionWorkspace;
class LocalChatOptions;
class PostsSocialShell;
struct PostsDeps;
struct NewChatContext;

// The placeholder of an empty detail pane: an icon, a title and a line.
// The window's capture protection for the photos a chat opens: the app
// lock's switch and the host's call through its service.
ViewerProtection securityViewerProtection(SecurityService *security);

class EmptyConversationPane : public QWidget {
    Q_OBJECT
public:
    EmptyConversationPane(const VelminaIcon &icon, const QString &title, const QString &subtitle,
                          QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
    QString m_title;
    QString m_subtitle;
};

class MainShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;
    static constexpr int kPostsTab = 3;
    static constexpr Duration kNoticeShown = std::chrono::seconds(5);
    static constexpr int kNoticeMaxLines = 10;
    static constexpr Duration kTabEntrance = std::chrono::milliseconds(170);

    struct Folder {
        QString id;
        QString title;
    };
    struct Deps {
        AppState &state;
        Clock &clock;
        ChatOpenRequests &requests;
        DesktopCommands *commands = nullptr;
        // The bar's order and look per account; the defaults without it.
        LocalChatOptions *options = nullptr;
        // The account's folders shown in the navigation; none without it.
        std::function<QList<Folder>()> visibleFolders = {};
        // The window's bottom view padding (none on a desktop window).
        double bottomPadding = 0;
        // The app-wide voice and audio player; no bar and no strips without it.
        VoicePlaybackController *voicePlayback = nullptr;
        // The app lock's service (the menu's security page) and the
        // window's lifecycle (the security card's refresh on return).
        SecurityService *security = nullptr;
        AppLifecycle *lifecycle = nullptr;
        // The microphone and the camera the chats record with, and the host
        // the system's consent is asked of; chats record nothing without.
        RecordingDevices *recording = nullptr;
        WindowsShell *shell = nullptr;
        // The host's channel (voice transcription); none without a host.
        channel::BinaryMessenger *messenger = nullptr;
        // The desktop service behind the menu's desktop settings page (a
        // placeholder without it).
        WindowsDesktopService *desktop = nullptr;
        // Where the chats opened here are built (none: the shell makes one
        // of the wiring above).
        ChatPageFactory *chatPages = nullptr;
        // The winter games: the shell gives them their way to the server
        // and starts a sync when it starts.
        WinterGame *winterGame = nullptr;
    };

    explicit MainShell(Deps deps, QWidget *parent = nullptr);
    ~MainShell() override;

    // The main tabs by index.
    static const QStringList &tabIds();
    // A notice as its snack bar shows it: at most 10 lines, the last ending
    // in an ellipsis when lines were cut.
    static QString noticeText(const QString &text);

    AppState &state() const { return m_deps.state; }
    int currentTab() const { return m_currentTab; }
    void selectTab(int index);
    bool detailOpen(int tab) const { return m_detailOpen.at(tab); }
    const std::optional<QString> &highlightedItem() const { return m_highlighted; }
    AdaptiveLayoutDecision decision() const { return m_decision; }

    // The bar's ids in their normalised order.
    QStringList barIds() const { return m_barIds; }
    // Acts on the bar item at the position.
    void tapBarItem(int position);
    GlassBottomNav *bottomNav() const { return m_nav; }
    bool bottomNavShown() const;
    QWidget *railBox() const { return m_railBox; }
    QList<QAbstractButton *> railEntries() const;
    // The page of a tab in the stack (kept while hidden).
    RetainedPane *tabPage(int tab) const { return m_pages.at(tab); }
    LargeChatsWorkspace *chatsWorkspace() const { return m_chats; }
    LargeChatsWorkspace *callsWorkspace() const { return m_calls; }
    LargeChatsWorkspace *contactsWorkspace() const { return m_contacts; }
    LargeSectionWorkspace *settingsWorkspace() const { return m_settings; }
    PostsSocialShell *postsShell() const { return m_posts; }

    // Whether commands are for this shell: it is shown and no page or
    // dialog covers it.
    bool isOnTop() const;
    // "Новый чат" and "Поиск", opened in the right panel.
    void openNewChat();
    void openSearch();
    // Opens the neighbouring chat of the list (+1 next, -1 previous).
    void stepChat(int direction);
    // Shows the state's queued notices, oldest first.
    void drainNotices();

Q_SIGNALS:
    // A folder picked from the navigation for the chat list to show.
    void folderRequested(const QString &folderId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void afterFirstFrame();
    NewChatContext newChatContext();
    void registerCommands();
    void refreshNavigation();
    void relayout();
    void placeAudioBar();
    ChatPageFactory *m_chatPages = nullptr;
    void setDetailOpen(int tab, bool open);
    QWidget *wrapTab(int index, QWidget *content);
    std::optional<QString> userScope() const;
    // What the posts cards reach of the window: its lifecycle and the chat
    // picker a post is shared into chats with.
    PostsDeps postsDeps() const;

    Deps m_deps;
    int m_currentTab = 0;
    std::array<bool, kTabCount> m_detailOpen{};
    std::optional<QString> m_highlighted;
    AdaptiveLayoutDecision m_decision;
    QStringList m_barIds;

    QWidget *m_railBox = nullptr;
    QWidget *m_rail = nullptr;
    QWidget *m_tabArea = nullptr;
    AdaptiveNavigationScope *m_navScope = nullptr;
    std::array<RetainedPane *, kTabCount> m_pages{};
    std::array<PaneVisibilityScope *, kTabCount> m_pageScopes{};
    GlassBottomNav *m_nav = nullptr;
    LargeChatsWorkspace *m_chats = nullptr;
    QPointer<ChatsTab> m_chatList;
    LargeChatsWorkspace *m_calls = nullptr;
    LargeChatsWorkspace *m_contacts = nullptr;
    LargeSectionWorkspace *m_settings = nullptr;
    PostsSocialShell *m_posts = nullptr;
    std::vector<std::function<void()>> m_commandRemovers;
    bool m_listeningToNotices = false;
    QWidget *m_audioBar = nullptr;
    VoiceTranscripts *m_transcripts = nullptr;
    QWidget *m_audioBarEmpty = nullptr;
};

} // namespace velmina
