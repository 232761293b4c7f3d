// The names media sends use: kinds by name, clean and readable names, the
// image type from the first bytes.

#include "state/media/media_names.h"
#include "state/downloads/download_names.h"

#include <QtCore/QDateTime>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Dated names below spell this moment as 2025-03-05_09-07-03, with each part padded to two digits.
// It is built in local time, so the expected text is the same in whatever time zone the tests run.
const QDateTime kAt(QDate(2025, 3, 5), QTime(9, 7, 3), Qt::LocalTime);

// Each text goes through both the image and the video check, so a row also fixes what the other
// check must answer; "clip.3gpp pic.bmp" names both kinds and has to pass both.
TEST(MediaNames, KindsByNameOnLowerCasedText)
{
    // An extension counts when a space, a "?", a "#" or the end of the text follows it. "doc.pdf
    // pic.webp" is therefore an image through its second word, while "photo.jpgx" is nothing,
    // because a letter follows "jpg".
    const struct {
        const char *text;
        bool image;
        bool video;
    } cases[] = {
        {"IMG_1.HEIC", true, false},        {"IMG_2.JPG", true, false},
        {"a.png?x=1", true, false},         {"x.gif#f", true, false},
        {"doc.pdf pic.webp", true, false},  {"photo.jpgx", false, false},
        {"movie.ts", false, true},          {"C:\\v\\clip.MP4", false, true},
        {"clip.3gpp pic.bmp", true, true},  {"report.docx", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(looksLikeImageFile(QString::fromUtf8(c.text)), c.image) << c.text;
        EXPECT_EQ(looksLikeVideoFile(QString::fromUtf8(c.text)), c.video) << c.text;
    }
}

TEST(MediaNames, UploadNamesAreCleanAndMachineNamesReadable)
{
    // A name of a few digits, a scaled_ or picked_ name or a UUID gives way to the kind and the
    // time, with the extension lower-cased: "123.JPG" becomes photo_2025-03-05_09-07-03.jpg.
    // "IMG_0042.JPG", the 13-digit name and "123.txt" stay as they are. Other characters turn into
    // one underscore each, so five Cyrillic letters and a space give six. Windows device names get
    // a leading underscore even with two extensions, but "console.txt" merely begins like one.
    // U+202E would show the text after it reversed, hiding the real .exe ending.
    const struct {
        const char *name;
        const char *fallback;
        const char *expected;
    } cases[] = {
        {"photo.tar.gz", "file", "photo.tar.gz"},
        {"scaled_1234.jpeg", "file", "photo_2025-03-05_09-07-03.jpeg"},
        {"123.JPG", "file", "photo_2025-03-05_09-07-03.jpg"},
        {"IMG_0042.JPG", "file", "IMG_0042.JPG"},
        {"1234567890123.jpg", "file", "1234567890123.jpg"},
        {"Отчёт 2024.pdf", "file", "______2024.pdf"},
        {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.mp4", "file", "video_2025-03-05_09-07-03.mp4"},
        {"picked_1700_42.png", "file", "photo_2025-03-05_09-07-03.png"},
        {"..\\..\\evil.exe", "file", ".._.._evil.exe"},
        {"../../.bashrc", "file", ".._.._.bashrc"},
        {"..", "file", "file"},
        {"   ", "upload.bin", "upload.bin"},
        {"123.txt", "file", "123.txt"},
        {"con.txt", "file", "_con.txt"},
        {"NUL", "file", "_NUL"},
        {"COM1.log.txt", "file", "_COM1.log.txt"},
        {"console.txt", "file", "console.txt"},
        {"a\u202Egpj.exe", "file", "a_gpj.exe"},
    };
    // The time is passed in, so the dated names don't depend on when the test runs.
    for (const auto &c : cases)
        EXPECT_EQ(safeUploadFileName(QString::fromUtf8(c.name), QString::fromUtf8(c.fallback), kAt),
                  QString::fromUtf8(c.expected))
            << c.name;
}

TEST(MediaNames, ExtensionsStemsAndVideoNames)
{
    // The query is cut off before the extension is read, and the result is lower-cased with its
    // dot. The next two lines give nothing: a final dot has no letters after it, and the dot in
    // "/a.b/" belongs to a folder.
    EXPECT_EQ(pathExtension(QStringLiteral("C:\\a\\clip.MP4?x=1")), QStringLiteral(".mp4"));
    EXPECT_EQ(pathExtension(QStringLiteral("C:\\a\\clip.")), QString());
    EXPECT_EQ(pathExtension(QStringLiteral("/a.b/noext")), QString());
    EXPECT_TRUE(isVideoExtension(QStringLiteral(".TS")));
    EXPECT_FALSE(isVideoExtension(QStringLiteral(".txt")));
    // With no name given, the last part of the path is used, and since "rec" has no extension
    // either, .mp4 is added.
    EXPECT_EQ(videoUploadFileName({}, QStringLiteral("C:\\v\\rec"), kAt), QStringLiteral("rec.mp4"));
    // Only the last extension is looked at. ".txt" is not a video extension, so the path's .webm
    // is appended after it, and the earlier ".mov" doesn't help.
    EXPECT_EQ(videoUploadFileName(QStringLiteral("clip.mov.txt"), QStringLiteral("C:\\v\\x.webm"), kAt),
              QStringLiteral("clip.mov.txt.webm"));
    EXPECT_EQ(videoUploadFileName(QStringLiteral("clip"), QStringLiteral("/v/clip"), kAt), QStringLiteral("clip.mp4"));
    EXPECT_EQ(videoUploadFileName(QStringLiteral("movie.avi"), QStringLiteral("/v/movie.avi"), kAt),
              QStringLiteral("movie.avi"));
    // Only the last extension is dropped: "my photo.final.jpg" keeps ".final", and its space
    // becomes an underscore.
    EXPECT_EQ(safeFileStem(QStringLiteral("my photo.final.jpg"), QStringLiteral("photo")),
              QStringLiteral("my_photo.final"));
    // A dot at the very start opens the name, not an extension, so nothing is cut and the fallback
    // isn't needed.
    EXPECT_EQ(safeFileStem(QStringLiteral(".hidden"), QStringLiteral("photo")), QStringLiteral(".hidden"));
    // Four letters become four underscores. That still counts as a stem, so the fallback "photo"
    // is not used.
    EXPECT_EQ(safeFileStem(QStringLiteral("фото.jpg"), QStringLiteral("photo")), QStringLiteral("____"));
    // Both kinds of slash separate folders, even mixed in one path and on any platform.
    EXPECT_EQ(fileNameFromPath(QStringLiteral("C:\\a/b\\c.png")), QStringLiteral("c.png"));
    // Two leading slashes of either kind mark a share or a device. In the source each backslash is
    // doubled, so the first path really begins with two of them.
    for (const char *path : {"\\\\server\\share\\a.png", "\\\\.\\PhysicalDrive0", "//server/share/a.png"})
        EXPECT_TRUE(isNetworkOrDevicePath(QString::fromUtf8(path))) << path;
    EXPECT_FALSE(isNetworkOrDevicePath(QStringLiteral("C:\\Users\\a.png")));
    EXPECT_FALSE(isNetworkOrDevicePath(QStringLiteral("/home/a.png")));
}

TEST(MediaNames, ImageExtensionFollowsTheContent)
{
    // The eight signature bytes and four filler characters make 12. The lengths are given by hand
    // because a QByteArray built from a bare literal stops at the first zero byte, which would cut
    // the WebP sample down to "RIFF".
    const QByteArray png("\x89PNG\r\n\x1a\n0000", 12);
    const QByteArray jpeg("\xff\xd8\xff\xe0", 4);
    const QByteArray gif("GIF89a....", 10);
    const QByteArray webp("RIFF\0\0\0\0WEBPVP8 ", 16);
    // The content decides and the name follows: PNG bytes turn "scan.jpg" into "scan.png". ".jpeg"
    // is already right for JPEG bytes and stays, and bytes of no known type leave the name alone.
    // In ".jpg" the leading dot starts the name, so the right extension is appended, giving
    // ".jpg.png".
    const struct {
        QByteArray head;
        const char *name;
        const char *expected;
    } cases[] = {
        {png, "scan.jpg", "scan.png"},       {jpeg, "photo.jpeg", "photo.jpeg"},
        {jpeg, "noext", "noext.jpg"},        {QByteArray("hello"), "note.jpg", "note.jpg"},
        {gif, "anim.jpg", "anim.gif"},       {webp, "sticker.png", "sticker.webp"},
        {png, ".png", ".png"},               {png, ".jpg", ".jpg.png"},
        {jpeg, "clipboard.png", "clipboard.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(correctImageExtension(c.head, QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(MediaNames, PolicyKeepsAnimatedAndModernFormats)
{
    // Case and surrounding spaces are ignored, as "b.WEBP" and " d.heif " show.
    for (const char *name : {"a.gif", "b.WEBP", "c.heic", " d.heif "})
        EXPECT_FALSE(ImagePreparationPolicy::forPath(QString::fromUtf8(name)).recompress) << name;
    // An ordinary JPEG is the contrast to the names above: it is recompressed, with these two
    // values as its limits.
    const ImagePreparationPolicy jpeg = ImagePreparationPolicy::forPath(QStringLiteral("x.jpg"));
    EXPECT_TRUE(jpeg.recompress);
    EXPECT_EQ(jpeg.maxSide, 1920);
    EXPECT_EQ(jpeg.quality, 76);
}

} // namespace
// "Сохранить в галерею": the name a photo or video goes under (through the
// download's safe name), and the addresses that are never followed.
TEST(MediaSave, NamesFromTheMessageAndRefusedAddresses)
{
    const QString url = QStringLiteral("https://cdn.example/m/abc");
    // The message time ends in Z, so it is UTC, while the saved name shows local time. The
    // expected text makes the same conversion: three hours ahead of UTC it reads
    // 2025-03-05_12-07-03.
    const QString dated = QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3), Qt::UTC)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // A blank name falls back to photo.jpg or video.mp4 by type. A name of digits alone is
    // replaced by the message date, but stays when that date can't be parsed. "Holiday.PNG" loses
    // just its outer spaces, although a good date is there to use.
    const struct {
        const char *type;
        const char *fileName;
        const char *createdAt;
        QString saved;
    } cases[] = {
        {"image", "", "", QStringLiteral("photo.jpg")},
        {"video", "  ", "", QStringLiteral("video.mp4")},
        {"image", "1712345678.jpg", "2025-03-05T09:07:03Z", QStringLiteral("photo_") + dated + QStringLiteral(".jpg")},
        {"image", "1712345678.jpg", "not a date", QStringLiteral("1712345678.jpg")},
        {"image", " Holiday.PNG ", "2025-03-05T09:07:03Z", QStringLiteral("Holiday.PNG")},
        {"image", "CON.jpg", "", QStringLiteral("_CON.jpg")},
    };
    for (const auto &c : cases) {
        const auto save = mediaSaveRequest(QString::fromUtf8(c.type), QString::fromUtf8(c.fileName), url,
                                           QString::fromUtf8(c.createdAt));
        // The request is dereferenced right below, so the test has to stop here when there is
        // none.
        ASSERT_TRUE(save) << c.fileName;
        EXPECT_EQ(save->url, url);
        EXPECT_EQ(safeDownloadFileName(save->name, save->url, 1), c.saved) << c.fileName;
    }
    // Refused are file addresses in any letter case, shares with either slash, drive paths with
    // either slash and blank text. A drive letter followed by a colon must not be taken for a URL
    // scheme.
    for (const char *refused : {"file:///etc/passwd", "FILE:C:/Users/a.jpg", "\\\\host\\share\\a.jpg", "//host/share/a.jpg",
                                "C:\\a\\b.jpg", "c:/a/b.jpg", "", "   "})
        EXPECT_FALSE(mediaSaveRequest(QStringLiteral("image"), {}, QString::fromUtf8(refused), {})) << refused;
}

TEST(StickerPacks, PackOfAStickerMessage)
{
    // The id has the UUID shape of 8-4-4-4-12 characters; the last row puts "short" in the same
    // place of the address and must find nothing.
    const QString id = QStringLiteral("0123abcd-0123-4567-89ab-0123456789ab");
    // A workshop address wins over a pack id passed along with it. Otherwise a passed id wins over
    // the address, and last comes the file name under /stickers/, percent-decoded, lower-cased and
    // without its final number: "Big%20Cats7.webp" gives "big cats". Without a number, or under
    // another folder, there is no pack.
    const struct {
        QString url;
        const char *packId;
        const char *stickerPackId;
        const char *workshop;
        const char *pack;
    } cases[] = {
        {QStringLiteral("https://x.example/api/sticker-workshop/media/") + id + QStringLiteral("/file.webp"), "p", "", "", ""},
        {QStringLiteral("https://x.example/stickers/Cats12.webp"), "", "", "", "cats"},
        {QStringLiteral("https://x.example/stickers/Big%20Cats7.webp"), "", "", "", "big cats"},
        {QStringLiteral("https://x.example/stickers/Cats12.webp"), "dogs", "", "", "dogs"},
        {QStringLiteral("https://x.example/stickers/Cats12.webp"), "", "owls", "", "owls"},
        {QStringLiteral("https://x.example/stickers/cats.webp"), "", "", "", ""},
        {QStringLiteral("https://x.example/media/Cats12.webp"), "", "", "", ""},
        {QStringLiteral("https://x.example/api/sticker-workshop/media/short/file.webp"), "", "", "", ""},
    };
    for (const auto &c : cases) {
        const StickerPackLookup found =
            stickerPackLookup(c.url, QString::fromUtf8(c.packId), QString::fromUtf8(c.stickerPackId));
        // An address holding the id must yield that id and an empty pack, even though its row
        // passes "p".
        const QString workshop = c.url.contains(id) ? id : QString();
        EXPECT_EQ(found.workshopMediaId, workshop) << c.url.toStdString();
        EXPECT_EQ(found.packId, workshop.isEmpty() ? QString::fromUtf8(c.pack) : QString()) << c.url.toStdString();
    }
}

} // namespace velmina::testing
