/*
 * Builds and runs the card of one post from its JSON record. build() makes the widgets the record
 * calls for, refreshDynamic() fills in what the reader's own actions change, and setPost() decides
 * which of the two a new record needs. Actions go through run(), one at a time, and report a new
 * record through onChanged; the card shows it once the owner hands it back to setPost(). A timer
 * apart from that reports one view after the card has stayed in sight long enough. Sharing,
 * reporting and opening a profile by handle are free functions that the card calls too.
 */
#include "ui/posts/post_card.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "services/posts/post_formats.h"
#include "services/posts/post_record.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "theme/theme_scope.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/navigator.h"
#include "ui/posts/post_card_parts.h"
#include "ui/posts/post_card_text.h"
#include "ui/posts/post_comments_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_rich_text.h"
#include "ui/posts/post_video_screen.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Pixels at the top and the bottom of the window that do not count as being in sight; used by
// postCardSeen().
constexpr int kBandTop = 80;
constexpr int kBandBottom = 70;
constexpr double kSeenShare = 0.6;
// The figure sent with a view; the waiting time itself is measured against kImpressionAfter in
// onImpressionTick().
constexpr int kViewDurationMs = 1800;

struct CardMenuEntry {
    const char *key;
    PostSymbol symbol;
};

// The keys come from menuKeys(), and a new one needs an entry here and in postCardMenuSymbol(). A
// key without a branch of its own falls through to the last label, the one for "author". The
// bookmark and follow labels name the opposite of the record's present state, which is what the
// action will do.
QString postCardMenuLabel(const QString &key, const Json &post)
{
    if (key == QLatin1String("reactions"))
        return l10n::tr(QStringLiteral("Кому понравилось"));
    if (key == QLatin1String("share"))
        return l10n::tr(QStringLiteral("Поделиться"));
    if (key == QLatin1String("bookmark"))
        return postFlag(post, "bookmarked") ? l10n::tr(QStringLiteral("Убрать из избранного")) : l10n::tr(QStringLiteral("В избранное"));
    if (key == QLatin1String("edit"))
        return l10n::tr(QStringLiteral("Редактировать"));
    if (key == QLatin1String("delete"))
        return l10n::tr(QStringLiteral("Удалить"));
    if (key == QLatin1String("follow"))
        return postFlag(post, "following") ? l10n::tr(QStringLiteral("Отписаться")) : l10n::tr(QStringLiteral("Подписаться"));
    if (key == QLatin1String("report"))
        return l10n::tr(QStringLiteral("Пожаловаться"));
    if (key == QLatin1String("post"))
        return l10n::tr(QStringLiteral("Скрыть пост"));
    if (key == QLatin1String("not-interested"))
        return l10n::tr(QStringLiteral("Не интересно"));
    return l10n::tr(QStringLiteral("Скрыть автора"));
}

PostSymbol postCardMenuSymbol(const QString &key)
{
    static const CardMenuEntry entries[] = {
        {"reactions", PostSymbol::thumbsUp}, {"share", PostSymbol::share},  {"bookmark", PostSymbol::bookmark},
        {"edit", PostSymbol::pencil},        {"delete", PostSymbol::x},     {"follow", PostSymbol::bell},
        {"report", PostSymbol::shield},      {"post", PostSymbol::eye},     {"not-interested", PostSymbol::thumbsDown},
        {"author", PostSymbol::user},
    };
    for (const CardMenuEntry &entry : entries)
        if (key == QLatin1String(entry.key))
            return entry.symbol;
    // A key missing from the table still gets an icon.
    return PostSymbol::more;
}

QLabel *postCardLine(const QString &text, double size, int weight, bool secondary)
{
    QLabel *label = bodyTextLabel(text, size, weight, secondary, true);
    // Without text interaction the label leaves mouse presses to the widget it lies on.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A comment preview's line: the author's name and ": " in semi-bold, then
// the text ("Вложение" without one). Both come from the service, so both
// are escaped: nothing of them is read as markup.
QString commentPreviewMarkup(const QString &name, const QString &text)
{
    return QStringLiteral("<span style=\"font-weight:600\">%1: </span>%2")
        .arg(name.toHtmlEscaped(), (text.isEmpty() ? QStringLiteral("Вложение") : text).toHtmlEscaped());
}

Json withField(Json post, const char *key, Json value)
{
    // The record came in by value, so the caller's own copy keeps its old field.
    post[key] = std::move(value);
    return post;
}

// The record without what a reader's own action changes: the counters, the
// reader's reaction, favourite and follow, and the poll's choices and
// results. Two records equal in the rest show the same card but for those.
Json withoutReaderState(Json post)
{
    if (!post.is_object())
        return post;
    // A field that a reader's action changes has to be listed here, or each such change makes
    // setPost() rebuild the card. Anything that buildBody() lays out and refreshDynamic() does not
    // renew must stay off the list, or an edit to it would not show.
    for (const char *key : {"reaction", "likesCount", "dislikesCount", "commentsCount", "viewsCount", "bookmarked", "following"})
        post.erase(key);
    if (auto poll = post.find("poll"); poll != post.end() && poll->is_object()) {
        // The question and the options stay in the comparison, so an edited poll is built anew.
        poll->erase("choices");
        poll->erase("results");
    }
    return post;
}

// The post of a reaction's or vote's answer; none when it carries none.
std::optional<Json> answeredPost(const Json &answer)
{
    const Json *post = field(answer, "post");
    if (!post || !post->is_object())
        return std::nullopt;
    return postsMap(*post);
}

// The poll answers the record says were chosen, as whole numbers.
std::vector<int> pollChoicesOf(const Json &post)
{
    // Numbers are read as doubles and cut to whole ones, so 2.0 becomes 2. Entries that are not
    // numbers are skipped, and a record without choices gives an empty list.
    std::vector<int> chosen;
    const Json poll = postPoll(post);
    const Json *choices = field(poll, "choices");
    if (choices && choices->is_array())
        for (const Json &choice : *choices)
            if (choice.is_number())
                chosen.push_back(static_cast<int>(choice.get<double>()));
    return chosen;
}

// Paths built outside the coroutines: g++ 12 refuses braced lists of
// their variables inside one.
PostsPath pathOf(const QString &first, const QString &second = {})
{
    PostsPath path;
    path.segments << first;
    // An empty second part adds no segment, which lets pathOf(id) stand for the post itself.
    if (!second.isEmpty())
        path.segments << second;
    return path;
}

Json valueBody(const char *key, Json value)
{
    Json body = Json::object();
    body[key] = std::move(value);
    return body;
}

QString handleOf(const Json &person) { return readText(person, {"handle"}); }

QString sentMessage(qsizetype chats)
{
    return chats == 1 ? l10n::tr(QStringLiteral("Публикация отправлена"))
                      : l10n::trFormat(QStringLiteral("Публикация отправлена в {0} чата"), {chats});
}

PostsPath peopleSearchPath(const QString &handle)
{
    PostsPath path = pathOf(QStringLiteral("people"), QStringLiteral("search"));
    path.query.append({QStringLiteral("q"), handle});
    return path;
}

struct ReportReason {
    // The value goes to the service and the label, once translated, to the reader.
    const char *value;
    const char *label;
};
const ReportReason kReportReasons[] = {
    {"spam", "Спам"},
    {"abuse", "Оскорбление"},
    {"harassment", "Травля"},
    {"threats", "Угрозы"},
    {"fraud", "Мошенничество"},
    {"impersonation", "Выдаёт себя за другого"},
    {"copyright", "Авторские права"},
    {"illegal", "Нарушение закона"},
    {"misinformation", "Недостоверная информация"},
    {"other", "Другое"},
};

// What the report's form holds, kept past the dialog's widgets.
struct ReportForm {
    // Has to be the first row of kReportReasons: the box starts on that row, and its change signal
    // is connected after the rows are added, so an untouched choice never reaches the form.
    QString reason = QStringLiteral("spam");
    QString description;
};

Json reportBody(const ReportForm &form, const std::optional<QString> &commentId)
{
    // The description is sent even when empty, while commentId is there only when a comment and
    // not the post is reported.
    Json body{{"reason", form.reason.toStdString()}, {"description", form.description.toStdString()}};
    if (commentId)
        body["commentId"] = commentId->toStdString();
    return body;
}

} // namespace

