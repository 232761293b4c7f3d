// The pages and blocks the appearance page opens or holds: the palette
// editor and its role dialog, the navigation editor, the font page, the
// profile's quick sheet, the reaction and composer placements, the twelve
// conveniences and the effects.

#include "ui/signed_in_window_test.h"

#include "config/preferences.h"
#include "state/settings/appearance_settings.h"
#include "support/test_support.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/text_style.h"
#include "theme/theme_controller.h"
#include "theme/theme_preferences.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/reaction_placement_preview.h"
#include "ui/glass/glass_surface.h"
#include "ui/chat_info/appearance_quick_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/settings/appearance_chat_behaviour.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/font_settings_screen.h"
#include "ui/settings/navigation_appearance_editor.h"
#include "ui/widgets/velmina_switch.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Adds to the signed-in window what the appearance pages rely on: an overlay host for their
// dialogs and snacks, and a listener that puts a stored palette into the theme. The navigation and
// page section fixtures below build on it.
class AppearanceEditorsTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        // A failed ASSERT inside the base only returns from the base. Wrapping the call stops here
        // too, before root and the clock are used.
        ASSERT_NO_FATAL_FAILURE(SignedInWindowTest::SetUp());
        overlays = new OverlayHost(&root, clock);
        // The root view applies a stored palette as soon as it changes.
        QObject::connect(state->preferences(), &Preferences::changed, &root, [this](const QString &key) {
            // Other keys are ignored. The palette is loaded again from the preferences, so the
            // theme shows what was really stored and not what a screen holds as its draft. With
            // root as the context object, the connection ends with it.
            if (key == QLatin1String(kAppPaletteKey))
                theme->setAppPalette(loadAppPalette(*state->preferences()));
        });
    }
    // Insists on an enabled widget: a click on a disabled one would do nothing, and the test would
    // fail later at some wait with no hint why. The ASSERTs leave only this helper.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Finds a named part of the topmost overlay layer, waiting until the layer has stopped
    // animating so that clicks land where the part will stay. The pointer is looked up afresh on
    // each round. If the wait runs out the result is null, which callers assert on.
    template <typename T>
    T *layerPart(const QString &name)
    {
        T *found = nullptr;
        processEventsUntil([&] {
            OverlayLayer *layer = overlays->topLayer();
            found = layer && !layer->isAnimating() ? layer->findChild<T *>(name) : nullptr;
            return found != nullptr;
        });
        return found;
    }
    AppPaletteScreen *openPalettes()
    {
        auto *screen = new AppPaletteScreen(*state);
        showPage(screen, {400, 900});
        return screen;
    }
    // Options are stored for each account under this id. Reading it at each call keeps the tests
    // on whoever is signed in at that moment.
    std::optional<QString> scope() const { return state->currentUserId(); }

    OverlayHost *overlays = nullptr;
};

// ---- the palette editor

