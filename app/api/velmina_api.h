#pragma once

// The one REST client of the app. Every server call goes through one chain:
// the request step (session tag, wait for a token refresh under way,
// trusted-device header, authorization), the response step (stale-session
// check, endpoint health note, HTML entities in display names) and the error
// step (endpoint fail-over notes, restriction and ban codes, retries of
// idempotent requests, one shared token refresh and a replay on 401, the
// unauthorized callback). Feature calls never throw: they answer ResultMap.
//
// The code is split by area: velmina_api_core.cpp (construction and the
// chain), velmina_api_tokens.cpp (tokens and refresh),
// velmina_api_helpers.cpp (request helpers and error texts),
// velmina_api_auth.cpp (sign-in and account calls), velmina_api_messages.cpp
// (message send and history), velmina_api_chats.cpp (chat and message
// feature calls, over the reply shapes of api/feature_replies.h),
// velmina_api_contacts.cpp (contacts, stories, support, assistant).

#include "api/http_transport.h"
#include "api/result_map.h"
#include "config/media_urls.h"
#include "utils/shared_task.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class EndpointManager;
class TrustedDeviceStore;
class UploadPause;
class UploadResumeStore;

// What the client tells the session owner about a 401 that ends or threatens
// the session.
struct UnauthorizedRequest {
    QString path;                           // as the caller gave it ("/auth/me")
    std::optional<QString> tokenAtDispatch; // the access token it was sent with
    std::optional<QString> code;            // the body's "code" (a refresh refusal's code in place of TOKEN_EXPIRED)
    std::optional<QString> message;         // the body's "error", else "message"
};

// Values that travel with a request through its retries and replays; never sent.
struct RequestMarkers {
    std::optional<quint64> authSessionAtDispatch;
    std::optional<QString> authTokenAtDispatch;
    bool authRefreshRequest = false; // the refresh itself: never waits for a refresh
    bool skipAutomaticRetry = false;
    int networkRetryAttempt = 0;
    bool authRefreshRetry = false; // already replayed once after a refresh
    bool replayableBody = false;   // a body with progress that may be sent again
    // Its answer is the screen's that asked, not the session's: it goes
    // without the session's token, and a sign-out or an account change while
    // it is under way does not cancel it.
    bool outsideSession = false;
};

struct ApiRequest {
    QByteArray method = "GET";
    // Relative to the base URL ("/auth/me"). Outside values go in as one
    // segment each through pathSegment().
    QString path;
    QueryItems query;
    std::optional<Json> json; // sent as JSON
    std::optional<QByteArray> rawBody; // sent as given (set "content-type" in headers)
    // The raw body handed to the network from the transport's sending thread
    // (HttpRequest::fromSendingThread): a large one.
    bool rawBodyFromSendingThread = false;
    std::shared_ptr<const MultipartForm> multipart;
    HttpHeaders headers; // win over the client's defaults
    std::optional<Duration> sendTimeout;
    std::optional<Duration> receiveTimeout;
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    bool followRedirects = true; // false: a redirect is an answer like any other
    // The answer's bytes as sent (`HttpResponse::raw`), not decoded: media.
    bool rawAnswer = false;
    // A long list the answer holds under this key is kept as its items'
    // text (`HttpResponse::items`), not decoded whole.
    std::string listKey;
    CancelTokenPtr cancelToken;
    RequestMarkers markers;
    // The base URL of the first dispatch; retries and replays keep it.
    QString baseUrl;
};

// ---- pure helpers ------------------------------------------------------------

// An outside value (id, cursor, code) as one percent-encoded path segment.
QString pathSegment(const QString &value);
// The path of a URL ("/auth/me"), without a leading "/api".
QString apiRequestPath(const QString &url);
// Sign-in, registration and refresh paths: never refreshed, never reported
// as unauthorized.
bool isAuthPath(const QString &path);
// Paths that carry the trusted-device header.
bool isAccountSecurityPath(const QString &path);
// Time-outs, connection errors and statuses 408, 429 and 500+.
bool isRetryableRequestError(const HttpError &error);
// Whether a path holds a "." or ".." segment (also percent-encoded) or an
// empty one after the leading "/"; such requests are refused.
bool hasUnsafeSegment(const QString &path);
// Multipart bodies never; bodies with progress only when marked replayable.
bool canReplayRequest(const ApiRequest &request);

