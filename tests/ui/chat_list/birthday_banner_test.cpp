// The birthday banner: its texts for one and for several people, closing
// for the local day (back after midnight), and the greeting sheet's choice,
// its failures and its account.

#include "chat_list_fixture.h"

#include "config/preferences.h"
#include "state/contacts/contacts_state.h"
#include "ui/chats/birthday_banner.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

BirthdayPerson person(const QString &id, const char *name, const QString &chatId = {})
{
    return {.userId = id, .name = QString::fromUtf8(name), .chatId = chatId.isEmpty() ? std::nullopt : std::optional(chatId)};
}

class BirthdayBannerTest : public SeededChatListFixture {
protected:
    void closeTopLayer()
    {
        if (OverlayLayer *layer = overlays->topLayer())
            layer->close();
        settle();
    }
    BirthdayGreetingSheet *openSheet(BirthdayBanner *banner)
    {
        QTest::mouseClick(banner->greetButton(), Qt::LeftButton);
        settle();
        return root.findChild<BirthdayGreetingSheet *>();
    }
};

TEST_F(BirthdayBannerTest, OneAndSeveralPeople)
{
    const std::vector<BirthdayPerson> one{person(kBoris, "Борис")};
    const std::vector<BirthdayPerson> three{person(kBoris, "Борис"), person(kDmitry, "Дмитрий"), person("u-e", "Эмма")};
    EXPECT_EQ(BirthdayBanner::headline(one), "У Борис день рождения");
    EXPECT_EQ(BirthdayBanner::headline(three), "Борис и ещё 2 празднуют");
    BirthdayBanner banner(*state, &preferences);
    banner.setPeople(one);
    EXPECT_EQ(banner.sublineLabel()->text(), "Порадуйте тёплыми словами.");
    banner.setPeople(three);
    EXPECT_EQ(banner.sublineLabel()->text(), "Поздравьте одним сообщением.");
    banner.setPeople({});
    EXPECT_FALSE(banner.shown()) << "nobody: nothing";
}

// Closed for the day in the zone's calendar: the key names the account and
// the local day, and the next local day shows the banner again.
TEST_F(BirthdayBannerTest, ClosedForTheLocalDayAndBackAfterMidnight)
{
    auto *banner = new BirthdayBanner(*state, &preferences);
    showPage(pageAround(banner), {400, 760});
    const QTimeZone plusFive(5 * 3600);
    banner->setTimeZone(plusFive);
    banner->setPeople({person(kBoris, "Борис")});
    ASSERT_TRUE(banner->shown());
    // The fake clock starts at 2026-01-01 00:00 UTC: 05:00 at +5.
    EXPECT_EQ(banner->dismissalKey(), QStringLiteral("birthday_banner_dismissed_") + kAnna + "_2026-01-01");
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->shown());
    EXPECT_EQ(preferences.getBool(banner->dismissalKey()), true);
    banner->setPeople({person(kBoris, "Борис")});
    EXPECT_FALSE(banner->shown()) << "the same day stays closed";
    clock.advance(18h + 59min);
    settle();
    EXPECT_FALSE(banner->shown()) << "23:59 local";
    clock.advance(2min);
    settle();
    EXPECT_TRUE(banner->shown()) << "after local midnight";
    EXPECT_TRUE(banner->dismissalKey().endsWith("_2026-01-02"));
}

// The sheet opens with its greeting: what a person types next goes on at
// the greeting's end, with no click into the field, through the window.
TEST_F(BirthdayBannerTest, TheGreetingTakesTheTypingAsTheSheetOpens)
{
    auto *banner = new BirthdayBanner(*state, &preferences);
    showPage(pageAround(banner), {400, 760});
    root.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return root.isActiveWindow(); }));
    banner->setPeople({person(kBoris, "Борис", kSeededBoris)});
    BirthdayGreetingSheet *sheet = openSheet(banner);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() && !overlays->topLayer()->isAnimating(); }));
    const QString greeting = sheet->textField()->toPlainText();
    for (const char key : {'x', 'y', 'z'})
        QTest::keyClick(root.windowHandle(), key);
    settle();
    EXPECT_EQ(sheet->textField()->toPlainText().toStdString(), (greeting + QStringLiteral("xyz")).toStdString());
}

