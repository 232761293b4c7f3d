/*
 * Exercises the l10n functions with fixed inputs, and scans the source tree under
 * VELMINA_SOURCE_DIR so that a text without an English row fails here instead of reaching a user.
 * The active language is process-wide state held by AppLang: the fixture resets it after each
 * test, Russian is what a reset leaves, and a test that needs English switches to it first. The
 * scans gather every miss in a list and check it once at the end, so a failure prints the whole
 * list. They also demand a minimum number of items seen, because a scan that found no files would
 * otherwise pass.
 */
#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

class L10n : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test body early, so a failing test can't leave
    // English active for the next one.
    void TearDown() override { AppLang::resetForTest(); }
    // Passes no Preferences, so the tests that only need English have no settings file to set up.
    static void useEnglish() { AppLang::setChoice(QStringLiteral("en"), nullptr); }
};

// The cases pin down several rules at once. A region counts as well as a language ("en-RU" gives
// ru), in either separator and either case ("en_ru"), and also behind a script ("az-Latn-AZ").
// Cyrillic script alone is not enough ("sr-Cyrl-RS" gives en). A second locale can decide for
// Russian, but the "ru-RU" in fourth place does not, and an empty list gives ru.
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

// The Russian text is itself the lookup key, and a text with no row comes back unchanged. So a
// different first letter or a trailing space shows up as Russian on screen and not as an error.
TEST_F(L10n, TrNeedsAnExactKeyAndEnglishActive)
{
    EXPECT_EQ(l10n::tr(QStringLiteral("Отмена")), QStringLiteral("Отмена")); // Russian active
    useEnglish();
    EXPECT_EQ(l10n::tr(QStringLiteral("Отмена")), QStringLiteral("Cancel"));
    EXPECT_EQ(l10n::tr(QStringLiteral("отмена")), QStringLiteral("отмена"));
    EXPECT_EQ(l10n::tr(QStringLiteral("Отмена ")), QStringLiteral("Отмена "));
    // The line break is part of the key, as one real newline character.
    EXPECT_EQ(l10n::tr(QStringLiteral("Чем могу\nпомочь?")), QStringLiteral("How can I\nhelp?"));
    EXPECT_EQ(l10n::tr(QStringLiteral("Нет такого текста")), QStringLiteral("Нет такого текста"));
}

// The template is translated first and filled afterwards. In the "b of b" case "{0} of {1}" first
// becomes "{1} of {1}", and the step for index 1 then replaces both, so an argument holding a
// later placeholder is itself filled in.
TEST_F(L10n, TrFormat)
{
    useEnglish();
    // Arguments go in as they are: "десяти" stays Russian inside the English sentence, so a caller
    // has to translate a word before passing it.
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0} из {1}"), {3, QStringLiteral("десяти")}), QStringLiteral("3 of десяти"));
    // Missing arguments leave placeholders visible; extra arguments are ignored.
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0} из {1}"), {7}), QStringLiteral("7 of {1}"));
    EXPECT_EQ(l10n::trFormat(QStringLiteral("Ошибка: {0}"), {QStringLiteral("x"), QStringLiteral("y")}),
              QStringLiteral("Error: x"));
    // Replacement runs in index order over the whole text.
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0} из {1}"), {QStringLiteral("{1}"), QStringLiteral("b")}),
              QStringLiteral("b of b"));
    // An invalid QVariant still counts as an argument: its placeholder turns into empty text,
    // unlike that of a missing argument, which stays visible.
    EXPECT_EQ(l10n::trFormat(QStringLiteral("{0}"), {QVariant()}), QString());
}

