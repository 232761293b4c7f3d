/*
 * Builds the comment cards and the screen that holds them, and runs the requests for loading,
 * sending, attaching and acting on comments. A card reports taps through its callbacks; makeCard()
 * ties these to the screen, which does the work. The coroutines change the state fields and the
 * column's list, then mostly end in refresh(), which derives what is visible and enabled from
 * those fields. m_loading guards loadPage(), while m_sending is shared by send() and upload(). The
 * screen may be destroyed during a co_await, so the coroutines test a QPointer before they touch
 * members again.
 */
#include "ui/posts/post_comments_screen.h"

#include "l10n/tr.h"
#include "services/posts/post_comments.h"
#include "services/posts/post_formats.h"
#include "services/posts/post_record.h"
#include "services/posts/posts_notices.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/drafts/drafts_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_rich_text.h"
#include "ui/posts/post_video_screen.h"
#include "ui/posts/posts_clamped_text.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QUuid>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Lower-case suffixes without the dot, handed as they are to the pickFiles dependency in upload().
const QStringList kAttachmentExtensions{
    QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("webp"), QStringLiteral("mp4"),
    QStringLiteral("webm"), QStringLiteral("mov"),  QStringLiteral("pdf"),  QStringLiteral("txt"),  QStringLiteral("docx"),
    QStringLiteral("xlsx"), QStringLiteral("pptx"), QStringLiteral("zip")};

