// The media service's rules: built natively and under Wine alike.

#include "media_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace velmina {
namespace {

using channel::EncodableMap;
using channel::EncodableValue;

TEST(MediaRules, TranscodedSizesKeepProportionsAndEvenSides)
{
    struct Case {
        int width, height, target;
        PictureSize expected;
    };
    // The target is the shorter side: 1920 × 1080 at 720 gives 1920 × 720 / 1080 = 1280, and a
    // portrait picture gets 720 as its width. A target of 0 keeps the size apart from evening the
    // sides: 853 goes down to 852, but 1 goes up to 2, as 0 would be no picture.
    const Case cases[] = {
        {1920, 1080, 720, {1280, 720}},
        {1080, 1920, 720, {720, 1280}},
        {1280, 720, 1080, {1280, 720}}, // never enlarged
        {1280, 720, 0, {1280, 720}},
        {853, 480, 0, {852, 480}},
        {1, 1, 0, {2, 2}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TranscodedSize(c.width, c.height, c.target), c.expected) << c.width << "x" << c.height << " to " << c.target;
    }
}

TEST(MediaRules, FrameRateAndBitrateFollowTheSourceWithinBounds)
{
    // 60 frames a second are held to the limit of 30. The numerator counts thousandths, so 30
    // becomes 30000.
    const double rate = TranscodedFrameRate(60, 1, 30);
    EXPECT_EQ(rate, 30.0);
    EXPECT_EQ(FrameRateNumerator(rate), 30000u);
    // 1280 × 720 × 30 is 27 648 000 pixels a second, and the expected rate is 0.085 bits for each.
    // A source bitrate of 0 sets no cap, while 1 000 000 in the next check does.
    EXPECT_EQ(VideoBitrate(1280, 720, rate, 0), 2350080u);
    EXPECT_EQ(VideoBitrate(1280, 720, rate, 1000000), 1000000u);
    // 195 840 is raised to 350 000, capped to the source's 150 000, then
    // raised to the floor.
    EXPECT_EQ(VideoBitrate(320, 240, 30.0, 150000), 200000u);
    // Large sides multiply past 32 bits and stay at the ceiling.
    EXPECT_EQ(VideoBitrate(7680, 4320, 240.0, 0), 6000000u);
    // An undefined rate, one too low and one too high are all replaced by 30, even with a limit of
    // 0. The 0/0 case must not reach a division.
    for (const auto &[numerator, denominator] : std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {1, 1}, {300, 1}}) {
        EXPECT_EQ(TranscodedFrameRate(numerator, denominator, 0), 30.0) << numerator << "/" << denominator;
    }
    // A fractional rate below the limit is kept exactly. In thousandths, 23.976 becomes 23976.
    EXPECT_EQ(TranscodedFrameRate(24000, 1001, 30), 24000.0 / 1001);
    EXPECT_EQ(FrameRateNumerator(24000.0 / 1001), 23976u);
}

TEST(MediaRules, AudioIsKeptAsStereoAtOneOfTwoRates)
{
    // The plan lists bitrate, sample rate and channels. 22050 Hz is not one of the two kept rates
    // and becomes 48000, while 44100 stays. Channels are held between 1 and 2, so 6 becomes 2 and
    // 0 becomes 1.
    EXPECT_EQ(TranscodedAudio(true, true, 22050, 6), (AudioPlan{128000, 48000, 2}));
    EXPECT_EQ(TranscodedAudio(true, true, 44100, 1), (AudioPlan{128000, 44100, 1}));
    EXPECT_EQ(TranscodedAudio(true, true, 48000, 0), (AudioPlan{128000, 48000, 1}));
    // Either flag being false is enough for no plan at all, and so is a sample rate of 0.
    EXPECT_FALSE(TranscodedAudio(false, true, 48000, 2));
    EXPECT_FALSE(TranscodedAudio(true, false, 48000, 2));
    EXPECT_FALSE(TranscodedAudio(true, true, 0, 2));
}

