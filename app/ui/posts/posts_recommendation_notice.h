#pragma once

// The one-line notice over the ranked feeds that they are ranked, and the
// dialog that explains how. The service keeps whether the person has read
// it ("recommendationsReadVersion" of the posts settings, read at 1 or
// more); nothing shows until the settings answer, a failed load shows the
// notice, and only an acknowledgement the service recorded hides it. A
// notice belongs to its client's account: another account gets a new one.

#include "state/posts/posts_api.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace velmina {

class UrlLauncher;

class PostsRecommendationNotice : public QWidget {
    Q_OBJECT
public:
    // No launcher: the desktop's own opens "Полные правила".
    explicit PostsRecommendationNotice(const PostsApi &api, UrlLauncher *launcher = nullptr, QWidget *parent = nullptr);

    // True at start, while loading and once read or acknowledged.
    bool noticeHidden() const { return m_hidden; }
    // Whether the settings have answered (or failed).
    bool answered() const { return m_answered; }
    QPushButton *moreButton() const { return m_more; }

private:
    QCoro::Task<> start();
    QCoro::Task<> explain();
    void setNoticeHidden(bool hidden);

    PostsApi m_api;
    UrlLauncher *m_launcher;
    bool m_hidden = true;
    bool m_answered = false;
    QPushButton *m_more = nullptr;
};

// Shows "Как устроена лента" over the context's window: true once the
// person pressed "Понятно" and the service recorded it, false when the
// dialog was dismissed. No launcher: the desktop's own.
QCoro::Task<bool> showPostsRecommendationsDialog(QWidget *context, const PostsApi &api, UrlLauncher *launcher = nullptr);

} // namespace velmina
