#pragma once

// What the posts' pages take from the rest of the app: the chat and file
// pickers, the media preview and the consent asked before a comment. One
// builder for the posts tab and for the pages a link opens, so a post's
// comments reached either way have the same tools.

#include "ui/posts/posts_deps.h"

namespace velmina {

class AppLifecycle;
class AppState;
class ChatPageFactory;

// `chatPages`: the shell's factory, so a chat a posts profile opens has
// the microphone, the player and the lifecycle (none: no chat pages).
PostsDeps appPostsDeps(AppState &appState, AppLifecycle *lifecycle, const ChatPageFactory *chatPages = nullptr);

} // namespace velmina
