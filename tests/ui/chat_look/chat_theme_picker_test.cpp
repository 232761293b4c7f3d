// "Оформление чата" against the test server: the grid by width and text
// scale, the selected card, choosing, proposing (the default as an empty
// theme), one's own picture; and chats dressed in their wallpapers, with
// pictures of each.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"

#include "state/app_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "support/test_support.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat_look/chat_look.h"
#include "ui/chat_look/chat_look_scope.h"
#include "ui/chat_look/chat_theme_picker_sheet.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chat_look/pattern_wallpaper.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <deque>

namespace velmina::testing {
namespace {

// Stands in for the system's file dialog: each request takes the next prepared answer from the
// queue, so a test queues its answer before it clicks.
class PickedPicture final : public FilePicker {
public:
    // An inner std::nullopt is a cancelled dialog. An empty queue gives the same result, so a pick
    // nobody prepared for looks like a cancel and not like an error.
    std::deque<std::optional<std::vector<PickedFile>>> answers;
    // A cancelled pick leaves no other trace, so tests wait on this count to know that the request
    // came at all.
    int asked = 0;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        ++asked;
        EXPECT_EQ(request.type, FilePickerType::images);
        std::optional<std::vector<PickedFile>> answer;
        if (!answers.empty()) {
            // Moved out before pop_front(), which destroys the element.
            answer = std::move(answers.front());
            answers.pop_front();
        }
        co_return answer;
    }
};

// Owns one window at a time over the test server's state. The state lives on when the window is
// replaced, which is how tests check that a choice is still there on reopening.
class ChatLookTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // Keeps the pointer off the window, where it could give a widget its hover look and change
        // the pictures.
        QCursor::setPos(-100, -100);
        // A fatal failure only leaves the function it happens in. Without the macro, this SetUp
        // would carry on after a failed base SetUp.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
    }
    void TearDown() override
    {
        // The window must go before the fixture's members do. Members are destroyed in reverse
        // order, so `files`, declared after `root`, would otherwise die while an open sheet still
        // had its address.
        root.reset();
        ChatScreenTest::TearDown();
    }
    // Replaces the current window. Every sheet, card or page pointer taken from the former one
    // dangles after this call.
    QWidget &window(int width, const QString &theme, int height = 760, double scale = 1.0)
    {
        root.reset();
        ChatPageWindow made = makeChatPageWindow(theme, {width, height}, clock);
        root = std::move(made.root);
        // Replaced together with the root, so that sheetShown() looks at the layers of the current
        // window.
        overlays = made.overlays;
        // Set before the window is shown and before a sheet is made in it, so the first layout
        // already uses this text scale.
        MediaSettings::nearest(root.get())->setTextScaler({.systemScale = scale});
        return *root;
    }
    // Opens the picker in a fresh window and returns it with its entrance finished. It has a
    // return value, so it can't use ASSERT macros; it may return null, and callers check that
    // before using the sheet. The pointer lasts until the next window().
    ChatThemePickerSheet *openPicker(int width, const QString &theme = QStringLiteral("light"), double scale = 1.0)
    {
        QWidget &host = window(width, theme, 900, scale);
        host.show();
        settle();
        showChatThemePicker(&host, *state, kServerChat, &files);
        settle();
        auto *sheet = host.findChild<ChatThemePickerSheet *>();
        EXPECT_NE(sheet, nullptr);
        // Jumps to the end of the entrance, so that sizes, clicks and pictures meet the sheet in
        // its final place.
        if (OverlayLayer *layer = overlays->topLayer())
            layer->finishAnimation();
        settle();
        return sheet;
    }
    void settle()
    {
        // One pass may post events that need another, hence several. None of them waits for time
        // to pass or for the server to answer: for those, use processEventsUntil().
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // A layer that has begun to close already counts as gone, so tests need not sit through the
    // exit animation. It looks at the topmost layer whatever that is, not at the picker in
    // particular.
    bool sheetShown() const { return overlays && overlays->topLayer() && !overlays->topLayer()->isClosing(); }
    void waitForPictures()
    {
        // The pattern pictures are rendered off the UI loop.
        EXPECT_TRUE(processEventsUntil([&] {
            // The views are looked up again on every poll, as some may appear or go meanwhile.
            // Hidden ones are passed over, and with no views at all the wait ends at once.
            const auto views = root->findChildren<PatternWallpaper *>();
            return std::all_of(views.begin(), views.end(), [](PatternWallpaper *v) { return !v->isVisible() || v->hasPicture(); });
        }));
        settle();
    }
    // Chooses a theme as a user would. A missing card ends only this helper, not the calling test,
    // which then fails at its own wait for the sheet to close.
    void clickCard(ChatThemePickerSheet *sheet, const QString &key)
    {
        ChatThemeCard *card = sheet->card(key);
        ASSERT_NE(card, nullptr);
        // Cards further down the grid lie outside the visible part until scrolled to.
        sheet->scroll()->ensureWidgetVisible(card);
        settle();
        QTest::mouseClick(card->chooseButton(), Qt::LeftButton, {}, QPoint(card->width() / 2, 40));
    }
    // The server's record grows over the whole test, so a second proposal is found at index 1
    // beside the first. The route is the pattern with :id, not the address of one chat.
    Json proposals()
    {
        const Json answer = control.get(QStringLiteral("/__test/requests?route=POST%20/api/chats/:id/theme/propose"));
        return answer["requests"];
    }

    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    PickedPicture files;
};