TEST(PaletteRoles, EditsMakeACustomPaletteAndDefaultsTakeColoursAway)
{
    const AppColorPalette violet = AppColorPalette::presets()[2];
    // Pins the preset behind index 2. Other tests take the same index without checking it, so a
    // new order of presets shows up here first.
    ASSERT_EQ(violet.id(), QStringLiteral("violet"));
    // One edit after a preset: custom, named so, the preset's accent kept.
    const AppColorPalette edited = paletteWithRoleColor(violet, PaletteRole::border, QColor(0x11, 0x22, 0x33), false);
    EXPECT_EQ(edited.id(), QStringLiteral("custom"));
    EXPECT_EQ(edited.name(), QStringLiteral("Своя палитра"));
    EXPECT_EQ(colorToHex(edited.accent()), colorToHex(violet.accent()));
    EXPECT_EQ(explicitPaletteRoleColor(edited, PaletteRole::border, false), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(explicitPaletteRoleColor(edited, PaletteRole::border, true), std::nullopt) << "the dark base is apart";

    // "По умолчанию" on the light accent gives the classic accent.
    const AppColorPalette lightDefault = paletteWithRoleColor(edited, PaletteRole::accent, std::nullopt, false);
    // Taking the light accent away does not return to violet, the preset the edit began from, but
    // to the classic colour.
    EXPECT_EQ(colorToHex(lightDefault.accent()), QStringLiteral("#486986"));

    // A dark accent of its own, then taken away: the dark base falls back
    // to the light accent.
    const AppColorPalette darkAccent = paletteWithRoleColor(edited, PaletteRole::accent, QColor(0xAA, 0x33, 0x11), true);
    EXPECT_EQ(explicitPaletteRoleColor(darkAccent, PaletteRole::accent, true), QColor(0xAA, 0x33, 0x11));
    EXPECT_EQ(colorToHex(darkAccent.accent()), colorToHex(violet.accent())) << "the light accent is untouched";
    const AppColorPalette darkDefault = paletteWithRoleColor(darkAccent, PaletteRole::accent, std::nullopt, true);
    EXPECT_EQ(explicitPaletteRoleColor(darkDefault, PaletteRole::accent, true), std::nullopt);
    EXPECT_FALSE(darkDefault.toJson().contains("darkExtra")) << "the last entry gone leaves the extras empty";

    // A core role without a colour loses its key; outgoing on the dark base
    // shows the light one when the dark has none.
    const AppColorPalette outgoing = paletteWithRoleColor(violet, PaletteRole::outgoing, QColor(0x20, 0x40, 0x60), false);
    // Asking for the dark outgoing colour gives the light one that was set, unlike border above,
    // where the same question gives nothing. Code that treats all roles alike would break one of
    // the two.
    EXPECT_EQ(explicitPaletteRoleColor(outgoing, PaletteRole::outgoing, true), QColor(0x20, 0x40, 0x60));
    // Sets only the dark background, on top of the outgoing edit, to see its key appear in the
    // JSON and then go again when the colour is removed.
    const AppColorPalette background = paletteWithRoleColor(outgoing, PaletteRole::background, QColor(Qt::white), true);
    EXPECT_TRUE(background.toJson().contains("darkBackground"));
    EXPECT_FALSE(paletteWithRoleColor(background, PaletteRole::background, std::nullopt, true).toJson().contains("darkBackground"));

    // Every role's colour reads as an opaque upper-case hex.
    for (PaletteRole role : kPaletteRoles)
        for (const bool dark : {false, true}) {
            // paletteRoleColor has to give a colour even where explicitPaletteRoleColor gives
            // none, such as border on the dark base of this palette. The pattern also rules out an
            // eight-digit form with alpha.
            const QString hex = colorToHex(paletteRoleColor(edited, role, dark));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^#[0-9A-F]{6}$")).match(hex).hasMatch()) << hex.toStdString();
        }
}

TEST_F(AppearanceEditorsTest, APresetThenOneEditIsCustomAndApplyWaitsForAChange)
{
    AppPaletteScreen *screen = openPalettes();
    // Kept from before any edit, both to find the chip that starts checked and to prove later that
    // editing the draft stores nothing.
    const AppColorPalette applied = loadAppPalette(*state->preferences());
    EXPECT_FALSE(screen->applyButton()->isEnabled()) << "nothing to apply yet";
    EXPECT_TRUE(screen->presetChip(applied.id())->isChecked());
    click(screen->presetChip(QStringLiteral("violet")));
    EXPECT_TRUE(screen->presetChip(QStringLiteral("violet"))->isChecked());
    EXPECT_TRUE(screen->applyButton()->isEnabled());
    // Back to the applied one: nothing to apply again.
    click(screen->presetChip(applied.id()));
    EXPECT_FALSE(screen->applyButton()->isEnabled());
    click(screen->presetChip(QStringLiteral("violet")));

    // One role through its dialog: the HEX field takes "1a2B3c".
    click(screen->roleRow(PaletteRole::border));
    auto *dialog = layerPart<PaletteColorDialog>(QStringLiteral("palette-color-dialog"));
    ASSERT_TRUE(dialog);
    // The field already holds the role's colour, so it is emptied before typing; otherwise the
    // digits would join the old text.
    dialog->hexField()->clear();
    QTest::keyClicks(dialog->hexField(), QStringLiteral("1a2B3c"));
    EXPECT_TRUE(dialog->hexValid());
    click(dialog->doneButton());
    // The draft is read only after the dialog's layer has gone, when its result has had time to
    // reach the screen.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    EXPECT_EQ(screen->draft().id(), QStringLiteral("custom"));
    EXPECT_EQ(screen->draft().name(), QStringLiteral("Своя палитра"));
    // Only the border was edited, so the accent is still that of violet, though the id and name
    // are now the custom ones.
    EXPECT_EQ(colorToHex(screen->draft().accent()), colorToHex(AppColorPalette::presets()[2].accent()));
    for (const AppColorPalette &preset : AppColorPalette::presets()) {
        EXPECT_FALSE(screen->presetChip(preset.id())->isChecked()) << "no ready chip for a custom palette";
    }
    // The row writes the colour in its normal form: "1a2B3c" as typed comes back as "#1A2B3C".
    EXPECT_EQ(screen->roleRow(PaletteRole::border)->subtitle(), QStringLiteral("#1A2B3C"));
    EXPECT_EQ(loadAppPalette(*state->preferences()), applied) << "nothing changed before applying";

    // Applied: stored, the interface in the new accent, and it says so.
    click(screen->applyButton());
    // Waits for the end of saving and for the message together, since either one alone could be
    // seen while the other is still to come.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->saving() && snack() == u"Палитра применена"; }));
    // Applying keeps the draft as it is. It now equals the stored palette, which is why the button
    // goes off again.
    EXPECT_EQ(loadAppPalette(*state->preferences()), screen->draft());
    EXPECT_FALSE(screen->applyButton()->isEnabled());
    // Only the hue is compared, because the light base may deepen an accent and so change its
    // other parts.
    EXPECT_EQ(VelminaColors::of(screen).accent.hsvHue(), AppColorPalette::presets()[2].accent().hsvHue());
}

TEST_F(AppearanceEditorsTest, TheHexFieldTakesSixDigitsOnlyAndAGreyKeepsItsHue)
{
    auto *dialog = new PaletteColorDialog(QStringLiteral("Роль"), QColor(0x48, 0x69, 0x86));
    showPage(pageAround(dialog), {420, 520});
    const QColor start = dialog->color();
    // The good texts must stay first: the bad ones expect the swatch to keep #1A2B3C, which only
    // an earlier good text can have set. One leading # is optional, and exactly six hex digits
    // must follow.
    const std::pair<const char *, bool> cases[] = {
        {"1a2B3c", true}, {"#1a2B3c", true}, {"1a2B3", false}, {"#1a2B3", false}, {"1a2B3c4", false}, {"1a2B3g", false}, {"##1a2B3", false},
    };
    for (const auto &[text, taken] : cases) {
        dialog->hexField()->clear();
        // Typed key by key, so the field also sees every shorter text. "1a2B3c4" is good for a
        // moment at six digits and turns bad with the seventh, leaving the colour at #1A2B3C.
        QTest::keyClicks(dialog->hexField(), QString::fromLatin1(text));
        EXPECT_EQ(dialog->hexValid(), taken) << text;
        EXPECT_EQ(dialog->doneButton()->isEnabled(), taken) << text;
        if (taken) {
            EXPECT_EQ(colorToHex(dialog->color()), QStringLiteral("#1A2B3C")) << text;
        } else {
            EXPECT_EQ(colorToHex(dialog->color()), QStringLiteral("#1A2B3C")) << "the swatch keeps the last good colour";
        }
    }
    (void)start;
    // A grey has no hue: moving the hue changes nothing and reads 0 again.
    dialog->hexField()->clear();
    QTest::keyClicks(dialog->hexField(), QStringLiteral("808080"));
    // With no saturation, every hue gives the same grey. The slider is then set again from the
    // colour, so the 200 does not stay.
    dialog->hueSlider()->setValue(200);
    settle();
    EXPECT_EQ(colorToHex(dialog->color()), QStringLiteral("#808080"));
    EXPECT_EQ(dialog->hueSlider()->value(), 0);
    // A slider moves the colour and writes the field.
    dialog->lightnessSlider()->setValue(20);
    settle();
    // The field and the sliders feed each other, so after a slider moves the text must match the
    // colour again and count as valid.
    EXPECT_EQ(dialog->hexField()->text(), colorToHex(dialog->color()));
    EXPECT_TRUE(dialog->hexValid());
}

TEST_F(AppearanceEditorsTest, TheDarkBaseEditsApartAndDefaultRemovesTheDarkAccent)
{
    AppPaletteScreen *screen = openPalettes();
    // Switches the base being edited and previewed; the theme of the app is another matter and is
    // not touched by this test.
    click(screen->baseChip(true));
    EXPECT_TRUE(screen->darkBase());
    EXPECT_TRUE(screen->baseChip(true)->isChecked());
    click(screen->roleRow(PaletteRole::accent));
    auto *dialog = layerPart<PaletteColorDialog>(QStringLiteral("palette-color-dialog"));
    ASSERT_TRUE(dialog);
    dialog->hexField()->clear();
    // Typed with the # this time, which the field takes as well as the bare digits.
    QTest::keyClicks(dialog->hexField(), QStringLiteral("#C04010"));
    click(dialog->doneButton());
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    EXPECT_EQ(explicitPaletteRoleColor(screen->draft(), PaletteRole::accent, true), QColor(0xC0, 0x40, 0x10));
    // The preview paints the dark base in the new accent's hue.
    EXPECT_NEAR(screen->preview()->colors().accent.hsvHue(), QColor(0xC0, 0x40, 0x10).hsvHue(), 6);

    click(screen->roleRow(PaletteRole::accent));
    // Looked up again, since the earlier pointer belongs to a layer that has been closed.
    dialog = layerPart<PaletteColorDialog>(QStringLiteral("palette-color-dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(colorToHex(dialog->color()), QStringLiteral("#C04010")) << "the dialog opens on the role's own colour";
    click(dialog->defaultButton());
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    // The default button gives no colour at all rather than the default's value, so the dark
    // accent's own entry goes and the base falls back.
    EXPECT_EQ(explicitPaletteRoleColor(screen->draft(), PaletteRole::accent, true), std::nullopt);

    // A cancelled dialog changes nothing.
    const AppColorPalette before = screen->draft();
    click(screen->roleRow(PaletteRole::surface));
    dialog = layerPart<PaletteColorDialog>(QStringLiteral("palette-color-dialog"));
    ASSERT_TRUE(dialog);
    click(dialog->cancelButton());
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    EXPECT_EQ(screen->draft(), before);
}

// ---- the navigation editor

class NavigationEditorTest : public AppearanceEditorsTest {
protected:
    // The editor gets its account and folders through callbacks, so a test can change m_folders
    // later and the same editor sees it. Nothing announces such a change: the editor has to be
    // told by follow() or by a change of the options.
    NavigationAppearanceEditor *open(QList<NavigationFolder> folders = {})
    {
        m_folders = std::move(folders);
        auto *editor = new NavigationAppearanceEditor(options, [this] { return scope(); }, [this] { return m_folders; }, &clock);
        showPage(pageAround(editor), {420, 700});
        return editor;
    }
    // What is written in the options, as against chosenTabs(), which is what the editor shows. The
    // two can differ, for example when a stored folder no longer exists.
    QStringList stored() { return options.navigationItems(scope()); }
    QList<NavigationFolder> m_folders;
};

TEST_F(NavigationEditorTest, AFreshScopeShowsTheDefaultBarAtTheEdge)
{
    NavigationAppearanceEditor *editor = open();
    // These five are also the limit, so a fresh account has to remove a tab before it can add one.
    const QStringList fresh{QStringLiteral("chats"), QStringLiteral("calls"), QStringLiteral("contacts"),
                            QStringLiteral("posts"), QStringLiteral("menu")};
    EXPECT_EQ(editor->chosenTabs(), fresh);
    EXPECT_TRUE(editor->edgeChip()->isChecked());
    EXPECT_FALSE(editor->floatingChip()->isChecked());
    EXPECT_EQ(editor->preview()->params().selectedIndex, 0) << "the preview starts on chats";
    EXPECT_EQ(editor->preview()->params().items[0].badgeCount, 2) << "the sample badge";
    // Chats and menu cannot be taken off. Their chips are disabled and the menu chip's tooltip
    // says it is a main tab, where that of calls offers to remove it.
    EXPECT_FALSE(editor->chosenChip(QStringLiteral("chats"))->isEnabled());
    EXPECT_FALSE(editor->chosenChip(QStringLiteral("menu"))->isEnabled());
    EXPECT_EQ(editor->chosenChip(QStringLiteral("menu"))->toolTip(), QStringLiteral("Основная вкладка"));
    EXPECT_EQ(editor->chosenChip(QStringLiteral("calls"))->toolTip(), QStringLiteral("Убрать Звонки"));

    // Floating at once, in the preview's shape too.
    click(editor->floatingChip());
    // The preview is waited for, then the stored flag is read, so both the picture and the setting
    // are shown to have changed.
    ASSERT_TRUE(processEventsUntil([&] { return editor->preview()->params().floating; }));
    EXPECT_TRUE(options.navigationFloating(scope()));
    EXPECT_TRUE(editor->floatingChip()->isChecked());
}

// After another account signs in, the chips and the bar show that
// account's tabs; a change of nothing builds nothing.
TEST_F(NavigationEditorTest, AnotherAccountOrANewFolderBuildsTheChipsAgain)
{
    // The editor's callback reads this variable by reference. Assigning to it later acts as a
    // change of account without signing anyone in.
    std::optional<QString> account = QStringLiteral("6650a1f0c0ffee00000000a1");
    const std::optional<QString> other = QStringLiteral("6650a1f0c0ffee00000000a2");
    // Both accounts get their tabs before the editor exists, and only the second one is floating,
    // so after the change the tabs and the shape must both differ.
    options.setNavigationItems(account, {QStringLiteral("chats"), QStringLiteral("notes"), QStringLiteral("menu")});
    options.setNavigationItems(other, {QStringLiteral("chats"), QStringLiteral("calls"), QStringLiteral("menu")});
    options.setNavigationFloating(other, true);
    auto *editor = new NavigationAppearanceEditor(options, [&account] { return account; }, [this] { return m_folders; },
                                                  &clock);
    showPage(pageAround(editor), {420, 700});
    ASSERT_TRUE(editor->chosenChip(QStringLiteral("notes")));
    // Kept for its address: if follow() rebuilt the chips without need, the button found
    // afterwards would be another object.
    QAbstractButton *before = editor->chosenChip(QStringLiteral("notes"));
    editor->follow();
    settle();
    EXPECT_EQ(editor->chosenChip(QStringLiteral("notes")), before) << "nothing changed, nothing is built";

    account = other;
    editor->follow();
    // The calls chip exists only for the second account, so its arrival shows that the rebuild has
    // happened; the missing notes chip below shows that the old ones are gone.
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenChip(QStringLiteral("calls")) != nullptr; }));
    EXPECT_EQ(editor->chosenTabs(), (QStringList{QStringLiteral("chats"), QStringLiteral("calls"), QStringLiteral("menu")}));
    EXPECT_EQ(editor->chosenChip(QStringLiteral("notes")), nullptr);
    EXPECT_TRUE(editor->floatingChip()->isChecked());
    EXPECT_TRUE(editor->preview()->params().floating);

    // A folder made in the new account becomes a tab that can be added.
    editor->setExpanded(true);
    EXPECT_EQ(editor->availableChip(QStringLiteral("folder:work")), nullptr);
    // The folder only enters the list here. Its tab id is "folder:" followed by the folder's id,
    // so "work" is offered as "folder:work".
    m_folders = {{QStringLiteral("work"), QStringLiteral("Работа"), true}};
    editor->follow();
    ASSERT_TRUE(processEventsUntil([&] { return editor->availableChip(QStringLiteral("folder:work")) != nullptr; }));
    click(editor->availableChip(QStringLiteral("folder:work")));
    ASSERT_TRUE(processEventsUntil([&] { return options.navigationItems(other).contains(QStringLiteral("folder:work")); }));
    // The addition must go to the account now in force. Written under the first one, it would turn
    // up in somebody else's bar.
    EXPECT_FALSE(options.navigationItems(QStringLiteral("6650a1f0c0ffee00000000a1")).contains(QStringLiteral("folder:work")));
}

