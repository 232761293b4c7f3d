/*
 * Carries the account's settings between the screens, the server and this device's preferences.
 * Methods that ask the server wait through a guard, so a wait begun for an account that is no
 * longer current ends before its answer is applied. Depending on the method, a failure comes back
 * as a text to show (an empty optional means success), inside a Json, or as a thrown error. An
 * accepted profile or business profile goes into AppState, is cached through the session state and
 * is then told to listeners. The download settings stay on the device, stored under names that
 * contain the account's key.
 */
#include "state/settings/account_settings.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "config/app_icon_service.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "state/settings/settings_texts.h"
#include "state/settings/appearance_settings.h"
#include "state/settings/external_sign_in.h"
#include "utils/storage_errors.h"

#include <QtCore/QDebug>
#include <cmath>

namespace velmina {

namespace {

using settings_texts::retryText;

// An empty text counts like a missing one and gives the fallback, so a blank server text does not
// become a blank message.
QString textOr(const Json &map, const char *key, const QString &fallback)
{
    const QString text = readText(map, {key});
    return text.isEmpty() ? fallback : text;
}

// Gives an object in every case: no response, or a body of another type, becomes {}. Callers rely
// on this, because Json::value() throws on anything that is not an object.
Json answerMap(const HttpResult &result)
{
    return result.isResponse() && result.response().body.is_object() ? result.response().body : Json::object();
}

// saveAutoDownloadSettings stores these names and loadAutoDownloadSettings compares them, so
// renaming one would make choices already stored unreadable.
const char *modeName(AutoDownloadNetworkMode mode)
{
    switch (mode) {
    case AutoDownloadNetworkMode::mobileAndWifi:
        return "mobileAndWifi";
    case AutoDownloadNetworkMode::never:
        return "never";
    // Leaves the switch for the shared return, which also gives a value outside the enum a name.
    case AutoDownloadNetworkMode::wifiOnly:
        break;
    }
    return "wifiOnly";
}

} // namespace

// Merges the answer's user into the current record and stores the result only when it carries the
// signed-in id. False means nothing was replaced, and callers then report a failure instead of
// caching.
bool AccountSettings::takeUser(const Json &value)
{
    const UserPtr user = state().mergeCurrentUser(value);
    if (!user || user->id != state().currentUserId())
        return false;
    state().replaceCurrentUser(user);
    return true;
}

// ---- privacy and the account's settings

QCoro::Task<std::optional<QString>> AccountSettings::savePrivacySettings(Json privacy)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> sending = api().updateSettings(Json{{"privacy", privacy}});
    // An answer that arrives for an account left meanwhile must not give
    // this account's privacy to the one now signed in: the guard ends it.
    const ResultMap answer = co_await noted.waitFor(std::move(sending));
    if (!answer.success())
        co_return textOr(answer.json(), "error", l10n::tr(QStringLiteral("Ошибка")));
    // The server has already taken the change. Without a user record there is nothing local to
    // update, so this still counts as success.
    const UserPtr user = state().currentUser();
    if (!user)
        co_return std::nullopt;
    Json settings = user->settings.value_or(Json::object());
    // is_object() is asked before value(), which throws on other types. A missing or malformed
    // privacy section starts as an empty map.
    Json merged = settings.is_object() && settings.value("privacy", Json()).is_object() ? settings["privacy"]
                                                                                         : Json::object();
    // Only the sent keys are overwritten: stored {a: 1, b: 2} with {b: 3} sent gives {a: 1, b: 3}.
    for (const auto &[key, value] : privacy.items())
        merged[key] = value;
    settings["privacy"] = merged;
    // The record holds privacy twice, as its own field and inside settings. Both get the same map,
    // so readers of either one agree.
    state().replaceCurrentUser(user->copyWith({.privacy = merged, .settings = settings}));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<> AccountSettings::refreshAccountSettings()
{
    // A change of the user that lands while the read is on its way (a
    // rename's answer) is newer than the read, which then applies nothing:
    // the settings are as new as they get, and that is no failure.
    const auto recordOf = [](const UserPtr &user) { return user ? user->toJson() : Json(); };
    // Taken before the fetch is started, because a snapshot taken later could already contain the
    // change it is meant to detect. The comparison below is by the record's full content.
    const Json askedOver = recordOf(state().currentUser());
    const WaitGuard noted = guard();
    QCoro::Task<bool> fetch = state().session().fetchCurrentUser();
    const bool fetched = co_await noted.waitFor(std::move(fetch));
    if (!fetched && recordOf(state().currentUser()) == askedOver)
        throw StateError(l10n::tr(QStringLiteral("Не удалось обновить настройки аккаунта")));
}

// ---- sessions

QCoro::Task<> AccountSettings::loadSessions(bool throwOnError)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> loading = api().getSessions();
    const ResultMap answer = co_await noted.waitFor(std::move(loading));
    const Json *list = readArray(answer.json(), {"sessions"});
    // One entry that is not an object rejects the whole answer, and m_sessions keeps the list it
    // had. An empty array passes and empties the list.
    if (answer.success() && list && std::all_of(list->begin(), list->end(), [](const Json &e) { return e.is_object(); })) {
        m_sessions.assign(list->begin(), list->end());
        state().notifyListeners();
        co_return;
    }
    // Without the flag a refused or malformed answer stays silent, which suits the reloads that
    // follow a revocation.
    if (throwOnError)
        throw StateError(textOr(answer.json(), "error", l10n::tr(QStringLiteral("Не удалось загрузить сессии"))));
}

