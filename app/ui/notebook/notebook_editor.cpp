/*
 * Shows and edits one note: title and body sit in two controllers, m_title and m_body, which the
 * fields are built on, while the rest of the note stays in m_entry. A few flags (editing, preview,
 * search open, finishing) say what is on screen, and showMode turns them into visible widgets. A
 * change goes through markDirty, which starts the autosave timer; save() folds the controllers
 * back into m_entry and hands it to the store. Actions that leave the note or build on its stored
 * form wait for save() first. The coroutines keep a copy of m_alive and look at it after a wait,
 * before touching the page again.
 */
#include "ui/notebook/notebook_editor.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/marker_palette.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_markdown.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/share_sheet.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/json.h"
#include "utils/storage_errors.h"

#include <QtCore/QLocale>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <utility>

namespace velmina {
namespace {

// The pause after a change before the note saves itself. markDirty replaces the timer each time,
// so changes at 0, 300 and 600 ms lead to one save at 1250 ms.
constexpr Duration kAutosave = std::chrono::milliseconds(650);

QToolButton *iconAction(const VelminaIcon &icon, const QString &tooltip, const QString &name)
{
    QToolButton *button = makeThemedIconButton(icon, 20, tooltip, 40);
    button->setObjectName(name);
    return button;
}

// The button's icon in the secondary text colour of the theme it sees now.
void setThemedIcon(QToolButton *button, const VelminaIcon &icon, int size)
{
    // The colour is baked into the pixmap, so a theme change does not reach it by itself; the
    // callers run this again from whenThemed.
    button->setIcon(QIcon(VelminaIcons::pixmap(icon, size, VelminaColors::of(button).textSec, button->devicePixelRatioF())));
}

} // namespace

QString notebookShareName(const Json &asset)
{
    const QString name = readText(asset, {"name"});
    const QString last = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    // A name that ends in a separator leaves nothing, and "." and ".." mean directories, not
    // files; the asset's key stands in for all three.
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return readText(asset, {"key"});
    return last;
}

// Matches come in text order and do not overlap: "ana" in "Banana" gives the single range 1 to 4.
// Ranges are half-open and counted in QString's UTF-16 units, the same units text cursors use.
std::vector<NoteTextRange> findNoteMatches(const QString &text, const QString &query)
{
    std::vector<NoteTextRange> found;
    if (query.isEmpty())
        return found;
    // Escaping makes the query plain text: "a.b" does not find "axb", and a lone "(" cannot make
    // the pattern invalid.
    const QRegularExpression pattern(QRegularExpression::escape(query),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() > 0)
            found.push_back({int(match.capturedStart()), int(match.capturedEnd())});
    }
    return found;
}

// Members are initialised in the order the class declares them, whatever the order here. m_entry
// is taken out of m_params, and m_title and m_body read from m_entry, so the declarations must
// keep that order.
NotebookEditor::NotebookEditor(NotebookEditorParams params, QWidget *parent)
    : NavigatorPage(parent)
    , m_params(std::move(params))
    // The parameters' own copy: nothing of the caller's map is shared, and a
    // note of a megabyte is not copied twice on its way in.
    , m_entry(std::exchange(m_params.entry, Json()))
    , m_title(readText(m_entry, {"title"}))
    , m_body(readText(m_entry, {"text"}), m_entry.contains("marks") ? m_entry["marks"] : Json::array())
    , m_editing(m_params.editing)
{
    setObjectName(QStringLiteral("NotebookEditor"));
    // The widgets have to exist before showMode and showHeader, which use them without a null
    // check.
    build();
    showMode();
    showHeader();
    // A change in the store refreshes the header and the child rows but not the title or body, so
    // text being typed is not replaced from outside.
    connect(&m_params.store, &NotebookStore::changed, this, [this] {
        showHeader();
        showChildren();
    });
    // An app that leaves the foreground may not come back, so unsaved text is written at once
    // instead of waiting for the autosave.
    if (m_params.lifecycle)
        connect(m_params.lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            if (now != LifecycleState::resumed && m_dirty)
                spawnDetached(withoutResult(save()));
        });
}

NotebookEditor::~NotebookEditor()
{
    *m_alive = false;
    // The timer's callback holds a bare pointer to this page, so it must be gone before the
    // members are.
    m_autosave.reset();
    // The fields hold the controllers, which go with this object's members,
    // before Qt deletes its children.
    delete m_titleField;
    delete m_bodyField;
    delete m_bodyView;
    // currentEntry reads m_title and m_body, which still live while the destructor's body runs.
    // The entry goes straight to the store, as a failure would have no page left to show it on.
    if (!m_dirty)
        return;
    // The page is gone; the store, which lives for the whole run, still
    // takes what was typed last.
    spawnDetached(m_params.store.saveEntry(currentEntry()));
}

// Qt sends a show event each time the page is shown again, so the caret is placed once and later
// shows leave it where the person put it. A page first shown for reading does not use up that one
// time.
void NotebookEditor::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    if (m_focusedOnce || !m_editing)
        return;
    m_focusedOnce = true;
    // One opens a note to write in it: the caret waits in the title of a
    // new note, else at the end of the text.
    NoteTextField *field = m_title.text().trimmed().isEmpty() ? m_titleField : m_bodyField;
    // The focus is set from the event loop, once the show event has been handled. The field is the
    // timer's context object, so the call is dropped if the field is deleted first.
    QTimer::singleShot(0, field, [field] {
        field->moveCursor(QTextCursor::End);
        field->setFocus(Qt::OtherFocusReason);
    });
}

// Read from the page's own m_entry and not from the store, so a switch of the mode takes effect
// before it has been saved.
bool NotebookEditor::isMarkdown() const
{
    return readFlag(m_entry, {"markdown"});
}