// A random UUID in the 8-4-4-4-12 form, 36 characters without braces. The screen takes one when it
// is built and a new one after a successful send, so a retry after a failure carries the same id
// as the first try.
QString newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The label takes no mouse input at all: a click on a file's name in an attachment row falls
// through to the row button beneath it, which would otherwise miss it.
QLabel *commentLine(const QString &text, double size, int weight, bool secondary)
{
    QLabel *label = bodyTextLabel(text, size, weight, secondary, true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString commentMenuLabel(const QString &key)
{
    if (key == QLatin1String("reply"))
        return l10n::tr(QStringLiteral("Ответить"));
    if (key == QLatin1String("edit"))
        return l10n::tr(QStringLiteral("Изменить"));
    if (key == QLatin1String("delete"))
        return l10n::tr(QStringLiteral("Удалить"));
    // Any key other than the three above gets the label for reporting, so a new menu key needs its
    // own case here and in commentMenuSymbol(), which falls back in the same way.
    return l10n::tr(QStringLiteral("Пожаловаться"));
}

PostSymbol commentMenuSymbol(const QString &key)
{
    if (key == QLatin1String("reply"))
        return PostSymbol::messageCircle;
    if (key == QLatin1String("edit"))
        return PostSymbol::pencil;
    if (key == QLatin1String("delete"))
        return PostSymbol::x;
    return PostSymbol::shield;
}

// Keeps the order of the attachments. Starting from an array rather than a default Json makes a
// comment without attachments send [] and not null.
Json mediaIds(const std::vector<Json> &attachments)
{
    Json ids = Json::array();
    for (const Json &media : attachments)
        ids.push_back(readText(media, {"id"}).toStdString());
    return ids;
}

// Bodies made outside the coroutines: g++ 12 refuses braced lists of
// their variables inside one.
Json commentBody(const QString &text, const std::vector<Json> &attachments)
{
    Json body = postsKeyBody("text", text.toStdString());
    // The media list goes into new comments and edits alike, even when empty, so an edit has to
    // start with the comment's present media in m_attachments; runCommentAction() sees to that.
    body["media"] = mediaIds(attachments);
    return body;
}

// Gives the revision exactly as it came in the comment, or a null Json when the comment has none.
// Edits and deletions send it back as expectedRevision.
Json revisionOf(const Json &comment)
{
    const Json *revision = field(comment, "revision");
    return revision ? *revision : Json();
}

} // namespace

// ---- one comment

PostCommentCard::PostCommentCard(const PostsApi &api, Json comment, Json post, bool focused, Callbacks callbacks,
                                 QWidget *parent)
    : QWidget(parent)
    , m_comment(std::move(comment))
    , m_post(std::move(post))
    , m_focused(focused)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("PostCommentCard"));
    AppState &state = api.appState();
    // A deleted comment gets neither menu nor like button, so m_menu and m_like stay null and
    // callers of menuButton() and likeButton() must expect that. The author, parent block, text
    // and media are still laid out.
    const bool deleted = readFlag(m_comment, {"deleted"});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(6);

    const Json author = commentAuthor(m_comment);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *avatar = new PostsAvatar(state, author, {.radius = 16, .upperInitial = true, .decodeFactor = 6, .byPixelRatio = false});
    avatar->setObjectName(QStringLiteral("PostCommentAvatar"));
    avatar->setCursor(Qt::PointingHandCursor);
    // The id is captured by value because author is a local of the constructor and is gone by the
    // time of a click.
    connect(avatar, &PostsAvatar::clicked, this, [this, id = idToString(field(author, "id"))] {
        if (m_callbacks.onAuthor)
            m_callbacks.onAuthor(id);
    });
    head->addWidget(avatar, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    QLabel *name = commentLine(postAuthorName(author), 14, 700, false);
    name->setObjectName(QStringLiteral("PostCommentAuthor"));
    who->addWidget(name);
    const Json *created = field(m_comment, "createdAt");
    // The age is worked out once, against the app's clock at the moment the card is built; the
    // label does not advance by itself while the card stands.
    QLabel *age = commentLine(formatPostTime(created ? *created : Json(), state.clock().nowMicros()), 11, 400, true);
    age->setObjectName(QStringLiteral("PostCommentAge"));
    who->addWidget(age);
    head->addLayout(who, 1);
    if (!deleted) {
        m_menu = new VelminaPopupMenuButton(
            [this] {
                QList<GlassMenuEntry> entries;
                // The entries are made from menuKeys() when the button asks for them; the key
                // travels as the entry's value and comes back to runMenu() unchanged.
                for (const QString &key : menuKeys())
                    entries.append(GlassMenuEntry{.value = key, .label = commentMenuLabel(key),
                                                  .icon = postSymbolIcon(commentMenuSymbol(key))});
                return entries;
            },
            [this](const QVariant &key) { runMenu(key.toString()); });
        m_menu->setObjectName(QStringLiteral("PostCommentMenu"));
        m_menu->setToolTip(l10n::tr(QStringLiteral("Действия с комментарием")));
        m_menu->setAccessibleName(m_menu->toolTip());
        m_menu->setAutoRaise(true);
        m_menu->setMinimumSize(36, 36);
        m_menu->setIconSize(QSize(19, 19));
        // The icon is a pixmap painted in a theme colour at the widget's pixel ratio, so it is
        // made inside the themed callback and not once in the constructor.
        whenThemed(m_menu, [](QWidget *widget) {
            auto *button = static_cast<QToolButton *>(widget);
            button->setIcon(QIcon(VelminaIcons::pixmap(postSymbolIcon(PostSymbol::more), 19, secondaryTextColor(widget),
                                                       widget->devicePixelRatioF())));
        });
        head->addWidget(m_menu, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    // An answer is known by its parent id, while the details of the parent may be absent. With a
    // parent named "Anna" the first line reads "Ответ: Anna"; without details, or with an empty
    // name, it says that the original comment is unavailable.
    if (commentParentId(m_comment)) {
        const std::optional<Json> info = commentParentInfo(m_comment);
        const QString answered = info ? readText(postsMap(field(*info, "author") ? *field(*info, "author") : Json()), {"name"})
                                      : QString();
        m_parent = makePostsRowButton(QStringLiteral("PostCommentParent"));
        auto *lines = new QVBoxLayout(m_parent);
        lines->setContentsMargins(10, 6, 10, 6);
        lines->setSpacing(2);
        lines->addWidget(new PostsClampedText(
            l10n::trFormat(QStringLiteral("Ответ: {0}"),
                           {answered.isEmpty() ? l10n::tr(QStringLiteral("исходный комментарий недоступен")) : answered}),
            1, 12, 600));
        // The answered text as a preview: its markers would show as typed.
        if (info)
            lines->addWidget(new PostsClampedText(notificationPreviewText(field(*info, "text")), 2, 12, 400));
        // Without the parent's details the block stays visible as a notice but cannot be clicked.
        m_parent->setEnabled(info.has_value());
        // A QPushButton computes its size hint from its own text and icon and ignores a layout set
        // on it, so without this minimum the lines inside would be cut off.
        m_parent->setMinimumHeight(lines->sizeHint().height());
        whenThemed(m_parent, [](QWidget *widget) {
            QColor tint = themeOf(widget).scheme.primary;
            tint.setAlphaF(0.08);
            widget->setStyleSheet(QStringLiteral("#PostCommentParent { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                                      .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alphaF()));
        });
        // Passes this card's own comment, not the parent: jumpToParent() reads the parent id from
        // it.
        connect(m_parent, &QPushButton::clicked, this, [this] {
            if (m_callbacks.onParent)
                m_callbacks.onParent(m_comment);
        });
        column->addWidget(m_parent);
    }

    auto *text = new PostRichText(readText(m_comment, {"text"}),
                                  PostTextActions{.onHashtagTap = [this](const QString &tag) {
                                                      if (m_callbacks.onHashtag)
                                                          m_callbacks.onHashtag(tag);
                                                  },
                                                  .onMentionTap = [this](const QString &handle) {
                                                      if (m_callbacks.onMention)
                                                          m_callbacks.onMention(handle);
                                                  }});
    text->setObjectName(QStringLiteral("PostCommentText"));
    column->addWidget(text);

    // Photos are gathered into one grid and everything else gets a row of its own below it. Media
    // of photo, pdf, photo thus shows a grid of two and then one file row, whatever the order in
    // the list. Videos are listed as rows too; openMedia() picks their player.
    const std::vector<Json> media = postsMapList(field(m_comment, "media") ? *field(m_comment, "media") : Json());
    std::vector<Json> photos;
    for (const Json &one : media)
        if (readText(one, {"kind"}) == QLatin1String("photo"))
            photos.push_back(one);
    if (!photos.empty())
        column->addWidget(new PostPhotoGrid(api, photos));
    for (const Json &one : media) {
        if (readText(one, {"kind"}) == QLatin1String("photo"))
            continue;
        QPushButton *row = makePostsRowButton(QStringLiteral("PostCommentFile"));
        row->setMinimumHeight(36);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(2, 2, 2, 2);
        line->setSpacing(8);
        line->addWidget(PostGlyph::inPrimary(PostSymbol::file, 18));
        line->addWidget(commentLine(readText(one, {"name"}), 13, 500, false), 1);
        // Captures a copy of the media, since the loop's reference points into a vector that ends
        // with the constructor.
        connect(row, &QPushButton::clicked, this, [this, one] {
            if (m_callbacks.onMedia)
                m_callbacks.onMedia(one);
        });
        column->addWidget(row);
    }

    if (!deleted) {
        const Json *likes = field(m_comment, "likesCount");
        // A likesCount that is missing or not a number is shown as 0. The tap changes nothing on
        // the card itself: the screen sends the reaction and puts the comment from the answer into
        // the list.
        m_like = new PostAction(PostSymbol::thumbsUp, l10n::tr(QStringLiteral("Нравится")),
                                formatCompactCount(likes && likes->is_number() ? likes->get<double>() : 0),
                                commentLiked(m_comment), [this] {
                                    if (m_callbacks.onAction)
                                        m_callbacks.onAction(QStringLiteral("like"), m_comment);
                                });
        m_like->setObjectName(QStringLiteral("PostCommentLike"));
        auto *actions = new QHBoxLayout;
        actions->addWidget(m_like);
        actions->addStretch(1);
        column->addLayout(actions);
    }
}

// What is offered depends on the comment and on its post, which is why the card keeps a copy of
// the post.
QStringList PostCommentCard::menuKeys() const
{
    return postCommentMenuKeys(m_comment, m_post);
}

// Forwards the key without checking it against menuKeys(); the caller is expected to pass one of
// the offered keys.
void PostCommentCard::runMenu(const QString &key)
{
    if (m_callbacks.onAction)
        m_callbacks.onAction(key, m_comment);
}

void PostCommentCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 border, which is stroked centred on the path. On a card 100
    // wide the box runs from 0.75 to 99.25 and the stroke from 0 to 100, so the widget's edge does
    // not clip it.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    painter.fillPath(shape, VelminaColors::of(this).raised());
    if (m_focused) {
        painter.setPen(QPen(themeOf(this).scheme.primary, 1.5));
        painter.drawPath(shape);
    }
}

// ---- the screen

PostCommentsScreen::PostCommentsScreen(const PostsApi &api, Json post, std::optional<QString> focusCommentId,
                                       bool embedded, PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_post(std::move(post))
    , m_embedded(embedded)
    , m_deps(std::move(deps))
    , m_focusId(std::move(focusCommentId))
    , m_clientId(newClientId())
{
    setObjectName(QStringLiteral("PostCommentsScreen"));
    // The column makes its cards through makeCard() and tells comments apart by commentId. It also
    // holds the list itself; the screen keeps no second copy.
    m_column = new PostsCardColumn([this](const Json &comment, QWidget *parent) { return makeCard(comment, parent); },
                                   commentId);
    m_column->setObjectName(QStringLiteral("post-comments-list"));
    auto *header = new QWidget;
    auto *headerLine = new QVBoxLayout(header);
    headerLine->setContentsMargins(0, 8, 0, 0);
    // The retry starts again from the first page, even if the page that failed was a later one.
    m_banner = makePostsTextButton(QString(), [this] { spawnDetached(loadPage(true)); }, header);
    m_banner->setObjectName(QStringLiteral("post-comments-error"));
    headerLine->addWidget(m_banner, 0, Qt::AlignHCenter);
    m_column->setHeader(header);
    m_column->setFooter(buildFooter());
    m_column->setBand(kColumnWidth, 10, 12);

    // With comments disabled no composer is built and its widgets, m_field and m_send among them,
    // stay null. refresh() and send() therefore test m_composerBox, and the edit action tests
    // m_field.
    QWidget *composer = postCommentsPolicy(m_post) == QLatin1String("disabled") ? nullptr : buildComposer();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (!m_embedded) {
        m_bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Комментарии")), {}, makePageBackButton(this), this);
        page->addWidget(new VelminaPageScaffold(m_bar, m_column, composer));
    } else {
        page->addWidget(m_column, 1);
        if (composer)
            page->addWidget(composer);
    }
    // An embedded screen has no title bar, so m_bar is null there and the column's own widget
    // takes its place as the third argument.
    m_pull = new TabPullRefresh(*this, *m_column, m_bar ? *m_bar : *m_column->widget(),
                                QStringLiteral("post-comments-refreshing"), [this] { return loadPage(true); });
    // Both calls need the banner, footer and composer built above. A QCoro task starts running at
    // once, so loadPage() reaches those widgets before the constructor returns.
    refresh();
    spawnDetached(loadPage(true));
}

PostCommentsScreen::~PostCommentsScreen() = default;

// Does nothing while a page is already on its way, because loadPage() returns at once when
// m_loading is set.
void PostCommentsScreen::startRefresh()
{
    spawnDetached(loadPage(true));
}

// A reference into the column's own list. Code that changes the list copies it first, edits the
// copy and hands that back through setList().
const std::vector<Json> &PostCommentsScreen::comments() const
{
    return m_column->posts();
}

// Covers only the cards that exist as widgets at this moment, which can be fewer than comments()
// holds.
std::vector<PostCommentCard *> PostCommentsScreen::cards() const
{
    std::vector<PostCommentCard *> built;
    for (const auto &[index, widget] : m_column->builtWidgets())
        if (auto *card = qobject_cast<PostCommentCard *>(widget))
            built.push_back(card);
    return built;
}

// Null means that no card is built for the id; the comment may still be in comments().
PostCommentCard *PostCommentsScreen::cardOf(const QString &id) const
{
    for (PostCommentCard *card : cards())
        if (commentId(card->comment()) == id)
            return card;
    return nullptr;
}

// Chips replaced by refreshChips() remain children of the row until the event loop deletes them,
// so those marked "gone" are left out.
QList<QWidget *> PostCommentsScreen::chips() const
{
    QList<QWidget *> shown;
    if (m_chipRow)
        for (QWidget *chip : m_chipRow->findChildren<QWidget *>(QStringLiteral("post-comment-attachment"), Qt::FindDirectChildrenOnly))
            if (!chip->property("gone").toBool())
                shown << chip;
    return shown;
}

QWidget *PostCommentsScreen::buildFooter()
{
    auto *footer = new QWidget;
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 8, 0, 8);
    m_spinner = new VelminaSpinner(28, 2.5, footer);
    m_spinner->setObjectName(QStringLiteral("post-comments-loading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_more = makePostsTextButton(l10n::tr(QStringLiteral("Показать ещё")), [this] { spawnDetached(loadPage(false)); },
                                 footer);
    m_more->setObjectName(QStringLiteral("post-comments-more"));
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    m_empty = bodyTextLabel(l10n::tr(QStringLiteral("Комментариев пока нет")), 15, 400, true, true);
    m_empty->setObjectName(QStringLiteral("post-comments-empty"));
    m_empty->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_empty);
    return footer;
}

QWidget *PostCommentsScreen::buildComposer()
{
    m_composerBox = new QWidget;
    m_composerBox->setObjectName(QStringLiteral("post-comments-composer"));
    auto *column = new QVBoxLayout(m_composerBox);
    column->setContentsMargins(10, 6, 10, 10);
    column->setSpacing(6);

    m_modeRow = new QWidget;
    auto *mode = new QHBoxLayout(m_modeRow);
    mode->setContentsMargins(4, 0, 0, 0);
    m_modeLine = bodyTextLabel(QString(), 13, 600, true);
    m_modeLine->setObjectName(QStringLiteral("post-comments-mode"));
    mode->addWidget(m_modeLine, 1);
    m_cancel = makeThemedIconButton(postSymbolIcon(PostSymbol::x), 18, l10n::tr(QStringLiteral("Отмена")), 36);
    m_cancel->setObjectName(QStringLiteral("post-comments-cancel"));
    // Leaves answer or edit mode and also drops the text and the attachments; refresh() then hides
    // the mode row and the chips.
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        resetComposer();
        refresh();
    });
    mode->addWidget(m_cancel);
    column->addWidget(m_modeRow);

    m_chipRow = new QWidget;
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    // The stretch keeps the chips to the left. It has to stay the last item, as refreshChips()
    // inserts before the last position.
    chips->addStretch(1);
    column->addWidget(m_chipRow);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_attach = makeThemedIconButton(postSymbolIcon(PostSymbol::imagePlus), 22,
                                    l10n::tr(QStringLiteral("Прикрепить фото, видео или файл")));
    m_attach->setObjectName(QStringLiteral("post-comments-attach"));
    connect(m_attach, &QToolButton::clicked, this, [this] { spawnDetached(upload()); });
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    // From here to the end of the method this local hides the field() helper that reads Json.
    auto *field = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Комментарий…")), .minLines = 1, .maxLines = 5, .maxLength = kMaxLength});
    field->setObjectName(QStringLiteral("post-comments-field"));
    m_field = field;
    // What was typed here before and left unsent comes back; an edit of a
    // comment already sent is not kept.
    const QString subject = QStringLiteral("post/") + postId(m_post);
    // The draft is restored before textChanged is connected, so putting it in does not write it
    // straight back to the store. Drafts are kept per post: post 42 uses the key "post/42".
    field->setPlainText(m_api.appState().drafts().commentDraft(subject));
    connect(field, &QPlainTextEdit::textChanged, this, [this, subject] {
        if (!m_editing)
            m_api.appState().drafts().setCommentDraft(subject, m_field->toPlainText());
    });
    row->addWidget(m_field, 1);
    m_send = new QToolButton;
    m_send->setObjectName(QStringLiteral("post-comments-send"));
    m_send->setToolTip(l10n::tr(QStringLiteral("Отправить комментарий")));
    m_send->setAccessibleName(m_send->toolTip());
    m_send->setFixedSize(44, 44);
    m_send->setIconSize(QSize(20, 20));
    whenThemed(m_send, [](QWidget *widget) {
        const VelminaTheme &theme = themeOf(widget);
        auto *button = static_cast<QToolButton *>(widget);
        button->setIcon(QIcon(VelminaIcons::pixmap(postSymbolIcon(PostSymbol::send), 20, theme.scheme.onPrimary,
                                                   widget->devicePixelRatioF())));
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 22px; }"
                                             "QToolButton:disabled { background: %2; }")
                                  .arg(theme.scheme.primary.name(), secondaryTextColor(widget, 0.3).name(QColor::HexArgb)));
    });
    connect(m_send, &QToolButton::clicked, this, [this] { spawnDetached(send()); });
    m_sendSpinner = new VelminaSpinner(18, 2, m_send);
    m_sendSpinner->setObjectName(QStringLiteral("post-comments-sending"));
    // Centres the spinner of 18 in the button of 44: (44 - 18) / 2 = 13. A change to either size
    // has to change this too.
    m_sendSpinner->move(13, 13);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(row);
    return m_composerBox;
}