// QCoreApplication::translate asks the installed translators and returns the source text if none
// has an answer. The English half therefore passes only if the Russian "Отмена" no longer answers
// after the switch.
TEST_F(L10n, QtsOwnTextsFollowTheLanguage)
{
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    useEnglish();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// No language is chosen, so Russian is active, and 2.5 still reads with a point: trFormat does not
// localise numbers. A fraction that needs the language's mark goes through decimalText, tested
// below, and is passed on as text.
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
    // The inner braces make a list of one argument, so a case whose value is a list fills "{0}" as
    // a whole, joined with ", ", and is not spread over several placeholders.
    for (const auto &c : cases)
        EXPECT_EQ(l10n::trFormat(QStringLiteral("{0}"), {c.value}), c.text) << c.value.typeName();
}

// A fraction reads with the language's decimal mark, whatever the C locale.
TEST_F(L10n, DecimalsTakeTheLanguagesMark)
{
    // The second number is a fixed count of decimals, not a maximum: 99.5 with 2 is padded to
    // "99,50", and 2 with 0 has no mark at all.
    const struct {
        double value;
        int decimals;
        const char *russian;
        const char *english;
    } cases[] = {
        {1.5, 1, "1,5", "1.5"}, {99.5, 2, "99,50", "99.50"}, {2, 0, "2", "2"}, {-0.25, 2, "-0,25", "-0.25"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(l10n::decimalText(c.value, c.decimals), QString::fromUtf8(c.russian)) << c.value;
        useEnglish();
        EXPECT_EQ(l10n::decimalText(c.value, c.decimals), QString::fromUtf8(c.english)) << c.value;
        // Each turn starts by checking the Russian form, so English has to be undone before the
        // next case.
        AppLang::resetForTest();
    }
}

// Russian picks among three forms by the last digits: 1 takes the first and 2 to 4 the second,
// while 0, 5 to 9 and everything ending in 11 to 14 take the third. So 21 goes with 1 and 22 with
// 2, but 111 and 112 go with 11 and 12.
TEST_F(L10n, LineCountWord)
{
    for (int n : {1, 21, 101})
        EXPECT_EQ(l10n::lineCountWord(n), QStringLiteral("строка")) << n;
    for (int n : {2, 3, 4, 22})
        EXPECT_EQ(l10n::lineCountWord(n), QStringLiteral("строки")) << n;
    for (int n : {0, 5, 11, 12, 14, 111, 112})
        EXPECT_EQ(l10n::lineCountWord(n), QStringLiteral("строк")) << n;
}

// English counts one and many: 21 lines, not "21 line".
TEST_F(L10n, EnglishPluralsAreOneOrMany)
{
    useEnglish();
    // Zero is plural and -1 is singular. 21 and 101 are here because they take the singular in
    // Russian, which must not carry over to English.
    const struct {
        qint64 count;
        const char *word;
    } cases[] = {{1, "line"}, {-1, "line"}, {0, "lines"}, {2, "lines"}, {5, "lines"}, {11, "lines"}, {21, "lines"}, {101, "lines"}};
    for (const auto &c : cases)
        EXPECT_EQ(l10n::lineCountWord(c.count), QString::fromUtf8(c.word)) << c.count;
}

TEST_F(L10n, ChoiceIsStoredAndNotifiesOnlyOnChange)
{
    velmina::testing::TempDir dir;
    Preferences prefs(dir.file(QStringLiteral("preferences.json")));
    prefs.load();
    // Replaces the machine's own locale list, so the result is the same everywhere. It has to be
    // in place before init, which resolves the language from it.
    AppLang::setSystemLocalesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    // Created before init, because the switch init makes is one of the two signals counted below.
    QSignalSpy spy(&AppLang::instance(), &AppLang::codeChanged);
    AppLang::init(&prefs);
    EXPECT_EQ(AppLang::code(), QStringLiteral("en"));
    AppLang::setChoice(QStringLiteral("ru"), &prefs);
    AppLang::setChoice(QStringLiteral("ru"), &prefs);
    AppLang::setChoice(QStringLiteral("de"), &prefs); // ignored
    EXPECT_EQ(AppLang::code(), QStringLiteral("ru"));
    // One signal for init going from the reset state's Russian to English, one for the first "ru".
    // The repeated "ru" and the ignored "de" add none.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language_v1")), QStringLiteral("ru"));

    // A second object reads the file while prefs is still alive, so the choice must already be on
    // disk and can't wait for the destructor of prefs.
    Preferences reread(prefs.filePath());
    reread.load();
    AppLang::resetForTest();
    // With en-US as the system language an unset choice would resolve to "en", so the "ru" below
    // can only come from the stored choice.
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
        // englishFor gives a null pointer for a text without a row, so this has to stop the test
        // before the pointer is dereferenced below.
        ASSERT_TRUE(english) << key;
        QStringList a, b;
        for (auto it = placeholder.globalMatch(russian); it.hasNext();)
            a << it.next().captured();
        for (auto it = placeholder.globalMatch(*english); it.hasNext();)
            b << it.next().captured();
        // A translation may put its placeholders in another order, so the lists are sorted before
        // comparing. Repeats are kept: a placeholder used twice in the key must appear twice in
        // the value.
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << key;
    }
}