// Tells whether enough of the card lies in the band between the two margins. In a window 800 high
// the band runs from 80 to 730. A card 400 high needs 240 of it: with its top at 500 it shows 230
// and fails, at 480 it shows 250 and passes.
bool postCardSeen(const QRect &card, const QSize &window)
{
    if (card.height() <= 0)
        return false;
    const int bandTop = kBandTop;
    const int bandBottom = window.height() - kBandBottom;
    const int bandHeight = bandBottom - bandTop;
    if (bandHeight <= 0)
        return false;
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A card wholly outside the
    // band gives a negative height, which is held to 0.
    const int visible = std::max(0, std::min(card.bottom() + 1, bandBottom) - std::max(card.top(), bandTop));
    // The band's height caps what is asked for, or a card much taller than the window could never
    // pass: at 2000 high it needs 0.6 of 650, that is 390.
    return visible >= kSeenShare * std::min(card.height(), bandHeight);
}

// ---- shared operations

namespace {

// The report dialog and what its form holds (built outside the coroutine:
// g++ 12 mishandles the braced lists of widgets inside one).
std::pair<VelminaAlertDialog *, std::shared_ptr<ReportForm>> makeReportDialog()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("PostsReportForm"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("PostsReportReason"));
    for (const ReportReason &reason : kReportReasons)
        choice->addItem(l10n::tr(QString::fromUtf8(reason.label)), QString::fromLatin1(reason.value));
    styleChoiceBox(choice, content, ChoiceBoxOn::raised);
    column->addWidget(choice);
    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Пояснение")), 13, 500, true));
    auto *field = new VelminaDialogTextField({.minLines = 1, .maxLines = 3, .maxLength = 1000});
    field->setObjectName(QStringLiteral("PostsReportText"));
    column->addWidget(field);
    QLabel *counter = bodyTextLabel(QStringLiteral("0/1000"), 12, 400, true);
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    QObject::connect(field, &QPlainTextEdit::textChanged, counter,
                     [field, counter] { counter->setText(QStringLiteral("%1/1000").arg(field->toPlainText().size())); });
    // The two buttons close the dialog with false and true, and that value is the answer
    // reportPostsContent() waits for.
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [content] { closeEnclosingLayer(content, false); }});
    cancel->setObjectName(QStringLiteral("PostsReportCancel"));
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")), [content] { closeEnclosingLayer(content, true); });
    send->setObjectName(QStringLiteral("PostsReportSend"));
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Пожаловаться")), .content = content, .actions = {cancel, send}});
    // Shared by the handlers below and the waiting coroutine. The handlers copy each change at
    // once, so the result does not depend on the fields still being there when the dialog has
    // closed.
    const auto filled = std::make_shared<ReportForm>();
    QObject::connect(choice, &QComboBox::currentIndexChanged, choice,
                     [choice, filled] { filled->reason = choice->currentData().toString(); });
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, filled] { filled->description = field->toPlainText(); });
    return {dialog, filled};
}

} // namespace

// A failing request is not caught here and reaches the caller; for the card that is run(), which
// shows it.
QCoro::Task<> reportPostsContent(QWidget *context, PostsApi api, QString postId, std::optional<QString> commentId)
{
    const auto made = makeReportDialog();
    VelminaAlertDialog *dialog = made.first;
    const std::shared_ptr<ReportForm> filled = made.second;
    const std::optional<QVariant> answer = co_await showVelminaDialog(context, dialog);
    // A dialog closed without a choice gives no value and counts as a cancel.
    if (!answer || !answer->toBool())
        co_return;
    const Json body = reportBody(*filled, commentId);
    QPointer<QWidget> shown(context);
    (void)co_await api.request("POST", pathOf(postId, QStringLiteral("report")), body);
    if (shown)
        showPostsSnack(shown, l10n::tr(QStringLiteral("Жалоба отправлена. Решение примет модератор.")));
}

