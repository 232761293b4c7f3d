// Local wallpapers win over the chat theme, keys round-trip any chat id, the
// older keys move over once, accounts keep their own; theme states from the
// server and the socket; the night mode on the injected clock.

#include "state/chats/chats_test_support.h"

#include "api/socketio/socketio_client.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"

namespace velmina::testing {
namespace {

// Puts two private chats in place before each test: kChatB, and one whose id holds a colon, a
// space and Cyrillic letters, which a storage key can carry only in encoded form.
class ChatWallpapersTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base set-up would end only that function, so it is checked
        // here and the chats are not loaded into a half-built state.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({privateChat(kChatB), privateChat(QStringLiteral("chat:с пробелом"))}));
    }
    ChatWallpapers &wallpapers() { return state->wallpapers(); }
    // Builds a state for kChatB. Without a proposal the key is left out rather than set to null,
    // because the tests tell a missing key from an empty value.
    Json themeState(Json theme, std::optional<Json> proposal = std::nullopt)
    {
        Json state{{"chatId", kChatB.toStdString()}, {"chatTheme", std::move(theme)}};
        if (proposal)
            state["pendingThemeProposal"] = *proposal;
        return state;
    }
};

TEST_F(ChatWallpapersTest, ALocalWallpaperWinsOverTheThemeUntilRemoved)
{
    // The theme id and the payload's wallpaper differ on purpose: getting loc_desert back shows
    // that the payload is asked before the theme id.
    wallpapers().applyChatThemeState(themeState({{"themeId", "loc_ocean"}, {"payload", {{"wallpaper", "loc_desert"}}}}));
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), QStringLiteral("loc_desert"));
    runTask(wallpapers().setChatWallpaper(kChatB, QStringLiteral("forest")));
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), QStringLiteral("forest"));
    // An empty id removes the local choice. The theme was kept underneath it all along, so
    // loc_desert shows again without a new theme state.
    runTask(wallpapers().setChatWallpaper(kChatB, QString()));
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), QStringLiteral("loc_desert"));

    // An empty wallpaper in the payload means none and does not fall back to the theme id. Only a
    // theme with no payload wallpaper uses its own id, as loc_ocean does next.
    wallpapers().applyChatThemeState(themeState({{"themeId", "loc_ocean"}, {"payload", {{"wallpaper", ""}}}}));
    EXPECT_FALSE(wallpapers().chatWallpaperId(kChatB));
    wallpapers().applyChatThemeState(themeState({{"themeId", "loc_ocean"}}));
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), QStringLiteral("loc_ocean"));
    // Without "chatTheme" the theme stays; an empty one removes it.
    wallpapers().applyChatThemeState(Json{{"chatId", kChatB.toStdString()}});
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), QStringLiteral("loc_ocean"));
    wallpapers().applyChatThemeState(themeState(Json::object()));
    EXPECT_FALSE(wallpapers().chatWallpaperId(kChatB));
}

TEST_F(ChatWallpapersTest, AThemeFromTheOtherSideNamesOnlyCatalogueWallpapers)
{
    // Paths and pictures are honoured only from this device's own choices.
    const struct {
        const char *wallpaper;
        // No value means that nothing is shown, although the theme id sent along, loc_ocean, would
        // be valid: a refused wallpaper is not replaced by the theme id.
        std::optional<const char *> shown;
    } cases[] = {
        {"loc_ocean", "loc_ocean"},
        {"gradient_night", "gradient_night"},
        {"chat_app_default", "chat_app_default"},
        {R"(C:\x.png)", std::nullopt},
        {R"(\\host\share\x.png)", std::nullopt},
        {"/home/anna/x.png", std::nullopt},
        {"assets/wallpapers/ocean.svg", std::nullopt},
        {R"({"type":"custom_image","path":"C:\\x.png"})", std::nullopt},
        {" loc_ocean", std::nullopt},
    };
    // The cases run on the same chat, so a refused one also has to clear what the case before it
    // showed: after chat_app_default the first path must leave nothing. The last case differs from
    // a good id by one leading space, so ids are not trimmed.
    for (const auto &c : cases) {
        wallpapers().applyChatThemeState(themeState({{"themeId", "loc_ocean"}, {"payload", {{"wallpaper", c.wallpaper}}}}));
        const std::optional<QString> shown = wallpapers().chatWallpaperId(kChatB);
        EXPECT_EQ(shown, c.shown ? std::optional(QString::fromUtf8(*c.shown)) : std::nullopt) << c.wallpaper;
    }
    // The theme id stands in for a missing wallpaper, so it has to pass the same filter as the
    // payload.
    wallpapers().applyChatThemeState(themeState({{"themeId", R"(\\host\x.png)"}}));
    EXPECT_FALSE(wallpapers().chatWallpaperId(kChatB));
    // The own store keeps a picture of the user's choosing.
    const QString own = QStringLiteral(R"({"type":"custom_image","path":"/home/anna/x.png"})");
    runTask(wallpapers().setChatWallpaper(kChatB, own));
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), own);
}

