/*
 * Keeps the stories feed, the set of hidden authors and a flat list of story records for the
 * signed-in account, and sends the user's story actions to the server. The feed and the hidden set
 * together determine a filtered copy, which has to be rebuilt whenever either changes. Most
 * actions take a guard, await the answer, and only then edit the local state and notify listeners,
 * so a failed request leaves the feed as it was. A change of account during such a wait either
 * throws StaleAnswer to the caller or is turned into an error text. Socket events edit the flat
 * list directly or schedule a delayed reload of the feed.
 */
#include "state/stories/stories_state.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/record_json.h"
#include "utils/async.h"

#include <QtCore/QDebug>
#include <QtCore/QRandomGenerator>
#include <algorithm>

namespace velmina {

namespace {

QString tr(const char *russian) { return l10n::tr(QString::fromUtf8(russian)); }

// The id goes through pathSegment() because it comes from outside; the tail is appended as it is
// and brings its own slash, so "42" with "/like" gives "/stories/42/like".
QString storyPath(const QString &storyId, const char *tail = nullptr)
{
    QString path = QStringLiteral("/stories/") + pathSegment(storyId);
    if (tail)
        path += QLatin1String(tail);
    return path;
}

// Only status 200 passes, but the body may be any JSON except null. Callers that need an object
// check for it themselves.
bool isOkWithBody(const HttpResult &result)
{
    return result.isResponse() && result.response().status == 200 && !result.response().body.is_null();
}

// Goes by the "success" flag in the body and does not look at the status, so an answer without the
// flag counts as a refusal.
bool succeeded(const HttpResult &result)
{
    return result.isResponse() && result.response().body.is_object() && readFlag(result.response().body, {"success"});
}

// The answer's or the failure's body.
const Json *bodyOf(const HttpResult &result)
{
    return result.isResponse() ? &result.response().body : result.error().body();
}

std::optional<QString> bodyError(const HttpResult &result)
{
    // A failure may carry no body at all, hence the null check. A null "error" counts as none,
    // which lets the caller's fallback text show.
    const Json *body = bodyOf(result);
    if (body && body->is_object() && body->contains("error") && !(*body)["error"].is_null())
        return textForm((*body)["error"]);
    return std::nullopt;
}

QString itemId(const Json &item) { return idToString(field(item, "_id")); }

} // namespace

StoriesState::StoriesState(AppState &state, std::function<int(int)> randomBelow)
    : StateArea(state), m_randomBelow(std::move(randomBelow))
{
    // An empty function would throw when the refresh delay is drawn, so the default is put in
    // place here.
    if (!m_randomBelow)
        m_randomBelow = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
}

QString StoriesState::preferenceKey(const QString &userId)
{
    // The user id is part of the key, so accounts on one device keep separate hidden lists.
    return QStringLiteral("hidden_story_authors_user_") + userId;
}

QString StoriesState::feedAuthorId(const Json &group)
{
    if (!group.is_object())
        return {};
    const Json *user = field(group, "user");
    // A "user" object decides the answer even when "userId" is there too. {"user": {"_id": "7"}},
    // {"userId": "7"} and {"user": "7"} all name author "7".
    if (user && user->is_object())
        return idToString(field(*user, {"_id", "id"}));
    if (const Json *userId = field(group, "userId"))
        return idToString(userId);
    return idToString(user);
}

// Replacing the feed goes through here so that the filtered copy follows it. Listeners are not
// told; the caller notifies once its other changes are made.
void StoriesState::setFeed(Json feed)
{
    m_feed = std::move(feed);
    rebuildVisible();
}

void StoriesState::rebuildVisible()
{
    // Left empty when nobody is hidden, because visibleStories() then returns m_feed itself. Code
    // that changes m_hidden must call this afterwards, or the views read an outdated copy.
    m_visible = Json::array();
    if (m_hidden.isEmpty())
        return;
    for (const Json &group : m_feed)
        if (isJsonTrue(field(group, "official")) || !m_hidden.contains(feedAuthorId(group)))
            m_visible.push_back(group);
}

// Edits the matching items in place, in every group that holds one, and returns whether a match
// was found, not whether its content differs.
template <typename Change>
bool StoriesState::changeItems(const QString &storyId, Change change)
{
    bool changed = false;
    for (Json &group : m_feed) {
        if (!group.is_object() || !group.contains("items") || !group["items"].is_array())
            continue;
        for (Json &item : group["items"])
            if (item.is_object() && itemId(item) == storyId) {
                change(item);
                changed = true;
            }
    }
    // m_visible holds copies of the groups, so an edit in m_feed does not show there until the
    // rebuild.
    if (changed)
        rebuildVisible();
    return changed;
}

QCoro::Task<> StoriesState::loadStoriesFeed()
{
    // Checked and set with no wait in between, so two calls cannot both get past it.
    if (m_feedLoading)
        co_return;
    const WaitGuard noted = guard();
    m_feedLoading = true;
    state().notifyListeners();
    if (state().sessionToken()) {
        if (Preferences *preferences = state().preferences()) {
            // The saved list is read before the request, so the feed already on screen is filtered
            // at once and the new one as soon as it lands.
            m_hidden.clear();
            for (const QString &id : preferences->getStringList(preferenceKey(noted.userId())).value_or(QStringList()))
                m_hidden.insert(id);
            rebuildVisible();
        }
        try {
            const ResultMap result = co_await noted.waitFor(api().getStoriesFeed());
            if (result.success()) {
                const Json *list = field(result.json(), "stories");
                if (!list)
                    list = field(result.json(), "data");
                Json groups = Json::array();
                if (list && list->is_array()) {
                    for (const Json &group : *list)
                        if (group.is_object())
                            groups.push_back(group);
                    // An array replaces the feed, even an empty one. With neither "stories" nor
                    // "data" found the feed is emptied, while a value of another kind leaves the
                    // old feed in place.
                    setFeed(std::move(groups));
                } else if (!list) {
                    setFeed(std::move(groups));
                }
            }
        } catch (const StaleAnswer &) {
            // The new account's state was reset; its flags are its own.
            throw;
        } catch (const std::exception &error) {
            qDebug().noquote() << "loadStoriesFeed error:" << error.what();
        }
        // Set after a failed request too: it says that an attempt has ended, not that the feed is
        // fresh. Without a session token it is left alone.
        m_feedLoaded = true;
    }
    m_feedLoading = false;
    state().notifyListeners();
}

// Reads the same feed answer as loadStoriesFeed() but fills the flat m_stories and leaves m_feed
// alone. Errors thrown during the wait go to the caller.
QCoro::Task<> StoriesState::loadStories()
{
    const WaitGuard noted = guard();
    const ResultMap result = co_await noted.waitFor(api().getStoriesFeed());
    const Json *list = field(result.json(), "stories");
    if (!result.success() || !list || !list->is_array())
        co_return;
    // Cleared only once the answer has proved usable, so a failed load keeps the earlier records.
    m_stories.clear();
    for (const Json &item : *list)
        if (item.is_object())
            m_stories.push_back(Story::fromJson(item, clock()));
    state().notifyListeners();
}

QCoro::Task<StoryPublishResult> StoriesState::publishStory(NewStory story)
{
    // Shared ownership lets the request hold the form for as long as the upload needs it.
    auto form = std::make_shared<MultipartForm>();
    const auto add = [&](const char *name, QByteArray data, QByteArray fileName = {}) {
        MultipartForm::Part part;
        part.name = name;
        part.fileName = std::move(fileName);
        part.data = std::move(data);
        form->parts.push_back(std::move(part));
    };
    add("file", story.bytes, story.fileName.toUtf8());
    // An absent optional value leaves its part out of the form altogether, which the server can
    // tell from an empty one.
    if (story.description)
        add("description", story.description->toUtf8());
    if (story.privacy)
        add("privacy", story.privacy->toUtf8());
    if (story.overlays)
        add("overlays", QByteArray::fromStdString(dumpJson(*story.overlays)));
    if (story.durationMs)
        add("duration", QByteArray::number(*story.durationMs));

    const WaitGuard noted = guard();
    // Only read into the outcome and handed on: the story screen awaits it through its own guard.
    const HttpResult result = co_await noted.waitRegardless(
        WaitGoesOn::CallerChecks, api().postWithLongTimeout(QStringLiteral("/stories"), std::shared_ptr<const MultipartForm>(form)));
    // The new story is only handed to the caller; neither the feed nor the flat list gains it
    // here.
    if (isOkWithBody(result)) {
        const Json &body = result.response().body;
        co_return StoryPublishResult{std::nullopt, body.is_object() ? body : Json::object()};
    }
    if (result.isResponse())
        co_return StoryPublishResult{bodyError(result).value_or(tr("Ошибка публикации"))};
    co_return StoryPublishResult{describeRequestError(result.error(), tr("Не удалось выполнить действие. Повторите попытку."))};
}

QCoro::Task<std::optional<QString>> StoriesState::deleteStory(QString storyId)
{
    const WaitGuard noted = guard();
    ResultMap result;
    try {
        result = co_await noted.waitFor(api().deleteStory(storyId));
    } catch (const StaleAnswer &) {
        // The local state now belongs to another account, so nothing is removed from it.
        co_return tr("Аккаунт изменился");
    }
    if (!result.success()) {
        const QString error = result.error();
        co_return error.isEmpty() ? QStringLiteral("Failed to delete story") : error;
    }
    std::erase_if(m_stories, [&](const Story &story) { return story.id == storyId; });
    Json feed = Json::array();
    // Works on a copy of each group, since `items` points into it while `kept` is being filled. A
    // group with stories 1 and 2 loses only 2 when 2 is deleted; a group left with no items is
    // dropped, so the strip shows no empty author.
    for (Json group : m_feed) {
        Json kept = Json::array();
        if (const Json *items = field(group, "items"); items && items->is_array())
            for (const Json &item : *items)
                if (!item.is_object() || idToString(field(item, {"_id", "id"})) != storyId)
                    kept.push_back(item);
        if (kept.empty())
            continue;
        group["items"] = std::move(kept);
        feed.push_back(std::move(group));
    }
    setFeed(std::move(feed));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StoriesState::deleteAllStories()
{
    if (!state().currentUser())
        co_return tr("Нет активного аккаунта");
    const WaitGuard noted = guard();
    // Taken from the guard, so the groups and records removed below are those of the account the
    // request was made for.
    const QString userId = noted.userId();
    // A placeholder so that the result outlives the try block; the awaited answer overwrites it
    // before it is read.
    HttpResult result = HttpError{};
    try {
        result = co_await noted.waitFor(api().deleteRequest(QStringLiteral("/stories/all/history")));
    } catch (const StaleAnswer &) {
        co_return tr("Аккаунт изменился");
    }
    if (succeeded(result)) {
        Json feed = Json::array();
        for (const Json &group : m_feed)
            if (feedAuthorId(group) != userId)
                feed.push_back(group);
        setFeed(std::move(feed));
        std::erase_if(m_stories, [&](const Story &story) { return story.userId == userId; });
        state().notifyListeners();
        co_return std::nullopt;
    }
    if (result.isResponse())
        co_return tr("Не удалось удалить истории");
    co_return describeRequestError(result.error(), tr("Не удалось выполнить действие. Повторите попытку."));
}

QCoro::Task<StoryReactionResult> StoriesState::reactToStory(QString storyId, std::optional<QString> emoji)
{
    const QString refused = tr("Не удалось поставить реакцию");
    const WaitGuard noted = guard();
    HttpResult result = HttpError{};
    try {
        Json body = Json::object();
        body["emoji"] = jsonText(emoji);
        result = co_await noted.waitFor(api().postJson(storyPath(storyId, "/reaction"), std::move(body)));
    } catch (const StaleAnswer &) {
        co_return StoryReactionResult{std::nullopt, refused};
    }
    if (!succeeded(result))
        co_return StoryReactionResult{std::nullopt, refused};
    // The reaction stored is the one the answer names, not the emoji that was sent, so the feed
    // follows what the server accepted.
    const std::optional<QString> reaction = readOptionalText(result.response().body, {"reaction"});
    changeItems(storyId, [&](Json &item) { item["myReaction"] = jsonText(reaction); });
    state().notifyListeners();
    co_return StoryReactionResult{reaction, std::nullopt};
}

QCoro::Task<StoryLikeResult> StoriesState::likeStory(QString storyId)
{
    // Presses are numbered from 1 across all stories, so 0, which value() gives for a missing
    // entry, never equals a real press.
    const quint64 press = ++m_likePresses;
    m_likePress.insert(storyId, press);
    const WaitGuard noted = guard();
    const HttpResult result = co_await noted.waitFor(api().postJson(storyPath(storyId, "/like"), Json::object()));
    // Say presses 1 and 2 go out for one story. If answer 1 comes first, the entry holds 2, so 1
    // is superseded and the entry stays for 2. If answer 2 comes first, it matches and removes the
    // entry, and answer 1 then finds 0 and is superseded as well.
    const bool newest = m_likePress.value(storyId) == press;
    if (newest)
        m_likePress.remove(storyId);
    StoryLikeResult answer;
    answer.superseded = !newest;
    if (isOkWithBody(result)) {
        const Json &raw = result.response().body;
        const Json body = raw.is_object() ? raw : Json::object();
        const Json *liked = field(body, {"isLiked", "liked"});
        // Without a boolean in the answer the press counts as a like; a count that is not an
        // integer becomes 0. The count is only returned, never written into the feed.
        answer.liked = liked && liked->is_boolean() ? liked->get<bool>() : true;
        const Json *count = field(body, "likesCount");
        answer.likesCount = count && count->is_number_integer() ? count->get<qint64>() : 0;
        if (newest)
            applyStoryLike(storyId, answer.liked);
    } else if (result.isResponse()) {
        answer.error = bodyError(result).value_or(tr("Ошибка"));
    } else {
        // A refusal's own text before the transport's: "Закрыто" says more
        // than "try again".
        answer.error = describeHttpClientError(result.error());
    }
    co_return answer;
}

void StoriesState::applyStoryLike(const QString &storyId, bool liked)
{
    const QString userId = state().currentUserId();
    if (!state().currentUser())
        return;
    const bool changed = changeItems(storyId, [&](Json &item) {
        Json likes = item.contains("likes") && item["likes"].is_array() ? item["likes"] : Json::array();
        Json kept = Json::array();
        bool has = false;
        // For user "me", liking turns [a] into [a, me] and leaves [a, me] as it is; unliking turns
        // [a, me] into [a]. Ids are compared as text, so a numeric id matches too.
        for (const Json &id : likes) {
            const bool mine = textForm(id) == userId;
            has = has || mine;
            if (liked || !mine)
                kept.push_back(id);
        }
        if (liked && !has)
            kept.push_back(jsonText(userId));
        item["likes"] = std::move(kept);
    });
    if (changed)
        state().notifyListeners();
}

QCoro::Task<std::optional<QString>> StoriesState::hideStoriesOf(QString authorId)
{
    // No account, an empty author id and the user's own id are all refused with the same text
    // before anything is sent.
    if (!state().currentUser() || authorId.isEmpty() || authorId == state().currentUserId())
        co_return tr("Нельзя скрыть собственные истории");
    const WaitGuard noted = guard();
    HttpResult result = HttpError{};
    try {
        result = co_await noted.waitFor(api().postJson(storyPath(authorId, "/hide"), Json::object()));
    } catch (const StaleAnswer &) {
        co_return tr("Аккаунт изменился");
    }
    if (!succeeded(result)) {
        if (result.isResponse())
            co_return tr("Не удалось скрыть истории");
        co_return describeRequestError(result.error(), tr("Не удалось выполнить действие. Повторите попытку."));
    }
    QSet<QString> hidden = m_hidden;
    hidden.insert(authorId);
    if (Preferences *preferences = state().preferences()) {
        // A QSet has no fixed order, so the list is sorted to make equal sets save the same way.
        QStringList list(hidden.begin(), hidden.end());
        list.sort();
        // Saving matters beyond a restart: the next loadStoriesFeed() refills m_hidden from the
        // preferences and would otherwise forget this author. With no preferences the hiding lives
        // in memory only.
        preferences->setStringList(preferenceKey(noted.userId()), list);
    }
    m_hidden = std::move(hidden);
    // The author's groups leave m_feed itself, official ones included. m_hidden is already set by
    // now, so the rebuild inside setFeed() filters with the new set.
    Json feed = Json::array();
    for (const Json &group : m_feed)
        if (feedAuthorId(group) != authorId)
            feed.push_back(group);
    setFeed(std::move(feed));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<StoryStatsResult> StoriesState::loadStoryStats(QString storyId)
{
    const WaitGuard noted = guard();
    // Only read into the outcome and handed on: the stats page awaits it through its own guard.
    const HttpResult result =
        co_await noted.waitRegardless(WaitGoesOn::CallerChecks, api().get(storyPath(storyId, "/stats")));
    if (isOkWithBody(result)) {
        const Json &body = result.response().body;
        co_return StoryStatsResult{std::nullopt, body.is_object() ? body : Json::object()};
    }
    // A status can come with a response or with a failure, so both are read before the two special
    // texts are chosen.
    const std::optional<int> status = result.isResponse() ? std::optional<int>(result.response().status) : result.error().status();
    if (status == 403)
        co_return StoryStatsResult{tr("Нет доступа к статистике")};
    if (status == 404)
        co_return StoryStatsResult{tr("История не найдена")};
    if (result.isResponse())
        co_return StoryStatsResult{bodyError(result).value_or(tr("Ошибка загрузки статистики"))};
    co_return StoryStatsResult{describeRequestError(result.error())};
}

QCoro::Task<> StoriesState::markStoryViewed(QString storyId)
{
    const WaitGuard noted = guard();
    // The answer is not looked at and the local feed stays unchanged; a change of account during
    // the wait still throws.
    co_await noted.waitFor(api().postJson(storyPath(storyId, "/view"), Json::object()));
}

QCoro::Task<> StoriesState::openStorySupport(QString storyId)
{
    const WaitGuard noted = guard();
    co_await noted.waitFor(api().postJson(storyPath(storyId, "/support-open"), Json::object()));
}

void StoriesState::onStoryUpdate(const Story &story)
{
    // A known story is replaced where it stands and a new one goes to the front. Only the flat
    // list changes; m_feed waits for its next load.
    const auto at = std::find_if(m_stories.begin(), m_stories.end(), [&](const Story &s) { return s.id == story.id; });
    if (at == m_stories.end())
        m_stories.insert(m_stories.begin(), story);
    else
        *at = story;
    state().notifyListeners();
}

void StoriesState::onOfficialStoryUpdate()
{
    if (state().isDisposed() || !state().sessionToken())
        return;
    // A new event drops the pending refresh and starts the delay again, so a burst of events ends
    // in one load.
    m_officialRefresh.reset();
    const WaitGuard noted = guard();
    // The delay is 500 ms plus 0 to 5999 ms, so 500 to 6499 ms in all; a draw of 1234 gives 1734
    // ms. The random part keeps clients that hear the same event from all asking at once.
    const Duration delay = kOfficialRefreshBase + std::chrono::milliseconds(m_randomBelow(kOfficialRefreshJitterMs));
    m_officialRefresh = clock().singleShot(delay, [this, noted] {
        // The account may have changed while the timer ran, so the guard is asked again before the
        // load starts.
        if (noted.holds())
            spawnDetached(loadStoriesFeed());
    });
}

void StoriesState::clearAccount()
{
    m_officialRefresh.reset();
    m_feed = Json::array();
    m_visible = Json::array();
    m_hidden.clear();
    m_stories.clear();
    // Without this reset, a load cut short by the account change would leave the flag up and block
    // every later loadStoriesFeed().
    m_feedLoading = false;
    m_feedLoaded = false;
    // m_likePresses is not reset, so a press made under the new account never gets a number
    // already used.
    m_likePress.clear();
}

// The timer's callback holds a plain `this`, so the pending refresh must be dropped before the
// object goes away.
void StoriesState::dispose() { m_officialRefresh.reset(); }

} // namespace velmina
