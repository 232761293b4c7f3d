#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "support/test_support.h"

#include <QtTest/QSignalSpy>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

class L10n : public ::testing::Test {
protected:
    void TearDown() override { AppLang::resetForTest(); }
    static void useEnglish() { AppLang::setChoice(QStringLiteral("en"), nullptr); }
};

TEST_F(L10n, SystemLanguageRule)
{
    struct Case {
        QStringList locales;
        const char *expected;
    } cases[] = {
        {{QStringLiteral("en-US"), QStringLiteral("uk-UA")}, "ru"},
        {{QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("fr-FR"), QStringLiteral("ru-RU")}, "en"},
        {{QStringLiteral("en-RU")}, "ru"},
        {{QStringLiteral("en_ru")}, "ru"},
        {{}, "ru"},
        {{QStringLiteral("de-DE"), QStringLiteral("en-US")}, "en"},
        {{QStringLiteral("kk")}, "ru"},
        {{QStringLiteral("az-Latn-AZ")}, "ru"},
        {{QStringLiteral("sr-Cyrl-RS")}, "en"},
        {{QStringLiteral("fr-FR"), QStringLiteral("ru")}, "ru"},
        {{QStringLiteral("de-DD")}, "en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppLang::resolveSystem(c.locales), QString::fromLatin1(c.expected)) << c.locales.join(',').toStdString();
}

TEST_F(L10n, TrNeedsAnExactKeyAndEnglishActive)
{
    EXPECT_EQ(l10n::tr(QStringLiteral("Отмена")), QStringLiteral("Отмена")); // Russian active
    useEnglish();
    EXPECT_EQ(l10n::tr(QStringLiteral("Отмена")), QStringLiteral("Cancel"));
    EXPECT_EQ(l10n::tr(QStringLiteral("отмена")), QStringLiteral("отмена"));
    EXPECT_EQ(l10n::tr(QStringLiteral("Отмена ")), QStringLiteral("Отмена "));
    EXPECT_EQ(l10n::tr(QStringLiteral("Чем могу\nпомочь?")), QStringLiteral("How can I\nhelp?"));
    EXPECT_EQ(l10n::tr(QStringLiteral("Нет такого текста")), QStringLiteral("Нет такого текста"));
}

TEST_F(L10n, TrFormat)
{
    useEnglish();
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0} из {1}"), {3, QStringLiteral("десяти")}), QStringLiteral("3 of десяти"));
    // Missing arguments leave placeholders visible; extra arguments are ignored.
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0} из {1}"), {7}), QStringLiteral("7 of {1}"));
    EXPECT_EQ(l10n::trFormat(QStringLiteral("Ошибка: {0}"), {QStringLiteral("x"), QStringLiteral("y")}),
              QStringLiteral("Error: x"));
    // Replacement runs in index order over the whole text.
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0} из {1}"), {QStringLiteral("{1}"), QStringLiteral("b")}),
              QStringLiteral("b of b"));
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0}"), {QVariant()}), QString());
}

TEST_F(L10n, LineCountWord)
{
    for (int n : {1, 21, 101})
        EXPECT_EQ(l10n::lineCountWord(n), QStringLiteral("строка")) << n;
    for (int n : {2, 3, 4, 22})
        EXPECT_EQ(l10n::lineCountWord(n), QStringLiteral("строки")) << n;
    for (int n : {0, 5, 11, 12, 14, 111, 112})
        EXPECT_EQ(l10n::lineCountWord(n), QStringLiteral("строк")) << n;
}

TEST_F(L10n, ChoiceIsStoredAndNotifiesOnlyOnChange)
{
    velmina::testing::TempDir dir;
    Preferences prefs(dir.file(QStringLiteral("preferences.json")));
    prefs.load();
    AppLang::setSystemLocalesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    QSignalSpy spy(&AppLang::instance(), &AppLang::codeChanged);
    AppLang::init(&prefs);
    EXPECT_EQ(AppLang::code(), QStringLiteral("en"));
    AppLang::setChoice(QStringLiteral("ru"), &prefs);
    AppLang::setChoice(QStringLiteral("ru"), &prefs);
    AppLang::setChoice(QStringLiteral("de"), &prefs); // ignored
    EXPECT_EQ(AppLang::code(), QStringLiteral("ru"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language_v1")), QStringLiteral("ru"));

    Preferences reread(prefs.filePath());
    reread.load();
    AppLang::resetForTest();
    AppLang::setSystemLocalesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    AppLang::init(&reread);
    EXPECT_EQ(AppLang::choice(), QStringLiteral("ru"));
    EXPECT_EQ(AppLang::code(), QStringLiteral("ru"));
}

TEST_F(L10n, EnglishTableIsWellFormed)
{
    ASSERT_GT(l10n::englishTableSize(), 30);
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\d\})"));
    // Every value keeps its key's placeholders.
    for (const char *key : {"{0} из {1}", "был(а) {0} {1} назад", "Ошибка сети: {0}"}) {
        const QString russian = QString::fromUtf8(key);
        const QString *english = l10n::englishFor(russian);
        ASSERT_TRUE(english) << key;
        QStringList a, b;
        for (auto it = placeholder.globalMatch(russian); it.hasNext();)
            a << it.next().captured();
        for (auto it = placeholder.globalMatch(*english); it.hasNext();)
            b << it.next().captured();
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << key;
    }
}

} // namespace
