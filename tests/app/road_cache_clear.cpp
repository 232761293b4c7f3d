#include "app/road_cache_clear.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/storage_statistics.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "ui/storage/memory_cache_settings_screen.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace cache_clear_road {

const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");

// The bytes of the files in the folder and below it.
qint64 bytesUnder(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

qint64 photoBytes(const MemoryCacheStats &stats)
{
    for (const auto &[kind, bytes] : stats.bytesByKind)
        if (kind == QStringLiteral("Фото"))
            return bytes;
    return 0;
}

// What the page's "Что занимает память" card says beside "Фото"; none when
// it has no such line.
std::optional<QString> photoLineShown(QWidget &window)
{
    QWidget *card = visibleOne<QWidget>(window, QStringLiteral("memory-kinds"));
    if (!card)
        return std::nullopt;
    const QList<QLabel *> labels = card->findChildren<QLabel *>();
    for (qsizetype i = 0; i + 1 < labels.size(); ++i)
        if (labels[i]->isVisible() && labels[i]->text() == QStringLiteral("Фото"))
            return labels[i + 1]->text();
    return std::nullopt;
}

// A new video from Boris, sent to the open chat; its id.
std::optional<QString> videoFromBoris(const QString &name)
{
    const QString path = QDir(qEnvironmentVariable("HOME")).filePath(name);
    // Ten frames at least: a decoder gives nothing for a lone frame.
    TestVideoSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.minFrames = 10;
    if (!makeTestVideo(path, spec))
        return std::nullopt;
    QFile clip(path);
    if (!clip.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = clip.readAll();
    if (!uploadToTestServer(name, bytes))
        return std::nullopt;
    return receiveMessage(kBorisChat, kBoris, kAnna,
                          Json{{"type", "video"},
                               {"fileUrl", toStd(QStringLiteral("/uploads/") + name)},
                               {"fileName", toStd(name)},
                               {"size", bytes.size()}},
                          QStringLiteral("video"));
}

// Boris's chat as the window shows it now: a page opened again replaces the
// one before, which is deleted later.
ChatDetailScreen *borisChatShown(QWidget &window)
{
    for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
        if (page->isVisible() && page->selection().chatId == kBorisChat)
            return page;
    return nullptr;
}

// Whether the message's video tile shows a poster the host made for it.
bool posterShown(PersonAtWindow &person, QWidget &window, const QString &messageId)
{
    ChatDetailScreen *chat = borisChatShown(window);
    if (!chat || !partOfMessage(person, chat, messageId, QStringLiteral("video")))
        return false;
    VideoPosterSource *posters = chat->bubbles().videoPosters();
    MessageListView *list = chat->list();
    for (int i = 0; posters && i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->id != messageId)
            continue;
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        const auto poster = layout ? posters->known(layout->attachment.source) : std::nullopt;
        return poster && !poster->image.isNull();
    }
    return false;
}

} // namespace cache_clear_road

void cacheClearRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace cache_clear_road;
    ASSERT_TRUE(openChatFromList(person, window, kBorisChat));
    // A video before the clear gets its poster from the host.
    const std::optional<QString> before = videoFromBoris(QStringLiteral("road_before_clear.mov"));
    ASSERT_TRUE(before) << "the server did not take the first video";
    EXPECT_TRUE(processEventsUntil([&] { return posterShown(person, window, *before); }, 20000))
        << "the video before the clear got no poster";

    // The pictures fetched on the way (the tall one, at the least) are on
    // disk, and the page counts them as photos.
    const QString pictures = state.paths().pictureCacheDir();
    const qint64 fetched = bytesUnder(pictures);
    ASSERT_GT(fetched, 0) << "no fetched picture in " << pictures.toStdString();
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Память и кэш")));
    MemoryCacheSettingsScreen *memory = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        memory = visibleOne<MemoryCacheSettingsScreen>(window);
        return memory && !memory->loading() && memory->stats();
    })) << "the storage page did not load";
    const qint64 counted = photoBytes(*memory->stats());
    EXPECT_GE(counted, fetched) << "the page counts " << counted << " B of photos, the fetched pictures are " << fetched
                                << " B";
    const std::optional<QString> said = photoLineShown(window);
    EXPECT_EQ(said.value_or(QString()), formatStorageSize(counted)) << "the page's line of photos";
    person.shoot(QStringLiteral("cache_clear_a_counted"));

    ASSERT_TRUE(clickWidget(person, visibleOne<QWidget>(window, QStringLiteral("memory-clear-cache")),
                            "\"Очистить кэш\""));
    QWidget *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = visibleOne<QWidget>(window, QStringLiteral("memory-clear-confirm"))); }))
        << "no clearing question";
    ASSERT_TRUE(clickWidget(person, confirm, "\"Очистить\""));
    EXPECT_TRUE(processEventsUntil([&] { return bytesUnder(pictures) == 0; }, 20000))
        << bytesUnder(pictures) << " B of fetched pictures stayed";
    ASSERT_TRUE(processEventsUntil([&] { return !memory->clearing() && !memory->loading() && memory->stats(); }));
    EXPECT_LE(photoBytes(*memory->stats()), counted - fetched) << "the page still counts the cleared pictures";
    person.shoot(QStringLiteral("cache_clear_b_cleared"));
    ASSERT_TRUE(clickWidget(person, visibleOne<QWidget>(window, QStringLiteral("memory-back")), "the page's back button"));
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(clickWidget(person, chats, "the chats entry"));

    // A video after the clear gets its poster too: what the host's frame
    // grabber needs was not in the emptied folders.
    ASSERT_TRUE(openChatFromList(person, window, kBorisChat));
    const std::optional<QString> after = videoFromBoris(QStringLiteral("road_after_clear.mov"));
    ASSERT_TRUE(after) << "the server did not take the second video";
    EXPECT_TRUE(processEventsUntil([&] { return posterShown(person, window, *after); }, 20000))
        << "the video after the clear got no poster";
    person.shoot(QStringLiteral("cache_clear_c_poster_after"));
}

} // namespace velmina::testing
