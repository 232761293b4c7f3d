#pragma once

// The page on which one notebook entry is read and edited. It works on a
// private copy of the entry and writes it back through the store: 650 ms
// after the last change, when the window stops being the one in use, on
// "Готово" and before the page is left, which it refuses while a save fails.

#include "storage/notebook/notebook_store.h"
#include "ui/notebook/notebook_media.h"
#include "ui/composer/note_text_controller.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppLifecycle;
class NotebookVoiceAsset;
class NoteTextField;
class ShareSheet;
class NotebookMarkdown;
class NotebookPill;

struct NotebookEditorParams {
    NotebookStore &store;
    Json entry;
    bool editing = false;
    Clock &clock;
    // Null: the window's state is not followed (nothing saves on leaving it).
    AppLifecycle *lifecycle = nullptr;
    // The notebook page listing an entry's children (null: none is offered).
    std::function<QWidget *(const QString &)> childPage = {};
    // The system's sharing; null: none (the desktop's), and no share is offered.
    ShareSheet *share = nullptr;
    NotebookMediaDeps media = {};
};

// The name an attachment is shared under: the last part of its name, or its
// key when that part is empty, "." or "..".
QString notebookShareName(const Json &asset);

// One match of a search: in the title or in the body.
struct NoteMatch {
    bool inTitle = false;
    NoteTextRange range;
    bool operator==(const NoteMatch &) const = default;
};

// Every match of `query` in `text`, taken literally and without regard to
// case, left to right and apart.
std::vector<NoteTextRange> findNoteMatches(const QString &text, const QString &query);

class NotebookEditor : public NavigatorPage {
    Q_OBJECT
public:
    explicit NotebookEditor(NotebookEditorParams params, QWidget *parent = nullptr);
    ~NotebookEditor() override;

    // True when nothing needed saving or the write went through.
    QCoro::Task<bool> save();
    QCoro::Task<> finishEditing();
    QCoro::Task<> share();
    QCoro::Task<bool> willPop() override;

    const Json &entry() const { return m_entry; }
    bool isEditing() const { return m_editing; }
    bool isDirty() const { return m_dirty; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    NoteTextController &titleController() { return m_title; }
    NoteTextController &bodyController() { return m_body; }
    NoteTextField *titleField() const { return m_titleField; }
    NoteTextField *bodyField() const { return m_bodyField; }
    NotebookMarkdown *markdownView() const { return m_markdownView; }
    bool isSearchOpen() const { return m_searchOpen; }
    const std::vector<NoteMatch> &matches() const { return m_matches; }
    int currentMatch() const { return m_current; }
    QLineEdit *queryField() const { return m_query; }
    // The attachment views and rows as they stand.
    const QList<QWidget *> &assetViews() const { return m_assetViews; }

    // The add sheet; its key runs that kind's flow.
    QCoro::Task<> insert();
    QCoro::Task<> addPicked(bool photo);
    QCoro::Task<> addRecording(bool voice);
    // A new drawing, or one in place of `existing`.
    QCoro::Task<> draw(std::optional<Json> existing);
    QCoro::Task<> openAsset(Json asset);
    void removeAsset(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showMode();
    void showMarkdownToggle();
    void showHeader();
    void showSaveError();
    void markDirty();
    // The working entry with what the fields hold now.
    Json currentEntry() const;
    void edited();
    bool isMarkdown() const;
    QCoro::Task<> markAction(QString kind);
    void markdownInsert(const QString &prefix, const QString &suffix);
    void switchMarkdown();
    // Search.
    void openSearch();
    void closeSearch();
    void searchStep(int start = 0, bool scroll = true);
    void showCurrentMatch(bool scroll = true);
    void step(int by);
    void replace(bool all);
    void showSearchStatus();
    void snack(const QString &text);
    // Sub-notes.
    void showChildren();
    void push(QWidget *page);
    QCoro::Task<> openChild(QString id, bool editing);
    QCoro::Task<> addChild();
    QCoro::Task<> removeChild(QString id);
    QCoro::Task<> openChildren();
    QCoro::Task<> saveAsTemplate();
    void menuChosen(const QString &value);
    // Attachments.
    void showAssets();
    QWidget *assetRow(const Json &asset);
    void putAsset(Json record, const std::optional<QString> &inPlaceOf);
    // Static: a page that went while a file was copied in still forgets it.
    static void forgetImport(NotebookStore &store, const QString &key);

    NotebookEditorParams m_params;
    Json m_entry;
    NoteTextController m_title;
    NoteTextController m_body;
    bool m_editing;
    bool m_preview = false;
    bool m_dirty = false;
    int m_revision = 0;
    Timer m_autosave;
    std::optional<QString> m_saveError;
    bool m_canPop = false;
    bool m_finishing = false;
    bool m_searchOpen = false;
    bool m_focusedOnce = false;
    std::vector<NoteMatch> m_matches;
    int m_current = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QToolButton *m_searchButton = nullptr;
    QToolButton *m_markdownToggle = nullptr;
    NotebookPill *m_done = nullptr;
    NotebookPill *m_edit = nullptr;
    QToolButton *m_share = nullptr;
    QToolButton *m_menu = nullptr; // a VelminaPopupMenuButton
    QPushButton *m_retry = nullptr;
    QWidget *m_searchPanel = nullptr;
    QLineEdit *m_query = nullptr;
    QLineEdit *m_replacement = nullptr;
    QLabel *m_searchStatus = nullptr;
    QList<QAbstractButton *> m_searchActions;
    QLabel *m_parentLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    NoteTextField *m_titleField = nullptr;
    QLabel *m_titleLabel = nullptr;
    NoteTextField *m_bodyField = nullptr;
    NoteTextField *m_bodyView = nullptr;
    NotebookMarkdown *m_markdownView = nullptr;
    QWidget *m_marksBar = nullptr;
    QWidget *m_markdownBar = nullptr;
    QWidget *m_toolbar = nullptr;
    QToolButton *m_childrenButton = nullptr;
    QToolButton *m_insertButton = nullptr;
    QVBoxLayout *m_assets = nullptr;
    QList<QWidget *> m_assetViews;
    QHash<QString, NotebookVoiceAsset *> m_voiceViews;
    QVBoxLayout *m_children = nullptr;
    QList<QWidget *> m_childRows;
};

} // namespace velmina
