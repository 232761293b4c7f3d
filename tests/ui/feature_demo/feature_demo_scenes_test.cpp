// The settings' demonstrations: what each frame holds at the moments their
// timelines turn on, the frames painted in both themes at two sizes for a
// person to look at, and the few colours a reader of the frame cannot see.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/feature_demo/feature_demo_scene.h"
#include "ui/feature_demo/scenes/feature_demo_scenes.h"
#include "ui/navigator_test_window.h"
#include "ui/widgets/feature_demo.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace velmina;
using namespace velmina::testing;

// Named: the suite's files are compiled together.
namespace feature_demo_scenes_test {

// Asks a demonstration's builder for the frame at a given second and inspects the items in it,
// without playing anything. Most checks look an item up by role and text, then read its value,
// opacity or placed rectangle; the last test paints frames into images and probes their colours.
// Item pointers lead into the frame they were found in, so the frame has to live as long as they
// are read. The language is a global choice: the tests that switch to English reset it afterwards,
// because the other tests expect Russian texts.
DemoKit kitAt(double t, double total)
{
    return DemoKit(t, total, VelminaColors::of(nullptr), QColor(Qt::gray), false, {QStringLiteral("Sans")},
                   {QStringLiteral("Sans")});
}

// The time is in seconds, not a share of the loop; the scene supplies its own loop length, so a
// case needs to name only the moment.
DemoFrame frameOf(FeatureDemo demo, double t)
{
    const DemoScene scene = featureDemoScene(demo);
    return scene.builder(kitAt(t, scene.loopSeconds));
}

QString ru(const char *text) { return QString::fromUtf8(text); }

// The items of a role whose text is `text` (any text when empty).
QList<const DemoItem *> itemsOf(const DemoFrame &frame, const QString &role, const QString &text = {})
{
    QList<const DemoItem *> out;
    // An empty text means no filter, so an item cannot be looked up by having an empty text. The
    // cases about an emptied composer therefore find the field by role and compare its text.
    for (const DemoItem *item : frame.all(role))
        if (text.isEmpty() || item->text == text)
            out << item;
    return out;
}
// Gives the first match, or null when there is none; for many cases the null is the expected
// answer.
const DemoItem *itemOf(const DemoFrame &frame, const QString &role, const QString &text = {})
{
    const QList<const DemoItem *> found = itemsOf(frame, role, text);
    return found.isEmpty() ? nullptr : found.front();
}
// A missing item gives -1000, far from the tops expected here, which lie between 0 and 190. The
// comparison then fails instead of reading through a null pointer.
double topOf(const DemoItem *item) { return item ? DemoView::placed(*item).top() : -1000; }
const DemoItem *bubbleOf(const DemoFrame &frame, const QString &text) { return itemOf(frame, QStringLiteral("bubble"), text); }
// A missing item gives -1, which fails the comparisons with 0 and above. A less-than check would
// pass with it, so such a check needs another that proves the item is there, as the density case
// at 7.99 has.
double valueOf(const DemoFrame &frame, const QString &role) { const DemoItem *item = itemOf(frame, role); return item ? item->value : -1; }
// The marker carries its row index in its value, so a row is found by number whatever its bubble
// says.
const DemoItem *scrollRow(const DemoFrame &frame, int index)
{
    for (const DemoItem *item : frame.all(QStringLiteral("scroll-row")))
        if (int(item->value) == index)
            return item;
    return nullptr;
}
// The bubble whose frame holds the marker of row `index`: the bubble drawn
// just before it.
double scrollRowTop(const DemoFrame &frame, int index)
{
    // Items stand in drawing order, so the search walks back from the marker and stops at the
    // first bubble it meets. Changing that order in the scene, with the marker ahead of its
    // bubble, would make this return the neighbouring row's top. Without a marker or a bubble
    // before it the result is -1000.
    for (int i = 0; i < frame.items.size(); ++i)
        if (frame.items[i].role == QStringLiteral("scroll-row") && int(frame.items[i].value) == index)
            for (int j = i; j >= 0; --j)
                if (frame.items[j].role == QStringLiteral("bubble"))
                    return DemoView::placed(frame.items[j]).top();
    return -1000;
}

// One moment of one scene: where to look, what should be seen there in words, and the checks that
// prove it.
struct Case {
    // Looked up by demoNamed when no builder is given. With a builder it is only a label in the
    // failure message, which is why names such as "doubleTap 3" may stand here.
    const char *scene;
    double t;
    const char *holds;
    std::function<void(const DemoFrame &)> check;
    // Left empty by most cases, which then take the catalogue's own scene and loop length.
    std::function<DemoFrame(double)> build = {};
};

std::function<DemoFrame(double)> variant(int which)
{
    // The double tap scene takes its variant as a second argument, so it is built directly, with a
    // loop of 6 seconds. The number is captured by value because the returned function outlives
    // this call.
    return [which](double t) { return doubleTapScene(kitAt(t, 6), which); };
}

FeatureDemo demoNamed(const char *name)
{
    for (int i = 0; i <= int(FeatureDemo::readReceipts); ++i) {
        const FeatureDemo demo = FeatureDemo(i);
        // The table is indexed by the enum's value, so it has to keep the enum's order and reach
        // its last value. The name "density" stands at index 23 and gives the enumerator with
        // value 23; a name inserted elsewhere than in the enum would shift every later case to a
        // wrong scene.
        static const char *names[] = {"expandComposer", "stripPhotoMetadata", "undoDelete", "inlineSelection",
                                      "inlineTranslation", "dateScrubber", "notificationActions", "doubleTapReaction",
                                      "doubleTapReply", "doubleTapCopy", "plainPaste", "undoSend", "fragmentReply",
                                      "continueLists", "pollFromList", "protectDuplicateSends", "emojiSuggestions",
                                      "emojiMotion", "previewVoice", "normalizeVoice", "readingMode", "compactLinks",
                                      "layoutSuggestion", "density", "reactionPlacement", "floatingNavigation",
                                      "attachedComposer", "messageAnimation", "declineWithMessage", "favoriteStickers",
                                      "readReceipts"};
        if (QLatin1String(names[i]) == QLatin1String(name))
            return demo;
    }
    // This records a failure without leaving the function, so a value still has to be returned.
    // The case's checks then run on the last demonstration and may report further failures.
    ADD_FAILURE() << "no demonstration " << name;
    return FeatureDemo::readReceipts;
}

const QString kComposer = QStringLiteral("composer");

// Many moments come in pairs just before and just after a turn, so a threshold that moves either
// way breaks one of the two.
TEST(FeatureDemoScenes, EachFrameHoldsWhatItsMomentShows)
{
    const auto composerText = [](const DemoFrame &f) {
        const DemoItem *field = itemOf(f, kComposer);
        // A frame without a composer gives a marker text, so a missing field is not mistaken for
        // an empty one in the cases that expect an empty string.
        return field ? field->text : QStringLiteral("<none>");
    };
    const Case cases[] = {
        // Appearance.
        {"density", 7.99, "the last stage is still the large one, turning to compact",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("density"))->text, QStringLiteral("2"));
             // The item's text is the stage index and its value the row padding. At 7.99 the
             // padding is already close to the compact 5 while the stage is still 2, so the way
             // back to compact belongs to the last stage and the loop needs no further one.
             EXPECT_LT(valueOf(f, QStringLiteral("density")), 5.2);
             EXPECT_NE(itemOf(f, QStringLiteral("chip"), ru("Компактная")), nullptr);
         }},
        {"density", 8.0, "never a fourth stage", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("density"))->text, QStringLiteral("2")); }},
        {"density", 7.0, "large rows: padding 13", [](const DemoFrame &f) { EXPECT_DOUBLE_EQ(valueOf(f, QStringLiteral("density")), 13); }},
        {"density", 1.0, "compact rows: padding 5", [](const DemoFrame &f) { EXPECT_DOUBLE_EQ(valueOf(f, QStringLiteral("density")), 5); }},
        {"reactionPlacement", 8.0, "never a fourth stage, the reaction by the time",
         [](const DemoFrame &f) {
             EXPECT_EQ(valueOf(f, QStringLiteral("reaction-stage")), 2);
             EXPECT_NE(itemOf(f, QStringLiteral("reaction"), ru("❤️ 2")), nullptr);
         }},
        {"reactionPlacement", 0.0, "the pill's pop starts from nothing",
         [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("reaction")), nullptr); }},
        {"attachedComposer", 1.95, "just before half way the field is still rounded",
         [](const DemoFrame &f) { EXPECT_EQ(valueOf(f, kComposer), 0); }},
        {"attachedComposer", 1.96, "just after half way its corners are square",
         [](const DemoFrame &f) { EXPECT_EQ(valueOf(f, kComposer), 1); }},
        {"attachedComposer", 3.5, "a chat under its header, the field attached below",
         [](const DemoFrame &f) {
             const DemoItem *header = itemOf(f, QStringLiteral("chat-header"), ru("Анна"));
             // Leaving here ends only this case's lambda; the cases after it still run.
             ASSERT_NE(header, nullptr);
             EXPECT_EQ(topOf(header), 0);
             EXPECT_EQ(f.all(kComposer).size(), 1) << "only the scene's own field";
         }},
        {"messageAnimation", 3.6, "the last bubble and the lift have not begun",
         [](const DemoFrame &f) {
             EXPECT_EQ(bubbleOf(f, ru("Жду!")), nullptr);
             EXPECT_EQ(valueOf(f, QStringLiteral("conversation-lift")), 0);
         }},
        {"messageAnimation", 3.62, "the last bubble starts with the lift",
         [](const DemoFrame &f) {
             // Bubble and lift are checked at the same moment, so the new bubble cannot appear
             // while the conversation above it still stands in its old place.
             EXPECT_NE(bubbleOf(f, ru("Жду!")), nullptr);
             EXPECT_GT(valueOf(f, QStringLiteral("conversation-lift")), 0);
         }},
        // Messages.
        {"readReceipts", 2.8, "still delivered",
         [](const DemoFrame &f) {
             // The mark's value is 1 for delivered and 2 for read. The chip is checked with it, so
             // the mark and the words have to change together between 2.8 and 2.81.
             EXPECT_EQ(valueOf(f, QStringLiteral("delivery-mark")), 1);
             EXPECT_NE(itemOf(f, QStringLiteral("chip"), ru("Доставлено")), nullptr);
         }},
        {"readReceipts", 2.81, "read", [](const DemoFrame &f) {
             EXPECT_EQ(valueOf(f, QStringLiteral("delivery-mark")), 2);
             EXPECT_NE(itemOf(f, QStringLiteral("chip"), ru("Анна прочитала")), nullptr);
         }},
        {"compactLinks", 1.6, "no card and no room for it",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("link-card")), nullptr);
             const DemoFrame later = frameOf(FeatureDemo::compactLinks, 3);
             // By the third second the card is there, and the bubble must have grown by more than
             // 60 since 1.6. A bubble that kept an empty space for the card would pass the check
             // above and fail here.
             EXPECT_LT(DemoView::placed(*itemOf(f, QStringLiteral("bubble"))).height() + 60,
                       DemoView::placed(*itemOf(later, QStringLiteral("bubble"))).height());
         }},
        {"compactLinks", 1.0, "the address is an example domain's recipe",
         [](const DemoFrame &f) {
             EXPECT_TRUE(itemOf(f, QStringLiteral("link"))->text.endsWith(QStringLiteral(".example.com/pirog")));
         }},
        {"readingMode", 2.28, "the header shows while the page is below nine tenths",
         [](const DemoFrame &f) { EXPECT_NE(itemOf(f, QStringLiteral("chat-header")), nullptr); }},
        {"readingMode", 2.3, "no header from nine tenths on",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("chat-header")), nullptr);
             // An empty frame would have no header either, so the page itself has to be present.
             EXPECT_NE(itemOf(f, QStringLiteral("reading-page")), nullptr);
         }},
        {"readingMode", 6.0, "the enlarged page on its fixed paper",
         [](const DemoFrame &f) { EXPECT_EQ(topOf(itemOf(f, QStringLiteral("reading-page"))), 0); }},
        {"normalizeVoice", 0.0, "only the first bar played",
         [](const DemoFrame &f) { EXPECT_NEAR(valueOf(f, QStringLiteral("waveform")) * 38, 1, 1e-9); }},
        {"normalizeVoice", 4.0, "even volume",
         [](const DemoFrame &f) { EXPECT_NE(itemOf(f, QStringLiteral("chip"), ru("Громкость ровная")), nullptr); }},
        // Input and calls.
        {"layoutSuggestion", 1.8, "the wrong layout's word as typed",
         [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), QStringLiteral("Ghbdtn")); }},
        {"layoutSuggestion", 2.25, "the suggestion fully shown",
         [](const DemoFrame &f) { EXPECT_NEAR(valueOf(f, QStringLiteral("layout-suggestion")), 1, 1e-9); }},
        {"layoutSuggestion", 3.6, "still fully shown", [](const DemoFrame &f) { EXPECT_NEAR(valueOf(f, QStringLiteral("layout-suggestion")), 1, 1e-9); }},
        {"layoutSuggestion", 3.86, "gone, the word corrected",
         [=](const DemoFrame &f) {
             // The suggestion's end and the corrected word are checked together: the offer must
             // not stay once it has been applied.
             EXPECT_EQ(itemOf(f, QStringLiteral("layout-suggestion")), nullptr);
             EXPECT_EQ(composerText(f), ru("Привет"));
         }},
        {"favoriteStickers", 2.6, "no flying fox yet", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("flying-sticker")), nullptr); }},
        {"favoriteStickers", 2.9, "the fox flies", [](const DemoFrame &f) { EXPECT_NE(itemOf(f, QStringLiteral("flying-sticker")), nullptr); }},
        {"favoriteStickers", 3.3, "the fox has landed",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("flying-sticker")), nullptr);
             // The fox leaves the air and the favourites tab becomes the current one by the same
             // moment, so the sticker is not lost between the two.
             EXPECT_EQ(valueOf(f, QStringLiteral("tab-favourites")), 1);
         }},
        {"declineWithMessage", 2.1, "the buttons and the replies cross-fade",
         [](const DemoFrame &f) {
             const double buttons = itemOf(f, QStringLiteral("decline-call"))->opacity;
             const double replies = itemOf(f, QStringLiteral("ready-reply"))->opacity;
             // Both groups follow one progress, so their opacities add up to 1. The sum alone
             // would also hold before and after the fade, with 0 and 1, so the two checks below
             // make sure that this moment lies inside it.
             EXPECT_NEAR(buttons + replies, 1, 1e-9);
             EXPECT_GT(replies, 0);
             EXPECT_LT(replies, 1);
         }},
        {"declineWithMessage", 3.6, "the hint until the first letter",
         [](const DemoFrame &f) { EXPECT_NE(itemOf(f, QStringLiteral("custom-reply-hint")), nullptr); }},
        {"declineWithMessage", 3.75, "the first letter replaces the hint",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("custom-reply-hint")), nullptr);
             // The hint may go only when there is a letter to take its place; an empty field
             // without a hint fails here.
             EXPECT_FALSE(itemOf(f, QStringLiteral("custom-reply"))->text.isEmpty());
         }},
        // Composing.
        {"expandComposer", 3.3, "the header gone, the composer just leaving",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("chat-header")), nullptr);
             // The header has gone while the composer is still there. Together with the case at
             // 3.31 this pins the composer's removal to a hundredth of a second.
             EXPECT_NE(itemOf(f, kComposer), nullptr);
         }},
        {"expandComposer", 3.31, "neither header nor composer",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("chat-header")), nullptr);
             EXPECT_EQ(itemOf(f, kComposer), nullptr);
         }},
        {"expandComposer", 5.4, "no picture before it pops", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("photo")), nullptr); }},
        {"expandComposer", 5.7, "the picture overshoots",
         [](const DemoFrame &f) { EXPECT_GT(valueOf(f, QStringLiteral("photo")), 1); }},
        {"expandComposer", 7.0, "the first line bold",
         [](const DemoFrame &f) { EXPECT_EQ(valueOf(f, QStringLiteral("editor-first-line")), 800); }},
        {"plainPaste", 2.99, "nothing pasted yet", [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), QString()); }},
        {"plainPaste", 3.0, "the plain text in the composer, the card keeps its marks",
         [=](const DemoFrame &f) {
             EXPECT_EQ(composerText(f), ru("СКИДКА 50%"));
             const QList<const DemoItem *> marks = itemsOf(f, QStringLiteral("site-mark"));
             ASSERT_EQ(marks.size(), 1);
             // The colour travels in the item's double, which holds every 32-bit integer exactly.
             // The alpha comes first: 0x33 is 51 of 255, a fifth.
             EXPECT_EQ(QRgb(marks.front()->value), 0x33FFD54Au);
             // The only mark in the frame ends above the composer's top, so it belongs to the card
             // and the pasted text carries none.
             EXPECT_LT(DemoView::placed(*marks.front()).bottom(), DemoView::placed(*itemOf(f, kComposer)).top());
         }},
        {"continueLists", 2.2, "an empty second line after its number",
         [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), ru("1. Яблоки\n2. ")); }},
        {"continueLists", 6.0, "the typed words as typed",
         [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), ru("1. Яблоки\n2. Мёд\n3. Орехи")); }},
        {"pollFromList", 5.4, "e = 0: a sliver of fill and no percentage",
         [](const DemoFrame &f) {
             const QList<const DemoItem *> fills = itemsOf(f, QStringLiteral("poll-fill"));
             // Without this count the loop below would pass on an empty list.
             ASSERT_EQ(fills.size(), 3);
             for (const DemoItem *fill : fills)
                 EXPECT_DOUBLE_EQ(fill->value, 0.001);
             EXPECT_TRUE(itemsOf(f, QStringLiteral("poll-percent")).isEmpty());
         }},
        {"pollFromList", 6.2, "e = 1: 25, 62 and 13 %",
         [](const DemoFrame &f) {
             QStringList percents;
             for (const DemoItem *item : itemsOf(f, QStringLiteral("poll-percent")))
                 percents << item->text;
             // Compared as a whole list, so a missing option or a changed order fails too. The
             // three shares add up to 100.
             EXPECT_EQ(percents, (QStringList{QStringLiteral("25%"), QStringLiteral("62%"), QStringLiteral("13%")}));
         }},
        {"emojiSuggestions", 3.2, "still the word alone", [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), ru("Ура")); }},
        {"emojiSuggestions", 3.21, "the emoji added", [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), ru("Ура 🎉")); }},
        // Sending safeguards.
        {"stripPhotoMetadata", 0.39, "no tags yet", [](const DemoFrame &f) { EXPECT_TRUE(itemsOf(f, QStringLiteral("chip")).isEmpty()); }},
        {"stripPhotoMetadata", 3.15, "the first tag gone, the others still there",
         [](const DemoFrame &f) {
             // The tags go one after another: at this moment the first has left, and the other two
             // must not have gone with it.
             EXPECT_EQ(itemOf(f, QStringLiteral("chip"), ru("Москва")), nullptr);
             EXPECT_NE(itemOf(f, QStringLiteral("chip"), ru("Телефон")), nullptr);
             EXPECT_NE(itemOf(f, QStringLiteral("chip"), QStringLiteral("24.11.2026")), nullptr);
         }},
        {"undoSend", 4.0, "neither the bubble nor the text",
         [=](const DemoFrame &f) {
             EXPECT_EQ(bubbleOf(f, ru("Да, в понедельник")), nullptr);
             EXPECT_EQ(composerText(f), QString());
         }},
        {"undoSend", 4.01, "the text back in the composer", [=](const DemoFrame &f) { EXPECT_EQ(composerText(f), ru("Да, в понедельник")); }},
        {"undoSend", 3.0, "the ring reads 3", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("cancel-countdown"))->text, QStringLiteral("3")); }},
        {"protectDuplicateSends", 2.4, "one bubble for three taps",
         [](const DemoFrame &f) { EXPECT_EQ(itemsOf(f, QStringLiteral("bubble"), ru("Да, отправил!")).size(), 1); }},
        {"previewVoice", 2.2, "still recording", [](const DemoFrame &f) { EXPECT_NE(itemOf(f, QStringLiteral("recording-dot")), nullptr); }},
        {"previewVoice", 2.21, "the preview", [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("recording-dot")), nullptr);
             // The play button must be there in the first frame without the recording dot, so no
             // frame between the two states is left bare.
             EXPECT_NE(itemOf(f, QStringLiteral("preview-play")), nullptr);
         }},
        // Acting on messages.
        {"undoDelete", 3.0, "the ring reads 5", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("snack-countdown"))->text, QStringLiteral("5")); }},
        {"undoDelete", 3.5, "the ring reads 4", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("snack-countdown"))->text, QStringLiteral("4")); }},
        {"undoDelete", 4.4, "the ring reads 3", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("snack-countdown"))->text, QStringLiteral("3")); }},
        {"inlineSelection", 5.0, "19 characters from index 16",
         [](const DemoFrame &f) {
             const QString text = ru("Встречаемся у главного входа в семь вечера");
             // Counted from 0, index 16 is the third letter of главного, and 19 characters reach
             // index 34, the end of семь. The expected text is «авного входа в семь».
             EXPECT_EQ(itemOf(f, QStringLiteral("selection"))->text, text.mid(16, 19));
         }},
        {"fragmentReply", 1.3, "no character selected yet",
         [](const DemoFrame &f) {
             const DemoItem *selection = itemOf(f, QStringLiteral("selection"));
             // Both an absent item and one that counts zero characters mean that nothing is
             // selected yet, so either is accepted.
             EXPECT_TRUE(!selection || selection->value == 0);
         }},
        {"fragmentReply", 1.31, "the highlight on and still empty",
         [](const DemoFrame &f) { EXPECT_EQ(valueOf(f, QStringLiteral("selection")), 0); }},
        {"fragmentReply", 3.5, "the highlight still shown",
         [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("selection"))->text, ru("Купи молоко, хлеб и что-нибудь к чаю").mid(20)); }},
        {"fragmentReply", 3.51, "the highlight gone, the reply preview in the composer",
         [](const DemoFrame &f) {
             // The highlight and the reply preview change places in one step: at 3.5 the selection
             // is still whole, a hundredth later only the preview remains.
             EXPECT_EQ(itemOf(f, QStringLiteral("selection")), nullptr);
             EXPECT_NE(itemOf(f, QStringLiteral("reply-preview")), nullptr);
         }},
        {"inlineTranslation", 1.8, "no trace of the translation",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("translation")), nullptr);
             EXPECT_EQ(topOf(bubbleOf(f, ru("Хорошо!"))), 130);
         }},
        {"inlineTranslation", 4.0, "the translation open, the reply pushed 58 down",
         [](const DemoFrame &f) {
             EXPECT_NE(itemOf(f, QStringLiteral("translation")), nullptr);
             // The reply rests at 130, and 130 + 58 = 188. The last of these three moments expects
             // 130 again, so folding has to give back all of the space.
             EXPECT_EQ(topOf(bubbleOf(f, ru("Хорошо!"))), 188);
         }},
        {"inlineTranslation", 5.71, "folded away again",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemOf(f, QStringLiteral("translation")), nullptr);
             EXPECT_EQ(topOf(bubbleOf(f, ru("Хорошо!"))), 130);
         }},
        // Gestures, scrolling and notifications.
        {"dateScrubber", 1.0, "e = 0: bubbles 0 to 4 from 190 up by 46",
         [](const DemoFrame &f) {
             // Row 0 is the lowest, and each next one stands 46 higher: 190 - 4 * 46 = 6 for row
             // 4.
             const double tops[] = {190, 144, 98, 52, 6};
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(scrollRowTop(f, i), tops[i]) << i;
             // Row 5 would start at 190 - 5 * 46 = -40, above the stage, and the frame leaves it
             // out.
             EXPECT_EQ(scrollRow(f, 5), nullptr);
         }},
        {"dateScrubber", 4.3, "e = 1: bubble 7 at 188, the chip on its last date",
         [](const DemoFrame &f) {
             // By the same spacing row 7 starts at 190 - 7 * 46 = -132, so the full scroll carries
             // the rows down by 320.
             EXPECT_EQ(scrollRowTop(f, 7), 188);
             EXPECT_NE(itemOf(f, QStringLiteral("chip"), ru("29 октября")), nullptr);
         }},
        {"notificationActions", 2.49, "the two buttons",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemsOf(f, QStringLiteral("notification-action")).size(), 2);
             EXPECT_EQ(itemOf(f, QStringLiteral("reply-field")), nullptr);
         }},
        {"notificationActions", 2.5, "the field at half opacity with its hint",
         [](const DemoFrame &f) {
             EXPECT_TRUE(itemsOf(f, QStringLiteral("notification-action")).isEmpty());
             const DemoItem *field = itemOf(f, QStringLiteral("reply-field"));
             ASSERT_NE(field, nullptr);
             // The field takes over from the buttons in one step but fades in: at the first moment
             // without buttons it is already half visible.
             EXPECT_NEAR(field->opacity, 0.5, 1e-6);
             EXPECT_EQ(field->text, ru("Ответ"));
         }},
        {"doubleTap 3", 2.3, "the bubble alone",
         [=](const DemoFrame &f) {
             // Variant 3 reacts to the double tap with nothing at all, so each outcome of the
             // other three variants is ruled out by name.
             EXPECT_EQ(itemsOf(f, QStringLiteral("bubble")).size(), 1);
             EXPECT_EQ(itemOf(f, QStringLiteral("reaction")), nullptr);
             EXPECT_EQ(itemOf(f, QStringLiteral("reply-preview")), nullptr);
             EXPECT_EQ(itemOf(f, QStringLiteral("snack")), nullptr);
             EXPECT_EQ(composerText(f), QString());
         },
         variant(3)},
        {"doubleTap 0", 2.6, "the heart's pill and the burst",
         [](const DemoFrame &f) {
             EXPECT_NE(itemOf(f, QStringLiteral("reaction")), nullptr);
             EXPECT_EQ(itemsOf(f, QStringLiteral("burst")).size(), 12);
         },
         variant(0)},
        {"doubleTap 1", 4.5, "the reply with its preview",
         [=](const DemoFrame &f) {
             EXPECT_NE(itemOf(f, QStringLiteral("reply-preview")), nullptr);
             EXPECT_EQ(composerText(f), ru("Давай!"));
         },
         variant(1)},
        {"doubleTap 2", 3.0, "the copy's toast", [](const DemoFrame &f) { EXPECT_NE(itemOf(f, QStringLiteral("snack"), ru("Текст скопирован")), nullptr); },
         variant(2)},
        {"emojiMotion", 1.4, "nothing of the burst yet",
         [](const DemoFrame &f) {
             EXPECT_TRUE(itemsOf(f, QStringLiteral("burst-ring")).isEmpty());
             EXPECT_TRUE(itemsOf(f, QStringLiteral("spark")).isEmpty());
             EXPECT_EQ(itemOf(f, QStringLiteral("big-emoji")), nullptr);
         }},
        {"emojiMotion", 2.0, "rings, sparks and the big fire",
         [](const DemoFrame &f) {
             EXPECT_EQ(itemsOf(f, QStringLiteral("burst-ring")).size(), 2);
             EXPECT_EQ(itemsOf(f, QStringLiteral("spark")).size(), 18);
             EXPECT_NE(itemOf(f, QStringLiteral("big-emoji")), nullptr);
         }},
        {"emojiMotion", 4.0, "the burst is over",
         [](const DemoFrame &f) {
             // Only the rings and sparks have to be gone by now. The big emoji is left to the case
             // at 4.1.
             EXPECT_TRUE(itemsOf(f, QStringLiteral("burst-ring")).isEmpty());
             EXPECT_TRUE(itemsOf(f, QStringLiteral("spark")).isEmpty());
         }},
        {"emojiMotion", 4.1, "the big fire gone", [](const DemoFrame &f) { EXPECT_EQ(itemOf(f, QStringLiteral("big-emoji")), nullptr); }},
    };
    for (const Case &c : cases) {
        // The checks sit in lambdas that helpers share, so a line number alone would not always
        // tell which moment failed; the trace adds the scene, the second and the expectation.
        SCOPED_TRACE(::testing::Message() << c.scene << " at " << c.t << ": " << c.holds);
        // The frame is a temporary that lives until the check returns, so the item pointers taken
        // inside the lambda stay valid. A case's own builder wins over its name.
        c.check(c.build ? c.build(c.t) : frameOf(demoNamed(c.scene), c.t));
    }
}