QCoro::Task<> AccountSettings::revokeSessionRequest(QString sessionId)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> revoking = api().revokeSession(sessionId);
    const ResultMap answer = co_await noted.waitFor(std::move(revoking));
    if (!answer.success())
        throw StateError(answer.error());
    // The session is already revoked here, so the reload runs without throwOnError: an unreadable
    // list must not look like a failed revocation.
    QCoro::Task<> reloading = loadSessions(false);
    co_await noted.waitFor(std::move(reloading));
}

// Wraps revokeSessionRequest for screens that want a text instead of an exception. Only StateError
// becomes a text. One without a message gives the general retry text, since an empty optional
// would mean success.
QCoro::Task<std::optional<QString>> AccountSettings::revokeSession(QString sessionId)
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<> revoking = revokeSessionRequest(sessionId);
        co_await noted.waitFor(std::move(revoking));
    } catch (const StateError &error) {
        const QString text = QString::fromUtf8(error.what());
        co_return text.isEmpty() ? retryText() : text;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountSettings::revokeOtherSessions()
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось завершить другие сессии"));
    // Collected from the last loaded list before the wait, for a server that has no bulk request.
    // The current session is left out, as the one-by-one path would otherwise end it too.
    QStringList others;
    for (const Json &session : m_sessions) {
        if (readFlag(session, {"isCurrent"}))
            continue;
        const QString id = readText(session, {"id"}).trimmed();
        if (!id.isEmpty())
            others.push_back(id);
    }
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> bulk = api().revokeOtherSessions();
    const ResultMap answer = co_await noted.waitFor(std::move(bulk));
    if (!answer.success()) {
        const std::optional<qint64> status = readInt(answer.json(), {"status"});
        // An optional without a value differs from both numbers, so an answer without a status
        // returns its error here as well. Only 404 and 405 lead to the loop.
        if (status != 404 && status != 405)
            co_return textOr(answer.json(), "error", fallback);
        // A server without the bulk request: one session after the other.
        for (const QString &id : others) {
            QCoro::Task<ResultMap> single = api().revokeSession(id);
            const ResultMap ended = co_await noted.waitFor(std::move(single));
            // The first refusal stops the loop; sessions revoked before it stay revoked.
            if (!ended.success())
                co_return textOr(ended.json(), "error", fallback);
        }
    }
    QCoro::Task<> reloading = loadSessions(false);
    co_await noted.waitFor(std::move(reloading));
    co_return std::nullopt;
}

// ---- two-factor protection and e-mail

QCoro::Task<std::optional<QString>> AccountSettings::requestTwoFactorCode(bool enabled)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().requestTwoFactorCode(enabled);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    if (answer.success())
        co_return std::nullopt;
    co_return textOr(answer.json(), "error", l10n::tr(QStringLiteral("Не удалось отправить код подтверждения")));
}

