/*
 * Loads page previews for link cards and keeps them by address. A placeholder entry marks a
 * request under way; the coroutine fills it in or removes it and then signals the change.
 */
#include "ui/bubbles/link_card_store.h"

#include "utils/async.h"

namespace velmina {

namespace {

QString keyOf(const QUrl &address) { return address.adjusted(QUrl::RemoveFragment).toString(); }

} // namespace

LinkCardStore::LinkCardStore(Loader loader, QObject *parent) : QObject(parent), m_loader(std::move(loader)) {}

void LinkCardStore::request(const QUrl &address)
{
    const QString key = keyOf(address);
    if (m_entries.contains(key) || !m_loader)
        return;
    // Inserted before the coroutine starts, because it may finish at once and then has to find the
    // entry it fills or removes.
    m_entries.insert(key, Entry{});
    spawnDetached(run(key, address.adjusted(QUrl::RemoveFragment)));
}

const LinkCardStore::Entry *LinkCardStore::entry(const QUrl &address) const
{
    // The pointer leads into the hash, so it must not be kept across a later request or answer.
    const auto found = m_entries.constFind(keyOf(address));
    return found == m_entries.cend() ? nullptr : &*found;
}

QCoro::Task<> LinkCardStore::run(QString key, QUrl address)
{
    QPointer<LinkCardStore> self(this);
    const std::optional<LinkPagePreview> preview = co_await m_loader(address);
    if (!self)
        co_return;
    if (!preview) {
        m_entries.remove(key);
        Q_EMIT changed();
        co_return;
    }
    Entry &entry = m_entries[key];
    entry.finished = true;
    entry.title = preview->title;
    if (preview->imageBytes) {
        const QImage image = QImage::fromData(*preview->imageBytes);
        entry.undecodable = image.isNull();
        // Pictures are only made smaller: 320 by 180 becomes 160 by 90, one 120 wide stays.
        if (!image.isNull())
            entry.thumbnail = image.width() > 160 ? image.scaledToWidth(160, Qt::SmoothTransformation) : image;
    }
    Q_EMIT changed();
}

} // namespace velmina
