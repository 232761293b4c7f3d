/*
 * Searches a chat for a word and for a site's name, then saves a photo and opens the result from
 * the download bar. The ids of the messages are read from AppState by text or type. The same id
 * then picks the hit in the panel and is compared with the message that the chat highlights. A
 * recording opener takes the place of the real one, so the opened path can be checked without
 * starting another program. A fatal check inside a void helper leaves that helper alone, so the
 * road asks for fatal failures after each search.
 */
#include "app/road_chatsearch.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "platform/file_opener.h"
#include "state/app_state.h"
#include "state/message_view/chat_message_view.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/global_download_manager.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_header.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/chat/message_action_popup.h"
#include "ui/composer/download_bar.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace chatsearch_road {

const QString kSearchedTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");

// What the download bar opened instead of the desktop's handler.
class RecordingOpener final : public FileOpener {
public:
    // The opener is given away as a unique_ptr, so the road could not read a member of it later.
    // The list is shared instead, and stays valid for whichever of the two lives longer.
    explicit RecordingOpener(std::shared_ptr<QStringList> opened) : m_opened(std::move(opened)) {}
    // Reports success, so the caller takes the path as opened and has no failure to show.
    bool open(const QString &path) override
    {
        m_opened->append(path);
        return true;
    }

private:
    std::shared_ptr<QStringList> m_opened;
};

InChatSearchPanel *openPanel(QWidget &window) { return visibleOne<InChatSearchPanel>(window); }

// The header's menu, then its "Поиск".
bool openSearch(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QToolButton *menu = chat->header()->menuButton();
    if (!person.clickWhenSteady(menu, [&] { return std::optional(person.pointOf(menu)); }, "the header's menu"))
        return false;
    // Returns null until the menu's pane is up and holds a visible entry with this label. Both the
    // host and its top layer may be missing, so each is tested.
    const auto row = [&]() -> QAbstractButton * {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        if (auto *pane = top ? top->findChild<GlassMenuPane *>() : nullptr)
            for (QAbstractButton *entry : pane->rows())
                if (entry->text() == QStringLiteral("Поиск") && entry->isVisible())
                    return entry;
        return nullptr;
    };
    // A wait of its own gives a menu without the entry a clear message, and makes sure that the
    // click below starts with a widget and not with null.
    if (!processEventsUntil([&] { return row() != nullptr; })) {
        ADD_FAILURE() << "the header's menu has no \"Поиск\"";
        return false;
    }
    // The entry is looked up again for each point, in case the menu has closed or been rebuilt
    // since the wait.
    if (!person.clickWhenSteady(row(), [&]() -> std::optional<QPoint> {
            QAbstractButton *entry = row();
            return entry ? std::optional(person.pointOf(entry)) : std::nullopt;
        }, "\"Поиск\""))
        return false;
    InChatSearchPanel *panel = nullptr;
    // The keyboard focus is part of the condition because the query is typed straight away, with
    // no click into the field.
    EXPECT_TRUE(processEventsUntil([&] { return (panel = openPanel(window)) && panel->field()->hasFocus(); }))
        << "\"Поиск\" opened no search with the keyboard in its field";
    return panel != nullptr;
}

// Types the query into the open panel and clicks the hit of the message
// once it shows; the chat then marks that message.
void searchAndOpen(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat, const QString &query,
                   const QString &messageId, const QString &shot)
{
    // Needs openSearch to have run just before: the panel must be open and its field must have the
    // focus.
    InChatSearchPanel *panel = openPanel(window);
    ASSERT_TRUE(panel);
    person.type(query);
    // Shows that the keys landed in the field before the longer wait for a hit, so a lost focus is
    // not mistaken for a search without results.
    ASSERT_EQ(panel->field()->text(), query);
    // A local match may show while the server is still being asked. Waiting for the search to end
    // as well keeps the list of hits from changing under the click.
    ASSERT_TRUE(processEventsUntil([&] { return panel->hitRow(messageId) && !panel->state().searching(); }, 10000))
        << "the search for " << query.toStdString() << " never showed its hit";
    person.shoot(shot);
    const QPointer<InChatSearchPanel> shown(panel);
    // The row is asked for by message id each time, as the panel may rebuild its rows or be
    // deleted on the way.
    ASSERT_TRUE(person.clickWhenSteady(panel->hitRow(messageId), [&]() -> std::optional<QPoint> {
        QWidget *row = shown ? shown->hitRow(messageId) : nullptr;
        return row ? std::optional(person.pointOf(row)) : std::nullopt;
    }, "the hit"));
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the hit left the search open";
    // The hit has done its work only when the chat itself marks the same message. This gets a
    // longer limit than the closing of the panel.
    EXPECT_TRUE(processEventsUntil([&] { return chat->screenState().history().highlightedMessageId() == messageId; }, 10000))
        << "the hit was not brought into view";
}

