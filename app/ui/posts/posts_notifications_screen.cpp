/*
 * Gathers notices, moderation decisions and waiting follow requests into one list of cards, with
 * buttons to appeal a decision or answer a request. startLoad() fetches the three lists together
 * under a new generation number, and loadEntries() stores the merged result or an error and calls
 * rebuild(), which replaces the whole body. The answer and appeal coroutines do not edit the
 * entries: on success they start a new load, on failure they show a message and leave the list
 * alone. Since the screen can close during a wait, each coroutine holds it through a QPointer and
 * checks that before going on.
 */
#include "ui/posts/posts_notifications_screen.h"

#include "l10n/tr.h"
#include "services/posts/post_formats.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "theme/velmina_colors.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace velmina {

namespace {

// Paths, bodies and the dialog made outside the coroutines: g++ 12 refuses
// braced lists of their variables inside one.
PostsPath noticesPathOf(QStringList segments)
{
    PostsPath path;
    path.segments = std::move(segments);
    return path;
}

// Puts the entry's "_id" between two fixed segments: "follows", an id of "42" and "respond" make
// follows/42/respond.
PostsPath entryPath(const char *first, const Json &entry, const char *last)
{
    return noticesPathOf({QString::fromLatin1(first), readText(entry, {"_id"}), QString::fromLatin1(last)});
}

// `which` must be 0, 1 or 2, for notices, decisions and follows in that order; loadEntries()
// relies on it. The paths are built on the first call and kept.
const PostsPath &listPath(int which)
{
    static const PostsPath paths[] = {noticesPathOf({QStringLiteral("notifications")}),
                                      noticesPathOf({QStringLiteral("moderation"), QStringLiteral("my-decisions")}),
                                      noticesPathOf({QStringLiteral("follows")})};
    return paths[which];
}

// The parameters are taken by value so that the coroutine's frame owns them. Sharing `into` keeps
// the target alive for as long as this task may still write to it; a failed request leaves it
// untouched and throws to whoever awaits the task.
QCoro::Task<> fetchInto(PostsApi api, PostsPath path, std::shared_ptr<Json> into)
{
    *into = co_await api.request("GET", std::move(path));
}

class EntryCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 14, 14);
        // The colour is looked up at each paint, so a repaint picks up the current theme.
        painter.fillPath(box, VelminaColors::of(this).raised());
    }
};

// The appeal's dialog and the text typed into it, which outlives the
// dialog's widgets (they go when it closes).
std::pair<VelminaAlertDialog *, std::shared_ptr<QString>> makeAppealDialog()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("posts-appeal-form"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Почему решение ошибочно?")), 13, 500, true));
    auto *field = new VelminaDialogTextField({.minLines = 1, .maxLines = 5, .maxLength = 3000});
    field->setObjectName(QStringLiteral("posts-appeal-text"));
    column->addWidget(field);
    // Written out by hand because textChanged has not fired yet; the limit in it must match
    // maxLength above and the text in the handler below.
    QLabel *counter = bodyTextLabel(QStringLiteral("0/3000"), 12, 400, true);
    counter->setObjectName(QStringLiteral("posts-appeal-counter"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    auto text = std::make_shared<QString>();
    // Each edit copies the text into the shared string, so the caller can read it after the field
    // is gone. size() counts UTF-16 units, so an emoji outside the basic plane adds 2 to the
    // counter.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, counter, text] {
        *text = field->toPlainText();
        counter->setText(QStringLiteral("%1/3000").arg(text->size()));
    });
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [content] { closeEnclosingLayer(content, false); }});
    cancel->setObjectName(QStringLiteral("posts-appeal-cancel"));
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")), [content] { closeEnclosingLayer(content, true); });
    send->setObjectName(QStringLiteral("posts-appeal-send"));
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Подать апелляцию")), .content = content, .actions = {cancel, send}});
    return {dialog, text};
}

} // namespace

std::vector<Json> postsNotificationEntries(const Json &notices, const Json &decisions, const Json &follows,
                                           const QString &accountId)
{
    std::vector<Json> entries;
    // Copies the records of one answer and stamps "kind" on them, which rebuild() later uses to
    // choose the buttons. With `waitingOnly`, a record stays only if its "author" is this account
    // and its "status" is "pending".
    const auto add = [&](const Json &answer, const char *kind, bool waitingOnly) {
        const Json *items = field(answer, "items");
        for (Json record : postsMapList(items ? *items : Json())) {
            if (waitingOnly && (readText(record, {"author"}) != accountId || readText(record, {"status"}) != QLatin1String("pending")))
                continue;
            record["kind"] = kind;
            entries.push_back(std::move(record));
        }
    };
    // The groups are joined in this order and not sorted by time: 2 notices, 1 decision and 3
    // follows of which 1 is waiting give 4 entries, the follow last.
    add(notices, "notice", false);
    add(decisions, "decision", false);
    add(follows, "follow", true);
    return entries;
}

