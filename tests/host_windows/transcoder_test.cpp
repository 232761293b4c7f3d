// The transcoder leaves an MP4 of the fitted size or nothing at all. Wine
// has no H.264 encoder, so there every transcode fails, cleanly; the
// success path needs the system's encoder (Windows has one).

#include "transcoder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>

#include <cstdio>
#include <filesystem>

namespace velmina {
namespace {

// Each run of the tests gets a temporary folder of its own (the system's
// is shared by every copy running at once), and with it a cache folder.
class Transcoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t buffer[MAX_PATH + 1] = {};
        saved_.assign(buffer, GetEnvironmentVariableW(L"TMP", buffer, MAX_PATH + 1));
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, base);
        own_ = std::wstring(base) + L"velmina-transcoder-" + std::to_wstring(GetCurrentProcessId());
        std::filesystem::create_directories(own_);
        SetEnvironmentVariableW(L"TMP", own_.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"TMP", saved_.empty() ? nullptr : saved_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(own_, ignored);
    }

    std::wstring saved_;
    std::wstring own_;
};

int FilesIn(const std::wstring &folder)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

TEST_F(Transcoder, TheCacheFolderIsVelminasOwnInTheTemporaryFolder)
{
    const std::wstring folder = MediaCacheDirectory();
    ASSERT_GT(folder.size(), 14u);
    EXPECT_EQ(folder.substr(folder.size() - 14), L"\\Velmina\\video");
    std::filesystem::create_directories(folder + L"\\inner");
    ClearMediaCache();
    EXPECT_FALSE(std::filesystem::exists(folder));
    ClearMediaCache(); // nothing there: nothing to report
}

#ifdef VELMINA_MEDIA_FIXTURES
std::wstring Fixture(const char *name)
{
    return WideText(std::string(VELMINA_MEDIA_FIXTURES) + "/" + name);
}

// Whether the system can write H.264 at all: the fitted MP4 needs its encoder.
bool SystemHasH264Encoder()
{
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
    IMFActivate **found = nullptr;
    UINT32 count = 0;
    if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_ALL, nullptr, &output, &found, &count)))
        return false;
    for (UINT32 i = 0; i < count; ++i)
        found[i]->Release();
    CoTaskMemFree(found);
    return count > 0;
}

// One of the two ways is proved, and the test says which: with an encoder
// the video becomes a fitted MP4; without one (as under Wine) the transcode
// refuses and leaves nothing. A failure while an encoder is there proves
// neither, and fails.
TEST_F(Transcoder, AVideoBecomesAFittedMp4OrLeavesNothing)
{
    ClearMediaCache();
    const bool encoder = SystemHasH264Encoder();
    TranscodeRequest request;
    request.path = Fixture("landscape.mp4");
    request.targetShortSide = 720;
    request.frameRate = 30;
    std::atomic<bool> cancel{false};
    TranscodeResult result;
    if (Transcode(request, cancel, {}, result)) {
        RecordProperty("proved", "fitted mp4");
        std::printf("proved: the video became a fitted MP4\n");
        EXPECT_EQ(result.width, 1280);
        EXPECT_EQ(result.height, 720);
        EXPECT_GT(result.fileSize, 0);
        EXPECT_TRUE(std::filesystem::exists(result.path));
        EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(result.path)), result.fileSize);
    } else {
        ASSERT_FALSE(encoder) << "the system has an H.264 encoder, yet the transcode failed: neither way is proved";
        RecordProperty("proved", "clean refusal");
        std::printf("proved: without an H.264 encoder the transcode refused and left nothing\n");
        EXPECT_EQ(FilesIn(MediaCacheDirectory()), 0);
    }
    ClearMediaCache();
}

TEST_F(Transcoder, ATextFileOrACancelledRunLeavesNoFile)
{
    ClearMediaCache();
    std::atomic<bool> cancel{false};
    TranscodeResult result;
    TranscodeRequest text;
    text.path = Fixture("text.txt");
    EXPECT_FALSE(Transcode(text, cancel, {}, result));
    TranscodeRequest video;
    video.path = Fixture("landscape.mp4");
    cancel = true;
    EXPECT_FALSE(Transcode(video, cancel, {}, result));
    EXPECT_EQ(FilesIn(MediaCacheDirectory()), 0);
    TranscodeRequest none;
    EXPECT_FALSE(Transcode(none, cancel, {}, result));
}
#endif

} // namespace
} // namespace velmina