// Makes all the fixed widgets once, whatever the mode; which of them are seen is left to showMode.
// Child rows are not made here, since they change with the store and showChildren rebuilds them.
void NotebookEditor::build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addWidget(makePageBackButton(this, QStringLiteral("notebook-editor-back")));
    bar->addStretch(1);
    m_searchButton = makeThemedIconButton(NotebookGlyphs::search(), 22, notebookText("Поиск и замена"));
    m_searchButton->setObjectName(QStringLiteral("notebook-editor-search"));
    connect(m_searchButton, &QToolButton::clicked, this, &NotebookEditor::openSearch);
    bar->addWidget(m_searchButton);
    m_markdownToggle = makeIconButton(NotebookGlyphs::code(), 22, {}, {}, 40);
    m_markdownToggle->setObjectName(QStringLiteral("notebook-editor-markdown-toggle"));
    // Its icon follows the mode (showMode) and the theme.
    whenThemed(m_markdownToggle, [this](QWidget *) { showMarkdownToggle(); });
    connect(m_markdownToggle, &QToolButton::clicked, this, [this] {
        // Hiding a widget that has the focus makes Qt pass the focus to another one; it is cleared
        // first so that it does not jump to a random control when the fields go.
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        // While editing, the button flips between source and preview; while reading, it opens the
        // source directly, with no stop at a preview.
        if (m_editing) {
            m_preview = !m_preview;
        } else {
            m_editing = true;
            m_preview = false;
        }
        showMode();
    });
    bar->addWidget(m_markdownToggle);
    m_done = new NotebookPill(notebookText("Готово"), NotebookGlyphs::check(),
                              [this] { spawnDetached(finishEditing()); });
    m_done->setObjectName(QStringLiteral("notebook-editor-done"));
    bar->addWidget(m_done);
    m_share = new QToolButton;
    m_share->setObjectName(QStringLiteral("notebook-editor-share"));
    m_share->setText(notebookText("Поделиться"));
    m_share->setAutoRaise(true);
    m_share->setMinimumHeight(40);
    connect(m_share, &QToolButton::clicked, this, [this] { spawnDetached(share()); });
    bar->addWidget(m_share);
    m_menu = new VelminaPopupMenuButton(
        [this] {
            // Built by a callback, so the label and the choices follow m_entry at the time of the
            // call. A template gets the Markdown switch alone: it has no child notes and is not
            // made into a template again. The value strings must match those tested in menuChosen.
            QList<GlassMenuEntry> items{{.value = QStringLiteral("markdown"),
                                         .label = notebookText(isMarkdown() ? "Выключить Markdown" : "Включить Markdown")}};
            if (!readFlag(m_entry, {"template"}))
                items << GlassMenuEntry{.value = QStringLiteral("template"), .label = notebookText("Сохранить как шаблон")}
                      << GlassMenuEntry{.value = QStringLiteral("child"), .label = notebookText("Новая подзаметка")}
                      << GlassMenuEntry{.value = QStringLiteral("children"), .label = notebookText("Все подзаметки")};
            return items;
        },
        [this](const QVariant &value) { menuChosen(value.toString()); });
    m_menu->setObjectName(QStringLiteral("notebook-editor-menu"));
    m_menu->setToolTip(notebookText("Действия с записью"));
    m_menu->setAccessibleName(m_menu->toolTip());
    m_menu->setAutoRaise(true);
    m_menu->setMinimumSize(40, 40);
    m_menu->setIconSize({22, 22});
    whenThemed(m_menu, [](QWidget *button) { setThemedIcon(static_cast<QToolButton *>(button), NotebookGlyphs::menu(), 22); });
    bar->addWidget(m_menu);
    page->addLayout(bar);

    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("notebook-editor-retry"));
    m_retry->setFlat(true);
    // The same path as the autosave, so a retry that succeeds also clears the error and hides this
    // button.
    connect(m_retry, &QPushButton::clicked, this, [this] { spawnDetached(withoutResult(save())); });
    page->addWidget(m_retry);

    // The search panel.
    m_searchPanel = new QWidget;
    m_searchPanel->setObjectName(QStringLiteral("notebook-editor-search-panel"));
    auto *panel = new QVBoxLayout(m_searchPanel);
    panel->setContentsMargins(16, 4, 16, 4);
    auto *queryRow = new QHBoxLayout;
    m_query = new QLineEdit;
    m_query->setObjectName(QStringLiteral("notebook-search-query"));
    m_query->setPlaceholderText(notebookText("Найти в заметке"));
    m_query->setMaxLength(240);
    queryRow->addWidget(m_query, 1);
    QToolButton *closeSearch =
        makeThemedIconButton(VelminaIcons::close(), 20, notebookText("Закрыть поиск"));
    closeSearch->setObjectName(QStringLiteral("notebook-search-close"));
    connect(closeSearch, &QToolButton::clicked, this, &NotebookEditor::closeSearch);
    queryRow->addWidget(closeSearch);
    panel->addLayout(queryRow);
    m_replacement = new QLineEdit;
    m_replacement->setObjectName(QStringLiteral("notebook-search-replacement"));
    m_replacement->setPlaceholderText(notebookText("Заменить на"));
    panel->addWidget(m_replacement);
    auto *statusRow = new QHBoxLayout;
    m_searchStatus = new QLabel;
    m_searchStatus->setObjectName(QStringLiteral("notebook-search-status"));
    statusRow->addWidget(m_searchStatus, 1);
    QToolButton *previous = iconAction(NotebookGlyphs::previous(), notebookText("Предыдущее совпадение"),
                                       QStringLiteral("notebook-search-previous"));
    QToolButton *next = iconAction(NotebookGlyphs::next(), notebookText("Следующее совпадение"),
                                   QStringLiteral("notebook-search-next"));
    auto *replaceOne = new QPushButton(notebookText("Заменить"));
    replaceOne->setObjectName(QStringLiteral("notebook-search-replace"));
    auto *replaceAll = new QPushButton(notebookText("Заменить все"));
    replaceAll->setObjectName(QStringLiteral("notebook-search-replace-all"));
    connect(previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(next, &QToolButton::clicked, this, [this] { step(1); });
    connect(replaceOne, &QPushButton::clicked, this, [this] { replace(false); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { replace(true); });
    // Kept together so that showSearchStatus can switch them all off when there is nothing to step
    // to or replace.
    m_searchActions = {previous, next, replaceOne, replaceAll};
    for (QAbstractButton *action : m_searchActions)
        statusRow->addWidget(action);
    panel->addLayout(statusRow);
    // textEdited fires for the person's typing and not for setText. Each new query starts again
    // from the first match.
    connect(m_query, &QLineEdit::textEdited, this, [this] { searchStep(0); });
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        if (!m_matches.empty())
            step(1);
    });
    page->addWidget(m_searchPanel);

    // The content.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("notebook-editor-scroll"));
    // The content takes the width of the view, so long text wraps and the page scrolls downwards
    // instead of sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(20, 12, 20, 14);
    auto *column = new QWidget;
    // Keeps lines of text readable: on a wider window the column stops at 680 and the rest is left
    // empty.
    column->setMaximumWidth(680);
    centre->addWidget(column);
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(18);
    auto *header = new QHBoxLayout;
    m_parentLabel = new QLabel;
    m_parentLabel->setObjectName(QStringLiteral("notebook-editor-parent"));
    m_dateLabel = new QLabel;
    m_dateLabel->setObjectName(QStringLiteral("notebook-editor-date"));
    header->addWidget(m_parentLabel, 1);
    header->addWidget(m_dateLabel);
    content->addLayout(header);

    QFont titleFont = font();
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    // The title has two widgets in one place, this field for editing and a label for reading;
    // showMode shows one of them and fills the label.
    m_titleField = new NoteTextField(m_title, notebookText("Заголовок"));
    m_titleField->setObjectName(QStringLiteral("notebook-editor-title-field"));
    m_titleField->setFont(titleFont);
    m_titleLabel = new QLabel;
    m_titleLabel->setObjectName(QStringLiteral("notebook-editor-title"));
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setWordWrap(true);
    content->addWidget(m_titleField);
    content->addWidget(m_titleLabel);

    QFont bodyFont = font();
    bodyFont.setPixelSize(17);
    m_bodyField = new NoteTextField(m_body, notebookText("Текст заметки"));
    m_bodyField->setObjectName(QStringLiteral("notebook-editor-body-field"));
    m_bodyField->setFont(bodyFont);
    m_bodyField->setMinimumLines(4);
    // Built on the same controller as m_bodyField, so the text for reading needs no copying when
    // the mode changes. The Markdown view below is not, which is why showMode sets its text by
    // hand.
    m_bodyView = new NoteTextField(m_body, {});
    m_bodyView->setObjectName(QStringLiteral("notebook-editor-body"));
    m_bodyView->setFont(bodyFont);
    m_bodyView->setReadOnly(true);
    // Read, the text stands on the page, not in a field's box.
    m_bodyView->viewport()->setAutoFillBackground(false);
    m_bodyView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_markdownView = new NotebookMarkdown(17);
    m_markdownView->setObjectName(QStringLiteral("notebook-editor-markdown"));
    content->addWidget(m_bodyField);
    content->addWidget(m_bodyView);
    content->addWidget(m_markdownView);
    m_assets = new QVBoxLayout;
    m_assets->setSpacing(6);
    content->addLayout(m_assets);
    m_children = new QVBoxLayout;
    m_children->setSpacing(8);
    content->addLayout(m_children);
    content->addStretch(1);
    // These signals cover typing in the fields. Code that changes the text or marks through the
    // controllers, such as replace and markdownInsert, calls markDirty itself.
    connect(m_titleField, &NoteTextField::edited, this, &NotebookEditor::edited);
    connect(m_bodyField, &NoteTextField::edited, this, &NotebookEditor::edited);
    scroll->setWidget(holder);
    page->addWidget(scroll, 1);

    // The formatting toolbar: marks for a plain entry, Markdown for the other.
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("notebook-editor-toolbar"));
    auto *tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(12, 4, 12, 8);
    m_marksBar = new QWidget;
    auto *marks = new QHBoxLayout(m_marksBar);
    marks->setContentsMargins(0, 0, 0, 0);
    // The kind is passed on to the controller and also ends the button's object name. "highlight"
    // is moreover compared with the "k" of stored marks in markAction, so it cannot be renamed
    // here alone.
    const struct {
        VelminaIcon icon;
        const char *label, *kind;
    } markActions[] = {{NotebookGlyphs::marker(), "Маркер", "highlight"},
                       {NotebookGlyphs::bold(), "Полужирный", "bold"},
                       {NotebookGlyphs::italic(), "Курсив", "italic"},
                       {NotebookGlyphs::underline(), "Подчеркнуть", "underline"},
                       {NotebookGlyphs::clearMarks(), "Убрать оформление", "clear"}};
    for (const auto &action : markActions) {
        QToolButton *button = iconAction(action.icon, notebookText(action.label),
                                         QStringLiteral("notebook-mark-") + QLatin1String(action.kind));
        // The click comes long after the loop and the local array are gone, so the handler holds
        // its own string and no reference to the action.
        const QString kind = QLatin1String(action.kind);
        connect(button, &QToolButton::clicked, this, [this, kind] { spawnDetached(markAction(kind)); });
        marks->addWidget(button);
    }
    tools->addWidget(m_marksBar);
    m_markdownBar = new QWidget;
    auto *markdown = new QHBoxLayout(m_markdownBar);
    markdown->setContentsMargins(0, 0, 0, 0);
    // Prefix and suffix go around the selection as they stand. Those with an empty suffix put a
    // sign before the text; the others enclose it, and the code fence brings its own line breaks.
    const struct {
        VelminaIcon icon;
        const char *label, *name, *prefix, *suffix;
    } markdownActions[] = {{NotebookGlyphs::heading(), "Заголовок Markdown", "heading", "## ", ""},
                           {NotebookGlyphs::list(), "Список Markdown", "list", "- ", ""},
                           {NotebookGlyphs::bold(), "Полужирный Markdown", "bold", "**", "**"},
                           {NotebookGlyphs::italic(), "Курсив Markdown", "italic", "*", "*"},
                           {NotebookGlyphs::code(), "Блок кода Markdown", "code", "```\n", "\n```"}};
    for (const auto &action : markdownActions) {
        QToolButton *button = iconAction(action.icon, notebookText(action.label),
                                         QStringLiteral("notebook-markdown-") + QLatin1String(action.name));
        const QString prefix = QString::fromUtf8(action.prefix);
        const QString suffix = QString::fromUtf8(action.suffix);
        connect(button, &QToolButton::clicked, this, [this, prefix, suffix] { markdownInsert(prefix, suffix); });
        markdown->addWidget(button);
    }
    tools->addWidget(m_markdownBar);
    m_insertButton = iconAction(NotebookGlyphs::add(), notebookText("Добавить в заметку"),
                                QStringLiteral("notebook-editor-insert"));
    connect(m_insertButton, &QToolButton::clicked, this, [this] { spawnDetached(insert()); });
    tools->addWidget(m_insertButton);
    m_childrenButton = iconAction(NotebookGlyphs::subNotes(), notebookText("Вложенные заметки"),
                                  QStringLiteral("notebook-editor-children"));
    connect(m_childrenButton, &QToolButton::clicked, this, [this] { spawnDetached(openChildren()); });
    tools->addWidget(m_childrenButton);
    tools->addStretch(1);
    page->addWidget(m_toolbar);

    m_edit = new NotebookPill(notebookText("Редактировать"), NotebookGlyphs::pencil(), [this] {
        m_editing = true;
        showMode();
    });
    m_edit->setObjectName(QStringLiteral("notebook-editor-edit"));
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    bottom->addWidget(m_edit);
    page->addLayout(bottom);
}

