// The chat conveniences section: every value the signed-in account's, the
// photo data kinds shown only with their option on, the preview following
// the list settings.

#include "chat_screen_test_support.h"

#include "config/preferences.h"
#include "theme/text_style.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chats/chat_convenience_settings.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/feature_demo.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_switch.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {

// Exercises the chat conveniences section and its settings page as live widgets: a test clicks a
// chip or toggles a switch, then reads the result from chatOptions, the store shared with the
// section, and from the section itself. A click reaches the store at once, while the widgets are
// rebuilt from the store on a later turn of the event loop; so store checks follow the click
// directly and widget checks wait in processEventsUntil. The fixture adds nothing to
// ChatScreenTest, which supplies state, chatOptions, preferences and clock. Stored values are read
// for kAnna, the signed-in account; kBoris stands for an account that must stay untouched.
class ConvenienceSettingsTest : public ChatScreenTest {};

TEST_F(ConvenienceSettingsTest, PhotoDataChipsHideWithTheirOptionAndTheStoredKindsStay)
{
    ChatConvenienceSettings section(*state, chatOptions);
    section.resize(400, 900);
    section.show();
    // The option is set in the store, not with the section's own switch, so the chips can appear
    // only if the section listens to the store.
    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, true);
    ASSERT_TRUE(processEventsUntil([&] { return section.chips(QStringLiteral("photo_data")).size() == 4; }));
    for (QAbstractButton *chip : section.chips(QStringLiteral("photo_data")))
        EXPECT_TRUE(chip->isChecked()) << "all four when nothing was stored";
    // The chips are fetched anew for each use because a rebuild may replace the buttons, and a
    // pointer kept from before it could dangle. Chip 1 is checked at first, so the click takes its
    // kind out and the other three remain in the stored list.
    QTest::mouseClick(section.chips(QStringLiteral("photo_data"))[1], Qt::LeftButton);
    EXPECT_EQ(chatOptions.photoDataKinds(kAnna), (QList<PhotoData>{PhotoData::location, PhotoData::date, PhotoData::other}));
    // The snapshot is taken after the click, while the option is still on. The last check then
    // compares against the reduced list of three kinds, so falling back to all four would fail
    // too.
    const std::optional<Json> stored = preferences.value(LocalChatOptions::keyFor(kAnna, QStringLiteral("photo_data")));
    ASSERT_TRUE(processEventsUntil([&] { return !section.chips(QStringLiteral("photo_data"))[1]->isChecked(); }));

    section.toggle(QStringLiteral("stripPhotoMetadata"))->toggle();
    EXPECT_FALSE(chatOptions.readFlag(kAnna, ChatOption::stripPhotoMetadata));
    ASSERT_TRUE(processEventsUntil([&] { return section.chips(QStringLiteral("photo_data")).isEmpty(); }));
    EXPECT_EQ(preferences.value(LocalChatOptions::keyFor(kAnna, QStringLiteral("photo_data"))), stored)
        << "turning the option off keeps the stored kinds";
}

TEST_F(ConvenienceSettingsTest, ThePreviewFollowsTheLinesAndTheSwitchesWriteTheAccountsOptions)
{
    ChatConvenienceSettings section(*state, chatOptions);
    section.resize(400, 900);
    section.show();
    // Chips 0 and 3 stand for that many message lines. With two chats in the preview, 0 lines
    // leave the two names, and 3 lines give 2 × (1 name + 3 lines) = 8 texts.
    QTest::mouseClick(section.chips(QStringLiteral("chat_preview_lines"))[0], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return section.previewTexts().size() == 2; }));
    EXPECT_EQ(section.previewTexts(), (QStringList{QStringLiteral("Анна"), QStringLiteral("Семья")}));
    QTest::mouseClick(section.chips(QStringLiteral("chat_preview_lines"))[3], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return section.previewTexts().size() == 8; }));
    EXPECT_EQ(chatOptions.chatPreviewLines(kAnna), 3);

    // The option has to start off: toggle() flips the value, so from an option already on it would
    // write false and the checks below would mean nothing.
    EXPECT_FALSE(section.toggle(QStringLiteral("dateScrubber"))->value());
    section.toggle(QStringLiteral("dateScrubber"))->toggle();
    EXPECT_TRUE(chatOptions.readFlag(kAnna, ChatOption::dateScrubber));
    EXPECT_FALSE(chatOptions.readFlag(kBoris, ChatOption::dateScrubber)) << "only the signed-in account's";
    ASSERT_TRUE(processEventsUntil([&] { return section.toggle(QStringLiteral("dateScrubber"))->value(); }));
}