// The callbacks capture the screen's bare pointer, so a card must not outlive the screen. Whether
// a card has the focus border is settled here, when it is built, and a later change of m_focusId
// shows only on cards built after it.
QWidget *PostCommentsScreen::makeCard(const Json &comment, QWidget *parent)
{
    PostCommentCard::Callbacks callbacks;
    callbacks.onAction = [this](const QString &action, const Json &one) { spawnDetached(runCommentAction(action, one)); };
    callbacks.onParent = [this](const Json &one) { jumpToParent(one); };
    callbacks.onAuthor = [this](const QString &id) { openPostsProfilePage(this, m_api, id, m_deps); };
    callbacks.onHashtag = [this](const QString &tag) { openPostsSearchPage(this, m_api, tag); };
    callbacks.onMention = [this](const QString &handle) { spawnDetached(openPostsProfileByHandle(this, m_api, handle, m_deps)); };
    callbacks.onMedia = [this](const Json &media) { openMedia(media); };
    return new PostCommentCard(m_api, comment, m_post, m_focusId && commentId(comment) == *m_focusId,
                               std::move(callbacks), parent);
}

void PostCommentsScreen::openMedia(const Json &media)
{
    // The cast gives both branches of the conditional one type, as the two page classes are
    // different pointer types. Whatever is not a video opens as a file; photos do not come this
    // way, since the card's rows skip them.
    QWidget *page = readText(media, {"kind"}) == QLatin1String("video")
                        ? static_cast<QWidget *>(new PostVideoScreen(m_api, media, m_deps))
                        : new PostFileScreen(m_api, media, m_deps.saveDialog);
    spawnDetached(withoutResult(openPostsPage(this, m_api.appState(), page, QStringLiteral("posts/media"))));
}