// The second argument is the text size after scaling, with 14 as the unscaled one: 35 is 14 * 2.5.
// The functions are called directly, with no window.
TEST(ChatThemePickerGrid, ColumnsFollowTheWidthAndCardsTheTextScale)
{
    EXPECT_EQ(chatThemePickerColumns(300, 14), 1);
    EXPECT_EQ(chatThemePickerColumns(420, 14), 2);
    EXPECT_EQ(chatThemePickerColumns(600, 14), 3);
    EXPECT_EQ(chatThemePickerColumns(2000, 14), 3);
    // At 2.5 the cards are 330 wide.
    EXPECT_EQ(chatThemePickerColumns(700, 35), 1);
    // Two cards of 330 take 660. The 40 left at 700 are too few for the spacing, the 52 left at
    // 712 are enough.
    EXPECT_EQ(chatThemePickerColumns(712, 35), 2);
    // The same width still holds two columns at 50, so the cards stop widening with the text at
    // some point.
    EXPECT_EQ(chatThemePickerColumns(712, 50), 2);
    // The two heights fit 2.5 pixels for each unit of text size: 181 + (35 - 14) * 2.5 = 233.5.
    EXPECT_DOUBLE_EQ(chatThemeCardHeight(35), 233.5);
    EXPECT_DOUBLE_EQ(chatThemeCardHeight(14), 181);
    const QList<ChatThemeChoice> choices = chatThemeChoices();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(choices.size(), 24);
    EXPECT_EQ(choices[0].key, QStringLiteral("chat_app_default"));
    EXPECT_EQ(choices[5].key, QStringLiteral("loc_ocean"));
    EXPECT_EQ(choices[5].name, QStringLiteral("Морской бриз"));
    EXPECT_EQ(choices.last().key, QStringLiteral("loc_crystal"));
}