// The single place where the flags become visible widgets. Code that changes m_editing, m_preview,
// m_searchOpen, m_finishing or the entry's "markdown" flag must call it afterwards, or the screen
// keeps the old mode. It may be called again with nothing changed.
void NotebookEditor::showMode()
{
    const bool markdown = isMarkdown();
    const bool fields = m_editing;
    // Editing without preview shows the body field; editing with preview shows the rendered text
    // under a title that can still be edited; reading shows the rendered text under the title
    // label.
    const bool rendered = !m_editing || m_preview;
    m_searchButton->setVisible(!m_searchOpen);
    m_markdownToggle->setVisible(!m_searchOpen && markdown);
    showMarkdownToggle();
    m_done->setVisible(m_editing);
    // Offered only where the system has a way to share: the desktop has none.
    m_share->setVisible(!m_editing && m_params.share);
    m_done->setEnabled(!m_finishing);
    m_searchPanel->setVisible(m_searchOpen);
    m_titleField->setVisible(fields);
    m_titleLabel->setVisible(!fields);
    const QString title = m_title.text().trimmed();
    m_titleLabel->setText(title.isEmpty() ? notebookText("Без названия") : title);
    m_bodyField->setVisible(m_editing && !m_preview);
    // An empty plain note shows no body at all when read, instead of a blank block.
    m_bodyView->setVisible(rendered && !markdown && !m_body.text().isEmpty());
    m_markdownView->setVisible(rendered && markdown);
    // The text is parsed just when the view is to be seen. Typing does not refresh it, so each
    // entry into preview or reading has to pass through here.
    if (rendered && markdown)
        m_markdownView->setMarkdown(m_body.text());
    // The tools act on the body field, so they go when it is hidden, and they also make room for
    // the search panel.
    m_toolbar->setVisible(m_editing && !m_preview && !m_searchOpen);
    m_marksBar->setVisible(!markdown);
    m_markdownBar->setVisible(markdown);
    m_edit->setVisible(!m_editing);
    // A template has no children, and the insert button goes with the children button.
    m_childrenButton->setVisible(!readFlag(m_entry, {"template"}));
    m_insertButton->setVisible(!readFlag(m_entry, {"template"}));
    showSaveError();
    showAssets();
    showChildren();
}

