#pragma once

// Every pushed posts page is tied to the account it was opened for: the
// scope shows it while that account is signed in and, once another account
// (or nobody) is, shows nothing at once and after the frame takes its own
// route out of its navigator, leaving the pages above it. The section's
// short messages and failures go through one snack.

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class PostsApi;

class PostsAccountScope : public QWidget {
    Q_OBJECT
public:
    // No account: the page never shows and closes at once.
    PostsAccountScope(AppState &state, std::optional<QString> accountId, QWidget *child, QWidget *parent = nullptr);
    ~PostsAccountScope() override;

    const std::optional<QString> &accountId() const { return m_accountId; }
    QWidget *child() const { return m_child; }
    // Set once it has asked for its page to go; never cleared.
    bool isClosing() const { return m_closing; }

private:
    void follow();

    AppState &m_state;
    std::optional<QString> m_accountId;
    QWidget *m_child;
    QString m_shownFor;
    bool m_closing = false;
};

// The page in a scope of the client's account, pushed on the navigator
// around the context; its result when it is popped.
QCoro::Task<std::optional<QVariant>> pushPostsPage(QWidget *context, const PostsApi &client, QWidget *page,
                                                   const QString &routeName = {});
// The same for whoever is signed in at the moment of the call.
QCoro::Task<std::optional<QVariant>> openPostsPage(QWidget *context, AppState &state, QWidget *page,
                                                   const QString &routeName = {});

// A snack with the text, or with `postsErrorText` of the error, while the
// context is shown.
void showPostsSnack(QWidget *context, const QString &text);
void showPostsSnack(QWidget *context, std::exception_ptr error);

} // namespace velmina