// Errors are caught and shown here because a tap on a mention starts this detached, with nobody
// waiting for the outcome.
QCoro::Task<> openPostsProfileByHandle(QWidget *context, PostsApi api, QString handle, PostsDeps deps)
{
    QPointer<QWidget> shown(context);
    try {
        const Json answer = co_await api.request("GET", peopleSearchPath(handle));
        // The page may have been closed during the request; neither a profile nor a message has a
        // place to appear then.
        if (!shown)
            co_return;
        for (const Json &person : postsMapList(field(answer, "items") ? *field(answer, "items") : Json())) {
            // A search can bring up similar handles, so only an equal one counts, letter case
            // aside. With none, the reader is told that the profile is unavailable.
            if (handleOf(person).toLower() == handle.toLower()) {
                openPostsProfilePage(shown, api, idToString(field(person, "id")), std::move(deps));
                co_return;
            }
        }
        showPostsSnack(shown, l10n::tr(QStringLiteral("Профиль недоступен")));
    } catch (...) {
        if (shown)
            showPostsSnack(shown, std::current_exception());
    }
}

// The record's own url wins when it has one. Otherwise the address is made from the slug, or from
// the id when there is no slug: an id of 42 alone gives the site path /posts/42.
QString postShareLink(const Json &post)
{
    const Json *url = field(post, "url");
    if (url && !url->is_null() && !textForm(*url).isEmpty())
        return textForm(*url);
    const QString slug = readText(post, {"slug"});
    return siteUri(QStringLiteral("/posts/") + (slug.isEmpty() ? postId(post) : slug)).toString();
}

namespace {

// sharePost() compares the chosen value with "other"; any different value takes the way through
// the chats.
QList<VelminaActionSheetItem> shareMenuItems(const QWidget *context)
{
    QList<VelminaActionSheetItem> items;
    items.append(VelminaActionSheetItem{.value = QStringLiteral("chat"),
                                        .label = l10n::tr(QStringLiteral("Отправить в чат")),
                                        .subtitle = l10n::tr(QStringLiteral("Друзьям, в группы и в «Заметки»")),
                                        .icon = postSymbolIcon(PostSymbol::send),
                                        .color = themeOf(context).scheme.primary});
    items.append(VelminaActionSheetItem{.value = QStringLiteral("other"),
                                        .label = l10n::tr(QStringLiteral("Другие приложения")),
                                        .subtitle = l10n::tr(QStringLiteral("Ссылка на публикацию")),
                                        .icon = postSymbolIcon(PostSymbol::share),
                                        .color = secondaryTextColor(context)});
    return items;
}

VelminaConfirmation deleteQuestion()
{
    return {.title = l10n::tr(QStringLiteral("Удалить публикацию?")),
            .message = l10n::tr(QStringLiteral("Она исчезнет из ленты и избранного.")),
            .cancel = l10n::tr(QStringLiteral("Отмена")),
            .proceed = l10n::tr(QStringLiteral("Удалить")),
            .destructive = true};
}

} // namespace

QCoro::Task<> sharePost(QWidget *context, PostsApi api, Json post, PostsDeps deps)
{
    QPointer<QWidget> shown(context);
    const QString link = postShareLink(post);
    auto asking = showActionMenuAtPointer(context, shareMenuItems(context), l10n::tr(QStringLiteral("Поделиться публикацией")));
    const std::optional<QString> choice = co_await std::move(asking);
    // Both a dismissed menu and a card that vanished meanwhile end the sharing quietly.
    if (!choice || !shown)
        co_return;
    if (*choice == QLatin1String("other")) {
        // The desktop has no share facility: the link goes to the clipboard.
        QGuiApplication::clipboard()->setText(link);
        showPostsSnack(shown, l10n::tr(QStringLiteral("Ссылка скопирована")));
        co_return;
    }
    if (!deps.pickChats)
        co_return;
    const std::optional<PostsChatChoice> picked = co_await deps.pickChats(shown);
    if (!shown || !picked || picked->chatIds.isEmpty())
        co_return;
    // Comment, title and link take a line each, and a missing comment or blank title leaves no
    // empty line behind. With a title alone the message has two lines.
    QStringList lines;
    if (!picked->comment.isEmpty())
        lines << picked->comment;
    if (const std::optional<QString> title = postTitle(post); title && !title->trimmed().isEmpty())
        lines << title->trimmed();
    lines << link;
    const QString text = lines.join(QLatin1Char('\n'));
    std::optional<QString> error;
    for (const QString &chat : picked->chatIds) {
        // The chats were picked for the account the post was shown to.
        try {
            api.ensureAccount();
        } catch (...) {
            error = postsErrorText(std::current_exception());
            break;
        }
        // A sender given in the dependencies takes the place of the app's own.
        auto sending = deps.sendText ? deps.sendText(chat, text) : api.appState().sending().sendTextMessage(chat, text);
        error = co_await std::move(sending);
        // The chats are served one after another and the first error ends the round: with three
        // chats and a failure at the second, the first has the message already and the third is
        // not tried.
        if (error)
            break;
    }
    // The widget is needed for the closing message alone, so the sending above goes on even after
    // it is gone.
    if (!shown)
        co_return;
    showPostsSnack(shown, error ? *error : sentMessage(picked->chatIds.size()));
}

// ---- the card

PostCard::PostCard(const PostsApi &api, Json post, PostCardCallbacks callbacks, PostsDeps deps, bool active, bool fullText,
                   QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_post(std::move(post))
    , m_callbacks(std::move(callbacks))
    , m_deps(std::move(deps))
    , m_active(active)
    , m_fullText(fullText)
{
    setObjectName(QStringLiteral("PostCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(14, 12, 14, 8);
    m_column->setSpacing(8);
    // Must come before build(), which ends by ticking the poll's boxes from this list.
    m_selected = pollChoicesOf(m_post);
    build();
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this] {
            // Time spent while the app changes state does not count towards a view.
            m_visibleSince.reset();
            // A card out of sight starts again when it shows.
            if (isVisible())
                scheduleImpression();
            else
                m_impression.reset();
        });
    scheduleImpression();
}

PostCard::~PostCard() = default;

QSize PostCard::sizeHint() const { return postCardHintAtOwnWidth(*this); }

void PostCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 18, 18);
    painter.fillPath(box, VelminaColors::of(this).raised());
}

// Passes a record to the owner and leaves m_post untouched. The card changes when the owner calls
// setPost() in return, so without the callback a result stays unseen.
void PostCard::changed(const Json &post)
{
    if (m_callbacks.onChanged)
        m_callbacks.onChanged(post);
}