// The tooltip names what a press will do, not the present mode. The preview icon appears while the
// source is being edited; in the preview and in reading, the code icon leads back to the source.
void NotebookEditor::showMarkdownToggle()
{
    const char *tip = !m_editing ? "Открыть исходник Markdown"
                      : m_preview ? "Редактировать исходник Markdown"
                                  : "Предпросмотр Markdown";
    m_markdownToggle->setToolTip(notebookText(tip));
    m_markdownToggle->setAccessibleName(m_markdownToggle->toolTip());
    setThemedIcon(m_markdownToggle, m_editing && !m_preview ? NotebookGlyphs::preview() : NotebookGlyphs::code(), 22);
}

// Builds the list of child notes afresh from the store, both when the store changes and when the
// mode does. There is no list of children in the entry: they are found by looking through all
// entries for this note's id as their parent.
void NotebookEditor::showChildren()
{
    // The list is emptied before its widgets are dropped. They go by deleteLater because this can
    // run while one of them is still handling the click that led here, for example when the add
    // button saves the note.
    for (QWidget *row : std::exchange(m_childRows, {}))
        row->deleteLater();
    if (readFlag(m_entry, {"template"}))
        return;
    const QString id = notebookEntryId(m_entry);
    std::vector<const Json *> children;
    // Hidden entries, such as the templates made by saveAsTemplate, do not appear among the
    // children. The collected pointers are for this call alone.
    for (const NotebookEntries::Entry &entry : m_params.store.entries().values())
        if (notebookParentId(*entry) == id && !readFlag(*entry, {"hidden"}))
            children.push_back(entry.get());
    // While editing, the heading stays even with no children, because it carries the add button.
    if (children.empty() && !m_editing)
        return;
    // Latest change first. An entry without "updated" counts as 0 and goes last: 300, none, 500
    // becomes 500, 300, none. Equal times keep the store's order.
    std::stable_sort(children.begin(), children.end(), [](const Json *a, const Json *b) {
        return readInt(*a, {"updated"}).value_or(0) > readInt(*b, {"updated"}).value_or(0);
    });
    QToolButton *add = nullptr;
    if (m_editing) {
        add = makeThemedIconButton(NotebookGlyphs::add(), 20, notebookText("Новая подзаметка"));
        add->setObjectName(QStringLiteral("notebook-editor-add-child"));
        connect(add, &QToolButton::clicked, this, [this] { spawnDetached(addChild()); });
    }
    auto *section = new NotebookSection(notebookText("Подзаметки"), add);
    m_children->addWidget(section);
    m_childRows << section;
    if (children.empty())
        return;
    QList<QWidget *> rows;
    for (const Json *child : children) {
        const bool folder = readFlag(*child, {"folder"});
        auto *row = new NotebookRow(folder ? NotebookGlyphs::folder() : NotebookGlyphs::note(),
                                    notebookEntryName(*child), folder ? notebookText("Папка") : QString());
        // The handlers keep the id and not the child pointer: the entry may be changed or removed
        // in the store before the row is clicked.
        const QString childId = notebookEntryId(*child);
        row->setObjectName(QStringLiteral("notebook-editor-child-") + childId);
        connect(row, &QAbstractButton::clicked, this, [this, childId, folder] {
            // A folder is only a list: nothing of this note needs saving first.
            if (folder) {
                if (m_params.childPage)
                    push(m_params.childPage(childId));
            } else {
                spawnDetached(openChild(childId, false));
            }
        });
        // The desktop's long press: the secondary click.
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, childId] { spawnDetached(removeChild(childId)); });
        rows << row;
    }
    auto *group = new NotebookGroup(rows);
    m_children->addWidget(group);
    m_childRows << group;
}

