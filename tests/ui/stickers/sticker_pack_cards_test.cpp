// The chats' pack cards follow the user's library: a reload asks again for
// every pack that was read, not for those that failed, and the newer answer
// is what a card shows.

#include "ui/bubbles/sticker_pack_card_store.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

TEST(StickerPackCards, AReloadReadsTheLoadedPacksAgainAndLeavesTheFailedOnes)
{
    const QString kotiki = QStringLiteral("public.0123456789abcdef01234567");
    const QString gone = QStringLiteral("public.ffffffffffffffffffffffff");
    QStringList asked;
    Json kotikiPack{{"title", "Котики"}, {"installed", false}, {"items", Json::array({Json{{"url", "/a.webp"}}})}};
    StickerPackCardStore cards(
        [&](QString code) -> QCoro::Task<std::optional<Json>> {
            asked << code;
            co_return code == kotiki ? std::optional<Json>(kotikiPack) : std::nullopt;
        },
        QStringLiteral("https://velmina.test"));
    cards.request(kotiki);
    cards.request(gone);
    ASSERT_EQ(cards.entry(kotiki)->status, StickerPackCardStore::Status::loaded);
    EXPECT_FALSE(cards.entry(kotiki)->owned);
    ASSERT_EQ(cards.entry(gone)->status, StickerPackCardStore::Status::failed);

    kotikiPack["installed"] = true;
    cards.reloadLoaded();
    EXPECT_EQ(asked, (QStringList{kotiki, gone, kotiki})) << "a failed pack waits for its retry";
    EXPECT_TRUE(cards.entry(kotiki)->owned) << "the card now offers to open the pack";
    EXPECT_EQ(cards.entry(kotiki)->count, 1);
}

} // namespace
} // namespace velmina
