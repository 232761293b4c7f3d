#pragma once

#include <QtCore/QString>

#include <functional>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace velmina {

class NavigatorPage;
class VelminaFilledButton;

// The frame of a posts page that edits one record of the service: a stack
// of the waiting view (a ring and a retry) and the form in a scroll area,
// the save button under them in the panels' column, and the page's bar.
// `name` prefixes the retry's and the save's object names ("posts-settings"
// gives "posts-settings-retry" and "posts-settings-save").
struct PostsFormPage {
    QStackedWidget *stack = nullptr;
    QWidget *spinner = nullptr;
    QPushButton *retry = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *saveBar = nullptr;
    VelminaFilledButton *save = nullptr;
};

PostsFormPage buildPostsFormPage(NavigatorPage *page, const QString &title, const QString &name, QWidget *form,
                                 std::function<void()> retry, std::function<void()> save);

} // namespace velmina
