/*
 * Shows the notebook's root or one parent's children and runs the actions on them. Store changes,
 * typing and finished actions all lead to rebuild, which lists the book directly or searches it on
 * a worker; layOut then replaces the widgets, and buildMoreRows adds rows in batches as the list
 * is scrolled. Actions such as creating, renaming and moving go through run and runGuarded, which
 * let one run at a time and turn exceptions into snack bars. Coroutines that use the screen after
 * a wait copy m_alive first and test it before going on.
 */
#include "ui/notebook/notebook_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/notebook/notebook_state.h"
#include "theme/velmina_colors.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_pages.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kListWidth = 680;
// A long book's rows are made a screenful or so ahead of where the list is
// read rather than all at once: thousands of rows would hold the window for
// seconds at every change of the book.
constexpr int kRowsAtOnce = 40;

QPushButton *textButton(const QString &text, const QString &name)
{
    auto *button = makeOutlinedButton(text);
    button->setObjectName(name);
    return button;
}

// A tappable card or row that reports its clicks; the entry menu sits on it.
class NotebookTile : public QAbstractButton {
public:
    // Draws only its background and border; the name, the snippet and the menu button are child
    // widgets laid on top by folderCard and noteRow.
    explicit NotebookTile(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // As high as its wrapped lines at its width: a button's fixed height
        // would be its one-line hint, and squeeze the lines under it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        QPainterPath shape;
        // Half a pixel in on every side, so the border's pen of width 1 stays inside the tile: at
        // width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(shape, isDown() ? colors.subtle() : colors.raised());
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(shape);
    }
};

QLabel *mutedLabel(const QString &text)
{
    QLabel *label = plainLabel(text);
    applyTextStyle(label, [](const QWidget *w) {
        TextStyle style;
        style.size = 12;
        style.color = VelminaColors::of(w).mutedText();
        return style;
    });
    return label;
}

} // namespace

// Builds the bar, the waiting page and the empty list frame; the contents come from rebuild and
// layOut. The order at the end matters: rebuild shows the loading text first, then open loads the
// store and rebuilds once it is ready.
NotebookScreen::NotebookScreen(NotebookScreenParams params, QWidget *parent)
    : NavigatorPage(parent)
    , m_params(std::move(params))
{
    setObjectName(m_params.parent ? QStringLiteral("notebook-folder-page") : QStringLiteral("notebook-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    // With onBack the owner decides what going back means. childPage leaves it out, so nested
    // pages get the ordinary page back button.
    if (m_params.onBack) {
        m_back = makeThemedIconButton(VelminaIcons::back(), 24, notebookText("Назад"));
        connect(m_back, &QToolButton::clicked, this, [this] { m_params.onBack(); });
    } else {
        m_back = makePageBackButton(this);
    }
    m_back->setObjectName(QStringLiteral("notebook-back"));
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_templates = makeThemedIconButton(NotebookGlyphs::templates(), 22, notebookText("Создать заметку из шаблона"));
    m_templates->setObjectName(QStringLiteral("notebook-templates"));
    connect(m_templates, &QToolButton::clicked, this, [this] { run([this] { return openTemplates(); }); });
    m_archive = makeThemedIconButton(NotebookGlyphs::archive(), 22, notebookText("Архив и восстановление"));
    m_archive->setObjectName(QStringLiteral("notebook-archive"));
    // Not through run: the archive page sends its own actions to runGuarded, and they are refused
    // while m_busy is set. Opening the page under run would keep m_busy set for as long as it is
    // shown and block them all.
    connect(m_archive, &QToolButton::clicked, this, [this] { spawnDetached(openArchive()); });
    m_more = makeThemedIconButton(NotebookGlyphs::more(), 22, notebookText("Действия с заметками"));
    m_more->setObjectName(QStringLiteral("notebook-more"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        const QPointer<QWidget> anchor = m_more;
        // What the coroutine needs is passed as parameters, which live in its frame; captures
        // would vanish with the temporary lambda while the menu is still open. run is called only
        // after a choice, so an open menu does not make the screen busy.
        spawnDetached([](NotebookScreen *self, QPointer<QWidget> at, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> choosing =
                showActionMenuBelow(at, {{.value = QStringLiteral("legacy"), .label = notebookText("Прежняя переписка"),
                                          .icon = NotebookGlyphs::fromChat()}});
            const std::optional<QString> chosen = co_await std::move(choosing);
            if (*alive && chosen)
                self->run([self] { return self->openLegacy(); });
        }(this, anchor, m_alive));
    });
    bar->addWidget(m_templates);
    bar->addWidget(m_archive);
    bar->addWidget(m_more);
    column->addLayout(bar);

    m_pages = new QStackedWidget;
    m_waiting = new QWidget;
    m_waitingColumn = new QVBoxLayout(m_waiting);
    m_waitingColumn->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_waiting);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("notebook-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 0, 16, 96);
    m_column = new QWidget;
    m_column->setMaximumWidth(kListWidth);
    m_list = new QVBoxLayout(m_column);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    centre->addWidget(m_column, 1);
    m_scroll->setWidget(holder);
    // Builds another batch once the end of the laid-out rows is within a viewport's height: with a
    // maximum of 3000 and a viewport of 800 this starts at 2200. It listens to rangeChanged as
    // well as valueChanged, since a list too short to scroll never changes its value, and rows
    // that alter the range get the position checked again.
    const auto nearTheEnd = [this] {
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        if ((!m_unbuiltFolders.isEmpty() || !m_unbuiltNotes.isEmpty())
            && bar->value() >= bar->maximum() - m_scroll->viewport()->height())
            buildMoreRows();
    };
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, nearTheEnd);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, nearTheEnd);
    m_pages->addWidget(m_scroll);
    column->addWidget(m_pages, 1);

    // Owned by the page from the start: the list that shows them is laid out
    // only when the first listing comes back from its worker, which a page
    // closed at once never sees.
    m_search = new SearchField(notebookText("Поиск по заметкам"), this);
    // Hidden until layOut places it; outside a layout it would lie over the waiting page.
    m_search->hide();
    m_search->setObjectName(QStringLiteral("notebook-search"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A query of spaces alone becomes empty and so counts as no search: the normal list comes
        // back.
        m_query = text.trimmed().toLower();
        rebuild();
    });
    m_progress = new ThinProgressBar(0.3, 1.5, this);
    m_progress->hide();
    m_progress->setFixedHeight(3);

    m_newNote = new NotebookPill(notebookText("Новая заметка"), NotebookGlyphs::add(), [this] {
        run([this] { return create(false); });
    }, this);
    m_newNote->setObjectName(QStringLiteral("notebook-new-note"));

    connect(&m_params.store, &NotebookStore::changed, this, &NotebookScreen::rebuild);
    rebuild();
    spawnDetached(open());
}