QCoro::Task<std::optional<QString>> AccountSettings::setTwoFactorEnabled(bool enabled, QString code)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> confirming = api().confirmTwoFactor(enabled, code);
    ResultMap answer = co_await noted.waitFor(std::move(confirming));
    // The guard from before the request is handed on, so applying the answer stays tied to the
    // account that asked. The partial map lets the requested flag win over the settings in the
    // answer.
    QCoro::Task<std::optional<QString>> applying =
        state().appearance().applySettingsResponse(Json{{"is2FAEnabled", enabled}}, std::move(answer), noted);
    co_return co_await noted.waitFor(std::move(applying));
}

QCoro::Task<std::optional<QString>> AccountSettings::sendPasswordResetLink()
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку."));
    const WaitGuard noted = guard();
    try {
        QCoro::Task<HttpResult> request = api().postJson(QStringLiteral("/users/send-reset"), Json::object());
        const HttpResult answer = co_await noted.waitFor(std::move(request));
        if (!answer.isResponse())
            co_return describeRequestError(answer.error(), fallback);
        const HttpResponse &response = answer.response();
        if (response.status == 200)
            co_return std::nullopt;
        const Json body = response.body.is_object() ? response.body : Json::object();
        // The first key that holds a text wins, "error" before "message". The type is checked
        // first because get<std::string>() throws on anything else.
        for (const char *key : {"error", "message"})
            if (const Json *text = field(body, key); text && text->is_string())
                co_return toQString(text->get<std::string>());
        co_return l10n::tr(QStringLiteral("Ошибка"));
    } catch (const StaleAnswer &) {
        // Passed on instead of becoming a text, which would otherwise be shown to whichever
        // account is current by then.
        throw;
    } catch (const std::exception &) {
        co_return fallback;
    }
}

QCoro::Task<Json> AccountSettings::requestEmailChange(QString currentPassword, std::optional<QString> managementToken,
                                                      QString newEmail)
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<ResultMap> request = api().requestEmailChange(currentPassword, managementToken, newEmail);
        const ResultMap answer = co_await noted.waitFor(std::move(request));
        if (answer.success()) {
            // A missing or null "expiresIn" becomes 300, so a successful result always has a value
            // there. Any other value is passed on with its type unchanged.
            const Json *expires = field(answer.json(), "expiresIn");
            co_return Json{{"success", true},
                           {"code", toStd(readText(answer.json(), {"code"}))},
                           {"expiresIn", expires && !expires->is_null() ? *expires : Json(300)}};
        }
        co_return Json{{"success", false},
                       {"error", toStd(textOr(answer.json(), "error", l10n::tr(QStringLiteral("Не удалось отправить запрос"))))}};
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &) {
        // A thrown error takes the same shape as a refused request, so the screen has one form to
        // read.
        co_return Json{{"success", false}, {"error", toStd(describeRequestError(nullptr))}};
    }
}

// ---- profile

QCoro::Task<std::optional<QString>> AccountSettings::updateProfile(ProfileUpdate update)
{
    // Answers may come back in any order: one lands (and is saved) only while
    // nothing asked after it has landed, so the newest asked is what stays.
    const quint64 ticket = ++m_profileAsked;
    WaitGuard noted = guard();
    // Example: updates 1 and 2 are asked and 2 is answered first, so m_profileLanded is 2. When 1
    // comes back, 1 >= 2 is false and its wait ends before the record is touched.
    noted.whileWanted([this, ticket] { return ticket >= m_profileLanded; });
    VelminaApi::ProfileChanges changes{.avatar = update.avatar,
                                       .bio = update.bio,
                                       .handle = update.handle,
                                       .username = update.username,
                                       .setProfileChannel = update.updateProfileChannel,
                                       .profileChannelId = update.profileChannelId};
    QCoro::Task<ResultMap> sending = api().updateProfile(changes);
    const ResultMap answer = co_await noted.waitFor(std::move(sending));
    if (!answer.success())
        co_return textOr(answer.json(), "error", QStringLiteral("Failed to update profile"));
    const UserPtr user = state().mergeCurrentUser(answer["user"]);
    // Refused before m_profileLanded moves, so this answer does not outdate others still on their
    // way.
    if (user && user->id != state().currentUserId())
        co_return l10n::tr(QStringLiteral("Сервер вернул данные другого аккаунта. Профиль не изменён."));
    // An accepted answer without a usable user leaves the record as it is, but its ticket still
    // lands.
    if (user)
        state().replaceCurrentUser(user);
    // Set before the next wait, so an older answer arriving while the user is being cached already
    // finds it. This call's own wait goes on, because the condition allows an equal ticket.
    m_profileLanded = ticket;
    QCoro::Task<> caching = state().session().cacheCurrentUser();
    co_await noted.waitFor(std::move(caching));
    state().notifyListeners();
    co_return std::nullopt;
}