// Takes the page over: with no navigator to receive it, it is deleted here, so a caller can pass a
// freshly made page and forget it.
void NotebookEditor::push(QWidget *page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !page) {
        delete page;
        return;
    }
    spawnDetached(withoutResult(navigator->push(page)));
}

// The id is taken by value, since a reference could dangle while the coroutine waits. If this note
// cannot be saved, the child does not open, and save() has already shown the error.
QCoro::Task<> NotebookEditor::openChild(QString id, bool editing)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    // Looked up after the wait, because the child may have been removed meanwhile. *alive is
    // tested first: m_params belongs to the page and must not be read once the page is gone.
    const Json *child = *alive && saved ? m_params.store.entry(id) : nullptr;
    if (!child)
        co_return;
    // The child gets its own copy of the entry and the same surroundings as this page, so it can
    // open children of its own in the same way.
    push(new NotebookEditor({.store = m_params.store,
                             .entry = *child,
                             .editing = editing,
                             .clock = m_params.clock,
                             .lifecycle = m_params.lifecycle,
                             .childPage = m_params.childPage,
                             .share = m_params.share,
                             .media = m_params.media}));
}

QCoro::Task<> NotebookEditor::removeChild(QString id)
{
    // This pointer is used for the question's title and not after the first wait; the removal goes
    // by id. A row whose entry is already gone does nothing.
    const Json *child = m_params.store.entry(id);
    if (!child)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    VelminaConfirmation question{.title = l10n::trFormat(QStringLiteral("Удалить «{0}»?"), QVariantList{notebookEntryName(*child)}),
                                 .message = notebookText("Подзаметка будет удалена вместе со своим содержимым."),
                                 .cancel = notebookText("Отмена"),
                                 .proceed = notebookText("Удалить"),
                                 .destructive = true};
    const bool yes = co_await confirmWithVelminaDialog(this, std::move(question));
    if (!*alive || !yes)
        co_return;
    // A cancelled wait is passed on and not reported as a failed removal; the other coroutines
    // here treat it the same way.
    try {
        co_await m_params.store.removeEntry(id);
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Не удалось удалить подзаметку"));
    }
}

// Saves this note, stores an empty child under it, then opens the child for editing. The child
// must be in the store before openChild runs, since that finds it there by id.
QCoro::Task<> NotebookEditor::addChild()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    if (!*alive || !saved)
        co_return;
    Json child = m_params.store.newEntry({.parent = notebookEntryId(m_entry)});
    // Read before the entry is moved into the store's call below, after which it must not be
    // relied on.
    const QString id = notebookEntryId(child);
    try {
        co_await m_params.store.saveEntry(std::move(child));
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Не удалось создать подзаметку"));
        co_return;
    }
    // openChild saves this note once more, which returns at once unless something was typed in
    // between.
    if (*alive)
        co_await openChild(id, true);
}

// Switching Markdown is done on the spot; the other choices are coroutines and run detached. A
// value not listed here is ignored.
void NotebookEditor::menuChosen(const QString &value)
{
    if (value == QLatin1String("markdown"))
        switchMarkdown();
    else if (value == QLatin1String("template"))
        spawnDetached(saveAsTemplate());
    else if (value == QLatin1String("child"))
        spawnDetached(addChild());
    else if (value == QLatin1String("children"))
        spawnDetached(openChildren());
}

