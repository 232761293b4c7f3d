#pragma once

// The lengths of one build of the chat page that keep the newest message
// above the composer and below the header: worked out from plain values,
// once per build, so the page's widgets only apply what changed.

#include <QtCore/QString>

namespace velmina {

class ChannelBroadcastService;
class GroupCallService;

struct ChatBodyInputs {
    double topInset = 0;
    double bottomInset = 0;
    bool isAssistantChat = false;
    bool voicePlayerShown = false;
    bool hasHeaderRow = false;
    // the composer
    QString composerText;
    bool forwardSession = false;
    bool pendingLongTextFile = false;
    bool aiComposerOpen = false;
    bool editing = false;
    // what stands in the composer's place
    bool selectionMode = false;
    bool botStartPending = false;
    bool needsJoin = false;
    bool panelShown = false;
    double panelHeight = 0;
    // a pending message request
    bool requestPending = false;
    bool requestIncoming = false;
    double requestCardHeight = 0; // measured; 0 until then
    bool liveInChat = false;
    bool chromeBlurred = false;
    double measuredComposerHeight = 0; // as last reported; 0 before
};

struct ChatBodyContext {
    double headerHeight = 0;
    double composerEstimate = 0;
    double listBottomReserve = 0;
    double requestCardInset = 0;
    double listTopPadding = 0;
    double bodyTopClip = 0;
    // The space the message area keeps under the list for the composer and
    // its panel; the estimate stands in until the composer is measured.
    double composerSpace = 0;
};

// Lines the composer's text takes for the estimate: its line count or its
// length over 32, the larger, each within 1 to 5.
int composerEstimateLines(const QString &text);

ChatBodyContext chatBodyContext(const ChatBodyInputs &in);

// A live broadcast or an active group call of this chat is under way and
// its own screen is not shown: the app-wide mini banner then sits under the
// header. A session the user takes part in wins over the chat's own.
bool liveInChatOf(const ChannelBroadcastService &broadcasts, const GroupCallService &calls, const QString &chatId);

} // namespace velmina