// ---- account centre

QCoro::Task<> AccountSettings::loadAccountCenter()
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> loading = api().getAccountCenter();
    ResultMap answer = co_await noted.waitFor(std::move(loading));
    // An answer marked as failed goes on when it carries a rating or has no error text; the checks
    // below then decide.
    if (!answer.success() && answer.contains("error") && !answer.contains("rating"))
        throw StateError(answer.error());
    Json map = answer.json();
    const Json *rating = field(map, "rating");
    // Needs a number from 0 to 100 inclusive: 87.5 passes, 101 and the text "87" do not.
    // is_number() comes first because get<double>() throws on a text.
    const bool ratingOk = rating && rating->is_number() && std::isfinite(rating->get<double>())
                          && rating->get<double>() >= 0 && rating->get<double>() <= 100;
    if (!ratingOk || !readArray(map, {"violations"}))
        throw StateError(l10n::tr(QStringLiteral("Не удалось загрузить состояние аккаунта")));
    // rating points into map, so the map is moved away only after the last check has used it.
    state().session().setAccountCenter(std::move(map));
    state().notifyListeners();
}

QCoro::Task<> AccountSettings::dismissAccountWarning()
{
    // Hidden and told to listeners before the server hears of it. The answer's content is not
    // looked at, so a refusal leaves the warning hidden here.
    state().session().setAccountWarningVisible(false);
    state().notifyListeners();
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> telling = api().markAccountCenterWarningSeen();
    co_await noted.waitFor(std::move(telling));
}

// ---- business profile

QCoro::Task<Json> AccountSettings::loadBusinessProfile()
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось загрузить бизнес-профиль"));
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> loading = api().get(QStringLiteral("/business-profile"));
    const HttpResult result = co_await noted.waitFor(std::move(loading));
    if (!result.isResponse())
        co_return Json{{"success", false}, {"error", toStd(describeRequestError(result.error(), fallback))}};
    if (!result.response().body.is_object())
        co_return Json{{"success", false},
                       {"error", toStd(l10n::tr(QStringLiteral("Сервер вернул некорректные данные бизнес-профиля")))}};
    // An object body goes to the caller as it came. Its status is not looked at here, so the
    // caller has to read the outcome from the fields.
    co_return result.response().body;
}

QCoro::Task<std::optional<QString>> AccountSettings::saveBusinessProfile(Json profile)
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось сохранить бизнес-профиль"));
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> saving = api().putJson(QStringLiteral("/business-profile"), std::move(profile));
    const HttpResult result = co_await noted.waitFor(std::move(saving));
    if (!result.isResponse())
        co_return describeRequestError(result.error(), fallback);
    const Json answer = answerMap(result);
    // The "success" flag decides, not the HTTP status. A refusal shows "message" first, then
    // "error", then the fallback.
    if (!readFlag(answer, {"success"}))
        co_return textOr(answer, "message", textOr(answer, "error", fallback));
    // A saved profile without a usable record of this account is reported as an error, because the
    // local user could not follow the change.
    if (!takeUser(answer.value("user", Json())))
        co_return l10n::tr(QStringLiteral("Сервер вернул некорректный профиль аккаунта"));
    QCoro::Task<> caching = state().session().cacheCurrentUser();
    co_await noted.waitFor(std::move(caching));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountSettings::disableBusinessProfile()
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось отключить бизнес-аккаунт"));
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> deleting = api().deleteRequest(QStringLiteral("/business-profile"));
    const HttpResult result = co_await noted.waitFor(std::move(deleting));
    if (!result.isResponse())
        co_return describeRequestError(result.error(), fallback);
    const Json answer = answerMap(result);
    // The short circuit keeps takeUser() from running on a refused request, so a refusal cannot
    // touch the record. Success without a usable user ends in the error text below.
    if (readFlag(answer, {"success"}) && takeUser(answer.value("user", Json()))) {
        QCoro::Task<> caching = state().session().cacheCurrentUser();
        co_await noted.waitFor(std::move(caching));
        state().notifyListeners();
        co_return std::nullopt;
    }
    co_return textOr(answer, "error", fallback);
}