TEST(MediaRules, CompressionQualityAndTimeRange)
{
    const auto request = [](EncodableMap arguments) { return CompressionRequest(EncodableValue(std::move(arguments))); };
    EXPECT_EQ(request({{"quality", 3}}).targetShortSide, 0);
    EXPECT_EQ(request({{"quality", 7}}).targetShortSide, 1080);
    EXPECT_EQ(request({{"quality", 8}}).targetShortSide, 720);
    EXPECT_EQ(request({{"quality", -1}}).targetShortSide, 720);
    // A number sent as text is not converted, so this gets the default of 720 and not the 0 that
    // quality 3 stands for.
    EXPECT_EQ(request({{"quality", "3"}}).targetShortSide, 720);

    const TranscodeRequest ranged = request({{"startTime", 2}, {"duration", 5}});
    EXPECT_EQ(ranged.startMs, 2000);
    EXPECT_EQ(ranged.endMs, 7000);
    // A duration of 0 counts as none given. The end is then -1, the same as when the entry is
    // missing.
    EXPECT_EQ(request({{"startTime", 2}, {"duration", 0}}).endMs, -1);
    EXPECT_EQ(request({{"startTime", 2}}).endMs, -1);
    // Seconds past 2^31 / 1000 must not wrap into a negative start.
    EXPECT_EQ(request({{"startTime", 3000000}, {"duration", 10}}).startMs, std::int64_t{3000000000});
    EXPECT_EQ(request({{"startTime", 3000000}, {"duration", 10}}).endMs, std::int64_t{3000010000});

    // A list in place of a map is not a failure: every field takes its default and the path stays
    // empty.
    const TranscodeRequest defaults = CompressionRequest(EncodableValue(channel::EncodableList{1, 2}));
    EXPECT_EQ(defaults.targetShortSide, 720);
    EXPECT_EQ(defaults.frameRate, 30);
    EXPECT_TRUE(defaults.includeAudio);
    EXPECT_EQ(defaults.startMs, 0);
    EXPECT_EQ(defaults.endMs, -1);
    EXPECT_TRUE(defaults.path.empty());
}

TEST(MediaRules, TrimStartsNoEarlierThanZero)
{
    // The path is a separate argument because a trim call carries only its times.
    const TranscodeRequest trim = TrimRequest(EncodableValue(EncodableMap{{"startTimeMs", -500}, {"endTimeMs", 3000}}), L"a.mp4");
    EXPECT_EQ(trim.startMs, 0);
    EXPECT_EQ(trim.endMs, 3000);
    EXPECT_EQ(trim.targetShortSide, 0);
    EXPECT_EQ(trim.frameRate, 0);
    EXPECT_EQ(trim.path, L"a.mp4");
    // Null arguments are accepted too, and leave the end open as -1.
    EXPECT_EQ(TrimRequest(EncodableValue(), L"a.mp4").endMs, -1);
}

TEST(MediaRules, FrameArgumentsAndPictureRules)
{
    const FrameRequest defaults = FrameRequestFrom(EncodableValue(EncodableMap{{"source", "a.mp4"}, {"png", 1}}));
    EXPECT_EQ(defaults.quality, 75);
    EXPECT_FALSE(defaults.png); // booleans only as booleans
    EXPECT_EQ(FramePosition(-5), 0);
    EXPECT_EQ(FramePosition(1500), 1500);

    // Angles are brought into one turn: -90 + 360 = 270 and 450 - 360 = 90.
    EXPECT_EQ(NormalisedRotation(-90), 270);
    EXPECT_EQ(NormalisedRotation(450), 90);
    // A quarter turn swaps the sides, a half turn does not, and a negative angle is handled as
    // well.
    EXPECT_EQ(DisplayedSize(1920, 1080, 90), (PictureSize{1080, 1920}));
    EXPECT_EQ(DisplayedSize(1920, 1080, -180), (PictureSize{1920, 1080}));
    // A limit of 0 is no limit, so only the width counts: 1080 × 320 / 1920 = 180.
    EXPECT_EQ(EncodedSize(1920, 1080, 320, 0), (PictureSize{320, 180}));
    EXPECT_EQ(EncodedSize(1280, 720, 4000, 0), (PictureSize{1280, 720}));
    // With two limits the tighter one decides: the height of 320 brings the width to 1080 × 320 /
    // 1920 = 180.
    EXPECT_EQ(EncodedSize(1080, 1920, 320, 320), (PictureSize{180, 320}));
    // 2 × 16 / 4000 is far below one pixel, so the height is raised to 1 instead of vanishing.
    EXPECT_EQ(EncodedSize(4000, 2, 16, 0), (PictureSize{16, 1}));
    // Percent are held between 1 and 100 before the division, so 0 gives 0.01 and 150 gives 1.0.
    EXPECT_FLOAT_EQ(JpegQuality(0), 0.01f);
    EXPECT_FLOAT_EQ(JpegQuality(150), 1.0f);
    EXPECT_FLOAT_EQ(JpegQuality(75), 0.75f);
}

