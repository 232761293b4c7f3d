// The empty chat's greeting: how its suggestion is chosen, the card that
// sends it with one tap, and the peer's live thoughts under it.

#include "ui/bubbles/empty_chat_greeting.h"

#include "models/animated_emoji.h"
#include "support/fake_clock.h"

#include "state/activity/activity_state.h"
#include "state/chats/chats_test_support.h"
#include "support/test_support.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

static void loadGreetingEmojiFiles() { Q_INIT_RESOURCE(app); }

namespace velmina::testing {
namespace {

constexpr int kGreetingPicks = 4000;

StickerPackDefinition ownGreetingPack(const char *id, int items)
{
    StickerPackDefinition pack;
    pack.id = QLatin1String("pack:") + QLatin1String(id);
    pack.ext = QStringLiteral("webp");
    for (int i = 1; i <= items; ++i)
        pack.itemUrls << QStringLiteral("/api/sticker-workshop/media/%1/%2.webp").arg(QLatin1String(id)).arg(i);
    pack.count = items;
    return pack;
}

TEST(EmptyChatGreetingPick, HalfAreAnimatedEmojiAndTheRestTheDefaultPacksFiles)
{
    QRandomGenerator random(7);
    const QRegularExpression file(QStringLiteral("^/public/stickers/(Moonheart|NinjaGamer|RainbowParrot)([0-9]+)\\.png$"));
    QMap<QString, QSet<int>> numbers;
    int emoji = 0;
    QSet<QString> emojiDrawn;
    for (int i = 0; i < kGreetingPicks; ++i) {
        const EmptyChatGreetingSuggestion s = EmptyChatGreetingSuggestion::pick(random);
        if (s.isAnimatedEmoji) {
            ++emoji;
            emojiDrawn.insert(s.sticker);
            EXPECT_FALSE(s.isVideo);
            continue;
        }
        const QRegularExpressionMatch match = file.match(s.sticker);
        ASSERT_TRUE(match.hasMatch()) << s.sticker.toStdString();
        EXPECT_FALSE(s.isVideo);
        numbers[match.captured(1)].insert(match.captured(2).toInt());
    }
    EXPECT_NEAR(emoji, kGreetingPicks / 2, kGreetingPicks * 0.04);
    // Every emoji the picker offers, and nothing else: 🩶 plays alone but is
    // never offered.
    const QStringList &offered = allAnimatedEmojis();
    EXPECT_EQ(emojiDrawn, QSet<QString>(offered.begin(), offered.end()));
    const auto range = [](int last) {
        QSet<int> all;
        for (int n = 1; n <= last; ++n)
            all.insert(n);
        return all;
    };
    EXPECT_EQ(numbers.value(QStringLiteral("NinjaGamer")), range(9)) << "NinjaGamer1.png to NinjaGamer9.png";
    EXPECT_EQ(numbers.value(QStringLiteral("Moonheart")), range(10));
    EXPECT_EQ(numbers.value(QStringLiteral("RainbowParrot")), range(10));

    // The same seed, the same choices.
    QRandomGenerator again(7), twin(7);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(EmptyChatGreetingSuggestion::pick(again), EmptyChatGreetingSuggestion::pick(twin));
}

TEST(EmptyChatGreetingPick, OwnPacksWinTheSecondCoinAndStillCountAmongAllPacks)
{
    // Three built-in packs and one own: the own one alone on heads, one of
    // the four on tails, so 1/2 + 1/2 × 1/4 of the stickers are its.
    QList<StickerPackDefinition> packs = defaultGreetingPacks();
    packs << ownGreetingPack("mine", 3);
    QRandomGenerator random(11);
    int stickers = 0, own = 0;
    for (int i = 0; i < kGreetingPicks; ++i) {
        const EmptyChatGreetingSuggestion s = EmptyChatGreetingSuggestion::pick(random, packs);
        if (s.isAnimatedEmoji)
            continue;
        ++stickers;
        if (s.sticker.startsWith(u"/api/sticker-workshop/media/mine/")) {
            ++own;
            EXPECT_TRUE(packs.last().itemUrls.contains(s.sticker));
        }
    }
    EXPECT_NEAR(double(own) / stickers, 0.625, 0.04);

    // Without own packs the second coin is never tossed: the draws follow
    // the built-in packs alone, as the default choice does.
    QRandomGenerator a(3), b(3);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(EmptyChatGreetingSuggestion::pick(a, defaultGreetingPacks()), EmptyChatGreetingSuggestion::pick(b));
}

TEST(EmptyChatGreetingPick, PacksWithoutStickersAreNeverChosenAndNoneGiveTheWave)
{
    StickerPackDefinition empty = defaultGreetingPacks().first();
    empty.count = 0;
    StickerPackDefinition emptyOwn = ownGreetingPack("none", 0);
    const QList<QList<StickerPackDefinition>> cases{{}, {empty}, {empty, emptyOwn}};
    for (const auto &packs : cases) {
        QRandomGenerator random(5);
        for (int i = 0; i < 200; ++i) {
            const EmptyChatGreetingSuggestion s = EmptyChatGreetingSuggestion::pick(random, packs);
            EXPECT_TRUE(s.isAnimatedEmoji);
            EXPECT_EQ(s.sticker, QStringLiteral("👋"));
        }
    }
    QList<StickerPackDefinition> mixed{empty, defaultGreetingPacks().at(1)};
    QRandomGenerator random(9);
    for (int i = 0; i < 400; ++i) {
        const EmptyChatGreetingSuggestion s = EmptyChatGreetingSuggestion::pick(random, mixed);
        EXPECT_FALSE(s.sticker.contains(u"Moonheart")) << "the empty pack is never drawn";
    }
}

TEST(EmptyChatGreetingPick, VideoPacksByTheirExtensionInAnyCaseAndBeforeAQuery)
{
    const struct {
        const char *ext;
        bool video;
    } cases[] = {{"mp4", true},   {"MP4?x=1", true}, {"webm", true},  {"MoV", true},   {"m4v?", true},
                 {"png", false},  {"webp", false},   {"mp4x", false}, {"gif?mp4", false}, {"", false}};
    for (const auto &c : cases) {
        StickerPackDefinition pack = defaultGreetingPacks().first();
        pack.ext = QLatin1String(c.ext);
        EXPECT_EQ(isVideoStickerUrl(pack), c.video) << c.ext;
    }
    StickerPackDefinition clips = defaultGreetingPacks().first();
    clips.ext = QStringLiteral("MP4?x=1");
    QRandomGenerator random(1);
    bool sawSticker = false;
    for (int i = 0; i < 40; ++i) {
        const EmptyChatGreetingSuggestion s = EmptyChatGreetingSuggestion::pick(random, {clips});
        if (s.isAnimatedEmoji)
            continue;
        sawSticker = true;
        EXPECT_TRUE(s.isVideo);
        EXPECT_TRUE(s.sticker.endsWith(u".MP4?x=1")) << s.sticker.toStdString();
    }
    EXPECT_TRUE(sawSticker);
}

TEST(StickerPackUrlAt, OfficialFilesAndOwnItemsInsideThePackOnly)
{
    const StickerPackDefinition ninja = defaultGreetingPacks().at(1);
    EXPECT_EQ(ninja.urlAt(1), QStringLiteral("/public/stickers/NinjaGamer1.png"));
    EXPECT_EQ(ninja.urlAt(9), QStringLiteral("/public/stickers/NinjaGamer9.png"));
    EXPECT_TRUE(ninja.urlAt(0).isEmpty());
    EXPECT_TRUE(ninja.urlAt(10).isEmpty());
    const StickerPackDefinition mine = ownGreetingPack("m", 2);
    EXPECT_EQ(mine.urlAt(2), mine.itemUrls.at(1));
    EXPECT_TRUE(mine.urlAt(3).isEmpty());
}

// ---- the card

class GreetingStickerPictures final : public PictureSource {
public:
    State::Phase phase = State::Phase::loading;
    QStringList asked;
    QImage picture(const QString &url, int pixels) override { return pictureState(url, pixels).image; }
    State pictureState(const QString &url, int pixels) override
    {
        asked << url;
        if (phase != State::Phase::loaded)
            return {phase, {}, std::nullopt};
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x2f, 0x80, 0x4a));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(image.rect()).adjusted(4, 4, -4, -4));
        return {phase, image, std::nullopt};
    }
};

