#pragma once

// The packs of the sticker workshop as the server sends them. A pack wraps
// the server's object untouched and every getter reads it afresh, so a
// screen that keeps a pack keeps exactly what it was sent and sends back the
// revision of the copy the user sees.

#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace velmina {

struct WorkshopSticker {
    QString id{};
    QString url{};   // a path on the API origin
    QString label{}; // may be empty

    static WorkshopSticker fromJson(const Json &item);
};

class WorkshopPack {
public:
    explicit WorkshopPack(Json data = Json::object()) : m_data(std::move(data)) {}

    const Json &data() const { return m_data; }
    QString id() const;
    QString title() const;
    QString description() const;
    QString author() const;
    // The object elements of "items", in order.
    QList<WorkshopSticker> stickers() const;
    // "draft", "pending", "approved" or "rejected"; absent reads as "draft".
    QString reviewStatus() const;
    QString reviewReason() const;
    // A fraction is cut off; absent reads as 1.
    qint64 revision() const;
    bool owned() const;
    bool isInstalled() const;
    // "shareCode", else "shareToken"; none when neither is present.
    std::optional<QString> shareCode() const;

private:
    Json m_data;
};

// The label of a review status in the interface's language; an unknown
// status reads as a draft.
QString workshopReviewStatusLabel(const QString &status);

} // namespace velmina