// The user-facing text for a failed request; `error` null means a failure
// that is not one of the HTTP client. An empty fallback means
// "Не удалось выполнить запрос. Попробуйте ещё раз.".
QString describeRequestError(const HttpError *error, const QString &fallback = QString());
inline QString describeRequestError(const HttpError &error, const QString &fallback = QString())
{
    return describeRequestError(&error, fallback);
}
// The server's own "error" (else "message") when the body carries one, else
// describeRequestError.
QString describeHttpClientError(const HttpError &error, const QString &fallback = QString());
// The offset of that time from UTC (zero for a UTC time).
Duration localUtcOffset(const QDateTime &time);

// The optional parts of a message sent over REST (VelminaApi::postMessage);
// an absent one is not sent.
struct OutgoingMessage {
    std::optional<QString> replyToId = std::nullopt;
    std::optional<QString> fileUrl = std::nullopt;
    std::optional<QString> fileName = std::nullopt;
    std::optional<QString> type = std::nullopt;
    std::optional<Json> duration = std::nullopt; // in the caller's form
    std::optional<Json> waveform = std::nullopt; // list of levels; an empty one is not sent
    std::optional<Json> poll = std::nullopt;
    std::optional<Json> checklist = std::nullopt;
    std::optional<Json> location = std::nullopt;
    std::optional<Json> forwardedFrom = std::nullopt;
    std::optional<QString> forwardedContent = std::nullopt;
    std::optional<QString> forwardedSourceMessageId = std::nullopt; // an empty one is not sent
    std::optional<Json> systemMeta = std::nullopt;                  // an empty one is not sent
    std::optional<Json> viewDuration = std::nullopt;
    std::optional<Json> selfDestructDuration = std::nullopt;
    // Sent as "tempId" and "clientMessageId": the server keeps one
    // message per id, so a repeated send cannot make a second copy.
    std::optional<QString> clientMessageId = std::nullopt;
};

// ---- the client ---------------------------------------------------------------

