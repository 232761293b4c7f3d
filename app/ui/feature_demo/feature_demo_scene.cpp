/*
 * Gives each demonstrated setting a playable scene by pairing its title, description and loop
 * length with a function that builds a frame. Nothing is drawn when the scene is made: the player
 * calls the builder with a kit set to the current moment, and the switch then picks the scene
 * function. Each frame depends only on the setting and that kit.
 */
#include "ui/feature_demo/feature_demo_scene.h"

#include "ui/feature_demo/scenes/feature_demo_scenes.h"

namespace velmina {

namespace {

// Runs again for every frame, so the scene functions get their time from `kit` and are handed no
// other state.
DemoFrame buildFeatureDemo(FeatureDemo demo, const DemoKit &kit)
{
    switch (demo) {
    case FeatureDemo::expandComposer: return expandComposerScene(kit);
    case FeatureDemo::stripPhotoMetadata: return stripPhotoMetadataScene(kit);
    case FeatureDemo::undoDelete: return undoDeleteScene(kit);
    case FeatureDemo::inlineSelection: return inlineSelectionScene(kit);
    case FeatureDemo::inlineTranslation: return inlineTranslationScene(kit);
    case FeatureDemo::dateScrubber: return dateScrubberScene(kit);
    case FeatureDemo::notificationActions: return notificationActionsScene(kit);
    // One scene serves three settings; the number tells it which variant to play.
    case FeatureDemo::doubleTapReaction: return doubleTapScene(kit, 0);
    case FeatureDemo::doubleTapReply: return doubleTapScene(kit, 1);
    case FeatureDemo::doubleTapCopy: return doubleTapScene(kit, 2);
    case FeatureDemo::plainPaste: return plainPasteScene(kit);
    case FeatureDemo::undoSend: return undoSendScene(kit);
    case FeatureDemo::fragmentReply: return fragmentReplyScene(kit);
    case FeatureDemo::continueLists: return continueListsScene(kit);
    case FeatureDemo::pollFromList: return pollFromListScene(kit);
    case FeatureDemo::protectDuplicateSends: return protectDuplicateSendsScene(kit);
    case FeatureDemo::emojiSuggestions: return emojiSuggestionsScene(kit);
    case FeatureDemo::emojiMotion: return emojiMotionScene(kit);
    case FeatureDemo::previewVoice: return previewVoiceScene(kit);
    case FeatureDemo::normalizeVoice: return normalizeVoiceScene(kit);
    case FeatureDemo::readingMode: return readingModeScene(kit);
    case FeatureDemo::compactLinks: return compactLinksScene(kit);
    case FeatureDemo::layoutSuggestion: return layoutSuggestionScene(kit);
    case FeatureDemo::density: return densityScene(kit);
    case FeatureDemo::reactionPlacement: return reactionPlacementScene(kit);
    case FeatureDemo::floatingNavigation: return floatingNavigationScene(kit);
    case FeatureDemo::attachedComposer: return attachedComposerScene(kit);
    case FeatureDemo::messageAnimation: return messageAnimationScene(kit);
    case FeatureDemo::declineWithMessage: return declineWithMessageScene(kit);
    case FeatureDemo::favoriteStickers: return favoriteStickersScene(kit);
    // Breaks out to the shared return below instead of returning here. With no default label, a
    // compiler that warns about unhandled enumerators can still point out a new one.
    case FeatureDemo::readReceipts: break;
    }
    // The ticks are also what a value without a scene of its own plays.
    return readReceiptsScene(kit);
}

} // namespace

DemoScene featureDemoScene(FeatureDemo demo)
{
    // The lambda captures `demo` by value, so the scene can be stored and played long after this
    // call has returned.
    return {.title = featureDemoTitle(demo),
            .subtitle = featureDemoDescription(demo),
            .loopSeconds = featureDemoLoopSeconds(demo),
            .builder = [demo](const DemoKit &kit) { return buildFeatureDemo(demo, kit); }};
}

} // namespace velmina