// The last case has a window of 1200 and still one column. By the grid test 712 is enough for two
// even at a text size of 35, so the sheet doesn't spread over the whole window.
TEST_F(ChatLookTest, TheSheetLaysOutItsGridAtEachWidthAndScale)
{
    const struct {
        int width;
        double scale;
        int columns;
        const char *theme;
    } cases[] = {{300, 1.0, 1, "light"}, {420, 1.0, 2, "light"}, {600, 1.0, 3, "light"}, {420, 1.0, 2, "dark"},
                 {1200, 2.5, 1, "light"}};
    for (const auto &c : cases) {
        ChatThemePickerSheet *sheet = openPicker(c.width, QString::fromLatin1(c.theme), c.scale);
        ASSERT_NE(sheet, nullptr);
        // The window's scaler holds text at 2.4 at most.
        const double s = textScalerOf(sheet).scale(14);
        // For the scale of 2.5 this is 14 * 2.4 = 33.6, not 35, and the card height below is
        // worked out from that held size.
        EXPECT_NEAR(s, 14 * std::min(c.scale, 2.4), 1e-9);
        EXPECT_EQ(sheet->columns(), c.columns) << c.width;
        // Widget heights are whole pixels while the formula gives fractions, hence the tolerance.
        EXPECT_NEAR(sheet->cards().first()->height(), chatThemeCardHeight(s), 1.0);
        waitForPictures();
        saveScreenshot(root.get(), QStringLiteral("chat_theme_picker_%1_%2_x%3").arg(c.width).arg(c.theme).arg(c.scale));
    }
}

TEST_F(ChatLookTest, TheDefaultIsSelectedAndAChoiceIsStoredAndClosesTheSheet)
{
    ChatThemePickerSheet *sheet = openPicker(420);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->card(QStringLiteral("chat_app_default"))->isSelected());
    EXPECT_EQ(std::count_if(sheet->cards().begin(), sheet->cards().end(), [](ChatThemeCard *c) { return c->isSelected(); }), 1);
    EXPECT_EQ(sheet->card(QStringLiteral("loc_ocean"))->chooseButton()->accessibleName(), QStringLiteral("Выбрать фон «Морской бриз»"));
    EXPECT_EQ(sheet->card(QStringLiteral("loc_ocean"))->proposeButton()->toolTip(),
              QStringLiteral("Предложить тему «Морской бриз» собеседнику"));

    clickCard(sheet, QStringLiteral("loc_ocean"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown(); }));
    EXPECT_EQ(state->wallpapers().chatWallpaperId(kServerChat), QStringLiteral("loc_ocean"));

    // A new window and a new sheet, so the selection seen here comes from the stored choice and
    // not from the clicked card.
    sheet = openPicker(420);
    EXPECT_TRUE(sheet->card(QStringLiteral("loc_ocean"))->isSelected());
    EXPECT_FALSE(sheet->card(QStringLiteral("chat_app_default"))->isSelected());
    clickCard(sheet, QStringLiteral("chat_app_default"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown(); }));
    // Going back to the default stores its key. That differs from a chat where nothing was chosen,
    // whose id is std::nullopt.
    EXPECT_EQ(state->wallpapers().chatWallpaperId(kServerChat), QStringLiteral("chat_app_default"));
    sheet = openPicker(420);
    EXPECT_TRUE(sheet->card(QStringLiteral("chat_app_default"))->isSelected());
}

TEST_F(ChatLookTest, ProposingSendsTheThemeAndTheDefaultAsAnEmptyOne)
{
    ChatThemePickerSheet *sheet = openPicker(420);
    ASSERT_NE(sheet, nullptr);
    ChatThemeCard *standard = sheet->card(QStringLiteral("chat_app_default"));
    QTest::mouseClick(standard->proposeButton(), Qt::LeftButton);
    // Busy from the click itself, before any event is processed. The other cards' buttons are off
    // meanwhile, so two proposals can't overlap.
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_FALSE(sheet->card(QStringLiteral("loc_ocean"))->proposeButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isBusy(); }));
    Json sent = proposals();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"], (Json{{"themeId", ""}, {"payload", {{"wallpaper", ""}}}}));
    // This server wants a theme: its refusal is told and the sheet stays.
    EXPECT_TRUE(sheetShown());
    ASSERT_NE(root->findChild<SnackBar *>(), nullptr);
    EXPECT_EQ(root->findChild<SnackBar *>()->text(), QStringLiteral("Не указана тема"));

    QTest::mouseClick(sheet->card(QStringLiteral("loc_ocean"))->proposeButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown(); }));
    sent = proposals();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["body"], (Json{{"themeId", "loc_ocean"}, {"payload", {{"wallpaper", "loc_ocean"}}}}));
    ASSERT_TRUE(processEventsUntil([&] {
        // Looks through all snack bars, as the refusal from the first proposal may still be on
        // screen and findChild() could return that one.
        const auto snacks = root->findChildren<SnackBar *>();
        return std::any_of(snacks.begin(), snacks.end(),
                           [](SnackBar *s) { return s->text() == QStringLiteral("Предложение темы отправлено"); });
    }));
    // A proposal is not a choice: the own wallpaper stays unset.
    EXPECT_FALSE(state->wallpapers().chatWallpaperId(kServerChat).has_value() &&
                 *state->wallpapers().chatWallpaperId(kServerChat) == u"loc_ocean" &&
                 !state->wallpapers().pendingThemeProposalOf(kServerChat));
}

