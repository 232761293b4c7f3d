/*
 * Checks the per-account download history through both of its faces: the entries it hands out and
 * the JSON text it keeps in the preferences. The fixture runs each history task to its end, then
 * reads or plants the raw text under the account's key, so a test can compare memory with storage.
 * Accounts are passed by id, which is why only the saved-id test signs anyone in. Planted text has
 * to be in place before the first read, because the list is loaded once and then shared.
 */
#include "downloads_test_support.h"

#include "config/preferences.h"

using namespace velmina;
using namespace velmina::testing;

namespace {

class DownloadHistoryTest : public DownloadsTest {
protected:
    DownloadListPtr entries(const QString &account = kAnna) { return runTask(history().entriesFor(account)); }
    // Gives a null Json when nothing is stored, whose size is 0, so a missing write shows up as a
    // failed size check; malformed text makes the parse throw.
    Json stored(const QString &account = kAnna)
    {
        const std::optional<QString> text = preferences.getString(DownloadHistory::keyFor(account));
        return text ? Json::parse(text->toStdString()) : Json();
    }
    void store(const QString &text, const QString &account = kAnna)
    {
        preferences.setString(DownloadHistory::keyFor(account), text);
    }
};

} // namespace

TEST_F(DownloadHistoryTest, AddsNewestFirstAndWritesEveryStepInOrder)
{
    // Two adds and two completes each signal once, which makes the 4 expected at the end.
    int changes = 0;
    QObject::connect(&history(), &DownloadHistory::changed, [&] { ++changes; });
    const DownloadEntryPtr first = runTask(history().add(kAnna, QStringLiteral("a.txt"), std::nullopt, std::nullopt));
    const DownloadEntryPtr second = runTask(
        history().add(kAnna, QStringLiteral("b.txt"), DownloadOrigin{kServerChat, QStringLiteral("Борис")}, QStringLiteral("id")));
    EXPECT_TRUE(history().isRunning(first));
    EXPECT_TRUE(history().isRunning(second));
    Json written = stored();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["name"], "b.txt");
    EXPECT_EQ(written[1]["name"], "a.txt");
    // Exactly the eight keys, in their order, nulls written out.
    std::vector<std::string> keys;
    // The order is part of the check: an object sorted by key would start with chatId, so this
    // holds only while Json keeps insertion order.
    for (auto it = written[1].begin(); it != written[1].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "chatId", "chatTitle", "savedId", "state", "workId", "path", "error"}));
    EXPECT_TRUE(written[1]["chatId"].is_null());
    EXPECT_TRUE(written[1]["chatTitle"].is_null());

    // A path decides the outcome: with one given the entry is complete and the error text is
    // dropped. With neither path nor error, as for the second entry, it is failed with a default
    // text.
    runTask(history().complete(kAnna, first, QStringLiteral("ignored"), QStringLiteral("/d/a.txt")));
    runTask(history().complete(kAnna, second, std::nullopt, std::nullopt));
    EXPECT_FALSE(history().isRunning(first));
    EXPECT_EQ(first->state, DownloadState::complete);
    EXPECT_FALSE(first->error);
    EXPECT_EQ(second->state, DownloadState::failed);
    EXPECT_EQ(second->error, QStringLiteral("Загрузка прервана"));
    written = stored();
    EXPECT_EQ(written[0]["state"], "failed");
    EXPECT_EQ(written[1]["state"], "complete");
    EXPECT_EQ(written[1]["path"], "/d/a.txt");
    EXPECT_EQ(changes, 4);
}

TEST_F(DownloadHistoryTest, ReadsBackWhatItStoredWithoutTheProgress)
{
    // The first record has a chatId but no chatTitle, which reads as a chat with an empty title; a
    // null chatId means no chat at all. Progress is not stored, so it starts at 0 received of an
    // unknown total, -1.
    store(QStringLiteral(R"([{"name":"x.pdf","chatId":"c1","state":"complete","path":"/d/x.pdf"},
                             {"name":"y.pdf","chatId":null,"chatTitle":null,"state":"active"}])"));
    const DownloadListPtr list = entries();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->chat, (DownloadOrigin{QStringLiteral("c1"), QString()}));
    EXPECT_EQ((*list)[0]->received, 0);
    EXPECT_EQ((*list)[0]->total, -1);
    EXPECT_FALSE((*list)[1]->chat);
    EXPECT_EQ((*list)[1]->state, DownloadState::active);
    // One list for every caller, read once.
    EXPECT_EQ(entries().get(), list.get());
}

