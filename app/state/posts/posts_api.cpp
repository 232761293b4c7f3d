/*
 * Runs the posts calls as coroutines over the session's client and turns their failures into
 * thrown errors. JSON calls meet in `requestOf`, which checks the account, sends, hands a bad
 * answer to `raiseOf` and checks the account again before it returns the map. Protected bytes go
 * another way, through a keyed cache whose loader is `fetchProtected`. Copies of a client share
 * one app state, and through it the media cache and the captcha challenge.
 */
#include "state/posts/posts_api.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "services/media_memory_caches.h"
#include "services/media_services.h"
#include "services/posts/posts_uploads.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

const QByteArray kPostsHeader = QByteArrayLiteral("X-Velmina-Posts");

// The helpers are noreturn, so a coroutine may end on one after an empty catch block without a
// co_return.
[[noreturn]] void stateError(const QString &message) { throw PostsError(PostsError::Kind::state, message); }
[[noreturn]] void argumentError(const QString &message) { throw PostsError(PostsError::Kind::argument, message); }
[[noreturn]] void throwAccountChanged() { stateError(l10n::tr(QStringLiteral("Аккаунт изменился"))); }

// Hex digits in lower case only: an id with "A" in it or one of 23 digits fails. Callers join the
// id to a path and a cache key as plain text.
bool isObjectId(const QString &text)
{
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{24}$"));
    return id.match(text).hasMatch();
}

// A failed answer as the HTTP client's error, with a text to show.
HttpError failureOf(HttpResult result)
{
    // An answer that arrived starts with an empty message, whatever its status, and gets its text
    // below; a transport error keeps the message it brought, if it has one.
    HttpError error = result.isResponse()
        ? HttpError{HttpErrorKind::BadResponse, QString(), std::move(result.response())}
        : std::move(result.error());
    if (error.message.isEmpty())
        error.message = describeRequestError(error);
    return error;
}

bool succeeded(const HttpResult &result)
{
    // The isResponse test comes first because a transport error has no status to read. Both ends
    // count, so 200 and 299 succeed and 304 does not.
    return result.isResponse() && result.response().status >= 200 && result.response().status <= 299;
}

} // namespace

PostsApi::PostsApi(AppState &state, CaptchaStep onCaptchaRequired)
    : m_state(&state)
    , m_onCaptchaRequired(std::move(onCaptchaRequired))
{
    // The id is fixed here. A client made while nobody is signed in keeps none, and stays refused
    // even after someone signs in.
    if (state.currentUser())
        m_accountId = state.currentUser()->id;
}

void PostsApi::ensureAccount() const
{
    // The two presence tests must come before the comparison, which dereferences both sides.
    if (!m_accountId || !m_state->currentUser() || m_state->currentUser()->id != *m_accountId)
        throwAccountChanged();
}

AccountMediaCache &PostsApi::mediaCache() const
{
    return m_state->mediaServices().accountMedia();
}

void PostsApi::invalidateMedia() const
{
    mediaCache().clear();
}

// A DELETE counts on whatever path and a POST never does. For PATCH and PUT the path decides: a
// post itself, a profile or the privacy settings.
bool PostsApi::changesAccess(const QByteArray &method, const QString &pathText)
{
    if (method == "DELETE")
        return true;
    if (method != "PATCH" && method != "PUT")
        return false;
    // The id must be followed by the end or a query, so "/<id>" and "/<id>?a=1" match while
    // "/<id>/comments" does not.
    static const QRegularExpression ownPost(QStringLiteral("^/[0-9a-f]{24}(\\?|$)"));
    return pathText.startsWith(QLatin1String("/profiles/")) || pathText.startsWith(QLatin1String("/privacy"))
           || ownPost.match(pathText).hasMatch();
}

QCoro::Task<Json> PostsApi::request(QByteArray method, PostsPath path, PostsBody body) const
{
    return requestOf(*this, method, std::move(path), std::move(body));
}

