/*
 * Runs one long scenario in the window: a file message is pushed into the team group, saved and
 * opened from its card, then removed on the downloads page, after which the cache is cleared and
 * one chat's download rule is set and reset. The storage_road helpers find the widgets and points
 * to click, and downloadsAndStorageRoad chains them. The stages depend on their order: the path
 * read from the card is what the removal is checked against, and the storage page stays open
 * beneath the exceptions page. A failed ASSERT ends the road where it stands, while a failed
 * EXPECT is noted and the road goes on.
 */
#include "app/road_downloads_storage.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "platform/file_opener.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat_info/auto_download_exceptions_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/storage/download_card.h"
#include "ui/storage/downloads_screen.h"
#include "ui/storage/memory_cache_settings_screen.h"
#include "ui/widgets/velmina_action_menu.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace velmina::testing {

namespace storage_road {

// kTeamGroup and kBorisId make up the message, kAnnaId says whose socket gets the push, and
// kBorisChat picks the tile on the exceptions page.
const QString kTeamGroup = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// "Исключения" from the storage page, with Boris's chat's tile loaded.
ChatOverrideTile *openExceptions(PersonAtWindow &person, QWidget &window, MemoryCacheSettingsScreen *memory)
{
    // The chain stops at its first failure, so a missing row is neither scrolled to nor clicked.
    QWidget *row = visibleOne<QWidget>(window, QStringLiteral("memory-exceptions"));
    if (!row || !scrollIntoReach(person, memory->findChild<QScrollArea *>(), row)
        || !clickWidget(person, row, "\"Исключения\"")) {
        ADD_FAILURE() << "the storage page has no way to the exceptions";
        return nullptr;
    }
    // The tiles are looked up again on each poll. Without a page the loop runs over an empty list
    // and the wait goes on; a tile still loading is passed over, since its rule could not yet be
    // read.
    ChatOverrideTile *tile = nullptr;
    if (!processEventsUntil([&] {
            auto *page = visibleOne<AutoDownloadExceptionsScreen>(window);
            for (ChatOverrideTile *candidate : page ? page->tiles() : QList<ChatOverrideTile *>())
                if (candidate->chatId() == kBorisChat && !candidate->isLoading())
                    tile = candidate;
            return tile != nullptr;
        })) {
        ADD_FAILURE() << "the exceptions page shows no loaded tile of Boris's chat";
        return nullptr;
    }
    // The page found inside the wait was local to the lambda, so it is asked for once more to
    // reach its list.
    auto *page = visibleOne<AutoDownloadExceptionsScreen>(window);
    if (!scrollIntoReach(person, page->findChild<QScrollArea *>(QStringLiteral("exceptions-list")), tile)) {
        ADD_FAILURE() << "Boris's tile stayed out of reach";
        return nullptr;
    }
    return tile;
}

// Takes the place of the real opener: it notes the path and reports success, so no outside program
// starts during the test. The app's state owns the opener while the road reads the list, hence the
// shared pointer.
class RoadOpener final : public FileOpener {
public:
    explicit RoadOpener(std::shared_ptr<QStringList> opened) : m_opened(std::move(opened)) {}
    bool open(const QString &path) override
    {
        m_opened->append(path);
        return true;
    }

private:
    std::shared_ptr<QStringList> m_opened;
};

// A file from Boris in the team group, stored and pushed to the window.
bool fileFromBoris(const QString &stored, const QString &name, const QByteArray &bytes)
{
    // The upload goes first, so that the address in the message already leads to stored bytes when
    // the card is clicked. JSON cannot carry raw bytes, so they travel as base64.
    if (!postToTestServer(QStringLiteral("/__test/uploads"),
                          Json{{"name", toStd(stored)}, {"base64", bytes.toBase64().toStdString()}}))
        return false;
    // The same fields go into the stored message and into the pushed one, which keeps the two in
    // agreement on address, name and size.
    const Json fields{{"type", "file"},
                      {"fileUrl", toStd(QStringLiteral("/uploads/") + stored)},
                      {"fileName", toStd(name)},
                      {"size", bytes.size()}};
    // Storing comes before the push because the id is taken from this answer.
    const std::optional<Json> saved = postToTestServer(
        QStringLiteral("/__test/messages"),
        Json{{"chatId", toStd(kTeamGroup)}, {"senderId", toStd(kBorisId)}, {"count", 1}, {"content", "план"}, {"fields", fields}});
    // An answer with no ids ends here, before element 0 is read below.
    if (!saved || !saved->contains("ids") || (*saved)["ids"].empty())
        return false;
    Json message = fields;
    message["_id"] = (*saved)["ids"][0];
    message["id"] = (*saved)["ids"][0];
    message["chatId"] = toStd(kTeamGroup);
    message["sender"] = toStd(kBorisId);
    message["content"] = "план 1";
    message["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // Only the sender has read it, so it reaches Anna as an unread message.
    message["readBy"] = Json::array({toStd(kBorisId)});
    message["reactions"] = Json::array();
    return postToTestServer(QStringLiteral("/__test/socket/emit"),
                            Json{{"userId", toStd(kAnnaId)}, {"event", "receive_message"}, {"args", Json::array({message})}})
        .has_value();
}

// The window's point of the newest file card, once laid out and in view.
std::optional<QPoint> newestFileCard(PersonAtWindow &person, ChatDetailScreen *page, const QString &name)
{
    // The walk goes from the last row up, so the newest card of that name wins: with 12 rows it
    // starts at 11. The size is cast to int before the subtraction, so an empty list gives -1 and
    // the loop does not run; unsigned arithmetic would wrap round.
    MessageListView *list = page->list();
    for (int i = static_cast<int>(list->rows().size()) - 1; i >= 0; --i) {
        const BubbleRow *row = page->bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->type != QStringLiteral("file") ||
            row->inputs.message->fileName != name)
            continue;
        for (const auto &hit : page->bubbles().hitTargets(i, list->rows()[static_cast<std::size_t>(i)], list->rowRect(i)))
            if (hit.name == QStringLiteral("file")) {
                // The hit areas are worked out from the row's rectangle in the list, so the centre
                // is checked against the viewport and then turned into the window's point.
                const QPoint centre = hit.rect.center().toPoint();
                // A card scrolled out of view gives no point, since a click there would land on
                // something else. The search ends here and does not fall back to an older card of
                // the same name.
                if (!list->viewport()->rect().contains(centre))
                    return std::nullopt;
                return person.pointOf(list->viewport(), centre);
            }
    }
    return std::nullopt;
}


// The visible widget of that name anywhere in the window (a dialog's
// action among them).
QWidget *layerPart(QWidget &window, const QString &name)
{
    // The search goes through the children at every depth and skips hidden widgets of the same
    // name. Null when nothing is visible lets callers use it directly as a wait's condition.
    for (QWidget *found : window.findChildren<QWidget *>(name))
        if (found->isVisible())
            return found;
    return nullptr;
}

// Does nothing when no such button is visible, and does not wait for the page to go. A caller that
// needs the page gone waits for that itself.
void leavePage(PersonAtWindow &person, QWidget &window, const QString &backName)
{
    if (QWidget *back = visibleOne<QWidget>(window, backName)) {
        EXPECT_TRUE(clickWidget(person, back, "the page's back button"));
    }
}

} // namespace storage_road