NotebookScreen::~NotebookScreen() { *m_alive = false; }

// The entry is looked up each time rather than kept, since it can be renamed or deleted while its
// page is open.
QString NotebookScreen::heading() const
{
    if (!m_params.parent)
        return notebookText("Заметки");
    const Json *parent = m_params.store.entry(*m_params.parent);
    return parent ? notebookEntryName(*parent) : notebookText("Запись удалена");
}

// Makes the page for one entry's children; the entry may be a folder or a note. The result has no
// parent widget, so the caller has to hand it to a navigator or delete it, as push does.
QWidget *NotebookScreen::childPage(const QString &id) const
{
    return new NotebookScreen({.state = m_params.state, .store = m_params.store, .parent = id,
                               .legacyPage = m_params.legacyPage, .lifecycle = m_params.lifecycle,
                               .media = m_params.media});
}

// Loads the store and, on the root page only, moves local notes into the notebook. The list is
// shown between the two steps, so it does not wait for the move. The retry buttons call this
// again, which repeats both steps.
QCoro::Task<> NotebookScreen::open()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<> loading = m_params.store.ready();
        co_await std::move(loading);
        if (!*alive)
            co_return;
        // Set before the move starts: if that throws, the list is already in use and the error
        // appears there as a retry button rather than on the waiting page.
        m_ready = true;
        m_loadError.reset();
        rebuild();
        if (!m_params.parent) {
            QCoro::Task<int> moving = m_params.state.notebook().importLocalNotesToNotebook(m_params.store);
            const int failed = co_await std::move(moving);
            if (!*alive)
                co_return;
            // With 3 attachments left behind the notice reads "Вложения ожидают переноса: 3"; with
            // 0 it is empty, which also takes down the notice of an earlier try.
            const std::optional<QString> notice =
                failed ? std::optional(l10n::trFormat(QStringLiteral("Вложения ожидают переноса: {0}"), {failed})) : std::nullopt;
            // Whatever the move saved has rebuilt the page already; a long
            // book is laid out again only when the notice itself changed.
            if (notice != m_migrationNotice) {
                m_migrationNotice = notice;
                rebuild();
            }
        }
    } catch (...) {
        if (!*alive)
            co_return;
        m_loadError = notebookText("Не удалось прочитать заметки");
        rebuild();
    }
}

// False until the store is ready, while an action runs, and on a page whose parent entry has been
// deleted, so nothing new is filed under an id that no longer exists.
bool NotebookScreen::editable() const
{
    return m_ready && !m_busy && (!m_params.parent || m_params.store.entry(*m_params.parent));
}

// The common way to refresh the screen: it sets the buttons, then shows the waiting page, starts a
// search or lays the list out at once. It also runs on every change the store reports, so the
// parent entry may have disappeared since the last call.
void NotebookScreen::rebuild()
{
    const bool canEdit = editable();
    m_templates->setEnabled(canEdit);
    m_archive->setEnabled(m_ready);
    m_newNote->setVisible(canEdit);
    placeNewNote();

    if (!m_ready) {
        // The loading text and the retry button take turns in this column, so the previous one is
        // removed first.
        while (QLayoutItem *item = m_waitingColumn->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (m_loadError) {
            QPushButton *retry = textButton(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_loadError}),
                                            QStringLiteral("notebook-retry"));
            connect(retry, &QPushButton::clicked, this, [this] { spawnDetached(open()); });
            m_waitingColumn->addWidget(retry);
        } else {
            m_waitingColumn->addWidget(centredLabel(notebookText("Загрузка…"), [](const QWidget *w) {
                TextStyle style;
                style.color = VelminaColors::of(w).textSec;
                return style;
            }));
        }
        m_pages->setCurrentWidget(m_waiting);
        return;
    }

    // A search reads every note's text: on a worker, over the book as it
    // stands now; the list shown stays until the newest search's answer.
    ++m_listingGeneration;
    // The generation was raised for a plain listing too, so clearing the field also outdates a
    // search still running on the worker.
    if (!m_query.isEmpty()) {
        spawnDetached(searchAndLayOut(m_listingGeneration));
        return;
    }
    layOut(listNotebook(m_params.store.entries(), m_params.parent, m_query, m_oldestFirst));
}

