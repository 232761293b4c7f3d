#pragma once

// The posts section's home in the main window's posts tab: a bar titled
// "Посты" with a row of five section pills (the feed, search, following,
// activity with its unread badge, the own profile) and three actions (the
// saved posts, the posts settings, the own profile by its avatar), over the
// page of the selected section. The feed, search and following pages stay
// built, so their lists and scroll positions survive a change of section;
// activity and the profile exist only while selected and load afresh each
// time. Every page is made anew for another account.
//
// The unread number is asked of the service only while the tab is shown:
// when it shows, for another account or socket, and 300 ms after the last
// posts notice; one request at a time, with one more after it when a
// notice came while it ran, its answer applied only while the shell still
// holds the client that asked.

#include "state/posts/posts_api.h"
#include "theme/velmina_icons.h"
#include "ui/posts/posts_deps.h"
#include "utils/clock.h"
#include "utils/debounced_timer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <array>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace velmina {

class AppState;
class InitialsAvatar;
class PostsActivityScreen;
class PostsProfileScreen;
class PostsSearchScreen;
class PostsTab;

// One section's pill: its icon and label, filled while selected (the fill
// fades in and out over kFill, at once under reduced motion), and after the
// label a badge with the whole number while it is above 0.
class PostsSectionPill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Duration kFill = std::chrono::milliseconds(180);
    static constexpr int kHeight = 36;

    PostsSectionPill(const VelminaIcon &icon, const QString &label, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    void setBadge(int count);
    int badge() const { return m_badge; }
    // 0 unfilled to 1 filled.
    double fill() const { return m_fill; }
    // Where the badge is painted (empty without one).
    QRect badgeRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    VelminaIcon m_icon;
    int m_badge = 0;
    double m_fill = 0;
    QVariantAnimation *m_fade = nullptr;
};

class PostsSocialShell : public QWidget {
    Q_OBJECT
public:
    enum Section { feed = 0, search = 1, following = 2, activity = 3, profile = 4 };
    static constexpr int kSections = 5;
    static constexpr Duration kRefreshDelay = std::chrono::milliseconds(300);

    // `onExit`: leaves the section (the main shell then shows its chats).
    PostsSocialShell(AppState &state, bool active, std::function<void()> onExit, PostsDeps deps = {},
                     QWidget *parent = nullptr);
    ~PostsSocialShell() override;

    // Whether the main shell shows the posts tab.
    void setActive(bool active);
    bool active() const { return m_active; }

    void selectSection(int index);
    int section() const { return m_section; }
    int unreadCount() const { return m_unread; }
    // The client of the account the pages were made for; none when signed out.
    const std::optional<PostsApi> &api() const { return m_api; }
    bool refreshing() const { return m_running.has_value(); }
    bool refreshPending() const { return m_refreshTimer.isPending(); }

    // What a back gesture or key does while the tab is shown: the feed from
    // another section, the chats from the feed. False while not shown.
    bool back();

    // The pages as they stand; activity and the profile only while selected.
    PostsTab *feedPage() const;
    PostsSearchScreen *searchPage() const;
    PostsTab *followingPage() const;
    PostsActivityScreen *activityPage() const;
    PostsProfileScreen *profilePage() const;
    PostsSectionPill *pill(int index) const { return m_pills.at(static_cast<size_t>(index)); }
    QScrollArea *pillRow() const { return m_pillRow; }
    QAbstractButton *savedButton() const { return m_saved; }
    QAbstractButton *settingsButton() const { return m_settings; }
    QAbstractButton *profileButton() const { return m_avatarButton; }
    InitialsAvatar *avatar() const { return m_avatar; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBar();
    void follow();
    void makePages();
    void placeSection();
    void applyActive();
    void refreshAvatar();
    void bindEvents();
    void unbindEvents();
    void activityChanged();
    void refreshUnread();
    static QCoro::Task<> loadUnread(QPointer<PostsSocialShell> self, PostsApi api, int serial);
    void setUnread(int count);
    void revealSelectedPill();
    void openSaved();
    static QCoro::Task<> openSettings(QPointer<PostsSocialShell> self, PostsApi api, int serial);

    AppState &m_state;
    bool m_active;
    std::function<void()> m_onExit;
    PostsDeps m_deps;
    std::optional<PostsApi> m_api;
    // Raised with every client made: an answer names the one it was asked by.
    int m_serial = 0;
    int m_section = feed;
    int m_unread = 0;
    // The client (by its serial) whose summary request is running.
    std::optional<int> m_running;
    // A refresh came due while one ran: one more runs after it.
    bool m_again = false;
    bool m_bound = false;
    DebouncedTimer m_refreshTimer;

    QWidget *m_content = nullptr;
    QScrollArea *m_pillRow = nullptr;
    std::array<PostsSectionPill *, kSections> m_pills{};
    QStackedWidget *m_stack = nullptr;
    std::array<QWidget *, kSections> m_holders{};
    QPointer<PostsTab> m_feed;
    QPointer<PostsSearchScreen> m_search;
    QPointer<PostsTab> m_following;
    QPointer<PostsActivityScreen> m_activity;
    QPointer<PostsProfileScreen> m_profile;
    QAbstractButton *m_saved = nullptr;
    QAbstractButton *m_settings = nullptr;
    QAbstractButton *m_avatarButton = nullptr;
    InitialsAvatar *m_avatar = nullptr;
};

} // namespace velmina