void PostCommentsScreen::setList(std::vector<Json> comments)
{
    m_column->setPosts(std::move(comments));
}

// Derives the widgets from the state fields and starts no request, so it can be called after any
// change to them. It may run with or without a composer.
void PostCommentsScreen::refresh()
{
    m_banner->setVisible(m_error.has_value());
    if (m_error)
        m_banner->setText(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_error}));
    m_spinner->setVisible(m_loading);
    // While a page loads the spinner stands in for this button; afterwards the button shows only
    // if the last answer brought a cursor.
    m_more->setVisible(!m_loading && m_nextCursor.has_value());
    m_more->setEnabled(!m_loading);
    // A page that failed to come is not a post without comments: the
    // banner says what happened.
    m_empty->setVisible(!m_loading && !m_nextCursor && comments().empty() && !m_error);
    if (m_composerBox) {
        // At most one of the two modes is set, because starting either one resets the other. With
        // neither, the row is hidden and the old text in m_modeLine does not matter.
        m_modeRow->setVisible(m_replyTo || m_editing);
        if (m_editing)
            m_modeLine->setText(l10n::tr(QStringLiteral("Редактирование")));
        else if (m_replyTo)
            m_modeLine->setText(l10n::trFormat(QStringLiteral("Ответ: {0}"), {postAuthorName(commentAuthor(*m_replyTo))}));
        m_attach->setEnabled(!m_sending);
        m_send->setEnabled(!m_sending);
        // m_sending is also set during an upload, so the send button is blocked and shows its
        // spinner then too. The icon is shrunk to nothing to make room for the spinner.
        m_sendSpinner->setVisible(m_sending);
        m_send->setIconSize(m_sending ? QSize(0, 0) : QSize(20, 20));
        refreshChips();
    }
}