void PostCard::setPost(Json post)
{
    const bool samePost = postId(post) == postId(m_post);
    // The answers ticked but not yet sent survive a new count or reaction. They are replaced when
    // another post arrives or when the recorded choices differ, as after a vote.
    if (!samePost || pollChoicesOf(post) != pollChoicesOf(m_post))
        m_selected = pollChoicesOf(post);
    if (!samePost) {
        // A card reused for another post has to report a view of that one as well.
        m_viewRecorded = false;
        m_visibleSince.reset();
        m_textExpanded = false;
    }
    // A like, a vote or a count changes the card in place: a card built
    // anew would take the keyboard from the pressed control and, while its
    // pictures load again, the height the list around it stands on.
    const bool inPlace = samePost && m_content && withoutReaderState(post) == withoutReaderState(m_post);
    // The comparisons above need the old record, so they come before this line; the argument is
    // moved from and must not be read after it.
    m_post = std::move(post);
    if (inPlace) {
        // Poll results come and go as labels of their own and are not covered by refreshDynamic(),
        // so a change in place needs both calls.
        showPollCounts();
        refreshDynamic();
    } else {
        build();
    }
    // Starts the waiting time from zero even for an update in place; once the view is recorded it
    // starts no timer.
    scheduleImpression();
}

void PostCard::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Starts the timer for a card that has become active and drops it for one that no longer is.
    scheduleImpression();
}