PostsNotificationsScreen::PostsNotificationsScreen(const PostsApi &api, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
{
    setObjectName(QStringLiteral("PostsNotificationsScreen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_slot = new QVBoxLayout(content);
    m_slot->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Уведомления постов")), {}, makePageBackButton(this), this), content));
    // With neither entries nor an error yet, this first build shows the ring. It needs m_slot, so
    // it comes after the layout is set up.
    rebuild();
    startLoad();
}

void PostsNotificationsScreen::startLoad()
{
    // The number marks this load as the newest, which makes the results of those still running
    // stale.
    spawnDetached(loadEntries(++m_generation));
}

QCoro::Task<> PostsNotificationsScreen::loadEntries(int generation)
{
    QPointer<PostsNotificationsScreen> self(this);
    const PostsApi api = m_api;
    // Each request gets a slot of its own, shared with its task, so the answers can arrive in any
    // order without being mixed up.
    auto notices = std::make_shared<Json>();
    auto decisions = std::make_shared<Json>();
    auto follows = std::make_shared<Json>();
    std::vector<QCoro::Task<>> loads;
    loads.push_back(fetchInto(api, listPath(0), notices));
    loads.push_back(fetchInto(api, listPath(1), decisions));
    loads.push_back(fetchInto(api, listPath(2), follows));
    std::exception_ptr failure;
    try {
        co_await whenAll(std::move(loads));
    } catch (...) {
        // One failed request fails the whole load, so a partly filled list is never stored as if
        // it were complete.
        failure = std::current_exception();
    }
    // Drops an outdated answer: if load 1 is still running when load 2 starts, m_generation is 2
    // and the result of load 1 is ignored, error included.
    if (!self || self->m_generation != generation)
        co_return;
    if (failure) {
        m_error = postsErrorText(failure);
    } else {
        m_error.reset();
        // Reads the slots only after all three requests have succeeded; the account id decides
        // which follow requests are addressed to this person.
        m_entries = postsNotificationEntries(*notices, *decisions, *follows, api.accountId().value_or(QString()));
    }
    rebuild();
}

void PostsNotificationsScreen::rebuild()
{
    if (m_body) {
        // deleteLater leaves the old body alive until control returns to the event loop, and
        // hiding it keeps it from showing next to the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("posts-notifications-body"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    // The order of these cases matters. An error comes first, so a failed reload covers entries
    // loaded before; absent entries mean that no load has succeeded yet, which is not the same as
    // a loaded but empty list.
    if (m_error) {
        QPushButton *retry = makePostsTextButton(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_error}),
                                                 [this] { startLoad(); });
        retry->setObjectName(QStringLiteral("posts-notifications-retry"));
        column->addWidget(centredPostsBox(retry));
    } else if (!m_entries) {
        auto *ring = new VelminaSpinner(32, 2.5);
        ring->setObjectName(QStringLiteral("posts-notifications-loading"));
        column->addWidget(centredPostsBox(ring));
    } else if (m_entries->empty()) {
        QLabel *empty = bodyTextLabel(l10n::tr(QStringLiteral("Уведомлений пока нет")), 15, 400, true, true);
        empty->setObjectName(QStringLiteral("posts-notifications-empty"));
        column->addWidget(centredPostsBox(empty));
    } else {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *cards = new QVBoxLayout(list);
        cards->setContentsMargins(12, 12, 12, 12);
        cards->setSpacing(8);
        // Read once, so that all cards measure their times against the same moment.
        const qint64 now = m_api.appState().clock().nowMicros();
        for (const Json &entry : *m_entries) {
            auto *card = new EntryCard;
            card->setObjectName(QStringLiteral("posts-notifications-entry"));
            auto *lines = new QVBoxLayout(card);
            lines->setContentsMargins(14, 10, 14, 10);
            lines->setSpacing(4);
            // The first non-empty of "text" and "reason" is shown; an entry with neither is worded
            // as a follow request.
            QString main = readText(entry, {"text"});
            if (main.isEmpty())
                main = readText(entry, {"reason"});
            if (main.isEmpty())
                main = l10n::tr(QStringLiteral("Запрос на подписку"));
            QLabel *text = bodyTextLabel(main, 14, 500, false, true);
            text->setObjectName(QStringLiteral("posts-notifications-text"));
            lines->addWidget(text);
            const Json *created = field(entry, "createdAt");
            lines->addWidget(bodyTextLabel(formatPostTime(created ? *created : Json(), now), 12, 400, true));
            const QString kind = readText(entry, {"kind"});
            const Json *appeal = readObject(entry, {"appeal"});
            // A decision can be appealed while its record has no "appeal"; after a successful
            // appeal the list is loaded again, and the status line below appears once the record
            // carries one.
            if (kind == QLatin1String("decision") && !field(entry, "appeal")) {
                QPushButton *button = makePostsTextButton(l10n::tr(QStringLiteral("Обжаловать")),
                                                          [this, entry] { spawnDetached(appealDecision(entry)); });
                button->setObjectName(QStringLiteral("posts-notifications-appeal"));
                lines->addWidget(button, 0, Qt::AlignLeft);
            }
            if (appeal) {
                QLabel *status = bodyTextLabel(l10n::trFormat(QStringLiteral("Апелляция: {0}"), {readText(*appeal, {"status"})}),
                                               13, 400, true);
                status->setObjectName(QStringLiteral("posts-notifications-appeal-status"));
                lines->addWidget(status);
            }
            if (kind == QLatin1String("follow")) {
                auto *answers = new QHBoxLayout;
                // Both buttons run the same coroutine and differ only in the flag sent to the
                // service.
                QPushButton *accept = makePostsTextButton(l10n::tr(QStringLiteral("Принять")),
                                                          [this, entry] { spawnDetached(respondToFollow(entry, true)); });
                accept->setObjectName(QStringLiteral("posts-notifications-accept"));
                QPushButton *decline = makePostsTextButton(l10n::tr(QStringLiteral("Отклонить")),
                                                           [this, entry] { spawnDetached(respondToFollow(entry, false)); });
                decline->setObjectName(QStringLiteral("posts-notifications-decline"));
                answers->addWidget(accept);
                answers->addWidget(decline);
                answers->addStretch(1);
                lines->addLayout(answers);
            }
            cards->addWidget(card);
        }
        cards->addStretch(1);
        // The cards in the posts pages' column, their margins around it.
        scroll->setWidget(centredColumnHolder(list, kPostsColumnWidth + 24));
        column->addWidget(scroll);
    }
    m_slot->addWidget(m_body);
}

// The entry is taken by value: the reload that follows a success deletes the card, and with it the
// handler that held the caller's copy.
QCoro::Task<> PostsNotificationsScreen::respondToFollow(Json entry, bool accept)
{
    QPointer<PostsNotificationsScreen> self(this);
    const PostsApi api = m_api;
    const PostsPath path = entryPath("follows", entry, "respond");
    std::exception_ptr failure;
    try {
        (void)co_await api.request("POST", path, postsKeyBody("accept", accept));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showPostsSnack(this, failure);
    else
        startLoad();
}

QCoro::Task<> PostsNotificationsScreen::appealDecision(Json entry)
{
    // `text` is shared with the dialog's field, so it still holds the typed words after the dialog
    // has closed and its widgets are gone.
    const auto [dialog, text] = makeAppealDialog();
    QPointer<PostsNotificationsScreen> self(this);
    const PostsApi api = m_api;
    const std::optional<QVariant> answer = co_await showVelminaDialog(this, dialog);
    // Cancelling gives false and closing without an answer gives none; in both cases nothing is
    // sent.
    if (!self || !answer || !answer->toBool())
        co_return;
    const PostsPath path = entryPath("moderation", entry, "appeal");
    std::exception_ptr failure;
    // The text is read here, after the dialog has closed, and passed on as UTF-8.
    try {
        (void)co_await api.request("POST", path, postsKeyBody("text", text->toStdString()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showPostsSnack(this, failure);
    else
        startLoad();
}

void openPostsNotificationsPage(QWidget *context, const PostsApi &api)
{
    // The screen starts its load in its constructor, before it is pushed. The push runs detached
    // and its result is dropped, so the caller does not wait for the page to close.
    spawnDetached(withoutResult(pushPostsPage(context, api, new PostsNotificationsScreen(api),
                                              QStringLiteral("posts/notifications"))));
}

} // namespace velmina