// The id of the chat's message whose text (or type) is this, once the
// server has it; empty while there is none.
QString messageWith(AppState &state, const char *key, const QString &value)
{
    // Goes through all the messages without stopping at the first match, so with two equal texts
    // the later one in the list wins. A chat without loaded messages gives an empty id.
    QString found;
    if (const auto maps = state.messageView().chatMessageMaps(kSearchedTeamChat))
        for (const auto &map : *maps) {
            const QString id = readText(*map, {"_id", "id"});
            // A message just sent carries a "temp_" id at first. Were that id returned, the search
            // for its row and the check of the highlight could use an id that is later replaced.
            if (!id.startsWith(QLatin1String("temp_")) && readText(*map, {key}) == value)
                found = id;
        }
    return found;
}

// The window's point of the middle of the photo of the message, in view.
std::optional<QPoint> photoPoint(PersonAtWindow &person, ChatDetailScreen *chat, const QString &messageId)
{
    MessageListView *list = chat->list();
    // The rows' places are read right below, so the layout is brought up to date first. Otherwise
    // the point could belong to an earlier scroll position or size.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // Rows that carry no message are skipped along with those of other messages.
        if (!row || !row->inputs.message || row->inputs.message->id != messageId)
            continue;
        // Laid out for the viewport's present width, so that the photo's place agrees with what is
        // on the screen.
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[static_cast<std::size_t>(i)], list->viewport()->width());
        if (!layout || layout->media.isEmpty())
            return std::nullopt;
        // The photo's rectangle is relative to its row, so the row's corner is added. A photo at
        // (20, 10) of 200 by 100 has its centre at (120, 60). In a row that starts at (0, 340)
        // that becomes (120, 400), which a viewport 380 high does not contain, so no point is
        // given.
        const QPoint centre = layout->media.translated(list->rowRect(i).topLeft()).center().toPoint();
        if (!list->viewport()->rect().contains(centre))
            return std::nullopt;
        return person.pointOf(list->viewport(), centre);
    }
    return std::nullopt;
}

} // namespace chatsearch_road