// Far down a page, a tab taken off from the keyboard leaves the page where
// it was and the keyboard on the same tab, now among the ones to add.
TEST_F(NavigationEditorTest, RebuiltChipsKeepThePagesPlaceAndTheKeyboard)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    auto *above = new QWidget;
    // Tall blocks above and below the editor give the page room to scroll both ways. Without the
    // lower one the bar could already be at its end, and a shorter editor would move the page by
    // itself.
    above->setFixedHeight(900);
    column->addWidget(above);
    auto *editor = new NavigationAppearanceEditor(options, [this] { return scope(); }, [this] { return m_folders; }, &clock);
    column->addWidget(editor);
    auto *below = new QWidget;
    below->setFixedHeight(900);
    column->addWidget(below);
    scroll->setWidget(body);
    showPage(pageAround(scroll), {420, 700});
    click(editor->expandButton());
    ASSERT_TRUE(processEventsUntil([&] { return editor->expanded(); }));
    settle();
    QScrollBar *bar = scroll->verticalScrollBar();
    // The chips in the middle of the window.
    bar->setValue(editor->y() - 200);
    settle();
    const int place = bar->value();
    // Guards the check below: a page still at the top would keep its place whatever the chips did.
    ASSERT_GT(place, 500);
    QAbstractButton *calls = editor->chosenChip(QStringLiteral("calls"));
    ASSERT_TRUE(calls);
    // Focus is given as the Tab key would give it, so the removal starts from the keyboard.
    calls->setFocus(Qt::TabFocusReason);
    // Sent to the window rather than to the chip, so Qt passes the key to the focused widget as it
    // does with a real one.
    QTest::keyClick(root.windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(processEventsUntil([&] { return !editor->chosenTabs().contains(QStringLiteral("calls")); }));
    settle();
    EXPECT_EQ(bar->value(), place) << "the page moved with the chips";
    ASSERT_TRUE(QApplication::focusWidget());
    // The focused chip goes when its tab is removed. The focus must land on the chip that adds
    // calls back, not on the page or nowhere.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("navigation-add-calls"));
}

