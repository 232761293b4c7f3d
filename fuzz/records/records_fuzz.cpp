// Records are read from whatever the server or a stored file holds: no JSON
// may crash a reader, and a record's written form must always read back.
// (Users and messages are not compared after the trip: names are decoded of
// character references on every read, so a name escaped many times over
// changes until it is fully decoded.)

#include "l10n/tr.h"
#include "models/chat_folder.h"
#include "models/message.h"
#include "models/sticker_shelf.h"
#include "models/story.h"
#include "models/user.h"
#include "utils/clock.h"

#include "support/fuzz_support.h"

using namespace velmina;

using namespace velmina::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto json = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!json)
        return 0;
    const StillClock clock;

    if (const MessagePtr message = Message::fromJson(*json, clock)) {
        const Json written = message->toJson();
        check(Message::fromJson(written, clock) != nullptr);
    }
    if (const UserPtr user = User::fromJson(*json)) {
        const Json written = user->toJson();
        check(User::fromJson(written) != nullptr);
        user->profileUri();
    }
    const Story story = Story::fromJson(*json, clock);
    check(dumpJson(Story::fromJson(story.toJson(), clock).toJson()) == dumpJson(story.toJson()));
    const ChatFolder folder = ChatFolder::fromJson(*json);
    check(dumpJson(ChatFolder::fromJson(folder.toJson()).toJson()) == dumpJson(folder.toJson()));
    StickerPackDefinition::fromServer(*json);
    StickerPackDefinition::fromJson(*json);
    if (const auto prefs = StickerShelfPreferences::fromJson(*json))
        prefs->arrange({});
    return 0;
}