void PostCard::build()
{
    if (m_text)
        m_textExpanded = m_text->expanded();
    if (m_content) {
        // A rebuild can be set off by a control inside the old content, so that must not be
        // deleted while its signal is still running. Hiding it takes it off the screen at once,
        // and the event loop deletes it later.
        m_content->hide();
        m_content->deleteLater();
    }
    // buildBody() sets these only when the record has a text, a poll or a sticker. Left as they
    // were, they would point into the content that is about to be deleted.
    m_text = nullptr;
    m_textToggle = nullptr;
    m_pollOptions.clear();
    m_pollVotes.clear();
    m_pollRows.clear();
    m_vote = nullptr;
    m_sticker = nullptr;
    m_content = new PostCardSurface(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    buildBody(column);
    m_column->addWidget(m_content);
    // Comes last because it writes into widgets that buildBody() has just made.
    refreshDynamic();
}

// Adds the parts from top to bottom in the order they are shown and leaves out what the record
// lacks. Real widgets and parts painted by the surface share one column; a painted part is both
// registered with addPart() and put in a layout.
void PostCard::buildBody(QVBoxLayout *column)
{
    AppState &state = m_api.appState();
    const Json author = postAuthor(m_post);
    const QString authorId = idToString(field(author, "id"));
    // Holds a copy of the id, as the author's record ends with this function; avatar and name both
    // use it.
    const auto openAuthor = [this, authorId] { openPostsProfilePage(this, m_api, authorId, m_deps); };

    // The author line.
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *avatar = new PostsAvatar(state, author, {.radius = 22, .upperInitial = true, .decodeFactor = 6, .byPixelRatio = false});
    avatar->setObjectName(QStringLiteral("PostAuthorAvatar"));
    avatar->setCursor(Qt::PointingHandCursor);
    connect(avatar, &PostsAvatar::clicked, this, openAuthor);
    head->addWidget(avatar, 0, Qt::AlignTop);
    std::vector<PostCardHeadText::Mark> marks;
    if (postFlag(author, "verified"))
        marks.push_back({PostCardHeadText::Mark::Kind::verified, QString()});
    if (postRecommended(m_post))
        marks.push_back({PostCardHeadText::Mark::Kind::recommended,
                         l10n::tr(QStringLiteral("Публикация показана в рекомендациях"))});
    if (postFlag(m_post, "internetAccessible"))
        marks.push_back({PostCardHeadText::Mark::Kind::internet, l10n::tr(QStringLiteral("Публикация доступна в интернете"))});
    QString when = formatPostTime(field(m_post, "publishedAt") ? *field(m_post, "publishedAt") : Json(), state.clock().nowMicros());
    if (postFlag(author, "online"))
        when += l10n::tr(QStringLiteral(" · В сети"));
    const QString name = postAuthorName(author);
    // Painted, so read out through the surface.
    m_content->setAccessibleName(name + QStringLiteral(" · ") + when);
    auto *who = new PostCardHeadText(m_content, name, when, std::move(marks), openAuthor);
    m_content->addPart(who);
    head->addItem(who);
    // addItem() takes no stretch, so it is set afterwards on the item just added. The name then
    // takes the free width and the menu button stays at the right edge.
    head->setStretch(head->count() - 1, 1);
    // The entries come from a function and not from a ready list, so their labels follow m_post as
    // it is at the time of the call, also after a change in place.
    m_menu = new VelminaPopupMenuButton(
        [this] {
            QList<GlassMenuEntry> entries;
            for (const QString &key : menuKeys())
                entries.append(GlassMenuEntry{.value = key, .label = postCardMenuLabel(key, m_post),
                                              .icon = postSymbolIcon(postCardMenuSymbol(key))});
            return entries;
        },
        [this](const QVariant &key) { runMenu(key.toString()); });
    m_menu->setObjectName(QStringLiteral("PostMenu"));
    m_menu->setToolTip(l10n::tr(QStringLiteral("Действия с публикацией")));
    m_menu->setAccessibleName(m_menu->toolTip());
    m_menu->setIconSize(QSize(21, 21));
    tintMenu();
    m_menu->setAutoRaise(true);
    m_menu->setMinimumSize(40, 40);
    head->addWidget(m_menu, 0, Qt::AlignTop);
    column->addLayout(head);

    // The body.
    if (const std::optional<QString> title = postTitle(m_post)) {
        QLabel *heading = postCardLine(*title, 24, 700, false);
        heading->setObjectName(QStringLiteral("PostTitle"));
        column->addWidget(heading);
    }
    if (const std::optional<QString> text = postText(m_post)) {
        m_text = new PostCardText(
            m_content, *text, m_fullText,
            PostTextActions{.onHashtagTap = [this](const QString &tag) { openPostsSearchPage(this, m_api, tag, m_deps); },
                            .onMentionTap = [this](const QString &handle) {
                                spawnDetached(openPostsProfileByHandle(this, m_api, handle, m_deps));
                            },
                            .launcher = m_deps.launcher},
            m_textExpanded);
        m_content->addPart(m_text);
        // Painted, so read out through the surface with the author line.
        m_content->setAccessibleName(m_content->accessibleName() + QLatin1Char('\n') + *text);
        // A text that cannot be folded goes straight into the column. A longer one shares a block
        // with its button, so that the gaps around the button are its own and not the column's
        // spacing.
        if (!m_text->collapsible()) {
            column->addItem(m_text);
        } else {
            auto *block = new QVBoxLayout;
            block->setSpacing(0);
            block->addItem(m_text);
            block->addSpacing(8);
            m_textToggle = makePostsTextButton(QString(), [this] {
                // While portions are left, a click brings up the next one; after that it switches
                // between folded and unfolded.
                if (m_text->hasMore())
                    m_text->showMore();
                else
                    m_text->setExpanded(!m_text->expanded());
                labelTextToggle();
                // The column measures the card again at its new height.
                m_content->layout()->invalidate();
                m_content->updateGeometry();
                m_content->update();
            });
            m_textToggle->setObjectName(QStringLiteral("PostTextToggle"));
            labelTextToggle();
            block->addWidget(m_textToggle, 0, Qt::AlignLeft);
            block->addSpacing(8);
            column->addLayout(block);
        }
    }
    const std::vector<Json> photos = postPhotos(m_post);
    if (!photos.empty())
        column->addWidget(new PostPhotoGrid(m_api, photos));
    for (const Json &media : postOtherMedia(m_post)) {
        QPushButton *row = makePostsRowButton(QStringLiteral("PostFileRow"));
        row->setMinimumHeight(52);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(12);
        line->addWidget(PostGlyph::inPrimary(PostSymbol::file, 21));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // Rounds up to whole units: 1 byte and 1024 bytes both give 1, 1025 gives 2, and an
        // unknown size of 0 stays 0.
        const qint64 kb = (postMediaBytes(media) + 1023) / 1024;
        QLabel *fileName = postCardLine(readText(media, {"name"}), 14, 600, false);
        QLabel *size = postCardLine(l10n::trFormat(QStringLiteral("{0} КБ"), {kb}), 12, 400, true);
        for (QLabel *label : {fileName, size}) {
            // The labels lie on top of the row's button and would otherwise stand between it and
            // the mouse.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        line->addLayout(texts, 1);
        const bool video = readText(media, {"kind"}) == QLatin1String("video");
        // The media record is copied into the handler because the loop's own variable is gone by
        // the time of a click.
        connect(row, &QPushButton::clicked, this, [this, media, video] {
            QWidget *page = video ? static_cast<QWidget *>(new PostVideoScreen(m_api, media, m_deps))
                                  : new PostFileScreen(m_api, media, m_deps.saveDialog);
            spawnDetached(withoutResult(openPostsPage(this, m_api.appState(), page, QStringLiteral("posts/media"))));
        });
        column->addWidget(row);
    }
    const Json *stickerValue = field(m_post, "sticker");
    if (stickerValue && !stickerValue->is_null() && !textForm(*stickerValue).isEmpty()) {
        m_sticker = new QLabel;
        m_sticker->setObjectName(QStringLiteral("PostSticker"));
        m_sticker->setFixedHeight(140);
        m_sticker->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const std::optional<QString> address = postStickerAddress(m_post, state.mediaUrlContext().apiOrigin);
        // Clears the picture before setting the words; used both for a missing address and for a
        // failed load.
        const auto unavailable = [label = m_sticker] {
            label->setPixmap(QPixmap());
            label->setText(l10n::tr(QStringLiteral("Стикер недоступен")));
        };
        if (!address) {
            unavailable();
        } else {
            PictureSource *pictures = NetworkPictureSource::forAccount(state, m_sticker);
            const auto show = [label = m_sticker, pictures, url = *address, unavailable] {
                // While the picture is loading the label is left as it is; any phase other than
                // loading or loaded shows the words instead.
                const PictureSource::State picture = pictures->pictureState(url, 420);
                if (picture.phase == PictureSource::State::Phase::loaded)
                    label->setPixmap(QPixmap::fromImage(picture.image.scaledToHeight(140, Qt::SmoothTransformation)));
                else if (picture.phase != PictureSource::State::Phase::loading)
                    unavailable();
            };
            // Connected before the first call of show(), so a load that ends in between is not
            // missed. That call covers a picture that is there already. With the label as the
            // receiver, the link ends when the label is deleted.
            connect(pictures, &PictureSource::changed, m_sticker, show);
            show();
        }
        column->addWidget(m_sticker);
    }
    if (postHasPoll(m_post)) {
        m_pollBox = buildPoll();
        column->addWidget(m_pollBox);
    }
    if (postEdited(m_post)) {
        auto *edited = new PostCardNote(m_content, l10n::tr(QStringLiteral("Изменено")));
        m_content->addPart(edited);
        column->addItem(edited);
    }
    // Has to be asked before the rule and the counters are added. It holds only when the text
    // itself is the last item: one with a button sits inside a block, and a picture, poll or note
    // after it takes the last place.
    if (m_text && column->count() > 0 && column->itemAt(column->count() - 1) == m_text)
        m_text->setEndsBody(true);
    auto *rule = new PostCardRule(m_content);
    m_content->addPart(rule);
    column->addItem(rule);
    // The row's numbers are still empty here; build() has refreshDynamic() fill them in.
    column->addLayout(buildCounters());

    // The comment previews.
    for (const Json &comment : postsMapList(field(m_post, "commentPreview") ? *field(m_post, "commentPreview") : Json())) {
        const Json commentAuthor = postsMap(field(comment, "author") ? *field(comment, "author") : Json());
        QPushButton *row = makePostsRowButton(QStringLiteral("PostCommentPreview"));
        // A button does not grow to its layout: room for the avatar and two lines.
        row->setMinimumHeight(36);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        PostsAvatar *small = makeSocialAvatar(state, commentAuthor, 13);
        small->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(small, 0, Qt::AlignTop);
        const QString commentText = readText(comment, {"text"});
        QLabel *said = postCardLine(commentPreviewMarkup(postAuthorName(commentAuthor), commentText), 12, 400, true);
        said->setObjectName(QStringLiteral("PostCommentPreviewText"));
        said->setTextFormat(Qt::RichText);
        // Cuts a long comment after two lines: with a line spacing of 15 the label gets at most 32
        // px.
        said->setMaximumHeight(said->fontMetrics().lineSpacing() * 2 + 2);
        said->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(said, 1);
        // Reads m_post at the time of the click, so the page opens with the latest record and not
        // the one the row was built from.
        connect(row, &QPushButton::clicked, this, [this] { openPostCommentsPage(this, m_api, m_post, m_deps); });
        column->addWidget(row);
    }
}

void PostCard::labelTextToggle()
{
    // Asks in the same order as the button's handler, so that the words name what the next click
    // will do.
    m_textToggle->setText(m_text->hasMore()    ? l10n::tr(QStringLiteral("Показать ещё"))
                          : m_text->expanded() ? l10n::tr(QStringLiteral("Свернуть"))
                                               : l10n::tr(QStringLiteral("Показать полностью")));
}

QWidget *PostCard::buildPoll()
{
    const Json poll = postPoll(m_post);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("PostPoll"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(postCardLine(readText(poll, {"question"}), 15, 700, false));
    const Json *options = field(poll, "options");
    int index = 0;
    for (const Json &option : options && options->is_array() ? *options : Json::array()) {
        // The option's position is its identity from here on: m_selected holds positions and
        // vote() sends them. Each handler needs its own copy, since the counter moves on.
        const int i = index++;
        // An option may be an object with a text or a bare value.
        const QString label = option.is_object() ? readText(option, {"text"}) : textForm(option);
        auto *check = new QCheckBox(label);
        check->setObjectName(QStringLiteral("PostPollOption"));
        connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_busy)
                return;
            // A poll with a single answer forgets the earlier one first. With option 0 chosen,
            // ticking 2 leaves just 2, and refreshDynamic() then unticks 0; where several are
            // allowed the list becomes 0 and 2.
            if (!isJsonTrue(field(postPoll(m_post), "multiple")))
                m_selected.clear();
            // Taking the option out before it is added again keeps it from standing in the list
            // twice.
            std::erase(m_selected, i);
            if (on)
                m_selected.push_back(i);
            refreshDynamic();
        });
        m_pollOptions.push_back(check);
        auto *row = new QVBoxLayout;
        row->setSpacing(0);
        row->addWidget(check);
        m_pollRows.push_back(row);
        // An empty place keeps the labels in step with the options and rows, which
        // showPollCounts() reaches by the same index.
        m_pollVotes.push_back(nullptr);
        column->addLayout(row);
    }
    showPollCounts();
    m_vote = makePostsTextButton(l10n::tr(QStringLiteral("Голосовать")), [this] { run([this] { return vote(); }); });
    m_vote->setObjectName(QStringLiteral("PostVote"));
    column->addWidget(m_vote, 0, Qt::AlignLeft);
    return box;
}

