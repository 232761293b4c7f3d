/*
 * Builds two side pages that the notebook screen pushes on its navigator. The templates page
 * offers built-in shapes and the person's own entries flagged as templates; a click pops the page
 * with a JSON string, which the screen parses and saves as a new note. The archive page shows the
 * state of the outside copy and hands a short action name to a callback, so the work itself runs
 * elsewhere. Both refresh when the store emits changed, and coroutines that go on using a page
 * after a wait test a copy of its m_alive flag first.
 */
#include "ui/notebook/notebook_pages.h"

#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "state/app_state.h"
#include "state/notebook/notebook_state.h"
#include "theme/velmina_colors.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/notebook/notebook_views.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A page's frame: the bar with the way back, then a scrolling column at
// most 680 wide.
QVBoxLayout *pageColumn(NavigatorPage *page, const QString &title)
{
    // Returns the inner column's layout, still empty, for the caller to fill. The back bar stays
    // outside the scroll area and so does not move with the content.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    bar->addWidget(makePageBackButton(page, QStringLiteral("notebook-page-back")));
    if (!title.isEmpty())
        bar->addWidget(bodyTextLabel(title, 18, 800, false));
    bar->addStretch(1);
    outer->addLayout(bar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 0, 16, 24);
    auto *column = new QWidget;
    column->setMaximumWidth(680);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    centre->addWidget(column, 1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    return list;
}

// Packs a chosen template into the text a page pops with. The optional keys appear only when they
// carry something: a plain template gives just title and text, one in Markdown adds "markdown":
// true, and marks are copied only if they are an array. NotebookScreen::openTemplates reads the
// same keys back, so a key changed here has to change there too.
QString resultOf(const QString &title, const QString &text, bool markdown, const Json *marks = nullptr)
{
    Json result{{"title", toStd(title)}, {"text", toStd(text)}};
    if (markdown)
        result["markdown"] = true;
    if (marks && marks->is_array())
        result["marks"] = *marks;
    return toQString(dumpJson(result));
}

} // namespace

const QList<NotebookTemplate> &builtInNotebookTemplates()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    // The strings are stored untranslated and go through l10n::tr where they are shown or popped;
    // translating them here would freeze the language of the first call.
    static const QList<NotebookTemplate> templates{
        {QStringLiteral("Встреча"), QStringLiteral("Участники, повестка и договорённости"),
         QStringLiteral("## Дата и участники\n\n## Повестка\n- \n\n## Решения\n- \n\n## Следующие шаги\n- ")},
        {QStringLiteral("Дневник"), QStringLiteral("События дня, мысли и планы"),
         QStringLiteral("## Сегодня\n\n## Что запомнилось\n\n## Мысли\n\n## Планы на завтра\n- ")},
        {QStringLiteral("План поездки"), QStringLiteral("Маршрут, бронирования и вещи"),
         QStringLiteral("## Даты и маршрут\n\n## Бронирования\n\n## Что взять\n- \n\n## Бюджет\n- ")},
    };
    return templates;
}

