// The learning screen: its topics and sections in both languages, the
// scenes found by a topic's title, topics opening in place with their
// player, the gifts scene read at its moments, and how the screen looks.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/app_color_palette.h"
#include "theme/theme_controller.h"
#include "ui/layout/screen_utils.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/learning/learning_scenes.h"
#include "ui/learning/learning_screen.h"
#include "ui/learning/learning_topics.h"
#include "ui/navigator_test_window.h"
#include "l10n/tr.h"
#include "ui/feature_demo/feature_demo_player.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// The Russian title doubles as the lookup key: topics keep it in their key field and learningScene
// finds the scene by it in either language. Rows, however, are found by the title shown, so under
// English the same row answers to "Gifts".
const QString kGifts = QStringLiteral("Подарки");

// The order of the topics is pinned as well as their number, since several checks here read topics
// by index, such as topics[20]. Inserting or moving a topic means revisiting those indices.
TEST(LearningTopics, ThirtyFiveTopicsInSixSectionsEachOnce)
{
    const QList<LearningTopic> topics = learningTopics();
    ASSERT_EQ(topics.size(), 35);
    QStringList sections;
    for (const LearningTopic &topic : topics) {
        // A section is recorded whenever it differs from the last one recorded, so neighbours
        // sharing a section count once. If a section came back later, as in A, A, B, A, the second
        // A would already be in the list and the check below would fail.
        if (sections.isEmpty() || sections.back() != topic.section) {
            EXPECT_FALSE(sections.contains(topic.section)) << topic.section.toStdString();
            sections << topic.section;
        }
        EXPECT_FALSE(topic.steps.isEmpty());
        EXPECT_FALSE(topic.example.isEmpty());
        // A desktop app names no phone system, and names itself.
        EXPECT_FALSE(topic.steps.contains(QStringLiteral("Android")));
    }
    EXPECT_EQ(sections, (QStringList{QStringLiteral("Аккаунт и профиль"), QStringLiteral("Чаты и список чатов"),
                                     QStringLiteral("Сообщения и действия"), QStringLiteral("Медиа и запись"),
                                     QStringLiteral("Звонки и истории"), QStringLiteral("Настройки и безопасность")}));
    EXPECT_EQ(topics.back().title, kGifts);
    EXPECT_TRUE(topics[0].example.contains(QStringLiteral("откройте Velmina")));
    EXPECT_TRUE(topics[20].steps.contains(QStringLiteral("Разрешите доступ к местоположению")));
}

TEST(LearningTopics, EveryGlyphTheScreenAndTheDemoButtonShowHasArtwork)
{
    // The fixed glyphs come first and each topic's own icon is added below. One of them,
    // iconly(59651), is the glyph an opened row's chevron shows, which the opening test checks.
    QList<VelminaIcon> glyphs{hugeIcon(61842), iconly(59649), iconly(59661), iconly(59651), hugeIcon(0xF4F4),
                              hugeIcon(0xF5E8)};
    for (const LearningTopic &topic : learningTopics())
        glyphs << topic.icon;
    for (const VelminaIcon &glyph : glyphs)
        EXPECT_TRUE(VelminaIcons::hasArtwork(glyph)) << glyph.family.toStdString() << " " << std::hex << int(glyph.codePoint);
}

TEST(LearningTopics, EnglishFormsFollowTheLanguage)
{
    // The language object has to exist before learningTopics() is called, because the texts are
    // taken in the language in force at that moment.
    const EnglishInterface english;
    const QList<LearningTopic> topics = learningTopics();
    EXPECT_EQ(topics.back().title, QStringLiteral("Gifts"));
    // Only the title is translated. The key stays Russian, which is why the loop below checks
    // title, steps and example for Cyrillic letters but leaves the key out.
    EXPECT_EQ(topics.back().key, kGifts);
    EXPECT_EQ(topics.front().section, QStringLiteral("Account and profile"));
    EXPECT_TRUE(topics[20].steps.contains(QStringLiteral("Allow access to your location")));
    for (const LearningTopic &topic : topics) {
        EXPECT_FALSE(topic.title.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << topic.title.toStdString();
        EXPECT_FALSE(topic.steps.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << topic.steps.toStdString();
        EXPECT_FALSE(topic.example.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))));
    }
}