TEST(MediaRules, AShortStrideOrBufferIsRefused)
{
    // Four pixels of 4 bytes fill a row of 16, and two rows need 32. The next case has padded rows
    // of 20 and needs 40.
    EXPECT_TRUE(BgraBufferFits(4, 2, 16, 32));
    EXPECT_TRUE(BgraBufferFits(4, 2, 20, 40));
    EXPECT_FALSE(BgraBufferFits(4, 2, 15, 32)); // a row of 4 pixels needs 16
    EXPECT_FALSE(BgraBufferFits(4, 2, 16, 31));
    EXPECT_FALSE(BgraBufferFits(0, 2, 16, 32));
    // These products do not fit in 32 bits. A wrapped size could come out small enough to pass for
    // 64 bytes.
    EXPECT_FALSE(BgraBufferFits(INT_MAX, INT_MAX, INT_MAX, 64));
}

TEST(MediaRules, QuarterTurnsMovePixelsClockwise)
{
    // 2 × 1: a red pixel left of a blue one (BGRA), rows padded to 12 bytes.
    const std::uint8_t pixels[] = {0, 0, 255, 255, 255, 0, 0, 255, 9, 9, 9, 9};
    PictureSize size;
    // The result has no row padding, so the 9s must not appear in it. The new size comes back
    // through the last argument.
    const std::string turned = RotatedBgra(pixels, 2, 1, 12, 90, size);
    EXPECT_EQ(size, (PictureSize{1, 2}));
    // Upright after a quarter turn clockwise: the left pixel goes on top.
    EXPECT_EQ(turned, std::string("\0\0\xff\xff\xff\0\0\xff", 8));
    // Three quarter turns put the right pixel on top, so blue comes first.
    const std::string back = RotatedBgra(pixels, 2, 1, 12, 270, size);
    EXPECT_EQ(back, std::string("\xff\0\0\xff\0\0\xff\xff", 8));
    // For a single row, 180 degrees gives the same bytes as 270. Only the size tells them apart: 2
    // × 1 against 1 × 2.
    EXPECT_EQ(RotatedBgra(pixels, 2, 1, 12, 180, size), back);
    EXPECT_EQ(size, (PictureSize{2, 1}));
}

TEST(MediaRules, Nv12BecomesOpaqueBgraAndAShortBufferNothing)
{
    // 2 × 2: white and black luma over one grey chroma pair, rows of 4.
    const std::uint8_t nv12[] = {235, 16, 9, 9, 235, 16, 9, 9, 128, 128, 9, 9};
    // Video-range luma is stretched, 235 to 255 and 16 to 0, and chroma of 128 adds no colour. Two
    // luma rows and one chroma row of 4 bytes make exactly the 12 given.
    const std::string bgra = Nv12ToBgra(nv12, sizeof nv12, 2, 2, 4);
    ASSERT_EQ(bgra.size(), 16u);
    EXPECT_EQ(bgra.substr(0, 8), std::string("\xff\xff\xff\xff\0\0\0\xff", 8));
    EXPECT_EQ(bgra.substr(8, 8), bgra.substr(0, 8));
    EXPECT_TRUE(Nv12ToBgra(nv12, sizeof nv12 - 1, 2, 2, 4).empty());
    // A stride of 1 is shorter than the 2 pixels of a row and is refused, although the buffer is
    // long enough.
    EXPECT_TRUE(Nv12ToBgra(nv12, sizeof nv12, 2, 2, 1).empty());
}

