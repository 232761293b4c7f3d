#pragma once

// The notebook's browsing page: one level of the tree of notes and folders,
// with search, entry actions and the ways into the templates page, the
// archive page, the note editor and the former notes chat. The chat screen
// shows it in place of the notes chat; opening a folder pushes another one.

#include "storage/notebook/notebook_store.h"
#include "ui/layout/navigator.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_media.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppLifecycle;
class AppState;
class NotebookGroup;
class NotebookPill;
class SearchField;
class ThinProgressBar;

struct NotebookScreenParams {
    AppState &state;
    NotebookStore &store;
    // Whose children are shown; none: the top level.
    std::optional<QString> parent = std::nullopt;
    // The back button's action when the page is not pushed (the chat pane).
    std::function<void()> onBack = {};
    // Builds the page of the former notes chat (null: there is none).
    std::function<QWidget *()> legacyPage = {};
    // The window's state, which the editors it opens save on.
    AppLifecycle *lifecycle = nullptr;
    // What the notes' attachments need of the system.
    NotebookMediaDeps media = {};
};

class NotebookScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit NotebookScreen(NotebookScreenParams params, QWidget *parent = nullptr);
    ~NotebookScreen() override;

    NotebookStore &store() const { return m_params.store; }
    // What it was made with: the system's devices its notes attach with.
    const NotebookScreenParams &params() const { return m_params; }
    const std::optional<QString> &parentId() const { return m_params.parent; }
    bool isReady() const { return m_ready; }
    bool isBusy() const { return m_busy; }
    QString heading() const;
    SearchField *searchField() const { return m_search; }
    QToolButton *templatesButton() const { return m_templates; }
    QToolButton *archiveButton() const { return m_archive; }
    QToolButton *moreButton() const { return m_more; }
    NotebookPill *newNoteButton() const { return m_newNote; }
    // A page of the entry's children (for the editor and the templates).
    QWidget *childPage(const QString &id) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> open();
    bool editable() const;
    void rebuild();
    QCoro::Task<> searchAndLayOut(int generation);
    void layOut(const NotebookListing &listing);
    void placeNewNote();
    // Runs one action at a time; its failure shows in a snack bar.
    void run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> runGuarded(std::function<QCoro::Task<>()> action);
    QCoro::Task<std::optional<QString>> prompt(QString title, QString initial = {}, bool secret = false);
    void openEntry(const QString &id, bool editing = false);
    QCoro::Task<> create(bool folder);
    QCoro::Task<> entryMenu(QString id, QPointer<QWidget> anchor);
    QCoro::Task<> entryAction(QString action, QString id);
    QCoro::Task<> moveEntry(QString id);
    QCoro::Task<> openTemplates();
    QCoro::Task<> openArchive();
    QCoro::Task<> archiveAction(QString name);
    QCoro::Task<> openLegacy();
    QCoro::Task<> push(QWidget *page);
    void snack(const QString &text);
    QWidget *folderCard(const Json &entry, int count);
    QWidget *noteRow(const Json &entry);
    void buildMoreRows();

    NotebookScreenParams m_params;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_query;
    // Raised by every rebuild: a search answer of an older one is dropped.
    int m_listingGeneration = 0;
    bool m_ready = false;
    bool m_busy = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_migrationNotice;
    bool m_oldestFirst = false;

    QToolButton *m_back = nullptr;
    QToolButton *m_templates = nullptr;
    QToolButton *m_archive = nullptr;
    QToolButton *m_more = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_waiting = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_waitingColumn = nullptr;
    SearchField *m_search = nullptr;
    ThinProgressBar *m_progress = nullptr;
    NotebookPill *m_newNote = nullptr;
    QList<QWidget *> m_built;
    // The listed notes whose rows are not made yet, in list order.
    NotebookGroup *m_notes = nullptr;
    QStringList m_unbuiltNotes;
    // The same for the folder cards (id and number of entries inside),
    // which stand before the notes and so are made first.
    QGridLayout *m_folderCells = nullptr;
    int m_folderColumns = 1;
    QList<std::pair<QString, int>> m_unbuiltFolders;
};

} // namespace velmina