TEST_F(NavigationEditorTest, FiveTabsAreTheLimitAndAnAddedTabGoesBeforeMenu)
{
    NavigationAppearanceEditor *editor = open();
    click(editor->expandButton());
    ASSERT_TRUE(processEventsUntil([&] { return editor->expanded(); }));
    EXPECT_EQ(editor->expandButton()->text(), QStringLiteral("Свернуть список"));
    ASSERT_TRUE(editor->limitNotice());
    EXPECT_EQ(editor->limitNotice()->text(), QStringLiteral("Уберите вкладку, чтобы добавить новую."));
    // At the limit the other tabs are still listed, only disabled, and the notice explains why.
    for (const QString &id : {QStringLiteral("notes"), QStringLiteral("appearance"), QStringLiteral("settingsSearch")}) {
        ASSERT_TRUE(editor->availableChip(id)) << id.toStdString();
        EXPECT_FALSE(editor->availableChip(id)->isEnabled()) << id.toStdString();
    }
    // Clicking a chosen chip removes its tab: five become four, the notice goes and the available
    // chips can be used.
    click(editor->chosenChip(QStringLiteral("contacts")));
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenTabs().size() == 4; }));
    EXPECT_EQ(editor->limitNotice(), nullptr);
    ASSERT_TRUE(editor->availableChip(QStringLiteral("notes")));
    EXPECT_TRUE(editor->availableChip(QStringLiteral("notes"))->isEnabled());
    EXPECT_EQ(editor->availableChip(QStringLiteral("notes"))->toolTip(), QStringLiteral("Добавить Заметки"));

    // Menu moved to the front: the new tab still lands just before it.
    editor->reorder(3, 0);
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenTabs().first() == u"menu"; }));
    click(editor->availableChip(QStringLiteral("notes")));
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenTabs().size() == 5; }));
    // After contacts went, the list was chats, calls, posts, menu. Moving 3 to 0 gave menu, chats,
    // calls, posts, and notes was then put before menu, so it comes first of all.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("notes"), QStringLiteral("menu"), QStringLiteral("chats"),
                                     QStringLiteral("calls"), QStringLiteral("posts")}));
    // Chats and menu can move but not go.
    editor->remove(QStringLiteral("chats"));
    // Called directly because the chips of these two are disabled. The handler itself has to
    // refuse them, or another caller could drop a tab the bar must keep.
    editor->remove(QStringLiteral("menu"));
    settle();
    EXPECT_EQ(editor->chosenTabs().size(), 5);
}

TEST_F(NavigationEditorTest, ReorderingAndAFolderThatIsGone)
{
    NavigationAppearanceEditor *editor = open();
    // In the handler's terms, 1 → 4 puts the tab at 3.
    editor->reorder(1, 4);
    // The target is counted while the tab is still in its old place. From chats, calls, contacts,
    // posts, menu, calls leaves 1 and goes in before old index 4; with its own slot closed up,
    // that is index 3.
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenTabs().indexOf(QStringLiteral("calls")) == 3; }));
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("chats"), QStringLiteral("contacts"), QStringLiteral("posts"),
                                     QStringLiteral("calls"), QStringLiteral("menu")}));

    // A stored folder that is gone reads as posts where posts is not chosen;
    // else it is just dropped.
    options.setNavigationItems(scope(), {QStringLiteral("chats"), QStringLiteral("folder:gone"), QStringLiteral("calls"),
                                         QStringLiteral("menu")});
    // No follow() here: the editor must notice the write to the options on its own. The missing
    // folder keeps its place, so posts shows between chats and calls.
    ASSERT_TRUE(processEventsUntil([&] {
        return editor->chosenTabs() == QStringList{QStringLiteral("chats"), QStringLiteral("posts"), QStringLiteral("calls"),
                                                   QStringLiteral("menu")};
    })) << editor->chosenTabs().join(u',').toStdString();
    options.setNavigationItems(scope(), {QStringLiteral("chats"), QStringLiteral("posts"), QStringLiteral("folder:gone"),
                                         QStringLiteral("menu")});
    // Posts is already chosen this time. Putting it in for the folder as well would show the same
    // tab twice, so three tabs remain of four.
    ASSERT_TRUE(processEventsUntil([&] {
        return editor->chosenTabs() == QStringList{QStringLiteral("chats"), QStringLiteral("posts"), QStringLiteral("menu")};
    }));
    // A folder that is there is a tab of its own.
    m_folders = {{QStringLiteral("work"), QStringLiteral("Работа"), true}};
    // The folder was put into m_folders just above, before this write. The write makes the editor
    // read again, and it must find the folder then.
    options.setNavigationItems(scope(), {QStringLiteral("chats"), QStringLiteral("folder:work"), QStringLiteral("menu")});
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenTabs().contains(QStringLiteral("folder:work")); }));
    EXPECT_EQ(editor->chosenChip(QStringLiteral("folder:work"))->text(), QStringLiteral("Работа"));
}

