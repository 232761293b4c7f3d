#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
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

TEST_F(L10n, QtsOwnTextsFollowTheLanguage)
{
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    useEnglish();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(L10n, TrFormatGivesNumbersAndListsTheirUsualForm)
{
    const struct {
        QVariant value;
        QString text;
    } cases[] = {
        {3, QStringLiteral("3")},
        {2.5, QStringLiteral("2.5")},
        {0.1, QStringLiteral("0.1")},
        {1e21, QStringLiteral("1e+21")},
        {QStringList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a, b")},
        {QVariantList{1, 2.5, QStringLiteral("c")}, QStringLiteral("1, 2.5, c")},
        {QVariantList{}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l10n::trFormat(QStringLiteral("{0}"), {c.value}), c.text) << c.value.typeName();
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

// Every literal handed to l10n::tr or l10n::trFormat anywhere under app/ has
// an English row: a missing one would show Russian to an English user.
TEST_F(L10n, EveryLiteralPassedToTrHasAnEnglishRow)
{
    // The literal may be written in pieces ("a " "b"), which C++ joins.
    static const QRegularExpression call(QStringLiteral(
        R"re(l10n::tr(?:Format|At)?\(\s*(?:QStringLiteral\(\s*)?((?:"(?:[^"\\]|\\.)*"\s*)+)\)?\s*(?:,\s*"([^"]*)")?)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    const auto unescape = [](QString text) {
        text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return text;
    };
    QStringList missing;
    int literals = 0;
    QDirIterator files(QStringLiteral(VELMINA_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(source); it.hasNext();) {
            QString joined;
            const QRegularExpressionMatch match = it.next();
            const QString pieces = match.captured(1);
            for (auto part = piece.globalMatch(pieces); part.hasNext();)
                joined += part.next().captured(1);
            QString russian = unescape(joined);
            // A text said at a place of its own has the place's row.
            if (match.captured(0).startsWith(QLatin1String("l10n::trAt")) && !match.captured(2).isEmpty())
                russian += QLatin1Char('@') + match.captured(2);
            ++literals;
            if (!l10n::englishFor(russian))
                missing << file.fileName().section(QLatin1Char('/'), -2) + QStringLiteral(": ") + russian;
        }
    }
    EXPECT_GT(literals, 50);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

// One Russian word reads as different English words by where it stands:
// each such place has its own row, and the shared row stays as it was.
TEST_F(L10n, APlaceWithItsOwnRowReadsItsOwnEnglish)
{
    struct Case {
        const char *russian;
        const char *place;
        const char *english;
        const char *shared;
    };
    const Case cases[] = {{"Ответить", "incoming call", "Answer", "Reply"},
                          {"Выйти", "group call", "Leave", "Sign out"},
                          {"Войти", "live banner", "Join", "Sign in"}};
    useEnglish();
    for (const Case &c : cases) {
        const QString russian = QString::fromUtf8(c.russian);
        EXPECT_EQ(l10n::trAt(russian, c.place), QString::fromUtf8(c.english)) << c.place;
        EXPECT_EQ(l10n::tr(russian), QString::fromUtf8(c.shared)) << c.place;
    }
    EXPECT_EQ(l10n::trAt(QStringLiteral("Отмена"), "nowhere"), l10n::tr(QStringLiteral("Отмена")))
        << "a place without a row of its own reads the shared one";
    AppLang::resetForTest();
    EXPECT_EQ(l10n::trAt(QStringLiteral("Ответить"), "incoming call"), QStringLiteral("Ответить"));
}

// A person sees the product under one name: no text of the app, its English
// rows, its bundled texts, the host or the setup programs names it under one
// of the names left over from earlier drafts.
TEST_F(L10n, EveryShownTextNamesTheProductVelmina)
{
    static const QRegularExpression otherName(QStringLiteral("durizaro|doviziva|vivavire|dariviva"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    int files = 0;
    for (const char *folder :
         {VELMINA_SOURCE_DIR "/app", VELMINA_SOURCE_DIR "/host", VELMINA_SOURCE_DIR "/setup"}) {
        QDirIterator it(QString::fromUtf8(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.json"),
                         QStringLiteral("*.txt"), QStringLiteral("*.rc.in"), QStringLiteral("*.manifest")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i)
                if (otherName.match(lines[i]).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(file.fileName().section(QLatin1Char('/'), -3)).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