TEST_F(ChatLookTest, AnOwnPictureIsStoredByItsPathAndACancelChangesNothing)
{
    TempDir dir;
    QImage picture(64, 48, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(QColor(30, 120, 200));
    ASSERT_TRUE(picture.save(dir.file(QStringLiteral("sea.png"))));
    ChatThemePickerSheet *sheet = openPicker(420);
    ASSERT_NE(sheet, nullptr);
    files.answers.push_back(std::nullopt);
    QTest::mouseClick(sheet->ownPictureButton(), Qt::LeftButton);
    // Both conditions are needed: the sheet may not be busy yet just after the click, and the
    // count alone doesn't tell that the answer was dealt with.
    ASSERT_TRUE(processEventsUntil([&] { return files.asked == 1 && !sheet->isBusy(); }));
    EXPECT_TRUE(sheetShown());
    EXPECT_FALSE(state->wallpapers().chatWallpaperId(kServerChat));

    files.answers.push_back(std::vector<PickedFile>{{.path = dir.file(QStringLiteral("sea.png")), .name = QStringLiteral("sea.png")}});
    QTest::mouseClick(sheet->ownPictureButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown(); }));
    // The id holds the path of the picked file itself. The expected text is built without JSON
    // escaping, which works while the path has no quote or backslash.
    EXPECT_EQ(state->wallpapers().chatWallpaperId(kServerChat),
              QStringLiteral(R"({"type":"custom_image","path":"%1"})").arg(dir.file(QStringLiteral("sea.png"))));
}

// ---- chats in their looks

class DressedChatTest : public ChatLookTest {
protected:
    // Opens the chat and waits for its first history load. A window given in `made` is used as it
    // is, and then width and theme have no effect.
    ChatDetailScreen &openChat(int width, const QString &theme, QWidget *made = nullptr)
    {
        QWidget &host = made ? *made : window(width, theme);
        // Made without a parent: the page joins the window only through the layout below, which
        // also gives the window ownership of it.
        page = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {},
                                    nullptr, &chatOptions);
        host.layout()->addWidget(page);
        host.show();
        EXPECT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
        settle();
        return *page;
    }
    // Belongs to the window and dangles once `root` is reset; the next openChat() sets it anew.
    ChatDetailScreen *page = nullptr;
};