TEST_F(NavigationEditorTest, ALongPressDragOfAPreviewTabMovesItWhereItIsDropped)
{
    NavigationAppearanceEditor *editor = open();
    GlassBottomNav *nav = editor->preview();
    const QList<GlassNavButton *> buttons = nav->buttons();
    ASSERT_EQ(buttons.size(), 5);
    // The bar is cut into five equal slots and at() gives the middle of one. With a bar 400 wide a
    // slot is 80, and place 3 lies at x 280.
    const int slot = nav->barRect().width() / 5;
    const auto at = [&](int place) { return QPoint(slot * place + slot / 2, 20); };
    // Pressed without a release, because a tap and a drag begin alike and only the time held tells
    // them apart.
    QTest::mousePress(buttons[1], Qt::LeftButton, {}, buttons[1]->rect().center());
    // The test clock is moved on by the full delay, so the long press comes due without real
    // waiting.
    clock.advance(GlassBottomNav::kLongPress);
    settle();
    ASSERT_EQ(nav->draggedIndex(), 1) << "the long press lifts the tab";
    const auto moveTo = [&](int place) {
        // The target is known in the bar's coordinates, but the pressed button gets every event of
        // the drag, so each point is turned into that button's own space.
        const QPoint local = buttons[1]->mapFrom(nav->surface(), at(place));
        QMouseEvent move(QEvent::MouseMove, local, buttons[1]->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // The event goes straight to the button pressed at first, even when the point lies over
        // another one, as Qt delivers moves while a mouse button is down.
        QApplication::sendEvent(buttons[1], &move);
    };
    // The drag passes over slot 2 on its way to 3, so the order has to follow the last place and
    // not the first one crossed.
    moveTo(2);
    moveTo(3);
    const QPoint local = buttons[1]->mapFrom(nav->surface(), at(3));
    QMouseEvent release(QEvent::MouseButtonRelease, local, buttons[1]->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The release is sent at the same point as the last move, so the tab is dropped over slot 3.
    QApplication::sendEvent(buttons[1], &release);
    ASSERT_TRUE(processEventsUntil([&] { return editor->chosenTabs().indexOf(QStringLiteral("calls")) == 3; }))
        << editor->chosenTabs().join(u',').toStdString();
    EXPECT_EQ(stored().indexOf(QStringLiteral("calls")), 3);

    // A tap only moves the preview's current tab.
    const QStringList before = stored();
    // The buttons are asked for again instead of using the list taken at the start, which dates
    // from before the tabs changed order.
    click(editor->preview()->buttons()[2]);
    ASSERT_TRUE(processEventsUntil([&] { return editor->previewTab() == editor->chosenTabs()[2]; }));
    EXPECT_EQ(stored(), before);
}

// ---- the font page

TEST_F(AppearanceEditorsTest, TheCurrentFontTappedSendsNothingAndAnotherApplies)
{
    auto *screen = new FontSettingsScreen(*state);
    showPage(screen, {400, 900});
    ASSERT_EQ(screen->tiles().size(), 5);
    FontChoiceTile *current = screen->tile(QStringLiteral("velmina_default"));
    ASSERT_TRUE(current && current->isCurrent());
    int changes = 0;
    // Counts every change of the app state from here on. Tapping the current font must leave the
    // count at zero, which shows that nothing was set again to the same value.
    QObject::connect(state.get(), &AppState::changed, &root, [&] { ++changes; });
    click(current);
    EXPECT_FALSE(screen->saving());
    EXPECT_EQ(changes, 0) << "the current font asked for a change";
    EXPECT_EQ(snack(), QString());
    // The default choice sets its heading in a different font, Unbounded. A chosen font such as
    // roboto is used for the heading as well as the samples.
    EXPECT_EQ(screen->previewHeading()->font().family(), QStringLiteral("Unbounded")) << "the default's heading";

    click(screen->tile(QStringLiteral("roboto")));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->saving() && state->appearance().appFontFamily() == u"roboto"; }));
    EXPECT_TRUE(screen->tile(QStringLiteral("roboto"))->isCurrent());
    // The old tile is still there and is only unmarked, so the page updates its tiles in place
    // instead of building new ones.
    EXPECT_FALSE(current->isCurrent());
    EXPECT_EQ(screen->previewHeading()->font().family(), QStringLiteral("Roboto"));
    EXPECT_EQ(screen->previewSamples()[0]->font().family(), QStringLiteral("Roboto"));
    EXPECT_TRUE(screen->previewSamples()[2]->font().italic());
    // Without a server the account's save fails: its text is shown, the
    // font stays chosen on this device.
    EXPECT_FALSE(snack().isEmpty());
    // Enlarged text leaves no room for the leading sample.
    EXPECT_TRUE(FontChoiceTile::showsSample(1.25));
    // The sample goes between 1.25 and 1.3: the first still shows it, the second does not.
    EXPECT_FALSE(FontChoiceTile::showsSample(1.3));
}

// ---- the quick sheet