// Searches on a worker and lays out the answer only if nothing newer was asked for. Two quick
// letters may start generations 5 and 6; when 5 answers, the counter stands at 6 and its listing
// is dropped.
QCoro::Task<> NotebookScreen::searchAndLayOut(int generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The entries are shared and never changed in place: a copy of the
    // book's list is safe to read on the worker while the store moves on.
    auto book = std::make_shared<const NotebookEntries>(m_params.store.entries());
    // Everything is captured by value and nothing through this: the page may be closed, or its
    // query and sort order changed, while the worker reads.
    auto work = [book, parent = m_params.parent, query = m_query, oldestFirst = m_oldestFirst] {
        return listNotebook(*book, parent, query, oldestFirst);
    };
    auto searching = runOnWorker<NotebookListing>(std::move(work));
    // The listing holds pointers to entries. The book variable in this frame keeps them alive
    // until layOut is done, even if the store has replaced them by then.
    const NotebookListing listing = co_await std::move(searching);
    if (!*alive || generation != m_listingGeneration)
        co_return;
    layOut(listing);
}

// Replaces the list's widgets with those for the given listing. Only ids and counts are kept from
// it for later, because rows are still made on scrolling when the listing and its pointers are
// gone.
void NotebookScreen::layOut(const NotebookListing &listing)
{
    const bool canEdit = editable();
    // The search field and the bar stay; everything else is laid anew.
    // Out of the tree at once (a click may be running in one of them), gone
    // on the next turn.
    for (QWidget *built : std::as_const(m_built)) {
        built->hide();
        // Losing the parent also takes the old folder grid out of reach of resizeEvent, which
        // finds the current one by its object name.
        built->setParent(nullptr);
        built->deleteLater();
    }
    m_built.clear();
    // The containers belonged to the widgets just discarded and the waiting ids to the old
    // listing; buildMoreRows must not use either.
    m_notes = nullptr;
    m_unbuiltNotes.clear();
    m_folderCells = nullptr;
    m_unbuiltFolders.clear();
    // Only the layout items are deleted here. The search field and the progress bar keep their
    // widgets, and with them the typed text.
    while (QLayoutItem *item = m_list->takeAt(0))
        delete item;
    // Whatever goes into m_built is thrown away at the next layout, so the two lasting widgets
    // stay out of it.
    const auto add = [this](QWidget *widget) {
        m_list->addWidget(widget);
        if (widget != m_search && widget != m_progress)
            m_built.append(widget);
    };

    const Json *parent = m_params.parent ? m_params.store.entry(*m_params.parent) : nullptr;
    if (m_params.parent) {
        // Notes can have children too, so the page may belong to either kind; a deleted parent
        // gets the folder glyph.
        auto *glyph = new NotebookGlyph(parent && !readFlag(*parent, {"folder"}) ? NotebookGlyphs::note()
                                                                              : NotebookGlyphs::folder());
        add(glyph);
    }
    QLabel *heading = bodyTextLabel(this->heading(), 26, 800, false, true);
    heading->setObjectName(QStringLiteral("notebook-heading"));
    add(heading);
    if (m_params.parent) {
        QLabel *count = bodyTextLabel(
            l10n::trFormat(QStringLiteral("Записей: {0}"), {listing.childCounts.value(*m_params.parent)}), 13, 400, true);
        count->setObjectName(QStringLiteral("notebook-count"));
        add(count);
    }
    m_list->addSpacing(12);
    add(m_search);
    m_search->show();
    m_list->addSpacing(6);
    add(m_progress);
    m_progress->setVisible(m_busy);

    if (const std::optional<QString> &error = m_params.store.copyError()) {
        QPushButton *copy = textButton(*error, QStringLiteral("notebook-copy-error"));
        copy->setIcon(VelminaIcons::pixmap(NotebookGlyphs::archive(), 18, VelminaColors::of(this).accent));
        connect(copy, &QPushButton::clicked, this, [this] { spawnDetached(openArchive()); });
        add(copy);
    }
    // m_loadError can be set here although the store is ready: open sets it when moving the local
    // notes throws. It takes precedence over the notice, and both offer the same retry.
    if (m_loadError || m_migrationNotice) {
        QPushButton *retry = textButton(
            l10n::trFormat(QStringLiteral("{0} · Повторить"), {m_loadError ? *m_loadError : *m_migrationNotice}),
            QStringLiteral("notebook-retry"));
        connect(retry, &QPushButton::clicked, this, [this] { spawnDetached(open()); });
        add(retry);
    }

    // During a search without matching folders the section is left out. Otherwise it stays even
    // with no folders, since it carries the button that makes the first one.
    if (m_query.isEmpty() || !listing.folders.empty()) {
        auto *newFolder = new QPushButton(notebookText("Новая папка"));
        newFolder->setObjectName(QStringLiteral("notebook-new-folder"));
        newFolder->setFlat(true);
        newFolder->setCursor(Qt::PointingHandCursor);
        newFolder->setEnabled(canEdit);
        connect(newFolder, &QPushButton::clicked, this, [this] { run([this] { return create(true); }); });
        add(new NotebookSection(notebookText("Папки"), newFolder));
    }
    if (!listing.folders.empty()) {
        auto *grid = new QWidget;
        grid->setObjectName(QStringLiteral("notebook-folders"));
        auto *cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(10);
        // If the column has no width yet, the page's own width less the two side margins of 16
        // stands in for it. resizeEvent compares the number stored on the grid with the real one
        // and rebuilds when they differ.
        m_folderColumns = notebookFolderColumns(m_column->width() > 0 ? m_column->width() : width() - 32);
        grid->setProperty("columns", m_folderColumns);
        m_folderCells = cells;
        for (const Json *folder : listing.folders) {
            const QString id = notebookEntryId(*folder);
            m_unbuiltFolders.append({id, listing.childCounts.value(id)});
        }
        add(grid);
    }
    if (!listing.notes.empty()) {
        QWidget *sort = nullptr;
        if (m_params.parent) {
            auto *byDate = new QPushButton(notebookText("По дате"));
            byDate->setObjectName(QStringLiteral("notebook-sort"));
            byDate->setFlat(true);
            // The arrow points the way the dates run down the list.
            byDate->setLayoutDirection(Qt::RightToLeft);
            byDate->setIcon(QIcon(VelminaIcons::pixmap(m_oldestFirst ? NotebookGlyphs::previous() : NotebookGlyphs::next(), 18,
                                                       VelminaColors::of(this).textSec, devicePixelRatioF())));
            connect(byDate, &QPushButton::clicked, this, [this] {
                m_oldestFirst = !m_oldestFirst;
                rebuild();
            });
            sort = byDate;
        }
        // A search wins over the place: its notes stand under "Результаты" on the root page and in
        // a folder alike.
        const QString title = !m_query.isEmpty() ? notebookText("Результаты") : !m_params.parent ? notebookText("Недавние") : notebookText("Заметки");
        add(new NotebookSection(title, sort));
        for (const Json *note : listing.notes)
            m_unbuiltNotes.append(notebookEntryId(*note));
        // Starts empty and is filled by buildMoreRows, which takes a null m_notes to mean that
        // there are no notes to show.
        m_notes = new NotebookGroup({});
        add(m_notes);
    }
    // Has to come after both containers exist, since it fills them with the first batch.
    buildMoreRows();
    if (listing.folders.empty() && listing.notes.empty()) {
        QLabel *empty = bodyTextLabel(m_query.isEmpty() ? notebookText("Здесь появятся ваши заметки") : notebookText("Ничего не найдено"), 15,
                                      400, true, true);
        empty->setObjectName(QStringLiteral("notebook-empty"));
        empty->setAlignment(Qt::AlignCenter);
        m_list->addSpacing(24);
        add(empty);
    }
    m_list->addStretch(1);
    m_pages->setCurrentWidget(m_scroll);
}