// What holds over the whole loop rather than at a moment.
TEST(FeatureDemoScenes, OverTheWholeLoop)
{
    int switches = 0;
    // Below zero means that there is no earlier frame yet, so the first one is not counted as a
    // switch.
    double last = -1;
    double shareAtSwitch = -1;
    // A turn takes 0.7 seconds, so a step of 0.002 is about 0.003 of it. That is fine enough to
    // catch the switch within the tolerance of 0.01 below.
    for (double t = 0; t <= 7; t += 0.002) {
        const DemoKit kit = kitAt(t, 7);
        const DemoFrame frame = attachedComposerScene(kit);
        const double attached = frame.find(QStringLiteral("composer"))->value;
        if (last >= 0 && attached != last) {
            ++switches;
            // The first phase attaches the field and the second lets it go. During the first turn
            // the second factor is 1, and during the second turn the first factor is, so the
            // product is the attached share in both directions. The middle of the first turn is
            // (1.6 + 2.3) / 2 = 1.95, which agrees with the cases at 1.95 and 1.96.
            shareAtSwitch = kit.phase(1.6, 2.3) * (1 - kit.phase(4.8, 5.5));
            EXPECT_NEAR(shareAtSwitch, 0.5, 0.01) << t;
        }
        last = attached;
    }
    EXPECT_EQ(switches, 2) << "once each way";

    // The density's seam: the loop's end is the compact stage the start shows.
    const double end = frameOf(FeatureDemo::density, 8.0).find(QStringLiteral("density"))->value;
    EXPECT_DOUBLE_EQ(end, frameOf(FeatureDemo::density, 0).find(QStringLiteral("density"))->value);

    for (double t = 0; t <= 7; t += 0.01) {
        const DemoFrame undo = frameOf(FeatureDemo::undoSend, t);
        if (const DemoItem *ring = undo.find(QStringLiteral("cancel-countdown"))) {
            // The text is back in the composer soon after 4 seconds, before the count could run
            // down, so the ring must never show its last numbers. Frames without a ring have
            // nothing to check.
            EXPECT_TRUE(ring->text != QStringLiteral("1") && ring->text != QStringLiteral("0")) << t;
        }
        const DemoFrame deleted = frameOf(FeatureDemo::undoDelete, t);
        // The time is summed from steps of 0.01 and drifts by rounding, so the bounds are strict
        // and the moments of the change itself are not tested.
        if (t > 2.4 && t < 4.4) {
            EXPECT_EQ(bubbleOf(deleted, ru("Завтра в семь")), nullptr) << t;
        }
        const DemoFrame sends = frameOf(FeatureDemo::protectDuplicateSends, t);
        // At most one rather than exactly one, because the early frames come before the first tap.
        EXPECT_LE(itemsOf(sends, QStringLiteral("bubble"), ru("Да, отправил!")).size(), 1) << t;
    }
    double before = -1;
    // Starts a little after the preview replaces the recording at 2.21, so every frame from here
    // on has to hold a waveform.
    for (double t = 2.25; t <= 8; t += 0.01) {
        const DemoFrame voice = frameOf(FeatureDemo::previewVoice, t);
        const DemoItem *wave = voice.find(QStringLiteral("waveform"));
        ASSERT_NE(wave, nullptr);
        EXPECT_LE(wave->value, 1) << t;
        // The steps are 0.01 apart, so the samples near 4.79, 4.80 and 4.81 fall within 0.011.
        // Each is compared with the sample before it, and a jump of the played share on either
        // side of 4.8 fails.
        if (std::abs(t - 4.8) < 0.011 && before >= 0) {
            EXPECT_NEAR(wave->value, before, 0.01) << "continuous at 4.8";
        }
        before = wave->value;
    }
    EXPECT_NEAR(frameOf(FeatureDemo::previewVoice, 4.8).find(QStringLiteral("waveform"))->value, 0.54, 1e-9);

    // The date chip's index stays on its four dates.
    const QStringList dates{ru("24 ноября"), ru("16 ноября"), ru("7 ноября"), ru("29 октября")};
    for (double t = 0; t <= 7; t += 0.01) {
        // The frame is kept: the chip points into it.
        const DemoFrame scrubbed = frameOf(FeatureDemo::dateScrubber, t);
        if (const DemoItem *chip = scrubbed.find(QStringLiteral("chip"))) {
            EXPECT_TRUE(dates.contains(chip->text)) << t;
        }
    }
}