// Relies on the team chat holding a known greeting and a photo before the road starts. The link is
// the one message it adds itself.
void chatSearchRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace chatsearch_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kSearchedTeamChat);
    ASSERT_TRUE(chat);

    // A word: the local match shows at once, the server's hit after the
    // pause; the hit opens in the chat.
    QString greeting;
    // Each pass stores the id it found, so the variable is filled once the wait succeeds.
    ASSERT_TRUE(processEventsUntil([&] {
        return !(greeting = messageWith(state, "content", QStringLiteral("Got it, see you there 👋"))).isEmpty();
    })) << "the team chat has no seeded greeting";
    ASSERT_TRUE(openSearch(person, window, chat));
    person.shoot(QStringLiteral("14_chat_search_open"));
    searchAndOpen(person, window, chat, QStringLiteral("see you"), greeting, QStringLiteral("14a_chat_search_word"));
    // Without this test the road would go on after a failed search, with the panel perhaps still
    // open over the chat.
    if (::testing::Test::HasFatalFailure())
        return;

    // A site: the person sends a link, then searches for the site's name;
    // the loaded messages answer, with the note that says so.
    const QString link = QStringLiteral("Docs: https://docs.velmina.example/start");
    ASSERT_TRUE(person.click(chat->composerField()));
    // The keys go to the widget with the focus, so typing has to wait until the composer has it.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == static_cast<QWidget *>(chat->composerField()); }));
    person.type(link);
    person.press(Qt::Key_Return);
    QString linked;
    // Waits for the message under its lasting id, which the search below needs to find the hit's
    // row.
    ASSERT_TRUE(processEventsUntil([&] { return !(linked = messageWith(state, "content", link)).isEmpty(); }, 10000))
        << "the link never came back from the server";
    // The first hit closed the panel, so the search is opened afresh and starts from the menu
    // again.
    ASSERT_TRUE(openSearch(person, window, chat));
    InChatSearchPanel *panel = openPanel(window);
    ASSERT_TRUE(panel);
    // The query has a capital letter that the link lacks, so the hit also shows that case makes no
    // difference.
    searchAndOpen(person, window, chat, QStringLiteral("Velmina.example"), linked,
                  QStringLiteral("14b_chat_search_site"));
    if (::testing::Test::HasFatalFailure())
        return;

    // The photo: saved from its menu into the download bar, opened there.
    const QString photo = messageWith(state, "type", QStringLiteral("image"));
    ASSERT_FALSE(photo.isEmpty()) << "the team chat has no seeded photo";
    auto opened = std::make_shared<QStringList>();
    // Put in place before the photo is saved, so that the bar's button below already meets the
    // recording opener.
    state.downloads().setFileOpener(std::make_unique<RecordingOpener>(opened));
    // The photo above the newest messages: scrolled to a notch at a time
    // until its middle is in reach.
    const auto reachable = [&]() -> std::optional<QPoint> {
        // Two tests on one point: the photo's middle must lie in the viewport, and the person must
        // be able to reach it there.
        const std::optional<QPoint> at = photoPoint(person, chat, photo);
        return at && person.reaches(chat->list()->viewport(), *at) ? at : std::nullopt;
    };
    // The result of the wait is left unused because the loop's own condition asks again. At most
    // 12 notches are turned, and the assertion after the loop reports a photo still out of reach.
    for (int notch = 0; notch < 12 && !reachable(); ++notch) {
        person.scrollAt(person.pointOf(chat->list()->viewport()), -1);
        processEventsUntil([&] { return reachable().has_value(); }, 300);
    }
    ASSERT_TRUE(reachable()) << "the photo is not in view";
    person.rightClickAt(*reachable());
    MessageActionItem *save = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        // Cleared on each pass, so an item from an earlier pass is not kept once the menu no
        // longer shows it.
        save = nullptr;
        for (MessageActionItem *item : top ? top->findChildren<MessageActionItem *>() : QList<MessageActionItem *>())
            if (item->isVisible() && item->label() == QStringLiteral("Сохранить в галерею"))
                save = item;
        return save != nullptr;
    })) << "the photo's menu has no \"Сохранить в галерею\"";
    person.shoot(QStringLiteral("14c_photo_menu"));
    ASSERT_TRUE(person.clickWhenSteady(save, [&] { return std::optional(person.pointOf(save)); }, "\"Сохранить в галерею\""));
    DownloadBar *bar = chat->downloadBar();
    // The progress is optional and is tested before its flag is read. The button may also come
    // later than the finished download, so it is part of the same wait.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto &progress = state.downloads().manager().inlineProgress();
        return bar->isVisible() && progress && progress->done && bar->openButton() && bar->openButton()->isVisible();
    }, 10000)) << "the saved photo never showed as done in the download bar";
    // A copy, so the path stays usable for the checks below even when the manager's progress
    // changes.
    const std::optional<QString> savedPath = state.downloads().manager().inlineProgress()->savedPath;
    ASSERT_TRUE(savedPath);
    EXPECT_TRUE(QFileInfo(*savedPath).fileName().startsWith(QStringLiteral("photo"))) << savedPath->toStdString();
    // A name alone would not show that anything was written, so the file on the disk must also
    // have content.
    EXPECT_GT(QFileInfo(*savedPath).size(), 0);
    person.shoot(QStringLiteral("14d_photo_saved"));
    ASSERT_TRUE(person.clickWhenSteady(bar->openButton(), [&] { return std::optional(person.pointOf(bar->openButton())); },
                                       "the bar's open"));
    EXPECT_TRUE(processEventsUntil([&] { return !opened->isEmpty(); })) << "the bar opened nothing";
    // The expectation above does not stop the road, and reading the first element of an empty list
    // is not allowed.
    if (!opened->isEmpty()) {
        // The bar opens the folder and not the photo: for a file /tmp/saved/photo_1.jpg the
        // recorded path must be /tmp/saved. The canonical form resolves links, so where that
        // folder is a link, the real directory is expected.
        EXPECT_EQ(opened->first(), QFileInfo(QFileInfo(*savedPath).absolutePath()).canonicalFilePath());
    }
}

} // namespace velmina::testing
