/*
 * Checks how an avatar is worked out and painted: initials and colour from a name, a picture in
 * place of the disc, and a chat's badge, presence dot or built-in drawing. A chat goes through
 * chatIdentityAvatarLook, with a fixed time, to a plain look, which is either compared field by
 * field or painted into an image whose pixels are read back. The cache tests paint the same look
 * with and without the cache and count drawings through drawn(); their cases share one cache, so
 * their order matters. The last test lays real widgets out in a window and saves sheets for the
 * eye.
 */
#include "models/chat.h"
#include "models/chat_type_label.h"
#include "support/test_support.h"
#include "theme/color_utils.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/initials_avatar_cache.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::largestColourStep;
using velmina::testing::saveScreenshot;

namespace {

// Times are in microseconds, as DateTimeUs::fromMicros takes them: 3600 s × 1,000,000.
constexpr qint64 kHour = 3'600'000'000LL;
constexpr qint64 kDay = 24 * kHour;
// A fixed present passed to the look, so that "last seen" ages don't depend on when the tests run.
constexpr qint64 kNow = 1'800'000'000'000'000LL;

// Answers at once with whatever a test has put in answer. Until then that is a null image, which
// stands for a picture still on its way. The log of URLs lets a test tell a picture that wasn't
// there from one that wasn't asked for.
class FakePictures final : public PictureSource {
public:
    QStringList asked;
    QImage answer;
    QImage picture(const QString &url, int) override
    {
        asked << url;
        return answer;
    }
};

UserPtr person(const QString &id, User fields = {})
{
    // The id replaces whatever id and username the fields carried; the other fields pass through
    // as given.
    fields.id = id;
    fields.username = id;
    return User::make(std::move(fields));
}

// A null peer is left out of the list instead of being added as a null entry, which makes the chat
// with no peer at all in the identity test.
ChatPtr privateChat(UserPtr peer, bool withMe = true)
{
    std::vector<UserPtr> participants;
    if (withMe)
        participants.push_back(person(QStringLiteral("me")));
    if (peer)
        participants.push_back(std::move(peer));
    return Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("private"), .participants = participants});
}

// Sets the account type and an enabled profile together and returns the plain fields, so a test
// can add more, such as isOnline, before making the user.
User business()
{
    User u;
    u.accountType = QStringLiteral("business");
    u.businessProfile = Json{{"enabled", true}};
    return u;
}

QImage paintAvatar(const AvatarLook &look, PictureSource *pictures = nullptr)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The fill is what lets a test read alpha 0 in the corner
    // and conclude that nothing was painted there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The circle has its centre at (20, 20) and a radius of 20. The tests read pixel (6, 20),
    // inside the disc and left of the letters, and (0, 0), about 28 px from the centre and so
    // outside.
    paintInitialsAvatar(painter, QRectF(0, 0, 40, 40), look, pictures);
    return image;
}

} // namespace

// Initials are cut by code points: an emoji is never split in half.
TEST(Avatars, Initials)
{
    // Two or more words give the first letters of the first and the last one, skipping those
    // between; a single word gives its first two code points, or one if it has no more. With
    // nothing left after trimming the result is a question mark.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("anna maria petrova"), QStringLiteral("AP")},
        {QStringLiteral(" Иван "), QStringLiteral("ИВ")},
        {QStringLiteral("j"), QStringLiteral("J")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral(" \t "), QStringLiteral("?")},
        {QStringLiteral("😀 anna"), QStringLiteral("😀A")},
        {QStringLiteral("😀x"), QStringLiteral("😀X")},
        {QStringLiteral("anna 🎉"), QStringLiteral("A🎉")},
        {QStringLiteral("𝒜"), QStringLiteral("𝒜")},
        // Words part at ASCII blanks only; any blank is trimmed off the ends.
        {QStringLiteral("anna\tmaria\n petrova"), QStringLiteral("AP")},
        {QStringLiteral("anna\u00A0maria petrova"), QStringLiteral("AP")},
        {QStringLiteral("Анна\u2003Берг"), QStringLiteral("АН")},
        {QStringLiteral("\u3000ёжик\u00A0"), QStringLiteral("ЁЖ")},
        {QStringLiteral("\u00A0 \u2003"), QStringLiteral("?")},
    };
    for (const auto &[name, initials] : cases) {
        const QString made = avatarInitials(name);
        EXPECT_EQ(made, initials) << name.toStdString();
        // An emoji takes two UTF-16 units. Cutting between them would leave a lone surrogate,
        // which this check catches.
        EXPECT_TRUE(made.isValidUtf16()) << name.toStdString();
    }
}

