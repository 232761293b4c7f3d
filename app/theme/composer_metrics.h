#pragma once

// The message composer's layout metrics in logical pixels: the paddings and
// heights the input, its parts and the chat page's composer area are laid
// out by, each named once.

#include <QtCore/QMargins>

namespace velmina::composer_metrics {

// The action control's diameter, compact or not.
inline constexpr int kActionSize = 48;
inline constexpr int kActionSizeCompact = 44;
// The gap before the action dock: attached, in the joined layout (none
// outside it).
inline constexpr int kDockGapAttached = 4;
inline constexpr int kDockGapJoined = 8;
// A button beside the field and the plain controls of the dock (busy,
// nothing offered); the glyph in a tool button.
inline constexpr int kToolButtonSize = 44;
inline constexpr int kToolIconSize = 24;

// The field's text padding: in the joined layout (a compact one starts
// higher) and outside it.
inline constexpr QMargins kFieldPaddingJoined{14, 12, 14, 5};
inline constexpr int kFieldTopJoinedCompact = 9;
inline constexpr QMargins kFieldPaddingLoose{14, 8, 14, 9};
// The surface's padding above and below the field in the joined layout,
// unless compact.
inline constexpr int kSurfacePaddingJoined = 2;
// The surface's corners: a pill up to the collapsed height (the action's
// size in the joined layout), easing to the largest radius.
inline constexpr int kSurfaceCollapsedHeight = 44;
inline constexpr double kSurfaceRadiusJoined = 24;
inline constexpr double kSurfaceRadiusLoose = 18;

// The rows standing in the field's place while recording or recognising.
inline constexpr int kStandInRowMinHeight = 44;
inline constexpr QMargins kRecordingRowPadding{14, 0, 10, 0};
inline constexpr int kRecordingRowSpacing = 8;
// The level bars read as one waveform only while they stand close together.
inline constexpr int kRecordingMeterMaxWidth = 240;
inline constexpr QMargins kProcessingRowPadding{14, 0, 14, 0};

// The joined context box above the surface: its top corners (square when
// attached), the room above its rows and its height, clamp(share × window
// height, min, max).
inline constexpr double kContextTopRadius = 24;
inline constexpr int kContextTopPadding = 4;
inline constexpr double kContextHeightShare = 0.24;
inline constexpr int kContextMinHeight = 96;
inline constexpr int kContextMaxHeight = 190;
// Under the reply banner outside the joined layout.
inline constexpr int kLooseReplyGap = 6;

// The reply banner: the accent bar's start, width and least height, the
// banner's padding (the texts start after the bar), the panel's corners
// outside the joined layout, the cancel button.
inline constexpr int kReplyBarStart = 12;
inline constexpr int kReplyBarWidth = 3;
inline constexpr double kReplyBarMinHeight = 36;
inline constexpr QMargins kReplyBannerPadding{kReplyBarStart + kReplyBarWidth + 12, 8, 6, 8};
inline constexpr double kReplyPanelRadius = 14;
inline constexpr int kReplyCancelSize = 44;

// The chat page's composer area: the block around the input (flat against
// the window edge when attached), the read-only bar's row and the bot
// start's row.
inline constexpr QMargins kBlockPadding{12, 0, 12, 7};
inline constexpr QMargins kBlockPaddingAttached{0, 2, 0, 0};
inline constexpr QMargins kReadonlyRowPadding{12, 0, 12, 8};
inline constexpr QMargins kBotStartRowPadding{12, 6, 12, 12};
// The read-only bar's padding; the bot start pill's height and widest.
inline constexpr QMargins kReadonlyBarPadding{16, 14, 16, 14};
inline constexpr int kBotStartHeight = 46;
inline constexpr int kBotStartMaxWidth = 264;
// The slow-mode notice: its tint inset by the side margin, its texts further
// in, and the room under it.
inline constexpr int kNoticeSideMargin = 12;
inline constexpr QMargins kNoticePadding{kNoticeSideMargin + 12, 8, kNoticeSideMargin + 12, 8 + 6};
// A message in its undo window: its row (the own side, leaving the start)
// and its bubble's padding.
inline constexpr QMargins kPendingRowPadding{48, 0, 12, 6};
inline constexpr QMargins kPendingBubblePadding{12, 6, 4, 6};

} // namespace velmina::composer_metrics
