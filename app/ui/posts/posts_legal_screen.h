#pragma once

// The page of the posts section's consent: the publication terms, what the
// person shares (posts, comments, the avatar; the author's profile goes
// with either of the first two), the name and contact of the consent, own
// conditions, the grant and the withdrawal. Opened for a category the
// person was about to publish, or from the settings without one.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velmina {

class PostsPanel;
class UrlLauncher;
class VelminaFilledButton;
class VelminaSwitch;

class PostsLegalScreen : public NavigatorPage {
    Q_OBJECT
public:
    // No launcher: the desktop's own.
    PostsLegalScreen(const PostsApi &api, std::optional<QString> category, UrlLauncher *launcher = nullptr,
                     QWidget *parent = nullptr);

    const std::optional<Json> &legalState() const { return m_state; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    // Whether a load is waiting for its answer (an outdated one included).
    bool loading() const { return m_loadsRunning > 0; }
    const QStringList &chosen() const { return m_chosen; }
    // Whether the choice form (not the summary) is shown.
    bool formShown() const;
    bool canGrant() const;

    // Loads the state and the documents; `refreshChoice` also takes the
    // choice and the conditions from the state.
    void load(bool refreshChoice = false);
    // One receipt, then the state again.
    QCoro::Task<> submitReceipt(QString documentId, QString action);

private:
    QCoro::Task<> reload(bool refreshChoice);
    void land(PostsLegalAnswers answers, bool refreshChoice);
    QWidget *buildList();
    QWidget *termsBlock(QList<QWidget *> &accepted, QList<QWidget *> &pending);
    void choose(const QString &category, bool selected);
    void apply();

    PostsApi m_api;
    std::optional<QString> m_category;
    UrlLauncher *m_launcher;
    std::optional<Json> m_state;
    std::vector<Json> m_documents;
    QStringList m_chosen;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_ownConditions = false;
    bool m_rechoosing = false;
    bool m_editingData = false;
    bool m_loadedOnce = false;
    int m_loadGeneration = 0;
    int m_loadsRunning = 0;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_content = nullptr;
    PostsPanel *m_readyHeader = nullptr;
    PostsPanel *m_setupHeader = nullptr;
    QList<QWidget *> m_termsAccepted;
    QList<QWidget *> m_termsPending;
    QList<QWidget *> m_acceptButtons;
    PostsPanel *m_summary = nullptr;
    QList<QPushButton *> m_summaryChips;
    QList<QWidget *> m_summaryButtons;
    QWidget *m_form = nullptr;
    QLabel *m_reviewNote = nullptr;
    QWidget *m_filledRow = nullptr;
    QLabel *m_filledName = nullptr;
    PostsLineField *m_name = nullptr;
    PostsLineField *m_contact = nullptr;
    QPushButton *m_postsChip = nullptr;
    QPushButton *m_commentsChip = nullptr;
    VelminaSwitch *m_avatar = nullptr;
    VelminaSwitch *m_ownSwitch = nullptr;
    QWidget *m_conditionsBox = nullptr;
    QPlainTextEdit *m_conditions = nullptr;
    VelminaFilledButton *m_grant = nullptr;
    PostsExpandable *m_withdrawSection = nullptr;
    QPushButton *m_withdraw = nullptr;
};

// Pushes the screen inside the client's account scope; ends when it closes.
QCoro::Task<> openPostsLegalScreen(QWidget *context, PostsApi api, UrlLauncher *launcher, std::optional<QString> category);

} // namespace velmina