// Makes one folder tile. Its handlers keep the id rather than the entry, so a click on a folder
// removed meanwhile finds no entry in openEntry and does nothing.
QWidget *NotebookScreen::folderCard(const Json &entry, int count)
{
    const QString id = notebookEntryId(entry);
    auto *card = new NotebookTile;
    card->setObjectName(QStringLiteral("notebook-folder-") + id);
    card->setMinimumHeight(112);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 8, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(new NotebookGlyph(NotebookGlyphs::folder()));
    top->addStretch(1);
    QToolButton *menu = makeThemedIconButton(NotebookGlyphs::more(), 20, notebookText("Действия с записью"), 36);
    menu->setObjectName(QStringLiteral("notebook-entry-menu-") + id);
    connect(menu, &QToolButton::clicked, this, [this, id, menu] { spawnDetached(entryMenu(id, menu)); });
    top->addWidget(menu);
    column->addLayout(top);
    auto *name = new LinesLabel(notebookEntryName(entry), 2);
    applyTextStyle(name, bodyTextStyle(15, 700, false));
    // Lets a press on the name reach the card beneath it.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(name);
    QLabel *counted = bodyTextLabel(l10n::trFormat(QStringLiteral("Записей: {0}"), {count}), 12, 400, true);
    counted->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(counted);
    // NotebookTile does not paint this text; Qt's accessibility support uses a button's text as
    // its name.
    card->setText(notebookEntryName(entry));
    connect(card, &QAbstractButton::clicked, this, [this, id] { openEntry(id); });
    return card;
}

