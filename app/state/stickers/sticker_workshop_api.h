#pragma once

// The sticker workshop's client. A client is bound to the account signed in
// when it was made: a request under another account (or none) fails before
// it is sent and again when its answer comes, so a screen opened under one
// account never acts for another. Every failure is one text a screen can
// show as it is.

#include "api/http_transport.h"
#include "models/workshop_pack.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

struct WorkshopAnswer {
    Json object = Json::object(); // the answer's JSON object, on success
    std::optional<QString> error{};

    bool ok() const { return !error; }
};

struct WorkshopPackAnswer {
    std::optional<WorkshopPack> pack{};
    std::optional<QString> error{};
};

class StickerWorkshopApi {
public:
    explicit StickerWorkshopApi(AppState &state);

    // The account the client acts for; none when nobody was signed in.
    const std::optional<QString> &accountId() const { return m_accountId; }

    // `path` is what follows "/sticker-workshop"; outside values in it go
    // through pathSegment(). A body is a JSON object or a form, not both.
    QCoro::Task<WorkshopAnswer> request(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                        std::shared_ptr<const MultipartForm> form = nullptr);
    QCoro::Task<WorkshopPackAnswer> sharedPack(QString code);
    // The pack a workshop sticker of a message belongs to, by its media id.
    QCoro::Task<WorkshopPackAnswer> packOfMedia(QString mediaId);
    QCoro::Task<WorkshopPackAnswer> uploadItem(WorkshopPack pack, QByteArray bytes, QString emoji, QString label,
                                               QString fileName = QStringLiteral("sticker.png"));

    // A private share token (43 URL-safe Base64 characters) or
    // "public." and 24 lower-case hexadecimal digits.
    static bool codePattern(QStringView code);
    // The form of an item upload, its fields in the server's order.
    static MultipartForm uploadForm(const WorkshopPack &pack, const QByteArray &bytes, const QString &emoji,
                                    const QString &label, const QString &fileName);

    // A request whose answer carries the changed pack as "pack".
    QCoro::Task<WorkshopPackAnswer> packRequest(QByteArray method, QString path, std::optional<Json> body,
                                                std::shared_ptr<const MultipartForm> form = nullptr);

private:
    AppState &m_state;
    std::optional<QString> m_accountId;
};

} // namespace velmina
