#pragma once

// The one way the posts section talks to its service. A client rides the
// session's client (`VelminaApi::fetch`: tokens, refresh, retries), puts every
// path under "/posts" with the section's header, belongs to the account that
// was signed in when it was made and refuses to send for, or hand an answer
// to, any other: each wait goes through the state's guard, and an answer
// that comes back to another account fails with "Аккаунт изменился". Inside
// the section a failure is a thrown `PostsError`; screens show
// `postsErrorText` of it. Protected media (attachments, covers) come through
// the state's account media cache, emptied whenever an answer may have
// changed who sees what. A client is small and never changes.

#include "api/http_transport.h"
#include "services/posts/posts_values.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AccountMediaCache;
class AppState;

using PostsBody = std::variant<std::monostate, Json, std::shared_ptr<const MultipartForm>>;

class PostsApi {
public:
    // Waits until the captcha dialog has closed.
    using CaptchaStep = std::function<QCoro::Task<>()>;

    // For the account signed in now (none: every request fails).
    explicit PostsApi(AppState &state, CaptchaStep onCaptchaRequired = {});

    AppState &appState() const { return *m_state; }
    const std::optional<QString> &accountId() const { return m_accountId; }
    bool hasCaptchaStep() const { return static_cast<bool>(m_onCaptchaRequired); }

    // The answer's body as a map (an empty one for anything else).
    QCoro::Task<Json> request(QByteArray method, PostsPath path, PostsBody body = {}) const;
    // The "media" of the answer.
    QCoro::Task<Json> uploadMedia(QByteArray bytes, QString fileName) const;
    QCoro::Task<QByteArray> mediaBytes(QString mediaId) const;
    QCoro::Task<QByteArray> profileCoverBytes(QString userId) const;

    // Throws "Аккаунт изменился" unless this client's account is signed in.
    void ensureAccount() const;
    void invalidateMedia() const;
    AccountMediaCache &mediaCache() const;

    // GET "/categories": its "items", each a map.
    QCoro::Task<std::vector<Json>> categories() const;
    // PUT "/subscriptions": the posts a feed shows.
    QCoro::Task<> subscribe(QStringList postIds) const;

    // Whether a successful answer to the request may have changed who may
    // see which media.
    static bool changesAccess(const QByteArray &method, const QString &pathText);

private:
    // The operations run on a copy of the client, so that a client made for
    // one call (a temporary) may go while the call waits.
    static QCoro::Task<Json> requestOf(PostsApi self, QByteArray method, PostsPath path, PostsBody body);
    static QCoro::Task<> raiseOf(PostsApi self, HttpError error);
    static QCoro::Task<Json> uploadMediaOf(PostsApi self, QByteArray bytes, QString fileName);
    static QCoro::Task<QByteArray> mediaBytesOf(PostsApi self, QString mediaId);
    static QCoro::Task<QByteArray> profileCoverBytesOf(PostsApi self, QString userId);
    static QCoro::Task<QByteArray> protectedBytesOf(PostsApi self, QString key, QString path);
    static QCoro::Task<std::vector<Json>> categoriesOf(PostsApi self);
    static QCoro::Task<> subscribeOf(PostsApi self, QStringList postIds);
    QCoro::Task<QByteArray> protectedBytes(QString key, QString path) const;
    static QCoro::Task<QByteArray> fetchProtected(PostsApi client, QString path);
    // Always throws: the failure as the section reads it.
    QCoro::Task<> raise(HttpError error) const;

    AppState *m_state;
    std::optional<QString> m_accountId;
    CaptchaStep m_onCaptchaRequired;
};

} // namespace velmina
