// The transcoder leaves an MP4 of the fitted size or nothing at all. Wine
// has no H.264 encoder, so there every transcode fails, cleanly.

#include "transcoder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmina {
namespace {

int FilesIn(const std::wstring &folder)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

TEST(Transcoder, TheCacheFolderIsVelminasOwnInTheTemporaryFolder)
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

TEST(Transcoder, AVideoBecomesAFittedMp4OrLeavesNothing)
{
    ClearMediaCache();
    TranscodeRequest request;
    request.path = Fixture("landscape.mp4");
    request.targetShortSide = 720;
    request.frameRate = 30;
    std::atomic<bool> cancel{false};
    TranscodeResult result;
    if (Transcode(request, cancel, {}, result)) {
        EXPECT_EQ(result.width, 1280);
        EXPECT_EQ(result.height, 720);
        EXPECT_GT(result.fileSize, 0);
        EXPECT_TRUE(std::filesystem::exists(result.path));
    } else {
        EXPECT_EQ(FilesIn(MediaCacheDirectory()), 0);
    }
    ClearMediaCache();
}

TEST(Transcoder, ATextFileOrACancelledRunLeavesNoFile)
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