class VelminaApi : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const UnauthorizedRequest &)> onUnauthorized;
        std::function<void(const Json &body)> onAccountRestricted;
        std::function<void(const Json &body)> onEntityBanned;
        // Awaited after a successful refresh, before requests are replayed.
        std::function<QCoro::Task<>(QString accessToken, QString refreshToken)> onTokensRefreshed;
    };
    // The device's refresh recovery key (sent with every refresh).
    using RecoveryKeyProvider = std::function<QCoro::Task<QString>()>;

    static constexpr Duration kConnectTimeout = std::chrono::seconds(45);
    static constexpr Duration kSendTimeout = std::chrono::seconds(45);
    static constexpr Duration kReceiveTimeout = std::chrono::seconds(90);
    static constexpr Duration kLongSendTimeout = std::chrono::seconds(120);
    static constexpr Duration kFirstRetryDelay = std::chrono::milliseconds(350);
    static constexpr Duration kSecondRetryDelay = std::chrono::milliseconds(900);
    static constexpr int kMaxNetworkRetries = 2;

    // Throws std::runtime_error when the active origin is not https.
    VelminaApi(Callbacks callbacks, EndpointManager &endpoints, HttpTransport &transport,
               TrustedDeviceStore *trustedDevices = nullptr, QObject *parent = nullptr);
    ~VelminaApi() override;

    QString baseUrl() const { return m_baseUrl; }
    // What the client runs on, for the services beside it.
    HttpTransport &transport() const { return m_transport; }
    EndpointManager &endpoints() const { return m_endpoints; }
    const HttpHeaders &defaultHeaders() const { return m_defaultHeaders; }
    // Sets or removes "X-Device-Name", "X-Client-Name" and "X-Device-Type"
    // (printable ASCII only; a value that cleans to nothing removes it).
    void setDeviceHeaders(const QString &clientName, const QString &deviceName);
    void setRecoveryKeyProvider(RecoveryKeyProvider provider) { m_recoveryKey = std::move(provider); }

    // ---- tokens and refresh (velmina_api_tokens.cpp)
    // A new auth session: everything under way for the old one ends as
    // "Account session changed"; a refresh under way is forgotten.
    void setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken);
    void setAccessToken(std::optional<QString> token);
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    quint64 authSession() const { return m_authSession; }
    // Single flight: concurrent callers share one refresh and its outcome.
    QCoro::Task<bool> refreshSession();
    // One refresh attempt; true when new tokens were taken within the session.
    QCoro::Task<bool> performRefresh();
    bool isRefreshing() const { return m_refreshInFlight.has_value(); }
    bool refreshUnavailable() const { return m_refreshUnavailable; }
    const std::optional<QString> &lastRefreshFailureCode() const { return m_lastRefreshFailureCode; }
    // Whether the last refusal ends the session (revoked, expired, reused …).
    bool hasTerminalAuthFailure() const;

    // ---- the chain (velmina_api_core.cpp)
    // Sends a request through every step. Answers a response for statuses
    // 200..299 and 401 (and the made-up 503 of a refresh without network),
    // an error for everything else.
    QCoro::Task<HttpResult> fetch(ApiRequest request);
    // Cancels every request under way and refuses later ones as cancelled:
    // the owner's end, so nothing stays suspended on a reply that will be
    // deleted with its manager.
    void cancelAll();

    // ---- request helpers (velmina_api_helpers.cpp)
    QCoro::Task<HttpResult> get(QString path, QueryItems query = {});
    QCoro::Task<HttpResult> postJson(QString path, Json body, HttpHeaders headers = {});
    QCoro::Task<HttpResult> putJson(QString path, Json body);
    QCoro::Task<HttpResult> deleteJson(QString path, Json body);
    QCoro::Task<HttpResult> deleteRequest(QString path);
    // Sign-in and security requests the server checks the trusted device for.
    QCoro::Task<HttpResult> postAuthRequest(QString path, Json body, std::optional<QString> email = std::nullopt);
    // A POST whose answer outlives the session it was sent in (see
    // RequestMarkers::outsideSession).
    QCoro::Task<HttpResult> postOutsideSession(QString path, Json body);
    QCoro::Task<HttpResult> postWithLongTimeout(QString path, Json body);
    QCoro::Task<HttpResult> putWithLongTimeout(QString path, Json body);
    // The same with a multipart form (a chat's fields and its avatar); never
    // sent twice, as a form is not replayed (velmina_api_forms.cpp).
    QCoro::Task<HttpResult> postWithLongTimeout(QString path, std::shared_ptr<const MultipartForm> form);
    QCoro::Task<HttpResult> putWithLongTimeout(QString path, std::shared_ptr<const MultipartForm> form);
    // The text for a refused registration.
    static QString registrationErrorMessage(const Json &body);

    // ---- sign-in and account calls (velmina_api_auth.cpp)
    QCoro::Task<ResultMap> login(QString email, QString password);
    QCoro::Task<ResultMap> loginTwoFactor(QString userId, QString code);
    QCoro::Task<ResultMap> registerAccount(QString email, QString password, std::optional<QString> username);
    // Tells the server, ignoring every failure, then drops the tokens.
    QCoro::Task<> logout();
    QCoro::Task<ResultMap> getMe();
    // The server's status map ({"restricted": false} for a body that is not
    // a map), "success" added; a failure map when the request failed.
    QCoro::Task<ResultMap> getRestrictionStatus();
    QCoro::Task<ResultMap> getSecurityStatus();
    QCoro::Task<ResultMap> getSessions();
    QCoro::Task<ResultMap> revokeSession(QString sessionId);
    QCoro::Task<ResultMap> revokeOtherSessions();
    QCoro::Task<ResultMap> requestTwoFactorCode(bool enabled);
    QCoro::Task<ResultMap> confirmTwoFactor(bool enabled, QString code);
    QCoro::Task<ResultMap> requestEmailChange(QString currentPassword, std::optional<QString> managementToken,
                                              QString newEmail);
    QCoro::Task<ResultMap> requestEmailVerification();
    QCoro::Task<ResultMap> getAccountCenter();
    QCoro::Task<ResultMap> markAccountCenterWarningSeen();
    struct ProfileChanges {
        std::optional<QString> avatar = std::nullopt;
        std::optional<QString> bio = std::nullopt;
        std::optional<QString> handle = std::nullopt;
        std::optional<QString> username = std::nullopt;
        bool setProfileChannel = false; // send "profileChannelId" (null clears it)
        std::optional<QString> profileChannelId = std::nullopt;
    };
    QCoro::Task<ResultMap> updateProfile(ProfileChanges changes);
    QCoro::Task<ResultMap> updateSettings(Json settings);

    // ---- message send and history (velmina_api_messages.cpp)
    static constexpr Duration kHistoryFirstWatchdog = std::chrono::seconds(7);
    static constexpr Duration kHistorySecondWatchdog = std::chrono::seconds(9);
    static constexpr Duration kHistoryRetryDelay = std::chrono::milliseconds(400);

    // The REST send of one message: "success" and the server's "message";
    // on failure "error" and (but after an unexpected error) "transient".
    QCoro::Task<ResultMap> postMessage(QString chatId, QString content, OutgoingMessage extras = {});
    // postMessage with a fresh random client message id and never a reply.
    QCoro::Task<ResultMap> sendMessage(QString chatId, QString content, OutgoingMessage extras = {});
    // One page of history around a message, else before one, else the
    // newest; two attempts under a 7 s and a 9 s watchdog.
    QCoro::Task<ResultMap> getChatMessages(QString chatId, std::optional<QString> aroundId = std::nullopt,
                                           std::optional<QString> beforeId = std::nullopt);
    // Removes a stored upload that will not be used; ignores every failure.
    QCoro::Task<> deleteUploadedFile(QString fileUrl);

    // ---- uploads (velmina_api_uploads.cpp)
    using SendProgress = std::function<void(qint64 sent, qint64 total)>;
    // (stage, fraction, speed text, time-left text) of a chunked upload.
    using ChunkedProgress = std::function<void(const QString &stage, double fraction, const QString &speed,
                                               const QString &eta)>;
    static constexpr qint64 kChunkedUploadThreshold = 33'554'432;
    static constexpr qint64 kUploadChunkSize = 8'388'608;
    static constexpr Duration kUploadSendTimeout = std::chrono::seconds(1800);
    static constexpr Duration kUploadReceiveTimeout = std::chrono::seconds(600);
    static constexpr Duration kChunkTimeout = std::chrono::seconds(120);
    static constexpr int kUploadStatusPolls = 30;
    // One multipart POST "/upload"; the HTTP response, or HttpClientError
    // for a failed request, a status outside 2xx or a cancel.
    QCoro::Task<HttpResponse> uploadBytes(QByteArray bytes, QString fileName, CancelTokenPtr cancelToken = nullptr,
                                          SendProgress onSendProgress = {});
    // The file streamed from disk; over 32 MiB through uploadLargeFile.
    QCoro::Task<HttpResponse> uploadFile(QString path, QString fileName, CancelTokenPtr cancelToken = nullptr,
                                         SendProgress onSendProgress = {});
    // In 8 MiB chunks over a server session that a later call for the same
    // file resumes; a result map in every ordinary case (throws only the
    // cancel that ends a status poll).
    QCoro::Task<ResultMap> uploadLargeFile(QString path, CancelTokenPtr cancelToken, QString fileName,
                                           ChunkedProgress progress, std::shared_ptr<UploadPause> pause = nullptr);
    // Where resume records live; none: no resume across calls.
    void setUploadResumeStore(std::shared_ptr<UploadResumeStore> store) { m_uploadResumes = std::move(store); }

    // ---- chats (velmina_api_chats.cpp)
    // The chat list with its maps kept as their text, each read into a tree
    // only when asked for: ten thousand chats are never one tree in memory.
    // `reply` is getChats' answer with its "chats" left empty; `chats` (never
    // null) holds them.
    struct ChatListReply {
        ResultMap reply;
        std::shared_ptr<const JsonItems> chats;
    };
    QCoro::Task<ChatListReply> getChatList();
    // The same with the maps as one tree under "chats".
    QCoro::Task<ResultMap> getChats();
    QCoro::Task<ResultMap> createChat(QStringList participants, QString type);
    // "mode" "everyone" deletes the chat for every member; none for the user alone.
    QCoro::Task<ResultMap> deleteChat(QString chatId, std::optional<QString> mode = std::nullopt);
    QCoro::Task<ResultMap> leaveChat(QString chatId);
    // Pins or unpins (the server toggles); the server's answer merged.
    QCoro::Task<ResultMap> setChatPinned(QString chatId);
    // 0 or less: until unmuted.
    QCoro::Task<ResultMap> muteChat(QString chatId, int durationMinutes);
    QCoro::Task<ResultMap> unmuteChat(QString chatId);
    // "clearedAt" as text when the server says when.
    QCoro::Task<ResultMap> clearChatHistory(QString chatId);
    // The server's object unchanged.
    QCoro::Task<ResultMap> getChatTheme(QString chatId);
    QCoro::Task<ResultMap> proposeChatTheme(QString chatId, Json payload, QString themeId);

    // ---- single messages (velmina_api_chats.cpp)
    QCoro::Task<ResultMap> editMessage(QString messageId, std::optional<QString> content,
                                       std::optional<QString> fileName = std::nullopt,
                                       std::optional<QString> fileUrl = std::nullopt);
    QCoro::Task<ResultMap> deleteMessage(QString messageId);
    QCoro::Task<ResultMap> hideMessageForMe(QString messageId);
    QCoro::Task<ResultMap> reportMessage(QString messageId, QString reason);
    QCoro::Task<ResultMap> addReaction(QString messageId, QString emoji);
    QCoro::Task<ResultMap> postReaction(QString messageId, QString emoji);
    QCoro::Task<ResultMap> sendVideoReaction(QString messageId, qint64 durationMs, QString fileUrl);
    QCoro::Task<ResultMap> openViewOnce(QString messageId);
    QCoro::Task<ResultMap> finishViewOnce(QString messageId);
    QCoro::Task<ResultMap> getForwardSource(QString messageId);
    // "comment" holds the edited comment.
    QCoro::Task<ResultMap> editThreadComment(QString messageId, QString commentId, QString content);

    // ---- scheduled messages (velmina_api_chats.cpp); times go out in UTC
    // with the given time's own offset in minutes
    QCoro::Task<ResultMap> getScheduledMessages();
    QCoro::Task<ResultMap> scheduleMessage(QString chatId, QString messageText, QDateTime scheduledAt,
                                           std::optional<Json> selfDestructDuration = std::nullopt);
    QCoro::Task<ResultMap> updateScheduledMessage(QString scheduledId, std::optional<QString> messageText,
                                                  std::optional<QDateTime> scheduledAt = std::nullopt);
    QCoro::Task<ResultMap> deleteScheduledMessage(QString scheduledId);
    QCoro::Task<ResultMap> sendScheduledNow(QString scheduledId);

    // ---- contacts, users, stories, support and the assistant
    // (velmina_api_contacts.cpp)
    // The support account's user id.
    static inline const QString kSupportUserId = QStringLiteral("777");
    QCoro::Task<ResultMap> getContacts();
    QCoro::Task<ResultMap> addContact(QString userId);
    QCoro::Task<ResultMap> removeContact(QString userId);
    QCoro::Task<ResultMap> getBlockedUsers();
    QCoro::Task<ResultMap> blockUser(QString userId);
    QCoro::Task<ResultMap> unblockUser(QString userId);
    // `now` gives the offset from UTC sent to the server.
    QCoro::Task<ResultMap> getTodayBirthdays(QDateTime now);
    QCoro::Task<ResultMap> getStoriesFeed();
    QCoro::Task<ResultMap> deleteStory(QString storyId);
    QCoro::Task<ResultMap> openSupportChat();
    struct SupportTicket {
        QString accountHint;
        QString clientId;
        QString contactEmail;
        QString message;
        qint64 startedAt = 0; // when the form was opened
        QString subject;
    };
    // The service's reply unchanged ("ticket", "accessToken").
    QCoro::Task<ResultMap> createSupportTicket(SupportTicket ticket);
    // The reply unchanged; a failure is a map with "error" alone.
    QCoro::Task<Json> getSupportTicket(QString ticketId, QString supportToken);
    QCoro::Task<Json> postSupportTicketMessage(QString ticketId, QString supportToken, QString message);
    QCoro::Task<ResultMap> runAiComposer(QString action, QString chatId, QString text);
    QCoro::Task<ResultMap> regenerateAiMessage(QString messageId);