TEST_F(ChatWallpapersTest, OnlyPendingProposalsAreKept)
{
    // A proposal that has no status counts as pending.
    wallpapers().applyChatThemeState(themeState(Json::object(), Json{{"themeId", "x"}}));
    EXPECT_TRUE(wallpapers().pendingThemeProposalOf(kChatB));
    // Unlike the theme, which outlives a state that does not mention it, a pending proposal is
    // dropped as soon as a state comes without one.
    wallpapers().applyChatThemeState(Json{{"chatId", kChatB.toStdString()}});
    EXPECT_FALSE(wallpapers().pendingThemeProposalOf(kChatB));
    wallpapers().applyChatThemeState(themeState(Json::object(), Json{{"status", "accepted"}}));
    EXPECT_FALSE(wallpapers().pendingThemeProposalOf(kChatB));
}

TEST_F(ChatWallpapersTest, KeysRoundTripAnyChatIdAndAccountsKeepTheirOwn)
{
    const QString odd = QStringLiteral("chat:с пробелом");
    runTask(wallpapers().setChatWallpaper(odd, QStringLiteral("{\"color\":1}")));
    const QString key = wallpapers().wallpaperKey(odd);
    // The account and an underscore come before the chat id, which is percent-encoded byte by byte
    // from UTF-8: the colon becomes %3A, the space %20, and a Cyrillic letter takes two bytes,
    // such as %D1%81 for the first one.
    EXPECT_EQ(key, QStringLiteral("local_wallpaper_v2_") + kAnna + QStringLiteral("_chat%3A%D1%81%20%D0%BF%D1%80%D0%BE%D0%B1%D0%B5%D0%BB%D0%BE%D0%BC"));
    // These marks stay as they are, the same set that JavaScript's encodeURIComponent leaves
    // alone.
    EXPECT_EQ(ChatWallpapers::encodeComponent(QStringLiteral("a-_.!~*'()b")), QStringLiteral("a-_.!~*'()b"));
    runTask(wallpapers().restoreChatWallpapers());
    EXPECT_EQ(wallpapers().chatWallpaperId(odd), QStringLiteral("{\"color\":1}"));
    // The two characters after the percent sign are not hex digits, so the whole id is refused
    // instead of being decoded in part.
    EXPECT_FALSE(ChatWallpapers::decodeComponent(QStringLiteral("bad%zz")));

    // Written straight to the preferences under the other account's prefix, for a chat that this
    // account has too. Only the account part of the key keeps the value out of the restore.
    preferences.setString(QStringLiteral("local_wallpaper_v2_") + kBoris + QStringLiteral("_") + kChatB, QStringLiteral("boris"));
    runTask(wallpapers().restoreChatWallpapers());
    EXPECT_NE(wallpapers().chatWallpaperId(kChatB), QStringLiteral("boris"));
    // With nobody signed in the keys fall back to one fixed scope name.
    runTask(state->session().logout());
    EXPECT_EQ(wallpapers().wallpaperAccountScope(), QStringLiteral("anonymous"));
}