// Brings the vote labels in line with the record's results. It is called both when the poll is
// built and when a vote has changed the record, so a label may have to be made, renewed or
// removed.
void PostCard::showPollCounts()
{
    const Json poll = postPoll(m_post);
    const Json *results = field(poll, "results");
    for (std::size_t i = 0; i < m_pollVotes.size(); ++i) {
        // A reference to the slot itself, so that making or deleting a label also updates the
        // list.
        QLabel *&votes = m_pollVotes[i];
        // Results may be absent, shorter than the options or not numbers. The label is then taken
        // away, and deleting an empty slot does nothing.
        if (!results || !results->is_array() || i >= results->size() || !(*results)[i].is_number()) {
            delete std::exchange(votes, nullptr);
            continue;
        }
        const QString text = formatPollVotes((*results)[i].get<double>());
        if (votes) {
            votes->setText(text);
            continue;
        }
        // The count is the answer's second line, in small type under its text.
        QCheckBox *check = m_pollOptions[i];
        votes = postCardLine(text, 12, 400, true);
        votes->setObjectName(QStringLiteral("PostPollVotes"));
        const QStyle *style = check->style();
        // Moves the count to where the answer's text begins: with an indicator 16 wide and a
        // spacing of 6 that is 22 px.
        votes->setContentsMargins(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check)
                                      + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check),
                                  0, 0, 0);
        m_pollRows[i]->addWidget(votes);
    }
}

QLayout *PostCard::buildCounters()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(2);
    // The reaction and share controls go through run() and so wait for one another; opening the
    // comments changes nothing and does not.
    m_like = new PostAction(PostSymbol::thumbsUp, l10n::tr(QStringLiteral("Нравится")), QString(), false,
                            [this] { run([this] { return react(1); }); });
    m_like->setObjectName(QStringLiteral("PostLike"));
    m_dislike = new PostAction(PostSymbol::thumbsDown, l10n::tr(QStringLiteral("Не нравится")), QString(), false,
                               [this] { run([this] { return react(-1); }); });
    m_dislike->setObjectName(QStringLiteral("PostDislike"));
    m_comments = new PostAction(PostSymbol::messageCircle, l10n::tr(QStringLiteral("Комментарии")), QString(), false,
                                [this] { openPostCommentsPage(this, m_api, m_post, m_deps); });
    m_comments->setObjectName(QStringLiteral("PostComments"));
    row->addWidget(m_like);
    row->addWidget(m_dislike);
    row->addWidget(m_comments);
    row->addStretch(1);
    m_views = new PostCardViews(m_content);
    m_content->addPart(m_views);
    row->addItem(m_views);
    auto *share = makeThemedIconButton(postSymbolIcon(PostSymbol::share), 18, l10n::tr(QStringLiteral("Поделиться")), 40);
    share->setObjectName(QStringLiteral("PostShare"));
    share->setAccessibleName(share->toolTip());
    connect(share, &QToolButton::clicked, this, [this] { runMenu(QStringLiteral("share")); });
    m_share = share;
    row->addWidget(share);
    return row;
}