QCoro::Task<Json> PostsApi::requestOf(PostsApi self, QByteArray method, PostsPath path, PostsBody body)
{
    // A throw from here is raised inside the coroutine, so the caller meets it at its co_await and
    // not at the call.
    self.ensureAccount();
    const QString text = path.text();
    // The check reads the plain text of the path, while the request below takes its encoded form
    // and carries the query apart.
    if (!text.startsWith(QLatin1Char('/')) || text.contains(QLatin1String("://")))
        argumentError(l10n::tr(QStringLiteral("Некорректный путь")));
    ApiRequest request;
    request.method = method;
    request.path = QStringLiteral("/posts") + path.encoded();
    request.query = path.query;
    setHeader(request.headers, kPostsHeader, QByteArrayLiteral("1"));
    // With no body given (monostate) neither branch runs, and the request keeps both its JSON and
    // its form unset.
    if (const Json *json = std::get_if<Json>(&body))
        request.json = *json;
    else if (const auto *form = std::get_if<std::shared_ptr<const MultipartForm>>(&body))
        request.multipart = *form;
    // An answer that comes back to another account (or to a state that has
    // gone) ends the guard's wait; the section tells it so.
    const WaitGuard noted(*self.m_state);
    // Only StaleAnswer is caught, and it falls through to the account error after the block. What
    // `raise` throws passes out unchanged.
    try {
        auto sending = self.m_state->api().fetch(std::move(request));
        HttpResult result = co_await noted.waitFor(std::move(sending));
        // The chain hands a 401 back as an answer; here it is a failure like
        // every status outside 2xx.
        if (!succeeded(result)) {
            // `raise` ends in a throw on each of its paths, so the lines after this block see
            // nothing but 2xx answers.
            auto raising = self.raise(failureOf(std::move(result)));
            co_await noted.waitFor(std::move(raising));
        }
        // This comes before the cache is emptied and the body returned, so neither happens for a
        // client whose account is no longer signed in.
        self.ensureAccount();
        if (changesAccess(method, text))
            self.invalidateMedia();
        co_return postsMap(result.response().body);
    } catch (const StaleAnswer &) {
    }
    throwAccountChanged();
}

QCoro::Task<> PostsApi::raise(HttpError error) const
{
    return raiseOf(*this, std::move(error));
}

QCoro::Task<> PostsApi::raiseOf(PostsApi self, HttpError error)
{
    // Refused or missing content empties the cache, since bytes kept from earlier may no longer be
    // allowed. It happens before the account check, so it is done even when that check then
    // throws. A failure without an answer has no status and clears nothing.
    if (const std::optional<int> status = error.status();
        status && (*status == 401 || *status == 403 || *status == 404 || *status == 410))
        self.invalidateMedia();
    self.ensureAccount();
    // Without a body this is an empty map, so the lookups below find nothing and the general text
    // at the end is thrown.
    const Json body = postsMap(error.body() ? *error.body() : Json());
    // Must come before the dialog: the challenge recorded here is what the check after the dialog
    // looks for.
    self.m_state->sending().recordCaptchaIfRequired(body);
    if (readText(body, {"code"}) == QLatin1String("SPAM_DETECTED") && self.m_onCaptchaRequired) {
        const WaitGuard noted(*self.m_state);
        try {
            auto dialog = self.m_onCaptchaRequired();
            co_await noted.waitFor(std::move(dialog));
        } catch (const StaleAnswer &) {
            throwAccountChanged();
        }
        self.ensureAccount();
        // No challenge left means it was solved, yet the call still fails: the request is not sent
        // again, and the text asks the user to repeat the action. A challenge still there, as
        // after a dismissed dialog, falls through to the server's own text.
        if (!self.m_state->sending().captchaChallenge())
            stateError(l10n::tr(QStringLiteral("Проверка пройдена. Повторите действие.")));
    }
    if (const Json *text = field(body, "error"); text && !text->is_null())
        stateError(textForm(*text));
    stateError(l10n::tr(QStringLiteral("Не удалось связаться с сервером. Повторите попытку.")));
}

QCoro::Task<Json> PostsApi::uploadMedia(QByteArray bytes, QString fileName) const
{
    return uploadMediaOf(*this, std::move(bytes), std::move(fileName));
}

QCoro::Task<Json> PostsApi::uploadMediaOf(PostsApi self, QByteArray bytes, QString fileName)
{
    // The limit depends on the file name, and a file of exactly that size passes. The test comes
    // first, so an oversized file fails before anything is sent; the account is checked later, by
    // `request`.
    if (bytes.size() > postsUploadLimit(fileName))
        stateError(isPostsVideoName(fileName) ? l10n::tr(QStringLiteral("Видео до 64 МБ"))
                                              : l10n::tr(QStringLiteral("Файл до 12 МБ")));
    auto form = std::make_shared<MultipartForm>();
    MultipartForm::Part file;
    file.name = QByteArrayLiteral("file");
    file.fileName = fileName.toUtf8();
    // Moved, so the upload does not hold the file in memory twice; `bytes` must not be read after
    // this.
    file.data = std::move(bytes);
    form->parts.push_back(std::move(file));
    auto sending = self.request("POST", PostsPath{{QStringLiteral("media")}, {}}, std::shared_ptr<const MultipartForm>(form));
    const WaitGuard noted(*self.m_state);
    // Only read and handed on: each page awaits it through its own guard.
    const Json answer = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending));
    co_return postsMap(field(answer, "media") ? *field(answer, "media") : Json());
}