// The colour comes from the whole trimmed, lower-cased name; its lightness
// shift stays within 0.12..0.88; the base follows the palette.
TEST(Avatars, NameColour)
{
    // Case and blanks at the ends don't matter, but blanks inside the name do: one space and two
    // between the same words hash differently.
    EXPECT_EQ(avatarNameHash(QStringLiteral("Anna")), avatarNameHash(QStringLiteral("anna")));
    EXPECT_EQ(avatarNameHash(QStringLiteral("Anna")), avatarNameHash(QStringLiteral("Anna ")));
    EXPECT_NE(avatarNameHash(QStringLiteral("Anna B")), avatarNameHash(QStringLiteral("Anna  B")));
    EXPECT_EQ(avatarNameHash(QString()), 0u);
    // 31-bit arithmetic: "Anna" = ((97·31 + 110)·31 + 110)·31 + 97.
    EXPECT_EQ(avatarNameHash(QStringLiteral("anna")), ((97u * 31 + 110) * 31 + 110) * 31 + 97);
    // The hash picks one of seven shades. For "anna" it is 2998944, and 2998944 % 7 = 4, the shade
    // 0.08 lighter than the base.
    EXPECT_EQ(avatarColorIndex(QStringLiteral("anna")), static_cast<int>(avatarNameHash(QStringLiteral("anna")) % 7));
    // Blanks trim to the empty name, whose hash is 0, and shade 0 is the unshifted base.
    EXPECT_EQ(avatarColorIndex(QStringLiteral("   ")), 0);
    // The hash never goes negative on long names.
    EXPECT_LT(avatarNameHash(QString(QStringLiteral("очень длинное имя ")).repeated(40)), 0x80000000u);

    const QColor accent(0x20, 0x60, 0xE0);
    // With the first argument true the accent is ignored and a fixed colour comes back; with false
    // the accent itself is the base.
    EXPECT_EQ(avatarBaseColor(true, accent).rgb(), QColor(0x48, 0x69, 0x86).rgb());
    EXPECT_EQ(avatarBaseColor(false, accent).rgb(), accent.rgb());

    const QColor base = QColor(0x48, 0x69, 0x86);
    // The lightness shift of each shade, in index order. The base has a lightness of about 0.40,
    // so the shifted values run from about 0.27 to 0.48 and none reaches a limit. The tolerance of
    // 0.01 covers the rounding to 8-bit channels.
    const double offsets[] = {0.0, -0.07, 0.05, -0.13, 0.08, -0.035, 0.025};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(avatarDiscColor(base, i).lightnessF(), base.lightnessF() + offsets[i], 0.01) << i;
    // Shades 3 and 4 have the largest shifts down and up, so they are used to reach the limits:
    // 0.15 - 0.13 = 0.02 is raised to 0.12, and below 0.85 + 0.08 = 0.93 is lowered to 0.88.
    const QColor dark = QColor::fromHslF(0.6f, 0.5f, 0.15f);
    EXPECT_NEAR(avatarDiscColor(dark, 3).lightnessF(), 0.12, 0.005);
    const QColor light = QColor::fromHslF(0.6f, 0.5f, 0.85f);
    EXPECT_NEAR(avatarDiscColor(light, 4).lightnessF(), 0.88, 0.005);
    EXPECT_EQ(avatarDiscColor(base, 0).alpha(), 255);

    // The disc is painted in the name's colour, the initials in white or
    // black by the base (not by the shifted disc).
    const AvatarLook look{QStringLiteral("Emma Clarke"), base};
    const QImage image = paintAvatar(look);
    // The expected colour is put together from the same steps the painting should take: name to
    // index, index and base to disc.
    EXPECT_EQ(image.pixelColor(6, 20).rgb(), avatarDiscColor(base, avatarColorIndex(look.name)).rgb());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // outside the circle
    EXPECT_EQ(readableTextOn(base).rgb(), QColor(Qt::white).rgb());
}