// Makes one row of the notes list: the name, a snippet if there is one, at most one line on
// attachments or origin, and the date. Like folderCard, it keeps only the id for its clicks.
QWidget *NotebookScreen::noteRow(const Json &entry)
{
    const QString id = notebookEntryId(entry);
    // The origin is read from the id's prefix alone; no field of the entry is asked.
    const bool fromChat = id.startsWith(QLatin1String("legacy-"));
    QAbstractButton *row = new NotebookTile;
    row->setObjectName(QStringLiteral("notebook-note-") + id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 6, 10);
    line->setSpacing(12);
    line->addWidget(new NotebookGlyph(fromChat ? NotebookGlyphs::fromChat() : NotebookGlyphs::note()), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new LinesLabel(notebookEntryName(entry), 2);
    name->setObjectName(QStringLiteral("notebook-row-name"));
    applyTextStyle(name, bodyTextStyle(15, 700, false));
    texts->addWidget(name);
    const QString snippet = notebookSnippet(entry);
    if (!snippet.isEmpty()) {
        auto *body = new LinesLabel(snippet, 2);
        body->setObjectName(QStringLiteral("notebook-row-text"));
        applyTextStyle(body, bodyTextStyle(13, 400, true));
        texts->addWidget(body);
    }
    const Json *assets = field(entry, "assets");
    const int attached = assets && assets->is_array() ? int(assets->size()) : 0;
    // Attachments come before the origin: a note from the chat with 2 files shows "Вложения: 2"
    // and is told apart by its glyph, while without files it shows "Из чата". Assets that are
    // missing or not an array count as 0.
    if (attached > 0 || fromChat) {
        QLabel *extra = bodyTextLabel(attached > 0 ? l10n::trFormat(QStringLiteral("Вложения: {0}"), {attached})
                                                   : notebookText("Из чата"),
                                      12, 600, true);
        extra->setObjectName(QStringLiteral("notebook-note-extra"));
        texts->addWidget(extra);
    }
    QLabel *date = mutedLabel(notebookRowDate(readInt(entry, {"updated"}).value_or(0), m_params.state.clock().nowLocal()));
    date->setObjectName(QStringLiteral("notebook-note-date"));
    texts->addWidget(date);
    for (QLabel *label : row->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addLayout(texts, 1);
    QToolButton *menu = makeThemedIconButton(NotebookGlyphs::more(), 20, notebookText("Действия с записью"), 36);
    menu->setObjectName(QStringLiteral("notebook-entry-menu-") + id);
    connect(menu, &QToolButton::clicked, this, [this, id, menu] { spawnDetached(entryMenu(id, menu)); });
    line->addWidget(menu, 0, Qt::AlignTop);
    row->setText(notebookEntryName(entry));
    connect(row, &QAbstractButton::clicked, this, [this, id] { openEntry(id); });
    return row;
}

// Makes up to kRowsAtOnce widgets per call. With 50 folders and 100 notes the first call makes 40
// cards and stops, the second makes the last 10 cards and 30 rows, and the next two make 40 and 30
// rows.
void NotebookScreen::buildMoreRows()
{
    // Folder cards stand before the notes, so they are made first; one call
    // makes a screenful of either.
    const qsizetype folders = std::min<qsizetype>(kRowsAtOnce, m_unbuiltFolders.size());
    for (qsizetype i = 0; i < folders; ++i) {
        const auto &[id, children] = m_unbuiltFolders[i];
        // An entry removed since the listing was made is passed over, yet its id is still used up
        // below, so it is not tried again.
        if (const Json *folder = m_params.store.entry(id)) {
            // The place comes from the number of cards already there, not from i, so a skipped
            // folder leaves no hole and later batches continue the grid: with 3 columns, the card
            // after 4 others goes to row 1, column 1.
            const int at = m_folderCells->count();
            m_folderCells->addWidget(folderCard(*folder, children), at / m_folderColumns, at % m_folderColumns);
        }
    }
    m_unbuiltFolders.remove(0, folders);
    if (!m_notes || !m_unbuiltFolders.isEmpty())
        return;
    const qsizetype count = std::min<qsizetype>(kRowsAtOnce - folders, m_unbuiltNotes.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (const Json *note = m_params.store.entry(m_unbuiltNotes[i]))
            m_notes->append(noteRow(*note));
    }
    m_unbuiltNotes.remove(0, count);
}

void NotebookScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    placeNewNote();
    // The folder grid's columns follow the width.
    if (auto *grid = m_column->findChild<QWidget *>(QStringLiteral("notebook-folders"))) {
        // Rebuilding only when the number of columns changes keeps a drag of the window's edge
        // from laying the list out at every step.
        if (grid->property("columns").toInt() != notebookFolderColumns(m_column->width()))
            rebuild();
    }
}

// Floats the button 20 from the right and bottom edges: in a page of 400 by 700, a button of 180
// by 48 lands at 200, 632. No layout manages it, so it is placed after each resize and rebuild,
// and raised above the list, which is its sibling.
void NotebookScreen::placeNewNote()
{
    const QSize size = m_newNote->sizeHint();
    m_newNote->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(), size.height());
    m_newNote->raise();
}

// Starts an action unless another is running; a request made meanwhile is dropped, not queued.
void NotebookScreen::run(std::function<QCoro::Task<>()> action)
{
    if (m_busy)
        return;
    spawnDetached(runGuarded(std::move(action)));
}