TEST_F(DownloadHistoryTest, OneBadRecordIsSkippedAndTheRestKept)
{
    // A record without a name, one with a field of the wrong kind and one of
    // an unknown state: the history keeps the good ones (reading the unknown
    // state as failed) and the next write keeps them too.
    store(QStringLiteral(R"([{"name":"good.txt","state":"complete","path":"/d/good.txt"},
                             {"state":"complete"},
                             {"name":"bad.txt","state":"failed","error":5},
                             {"name":"later.txt","state":"paused"},
                             7])"));
    const DownloadListPtr list = entries();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->name, QStringLiteral("good.txt"));
    EXPECT_EQ((*list)[1]->name, QStringLiteral("later.txt"));
    EXPECT_EQ((*list)[1]->state, DownloadState::failed);
    runTask(history().add(kAnna, QStringLiteral("new.txt"), std::nullopt, std::nullopt));
    // Two readable records plus the new one; the three that were skipped on reading are gone from
    // the text.
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(DownloadHistoryTest, UnparsableTextIsKeptAsideNotErased)
{
    // An array cut off in the middle, so the parse fails as a whole and no single record can be
    // saved.
    store(QStringLiteral("[{\"name\":"));
    EXPECT_TRUE(entries()->empty());
    EXPECT_EQ(preferences.getString(DownloadHistory::keyFor(kAnna) + QStringLiteral(".damaged")),
              QStringLiteral("[{\"name\":"));
}

TEST_F(DownloadHistoryTest, RemovesOnlyFinishedEntriesGivenOrDeleted)
{
    // Never completed, so it stays active throughout and must survive both removals.
    const DownloadEntryPtr running = runTask(history().add(kAnna, QStringLiteral("r.txt"), std::nullopt, std::nullopt));
    const DownloadEntryPtr done = runTask(history().add(kAnna, QStringLiteral("d.txt"), std::nullopt, std::nullopt));
    const DownloadEntryPtr other = runTask(history().add(kAnna, QStringLiteral("o.txt"), std::nullopt, std::nullopt));
    runTask(history().complete(kAnna, done, std::nullopt, QStringLiteral("/d/d.txt")));
    runTask(history().complete(kAnna, other, std::nullopt, QStringLiteral("/d/o.txt")));

    // Connected only after the setup, so the adds and completes above are not counted.
    int changes = 0;
    QObject::connect(&history(), &DownloadHistory::changed, [&] { ++changes; });
    runTask(history().removeEntries(kAnna, {running}, {}));
    EXPECT_EQ(changes, 0); // an active entry stays, and nothing is written
    // One entry is named directly and the other by its path; both go in a single change.
    runTask(history().removeEntries(kAnna, {done}, {QStringLiteral("/d/o.txt")}));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(entries()->size(), 1u);
    EXPECT_EQ(entries()->front(), running);
}

TEST_F(DownloadHistoryTest, RecordSavedAddsAFileOnce)
{
    const DownloadOrigin chat{kServerChat, QStringLiteral("Борис")};
    runTask(history().recordSaved(kAnna, QStringLiteral("p.jpg"), chat, QStringLiteral("/d/p.jpg"), std::nullopt));
    // The same call again finds the file already listed and adds no second entry.
    runTask(history().recordSaved(kAnna, QStringLiteral("p.jpg"), chat, QStringLiteral("/d/p.jpg"), std::nullopt));
    ASSERT_EQ(entries()->size(), 1u);
    EXPECT_EQ(entries()->front()->state, DownloadState::complete);
}

TEST_F(DownloadHistoryTest, SavedIdIsOnePerFileAndAccount)
{
    // Nobody is signed in yet, and without an account there is no id.
    EXPECT_FALSE(history().downloadSavedId(origin() + QStringLiteral("/uploads/v.mp4")));
    signInAs(kAnna);
    const std::optional<QString> plain = history().downloadSavedId(origin() + QStringLiteral("/uploads/v.mp4"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 64);
    // The query is left out of the id, so a link signed anew still matches the file saved earlier.
    EXPECT_EQ(history().downloadSavedId(origin() + QStringLiteral("/uploads/v.mp4?e=1&s=abc")), plain);
    signInAs(kBoris);
    EXPECT_NE(history().downloadSavedId(origin() + QStringLiteral("/uploads/v.mp4")), plain);
}
