// The settings search: which catalogue entries a query finds (in Russian
// and in English), and the page in a window: typing filters the list, a row
// opens its page over the search, and coming back keeps the query.

#include "ui/signed_in_window_test.h"

#include "support/test_support.h"
#include "ui/settings/settings_search.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/search_field.h"

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

QList<int> found(const QString &query)
{
    const QList<SettingsAction> catalogue = settingsActionCatalogue();
    QList<int> out;
    for (const SettingsAction &hit : matchingSettingsActions(catalogue, query))
        for (qsizetype i = 0; i < catalogue.size(); ++i)
            if (catalogue.at(i).title == hit.title && catalogue.at(i).page == hit.page)
                out.append(static_cast<int>(i) + 1);
    return out;
}

TEST(SettingsSearch, BlankQueriesListAllEntriesInOrder)
{
    const QList<int> all = found(QString());
    ASSERT_EQ(all.size(), 21);
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(all.at(i), i + 1);
    }
    EXPECT_EQ(found(QStringLiteral("   \t ")), all);
}

TEST(SettingsSearch, QueriesFindTheirEntries)
{
    const struct {
        const char *query;
        QList<int> entries;
    } cases[] = {
        // The substring fails; the prefix шрифт starts a word of both.
        {"шрифты", {1, 13}},
        // темная and тема: 4, 12 and 17 hold тема only.
        {"Тёмная тема", {10}},
        {"2FA", {9}},
        {"ЁЛКА", {19}},
        // Three letters match by substring only.
        {"кэш", {7}},
        {"  кэш  ", {7}},
        // One token matching and one not: nothing.
        {"кэш гирлянда", {}},
        {"zzzz", {}},
        {"Liquid", {6}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(found(QString::fromUtf8(c.query)), c.entries) << c.query;
    }
}

TEST(SettingsSearch, PrefixesAreCutToSevenTenthsHeldBetweenFourAndSix)
{
    // "шрифтов" (7) is cut to "шриф" + "т" = 5 letters and starts "шрифт".
    EXPECT_TRUE(settingsTokenMatches(QStringLiteral("шрифтов"), QStringLiteral("сменить шрифт")));
    // Eight letters keep six: "шрифтами" -> "шрифта" does not start "шрифт".
    EXPECT_FALSE(settingsTokenMatches(QStringLiteral("шрифтами"), QStringLiteral("сменить шрифт")));
    // Words break at punctuation: "(светлая" is the word "светлая".
    EXPECT_TRUE(settingsTokenMatches(QStringLiteral("светлую"), QStringLiteral("тема:(светлая)")));
    // Four letters or fewer must be a substring.
    EXPECT_FALSE(settingsTokenMatches(QStringLiteral("шрис"), QStringLiteral("шрифт")));
    EXPECT_EQ(normaliseSettingsText(QStringLiteral("  ЁлКа ")), QStringLiteral("елка"));
}

TEST(SettingsSearch, EnglishIsSearchedInEnglish)
{
    EnglishInterface english;
    const QList<SettingsAction> catalogue = settingsActionCatalogue();
    EXPECT_EQ(catalogue.at(0).title, QStringLiteral("Change font"));
    EXPECT_EQ(catalogue.at(5).title, QStringLiteral("Liquid Glass"));
    EXPECT_EQ(found(QStringLiteral("cache")), QList<int>({7}));
    EXPECT_EQ(found(QStringLiteral("dark")), QList<int>({10}));
    // The Russian words are no longer searched.
    EXPECT_TRUE(found(QStringLiteral("кэш")).isEmpty());
}

class SettingsSearchScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        makeWindow();
    }
    QList<QAbstractButton *> rows()
    {
        QList<QAbstractButton *> out;
        for (QAbstractButton *row : root.findChildren<QAbstractButton *>(QStringLiteral("settings-search-row")))
            if (row->isVisibleTo(&root))
                out.append(row);
        return out;
    }
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                settle();
                saveScreenshot(&root,
                               QStringLiteral("settings_search_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    // Cyrillic letters have no keys of their own: they arrive as text.
    static void typeInto(QWidget *field, const QString &text)
    {
        for (const QChar ch : text) {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
};

TEST_F(SettingsSearchScreenTest, TypingFiltersAndReturningFromAPageKeepsTheQuery)
{
    QStringList opened;
    auto *screen = new SettingsActionSearchScreen([&opened](SettingsPage page) {
        opened.append(settingsPageName(page));
        return new PlaceholderScreen({.name = settingsPageName(page), .title = QString(), .withBack = true});
    });
    QPointer<SettingsActionSearchScreen> guard(screen);
    showPage(screen, {400, 820});
    settle();
    ASSERT_EQ(rows().size(), 21);
    processEventsUntil([&] { return screen->field()->hasFocus(); });
    EXPECT_TRUE(screen->field()->hasFocus());
    shoot(QStringLiteral("full"));

    typeInto(screen->field(), QStringLiteral("шрифт"));
    settle();
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows().at(0)->text(), QStringLiteral("Сменить шрифт"));
    EXPECT_EQ(rows().at(1)->text(), QStringLiteral("Размер текста"));

    QTest::mouseClick(rows().at(0), Qt::LeftButton, {}, rows().at(0)->rect().center());
    processEventsUntil([&] { return navigator->depth() == 2; });
    ASSERT_EQ(opened, QStringList({QStringLiteral("FontSettingsScreen")}));
    spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->maybePop(); }(navigator));
    processEventsUntil([&] { return navigator->depth() == 1; });
    settle();
    ASSERT_TRUE(guard);
    EXPECT_EQ(screen->field()->text(), QStringLiteral("шрифт"));
    EXPECT_EQ(screen->query(), QStringLiteral("шрифт"));
    EXPECT_EQ(rows().size(), 2);

    screen->field()->clear();
    typeInto(screen->field(), QStringLiteral("кэш гирлянда"));
    settle();
    EXPECT_TRUE(rows().isEmpty());
    auto *empty = root.findChild<QLabel *>(QStringLiteral("settings-search-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(&root));
    EXPECT_EQ(empty->text(), QStringLiteral("Действие не найдено"));
    shoot(QStringLiteral("empty"));
}

} // namespace
} // namespace velmina::testing
