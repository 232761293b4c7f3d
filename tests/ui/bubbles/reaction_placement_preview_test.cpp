// The still picture of where reactions sit: which placement an account's
// stored choice gives, and where each placement puts the reactions.

#include "config/preferences.h"
#include "storage/local_chat_options.h"
#include "support/test_support.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/reaction_placement_preview.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::paintedTexts;
using velmina::testing::saveScreenshot;
using velmina::testing::EnglishInterface;
using velmina::testing::TempDir;

namespace {

const QString kScope = QStringLiteral("me");
// The width each preview is given; the right edge of an own message is compared with it.
constexpr int kWidth = 360;

// Placements are compared by name so that a failure prints a readable word instead of an enum
// value.
QString nameOf(ReactionPlacement placement) { return reactionPlacementName(placement); }

} // namespace

// Whatever is stored, the account reads one of the three, and an unreadable
// choice shows the badge under the bubble.
TEST(ReactionPlacementPreview, AnAbsentOrUnknownStoredChoiceReadsAsOutside)
{
    // An empty optional means nothing is stored at all, which differs from a stored empty string.
    struct Case {
        std::optional<Json> stored;
        ReactionPlacement expected;
    };
    // Only the exact lower-case words count: "Inside" with a capital falls back just as a number
    // or a boolean does.
    const std::vector<Case> cases{
        {std::nullopt, ReactionPlacement::outside},
        {Json("sideways"), ReactionPlacement::outside},
        {Json(""), ReactionPlacement::outside},
        {Json("Inside"), ReactionPlacement::outside},
        {Json(2), ReactionPlacement::outside},
        {Json(true), ReactionPlacement::outside},
        {Json("outside"), ReactionPlacement::outside},
        {Json("inside"), ReactionPlacement::inside},
        {Json("time"), ReactionPlacement::time},
    };
    for (const Case &c : cases) {
        const std::string label = c.stored ? c.stored->dump() : "absent";
        // Each case has its own directory and file, so a value stored by one cannot reach the
        // next.
        TempDir dir;
        Preferences prefs(dir.file(QStringLiteral("preferences.json")));
        prefs.load();
        // The raw value goes in under the key the options read. The typed setter takes a placement
        // and could not store these malformed ones.
        if (c.stored)
            prefs.setValue(LocalChatOptions::keyFor(kScope, QStringLiteral("reaction_position")), *c.stored);
        LocalChatOptions options(prefs);
        const ReactionPlacement read = options.reactionPlacement(kScope);
        EXPECT_EQ(nameOf(read), nameOf(c.expected)) << label;

        // The preview is built from what was read, not from the expected value, so the fallback is
        // followed through to the picture.
        ReactionPlacementPreview preview(read);
        // The height is asked for the same width that is then set; the layout is read at that
        // size.
        preview.resize(kWidth, preview.heightForWidth(kWidth));
        const ReactionPlacementPreviewLayout layout = preview.currentLayout();
        // The outside badge must start at the bubble's lower edge or below. The badge is optional,
        // so it is asserted first.
        if (c.expected == ReactionPlacement::outside) {
            ASSERT_TRUE(layout.badge) << label;
            EXPECT_GE(layout.badge->top(), layout.bubble.bottom()) << label;
        }
    }
}

// The choice made here is the one read back for the same account only.
TEST(ReactionPlacementPreview, TheChoiceHoldsForTheAccountThatMadeIt)
{
    TempDir dir;
    Preferences prefs(dir.file(QStringLiteral("preferences.json")));
    prefs.load();
    LocalChatOptions options(prefs);
    // Stored under one scope; the other scope below has nothing of its own and reads the fallback,
    // outside.
    options.setReactionPosition(kScope, ReactionPlacement::time);
    EXPECT_EQ(nameOf(options.reactionPlacement(kScope)), QStringLiteral("time"));
    EXPECT_EQ(nameOf(options.reactionPlacement(QStringLiteral("other"))), QStringLiteral("outside"));
}