// Makes a second entry from the note's text, marks and Markdown mode under a name the person
// gives; the note itself stays as it is. Attachments and the parent are not taken along.
QCoro::Task<> NotebookEditor::saveAsTemplate()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    if (!*alive || !saved)
        co_return;
    auto *field = new VelminaDialogTextField({.hintText = notebookText("Например, Еженедельный план"),
                                              .maxLength = 80,
                                              .lengthInGraphemes = true,
                                              .autofocus = true});
    field->setObjectName(QStringLiteral("notebook-template-name"));
    // The title's first 80 characters as the person sees them.
    QString initial = m_title.text().trimmed();
    // Counted in graphemes to agree with the dialog's own limit. An emoji of several code units is
    // one step, so the cut cannot fall inside it as a plain left(80) could.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, initial);
    qsizetype end = 0;
    // toNextBoundary returns -1 past the end, so a short title stops the loop early: "abc" gives
    // 1, 2, 3, then -1, and end stays 3. An empty title leaves end at 0.
    for (int i = 0; i < 80; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    initial.truncate(end);
    field->setPlainText(initial);
    field->moveCursor(QTextCursor::End);
    auto *cancel = new VelminaDialogAction({.label = notebookText("Отмена"), .onPressed = [field] { closeEnclosingLayer(field); }});
    // Closes with the trimmed name as the dialog's result, while Cancel closes without one. The
    // test is repeated here because submitting from the field does not go through the disabled
    // button.
    const auto complete = [field] {
        if (!field->text().trimmed().isEmpty())
            closeEnclosingLayer(field, field->text().trimmed());
    };
    auto *done = new VelminaDialogAction({.label = notebookText("Сохранить"), .onPressed = complete, .emphasized = true});
    done->setObjectName(QStringLiteral("notebook-template-save"));
    const auto enable = [field, done] { done->setEnabled(!field->text().trimmed().isEmpty()); };
    connect(field, &QPlainTextEdit::textChanged, done, enable);
    // textChanged was connected after the name was filled in, so the button's first state has to
    // be set by hand.
    enable();
    connect(field, &VelminaDialogTextField::submitted, done, complete);
    auto *dialog = new VelminaAlertDialog({.title = notebookText("Название шаблона"), .content = field, .actions = {cancel, done}});
    const std::optional<QVariant> name = co_await showVelminaDialog(this, dialog);
    if (!*alive || !name)
        co_return;
    Json entry = m_params.store.newEntry({.text = m_body.text(), .title = name->toString()});
    // "template" takes the child-note controls away when the entry is opened here, and "hidden"
    // keeps it out of the lists of children.
    entry["template"] = true;
    entry["hidden"] = true;
    entry["markdown"] = isMarkdown();
    entry["marks"] = m_body.marks();
    try {
        co_await m_params.store.saveEntry(std::move(entry));
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Не удалось сохранить шаблон"));
        co_return;
    }
    if (*alive)
        snack(notebookText("Шаблон сохранён"));
}

// The note is saved even when there is no childPage to open; in that case nothing further happens.
QCoro::Task<> NotebookEditor::openChildren()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    if (*alive && saved && m_params.childPage)
        push(m_params.childPage(notebookEntryId(m_entry)));
}

void NotebookEditor::showHeader()
{
    // "parent" and "updated" as the store has them now: the entry may have
    // been moved or saved since the page opened.
    const Json *stored = m_params.store.entry(notebookEntryId(m_entry));
    // A note that is not in the store yet is described by the page's own copy. A parent that the
    // store does not know is shown like no parent at all, with the general heading.
    const Json &current = stored ? *stored : m_entry;
    const std::optional<QString> parentId = notebookParentId(current);
    const Json *parent = parentId ? m_params.store.entry(*parentId) : nullptr;
    m_parentLabel->setText(parent ? notebookEntryName(*parent) : notebookText("Заметки"));
    m_parentLabel->setStyleSheet(QStringLiteral("color: %1").arg(VelminaColors::of(this).accent.name()));
    // Milliseconds since the epoch, shown as a date in local time. Without a value the label is
    // empty, not the date of 1970.
    const std::optional<qint64> updated = readInt(current, {"updated"});
    m_dateLabel->setText(updated ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(*updated).date(),
                                                      QLocale::ShortFormat)
                                 : QString());
}

void NotebookEditor::showSaveError()
{
    m_retry->setVisible(m_saveError.has_value());
    if (m_saveError)
        m_retry->setText(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_saveError}));
}

// To be called after each change to what is saved. The flag says there is something to write; the
// revision lets a running save() notice that more has come since it began.
void NotebookEditor::markDirty()
{
    m_dirty = true;
    ++m_revision;
    m_autosave = m_params.clock.singleShot(kAutosave, [this] { spawnDetached(withoutResult(save())); });
}

// With the search open, the matches are found again but the page does not scroll, so the text does
// not jump away from the person typing.
void NotebookEditor::edited()
{
    markDirty();
    if (m_searchOpen) {
        m_matches.clear(); // the old ranges no longer fit the text
        searchStep(0, false);
    }
}

// Starts from m_entry, so the parts this page does not edit, such as the attachments and flags,
// are carried over unchanged. Title, text and marks come from the controllers.
Json NotebookEditor::currentEntry() const
{
    Json entry = m_entry;
    entry["title"] = m_title.text().toStdString();
    entry["text"] = m_body.text().toStdString();
    entry["marks"] = m_body.marks();
    // Where the entry lives is the store's to say: it may have been moved
    // since the page opened, and the copy taken then would move it back.
    if (const Json *stored = m_params.store.entry(notebookEntryId(entry))) {
        // A parent missing in the store means the note now lies at the top level, so the old one
        // is erased and not kept. An entry the store does not have yet keeps the parent it came
        // with.
        if (const auto parent = stored->find("parent"); parent != stored->end())
            entry["parent"] = *parent;
        else
            entry.erase("parent");
    }
    return entry;
}