const EmptyChatGreetingSuggestion kGreetingWave{};
const EmptyChatGreetingSuggestion kGreetingNinja{QStringLiteral("/public/stickers/NinjaGamer1.png"), false, false};
const EmptyChatGreetingSuggestion kGreetingClip{QStringLiteral("/public/stickers/Dance1.mp4"), false, true};

TEST(EmptyPrivateChatGreetingCard, OneClickAnywhereSendsTheSuggestionOnce)
{
    GreetingStickerPictures pictures;
    std::vector<EmptyChatGreetingSuggestion> sent;
    EmptyPrivateChatGreeting card(kGreetingNinja, [&](const EmptyChatGreetingSuggestion &s) { sent.push_back(s); }, &pictures);
    card.resize(card.sizeHint());
    card.show();
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Поздороваться"));
    EXPECT_EQ(card.stickerRect().size(), QSize(124, 124)) << "the sticker's square";
    EXPECT_TRUE(card.rect().contains(card.stickerRect()));
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(6, card.height() / 2));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], kGreetingNinja);
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.stickerRect().center());
    EXPECT_EQ(sent.size(), 2u) << "the sticker itself sends too, once a click";
}

// The emoji plays on its player, centred in the sticker's square, three
// times as an emoji message does; the card stays the one button.
TEST(EmptyPrivateChatGreetingCard, TheEmojiPlaysAt118PixelsAndATapOnItSendsOnce)
{
    loadGreetingEmojiFiles();
    FakeClock clock;
    AnimatedEmojiLibrary library;
    AnimatedEmojiTicker ticker(clock, [] { return 30; });
    const QString wave = QStringLiteral("👋");
    const QString asset = *animatedEmojiAssetFor(wave);
    library.load(asset);
    ASSERT_TRUE(processEventsUntil([&] { return library.load(asset) == AnimatedEmojiLibrary::Load::loaded; }));

    std::vector<EmptyChatGreetingSuggestion> sent;
    EmptyPrivateChatGreeting card(
        kGreetingWave, [&](const EmptyChatGreetingSuggestion &s) { sent.push_back(s); }, nullptr,
        {&library, &ticker});
    card.resize(card.sizeHint());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    AnimatedEmojiView *view = card.emojiView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(118, 118));
    EXPECT_EQ(view->geometry().center(), card.stickerRect().center());
    EXPECT_EQ(view->accessibleName(), QStringLiteral("👋. Нажмите, чтобы отправить"));
    EmojiPlayer &player = view->player();
    EXPECT_EQ(player.drawing(), EmojiPlayer::Drawing::lottie);
    EXPECT_TRUE(player.isPlaying()) << "shown, it plays";
    clock.advance(10s);
    EXPECT_FALSE(player.isPlaying()) << "three cycles, then it rests";
    EXPECT_DOUBLE_EQ(player.progress(), 1.0);

    QTest::mouseClick(&card, Qt::LeftButton, {}, card.stickerRect().center());
    ASSERT_EQ(sent.size(), 1u) << "a press on the emoji is the card's";
    EXPECT_EQ(sent[0].sticker, wave);

    EmptyPrivateChatGreeting sticker(kGreetingNinja, {}, nullptr, {&library, &ticker});
    EXPECT_EQ(sticker.emojiView(), nullptr) << "a sticker has no emoji player";
}