TEST_F(ConvenienceSettingsTest, TheDoubleTapDemoFollowsTheChosenAction)
{
    ChatConvenienceSettings section(*state, chatOptions);
    section.resize(400, 900);
    section.show();
    // Looks the button up on each call, since a rebuild may have replaced it. A missing button
    // gives nullopt, which fails the comparison instead of dereferencing a null pointer.
    const auto demo = [&] {
        auto *button = section.findChild<FeatureDemoButton *>(QStringLiteral("demo-double_tap_action"));
        return button ? std::optional(button->demo()) : std::nullopt;
    };
    EXPECT_EQ(demo(), FeatureDemo::doubleTapReaction);
    // The order matters: the demo starts at the reaction, and each row picks an action other than
    // the one before it. No wait can therefore pass on the state left by the previous row, and the
    // last row shows the way back to the start.
    const struct {
        int chip;
        FeatureDemo demo;
    } cases[] = {{2, FeatureDemo::doubleTapCopy}, {1, FeatureDemo::doubleTapReply}, {0, FeatureDemo::doubleTapReaction}};
    for (const auto &c : cases) {
        QTest::mouseClick(section.chips(QStringLiteral("double_tap_action"))[c.chip], Qt::LeftButton);
        EXPECT_TRUE(processEventsUntil([&] { return demo() == c.demo; })) << c.chip;
    }
    // The button of a whole section is named by the number of its FeatureDemo value, unlike an
    // option's button, which carries the option's name.
    EXPECT_EQ(section.findChild<FeatureDemoButton *>(QStringLiteral("demo-section-%1").arg(int(FeatureDemo::density)))
                  ->toolTip(),
              QStringLiteral("Показать, как работает: Плотность списка чатов"));
}

TEST_F(ConvenienceSettingsTest, AnOptionsDemoSheetSwitchesTheOptionThroughTheStore)
{
    // The root lives on the stack and is declared first; the media settings, the overlay host and
    // the section become its children and are deleted with it.
    QWidget root;
    (new MediaSettings(&root))->setReducedMotion(true);
    // The host hangs on the root beside the section, not inside it, so the sheet's switch is
    // searched for from the root further down.
    auto *overlays = new OverlayHost(&root, clock);
    (void)overlays;
    auto *box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *section = new ChatConvenienceSettings(*state, chatOptions);
    box->addWidget(section);
    root.resize(400, 900);
    root.show();
    // Every chat option's row has its own demonstration beside the switch.
    for (const QString &name : {QStringLiteral("expandComposer"), QStringLiteral("stripPhotoMetadata"),
                               QStringLiteral("undoDelete"), QStringLiteral("inlineSelection"),
                               QStringLiteral("inlineTranslation"), QStringLiteral("dateScrubber")})
        EXPECT_TRUE(section->findChild<FeatureDemoButton *>(QStringLiteral("demo-") + name)) << name.toStdString();
    auto *button = section->findChild<FeatureDemoButton *>(QStringLiteral("demo-dateScrubber"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->demo(), FeatureDemo::dateScrubber);
    QTest::mouseClick(button, Qt::LeftButton);
    VelminaSwitch *control = nullptr;
    // The lambda assigns control on each try and also waits for visibility, since the switch may
    // exist before the sheet is on screen. Once the wait succeeds, control is not null and can be
    // used below.
    ASSERT_TRUE(processEventsUntil([&] {
        return (control = root.findChild<VelminaSwitch *>(QStringLiteral("feature-demo-switch"))) && control->isVisible();
    }));
    EXPECT_FALSE(control->value());
    // No events run between the toggle and the two checks after it, so the sheet has to write the
    // option and read it back within this call. The section is allowed a later turn.
    control->toggle();
    EXPECT_TRUE(chatOptions.readFlag(kAnna, ChatOption::dateScrubber));
    EXPECT_TRUE(control->value()) << "the sheet reads the option back";
    ASSERT_TRUE(processEventsUntil([&] { return section->toggle(QStringLiteral("dateScrubber"))->value(); }))
        << "the section redraws from the store";
    saveScreenshot(&root, QStringLiteral("feature_demo_sheet_400_light"));
}

TEST_F(ConvenienceSettingsTest, ThePreviewRowsAndThePhotoDataChipsMoveToAChangeOverTheirTime)
{
    // Turned off before the section is built, so the photo data chips are absent at first and
    // their later appearance is a change to be animated.
    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, false);
    ChatConvenienceSettings section(*state, chatOptions);
    section.resize(400, 900);
    section.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(section.animating()) << "the first build shows the options as they are";
    // Measured before any click: this is the height the motion must start from, and the one the
    // finished height has to exceed.
    const int oneLine = section.previewHeight();
    // The section is built again on the next turn: only that is run here,
    // so the motion has not moved yet.
    const auto rebuilt = [&] {
        // Delivers just the queued calls addressed to the section. processEvents() would also run
        // timers and could move the animation on, and the check that the height still equals
        // oneLine would then depend on speed.
        QCoreApplication::sendPostedEvents(&section, QEvent::MetaCall);
        return !section.rebuildPending();
    };
    QTest::mouseClick(section.chips(QStringLiteral("chat_preview_lines"))[3], Qt::LeftButton);
    ASSERT_TRUE(rebuilt());
    EXPECT_TRUE(section.animating());
    EXPECT_EQ(section.previewHeight(), oneLine) << "the rows grow from what was shown";
    section.finishAnimations();
    EXPECT_FALSE(section.animating());
    {
        // A second section over the same store serves as the reference: a first build has no
        // motion, so its height is the final one at once. The block destroys it before the next
        // option change, which leaves the first section alone to react.
        ChatConvenienceSettings built(*state, chatOptions);
        built.resize(400, 900);
        EXPECT_GT(built.previewHeight(), oneLine);
        EXPECT_EQ(section.previewHeight(), built.previewHeight()) << "it ends as three lines are drawn";
    }

    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, true);
    ASSERT_TRUE(rebuilt());
    auto *reveal = section.photoDataReveal();
    ASSERT_TRUE(reveal);
    EXPECT_TRUE(reveal->animating());
    EXPECT_LT(reveal->progress(), 1.0);
    section.finishAnimations();
    EXPECT_DOUBLE_EQ(reveal->progress(), 1.0);
    EXPECT_EQ(section.chips(QStringLiteral("photo_data")).size(), 4);

    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, false);
    ASSERT_TRUE(rebuilt());
    // The reveal is asked for again after the rebuild instead of reusing the earlier pointer. It
    // stays visible while folding and is hidden when the motion ends, although chips() is empty
    // from the start of the fold.
    reveal = section.photoDataReveal();
    ASSERT_TRUE(reveal) << "the chips fold away rather than vanish";
    EXPECT_TRUE(section.chips(QStringLiteral("photo_data")).isEmpty()) << "folding chips are no longer offered";
    EXPECT_FALSE(reveal->isHidden());
    section.finishAnimations();
    EXPECT_TRUE(reveal->isHidden());
}

