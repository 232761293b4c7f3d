#pragma once

// The stories the strip and the viewer show and every story operation they
// offer. The feed is kept as the server sent it (author groups of loose
// maps) because the views read more of it than any record would hold; the
// flat list of `Story` records follows the feed answer's "stories" and the
// socket's "story_update". Every answer that lands after a wait belongs to
// the account it was asked for: a late one is dropped (a like included).

#include "models/story.h"
#include "state/state_area.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

struct NewStory {
    QByteArray bytes;
    QString fileName;
    std::optional<QString> description = std::nullopt;
    std::optional<qint64> durationMs = std::nullopt;
    std::optional<Json> overlays = std::nullopt;
    std::optional<QString> privacy = std::nullopt;
};

struct StoryPublishResult {
    std::optional<QString> error;
    Json story = Json::object();
};

struct StoryLikeResult {
    std::optional<QString> error;
    bool liked = false;
    qint64 likesCount = 0;
    // A later press on the same story was sent meanwhile: this answer is
    // not what the server holds now, and nothing of it was applied.
    bool superseded = false;
};

struct StoryReactionResult {
    std::optional<QString> reaction; // what the server now holds
    std::optional<QString> error;
};

struct StoryStatsResult {
    std::optional<QString> error;
    Json data = Json::object();
};

class StoriesState final : public StateArea {
public:
    // `randomBelow(n)`: a whole number in 0 .. n − 1; null: the process's
    // system-seeded generator.
    StoriesState(AppState &state, std::function<int(int)> randomBelow);

    static constexpr Duration kOfficialRefreshBase = std::chrono::milliseconds(500);
    static constexpr int kOfficialRefreshJitterMs = 6000;
    static QString preferenceKey(const QString &userId);

    // The author id of a feed group: "user"."_id", else "user"."id"; else
    // "userId"; else "user" itself.
    static QString feedAuthorId(const Json &group);

    const Json &feed() const { return m_feed; }
    // The feed without the hidden authors (official groups always stay);
    // with nobody hidden, the feed itself.
    const Json &visibleStories() const { return m_hidden.isEmpty() ? m_feed : m_visible; }
    const QSet<QString> &hiddenAuthors() const { return m_hidden; }
    const std::vector<Story> &stories() const { return m_stories; }
    bool feedLoading() const { return m_feedLoading; }
    bool feedLoaded() const { return m_feedLoaded; }
    bool officialRefreshPending() const { return m_officialRefresh && m_officialRefresh->isActive(); }

    // Single flight: a call while one runs ends at once.
    QCoro::Task<> loadStoriesFeed();
    QCoro::Task<> loadStories();
    QCoro::Task<StoryPublishResult> publishStory(NewStory story);
    QCoro::Task<std::optional<QString>> deleteStory(QString storyId);
    QCoro::Task<std::optional<QString>> deleteAllStories();
    // An absent emoji takes the reaction back.
    QCoro::Task<StoryReactionResult> reactToStory(QString storyId, std::optional<QString> emoji);
    QCoro::Task<StoryLikeResult> likeStory(QString storyId);
    void applyStoryLike(const QString &storyId, bool liked);
    QCoro::Task<std::optional<QString>> hideStoriesOf(QString authorId);
    QCoro::Task<StoryStatsResult> loadStoryStats(QString storyId);
    QCoro::Task<> markStoryViewed(QString storyId);
    QCoro::Task<> openStorySupport(QString storyId);

    // The socket's story events.
    void onStoryUpdate(const Story &story);
    void onOfficialStoryUpdate();

    // A new account becomes active: nothing of the previous one stays.
    void clearAccount();
    void dispose();

private:
    friend class AppStateTestAccess;
    void setFeed(Json feed);
    void rebuildVisible();
    // Each item of every group's "items" that is a map with this "_id".
    template <typename Change>
    bool changeItems(const QString &storyId, Change change);

    std::function<int(int)> m_randomBelow;
    Json m_feed = Json::array();
    Json m_visible = Json::array();
    QSet<QString> m_hidden;
    std::vector<Story> m_stories;
    bool m_feedLoading = false;
    bool m_feedLoaded = false;
    Timer m_officialRefresh;
    // The number of the newest like press per story.
    QHash<QString, quint64> m_likePress;
    quint64 m_likePresses = 0;
};

} // namespace velmina