TEST(EmptyPrivateChatGreetingCard, TheSquareShowsTheEmojiThePictureOrItsPlaceholder)
{
    GreetingStickerPictures pictures;
    const auto lookOf = [&](const EmptyChatGreetingSuggestion &s) {
        EmptyPrivateChatGreeting card(s, {}, &pictures);
        return card.stickerLook();
    };
    using Look = EmptyPrivateChatGreeting::StickerLook;
    EXPECT_EQ(lookOf(kGreetingWave), Look::emoji);
    EXPECT_EQ(lookOf(kGreetingNinja), Look::placeholder) << "while the picture loads";
    pictures.phase = PictureSource::State::Phase::loaded;
    EXPECT_EQ(lookOf(kGreetingNinja), Look::picture);
    pictures.asked.clear();
    EXPECT_EQ(lookOf(kGreetingClip), Look::placeholder) << "a video sticker has its placeholder";
    EXPECT_TRUE(pictures.asked.isEmpty()) << "and is never fetched as a picture";
    pictures.phase = PictureSource::State::Phase::failed;
    EXPECT_EQ(lookOf(kGreetingNinja), Look::failed);
}

TEST(EmptyPrivateChatGreetingCard, Screens)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            const struct {
                const char *name;
                EmptyChatGreetingSuggestion suggestion;
                PictureSource::State::Phase phase;
            } cards[] = {{"emoji", kGreetingWave, PictureSource::State::Phase::loading},
                         {"sticker", kGreetingNinja, PictureSource::State::Phase::loaded},
                         {"placeholder", kGreetingClip, PictureSource::State::Phase::loading}};
            for (const auto &c : cards) {
                GreetingStickerPictures pictures;
                pictures.phase = c.phase;
                QWidget host;
                new ThemeScope(&host, VelminaTheme::build(key, AppColorPalette::classic()));
                host.setAutoFillBackground(true);
                auto *rows = new QVBoxLayout(&host);
                rows->setContentsMargins(0, 0, 0, 0);
                auto *column = new QWidget;
                auto *inside = new QVBoxLayout(column);
                inside->setContentsMargins(0, 0, 0, 0);
                inside->addWidget(new EmptyPrivateChatGreeting(c.suggestion, {}, &pictures), 0, Qt::AlignHCenter);
                rows->addWidget(new EmptyChatGreetingViewport(column, 20));
                host.resize(width, 420);
                host.show();
                QCoreApplication::processEvents();
                saveScreenshot(&host, QStringLiteral("empty_chat_greeting_%1_%2_%3").arg(c.name).arg(width).arg(key));
            }
        }
    }
}

