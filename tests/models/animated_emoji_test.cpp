/*
 * Checks the emoji catalogue and the two ways a text is matched against it. One asks whether a
 * whole text is a single known emoji and returns its key, from which the asset file name follows;
 * the other cuts a text into plain runs and emoji. The two deliberately differ on some inputs,
 * such as a thumb with a skin tone. Sizes and offsets count UTF-16 units, so most emoji here take
 * two.
 */
#include "models/animated_emoji.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace velmina;

namespace {

QString u16(const char16_t *text) { return QString::fromUtf16(text); }

// The key includes the selector U+FE0F, so it is two units long; the bare U+2764 is another
// spelling that resolves to it.
const QString kHeart = QString::fromUtf16(u"\u2764\uFE0F");
const QString kThumb = QString::fromUtf16(u"\U0001F44D");
const QString kFire = QString::fromUtf16(u"\U0001F525");
const QString kGrey = QString::fromUtf16(u"\U0001FA76");

TEST(AnimatedEmojiCatalogue, HoldsItsKeysInThePickersOrder)
{
    const QStringList &all = allAnimatedEmojis();
    ASSERT_EQ(all.size(), 67);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 67) << "no key twice";
    EXPECT_EQ(all.first(), kHeart);
    EXPECT_EQ(all.at(19), u16(u"\U0001F494")) << "the leading twenty end with the broken heart";
    EXPECT_EQ(all.at(20), u16(u"\U0001F44E")) << "then the base list, without what led";
    EXPECT_EQ(all.last(), u16(u"\U0001FAE5"));

    const QStringList &supported = supportedAnimatedEmojis();
    // One more than the picker's list. Together with the checks below, that leaves the grey heart
    // as the single extra key.
    ASSERT_EQ(supported.size(), 68);
    EXPECT_EQ(supported.first(), kThumb);
    EXPECT_EQ(supported.last(), kGrey);
    for (const QString &key : all)
        EXPECT_TRUE(supported.contains(key)) << key.toStdString();
    EXPECT_FALSE(all.contains(kGrey)) << "never offered in the picker";
    // Equal addresses mean that both calls return the same list.
    EXPECT_EQ(&all, &allAnimatedEmojis()) << "built once";
}

TEST(AnimatedEmojiCatalogue, InlineFormsAreTwoPerKeyPlusTheSuitLongestFirst)
{
    const QList<InlineEmojiForm> &forms = inlineEmojiForms();
    // 67 keys with two forms each make 134, and the suit heart U+2665 is one more.
    ASSERT_EQ(forms.size(), 135);
    QSet<QString> texts;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        texts.insert(forms[i].form);
        EXPECT_TRUE(allAnimatedEmojis().contains(forms[i].key)) << forms[i].form.toStdString();
        if (i > 0) {
            // In this order a scan that takes the first match meets U+2764 U+FE0F before the bare
            // U+2764, and the selector is not left behind as text.
            EXPECT_LE(forms[i].form.size(), forms[i - 1].form.size()) << "longest first at " << i;
        }
    }
    EXPECT_EQ(texts.size(), 135) << "every form once";
    // Each key is recognised between letters, spelled as it is.
    for (const QString &key : allAnimatedEmojis()) {
        const QList<AnimatedEmojiTextSegment> s = parseAnimatedEmojiSegments(QStringLiteral("a") + key + QStringLiteral("b"));
        ASSERT_EQ(s.size(), 3) << key.toStdString();
        EXPECT_EQ(s[1].emoji, key);
    }
}

struct KeyCase {
    const char *name;
    QString text;
    std::optional<QString> key;
};

TEST(AnimatedEmojiKey, ResolvesOneEmojiTextsToTheirKey)
{
    const std::optional<QString> none;
    // Surrounding white space and a spare selector after the thumb are tolerated, but anything
    // else beside the emoji gives no key. The suit heart counts only bare: with a selector it does
    // not resolve.
    const KeyCase cases[] = {
        {"bare heart", u16(u"\u2764"), kHeart},
        {"suit heart", u16(u"\u2665"), kHeart},
        {"heart as text", u16(u"\u2764\uFE0E"), kHeart},
        {"heart as emoji", kHeart, kHeart},
        {"suit with a selector", u16(u"\u2665\uFE0F"), none},
        {"grey heart", kGrey, kGrey},
        {"spaces around", u16(u" \U0001F44D\n "), kThumb},
        {"thumb with a selector", u16(u"\U0001F44D\uFE0F"), kThumb},
        {"bare sun", u16(u"\u2600"), u16(u"\u2600\uFE0F")},
        {"two thumbs", u16(u"\U0001F44D\U0001F44D"), none},
        {"thumb with a skin tone", u16(u"\U0001F44D\U0001F3FB"), none},
        {"thumb and a word", u16(u"\U0001F44D ok"), none},
        {"letters", QStringLiteral("hello"), none},
        {"spaces only", QStringLiteral("   "), none},
        {"empty", QString(), none},
        {"emoji not in the set", u16(u"\U0001F996"), none},
    };
    for (const KeyCase &c : cases)
        EXPECT_EQ(animatedEmojiKeyFor(c.text), c.key) << c.name;
}

