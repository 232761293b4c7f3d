/*
 * Feeds made-up messages through the bubble layouter, painter and row renderer and looks at the
 * outcome in two ways: whole screens saved as pictures, and probes that read single pixels or
 * layout values. Samples become messages, then BubbleRow inputs for the renderer, alongside
 * MessageListRow entries for the list view; index i has to mean the same bubble in both. The
 * screen tests hand over environment and rows first, then size and show the root, force a layout,
 * run the event loop and save. Overlays and animated stickers take their time from a FakeClock, so
 * a test moves them by advancing it.
 */
#include "services/media_image_cache.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/color_utils.h"
#include "theme/theme_controller.h"
#include "theme/media_settings.h"
#include "ui/bubbles/bubble_links.h"
#include "ui/bubbles/bubble_head_actions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "config/site_hosts.h"
#include "ui/message_list/message_list_view.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <qcoro/qcorotimer.h>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;
using velmina::testing::FakeClock;
using velmina::testing::saveScreenshot;

namespace {

// Refuses each launch with false and keeps nothing of the address, so a dialog under test can hold
// a launcher while no link is opened.
class RecordingLauncherStub final : public UrlLauncher {
public:
    bool launch(const QUrl &, LaunchMode) override { return false; }
};

// The least a text message needs here; sampleMessage() turns it into the JSON that record() reads.
struct Sample {
    QString id;
    // Chooses the sender's id, "me" or "u2". The environments in these tests name "me" as the
    // current user, so the id and BubbleInputs::isMine agree.
    bool mine;
    QString text;
    // Minutes after 10:00. The number goes straight into the minute field of createdAt, so it has
    // to stay within 0 to 59; KindSample has no such limit.
    int minute;
};

// Oldest first; runs of one sender within minutes of each other group.
const std::vector<Sample> &gallerySamples()
{
    // Built once and handed out by reference. The minutes form the groups: g1 to g3 are another's
    // at 0 to 2, g4 to g6 are own at 3 to 5, g7 and g8 follow each other at 30 and 31, and g9 and
    // g10 stand alone. The Screens test takes g5's text by index 4, so a sample put in before it
    // shifts that lookup.
    static const std::vector<Sample> samples{
        {"g1", false, QStringLiteral("Привет! Как дела? 👋"), 0},
        {"g2", false, QStringLiteral("Смотри: **жирный**, _курсив_, ~~зачёркнутый~~ и `код`"), 1},
        {"g3", false, QStringLiteral("Ссылка https://example.org/page и @anna, команда /start"), 2},
        {"g4", true, QStringLiteral("Отлично 😀🎉"), 3},
        {"g5", true, QStringLiteral("Скрытый текст: ||сюрприз 🎁|| и открытый: ||подарок 🎉||"), 4},
        {"g6", true,
         QStringLiteral("Длинное сообщение, которое переносится на несколько строк, и время уходит вниз, "
                        "когда последняя строка занимает всю ширину пузыря целиком полностью"),
         5},
        {"g7", false, QStringLiteral("# Заголовок\n- пункт один\n- пункт два\n> цитата из книги"), 30},
        {"g8", false,
         QStringLiteral("```cpp\nint main() { return 0; }\n"
                        "static const char *kGreeting = \"a line longer than the bubble scrolls sideways\";\n```"),
         31},
        {"g9", true, QStringLiteral("ок"), 40},
        {"g10", false,
         QStringLiteral("data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"Нужно найти, где открываются "
                        "ссылки, и проверить схемы.\"}}]}\n"
                        "data: {\"choices\":[{\"delta\":{\"content\":\"[DiffSummary files=2 added=14 removed=3] "
                        "Готово, поправил обработку ссылок.\\n```action_search open_link\\nнайдено 3 места\\n```\"}}]}\n"
                        "data: [DONE]\n"),
         50},
    };
    return samples;
}

// The minute is padded to two digits, so 5 gives 10:05 and the timestamp keeps its fixed width.
Json sampleMessage(const Sample &s)
{
    return Json{{"_id", toStd(s.id)},
                {"type", "text"},
                {"content", toStd(s.text)},
                {"sender", Json{{"_id", s.mine ? "me" : "u2"}}},
                {"createdAt", toStd(QStringLiteral("2026-03-01T10:%1:00.000").arg(s.minute, 2, 10, QLatin1Char('0')))}};
}

// Rows newest first, grouped with neighbours of the same sender within
// five minutes.
std::pair<std::vector<BubbleRow>, std::vector<MessageListRow>> galleryRows(const std::vector<Sample> &samples,
                                                                           const QString &chatType)
{
    // Both vectors grow together, one entry each per message and one for the date at the end,
    // which keeps their indexes matched.
    std::vector<BubbleRow> rows;
    std::vector<MessageListRow> listRows;
    // Walks from the newest sample to the oldest. The counter is signed because the loop ends at
    // -1; an unsigned one would wrap round instead of ending, and an empty sample list would start
    // out of range.
    for (int i = static_cast<int>(samples.size()) - 1; i >= 0; --i) {
        const Sample &s = samples[static_cast<std::size_t>(i)];
        // Tells whether sample j joins the same run as s. Positions before the first and after the
        // last sample count as no neighbour. The limit is strict: g7 and g8, one minute apart,
        // group, while two messages exactly five minutes apart do not. g3 and g4 are a minute
        // apart too, but their senders differ.
        const auto grouped = [&](int j) {
            if (j < 0 || j >= static_cast<int>(samples.size()))
                return false;
            const Sample &o = samples[static_cast<std::size_t>(j)];
            return o.mine == s.mine && std::abs(o.minute - s.minute) < 5;
        };
        // Previous means the older sample, i - 1, and next the newer one, i + 1, even though the
        // rows come out in the opposite order. The same-day flags use the same five-minute test
        // here; kindRows() is the one that tells the two apart.
        BubbleInputs in{.message = record(sampleMessage(s)),
                        .isMine = s.mine,
                        .senderName = s.mine ? QString() : QStringLiteral("Анна Смирнова"),
                        .chatType = chatType,
                        .groupedWithPrevious = grouped(i - 1),
                        .groupedWithNext = grouped(i + 1),
                        .sameSenderDayWithPrevious = grouped(i - 1),
                        .sameSenderDayWithNext = grouped(i + 1)};
        rows.push_back({false, {}, in});
        listRows.push_back({s.id, 1});
    }
    // The date goes in last because the rows run newest first, which puts it before the oldest
    // message in time. Its day matches the one in sampleMessage(). Its inputs carry no message, so
    // code that walks these rows has to test inputs.message before reading an id.
    rows.push_back({true, QDate(2026, 3, 1), {}});
    listRows.push_back({QStringLiteral("date:2026-03-01"), 1});
    return {std::move(rows), std::move(listRows)};
}

// A root widget with its own theme and media settings, made anew for each screen so that no theme
// or child widget carries over from one picture to the next.
struct ThemedRoot {
    // Declared before the root so that it is destroyed after it: an OverlayHost that is a child of
    // the root refers to this clock.
    FakeClock clock;
    QWidget root;
    ThemedRoot(const QString &key)
    {
        // Both settings objects are children of the root and go with it. They are made before any
        // bubble view, and the theme key is set before the colours are read below, since the page
        // colour depends on it.
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *theme = new ThemeController(&root);
        theme->setThemeKey(key);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        // The automatic background fill takes the palette's Window colour, so this makes the area
        // behind the bubbles the theme's page colour.
        palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
        root.setPalette(palette);
    }
};

// Makes a list with its rows ready but not yet placed or laid out; adding it to a layout, sizing
// the root and calling layoutNow() are left to the caller. The renderer stays the caller's object,
// and the list is given a pointer to it.
MessageListView *galleryList(QWidget *parent, BubbleRowRenderer &renderer, const QString &style,
                             const std::vector<Sample> &samples, const QString &chatType = QStringLiteral("group"),
                             const QWidget *themed = nullptr)
{
    auto *list = new MessageListView(parent);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The look is read from a widget that already sits under the theme. A parent that has not been
    // put into the themed root yet cannot supply it, so such callers pass the root as themed.
    const ThemedBubbleLook look = themedBubbleLook(themed ? themed : parent);
    BubbleEnvironment env;
    env.colors = look.colors;
    env.isDark = look.isDark;
    env.bubbleStyle = style;
    env.currentUserId = QStringLiteral("me");
    renderer.setEnvironment(env, look.font);
    // Rows and list rows have to come from the same call, since the renderer is asked for a row by
    // its index in the list. The renderer receives its rows before the list does, so each index
    // the list can ask for is already there.
    auto [rows, listRows] = galleryRows(samples, chatType);
    renderer.setRows(std::move(rows));
    list->setRenderer(&renderer);
    list->setRows(std::move(listRows));
    return list;
}

} // namespace