// ---- the peer's thoughts

class PeerThoughtsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({privateChat(kChatB)}));
    }
    void think(const QString &text) { state->activity().applyPeerTypingPreview(kChatB, kBoris, text); }
    void loadWithPeer(Json change)
    {
        Json chat = privateChat(kChatB);
        chat.update(change);
        load(Json::array({chat}));
        state->notifyChanged();
    }
    void loadPeerPrivacy(Json privacy)
    {
        Json chat = privateChat(kChatB);
        chat["participants"][1]["privacy"] = std::move(privacy);
        load(Json::array({chat}));
        state->notifyChanged();
    }
    static bool drawsNothing(const PeerThoughtsBubble &bubble)
    {
        return bubble.text().isEmpty() && bubble.heightForWidth(400) == 0 && bubble.boxRect().isEmpty();
    }
};

TEST_F(PeerThoughtsTest, BlankThoughtsABlockedPeerAndHiddenThoughtsDrawNothing)
{
    PeerThoughtsBubble bubble(*state, kChatB);
    bubble.resize(400, 100);
    EXPECT_TRUE(drawsNothing(bubble)) << "no thoughts yet";
    think(QStringLiteral("   "));
    state->notifyChanged();
    EXPECT_TRUE(drawsNothing(bubble)) << "spaces only";

    think(QStringLiteral("привет"));
    state->notifyChanged();
    EXPECT_EQ(bubble.text(), QStringLiteral("Мысли: привет"));
    EXPECT_GT(bubble.heightForWidth(400), 0);
    EXPECT_EQ(bubble.accessibleName(), QStringLiteral("Черновик собеседника, ещё не отправлен"));

    loadWithPeer(Json{{"isBlocked", true}});
    think(QStringLiteral("привет"));
    state->notifyChanged();
    EXPECT_TRUE(drawsNothing(bubble)) << "a blocked peer";

    for (const Json &privacy : {Json{{"thoughts", false}}, Json{{"showTyping", false}}}) {
        loadPeerPrivacy(privacy);
        think(QStringLiteral("тайна"));
        state->notifyChanged();
        EXPECT_TRUE(drawsNothing(bubble)) << privacy.dump();
    }
}