TEST(AnimatedEmojiKey, NamesTheFileOfAnimatedKeysOnly)
{
    EXPECT_EQ(animatedEmojiAssetFor(kThumb), QStringLiteral("assets/animated_emoji/1f44d.json"));
    // The bare heart is resolved to its key first, so the name has both code points, in lower-case
    // hex joined by an underscore.
    EXPECT_EQ(animatedEmojiAssetFor(u16(u"\u2764")), QStringLiteral("assets/animated_emoji/2764_fe0f.json"));
    EXPECT_EQ(animatedEmojiAssetFor(u16(u"\u26A1")), QStringLiteral("assets/animated_emoji/26a1.json"));
    EXPECT_EQ(animatedEmojiAssetFor(kGrey), std::nullopt) << "a key drawn procedurally";
    EXPECT_EQ(animatedEmojiAssetFor(u16(u"\U0001F4CC")), std::nullopt);
    EXPECT_EQ(animatedEmojiAssetFor(QStringLiteral("pin")), std::nullopt);
    int files = 0;
    for (const QString &key : supportedAnimatedEmojis())
        files += animatedEmojiAssetFor(key).has_value();
    // Of the 68 supported keys, 62 have a file; the grey heart is among the six without one.
    EXPECT_EQ(files, 62);
}

// A half-open range: start belongs to the piece and end does not. No emoji means plain text.
struct Piece {
    qsizetype start;
    qsizetype end;
    std::optional<QString> emoji;
};

struct SegmentCase {
    const char *name;
    QString text;
    QList<Piece> pieces;
};

TEST(AnimatedEmojiSegments, CutTextsIntoPlainRunsAndAnimatedEmoji)
{
    const std::optional<QString> plain;
    // A heart between two letters is 1 + 2 + 1 units, hence the cuts at 1 and 3. An emoji tied to
    // another by U+200D stays plain: heart, joiner and fire make one run of 2 + 1 + 2 = 5. A skin
    // tone does not block the thumb but is left as a plain run after it. The grey heart has a key,
    // yet stays plain inside a text.
    const SegmentCase cases[] = {
        {"heart between letters", u16(u"a\u2764\uFE0Fb"), {{0, 1, plain}, {1, 3, kHeart}, {3, 4, plain}}},
        {"suit and a selector", u16(u"a\u2665\uFE0Fb"), {{0, 1, plain}, {1, 2, kHeart}, {2, 4, plain}}},
        {"heart joined to fire", u16(u"\u2764\uFE0F\u200D\U0001F525"), {{0, 5, plain}}},
        {"hands between joiners", u16(u"\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1"), {{0, 8, plain}}},
        {"two fires", kFire + kFire, {{0, 2, kFire}, {2, 4, kFire}}},
        {"thumb and a skin tone", u16(u"\U0001F44D\U0001F3FB"), {{0, 2, kThumb}, {2, 4, plain}}},
        {"grey heart in a text", u16(u"x\U0001FA76"), {{0, 3, plain}}},
        {"lone high surrogate at the end", u16(u"\U0001F525a") + QChar(0xD83D), {{0, 2, kFire}, {2, 4, plain}}},
        {"letters only", QStringLiteral("hello"), {{0, 5, plain}}},
        {"Cyrillic and a heart", u16(u"привет \u2764\uFE0F"), {{0, 7, plain}, {7, 9, kHeart}}},
        {"empty", QString(), {}},
    };
    for (const SegmentCase &c : cases) {
        const QList<AnimatedEmojiTextSegment> got = parseAnimatedEmojiSegments(c.text);
        // Stops here on a mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.pieces.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.pieces[i].start) << c.name << " #" << i;
            EXPECT_EQ(got[i].end, c.pieces[i].end) << c.name << " #" << i;
            EXPECT_EQ(got[i].emoji, c.pieces[i].emoji) << c.name << " #" << i;
            // The text of a piece must be exactly the slice its offsets describe.
            EXPECT_EQ(got[i].text, c.text.mid(got[i].start, got[i].end - got[i].start)) << c.name << " #" << i;
        }
    }
}

} // namespace
