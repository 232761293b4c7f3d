// The files a person attaches, read within the section's limits: bytes
// handed over, a stream read only up to the limit and let go, a file at a
// path never read whole; a declared size over the limit refused unread. And
// the readers of the service's maps.

#include "services/posts/posts_uploads.h"
#include "services/posts/posts_values.h"

#include "support/test_support.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

struct Read {
    std::optional<QByteArray> value;
    QString error;
};

Read finished(QCoro::Task<QByteArray> task)
{
    Read read;
    try {
        read.value = runTask(std::move(task));
    } catch (...) {
        read.error = postsErrorText(std::current_exception());
    }
    return read;
}

TEST(PostsUploads, TheLimitsHoldWhateverWayTheBytesCome)
{
    struct Case {
        const char *name;
        qint64 size;
        const char *error; // empty: passes
    };
    const Case cases[] = {
        {"doc.pdf", kPostsFileLimit, ""},
        {"doc.pdf", kPostsFileLimit + 1, "Файл пуст или превышает допустимый размер"},
        {"X.GIF", 20 * 1024 * 1024, ""},
        {"clip.mp4", kPostsVideoLimit + 1, "Файл пуст или превышает допустимый размер"},
        {"empty.png", 0, "Файл пуст или превышает допустимый размер"},
    };
    for (const Case &c : cases) {
        const Read read = finished(readUploadBytes({.name = QString::fromUtf8(c.name), .bytes = QByteArray(c.size, 'b')}));
        EXPECT_EQ(read.error, QString::fromUtf8(c.error)) << c.name << " " << c.size;
    }
    // A declared size over the limit is refused before any byte is read.
    EXPECT_EQ(finished(readUploadBytes({.name = QStringLiteral("a.png"), .declaredSize = kPostsFileLimit + 1})).error,
              QStringLiteral("Фото и документы — до 12 МБ"));
    EXPECT_EQ(finished(readUploadBytes({.name = QStringLiteral("a.webm"), .declaredSize = kPostsVideoLimit + 1})).error,
              QStringLiteral("Видео — до 64 МБ"));

    // A stream is read only up to the limit and then let go.
    int chunks = 0;
    bool released = false;
    const auto stream = [&](int count, qint64 last) {
        chunks = 0;
        released = false;
        return PostUploadFile::Stream{
            [&chunks, count, last]() -> QCoro::Task<std::optional<QByteArray>> {
                ++chunks;
                if (chunks > count)
                    co_return std::nullopt;
                co_return QByteArray(chunks == count ? last : 4 * 1024 * 1024, 's');
            },
            [&released] { released = true; }};
    };
    EXPECT_EQ(finished(readUploadBytes({.name = QStringLiteral("doc.pdf"), .stream = stream(3, 4 * 1024 * 1024)})).value->size(),
              kPostsFileLimit);
    EXPECT_TRUE(released);
    EXPECT_EQ(finished(readUploadBytes({.name = QStringLiteral("doc.pdf"), .stream = stream(4, 1)})).error,
              QStringLiteral("Файл превышает допустимый размер"));
    EXPECT_EQ(chunks, 4) << "read on past the limit";
    EXPECT_TRUE(released);

    // A file at a path: a large one is never read whole.
    TempDir dir;
    QFile large(dir.file(QStringLiteral("large.pdf")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(kPostsFileLimit * 4));
    large.close();
    EXPECT_EQ(finished(readUploadBytes({.name = QStringLiteral("large.pdf"), .path = large.fileName()})).error,
              QStringLiteral("Файл пуст или превышает допустимый размер"));
}

TEST(PostsValues, MapsAreReadLenientlyAndErrorsAsTheirText)
{
    EXPECT_EQ(postsMap(Json::array({1})), Json::object());
    EXPECT_EQ(postsMap(Json{{"a", 1}}), (Json{{"a", 1}}));
    const std::vector<Json> maps = postsMapList(Json::array({Json{{"id", "a"}}, "text", 3, Json{{"id", "b"}}}));
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1]["id"], "b");
    EXPECT_TRUE(postsMapList(Json{{"id", "a"}}).empty());
    EXPECT_EQ(postsErrorText(PostsError(PostsError::Kind::argument, QStringLiteral("Некорректный путь"))),
              QStringLiteral("Некорректный путь"));
    EXPECT_EQ(postsErrorText(std::runtime_error("other")), QStringLiteral("other"));
    // The checks read the values as given, the wire one segment each.
    const PostsPath path{{QStringLiteral("resolve"), QStringLiteral("a/../b?c")}, {{QStringLiteral("x"), QString()}}};
    EXPECT_EQ(path.text(), QStringLiteral("/resolve/a/../b?c?x"));
    EXPECT_EQ(path.encoded(), QStringLiteral("/resolve/a%2F..%2Fb%3Fc"));
    EXPECT_EQ(PostsPath{}.text(), QStringLiteral("/"));
    EXPECT_EQ(PostsPath{}.encoded(), QString());
}

} // namespace
} // namespace velmina::testing