// Returns true when there was nothing to write or the store took the entry, false when the store
// failed. True does not mean that all is saved: text typed during the wait leaves m_dirty set, and
// willPop and finishEditing check that as well.
QCoro::Task<bool> NotebookEditor::save()
{
    // This save covers what the pending timer was for.
    m_autosave.reset();
    if (!m_dirty)
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    // If the revision is 5 here and a key makes it 6 during the wait, the two differ afterwards
    // and m_dirty stays set; the autosave started by that key writes the rest.
    const int revision = m_revision;
    m_entry = currentEntry();
    try {
        co_await m_params.store.saveEntry(m_entry);
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive) {
            m_saveError = notebookText("Не удалось сохранить заметку");
            showSaveError();
        }
        // m_dirty is still set but no new timer is started. The next attempt comes from a further
        // change, the retry button, the app leaving the foreground or an action that saves first.
        co_return false;
    }
    // The entry did reach the store, hence true, but no member may be touched from here on.
    if (!*alive)
        co_return true;
    if (m_revision == revision)
        m_dirty = false;
    if (m_saveError) {
        m_saveError.reset();
        showSaveError();
    }
    co_return true;
}

// Lets the page close once its text is in the store. A failed save keeps it open with the error
// showing, and so does text typed while the save was running.
QCoro::Task<bool> NotebookEditor::willPop()
{
    if (m_canPop)
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    if (!*alive || !saved || m_dirty)
        co_return false;
    // Remembered so that a second question is answered at once, without another save.
    m_canPop = true;
    co_return true;
}

QCoro::Task<> NotebookEditor::finishEditing()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // A second press while the first is still saving does nothing.
    if (m_finishing)
        co_return;
    // Has to come before m_editing is cleared: the search works on the editing fields, and its
    // marked match would otherwise stay in the controllers.
    closeSearch();
    m_finishing = true;
    showMode();
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    if (!*alive)
        co_return;
    m_finishing = false;
    // The page goes over to reading when all the text is stored. After a failure, or if more was
    // typed meanwhile, it stays in editing with the button enabled again.
    if (saved && !m_dirty) {
        m_editing = false;
        m_preview = false;
    }
    showMode();
}

QCoro::Task<> NotebookEditor::share()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool saved = co_await save();
    if (!*alive || !saved)
        co_return;
    // Title and text are joined by an empty line, and a blank one is left out: "Shop" and "milk"
    // give two paragraphs, while a blank title gives "milk" alone without leading line breaks.
    QStringList parts;
    for (const QString &part : {m_title.text(), m_body.text()})
        if (!part.trimmed().isEmpty())
            parts << part;
    const QString text = parts.join(QStringLiteral("\n\n"));
    if (!m_params.share)
        co_return;
    ShareSheet &sheet = *m_params.share;
    bool shared = false;
    try {
        QList<SharedFile> files;
        if (const Json *assets = readArray(m_entry, {"assets"}))
            for (const Json &asset : *assets)
                files.append({m_params.store.assetFile(readText(asset, {"key"})), notebookShareName(asset)});
        if (files.isEmpty() && text.isEmpty()) {
            snack(notebookText("Добавьте текст или вложение"));
            co_return;
        }
        // With attachments the text goes along with the files; otherwise it is shared alone. An
        // exception from either call ends in the same message as a result of false.
        shared = files.isEmpty() ? co_await sheet.shareText(text) : co_await sheet.shareFiles(files, text);
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        shared = false;
    }
    if (*alive && !shared)
        snack(notebookText("Не удалось открыть меню отправки"));
}

// Without an overlay host above the page, the message is dropped silently.
void NotebookEditor::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Applies a style to the selected text. A highlight first asks for a colour and so may wait; the
// other kinds are applied at once.
QCoro::Task<> NotebookEditor::markAction(QString kind)
{
    const NoteTextRange raw = m_body.value().selection;
    // A selection made backwards has its start after its end: 9 to 4 becomes 4 to 9, as the
    // comparisons below expect.
    const NoteTextRange selection{std::min(raw.start, raw.end), std::max(raw.start, raw.end)};
    if (!selection.isValid() || selection.isCollapsed()) {
        snack(notebookText("Сначала выделите текст долгим нажатием"));
        co_return;
    }
    qint64 value = 1;
    bool remove = false;
    if (kind == QLatin1String("highlight")) {
        std::optional<qint64> initial;
        // The palette opens on the present colour if one highlight covers the whole selection. For
        // 4 to 9, a mark from 0 to 10 counts and one from 0 to 6 does not; the first that fits is
        // taken.
        for (const Json &mark : m_body.marks())
            if (readText(mark, {"k"}) == kind && readInt(mark, {"s"}).value_or(0) <= selection.start &&
                readInt(mark, {"e"}).value_or(0) >= selection.end) {
                initial = readInt(mark, {"v"});
                break;
            }
        const std::shared_ptr<bool> alive = m_alive;
        const std::optional<qint64> chosen = co_await showMarkerPalette(this, initial, true);
        if (!*alive || !chosen)
            co_return;
        // Closing the palette without a choice changes nothing, while choosing 0 takes the
        // highlight away.
        value = *chosen;
        remove = value == 0;
    }
    // For a highlight the palette has already settled whether to set or remove it, so the last
    // argument is false. The other kinds bring no such answer: they pass 1, no removal, and true.
    m_body.toggleStyle(selection, kind, value, remove, kind != QLatin1String("highlight"));
    markDirty();
}

// Puts the signs around the selection and the caret just before the suffix. With "a cat", 2 to 5
// selected and "**" on both sides, the text becomes "a **cat**" and the caret stands at 2 + 2 + 3
// = 7. With nothing selected it lands between the signs, ready for typing.
void NotebookEditor::markdownInsert(const QString &prefix, const QString &suffix)
{
    const QString text = m_body.text();
    NoteTextRange range = m_body.value().selection;
    range = {std::min(range.start, range.end), std::max(range.start, range.end)};
    // Without a usable selection, as when the field has not had a caret yet, the signs are added
    // at the end of the text.
    if (!range.isValid() || range.end > text.size())
        range = {int(text.size()), int(text.size())};
    const QString selected = text.mid(range.start, range.end - range.start);
    const QString next = text.left(range.start) + prefix + selected + suffix + text.mid(range.end);
    const int caret = range.start + int(prefix.size() + selected.size());
    // The composing range is cleared too, since its positions belonged to the old text.
    m_body.setValue({.text = next, .selection = {caret, caret}, .composing = {}});
    m_bodyField->setFocus(Qt::OtherFocusReason);
    markDirty();
}

