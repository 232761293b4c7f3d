#include "app/road_worst_case.h"

#include "app/person_at_window.h"
#include "app/road_notebook.h"
#include "app/road_posts_support.h"
#include "app/road_stories.h"
#include "app/road_support.h"
#include "app/road_winter_games.h"
#include "app/road_winter_look.h"
#include "models/message.h"
#include "state/app_state.h"
#include "storage/notebook/notebook_book.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/smart_message_input.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gifts_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_card_text.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/posts/posts_social_shell.h"
#include "ui/posts/posts_tab.h"
#include "ui/shell/main_shell.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/stories/stories_strip.h"
#include "ui/stories/story_rules.h"
#include "ui/stories/story_stats_sheet.h"
#include "ui/stories/story_viewer.h"
#include "ui/chats/chats_tab.h"
#include "ui/layout/overlay_host.h"
#include "ui/winter_room/games/winter_game_frame.h"
#include "ui/winter_room/games/winter_game_page.h"
#include "utils/app_paths.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The worst-case account's records (tests/server/lib/worst.mjs).
const QString kWorstUser = QStringLiteral("6650a1f0c0ffee0000000b01");
const QString kLongNamedAuthor = QStringLiteral("6650a1f0c0ffee0000000b02");
const QString kPicturesChat = QStringLiteral("6650a1f0c0ffee0000000b11");
const QString kLongPost = QStringLiteral("6650a1f0c0ffee0000000b21");
const QString kPhotosPost = QStringLiteral("6650a1f0c0ffee0000000b22");
constexpr int kNotices = 600;
constexpr int kStoryViewers = 60;
constexpr int kStoryLikes = 30;
constexpr qsizetype kLongText = 200000;
constexpr qint64 kWinterFlakes = 9223372036854775000;
const QStringList kHugePacks = {QStringLiteral("worst-billion"), QStringLiteral("worst-quintillion")};
const QString kPricelessGift = QStringLiteral("g-worst");
const QString kBigNote = QStringLiteral("worst-note-big");
// Each picture's one colour, by its file's name.
const QList<std::pair<QString, QColor>> kPictures = {
    {QStringLiteral("worst-tall-1.png"), QColor(230, 120, 20)}, {QStringLiteral("worst-tall-2.png"), QColor(40, 90, 200)},
    {QStringLiteral("worst-tall-3.png"), QColor(200, 60, 60)},  {QStringLiteral("worst-tall-4.png"), QColor(120, 40, 200)},
    {QStringLiteral("worst-tall-5.png"), QColor(20, 160, 120)}, {QStringLiteral("worst-photo-48mp.png"), QColor(30, 140, 90)},
};

// A count the card shows for a number far over any real one: a count,
// never zero and never below it.
bool saneCount(const QString &shown)
{
    // At most "999,9трлн": a count never reads as a row of digits.
    return !shown.isEmpty() && shown != u"0" && !shown.contains(u'-') && shown.size() <= 9;
}

// The feed builds the cards near its view only: the wheel turned by
// `notches` at a time until it has built the post's.
bool wheelUntilBuilt(PersonAtWindow &person, PostsTab *tab, const QString &postId, int notches)
{
    return processEventsUntil([&] {
        if (shownPostCard(tab, postId))
            return true;
        person.scrollAt(person.pointOf(tab->column()->viewport()), notches);
        return false;
    }, 15000);
}

void backToChats(PersonAtWindow &person, QWidget &window)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    ASSERT_TRUE(processEventsUntil([&] {
        auto *tab = visibleOne<ChatsTab>(window);
        return tab && tab->rowsView()->isVisible();
    })) << "the chat list did not come back";
}

PostsSocialShell *openPostsSection(PersonAtWindow &person, QWidget &window)
{
    MainShell *main = visibleOne<MainShell>(window);
    if (!main || !clickWidget(person, tabEntry(*main, QStringLiteral("Посты")), "the posts entry"))
        return nullptr;
    PostsSocialShell *shell = nullptr;
    const bool shown = processEventsUntil([&] {
        shell = visibleOne<PostsSocialShell>(window);
        return shell && shell->active() && shell->feedPage() && !shell->feedPage()->loading()
               && !shell->feedPage()->posts().empty();
    }, 20000);
    return shown ? shell : nullptr;
}