void PostCard::refreshDynamic()
{
    // buildCounters() makes the whole row at once, so this one pointer stands for all of its
    // controls.
    if (m_like) {
        m_like->setValue(formatCompactCount(postCount(m_post, "likesCount")), postReaction(m_post) == 1);
        m_dislike->setValue(formatCompactCount(postCount(m_post, "dislikesCount")), postReaction(m_post) == -1);
        m_comments->setValue(formatCompactCount(postCount(m_post, "commentsCount")), false);
        m_like->setEnabled(!m_busy);
        m_dislike->setEnabled(!m_busy);
        m_share->setEnabled(!m_busy);
        const QString views = formatCompactCount(postCount(m_post, "viewsCount"));
        // The number of views is painted and not a widget, so a new text has to be announced to
        // the layout and the surface by hand. The comparison spares that work when nothing has
        // changed.
        if (views != m_views->text()) {
            m_views->setText(views);
            m_content->layout()->invalidate();
            m_content->update();
        }
        // Read out as the full count, while the painted text is the compact one.
        m_content->setAccessibleDescription(l10n::trFormat(QStringLiteral("Просмотры: {0}"), {postCount(m_post, "viewsCount")}));
    }
    if (!m_pollOptions.empty() || m_vote) {
        const Json poll = postPoll(m_post);
        const DateTimeUs now = DateTimeUs::fromMicros(m_api.appState().clock().nowMicros());
        const bool closed = pollClosed(poll, now);
        // After a vote the boxes stay open only if the poll allows a change.
        const bool mayChange = !pollVoted(poll) || isJsonTrue(field(poll, "changeAllowed"));
        for (std::size_t i = 0; i < m_pollOptions.size(); ++i) {
            QCheckBox *check = m_pollOptions[i];
            // Setting a box from code would fire its toggled handler, which edits m_selected and
            // calls this function again.
            const QSignalBlocker quiet(check);
            check->setChecked(std::find(m_selected.begin(), m_selected.end(), static_cast<int>(i)) != m_selected.end());
            check->setEnabled(!m_busy && !closed && mayChange);
        }
        m_vote->setVisible(pollMayVote(poll, now));
        // Sending needs at least one ticked answer.
        m_vote->setEnabled(!m_busy && !m_selected.empty());
    }
}

QStringList PostCard::menuKeys() const
{
    QStringList keys{QStringLiteral("reactions"), QStringLiteral("share"), QStringLiteral("bookmark")};
    // The reader's own post can be edited and deleted; someone else's can be followed, reported or
    // hidden.
    if (postFlag(m_post, "owned"))
        keys << QStringLiteral("edit") << QStringLiteral("delete");
    else
        keys << QStringLiteral("follow") << QStringLiteral("report") << QStringLiteral("post")
             << QStringLiteral("not-interested") << QStringLiteral("author");
    return keys;
}

// Opening the list of people and editing bypass run(), so they work while another action is under
// way. The other keys reach the service or a dialog and go through it. The share button in the
// counters comes here as well.
void PostCard::runMenu(const QString &key)
{
    if (key == QLatin1String("reactions")) {
        auto *people = new PostsPeopleScreen(m_api, idToString(field(postAuthor(m_post), "id")), QStringLiteral("1"),
                                             l10n::tr(QStringLiteral("Кому понравилось")), postId(m_post));
        people->setDeps(m_deps);
        spawnDetached(withoutResult(pushPostsPage(this, m_api, people, QStringLiteral("posts/reactions"))));
        return;
    }
    if (key == QLatin1String("edit")) {
        if (m_callbacks.onEdit)
            m_callbacks.onEdit();
        return;
    }
    run([this, key] { return menuAction(key); });
}

void PostCard::run(std::function<QCoro::Task<>()> action)
{
    // An action asked for while another runs is dropped, not queued.
    if (m_busy)
        return;
    // The controls the action disables would hand the keyboard on to the
    // next one: the card holds it meanwhile and gives it back.
    QWidget *focused = QApplication::focusWidget();
    // Remembers the focused control only if it lies inside this card; focus elsewhere in the
    // window is not touched.
    const QPointer<QWidget> held = focused && isAncestorOf(focused) ? focused : nullptr;
    if (held)
        setFocus(Qt::OtherFocusReason);
    m_busy = true;
    refreshDynamic();
    // The action is handed in as a parameter, so it lives in the coroutine's frame until it has
    // finished, whatever becomes of the card.
    spawnDetached([](QPointer<PostCard> self, std::function<QCoro::Task<>()> action, QPointer<QWidget> held) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await action();
        } catch (...) {
            // Nobody waits for this task, so an error that left it would reach no one. It is kept
            // and shown below, once the card is known to exist.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            showPostsSnack(self, failure);
        // The flag has to fall before the refresh, which enables the controls by it, and the
        // refresh has to come before the focus goes back, since a disabled control cannot take it.
        self->m_busy = false;
        self->refreshDynamic();
        // If the reader has moved on meanwhile, the card no longer has the focus and must not pull
        // it back.
        if (held && self->hasFocus() && held->isVisible() && held->isEnabled())
            held->setFocus(Qt::OtherFocusReason);
    }(this, std::move(action), held));
}

QCoro::Task<> PostCard::react(int value)
{
    // changed() may replace m_post at once through setPost(), so the state to fall back on is
    // copied first.
    const Json snapshot = m_post;
    const int old = postReaction(snapshot);
    // Pressing the reaction that is already set takes it back.
    const int now = value == old ? 0 : value;
    // Adds the new reaction and removes the old. With 10 likes, 3 dislikes and a like set,
    // pressing dislike gives 9 and 4, while pressing like again gives 9 and 3.
    const qint64 likes = postCount(snapshot, "likesCount") + (now == 1) - (old == 1);
    const qint64 dislikes = postCount(snapshot, "dislikesCount") + (now == -1) - (old == -1);
    Json shown = snapshot;
    shown["reaction"] = now;
    shown["likesCount"] = likes;
    shown["dislikesCount"] = dislikes;
    // The new state is shown before the request is sent, so the press answers at once.
    changed(shown);
    // The coroutine's lambda captures nothing, because captures would go with the temporary lambda
    // at the first wait; parameters stay with the coroutine.
    return [](QPointer<PostCard> self, PostsApi api, Json snapshot, Json body) -> QCoro::Task<> {
        Json answer;
        try {
            answer = co_await api.request("PUT", pathOf(postId(snapshot), QStringLiteral("reaction")), body);
        } catch (...) {
            // Puts the earlier record back and passes the error on to run(), which shows it.
            if (self)
                self->changed(snapshot);
            throw;
        }
        // An answer without the record leaves the one shown at once.
        if (const std::optional<Json> post = answeredPost(answer); self && post)
            self->changed(*post);
    }(this, m_api, snapshot, valueBody("value", now));
}