// The picture covers the disc once it has arrived; the initials show until
// then; pictures of the initials-picture service are never asked for.
TEST(Avatars, PictureSource)
{
    FakePictures pictures;
    const QColor base(0x48, 0x69, 0x86);
    AvatarLook look{QStringLiteral("Anna"), base, QStringLiteral("https://cdn.example/a.png")};
    const QColor disc = avatarDiscColor(base, avatarColorIndex(look.name));
    // The answer is still a null image: the disc shows, and the URL has been asked for exactly
    // once.
    EXPECT_EQ(paintAvatar(look, &pictures).pixelColor(6, 20).rgb(), disc.rgb());
    EXPECT_EQ(pictures.asked, QStringList{QStringLiteral("https://cdn.example/a.png")});
    // The picture is 8 × 8 while the pixel read is in row 20, so red there means it was scaled to
    // the avatar and not drawn at its own size.
    pictures.answer = QImage(8, 8, QImage::Format_ARGB32);
    pictures.answer.fill(Qt::red);
    EXPECT_EQ(paintAvatar(look, &pictures).pixelColor(6, 20).rgb(), QColor(Qt::red).rgb());

    // The fake would still answer with the red picture, so seeing the disc proves that the address
    // was turned down. The second address covers a subdomain and capital letters in the host.
    for (const QString &url : {QStringLiteral("https://ui-avatars.com/api/?name=Anna"),
                              QStringLiteral("https://CDN.ui-avatars.com/x.png")}) {
        pictures.asked.clear();
        look.imageUrl = url;
        EXPECT_EQ(paintAvatar(look, &pictures).pixelColor(6, 20).rgb(), disc.rgb()) << url.toStdString();
        EXPECT_TRUE(pictures.asked.isEmpty()) << url.toStdString();
    }
    // The host ends in the same letters but has no dot before them, so a plain comparison of
    // endings would wrongly ignore it. The other address is a bare path with no host to compare.
    EXPECT_FALSE(isIgnoredAvatarUrl(QStringLiteral("https://notui-avatars.com/a.png")));
    EXPECT_FALSE(isIgnoredAvatarUrl(QStringLiteral("/uploads/a.png")));
}

