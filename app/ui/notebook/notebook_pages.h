/*
 * Declares the two side pages pushed by the notebook screen and the built-in templates one of them
 * offers. The templates page answers by popping with a JSON string; the archive page calls its
 * Action instead. Both keep a shared flag that the destructor clears, for coroutines still waiting
 * when the page goes.
 */
#pragma once

// The notebook's two side pages: the templates a note starts from, and the
// state and actions of the copy outside the app.

#include "storage/notebook/notebook_store.h"
#include "ui/layout/navigator.h"

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class AppLifecycle;
class AppState;
class NotebookGlyph;
class NotebookRow;

// Held untranslated; the templates page passes each part through l10n::tr when it shows or returns
// it.
struct NotebookTemplate {
    QString title;
    QString description;
    QString body;
};
// "Встреча", "Дневник" and "План поездки", in this order.
const QList<NotebookTemplate> &builtInNotebookTemplates();

// Closes with the JSON text of {"title", "text", "markdown"?, "marks"?} when
// a template was chosen.
class NotebookTemplatesPage : public NavigatorPage {
    Q_OBJECT
public:
    NotebookTemplatesPage(AppState &state, NotebookStore &store, std::function<QWidget *(const QString &)> childPage,
                          AppLifecycle *lifecycle = nullptr, QWidget *parent = nullptr);
    ~NotebookTemplatesPage() override { *m_alive = false; }
    QList<NotebookRow *> builtInRows() const { return m_builtIn; }
    QList<NotebookRow *> ownRows() const { return m_own; }
    QPushButton *newButton() const { return m_new; }
    QLabel *hint() const { return m_hint; }

private:
    void rebuild();
    QCoro::Task<> openNew();
    QCoro::Task<> ownMenu(QString id, QWidget *anchor);

    AppState &m_state;
    NotebookStore &m_store;
    std::function<QWidget *(const QString &)> m_childPage;
    AppLifecycle *m_lifecycle;
    // Copied by coroutines before they wait, so the flag itself outlives the page.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QVBoxLayout *m_ownColumn = nullptr;
    QList<NotebookRow *> m_builtIn;
    QList<NotebookRow *> m_own;
    QWidget *m_ownGroup = nullptr;
    QPushButton *m_new = nullptr;
    // Null while at least one own template is listed.
    QLabel *m_hint = nullptr;
};

class NotebookArchivePage : public NavigatorPage {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>(QString name)>;
    // onAction gets "folder", "password", "import" or "backup"; if it is empty, clicks do nothing.
    NotebookArchivePage(NotebookStore &store, Action onAction, QWidget *parent = nullptr);
    ~NotebookArchivePage() override { *m_alive = false; }
    QString statusTitle() const;
    QString statusSubtitle() const;
    QList<NotebookRow *> rows() const { return m_rows; }
    QPushButton *saveButton() const { return m_save; }

private:
    void refresh();
    void act(const QString &name);

    NotebookStore &m_store;
    Action m_onAction;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // True from a click until the action's task ends.
    bool m_busy = false;
    NotebookGlyph *m_statusGlyph = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusSubtitle = nullptr;
    // In the order folder, password, import, which refresh relies on.
    QList<NotebookRow *> m_rows;
    QPushButton *m_save = nullptr;
};

} // namespace velmina