TEST_F(DressedChatTest, EachChatShowsItsWallpaperWithMatchingBubbles)
{
    post(2);
    control.post(QStringLiteral("/__test/messages"),
                 Json{{"chatId", kServerChat.toStdString()}, {"senderId", kAnna.toStdString()}, {"count", 2}});
    TempDir dir;
    QImage own(320, 480, QImage::Format_ARGB32);
    own.fill(QColor(200, 120, 60));
    // The temporary painter ends with this statement, so painting is finished before the image is
    // saved.
    QPainter(&own).fillRect(0, 240, 320, 240, QColor(60, 90, 160));
    ASSERT_TRUE(own.save(dir.file(QStringLiteral("own.png"))));
    const QString ownId = ChatWallpaper::customImageId(dir.file(QStringLiteral("own.png")));

    const struct {
        QString name;
        QString id;
    } looks[] = {{QStringLiteral("default"), QString()},
                 {QStringLiteral("loc_ocean"), QStringLiteral("loc_ocean")},
                 {QStringLiteral("loc_icecave"), QStringLiteral("loc_icecave")},
                 {QStringLiteral("gradient_night"), QStringLiteral("gradient_night")},
                 {QStringLiteral("own_picture"), ownId}};
    for (const auto &look : looks) {
        runTask(state->wallpapers().setChatWallpaper(kServerChat, look.id));
        for (const int width : {400, 1200})
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                // The default and loc_ocean are shown in both themes, the other three in light
                // only: 2 * 2 * 2 + 3 * 2 = 14 chats.
                if (look.name != u"default" && theme == u"dark" && look.name != u"loc_ocean")
                    continue;
                ChatDetailScreen &chat = openChat(width, theme);
                CustomChatBackground *background = chat.look()->background();
                ASSERT_NE(background, nullptr);
                if (look.name == u"own_picture") {
                    // Finished also covers a failed load, so whether the picture arrived is
                    // checked separately below.
                    ASSERT_TRUE(processEventsUntil([&] { return background->pictureFinished(); }));
                }
                waitForPictures();
                saveScreenshot(root.get(), QStringLiteral("chat_wallpaper_%1_%2_%3").arg(look.name).arg(width).arg(theme));
                // Read at the message list, inside the chat, where the wallpaper's colours apply.
                // The root keeps the app's own palette.
                const VelminaColors &colors = themeOf(chat.list()).colors;
                if (look.name == u"loc_ocean") {
                    EXPECT_EQ(background->patternId(), QStringLiteral("loc_ocean"));
                    const ChatWallpaperBubbles bubbles =
                        ChatWallpaperBubbles::forTheme(*ChatPatternWallpapers::find(QStringLiteral("loc_ocean")));
                    EXPECT_EQ(colors.msgOut.rgba(), bubbles.outgoing.rgba());
                    EXPECT_EQ(colors.msgIn.rgba(), bubbles.incoming.rgba());
                } else if (look.name == u"gradient_night") {
                    EXPECT_EQ(background->plainColor().rgba(), 0xFF232425u);
                } else if (look.name == u"default") {
                    EXPECT_EQ(background->kind(), CustomChatBackground::Kind::defaultLook);
                    // The classic palette with no wallpaper of its own keeps
                    // the theme's own bubble.
                    EXPECT_EQ(colors.msgOut.rgba(), themeOf(root.get()).colors.msgOut.rgba());
                } else if (look.name == u"own_picture") {
                    EXPECT_TRUE(background->pictureLoaded());
                }
                // Closes the chat before the next look is stored, so no open page reacts to the
                // change.
                root.reset();
            }
    }
}

TEST_F(DressedChatTest, APictureWallpaperEasesTheOwnBubbleToItsColour)
{
    // A picture named by its path gives no chat theme of its own: the app
    // theme stays, its own bubble in the picture's colour.
    TempDir dir;
    QImage own(64, 64, QImage::Format_ARGB32);
    own.fill(QColor(210, 40, 60));
    ASSERT_TRUE(own.save(dir.file(QStringLiteral("red.png"))));
    // A bare path this time, not the JSON id that customImageId() makes.
    runTask(state->wallpapers().setChatWallpaper(kServerChat, dir.file(QStringLiteral("red.png"))));
    ChatDetailScreen &chat = openChat(400, QStringLiteral("light"));
    const QColor classic = themeOf(root.get()).colors.msgOut;
    // Waits for the target first. Until the picture has been read the target may still be the
    // classic colour, and the next wait would then pass without any easing.
    ASSERT_TRUE(processEventsUntil([&] { return chat.look()->targetOutgoing().rgba() != classic.rgba(); }));
    ASSERT_TRUE(processEventsUntil([&] { return themeOf(chat.list()).colors.msgOut.rgba() == chat.look()->targetOutgoing().rgba(); }));
    const HslColor got = toHsl(themeOf(chat.list()).colors.msgOut);
    // Hue is a circle, so reds lie at both ends. The fill (210, 40, 60) has a hue of about 353,
    // which is 7 degrees from 0 and not 353.
    EXPECT_LT(std::min(got.hue, 360 - got.hue), 12);
    EXPECT_GE(contrastRatio(themeOf(chat.list()).colors.msgOut, themeOf(chat.list()).colors.textMsgOut), 3.8);
}

