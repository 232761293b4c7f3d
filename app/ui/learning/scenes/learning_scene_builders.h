#pragma once

// The builders of the learning topics' scenes, one per topic, each a pure
// function of the kit's moment on the 340 x 300 stage.

#include "ui/feature_demo/demo_kit.h"

namespace velmina {

// Getting in and the accounts.
DemoFrame signInScene(const DemoKit &kit);
DemoFrame passwordRecoveryScene(const DemoKit &kit);
DemoFrame accountsScene(const DemoKit &kit);
DemoFrame profileEditScene(const DemoKit &kit);
// Contacts, new chats and joining.
DemoFrame contactSearchScene(const DemoKit &kit);
DemoFrame newGroupScene(const DemoKit &kit);
DemoFrame joinByCodeScene(const DemoKit &kit);
// A chat's information and the whole chat.
DemoFrame chatInfoScene(const DemoKit &kit);
DemoFrame chatActionsScene(const DemoKit &kit);
DemoFrame groupRolesScene(const DemoKit &kit);
// Sending, menus and replies.
DemoFrame sendTextScene(const DemoKit &kit);
DemoFrame messageMenuScene(const DemoKit &kit);
DemoFrame selectMessagesScene(const DemoKit &kit);
DemoFrame replyScene(const DemoKit &kit);
// Editing, reactions, pinning and scheduling.
DemoFrame editMessageScene(const DemoKit &kit);
DemoFrame reactAndPinScene(const DemoKit &kit);
DemoFrame scheduleScene(const DemoKit &kit);
// Polls and the attachment panel.
DemoFrame pollScene(const DemoKit &kit);
DemoFrame attachmentPanelScene(const DemoKit &kit);
// Photos, location and the media section.
DemoFrame photoVideoScene(const DemoKit &kit);
DemoFrame locationScene(const DemoKit &kit);
DemoFrame downloadsScene(const DemoKit &kit);
// Voice messages, round videos and calls.
DemoFrame voiceMessageScene(const DemoKit &kit);
DemoFrame roundVideoScene(const DemoKit &kit);
DemoFrame callScene(const DemoKit &kit);
DemoFrame callHistoryScene(const DemoKit &kit);

// Stories and an account's notifications.
DemoFrame storyCreationScene(const DemoKit &kit);
DemoFrame storyViewingScene(const DemoKit &kit);
DemoFrame accountNotificationsScene(const DemoKit &kit);
// Appearance, storage, privacy, security and the assistant.
DemoFrame appearanceScene(const DemoKit &kit);
DemoFrame storageScene(const DemoKit &kit);
DemoFrame privacyScene(const DemoKit &kit);
DemoFrame securityScene(const DemoKit &kit);
DemoFrame assistantScene(const DemoKit &kit);

} // namespace velmina
