/*
 * Checks how text typed in the wrong keyboard layout is read as Russian, first through the plain
 * function and then through the chip that offers the reading. The chip and the test share one text
 * controller: each setText makes the chip work out its candidate anew, and a click on the pill
 * writes that candidate back. The candidate changes at once while the chip itself moves, so tests
 * finish the animation before they expect it hidden. Reduced motion removes that step.
 */
#include "ui/composer/layout_fix_suggestion.h"

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/text_style.h"
#include "theme/theme_controller.h"
#include "ui/composer/composer_text_model.h"
#include "ui/widgets/layout_utils.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;

// Each Latin letter is read as the Russian one on the same key: g п, h р, b и, d в, t е, n т, so
// "ghbdtn" becomes "привет". One unsuitable word blocks the whole text, as "ghbdtn mir" shows,
// though its first word alone would be corrected.
TEST(SuggestLayoutFix, ReadsLatinLayoutTypingInRussianOnlyWhenItLooksLikeIt)
{
    struct Case {
        const char *text;
        const char *expected; // nullptr: no suggestion
    } cases[] = {
        {"ghbdtn", "привет"},
        {"  ghbdtn  ", "привет"},
        {"ghbdtn 2024", "привет 2024"}, // a word of digits only is skipped
        {"ghbdtn mir", nullptr},        // a vowel (i) blocks
        {"ghb", nullptr},               // three letters
        {"http://ghbdtn", nullptr},
        {"ghbdtn@mail", nullptr},
        {"/ghbdtn", nullptr},
        {"ghbdtn2", nullptr},           // a letter-digit word
        {"ghbdtn GB", nullptr},         // two capitals
        {"ghbdtn мир", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> got = suggestLayoutFix(QString::fromUtf8(c.text));
        // An empty optional compares unequal to any string, so a missing suggestion is reported as
        // a failed case and is never dereferenced.
        if (c.expected)
            EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.text;
        else
            EXPECT_FALSE(got) << c.text;
    }
    // 301 characters after trimming are never corrected; 300 may be.
    const QString long300 = QStringLiteral("ghbdtn").repeated(50);
    // Six letters 50 times make 300. The four spaces bring the raw length to 304 and the text
    // still passes, so the limit must be applied after trimming.
    EXPECT_TRUE(suggestLayoutFix(QStringLiteral("  ") + long300 + QStringLiteral("  ")));
    EXPECT_FALSE(suggestLayoutFix(long300 + QLatin1Char('g')));
}

TEST(LayoutFixSuggestion, ATapTakesTheReadingAndDismissalHoldsUntilTheNextEdit)
{
    // Declared before the chip, which works on this controller and so must be destroyed first.
    AnimatedEmojiTextEditingController text;
    LayoutFixSuggestion chip(text);
    chip.setActive(true);
    chip.resize(360, 44);
    text.setText(QStringLiteral("ghbdtn"));
    ASSERT_EQ(chip.candidate(), QStringLiteral("привет"));
    EXPECT_FALSE(chip.isHidden());
    chip.dismissButton()->click();
    // Dismissal withdraws the candidate at once, but the chip is hidden only when its motion has
    // ended, hence finishAnimation before the next check.
    EXPECT_FALSE(chip.candidate());
    chip.finishAnimation();
    EXPECT_TRUE(chip.isHidden());
    // The controller changes but its text does not. Were the dismissal dropped on every change,
    // moving the caret would bring the chip back.
    text.setText(QStringLiteral("ghbdtn"), 3); // the caret moved: the same text
    EXPECT_FALSE(chip.candidate());
    // A real edit lifts the dismissal. In the new word v is м, j is о and q is й.
    text.setText(QStringLiteral("ghbdtn vjq"));
    ASSERT_EQ(chip.candidate(), QStringLiteral("привет мой"));
    chip.pill()->click();
    EXPECT_EQ(text.text(), QStringLiteral("привет мой"));
    // Six letters, a space and three letters: the caret lands at the end of the replaced text.
    EXPECT_EQ(text.cursor(), 10);
    chip.finishAnimation();
    EXPECT_TRUE(chip.isHidden());
    chip.setActive(false);
    text.setText(QStringLiteral("ghbdtn"));
    EXPECT_FALSE(chip.candidate()) << "the option off offers nothing";
}

TEST(LayoutFixSuggestion, TheChipGrowsFromTheBottomEdgeAndSinksBackOrShowsAtOnceUnderReducedMotion)
{
    QWidget root;
    auto *media = new MediaSettings(&root);
    auto *box = new QVBoxLayout(&root);
    AnimatedEmojiTextEditingController text;
    auto *chip = new LayoutFixSuggestion(text);
    box->addStretch(1);
    box->addWidget(chip);
    root.resize(360, 200);
    root.show();
    chip->setActive(true);
    text.setText(QStringLiteral("ghbdtn"));
    EXPECT_FALSE(chip->isHidden());
    EXPECT_TRUE(chip->animating());
    // Halfway through its time the box shows the chip's lower part.
    auto *reveal = chip->findChild<HeightReveal *>();
    ASSERT_TRUE(reveal);
    const QList<QVariantAnimation *> motions = reveal->findChildren<QVariantAnimation *>();
    // With exactly one animation inside, front() is certain to be the one that drives the reveal.
    ASSERT_EQ(motions.size(), 1);
    // Moves the animation to its midpoint directly, so the check does not depend on real time. The
    // progress is only required to lie strictly between 0 and 1, which leaves the easing free.
    motions.front()->setCurrentTime(int(LayoutFixSuggestion::kMotion.count() / 2));
    EXPECT_GT(reveal->progress(), 0.0);
    EXPECT_LT(reveal->progress(), 1.0);
    // No events run here, so the layout has not yet applied the new size hint and the box is
    // resized by hand.
    reveal->resize(reveal->width(), reveal->sizeHint().height());
    // QRect's bottom is inclusive, hence the minus one. A chip 44 high in a box of 22 sits at y
    // -22, and its bottom is at 21: the upper half is cut off.
    EXPECT_EQ(reveal->child()->geometry().bottom(), reveal->height() - 1) << "held at the bottom edge";
    EXPECT_LT(reveal->child()->y(), 0);
    chip->finishAnimation();
    EXPECT_TRUE(velmina::testing::processEventsUntil([&] { return chip->height() > 30; })) << "the chip takes its whole height";

    // This text is already Russian, so the candidate goes while the chip is showing, and it leaves
    // with a motion.
    text.setText(QStringLiteral("привет"));
    EXPECT_TRUE(chip->animating());
    EXPECT_FALSE(chip->isHidden()) << "it sinks away rather than vanishing";
    chip->finishAnimation();
    EXPECT_TRUE(chip->isHidden());

    // Switched on while the chip exists. From here on the changes take effect without
    // finishAnimation.
    media->setReducedMotion(true);
    text.setText(QStringLiteral("ghbdtn"));
    EXPECT_FALSE(chip->animating());
    EXPECT_FALSE(chip->isHidden());
    text.setText(QString());
    EXPECT_TRUE(chip->isHidden());
}

TEST(LayoutFixSuggestion, Screenshots)
{
    velmina::installFontFallbacks();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            QWidget root;
            auto *themes = new ThemeController(&root);
            themes->setThemeKey(theme);
            auto *box = new QVBoxLayout(&root);
            AnimatedEmojiTextEditingController text;
            auto *chip = new LayoutFixSuggestion(text);
            box->addStretch(1);
            box->addWidget(chip);
            root.resize(width, 120);
            root.show();
            chip->setActive(true);
            // Three words, read as "привет как дела", give the pill a longer text to show at the
            // narrow width.
            text.setText(QStringLiteral("ghbdtn rfr ltkf"));
            chip->finishAnimation();
            EXPECT_TRUE(velmina::testing::processEventsUntil([&] { return chip->height() > 30; }));
            velmina::testing::saveScreenshot(&root, QStringLiteral("layout_fix_chip_%1_%2").arg(width).arg(theme));
        }
}
