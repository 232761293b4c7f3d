// Chats, broadcasts and profile links are read from whatever the server, a
// stored file or a scanned code holds: no input may crash a reader, a
// chat's written form must read back, and the pinned-message rules applied
// twice must change nothing more.

#include "l10n/tr.h"
#include "models/channel_broadcast.h"
#include "models/chat.h"
#include "utils/clock.h"
#include "config/internal_profile_link.h"

#include "support/fuzz_support.h"

using namespace velmina;

using namespace velmina::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    InternalProfileLink::parse(QString::fromUtf8(text.data(), qsizetype(text.size())));

    const auto json = parseJson(text);
    if (!json)
        return 0;
    const StillClock clock;
    const std::optional<QString> user = QStringLiteral("u1");

    if (const ChatPtr chat = Chat::fromJson(*json, user, clock)) {
        const ChatPtr again = Chat::fromJson(chat->toJson(), user, clock);
        check(again != nullptr);
        check(again->participantsCount == chat->participantsCount && again->id == chat->id);
        chat->displayTitle(user);
        chat->peerAvatarUrl(user);
        chatMatchesSearch(*chat, QStringLiteral("#1"), user);
    }
    const Json pinned = normalizePinnedMessages(*json, user);
    check(normalizePinnedMessages(pinned, user) == pinned);
    chatMemberCount(&*json, 1, 2);

    const ChannelBroadcast broadcast = ChannelBroadcast::fromJson(*json, clock);
    if (broadcast.activePoll)
        broadcast.activePoll->totalVotes();
    return 0;
}