void PostCommentsScreen::refreshChips()
{
    // Rebuilds all chips from m_attachments. The old ones are hidden and deleted later, not at
    // once, because this can run from the click of a remove button that sits inside one of them.
    // The mark keeps chips() from counting them meanwhile.
    for (QWidget *old : m_chipRow->findChildren<QWidget *>(QStringLiteral("post-comment-attachment"), Qt::FindDirectChildrenOnly)) {
        old->setProperty("gone", true);
        old->hide();
        old->deleteLater();
    }
    auto *line = static_cast<QHBoxLayout *>(m_chipRow->layout());
    for (std::size_t i = 0; i < m_attachments.size(); ++i) {
        auto *chip = new QWidget(m_chipRow);
        chip->setObjectName(QStringLiteral("post-comment-attachment"));
        auto *inside = new QHBoxLayout(chip);
        inside->setContentsMargins(10, 2, 2, 2);
        inside->setSpacing(2);
        const QString name = readText(m_attachments[i], {"name"});
        QLabel *label = bodyTextLabel(name.isEmpty() ? QStringLiteral("Фото") : name, 13, 500, false);
        label->setObjectName(QStringLiteral("post-comment-attachment-name"));
        inside->addWidget(label);
        QToolButton *remove = makeThemedIconButton(postSymbolIcon(PostSymbol::x), 14, l10n::tr(QStringLiteral("Убрать")), 28);
        remove->setObjectName(QStringLiteral("post-comment-attachment-remove"));
        // Removes by id and not by index, so the button still hits its own attachment after others
        // have been added or taken away.
        connect(remove, &QToolButton::clicked, this, [this, id = readText(m_attachments[i], {"id"})] {
            std::erase_if(m_attachments, [&](const Json &media) { return readText(media, {"id"}) == id; });
            refreshChips();
        });
        inside->addWidget(remove);
        whenThemed(chip, [](QWidget *widget) {
            widget->setStyleSheet(QStringLiteral("#post-comment-attachment { background: %1; border-radius: 14px; }")
                                      .arg(VelminaColors::of(widget).raised().name()));
        });
        // Old chips still in the layout count here as well, but the stretch is last in any case,
        // so new chips land after the earlier ones and before the stretch, in the order of
        // m_attachments.
        line->insertWidget(line->count() - 1, chip);
    }
    m_chipRow->setVisible(!m_attachments.empty());
}