private:
    // Straight on the shared client with its default headers and the
    // request's own: no token, no wait for a refresh, no retry, and a 401 or
    // 403 says nothing about the signed-in session. Statuses outside 2xx
    // answer as errors, as through the chain.
    QCoro::Task<HttpResult> sendOutsideChain(ApiRequest request);
    // What both share; `throughChain` false leaves out the three steps.
    QCoro::Task<HttpResult> dispatch(ApiRequest request, bool throughChain);
    // The three steps of the chain.
    QCoro::Task<std::optional<HttpError>> onRequest(ApiRequest &request);
    HttpResult onResponse(const ApiRequest &request, HttpResponse response);
    QCoro::Task<HttpResult> onRequestError(ApiRequest request, HttpError error);
    QCoro::Task<HttpResult> onUnauthorizedError(ApiRequest request, HttpError error);

    QCoro::Task<bool> runRefresh(quint64 run);
    bool isCurrent(const ApiRequest &request) const;
    HttpRequest toHttpRequest(const ApiRequest &request) const;

    Callbacks m_callbacks;
    EndpointManager &m_endpoints;
    HttpTransport &m_transport;
    TrustedDeviceStore *m_trustedDevices;
    RecoveryKeyProvider m_recoveryKey;
    QString m_baseUrl;
    HttpHeaders m_defaultHeaders;

    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<SharedTask<bool>> m_refreshInFlight;
    quint64 m_refreshRun = 0;
    quint64 m_authSession = 0;
    bool m_refreshUnavailable = false;
    std::optional<QString> m_lastRefreshFailureCode;
    std::vector<std::weak_ptr<CancelToken>> m_inFlight;
    bool m_cancelledAll = false;
    std::shared_ptr<UploadResumeStore> m_uploadResumes;
    QCoro::Task<> abortUploadSession(QString serverId);
};

} // namespace velmina