// Under the bubble at the end, inside under the time line at the start, or
// small in the time line with no badge at all.
TEST(ReactionPlacementPreview, EachPlacementPutsTheReactionsWhereItSays)
{
    // Held for the whole test: the texts looked for below are the English ones.
    const EnglishInterface english;
    for (const ReactionPlacement placement :
         {ReactionPlacement::outside, ReactionPlacement::inside, ReactionPlacement::time}) {
        const std::string label = nameOf(placement).toStdString();
        QWidget root;
        // Built as outside and then changed, so the setter has to take effect for the other two
        // placements. The root owns the preview.
        auto *preview = new ReactionPlacementPreview(ReactionPlacement::outside, &root);
        preview->setPlacement(placement);
        // The height is asked after the placement is set, because the badge's place changes how
        // tall the picture is.
        preview->resize(kWidth, preview->heightForWidth(kWidth));
        root.resize(kWidth, preview->height());
        root.show();
        // Taken from the shown widget, so the rects and the painted texts describe the same size
        // and placement.
        const ReactionPlacementPreviewLayout layout = preview->currentLayout();
        // A text drawn in more than one font comes in pieces.
        const QString painted = paintedTexts(&root).join(QString());

        // The own message sits at the end, its text and time line too.
        EXPECT_DOUBLE_EQ(layout.bubble.right(), kWidth) << label;
        // The text and the time line both keep 12 px from the bubble's right edge, whatever the
        // placement.
        EXPECT_DOUBLE_EQ(layout.text.right(), layout.bubble.right() - 12) << label;
        EXPECT_DOUBLE_EQ(layout.time.right(), layout.bubble.right() - 12) << label;
        EXPECT_TRUE(painted.contains(QStringLiteral("Great idea!"))) << label;
        EXPECT_TRUE(painted.contains(QStringLiteral("18:40 ✓"))) << label;
        // What was laid out must fit the height the widget asked for, or its lower part would be
        // cut off.
        EXPECT_LE(layout.size.height(), preview->height()) << label;

        switch (placement) {
        case ReactionPlacement::outside:
            ASSERT_TRUE(layout.badge);
            // Bubble and badge touch: the badge's top is the bubble's bottom, with no gap.
            EXPECT_DOUBLE_EQ(layout.badge->top(), layout.bubble.bottom());
            EXPECT_DOUBLE_EQ(layout.badge->right(), kWidth) << "aligned to the end";
            EXPECT_FALSE(layout.timeReactions);
            break;
        case ReactionPlacement::inside:
            ASSERT_TRUE(layout.badge);
            EXPECT_TRUE(layout.bubble.contains(*layout.badge));
            // Inside, downward from the time line: a 2 px gap, the badge, then 7 px to the
            // bubble's bottom. The bubble's height therefore follows the badge's.
            EXPECT_DOUBLE_EQ(layout.badge->top(), layout.time.bottom() + 2) << "under the time line";
            EXPECT_DOUBLE_EQ(layout.badge->left(), layout.bubble.left() + 12) << "aligned to the start";
            EXPECT_DOUBLE_EQ(layout.bubble.bottom(), layout.badge->bottom() + 7);
            EXPECT_FALSE(layout.timeReactions);
            break;
        case ReactionPlacement::time:
            EXPECT_FALSE(layout.badge) << "no badge outside or inside the bubble";
            // A missing rect is not enough: the badge's text must not have been painted either.
            EXPECT_FALSE(painted.contains(reactionPreviewBadgeText()));
            ASSERT_TRUE(layout.timeReactions);
            EXPECT_TRUE(painted.contains(reactionPreviewTimeReactionsText()));
            // The reactions end 5 px before the time and share its vertical middle, so their
            // smaller font does not sit higher or lower.
            EXPECT_DOUBLE_EQ(layout.timeReactions->right() + 5, layout.time.left()) << "before the time";
            EXPECT_DOUBLE_EQ(layout.timeReactions->center().y(), layout.time.center().y());
            EXPECT_LT(layout.timeReactionsFont.pixelSize(), layout.timeFont.pixelSize()) << "the smaller size";
            EXPECT_LT(layout.timeReactionsFont.pixelSize(), layout.badgeFont.pixelSize());
            // With nothing under the bubble, the picture ends where the bubble ends.
            EXPECT_DOUBLE_EQ(layout.size.height(), layout.bubble.bottom());
            break;
        }
        // Whichever placement has a badge must also have painted its text.
        if (layout.badge) {
            EXPECT_TRUE(painted.contains(reactionPreviewBadgeText())) << label;
        }
    }
}

// Where the time line has no room for both, the time goes under the
// reactions, still inside the bubble.
TEST(ReactionPlacementPreview, ANarrowTimeLineWraps)
{
    const QFont font(QStringLiteral("DejaVu Sans"));
    const ReactionPlacementPreviewLayout wide = layoutReactionPlacementPreview(ReactionPlacement::time, font, kWidth);
    // The length of the reactions, the gap and the time in one row, measured where there is room
    // for them.
    const double oneRun = wide.time.right() - wide.timeReactions->left();
    // 24 is the 12 px padding on both sides. One pixel less leaves the row just short: a run of 90
    // gets a width of 113, of which 89 are free, so it must wrap.
    const ReactionPlacementPreviewLayout narrow =
        layoutReactionPlacementPreview(ReactionPlacement::time, font, oneRun + 24 - 1);
    ASSERT_TRUE(narrow.timeReactions);
    // Once wrapped, the same 5 px separate the two vertically, and the bubble grows to hold both
    // lines.
    EXPECT_DOUBLE_EQ(narrow.time.top(), narrow.timeReactions->bottom() + 5);
    EXPECT_TRUE(narrow.bubble.contains(narrow.time));
    EXPECT_GT(narrow.bubble.height(), wide.bubble.height());
}

// The three pictures, light and dark.
TEST(ReactionPlacementPreview, Screens)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        QWidget root;
        auto *theme = new ThemeController(&root);
        theme->setThemeKey(key);
        // The theme change is brought to its end before the colours are read; otherwise the
        // palette could take a shade from midway.
        theme->finishAnimation();
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        // The root paints its own background and label texts from this palette, so both follow the
        // theme in the picture.
        palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
        palette.setColor(QPalette::WindowText, VelminaColors::of(&root).textMain);
        root.setPalette(palette);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(12);
        for (const ReactionPlacement placement :
             {ReactionPlacement::outside, ReactionPlacement::inside, ReactionPlacement::time}) {
            box->addWidget(new QLabel(reactionPlacementTitle(placement), &root));
            box->addWidget(new ReactionPlacementPreview(placement, &root));
        }
        box->addStretch();
        // 32 is the two side margins of 16, which leaves each preview its 360 px.
        root.resize(kWidth + 32, root.sizeHint().height());
        root.show();
        // Lets the layout and the first paint happen before the picture is taken.
        QCoreApplication::processEvents();
        saveScreenshot(&root, QStringLiteral("reaction_placement_preview_%1").arg(key));
    }
}