// m_editing must be emptied before the field is cleared: the textChanged handler stores the text
// only outside an edit, and this way the empty text replaces the draft of the comment just sent.
void PostCommentsScreen::resetComposer()
{
    m_replyTo.reset();
    m_editing.reset();
    m_attachments.clear();
    m_field->clear();
}

// With reset it asks for the first page and brings the focused comment to the front; without it,
// it goes on from m_nextCursor. If it fails, the list and the cursor stay as they were, so the
// button for more asks for the same page again.
QCoro::Task<> PostCommentsScreen::loadPage(bool reset)
{
    if (m_loading)
        co_return;
    // Set before the first co_await, so that a second call finds it and returns. Each way out that
    // still has a screen must reach the line that clears it.
    m_loading = true;
    refresh();
    QPointer<PostCommentsScreen> self(this);
    // The api, the post id, the cursor and the focus are copied into the coroutine's frame, so the
    // requests can finish without reading a screen that has gone.
    const PostsApi api = m_api;
    const QString post = postId(m_post);
    const std::optional<QString> cursor = reset ? std::nullopt : m_nextCursor;
    const std::optional<QString> focus = reset ? m_focusId : std::nullopt;
    std::exception_ptr failure;
    try {
        const Json answer = co_await api.request("GET", postCommentsPath(post, cursor));
        const Json *items = field(answer, "items");
        std::vector<Json> page = postsMapList(items ? *items : Json());
        if (focus) {
            std::optional<Json> fetched;
            // A focused comment further down the thread is not on the first page, so it is fetched
            // on its own. If that fails too, fetched stays empty and the page is shown all the
            // same.
            const bool onPage = std::any_of(page.begin(), page.end(), [&](const Json &c) { return commentId(c) == *focus; });
            if (!onPage) {
                // Shown without it when it cannot be had.
                try {
                    const Json one = co_await api.request("GET", commentPath(*focus));
                    const Json *comment = field(one, "comment");
                    fetched = postsMap(comment ? *comment : Json());
                } catch (...) {
                }
            }
            page = focusedFirst(std::move(page), *focus, fetched, post);
        }
        if (!self)
            co_return;
        // The list is read only now, after the requests: a send or a like may have changed it
        // while they were out.
        std::vector<Json> listed = comments();
        takeCommentsPage(listed, std::move(page), reset);
        m_nextCursor = readOptionalText(answer, {"nextCursor"});
        m_error.reset();
        setList(std::move(listed));
    } catch (...) {
        // The handler touches no member, since the screen may be gone; the error is turned into
        // text only after the check below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_error = postsErrorText(failure);
    m_loading = false;
    refresh();
}

// One path for new comments, answers and edits; m_editing and m_replyTo decide which. On failure
// or refused consent the text, attachments and mode are left alone, so the person can try again.
QCoro::Task<> PostCommentsScreen::send()
{
    if (m_sending || !m_composerBox)
        co_return;
    m_sending = true;
    refresh();
    QPointer<PostCommentsScreen> self(this);
    // A consent sheet over the page takes the keyboard, and on closing
    // hands it to the first control it finds, a card's menu button that
    // then wore its focus frame: the person typing gets the field back.
    const bool typing = m_field->hasFocus();
    // Focus is noted before the consent step, which may take it away. The lambda uses the bare
    // this, so it may be called only after self has been tested.
    const auto backToField = [this, typing] {
        if (typing && m_field->isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    };
    const PostsApi api = m_api;
    std::exception_ptr failure;
    try {
        bool allowed = true;
        if (m_deps.discussion.consent) {
            auto asking = m_deps.discussion.consent(this, QStringLiteral("comments"));
            allowed = co_await std::move(asking);
        }
        if (!self)
            co_return;
        if (!allowed) {
            m_sending = false;
            refresh();
            backToField();
            co_return;
        }
        // Read after the consent step, so the body holds the text and attachments as they are when
        // it has been passed.
        Json body = commentBody(m_field->toPlainText(), m_attachments);
        Json answer;
        if (m_editing) {
            // The revision the comment had when editing began goes along, so the server can notice
            // that it has changed since.
            body["expectedRevision"] = revisionOf(*m_editing);
            answer = co_await api.request("PATCH", commentPath(commentId(*m_editing)), body);
        } else {
            // Renewed only after a success, so pressing send again after a failure repeats the
            // same id for the same comment.
            body["clientId"] = m_clientId.toStdString();
            if (m_replyTo)
                body["parentId"] = commentId(*m_replyTo).toStdString();
            answer = co_await api.request("POST", postCommentsPath(postId(m_post)), body);
        }
        if (!self)
            co_return;
        const Json *comment = field(answer, "comment");
        std::vector<Json> listed = comments();
        // The comment from the answer goes to the front for an edit as well as for a new one,
        // which is why the column is then scrolled to the top.
        putCommentFirst(listed, postsMap(comment ? *comment : Json()));
        setList(std::move(listed));
        resetComposer();
        m_clientId = newClientId();
        m_error.reset();
        m_column->verticalScrollBar()->setValue(0);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_error = postsErrorText(failure);
    m_sending = false;
    refresh();
    backToField();
}

// Each picked file is uploaded at once, before the comment is sent; the comment itself then names
// the uploaded media by id only.
QCoro::Task<> PostCommentsScreen::upload()
{
    if (m_sending || !m_deps.discussion.pickFiles)
        co_return;
    QPointer<PostCommentsScreen> self(this);
    const PostsApi api = m_api;
    auto picking = m_deps.discussion.pickFiles(this, kAttachmentExtensions);
    const std::optional<std::vector<PostUploadFile>> picked = co_await std::move(picking);
    if (!self || !picked || picked->empty())
        co_return;
    // The limit is checked for the whole pick before anything is uploaded. With 2 attached,
    // picking 1 is accepted, as 2 + 1 = 3, but picking 2 is refused as a whole and nothing is
    // added.
    if (m_attachments.size() + picked->size() > static_cast<std::size_t>(kMaxAttachments)) {
        showPostsSnack(this, l10n::tr(QStringLiteral("До трёх вложений в комментарии")));
        co_return;
    }
    // Shares its flag with send(), so a comment cannot start on its way while one of its files is
    // still being uploaded.
    m_sending = true;
    refresh();
    std::exception_ptr failure;
    for (const PostUploadFile &file : *picked) {
        try {
            const QByteArray bytes = co_await readUploadBytes(file);
            const Json media = co_await api.uploadMedia(bytes, file.name);
            if (!self)
                co_return;
            m_attachments.push_back(media);
            refreshChips();
        } catch (...) {
            failure = std::current_exception();
        }
        // Stops at the first failure and keeps what was uploaded before it. If the second of three
        // files fails, the first stays as a chip and the third is not tried.
        if (failure)
            break;
    }
    if (!self)
        co_return;
    if (failure)
        showPostsSnack(this, failure);
    m_sending = false;
    refresh();
}

// Takes both arguments by value: it runs detached, and the comment passed in belongs to a card
// that may be replaced while a request is out. Answering and editing only change the composer and
// return before any request.
QCoro::Task<> PostCommentsScreen::runCommentAction(QString action, Json comment)
{
    if (action == QLatin1String("reply")) {
        m_replyTo = comment;
        m_editing.reset();
        refresh();
        co_return;
    }
    if (action == QLatin1String("edit")) {
        // m_editing must be set before the text goes into the field; otherwise the textChanged
        // handler would store the old comment as the unsent draft for this post.
        m_editing = comment;
        m_replyTo.reset();
        if (m_field)
            m_field->setPlainText(readText(comment, {"text"}));
        const Json *media = field(comment, "media");
        // The comment's media become chips, because the edit sends the full list of ids: a chip
        // removed here is a file left out of the edited comment.
        m_attachments = postsMapList(media ? *media : Json());
        refresh();
        co_return;
    }
    QPointer<PostCommentsScreen> self(this);
    const PostsApi api = m_api;
    const QString id = commentId(comment);
    std::exception_ptr failure;
    bool reload = false;
    try {
        if (action == QLatin1String("delete")) {
            (void)co_await api.request("DELETE", commentPath(id), postsKeyBody("expectedRevision", revisionOf(comment)));
            reload = true;
        } else if (action == QLatin1String("report")) {
            co_await reportPostsContent(this, api, postId(m_post), id);
        } else {
            // Every remaining action is treated as a like. It toggles by the state in the card's
            // copy: a liked comment sends 0, any other sends 1.
            const Json answer = co_await api.request("PUT", commentPath(id, QStringLiteral("reaction")),
                                                     postsKeyBody("value", commentLiked(comment) ? 0 : 1));
            if (!self)
                co_return;
            const Json *changed = field(answer, "comment");
            std::vector<Json> listed = comments();
            replaceComment(listed, postsMap(changed ? *changed : Json()));
            setList(std::move(listed));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showPostsSnack(this, failure);
        co_return;
    }
    // A deletion loads the list again from the first page instead of removing the card here; a
    // like has already put its changed comment into the list.
    if (reload)
        co_await loadPage(true);
}

// Makes the parent the focused comment and loads from the start, so that loadPage() places it
// first, fetching it if it is not on the page. The focus stays in m_focusId, so later refreshes
// keep it on top.
void PostCommentsScreen::jumpToParent(const Json &comment)
{
    const std::optional<QString> parent = commentParentId(comment);
    if (!parent)
        return;
    m_focusId = parent;
    // The pointer is a parameter and not a capture: the lambda object is a temporary that dies at
    // the end of this statement, while parameters are copied into the coroutine's frame and last
    // through the wait.
    spawnDetached([](QPointer<PostCommentsScreen> self) -> QCoro::Task<> {
        co_await self->loadPage(true);
        if (self && self->isVisible())
            self->m_column->verticalScrollBar()->setValue(0);
    }(QPointer<PostCommentsScreen>(this)));
}

// Opens the screen with its own title bar and no focused comment. It returns without waiting for
// the page to close, and whatever result the page gives is dropped.
void openPostCommentsPage(QWidget *context, const PostsApi &api, const Json &post, const PostsDeps &deps)
{
    spawnDetached(withoutResult(pushPostsPage(context, api, new PostCommentsScreen(api, post, std::nullopt, false, deps),
                                              QStringLiteral("posts/comments/") + postId(post))));
}

} // namespace velmina