// A list keeps the initials it painted as pictures: each paints as drawing
// it would, a changed name, colour, palette, size or pixel ratio draws a
// picture of its own, a square off the pixel grid is drawn as before, and
// the least recently painted go first.
TEST(Avatars, KeptInitialsPaintAsDrawnAndAnyChangeDrawsAfresh)
{
    // Paints one look on an opaque ground, with the cache or, given null, directly. The ground
    // matters: the soft edge of the disc blends with it, so a difference in blending shows up in
    // the pixels.
    const auto paint = [](const AvatarLook &look, double side, double ratio, InitialsAvatarCache *cache,
                          QPointF at = {3, 4}) {
        // The image grows with the ratio while coordinates stay logical: at ratio 2 it has 128 ×
        // 128 pixels, and the avatar still goes to (3, 4) with the same side.
        QImage image(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(0xF4, 0xEE, 0xE6));
        QPainter painter(&image);
        paintInitialsAvatar(painter, QRectF(at, QSizeF(side, side)), look, nullptr, cache);
        // Painting has to be finished before the image is handed out and compared.
        painter.end();
        return image;
    };
    const QColor classic = avatarBaseColor(true, {});
    const QColor accent = avatarBaseColor(false, QColor(0xE0, 0x60, 0x20));
    // drawn is what a case adds to a cache already filled by the cases above it. "The same again"
    // expects 0 because the first row drew that picture, so moving or removing rows changes the
    // expected numbers.
    struct Case {
        const char *what;
        AvatarLook look;
        double side = 56;
        double ratio = 1;
        int drawn = 1; // pictures the cache draws for it
        QPointF at{3, 4};
    };
    const std::vector<Case> cases{
        {"a first name", {QStringLiteral("Анна Берг"), classic}},
        {"the same again", {QStringLiteral("Анна Берг"), classic}, 56, 1, 0},
        {"other initials", {QStringLiteral("Борис"), classic}},
        {"the same initials in another colour", {QStringLiteral("Алла Белова"), classic}},
        {"another palette", {QStringLiteral("Анна Берг"), accent}},
        {"another size", {QStringLiteral("Анна Берг"), classic}, 44},
        {"another pixel ratio", {QStringLiteral("Анна Берг"), classic}, 56, 2},
        {"an emoji", {QStringLiteral("😀 anna"), classic}},
        {"off the pixel grid", {QStringLiteral("Анна Берг"), classic}, 56, 1, 0, {3.5, 4}},
    };
    // Both names have the initials АБ. With seven shades two names can easily share one, and then
    // the case for another colour would find the kept picture and test nothing.
    ASSERT_NE(avatarColorIndex(QStringLiteral("Алла Белова")), avatarColorIndex(QStringLiteral("Анна Берг")));
    InitialsAvatarCache cache;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // drawn() is a running total, so a case is measured by the difference.
        const int before = cache.drawn();
        const QImage kept = paint(c.look, c.side, c.ratio, &cache, c.at);
        EXPECT_EQ(cache.drawn() - before, c.drawn);
        // Blended once as a picture rather than twice (the disc, then the
        // letters), a pixel may round one step apart.
        EXPECT_LE(largestColourStep(kept, paint(c.look, c.side, c.ratio, nullptr, c.at)), 1);
        // The first cached painting and this one must match exactly; the tolerance of one step is
        // just for cached against direct.
        EXPECT_EQ(paint(c.look, c.side, c.ratio, &cache, c.at), kept) << "painted again from what was kept";
    }

    // 2 × 56 × 56 × 4 = 25088 bytes. The third name doesn't fit beside the first two, so the
    // first, Анна, has to go.
    InitialsAvatarCache small(2 * 56 * 56 * 4); // two pictures of 56 × 56
    for (const char *name : {"Анна", "Борис", "Вера"})
        paint({QString::fromUtf8(name), classic}, 56, 1, &small);
    EXPECT_EQ(small.size(), 2);
    // Found in the cache, so the total stays at the three drawings made by the loop. Анна below
    // was pushed out and costs a fourth.
    paint({QStringLiteral("Вера"), classic}, 56, 1, &small);
    EXPECT_EQ(small.drawn(), 3) << "the newest is kept";
    paint({QStringLiteral("Анна"), classic}, 56, 1, &small);
    EXPECT_EQ(small.drawn(), 4) << "the oldest went";
}

// A list keeps the badge or presence dot ringed on an avatar's corner as a
// picture too: it paints within one colour step of drawing it, in either
// theme and at two pixel ratios, each kind, colour and size draws its own
// once, and a frame off the pixel grid is drawn as before.
TEST(Avatars, KeptBadgesAndDotsPaintAsDrawn)
{
    // The marks come out of chatIdentityAvatarLook, from chats that should have them, and aren't
    // set by hand.
    const QString me = QStringLiteral("me");
    User online;
    online.isOnline = true;
    User bot;
    bot.isBot = true;
    ChatIdentityAvatarLook group =
        chatIdentityAvatarLook(*Chat::make({.id = "g", .type = "group", .name = QStringLiteral("Клуб")}), me, {}, false, kNow);
    ChatIdentityAvatarLook present = chatIdentityAvatarLook(*privateChat(person("p", online)), me, {}, false, kNow);
    ChatIdentityAvatarLook botted = chatIdentityAvatarLook(*privateChat(person("b", bot)), me, {}, false, kNow);
    ChatIdentityAvatarLook notes = chatIdentityAvatarLook(*Chat::make({.id = "local_notes"}), me, {}, false, kNow);
    // The expected counts rest on who has a mark. Without this check a missing badge would show up
    // further down as a puzzling number of drawings.
    ASSERT_TRUE(group.badge && present.presence && botted.badge && !notes.badge && !notes.presence);
    // A usual case draws two pictures, initials and mark, which are kept separately. That is why
    // the dark theme costs one: the initials don't depend on the theme and are found again, while
    // the mark is drawn anew. The rows share one cache and rely on their order.
    struct Case {
        const char *what;
        const ChatIdentityAvatarLook *look;
        const char *theme = "light";
        double ratio = 1;
        int drawn = 2; // pictures drawn for it: the initials and the mark
        QPointF at{3, 4};
    };
    const std::vector<Case> cases{
        {"a group's badge", &group},
        {"the same again", &group, "light", 1, 0},
        {"a bot's badge", &botted},
        {"an online peer's dot", &present},
        {"the dark theme (the initials as before)", &group, "dark", 1, 1},
        {"the dark theme's dot", &present, "dark", 1, 1},
        {"twice the pixels", &group, "light", 2},
        {"a built-in avatar, no mark", &notes, "light", 1, 0},
        {"off the pixel grid", &present, "light", 1, 0, {3.5, 4}},
    };
    InitialsAvatarCache cache;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VelminaTheme theme = VelminaTheme::build(QString::fromLatin1(c.theme), AppColorPalette::classic());
        ChatIdentityAvatarLook look = *c.look;
        // The base is set to the same colour in both themes. If it followed the theme, the dark
        // rows would need new initials as well and draw two pictures instead of one.
        look.avatar.base = avatarBaseColor(true, {});
        // Given null this paints directly, which supplies the reference picture; given the cache
        // it paints through it. Everything else is the same for both.
        const auto paint = [&](InitialsAvatarCache *kept) {
            QImage image(QSize(64, 64) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(theme.colors.bgBody);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paintChatIdentityAvatar(painter, QRectF(c.at, QSizeF(56, 56)), look, false, theme.colors, theme.dark,
                                    nullptr, kept);
            painter.end();
            return image;
        };
        const int before = cache.drawn();
        const QImage kept = paint(&cache);
        EXPECT_EQ(cache.drawn() - before, c.drawn);
        // Drawing the reference happens after the count was taken and goes past the cache, so it
        // can't disturb the number checked above.
        EXPECT_LE(largestColourStep(kept, paint(nullptr)), 1);
        EXPECT_EQ(paint(&cache), kept) << "painted again from what was kept";
    }
}