TEST_F(PeerThoughtsTest, TheBubbleRedrawsOnlyWhenItsTextChanges)
{
    PeerThoughtsBubble bubble(*state, kChatB);
    think(QStringLiteral("раз"));
    state->notifyChanged();
    EXPECT_EQ(bubble.redraws(), 1);
    state->notifyChanged();
    state->notifyChanged();
    EXPECT_EQ(bubble.redraws(), 1) << "other changes leave it alone";
    think(QStringLiteral("раз два"));
    state->notifyChanged();
    EXPECT_EQ(bubble.redraws(), 2);
    EXPECT_EQ(bubble.text(), QStringLiteral("Мысли: раз два"));
}

TEST_F(PeerThoughtsTest, LongThoughtsShowFourLinesAndAnEllipsisWithinTheirShareOfTheWidth)
{
    PeerThoughtsBubble bubble(*state, kChatB);
    bubble.resize(400, 300);
    think(QStringLiteral("первая строка\nвторая строка\nтретья строка\nчетвёртая строка\nпятая строка\nшестая"));
    state->notifyChanged();
    QStringList lines = bubble.shownLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…"))) << lines.last().toStdString();
    EXPECT_LE(bubble.boxRect().width(), 400 * 0.78);
    EXPECT_EQ(bubble.boxRect().left(), 4) << "aligned to the left";

    // One long line wraps to the same four and fills the width's share.
    think(QString(QStringLiteral("очень длинная мысль ")).repeated(30));
    state->notifyChanged();
    lines = bubble.shownLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_NEAR(bubble.boxRect().width(), 400 * 0.78, 1.0) << "the bubble's 0.78 width";

    // Short thoughts: one line, the box as wide as its text.
    think(QStringLiteral("да"));
    state->notifyChanged();
    ASSERT_EQ(bubble.shownLines(), QStringList{QStringLiteral("Мысли: да")});
    EXPECT_LT(bubble.boxRect().width(), 400 * 0.5);
}

TEST_F(PeerThoughtsTest, Screens)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {{"one_line", QStringLiteral("думаю, что написать")},
                 {"many_lines", QString(QStringLiteral("а если написать вот так, длинно и подробно, "))
                                    .repeated(8)}};
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            for (const auto &c : cases) {
                think(c.text);
                state->notifyChanged();
                QWidget host;
                new ThemeScope(&host, VelminaTheme::build(key, AppColorPalette::classic()));
                host.setAutoFillBackground(true);
                auto *rows = new QVBoxLayout(&host);
                rows->setContentsMargins(12, 12, 12, 12);
                rows->addWidget(new PeerThoughtsBubble(*state, kChatB));
                rows->addStretch(1);
                host.resize(width, 160);
                host.show();
                QCoreApplication::processEvents();
                saveScreenshot(&host, QStringLiteral("peer_thoughts_%1_%2_%3").arg(c.name).arg(width).arg(key));
            }
        }
    }
}

} // namespace
} // namespace velmina::testing
