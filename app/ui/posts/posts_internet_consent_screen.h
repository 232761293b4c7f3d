#pragma once

// The separate consent that lets people without an account, and search
// engines, open the posts profile and the posts the person chooses: which
// data, the name and contact (both may stay empty, and go as typed), extra
// conditions; granted or withdrawn with one receipt, after which the page
// closes with true.

#include "state/posts/posts_api.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/layout/navigator.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velmina {

class PostsLineField;
class UrlLauncher;
class VelminaFilledButton;

class PostsInternetConsentScreen : public NavigatorPage {
    Q_OBJECT
public:
    // No launcher: the desktop's own.
    explicit PostsInternetConsentScreen(const PostsApi &api, UrlLauncher *launcher = nullptr, QWidget *parent = nullptr);

    const std::optional<Json> &legalState() const { return m_state; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    const QStringList &chosen() const { return m_chosen; }
    bool canGrant() const;

    void load();
    // "grant" or "withdraw".
    QCoro::Task<> submit(QString action);

private:
    QWidget *buildList();
    void apply();

    PostsApi m_api;
    UrlLauncher *m_launcher;
    std::optional<Json> m_state;
    std::optional<Json> m_document;
    QStringList m_chosen;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_loadGeneration = 0;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QPushButton *m_retry = nullptr;
    PostsLineField *m_name = nullptr;
    PostsLineField *m_contact = nullptr;
    QList<QCheckBox *> m_boxes;
    QPlainTextEdit *m_conditions = nullptr;
    QLabel *m_errorLabel = nullptr;
    VelminaFilledButton *m_grant = nullptr;
    QPushButton *m_withdraw = nullptr;
};

// Pushes the screen inside the client's account scope: true after a grant
// or a withdrawal, none when it was left.
QCoro::Task<std::optional<bool>> openPostsInternetConsentScreen(QWidget *context, PostsApi api, UrlLauncher *launcher);

} // namespace velmina