// Badges in order, the presence dot only for people in open private chats,
// the built-in avatars, and the label of a chat's kind.
TEST(Avatars, ChatIdentity)
{
    const QString me = QStringLiteral("me");
    // Expected results for one chat. An empty badge or presence means that there must be none, not
    // that it goes unchecked.
    struct Case {
        const char *name;
        ChatPtr chat;
        bool unavailable;
        std::optional<QString> badge;
        std::optional<PeerPresence> presence;
        QString typeLabel;
    };
    User online;
    online.isOnline = true;
    User businessOnline = business();
    // Online on purpose: the business peer must show its badge and still get no dot, so a badge
    // takes the place of presence.
    businessOnline.isOnline = true;
    User bot;
    bot.isBot = true;
    // Two ages an hour apart, on either side of the limit: 7 days 23 hours still counts as recent,
    // 8 days no longer does.
    User recent;
    recent.lastSeen = DateTimeUs::fromMicros(kNow - 7 * kDay - 23 * kHour);
    User gone;
    gone.lastSeen = DateTimeUs::fromMicros(kNow - 8 * kDay);
    // Blocking takes the dot away even from a person who is online. A person with no known last
    // visit, like a missing peer, counts as recent and doesn't go without a dot.
    const std::vector<Case> cases{
        {"a business peer, online", privateChat(person("b", businessOnline)), false, QStringLiteral("Компания"), {},
         QStringLiteral("Бизнес-аккаунт")},
        {"a bot peer", privateChat(person("bot", bot)), false, QStringLiteral("Бот"), {}, QStringLiteral("Бот")},
        {"a bot chat", Chat::make({.id = "c2", .type = "bot"}), false, QStringLiteral("Бот"), {}, QStringLiteral("Бот")},
        {"a channel", Chat::make({.id = "c3", .type = "channel"}), false, QStringLiteral("Канал"), {}, QStringLiteral("Канал")},
        {"a group", Chat::make({.id = "c4", .type = "group"}), false, QStringLiteral("Группа"), {}, QStringLiteral("Группа")},
        {"a person online", privateChat(person("p", online)), false, {}, PeerPresence::online, QStringLiteral("Личный чат")},
        {"a person blocked", privateChat(person("p", online)), true, {}, {}, QStringLiteral("Личный чат")},
        {"last seen 7 days 23 hours ago", privateChat(person("p", recent)), false, {}, PeerPresence::recent,
         QStringLiteral("Личный чат")},
        {"last seen 8 days ago", privateChat(person("p", gone)), false, {}, {}, QStringLiteral("Личный чат")},
        {"last seen unknown", privateChat(person("p")), false, {}, PeerPresence::recent, QStringLiteral("Личный чат")},
        {"no peer at all", privateChat(nullptr), false, {}, PeerPresence::recent, QStringLiteral("Личный чат")},
        {"the support chat", Chat::make({.id = "s", .type = "support"}), false, {}, {}, QStringLiteral("Поддержка")},
        {"the system chat", Chat::make({.id = "y", .type = "velmina_system"}), false, {}, {}, QStringLiteral("Системный чат")},
        {"the assistant", Chat::make({.id = "ai", .type = "velmina_ai"}), false, {}, {}, QStringLiteral("Орвен AI")},
        {"the notes", Chat::make({.id = "local_notes", .type = "private"}), false, {}, {},
         QStringLiteral("Заметки")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatIdentityAvatarLook look = chatIdentityAvatarLook(*c.chat, me, std::nullopt, c.unavailable, kNow);
        // The look holds a badge object, of which just the label is compared. Mapping it to an
        // optional string lets "no badge" and "wrong label" both fail as a plain mismatch.
        EXPECT_EQ(look.badge ? std::optional<QString>(look.badge->label) : std::nullopt, c.badge);
        EXPECT_EQ(look.presence, c.presence);
        EXPECT_EQ(typeLabel(*c.chat, me), c.typeLabel);
    }
    // Support and system chats are recognised by type, while the notes are recognised by id: the
    // chat made for them below has no type set.
    EXPECT_EQ(chatIdentityAvatarLook(*Chat::make({.id = "s", .type = "support"}), me, {}, false, kNow).builtin,
              BuiltinAvatarKind::support);
    EXPECT_EQ(chatIdentityAvatarLook(*Chat::make({.id = "y", .type = "velmina_system"}), me, {}, false, kNow).builtin,
              BuiltinAvatarKind::system);
    EXPECT_EQ(chatIdentityAvatarLook(*Chat::make({.id = "local_notes"}), me, {}, false, kNow).builtin,
              BuiltinAvatarKind::notes);
    // An ordinary chat has no built-in drawing; its own name and the picture address passed in go
    // into the avatar's look.
    const auto named = chatIdentityAvatarLook(*Chat::make({.id = "c9", .type = "group", .name = QStringLiteral("Клуб")}), me,
                                              QStringLiteral("https://cdn.example/g.png"), false, kNow);
    EXPECT_FALSE(named.builtin);
    EXPECT_EQ(named.avatar.name, QStringLiteral("Клуб"));
    EXPECT_EQ(named.avatar.imageUrl, QStringLiteral("https://cdn.example/g.png"));
    const VelminaColors &colors = VelminaColors::fallback();
    // The colours passed are the same in the first two checks, so the last argument, dark or not,
    // is what picks between the two greens. The recent dot takes the theme's muted text colour
    // instead.
    EXPECT_EQ(presenceColor(PeerPresence::online, colors, true).rgb(), QColor(0x30, 0xD1, 0x58).rgb());
    EXPECT_EQ(presenceColor(PeerPresence::online, colors, false).rgb(), QColor(0x2E, 0xB8, 0x5C).rgb());
    EXPECT_EQ(presenceColor(PeerPresence::recent, colors, false).rgb(), colors.mutedText().rgb());
}

// A sheet of avatars: names on both palettes, the chat kinds with their
// badges and dots, the built-in chats tinted and filled.
TEST(Avatars, SheetScreens)
{
    // Besides usual names the list has the awkward ones: an emoji at the start, a single letter
    // and the empty name, which gets a caption of its own below because an empty label would show
    // nothing.
    const QStringList names{QStringLiteral("Анна Смирнова"), QStringLiteral("Boris Petrov"), QStringLiteral("Дмитрий Орлов"),
                            QStringLiteral("Emma Clarke"),   QStringLiteral("😀 Весёлый"),    QStringLiteral("j"),
                            QStringLiteral(""),              QStringLiteral("Zoe")};
    // Two widths, two themes and two palettes make eight sheets.
    for (const int width : {370, 900}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            for (const bool classic : {true, false}) {
                // The window is made afresh for each sheet and lives on the stack. What is created
                // with new below ends up among its children and is deleted with it.
                QWidget root;
                auto *theme = new ThemeController(&root, classic ? AppColorPalette::classic() : AppColorPalette::blue());
                // The key has to be set before the background is read from the theme a few lines
                // down, or the sheet would get the ground of whatever theme was active before.
                theme->setThemeKey(key);
                root.setAutoFillBackground(true);
                QPalette palette = root.palette();
                palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
                root.setPalette(palette);
                auto *grid = new QGridLayout(&root);
                grid->setContentsMargins(16, 16, 16, 16);
                grid->setSpacing(12);
                const int columns = width > 600 ? 8 : 4;
                int cell = 0;
                // Puts an avatar over its caption in the next free cell. The box and its contents
                // start without a parent; adding them to the layouts gives them one, the box
                // through the grid that belongs to root.
                const auto place = [&](QWidget *avatar, const QString &caption) {
                    auto *box = new QWidget;
                    auto *column = new QVBoxLayout(box);
                    column->setContentsMargins(0, 0, 0, 0);
                    column->addWidget(avatar, 0, Qt::AlignHCenter);
                    auto *label = new QLabel(caption);
                    label->setAlignment(Qt::AlignHCenter);
                    label->setWordWrap(true);
                    column->addWidget(label);
                    // Cells fill row by row: with 4 columns, cell 9 goes to row 2, column 1,
                    // counting from 0.
                    grid->addWidget(box, cell / columns, cell % columns);
                    ++cell;
                };
                for (const QString &name : names)
                    place(new InitialsAvatar(name, 24), name.isEmpty() ? QStringLiteral("(пусто)") : name);
                // The same name at three radii, captioned with the radius, to compare how the
                // initials scale. One radius is fractional.
                for (const double radius : {7.2, 16.0, 36.0})
                    place(new InitialsAvatar(QStringLiteral("Emma Clarke"), radius), QString::number(radius));
                User online;
                online.isOnline = true;
                User recent;
                recent.lastSeen = DateTimeUs::fromMicros(kNow - 2 * kDay);
                User bot;
                bot.isBot = true;
                // The second value tells whether a built-in avatar is filled. The support, system
                // and notes chats come twice, first tinted and then filled, so both styles land on
                // one sheet.
                const std::vector<std::pair<ChatPtr, bool>> chats{
                    {privateChat(person("Анна Смирнова", online)), false},
                    {privateChat(person("Boris Petrov", recent)), false},
                    {privateChat(person("Emma Clarke", business())), false},
                    {privateChat(person("Помощник", bot)), false},
                    {Chat::make({.id = "g", .type = "group", .name = QStringLiteral("Команда")}), false},
                    {Chat::make({.id = "ch", .type = "channel", .name = QStringLiteral("Новости")}), false},
                    {Chat::make({.id = "s", .type = "support"}), false},
                    {Chat::make({.id = "y", .type = "velmina_system"}), false},
                    {Chat::make({.id = "local_notes"}), false},
                    {Chat::make({.id = "s", .type = "support"}), true},
                    {Chat::make({.id = "y", .type = "velmina_system"}), true},
                    {Chat::make({.id = "local_notes"}), true},
                };
                for (const auto &[chat, filled] : chats) {
                    auto *avatar = new ChatIdentityAvatar;
                    // The look is built with the same fixed time as in the other tests, so the
                    // peer last seen two days ago keeps its dot whenever the sheet is made.
                    avatar->setLook(chatIdentityAvatarLook(*chat, QStringLiteral("me"), std::nullopt, false, kNow),
                                    typeLabel(*chat, QStringLiteral("me")), filled);
                    place(avatar, chat->displayTitle(QStringLiteral("me")));
                }
                // 8 names, 3 radii and 12 chats make 23 cells: 3 rows in 8 columns, 6 rows in 4,
                // hence the taller window for the narrow sheet. More cells may need more height.
                root.resize(width, columns == 8 ? 420 : 900);
                root.show();
                // Showing only queues the work; running the events lets the layout and painting
                // happen before the picture is taken.
                QCoreApplication::processEvents();
                // Width, theme and palette go into the name, as in
                // avatars_sheet_370_light_classic, so the eight sheets don't overwrite one
                // another.
                saveScreenshot(&root, QStringLiteral("avatars_sheet_%1_%2_%3")
                                          .arg(width)
                                          .arg(key, classic ? QStringLiteral("classic") : QStringLiteral("blue")));
            }
        }
    }
}