TEST(FeatureDemoScenes, AValueOutsideTheCatalogueAndEveryValuePlayAScene)
{
    // 99 names no enumerator. The lookup still has to return a scene with a usable builder, since
    // the frame is built right after it.
    const DemoScene stray = featureDemoScene(FeatureDemo(99));
    const DemoFrame frame = stray.builder(kitAt(1, 6));
    EXPECT_NE(itemOf(frame, QStringLiteral("bubble"), ru("Завтра в семь?")), nullptr) << "the ticks' scene";
    // Counts up to the last enumerator, so the enum has to stay without gaps and with this value
    // at its end; one added behind it would not be visited.
    for (int i = 0; i <= int(FeatureDemo::readReceipts); ++i) {
        const DemoScene scene = featureDemoScene(FeatureDemo(i));
        for (const double share : {0.0, 0.5, 1.0}) {
            // At least the stage's background and something on it (the
            // lock screen's clock alone at its ends).
            const DemoFrame at = scene.builder(kitAt(share * scene.loopSeconds, scene.loopSeconds));
            EXPECT_GE(at.items.size(), 2) << i << " at " << share;
            // The background has to come first, because items are painted in order and a later one
            // would cover those before it.
            EXPECT_EQ(at.items.front().role, QStringLiteral("background")) << i;
            // The first frame and the last show no finger: the seam's fade
            // covers the jump back.
            if (share != 0.5) {
                EXPECT_EQ(at.find(QStringLiteral("finger")), nullptr) << i << " at " << share;
            }
        }
    }
}

