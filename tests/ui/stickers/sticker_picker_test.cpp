// The sticker picker over the test server: which pack it shows after a
// load, that only the newest of two loads lands, what a pick sends and
// records, that a tap under an account the picker has not taken sends
// nothing, and that a shelf answer for an account left is not told as a
// failure.

#include "ui/signed_in_window_test.h"

#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_picker.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

const QString kLibraryRoute = QStringLiteral("GET /api/sticker-workshop/library");

class StickerPickerTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
    }
    StickerPicker *open(std::optional<QString> initialPackId = std::nullopt)
    {
        auto *picker = new StickerPicker(*state, nullptr,
                                         {.onStickerSelected = [this](const QString &url) { sent << url; },
                                          .onClose = [this] { ++closes; },
                                          .initialPackId = std::move(initialPackId),
                                          .embedded = true,
                                          .closeOnPick = false,
                                          .showCloseButton = false});
        showPage(pageAround(picker), QSize(420, 640));
        return picker;
    }
    bool loaded(StickerPicker *picker)
    {
        return processEventsUntil([&] { return !picker->loading(); });
    }
    void tapCell(StickerPicker *picker, int index)
    {
        StickerGridView *grid = picker->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(index).center());
    }
    void fault(Json fault) { control.post(QStringLiteral("/__test/fault"), fault); }

    QStringList sent;
    int closes = 0;
};

TEST_F(StickerPickerTest, TheShownPackIsTheAskedOneElseTheLastChosenElseTheFirst)
{
    const struct {
        std::optional<QString> initial;
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {std::nullopt, QStringLiteral("ninjagamer"), QStringLiteral("ninjagamer")},
        {QStringLiteral("rainbowparrot"), QStringLiteral("ninjagamer"), QStringLiteral("rainbowparrot")},
        {QStringLiteral("gone"), std::nullopt, QStringLiteral("pack:p-kotiki")},
        {std::nullopt, std::nullopt, QStringLiteral("moonheart")},
    };
    for (const auto &c : cases) {
        const QString key = stickerLibraryKey(kAnna, QStringLiteral("last_pack"));
        if (c.stored)
            preferences.setString(key, *c.stored);
        else
            preferences.remove(key);
        StickerPicker *picker = open(c.initial);
        ASSERT_TRUE(loaded(picker));
        EXPECT_EQ(picker->selectedPackId(), c.shown) << c.initial.value_or(QStringLiteral("-")).toStdString();
        delete page;
    }
}

TEST_F(StickerPickerTest, OnlyTheAnswerOfTheNewerLoadLands)
{
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    StickerPicker *picker = open();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) == 1; }));
    fault({{"route", kLibraryRoute.toStdString()}, {"status", 409}, {"body", {{"error", "Библиотека занята"}}}});
    picker->loadStickerPacks();
    ASSERT_TRUE(processEventsUntil([&] { return picker->notice().has_value(); }));
    control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedBodies(kLibraryRoute).size() == 2; }));
    settle();
    EXPECT_EQ(picker->notice(), QStringLiteral("Библиотека занята")) << "the older answer did not land over it";
    EXPECT_FALSE(picker->stripPacks().first().isOwnPack()) << "the failed library leaves the official packs";
}

TEST_F(StickerPickerTest, AShelfAnswerForAnAccountLeftIsNoFailure)
{
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    StickerPicker *picker = open();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) == 1; }));
    AppStateTestAccess::forgetCurrentUser(*state);
    control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedBodies(kLibraryRoute).size() == 1; }));
    settle();
    EXPECT_NE(picker->notice().value_or(QString()), QStringLiteral("Не удалось обновить наборы. Повторите загрузку."))
        << "a late answer is not a failed load";
}

TEST_F(StickerPickerTest, APickSendsTheAddressAndRecordsItFirst)
{
    StickerPicker *picker = open(QStringLiteral("moonheart"));
    ASSERT_TRUE(loaded(picker));
    settle();
    ASSERT_EQ(picker->grid()->entries().size(), 10);
    tapCell(picker, 2);
    tapCell(picker, 0);
    tapCell(picker, 2);
    EXPECT_EQ(sent, (QStringList{QStringLiteral("/public/stickers/Moonheart3.png"),
                                 QStringLiteral("/public/stickers/Moonheart1.png"),
                                 QStringLiteral("/public/stickers/Moonheart3.png")}));
    EXPECT_EQ(closes, 0) << "the panel stays open";
    const QStringList recent{QStringLiteral("/public/stickers/Moonheart3.png"), QStringLiteral("/public/stickers/Moonheart1.png")};
    EXPECT_EQ(picker->recent(), recent);
    EXPECT_EQ(preferences.getStringList(stickerLibraryKey(kAnna, QStringLiteral("recent"))), recent);
}

TEST_F(StickerPickerTest, ATapUnderAnAccountThePickerHasNotTakenSendsNothing)
{
    StickerPicker *picker = open(QStringLiteral("moonheart"));
    ASSERT_TRUE(loaded(picker));
    settle();
    AppStateTestAccess::forgetCurrentUser(*state);
    tapCell(picker, 0);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(picker->recent().isEmpty());
}

TEST_F(StickerPickerTest, SearchFindsTheWorkshopCatsAndSaysWhenNothingIs)
{
    StickerPicker *picker = open();
    ASSERT_TRUE(loaded(picker));
    QTest::mouseClick(picker->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(picker->searchField()->isVisible());
    picker->searchField()->insert(QStringLiteral("кошка"));
    QStringList found;
    for (const StickerEntry &entry : picker->shownEntries())
        found << entry.url();
    EXPECT_EQ(found.size(), 6) << "the pack Котики and the video pack LoopCats (🐈), whole";
    EXPECT_FALSE(picker->strip()->isVisible()) << "a query hides the strip";
    picker->searchField()->clear();
    picker->searchField()->insert(QStringLiteral("жираф"));
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Ничего не найдено"));

    auto *reset = picker->searchField()->findChild<QToolButton *>(QStringLiteral("sticker_search_clear"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->toolTip(), QStringLiteral("Сбросить"));
    ASSERT_TRUE(reset->isVisible()) << "the field's own reset shows while there is text";
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(picker->searchField()->text().isEmpty());
    EXPECT_FALSE(reset->isVisible());
    EXPECT_TRUE(picker->strip()->isVisible()) << "an empty query brings the strip back";
}

} // namespace
} // namespace velmina::testing
