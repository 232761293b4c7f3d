/*
 * Collects sticker packs from two sources, the official list and the signed-in user's workshop
 * library, into one shelf, and lists the people a gift can go to. The shelf load first awaits the
 * official packs and then asks for the library, so a failed library read still has official packs
 * to return. Both sources pass through a keyed map that drops duplicates and fixes the order. Each
 * load takes its guard before the first wait, so an answer for a previous account ends in
 * StaleAnswer. The revision counter is the one piece of state kept here.
 */
#include "state/stickers/stickers_state.h"

#include "api/velmina_api.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/chat.h"
#include "models/record_json.h"
#include "models/user.h"
#include "state/chats/chats_state.h"
#include "state/stickers/sticker_workshop_api.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <algorithm>

namespace velmina {

namespace {

// The maps with text keys among the items of a list.
QList<Json> mapsIn(const Json &list)
{
    // A value that is not an array gives an empty list, and items that are not objects are skipped
    // without failing the rest.
    QList<Json> maps;
    if (!list.is_array())
        return maps;
    for (const Json &item : list)
        if (item.is_object())
            maps.append(item);
    return maps;
}

// Matches the whole text after trimming, in any letter case: " Sleepy " counts, "sleepy2" does
// not. Either the id or the file prefix is enough.
bool isSleepy(const StickerPackDefinition &pack)
{
    const auto sleepy = [](const QString &text) { return text.trimmed().toLower() == u"sleepy"; };
    return sleepy(pack.id) || sleepy(pack.filePrefix);
}

// Packs by shelf key in the order first seen; `replace`: a later pack of
// the same key takes the earlier one's place.
struct PackMap {
    QStringList order;
    QHash<QString, StickerPackDefinition> byKey;

