// Voice transcripts: what of the recogniser's text is kept, which voice
// messages may be read and from where, and the in-memory store.

#include "state/playback/voice_transcripts.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace velmina;

// Each row goes through cleanVoiceTranscript alone, with no store involved, and the raw text is
// printed on a mismatch to show which row failed.
TEST(VoiceTranscripts, MarkersAndSpacesAreCleanedAway)
{
    // Known markers go in either kind of bracket and in any letter case. A bracket that is never
    // closed, or that holds an unlisted word such as "[speaker]", stays as speech. Runs of spaces,
    // tabs and newlines become one space, so " (Noise) a   b [applause] " ends as "a b".
    const struct {
        const char *raw;
        const char *kept;
    } cases[] = {
        {"[BLANK_AUDIO]", ""},
        {"[blank_audio]  (music) ", ""},
        {" (Noise) a   b [applause] ", "a b"},
        {"( no speech detected )", ""},
        {"[Laughter] hello\n\tthere (inaudible", "hello there (inaudible"},
        {"[speaker] hello", "[speaker] hello"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanVoiceTranscript(QString::fromUtf8(c.raw)), QString::fromUtf8(c.kept)) << c.raw;
}

TEST(VoiceTranscripts, StoredTrimmedAndReplacedBlankNever)
{
    VoiceTranscripts transcripts;
    int changes = 0;
    QObject::connect(&transcripts, &VoiceTranscripts::changed, [&] { ++changes; });
    transcripts.store(QStringLiteral("m1"), QStringLiteral("  first "));
    transcripts.store(QStringLiteral("m1"), QStringLiteral("second"));
    transcripts.store(QStringLiteral("m2"), QStringLiteral("   "));
    transcripts.store(QString(), QStringLiteral("text"));
    EXPECT_EQ(transcripts.byMessage().value(QStringLiteral("m1")), QStringLiteral("second"));
    EXPECT_EQ(transcripts.byMessage().size(), 1);
    // Four stores give two signals: the first text for m1 and its replacement. The blank text and
    // the empty message id are dropped silently.
    EXPECT_EQ(changes, 2);
    transcripts.remove(QStringLiteral("m1"));
    EXPECT_TRUE(transcripts.byMessage().isEmpty());
}

TEST(VoiceTranscripts, OnlyTheRecordsOwnFileIsEverLocal)
{
    velmina::testing::FakeClock clock;
    // Builds a record from the map and turns a missing source into "none", so a refusal can be
    // compared like any other answer.
    const auto source = [&](Json map, bool madeHere = false) {
        MessagePtr message = Message::fromJson(map, clock);
        if (madeHere)
            message = Message::make([&] {
                // The flag is set on a copy of the parsed record and not in the map, so the cases
                // below can tell a path that arrived as data from one this device wrote.
                Message copy = *message;
                copy.madeLocally = true;
                return copy;
            }());
        return voiceAudioSourceOf(*message).value_or(QStringLiteral("none"));
    };
    const Json voice{{"_id", "v1"}, {"type", "voice"}, {"fileUrl", "/uploads/v1.m4a"}};
    EXPECT_EQ(source(voice), QStringLiteral("/uploads/v1.m4a"));
    Json peerLocal = voice;
    peerLocal["localFilePath"] = "/home/me/.ssh/id_rsa";
    EXPECT_EQ(source(peerLocal), QStringLiteral("/uploads/v1.m4a")) << "a peer's local path is never read";
    Json peerFile{{"_id", "v2"}, {"type", "voice"}, {"fileUrl", "file:///etc/passwd"}};
    EXPECT_EQ(source(peerFile), QStringLiteral("none"));
    // Same key as in the peer's case, but with madeLocally set the path wins over fileUrl and
    // comes back as a file URL.
    Json own = voice;
    own["localFilePath"] = "/data/voice/v1.m4a";
    EXPECT_EQ(source(own, true), QStringLiteral("file:///data/voice/v1.m4a"));
    // A path of spaces counts as no path, so the upload is used even for a message made here.
    Json spaces = voice;
    spaces["localFilePath"] = "   ";
    EXPECT_EQ(source(spaces, true), QStringLiteral("/uploads/v1.m4a"));
    // Each pair changes or adds one key in a record that otherwise gives "/uploads/v1.m4a", so
    // that key alone must turn the answer into "none".
    for (const auto &[key, value] : std::vector<std::pair<const char *, Json>>{
             {"_id", "temp_1"}, {"type", "video"}, {"expired", true}, {"selfDestructDuration", 30}, {"isDeleted", true},
             {"viewDuration", 5}, {"deletedForEveryone", true}}) {
        Json gone = voice;
        gone[key] = value;
        EXPECT_EQ(source(gone), QStringLiteral("none")) << key;
    }
}