// A C++ literal's text as the program holds it, for the escapes the app's
// texts use.
QString unescape(QString text)
{
    // The input is source text read from a file, where a line break is still a backslash and an n.
    // The table is keyed by the real character, and keys match exactly.
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return text;
}

// Every literal handed to l10n::tr or l10n::trFormat anywhere under app/ has
// an English row: a missing one would show Russian to an English user.
TEST_F(L10n, EveryLiteralPassedToTrHasAnEnglishRow)
{
    // The literal may be written in pieces ("a " "b"), which C++ joins.
    static const QRegularExpression call(QStringLiteral(
        R"re(l10n::tr(?:Format|At)?\(\s*(?:QStringLiteral\(\s*)?((?:"(?:[^"\\]|\\.)*"\s*)+)\)?\s*(?:,\s*"([^"]*)")?)re"));
    // Takes the quoted parts one by one out of group 1 of the pattern above, whose group 2 is a
    // literal following the first comma. A call that passes a variable doesn't match at all; the
    // wider scan further down looks at literals wherever they stand.
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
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
            // For trAt the place is added after an @, so "Ответить" at "incoming call" is looked
            // up as "Ответить@incoming call". In a tr or trFormat call a second literal is no
            // place and stays out of the key.
            QString russian = unescape(joined);
            // A text said at a place of its own has the place's row.
            if (match.captured(0).startsWith(QLatin1String("l10n::trAt")) && !match.captured(2).isEmpty())
                russian += QLatin1Char('@') + match.captured(2);
            ++literals;
            if (!l10n::englishFor(russian))
                missing << file.fileName().section(QLatin1Char('/'), -2) + QStringLiteral(": ") + russian;
        }
    }
    // Guards the check itself: with a wrong path or a pattern that no longer matches, the list of
    // misses would be empty too.
    EXPECT_GT(literals, 50);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