// Wraps an action in the busy state and turns its failure into a message. run starts it detached;
// the archive page's callback calls it directly, after its own check of m_busy, because it has to
// wait for the end.
QCoro::Task<> NotebookScreen::runGuarded(std::function<QCoro::Task<>()> action)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    // Disables the editing buttons and lets layOut show the progress bar while the action lasts.
    rebuild();
    QString failure;
    try {
        // The action is held by value in this frame, so whatever it captured lives until the task
        // it returned has ended.
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const FormatError &error) {
        failure = error.message();
    } catch (const NotebookPlatformError &error) {
        failure = error.message().isEmpty() ? notebookText("Ошибка архива") : error.message();
    } catch (const StaleAnswer &) {
    } catch (...) {
        failure = notebookText("Не удалось завершить операцию");
    }
    if (!*alive)
        co_return;
    m_busy = false;
    // Also brings up a copy error that the action left in the store, which layOut shows as a
    // button of its own.
    rebuild();
    if (!failure.isEmpty())
        snack(failure);
}

void NotebookScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Asks for a text in a dialog. Cancelling gives nullopt, while confirming an empty field gives an
// empty string; the password step needs that difference, as an empty new password switches
// protection off.
QCoro::Task<std::optional<QString>> NotebookScreen::prompt(QString title, QString initial, bool secret)
{
    auto *field = new VelminaDialogTextField({.autofocus = true});
    field->setObjectName(QStringLiteral("notebook-prompt-field"));
    field->setPlainText(initial);
    field->moveCursor(QTextCursor::End);
    if (secret) {
        // A plain text edit has no echo mode: the characters are drawn in
        // the background colour, and nothing offers to complete them.
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, palette.color(QPalette::Base));
        field->setPalette(palette);
    }
    auto *cancel = new VelminaDialogAction({.label = notebookText("Отмена"), .onPressed = [field] { closeEnclosingLayer(field); }});
    auto *done = new VelminaDialogAction(
        {.label = notebookText("Готово"), .onPressed = [field] { closeEnclosingLayer(field, field->text()); }, .emphasized = true});
    done->setObjectName(QStringLiteral("notebook-prompt-done"));
    connect(field, &VelminaDialogTextField::submitted, done, &QAbstractButton::click);
    auto *dialog = new VelminaAlertDialog({.title = title, .content = field, .actions = {cancel, done}});
    dialog->setObjectName(QStringLiteral("notebook-prompt"));
    QCoro::Task<std::optional<QVariant>> asking = showVelminaDialog(this, dialog);
    // Focus is asked for on the next turn of the event loop, after the dialog has been put up.
    // With the field as context, the call is dropped if the field is destroyed before then.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    const std::optional<QVariant> answer = co_await std::move(asking);
    co_return answer ? std::optional(answer->toString()) : std::nullopt;
}

// Takes the page over: it goes to the navigator, or is deleted when there is none. The task ends
// when the navigator's push completes, and the page's result is ignored.
QCoro::Task<> NotebookScreen::push(QWidget *page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete page;
        co_return;
    }
    QCoro::Task<std::optional<QVariant>> shown = navigator->push(page);
    co_await std::move(shown);
}

// Opens a folder as a nested screen and anything else in the editor; the editing argument matters
// only for the latter. The push is not awaited, so an action that ends here, such as create,
// releases m_busy while the editor is still open.
void NotebookScreen::openEntry(const QString &id, bool editing)
{
    const Json *entry = m_params.store.entry(id);
    if (!entry)
        return;
    QWidget *page = readFlag(*entry, {"folder"}) ? childPage(id)
                                                 : static_cast<QWidget *>(new NotebookEditor({.store = m_params.store,
                                                                                .entry = *entry,
                                                                                .editing = editing,
                                                                                .clock = m_params.state.clock(),
                                                                                .lifecycle = m_params.lifecycle,
                                                                                .childPage = [this](const QString &child) {
                                                                                    return childPage(child);
                                                                                },
                                                                                .media = m_params.media}));
    spawnDetached(push(page));
}

// Makes a note or a folder under the current parent. A folder needs a name first, and cancelling
// or leaving it blank ends the action with nothing saved. A note starts without a name and is
// opened for editing once it is stored.
QCoro::Task<> NotebookScreen::create(bool folder)
{
    const std::shared_ptr<bool> alive = m_alive;
    QString title;
    if (folder) {
        QCoro::Task<std::optional<QString>> asking = prompt(notebookText("Название папки"));
        const std::optional<QString> answer = co_await std::move(asking);
        if (!*alive || !answer || answer->trimmed().isEmpty())
            co_return;
        title = answer->trimmed();
    }
    Json entry = m_params.state.notebook().notebookEntryMap({.folder = folder, .parent = m_params.parent, .title = title});
    // Has to be read before the entry is moved into saveEntry.
    const QString id = notebookEntryId(entry);
    QCoro::Task<> saving = m_params.store.saveEntry(std::move(entry));
    co_await std::move(saving);
    if (*alive && !folder)
        openEntry(id, true);
}

// Started outside run, so only the chosen action makes the screen busy, not the open menu. If
// another action has begun by then, run drops the choice.
QCoro::Task<> NotebookScreen::entryMenu(QString id, QPointer<QWidget> anchor)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<QString>> choosing = showActionMenuBelow(
        anchor, {{.value = QStringLiteral("children"), .label = notebookText("Вложенные заметки")},
                 {.value = QStringLiteral("rename"), .label = notebookText("Переименовать")},
                 {.value = QStringLiteral("move"), .label = notebookText("Переместить")},
                 {.value = QStringLiteral("remove"), .label = notebookText("Удалить"), .destructive = true}});
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!*alive || !chosen)
        co_return;
    run([this, action = *chosen, id] { return entryAction(action, id); });
}