TEST_F(ConvenienceSettingsTest, OnANarrowWindowWithLargeTextEverySwitchRowPutsItsControlsUnderItsText)
{
    installFontFallbacks();
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        QWidget root;
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        // Text scale and theme are set on the root before the page is built, so the first layout
        // already uses them.
        media->setTextScaler({.systemScale = scale});
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(QStringLiteral("light"));
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        auto *page = new ChatSettingsPage(*state, chatOptions);
        box->addWidget(page);
        // The same page is resized, not built again, so at scale 1.5 the second width also shows
        // that stacked rows return to a single line.
        for (const int width : {300, 1200}) {
            root.resize(width, 1400);
            root.show();
            QCoreApplication::processEvents();
            const QList<VelminaSwitchListTile *> tiles = page->findChildren<VelminaSwitchListTile *>();
            ASSERT_EQ(tiles.size(), 7) << "the avatars and the six options";
            // Both conditions are needed. Of the four pairs only 300 px at 1.5 stacks: 300 px at
            // 1.0 has small enough text, and 1200 px has room at either scale.
            const bool stacked = scale > 1.25 && width < 400;
            for (VelminaSwitchListTile *tile : tiles) {
                EXPECT_EQ(tile->controlsStacked(), stacked) << width << " " << tile->accessibleName().toStdString();
                if (!stacked)
                    continue;
                const QWidget *title = tile->findChild<QLabel *>();
                ASSERT_TRUE(title);
                EXPECT_GE(tile->controlsRect().top(), title->geometry().bottom()) << "under the text";
                // Together with the next check this allows the switch a band of 8 px: in a row 300
                // px wide its right edge must lie between 276 and 284.
                EXPECT_LE(tile->control()->geometry().right(), tile->width() - 16) << "at the end";
                EXPECT_GE(tile->control()->geometry().right(), tile->width() - 24) << "at the end";
                // geometry() is relative to the parent widget, so the comparisons with the row's
                // width above hold only while the row itself is the switch's parent.
                EXPECT_EQ(tile->control()->parentWidget(), tile) << "the switch stays the row's own";
            }
            if (stacked)
                saveScreenshot(&root, QStringLiteral("chat_convenience_settings_narrow_large_text"));
        }
    }
}

// Checks nothing itself; it writes four pictures, two themes at two widths, with names such as
// chat_convenience_settings_400_light.
TEST_F(ConvenienceSettingsTest, Screenshots)
{
    installFontFallbacks();
    // Turned on so that the pictures include the photo data chips, which are absent while the
    // option is off.
    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, true);
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            QWidget root;
            auto *media = new MediaSettings(&root);
            // With reduced motion one round of events is meant to be enough before the picture is
            // taken, with no animation caught halfway.
            media->setReducedMotion(true);
            auto *themes = new ThemeController(&root);
            themes->setThemeKey(theme);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *page = new ChatSettingsPage(*state, chatOptions);
            box->addWidget(page);
            root.resize(width, 1400);
            root.show();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("chat_convenience_settings_%1_%2").arg(width).arg(theme));
        }
}

} // namespace velmina::testing
