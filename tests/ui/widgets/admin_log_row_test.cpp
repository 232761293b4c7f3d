// The admin log's row (the change line's cases, a nameless actor, a row
// without a time, text that looks like markup) and the feature demo
// button, with their screens.

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/admin_log_row.h"
#include "ui/widgets/feature_demo.h"
#include "ui/widgets/initials_avatar.h"
#include "support/fake_clock.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {
namespace admin_log_row {

// A null argument leaves its key out altogether, while an empty string is stored. The cases can
// thus tell a value that is absent from one that is there but empty.
Json entryOf(const char *text, Json before, Json after)
{
    Json entry{{"text", text}};
    if (!before.is_null())
        entry["before"] = std::move(before);
    if (!after.is_null())
        entry["after"] = std::move(after);
    return entry;
}

TEST(AdminLogRow, TheChangeLine)
{
    // An absent value and an empty one read alike. With nothing after, the line ends in "пусто";
    // with nothing before, it is the new value alone, without an arrow; with neither it is empty.
    // Values that are not strings appear as their JSON text, so 5 and true give "5 → true".
    const struct {
        Json before;
        Json after;
        const char *line;
    } cases[] = {
        {"Команда", "Команда Velmina", "Команда → Команда Velmina"},
        {"Команда", "", "Команда → пусто"},
        {"Команда", Json(), "Команда → пусто"},
        {"", "Команда Velmina", "Команда Velmina"},
        {Json(), "Команда Velmina", "Команда Velmina"},
        {"", "", ""},
        {Json(), Json(), ""},
        {5, true, "5 → true"},
    };
    for (const auto &c : cases) {
        const Json entry = entryOf("изменил(а) название", c.before, c.after);
        EXPECT_EQ(AdminLogRow::changeLine(entry), QString::fromUtf8(c.line)) << entry.dump();
        // A fresh root for each case owns the settings, the theme and the row, so findChild cannot
        // meet a row from an earlier case.
        QWidget root;
        new MediaSettings(&root);
        new ThemeController(&root);
        auto *row = new AdminLogRow(entry, Json{{"name", "Анна"}}, std::nullopt, {}, nullptr, &root);
        // The expected line is empty exactly when its first character is the terminator. The row
        // must then have no widget for the change at all, not just an empty one.
        EXPECT_EQ(row->findChild<QWidget *>(QStringLiteral("admin-log-change")) != nullptr, *c.line != '\0')
            << "a second line only with a change";
    }
}

// A nameless actor: "?" initials and a head that begins with the space; no
// time: an empty time, the row laid out as with one; markup stays text.
TEST(AdminLogRow, NamelessActorNoTimeAndMarkupAsText)
{
    QWidget root;
    new MediaSettings(&root);
    new ThemeController(&root);
    auto *box = new QVBoxLayout(&root);
    // Differs from the next row only in having no time, so their heights and head positions can be
    // compared directly.
    auto *nameless = new AdminLogRow(Json{{"text", "закрепил(а) сообщение"}}, Json::object(), std::nullopt);
    auto *timed = new AdminLogRow(Json{{"text", "закрепил(а) сообщение"}}, Json::object(),
                                  QDateTime(QDate(2025, 3, 5), QTime(9, 7)));
    auto *marked = new AdminLogRow(Json{{"text", "<b>закрепил(а)</b> сообщение"}}, Json{{"name", "<i>Анна</i>"}},
                                   std::nullopt);
    box->addWidget(nameless);
    box->addWidget(timed);
    box->addWidget(marked);
    box->addStretch(1);
    root.resize(400, 300);
    root.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(avatarInitials(nameless->avatar()->name()), QStringLiteral("?"));
    // The head is the name, a space and the text. With no name the space remains in front.
    EXPECT_EQ(nameless->headText(), QStringLiteral(" закрепил(а) сообщение"));
    EXPECT_TRUE(nameless->timeText().isEmpty());
    // Hours and minutes are padded to two digits, so 9:07 becomes "09:07".
    EXPECT_EQ(timed->timeText(), QStringLiteral("09:07"));
    EXPECT_EQ(marked->headText(), QStringLiteral("<i>Анна</i> <b>закрепил(а)</b> сообщение"));
    EXPECT_EQ(marked->avatar()->name(), QStringLiteral("<i>Анна</i>"));
    EXPECT_EQ(nameless->height(), timed->height()) << "the row keeps its layout without a time";
    // geometry() is relative to the parent widget, so the left edges of two rows can be compared
    // although the rows stand at different heights.
    const auto headOf = [](const AdminLogRow *row) {
        return row->findChild<QWidget *>(QStringLiteral("admin-log-head"))->geometry();
    };
    EXPECT_EQ(headOf(nameless).left(), headOf(timed).left());
    // Goes through the labels below the root, including those nested in the rows, so a label added
    // later with Qt's default format, which would interpret the tags, fails here.
    for (const QLabel *label : root.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(AdminLogRow, Screens)
{
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                       std::pair{1200, "dark"}}) {
        // The order of these locals matters. They are destroyed in reverse, so the host goes
        // before the root it was given, and the clock outlasts both.
        FakeClock clock;
        QWidget root;
        (new MediaSettings(&root))->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(QString::fromLatin1(theme));
        OverlayHost host(&root, clock);
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(20, 12, 20, 12);
        const QDateTime at(QDate(2025, 3, 5), QTime(12, 30));
        const Json anna{{"name", "Анна Смирнова"}};
        // The rows cover the shapes the picture should show: a changed value, a long value that
        // was cleared, a value set for the first time, a row with neither name nor time, and a
        // head too long for a narrow window.
        column->addWidget(new AdminLogRow(entryOf("изменил(а) название чата", "Команда", "Команда Velmina"), anna, at));
        column->addWidget(new AdminLogRow(entryOf("изменил(а) описание", "Планёрки по понедельникам в 10:00, "
                                                                         "отчёты по пятницам, отпуск согласовывать заранее",
                                                  ""),
                                          anna, at));
        column->addWidget(new AdminLogRow(entryOf("задал(а) ссылку чата", Json(), "velmina.ru/team"), anna, at));
        column->addWidget(new AdminLogRow(entryOf("закрепил(а) сообщение", Json(), Json()), Json::object(), std::nullopt));
        column->addWidget(new AdminLogRow(
            entryOf("назначил(а) администратора Бориса Петрова и дал(а) ему право менять настройки, приглашать и удалять "
                    "участников",
                    Json(), Json()),
            Json{{"name", "Дмитрий Орлов"}}, at));
        auto *demoRow = new QHBoxLayout;
        auto *label = new QLabel(QStringLiteral("Отменить отправку"));
        label->setTextFormat(Qt::PlainText);
        // The stretch of 1 gives the spare width to the label, which pushes the button to the
        // right end at its own width.
        demoRow->addWidget(label, 1);
        auto *demo = new FeatureDemoButton(FeatureDemo::undoSend);
        demo->setObjectName(QStringLiteral("demo-button"));
        demoRow->addWidget(demo);
        column->addLayout(demoRow);
        column->addStretch(1);
        root.resize(width, 640);
        root.show();
        QCoreApplication::processEvents();
        const QString suffix = QStringLiteral("%1_%2").arg(width).arg(QString::fromLatin1(theme));
        saveScreenshot(&root, QStringLiteral("admin_log_rows_") + suffix);

        // The demo button: its tooltip names the demo; a click opens its sheet.
        EXPECT_EQ(demo->toolTip(), QStringLiteral("Показать, как работает: ") + featureDemoTitle(FeatureDemo::undoSend));
        EXPECT_GE(demo->width(), 40);
        QTest::mouseClick(demo, Qt::LeftButton, {}, demo->rect().center());
        QWidget *sheet = nullptr;
        // The sheet may appear some events after the click, so the lambda searches again on each
        // poll and stores what it finds in sheet for the checks below.
        ASSERT_TRUE(processEventsUntil(
            [&] { return (sheet = root.findChild<QWidget *>(QStringLiteral("feature-demo-sheet"))) != nullptr; }));
        // The sheet carries its demo as a dynamic property, so this shows that the button opened
        // its own demo and not just some sheet.
        EXPECT_EQ(sheet->property("demo").toInt(), int(FeatureDemo::undoSend));
        // Moves the host's clock on by a second without waiting, so the picture is taken after
        // that time and not at the moment of opening.
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        saveScreenshot(&root, QStringLiteral("feature_demo_button_sheet_") + suffix);
        if (OverlayLayer *layer = host.topLayer())
            layer->close();
        // The layers must be gone before this pass ends, because the host, the root and the clock
        // are destroyed right after it.
        processEventsUntil([&] { return host.layers().isEmpty(); });
    }
}

} // namespace admin_log_row
} // namespace
} // namespace velmina::testing
