/*
 * Turns the state of the chat page into header, list and composer lengths, without touching a
 * widget. The header height is worked out first, since the request card's inset, the list's top
 * padding and the clip all build on it. A separate function decides from the broadcast and call
 * services whether something live counts for the chat, a flag that the length inputs also carry.
 */
#include "ui/chat/chat_body_context.h"

#include "services/call_services.h"

#include <algorithm>
#include <cmath>

namespace velmina {

// Empty text counts as one line. A text of 100 characters with one break gives 2 by breaks and 4
// by length (100 / 32 rounded up), so 4.
int composerEstimateLines(const QString &text)
{
    const int byBreaks = std::clamp(int(text.count(QLatin1Char('\n'))) + 1, 1, 5);
    const int byLength = std::clamp(int(std::ceil(double(text.size()) / 32.0)), 1, 5);
    return std::max(byBreaks, byLength);
}

ChatBodyContext chatBodyContext(const ChatBodyInputs &in)
{
    ChatBodyContext out;
    const double headerRow = in.isAssistantChat ? (in.voicePlayerShown ? 46 : 0) : (in.hasHeaderRow ? 42 : 0);
    out.headerHeight = 60 + in.topInset + headerRow;
    // The base of 82 already holds one line, and each further line adds 22: four lines give 82 +
    // 66 = 148 before any extras.
    out.composerEstimate = 82 + 22.0 * (composerEstimateLines(in.composerText) - 1) + (in.forwardSession ? 62 : 0) +
                           (in.pendingLongTextFile ? 62 : 0) + (in.aiComposerOpen ? 153 : 0) + (in.editing ? 58 : 0);
    // The first match wins: selection mode hides the reserve of a pending bot start, and that in
    // turn the one for joining.
    if (in.selectionMode)
        out.listBottomReserve = in.bottomInset + 16;
    else if (in.botStartPending)
        out.listBottomReserve = 78 + in.bottomInset;
    else if (in.needsJoin)
        out.listBottomReserve = 86 + in.bottomInset;
    else
        out.listBottomReserve = out.composerEstimate + (in.panelShown ? 0 : in.bottomInset);
    // Until the card is measured a guess stands in: an incoming request under a header of 102
    // gives 16 + 102 + 310 = 428.
    if (in.requestPending)
        out.requestCardInset =
            16 + out.headerHeight + (in.requestCardHeight > 0 ? in.requestCardHeight : in.requestIncoming ? 310 : 100);
    out.listTopPadding = in.requestPending ? 4 : out.headerHeight + (in.liveInChat ? 58 : 4);
    // While a request is pending the inset is larger than the header, so the difference is
    // negative and the clip becomes 0.
    out.bodyTopClip = std::max(0.0, (in.chromeBlurred ? in.topInset : out.headerHeight) - out.requestCardInset);
    out.composerSpace =
        in.measuredComposerHeight > 0 ? in.measuredComposerHeight + in.panelHeight : out.listBottomReserve;
    return out;
}

bool liveInChatOf(const ChannelBroadcastService &broadcasts, const GroupCallService &calls, const QString &chatId)
{
    // A joined broadcast is taken without asking about chatId. The chat's own broadcast is looked
    // up only when no call room is connected either, so a session the user is in is not mixed with
    // another.
    std::optional<ChannelBroadcast> broadcast;
    if (broadcasts.joined())
        broadcast = broadcasts.currentBroadcast();
    else if (!calls.isRoomConnected())
        broadcast = broadcasts.liveBroadcastForChat(chatId);
    const bool broadcastCounts = broadcast && broadcast->isLive() && !broadcasts.screenVisible();

    // The mirror of the choice above: a connected room gives its call, and a joined broadcast
    // rules out the chat's own.
    std::optional<Json> call;
    if (calls.isRoomConnected())
        call = calls.currentCall();
    else if (!broadcasts.joined())
        call = calls.activeCallForChat(chatId);
    const bool callCounts =
        call && readText(*call, {"status"}) == QLatin1String("active") && !calls.screenVisible();
    return broadcastCounts || callCounts;
}

} // namespace velmina