TEST(LearningScenes, GiftsByItsRussianTitleInEitherLanguage)
{
    const std::optional<DemoScene> russian = learningScene(kGifts);
    ASSERT_TRUE(russian);
    EXPECT_EQ(russian->loopSeconds, 9);
    EXPECT_EQ(russian->title, kGifts);
    EXPECT_EQ(russian->subtitle, QStringLiteral("Пример: как это выглядит в Velmina"));
    // This runs while the interface is still Russian: a translated title finds no scene and yields
    // an empty optional, so callers must pass the key.
    EXPECT_FALSE(learningScene(QStringLiteral("Gifts")));
    const EnglishInterface english;
    const std::optional<DemoScene> translated = learningScene(kGifts);
    ASSERT_TRUE(translated);
    EXPECT_EQ(translated->title, QStringLiteral("Gifts"));
    EXPECT_EQ(translated->subtitle, QStringLiteral("Example: how it looks in Velmina"));
}

// Makes a kit for one moment without a window, so that a test can read the scene's items at any t
// directly. The 9 is the loop length in seconds and has to agree with the loopSeconds of the gifts
// scene.
DemoKit kitAt(double t)
{
    return DemoKit(t, 9, VelminaColors::of(nullptr), QColor(Qt::gray), false, {QStringLiteral("Sans")},
                   {QStringLiteral("Sans")});
}

// Lists each role once, in the order it first appears, and counts only items with some opacity. An
// item that is in the frame but fully transparent is therefore treated as absent.
QStringList rolesAt(double t)
{
    QStringList roles;
    // The loop reads a data member of the temporary frame, which keeps the whole frame alive until
    // the loop ends. Going through a function that returns a reference into the frame would not
    // extend its life.
    for (const DemoItem &item : giftsScene(kitAt(t)).items)
        if (item.opacity > 0 && !roles.contains(item.role))
            roles << item.role;
    return roles;
}

TEST(GiftsScene, TilesAloneAtTheStartAndTheEnd)
{
    // 0.0 and 9.0 are the two ends of one loop. Both must show the bare tiles, or the picture
    // would jump when the loop starts over.
    for (const double t : {0.0, 9.0}) {
        const DemoFrame frame = giftsScene(kitAt(t));
        EXPECT_EQ(frame.all(QStringLiteral("gift-tile")).size(), 6) << t;
        for (const char *absent : {"finger", "sheet", "gift-card", "scrim", "toggle"})
            EXPECT_FALSE(rolesAt(t).contains(QString::fromLatin1(absent))) << t << absent;
    }
}

TEST(GiftsScene, TheSwitchHalfWayAndTheSheetOpenWithTheButtonUnpressed)
{
    const DemoFrame half = giftsScene(kitAt(4.15));
    ASSERT_NE(half.find(QStringLiteral("toggle")), nullptr);
    // The toggle's value runs from 0 for off to 1 for on. It is half way at 4.15 and has arrived
    // by 5.0, which is checked below.
    EXPECT_NEAR(half.find(QStringLiteral("toggle"))->value, 0.5, 1e-9);
    const DemoFrame open = giftsScene(kitAt(5.0));
    EXPECT_NEAR(open.find(QStringLiteral("sheet"))->value, 1, 1e-9);
    EXPECT_NEAR(DemoView::placed(*open.find(QStringLiteral("sheet"))).bottom(), 300, 1e-9);
    EXPECT_NEAR(open.find(QStringLiteral("toggle"))->value, 1, 1e-9);
    // The button's value is its press: still 0 at 5.0, when the sheet is fully open, and 1 at 5.9.
    EXPECT_EQ(open.find(QStringLiteral("primary-button"))->value, 0);
    EXPECT_NEAR(giftsScene(kitAt(5.9)).find(QStringLiteral("primary-button"))->value, 1, 1e-9);
    // The teddy bear's tile gives way under the tap at 2.0.
    const QRectF pressed = DemoView::placed(*giftsScene(kitAt(2.0)).all(QStringLiteral("gift-tile"))[2]);
    // A tile is 98 wide at rest and shrinks to 0.94 of that when pressed, which makes 92.12. The
    // frame is a temporary that lasts to the end of the statement above, so the rectangle has to
    // be computed in that same statement.
    EXPECT_NEAR(pressed.width(), 98 * 0.94, 1e-6);
}

