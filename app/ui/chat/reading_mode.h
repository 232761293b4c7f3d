#pragma once

// What the reader shows of a channel post: its text and the photos of its
// album in their order, and the translations kept under messages.

#include "models/message.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmina {

struct ReadingModePost {
    QString text;
    QStringList imageUrls;
};

// The post of `message`: alone without a media group, else the loaded
// messages of its group from the same sender that `readable` lets through,
// by their place in the group. The text is the message's own, else the
// first of the post's texts; images are the readable photos' addresses,
// only web (http, https) or the service's own relative ones, never a local
// or network path.
ReadingModePost readingModePost(const Message &message, const std::vector<MessagePtr> &loaded,
                                const std::function<bool(const Message &)> &readable);

// An address the reader may load: http(s) or service-relative ("/uploads/…").
bool isReaderImageAddress(const QString &address);

// The translations shown under their messages, oldest first; at most 80.
class InlineTranslations {
public:
    static constexpr int kLimit = 80;
    // The message's content and its translation under the message's id.
    void remember(const QString &messageId, const QString &content, const QString &translation);
    std::optional<std::pair<QString, QString>> of(const QString &messageId) const;
    int size() const { return int(m_order.size()); }
    const QStringList &order() const { return m_order; }
    const QHash<QString, std::pair<QString, QString>> &entries() const { return m_entries; }

private:
    QStringList m_order;
    QHash<QString, std::pair<QString, QString>> m_entries;
};

} // namespace velmina
