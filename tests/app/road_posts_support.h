#pragma once

// What the posts roads share: the posts tab opened from the shell as a
// person opens it, and a post's card as the feed shows it.

#include <QtCore/QString>

#include <functional>

class QWidget;

namespace velmina {

class PostCard;
class PostsTab;

namespace testing {

class PersonAtWindow;

// Clicks the shell's "Посты" and waits for the tab's first feed (and what
// `also` asks of it); null, with the failure said, when it never came.
PostsTab *openPostsFeed(PersonAtWindow &person, QWidget &window, const std::function<bool(PostsTab &)> &also = {});

// The post's card as the feed shows it now: built and visible; null when not.
PostCard *shownPostCard(PostsTab *tab, const QString &postId);

} // namespace testing
} // namespace velmina