TEST(GiftsScene, TheCardOvershootsAndTellsTheSenderStayedAnonymous)
{
    double widest = 0;
    // The moment of the widest card is not pinned. The loop samples the entrance every 0.02 s and
    // keeps the largest width, so a small change of the easing does not break the test.
    for (double t = 6.65; t < 7.2; t += 0.02) {
        // The frame outlives the item read from it.
        const DemoFrame frame = giftsScene(kitAt(t));
        const DemoItem *card = frame.find(QStringLiteral("gift-card"));
        ASSERT_NE(card, nullptr) << t;
        EXPECT_EQ(card->text, QStringLiteral("Отправитель не раскрыл себя"));
        widest = std::max(widest, DemoView::placed(*card).width());
    }
    // The card rests at 210, as the next check at 8.0 shows. Passing 210.5 therefore proves a real
    // overshoot and not a rounding difference.
    EXPECT_GT(widest, 210.5);
    EXPECT_NEAR(DemoView::placed(*giftsScene(kitAt(8.0)).find(QStringLiteral("gift-card"))).width(), 210, 1e-6);
    // The card must be out of the frame altogether before the loop ends at 9, since find returns
    // null only when no item has the role.
    EXPECT_EQ(giftsScene(kitAt(8.9)).find(QStringLiteral("gift-card")), nullptr);
}

