// How fast the records and text rules are on realistic and hostile input:
// a chat page must parse in microseconds, and no message text may make the
// markup parser slow down more than in proportion to its length.

#include "models/animated_emoji.h"
#include "models/message.h"
#include "models/message_markup.h"
#include "models/search_text.h"
#include "models/user.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// Server payloads of the kinds a chat holds, with the keys the server sends.
Json sampleMessage(int i)
{
    // Room for 24 hex digits and the closing zero. The padding keeps every id at that length, so i
    // = 0 gives sixteen zeros followed by 65a1b2c3, and each further i a new id.
    char id[25];
    std::snprintf(id, sizeof id, "%024x", 0x65a1b2c3 + i);
    // Forty people take turns as sender. Starting their numbers at 1000 keeps the suffix at four
    // digits, so that with the 20 characters before it the id is 24 long too.
    Json sender = {{"_id", "65a1b2c3d4e5f6071829" + std::to_string(1000 + i % 40)},
                   {"username", "User " + std::to_string(i % 40)},
                   {"avatar", "/uploads/avatars/" + std::to_string(i % 40) + ".jpg"},
                   {"status", i % 3 ? "offline" : "online"},
                   {"lastSeen", "2024-05-01T10:20:30.123Z"},
                   {"isBot", false},
                   {"handle", "user" + std::to_string(i % 40)},
                   {"numericId", 100000 + i % 40},
                   {"securityRating", 100}};
    Json m = {{"_id", id},
              {"chatId", "65a1b2c3d4e5f60718293a4b"},
              {"sender", sender},
              {"createdAt", "2024-05-01T10:20:30.123Z"},
              {"isRead", i % 2 == 0},
              {"readBy", Json::array({"65a1b2c3d4e5f60718291001"})},
              {"reactions", Json::array()}};
    // The kinds rotate by index, so a page of 50 holds ten messages of each.
    switch (i % 5) {
    case 0:
        m["type"] = "text";
        m["content"] = "Привет! Как дела? Посмотри **это** и ||спойлер|| https://example.com/page?id=" + std::to_string(i);
        break;
    case 1:
        m["type"] = "image";
        m["fileUrl"] = "/uploads/images/" + std::to_string(i) + ".jpg";
        m["mediaWidth"] = 1280;
        m["mediaHeight"] = 720;
        m["size"] = 183422;
        break;
    // The braces are needed: without them the later cases would jump past the initialisation of
    // waveform, which does not compile.
    case 2: {
        m["type"] = "voice";
        m["fileUrl"] = "/uploads/voice/" + std::to_string(i) + ".ogg";
        m["duration"] = "0:07";
        Json waveform = Json::array();
        // 48 levels from 0 to 0.99. The remainder is taken before the division: i = 2, k = 1 gives
        // 39 % 100 / 100.0 = 0.39.
        for (int k = 0; k < 48; ++k)
            waveform.push_back((k * 37 + i) % 100 / 100.0);
        m["waveform"] = waveform;
        break;
    }
    case 3:
        m["type"] = "text";
        m["content"] = "Ответ на сообщение";
        m["replyTo"] = {{"_id", "65a1b2c3d4e5f60718290000"}, {"content", "исходный текст"}, {"sender", "u1"}};
        m["reactions"] = Json::array({{{"emoji", "👍"}, {"count", 3}, {"users", Json::array({"a", "b", "c"})}}});
        break;
    default:
        m["type"] = "file";
        m["fileName"] = "report-" + std::to_string(i) + ".pdf";
        m["fileUrl"] = "/uploads/files/report.pdf";
        // Text here, while the image's size is a number, so the parser meets both forms of the
        // key.
        m["size"] = "2048";
        m["isEdited"] = true;
        m["updatedAt"] = "2024-05-01T10:25:00.000Z";
        break;
    }
    return m;
}

// Builds the list of a given length on the first call and hands out the same one afterwards. The
// reference stays good while other lengths are added, because a std::map does not move its
// elements.
const Json &sampleMessages(int count)
{
    static std::map<int, Json> cache;
    auto it = cache.find(count);
    if (it == cache.end()) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(sampleMessage(i));
        it = cache.emplace(count, std::move(list)).first;
    }
    return it->second;
}

