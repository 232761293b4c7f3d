/*
 * Draws one account's drafts from four members: m_drafts, m_loading, m_busyKeys and m_error.
 * Loading, opening the editor and deleting each run as a detached coroutine that copies the API
 * client, holds a QPointer to the page and touches members after a wait only if the page is still
 * there. Loading and deletion change those members and then call rebuild(), which makes the rows
 * anew, so no tile is updated in place. The drafts stay as the Json the service sent, and the
 * helpers at the top read kind, title, attachments and key from it.
 */
#include "ui/posts/posts_drafts_screen.h"

#include "l10n/tr.h"
#include "services/posts/post_editor_rules.h"
#include "services/posts/posts_notices.h"
#include "services/posts/posts_values.h"
#include "theme/velmina_icons.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_list_tile.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/settings_chips.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace {

PostSymbol draftSymbol(const QString &kind)
{
    return kind == QLatin1String("article") ? PostSymbol::file : PostSymbol::pencil;
}

// Made outside the coroutines: g++ 12 refuses braced lists of their
// variables inside one.
PostsPath draftsListPath()
{
    return PostsPath{{QStringLiteral("drafts")}, {}};
}

} // namespace

QString postsDraftKind(const Json &draft)
{
    return readText(draft, {"kind"}) == QLatin1String("article") ? QStringLiteral("article") : QStringLiteral("post");
}

QString postsDraftTitle(const Json &draft)
{
    const QString title = readText(draft, {"title"});
    if (!title.isEmpty())
        return title;
    const QString text = readText(draft, {"text"});
    return text.isEmpty() ? l10n::tr(QStringLiteral("Без названия")) : text;
}

// Entries that are not objects are skipped: [{…}, null, {…}] counts 2, and a draft without a
// "media" array counts 0.
int postsDraftAttachments(const Json &draft)
{
    const Json *media = readArray(draft, {"media"});
    return media ? static_cast<int>(std::count_if(media->begin(), media->end(), [](const Json &one) { return one.is_object(); }))
                 : 0;
}