// The text bubbles in every style, own and other, grouped, light and dark,
// narrow and wide.
TEST(BubbleGallery, Screens)
{
    // Two pictures for each width and theme, eight in all: the gallery's text bubbles in the
    // tailed style, then a short run of messages in each known style. Each picture has its own
    // block, so its widgets are gone before the next root is built.
    for (const int width : {400, 900}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(key);
            {
                ThemedRoot themed(key);
                BubbleRowRenderer renderer;
                auto *box = new QVBoxLayout(&themed.root);
                box->setContentsMargins(0, 0, 0, 0);
                MessageListView *list = galleryList(&themed.root, renderer, QStringLiteral("tailed"), gallerySamples());
                box->addWidget(list);
                // g5 holds two spoilers. This one is picked out by its own text and toggled open
                // while the first stays covered, so one bubble shows both states. It happens
                // before the first layout, so the picture already has it.
                renderer.toggleSpoiler(QStringLiteral("g5"), gallerySamples()[4].text, QStringLiteral("подарок 🎉"));
                themed.root.resize(width, 1160);
                themed.root.show();
                // Lays the rows out at the size the root has just been given; the events that
                // follow let the widgets settle and paint before the picture is taken.
                list->layoutNow();
                QCoreApplication::processEvents();
                saveScreenshot(&themed.root, QStringLiteral("bubbles_text_") + suffix);
            }
            {
                ThemedRoot themed(key);
                auto *grid = new QGridLayout(&themed.root);
                grid->setContentsMargins(0, 0, 0, 0);
                grid->setSpacing(0);
                // Each list holds a pointer to its renderer, so the renderers are allocated one by
                // one. Held by value, they would move when the vector grows and leave the earlier
                // lists pointing at freed memory.
                std::vector<std::unique_ptr<BubbleRowRenderer>> renderers;
                // Two messages from each side, a minute apart, so that each style shows both the
                // first and the last bubble of a group, another's and own.
                const std::vector<Sample> run{{"s1", false, QStringLiteral("Первое"), 0},
                                              {"s2", false, QStringLiteral("Второе сообщение подряд"), 1},
                                              {"s3", true, QStringLiteral("Ответ"), 2},
                                              {"s4", true, QStringLiteral("И ещё один ответ 👍"), 3}};
                // 900 gives two columns and 400 gives one. The height set below uses the same
                // split.
                const int columns = width > 600 ? 2 : 1;
                int cell = 0;
                for (const MessageBubbleStyle &style : MessageBubbleStyle::all()) {
                    renderers.push_back(std::make_unique<BubbleRowRenderer>());
                    // Made without a parent; the grid adopts it further down. Until then it has no
                    // themed ancestor, which is why the title's colour and the list's look are
                    // both read from the themed root.
                    auto *column = new QWidget;
                    auto *inner = new QVBoxLayout(column);
                    inner->setContentsMargins(0, 4, 0, 0);
                    auto *title = new QLabel(style.label);
                    title->setAlignment(Qt::AlignHCenter);
                    QPalette palette = title->palette();
                    palette.setColor(QPalette::WindowText, VelminaColors::of(&themed.root).textSec);
                    title->setPalette(palette);
                    inner->addWidget(title);
                    MessageListView *list = galleryList(column, *renderers.back(), style.key, run, QStringLiteral("private"), &themed.root);
                    // Of the 215 px planned for each style, this leaves 25 for the top margin of
                    // 4, the title and the spacing under it.
                    list->setFixedHeight(190);
                    inner->addWidget(list);
                    // Fills the grid row by row: with two columns, cell 5 goes to row 2, column 1.
                    grid->addWidget(column, cell / columns, cell % columns);
                    ++cell;
                }
                // Room for eight styles: four rows of two make 860 px, eight rows of one make
                // 1720. A ninth style would need another row here.
                themed.root.resize(width, columns == 2 ? 4 * 215 : 8 * 215);
                themed.root.show();
                // The first round of events lets the grid give the columns their widths. Only then
                // can the lists be laid out at the width they will be painted with, and the second
                // round paints the result.
                QCoreApplication::processEvents();
                for (auto *list : themed.root.findChildren<MessageListView *>())
                    list->layoutNow();
                QCoreApplication::processEvents();
                saveScreenshot(&themed.root, QStringLiteral("bubbles_styles_") + suffix);
            }
        }
    }
}

// A message's text while it is selectable (a part of it selected), and the
// shared sticker pack's card loading, unavailable and loaded.
TEST(BubbleGallery, SelectionAndPackCardScreens)
{
    // Built on the configured web host rather than a fixed name, so the links follow the site's
    // setting.
    const QString link = QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack=");
    // The three codes differ only in their last character. The fetch function below compares the
    // whole code to decide which answer to give.
    const QString loading = QStringLiteral("public.0123456789abcdef01234567");
    const QString failed = QStringLiteral("public.0123456789abcdef0123456a");
    const QString loaded = QStringLiteral("public.0123456789abcdef0123456b");
    for (const int width : {400, 900}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // One root shows all the states at once: two messages whose text can be selected, and
            // three pack links that are still loading, failed and loaded.
            ThemedRoot themed(key);
            BubbleRowRenderer renderer;
            // The loading pack answers once the screen is taken.
            QTimer gate;
            // Holds back the answer for the loading pack. Fires once each time it is started.
            gate.setSingleShot(true);
            // The timer has to be running before the fetch awaits it: QCoro does not suspend on a
            // timer that is not active, and the card would then get its answer straight away. An
            // hour is far longer than the test takes, so it does not fire by itself.
            gate.start(std::chrono::hours(1));
            bool released = false;
            // The fetch is a coroutine that takes its code by value, so the string lives in the
            // coroutine's frame across the wait. What it captures does not: it is reached through
            // the lambda, which refers to gate, released and the codes, so those are declared
            // before the store.
            StickerPackCardStore packs(
                [&](QString code) -> QCoro::Task<std::optional<Json>> {
                    // Waits at the gate, then reports that it ran on. The test watches that flag
                    // to know the coroutine has finished waiting. The answer itself is empty and
                    // comes after the picture is taken.
                    if (code == loading) {
                        co_await gate;
                        released = true;
                        co_return std::nullopt;
                    }
                    // An empty answer without any wait gives the card of an unavailable pack.
                    if (code == failed)
                        co_return std::nullopt;
                    // Any other code gets a full pack: title, author, the installed mark and four
                    // items. The item addresses are relative, and the store is given a base
                    // address as its second argument.
                    co_return Json{{"title", "Котики на каждый день"},
                                   {"author", "Анна"},
                                   {"installed", true},
                                   {"items", Json::array({Json{{"url", "/a.webp"}}, Json{{"url", "/b.webp"}},
                                                          Json{{"url", "/c.webp"}}, Json{{"url", "/d.webp"}}})}};
                },
                QStringLiteral("https://velmina.test"));
            // Set before any rows are handed over, so the first layout of the links can already
            // ask the store.
            renderer.setStickerPacks(&packs);
            auto *box = new QVBoxLayout(&themed.root);
            box->setContentsMargins(0, 0, 0, 0);
            const std::vector<Sample> samples{
                {"t1", false, QStringLiteral("Выделите **любой** фрагмент этого сообщения и ответьте на него"), 0},
                {"t2", true, QStringLiteral("Своё сообщение тоже можно выделить целиком или по словам"), 1},
                {"t3", false, link + loading, 10},
                {"t4", true, link + failed, 11},
                {"t5", false, link + loaded, 20},
            };
            MessageListView *list = galleryList(&themed.root, renderer, QStringLiteral("tailed"), samples,
                                                QStringLiteral("private"));
            // galleryList() has already filled both sides with plain rows. The same rows are built
            // a second time so that two of them can be changed, then both sets are replaced
            // together.
            auto [rows, listRows] = galleryRows(samples, QStringLiteral("private"));
            // The date row has no message and yields an empty id, which matches neither name. Only
            // t1 and t2 become selectable; the pack links stay as they were.
            for (BubbleRow &row : rows)
                if (const QString id = row.inputs.message ? row.inputs.message->id : QString(); id == u"t1"_qs || id == u"t2"_qs) {
                    row.inputs.textSelecting = true;
                    row.inputs.repliesWithFragment = true;
                }
            renderer.setRows(std::move(rows));
            list->setRows(std::move(listRows));
            // Replaces the whole view state of t1 with a selection. Anchor 9 lies just past
            // "Выделите ", eight letters and a space, so the selection begins at the bold word and
            // runs 16 characters on to 25.
            renderer.stateOf(QStringLiteral("t1")) = {.selectionText = samples[0].text, .selectionAnchor = 9,
                                                      .selectionCursor = 25};
            box->addWidget(list);
            themed.root.resize(width, 900);
            themed.root.show();
            list->layoutNow();
            QCoreApplication::processEvents();
            // The answers have come: lay the cards out again.
            std::vector<MessageListRow> again = list->rows();
            // Ids and order stay the same; only the revision goes from 1 to 2. The changed
            // revision tells the list that a row's content differs, which is needed because the
            // pack answers altered the cards without touching the rows.
            for (MessageListRow &row : again)
                row.revision = 2;
            list->setRows(std::move(again));
            list->layoutNow();
            QCoreApplication::processEvents();
            saveScreenshot(&themed.root, QStringLiteral("bubbles_selection_packs_%1_%2").arg(width).arg(key));
            // Restarting the timer with no delay opens the gate at the next turn of the event
            // loop. Waiting for the flag lets the coroutine run on while the timer, the flag and
            // the store still exist; leaving earlier would destroy them with the fetch still
            // suspended.
            gate.start(0);
            EXPECT_TRUE(velmina::testing::processEventsUntil([&] { return released; }));
        }
    }
}