// Carries out one menu choice under runGuarded. The entry pointer is used only up to the first
// wait, since the store may replace or remove what it points to.
QCoro::Task<> NotebookScreen::entryAction(QString action, QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    const Json *entry = m_params.store.entry(id);
    if (!entry)
        co_return;
    if (action == QLatin1String("children")) {
        // Awaited, so this screen stays busy until the nested page is closed.
        co_await push(childPage(id));
    } else if (action == QLatin1String("rename")) {
        QCoro::Task<std::optional<QString>> asking = prompt(notebookText("Название"), readText(*entry, {"title"}));
        const std::optional<QString> answer = co_await std::move(asking);
        // Looked up afresh after the dialog: saving a copy taken earlier would write old values
        // over changes made in the meantime. A closed page or a deleted entry gives null.
        const Json *current = *alive ? m_params.store.entry(id) : nullptr;
        if (!current || !answer || answer->trimmed().isEmpty())
            co_return;
        Json renamed = *current;
        renamed["title"] = toStd(answer->trimmed());
        QCoro::Task<> saving = m_params.store.saveEntry(std::move(renamed));
        co_await std::move(saving);
    } else if (action == QLatin1String("move")) {
        co_await moveEntry(id);
    } else if (action == QLatin1String("remove")) {
        QCoro::Task<bool> asking = confirmWithVelminaDialog(
            this, {.title = l10n::trFormat(QStringLiteral("Удалить «{0}»?"), {notebookEntryName(*entry)}),
                   .message = notebookText("Вложенные записи переместятся на уровень выше."),
                   .cancel = notebookText("Отмена"),
                   .proceed = notebookText("Удалить"),
                   .destructive = true});
        const bool sure = co_await std::move(asking);
        if (!*alive || !sure)
            co_return;
        QCoro::Task<> removing = m_params.store.removeEntry(id);
        co_await std::move(removing);
    }
}

QCoro::Task<> NotebookScreen::moveEntry(QString id)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The newline stands for the top level, as a value that can be told from an entry's id.
    // Choosing it stores a null parent below, while closing the sheet gives no value and changes
    // nothing.
    QList<VelminaActionSheetItem> items{{.value = QStringLiteral("\n"), .label = notebookText("Все заметки"),
                                         .icon = NotebookGlyphs::folder()}};
    for (const Json *target : notebookMoveTargets(m_params.store.entries(), id))
        items.append({.value = notebookEntryId(*target),
                      .label = notebookEntryName(*target),
                      .icon = readFlag(*target, {"folder"}) ? NotebookGlyphs::folder() : NotebookGlyphs::note()});
    auto *sheet = new VelminaActionSheet(notebookText("Переместить"), items);
    sheet->setObjectName(QStringLiteral("notebook-move-sheet"));
    SheetOptions options;
    options.isScrollControlled = true;
    options.backgroundColor = VelminaColors::of(this).raised();
    QCoro::Task<std::optional<QVariant>> choosing = showAdaptiveModalSheet(this, sheet, options);
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    // As in a rename, the current entry is copied after the wait and only one field of it is
    // changed.
    const Json *current = *alive ? m_params.store.entry(id) : nullptr;
    if (!current || !chosen)
        co_return;
    Json moved = *current;
    const QString target = chosen->toString();
    moved["parent"] = target == QLatin1String("\n") ? Json(nullptr) : Json(toStd(target));
    QCoro::Task<> saving = m_params.store.saveEntry(std::move(moved));
    co_await std::move(saving);
}

// Waits for the templates page and turns its answer into a new note under the current parent.
// Going back without a choice gives no result, so nothing is saved.
QCoro::Task<> NotebookScreen::openTemplates()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto *page = new NotebookTemplatesPage(m_params.state, m_params.store,
                                           [this](const QString &id) { return childPage(id); }, m_params.lifecycle);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        // No navigator has taken the page and it has no parent widget, so it is deleted here.
        delete page;
        co_return;
    }
    QCoro::Task<std::optional<QVariant>> shown = navigator->push(page);
    const std::optional<QVariant> result = co_await std::move(shown);
    if (!*alive || !result)
        co_return;
    // Reads back what resultOf in the templates page wrote. Text that does not parse to an object
    // ends the action without a note, and the optional keys are set on the entry only when present
    // in the expected form.
    const std::optional<Json> chosen = parseJson(result->toString().toUtf8());
    if (!chosen || !chosen->is_object())
        co_return;
    Json entry = m_params.state.notebook().notebookEntryMap(
        {.parent = m_params.parent, .text = readText(*chosen, {"text"}), .title = readText(*chosen, {"title"})});
    if (readFlag(*chosen, {"markdown"}))
        entry["markdown"] = true;
    if (const Json *marks = field(*chosen, "marks"); marks && marks->is_array())
        entry["marks"] = *marks;
    const QString id = notebookEntryId(entry);
    QCoro::Task<> saving = m_params.store.saveEntry(std::move(entry));
    co_await std::move(saving);
    if (*alive)
        openEntry(id, true);
}