// ---- linked sign-in methods

QCoro::Task<Json> AccountSettings::loadLinkedSignInMethods()
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> loading = api().get(QStringLiteral("/account/external"));
    const HttpResult result = co_await noted.waitFor(std::move(loading));
    // Failures leave as exceptions of two types: HttpClientError when there was no response,
    // StateError when the status or the body is not the expected one.
    if (!result.isResponse())
        throw HttpClientError(result.error());
    if (result.response().status == 200 && result.response().body.is_object())
        co_return result.response().body;
    throw StateError(l10n::tr(QStringLiteral("Не удалось загрузить связанные способы входа")));
}

QCoro::Task<> AccountSettings::unlinkExternalAccount(QString provider, QString managementToken)
{
    const WaitGuard noted = guard();
    QCoro::Task<Json> request = state().externalSignIn().requestExternalAuth(
        provider, QStringLiteral("unlink"), Json{{"managementToken", toStd(managementToken)}}, true);
    // The answer's content is not used; the caller learns of a failure only through an exception.
    co_await noted.waitFor(std::move(request));
}

// ---- automatic media download

QString AccountSettings::autoDownloadAccountKey() const
{
    // A blank id gives one shared key for use without an account. The key is part of stored
    // preference names, so changing its form would lose the settings kept under it.
    const QString id = state().currentUserId().trimmed();
    return id.isEmpty() ? QStringLiteral("anonymous") : id;
}

QCoro::Task<> AccountSettings::loadAutoDownloadSettings()
{
    Preferences *preferences = state().preferences();
    // Without preferences the settings in memory stay as they are, and the load ends without an
    // error.
    if (!preferences) {
        qDebug().noquote() << "Loading auto-download settings failed; using safe defaults: "
                              "the preferences are not available\n";
        co_return;
    }
    const QString account = autoDownloadAccountKey();
    AutoDownloadSettings loaded;
    const QString mode = preferences->getString(QStringLiteral("velmina_media_network_mode_") + account).value_or(QString());
    // "wifiOnly" has no branch: that name, a missing value and an unknown text all keep the mode a
    // new AutoDownloadSettings starts with.
    if (mode == u"mobileAndWifi")
        loaded.networkMode = AutoDownloadNetworkMode::mobileAndWifi;
    else if (mode == u"never")
        loaded.networkMode = AutoDownloadNetworkMode::never;
    // A switch that was never stored counts as on.
    loaded.privateEnabled = preferences->getBool(QStringLiteral("velmina_media_private_") + account).value_or(true);
    loaded.groupEnabled = preferences->getBool(QStringLiteral("velmina_media_group_") + account).value_or(true);
    loaded.channelEnabled = preferences->getBool(QStringLiteral("velmina_media_channel_") + account).value_or(true);
    m_autoDownload = loaded;
    preferences->setString(QStringLiteral("velmina_media_active_account_id"), account);
    co_return;
}

QCoro::Task<> AccountSettings::saveAutoDownloadSettings(AutoDownloadSettings settings)
{
    // In use and shown before it is stored, so the screen follows at once. An error thrown below
    // reports only that the choice was not kept on the device.
    m_autoDownload = settings;
    state().notifyListeners();
    Preferences *preferences = state().preferences();
    const QString account = autoDownloadAccountKey();
    const QString failed = l10n::tr(QStringLiteral("Не удалось сохранить автозагрузку"));
    if (!preferences)
        throw StateError(failed);
    // The array is filled completely before a result is looked at, so one failing write does not
    // stop the others from being tried. Each entry is empty on success.
    const std::optional<QString> errors[] = {
        preferences->setString(QStringLiteral("velmina_media_active_account_id"), account),
        preferences->setString(QStringLiteral("velmina_media_network_mode_") + account,
                               QString::fromLatin1(modeName(settings.networkMode))),
        preferences->setBool(QStringLiteral("velmina_media_private_") + account, settings.privateEnabled),
        preferences->setBool(QStringLiteral("velmina_media_group_") + account, settings.groupEnabled),
        preferences->setBool(QStringLiteral("velmina_media_channel_") + account, settings.channelEnabled),
    };
    for (const std::optional<QString> &error : errors)
        if (error)
            throw StateError(failed);
    co_return;
}