// Changes the flag and nothing else: the text and the marks are kept, so switching back loses
// neither. The flag lives in m_entry, from which currentEntry starts, and so it is saved with the
// next write.
void NotebookEditor::switchMarkdown()
{
    closeSearch();
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_entry["markdown"] = !isMarkdown();
    // The toggle that leaves the preview is hidden for plain notes, so a preview left on would
    // hide the body field with no button to bring it back.
    m_preview = false;
    markDirty();
    showMode();
}

// ---- search and replace

void NotebookEditor::openSearch()
{
    // Matches are shown and replaced in the editing fields, so opening the search also turns
    // editing on and leaves the preview.
    m_searchOpen = true;
    m_editing = true;
    m_preview = false;
    showMode();
    // The panel has only just been made visible, so focus and the first search wait for the event
    // loop. The search may have been closed by then, hence the second look. A query left from last
    // time is used again.
    QTimer::singleShot(0, this, [this] {
        if (!m_searchOpen)
            return;
        m_query->setFocus(Qt::OtherFocusReason);
        searchStep(0, false);
    });
}

void NotebookEditor::closeSearch()
{
    // The early return lets finishEditing and switchMarkdown call this without asking whether the
    // search is open.
    if (!m_searchOpen)
        return;
    m_title.setActiveMatch(std::nullopt);
    m_body.setActiveMatch(std::nullopt);
    m_searchOpen = false;
    m_matches.clear();
    showMode();
}

// Finds everything anew and makes the match at index `start` the current one. Matches in the title
// come before those in the body, so stepping runs down the page as one list.
void NotebookEditor::searchStep(int start, bool scroll)
{
    m_matches.clear();
    const QString query = m_query->text();
    for (const NoteTextRange &range : findNoteMatches(m_title.text(), query))
        m_matches.push_back({true, range});
    for (const NoteTextRange &range : findNoteMatches(m_body.text(), query))
        m_matches.push_back({false, range});
    const int count = int(m_matches.size());
    // Wraps in both directions: with 5 matches, 5 becomes 0 and -1 becomes 4. The inner sum is
    // needed because % keeps the sign in C++, and no matches must not reach the division.
    m_current = count ? ((start % count) + count) % count : 0;
    showCurrentMatch(scroll);
}

void NotebookEditor::showCurrentMatch(bool scroll)
{
    const NoteMatch *match = m_matches.empty() ? nullptr : &m_matches[std::size_t(m_current)];
    // Both controllers are set each time, so a match marked in the title is cleared when the
    // current one moves to the body, and the other way round.
    m_title.setActiveMatch(match && match->inTitle ? std::optional(match->range) : std::nullopt);
    m_body.setActiveMatch(match && !match->inTitle ? std::optional(match->range) : std::nullopt);
    if (match && scroll) {
        NoteTextField *field = match->inTitle ? m_titleField : m_bodyField;
        // A cursor of its own, used for measuring; the person's caret and selection stay where
        // they are.
        QTextCursor at(field->document());
        // characterCount includes the closing paragraph sign, so one less is the last position a
        // cursor can take.
        at.setPosition(std::min(match->range.start, field->document()->characterCount() - 1));
        const QRect caret = field->cursorRect(at);
        // Found by the object name given in build, so the two must agree. The 48 keeps some text
        // visible above and below the match instead of leaving it at the very edge.
        if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("notebook-editor-scroll")))
            scroll->ensureVisible(0, field->mapTo(scroll->widget(), caret.center()).y(), 0, 48);
    }
    showSearchStatus();
}

void NotebookEditor::showSearchStatus()
{
    const int count = int(m_matches.size());
    // The index starts at 0 but is shown from 1: index 0 of 3 matches reads as 1 of 3. No matches
    // is told apart from an empty query.
    m_searchStatus->setText(count ? l10n::trFormat(QStringLiteral("{0} из {1}"), {m_current + 1, count})
                            : m_query->text().isEmpty() ? notebookText("Введите текст")
                                                        : notebookText("Совпадений нет"));
    for (QAbstractButton *action : m_searchActions)
        action->setEnabled(count > 0);
}

void NotebookEditor::step(int by)
{
    const int count = int(m_matches.size());
    if (!count)
        return;
    // Goes round at both ends: with 3 matches, one step back from 0 gives 2. The matches are not
    // searched again, as edited() and replace() keep them up to date.
    m_current = (((m_current + by) % count) + count) % count;
    showCurrentMatch();
}

// Replaces the current match or all of them, then searches again, since the old ranges do not fit
// the new text.
void NotebookEditor::replace(bool all)
{
    if (m_matches.empty())
        return;
    std::vector<NoteTextRange> inTitle, inBody;
    for (std::size_t i = 0; i < m_matches.size(); ++i) {
        if (!all && int(i) != m_current)
            continue;
        (m_matches[i].inTitle ? inTitle : inBody).push_back(m_matches[i].range);
    }
    const QString replacement = m_replacement->text();
    // The ranges are measured in the text before any change, and each replacement shifts those
    // after it, so the controller gets the whole list in one call.
    if (!inTitle.empty())
        m_title.replaceRanges(inTitle, replacement);
    if (!inBody.empty())
        m_body.replaceRanges(inBody, replacement);
    const int replaced = int(inTitle.size() + inBody.size());
    const int current = m_current;
    markDirty();
    // After a single replacement, the same index means the next match, provided the new text does
    // not itself match: with 3 matches and index 1 replaced, the former third is now at 1.
    // Replacing the last one wraps to the first.
    searchStep(all ? 0 : current);
    if (all)
        snack(l10n::trFormat(QStringLiteral("Заменено: {0}"), {replaced}));
}

} // namespace velmina
