// The storage summary's cards from the status the server gave, and the
// byte counts written as gigabytes.

#include "state/settings/cloud_disk.h"
#include "support/test_support.h"
#include "ui/storage/cloud_storage_summary.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

#include <limits>

namespace velmina::testing {
namespace {

// 1024 to the third power, so the expected texts hold only for binary gigabytes: 1.5 * kGb gives
// "1,5 ГБ", while a divisor of ten to the ninth would make about 1.61 of it and show "1,6 ГБ".
constexpr double kGb = 1073741824.0;

// A count that is missing, NaN or infinite gives a dash, and a negative one is shown as zero.
// 10.96 rounds up to 11 and still keeps its decimal.
TEST(StorageGb, BytesAreWrittenAsGigabytesWithOneDecimalAndAComma)
{
    const struct {
        std::optional<double> bytes;
        const char *text;
    } cases[] = {
        {1.5 * kGb, "1,5 ГБ"},
        {5'000'000, "0,0 ГБ"},
        {0, "0,0 ГБ"},
        {-3 * kGb, "0,0 ГБ"},
        {10.96 * kGb, "11,0 ГБ"},
        {std::nullopt, "—"},
        {std::numeric_limits<double>::quiet_NaN(), "—"},
        {std::numeric_limits<double>::infinity(), "—"},
    };
    for (const auto &c : cases) {
        // The -1 is only for the failure message, where a missing count has no number to print.
        EXPECT_EQ(formatStorageGb(c.bytes), QString::fromUtf8(c.text)) << (c.bytes ? *c.bytes : -1);
    }
}

TEST(CloudStorageSummary, WithoutAStatusOnlyTheHeaderAndNoDataShow)
{
    CloudStorageSummary summary;
    summary.setStatus(std::nullopt);
    EXPECT_TRUE(summary.usedText().isEmpty());
    EXPECT_FALSE(summary.barFill());
    EXPECT_EQ(summary.diskSubtitle(), QStringLiteral("Подключите свой Диск для личных копий"));
    // A "cloud" that is no map counts as none.
    summary.setStatus(Json{{"cloud", "full"}});
    // The string is neither read as an amount nor allowed to throw.
    EXPECT_TRUE(summary.usedText().isEmpty());
}

// A limit of zero must not be divided by, so the bar is left out instead of being shown empty or
// full.
TEST(CloudStorageSummary, ZeroLimitShowsNoBarAndOverLimitFillsItInDanger)
{
    CloudStorageSummary summary;
    summary.setStatus(Json{{"cloud", {{"usedBytes", 0}, {"limitBytes", 0}}}});
    EXPECT_EQ(summary.usedText(), QStringLiteral("0,0 ГБ"));
    EXPECT_EQ(summary.limitText(), QStringLiteral("Занято из 0,0 ГБ"));
    EXPECT_FALSE(summary.barFill());
    EXPECT_TRUE(summary.freeText().isEmpty());

    summary.setStatus(Json{{"cloud", {{"usedBytes", 6 * kGb}, {"limitBytes", 5 * kGb}, {"overLimit", true}}}});
    ASSERT_TRUE(summary.barFill());
    // 6 of 5 GB would be a share of 1.2, which is cut to 1.0; the free space, 5 - 6 = -1 GB, is
    // likewise shown as zero.
    EXPECT_DOUBLE_EQ(*summary.barFill(), 1.0);
    EXPECT_TRUE(summary.barDanger());
    EXPECT_EQ(summary.freeText(), QStringLiteral("Свободно 0,0 ГБ"));
    EXPECT_TRUE(summary.overLimitShown());
    for (const int width : {400, 720}) {
        // heightForWidth() can be negative when a widget has no such rule, hence the fixed 420.
        summary.resize(width, summary.heightForWidth(width) > 0 ? summary.heightForWidth(width) : 420);
        summary.show();
        QCoreApplication::processEvents();
        saveScreenshot(&summary, QStringLiteral("cloud_summary_over_limit_%1_light").arg(width));
    }

    // This status has no limit. The 5 GB and the danger flag of the status before it must not
    // linger, as each status replaces the last one whole.
    summary.setStatus(Json{{"cloud", {{"usedBytes", 2 * kGb}}}});
    EXPECT_EQ(summary.limitText(), QStringLiteral("Занято · прежние условия хранения"));
    EXPECT_FALSE(summary.barFill());
}

// Free space is worked out only when both total and used are there: 10 - 8.5 gives 1,5 ГБ. With
// either gone, or a "space" that is no map, the line offers a refresh.
TEST(CloudStorageSummary, TheDiskLineFollowsTheConnection)
{
    const struct {
        Json disk;
        const char *line;
    } cases[] = {
        {Json{{"connected", false}}, "Подключите свой Диск для личных копий"},
        {Json{{"connected", true}, {"needsReconnect", true}}, "Подключите заново, чтобы пользоваться личным архивом"},
        {Json{{"connected", true}, {"space", {{"total", 10 * kGb}}}}, "Личный архив · обновить сведения о месте"},
        {Json{{"connected", true}, {"space", "lots"}}, "Личный архив · обновить сведения о месте"},
        {Json{{"connected", true}, {"space", {{"total", 10 * kGb}, {"used", 8.5 * kGb}}}}, "Личный архив · свободно 1,5 ГБ"},
    };
    bool opened = false;
    CloudStorageSummary summary([&] { opened = true; });
    for (const auto &c : cases) {
        summary.setStatus(Json{{"yandexDisk", c.disk}});
        EXPECT_EQ(summary.diskSubtitle(), QString::fromUtf8(c.line)) << dumpJson(c.disk);
    }
    // The row needs a laid-out size before its centre can be clicked.
    summary.resize(400, 400);
    summary.show();
    auto *row = summary.findChild<QAbstractButton *>(QStringLiteral("cloud-disk-row"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_TRUE(opened);
}

} // namespace
} // namespace velmina::testing