QCoro::Task<> AccountSettings::setAutoDownloadException(QString chatId, ChatAutoDownloadOverride value)
{
    const QString account = autoDownloadAccountKey();
    // Account 7 and chat 12 give velmina_media_exception_7_12, which keeps the accounts on one
    // device apart. autoDownloadOverrideFor builds the same name, so the two must change together.
    const QString key = QStringLiteral("velmina_media_exception_") + account + QLatin1Char('_') + chatId;
    Preferences *preferences = state().preferences();
    // Starts as an error when there are no preferences, so the one check after the branch covers
    // that case and a failed write.
    std::optional<QString> error = preferences ? std::nullopt : std::optional(QStringLiteral("unavailable"));
    if (preferences) {
        // inherit is stored as the absence of the key, which autoDownloadOverrideFor reads back as
        // inherit.
        if (value == ChatAutoDownloadOverride::inherit)
            error = preferences->remove(key);
        else
            error = preferences->setString(key, value == ChatAutoDownloadOverride::always ? QStringLiteral("always")
                                                                                        : QStringLiteral("never"));
    }
    if (error)
        throw StateError(l10n::tr(QStringLiteral("Не удалось сохранить автозагрузку")));
    if (!state().isDisposed() && autoDownloadAccountKey() == account)
        state().notifyListeners();
    co_return;
}

ChatAutoDownloadOverride AccountSettings::autoDownloadOverrideFor(const QString &chatId) const
{
    // Read from the preferences on each call, with no copy in this class. An unknown stored text
    // counts as inherit.
    Preferences *preferences = state().preferences();
    if (!preferences)
        return ChatAutoDownloadOverride::inherit;
    const QString stored = preferences
                               ->getString(QStringLiteral("velmina_media_exception_") + autoDownloadAccountKey()
                                           + QLatin1Char('_') + chatId)
                               .value_or(QString());
    if (stored == u"always")
        return ChatAutoDownloadOverride::always;
    if (stored == u"never")
        return ChatAutoDownloadOverride::never;
    return ChatAutoDownloadOverride::inherit;
}

// ---- the app icon

QCoro::Task<std::optional<QString>> AccountSettings::setAppIcon(QString iconId)
{
    if (!AppIconService::isKnownIcon(iconId))
        co_return l10n::tr(QStringLiteral("Иконка недоступна"));
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> sending = api().postJson(QStringLiteral("/settings/app-icon"), Json{{"icon", toStd(iconId)}});
    const HttpResult result = co_await noted.waitFor(std::move(sending));
    if (!result.isResponse()) {
        // The error may come without a body, and the body may be of another type, so both are
        // checked before the text is read.
        const Json *body = result.error().body();
        const QString text = body && body->is_object() ? readText(*body, {"error"}) : QString();
        co_return text.isEmpty() ? l10n::tr(QStringLiteral("Не удалось изменить иконку приложения")) : text;
    }
    const Json answer = answerMap(result);
    const QString icon = readText(answer, {"icon"}).trimmed();
    // Needs status 200 and an icon this app knows. A 200 that names an unknown icon changes
    // nothing here.
    if (result.response().status != 200 || !AppIconService::isKnownIcon(icon))
        co_return textOr(answer, "error", l10n::tr(QStringLiteral("Сервер не подтвердил выбранную иконку")));
    // The server's choice wins over the one asked for.
    state().session().adoptSelectedAppIcon(icon);
    // selectedAppIcon sits at the top level of the map, not under "appearance".
    // setAppearanceSettings also writes the map into the current user, so the user is cached only
    // afterwards.
    AppearanceSettings &appearance = state().appearance();
    appearance.setAppearanceSettings(mergeSettingsMaps(appearance.settings(), Json{{"selectedAppIcon", toStd(icon)}}));
    QCoro::Task<> caching = state().session().cacheCurrentUser();
    co_await noted.waitFor(std::move(caching));
    state().notifyListeners();
    co_return std::nullopt;
}

void AccountSettings::clearAccount()
{
    // The ticket counters of updateProfile are left alone: they keep rising across accounts, so a
    // number is not given out twice.
    m_sessions.clear();
    m_autoDownload = AutoDownloadSettings{};
}

} // namespace velmina
