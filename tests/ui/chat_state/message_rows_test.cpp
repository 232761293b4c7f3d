// The chat page's rows derived from its list items: which rows a change of
// the messages gives a new revision (and so a new layout), and which keep
// theirs.

#include "ui/chat/message_rows.h"
#include "row_test_values.h"
#include "ui/bubbles/bubble_heads.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmina {
namespace {

using row_values::kNoon;
using row_values::kSecond;
using row_values::kMe;
// In seconds, like the offsets given to text() and photo(). It must be multiplied by kSecond
// before it is added to a time in microseconds.
constexpr qint64 kDay = 86'400;

// The content is "text " followed by the id. Later tests rely on this: a quote of "q" must read
// "text q", and a translation for "b" must name "text b" as its source.
MessagePtr text(const QString &id, qint64 seconds, const QString &sender = QStringLiteral("b"))
{
    return Message::make({.id = id,
                          .chatId = QStringLiteral("c"),
                          .sender = User::make({.id = sender, .username = sender}),
                          .content = QStringLiteral("text ") + id,
                          .createdAt = DateTimeUs::fromMicros(kNoon + seconds * kSecond)});
}

// Two of these taken a few seconds apart become one album row, whose key is the id of the first
// picture.
MessagePtr photo(const QString &id, qint64 seconds)
{
    return Message::make({.id = id,
                          .chatId = QStringLiteral("c"),
                          .sender = User::make({.id = QStringLiteral("b"), .username = QStringLiteral("b")}),
                          .type = QStringLiteral("image"),
                          .fileUrl = QStringLiteral("/uploads/") + id + QStringLiteral(".jpg"),
                          .createdAt = DateTimeUs::fromMicros(kNoon + seconds * kSecond)});
}

// The time is fixed at kNoon, so day labels don't depend on the clock of the machine. The preview
// is constant and can't be the cause of a new revision. Callbacks for heads and transcripts are
// left unset, and the tests that need them add their own.
MessageRowsInputs inputs()
{
    return {.context = {.userId = kMe, .nowMicros = kNoon},
            .shared = {.colours = QStringLiteral("#aaa#bbbtailed"), .fontSize = 16},
            .chatId = QStringLiteral("c"),
            .chatType = QStringLiteral("group"),
            .listPreview = [](const Message &) { return QStringLiteral("preview"); }};
}

// One build of the page: the revision of each row by key, newest first.
struct Built {
    QStringList keys;
    QHash<QString, quint64> revisions;
};

// Stands for an open chat page: the serials and revisions outlive a single build, so a second
// build is compared with what the first one left behind.
class Page {
public:
    // The rows are derived first, then each look is exchanged for a revision, and both stores are
    // told that the build is over only after the last row was asked.
    Built build(const std::vector<MessagePtr> &messages)
    {
        std::vector<MessageRow> rows = deriveMessageRows(buildListItems(messages), inputs(), m_serials);
        Built out;
        for (MessageRow &row : rows) {
            out.keys << row.key;
            // The look is moved out, as the row isn't used again. The key is a separate member and
            // stays valid.
            out.revisions.insert(row.key, m_revisions.revisionOf(row.key, std::move(row.look)));
        }
        m_serials.finishBuild();
        m_revisions.finishBuild();
        return out;
    }

private:
    RecordSerials m_serials;
    RowRevisions m_revisions;
};

// The separator's key holds the local date, computed here from the same instant, so the expected
// key follows the time zone of the machine. Dividing by 1000 turns microseconds into milliseconds.
const QString kToday = QStringLiteral("date:") + QDateTime::fromMSecsSinceEpoch(kNoon / 1000).date().toString(Qt::ISODate);
const QString kTomorrow =
    QStringLiteral("date:") + QDateTime::fromMSecsSinceEpoch((kNoon + kDay * kSecond) / 1000).date().toString(Qt::ISODate);

TEST(MessageRows, ARevisionChangesExactlyWhenWhatTheRowDrawsChanged)
{
    // The messages are ten minutes apart, too far to be grouped, so a change in one doesn't alter
    // how its neighbours are joined. The two photos are 10 seconds apart and form the album row
    // "p1".
    const MessagePtr a = text(QStringLiteral("a"), 0);
    const MessagePtr b = text(QStringLiteral("b"), 600, kMe);
    const MessagePtr c = text(QStringLiteral("c"), 1200);
    const MessagePtr p1 = photo(QStringLiteral("p1"), 1800);
    const MessagePtr p2 = photo(QStringLiteral("p2"), 1810);
    const std::vector<MessagePtr> before{a, b, c, p1, p2};
    // In each case the two lists together name every row of the second build, so a row renewed
    // without need is noticed as well as one that was missed.
    struct Case {
        const char *name;
        std::vector<MessagePtr> after;
        QStringList renewed; // rows with a new revision (or new rows)
        QStringList kept;    // rows that keep theirs
    } cases[] = {
        {"nothing changed", before, {}, {kToday, "a", "b", "c", "p1"}},
        {"a message edited",
         {a, b, c->copyWith({.content = QStringLiteral("changed"), .isEdited = true}), p1, p2},
         {"c"},
         {kToday, "a", "b", "p1"}},
        {"the peer read the own message", {a, b->copyWith({.isRead = true}), c, p1, p2}, {"b"}, {kToday, "a", "c", "p1"}},
        {"an album grows by a picture", {a, b, c, p1, p2, photo(QStringLiteral("p3"), 1820)}, {"p1"}, {kToday, "a", "b", "c"}},
        // The former newest row gets the space under it that its new
        // neighbour asks for.
        {"a message of the next day brings its separator",
         {a, b, c, p1, p2, text(QStringLiteral("d"), kDay)},
         {kTomorrow, "d", "p1"},
         {kToday, "a", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so revisions given out in one case can't affect another.
        Page page;
        const Built first = page.build(before);
        const Built second = page.build(c.after);
        for (const QString &key : c.renewed) {
            // The presence of the key is checked first because operator[] on a const QHash returns
            // a default value for a missing key, and a revision of 0 could then pass as a changed
            // one.
            ASSERT_TRUE(second.revisions.contains(key)) << key.toStdString();
            // A row that is new in the second build has no earlier revision, so value() gives 0
            // and the check asks for a revision other than 0. This applies to the next day's
            // separator and "d".
            EXPECT_NE(second.revisions[key], first.revisions.value(key)) << key.toStdString();
        }
        for (const QString &key : c.kept) {
            ASSERT_TRUE(second.revisions.contains(key)) << key.toStdString();
            EXPECT_EQ(second.revisions[key], first.revisions[key]) << key.toStdString();
        }
    }
}

TEST(MessageRows, ADayChipIsRenamedAndRedrawnWhenMidnightPasses)
{
    // The items are built once and used for both times, so nothing but the current time differs
    // between the two calls.
    const std::vector<MessageListItem> items = buildListItems({text(QStringLiteral("a"), 0)});
    RecordSerials serials;
    RowRevisions revisions;
    // Both calls share the serials and revisions declared above, so the second revision is judged
    // against the first.
    const auto chipAt = [&](qint64 nowMicros) {
        MessageRowsInputs in = inputs();
        in.context.nowMicros = nowMicros;
        std::vector<MessageRow> rows = deriveMessageRows(items, in, serials);
        const MessageRow &chip = rows.back(); // the oldest row: the day
        EXPECT_TRUE(chip.bubble.isDate);
        // The look is copied here, not moved, since chip is a const reference into rows.
        const quint64 revision = revisions.revisionOf(chip.key, chip.look);
        revisions.finishBuild();
        return std::pair{chip.bubble.dateLabel, revision};
    };
    // The later time must come second. The key names the date and not the label, so both calls ask
    // about the same row, and the new label has to show in the look for the revision to change.
    const auto [today, first] = chipAt(kNoon);
    const auto [yesterday, second] = chipAt(kNoon + kDay * kSecond);
    EXPECT_EQ(today, QStringLiteral("Сегодня"));
    EXPECT_EQ(yesterday, QStringLiteral("Вчера"));
    EXPECT_NE(first, second) << "the chip is measured and drawn again";
}

TEST(MessageRows, RowsRunNewestFirstWithTheDividerAboveTheOldestUnread)
{
    RecordSerials serials;
    MessageRowsInputs in = inputs();
    // "b" is the middle message, so a divider put at either end of the list would be noticed.
    in.context.firstUnreadId = QStringLiteral("b");
    in.textSelectMessageId = QStringLiteral("c");
    in.inlineSelection = true;
    const std::vector<MessageRow> rows = deriveMessageRows(
        buildListItems({text(QStringLiteral("a"), 0), text(QStringLiteral("b"), 600), text(QStringLiteral("c"), 1200)}), in,
        serials);
    QStringList keys;
    for (const MessageRow &row : rows)
        keys << row.key;
    // A higher index is higher on the screen, so the divider comes after "b" in the list in order
    // to stand above it. The day comes last, above everything.
    EXPECT_EQ(keys, (QStringList{"c", "b", "unread-divider", "a", kToday}));
    EXPECT_TRUE(rows[3 - 1].bubble.isUnreadDivider);
    EXPECT_TRUE(rows.back().bubble.isDate);
    // Only the message being selected in is laid out for selecting, and its
    // look says so.
    EXPECT_TRUE(rows[0].bubble.inputs.textSelecting);
    // RowRevisions is given just the key and the look. If the flag were in the bubble alone,
    // starting a selection would leave the old revision in place.
    EXPECT_TRUE(rows[0].look.textSelecting);
    EXPECT_FALSE(rows[1].bubble.inputs.textSelecting);
}

// A build that changes only marks derives only the marked rows again, and
// they come out as a full derivation would make them; anything else is
// derived in full.
TEST(MessageRows, TheDeriverRedoesOnlyTheRowsWhoseMarksChanged)
{
    const std::vector<MessagePtr> messages{text(QStringLiteral("a"), 0), text(QStringLiteral("b"), 600),
                                           text(QStringLiteral("c"), 1200), photo(QStringLiteral("p1"), 1800),
                                           photo(QStringLiteral("p2"), 1810)};
    // The list is held by a shared pointer because the deriver goes by the identity of the list,
    // as the end of this test shows.
    const auto items = std::make_shared<const std::vector<MessageListItem>>(buildListItems(messages));
    struct Case {
        const char *name;
        // Applied to a copy of inputs whose highlight is on "a". That is why "a" is among the
        // derived rows when the flash ends or moves: the row losing its mark has to be redone
        // along with the one gaining it.
        std::function<void(MessageRowsInputs &)> change;
        bool full;
        QStringList derived; // keys of the rows derived again, newest first
    } cases[] = {
        {"nothing", [](MessageRowsInputs &) {}, false, {}},
        {"a flash ends", [](MessageRowsInputs &in) { in.context.highlightedMessageId.reset(); }, false, {"a"}},
        {"a flash moves", [](MessageRowsInputs &in) { in.context.highlightedMessageId = QStringLiteral("c"); }, false,
         {"c", "a"}},
        {"the album's second picture is chosen",
         [](MessageRowsInputs &in) {
             // The mode is kept off because switching it calls for a full derivation, as a case
             // below expects. The chosen id is the second picture, yet the row to redo is the
             // album's, under the key "p1".
             in.context.selectionMode = false;
             in.context.selectedIds = {QStringLiteral("p2")};
         },
         false,
         {"p1"}},
        {"the jump target and the text selection",
         [](MessageRowsInputs &in) {
             // Two marks change in one step and fall on different rows. Both rows are redone,
             // newest first, whatever the order in which the marks were set.
             in.context.jumpTargetId = QStringLiteral("a");
             in.textSelectMessageId = QStringLiteral("c");
         },
         false,
         {"c", "a"}},
        {"a translation arrives",
         [](MessageRowsInputs &in) {
             // The first text is the one that was translated and the second the translation. The
             // first must equal the content of "b", or nothing would be shown.
             in.translations.insert(QStringLiteral("b"), {QStringLiteral("text b"), QStringLiteral("текст б")});
         },
         false,
         {"b"}},
        {"the selection mode", [](MessageRowsInputs &in) { in.context.selectionMode = true; }, true, {}},
        {"the first unread", [](MessageRowsInputs &in) { in.context.firstUnreadId = QStringLiteral("b"); }, true, {}},
        {"the next day", [](MessageRowsInputs &in) { in.context.nowMicros += kDay * kSecond; }, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageRowDeriver deriver;
        RecordSerials serials;
        MessageRowsInputs was = inputs();
        was.context.highlightedMessageId = QStringLiteral("a");
        // The first call has nothing to compare with and is full. It sets the state that the
        // second call is measured against.
        ASSERT_TRUE(deriver.derive(items, was, serials).full);
        serials.finishBuild();
        MessageRowsInputs now = was;
        c.change(now);
        // The same items pointer is passed again, which leaves the inputs as the only possible
        // difference.
        const MessageRowDeriver::Update update = deriver.derive(items, now, serials);
        EXPECT_EQ(update.full, c.full);
        if (c.full)
            continue;
        // A derivation from nothing with the new inputs serves as the yardstick for the partial
        // one.
        const std::vector<MessageRow> whole = deriveMessageRows(*items, now, serials);
        QStringList keys;
        for (std::size_t i = 0; i < update.rows.size(); ++i) {
            keys << update.rows[i].key;
            // The positions count rows in the full list, newest first, and are not indexes into
            // update.rows. When the flash moves to "c", for example, the list is p1, c, b, a, day,
            // so the positions are 1 and 3.
            const MessageRow &expected = whole[update.positions[i]];
            EXPECT_EQ(update.rows[i].key, expected.key);
            EXPECT_TRUE(update.rows[i].look == expected.look) << expected.key.toStdString();
            EXPECT_EQ(update.rows[i].bubble.highlighted, expected.bubble.highlighted);
            EXPECT_EQ(update.rows[i].bubble.selected, expected.bubble.selected);
        }
        EXPECT_EQ(keys, c.derived);
    }
    // Other items (a new page of the presentation) are derived in full.
    MessageRowDeriver deriver;
    RecordSerials serials;
    ASSERT_TRUE(deriver.derive(items, inputs(), serials).full);
    // Equal contents at another address. The deriver treats them as other items, so a caller that
    // wants a partial update must pass the very same pointer.
    const auto same = std::make_shared<const std::vector<MessageListItem>>(*items);
    EXPECT_TRUE(deriver.derive(same, inputs(), serials).full);
}

// A reply that names its message by id alone shows no quote while the
// store lacks that message; once it arrives, the reply's row is drawn again
// with the quote, and a row whose heads stay the same keeps its revision.
TEST(MessageRows, AReplyGetsItsQuoteWhenTheRepliedMessageArrives)
{
    std::vector<MessagePtr> store;
    int lookups = 0;
    BubbleHeadSources sources;
    // The store is captured by reference, so each build looks into the messages that were assigned
    // last. A null pointer means that the message isn't there.
    sources.findMessage = [&](const QString &id) -> MessagePtr {
        ++lookups;
        for (const MessagePtr &m : store)
            if (m->id == id)
                return m;
        return nullptr;
    };
    sources.userNameFromMap = [](const Json &sender) { return readText(sender, {"username"}); };
    MessageRowsInputs in = inputs();
    // The callback refers to sources and, through it, to the store, so both have to outlive every
    // build made with these inputs.
    in.headsOf = [&](const Message &m) { return bubbleHeadsOf(m, false, false, sources); };

    const MessagePtr replied = text(QStringLiteral("q"), 0);
    const MessagePtr between = text(QStringLiteral("a"), 600, kMe);
    // replyTo is the bare id and carries neither text nor sender, so the quote can come only from
    // the looked up message.
    const MessagePtr reply = Message::make({.id = QStringLiteral("r"),
                                            .chatId = QStringLiteral("c"),
                                            .sender = User::make({.id = QStringLiteral("b"), .username = QStringLiteral("b")}),
                                            .content = QStringLiteral("answer"),
                                            .createdAt = DateTimeUs::fromMicros(kNoon + 1200 * kSecond),
                                            .replyTo = Json("q")});
    RecordSerials serials;
    RowRevisions revisions;
    const auto build = [&](const std::vector<MessagePtr> &messages) {
        // The store has to be replaced before the rows are derived, since the heads are looked up
        // during the derivation.
        store = messages;
        QHash<QString, std::pair<quint64, BubbleHeads>> out;
        for (MessageRow &row : deriveMessageRows(buildListItems(messages), in, serials)) {
            // The heads are copied because the row is gone after the loop, while the checks below
            // still need them.
            const BubbleHeads heads = row.bubble.inputs.heads;
            out.insert(row.key, {revisions.revisionOf(row.key, std::move(row.look)), heads});
        }
        serials.finishBuild();
        revisions.finishBuild();
        return out;
    };
    const auto before = build({between, reply});
    ASSERT_TRUE(before.contains(QStringLiteral("r")));
    EXPECT_FALSE(before[QStringLiteral("r")].second.quote) << "no quote for a message not in memory";
    // Builds the same page once more. The heads are made anew, and equal ones must not count as a
    // change.
    const auto again = build({between, reply});
    EXPECT_EQ(again[QStringLiteral("r")].first, before[QStringLiteral("r")].first) << "nothing changed";
    // The replied message goes in above "a", so the reply's direct neighbour stays the same and
    // the quote is the one thing that can renew its row.
    const auto after = build({replied, between, reply});
    // Stops here if there is no quote, as the next check reads through it.
    ASSERT_TRUE(after[QStringLiteral("r")].second.quote);
    EXPECT_EQ(after[QStringLiteral("r")].second.quote->text, QStringLiteral("text q"));
    EXPECT_NE(after[QStringLiteral("r")].first, before[QStringLiteral("r")].first) << "the row is laid out again";
    // Shows that the quote was really sought through the source given to the heads.
    EXPECT_GT(lookups, 0);
}

// Only a voice note ("voice", "p2p_audio") carries its transcript into its
// row, and a changed transcript gives the row, asked again, a new look.
TEST(MessageRows, AVoiceNoteCarriesItsTranscriptAndAChangeRedrawsOnlyItsRow)
{
    // The three differ in type, id and time only, so what they carry can be compared by type.
    const auto voice = [](const QString &id, const QString &type, qint64 seconds) {
        return Message::make({.id = id,
                              .chatId = QStringLiteral("c"),
                              .sender = User::make({.id = QStringLiteral("b"), .username = QStringLiteral("b")}),
                              .type = type,
                              .fileUrl = QStringLiteral("/uploads/") + id + QStringLiteral(".m4a"),
                              .createdAt = DateTimeUs::fromMicros(kNoon + seconds * kSecond)});
    };
    const std::vector<MessagePtr> messages{voice(QStringLiteral("v"), QStringLiteral("voice"), 0),
                                           voice(QStringLiteral("p"), QStringLiteral("p2p_audio"), 600),
                                           voice(QStringLiteral("a"), QStringLiteral("audio"), 1200),
                                           text(QStringLiteral("t"), 1800)};
    const auto items = std::make_shared<const std::vector<MessageListItem>>(buildListItems(messages));
    // Every id has a transcript, also the plain audio file and the text. Their rows come out
    // without one because of the type and not for want of an entry.
    QHash<QString, QString> transcripts{{QStringLiteral("v"), QStringLiteral("привет")},
                                        {QStringLiteral("p"), QStringLiteral("да")},
                                        {QStringLiteral("a"), QStringLiteral("нет")},
                                        {QStringLiteral("t"), QStringLiteral("нет")}};
    MessageRowsInputs in = inputs();
    // The map is captured by reference, so the removal further down is seen by the next derivation
    // without touching the inputs.
    in.transcriptOf = [&transcripts](const QString &id) -> std::optional<QString> {
        const auto found = transcripts.constFind(id);
        return found == transcripts.cend() ? std::nullopt : std::optional(*found);
    };
    MessageRowDeriver deriver;
    RecordSerials serials;
    const MessageRowDeriver::Update first = deriver.derive(items, in, serials);
    ASSERT_TRUE(first.full);
    serials.finishBuild();
    QHash<QString, std::optional<QString>> shown;
    QHash<QString, RowLook> looks;
    // The transcripts and looks are kept by key, because the later update holds one row and has to
    // be compared with the same row from the first.
    for (const MessageRow &row : first.rows) {
        shown.insert(row.key, row.bubble.inputs.voiceTranscript);
        looks.insert(row.key, row.look);
    }
    EXPECT_EQ(shown.value(QStringLiteral("v")), QStringLiteral("привет"));
    EXPECT_EQ(shown.value(QStringLiteral("p")), QStringLiteral("да"));
    EXPECT_EQ(shown.value(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(shown.value(QStringLiteral("t")), std::nullopt);

    transcripts.remove(QStringLiteral("v"));
    // The transcript sits behind a callback, so the inputs look the same to the deriver before and
    // after the change. The row has to be named here, since unchanged inputs derive nothing.
    deriver.rederive({QStringLiteral("v")});
    const MessageRowDeriver::Update next = deriver.derive(items, in, serials);
    // Naming a row doesn't force a full derivation: the update holds the voice note and nothing
    // else.
    ASSERT_FALSE(next.full);
    ASSERT_EQ(next.rows.size(), 1u);
    EXPECT_EQ(next.rows[0].key, QStringLiteral("v"));
    EXPECT_EQ(next.rows[0].bubble.inputs.voiceTranscript, std::nullopt);
    // The look must differ as well as the bubble, because the revision, and with it the layout,
    // follows the look.
    EXPECT_FALSE(next.rows[0].look == looks.value(QStringLiteral("v")));
}

// A translation shows under the message it was made for, and only while
// the message's text is still the one that was translated.
TEST(MessageRows, ATranslationShowsOnlyForTheTextItTranslated)
{
    // Made by hand and not with text(), because its content must differ from "text b", the source
    // named by its translation below.
    const MessagePtr edited = Message::make({.id = QStringLiteral("b"),
                                             .chatId = QStringLiteral("c"),
                                             .sender = User::make({.id = QStringLiteral("b"), .username = QStringLiteral("b")}),
                                             .content = QStringLiteral("edited since"),
                                             .createdAt = DateTimeUs::fromMicros(kNoon + 600 * kSecond)});
    const std::vector<MessagePtr> messages{text(QStringLiteral("a"), 0), edited};
    MessageRowsInputs in = inputs();
    // This source matches the content of "a" exactly, so the translation is shown. The next one
    // names a text that "b" no longer has.
    in.translations.insert(QStringLiteral("a"), {QStringLiteral("text a"), QStringLiteral("текст а")});
    in.translations.insert(QStringLiteral("b"), {QStringLiteral("text b"), QStringLiteral("текст б")});
    RecordSerials serials;
    QHash<QString, std::optional<QString>> shown;
    // The day chip carries no message and is passed over, leaving the two message rows.
    for (const MessageRow &row : deriveMessageRows(buildListItems(messages), in, serials))
        if (row.bubble.inputs.message)
            shown.insert(row.key, row.bubble.inputs.translation);
    EXPECT_EQ(shown.value(QStringLiteral("a")), QStringLiteral("текст а"));
    EXPECT_EQ(shown.value(QStringLiteral("b")), std::nullopt) << "an edited message drops the old translation";
}

// A full build with a window derives only the window's rows and names every
// row by key; a row outside it, derived later, is the row a whole
// derivation makes, the divider and an album's pictures included.
TEST(MessageRows, AWindowDerivesOnlyItsRowsAndTheRestComeAsAWholeBuildMakesThem)
{
    // Forty messages a minute apart, every third one own, then two photos 5 seconds apart. The
    // album makes one row, and with the divider and the day there are 1 + 40 + 1 + 1 = 43 rows.
    std::vector<MessagePtr> messages;
    for (int i = 0; i < 40; ++i)
        messages.push_back(text(QStringLiteral("m%1").arg(i), i * 60, i % 3 ? QStringLiteral("b") : kMe));
    messages.push_back(photo(QStringLiteral("p1"), 2400));
    messages.push_back(photo(QStringLiteral("p2"), 2405));
    const auto items = std::make_shared<const std::vector<MessageListItem>>(buildListItems(messages));
    MessageRowsInputs in = inputs();
    // The first unread is near the old end, so the divider lies far outside the window and must
    // still be counted among the keys.
    in.context.firstUnreadId = QStringLiteral("m5");
    RecordSerials serials;
    const std::vector<MessageRow> whole = deriveMessageRows(*items, in, serials);

    MessageRowDeriver deriver;
    // The end of the window is exclusive: first 2 and last 6 give positions 2, 3, 4 and 5, which
    // are m38 to m35 after the album and m39.
    const MessageRowDeriver::Update update = deriver.derive(items, in, serials, {.first = 2, .last = 6});
    ASSERT_TRUE(update.full);
    // The keys cover all 43 rows although just 4 are derived, so the page knows its whole order
    // before the other rows are made.
    ASSERT_EQ(update.keys.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(update.keys[i], whole[i].key) << i;
    EXPECT_EQ(update.positions, (std::vector<std::size_t>{2, 3, 4, 5}));
    ASSERT_EQ(update.rows.size(), 4u);
    for (std::size_t i = 0; i < update.rows.size(); ++i)
        EXPECT_TRUE(update.rows[i].look == whole[update.positions[i]].look) << i;

    // The far end: the divider above the first unread, the day, the oldest.
    const std::size_t divider = std::size_t(std::find_if(whole.begin(), whole.end(), [](const MessageRow &row) {
                                                return row.bubble.isUnreadDivider;
                                            }) - whole.begin());
    ASSERT_LT(divider, whole.size());
    // These are rows 35, 36, 41 and 42: m5, the divider, m0 and the day, so each kind of row
    // outside the window is covered except the album, which is looked up below.
    const std::vector<std::size_t> later{divider - 1, divider, whole.size() - 2, whole.size() - 1};
    // No inputs are passed: the deriver uses the items and inputs of its last derive(), which must
    // therefore come first.
    const std::vector<MessageRow> derived = deriver.deriveAt(later, serials);
    ASSERT_EQ(derived.size(), later.size());
    for (std::size_t i = 0; i < later.size(); ++i) {
        EXPECT_EQ(derived[i].key, whole[later[i]].key);
        EXPECT_TRUE(derived[i].look == whole[later[i]].look) << whole[later[i]].key.toStdString();
        EXPECT_EQ(derived[i].bubble.isUnreadDivider, whole[later[i]].bubble.isUnreadDivider);
        EXPECT_EQ(derived[i].bubble.isDate, whole[later[i]].bubble.isDate);
    }
    // Any picture's id leads to the album's row, the newest one, although the row's key is "p1".
    EXPECT_EQ(deriver.rowOf(QStringLiteral("p2")), std::optional<std::size_t>(0)) << "the album's second picture";
    EXPECT_EQ(deriver.rowOf(QStringLiteral("m5")), std::optional<std::size_t>(divider - 1));
    EXPECT_EQ(deriver.rowOf(QStringLiteral("nowhere")), std::nullopt);
    // A divider has a key and a position but no message, so a caller has to expect a null pointer
    // for some valid rows.
    EXPECT_EQ(deriver.messageAt(divider), nullptr);
    // Checked before it is followed on the next line. The row below the divider is the first
    // unread message itself.
    ASSERT_TRUE(deriver.messageAt(divider - 1));
    EXPECT_EQ(deriver.messageAt(divider - 1)->id, QStringLiteral("m5"));
}

} // namespace
} // namespace velmina
