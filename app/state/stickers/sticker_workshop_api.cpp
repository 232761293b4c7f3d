/*
 * Sends the sticker workshop's requests for one account and turns the outcomes into answers
 * holding either data or a text to show. The calls for shared packs, packs of media and uploads go
 * through packRequest, which relies on request for the exchange and then takes the pack out of the
 * answer. The account is fixed when the client is created and compared before and after the
 * network wait. A successful change to the library is also reported to the shared stickers state.
 */
#include "state/stickers/sticker_workshop_api.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "models/record_json.h"
#include "models/user.h"
#include "state/stickers/stickers_state.h"
#include "state/wait_guard.h"

#include <QtCore/QMimeDatabase>

namespace velmina {

namespace {

QString accountChanged() { return l10n::tr(QStringLiteral("Аккаунт изменился")); }
QString noConnection() { return l10n::tr(QStringLiteral("Не удалось связаться с сервером. Попробуйте ещё раз.")); }

// A missing user and a user with an empty id both give nothing, so neither can pass for an account
// when ids are compared.
std::optional<QString> idOf(const UserPtr &user)
{
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

// The answer's "error" when it holds one (any status).
std::optional<QString> errorIn(const Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const Json *error = field(body, "error");
    return error ? std::optional<QString>(textForm(*error)) : std::nullopt;
}

// Judges the path without the "/sticker-workshop" prefix: DELETE on "/library/abc" and POST on
// "/packs/abc/install" count, while a GET on either does not.
bool changesLibrary(const QByteArray &method, const QString &path)
{
    return (method == "DELETE" && path.startsWith(QLatin1String("/library/")))
           || (method == "POST" && path.endsWith(QLatin1String("/install")));
}

} // namespace

// The account is noted once. After a switch this object answers with the account text instead of
// sending, and a new one is needed for the new account.
StickerWorkshopApi::StickerWorkshopApi(AppState &state) : m_state(state), m_accountId(idOf(state.currentUser())) {}

QCoro::Task<WorkshopAnswer> StickerWorkshopApi::request(QByteArray method, QString path, std::optional<Json> body,
                                                        std::shared_ptr<const MultipartForm> form)
{
    // What is read after the wait is copied first: the page that owns the
    // client may close, and the client go with it, while the answer is on
    // its way.
    AppState &state = m_state;
    const std::optional<QString> account = m_accountId;
    // Captures the copied account and the state, not this object, so it can still be asked after
    // the page has closed. A client created while signed out holds no account and is refused every
    // time.
    const auto sameAccount = [&state, account] { return account && idOf(state.currentUser()) == account; };
    if (!sameAccount())
        co_return WorkshopAnswer{.error = accountChanged()};
    ApiRequest request;
    request.method = method;
    request.path = QStringLiteral("/sticker-workshop") + path;
    // The body and form are moved away, but the method and path are copied, because changesLibrary
    // needs them after the wait.
    request.json = std::move(body);
    request.multipart = std::move(form);
    request.headers.append({QByteArrayLiteral("X-Sticker-Workshop"), QByteArrayLiteral("1")});
    // The client outlives no state; the account is checked here rather than
    // by the session's guard, so a change is told as the workshop's own text.
    const WaitGuard noted(state.aliveToken());
    const HttpResult result = co_await noted.waitFor(state.api().fetch(std::move(request)));
    // Asked again because the account may have changed during the wait; the answer would then
    // belong to the former one.
    if (!sameAccount())
        co_return WorkshopAnswer{.error = accountChanged()};
    if (!result.isResponse()) {
        const Json *failed = result.error().body();
        // A failure's "error" is shown only when it is a text; any other type gives the general
        // connection message.
        if (failed && failed->is_object() && field(*failed, "error") && (*failed)["error"].is_string())
            co_return WorkshopAnswer{.error = textForm((*failed)["error"])};
        co_return WorkshopAnswer{.error = noConnection()};
    }
    const HttpResponse &response = result.response();
    // The error is looked for before the status, so a 200 that carries one still fails and a
    // refusal with a text of its own shows that text. Then any 2xx status passes, not just 200.
    if (std::optional<QString> error = errorIn(response.body))
        co_return WorkshopAnswer{.error = std::move(error)};
    if (response.status < 200 || response.status > 299)
        co_return WorkshopAnswer{.error = noConnection()};
    if (!response.body.is_object())
        co_return WorkshopAnswer{.error = l10n::tr(QStringLiteral("Сервер прислал непонятный ответ"))};
    // Marked only here, past all the checks, so a refused install or removal does not count as a
    // change.
    if (changesLibrary(method, path))
        state.stickers().markStickerLibraryChanged();
    co_return WorkshopAnswer{.object = response.body};
}

QCoro::Task<WorkshopPackAnswer> StickerWorkshopApi::packRequest(QByteArray method, QString path,
                                                                std::optional<Json> body,
                                                                std::shared_ptr<const MultipartForm> form)
{
    const WaitGuard noted(m_state.aliveToken());
    // Only read into a pack and handed on: each page awaits it through its own guard.
    const WorkshopAnswer answer = co_await noted.waitRegardless(
        WaitGoesOn::CallerChecks, request(std::move(method), std::move(path), std::move(body), std::move(form)));
    // The error is passed on unchanged; a success without a "pack" object becomes an error of its
    // own below.
    if (!answer.ok())
        co_return WorkshopPackAnswer{.error = answer.error};
    const Json *pack = readObject(answer.object, {"pack"});
    if (!pack || !pack->is_object())
        co_return WorkshopPackAnswer{.error = l10n::tr(QStringLiteral("Сервер прислал непонятный ответ"))};
    co_return WorkshopPackAnswer{.pack = WorkshopPack(*pack)};
}

QCoro::Task<WorkshopPackAnswer> StickerWorkshopApi::sharedPack(QString code)
{
    return packRequest("GET", QStringLiteral("/shared/") + pathSegment(code), std::nullopt, nullptr);
}

QCoro::Task<WorkshopPackAnswer> StickerWorkshopApi::packOfMedia(QString mediaId)
{
    return packRequest("GET", QStringLiteral("/media/") + pathSegment(mediaId) + QStringLiteral("/pack"),
                       std::nullopt, nullptr);
}

QCoro::Task<WorkshopPackAnswer> StickerWorkshopApi::uploadItem(WorkshopPack pack, QByteArray bytes, QString emoji,
                                                               QString label, QString fileName)
{
    // The form is built in full before the request starts and then shared as const, so it does not
    // depend on the caller's pack or bytes during the upload.
    auto form = std::make_shared<const MultipartForm>(uploadForm(pack, bytes, emoji, label, fileName));
    // The pack's id goes in as one segment: an id is the server's, but the
    // path must not be steerable by what it holds.
    return packRequest("POST", QStringLiteral("/packs/") + pathSegment(pack.id()) + QStringLiteral("/items"),
                       std::nullopt, std::move(form));
}

bool StickerWorkshopApi::codePattern(QStringView code) { return isStickerPackCode(code); }

MultipartForm StickerWorkshopApi::uploadForm(const WorkshopPack &pack, const QByteArray &bytes, const QString &emoji,
                                             const QString &label, const QString &fileName)
{
    MultipartForm form;
    // The revision the caller's pack was read at goes along with the upload, so the server can
    // tell which version the item was meant for.
    form.parts.append({"expectedRevision", {}, {}, QByteArray::number(pack.revision()), {}});
    // The share is refreshed only for a pack that already has a share code; for others the field
    // is left out rather than sent as false.
    if (pack.shareCode())
        form.parts.append({"refreshShare", {}, {}, "true", {}});
    form.parts.append({"emoji", {}, {}, emoji.toUtf8(), {}});
    form.parts.append({"label", {}, {}, label.toUtf8(), {}});
    // The type follows from the file name's extension and the bytes are not looked at: "cat.png"
    // gives image/png, and an unknown extension gives the general binary type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QByteArray contentType = type.isDefault() ? QByteArrayLiteral("application/octet-stream")
                                                    : type.name().toUtf8();
    form.parts.append({"file", fileName.toUtf8(), contentType, bytes, {}});
    return form;
}

} // namespace velmina