void parseMessages(benchmark::State &state)
{
    const SystemClock clock;
    // Fetched before the loop, so that building the JSON is not part of the measured time.
    const Json &messages = sampleMessages(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const Json &json : messages)
            benchmark::DoNotOptimize(Message::fromJson(json, clock));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(parseMessages)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

void writeMessages(benchmark::State &state)
{
    const SystemClock clock;
    std::vector<MessagePtr> records;
    // Parsing happens here, ahead of the loop; only toJson is timed.
    for (const Json &json : sampleMessages(static_cast<int>(state.range(0))))
        records.push_back(Message::fromJson(json, clock));
    for (auto _ : state) {
        for (const MessagePtr &message : records)
            benchmark::DoNotOptimize(message->toJson());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(writeMessages)->Arg(10000)->Unit(benchmark::kMicrosecond);

void parseUsers(benchmark::State &state)
{
    std::vector<Json> users;
    // The senders are copied out of their messages. Ids repeat after 40, but the status follows i
    // % 3, so the same person can be online at i = 0 and offline at i = 40.
    for (int i = 0; i < 1000; ++i)
        users.push_back(sampleMessage(i)["sender"]);
    for (auto _ : state)
        for (const Json &json : users)
            benchmark::DoNotOptimize(User::fromJson(json));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(parseUsers)->Unit(benchmark::kMicrosecond);

void markupOfAChatPage(benchmark::State &state)
{
    QStringList texts;
    // %1 stands in the text twice, in the heading and in the link, and a single arg() fills both.
    for (int i = 0; i < 50; ++i)
        texts << QStringLiteral("# Заголовок %1\n- пункт **жирный**\n  продолжение\n1. номер _курсив_\n> цитата "
                                "@user /start\n```js\nconst x = 1;\n```\nhttps://example.com/a?b=%1 ||тайна||")
                     .arg(i);
    // The two stages run as a pair: the text is split into blocks, then the text of each block,
    // whatever its kind, is cut into inline tokens.
    for (auto _ : state)
        for (const QString &text : texts)
            for (const MessageMarkupBlock &block : MessageMarkup::parseBlocks(text))
                benchmark::DoNotOptimize(MessageMarkup::tokenizeInline(block.text));
    // An item is a whole text, not a block.
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(markupOfAChatPage)->Unit(benchmark::kMicrosecond);

// Hostile texts: openers that never close. Time per byte must stay flat as
// the length grows (compare 4 KB with 64 KB).
void hostileMarkup(benchmark::State &state)
{
    const qsizetype length = state.range(0);
    const QStringList patterns{QStringLiteral("["), QStringLiteral("[a]("), QStringLiteral("*_~"),
                               QStringLiteral("|| "), QStringLiteral("http://"), QStringLiteral("\\"),
                               QStringLiteral("```action_x \n"), QStringLiteral("&amp;"),
                               QStringLiteral("[DiffSummary files=1 ")};
    QStringList texts;
    // The extra copy makes up for the division rounding down: for the three characters of "*_~",
    // 4096 / 3 = 1365 copies give only 4095, so 1366 are made and the 4098 cut to 4096.
    for (const QString &pattern : patterns)
        texts << pattern.repeated(length / pattern.size() + 1).left(length);
    // One iteration takes every pattern through all four functions, so the time is their sum: a
    // slow pattern shows in the total but is not named by it.
    for (auto _ : state) {
        for (const QString &text : texts) {
            benchmark::DoNotOptimize(MessageMarkup::tokenizeInline(text));
            benchmark::DoNotOptimize(MessageMarkup::plainText(text));
            benchmark::DoNotOptimize(MessageMarkup::maskSpoilers(text));
            benchmark::DoNotOptimize(messageLinkTokens(text));
        }
    }
    // The patterns are ASCII, so a character counts as one byte. Each text is counted once, not
    // once per function: nine texts of 4096 make 36,864 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * length * texts.size());
}
// The second length is 16 times the first: linear work takes about 16 times as long, quadratic
// work about 256 times.
BENCHMARK(hostileMarkup)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// A long message cut into plain runs and animated emoji must stay well under
// a frame (0.2 ms for 4,000 characters), whatever the mix: chatty Cyrillic
// text with hearts and fires, a wall of emoji, emoji outside the set (which
// walk every form of their bucket) and joined sequences.
void animatedEmojiSegments(benchmark::State &state)
{
    const qsizetype length = 4000;
    const QStringList patterns{QString::fromUtf16(u"привет, как дела? \u2764\uFE0F отлично \U0001F525\U0001F525 "),
                               QString::fromUtf16(u"\U0001F44D\U0001F602\u2764\U0001F389\u2665"),
                               QString::fromUtf16(u"\U0001F996\U0001F995\U0001F44D\U0001F3FB"),
                               QString::fromUtf16(u"\u2764\uFE0F\u200D\U0001F525 \U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1")};
    // The cut counts UTF-16 units and may fall inside a sequence. The last pattern has 14 units,
    // and 4000 = 285 × 14 + 10, so that text ends on the first half of a surrogate pair.
    const QString text = patterns.at(state.range(0)).repeated(length / patterns.at(state.range(0)).size() + 1).left(length);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAnimatedEmojiSegments(text));
    // Two bytes for each UTF-16 unit, 8,000 an iteration.
    state.SetBytesProcessed(state.iterations() * length * 2);
}
// The argument is an index into patterns, so the range must grow or shrink with that list.
BENCHMARK(animatedEmojiSegments)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
