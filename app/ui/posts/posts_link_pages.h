#pragma once

// The page a posts link opens from outside the section (the start-up gate's
// links and notification taps), in the scope of the account signed in now:
// a post by its id or slug, a posts profile, or the posts notifications,
// each with a client of its own for that account (the notifications' one
// asks the window for the captcha dialog).

#include "ui/posts/posts_deps.h"

#include <QtCore/QString>

class QWidget;

namespace velmina {

class AppState;

// The route name of the page a posts reference opens.
QString postsLinkRouteName(const QString &reference);
// `window`: where the captcha dialog is shown; `deps`: what the pages take
// from the rest of the app (the comments' consent and pickers among them).
QWidget *buildPostsLinkPage(AppState &state, QWidget *window, const QString &reference, PostsDeps deps = {});

} // namespace velmina