TEST_F(ChatWallpapersTest, OlderKeysOfKnownChatsMoveOverOnce)
{
    // The older keys have no account part. Their prefix is also the start of the newer one,
    // local_wallpaper_v2_, so a search by the old prefix alone finds keys of both kinds.
    preferences.setString(QStringLiteral("local_wallpaper_") + kChatB, QStringLiteral("old"));
    preferences.setString(QStringLiteral("local_wallpaper_unknown-chat"), QStringLiteral("stays"));
    preferences.setString(QStringLiteral("local_wallpaper_local_notes"), QStringLiteral("notes-old"));
    // The notes chat has a value under both keys. The newer one must win, and the older key must
    // still go, or it would be looked at again on the next restore.
    preferences.setString(wallpapers().wallpaperKey(QStringLiteral("local_notes")), QStringLiteral("notes-new"));
    runTask(wallpapers().restoreChatWallpapers());
    EXPECT_EQ(wallpapers().chatWallpaperId(kChatB), QStringLiteral("old"));
    EXPECT_EQ(preferences.getString(wallpapers().wallpaperKey(kChatB)), QStringLiteral("old"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("local_wallpaper_") + kChatB));
    // A key whose chat is not known is left untouched, so its wallpaper is not lost.
    EXPECT_EQ(preferences.getString(QStringLiteral("local_wallpaper_unknown-chat")), QStringLiteral("stays"));
    EXPECT_EQ(wallpapers().chatWallpaperId(QStringLiteral("local_notes")), QStringLiteral("notes-new"));
    EXPECT_EQ(preferences.getString(wallpapers().wallpaperKey(QStringLiteral("local_notes"))), QStringLiteral("notes-new"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("local_wallpaper_local_notes")));
}

TEST_F(ChatWallpapersTest, NightModeStartsAt2200AndEndsAt0700LocalTime)
{
    // The chosen mode is light, so a dark result in the table can come only from the night switch.
    wallpapers().setThemeMode(QStringLiteral("light"));
    wallpapers().setNightThemeEnabled(true);
    const QDate day(2026, 3, 10);
    // Both limits are tested from either side: 22:00 already belongs to the night, 07:00 no longer
    // does. The night runs over midnight, so its start is later than its end and no time of day
    // lies after the one and before the other.
    const struct {
        QTime time;
        const char *mode;
    } cases[] = {{QTime(21, 59), "light"}, {QTime(22, 0), "dark"}, {QTime(6, 59), "dark"}, {QTime(7, 0), "light"}};
    for (const auto &c : cases) {
        // Without a zone QDateTime takes the system's own, so the cases hold wherever the test
        // runs. The clock counts microseconds, hence the factor of 1000.
        clock.setWallMicros(QDateTime(day, c.time).toMSecsSinceEpoch() * 1000);
        EXPECT_EQ(wallpapers().effectiveThemeMode(), QLatin1String(c.mode)) << c.time.toString().toStdString();
    }
    wallpapers().setNightThemeEnabled(false);
    EXPECT_EQ(wallpapers().effectiveThemeMode(), QStringLiteral("light"));
}

class ChatThemesServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        signInConnected(kAnna);
    }
};

TEST_F(ChatThemesServerTest, AProposalIsAppliedAndLoadedBackAndTheNotesChatIsPersonal)
{
    const QString chat = QStringLiteral("6650a1f0c0ffee00000000c1");
    ChatWallpapers &wallpapers = state->wallpapers();
    // A refusal comes back as the text to show, while no value means success.
    EXPECT_EQ(runTask(wallpapers.proposeChatTheme(QStringLiteral("local_notes"), QStringLiteral("x"), Json::object())),
              QStringLiteral("Local notes are personal only"));
    EXPECT_EQ(runTask(wallpapers.proposeChatTheme(chat, QStringLiteral("sunset"), Json{{"wallpaper", "sunset"}})),
              std::nullopt);
    EXPECT_TRUE(wallpapers.pendingThemeProposalOf(chat));
    // The account's state is cleared in between, so the proposal found below has to come from the
    // server and not from the call above.
    wallpapers.clearAccount();
    runTask(wallpapers.loadChatTheme(chat));
    ASSERT_TRUE(wallpapers.pendingThemeProposalOf(chat));
    EXPECT_EQ(readText(*wallpapers.pendingThemeProposalOf(chat), {"themeId"}), QStringLiteral("sunset"));
}

