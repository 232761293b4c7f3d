/*
 * Lists uploaded files page by page and deletes the unused ones. The list, cursor, error and set
 * of running deletions are the whole state; load and delete coroutines change it and then call
 * rebuild(), which makes the rows below the fixed head anew. m_loading admits one load at a time,
 * while deletions run beside it and are tracked by id. After a wait each coroutine checks that the
 * screen still exists before it touches a member.
 */
#include "ui/posts/posts_media_library_screen.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_list_tile.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_request.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

constexpr int kLibraryThumb = 44;

QColor libraryGlyphColour(const QWidget *widget)
{
    return secondaryTextColor(widget);
}

std::optional<QString> libraryCursorOf(const Json &answer)
{
    const Json *cursor = field(answer, "nextCursor");
    // A missing cursor and an empty one both mean the last page, and rebuild() then leaves out the
    // button for more.
    if (!cursor || textForm(*cursor).isEmpty())
        return std::nullopt;
    return textForm(*cursor);
}

} // namespace

qint64 postsLibraryKilobytes(const Json &item)
{
    const std::optional<double> bytes = readNumber(item, {"storedBytes", "bytes"});
    // Rounding up keeps a small file from showing as 0: 1 byte gives 1, 1024 give 1 and 1536 give
    // 2. A missing, zero or negative size gives 0.
    return bytes && *bytes > 0 ? static_cast<qint64>(std::ceil(*bytes / 1024.0)) : 0;
}

QString postsLibraryUsageLabel(const QString &usage)
{
    if (usage == QLatin1String("cover"))
        return l10n::tr(QStringLiteral("Обложка профиля"));
    if (usage == QLatin1String("moderation"))
        return l10n::tr(QStringLiteral("На проверке или обжаловании"));
    if (usage == QLatin1String("draft"))
        return l10n::tr(QStringLiteral("В черновике"));
    return l10n::tr(QStringLiteral("Свободный файл"));
}

PostsPath postsLibraryPath(const std::optional<QString> &before)
{
    PostsPath path{{QStringLiteral("media"), QStringLiteral("library")}, {}};
    // A query item of its own: a cursor the service made ("a+b&c") goes
    // back as it came.
    if (before)
        path.query.append({QStringLiteral("before"), *before});
    return path;
}