QCoro::Task<> PostCard::vote()
{
    // Sends the positions of the ticked options, for instance 0 and 2. Unlike a reaction, nothing
    // is shown in advance: the new counts come with the answer.
    Json choices = Json::array();
    for (int choice : m_selected)
        choices.push_back(choice);
    return [](QPointer<PostCard> self, PostsApi api, QString id, Json body) -> QCoro::Task<> {
        const Json answer = co_await api.request("POST", pathOf(id, QStringLiteral("vote")), body);
        if (const std::optional<Json> post = answeredPost(answer); self && post)
            self->changed(*post);
    }(this, m_api, postId(m_post), valueBody("choices", std::move(choices)));
}

QCoro::Task<> PostCard::menuAction(QString key)
{
    // Works on a copy of the record as it was when the key was chosen, since the card may change
    // or vanish during a wait. Each branch therefore checks self before reporting back. Errors are
    // left to run().
    return [](QPointer<PostCard> self, PostsApi api, Json post, PostsDeps deps, QString key) -> QCoro::Task<> {
        const QString id = postId(post);
        if (key == QLatin1String("share")) {
            co_await sharePost(self, api, post, deps);
        } else if (key == QLatin1String("report")) {
            co_await reportPostsContent(self, api, id);
        } else if (key == QLatin1String("bookmark")) {
            // The wish is the opposite of the present state; the request sets or removes the mark,
            // and the record is changed only after it has succeeded.
            const bool on = !postFlag(post, "bookmarked");
            (void)co_await api.request(on ? "PUT" : "DELETE", pathOf(id, QStringLiteral("bookmark")), Json::object());
            if (self)
                self->changed(withField(post, "bookmarked", on));
        } else if (key == QLatin1String("follow")) {
            const bool following = postFlag(post, "following");
            (void)co_await api.request(following ? "DELETE" : "PUT",
                                       pathOf(QStringLiteral("follows"), idToString(field(postAuthor(post), "id"))),
                                       Json::object());
            if (self)
                self->changed(withField(post, "following", !following));
        } else if (key == QLatin1String("delete")) {
            auto asking = confirmWithVelminaDialog(self, deleteQuestion());
            const bool confirmed = co_await std::move(asking);
            // The question can stay open for long, so besides the answer the card itself is
            // checked before the request. The request carries the revision of the record the
            // reader was looking at.
            if (!confirmed || !self)
                co_return;
            (void)co_await api.request("DELETE", pathOf(id), valueBody("expectedRevision", postRevision(post)));
            if (self && self->m_callbacks.onDeleted)
                self->m_callbacks.onDeleted();
        } else {
            (void)co_await api.request("POST", pathOf(id, QStringLiteral("hide")), valueBody("kind", key.toStdString()));
            // The remaining keys, "post", "not-interested" and "author", were sent as the kind of
            // hiding, so they are part of the request and cannot be renamed for the menu alone. To
            // the owner a hidden post is gone like a deleted one.
            if (self && self->m_callbacks.onDeleted)
                self->m_callbacks.onDeleted();
        }
    }(this, m_api, m_post, m_deps, std::move(key));
}

// ---- views

bool PostCard::resumed() const { return !m_deps.lifecycle || m_deps.lifecycle->isResumed(); }

// A widget can be visible to Qt and still lie under another page, so the pane and the navigator
// are asked too. A card without a navigator passes that last test.
bool PostCard::pageVisible() const
{
    if (!isVisible() || !PaneVisibilityScope::visibleOf(this))
        return false;
    const Navigator *navigator = Navigator::of(this);
    return !navigator || navigator->isTopMost(this);
}

void PostCard::scheduleImpression()
{
    // Dropping the old timer first means that there is at most one, and that a card which is
    // inactive, already counted or in a paused app has none.
    m_impression.reset();
    if (!m_active || m_viewRecorded || !resumed())
        return;
    m_visibleSince.reset();
    // The callback holds a guarded pointer, as it may be called after the card has gone.
    m_impression = m_api.appState().clock().repeating(kImpressionTick, [self = QPointer<PostCard>(this)] {
        if (self)
            self->onImpressionTick();
    });
}

void PostCard::onImpressionTick()
{
    if (!m_active || !resumed() || !pageVisible()) {
        // One tick that finds the card out of sight starts the time over, so the stretch in sight
        // has to be unbroken.
        m_visibleSince.reset();
        return;
    }
    QWidget *frame = window();
    // postCardSeen() expects the card's place in window coordinates, with the margins measured
    // from the window's edges.
    const QRect inWindow(mapTo(frame, QPoint(0, 0)), size());
    if (!postCardSeen(inWindow, frame->size())) {
        m_visibleSince.reset();
        return;
    }
    // A monotonic clock is not moved by changes to the system time, which could otherwise shorten
    // or stretch the wait.
    const Duration now = m_api.appState().clock().monotonic();
    // The first tick in sight merely starts the count; a later one finds the time reached.
    if (!m_visibleSince)
        m_visibleSince = now;
    if (now - *m_visibleSince < kImpressionAfter)
        return;
    // Set before the request goes out, so no second view is sent while it runs, nor after it has
    // failed.
    m_viewRecorded = true;
    // Not inside the timer's own call: the handle goes on the next turn.
    QMetaObject::invokeMethod(this, [this] { m_impression.reset(); }, Qt::QueuedConnection);
    // Needs nothing of the card but copies, so it may outlive it. A failure is swallowed, since
    // the reader did not ask for this request.
    spawnDetached([](PostsApi api, QString id) -> QCoro::Task<> {
        try {
            (void)co_await api.request("POST", pathOf(id, QStringLiteral("view")), valueBody("durationMs", kViewDurationMs));
        } catch (...) {
        }
    }(m_api, postId(m_post)));
}

void PostCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tintMenu();
    // The timer may have been dropped while the card was hidden, and showing it begins a new wait.
    scheduleImpression();
}

void PostCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintMenu();
}

// The card is made before it is put in its page, so its theme is known only
// once it is shown there (and again when the theme changes).
void PostCard::tintMenu()
{
    if (m_menu)
        m_menu->setIcon(QIcon(VelminaIcons::pixmap(postSymbolIcon(PostSymbol::more), 21, secondaryTextColor(this),
                                                   devicePixelRatioF())));
}

void PostCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The timer may go on; its ticks find the card invisible and leave the count at nothing.
    m_visibleSince.reset();
}

} // namespace velmina