// Lays out the built-in rows once, since their list is fixed, and leaves the person's own ones to
// rebuild, which runs here and again at every change the store reports.
NotebookTemplatesPage::NotebookTemplatesPage(AppState &state, NotebookStore &store,
                                             std::function<QWidget *(const QString &)> childPage,
                                             AppLifecycle *lifecycle, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_store(store)
    , m_childPage(std::move(childPage))
    , m_lifecycle(lifecycle)
{
    setObjectName(QStringLiteral("notebook-templates-page"));
    QVBoxLayout *list = pageColumn(this, notebookText("Шаблоны заметок"));
    list->addWidget(new NotebookSection(l10n::trAt(QStringLiteral("Готовые"), "templates")));
    QList<QWidget *> rows;
    // Paired with builtInNotebookTemplates by position, so both need the same length and order: a
    // fourth template without a fourth icon would read past the end of this array.
    const VelminaIcon icons[] = {hugeIcon(0xF7A9), hugeIcon(0xF4FE), hugeIcon(0xF6F8)};
    int at = 0;
    for (const NotebookTemplate &shape : builtInNotebookTemplates()) {
        // A note made from a template is the person's own text from then on,
        // in the language they read when they made it.
        auto *row = new NotebookRow(icons[at++], l10n::tr(shape.title), l10n::tr(shape.description));
        // The counter has already moved on by one here: the first template takes icons[0] and gets
        // the name notebook-template-1.
        row->setObjectName(QStringLiteral("notebook-template-") + QString::number(at));
        // The pop carries the template, so the screen's push completes with it.
        connect(row, &QAbstractButton::clicked, this, [this, shape] {
            // Only the page on top may pop. A second click after the pop, or one that arrives
            // while another page covers this one, would otherwise close the wrong page.
            if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
                navigator->pop(QVariant(resultOf(l10n::tr(shape.title), l10n::tr(shape.body), true)));
        });
        m_builtIn.append(row);
        rows.append(row);
    }
    list->addWidget(new NotebookGroup(rows));

    m_new = new QPushButton(notebookText("Новый"));
    m_new->setObjectName(QStringLiteral("notebook-template-new"));
    m_new->setFlat(true);
    connect(m_new, &QPushButton::clicked, this, [this] { spawnDetached(openNew()); });
    list->addWidget(new NotebookSection(notebookText("Мои шаблоны"), m_new));
    auto *own = new QWidget;
    m_ownColumn = new QVBoxLayout(own);
    m_ownColumn->setContentsMargins(0, 0, 0, 0);
    list->addWidget(own);
    list->addStretch(1);
    connect(&m_store, &NotebookStore::changed, this, &NotebookTemplatesPage::rebuild);
    rebuild();
}

// Refills the own-templates column from the store: its contents are deleted, then one row is made
// per flagged entry, or a hint when there is none. The Json pointers gathered here serve only
// within this call; the click handlers keep strings, since the store may replace an entry
// afterwards.
void NotebookTemplatesPage::rebuild()
{
    // takeAt hands over the layout item but does not destroy its widget, so both are deleted.
    while (QLayoutItem *item = m_ownColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_own.clear();
    m_hint = nullptr;
    std::vector<const Json *> own;
    for (const NotebookEntries::Entry &entry : m_store.entries().values()) {
        if (readFlag(*entry, {"template"}))
            own.push_back(entry.get());
    }
    // Newest first. An entry without a readable "updated" counts as 0, and equal times keep the
    // store's order because the sort is stable: 30, none, 50 becomes 50, 30, none.
    std::stable_sort(own.begin(), own.end(), [](const Json *a, const Json *b) {
        return readInt(*a, {"updated"}).value_or(0) > readInt(*b, {"updated"}).value_or(0);
    });
    if (own.empty()) {
        m_hint = bodyTextLabel(notebookText("Сохраните заметку как шаблон через её меню или создайте новый."), 14, 400, true, true);
        m_hint->setObjectName(QStringLiteral("notebook-templates-hint"));
        m_ownColumn->addWidget(m_hint);
        return;
    }
    QList<QWidget *> rows;
    for (const Json *entry : own) {
        const QString id = notebookEntryId(*entry);
        auto *row = new NotebookRow(NotebookGlyphs::note(), notebookEntryName(*entry), notebookText("Создать заметку"));
        row->setObjectName(QStringLiteral("notebook-own-template-") + id);
        // The whole answer is put together now, so a click needs no look-up in the store. A change
        // reported by the store rebuilds the row and with it this string.
        const QString chosen = resultOf(readText(*entry, {"title"}), readText(*entry, {"text"}),
                                        readFlag(*entry, {"markdown"}), field(*entry, "marks"));
        connect(row, &QAbstractButton::clicked, this, [this, chosen] {
            if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
                navigator->pop(QVariant(chosen));
        });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, id, row] { spawnDetached(ownMenu(id, row)); });
        m_own.append(row);
        rows.append(row);
    }
    m_ownGroup = new NotebookGroup(rows);
    m_ownColumn->addWidget(m_ownGroup);
}