// The tail is the bubble's own colour; the time's right edge meets the
// text block's, beside the last line.
TEST(BubbleGallery, PixelProbes)
{
    // A single own message is laid out and painted without any widget or list, so pixel positions
    // come straight from the layout's rectangles.
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    const QFont font(QStringLiteral("DejaVu Sans"));
    const Sample own{"p1", true, QStringLiteral("Короткое сообщение"), 0};
    const auto layout = BubbleLayouter::layout(
        {.message = record(sampleMessage(own)), .isMine = true, .chatType = QStringLiteral("private")}, env, {400, 1.0, font});
    // The probes below rely on both facts. Without a tail, or with the time on a line of its own,
    // their positions would point at something else, so the test stops here.
    ASSERT_TRUE(layout->facts.hasTail);
    ASSERT_TRUE(layout->metaBeside);
    // The cast drops the fraction of the height; the four extra rows make up for it and leave some
    // page under the bubble.
    QImage image(400, static_cast<int>(layout->height) + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter ends with this block, before the image's pixels are read.
        QPainter painter(&image);
        BubblePainter::paint(painter, *layout, QPointF(0, 0), {});
    }
    const QRectF bubble = layout->bubble;
    // The bubble's rectangle does not include the tail, so a pixel just right of it near the
    // bottom belongs to the tail. With a right edge at 390 and a bottom at 40 this is pixel (391,
    // 38). The check after it looks 12 px higher in the same column, where the page shows.
    const QPoint tail(static_cast<int>(std::floor(bubble.right())) + 1, static_cast<int>(std::floor(bubble.bottom())) - 2);
    EXPECT_EQ(image.pixelColor(tail).rgb(), layout->facts.bubbleColor.rgb());
    // Outside the tail: the page.
    EXPECT_EQ(image.pixelColor(tail + QPoint(0, -12)).rgb(), QColor(Qt::white).rgb());

    // The time's ink ends where the text block ends.
    const QRectF meta = layout->metaRect;
    // Stays -1 when no ink is found. The last check then compares 0 with the text block's right
    // edge and fails, so a time that was not drawn cannot slip through.
    int rightmost = -1;
    // Looks at each pixel of the time's rectangle and up to two columns past it, so ink that runs
    // over the edge is noticed too. Anything that is not exactly the bubble's colour counts as
    // ink, softened glyph edges included.
    for (int x = static_cast<int>(meta.left()); x < static_cast<int>(std::ceil(meta.right())) + 2; ++x)
        for (int y = static_cast<int>(meta.top()); y < static_cast<int>(meta.bottom()); ++y)
            if (image.pixelColor(x, y).rgb() != layout->facts.bubbleColor.rgb())
                rightmost = std::max(rightmost, x);
    // The text block: the text with its time beside the last line.
    double textRight = 0;
    // Should there be several text sections, the last one counts, as the time stands beside the
    // last line.
    for (const AssistantSection &section : layout->sections)
        if (section.kind == AssistantSection::Kind::text)
            textRight = section.rect.right();
    // Text start, last line's width, 8, the time's width and 6 have to add up to the block's right
    // edge. Together with the next check this puts the time's left edge about 14 px past the end
    // of the last line.
    EXPECT_NEAR(layout->textOrigin.x() + layout->text->lastLineWidth() + 8 + meta.width() + 6, textRight, 1.0);
    EXPECT_NEAR(meta.right(), textRight, 1.0);
    // rightmost is the index of a pixel whose right side lies one further, hence the 1. The
    // tolerance is wider than above because glyphs need not fill their rectangle to the edge.
    EXPECT_NEAR(rightmost + 1, textRight, 2.0);
}

// The link confirmation, the link actions and the notice dialog.
TEST(BubbleGallery, DialogScreens)
{
    for (const int width : {400, 900}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(key);
            ThemedRoot themed(key);
            // A child of the root, found by the dialogs through the list they are opened from. Its
            // animations follow the root's fake clock and stand still between the steps in shoot.
            auto *overlays = new OverlayHost(&themed.root, themed.clock);
            BubbleRowRenderer renderer;
            auto *box = new QVBoxLayout(&themed.root);
            box->setContentsMargins(0, 0, 0, 0);
            MessageListView *list = galleryList(&themed.root, renderer, QStringLiteral("tailed"), gallerySamples());
            box->addWidget(list);
            themed.root.resize(width, 700);
            themed.root.show();
            list->layoutNow();
            // Answers every request with an empty result and does nothing else, so the dialogs can
            // be opened and closed without an action leaving the test.
            struct NoActions final : public BubbleActions {
                RecordingLauncherStub stub;
                QString currentUserId() const override { return {}; }
                QCoro::Task<Json> searchGlobal(QString) override { co_return Json::object(); }
                QCoro::Task<Json> openMention(QString) override { co_return Json::object(); }
                void openProfile(const QString &) override {}
                void openChat(const QString &, const QString &) override {}
                void sendText(const QString &, const QString &) override {}
                void openStory(const QString &) override {}
                QCoro::Task<std::optional<QString>> revokeSession(QString) override { co_return std::nullopt; }
                void sendBotCallback(const std::optional<QString> &, const QString &, const QString &, const QString &,
                                     const QString &) override
                {
                }
                void copyToClipboard(const QString &) override {}
                void showSnack(const QString &) override {}
                UrlLauncher &launcher() override { return stub; }
            } actions;
            // The task is already running when it gets here: a QCoro task starts as soon as its
            // function is called, so the dialog has been asked for while the argument was made.
            // Events let it appear, a second on the clock ends its opening, and the picture is
            // taken. The layer has to be closed before runTask(), because the task waits for the
            // dialog to go and would otherwise not finish.
            const auto shoot = [&](QCoro::Task<> task, const QString &name) {
                QCoreApplication::processEvents();
                themed.clock.advance(std::chrono::seconds(1));
                QCoreApplication::processEvents();
                saveScreenshot(&themed.root, name + suffix);
                overlays->topLayer()->close();
                themed.clock.advance(std::chrono::seconds(1));
                QCoreApplication::processEvents();
                velmina::testing::runTask(std::move(task));
            };
            shoot(openTextLink(list, actions, QStringLiteral("https://example.org/a/very/long/path?with=query")),
                  QStringLiteral("bubbles_dialog_confirm_"));
            shoot(showLinkActionsDialog(list, actions, QStringLiteral("https://example.org/page")),
                  QStringLiteral("bubbles_dialog_link_"));
            shoot(showBubbleNoticeDialog(list, QStringLiteral("ℹ"), QStringLiteral("Звонок уже завершён, присоединиться нельзя."),
                                         QStringLiteral("Звонок завершён")),
                  QStringLiteral("bubbles_dialog_notice_"));
            // The remaining dialogs set their own root widths, so one pass per theme is enough;
            // the 900 pass would only repeat them.
            if (width != 400)
                continue;
            // The forwarded text in full, and the notice of a hidden source,
            // at both widths of the heads' screens.
            for (const int wide : {400, 1200}) {
                // From here on the root no longer has the width named in suffix. The picture names
                // therefore carry both, as in bubbles_dialog_forwarded_text_w1200_400_light.
                themed.root.resize(wide, 700);
                QCoreApplication::processEvents();
                ForwardStripHead head;
                head.messageId = QStringLiteral("0123456789abcdef01234567");
                // Twelve copies of one sentence make a body long enough to wrap over many lines at
                // either width.
                head.body = QString(QStringLiteral("Длинный пересланный текст о планах района на лето, с подробностями. "))
                                .repeated(12);
                shoot(openForwardedText(list, actions, head),
                      QStringLiteral("bubbles_dialog_forwarded_text_w%1_").arg(wide));
                // The same head is used again with a source that forbids navigation, which leads
                // to the notice instead of a jump to the source.
                head.source = Json{{"navigationAllowed", false}};
                head.messageId = QStringLiteral("temp_1");
                shoot(openForwardSource(list, actions, head),
                      QStringLiteral("bubbles_dialog_source_hidden_w%1_").arg(wide));
            }
        }
    }
}

