/*
 * Keeps what is known of each requested sticker pack in a map and fills it through an asynchronous
 * loader. request() and retry() put a loading entry in place and start run(), which later writes a
 * loaded or failed one over it and emits changed(). Runs for one code can overlap, so m_asked
 * numbers them and an outdated answer is dropped.
 */
#include "ui/bubbles/sticker_pack_card_store.h"

#include "l10n/plural.h"
#include "utils/async.h"

#include <QtCore/QPointer>

namespace velmina {

StickerPackCardStore::StickerPackCardStore(Loader loader, QString origin, QObject *parent)
    : QObject(parent), m_loader(std::move(loader)), m_origin(std::move(origin))
{
}

void StickerPackCardStore::request(const QString &code)
{
    if (m_entries.contains(code))
        return;
    // Inserted before the run starts, so a second request for the same code returns above even
    // while the first is loading.
    m_entries.insert(code, Entry{.serial = ++m_serial});
    spawnDetached(run(code));
}

void StickerPackCardStore::retry(const QString &code)
{
    const auto found = m_entries.find(code);
    if (found == m_entries.end() || found->status != Status::failed)
        return;
    *found = Entry{.serial = ++m_serial};
    Q_EMIT changed();
    spawnDetached(run(code));
}

void StickerPackCardStore::reloadLoaded()
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->status == Status::loaded)
            spawnDetached(run(it.key()));
}

const StickerPackCardStore::Entry *StickerPackCardStore::entry(const QString &code) const
{
    const auto found = m_entries.constFind(code);
    return found == m_entries.cend() ? nullptr : &*found;
}

QCoro::Task<> StickerPackCardStore::run(QString code)
{
    // The store may be destroyed during the wait, so this pointer is tested before a member is
    // touched again.
    QPointer<StickerPackCardStore> self(this);
    // If a reload raises the number from 1 to 2 while the first answer is on its way, that answer
    // finds 2 instead of its 1 and ends.
    const quint64 asked = ++m_asked[code];
    std::optional<Json> pack;
    if (m_loader)
        pack = co_await m_loader(code);
    if (!self || m_asked.value(code) != asked)
        co_return;
    Entry entry{.serial = ++m_serial};
    if (!pack || !pack->is_object()) {
        entry.status = Status::failed;
    } else {
        entry.status = Status::loaded;
        entry.title = readText(*pack, {"title"});
        entry.author = readText(*pack, {"author"});
        entry.owned = readFlag(*pack, {"owned"}) || readFlag(*pack, {"installed"});
        if (const Json *items = readArray(*pack, {"items"})) {
            for (const Json &item : *items) {
                if (!item.is_object())
                    continue;
                // Counts beyond the previews: a pack of five objects gives count 5 and three
                // previews, and a refused address still takes its place as an empty string.
                ++entry.count;
                // Only a path on the API's origin is drawn; anything else
                // (another host, a scheme of its own) stays a blank tile.
                const QString url = readText(item, {"url"});
                if (entry.previews.size() < 3)
                    entry.previews << (url.startsWith(QLatin1Char('/')) && !url.startsWith(QStringLiteral("//"))
                                           ? m_origin + url
                                           : QString());
            }
        }
    }
    m_entries.insert(code, entry);
    Q_EMIT changed();
}

QString stickerCountText(qint64 count)
{
    return l10n::pluralWord(count, QStringLiteral("{0} стикер"), QStringLiteral("{0} стикера"),
                            QStringLiteral("{0} стикеров"))
        .replace(QStringLiteral("{0}"), QString::number(count));
}

} // namespace velmina
