// The chat list of a large account: 10,000 chats of every kind filtered into
// a folder with the unread chats counted for each of six folders (done when
// the list, the folders or the chat states change), worked out afresh and
// after one chat changed (a new message: the chat moves to the top with
// one more unread; the budget: 4 ms), and one frame of the
// chats tab painted over that list (only the rows in view are drawn), and
// the custom folder editor opened over it, its painted checkbox list shown
// and drawn once (the bar to beat: 100 ms).

#include "support/signed_in_account.h"

#include "state/chat_states/chat_states.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/chats/chat_list_filter.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"

#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

using bench::isoAt;
using bench::kMe;

QString idOf(const char *prefix, int i)
{
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 20, 16, QLatin1Char('0'));
}

// Private chats, groups (some with a bot), channels and bots, in turn.
Json chatMap(int i)
{
    const std::string id = idOf("65b0", i).toStdString();
    const std::string peer = idOf("65c0", i).toStdString();
    static const char *types[] = {"private", "group", "channel", "private", "group"};
    Json me{{"_id", kMe.toStdString()}, {"username", "Анна"}};
    Json other{{"_id", peer}, {"username", "Собеседник"}, {"isBot", i % 7 == 0}};
    return Json{{"_id", id},
                {"type", types[i % 5]},
                {"name", "Чат"},
                {"participants", Json::array({me, other})},
                {"lastMessage",
                 Json{{"_id", id + "m"},
                      {"chatId", id},
                      {"sender", other},
                      {"content", "Последнее сообщение в этом чате"},
                      {"type", "text"},
                      {"createdAt", isoAt(i)}}},
                {"updatedAt", isoAt(i)},
                {"unreadCount", i % 4}};
}

Json chatList(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(chatMap(i));
    return list;
}

QList<ChatFolder> sixFolders(int count)
{
    QList<ChatFolder> folders = ChatFolder::builtInFolders();
    for (int f = 0; f < 2; ++f) {
        ChatFolder custom;
        custom.folderId = QStringLiteral("folder_%1").arg(f);
        custom.title = QStringLiteral("Работа %1").arg(f);
        for (int i = f; i < count; i += 10)
            custom.chatIds.append(idOf("65b0", i));
        folders.append(custom);
    }
    return folders;
}

void BM_FilterAndCountUnreadPerFolder(benchmark::State &run)
{
    bench::SignedInAccount account;
    ChatsStateTestAccess::applyLoaded(account.state->chats(), chatList(static_cast<int>(run.range(0))));
    const ChatsState::ChatList chats = account.state->chats().sortedChats();
    const QList<ChatFolder> folders = sixFolders(static_cast<int>(run.range(0)));
    QSet<QString> archived;
    for (int i = 0; i < run.range(0); i += 50)
        archived.insert(idOf("65b0", i));
    const auto isArchived = [&](const QString &id) { return archived.contains(id); };
    const auto never = [](const QString &) { return false; };
    for (auto _ : run) {
        const ChatsTabModel::Filtered shown = ChatsTabModel::filter(*chats, folders[1], kMe, isArchived, never);
        const QHash<QString, int> unread = ChatsTabModel::unreadPerFolder(*chats, folders, kMe, isArchived, never);
        benchmark::DoNotOptimize(shown.shown.size());
        benchmark::DoNotOptimize(unread.size());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_FilterAndCountUnreadPerFolder)->Arg(10'000)->Unit(benchmark::kMillisecond);

// What the chats tab pays for each change of the list: one chat's record
// replaced and moved to the top, every other record the same, filtered and
// counted by the filter that saw the list before.
void BM_FilterAndCountUnreadAfterOneChatChanged(benchmark::State &run)
{
    bench::SignedInAccount account;
    ChatsStateTestAccess::applyLoaded(account.state->chats(), chatList(static_cast<int>(run.range(0))));
    std::vector<ChatPtr> chats = *account.state->chats().sortedChats();
    const QList<ChatFolder> folders = sixFolders(static_cast<int>(run.range(0)));
    QSet<QString> archived;
    for (int i = 0; i < run.range(0); i += 50)
        archived.insert(idOf("65b0", i));
    const ChatListFilter::Looks looks{.statesRevision = 1,
                                      .isArchived = [&](const QString &id) { return archived.contains(id); },
                                      .isMarkedUnread = [](const QString &) { return false; },
                                      .hasDraft = [](const QString &) { return false; }};
    ChatListFilter filter;
    filter.filter(chats, folders[1], kMe, looks);
    filter.unreadPerFolder(chats, folders, kMe, looks);
    std::size_t next = chats.size() / 2;
    for (auto _ : run) {
        run.PauseTiming();
        // The new message's chat: another record, on top.
        auto changed = std::make_shared<Chat>(*chats[next]);
        changed->unreadCount += 1;
        chats.erase(chats.begin() + static_cast<std::ptrdiff_t>(next));
        chats.insert(chats.begin(), std::move(changed));
        next = (next + 7) % chats.size();
        run.ResumeTiming();
        const ChatListFilter::Filtered shown = filter.filter(chats, folders[1], kMe, looks);
        const QHash<QString, int> unread = filter.unreadPerFolder(chats, folders, kMe, looks);
        benchmark::DoNotOptimize(shown.shown.size());
        benchmark::DoNotOptimize(unread.size());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_FilterAndCountUnreadAfterOneChatChanged)->Arg(10'000)->Unit(benchmark::kMillisecond);

// range(0): chats; range(1): window width.
void BM_PaintChatListFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    ChatsStateTestAccess::applyLoaded(account.state->chats(), chatList(static_cast<int>(run.range(0))));
    QWidget root;
    new MediaSettings(&root);
    new ThemeController(&root);
    auto *box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    LocalChatOptions options(account.preferences);
    auto *tab = new ChatsTab(*account.state, {}, &options);
    box->addWidget(tab);
    root.resize(static_cast<int>(run.range(1)), 800);
    root.show();
    QCoreApplication::processEvents();
    QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        QPainter painter(&frame);
        root.render(&painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
    run.counters["rows_painted"] = tab->rowsView()->paintedRows();
}
BENCHMARK(BM_PaintChatListFrame)->Args({10'000, 400})->Args({10'000, 1200})->Unit(benchmark::kMillisecond);

// range(0): chats. One iteration opens the editor of a folder holding every
// tenth chat and paints its first frame.
void BM_OpenCustomFolderEditor(benchmark::State &run)
{
    bench::SignedInAccount account;
    const int count = static_cast<int>(run.range(0));
    ChatsStateTestAccess::applyLoaded(account.state->chats(), chatList(count));
    const ChatFolder folder = sixFolders(count).at(4);
    QWidget root;
    new MediaSettings(&root);
    new ThemeController(&root);
    auto *box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    root.resize(400, 800);
    root.show();
    QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        auto *editor = new CustomFolderEditScreen(*account.state, folder);
        box->addWidget(editor);
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        root.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        run.PauseTiming();
        delete editor;
        run.ResumeTiming();
    }
    run.counters["chats"] = count;
}
BENCHMARK(BM_OpenCustomFolderEditor)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
