/*
 * Gathers what the reader shows of a post and keeps a bounded store of translations.
 * readingModePost() first collects the messages that form the post, then takes the fallback text
 * and the image addresses from that same ordered list, passing each address through
 * isReaderImageAddress(). InlineTranslations stands apart and shares no state with it.
 */
#include "ui/chat/reading_mode.h"

#include "models/message_markup.h"
#include "ui/chat/message_list_items.h"

#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {
namespace {

QString textOf(const Message &message)
{
    return MessageMarkup::normalizeText(message.content.value_or(QString())).trimmed();
}

} // namespace

bool isReaderImageAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('\\')))
        return false;
    // Service-relative: one slash, never two (a network path's "//host").
    if (trimmed.startsWith(QLatin1Char('/')))
        return !trimmed.startsWith(QLatin1String("//"));
    const QUrl url(trimmed);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

ReadingModePost readingModePost(const Message &message, const std::vector<MessagePtr> &loaded,
                                const std::function<bool(const Message &)> &readable)
{
    const QString groupId = messageMediaGroupId(message);
    std::vector<const Message *> post;
    if (groupId.isEmpty()) {
        post.push_back(&message);
    } else {
        const QString sender = messageSenderId(message);
        for (const MessagePtr &m : loaded)
            if (m && messageMediaGroupId(*m) == groupId && messageSenderId(*m) == sender && (!readable || readable(*m)))
                post.push_back(m.get());
        // A message without an index counts as 0, and the stable sort leaves equal places in
        // loaded order: indexes 1, none, 0 come out as none, 0, 1.
        std::stable_sort(post.begin(), post.end(), [](const Message *a, const Message *b) {
            return mediaGroupIndex(*a).value_or(0) < mediaGroupIndex(*b).value_or(0);
        });
    }
    ReadingModePost out;
    out.text = textOf(message);
    for (std::size_t i = 0; out.text.isEmpty() && i < post.size(); ++i)
        out.text = textOf(*post[i]);
    for (const Message *m : post) {
        // Album messages have already passed `readable`, but a lone message is added unchecked, so
        // its photo is tested here.
        if (m->type != QLatin1String("image") || (readable && !readable(*m)))
            continue;
        const QString url = m->fileUrl.value_or(QString()).trimmed();
        if (isReaderImageAddress(url))
            out.imageUrls << url;
    }
    return out;
}

void InlineTranslations::remember(const QString &messageId, const QString &content, const QString &translation)
{
    if (messageId.isEmpty())
        return;
    if (m_order.size() >= kLimit) {
        m_entries.remove(m_order.front());
        m_order.removeFirst();
    }
    // m_order and m_entries hold the same ids. An id still listed keeps its place and only its
    // pair is replaced.
    if (!m_entries.contains(messageId))
        m_order.append(messageId);
    m_entries.insert(messageId, {content, translation});
}

std::optional<std::pair<QString, QString>> InlineTranslations::of(const QString &messageId) const
{
    const auto it = m_entries.constFind(messageId);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace velmina
