#pragma once

// What the posts roads share: the posts tab opened from the shell as a
// person opens it, a post's card as the feed shows it, and a post's upload
// as another reader gets it from the service.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>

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

// The bytes of a posts upload as that account gets them from the run's
// server, signed in with a token the server mints for it; none when the
// server refuses it.
std::optional<QByteArray> postsMediaSeenBy(const QString &userId, const QString &mediaId);

} // namespace testing
} // namespace velmina
