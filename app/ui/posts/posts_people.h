#pragma once

// The people and pictures of posts lists: a person's round avatar (the
// picture over the first character of the name), the photo grid of a post
// or comment (one to three tiles, "+N" over the third), and the people
// screen: followers, followings, follow requests and the people who liked
// a post, paged with the service's cursor.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_deps.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class PictureSource;
class PostPrivateImage;

// A round avatar: the picture of "avatar" (decoded at `decodeFactor` ×
// the radius × the pixel ratio) over the first user-perceived character of
// "name" ("?" without one) on the primary container colour. Openable with a
// picture: a click shows it full screen.
class PostsAvatar : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double radius = 22;
        bool openable = false;
        bool upperInitial = false;
        // Times the radius, before the pixel ratio.
        double decodeFactor = 2;
        bool byPixelRatio = true;
    };
    PostsAvatar(AppState &state, const Json &person, Look look, QWidget *parent = nullptr);

    const QString &initial() const { return m_initial; }
    const std::optional<QString> &url() const { return m_url; }
    int decodePixels() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &m_state;
    Look m_look;
    QString m_initial;
    std::optional<QString> m_url;
    PictureSource *m_pictures = nullptr;
};

// In every posts list (radius 22), on a profile's header (39, openable)
// and beside a comment preview on a card (13).
PostsAvatar *makeSocialAvatar(AppState &state, const Json &person, double radius, bool openable = false,
                              QWidget *parent = nullptr);

// One to three tiles of a post's photos with 2-pixel gaps and rounded
// corners; 1 photo at 1.38 : 1, more at 1.65 : 1, "+N" over the third of
// more than three. A click on a tile opens the gallery at that photo.
class PostPhotoGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 2;
    PostPhotoGrid(const PostsApi &api, std::vector<Json> photos, QWidget *parent = nullptr);

    const std::vector<PostPrivateImage *> &tiles() const { return m_tiles; }
    QLabel *moreLayer() const { return m_more; }
    double aspectRatio() const;
    bool hasHeightForWidth() const override { return !m_tiles.empty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void openGallery(int index);

    PostsApi m_api;
    std::vector<Json> m_photos;
    std::vector<PostPrivateImage *> m_tiles;
    QLabel *m_more = nullptr;
};

class PostsPeopleScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    // `kind`: "followers", "following" or "requests" for a profile's
    // connections; the reaction value ("1") with `postId` for a post's.
    PostsPeopleScreen(const PostsApi &api, QString profileId, QString kind, QString title,
                      std::optional<QString> postId = std::nullopt, QWidget *parent = nullptr);

    // What a person's profile, opened from a row, needs of the app.
    void setDeps(PostsDeps deps) { m_deps = std::move(deps); }
    // The first page's path (`next`: the next page's, with the cursor).
    PostsPath requestPath(bool next = false) const;
    void load(bool reset);
    void respondToRequest(const Json &entry, bool accept);
    void removeFollower(const Json &entry);

    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override { load(true); }

    const std::vector<Json> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> nextCursor() const { return m_nextCursor; }
    QWidget *list() const { return m_list; }

private:
    void rebuild();
    QWidget *entryCard(const Json &entry);
    QCoro::Task<> act(PostsBody body, QByteArray method, PostsPath path);

    PostsApi m_api;
    QString m_profileId;
    QString m_kind;
    std::optional<QString> m_postId;
    PostsDeps m_deps;
    std::vector<Json> m_items;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    bool m_loading = false;
    QWidget *m_list;
    QVBoxLayout *m_rows;
};

} // namespace velmina