TEST_F(BirthdayBannerTest, TheSheetsChoiceFailuresAndAccount)
{
    auto *banner = new BirthdayBanner(*state, &preferences);
    showPage(pageAround(banner), {400, 760});
    banner->setPeople({person(kBoris, "Борис", kSeededBoris), person(kDmitry, "Дмитрий", kSeededDmitry)});
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {300, 400, 1200}) {
            resize({width, 760});
            saveScreenshot(&root, QStringLiteral("chat_list_birthday_two_%1_%2").arg(width).arg(key));
        }
    }
    resize({400, 760});
    BirthdayGreetingSheet *sheet = openSheet(banner);
    ASSERT_TRUE(sheet);
    saveScreenshot(&root, QStringLiteral("chat_list_birthday_sheet_400_dark"));
    EXPECT_EQ(sheet->sendButton()->text(), "Отправить (2)");
    sheet->allBox()->click();
    EXPECT_EQ(sheet->sendButton()->text(), "Отправить (0)");
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    sheet->allBox()->click();
    EXPECT_TRUE(sheet->sendButton()->isEnabled());

    // A greeting that fails (nobody to open a chat with): the count is told
    // and the sheet stays.
    closeTopLayer();
    banner->setPeople({person(QStringLiteral("6650a1f0c0ffee00000000ff"), "Никто")});
    sheet = openSheet(banner);
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return snackText() == "Не удалось отправить: 1"; })) << snackText().toStdString();
    ASSERT_TRUE(root.findChild<BirthdayGreetingSheet *>()) << "the sheet stays open";
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    EXPECT_EQ(sheet->chosen().size(), 1) << "with its choice";

    // Another account: the sheet goes rather than send from it.
    signIn(kBoris, tokensFor(kBoris));
    settle();
    EXPECT_TRUE(processEventsUntil([&] {
        auto *open = root.findChild<BirthdayGreetingSheet *>();
        return !open || !open->isVisible();
    })) << "the sheet stayed across an account switch";
}

} // namespace

namespace {

// Whether the widget shows its whole text: nothing cut at its right edge.
bool showsWhole(const QAbstractButton *button)
{
    return button->isVisible() && button->width() >= button->sizeHint().width() &&
           button->parentWidget()->rect().contains(button->geometry());
}

// At 300 px nothing of the banner is cut: the buttons wrap to a second line
// and the subline to the width it has. The sheet's list stays at most 210 px
// high however many people celebrate.
TEST_F(BirthdayBannerTest, ANarrowBannerCutsNothingAndTheSheetsListIsBounded)
{
    auto *banner = new BirthdayBanner(*state, &preferences);
    showPage(pageAround(banner), {300, 760});
    std::vector<BirthdayPerson> many;
    for (int i = 0; i < 9; ++i)
        many.push_back(person(QStringLiteral("6650a1f0c0ffee00000001%1").arg(i, 2, 10, QLatin1Char('0')), "Именинник"));
    banner->setPeople(many);
    settle();
    EXPECT_TRUE(showsWhole(banner->greetButton())) << banner->greetButton()->width() << " of " << banner->greetButton()->sizeHint().width();
    EXPECT_TRUE(showsWhole(banner->giftButton())) << banner->giftButton()->width() << " of " << banner->giftButton()->sizeHint().width();
    QLabel *subline = banner->sublineLabel();
    const int needed = subline->wordWrap() ? subline->heightForWidth(subline->width()) : subline->sizeHint().height();
    EXPECT_TRUE(subline->wordWrap() || subline->width() >= subline->sizeHint().width()) << "the subline is cut";
    EXPECT_GE(subline->height(), needed);
    saveScreenshot(&root, QStringLiteral("chat_list_birthday_many_300_light"));

    BirthdayGreetingSheet *sheet = openSheet(banner);
    ASSERT_TRUE(sheet);
    clock.advance(std::chrono::milliseconds(600));
    settle();
    QCheckBox *first = nullptr;
    QCheckBox *last = nullptr;
    for (QCheckBox *box : sheet->findChildren<QCheckBox *>())
        if (box != sheet->allBox()) {
            first = first ? first : box;
            last = box;
        }
    ASSERT_TRUE(first && last);
    // What shows of the list: its scroller, else all its rows.
    int shown = last->mapTo(sheet, QPoint(0, last->height())).y() - first->mapTo(sheet, QPoint()).y();
    for (QWidget *w = first->parentWidget(); w && w != sheet; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            shown = area->height();
            break;
        }
    EXPECT_LE(shown, 210) << "the list of nine is not bounded";
    EXPECT_GT(shown, 100);
    saveScreenshot(&root, QStringLiteral("chat_list_birthday_sheet_many_300_light"));
}

} // namespace