TEST_F(AppearanceEditorsTest, TheQuickSheetFollowsTheThemeInForceAndMovesTheSizeBy2)
{
    (void)runTask(state->appearance().setThemeMode(QStringLiteral("system")));
    ASSERT_EQ(state->appearance().themeMode(), QStringLiteral("system"));
    // An odd size on purpose. It is not one the slider stops on, so the sheet has to show it
    // without rounding or storing another.
    runTask(state->appearance().setChatFontPx(15));
    auto *sheet = new AppearanceQuickSheet(*state);
    showPage(pageAround(sheet), {400, 760});
    // Six rows for the themes themselves. System is left out, so while it is the mode no row can
    // be checked.
    ASSERT_EQ(sheet->themeRows().size(), 6) << "no system row";
    for (QAbstractButton *row : sheet->themeRows()) {
        EXPECT_FALSE(row->isChecked()) << "no row is on while the mode is system";
    }
    EXPECT_EQ(sheet->sizeLabel()->text(), QStringLiteral("15 px")) << "an odd size is shown as it is";
    EXPECT_EQ(sheet->sizeSlider()->value(), 15);

    click(sheet->themeRow(QStringLiteral("forest")));
    ASSERT_TRUE(processEventsUntil([&] { return state->appearance().themeMode() == u"forest"; }));
    EXPECT_TRUE(sheet->themeRow(QStringLiteral("forest"))->isChecked());

    // The slider stops on even sizes; the label and the sample follow.
    const std::pair<int, int> snaps[] = {{12, 12}, {13, 14}, {17, 18}, {23, 24}, {24, 24}};
    // Odd values go up to the next even one: 13 gives 14, 17 gives 18 and 23 gives 24. Even ones
    // stay, so both ends of the range are kept.
    for (const auto &[value, snapped] : snaps) {
        EXPECT_EQ(AppearanceQuickSheet::snappedPx(value), snapped) << value;
    }
    const double before = sheet->sample()->font().pixelSize();
    // One step of 2 takes the slider from 15 to 17, which snaps up to 18. That is why a single key
    // press ends 3 above the odd start.
    QTest::keyClick(sheet->sizeSlider(), Qt::Key_Right);
    ASSERT_TRUE(processEventsUntil([&] { return state->appearance().chatFontPx() == 18; }))
        << state->appearance().chatFontPx();
    EXPECT_EQ(sheet->sizeLabel()->text(), QStringLiteral("18 px"));
    EXPECT_GT(sheet->sample()->font().pixelSize(), before);
}

// ---- the chat behaviour sections of the page

class AppearancePageSectionsTest : public AppearanceEditorsTest {
protected:
    // By default the window is tall enough to show the sections without scrolling, so clicks reach
    // parts far down the page. Tests that pass a lower height scroll to a part before clicking it.
    AppearanceSettingsScreen *open(QSize size = {400, 6000})
    {
        auto *screen = new AppearanceSettingsScreen(*state, options);
        showPage(screen, size);
        return screen;
    }
};

TEST_F(AppearancePageSectionsTest, FreshConveniencesAndEffectsReadTheirDefaults)
{
    AppearanceSettingsScreen *screen = open();
    AppearanceOptionRows *rows = screen->conveniences();
    ASSERT_TRUE(rows);
    const QStringList names = rows->names();
    ASSERT_EQ(names.size(), 12);
    // Matched by position with names(), not by name. A convenience added, removed or moved needs
    // the same change here, or the values are checked against the wrong rows.
    const bool fresh[] = {true, false, true, true, true, true, true, false, false, true, true, true};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rows->toggle(names[i])->value(), fresh[i]) << names[i].toStdString();
    }
    EXPECT_TRUE(screen->effects()->toggle(QStringLiteral("emojiMotion"))->value());
    EXPECT_TRUE(screen->effects()->toggle(QStringLiteral("messageAnimation"))->value());

    // A stored text counts as the boolean, a number as the default.
    options.write(scope(), QStringLiteral("undoSend"), "true");
    options.write(scope(), QStringLiteral("plainPaste"), 0);
    // The wait is on undoSend because its value has to change. plainPaste is expected to stay on,
    // so it has nothing to wait for and is read once the first write has come through.
    ASSERT_TRUE(processEventsUntil([&] { return rows->toggle(QStringLiteral("undoSend"))->value(); }));
    EXPECT_TRUE(rows->toggle(QStringLiteral("plainPaste"))->value());

    // A switch goes through the guard and is stored.
    click(rows->toggle(QStringLiteral("previewVoice")));
    // First the stored flag, then the switch: the switch shows the new value only as a result of
    // what was stored, so it is waited for apart.
    ASSERT_TRUE(processEventsUntil([&] { return options.readFlag(scope(), ChatOption::previewVoice); }));
    ASSERT_TRUE(processEventsUntil([&] { return rows->toggle(QStringLiteral("previewVoice"))->value(); }));
}

TEST_F(AppearancePageSectionsTest, ReactionAndComposerPlacementsStoreAndShowAtOnce)
{
    // Written before the page is built, so the card meets a value it does not know when it first
    // reads the option.
    options.write(scope(), QStringLiteral("reaction_position"), "sideways");
    AppearanceSettingsScreen *screen = open();
    ReactionPlacementCard *reactions = screen->reactionPlacement();
    EXPECT_TRUE(reactions->segment(ReactionPlacement::outside)->isChecked()) << "an unknown placement shows Снаружи";
    click(reactions->segment(ReactionPlacement::time));
    // Waits for the option before looking at the segments and the preview, which have to follow
    // the stored placement.
    ASSERT_TRUE(processEventsUntil([&] { return options.reactionPlacement(scope()) == ReactionPlacement::time; }));
    EXPECT_TRUE(reactions->segment(ReactionPlacement::time)->isChecked());
    EXPECT_FALSE(reactions->segment(ReactionPlacement::outside)->isChecked());
    EXPECT_EQ(reactions->preview()->placement(), ReactionPlacement::time);

    ComposerPlacementCard *composer = screen->composerPlacement();
    EXPECT_TRUE(composer->segment(false)->isChecked());
    EXPECT_EQ(composer->description()->text(),
              QStringLiteral("Поле и кнопка располагаются поверх чата с внешними отступами."));
    // Taken while the composer still floats, to compare with the input's place once it is
    // attached.
    const QRectF floating = composer->preview()->inputRect();
    click(composer->segment(true));
    ASSERT_TRUE(processEventsUntil([&] { return options.composerAttached(scope()); }));
    EXPECT_TRUE(composer->segment(true)->isChecked());
    EXPECT_EQ(composer->description()->text(),
              QStringLiteral("Панель занимает своё место под перепиской и прилегает к краям."));
    EXPECT_TRUE(composer->preview()->attached());
    EXPECT_LT(composer->preview()->inputRect().left(), floating.left()) << "attached, the input reaches nearer the edge";
}

TEST_F(AppearancePageSectionsTest, TheFontRowNamesTheChosenFontAndOpensItsPage)
{
    AppearanceSettingsScreen *screen = open({400, 900});
    EXPECT_EQ(screen->fontRow()->subtitle(), QStringLiteral("По умолчанию"));
    // In a window only 900 high the row may lie below the visible part, and a click at its centre
    // would then miss it.
    screen->scroller()->ensureWidgetVisible(screen->fontRow());
    settle();
    click(screen->fontRow());
    FontSettingsScreen *fonts = nullptr;
    // The assignment inside the condition is meant: each round looks the page up again and keeps
    // the pointer for the clicks below. Being in the tree is not enough, it must also be visible.
    ASSERT_TRUE(processEventsUntil([&] { return (fonts = root.findChild<FontSettingsScreen *>()) && fonts->isVisible(); }));
    click(fonts->tile(QStringLiteral("nunito_sans")));
    // The appearance page lies under the font page now, and its row still has to follow the new
    // choice.
    ASSERT_TRUE(processEventsUntil([&] { return screen->fontRow()->subtitle() == u"Nunito Sans"; }));
}

