#pragma once

// The chats tab: the account's chats by folder under a glass header. One
// scroll area holds the column of sections (the stories strip, the sync
// notice, the folder bar, the archive row) and the painted rows below
// them; over it stand the header, the folder bar's pinned copy once the
// list's own bar has scrolled under the header, and the new-chat button.
// What it shows comes from ChatsTabModel; the pull at the top from
// ChatsPullController.

#include "ui/chats/chats_pull.h"
#include "ui/chats/chats_tab_model.h"
#include "ui/layout/chat_open_requests.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;
class QScrollArea;
class QVBoxLayout;

namespace velmina {

class FilePicker;

class AppState;
class ArchiveRow;
class ChatFolderBar;
class ChatRowsView;
class ChatsHeader;
class LocalChatOptions;
class BirthdayBanner;
class WinterAnnouncement;
class SearchMovedHint;
class SecurityWarningBanner;

class ChatsTab : public QWidget {
    Q_OBJECT
public:
    // Tells the window's mini banner placement whether this list is in
    // front and how far down its header and folder bar reach; the shell
    // asks again when pages come or go over it.
    void reportBannerPlacement();
    static constexpr Duration kRefreshLimit = std::chrono::seconds(12);
    static constexpr Duration kStripMotion = std::chrono::milliseconds(220);
    static constexpr Duration kButtonSlide = std::chrono::milliseconds(220);
    static constexpr Duration kBarDrop = std::chrono::milliseconds(220);
    // How far the pinned folder bar sits lower while the app-wide audio bar
    // floats over the list, so the audio bar never hides the folders.
    static constexpr int kAudioBarDrop = 46;
    // The room kept under the folder bar for a live session's mini banner.
    static constexpr int kLiveSpace = 56;

    ChatsTab(AppState &state, std::function<void(const ChatSelection &)> select, LocalChatOptions *options = nullptr,
             QWidget *parent = nullptr);
    ~ChatsTab() override;
    // Where a new story's file is picked; none: the window's own dialog.
    void setStoryPicker(FilePicker *picker);

    ChatsTabModel &model() { return m_model; }
    ChatsPullController &pull() { return m_pull; }
    // Told the id of each folder the user picks.
    void setOnFolderChanged(std::function<void(const QString &)> callback);
    // A folder asked for from outside (the navigation's folder shortcuts).
    void showFolder(const QString &folderId);
    // The shell's audio bar shows or goes over this list.
    void setAudioBarShown(bool shown);
    int pinnedBarDrop() const { return m_pinnedDrop; }
    // The new-chat flow and the people search live above the list, so
    // whoever builds the tab hands it their openers; without them the tab
    // opens the screens' named stand-ins.
    void setPageOpeners(std::function<void()> newChat, std::function<void()> search);

    // The chat ids of the rows in view, and a row's place in the tab.
    QStringList visibleRowKeys() const;
    QRect rowRect(const QString &chatId) const;
    ChatRowsView *rowsView() const { return m_rows; }
    QScrollArea *list() const { return m_scroll; }
    ChatsHeader *header() const { return m_header; }
    ChatFolderBar *folderBar() const { return m_folderBar; }
    ChatFolderBar *pinnedFolderBar() const { return m_pinnedBar; }
    ArchiveRow *archiveRow() const { return m_archiveRow; }
    QAbstractButton *newChatButton() const { return m_newChat; }
    bool newChatButtonShown() const { return m_fab.visible(); }
    QWidget *storiesStrip() const { return m_stories; }
    QWidget *syncNotice() const { return m_syncNotice; }
    SearchMovedHint *searchMovedHint() const { return m_hint; }
    SecurityWarningBanner *securityBanner() const { return m_security; }
    BirthdayBanner *birthdayBanner() const { return m_birthdays; }
    WinterAnnouncement *winterAnnouncement() const { return m_winterAnnouncement; }
    QWidget *emptyState() const;
    bool headerCollapsed() const { return m_headerCollapsed; }
    int headerExtent() const;
    int refreshRuns() const { return m_refreshRuns; }
    bool refreshing() const { return m_refreshing; }
    QWidget *refreshIndicator() const { return m_refreshIndicator; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void readState();
    void apply();
    void applyOptions();
    void applyPull();
    void placeOverlays();
    void onScroll();
    void onChatTap(const ChatPtr &chat);
    // The chat menu for the chats, at the point or the last press.
    void showActions(std::vector<ChatPtr> chats, std::optional<QPoint> at);
    void openArchive();
    void openPlaceholder(const QString &name, const QString &title);
    void openSearch();
    void openNewChat();
    std::function<void()> m_openNewChat;
    std::function<void()> m_openSearch;
    void offerFolderDeletion(const ChatFolder &folder);
    void endPull();
    void startRefresh();
    bool listAtTop() const;
    void watchScopes();
    void setStripHeight(int height, bool animate);
    void setRefreshing(bool refreshing);
    void slideNewChatButton();
    void setLiveSpace(bool shown);

    AppState &m_state;
    std::function<void(const ChatSelection &)> m_select;
    LocalChatOptions *m_options;
    ChatsTabModel m_model;
    ChatsPullController m_pull;
    NewChatButtonTracker m_fab;
    ConnectivityStatus m_connectivity;
    // A trackpad pan that began with the list at its top pulls; one that
    // began lower scrolls only.
    PullPanReader m_pan;

    void startNewStory();

    ChatsHeader *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_topGap = nullptr;
    QWidget *m_stories = nullptr;
    std::unique_ptr<FilePicker> m_ownStoryPicker;
    FilePicker *m_storyPicker = nullptr;
    QWidget *m_syncNotice = nullptr;
    SearchMovedHint *m_hint = nullptr;
    SecurityWarningBanner *m_security = nullptr;
    BirthdayBanner *m_birthdays = nullptr;
    WinterAnnouncement *m_winterAnnouncement = nullptr;
    ChatFolderBar *m_folderBar = nullptr;
    ChatFolderBar *m_pinnedBar = nullptr;
    ArchiveRow *m_archiveRow = nullptr;
    ChatRowsView *m_rows = nullptr;
    QWidget *m_gap = nullptr;
    QWidget *m_noChats = nullptr;
    QWidget *m_nothingFound = nullptr;
    QWidget *m_bottomSpace = nullptr;
    QAbstractButton *m_newChat = nullptr;
    QWidget *m_refreshIndicator = nullptr;
    QPointer<QObject> m_navScope;
    QPointer<QObject> m_paneScope;
    QPointer<QObject> m_mediaScope;
    QVariantAnimation *m_stripMotion = nullptr;
    QVariantAnimation *m_buttonSlide = nullptr;
    double m_buttonOffset = 0; // 0 shown, 1 slid away
    QVariantAnimation *m_pinnedDropMotion = nullptr;
    QWidget *m_liveSpace = nullptr;
    QVariantAnimation *m_liveSpaceMotion = nullptr;
    bool m_audioBarShown = false;
    int m_pinnedDrop = 0; // px below the header's extent

    bool m_headerCollapsed = false;
    bool m_refreshing = false;
    int m_refreshRuns = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