namespace {

// A message described by what sets it apart: kindMessage() supplies the common fields and extra
// adds to or replaces them.
struct KindSample {
    const char *id;
    bool mine;
    // Minutes after 10:00, free to pass 59, since kindMessage() carries them over into hours.
    int minute;
    Json extra;
    // Text passed on as BubbleInputs::listPreview. The default lets samples leave it out.
    QString preview{};
};

Json kindMessage(const KindSample &s)
{
    // Starts as an empty text message. Hours and minutes are split from the sample's minute: 81
    // gives 10 + 1 hours and 21 minutes, so 11:21.
    Json m{{"_id", s.id},
           {"type", "text"},
           {"content", ""},
           {"sender", Json{{"_id", s.mine ? "me" : "u2"}}},
           {"createdAt", toStd(QStringLiteral("2026-03-01T%1:%2:00.000")
                                   .arg(10 + s.minute / 60, 2, 10, QLatin1Char('0'))
                                   .arg(s.minute % 60, 2, 10, QLatin1Char('0')))}};
    // Runs last so that extra wins over the common fields. That is how k8 gets its type and
    // content, and how k14 gets the id temp_14 in place of its own. An extra without entries
    // changes nothing.
    for (auto it = s.extra.begin(); it != s.extra.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// One bubble of every kind, oldest first, own and another's.
const std::vector<KindSample> &kindSamples()
{
    // Order and minutes matter, as kindRows() compares neighbours. k3 and k4 are both own but
    // seven minutes apart, k10 is a system line between two ordinary messages, and k12 replies to
    // k1 by its id. k4 is an image without an address. k18 and k19 hold an own link and another's,
    // which the link cards treat differently.
    static const std::vector<KindSample> samples{
        {"k1", false, 0, {{"content", "Всем привет! Обычный текст с временем в строке."}}},
        {"k2", false, 1, {{"type", "image"}, {"fileUrl", "/f/sea.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1200}}},
        {"k3", true, 3,
         {{"type", "image"}, {"fileUrl", "/f/sunset.jpg"}, {"mediaWidth", 1080}, {"mediaHeight", 1350},
          {"content", "Закат над морем 🌅"}, {"readBy", Json::array({"u2"})}}},
        {"k4", true, 10, {{"type", "image"}}},
        {"k5", false, 20, {{"type", "video"}, {"fileUrl", "/f/clip.mp4"}}, QStringLiteral("🎬 Видео")},
        {"k6", true, 21, {{"type", "voice"}, {"fileUrl", "/f/note.ogg"}}, QStringLiteral("🎤 Голосовое сообщение")},
        {"k7", false, 30, {{"type", "file"}, {"fileUrl", "/f/report.pdf"}, {"fileName", "отчёт.pdf"}}, QStringLiteral("📎 отчёт.pdf")},
        {"k8", true, 31, {{"type", "sticker"}, {"content", "🙂"}}},
        {"k9", false, 40, {{"type", "poll"}}, QStringLiteral("📊 Опрос: куда идём в субботу?")},
        {"k10", false, 41, {{"type", "system"}, {"content", "Анна закрепила сообщение"}}},
        {"k11", true, 50, {{"content", "Пересланный текст"}, {"forwardedContent", "Пересланный текст"}}},
        {"k12", false, 51, {{"content", "Да, согласен с этим"}, {"replyTo", Json{{"_id", "k1"}, {"content", "Всем привет!"}}}}},
        {"k13", true, 60, {{"content", "Исправленное сообщение"}, {"isEdited", true}}},
        {"k14", true, 61, {{"_id", "temp_14"}, {"content", "Ещё отправляется"}}},
        {"k15", true, 62, {{"_id", "temp_15"}, {"content", "Не отправилось"}, {"deliveryState", "failed"}}},
        {"k16", true, 63, {{"content", "Прочитано собеседником"}, {"readBy", Json::array({"u2"})}, {"views", 1284}}},
        {"k17", false, 70,
         {{"content", "Выберите тариф:"},
          {"replyMarkup",
           Json{{"inlineKeyboard", Json::array({Json::array({Json{{"text", "Базовый"}}, Json{{"text", "Премиум"}}}),
                                                Json::array({Json{{"text", "Открыть сайт"}, {"url", "https://example.org"}}})})}}}}},
        {"k18", true, 80, {{"content", "https://example.org/docs/getting-started"}}},
        {"k19", false, 81, {{"content", "[Документация проекта](https://docs.example.org/guide)"}}},
    };
    return samples;
}

// A list filling the themed root, without its scroll bar.
MessageListView *fillingList(ThemedRoot &themed)
{
    // The list comes back without renderer and rows; both have to be set before it is laid out.
    auto *box = new QVBoxLayout(&themed.root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageListView(&themed.root);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(list);
    return list;
}

// The rows' environment in the theme's look, for the user "me".
BubbleEnvironment themedEnvironment(const ThemedBubbleLook &look, const QString &style)
{
    // Fields not set here keep their defaults. KindScreens adds the chat's title on top.
    BubbleEnvironment env;
    env.colors = look.colors;
    env.isDark = look.isDark;
    env.bubbleStyle = style;
    env.currentUserId = QStringLiteral("me");
    return env;
}

std::pair<std::vector<BubbleRow>, std::vector<MessageListRow>> kindRows(const QString &chatType)
{
    // Builds rows as galleryRows() does, but treats system lines apart, keeps sender and closeness
    // as two separate tests, and adds no date row.
    const std::vector<KindSample> &samples = kindSamples();
    std::vector<BubbleRow> rows;
    std::vector<MessageListRow> listRows;
    // Reads the type from extra alone, since the common type is text. It indexes without a check,
    // so j has to be a valid position; same() tests the range first.
    const auto system = [&](int j) { return readText(samples[std::size_t(j)].extra, {"type"}) == QLatin1String("system"); };
    for (int i = static_cast<int>(samples.size()) - 1; i >= 0; --i) {
        const KindSample &s = samples[static_cast<std::size_t>(i)];
        // Same side, with no regard to time. A system line breaks a run from both directions: k9
        // and k10 are both marked as another's, yet neither counts the other as a neighbour.
        const auto same = [&](int j) {
            return j >= 0 && j < static_cast<int>(samples.size()) && samples[std::size_t(j)].mine == s.mine && !system(j)
                && !system(i);
        };
        // Adds the five-minute limit to same(). k3 at 3 and k4 at 10 show the difference: they
        // share sender and day, so the same-day flags are set, but they are not grouped.
        const auto near = [&](int j) { return same(j) && std::abs(samples[std::size_t(j)].minute - s.minute) < 5; };
        BubbleInputs in{.message = record(kindMessage(s)),
                        .isMine = s.mine,
                        .senderName = s.mine ? QString() : QStringLiteral("Анна Смирнова"),
                        .chatType = chatType,
                        .groupedWithPrevious = near(i - 1),
                        .groupedWithNext = near(i + 1),
                        .sameSenderDayWithPrevious = same(i - 1),
                        .sameSenderDayWithNext = same(i + 1),
                        .mediaActionsEnabled = true,
                        .listPreview = s.preview};
        rows.push_back({false, {}, in});
        // The list keeps the sample's own id even where extra replaced the message's: k14 is the
        // list row, temp_14 the message in it.
        listRows.push_back({QString::fromLatin1(s.id), 1});
    }
    return {std::move(rows), std::move(listRows)};
}

} // namespace

// One bubble per kind in private chats, groups and channels, tailed and
// outlined, light and dark, narrow and wide.
TEST(BubbleGallery, KindScreens)
{
    // Two widths, two themes, two styles and three chat types make 24 pictures, each with a root,
    // renderer and link store of its own.
    for (const int width : {370, 900}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            for (const QString &style : {QStringLiteral("tailed"), QStringLiteral("outline")}) {
                for (const QString &chatType : {QStringLiteral("private"), QStringLiteral("group"), QStringLiteral("channel")}) {
                    ThemedRoot themed(key);
                    BubbleRowRenderer renderer;
                    MessageListView *list = fillingList(themed);
                    const ThemedBubbleLook look = themedBubbleLook(&themed.root);
                    BubbleEnvironment env = themedEnvironment(look, style);
                    env.chatTitle = QStringLiteral("Новости района");
                    renderer.setEnvironment(env, look.font);
                    // Own links' previews arrive at once; others' wait for a press.
                    LinkCardStore links([](QUrl) -> QCoro::Task<std::optional<LinkPagePreview>> {
                        // The same preview for any address, with the second field left empty.
                        // There is no wait in the coroutine, so the answer is there as soon as it
                        // is asked for.
                        co_return LinkPagePreview{QStringLiteral("Начало работы — документация Example"), std::nullopt};
                    });
                    // Has to be set before the rows are laid out, as the link bubbles take their
                    // cards from this store.
                    renderer.setLinkCards(&links);
                    auto [rows, listRows] = kindRows(chatType);
                    renderer.setRows(std::move(rows));
                    list->setRenderer(&renderer);
                    list->setRows(std::move(listRows));
                    themed.root.resize(width, chatType == QLatin1String("channel") ? 2300 : 1560);
                    themed.root.show();
                    list->layoutNow();
                    QCoreApplication::processEvents();
                    saveScreenshot(&themed.root,
                                   QStringLiteral("bubbles_kinds_%1_%2_%3_%4").arg(chatType, style).arg(width).arg(key));
                }
            }
        }
    }
}

// The delivery mark is drawn in its colour; the avatar's disc in the
// name's colour; the avatar column is 32 + 7 with the page showing between.
TEST(BubbleGallery, FrameProbes)
{
    // Lays out and paints two messages directly, an own one that was read and another's in a
    // group, and compares pixels with the colours the layouts report.
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    env.readCheckColor = QStringLiteral("#E0321E");
    const QFont font(QStringLiteral("DejaVu Sans"));
    const auto paint = [&](const BubbleRowLayout &layout) {
        QImage image(400, static_cast<int>(layout.height) + 4, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        BubblePainter::paint(painter, layout, QPointF(0, 0), {});
        return image;
    };

    Json read = sampleMessage({"r1", true, QStringLiteral("Прочитано"), 0});
    // A reader other than the sender makes the message read, so the delivery mark takes the
    // environment's read colour.
    read["readBy"] = Json::array({"u2"});
    const auto own = BubbleLayouter::layout({.message = record(read), .isMine = true, .chatType = QStringLiteral("private")}, env,
                                            {400, 1.0, font});
    ASSERT_TRUE(own->meta.delivery);
    const QColor mark = own->meta.mark.color;
    // The colour set above is not used as it stands: it is first adjusted to contrast with the
    // outgoing bubble, so the expected value goes through the same function.
    EXPECT_EQ(mark.rgb(), ensureContrastOn(QColor(0xE0, 0x32, 0x1E), own->facts.colors.msgOut).rgb());
    const QImage image = paint(*own);
    const QRectF box = own->meta.deliveryRect(own->metaRect);
    // The inkiest pixel of the mark lies between the bubble's fill and the
    // mark's colour: the mark is drawn in it.
    const QColor fill = own->facts.bubbleColor;
    // Thin strokes are softened at their edges, so no pixel need have the mark's full colour. The
    // search keeps the pixel farthest from the fill, measured as the sum of the three channel
    // differences, which can reach 765.
    QColor inkiest = fill;
    double most = 0;
    for (int x = int(box.left()); x < int(std::ceil(box.right())); ++x)
        for (int y = int(box.top()); y < int(std::ceil(box.bottom())); ++y) {
            const QColor c = image.pixelColor(x, y);
            const double d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue());
            if (d > most) {
                most = d;
                inkiest = c;
            }
        }
    // With no mark drawn the distance stays 0 and the test stops here, before the colour
    // arithmetic below.
    ASSERT_GT(most, 120);
    // How far the pixel has moved from fill to mark, measured on red. With a fill of 200, a mark
    // of 100 and a pixel of 140, t is 0.6. Green and blue then have to lie at the same share of
    // their own way, within 12 levels. The division needs a fill and a mark whose reds differ.
    const double t = double(inkiest.red() - fill.red()) / double(mark.red() - fill.red());
    EXPECT_GT(t, 0.5);
    EXPECT_NEAR(inkiest.green(), fill.green() + t * (mark.green() - fill.green()), 12);
    EXPECT_NEAR(inkiest.blue(), fill.blue() + t * (mark.blue() - fill.blue()), 12);

    Json fromAnna = sampleMessage({"a1", false, QStringLiteral("Привет из группы"), 0});
    // Set after the own message was laid out, so it bears only on the second layout.
    env.avatarBase = QColor(0x48, 0x69, 0x86);
    const auto other = BubbleLayouter::layout(
        {.message = record(fromAnna), .senderName = QStringLiteral("Анна Смирнова"), .chatType = QStringLiteral("group")}, env,
        {400, 1.0, font});
    // A single message from another person in a group has an avatar; the probes below measure from
    // its rectangle.
    ASSERT_FALSE(other->avatar.isNull());
    const QImage group = paint(*other);
    // The expected colour is worked out from the name, as the disc's shade is chosen by an index
    // made from it.
    const QColor disc = avatarDiscColor(env.avatarBase, avatarColorIndex(QStringLiteral("Анна Смирнова")));
    // Four pixels in from the left at half height is inside the 32 px disc yet well away from its
    // middle, so nothing drawn at the centre gets in the way.
    EXPECT_EQ(group.pixelColor(int(other->avatar.left()) + 4, int(other->avatar.center().y())).rgb(), disc.rgb());
    EXPECT_DOUBLE_EQ(other->avatar.width(), 32);
    EXPECT_DOUBLE_EQ(other->bubble.left() - other->avatar.left(), 32 + 7);
    // Between the avatar and the bubble (above the tail) only the page.
    for (int x = int(std::ceil(other->avatar.right())) + 1; x < int(other->bubble.left()) - 7; ++x)
        EXPECT_EQ(group.pixelColor(x, int(other->avatar.top()) + 4).rgb(), QColor(Qt::white).rgb()) << x;
    // The same pixel row shows the fill two pixels inside the bubble. This proves that the white
    // stretch before it was the gap and not a row that passes the bubble by.
    EXPECT_EQ(group.pixelColor(int(other->bubble.left()) + 2, int(other->avatar.top()) + 4).rgb(),
              other->facts.bubbleColor.rgb());
}

// The notice dialog grows in over 220 ms from 0.94 of its size, about its
// centre, over a barrier of black at 38 %.
TEST(BubbleGallery, NoticeDialogGrowsIn)
{
    // A plain root without ThemedRoot: nothing here turns on reduced motion, and the test needs
    // the layer to animate.
    FakeClock clock;
    QWidget root;
    auto *overlays = new OverlayHost(&root, clock);
    root.resize(600, 600);
    root.show();
    auto task = showBubbleNoticeDialog(&root, QStringLiteral("ℹ"), QStringLiteral("Звонок уже завершён."),
                                       QStringLiteral("Звонок завершён"));
    // Lets the dialog appear while the clock stands still, so the layer is caught at the very
    // start of its opening.
    QCoreApplication::processEvents();
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->settings().forward, std::chrono::milliseconds(220));
    EXPECT_DOUBLE_EQ(layer->settings().enterScale, 0.94);
    EXPECT_EQ(layer->settings().barrierColor.rgba(), withOpacity(Qt::black, 0.38).rgba());
    ASSERT_TRUE(layer->isAnimating());
    // The panel's rectangle is read before and after the jump to the end of the animation. A panel
    // 500 px wide at the end has to start at 470; the tolerances allow for rounding to whole
    // pixels.
    const QRect start = layer->panelRect();
    layer->finishAnimation();
    const QRect end = layer->panelRect();
    EXPECT_NEAR(start.width(), 0.94 * end.width(), 1.5);
    EXPECT_NEAR(start.height(), 0.94 * end.height(), 1.5);
    EXPECT_NEAR(start.center().x(), end.center().x(), 1);
    EXPECT_NEAR(start.center().y(), end.center().y(), 1);
    // Closing starts an animation of its own, and the layer can still be used while it runs.
    // Finishing it lets the dialog's task complete, which runTask() waits for.
    layer->close();
    layer->finishAnimation();
    velmina::testing::runTask(std::move(task));
}

namespace {

// Pictures made from their address: bands of two colours, or a failure
// for an address that names one; a ".gif" has two frames.
class PaintedPictures final : public PictureSource {
public:
    // Gives the image of the state below, which is null for a failed or loading address. The asked
    // width plays no part in either method.
    QImage picture(const QString &url, int) override { return pictureState(url, 0).image; }
    State pictureState(const QString &url, int) override
    {
        // The outcome is decided by words anywhere in the address, so a sample picks its state by
        // its file name; m11 uses fail.jpg.
        if (url.contains(QLatin1String("fail")))
            return {State::Phase::failed, {}, std::nullopt};
        if (url.contains(QLatin1String("slow")))
            return {State::Phase::loading, {}, 0.4};
        // The same address gives the same colours each time, so a probe can rely on them. Two flat
        // bands of 60 rows with different strength and brightness make the upper and lower half of
        // a picture easy to tell apart.
        const uint hash = qHash(url);
        QImage image(160, 120, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 160, 60), QColor::fromHsv(int(hash % 360), 150, 220));
        p.fillRect(QRect(0, 60, 160, 60), QColor::fromHsv(int((hash / 7) % 360), 120, 140));
        // Ended here because the image is copied into the state next, and again into the frames.
        p.end();
        State state{State::Phase::loaded, image, std::nullopt};
        // The second frame is the first one turned over both ways, so its bands trade places. Two
        // delays of 100 ms make the loop of 200, and the two figures have to stay in step.
        if (url.endsWith(QLatin1String(".gif"))) {
            auto frames = std::make_shared<MediaImageFrames>();
            frames->images = {image, image.mirrored(true, true)};
            frames->delaysMs = {100, 100};
            frames->loopMs = 200;
            state.animation = frames;
        }
        return state;
    }
};

// A media message with what surrounds it: an album's size, an upload entry and whether the upload
// can be paused. The defaults mean no album, no upload and no pausing.
struct MediaSample {
    const char *id;
    bool mine;
    Json extra;
    int albumSize = 0;
    // Null means that no upload entry exists; mediaRows() then leaves the row's pointer empty
    // instead of passing on an empty entry.
    Json upload{};
    bool pausable = false;
};

Json mediaMessage(const MediaSample &s, int minute)
{
    return kindMessage({s.id, s.mine, minute, s.extra});
}

const std::vector<MediaSample> &mediaSamples()
{
    // Other code refers to these by position: MediaScreens cuts the list at 8, 14 and 19,
    // UploadCards takes 19 to 21, and the sticker tests use index 4. Put new samples in only
    // together with those numbers.
    static const std::vector<MediaSample> samples{
        {"m1", false, {}, 2},
        {"m2", true, {}, 3},
        {"m3", false, {}, 4},
        {"m4", true, {{"content", "Десять фото с прогулки"}}, 10},
        {"m5", false, {{"type", "sticker"}, {"fileUrl", "/public/stickers/wave.gif"}}},
        {"m6", true, {{"type", "sticker"}, {"fileUrl", "/public/stickers/dance.WEBM?x"}}},
        {"m7", false, {{"type", "image"}, {"fileUrl", "/uploads/once.jpg"}, {"viewDuration", 45}}},
        {"m8", true, {{"type", "image"}, {"fileUrl", "/uploads/once2.jpg"}, {"viewDuration", 150}}},
        {"temp_u1", true, {{"type", "image"}, {"fileUrl", "/uploads/up1.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1200}},
         0, {{"status", "uploading"}, {"progress", 0.42}, {"speed", "1,2 МБ/с"}, {"eta", "8 с"}}, true},
        {"temp_u2", true, {{"type", "image"}, {"fileUrl", "/uploads/up2.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1200}},
         0, {{"status", "paused"}, {"progress", 0.456}}, true},
        {"temp_u3", true, {{"type", "image"}, {"fileUrl", "/uploads/up3.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1000}},
         0, {{"status", "waiting"}, {"progress", 0.1}}},
        {"temp_u4", true, {{"type", "image"}, {"fileUrl", "/uploads/up4.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1000}},
         0, {{"status", "preparing"}}},
        {"temp_u5", true, {{"type", "image"}, {"fileUrl", "/uploads/up5.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1000}},
         0, {{"status", "sending"}, {"progress", 1.0}}},
        {"temp_u6", true, {{"type", "image"}, {"fileUrl", "/uploads/up6.jpg"}, {"mediaWidth", 1600}, {"mediaHeight", 1000}},
         0, {{"status", "failed"}, {"error", ""}, {"progress", 0.7}}},
        {"temp_v1", true, {{"type", "voice"}}, 0,
         {{"status", "uploading"}, {"progress", 0.999}, {"size", "1,4 МБ"}, {"speed", "700 КБ/с"}, {"eta", "1 с"}}},
        {"temp_v2", true, {{"type", "video"}}},
        {"m9", false, {{"type", "p2p_audio"}, {"expired", true}}},
        {"m10", true, {{"type", "p2p_video"}, {"expired", true}}},
        {"m11", false, {{"type", "image"}, {"fileUrl", "/uploads/fail.jpg"}, {"mediaWidth", 800}, {"mediaHeight", 600}}},
        // Files on their way: their progress cards, plain and paused, and a
        // photo picked from the disk while it uploads.
        {"temp_file_a", true, {{"type", "file"}, {"fileName", "Квартальный отчёт по продажам и планам.pdf"}},
         0, {{"status", "uploading"}, {"progress", 0.5}, {"sizeBytes", 3000000}, {"speed", "1,2 МБ/с"}, {"eta", "2 с"}}, true},
        {"temp_file_b", true, {{"type", "file"}, {"fileName", "archive.zip"}},
         0, {{"status", "paused"}, {"progress", 0.3}, {"sizeBytes", 52428800}}, true},
        {"upload_c", true, {{"type", "image"}, {"fileName", "IMG_2041.jpg"}, {"isLocalUploading", true},
                            {"uploadProgress", 120}, {"size", 2048}}},
    };
    return samples;
}

// The rows of samples [first, last), newest first.
std::pair<std::vector<BubbleRow>, std::vector<MessageListRow>> mediaRows(int first = 0, int last = -1)
{
    std::vector<BubbleRow> rows;
    std::vector<MessageListRow> listRows;
    const std::vector<MediaSample> &samples = mediaSamples();
    // A negative last stands for the end of the list, so a call without arguments gives all
    // samples.
    if (last < 0)
        last = static_cast<int>(samples.size());
    for (int i = last - 1; i >= first; --i) {
        const MediaSample &s = samples[std::size_t(i)];
        // The sample's index serves as its minute, which keeps the timestamps in the list's order.
        // No grouping flags are set, so each bubble stands on its own.
        BubbleInputs in{.message = record(mediaMessage(s, i)),
                        .isMine = s.mine,
                        .senderName = s.mine ? QString() : QStringLiteral("Анна Смирнова"),
                        .chatType = QStringLiteral("private"),
                        .mediaActionsEnabled = true};
        for (int n = 0; n < s.albumSize; ++n) {
            // Each picture starts as a copy of the sample's message, then gets its own id and
            // address: for m3 the second one is m3_1 at /uploads/m31.jpg. The third picture of an
            // album of three gets an empty address instead. The caption stays on the first picture
            // only, so it is not repeated for each tile.
            Json picture = mediaMessage(s, i);
            picture["_id"] = std::string(s.id) + "_" + std::to_string(n);
            picture["type"] = "image";
            picture["fileUrl"] = n == 2 && s.albumSize == 3 ? "" : "/uploads/" + std::string(s.id) + std::to_string(n) + ".jpg";
            if (n > 0)
                picture.erase("content");
            in.album.push_back(record(picture));
        }
        // An album's row is represented by its first picture, so its message id is m4_0 while the
        // list row is still called m4.
        if (!in.album.empty())
            in.message = in.album.front();
        if (!s.upload.is_null())
            in.uploadEntry = std::make_shared<const Json>(s.upload);
        in.uploadPausable = s.pausable;
        rows.push_back({false, {}, in});
        listRows.push_back({QString::fromLatin1(s.id), 1});
    }
    return {std::move(rows), std::move(listRows)};
}

} // namespace

// Albums of 2, 3 (one without a source), 4 and 10, stickers, view-once
// cards own and another's, every upload overlay, the sending cards and the
// expired notices; narrow and wide, light and dark.
TEST(BubbleGallery, MediaScreens)
{
    // Outside the loops, as each renderer is given a pointer to it.
    PaintedPictures pictures;
    // Ranges of mediaSamples(), first included and last not, with a root height for each group.
    // Together they cover all 22 samples without overlap and give 16 pictures over two widths and
    // two themes.
    const struct {
        const char *name;
        int first;
        int last;
        int height;
    } groups[] = {{"albums", 0, 8, 1700}, {"uploads", 8, 14, 1400}, {"cards", 14, 19, 700}, {"files", 19, 22, 520}};
    for (const auto &group : groups)
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ThemedRoot themed(key);
            BubbleRowRenderer renderer;
            renderer.setPictureSource(&pictures);
            MessageListView *list = fillingList(themed);
            const ThemedBubbleLook look = themedBubbleLook(&themed.root);
            renderer.setEnvironment(themedEnvironment(look, QStringLiteral("tailed")), look.font);
            auto [rows, listRows] = mediaRows(group.first, group.last);
            renderer.setRows(std::move(rows));
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            themed.root.resize(width, group.height);
            themed.root.show();
            list->layoutNow();
            QCoreApplication::processEvents();
            saveScreenshot(&themed.root,
                           QStringLiteral("bubbles_media_%1_%2_%3").arg(QLatin1String(group.name)).arg(width).arg(key));
        }
    }
}

// Probes: the album's 3 px gaps show the bubble's fill between tiles, the
// outer corner is rounded and an inner one square; the capsule's colour;
// the overlay's bar filled as far as its progress.
TEST(BubbleGallery, MediaProbes)
{
    PaintedPictures pictures;
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    // Paints one row and also hands out its layout, so that the probes measure against the
    // rectangles that were really painted. The height is rounded up so that the last partial row
    // is kept.
    const auto paintRow = [&](const BubbleInputs &in, std::shared_ptr<BubbleRowLayout> &layout) {
        layout = BubbleLayouter::layout(in, env, {.width = 400});
        QImage image(400, static_cast<int>(std::ceil(layout->height)) + 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        BubblePainter::paint(p, *layout, {}, {}, &pictures);
        p.end();
        return image;
    };
    const MediaSample &four = mediaSamples()[2];
    auto [rows, listRows] = mediaRows();
    // Found by its size rather than by position, since rows run newest first and the order is the
    // reverse of the samples'.
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const BubbleRow &row) { return row.inputs.album.size() == 4; });
    ASSERT_NE(found, rows.end());
    (void)four;
    std::shared_ptr<BubbleRowLayout> layout;
    const QImage albumImage = paintRow(found->inputs, layout);
    const auto &tiles = layout->mediaParts.tiles;
    ASSERT_EQ(tiles.size(), 4u);
    const QColor fill = layout->facts.bubbleColor;
    // Half of the 3 px gap past the first tile's right edge, at the tile's middle height, so the
    // probe is in the gap's centre and clear of any corner.
    const QPoint gap(static_cast<int>(tiles[0].rect.right() + 1.5), static_cast<int>(tiles[0].rect.center().y()));
    EXPECT_EQ(albumImage.pixelColor(gap).name(), fill.name()) << "the gap between tiles";
    const QPoint inside = tiles[0].rect.center().toPoint();
    EXPECT_NE(albumImage.pixelColor(inside).name(), fill.name());
    // The top-left tile's outer corner is cut round, its inner corner square:
    // the corner pixels against the picture's band along the same edge.
    const QRectF &first = tiles[0].rect;
    // Rounds to the nearest pixel and gives its colour as a name, so corners and bands can be
    // compared directly.
    const auto at = [&](QPointF point) { return albumImage.pixelColor(point.toPoint()).name(); };
    // Both points lie in the picture's upper band. Were the corner square they would have the same
    // colour; a rounded one shows something else there. The next check does the reverse in the
    // lower band, where the inner corner has to match.
    EXPECT_NE(at(first.topLeft() + QPointF(1, 1)), at(QPointF(first.center().x(), first.top() + 2)));
    EXPECT_EQ(at(first.bottomRight() - QPointF(1.5, 1.5)), at(QPointF(first.center().x(), first.bottom() - 1.5)));
    // The capsule over the album: black at 55 % over the picture.
    ASSERT_FALSE(layout->capsule.isNull());
    // 55 % of 255 is 140.25, so the alpha is 140.
    EXPECT_EQ(layout->mediaParts.capsuleColor, QColor(0, 0, 0, 140));

    // The overlay's bar, white up to 42 % of its width and the track after.
    const auto upload = std::find_if(rows.begin(), rows.end(), [](const BubbleRow &row) {
        return row.inputs.message && row.inputs.message->id == QLatin1String("temp_u1");
    });
    ASSERT_NE(upload, rows.end());
    // This puts a new layout in place of the album's. tiles and first refer into the old one and
    // must not be used from here on.
    const QImage uploadImage = paintRow(upload->inputs, layout);
    ASSERT_TRUE(layout->mediaParts.upload);
    const QRectF bar = layout->mediaParts.upload->bar;
    const int y = static_cast<int>(bar.center().y());
    // The upload stands at 0.42, so the point at 20 % of the bar is in the filled part and the one
    // at 70 % is past it.
    EXPECT_EQ(uploadImage.pixelColor(static_cast<int>(bar.left() + 0.2 * bar.width()), y), QColor(Qt::white));
    EXPECT_NE(uploadImage.pixelColor(static_cast<int>(bar.left() + 0.7 * bar.width()), y), QColor(Qt::white));
}

// A file on its way shows its progress card in the bubble: sizes, percent
// held to 0..100, the status line, and the pause and cancel targets only
// where they apply.
TEST(BubbleGallery, UploadCards)
{
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    auto [rows, listRows] = mediaRows(19, 22);
    // Gives a reference into rows, which therefore has to stay unchanged while the cases run.
    const auto find = [&](const char *id) -> const BubbleInputs & {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const BubbleRow &row) {
            return row.inputs.message && row.inputs.message->id == QLatin1String(id);
        });
        EXPECT_NE(found, rows.end()) << id;
        return found->inputs;
    };
    // Keeps only the upload buttons of a layout's targets, in the layout's own order. The
    // comparison below includes that order: pause comes before cancel.
    const auto targets = [](const BubbleRowLayout &layout) {
        QStringList names;
        for (const auto &[name, rect] : layout.targets)
            if (name.startsWith(u"upload-"))
                names << name;
        return names;
    };
    // The sizes count in steps of 1024. Half of 3000000 bytes is 1.43 and the whole 2.86 of
    // 1048576, shown as 1.4 and 2.9; 52428800 is exactly 50.0, and 0.3 of it 15.0. upload_c has no
    // upload entry: its 2048 bytes and its progress of 120 come from the message itself.
    const struct {
        const char *id;
        const char *detail;
        const char *percent;
        const char *status;
        QStringList targets;
    } cases[] = {
        {"temp_file_a", "1.4 МБ / 2.9 МБ", "50%", "1,2 МБ/с · 2 с", {"upload-pause", "upload-cancel"}},
        {"temp_file_b", "15.0 МБ / 50.0 МБ", "30%", "Пауза. Загруженная часть сохранена", {"upload-pause", "upload-cancel"}},
        // Not a file, not pausable: neither button; 120 reads 100.
        {"upload_c", "2.0 КБ / 2.0 КБ", "100%", "", {}},
    };
    for (const auto &c : cases) {
        const auto layout = BubbleLayouter::layout(find(c.id), env, {.width = 400});
        ASSERT_EQ(layout->content, BubbleContentKind::uploadIndicator) << c.id;
        ASSERT_TRUE(layout->uploadCard) << c.id;
        EXPECT_EQ(layout->uploadCard->detail, QString::fromUtf8(c.detail)) << c.id;
        EXPECT_EQ(layout->uploadCard->percent, QString::fromUtf8(c.percent)) << c.id;
        EXPECT_EQ(layout->uploadCard->status, QString::fromUtf8(c.status)) << c.id;
        // The status line takes up room exactly when it has text; upload_c is the case with
        // neither.
        EXPECT_EQ(layout->uploadCard->statusRect.isNull(), QString::fromUtf8(c.status).isEmpty()) << c.id;
        EXPECT_EQ(targets(*layout), c.targets) << c.id;
        EXPECT_TRUE(layout->bubble.contains(layout->uploadCard->rect)) << c.id;
    }
}

// An animated sticker asks for its next frame on the clock only after it
// was painted, and not while the list is held.
TEST(BubbleGallery, AnimatedStickersMoveOnTheClockWhilePaintedAndNotHeld)
{
    FakeClock clock;
    PaintedPictures pictures;
    BubbleRowRenderer renderer;
    renderer.setClock(&clock);
    renderer.setPictureSource(&pictures);
    int repaints = 0;
    // The callback only counts. It does not paint, so what a repaint would set off next is left to
    // the test.
    renderer.setRepaint([&] { ++repaints; });
    renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
    // Index 4 is m5, whose address ends in .gif and so gets the two frames of 100 ms.
    BubbleInputs sticker{.message = record(mediaMessage(mediaSamples()[4], 0)), .chatType = QStringLiteral("private")};
    renderer.setRows({{false, {}, sticker}});
    const MessageListRow row{QStringLiteral("m5"), 1};
    QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
    const auto paintOnce = [&] {
        QPainter painter(&frame);
        renderer.paint(painter, 0, row, QRectF(0, 0, 400, 300));
    };
    // Painting the sticker is what makes the renderer ask for the next frame, due 100 ms later:
    // nothing has happened after 99. The following second has room for ten frames but brings one
    // call, as no painting came between.
    paintOnce();
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(repaints, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(repaints, 1); // once: nothing painted since
    // While held, painting asks for no frame, so a whole second passes without a call. Letting go
    // repaints immediately, with the clock standing still.
    renderer.setMediaHeld(true);
    paintOnce();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(repaints, 1);
    renderer.setMediaHeld(false);
    EXPECT_EQ(repaints, 2); // the frame of now, at once
}

// The next frame of an animated sticker repaints where the stickers were
// painted, each on its own, not the whole list between them.
TEST(BubbleGallery, AnAnimatedStickerRepaintsOnlyItsOwnRectangle)
{
    FakeClock clock;
    PaintedPictures pictures;
    BubbleRowRenderer renderer;
    renderer.setClock(&clock);
    renderer.setPictureSource(&pictures);
    int whole = 0;
    // With an area callback set, frames go there and the whole-list callback stays at 0, which is
    // checked below.
    std::vector<QRegion> areas;
    renderer.setRepaint([&] { ++whole; });
    renderer.setAreaRepaint([&](const QRegion &area) { areas.push_back(area); });
    renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
    BubbleInputs sticker{.message = record(mediaMessage(mediaSamples()[4], 0)), .chatType = QStringLiteral("private")};
    // The same sticker in two rows. Both are painted in one pass, at 40 and 840, with a wide
    // stretch between them.
    renderer.setRows({{false, {}, sticker}, {false, {}, sticker}});
    const MessageListRow row{QStringLiteral("m5"), 1};
    QImage frame(400, 1200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        renderer.paint(painter, 0, row, QRectF(0, 40, 400, 300));
        renderer.paint(painter, 1, row, QRectF(0, 840, 400, 300));
    }
    clock.advance(std::chrono::seconds(1));
    // Both frames fall due together and arrive as one call with one region, not as two calls.
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(whole, 0);
    // The media rectangle is relative to its row, so it is moved by the height each row was
    // painted at. Both rows have the same content, so one layout serves for both. Rounding outward
    // to whole pixels covers partly touched edge pixels.
    const QRectF media = renderer.layoutAt(0, row, 400)->media;
    ASSERT_FALSE(media.isEmpty());
    const QRegion expected =
        QRegion(media.translated(0, 40).toAlignedRect()) + QRegion(media.translated(0, 840).toAlignedRect());
    EXPECT_EQ(areas.front(), expected);
    // The first row ends at 340 and the second starts at 840, so (200, 600) lies in neither. A
    // single rectangle round both stickers would contain it.
    EXPECT_FALSE(areas.front().contains(QPoint(200, 600))) << "the list between the stickers was repainted";
    // Nothing painted since: nothing asks for a frame.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(areas.size(), 1u);
}

// Translations under an other's and an own message, one of them folded.
TEST(BubbleGallery, TranslationScreens)
{
    const std::vector<Sample> samples{
        {"t1", false, QStringLiteral("Hi! I looked at the photos. Shall we meet on Saturday at three?"), 0},
        {"t2", true, QStringLiteral("Sounds good, see you there"), 1},
        {"t3", false, QStringLiteral("Bring the tickets, please"), 2},
    };
    // Keyed by message id, so the rows can be matched to their translations regardless of order.
    const QHash<QString, QString> translations{
        {QStringLiteral("t1"), QStringLiteral("Привет! Я посмотрела фотографии. Встретимся в субботу в три?")},
        {QStringLiteral("t2"), QStringLiteral("Отлично, увидимся там")},
        {QStringLiteral("t3"), QStringLiteral("Возьми, пожалуйста, билеты")},
    };
    for (const int width : {400, 1200})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ThemedRoot themed(key);
            BubbleRowRenderer renderer;
            auto *box = new QVBoxLayout(&themed.root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *list = new MessageListView(&themed.root);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            const ThemedBubbleLook look = themedBubbleLook(&themed.root);
            // The bubble style is not set, so these screens show the environment's default one.
            BubbleEnvironment env;
            env.colors = look.colors;
            env.isDark = look.isDark;
            env.currentUserId = QStringLiteral("me");
            renderer.setEnvironment(env, look.font);
            auto [rows, listRows] = galleryRows(samples, QStringLiteral("private"));
            // The date row is passed over, having no message. An id without an entry would get an
            // empty translation.
            for (BubbleRow &row : rows)
                if (row.inputs.message)
                    row.inputs.translation = translations.value(row.inputs.message->id);
            renderer.setRows(std::move(rows));
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            box->addWidget(list);
            // Folds the third translation, leaving the first two open. It is done before the
            // layout, so the picture shows the folded form without a second pass.
            renderer.toggleTranslation(QStringLiteral("t3"), translations.value(QStringLiteral("t3")));
            themed.root.resize(width, 520);
            themed.root.show();
            list->layoutNow();
            QCoreApplication::processEvents();
            saveScreenshot(&themed.root, QStringLiteral("bubbles_translation_%1_%2").arg(width).arg(key));
        }
}