// Every Russian text in the app's sources, wherever the interface takes it
// from (a `tr` call, a table of choices, a `char16_t` array, a demo's
// scene), has an English row; what is Russian data and never shown (words
// matched against the server's text, a pattern, a keyboard layout) says so in
// a comment on its line or in the comment block right above it, up to the
// nearest blank line: "not shown". Returns "file:line: text" for each miss.
QStringList russianTextsWithoutEnglish(const QString &root, int *seen = nullptr)
{
    // Comments, raw strings and literals in one pass, so a quote inside a
    // comment or a comment marker inside a string is read as what it is.
    static const QRegularExpression token(
        QStringLiteral(R"re(//[^\n]*|/\*.*?\*/|R"([^()\\ ]{0,16})\((.*?)\)\1"|"((?:\\.|[^"\\\n])*)"|'(?:\\.|[^'\\\n])*')re"),
        QRegularExpression::DotMatchesEverythingOption);
    // What may stand between two pieces of one text: white space and an encoding prefix, nothing
    // else. A comma ends the text, so neighbouring table entries stay separate.
    static const QRegularExpression joiner(QStringLiteral(R"(\A\s*(?:u8|u|U|L)?\z)"));
    // Ё and ё lie outside the А to я range in Unicode and have to be named.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    QStringList missing;
    int count = 0;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QLatin1String("/l10n/")))
            continue;
        QFile file(path);
        // Ends the scan with a one-entry list, so the caller's check for an empty list fails. The
        // count behind seen is not written in this case.
        if (!file.open(QIODevice::ReadOnly))
            return {path + QStringLiteral(": unreadable")};
        const QString source = QString::fromUtf8(file.readAll());
        const QStringList lines = source.split(QLatin1Char('\n'));
        // Takes a zero-based line and looks at it and up to 39 lines above. Code lines on the way
        // are passed over, so one comment covers a table of several lines; a blank line above the
        // text ends the search. Only a // comment counts.
        const auto saysNotShown = [&](int line) {
            for (int at = line; at >= 0 && at > line - 40; --at) {
                if (at < line && lines[at].trimmed().isEmpty())
                    return false;
                const qsizetype comment = lines[at].indexOf(QLatin1String("//"));
                if (comment >= 0 && lines[at].mid(comment).contains(QLatin1String("not shown")))
                    return true;
            }
            return false;
        };
        // Collected up front because joining needs to look ahead at the following tokens.
        QList<QRegularExpressionMatch> found;
        for (auto it = token.globalMatch(source); it.hasNext();)
            found << it.next();
        for (qsizetype i = 0; i < found.size();) {
            // Group 3 is set only for an ordinary string literal. Comments, raw strings and
            // character literals are matched so that their quotes are used up, and are then
            // skipped.
            if (!found[i].hasCaptured(3) || found[i].capturedStart(3) < 0) {
                ++i;
                continue;
            }
            // C++ joins "a " "b": so does the check.
            QString text = found[i].captured(3);
            qsizetype end = found[i].capturedEnd(0);
            const qsizetype start = found[i].capturedStart(0);
            qsizetype next = i + 1;
            // A comment between two pieces is a token without group 3, so it ends the joined text
            // as well.
            while (next < found.size() && found[next].capturedStart(3) >= 0
                   && joiner.match(source.mid(end, found[next].capturedStart(0) - end)).hasMatch()) {
                text += found[next].captured(3);
                end = found[next].capturedEnd(0);
                ++next;
            }
            i = next;
            text = unescape(text);
            if (!text.contains(cyrillic))
                continue;
            // Counts every Russian text, including those with a row and those marked as not shown,
            // so the caller can tell how much was really looked at.
            ++count;
            // Counting the newlines before the first piece gives a zero-based index that fits
            // lines; the report adds 1. A text in several pieces is reported at the line where it
            // starts.
            const int line = int(source.left(start).count(QLatin1Char('\n')));
            if (!l10n::englishFor(text) && !saysNotShown(line))
                missing << QStringLiteral("%1:%2: %3").arg(path.mid(root.size() + 1)).arg(line + 1).arg(text.left(80));
        }
    }
    if (seen)
        *seen = count;
    return missing;
}