QCoro::Task<> NotebookTemplatesPage::openNew()
{
    Json entry = m_state.notebook().notebookEntryMap();
    // This flag is what rebuild filters by, so the entry appears among the own rows once the store
    // holds it and reports the change.
    entry["template"] = true;
    entry["hidden"] = true;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The editor saves it when the person saves; leaving it adds nothing.
    QCoro::Task<std::optional<QVariant>> editing = navigator->push(new NotebookEditor({.store = m_store, .entry = std::move(entry), .editing = true, .clock = m_state.clock(), .lifecycle = m_lifecycle, .childPage = m_childPage}));
    co_await std::move(editing);
}

// Offers edit and remove for one own template. The id comes by value, so it stays in the
// coroutine's frame while the menu, the dialog and the store are waited for.
QCoro::Task<> NotebookTemplatesPage::ownMenu(QString id, QWidget *anchor)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<QString>> choosing =
        showActionMenuBelow(anchor, {{.value = QStringLiteral("edit"), .label = notebookText("Редактировать")},
                                     {.value = QStringLiteral("remove"), .label = notebookText("Удалить"), .destructive = true}});
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The flag is tested first because m_store is reached through the page, which may be gone by
    // now. A closed menu, a vanished page and an entry removed meanwhile all end as null here.
    const Json *entry = *alive && chosen ? m_store.entry(id) : nullptr;
    if (!entry)
        co_return;
    if (*chosen == QLatin1String("edit")) {
        if (Navigator *navigator = Navigator::of(this)) {
            QCoro::Task<std::optional<QVariant>> editing = navigator->push(new NotebookEditor({.store = m_store, .entry = *entry, .editing = true, .clock = m_state.clock(), .lifecycle = m_lifecycle, .childPage = m_childPage}));
            co_await std::move(editing);
        }
        co_return;
    }
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = notebookText("Удалить шаблон?"), .cancel = notebookText("Отмена"), .proceed = notebookText("Удалить"), .destructive = true});
    const bool sure = co_await std::move(asking);
    if (!*alive || !sure)
        co_return;
    try {
        QCoro::Task<> removing = m_store.removeEntry(id);
        co_await std::move(removing);
    } catch (...) {
        if (*alive)
            if (OverlayHost *host = OverlayHost::of(this))
                host->showSnack(notebookText("Не удалось удалить шаблон"));
    }
}