// Each test gets a fresh light window of 400 by 760 driven by a fake clock. Tests open the screen
// with open(), act through click(), and rely on settle() to let the widgets catch up before
// anything is read.
class LearningScreenTest : public ::testing::Test {
protected:
    void SetUp() override { window = showNavigatorTestWindow(clock, {400, 760}, QStringLiteral("light")); }
    LearningScreen *open()
    {
        auto *screen = new LearningScreen({.players = {.clock = clock},
                                           .inviteGuide = [this]() -> QWidget * {
                                               ++guides;
                                               auto *page = new QWidget;
                                               page->setObjectName(QStringLiteral("guide"));
                                               return page;
                                           }});
        // The push is detached and not awaited, because the helper has to return while the page is
        // still standing. The screen pointer is good only until the page is popped.
        spawnDetached(withoutResult(window.navigator->push(screen)));
        settle();
        return screen;
    }
    void settle()
    {
        // Handling one event can post others, such as layout requests after a resize, so several
        // rounds are run. The fake clock is not moved here: whatever depends on it stays at the
        // same moment however often this is called.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        // The press lands in the middle of the width but 12 pixels below the top edge, so it hits
        // the upper part of the widget whatever its height.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, 12));
        settle();
    }
    // Takes four pictures, two widths in two themes, and optionally brings one row into view
    // first. The row is looked up by its shown title.
    void shoot(const QString &name, LearningScreen *screen, std::optional<QString> scrollTo = std::nullopt)
    {
        for (const int width : {400, 1200}) {
            for (const bool dark : {false, true}) {
                window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                window.root->resize(width, 760);
                settle();
                // Scrolling comes after the resize and settle, because a new width moves the rows.
                // The 40 is the margin kept above and below the row; a second settle lets the
                // scroll take effect before the picture is taken.
                if (scrollTo)
                    if (auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("learning-scroll")))
                        scroll->ensureWidgetVisible(screen->row(*scrollTo), 0, 40);
                settle();
                saveScreenshot(window.root.get(),
                               QStringLiteral("learning_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        // The window goes back to the light theme and the size SetUp gave it, since a test may go
        // on clicking after its pictures, as the two-topic one does.
        window.themes->setThemeKey(QStringLiteral("light"));
        window.root->resize(400, 760);
        settle();
    }
    // The clock is declared before the window so that it outlives it: members are destroyed in
    // reverse order, and the window and the players are built on this clock.
    FakeClock clock;
    NavigatorTestWindow window;
    // Counts how often the invite card asked for its guide page.
    int guides = 0;
};

TEST_F(LearningScreenTest, SectionsOnceAndNoDividerAfterACardsLastRow)
{
    LearningScreen *screen = open();
    EXPECT_EQ(screen->sectionCaptions().size(), 6);
    EXPECT_EQ(screen->rows().size(), 35);
    for (QWidget *card : screen->findChildren<QWidget *>(QStringLiteral("learning-card"))) {
        QWidget *last = nullptr;
        // A card's children include objects that are not widgets, such as its layout, so they are
        // filtered. Children are kept in the order they were added, so the last widget left is the
        // bottom one.
        for (QObject *child : card->children())
            if (auto *widget = qobject_cast<QWidget *>(child))
                last = widget;
        ASSERT_NE(last, nullptr);
        EXPECT_NE(last->objectName(), QStringLiteral("learning-divider"));
        EXPECT_NE(qobject_cast<LearningTopicRow *>(last), nullptr);
    }
    // A card with n rows has n - 1 dividers. Over 6 cards holding 35 rows together that makes 29.
    EXPECT_EQ(screen->findChildren<QWidget *>(QStringLiteral("learning-divider")).size(), 35 - 6);
    shoot(QStringLiteral("closed"), screen);
}

TEST_F(LearningScreenTest, GiftsOpensWithItsPlayerStepsAndExampleAndClosesDisposingIt)
{
    LearningScreen *screen = open();
    LearningTopicRow *gifts = screen->row(kGifts);
    ASSERT_NE(gifts, nullptr);
    EXPECT_EQ(gifts->header()->objectName(), QStringLiteral("learning-topic-Подарки"));
    click(gifts->header());
    ASSERT_TRUE(gifts->isExpanded());
    // The QPointer turns null when the player is destroyed, which is how the end of the test tells
    // a deleted player from one that is merely hidden.
    QPointer<FeatureDemoPlayer> player = gifts->player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->scene().loopSeconds, 9);
    EXPECT_TRUE(gifts->header()->isChecked());
    EXPECT_EQ(gifts->chevron()->glyph(), iconly(59651));
    EXPECT_NE(gifts->findChild<QLabel *>(QStringLiteral("learning-topic-steps")), nullptr);
    EXPECT_NE(gifts->findChild<QWidget *>(QStringLiteral("learning-topic-example")), nullptr);
    // A second topic opens beside it with a player of its own.
    LearningTopicRow *privacy = screen->row(QStringLiteral("Приватность"));
    click(privacy->header());
    EXPECT_TRUE(privacy->isExpanded());
    ASSERT_NE(privacy->player(), nullptr);
    EXPECT_NE(privacy->player(), player.data());
    // A loop of 7 against the 9 of the gifts shows that the second row plays its own scene and did
    // not take over the first row's.
    EXPECT_EQ(privacy->player()->scene().loopSeconds, 7);
    EXPECT_TRUE(gifts->isExpanded());
    shoot(QStringLiteral("two_open"), screen, QStringLiteral("Приватность"));
    click(gifts->header());
    EXPECT_FALSE(gifts->isExpanded());
    // Closing a row destroys its player, and the other row stays open with its own.
    EXPECT_FALSE(player);
    EXPECT_TRUE(privacy->isExpanded());
}

TEST_F(LearningScreenTest, GiftsMidLoopLooks)
{
    for (const bool dark : {false, true}) {
        // The theme first, while changes are immediate.
        window.media->setReducedMotion(true);
        window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        LearningScreen *screen = open();
        click(screen->row(kGifts)->header());
        // Motion allowed once the page stands: the player starts from its rest.
        window.media->setReducedMotion(false);
        settle();
        // A hundred steps of 16 ms move the clock by 1.6 s, in frame-sized steps and not one leap.
        for (int i = 0; i < 100; ++i)
            clock.advance(std::chrono::milliseconds(16));
        FeatureDemoPlayer *player = screen->row(kGifts)->player();
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->isRunning());
        // The player is still running, but only the clock moves it on, and nothing advances the
        // clock here. Both widths therefore show the same moment of the loop.
        for (const int width : {400, 1200}) {
            window.root->resize(width, 760);
            settle();
            screen->findChild<QScrollArea *>(QStringLiteral("learning-scroll"))->ensureWidgetVisible(player, 0, 60);
            settle();
            saveScreenshot(window.root.get(),
                           QStringLiteral("learning_gifts_open_%1_%2").arg(width).arg(dark ? u"dark" : u"light"));
        }
        window.root->resize(400, 760);
        // The page is popped so that the next theme opens a new screen with every topic closed.
        window.navigator->pop();
        settle();
    }
}

TEST_F(LearningScreenTest, GiftsSceneAtItsMoments)
{
    for (const bool dark : {false, true}) {
        window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        settle();
        for (const double t : {2.5, 4.15, 5.0, 6.9}) {
            // The scene is painted straight into an image, with no player and no screen, so each
            // picture depends only on t and the theme. The kit is made for a widget of the themed
            // window, so the theme must be set before it.
            QImage picture(680, 600, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            paintDemoFrame(painter, giftsScene(DemoKit::forWidget(window.navigator, t, 9)), QRectF(0, 0, 680, 600));
            // The painter has to finish with the image before the image is saved.
            painter.end();
            saveScreenshot(picture, QStringLiteral("learning_gifts_%1_%2").arg(int(t * 100)).arg(dark ? u"dark" : u"light"));
        }
    }
}

TEST_F(LearningScreenTest, EveryDrawnSceneAtTwoMomentsLightAndDark)
{
    const QList<LearningTopic> topics = learningTopics();
    // Row i holds the two moments for topics[i]. The 26 rows cover the first 26 of the 35 topics,
    // so a topic moved within the list would be drawn at another's moments.
    const double shots[][2] = {{2.0, 6.6}, {4.4, 7.5}, {2.5, 5.0}, {2.5, 6.5}, {2.0, 5.5}, {1.6, 5.35}, {2.0, 5.0},
                               {1.0, 5.5}, {3.5, 6.0}, {4.0, 6.5}, {2.0, 5.0}, {2.5, 4.5}, {4.5, 6.2}, {4.0, 6.5},
                               {2.0, 4.5}, {3.0, 7.5}, {3.5, 7.0}, {3.0, 6.6}, {2.0, 4.8}, {1.9, 6.5}, {3.0, 6.0},
                               {2.0, 4.4}, {2.5, 4.0}, {4.0, 7.0}, {2.0, 5.5}, {1.9, 5.0}};
    for (const bool dark : {false, true}) {
        window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        settle();
        for (int i = 0; i < int(std::size(shots)); ++i) {
            const std::optional<DemoScene> scene = learningScene(topics[i].key);
            ASSERT_TRUE(scene) << i;
            for (const double t : shots[i]) {
                QImage picture(680, 600, QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                QPainter painter(&picture);
                paintDemoFrame(painter, scene->builder(DemoKit::forWidget(window.navigator, t, scene->loopSeconds)),
                               QRectF(0, 0, 680, 600));
                painter.end();
                // The index is padded to two digits and the time is written in hundredths: the
                // first topic at 6.6 gives learning_scene00_660_light. Rounding matters, because a
                // product such as t * 100 can fall just under the whole number and a plain cast
                // would lose one.
                saveScreenshot(picture, QStringLiteral("learning_scene%1_%2_%3")
                                            .arg(i, 2, 10, QLatin1Char('0'))
                                            .arg(int(std::lround(t * 100)))
                                            .arg(dark ? u"dark" : u"light"));
            }
        }
    }
}

TEST_F(LearningScreenTest, OpenedTopicsAtTheirTellingMoments)
{
    struct Shot {
        const char *topic;
        QList<double> moments; // in the order one pass reaches them
    };
    const Shot shots[] = {{"Создание истории", {3.0, 7.5}},
                          {"Просмотр историй", {3.0, 6.5}},
                          {"Уведомления каждого аккаунта", {2.15, 4.5}},
                          {"Оформление", {1.0, 5.0}},
                          {"Память, кэш и автозагрузка", {3.0, 6.0}},
                          {"Приватность", {2.8, 5.0}},
                          {"PIN, 2FA и сессии", {1.6, 5.6}},
                          {"ОРВЕН AI", {2.0, 5.0}},
                          {"Несколько аккаунтов", {2.5, 5.0}},
                          {"Создание группы, канала или бота", {1.6, 5.35}},
                          {"Выбор нескольких сообщений", {4.5}},
                          {"Отложенные и исчезающие сообщения", {3.5}},
                          {"Панель вложений", {2.0, 4.8}},
                          {"Фото, видео и камера", {1.9, 4.8, 6.5}},
                          {"Геопозиция", {3.0, 6.0}},
                          {"Скачивание и раздел «Медиа»", {2.0, 4.4}},
                          {"Голосовое сообщение", {2.5, 4.0}},
                          {"Видеокружок, эмодзи и стикеры", {4.0, 7.0}},
                          {"Голосовой и видеозвонок", {2.0, 5.5}},
                          {"История звонков", {1.9, 5.0}}};
    // One pass opens a screen, then each topic in turn, plays it to its moments and closes it
    // again. An ASSERT in here leaves only this pass; the passes after it still run.
    const auto run = [&](const QString &look, bool dark, bool english) {
        window.media->setReducedMotion(true);
        window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        LearningScreen *screen = open();
        for (const Shot &shot : shots) {
            const QString key = QString::fromUtf8(shot.topic);
            // Rows go by the title shown, so the Russian key is translated first when the
            // interface is English.
            LearningTopicRow *row = screen->row(english ? l10n::tr(key) : key);
            ASSERT_NE(row, nullptr) << shot.topic;
            click(row->header());
            // Motion allowed once the topic stands: it plays from its rest.
            window.media->setReducedMotion(false);
            settle();
            FeatureDemoPlayer *player = row->player();
            ASSERT_NE(player, nullptr) << shot.topic;
            ASSERT_TRUE(player->isRunning()) << shot.topic;
            for (const double t : shot.moments) {
                // Wherever it starts, the loop passes the moment: the first
                // frame at or past it.
                double before = player->seconds();
                // At most 3000 steps of 4 ms, or 12 s of clock time, which is more than a whole
                // nine-second loop. A moment already behind the player is thus reached after the
                // loop starts over.
                for (int i = 0; i < 3000; ++i) {
                    clock.advance(std::chrono::milliseconds(4));
                    const double now = player->seconds();
                    // Looks for the step that crosses t, for example from 2.998 to 3.002 for t =
                    // 3.0. When the loop starts over, now drops below before, and that does not
                    // count as a crossing.
                    if (before < t && now >= t)
                        break;
                    before = now;
                }
                // The tolerance is five steps of 4 ms. It also fails the test if the steps ran out
                // without reaching the moment.
                EXPECT_NEAR(player->seconds(), t, 0.02) << shot.topic;
                for (const int width : {400, 1200}) {
                    // The English pass takes only the narrow pictures.
                    if (english && width == 1200)
                        continue;
                    window.root->resize(width, 760);
                    settle();
                    screen->findChild<QScrollArea *>(QStringLiteral("learning-scroll"))->ensureWidgetVisible(player, 0, 60);
                    settle();
                    saveScreenshot(window.root.get(), QStringLiteral("learning_topic_%1_%2_%3_%4")
                                                          .arg(screen->rows().indexOf(row), 2, 10, QLatin1Char('0'))
                                                          .arg(int(std::lround(t * 100)))
                                                          .arg(width)
                                                          .arg(look));
                }
            }
            window.root->resize(400, 760);
            // Motion is switched off again before the row is closed, so that the closing and the
            // next topic's opening happen at once and only one topic is open at a time.
            window.media->setReducedMotion(true);
            settle();
            click(row->header());
        }
        window.navigator->pop();
        settle();
    };
    run(QStringLiteral("light"), false, false);
    run(QStringLiteral("dark"), true, false);
    // The language changes only after both Russian passes, whose rows are looked up by their
    // Russian titles. The last pass opens a new screen with English already in force.
    const EnglishInterface english;
    run(QStringLiteral("english"), false, true);
}

// The rows are built before they join the window: their icons still take
// the colour of the theme and palette shown, as the invite row's does.
TEST_F(LearningScreenTest, TheTopicIconsFollowTheThemeAndThePalette)
{
    LearningScreen *screen = open();
    auto *invite = screen->inviteCard()->findChild<SemanticSettingsIcon *>();
    ASSERT_NE(invite, nullptr);
    // Every preset palette is tried under both themes on the same open screen, so the icons have
    // to follow a change and not just start out right.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const AppColorPalette &palette : AppColorPalette::presets()) {
            window.themes->setThemeKey(theme);
            window.themes->setAppPalette(palette);
            settle();
            for (LearningTopicRow *row : screen->rows()) {
                auto *icon = row->header()->findChild<SemanticSettingsIcon *>();
                ASSERT_NE(icon, nullptr);
                // The invite row's icon is the reference, so no colour is written down here and a
                // new preset is covered by itself. QColor's name() gives red, green and blue only;
                // opacity is not compared.
                EXPECT_EQ(icon->drawColor().name(), invite->drawColor().name())
                    << theme.toStdString() << " " << palette.name().toStdString() << " "
                    << row->header()->accessibleName().toStdString();
            }
        }
}

TEST_F(LearningScreenTest, TheInviteCardPushesTheGuide)
{
    LearningScreen *screen = open();
    click(screen->inviteCard());
    // One press must build the guide exactly once.
    EXPECT_EQ(guides, 1);
}

TEST_F(LearningScreenTest, AtMost720WideOnAWideWindow)
{
    LearningScreen *screen = open();
    window.root->resize(1200, 760);
    settle();
    QWidget *card = screen->findChildren<QWidget *>(QStringLiteral("learning-card")).front();
    EXPECT_LE(card->width(), 720);
    const QPoint left = card->mapTo(window.root.get(), QPoint(0, 0));
    // The card's centre must lie near the middle of the 1200 wide window. A 720 wide card starting
    // at 240 has its centre at 240 + 360 = 600, and up to 20 pixels to either side are accepted.
    EXPECT_NEAR(left.x() + card->width() / 2.0, 600, 20);
}

TEST_F(LearningScreenTest, EnglishTitlesAndOpenTopicsKeptAcrossALanguageChange)
{
    LearningScreen *screen = open();
    // The topic is opened while the interface is Russian, so the checks below see a row that went
    // through the language change while open.
    click(screen->row(kGifts)->header());
    {
        const EnglishInterface english;
        settle();
        EXPECT_TRUE(paintedTexts(screen).contains(QStringLiteral("Tutorial")));
        EXPECT_TRUE(paintedTexts(screen).contains(QStringLiteral("How to use Velmina")));
        // After the change the row answers to its English title. It must still be expanded, and
        // its player must hold the translated scene and not the one it was opened with.
        LearningTopicRow *gifts = screen->row(QStringLiteral("Gifts"));
        ASSERT_NE(gifts, nullptr);
        EXPECT_TRUE(gifts->isExpanded());
        ASSERT_NE(gifts->player(), nullptr);
        EXPECT_EQ(gifts->player()->scene().title, QStringLiteral("Gifts"));
        window.root->resize(400, 760);
        settle();
        saveScreenshot(window.root.get(), QStringLiteral("learning_english_400_light"));
    }
}

} // namespace