// The picture's row in the chat's list: its file's address ends so.
std::optional<int> pictureRow(ChatDetailScreen *chat, const QString &name)
{
    MessageListView *list = chat->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        if (row && row->inputs.message && row->inputs.message->fileUrl.value_or(QString()).endsWith(name))
            return i;
    }
    return std::nullopt;
}

// The middle of the picture's tile in the list's view (above or below it
// when the tile is), once it is laid out.
std::optional<QPoint> tileMiddle(ChatDetailScreen *chat, const QString &name)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    const std::optional<int> i = pictureRow(chat, name);
    if (!i)
        return std::nullopt;
    const auto layout = chat->bubbles().layoutAt(*i, list->rows()[std::size_t(*i)], list->viewport()->width());
    if (!layout || layout->media.isEmpty())
        return std::nullopt;
    return layout->media.translated(list->rowRect(*i).topLeft()).center().toPoint();
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

} // namespace

bool plantWorstNotebook()
{
    const QString owner = notebookOwner(kWorstUser);
    const std::optional<QByteArray> book =
        storedBytesAt(QStringLiteral("/__test/worst/notebook?owner=") + owner, QString());
    if (!book)
        return false;
    const QString folder = QDir(AppPaths::standard().documentsDir()).filePath(QStringLiteral("notebooks/") + owner);
    if (!QDir().mkpath(folder))
        return false;
    writeFile(QDir(folder).filePath(QStringLiteral("book.json")), *book);
    return QFile::exists(QDir(folder).filePath(QStringLiteral("book.json")));
}

void worstFeedRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    PostsTab *tab = openPostsFeed(person, window, [](PostsTab &shown) {
        return shownPostCard(&shown, kLongPost) != nullptr;
    });
    ASSERT_TRUE(tab);
    person.shoot(QStringLiteral("worst_01_feed"));

    // The post of 300 photos, below the long one: the wheel turned down
    // until the feed builds its card, then it is brought into reach.
    ASSERT_TRUE(wheelUntilBuilt(person, tab, kPhotosPost, 3)) << "the feed never built the post of 300 photos";
    PostCard *photos = nullptr;
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        photos = shownPostCard(tab, kPhotosPost);
        return photos ? photos->likeButton() : nullptr;
    })) << "the post of 300 photos never came into view";
    EXPECT_TRUE(saneCount(photos->likeButton()->value())) << "1e300 likes show as " << photos->likeButton()->value().toStdString();
    person.shoot(QStringLiteral("worst_02_photos_post"));

    // Back up to the long post, expanded by its own control.
    ASSERT_TRUE(wheelUntilBuilt(person, tab, kLongPost, -3)) << "the feed never built the long post again";
    PostCard *card = nullptr;
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        card = shownPostCard(tab, kLongPost);
        return card ? card->textToggle() : nullptr;
    })) << "the long post's \"Показать полностью\" never came into view";
    EXPECT_TRUE(saneCount(card->likeButton()->value())) << "1e300 likes show as " << card->likeButton()->value().toStdString();
    ASSERT_TRUE(clickWidget(person, card->textToggle(), "\"Показать полностью\""));
    ASSERT_TRUE(processEventsUntil([&] {
        card = shownPostCard(tab, kLongPost);
        return card && card->textPart() && card->textPart()->expanded();
    })) << "the long post did not expand";
    // It opens a step at a time: the first step shows, and the control
    // offers the next.
    EXPECT_GT(card->textPart()->shownText().size(), PostCardText::kShownStep / 2);
    EXPECT_LE(card->textPart()->shownText().size(), PostCardText::kShownStep) << "the first step lays out no more than a step";
    EXPECT_EQ(card->textToggle()->text(), QStringLiteral("Показать ещё"));
    person.shoot(QStringLiteral("worst_03_long_post_expanded"));
    // Step by step to the whole text, the control followed down the
    // feed each time, and closed again.
    for (int step = 1; card->textToggle()->text() == QStringLiteral("Показать ещё") && step < 20; ++step) {
        const qsizetype shownBefore = card->textPart()->shownText().size();
        ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
            card = shownPostCard(tab, kLongPost);
            return card ? card->textToggle() : nullptr;
        })) << "\"Показать ещё\" never came into view after " << shownBefore << " characters";
        ASSERT_TRUE(clickWidget(person, card->textToggle(), "\"Показать ещё\""));
        ASSERT_TRUE(processEventsUntil([&] {
            card = shownPostCard(tab, kLongPost);
            return card && card->textPart() && card->textPart()->shownText().size() > shownBefore;
        })) << "\"Показать ещё\" showed nothing more after " << shownBefore << " characters";
        // The feed measures the card at its own width alone; its text's
        // box still holds every line shown, the control below them.
        ASSERT_TRUE(processEventsUntil([&] {
            card = shownPostCard(tab, kLongPost);
            const PostCardText *text = card ? card->textPart() : nullptr;
            return text && text->geometry().height() == text->heightForWidth(text->geometry().width())
                   && card->textToggle()->geometry().top() > text->geometry().bottom();
        })) << "the card's text box does not hold its lines after " << shownBefore << " characters";
    }
    EXPECT_EQ(card->textPart()->shownText().size(), kLongText) << "the steps end at the whole text";
    ASSERT_EQ(card->textToggle()->text(), QStringLiteral("Свернуть"));
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        card = shownPostCard(tab, kLongPost);
        return card ? card->textToggle() : nullptr;
    })) << "\"Свернуть\" never came into view";
    person.shoot(QStringLiteral("worst_03_long_post_whole"));
    ASSERT_TRUE(clickWidget(person, card->textToggle(), "\"Свернуть\""));
    EXPECT_TRUE(processEventsUntil([&] {
        card = shownPostCard(tab, kLongPost);
        return card && card->textPart() && !card->textPart()->expanded();
    })) << "the long post did not close";
    backToChats(person, window);
}

void worstActivityRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    PostsSocialShell *shell = openPostsSection(person, window);
    ASSERT_TRUE(shell) << "the posts section showed no feed";
    ASSERT_TRUE(clickWidget(person, shell->pill(PostsSocialShell::activity), "the События pill"));
    PostsActivityScreen *activity = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        activity = shell->activityPage();
        return activity && activity->isVisible() && !activity->loading() && !activity->items().empty();
    }, 15000)) << "the activity did not load";
    person.shoot(QStringLiteral("worst_04_activity"));

    // "Показать ещё" at the list's end until there is no more.
    int pages = 1;
    while (activity->nextCursor() && pages < kNotices) {
        const std::size_t before = activity->items().size();
        // The list taken down until the button stands in its view
        // (a new page's box takes its height a turn after its tiles come).
        QScrollArea *list = activity->list();
        ASSERT_TRUE(person.clickWhenSteady(activity->moreButton(), [&]() -> std::optional<QPoint> {
            QPushButton *more = activity->moreButton();
            if (!more->isVisible() || !more->isEnabled())
                return std::nullopt;
            const QPoint middle = more->mapTo(list->viewport(), more->rect().center());
            if (middle.y() >= 0 && middle.y() < list->viewport()->height())
                return person.pointOf(more);
            // Far down the list: its scroll bar's handle dragged to the end.
            QScrollBar *bar = list->verticalScrollBar();
            const QPoint handle = scrollBarHandle(bar).center();
            person.dragAt(person.pointOf(bar, handle), person.pointOf(bar, QPoint(handle.x(), bar->height() - 1)), 4);
            return std::nullopt;
        }, "\"Показать ещё\"")) << "after " << before << " notices";
        ASSERT_TRUE(processEventsUntil([&] { return !activity->loading() && activity->items().size() > before; }, 15000))
            << "\"Показать ещё\" brought nothing after " << before << " notices";
        ++pages;
    }
    EXPECT_EQ(activity->items().size(), std::size_t(kNotices));
    EXPECT_EQ(activity->tiles().size(), kNotices) << "a notice without its tile";
    person.shoot(QStringLiteral("worst_05_activity_end"));
    backToChats(person, window);
}

void worstStoriesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace stories_road;
    ASSERT_TRUE(openStrip(person, window)) << "no rings came to the app bar";
    person.shoot(QStringLiteral("worst_06_story_strip"));

    // The long-named author's ring, and the viewer's header under the name.
    ASSERT_TRUE(pressRing(person, window, kLongNamedAuthor)) << "the long-named author's ring is not on the strip";
    StoryRingViewer *viewer = shownViewer(window);
    ASSERT_NE(viewer, nullptr);
    person.shoot(QStringLiteral("worst_07_long_named_story"));
    ASSERT_TRUE(person.click(viewer->closeButton(), "\"Закрыть историю\""));
    ASSERT_TRUE(noLayer(window)) << "the viewer stayed";

    // The own story of a 200,000-character caption, and its statistics.
    ASSERT_TRUE(pressRing(person, window, state.currentUserId())) << "the own ring is not on the strip";
    StoryRingViewer *own = shownViewer(window);
    ASSERT_NE(own, nullptr);
    person.shoot(QStringLiteral("worst_08_own_story"));
    ASSERT_TRUE(person.click(own->menuButton(), "the story's menu"));
    ASSERT_TRUE(chooseMenuRow(person, window, QStringLiteral("Статистика")));
    StoryStatsSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = topLayer(window);
        sheet = layer && !layer->isAnimating() ? layer->findChild<StoryStatsSheet *>() : nullptr;
        return sheet && sheet->isVisible();
    }, 15000)) << "no statistics sheet came";
    // A row for each of the 60 viewers and each of the 30 who liked it.
    EXPECT_EQ(sheet->findChildren<QLabel *>(QStringLiteral("story-stats-name")).size(), kStoryViewers + kStoryLikes)
        << "the sheet does not list each viewer and like";
    person.shoot(QStringLiteral("worst_09_story_stats"));
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !topLayer(window) || !topLayer(window)->findChild<StoryStatsSheet *>(); }))
        << "Escape left the statistics open";
    if (topLayer(window)) {
        ASSERT_TRUE(person.click(own->closeButton(), "\"Закрыть историю\""));
        ASSERT_TRUE(noLayer(window)) << "the viewer stayed";
    }
}

void worstStickersRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    ASSERT_TRUE(scrollChatRowIntoView(person, window, kPicturesChat)) << "no row of the long-named author's chat";
    ChatDetailScreen *chat = openChatFromList(person, window, kPicturesChat);
    ASSERT_NE(chat, nullptr);
    QToolButton *button = chat->messageInput()->stickerButton();
    ASSERT_TRUE(processEventsUntil([&] { return button->isVisible() && button->isEnabled(); })) << "the sticker button stays off";
    ASSERT_TRUE(person.click(button, "the sticker button"));
    StickerPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = qobject_cast<StickerPicker *>(chat->stickerPanel());
        return picker && picker->isVisible() && !picker->loading();
    }, 15000)) << "the sticker panel did not open with its packs";
    person.shoot(QStringLiteral("worst_10_sticker_picker"));

    // Each pack of a count no catalogue should send, by its tab on the strip
    // (turned by the wheel until the tab is in view).
    StickerStripView *strip = picker->strip();
    for (const QString &id : kHugePacks) {
        const auto tab = [&]() -> std::optional<QPoint> {
            const QList<StickerPackDefinition> &packs = picker->stripPacks();
            for (int i = 0; i < packs.size(); ++i)
                if (packs[i].id == id) {
                    const QRect rect = strip->tabRect(2 + i);
                    if (!strip->rect().contains(rect.center()))
                        person.scrollAt(person.pointOf(strip), 2);
                    else
                        return person.pointOf(strip, rect.center());
                }
            return std::nullopt;
        };
        ASSERT_TRUE(person.clickWhenSteady(strip, tab, "a huge pack's tab")) << id.toStdString();
        ASSERT_TRUE(processEventsUntil([&] { return picker->selectedPackId() == id && picker->grid()->isVisible(); }))
            << "the pack " << id.toStdString() << " did not open";
        // Its count is far over what a pack holds here: the grid holds the
        // most a pack may, no more.
        EXPECT_EQ(picker->grid()->entries().size(), StickerPackDefinition::kMaxOfficialCount)
            << "the pack " << id.toStdString() << " of a count over any real one";
        person.shoot(QStringLiteral("worst_11_pack_") + id);
    }
    // Closed by the composer's button it stands on.
    ASSERT_TRUE(person.click(button, "the composer's keyboard button"));
    ASSERT_TRUE(processEventsUntil([&] { return !picker->isVisible(); })) << "the picker stayed";
}

void worstGiftsRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Подарки")));
    GiftsScreen *gifts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (gifts = visibleOne<GiftsScreen>(window)) && gifts->catalogue(); }, 15000))
        << "\"Подарки\" opened no shop";
    ASSERT_TRUE(processEventsUntil([&] { return pageSettled(gifts); }));
    GiftShopGrid *grid = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (grid = visibleOne<GiftShopGrid>(window)) != nullptr; }));
    int priceless = -1;
    for (int i = 0; i < grid->items().size(); ++i)
        if (grid->items().at(i).id == kPricelessGift)
            priceless = i;
    ASSERT_GE(priceless, 0) << "the gift priced 1e300 is not in the shop";
    const QString said = grid->itemName(priceless);
    EXPECT_TRUE(said.endsWith(QStringLiteral(" ₽")) && !said.contains(u'-') && said.size() < 40)
        << "the gift priced 1e300 reads " << said.toStdString();
    person.shoot(QStringLiteral("worst_12_gift_shop"));
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<GiftsScreen>(window) == nullptr; })) << "the gifts page stayed";
    backToChats(person, window);
}

void worstNotebookRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    using namespace notebook_road;
    NotebookScreen *notebook = openNotebook(person, window);
    ASSERT_NE(notebook, nullptr);
    person.shoot(QStringLiteral("worst_13_notebook"));
    ASSERT_TRUE(pressNamed(person, notebook, QStringLiteral("notebook-note-") + kBigNote, "the 1 MB note's row"));
    NotebookEditor *editor = shownPage<NotebookEditor>(window);
    ASSERT_NE(editor, nullptr);
    const qsizetype length = editor->bodyController().text().size();
    EXPECT_EQ(length, 512 * 1024) << "the 1 MB note opened with another text";
    person.shoot(QStringLiteral("worst_14_big_note"));
}

void worstNoteKeyRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    using namespace notebook_road;
    NotebookEditor *editor = visibleOne<NotebookEditor>(window);
    ASSERT_NE(editor, nullptr) << "the 1 MB note is not open";
    const qsizetype length = editor->bodyController().text().size();
    // "Редактировать", then a key at the end of its first line.
    ASSERT_TRUE(press(person, editor->findChild<QWidget *>(QStringLiteral("notebook-editor-edit")), "\"Редактировать\""));
    ASSERT_TRUE(processEventsUntil([&] { return editor->bodyField()->isVisible(); })) << "the note did not turn editable";
    // On its first line: the field stands as high as all of its text.
    NoteTextField *body = editor->bodyField();
    ASSERT_TRUE(person.clickWhenSteady(body, [&] { return std::optional(person.pointOf(body, QPoint(60, 12))); },
                                       "the note's first line"));
    person.press(Qt::Key_End);
    person.type(QStringLiteral("я"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->bodyController().text().size() == length + 1; }))
        << "the key did not reach the 1 MB note";
    const QPointer<NotebookEditor> open(editor);
    person.press(Qt::Key_Escape);
    if (!processEventsUntil([&] { return visibleOne<NotebookEditor>(window) == nullptr; }, 15000)) {
        // Where the key went and what the page was doing with it.
        const QWidget *focus = QApplication::focusWidget();
        const OverlayHost *host = window.findChild<OverlayHost *>();
        FAIL() << "Escape left the note open: the keyboard at "
               << (focus ? focus->metaObject()->className() : "nothing") << ", a layer "
               << (host && host->topLayer() ? "over the window" : "nowhere") << ", the note "
               << (open && open->isDirty() ? "unsaved" : "saved")
               << (open && open->saveError() ? ": " + open->saveError()->toStdString() : std::string());
    }
}

void worstWinterRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    // The run starts with the look off (its snow over the other areas is
    // measured by the winter look's own road): on now, for the games.
    ASSERT_TRUE(switchWinter(person, window, true));
    WinterGamePage *page = openWinterGamesHub(person, window);
    ASSERT_TRUE(page);
    FlakeCount *balance = page->banner()->findChild<FlakeCount *>();
    ASSERT_TRUE(balance);
    EXPECT_TRUE(processEventsUntil([&] { return balance->count() == kWinterFlakes; }, 15000))
        << "the balance near the 64-bit maximum shows " << balance->text().toStdString();
    person.shoot(QStringLiteral("worst_15_winter_balance"));
    backToChats(person, window);
}

void worstPicturesRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    ASSERT_TRUE(scrollChatRowIntoView(person, window, kPicturesChat)) << "no row of the long-named author's chat";
    ChatDetailScreen *chat = openChatFromList(person, window, kPicturesChat);
    ASSERT_NE(chat, nullptr);
    MessageListView *list = chat->list();
    ASSERT_TRUE(processEventsUntil([&] { return tileMiddle(chat, kPictures.front().first).has_value(); }, 15000))
        << "the chat's pictures never came";
    person.shoot(QStringLiteral("worst_16_long_caption"));
    // The newest, the 48-megapixel photo, ends in its caption of 200,000
    // characters: up to the oldest by presses on the scroll bar's groove
    // above its handle (a page each; the bar's ends lie under the chat's
    // header and composer), the last stretch by the wheel; then the wheel
    // turned down from the oldest picture to the newest, each tile waited
    // for once it is in view.
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible() && bar->maximum() > 0) << "the chat's list has no scroll bar";
    int grooveTop = -1;
    for (int y = 0; y < bar->height() && grooveTop < 0; y += 2)
        if (person.reaches(bar, person.pointOf(bar, QPoint(bar->width() / 2, y))))
            grooveTop = y;
    ASSERT_GE(grooveTop, 0) << "no part of the chat's scroll bar takes a press";
    const QPoint over = person.pointOf(list->viewport());
    ASSERT_TRUE(processEventsUntil([&] {
        if (bar->value() == bar->minimum())
            return true;
        if (scrollBarHandle(bar).top() > grooveTop + 2)
            person.clickAt(person.pointOf(bar, QPoint(bar->width() / 2, grooveTop)));
        else
            person.scrollAt(over, -3);
        return false;
    }, 30000)) << "the list never came to its oldest message; at " << bar->value() << " of " << bar->maximum();
    for (const auto &[name, colour] : kPictures) {
        std::optional<QColor> seen;
        const bool shown = processEventsUntil([&] {
            const std::optional<QPoint> middle = tileMiddle(chat, name);
            if (!middle)
                return false;
            if (middle->y() < 0 || middle->y() >= list->viewport()->height()) {
                person.scrollAt(over, middle->y() < 0 ? -1 : 1);
                return false;
            }
            const QImage painted = list->viewport()->grab().toImage();
            seen = painted.pixelColor(*middle * painted.devicePixelRatio());
            return near(*seen, colour);
        }, 20000);
        EXPECT_TRUE(shown) << name.toStdString() << " is not shown: its tile is "
                           << (seen ? seen->name().toStdString() : std::string("not in view"));
    }
    person.shoot(QStringLiteral("worst_17_pictures"));
}

} // namespace velmina::testing