class FeatureDemoSceneLanguages : public ::testing::Test {
protected:
    // Runs after a failed test as well, so English never leaks into the tests that look for
    // Russian texts.
    void TearDown() override { AppLang::resetForTest(); }
};

// The selections count characters of the text as shown, in either language.
TEST_F(FeatureDemoSceneLanguages, SelectionsCountCharactersOfTheShownText)
{
    // Russian has to come first: nothing inside the loop sets the language back.
    for (const bool english : {false, true}) {
        if (english)
            AppLang::setChoice(QStringLiteral("en"), nullptr);
        // The whole sentence is translated first and cut afterwards, just as the scene shows it.
        // Cutting first would ask for the translation of a fragment.
        const QString meeting = l10n::tr(ru("Встречаемся у главного входа в семь вечера"));
        const QString shopping = l10n::tr(ru("Купи молоко, хлеб и что-нибудь к чаю"));
        EXPECT_EQ(frameOf(FeatureDemo::inlineSelection, 5).find(QStringLiteral("selection"))->text, meeting.mid(16, 19)) << english;
        // In Russian index 20 is where что-нибудь begins, after 20 characters of shopping list and
        // spaces. The same index is applied to the translated sentence, so the expected piece
        // follows the language.
        EXPECT_EQ(frameOf(FeatureDemo::fragmentReply, 3).find(QStringLiteral("selection"))->text, shopping.mid(20)) << english;
        // The wrong layout's word stays as typed; the correction is in the language.
        EXPECT_EQ(frameOf(FeatureDemo::layoutSuggestion, 2).find(QStringLiteral("composer"))->text, QStringLiteral("Ghbdtn"));
        EXPECT_EQ(frameOf(FeatureDemo::layoutSuggestion, 5).find(QStringLiteral("composer"))->text, l10n::tr(ru("Привет")));
        // The last word is translated on its own and put in place of {0}, so the list's wording
        // and its final item come from two separate translations.
        EXPECT_EQ(frameOf(FeatureDemo::continueLists, 6).find(QStringLiteral("composer"))->text,
                  l10n::trFormat(ru("1. Яблоки\n2. Мёд\n3. {0}"), {l10n::tr(ru("Орехи"))}));
        if (english) {
            EXPECT_EQ(frameOf(FeatureDemo::continueLists, 6).find(QStringLiteral("composer"))->text,
                      QStringLiteral("1. Apples\n2. Honey\n3. Nuts"))
                << "the typed words read in the list's language";
        }
    }
    // The loop's last round leaves English in force, and this line depends on it. The trailing
    // space has to survive the translation, since the next word is typed right after it.
    EXPECT_EQ(l10n::tr(ru("1. Яблоки\n2. Мёд\n3. ")), QStringLiteral("1. Apples\n2. Honey\n3. "));
}