TEST(MediaRules, AnOddWidthNeedsRoomForItsLastChromaPair)
{
    // 3 × 2: the third pixel's pair is bytes 2 and 3 of the chroma row, so
    // rows of 3 cannot hold it (the buffer's last byte would be passed).
    const std::uint8_t tight[] = {235, 235, 16, 235, 235, 16, 128, 128, 128};
    // The length alone looks right, since three rows of 3 are the 9 bytes given. The refusal has
    // to come from the chroma row needing 4.
    EXPECT_TRUE(Nv12ToBgra(tight, sizeof tight, 3, 2, 3).empty());
    const std::uint8_t rows[] = {235, 235, 16, 9, 235, 235, 16, 9, 128, 128, 128, 128};
    const std::string bgra = Nv12ToBgra(rows, sizeof rows, 3, 2, 4);
    ASSERT_EQ(bgra.size(), 24u);
    // The third pixel starts at byte 8 and is black, which shows that the odd last column is
    // converted too.
    EXPECT_EQ(bgra.substr(8, 4), std::string("\0\0\0\xff", 4));
    EXPECT_EQ(bgra.substr(0, 4), std::string("\xff\xff\xff\xff", 4));
}

TEST(MediaRules, SourcesOtherThanLocalFilesAndWebAddressesAreRefused)
{
    struct Case {
        const char *source;
        FrameSourceKind kind;
    };
    // A colon is accepted only in a drive letter followed by a slash of either kind, or in an http
    // or https address, whatever its case. Paths starting with two slashes are refused in both
    // spellings, and so is a drive letter without a slash after it.
    const Case cases[] = {
        {"C:\\Users\\a\\video.mp4", FrameSourceKind::LocalFile},
        {"C:/Users/a/video.mp4", FrameSourceKind::LocalFile},
        {"video.mp4", FrameSourceKind::LocalFile},
        {"https://cdn.example/v.mp4", FrameSourceKind::HttpUrl},
        {"HTTP://cdn.example/v.mp4", FrameSourceKind::HttpUrl},
        {"file:///C:/video.mp4", FrameSourceKind::Refused},
        {"\\\\server\\share\\video.mp4", FrameSourceKind::Refused},
        {"//server/share/video.mp4", FrameSourceKind::Refused},
        {"\\\\?\\C:\\video.mp4", FrameSourceKind::Refused},
        {"\\\\.\\PhysicalDrive0", FrameSourceKind::Refused},
        {"ftp://example/v.mp4", FrameSourceKind::Refused},
        {"C:video.mp4", FrameSourceKind::Refused},
        {"", FrameSourceKind::Refused},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClassifyFrameSource(c.source), c.kind) << c.source;
    }
}

TEST(MediaRules, JsonTextsQuotePathsAndKeepTheirLetters)
{
    EXPECT_EQ(JsonQuote("C:\\Temp\\видео.mp4"), "\"C:\\\\Temp\\\\видео.mp4\"");
    EXPECT_EQ(JsonQuote("a\"b\tc\nd"), "\"a\\\"b\\u0009c\\u000Ad\"");
    TranscodeResult result;
    result.path = WideText("C:\\Users\\Аня\\Temp\\Velmina\\video\\X.mp4");
    result.width = 1280;
    result.height = 720;
    // A size of -1 is written out as it is, neither left out nor turned into 0.
    result.fileSize = -1;
    result.durationMs = 5000;
    EXPECT_EQ(CompressionJson(result), "{\"path\":\"C:\\\\Users\\\\Аня\\\\Temp\\\\Velmina\\\\video\\\\X.mp4\",\"width\":1280,"
                                       "\"height\":720,\"orientation\":0,\"filesize\":-1,\"duration\":5000,\"isCancel\":false}");
    FrameResult frame;
    frame.width = 1080;
    frame.height = 1920;
    frame.durationMs = 12345;
    EXPECT_EQ(MediaInfoJson("v.mp4", frame), "{\"path\":\"v.mp4\",\"width\":1080,\"height\":1920,\"orientation\":0,\"duration\":12345}");
}

TEST(MediaRules, OutputNamesAreTheGuidWithoutBraces)
{
    // Each field keeps its leading zeros, so 0x0a0b gives 0A0B and the byte 0x00 gives 00. Without
    // them names would differ in length.
    EXPECT_EQ(OutputFileName(0x0123abcd, 0x4e5f, 0x0a0b, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01, 0x02, 0x03}),
              L"0123ABCD-4E5F-0A0B-DEAD-BEEF00010203.mp4");
}

} // namespace
} // namespace velmina