// Builds the fixed parts once, with empty status texts and subtitles; refresh fills them at the
// end and again whenever the store changes.
NotebookArchivePage::NotebookArchivePage(NotebookStore &store, Action onAction, QWidget *parent)
    : NavigatorPage(parent)
    , m_store(store)
    , m_onAction(std::move(onAction))
{
    setObjectName(QStringLiteral("notebook-archive-page"));
    QVBoxLayout *list = pageColumn(this, QString());
    list->addWidget(bodyTextLabel(notebookText("Архив заметок"), 26, 800, false, true));
    list->addSpacing(12);
    auto *card = new QWidget;
    auto *cardLine = new QHBoxLayout(card);
    cardLine->setContentsMargins(14, 12, 14, 12);
    cardLine->setSpacing(12);
    m_statusGlyph = new NotebookGlyph(NotebookGlyphs::archive());
    cardLine->addWidget(m_statusGlyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    m_statusTitle = bodyTextLabel(QString(), 16, 700, false, true);
    m_statusTitle->setObjectName(QStringLiteral("notebook-archive-status"));
    m_statusSubtitle = bodyTextLabel(QString(), 13, 400, true, true);
    m_statusSubtitle->setObjectName(QStringLiteral("notebook-archive-detail"));
    texts->addWidget(m_statusTitle);
    texts->addWidget(m_statusSubtitle);
    cardLine->addLayout(texts, 1);
    list->addWidget(new NotebookGroup({card}));
    list->addSpacing(16);

    // The order matters, as refresh sets the subtitles through m_rows[0], [1] and [2]. Each name
    // is both the tail of the object name and the action handed to m_onAction, which
    // NotebookScreen::archiveAction compares with its own strings.
    const struct {
        const char *name;
        VelminaIcon icon;
        const char *title;
    } rows[] = {{"folder", NotebookGlyphs::folder(), "Папка для автокопий"},
                {"password", NotebookGlyphs::lock(), "Пароль архива"},
                {"import", NotebookGlyphs::archive(), "Импортировать архив"}};
    QList<QWidget *> group;
    for (const auto &r : rows) {
        auto *row = new NotebookRow(r.icon, tr(r.title), QString());
        row->setObjectName(QStringLiteral("notebook-archive-") + QLatin1String(r.name));
        connect(row, &QAbstractButton::clicked, this, [this, name = QString::fromLatin1(r.name)] { act(name); });
        m_rows.append(row);
        group.append(row);
    }
    list->addWidget(new NotebookGroup(group));
    list->addSpacing(12);
    list->addWidget(bodyTextLabel(notebookText("После переустановки войдите в тот же аккаунт и выберите сохранённый архив."), 13, 400,
                                  true, true));
    list->addSpacing(16);
    m_save = makeOutlinedButton(notebookText("Сохранить архив сейчас"));
    m_save->setObjectName(QStringLiteral("notebook-archive-backup"));
    connect(m_save, &QPushButton::clicked, this, [this] { act(QStringLiteral("backup")); });
    list->addWidget(m_save);
    list->addStretch(1);
    connect(&m_store, &NotebookStore::changed, this, &NotebookArchivePage::refresh);
    refresh();
}

QString NotebookArchivePage::statusTitle() const { return m_statusTitle->text(); }
QString NotebookArchivePage::statusSubtitle() const { return m_statusSubtitle->text(); }

// Puts the store's copy state and m_busy into the widgets. The title checks a running save before
// an error, while the glyph and the detail line go by the error first: with both set, the title
// reads "Сохраняем архив…" beside the warning glyph and the error text.
void NotebookArchivePage::refresh()
{
    const std::optional<QString> &error = m_store.copyError();
    QString title;
    if (m_store.copyBusy())
        title = notebookText("Сохраняем архив…");
    else if (error)
        title = notebookText("Архив требует внимания");
    else if (m_store.copyDeclined())
        title = notebookText("Автокопия выключена");
    else if (!m_store.copyLocation())
        title = notebookText("Автокопия на устройстве");
    else
        title = notebookText("Архив обновлён");
    m_statusTitle->setText(title);
    m_statusGlyph->setIcon(error ? NotebookGlyphs::warning() : NotebookGlyphs::archive());
    QString detail;
    if (error)
        detail = *error;
    else if (m_store.copyDeclined())
        detail = notebookText("Без пароля заметки не копируются в общую папку «Загрузки», где их могут прочитать другие "
                    "приложения. Задайте пароль архива или выберите папку.");
    else
        detail = m_store.copyLocation().value_or(notebookText("Заметки и вложения сохраняются вместе"));
    m_statusSubtitle->setText(detail);
    m_rows[0]->setSubtitle(m_store.needsFolder() ? notebookText("Выберите папку на устройстве") : notebookText("Настроить место хранения"));
    m_rows[1]->setSubtitle(m_store.isProtected() ? notebookText("Защита включена") : notebookText("Добавить пароль для восстановления"));
    m_rows[2]->setSubtitle(notebookText("Восстановить заметки и вложения"));
    for (NotebookRow *row : std::as_const(m_rows))
        row->setEnabled(!m_busy);
    // The save button also waits for a copy already running in the store, which m_busy does not
    // know of.
    m_save->setEnabled(!m_busy && !m_store.copyBusy());
}

// Runs one action at a time: further clicks are dropped, not queued, until the callback's task
// ends. m_busy is set before refresh so that the rows are disabled from the start.
void NotebookArchivePage::act(const QString &name)
{
    if (m_busy || !m_onAction)
        return;
    m_busy = true;
    refresh();
    // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawnDetached([](NotebookArchivePage *self, std::shared_ptr<bool> alive, QString name) -> QCoro::Task<> {
        // The screen's road reports a failure itself; the page only waits.
        try {
            QCoro::Task<> acting = self->m_onAction(name);
            co_await std::move(acting);
        } catch (...) {
        }
        // self may be dangling after the wait; alive is a copy of the shared pointer, so the flag
        // can be read even then.
        if (*alive) {
            self->m_busy = false;
            self->refresh();
        }
    }(this, m_alive, name));
}

} // namespace velmina