PostsMediaLibraryScreen::PostsMediaLibraryScreen(const PostsApi &api, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
{
    setObjectName(QStringLiteral("PostsMediaLibraryScreen"));
    m_rows = makePostsListPage(
        this, l10n::tr(QStringLiteral("Загруженные файлы")),
        l10n::tr(QStringLiteral("Здесь вложения, которые ещё не опубликованы. Удаляйте ненужные файлы, чтобы освободить место для "
                                "загрузки. Обложка и файлы черновиков защищены.")),
        QStringLiteral("posts-library"), [this] { load(true); });
    // Counted before the stretch is added, so the stretch belongs to the part that rebuild()
    // clears. Both m_rows and this count must be set before load(), which rebuilds at once.
    m_fixedRows = m_rows->count();
    m_rows->addStretch(1);
    load(true);
}

PostsListTile *PostsMediaLibraryScreen::tile(const QString &id) const
{
    for (PostsListTile *one : findChildren<PostsListTile *>(QStringLiteral("posts-library-tile")))
        if (one->property("mediaId").toString() == id && !one->isHidden())
            return one;
    return nullptr;
}

void PostsMediaLibraryScreen::load(bool reset)
{
    // A second request is dropped, not queued. Two loads at once could append the same page twice
    // or mix a reset with a later page.
    if (m_loading)
        return;
    m_loading = true;
    // Rebuilt with the flag already set, so the ring shows and the button for more is disabled
    // while the request runs.
    rebuild();
    spawnDetached(runLoad(reset));
}

QCoro::Task<> PostsMediaLibraryScreen::runLoad(bool reset)
{
    QPointer<PostsMediaLibraryScreen> self(this);
    // A local copy, since the screen, and m_api with it, may be destroyed while the request is
    // awaited.
    const PostsApi api = m_api;
    const PostsPath path = postsLibraryPath(reset ? std::nullopt : m_nextCursor);
    const PostsOutcome outcome = co_await requestOrFailure(api, "GET", path);
    if (!self)
        co_return;
    if (const std::optional<Json> &answer = outcome.answer) {
        // The old list is dropped only once the new first page has arrived, so a failed refresh
        // leaves the files, and the cursor, as they were.
        if (reset)
            m_items.clear();
        const Json *items = field(*answer, "items");
        for (Json &item : postsMapList(items ? *items : Json()))
            m_items.push_back(std::move(item));
        m_nextCursor = libraryCursorOf(*answer);
        m_error.reset();
    } else {
        // The error stays until a load succeeds. Its retry row loads the first page again, even
        // when it was a later page that failed.
        m_error = outcome.failure;
    }
    m_loading = false;
    rebuild();
}

void PostsMediaLibraryScreen::deleteItem(const Json &item)
{
    spawnDetached(runDelete(item));
}

// Takes the item by value: the caller's copy lives in a button's click handler, which a rebuild
// during the dialog or the request can destroy.
QCoro::Task<> PostsMediaLibraryScreen::runDelete(Json item)
{
    QPointer<PostsMediaLibraryScreen> self(this);
    const PostsApi api = m_api;
    const QString id = idToString(field(item, "id"));
    VelminaAlertDialog *dialog = makePostsDeleteDialog(l10n::tr(QStringLiteral("Удалить свободный файл?")),
                                                       readText(item, {"name"}), QStringLiteral("posts-library-delete"));
    const std::optional<QVariant> answer = co_await showVelminaDialog(this, dialog);
    // No answer at all counts as a refusal, just like the cancel button's false.
    if (!self || !answer || !answer->toBool())
        co_return;
    // Marks the file before the request, so this rebuild, and one caused by a load meanwhile,
    // shows its button disabled.
    m_deleting.insert(id);
    rebuild();
    const PostsPath path{{QStringLiteral("media"), id}, {}};
    std::exception_ptr failure;
    try {
        (void)co_await api.request("DELETE", path, Json::object());
    } catch (...) {
        // Kept for later, because the screen must be checked before the failure can be shown on
        // it.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Unmarked on success and failure alike; after a failure the file is still listed and its
    // button works again.
    m_deleting.remove(id);
    if (failure)
        showPostsSnack(this, failure);
    else
        std::erase_if(m_items, [&id](const Json &one) { return idToString(field(one, "id")) == id; });
    rebuild();
}

QWidget *PostsMediaLibraryScreen::thumbnail(const Json &item) const
{
    const QString kind = readText(item, {"kind"});
    QWidget *shown = nullptr;
    if (kind == QLatin1String("photo")) {
        auto *picture = new PostPrivateImage(m_api, idToString(field(item, "id")), PostImageFit::cover, false);
        picture->setCornerRadius(10);
        shown = picture;
    } else if (kind == QLatin1String("video")) {
        shown = themedIconLabel(hugeIcon(0xF6D0), 26, libraryGlyphColour);
    } else {
        shown = themedIconLabel(postSymbolIcon(PostSymbol::file), 26, libraryGlyphColour);
    }
    shown->setObjectName(QStringLiteral("posts-library-thumb"));
    shown->setProperty("kind", kind);
    shown->setFixedSize(kLibraryThumb, kLibraryThumb);
    // Centres a glyph in the 44 by 44 box, which is larger than its 26; a widget that is not a
    // label is left as it is.
    if (auto *label = qobject_cast<QLabel *>(shown))
        label->setAlignment(Qt::AlignCenter);
    return shown;
}

void PostsMediaLibraryScreen::rebuild()
{
    clearPostsRowsFrom(m_rows, m_fixedRows);
    // The retry sits above files that were loaded earlier, which stay listed after a failure.
    addPostsListRetry(m_rows, m_error, [this] { load(true); }, QStringLiteral("posts-library"));
    for (const Json &item : m_items) {
        const QString id = idToString(field(item, "id"));
        const QString usage = readText(item, {"usage"});
        // Only the exact value "unused" allows deletion; another or missing usage gets the
        // disabled lock.
        const bool free = usage == QLatin1String("unused");
        QToolButton *action = nullptr;
        if (free) {
            action = makeThemedIconButton(hugeIcon(0xF7A7), 20, l10n::tr(QStringLiteral("Удалить файл")));
            action->setEnabled(!m_deleting.contains(id));
            // The handler holds its own copy of the item, as m_items may be cleared or changed
            // before the click.
            connect(action, &QToolButton::clicked, this, [this, item] { deleteItem(item); });
        } else {
            action = makeThemedIconButton(postSymbolIcon(PostSymbol::lock), 20, l10n::tr(QStringLiteral("Файл используется")));
            action->setEnabled(false);
        }
        action->setObjectName(QStringLiteral("posts-library-action"));
        // 1536 bytes with the usage "draft" read "2 КБ · В черновике" before translation.
        const QString subtitle = l10n::trFormat(QStringLiteral("{0} КБ · {1}"),
                                                {QString::number(postsLibraryKilobytes(item)), postsLibraryUsageLabel(usage)});
        // No tap action is passed, so the trailing button is the one control on the card.
        auto *tile = new PostsListTile(thumbnail(item), readText(item, {"name"}), subtitle, action);
        tile->setObjectName(QStringLiteral("posts-library-tile"));
        tile->setProperty("mediaId", id);
        m_rows->addWidget(tile);
    }
    // The empty text is held back while an error stands: after a failed load an empty list does
    // not mean there are no files.
    addPostsListEnd(m_rows, m_loading, m_items.empty() && !m_error, l10n::tr(QStringLiteral("Свободных файлов пока нет")),
                    QStringLiteral("posts-library"));
    if (m_nextCursor) {
        QPushButton *more = makePostsTextButton(l10n::tr(QStringLiteral("Показать ещё")), [this] { load(false); });
        more->setObjectName(QStringLiteral("posts-library-more"));
        more->setEnabled(!m_loading);
        m_rows->addWidget(more, 0, Qt::AlignHCenter);
    }
    m_rows->addStretch(1);
}

} // namespace velmina