QCoro::Task<> NotebookScreen::openArchive()
{
    // The page's rows and its save button call back here. While another action runs, the task ends
    // at once and the page just enables its rows again; otherwise the page waits until runGuarded
    // is through.
    auto *page = new NotebookArchivePage(m_params.store, [this, alive = std::weak_ptr<bool>(m_alive)](QString name) {
        return [](NotebookScreen *self, std::weak_ptr<bool> alive, QString name) -> QCoro::Task<> {
            if (alive.expired() || self->m_busy)
                co_return;
            // Through the page's one-action-at-a-time road, so a failure ends
            // in its snack bar.
            QCoro::Task<> running = self->runGuarded([self, name] { return self->archiveAction(name); });
            co_await std::move(running);
        }(this, alive, name);
    });
    co_await push(page);
}

// Carries out one named action. "legacy", "import" and "password" return from their own branches;
// "folder" goes on to the save at the end, so the copy is written right after the choice, and
// "backup" has no branch and goes straight there.
QCoro::Task<> NotebookScreen::archiveAction(QString name)
{
    const std::shared_ptr<bool> alive = m_alive;
    NotebookStore &store = m_params.store;
    if (name == QLatin1String("legacy")) {
        co_await openLegacy();
        co_return;
    }
    if (name == QLatin1String("import")) {
        QtFilePicker picker(this);
        QCoro::Task<std::optional<std::vector<PickedFile>>> picking = picker.pick({});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
        if (!*alive || !picked || picked->empty())
            co_return;
        const QString path = picked->front().path;
        QFile file(path);
        // The text thrown here is not shown: catch (...) in runGuarded puts the general message in
        // its place, unlike a FormatError, whose own message is used.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The archive cannot be read");
        // These 9 bytes are what notebookArchiveProtected decides by, so a password is asked for
        // before the import starts. For an unprotected archive the password stays empty.
        const QByteArray header = file.read(9);
        file.close();
        QString password;
        if (notebookArchiveProtected(header)) {
            QCoro::Task<std::optional<QString>> asking = prompt(notebookText("Пароль архива"), {}, true);
            const std::optional<QString> answer = co_await std::move(asking);
            if (!*alive || !answer)
                co_return;
            password = *answer;
        }
        QCoro::Task<int> importing = store.importArchive(path, password);
        const int count = co_await std::move(importing);
        if (*alive)
            snack(l10n::trFormat(QStringLiteral("Восстановлено записей: {0}"), {count}));
        co_return;
    }
    if (name == QLatin1String("password")) {
        // Stays empty when no protection is set, since there is no old password to ask for.
        QString current;
        if (store.isProtected()) {
            QCoro::Task<std::optional<QString>> asking = prompt(notebookText("Текущий пароль"), {}, true);
            const std::optional<QString> answer = co_await std::move(asking);
            if (!*alive || !answer)
                co_return;
            current = *answer;
        }
        QCoro::Task<std::optional<QString>> asking = prompt(
            store.isProtected() ? notebookText("Новый пароль · пустой отключает защиту") : notebookText("Пароль для восстановления"), {}, true);
        const std::optional<QString> next = co_await std::move(asking);
        if (!*alive || !next)
            co_return;
        // An empty answer skips the length check and the repetition, as it means switching
        // protection off. Otherwise a password of 7 is refused and one of 8 goes on to be
        // repeated.
        if (!next->isEmpty()) {
            if (next->size() < 8)
                throw FormatError(notebookText("Введите не меньше восьми символов"));
            QCoro::Task<std::optional<QString>> repeating = prompt(notebookText("Повторите новый пароль"), {}, true);
            const std::optional<QString> again = co_await std::move(repeating);
            if (!*alive || !again)
                co_return;
            if (*again != *next)
                throw FormatError(notebookText("Пароли различаются"));
        }
        QCoro::Task<> changing = store.setArchivePassword(current, *next);
        co_await std::move(changing);
        // Success is announced only without a copy error. With one, the archive page's status and
        // the button in the list tell of it instead.
        if (*alive && !store.copyError())
            snack(next->isEmpty() ? notebookText("Защита архива отключена")
                                  : notebookText("Архив защищён паролем. Он понадобится после переустановки."));
        co_return;
    }
    if (name == QLatin1String("folder")) {
        QCoro::Task<bool> choosing = store.chooseCopyFolder();
        const bool chosen = co_await std::move(choosing);
        // Without a chosen folder the action stops before the save.
        if (!*alive || !chosen)
            co_return;
    }
    QCoro::Task<> saving = store.saveArchiveNow();
    co_await std::move(saving);
    if (*alive && !store.copyError())
        snack(l10n::trFormat(QStringLiteral("Архив сохранён: {0}"),
                             {store.copyLocation().value_or(notebookText("папка копий"))}));
}

// legacyPage may be unset or return null; in both cases nothing opens.
QCoro::Task<> NotebookScreen::openLegacy()
{
    QWidget *page = m_params.legacyPage ? m_params.legacyPage() : nullptr;
    if (page)
        co_await push(page);
}

} // namespace velmina
