#pragma once

// The builders of the settings' demonstrations, one per demonstration (the
// three double-tap actions share one with a variant), each a pure function
// of the kit's moment on the 340 x 300 stage.

#include "ui/feature_demo/demo_kit.h"

namespace velmina {

// How the chat screen and the window can look.
DemoFrame attachedComposerScene(const DemoKit &kit);
DemoFrame floatingNavigationScene(const DemoKit &kit);
DemoFrame densityScene(const DemoKit &kit);
DemoFrame messageAnimationScene(const DemoKit &kit);
DemoFrame reactionPlacementScene(const DemoKit &kit);

// How messages and posts are presented.
DemoFrame readReceiptsScene(const DemoKit &kit);
DemoFrame compactLinksScene(const DemoKit &kit);
DemoFrame readingModeScene(const DemoKit &kit);
DemoFrame normalizeVoiceScene(const DemoKit &kit);

// Aids for typing and answering a call.
DemoFrame layoutSuggestionScene(const DemoKit &kit);
DemoFrame favoriteStickersScene(const DemoKit &kit);
DemoFrame declineWithMessageScene(const DemoKit &kit);

// Writing a message.
DemoFrame expandComposerScene(const DemoKit &kit);
DemoFrame plainPasteScene(const DemoKit &kit);
DemoFrame continueListsScene(const DemoKit &kit);
DemoFrame pollFromListScene(const DemoKit &kit);
DemoFrame emojiSuggestionsScene(const DemoKit &kit);

// What happens around a send.
DemoFrame stripPhotoMetadataScene(const DemoKit &kit);
DemoFrame undoSendScene(const DemoKit &kit);
DemoFrame protectDuplicateSendsScene(const DemoKit &kit);
DemoFrame previewVoiceScene(const DemoKit &kit);

// Acting on a message.
DemoFrame undoDeleteScene(const DemoKit &kit);
DemoFrame inlineSelectionScene(const DemoKit &kit);
DemoFrame inlineTranslationScene(const DemoKit &kit);
DemoFrame fragmentReplyScene(const DemoKit &kit);

// Gestures, scrolling and notifications. `variant` of the double tap: 0 a
// reaction, 1 a reply, 2 a copy; any other shows the bubble alone.
DemoFrame dateScrubberScene(const DemoKit &kit);
DemoFrame notificationActionsScene(const DemoKit &kit);
DemoFrame doubleTapScene(const DemoKit &kit, int variant);
DemoFrame emojiMotionScene(const DemoKit &kit);

} // namespace velmina
