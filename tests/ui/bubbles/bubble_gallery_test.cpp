#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/theme_controller.h"
#include "theme/media_settings.h"
#include "ui/bubbles/bubble_links.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/message_list_view.h"
#include "ui/layout/overlay_host.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::saveScreenshot;

namespace {

class RecordingLauncherStub final : public UrlLauncher {
public:
    bool launch(const QUrl &, LaunchMode) override { return false; }
};

struct Sample {
    QString id;
    bool mine;
    QString text;
    int minute;
};

// Oldest first; runs of one sender within minutes of each other group.
const std::vector<Sample> &gallerySamples()
{
    static const std::vector<Sample> samples{
        {"g1", false, QStringLiteral("Привет! Как дела? 👋"), 0},
        {"g2", false, QStringLiteral("Смотри: **жирный**, _курсив_, ~~зачёркнутый~~ и `код`"), 1},
        {"g3", false, QStringLiteral("Ссылка https://example.org/page и @anna, команда /start"), 2},
        {"g4", true, QStringLiteral("Отлично 😀🎉"), 3},
        {"g5", true, QStringLiteral("Скрытый текст: ||сюрприз|| и открытый: ||подарок||"), 4},
        {"g6", true,
         QStringLiteral("Длинное сообщение, которое переносится на несколько строк, и время уходит вниз, "
                        "когда последняя строка занимает всю ширину пузыря целиком полностью"),
         5},
        {"g7", false, QStringLiteral("# Заголовок\n- пункт один\n- пункт два\n> цитата из книги"), 30},
        {"g8", false, QStringLiteral("```cpp\nint main() { return 0; }\n```"), 31},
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
    std::vector<BubbleRow> rows;
    std::vector<MessageListRow> listRows;
    for (int i = static_cast<int>(samples.size()) - 1; i >= 0; --i) {
        const Sample &s = samples[static_cast<std::size_t>(i)];
        const auto grouped = [&](int j) {
            if (j < 0 || j >= static_cast<int>(samples.size()))
                return false;
            const Sample &o = samples[static_cast<std::size_t>(j)];
            return o.mine == s.mine && std::abs(o.minute - s.minute) < 5;
        };
        BubbleInputs in{.message = sampleMessage(s),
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
    rows.push_back({true, QDate(2026, 3, 1), {}});
    listRows.push_back({QStringLiteral("date:2026-03-01"), 1});
    return {std::move(rows), std::move(listRows)};
}

struct ThemedRoot {
    FakeClock clock;
    QWidget root;
    ThemedRoot(const QString &key)
    {
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        auto *theme = new ThemeController(&root);
        theme->setThemeKey(key);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
        root.setPalette(palette);
    }
};

MessageListView *galleryList(QWidget *parent, BubbleRowRenderer &renderer, const QString &style,
                             const std::vector<Sample> &samples, const QString &chatType = QStringLiteral("group"),
                             const QWidget *themed = nullptr)
{
    auto *list = new MessageListView(parent);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const ThemedBubbleLook look = themedBubbleLook(themed ? themed : parent);
    BubbleEnvironment env;
    env.colors = look.colors;
    env.isDark = look.isDark;
    env.bubbleStyle = style;
    env.currentUserId = QStringLiteral("me");
    renderer.setEnvironment(env, look.font);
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
                renderer.toggleSpoiler(QStringLiteral("g5"), gallerySamples()[4].text, QStringLiteral("подарок"));
                themed.root.resize(width, 1000);
                themed.root.show();
                list->layoutNow();
                QCoreApplication::processEvents();
                saveScreenshot(&themed.root, QStringLiteral("bubbles_text_") + suffix);
            }
            {
                ThemedRoot themed(key);
                auto *grid = new QGridLayout(&themed.root);
                grid->setContentsMargins(0, 0, 0, 0);
                grid->setSpacing(0);
                std::vector<std::unique_ptr<BubbleRowRenderer>> renderers;
                const std::vector<Sample> run{{"s1", false, QStringLiteral("Первое"), 0},
                                              {"s2", false, QStringLiteral("Второе сообщение подряд"), 1},
                                              {"s3", true, QStringLiteral("Ответ"), 2},
                                              {"s4", true, QStringLiteral("И ещё один ответ 👍"), 3}};
                const int columns = width > 600 ? 2 : 1;
                int cell = 0;
                for (const MessageBubbleStyle &style : MessageBubbleStyle::all()) {
                    renderers.push_back(std::make_unique<BubbleRowRenderer>());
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
                    list->setFixedHeight(190);
                    inner->addWidget(list);
                    grid->addWidget(column, cell / columns, cell % columns);
                    ++cell;
                }
                themed.root.resize(width, columns == 2 ? 4 * 215 : 8 * 215);
                themed.root.show();
                QCoreApplication::processEvents();
                for (auto *list : themed.root.findChildren<MessageListView *>())
                    list->layoutNow();
                QCoreApplication::processEvents();
                saveScreenshot(&themed.root, QStringLiteral("bubbles_styles_") + suffix);
            }
        }
    }
}

// The tail is the bubble's own colour; the time's right edge meets the
// text block's, beside the last line.
TEST(BubbleGallery, PixelProbes)
{
    BubbleEnvironment env;
    env.currentUserId = QStringLiteral("me");
    const QFont font(QStringLiteral("DejaVu Sans"));
    const Sample own{"p1", true, QStringLiteral("Короткое сообщение"), 0};
    const auto layout = BubbleLayouter::layout(
        {.message = sampleMessage(own), .isMine = true, .chatType = QStringLiteral("private")}, env, {400, 1.0, font});
    ASSERT_TRUE(layout->facts.hasTail);
    ASSERT_TRUE(layout->metaBeside);
    QImage image(400, static_cast<int>(layout->height) + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        BubblePainter::paint(painter, *layout, QPointF(0, 0), {});
    }
    const QRectF bubble = layout->bubble;
    const QPoint tail(static_cast<int>(std::floor(bubble.right())) + 1, static_cast<int>(std::floor(bubble.bottom())) - 2);
    EXPECT_EQ(image.pixelColor(tail).rgb(), layout->facts.bubbleColor.rgb());
    // Outside the tail: the page.
    EXPECT_EQ(image.pixelColor(tail + QPoint(0, -12)).rgb(), QColor(Qt::white).rgb());

    // The time's ink ends where the text block ends.
    const QRectF meta = layout->metaRect;
    int rightmost = -1;
    for (int x = static_cast<int>(meta.left()); x < static_cast<int>(std::ceil(meta.right())) + 2; ++x)
        for (int y = static_cast<int>(meta.top()); y < static_cast<int>(meta.bottom()); ++y)
            if (image.pixelColor(x, y).rgb() != layout->facts.bubbleColor.rgb())
                rightmost = std::max(rightmost, x);
    // The text block: the text with its time beside the last line.
    double textRight = 0;
    for (const AssistantSection &section : layout->sections)
        if (section.kind == AssistantSection::Kind::text)
            textRight = section.rect.right();
    EXPECT_NEAR(layout->textOrigin.x() + layout->text->lastLineWidth() + 8 + meta.width() + 6, textRight, 1.0);
    EXPECT_NEAR(meta.right(), textRight, 1.0);
    EXPECT_NEAR(rightmost + 1, textRight, 2.0);
}

// The link confirmation, the link actions and the notice dialog.
TEST(BubbleGallery, DialogScreens)
{
    for (const int width : {400, 900}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(key);
            ThemedRoot themed(key);
            auto *overlays = new OverlayHost(&themed.root, themed.clock);
            BubbleRowRenderer renderer;
            auto *box = new QVBoxLayout(&themed.root);
            box->setContentsMargins(0, 0, 0, 0);
            MessageListView *list = galleryList(&themed.root, renderer, QStringLiteral("tailed"), gallerySamples());
            box->addWidget(list);
            themed.root.resize(width, 700);
            themed.root.show();
            list->layoutNow();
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
        }
    }
}