    void put(StickerPackDefinition pack, bool replace)
    {
        // The key is read before the pack is moved into the map; after the move it could no longer
        // be taken from it.
        const QString key = pack.shelfKey();
        if (byKey.contains(key)) {
            // With keys A, B, A the order stays A, B either way. `replace` only decides whether A
            // holds the last pack or the first.
            if (replace)
                byKey[key] = std::move(pack);
            return;
        }
        order.append(key);
        byKey.insert(key, std::move(pack));
    }
    void appendTo(QList<StickerPackDefinition> &packs) const
    {
        for (const QString &key : order)
            packs.append(byKey.value(key));
    }
};

} // namespace

QCoro::Task<QList<Json>> StickersState::loadStickerPacks()
{
    const WaitGuard noted = guard();
    try {
        const HttpResult result = co_await noted.waitFor(api().get(QStringLiteral("/stickers")));
        if (!result.isResponse() || result.response().status != 200)
            co_return QList<Json>();
        const Json &body = result.response().body;
        // The list may come bare or wrapped in an object under "packs" or "stickers".
        if (body.is_array())
            co_return mapsIn(body);
        if (body.is_object())
            if (const Json *packs = field(body, {"packs", "stickers"}))
                co_return mapsIn(*packs);
    } catch (const StaleAnswer &) {
        // A changed account must reach the caller and not pass for an empty list, as the other
        // failures do.
        throw;
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error fetching sticker packs:" << error.what();
    }
    co_return QList<Json>();
}

QCoro::Task<StickerShelfData> StickersState::loadStickerShelf()
{
    const WaitGuard noted = guard();
    const QString userId = noted.userId();
    const QList<Json> official = co_await noted.waitFor(loadStickerPacks());

    PackMap officialPacks;
    for (const Json &map : official) {
        std::optional<StickerPackDefinition> pack = StickerPackDefinition::fromServer(map);
        // The sleepy filter covers the official packs only; a workshop pack of that name stays on
        // the shelf.
        if (pack && !isSleepy(*pack))
            officialPacks.put(std::move(*pack), true);
    }

    StickerShelfData shelf;
    PackMap workshopPacks;
    if (!userId.isEmpty()) {
        StickerWorkshopApi workshop(state());
        const WorkshopAnswer library =
            co_await noted.waitFor(workshop.request("GET", QStringLiteral("/library")));
        if (!library.ok()) {
            QString error = *library.error;
            // Cuts the 11 characters of the prefix wherever it stands and keeps the text around
            // it: "Bad state: closed" becomes "closed".
            if (const qsizetype at = error.indexOf(QLatin1String("Bad state: ")); at >= 0)
                error.remove(at, 11);
            shelf.error = error;
        } else {
            Json items = Json::array();
            // Owned packs go in first and put() below does not replace, so a pack both owned and
            // installed shows once, as the owned one.
            for (const char *key : {"owned", "installed"})
                if (const Json *list = readArray(library.object, {key}))
                    items.insert(items.end(), list->begin(), list->end());
            bool malformed = false;
            for (const Json &item : items) {
                std::optional<StickerPackDefinition> pack = StickerPackDefinition::fromJson(item);
                if (!pack) {
                    malformed = true;
                    // Reading stops at the first bad item. The packs before it are still on the
                    // shelf, next to the error text and the default arrangement.
                    break;
                }
                workshopPacks.put(std::move(*pack), false);
            }
            const Json *arrangement = readObject(library.object, {"shelf"});
            std::optional<StickerShelfPreferences> preferences =
                StickerShelfPreferences::fromJson(arrangement ? *arrangement : Json());
            if (malformed || !preferences)
                shelf.error = l10n::tr(QStringLiteral("Библиотека стикеров прочитана с ошибкой"));
            else
                shelf.preferences = std::move(*preferences);
        }
    }
    workshopPacks.appendTo(shelf.packs);
    officialPacks.appendTo(shelf.packs);
    co_return shelf;
}

QList<GiftPerson> StickersState::giftRecipients() const
{
    const QString me = state().currentUserId();
    ChatsState &chats = state().chats();
    const QString origin = state().mediaUrlContext().apiOrigin;
    QStringList order;
    QHash<QString, GiftPerson> people;
    const auto skip = [&me](const UserPtr &user) { return !user || user->id.isEmpty() || user->id == me || user->isBot; };

    const ChatsState::ChatList sorted = chats.sortedChats();
    for (const ChatPtr &chat : *sorted) {
        if (chat->type != u"private")
            continue;
        for (const UserPtr &user : chat->participants) {
            if (skip(user))
                continue;
            const std::optional<QString> avatar = chats.isPrivateChatBlocked(chat.get())
                                                      ? std::nullopt
                                                      : absoluteMediaUrl(origin, chat->peerAvatarUrl(me));
            // A person met in a second private chat keeps the first place in the order but takes
            // the title and avatar of the later chat.
            if (!people.contains(user->id))
                order.append(user->id);
            people.insert(user->id, GiftPerson{user->id, chats.chatTitle(chat.get()), avatar});
        }
    }
    for (const UserPtr &user : chats.contactBookUsers()) {
        // Contacts only fill gaps: someone already found through a chat keeps the chat's title and
        // avatar.
        if (skip(user) || people.contains(user->id))
            continue;
        order.append(user->id);
        people.insert(user->id, GiftPerson{user->id, user->username, absoluteMediaUrl(origin, user->avatar)});
    }

    QList<GiftPerson> recipients;
    for (const QString &id : order)
        recipients.append(people.value(id));
    // The sort is stable, so names equal but for letter case stay in the order gathered, chats
    // before contacts.
    std::stable_sort(recipients.begin(), recipients.end(), [](const GiftPerson &a, const GiftPerson &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return recipients;
}

void StickersState::markStickerLibraryChanged()
{
    // Raised before the notice, so a listener that compares revisions during the call already sees
    // the new one.
    ++m_libraryRevision;
    state().notifyListeners();
}

} // namespace velmina