TEST_F(L10n, EveryRussianTextOfTheAppHasAnEnglishRowOrSaysItIsNotShown)
{
    int seen = 0;
    const QStringList missing = russianTextsWithoutEnglish(QStringLiteral(VELMINA_SOURCE_DIR "/app"), &seen);
    EXPECT_GT(seen, 5000);
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " without an English row:\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}

// Shows that the scan can fail: it must report the planted texts without a row and stay silent on
// the rest. "Отмена" and "Готово" pass because they have rows, "звонок" and "вызов" because of the
// comment above them.
TEST_F(L10n, TheCheckFindsAPlantedTableEntryAndHonoursWhatSaysItIsNotShown)
{
    QTemporaryDir dir;
    QFile planted(dir.filePath(QStringLiteral("choices.cpp")));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(R"cpp(
const Choice choices[] = {{"none", "Отмена"}, {"light", "Лёгкий " "снег"}, {"rain", u"Радужный дождик"}};
const char16_t word[] = u"Пробный текст";
// "Лёгкий" in a comment is no text.
auto done = QStringLiteral("Готово");
// Matched against the server's words, not shown.
const char *matched[] = {"звонок",
                         "вызов"};

auto shown = "Халва с орешками"; // after the block's blank line: shown again
)cpp");
    // Writes out the buffered text, which the scan reads through a file object of its own.
    planted.close();
    const QStringList missing = russianTextsWithoutEnglish(dir.path());
    EXPECT_EQ(missing.join(u'|').toStdString(),
              QStringList({QStringLiteral("choices.cpp:2: Лёгкий снег"), QStringLiteral("choices.cpp:2: Радужный дождик"),
                           QStringLiteral("choices.cpp:3: Пробный текст"), QStringLiteral("choices.cpp:10: Халва с орешками")})
                  .join(u'|')
                  .toStdString());
}

// Every English row keeps its Russian key's placeholders (a lost "{1}" would
// drop a number from what a person reads) and is English: no Russian but the
// assistant's own name.
TEST_F(L10n, EveryEnglishRowKeepsItsPlaceholdersAndIsEnglish)
{
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    static const QString assistantName = QStringLiteral("ОРВЕН");
    // Covers both styles, "{0}" as filled by trFormat and "%1" as filled by QString::arg.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\d\}|%\d)"));
    // A row said at a place of its own ends "@place".
    static const QRegularExpression place(QStringLiteral(R"(@[a-z][a-z ]*\z)"));
    // Gives the placeholders in sorted order with repeats, so two texts compare equal when they
    // use the same ones equally often, in whatever order.
    const auto of = [](const QString &text) {
        QStringList out;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            out << it.next().captured();
        out.sort();
        return out;
    };
    QStringList mismatched;
    QDirIterator tables(QStringLiteral(VELMINA_SOURCE_DIR "/app/l10n/en"), {QStringLiteral("*.json")}, QDir::Files);
    int rows = 0;
    // The place is cut from a copy of the key before comparing, so "Ответить@incoming call" is
    // judged as "Ответить". The assistant's name is likewise cut from a copy of the value, and any
    // Cyrillic left after that marks the row.
    while (tables.hasNext()) {
        QFile file(tables.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it, ++rows)
            if (of(QString(it.key()).remove(place)) != of(it.value().toString())
                || QString(it.value().toString()).remove(assistantName).contains(cyrillic))
                mismatched << it.key() + QStringLiteral(" → ") + it.value().toString();
    }
    EXPECT_GT(rows, 4000);
    EXPECT_TRUE(mismatched.isEmpty()) << mismatched.join(QLatin1Char('\n')).toStdString();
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
        // Read right after the place's own text, to show that the shared row is still found under
        // the bare word.
        EXPECT_EQ(l10n::tr(russian), QString::fromUtf8(c.shared)) << c.place;
    }
    EXPECT_EQ(l10n::trAt(QStringLiteral("Отмена"), "nowhere"), l10n::tr(QStringLiteral("Отмена")))
        << "a place without a row of its own reads the shared one";
    // Back in Russian, trAt has to return the bare word, without the place or the @ that the table
    // keys carry.
    AppLang::resetForTest();
    EXPECT_EQ(l10n::trAt(QStringLiteral("Ответить"), "incoming call"), QStringLiteral("Ответить"));
}

// A person sees the product under one name: no text of the app, its English
// rows, its bundled texts, the host or the setup programs names it under one
// of the names left over from earlier drafts.
TEST_F(L10n, EveryShownTextNamesTheProductVelmina)
{
    // Matches anywhere in a line and in any case, so a name inside a longer identifier or a path
    // counts too.
    static const QRegularExpression otherName(QStringLiteral("durizaro|doviziva|vivavire|dariviva"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    int files = 0;
    // Lines are searched whole here, comments and code included, and the l10n folder is not left
    // out. The pattern above doesn't find itself, because this test lies outside the three
    // folders.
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