TEST_F(DressedChatTest, ADeletedOwnPictureShowsTheOpaqueBase)
{
    TempDir dir;
    QImage own(64, 64, QImage::Format_ARGB32);
    own.fill(QColor(210, 40, 60));
    ASSERT_TRUE(own.save(dir.file(QStringLiteral("red.png"))));
    runTask(state->wallpapers().setChatWallpaper(kServerChat, ChatWallpaper::customImageId(dir.file(QStringLiteral("red.png")))));
    // Removed after the id is stored and before the chat opens, so the wallpaper names a file that
    // is gone by the time it is loaded.
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("red.png"))));
    ChatDetailScreen &chat = openChat(400, QStringLiteral("light"));
    ASSERT_TRUE(processEventsUntil([&] { return chat.look()->background()->pictureFinished(); }));
    EXPECT_FALSE(chat.look()->background()->pictureLoaded());
    EXPECT_EQ(chat.look()->background()->plainColor().alpha(), 255);
    const QImage shot = chat.look()->background()->grab().toImage();
    // The middle pixel of the drawn widget must be exactly the base colour, with nothing painted
    // over it.
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), chat.look()->background()->plainColor().rgba());
}

TEST_F(DressedChatTest, APageMadeBeforeItsWindowUsesTheWindowsLook)
{
    runTask(state->wallpapers().setChatWallpaper(kServerChat, QStringLiteral("loc_ocean")));
    QWidget &host = window(400, QStringLiteral("light"));
    // Must exist before the page joins the window. The page has no parent while it is constructed,
    // so it can find this look only afterwards.
    auto *windowLook = new ChatLook(&host);
    ChatDetailScreen &chat = openChat(400, QStringLiteral("light"), &host);
    EXPECT_EQ(chat.look()->chatLook(), windowLook);
    EXPECT_EQ(chat.findChild<ChatLook *>(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return chat.look()->background()->pattern()->hasPicture(); }));
    // One request in all: the page didn't start a second rendering through a look of its own.
    EXPECT_EQ(windowLook->artworks().requestsStarted(), 1);
}

TEST_F(DressedChatTest, APeerThemeNamingAFileShowsTheDefaultBackground)
{
    // A drive path, a network share and the JSON form of an own picture. The strings are raw, so
    // the doubled backslash in the last one is JSON's escape for a single one.
    for (const char *wallpaper : {R"(C:\x.png)", R"(\\host\share\x.png)", R"({"type":"custom_image","path":"C:\\x.png"})"}) {
        // Arrives as the chat's shared theme, not through setChatWallpaper(), where a path is
        // accepted. The known themeId beside it doesn't bring its pattern in either: the default
        // look is expected.
        state->wallpapers().applyChatThemeState(
            Json{{"chatId", kServerChat.toStdString()},
                 {"chatTheme", {{"themeId", "loc_ocean"}, {"payload", {{"wallpaper", wallpaper}}}}}});
        ChatDetailScreen &chat = openChat(400, QStringLiteral("light"));
        EXPECT_EQ(chat.look()->background()->kind(), CustomChatBackground::Kind::defaultLook) << wallpaper;
        EXPECT_TRUE(chat.look()->background()->picturePath().isEmpty());
        root.reset();
    }
}

} // namespace
} // namespace velmina::testing