// Expects a window signed in as the user of kAnnaId, because the new message is pushed to that
// user alone.
void downloadsAndStorageRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace storage_road;
    // The opener is in place before the card exists, so its open button can reach no other. It
    // stays set after the road ends, and its share of the list keeps the list alive.
    auto opened = std::make_shared<QStringList>();
    state.downloads().setFileOpener(std::make_unique<RoadOpener>(opened));

    // A save in a group is not shown inline: it runs as a card.
    const QByteArray plan = "Road plan for the storage road\n";
    ChatDetailScreen *page = openChatFromList(person, window, kTeamGroup);
    ASSERT_TRUE(page) << "the team group did not open";
    // The group is already open at this point, so the message arrives in a chat on display.
    ASSERT_TRUE(fileFromBoris(QStringLiteral("road_storage_plan.txt"), QStringLiteral("storage_plan.txt"), plan));
    // The point is worked out by a callback, not once beforehand, because the new row can still
    // move while the list lays itself out.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                       [&] { return newestFileCard(person, page, QStringLiteral("storage_plan.txt")); },
                                       "the file card in the group"));
    DownloadCard *card = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (card = visibleOne<DownloadCard>(window)) != nullptr; }))
        << "the save showed no card";
    // The guarded pointer turns null when the card is deleted, which the waits below must notice:
    // the card removes itself in the course of the road.
    QPointer<DownloadCard> cardAlive = card;
    // The save has to fetch the file first, so this wait gets a limit of its own.
    ASSERT_TRUE(processEventsUntil([&] { return cardAlive && cardAlive->phase() == DownloadCard::Phase::saved; }, 20000))
        << "the card's save did not finish";
    person.shoot(QStringLiteral("downloads_storage_01_card_saved"));
    // Copied before the open button is clicked, because the card is gone afterwards and the path
    // is needed again to see the copy deleted. It is read only once the phase is saved.
    const QString saved = *cardAlive->savedPath();
    QPointer<QWidget> openButton = visibleOne<QWidget>(window, QStringLiteral("download-card-open"));
    // Being visible is not enough: the wait lasts until a click at the button's point would really
    // reach it and not something above it.
    ASSERT_TRUE(processEventsUntil([&] { return openButton && person.reaches(openButton, person.pointOf(openButton)); }))
        << "the card's open button is out of reach";
    ASSERT_TRUE(clickWidget(person, openButton, "the card's open"));
    // The opener is expected to get the canonical path, with symbolic links resolved. Qt returns
    // an empty string for a file that does not exist, so this must run while the copy is still on
    // disk.
    EXPECT_TRUE(processEventsUntil([&] { return opened->contains(QFileInfo(saved).canonicalFilePath()); }))
        << "the card did not open the saved file";
    // Only deletion satisfies this wait; a card that is merely hidden would still count as
    // present.
    EXPECT_TRUE(processEventsUntil([&] { return cardAlive.isNull(); })) << "the card stayed after opening";

    // "Загрузки" from the menu lists it; removed with its copy.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Загрузки")));
    DownloadsScreen *downloads = nullptr;
    // The page can be visible before its records are read, so the wait also asks for a loaded
    // view.
    ASSERT_TRUE(processEventsUntil([&] {
        downloads = visibleOne<DownloadsScreen>(window);
        return downloads && downloads->view() && downloads->view()->loaded();
    })) << "the downloads page did not open";
    QWidget *row = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Rows share one object name and are told apart by their entryName property.
        for (QWidget *candidate : downloads->findChildren<QWidget *>(QStringLiteral("downloads-row")))
            if (candidate->isVisible() && candidate->property("entryName") == QStringLiteral("storage_plan.txt"))
                row = candidate;
        return row != nullptr;
    })) << "the saved file is not listed";
    person.shoot(QStringLiteral("downloads_storage_02_downloads"));
    ASSERT_TRUE(clickWidget(person, row->findChild<QWidget *>(QStringLiteral("downloads-more")), "the row's actions"));
    // The menu is searched for in the whole window and not under the row, and its entry is known
    // by its text.
    QAbstractButton *remove = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (GlassMenuPane *pane : window.findChildren<GlassMenuPane *>())
            for (QAbstractButton *entry : pane->rows())
                if (entry->isVisible() && entry->text() == QStringLiteral("Удалить"))
                    remove = entry;
        return remove != nullptr;
    })) << "the row's menu has no removal";
    ASSERT_TRUE(clickWidget(person, remove, "the menu's removal"));
    // Of the question's answers this takes the one that deletes the file too, which the check on
    // disk below relies on.
    QWidget *withCopy = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (withCopy = layerPart(window, QStringLiteral("downloads-remove-files"))); }))
        << "no removal question";
    person.shoot(QStringLiteral("downloads_storage_03_remove_question"));
    ASSERT_TRUE(clickWidget(person, withCopy, "\"Удалить с устройства\""));
    EXPECT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(saved); })) << "the copy stayed";
    // Hidden rows count here as well, unlike in the search above: the wait ends only when no row
    // object carries the name.
    EXPECT_TRUE(processEventsUntil([&] {
        for (QWidget *candidate : downloads->findChildren<QWidget *>(QStringLiteral("downloads-row")))
            if (candidate->property("entryName") == QStringLiteral("storage_plan.txt"))
                return false;
        return true;
    })) << "the record stayed";
    // Leaving waits until the view has finished its work, so the removal is not still running when
    // the page closes.
    EXPECT_TRUE(processEventsUntil([&] { return !downloads->view()->busy(); }));
    leavePage(person, window, QStringLiteral("downloads-back"));

    // "Память и кэш" clears the cache: the temporary files and the fetched
    // pictures, which the page counts as photos.
    const QString cached = state.paths().tempDir() + QStringLiteral("/road_storage_cache/voice_1.ogg");
    // The folder has to exist before the file is written; mkpath also makes the missing parents
    // and is content if they are already there.
    QDir().mkpath(QFileInfo(cached).absolutePath());
    writeFile(cached, QByteArray(2048, 'c'));
    const QString picture = state.paths().pictureCacheDir() + QStringLiteral("/road_storage_picture");
    QDir().mkpath(state.paths().pictureCacheDir());
    writeFile(picture, QByteArray(4096, 'p'));
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Память и кэш")));
    MemoryCacheSettingsScreen *memory = nullptr;
    // The stats are optional and are dereferenced just below, so the wait insists that they are
    // present.
    ASSERT_TRUE(processEventsUntil([&] {
        memory = visibleOne<MemoryCacheSettingsScreen>(window);
        return memory && !memory->loading() && memory->stats();
    })) << "the storage page did not load";
    // The two files make 2048 + 4096 = 6144 bytes. The check is a lower bound because other files
    // may lie in the cache as well.
    EXPECT_GE(memory->stats()->cleanableBytes, 2048 + 4096);
    for (const auto &[kind, bytes] : memory->stats()->bytesByKind)
        if (kind == QStringLiteral("Фото")) {
            // The picture alone has 4096 bytes, so the photo kind must reach that without the
            // voice file's 2048.
            EXPECT_GE(bytes, 4096) << "the fetched pictures are not counted";
        }
    person.shoot(QStringLiteral("downloads_storage_04_memory"));
    QWidget *clear = visibleOne<QWidget>(window, QStringLiteral("memory-clear-cache"));
    ASSERT_TRUE(clickWidget(person, clear, "\"Очистить кэш\""));
    QWidget *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = layerPart(window, QStringLiteral("memory-clear-confirm"))); }))
        << "no clearing question";
    ASSERT_TRUE(clickWidget(person, confirm, "\"Очистить\""));
    // Both files are checked on disk, not by the page's figures. The wait after them lets the page
    // finish clearing and reloading before the exceptions are opened from it.
    EXPECT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(cached); })) << "the cache file stayed";
    EXPECT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(picture); })) << "the fetched picture stayed";
    EXPECT_TRUE(processEventsUntil([&] { return !memory->clearing() && !memory->loading(); }));
    person.shoot(QStringLiteral("downloads_storage_05_memory_cleared"));

    // "Исключения": Boris's chat never downloads by itself, which the page
    // shows again when opened anew; then as the general settings say.
    for (const ChatAutoDownloadOverride rule : {ChatAutoDownloadOverride::never, ChatAutoDownloadOverride::inherit}) {
        // Each pass opens the page twice, once to set the rule and once to read it back from fresh
        // tiles. The order matters: never comes first and inherit last, so the chat ends without a
        // rule of its own.
        ChatOverrideTile *tile = openExceptions(person, window, memory);
        ASSERT_TRUE(tile);
        QWidget *choice = tile->findChild<QWidget *>(QStringLiteral("exception-menu"));
        ASSERT_TRUE(choice && clickWidget(person, choice, "the chat's download rule"));
        ASSERT_TRUE(chooseInMenu(person, window, autoDownloadOverrideLabel(rule)));
        // The new value alone is not enough: the wait also lasts until saving is over, so that the
        // page opened next is not asked before the rule is stored.
        ASSERT_TRUE(processEventsUntil([&] { return tile->value() == rule && !tile->isSaving(); }))
            << "the rule was not kept: " << tile->subtitle().toStdString();
        if (rule == ChatAutoDownloadOverride::never)
            person.shoot(QStringLiteral("downloads_storage_06_exception_never"));
        leavePage(person, window, QStringLiteral("exceptions-back"));
        // The old page must be gone first, or openExceptions could find it again and the check
        // would read the tile that was just changed.
        ASSERT_TRUE(processEventsUntil([&] { return visibleOne<AutoDownloadExceptionsScreen>(window) == nullptr; }))
            << "the exceptions page stayed";
        ChatOverrideTile *again = openExceptions(person, window, memory);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->value(), rule) << "the page opened anew shows another rule";
        leavePage(person, window, QStringLiteral("exceptions-back"));
        ASSERT_TRUE(processEventsUntil([&] { return visibleOne<AutoDownloadExceptionsScreen>(window) == nullptr; }));
    }
    leavePage(person, window, QStringLiteral("memory-back"));

    // Back to the chat list, as the next road expects.
    if (MainShell *shell = visibleOne<MainShell>(window))
        if (QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"))) {
            // Not fatal, as nothing follows it in this road.
            EXPECT_TRUE(clickWidget(person, chats, "the chats entry"));
        }
}

} // namespace velmina::testing