TEST_F(AppearancePageSectionsTest, ThePreviewDrawsDarkMarksOnALightAccentAndLightOnADarkOne)
{
    AppearanceSettingsScreen *screen = open({400, 900});
    GlobalAppearancePreview *preview = screen->preview();
    EXPECT_EQ(preview->height(), GlobalAppearancePreview::kHeight);
    // Grabs the preview anew on each call, so it shows the theme of that moment. The rectangle is
    // in the widget's coordinates and pixelColor counts image pixels, so the two agree at a device
    // pixel ratio of 1.
    const auto markOnAccent = [&] {
        const QImage shot = preview->grab().toImage();
        // The plus at the action button's centre is drawn in the on-accent colour.
        return shot.pixelColor(preview->accentRect().center());
    };
    // Reads a point inside the button but away from the plus at its centre, so it gives the accent
    // itself.
    const auto accentSeen = [&] {
        const QImage shot = preview->grab().toImage();
        return shot.pixelColor(preview->accentRect().topLeft() + QPoint(6, 14));
    };
    // On the dark base a light accent stays light (the light base deepens
    // it for contrast with its pages).
    theme->setThemeKey(QStringLiteral("dark"));
    theme->setAppPalette(AppColorPalette::custom(QColor(0xF4, 0xDA, 0x7A)));
    settle();
    // Makes sure the case is the one meant: if the theme had darkened this accent, a dark mark
    // would no longer be the right answer and the next check would mislead.
    ASSERT_GT(relativeLuminance(VelminaColors::of(preview).accent), 0.5);
    EXPECT_LT(relativeLuminance(markOnAccent()), 0.2) << colorToHex(markOnAccent()).toStdString();
    // Exact equality here, as the button is filled with the accent. The mark is only held to a
    // luminance limit.
    EXPECT_EQ(accentSeen().rgb(), VelminaColors::of(preview).accent.rgb());
    theme->setThemeKey(QStringLiteral("light"));
    theme->setAppPalette(AppColorPalette::custom(QColor(0x20, 0x30, 0x70)));
    settle();
    EXPECT_GT(relativeLuminance(markOnAccent()), 0.8) << colorToHex(markOnAccent()).toStdString();
    EXPECT_EQ(accentSeen().rgb(), VelminaColors::of(preview).accent.rgb()) << "the preview follows the palette at once";
}

TEST_F(AppearancePageSectionsTest, ScreenshotsNarrowWithLargeTextAndTheChatPicker)
{
    // Done before any page is built, so the first layout already uses the fallback fonts.
    installFontFallbacks();
    load(Json::array());
    AppearanceSettingsScreen *screen = open({400, 820});
    // The chat picker with no chat of the list, then with some.
    spawnDetached(withoutResult([](AppearanceSettingsScreen *page) -> QCoro::Task<std::optional<QVariant>> {
        // The page comes in as a parameter, which the coroutine keeps in its own frame. A capture
        // would live in the lambda object, and that temporary is gone while the coroutine still
        // waits for the picker.
        auto picking = page->pickChat(QStringLiteral("Фон изменится только в выбранном чате."));
        (void)co_await std::move(picking);
        co_return std::nullopt;
    }(screen)));
    ASSERT_TRUE(layerPart<QWidget>(QStringLiteral("appearance-chat-picker")));
    // Signed in, the notes are always there.
    saveScreenshot(&root, QStringLiteral("appearance_chat_picker_notes_only_400_light"));
    // Escape closes the picker without a choice, which lets the waiting coroutine finish before
    // the list is loaded again.
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    load(Json::array({listedPrivateChat(QStringLiteral("c-boris"), QStringLiteral("6650a1f0c0ffee00000000b2"), "Борис", 300),
                      listedPrivateChat(QStringLiteral("c-vera"), QStringLiteral("6650a1f0c0ffee00000000b3"), "Вера", 200),
                      listedPrivateChat(QStringLiteral("c-gleb"), QStringLiteral("6650a1f0c0ffee00000000b4"), "Глеб", 100)}));
    spawnDetached(withoutResult([](AppearanceSettingsScreen *page) -> QCoro::Task<std::optional<QVariant>> {
        auto picking = page->pickChat(QStringLiteral("Фон изменится только в выбранном чате."));
        (void)co_await std::move(picking);
        co_return std::nullopt;
    }(screen)));
    // A different part is looked for than in the first picker: the scrolling list.
    ASSERT_TRUE(layerPart<QWidget>(QStringLiteral("appearance-chat-picker-scroll")));
    saveScreenshot(&root, QStringLiteral("appearance_chat_picker_full_400_light"));
    QTest::keyClick(overlays->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));

    // 280 wide with text at 1.5: the option rows put their switches under
    // the texts.
    media->setTextScaler({.appFontScale = 1.5});
    resize({280, 5200});
    saveScreenshot(&root, QStringLiteral("appearance_page_280_text150_light"));
    VelminaSwitchListTile *tile = screen->conveniences()->tile(QStringLiteral("plainPaste"));
    ASSERT_TRUE(tile);
    // The tile is set to 248 by hand, so the check rests on a known narrow width and not on what
    // the page's margins leave it.
    tile->resize(248, tile->height());
    settle();
    EXPECT_TRUE(tile->controlsStacked()) << "a narrow row with large text stacks the switch";
    // Put back to the default scale, so nothing after this still measures at 1.5.
    media->setTextScaler({});
}