TEST_F(ChatThemesServerTest, ThemeEventsReachTheStateAndAProposalReachesTheOtherMembers)
{
    const QString chat = QStringLiteral("6650a1f0c0ffee00000000c1");
    socketio::ClientOptions options;
    options.origin = TestServer::instance().origin();
    options.auth = Json{{"token", control.token(kBoris).toStdString()}};
    options.ssl = TestServer::instance().sslConfiguration();
    socketio::SocketIoClient boris(options, clock, [] { return 0.5; });
    Json heard;
    boris.on(QStringLiteral("theme:proposal_received"), [&](const Json &args) { heard = args; });
    boris.connect();
    // The other member must be on the socket before the proposal is made, or the event could pass
    // before anyone listens.
    ASSERT_TRUE(processEventsUntil([&] { return boris.isConnected(); }));
    EXPECT_EQ(runTask(state->wallpapers().proposeChatTheme(chat, QStringLiteral("sea"), Json{{"wallpaper", "waves"}})),
              std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !heard.is_null(); }));
    EXPECT_EQ(readText(heard[0]["pendingThemeProposal"], {"themeId"}), QStringLiteral("sea"));

    const Json accepted{{"chatId", chat.toStdString()},
                        {"chatTheme", {{"themeId", "sea"}, {"payload", {{"wallpaper", "loc_ocean"}}}}}};
    ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("theme:accepted"), Json::array({accepted})), 1);
    ASSERT_TRUE(processEventsUntil([&] { return state->wallpapers().chatWallpaperId(chat).has_value(); }));
    EXPECT_EQ(state->wallpapers().chatWallpaperId(chat), QStringLiteral("loc_ocean"));
    // The accepted state carries no proposal, and that is what clears the one made above.
    EXPECT_FALSE(state->wallpapers().pendingThemeProposalOf(chat));
    // The handler writes to heard, which is declared after the client and so destroyed before it.
    // Disconnecting here comes while both still exist.
    boris.disconnect();
}

// The switch ends the old account's requests; the proposal then ends as
// stale, not as a failure to show, and applies nothing to Boris's themes.
TEST_F(ChatThemesServerTest, AProposalCutByASwitchEndsStaleAndAppliesNothing)
{
    const QString chat = QStringLiteral("6650a1f0c0ffee00000000f1");
    const Json answer{{"chatId", chat.toStdString()},
                      {"chatTheme", {{"themeId", "sunset"}, {"payload", {{"wallpaper", "sunset"}}}}}};
    // The answer is a valid theme, so if it were applied the chat would visibly have one. The
    // delay leaves time to switch accounts while the request is out.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/chats/:id/theme/propose"},
                                                       {"status", 200},
                                                       {"stallMs", 300},
                                                       {"body", answer}});
    bool ended = false;
    bool stale = false;
    // The lambda captures nothing, because the closure is gone after this statement while the
    // coroutine runs on; parameters live in the coroutine's own frame. The two flags are
    // references into the test, which therefore waits for the end.
    spawnDetached([](QCoro::Task<std::optional<QString>> proposing, bool &done, bool &late) -> QCoro::Task<> {
        try {
            co_await std::move(proposing);
        } catch (const StaleAnswer &) {
            late = true;
        }
        // Set last and on both ways out, so once the wait sees it the stale flag is final.
        done = true;
    }(state->wallpapers().proposeChatTheme(chat, QStringLiteral("sunset"), Json{{"wallpaper", "sunset"}}), ended, stale));
    signIn(kBoris, tokensFor(kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    EXPECT_TRUE(stale);
    EXPECT_EQ(state->currentUserId(), kBoris);
    EXPECT_FALSE(state->wallpapers().chatThemeOf(chat)) << "Anna's answer reached Boris's chat themes";
}

} // namespace
} // namespace velmina::testing