QCoro::Task<QByteArray> PostsApi::mediaBytes(QString mediaId) const
{
    return mediaBytesOf(*this, std::move(mediaId));
}

QCoro::Task<QByteArray> PostsApi::mediaBytesOf(PostsApi self, QString mediaId)
{
    // Needed here because neither `protectedBytesOf` nor `fetchProtected` calls `ensureAccount`
    // itself.
    self.ensureAccount();
    if (!isObjectId(mediaId))
        argumentError(l10n::tr(QStringLiteral("Некорректное вложение")));
    // The prefix keeps attachments and covers apart in the one cache, where a media id and a user
    // id could otherwise be the same key.
    auto loading = self.protectedBytes(QStringLiteral("media:") + mediaId, QStringLiteral("/posts/media/") + mediaId);
    const WaitGuard noted(*self.m_state);
    try {
        co_return co_await noted.waitFor(std::move(loading));
    } catch (const StaleAnswer &) {
    }
    throwAccountChanged();
}

QCoro::Task<QByteArray> PostsApi::profileCoverBytes(QString userId) const
{
    return profileCoverBytesOf(*this, std::move(userId));
}

QCoro::Task<QByteArray> PostsApi::profileCoverBytesOf(PostsApi self, QString userId)
{
    self.ensureAccount();
    if (!isObjectId(userId))
        argumentError(l10n::tr(QStringLiteral("Профиль")));
    auto loading = self.protectedBytes(QStringLiteral("cover:") + userId,
                                  QStringLiteral("/posts/profiles/") + userId + QStringLiteral("/cover"));
    const WaitGuard noted(*self.m_state);
    try {
        co_return co_await noted.waitFor(std::move(loading));
    } catch (const StaleAnswer &) {
    }
    throwAccountChanged();
}

QCoro::Task<QByteArray> PostsApi::fetchProtected(PostsApi client, QString path)
{
    // Straight on the session's client: no posts header and no failure
    // handling of the section; its errors reach the caller as they are.
    ApiRequest request;
    // The caller gives the whole path, "/posts" included, as nothing is put before it here.
    request.path = path;
    request.rawAnswer = true;
    const WaitGuard noted(*client.m_state);
    try {
        auto sending = client.m_state->api().fetch(std::move(request));
        HttpResult result = co_await noted.waitFor(std::move(sending));
        // Thrown as the client's error and not as a PostsError; a 403 here does not pass through
        // `raiseOf`, so it leaves the cache as it is.
        if (!succeeded(result))
            throw HttpClientError(failureOf(std::move(result)));
        co_return result.response().raw;
    } catch (const StaleAnswer &) {
    }
    throwAccountChanged();
}

QCoro::Task<QByteArray> PostsApi::protectedBytes(QString key, QString path) const
{
    return protectedBytesOf(*this, std::move(key), std::move(path));
}

QCoro::Task<QByteArray> PostsApi::protectedBytesOf(PostsApi self, QString key, QString path)
{
    // The loader holds its own copies of the client and the path. It is a plain lambda that calls
    // a static coroutine taking both by value: were the lambda itself the coroutine, its captures
    // would die with it while the load still waited.
    auto loading = self.mediaCache().load(key, [client = self, path] { return fetchProtected(client, path); });
    const WaitGuard noted(*self.m_state);
    // Only the bytes, handed on: each page awaits them through its own guard.
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(loading));
}

QCoro::Task<std::vector<Json>> PostsApi::categories() const
{
    return categoriesOf(*this);
}

QCoro::Task<std::vector<Json>> PostsApi::categoriesOf(PostsApi self)
{
    auto loading = self.request("GET", PostsPath{{QStringLiteral("categories")}, {}});
    const WaitGuard noted(*self.m_state);
    // Only read and handed on: each page awaits it through its own guard.
    const Json answer = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(loading));
    co_return postsMapList(field(answer, "items") ? *field(answer, "items") : Json());
}

QCoro::Task<> PostsApi::subscribe(QStringList postIds) const
{
    return subscribeOf(*this, std::move(postIds));
}

QCoro::Task<> PostsApi::subscribeOf(PostsApi self, QStringList postIds)
{
    // Made an array explicitly, so that an empty list is sent as [] and not as null.
    Json ids = Json::array();
    for (const QString &id : postIds)
        ids.push_back(id.toStdString());
    auto sending = self.request("PUT", PostsPath{{QStringLiteral("subscriptions")}, {}}, Json{{"posts", std::move(ids)}});
    const WaitGuard noted(*self.m_state);
    // Writes nothing here: the caller awaits it through its own guard.
    (void)co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending));
}

} // namespace velmina