QString postsDraftKeyOf(const std::optional<Json> &draft)
{
    // Tests that the key is present, not what it holds, so a stored draft keeps its own key and
    // the editor works on the same one.
    if (draft && field(*draft, "key"))
        return readText(*draft, {"key"});
    // Without braces the UUID takes 36 characters, so a new key is 42 long with its prefix. Two
    // presses of a new-draft button therefore give two different keys.
    return QStringLiteral("draft-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

PostsDraftsScreen::PostsDraftsScreen(const PostsApi &api, PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostsDraftsScreen"));
    m_rows = makePostsListPage(
        this, l10n::tr(QStringLiteral("Черновики")),
        l10n::tr(QStringLiteral("Ваши личные записи. Их видите только вы; публикация произойдёт после нажатия «Опубликовать» в редакторе.")),
        QStringLiteral("posts-drafts"), [this] { load(); });
    auto *starts = new ChipWrap;
    auto *newPost = new VelminaFilledButton(l10n::tr(QStringLiteral("Новый пост")),
                                            [this] { openEditor(QStringLiteral("post"), std::nullopt); },
                                            postSymbolIcon(draftSymbol(QStringLiteral("post"))));
    newPost->setObjectName(QStringLiteral("posts-drafts-new-post"));
    starts->add(newPost);
    auto *newArticle = new VelminaFilledButton(l10n::tr(QStringLiteral("Новая статья")),
                                               [this] { openEditor(QStringLiteral("article"), std::nullopt); },
                                               postSymbolIcon(draftSymbol(QStringLiteral("article"))));
    newArticle->setObjectName(QStringLiteral("posts-drafts-new-article"));
    starts->add(newArticle);
    m_rows->addWidget(starts);
    // Counted after the row of buttons and before the stretch: rebuild() clears from this index
    // on, so the buttons survive and the stretch goes with the tiles. Counted later, the old
    // stretch would stay above the new tiles.
    m_fixedRows = m_rows->count();
    m_rows->addStretch(1);
    // Comes last because load() calls rebuild() at once, which needs m_rows and m_fixedRows set.
    load();
}

// Finds the tile by the object name and the "draftKey" property that rebuild() gives it.
// findChildren looks at children, not at the layout, so a hidden tile with the same key is passed
// over.
PostsListTile *PostsDraftsScreen::tile(const QString &key) const
{
    for (PostsListTile *one : findChildren<PostsListTile *>(QStringLiteral("posts-drafts-tile")))
        if (one->property("draftKey").toString() == key && !one->isHidden())
            return one;
    return nullptr;
}

void PostsDraftsScreen::load()
{
    if (m_loading)
        return;
    // Set before rebuild() so that the end of the list is drawn as loading. The old drafts and the
    // old error stay on the page until the answer comes. A call made meanwhile is dropped, not
    // queued.
    m_loading = true;
    rebuild();
    spawnDetached(runLoad());
}

QCoro::Task<> PostsDraftsScreen::runLoad()
{
    QPointer<PostsDraftsScreen> self(this);
    const PostsApi api = m_api;
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        answer = co_await api.request("GET", draftsListPath());
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    // The page may have been closed during the request; from here on members are used, so this
    // check has to come first.
    if (!self)
        co_return;
    if (answer) {
        const Json *items = field(*answer, "items");
        // An answer without "items" goes on as a null Json instead of a dereferenced null pointer.
        m_drafts = postsMapList(items ? *items : Json());
        m_error.reset();
    } else {
        // m_drafts is left alone, so after a failed reload the error stands above the tiles loaded
        // earlier.
        m_error = failure;
    }
    m_loading = false;
    rebuild();
}

void PostsDraftsScreen::openEditor(const QString &kind, std::optional<Json> draft)
{
    spawnDetached(runOpenEditor(kind, std::move(draft)));
}

// The kind and the draft are taken by value: the coroutine outlives the call that started it, and
// references to the caller's arguments would not.
QCoro::Task<> PostsDraftsScreen::runOpenEditor(QString kind, std::optional<Json> draft)
{
    QPointer<PostsDraftsScreen> self(this);
    const PostsApi api = m_api;
    std::vector<Json> categories;
    try {
        // The editor's constructor takes the categories, so they are fetched before it is made. If
        // that fails, a notice is shown and no editor opens.
        categories = co_await api.categories();
    } catch (...) {
        if (self)
            showPostsSnack(self, std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // Of the draft only the key is handed over, none of its text: a draft with the key "a1" opens
    // under "a1", and no draft gets a fresh key.
    auto *editor = new PostEditorScreen(api, m_deps, std::move(categories), std::nullopt, kind, postsDraftKeyOf(draft));
    (void)co_await pushPostsPage(this, api, editor, QStringLiteral("posts/drafts/editor"));
    if (self)
        self->load();
}

void PostsDraftsScreen::deleteDraft(const Json &draft)
{
    spawnDetached(runDelete(draft));
}

// Holds its own copy of the draft, because rebuild() below replaces the tile whose click handler
// owns the one passed in.
QCoro::Task<> PostsDraftsScreen::runDelete(Json draft)
{
    QPointer<PostsDraftsScreen> self(this);
    const PostsApi api = m_api;
    VelminaAlertDialog *dialog = makePostsDeleteDialog(
        l10n::tr(QStringLiteral("Удалить черновик?")),
        l10n::tr(QStringLiteral("Вложения можно будет убрать в разделе «Загруженные файлы».")), QStringLiteral("posts-drafts-delete"));
    const std::optional<QVariant> answer = co_await showVelminaDialog(this, dialog);
    // Three ways to stop with nothing deleted: the page is gone, the dialog closed without an
    // answer, or the answer was no.
    if (!self || !answer || !answer->toBool())
        co_return;
    const QString key = readText(draft, {"key"});
    m_busyKeys.insert(key);
    rebuild();
    // The revision the draft had when its button was pressed goes along as the expected one; a
    // draft without a revision sends null.
    const Json *revision = field(draft, "revision");
    std::exception_ptr failure;
    try {
        (void)co_await api.request("DELETE", postDraftPath(key), postsKeyBody("expectedRevision", revision ? *revision : Json()));
    } catch (...) {
        // Kept for later rather than handled here, since the busy key has to be taken back after
        // success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // m_busyKeys outlives reloads, so a key left in it would keep the draft's tile disabled.
    m_busyKeys.remove(key);
    if (failure) {
        showPostsSnack(this, failure);
        // Needed even with the load() below, which returns at once while another load runs; this
        // is what enables the tile again.
        rebuild();
        // The service's drafts as they are now.
        load();
        co_return;
    }
    // A success needs no reload. The draft is matched by key and not by position, because a load
    // that ended during the request may have replaced m_drafts.
    std::erase_if(m_drafts, [&key](const Json &one) { return readText(one, {"key"}) == key; });
    rebuild();
}

void PostsDraftsScreen::rebuild()
{
    // Everything below the explanation and the two buttons is made again.
    clearPostsRowsFrom(m_rows, m_fixedRows);
    addPostsListRetry(m_rows, m_error, [this] { load(); }, QStringLiteral("posts-drafts"));
    for (const Json &draft : m_drafts) {
        const QString key = readText(draft, {"key"});
        const QString kind = postsDraftKind(draft);
        const bool busy = m_busyKeys.contains(key);
        const QString subtitle = l10n::trFormat(
            QStringLiteral("{0} · {1} · вложений: {2}"),
            {kind == QLatin1String("article") ? l10n::tr(QStringLiteral("Статья")) : l10n::tr(QStringLiteral("Пост")),
             postsDateLabel(field(draft, "updatedAt") ? *field(draft, "updatedAt") : Json()),
             QString::number(postsDraftAttachments(draft))});
        QToolButton *remove = makeThemedIconButton(hugeIcon(0xF7A7), 20, l10n::tr(QStringLiteral("Удалить черновик")));
        remove->setObjectName(QStringLiteral("posts-drafts-delete"));
        remove->setEnabled(!busy);
        // The handler captures a copy of the draft: m_drafts can be replaced or shortened while
        // the tile still stands. The tap handler below does the same.
        connect(remove, &QToolButton::clicked, this, [this, draft] { deleteDraft(draft); });
        auto *glyph = PostGlyph::inPrimary(draftSymbol(kind), 24);
        glyph->setObjectName(QStringLiteral("posts-drafts-kind"));
        glyph->setProperty("kind", kind);
        auto *tile = new PostsListTile(glyph, postsDraftTitle(draft), subtitle, remove,
                                       [this, kind, draft] { openEditor(kind, draft); });
        tile->setObjectName(QStringLiteral("posts-drafts-tile"));
        // tile() searches by this property.
        tile->setProperty("draftKey", key);
        // Together with the disabled delete button this keeps a draft from being opened or deleted
        // a second time while its deletion runs.
        tile->setTapEnabled(!busy);
        m_rows->addWidget(tile);
    }
    // The empty text is asked for only without an error: after a failed first load nothing is
    // known about the drafts, so "none yet" would be untrue.
    addPostsListEnd(m_rows, m_loading, m_drafts.empty() && !m_error, l10n::tr(QStringLiteral("Сохранённых черновиков пока нет")),
                    QStringLiteral("posts-drafts"));
    m_rows->addStretch(1);
}

} // namespace velmina
