// Who a gift can go to: the search over the candidates (blanks show all, a
// match anywhere in the name, any case), what an empty list says, and a
// press on a person that chooses that person.

#include "support/test_support.h"
#include "theme/theme_controller.h"
#include "ui/gifts/gift_recipient_sheet.h"
#include "ui/widgets/search_field.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::saveScreenshot;

namespace {

// The name is read as UTF-8 because some are in Cyrillic; the id is plain Latin-1.
GiftPerson person(const char *id, const char *name) { return {QString::fromLatin1(id), QString::fromUtf8(name), std::nullopt}; }

QStringList namesOf(const QList<GiftPerson> &people)
{
    QStringList names;
    for (const GiftPerson &p : people)
        names << p.name;
    return names;
}

// The order counts: Emma stands at index 2, and the sheet test expects that number from a press on
// her row.
const QList<GiftPerson> kPeople{person("b", "Boris Petrov"), person("d", "Дмитрий Орлов"), person("e", "Emma Clarke")};

} // namespace

TEST(GiftRecipients, TheSearchMatchesAnywhereInTheNameInAnyCase)
{
    // The query is trimmed and its case ignored beyond ASCII too, so " ОРЛОВ " finds "Орлов". A
    // Latin "r" finds Boris and Emma in list order but not Дмитрий, whose "р" is a Cyrillic
    // letter.
    const struct {
        const char *query;
        QStringList names;
    } cases[] = {
        {"   ", namesOf(kPeople)},
        {"", namesOf(kPeople)},
        {"petr", {QStringLiteral("Boris Petrov")}},
        {" ОРЛОВ ", {QStringLiteral("Дмитрий Орлов")}},
        {"r", {QStringLiteral("Boris Petrov"), QStringLiteral("Emma Clarke")}},
        {"zz", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(namesOf(filterGiftRecipients(kPeople, QString::fromUtf8(c.query))), c.names) << c.query;
}

TEST(GiftRecipientSheet, AnEmptyListSaysWhyAndAPressChoosesThePerson)
{
    // With no candidates at all the sheet tells how to get some; with candidates that the search
    // rules out, as for "zz" below, it says only that nobody was found.
    const GiftRecipientSheet nobody({}, nullptr);
    EXPECT_EQ(nobody.emptyText(), QStringLiteral("Добавьте человека в контакты или начните с ним чат"));

    QWidget root;
    auto *theme = new ThemeController(&root);
    theme->setThemeKey(QStringLiteral("light"));
    auto *sheet = new GiftRecipientSheet(kPeople, nullptr, &root);
    root.resize(400, 560);
    sheet->resize(400, 560);
    root.show();
    std::optional<int> chosen;
    QObject::connect(sheet, &GiftRecipientSheet::chosen, [&](int index) { chosen = index; });
    sheet->search()->setText(QStringLiteral("zz"));
    EXPECT_EQ(sheet->emptyText(), QStringLiteral("Никого не нашли"));
    sheet->search()->setText(QStringLiteral("emma"));
    QCoreApplication::processEvents();
    // Rows are looked up only after the query has changed and the events have run, so the single
    // row found belongs to "emma".
    const QList<QAbstractButton *> rows = sheet->findChildren<QAbstractButton *>(QStringLiteral("gift-recipient"));
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    // The signal carries the place in the full list, not among the rows shown: Emma is the only
    // row, at 0, yet 2 is reported.
    EXPECT_EQ(chosen, 2);
    sheet->search()->clear();
    QCoreApplication::processEvents();
    saveScreenshot(&root, QStringLiteral("gift_recipients_400_light"));
}
