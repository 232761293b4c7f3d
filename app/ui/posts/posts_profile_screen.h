#pragma once

// One person's posts profile: the cover with the avatar, the name, handle,
// bio and birthday, the counters, the follow button and its request
// states, and the publications in four sections (wall, photos, videos,
// articles) with paging. The own profile offers instead the account data,
// the follow requests, a new post or article and a menu with the cover,
// drafts and privacy. The record is kept as the service sent it and never
// changed here: every change is made on the service and followed by a
// reload, of which only the newest applies. One follow or cover change
// runs at a time (busy); a next page runs beside them.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmina {

class PostsCardColumn;
class TabPullRefresh;

// The cover: 180 high, corners rounded 24, the picture scaled to cover it,
// else the primary container colour (with the large icon once it is known
// that there is no picture).
class PostsProfileCover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr double kRadius = 24;
    explicit PostsProfileCover(QWidget *parent = nullptr);
    // None: no picture (yet or at all); `withIcon` for a profile without one.
    void setPicture(std::optional<QImage> picture, bool withIcon);
    const std::optional<QImage> &picture() const { return m_picture; }
    bool showsIcon() const { return m_icon; }
    QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_picture;
    bool m_icon = false;
};

// The width a cover is decoded at: the logical width times the pixel
// ratio, rounded up, within 1..1440.
int postsCoverDecodeWidth(double logicalWidth, double pixelRatio);

class PostsProfileScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    PostsProfileScreen(const PostsApi &api, QString profileId, bool embedded, bool active, PostsDeps deps = {},
                       QWidget *parent = nullptr);
    ~PostsProfileScreen() override;

    // The profile and the first page of the current section.
    QCoro::Task<> load();
    void next();
    void follow();
    void chooseSection(const QString &section);
    void runMenu(const QString &value);
    // The menu's values in order, as it is built now.
    QStringList menuValues() const;
    void changeCover(bool remove = false);
    void openEditor(const QString &kind);
    void message();
    void setActive(bool active);

    bool isRefreshing() const override { return m_loadsRunning > 0; }
    void startRefresh() override;

    const std::optional<Json> &profile() const { return m_profile; }
    const std::vector<Json> &posts() const;
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &section() const { return m_section; }
    bool busy() const { return m_busy; }
    bool loadingMore() const { return m_loadingMore; }
    int loadsFinished() const { return m_loadsFinished; }
    PostsCardColumn *column() const { return m_column; }
    PostsProfileCover *cover() const { return m_cover; }

private:
    static QCoro::Task<> loadOf(QPointer<PostsProfileScreen> self);
    void rebuild();
    QWidget *buildCoverBlock();
    QWidget *buildCounters();
    QWidget *buildActions();
    QWidget *buildChips();
    void rebuildFooter();
    void fetchCover();
    PostsPath publicationsPath(const QString &section, const std::optional<QString> &cursor) const;
    bool own() const;
    void reloadAfter(QCoro::Task<std::optional<QVariant>> pushed);
    void report();
    void copyLink();

    PostsApi m_api;
    QString m_profileId;
    bool m_embedded;
    bool m_active;
    PostsDeps m_deps;
    std::optional<Json> m_profile;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    QString m_section = QStringLiteral("wall");
    int m_generation = 0;
    int m_coverGeneration = 0;
    bool m_busy = false;
    bool m_loadingMore = false;
    // The next footer makes the albums section anew.
    bool m_renewAlbums = false;
    int m_loadsRunning = 0;
    int m_loadsFinished = 0;

    QStackedWidget *m_stack;
    QWidget *m_placeholder;
    PostsCardColumn *m_column;
    QWidget *m_header;
    QVBoxLayout *m_headerRows;
    QWidget *m_footer;
    QVBoxLayout *m_footerRows;
    PostsProfileCover *m_cover = nullptr;
    TabPullRefresh *m_pull = nullptr;
};

} // namespace velmina