QImage paint(const DemoFrame &frame, int width)
{
    // The height follows from the stage's proportions, so both widths show the same picture at
    // different scales.
    const int height = int(std::lround(width * kDemoStage.height() / kDemoStage.width()));
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels, and whatever the frame leaves unpainted would keep them.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintDemoFrame(painter, frame, QRectF(0, 0, width, height));
    // Ended by hand, because the picture should not be handed on while a painter is still active
    // on it.
    painter.end();
    return picture;
}

// How many pixels of `image` inside the stage rectangle `area` are near `colour`.
int pixelsNear(const QImage &image, QRectF area, QColor colour, int width)
{
    const double scale = double(width) / kDemoStage.width();
    // Stage units become pixels, rounded outwards so that the edge pixels count. Cutting the
    // result to the image keeps the reads below inside it when an item reaches past the stage.
    const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect() & image.rect();
    int count = 0;
    // The bottom and right of an integer rectangle are its last pixels, not one past them, so both
    // loops include them. An empty rectangle runs no round and gives 0.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added: 20 + 20 + 19 = 59 still counts as near, 60
            // does not. This lets in slightly blended edge pixels; alpha is not looked at.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
                ++count;
        }
    return count;
}

// Each scene at two moments that tell its story, in both themes at the
// sheet's narrow and wide sizes, and once in English: saved for a person
// to look at. The probes read colours off the painted frames.
TEST(FeatureDemoSceneScreens, EachSceneAtTwoMoments)
{
    struct Moments {
        FeatureDemo demo;
        double first, second;
    };
    // Every demonstration is listed once. The floating navigation has no entry in the table of
    // moments above, so these pictures are where its looks can be judged.
    const Moments moments[] = {
        {FeatureDemo::expandComposer, 2.8, 6.5}, {FeatureDemo::stripPhotoMetadata, 0.9, 4.6},
        {FeatureDemo::undoDelete, 1.9, 3.0}, {FeatureDemo::inlineSelection, 3.4, 4.8},
        {FeatureDemo::inlineTranslation, 1.2, 3.5}, {FeatureDemo::dateScrubber, 3.0, 5.5},
        {FeatureDemo::notificationActions, 1.5, 3.6}, {FeatureDemo::doubleTapReaction, 2.4, 4.0},
        {FeatureDemo::doubleTapReply, 2.3, 4.5}, {FeatureDemo::doubleTapCopy, 1.8, 3.0},
        {FeatureDemo::plainPaste, 2.7, 4.0}, {FeatureDemo::undoSend, 3.0, 4.2},
        {FeatureDemo::fragmentReply, 2.6, 6.8}, {FeatureDemo::continueLists, 2.0, 6.0},
        {FeatureDemo::pollFromList, 2.0, 6.5}, {FeatureDemo::protectDuplicateSends, 2.0, 3.5},
        {FeatureDemo::emojiSuggestions, 2.6, 4.0}, {FeatureDemo::emojiMotion, 2.0, 4.5},
        {FeatureDemo::previewVoice, 1.5, 4.5}, {FeatureDemo::normalizeVoice, 1.0, 4.0},
        {FeatureDemo::readingMode, 1.0, 5.0}, {FeatureDemo::compactLinks, 1.0, 3.0},
        {FeatureDemo::layoutSuggestion, 2.8, 4.5}, {FeatureDemo::density, 1.0, 6.0},
        {FeatureDemo::reactionPlacement, 1.5, 6.5}, {FeatureDemo::floatingNavigation, 1.0, 3.0},
        {FeatureDemo::attachedComposer, 1.0, 3.0}, {FeatureDemo::messageAnimation, 2.7, 5.0},
        {FeatureDemo::declineWithMessage, 3.0, 7.0}, {FeatureDemo::favoriteStickers, 1.8, 2.9},
        {FeatureDemo::readReceipts, 1.0, 4.0}};
    FakeClock clock;
    for (const bool english : {false, true}) {
        if (english)
            AppLang::setChoice(QStringLiteral("en"), nullptr);
        for (const bool dark : {false, true}) {
            // English is painted in the light theme only, which leaves three rounds: Russian
            // light, Russian dark and English light.
            if (english && dark)
                continue;
            NavigatorTestWindow window = showNavigatorTestWindow(clock, {400, 600}, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const Moments &m : moments) {
                const DemoScene scene = featureDemoScene(m.demo);
                for (const double t : {m.first, m.second}) {
                    // Unlike kitAt, this takes the kit from the window, so the frame follows the
                    // theme of the current round.
                    const DemoFrame frame = scene.builder(DemoKit::forWidget(window.navigator, t, scene.loopSeconds));
                    for (const int width : {400, 1200}) {
                        // English is saved at the narrow width only. With 31 demonstrations at two
                        // moments that makes 62 * (2 + 2 + 1) = 310 pictures.
                        if (english && width == 1200)
                            continue;
                        // Everything that varies is part of the name, so no picture overwrites
                        // another: the demonstration with value 0 at 2.8 seconds gives
                        // feature_demo_00_2.8_400_light_ru. One decimal is enough because the
                        // listed moments have no more.
                        saveScreenshot(paint(frame, width), QStringLiteral("feature_demo_%1_%2_%3_%4_%5")
                                                                .arg(int(m.demo), 2, 10, QLatin1Char('0'))
                                                                .arg(t, 0, 'f', 1)
                                                                .arg(width)
                                                                .arg(dark ? u"dark" : u"light")
                                                                .arg(english ? u"en" : u"ru"));
                    }
                }
            }
            const VelminaColors colors = VelminaColors::of(window.navigator);
            // Builds the frame with the round's theme and the scene's own loop length, for the
            // probes below. They run in the English round too.
            const auto at = [&](FeatureDemo demo, double t) {
                return featureDemoScene(demo).builder(DemoKit::forWidget(window.navigator, t, featureDemoScene(demo).loopSeconds));
            };
            // The read mark turns to the accent, the delivered one is not.
            const DemoFrame delivered = at(FeatureDemo::readReceipts, 2.0), read = at(FeatureDemo::readReceipts, 4.0);
            const QRectF mark = DemoView::placed(*read.find(QStringLiteral("delivery-mark")));
            // The probes on small items use the width of 1200, where even thin strokes cover
            // enough pixels to be counted.
            EXPECT_GT(pixelsNear(paint(read, 1200), mark, colors.accent, 1200), 10) << dark;
            EXPECT_EQ(pixelsNear(paint(delivered, 1200), DemoView::placed(*delivered.find(QStringLiteral("delivery-mark"))),
                                 colors.accent, 1200),
                      0)
                << dark;
            // The pasted text has none of the site's pink or yellow; the card keeps both.
            const DemoFrame pasted = at(FeatureDemo::plainPaste, 4.0);
            const QImage picture = paint(pasted, 1200);
            // Both rectangles come from the same frame as the picture, so the probe follows the
            // items if the scene moves them.
            const QRectF composer = DemoView::placed(*pasted.find(QStringLiteral("composer")));
            const QRectF card = DemoView::placed(*pasted.find(QStringLiteral("clipboard")));
            EXPECT_EQ(pixelsNear(picture, composer, QColor(0xFFE0457B), 1200), 0) << dark;
            EXPECT_GT(pixelsNear(picture, card, QColor(0xFFE0457B), 1200), 20) << dark;
            // The reading page's paper and the lock screen keep their colours in either theme.
            EXPECT_EQ(paint(at(FeatureDemo::readingMode, 6.0), 400).pixelColor(200, 330).rgb(), QColor(0xFFF8F2E6).rgb()) << dark;
            EXPECT_EQ(paint(at(FeatureDemo::notificationActions, 6.5), 400).pixelColor(20, 20).rgb(), QColor(0xFF1B2430).rgb()) << dark;
            // The undo ring shows its number: the seconds left in the accent.
            const DemoFrame undo = at(FeatureDemo::undoSend, 3.0);
            const QRectF ring = DemoView::placed(*undo.find(QStringLiteral("cancel-countdown")));
            EXPECT_EQ(undo.find(QStringLiteral("cancel-countdown"))->text, QStringLiteral("3"));
            // The text above comes from the item and would be right even if nothing were painted;
            // the count shows that the ring really is drawn.
            EXPECT_GT(pixelsNear(paint(undo, 1200), ring, colors.accent, 1200), 20) << dark;
        }
    }
    // This test has no fixture to reset the language, so it does so itself. The body uses only
    // expectations that do not leave it, so this line is reached after a failed probe as well.
    AppLang::resetForTest();
}

} // namespace feature_demo_scenes_test