// Every part of the page stays inside a window 280 wide with text at 1.5:
// nothing runs past the right edge and the page never scrolls sideways.
TEST_F(AppearancePageSectionsTest, FitsA280WideWindowWithTextAtOneAndAHalf)
{
    installFontFallbacks();
    AppearanceSettingsScreen *screen = open({280, 900});
    // The text grows after the page was laid out at normal size, so the page has to fit itself
    // again and not only on its first layout.
    media->setTextScaler({.appFontScale = 1.5});
    resize({280, 900});
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("appearance-scroll"));
    ASSERT_TRUE(scroll);
    QWidget *viewport = scroll->viewport();
    // The new layout may take a few rounds of events. Once the content is no wider than the
    // viewport, the parts can be measured; if it never gets there, both widths are printed.
    ASSERT_TRUE(processEventsUntil([&] { return scroll->widget()->width() <= viewport->width(); }))
        << "the page is " << scroll->widget()->width() << " wide in a viewport of " << viewport->width();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    // The viewport's width with the content's full height, since scrolling down is fine and only
    // the right edge counts.
    const QRect inside(QPoint(0, 0), QSize(viewport->width(), scroll->widget()->height()));
    for (const QWidget *part : scroll->widget()->findChildren<QWidget *>()) {
        // Parts a carousel scrolls or a closed block hides are left to
        // their holder.
        bool carried = false;
        // Walks from the part up to the page's content. A scroll area met on the way means the
        // part belongs to a carousel, where lying past the edge is normal.
        for (const QWidget *outer = part->parentWidget(); outer && outer != scroll->widget(); outer = outer->parentWidget())
            carried = carried || qobject_cast<const QScrollArea *>(outer);
        if (carried || !part->isVisibleTo(scroll->widget()))
            continue;
        // In Qt, right() is the left plus the width minus one, on both sides of the comparison. A
        // part as wide as a viewport of 280 ends at 279 and just fits.
        const QRect placed(part->mapTo(scroll->widget(), QPoint(0, 0)), part->size());
        // Named by the first named part inside it, or around it.
        QString name = part->objectName();
        // Many parts have no name of their own, so the message takes the first named one inside.
        // Names starting with qt_ are Qt's own and would not help to find the place.
        for (const QObject *inner : part->findChildren<QObject *>())
            if (name.isEmpty() && !inner->objectName().isEmpty() && !inner->objectName().startsWith(u"qt_"))
                name = QStringLiteral("holding ") + inner->objectName();
        // Only reached without a name so far; the loop stops at the nearest named holder.
        for (const QObject *outer = part->parent(); name.isEmpty() && outer; outer = outer->parent())
            if (!outer->objectName().isEmpty())
                name = QStringLiteral("in ") + outer->objectName();
        // An EXPECT inside the loop, so one run lists every part that sticks out. The minimum
        // width in the message tells a part that cannot shrink from one that was merely placed
        // badly.
        EXPECT_LE(placed.right(), inside.right())
            << part->metaObject()->className() << " " << name.toStdString() << " at " << placed.x()
            << " is " << part->width() << " wide, at least " << part->minimumSizeHint().width();
    }
    // The check marks' rows give their values a second line rather than width.
    QAbstractButton *read = screen->findChild<QAbstractButton *>(QStringLiteral("message-check-read"));
    ASSERT_TRUE(read);
    // A row squeezed below its minimum would be cut off even though it stays inside the window, so
    // this is checked apart from the edges.
    EXPECT_LE(read->minimumSizeHint().width(), read->width());
    scroll->ensureWidgetVisible(read, 0, 300);
    settle();
    saveScreenshot(&root, QStringLiteral("appearance_page_280_text150_fits_light"));
    theme->setThemeKey(QStringLiteral("dark"));
    settle();
    saveScreenshot(&root, QStringLiteral("appearance_page_280_text150_fits_dark"));
    theme->setThemeKey(QStringLiteral("light"));
    media->setTextScaler({});
}

TEST_F(AppearanceEditorsTest, Screenshots)
{
    installFontFallbacks();
    // Takes one page through both themes and both widths. Of the size passed in only the height is
    // used, as the widths are fixed at 400 and 1200.
    const auto both = [&](const QString &name, QSize narrow) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
            for (const int width : {400, 1200}) {
                theme->setThemeKey(key);
                resize({width, narrow.height()});
                saveScreenshot(&root, QStringLiteral("%1_%2_%3").arg(name).arg(width).arg(key));
            }
        theme->setThemeKey(QStringLiteral("light"));
    };
    auto *palettes = new AppPaletteScreen(*state);
    showPage(palettes, {400, 1700});
    both(QStringLiteral("appearance_palette_editor"), {400, 1700});
    click(palettes->baseChip(true));
    saveScreenshot(&root, QStringLiteral("appearance_palette_editor_darkbase_400_light"));
    resize({400, 800});
    click(palettes->roleRow(PaletteRole::accent));
    auto *dialog = layerPart<PaletteColorDialog>(QStringLiteral("palette-color-dialog"));
    ASSERT_TRUE(dialog);
    dialog->hexField()->clear();
    // Five digits, one short, to picture the dialog with a text it refuses. It is then left by
    // cancel, since done is disabled for a bad text.
    QTest::keyClicks(dialog->hexField(), QStringLiteral("12345"));
    settle();
    saveScreenshot(&root, QStringLiteral("appearance_palette_role_bad_hex_400_light"));
    click(dialog->cancelButton());
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));

    auto *fonts = new FontSettingsScreen(*state);
    // Each later page is pushed over the ones before, so the navigator holds them all until the
    // end of the test.
    spawnDetached(withoutResult(navigator->push(fonts, QStringLiteral("fonts"))));
    settle();
    both(QStringLiteral("appearance_font_page"), {400, 1000});

    auto *sheet = new AppearanceQuickSheet(*state);
    spawnDetached(withoutResult(navigator->push(pageAround(sheet), QStringLiteral("sheet"))));
    settle();
    resize({400, 700});
    saveScreenshot(&root, QStringLiteral("appearance_quick_sheet_400_light"));

    auto *page = new AppearanceSettingsScreen(*state, options);
    spawnDetached(withoutResult(navigator->push(page, QStringLiteral("page"))));
    settle();
    page->navigationEditor()->setExpanded(true);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            theme->setThemeKey(key);
            resize({width, 900});
            // Scrolls to the reaction card after every resize, because a new width changes the
            // heights above it and so its place.
            page->scroller()->ensureWidgetVisible(page->reactionPlacement(), 0, 0);
            settle();
            // From the reaction placement down to the effects.
            QWidget *body = page->scroller()->widget();
            const QRect from = page->reactionPlacement()->geometry();
            // Top and bottom are measured in the content's coordinates, after the layout has
            // settled for this width, so they do not depend on how far the page is scrolled.
            const QPoint top = page->reactionPlacement()->mapTo(body, QPoint(0, 0));
            const QPoint bottom = page->effects()->mapTo(body, QPoint(0, page->effects()->height()));
            (void)from;
            root.resize(width, 900);
            // Grabs the content widget and not the window, so the picture can be taller than the
            // 900 on show. Starting 40 above the first card and adding 56 to the height leaves 16
            // below the effects.
            const QImage shot = body->grab(QRect(0, top.y() - 40, body->width(), bottom.y() - top.y() + 56)).toImage();
            saveScreenshot(shot, QStringLiteral("appearance_chat_behaviour_%1_%2").arg(width).arg(key));
        }
    theme->setThemeKey(QStringLiteral("light"));
}

} // namespace
} // namespace velmina::testing
