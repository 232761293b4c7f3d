/*
 * Leads a user from choosing what to create, through a form, to the open chat. The chooser opens
 * the form for a group, channel or bot, or asks for an invite code; for a group the form opens a
 * friend picker first. Each page closes with a CreatedChat, and the page below takes it as its own
 * result and closes too, until openCreateChat() shows a notice or the bot's token and opens the
 * chat. The pages wait in coroutines and hold a shared alive flag that their destructors clear, so
 * it must be tested after a wait before the page is touched.
 */
#include "ui/new_chat/create_chat_screen.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <stdexcept>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// 20 MiB, that is 20,971,520 bytes; a file of exactly this size still passes the test in
// pickAvatar().
constexpr qint64 kMaxAvatarBytes = 20 * 1024 * 1024;

QColor accentOf(const QWidget *w)
{
    return VelminaColors::of(w).accent;
}

// With replace set, the message takes the place of the one on show. Without an overlay host around
// the page nothing is shown.
void showPageSnack(const QWidget *page, const QString &text, bool replace = false)
{
    if (OverlayHost *host = OverlayHost::of(page)) {
        if (replace)
            host->replaceSnack(text);
        else
            host->showSnack(text);
    }
}

// Turns a page's result into a CreatedChat. A page closed without a result, or with a value of
// another type, gives nullopt, which the callers take as nothing created.
std::optional<CreatedChat> createdChatOf(const std::optional<QVariant> &result)
{
    if (!result || !result->canConvert<CreatedChat>())
        return std::nullopt;
    return result->value<CreatedChat>();
}

// The picture of the form: a 72 px circle with the kind's icon or the
// picked picture, and a small badge at its lower right.
class FormPictureButton : public QAbstractButton {
public:
    explicit FormPictureButton(VelminaIcon icon)
        : m_icon(icon)
    {
        setFixedSize(80, 80);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr(QStringLiteral("Выбрать изображение")));
    }
    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The circle is centred in the 80 px button, with its middle at (40, 40) and 4 px free on
        // each side.
        const QRectF circle(4, 4, 72, 72);
        QPainterPath clip;
        clip.addEllipse(circle);
        if (!m_picture.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            // Scales the picture to cover the circle, keeping its shape, and lets the clip cut the
            // rest. A 200 x 100 picture becomes 144 x 72 and is drawn from x = 40 - 72 = -32, so
            // its middle part shows.
            const QSizeF size = QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(circle.center() - QPointF(size.width(), size.height()) / 2, size), m_picture);
            painter.restore();
        } else {
            QColor disc = c.accent;
            disc.setAlphaF(0.14);
            painter.fillPath(clip, disc);
            VelminaIcons::paint(painter, QRectF(circle.center() - QPointF(16, 16), QSizeF(32, 32)), m_icon, c.accent);
        }
        // The badge reaches to 78, and its 2 px outline adds 1 px more, so it still fits into the
        // 80 px button. The outline has the page's background colour, which sets the badge off
        // from the picture.
        const QRectF badge(54, 54, 24, 24);
        painter.setPen(QPen(c.bgBody, 2));
        painter.setBrush(c.accent);
        painter.drawEllipse(badge);
        VelminaIcons::paint(painter, badge.adjusted(5, 5, -5, -5), newChatIcons::camera(), c.onPrimary());
    }

private:
    VelminaIcon m_icon;
    QImage m_picture;
};

// The colour and font are set inside whenThemed(), so that they are read from the theme in force
// and not fixed when the button is made.
QToolButton *formTextButton(const QString &text)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    whenThemed(button, [](QWidget *w) {
        QFont font = w->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    return button;
}

struct KindTexts {
    QString title, namePlaceholder, nameIconLabel, handlePlaceholder, action;
    VelminaIcon icon;
};

// Any kind other than "bot" and "channel" gets the group texts. The group's action reads "Далее",
// as its form leads on to the friend picker and creates nothing itself.
KindTexts kindTexts(const QString &kind)
{
    if (kind == u"bot")
        return {l10n::tr(QStringLiteral("Новый бот")), l10n::tr(QStringLiteral("Имя бота")),
                l10n::tr(QStringLiteral("Имя бота")), QStringLiteral("@username_bot"),
                l10n::tr(QStringLiteral("Создать бота")), newChatIcons::bot()};
    if (kind == u"channel")
        return {l10n::tr(QStringLiteral("Новый канал")), l10n::tr(QStringLiteral("Название")),
                l10n::tr(QStringLiteral("Название канала")), l10n::tr(QStringLiteral("@айди")),
                l10n::tr(QStringLiteral("Создать канал")), newChatIcons::channel()};
    return {l10n::tr(QStringLiteral("Новая группа")), l10n::tr(QStringLiteral("Название")),
            l10n::tr(QStringLiteral("Название группы")), l10n::tr(QStringLiteral("@айди")),
            l10n::tr(QStringLiteral("Далее")), newChatIcons::group()};
}

// Used by both the form and the friend picker. The draft's creation key goes along unchanged, so a
// second try with the same draft carries the same key as the first.
ChatActions::CreateChatRequest requestOf(const ChatCreationDraft &draft)
{
    return {.type = draft.kind,
            .name = draft.name,
            .handle = draft.handle,
            .description = draft.description,
            .creationKey = draft.creationKey,
            .avatar = {.bytes = draft.avatarBytes, .fileName = draft.avatarFileName}};
}

// Prefers the name in the server's answer and falls back to the typed one when the answer has
// none.
QString createdTitle(const Json &chat, const QString &fallback)
{
    const QString name = readText(chat, {"name"});
    return name.isEmpty() ? fallback : name;
}

} // namespace

// ---- the opener -------------------------------------------------------------

QCoro::Task<> openCreateChat(QPointer<QWidget> context, NewChatContext deps)
{
    // The context is a QPointer because it can be deleted during any of the waits below; it is
    // tested again after each one that is followed by more work.
    if (!context)
        co_return;
    auto opening = openInRightPanel(context, new CreateChatScreen(deps));
    const std::optional<CreatedChat> created = createdChatOf(co_await std::move(opening));
    if (!created || !context)
        co_return;
    // The notice is shown on the context's host, since the page that made the chat has closed by
    // now, and stays for five seconds.
    if (created->notice) {
        if (OverlayHost *host = OverlayHost::of(context))
            host->showSnack(*created->notice, std::nullopt, std::chrono::seconds(5));
    } else if (created->isBot && !created->botToken.value_or(QString()).isEmpty()) {
        auto showing = showBotTokenDialog(context, *created->botToken, deps.copy);
        // The chat opens only after the token dialog has closed, so the token is not covered by a
        // new page.
        co_await std::move(showing);
        if (!context)
            co_return;
    }
    const ChatSelection selection{.chatId = created->chatId, .title = created->title};
    // Without a page factory the chat is handed to whoever takes open requests around the context;
    // if there is none, nothing opens.
    if (!deps.chatPage) {
        if (ChatOpenRequests *requests = ChatOpenRequests::of(context))
            requests->open(selection);
        co_return;
    }
    // The close callback is made before the page it closes, so it gets a shared slot that is
    // filled from the factory's result.
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = deps.chatPage(selection, [page] {
        // Pops only while this chat's own page is on top. If another page lies above it, or the
        // page is gone, the callback does nothing, as pop() would take away the wrong page.
        if (*page)
            if (Navigator *navigator = Navigator::of(*page); navigator && navigator->top() == navigator->routePageOf(*page))
                navigator->pop();
    });
    auto chat = openInRightPanel(context, *page);
    co_await std::move(chat);
}

// ---- the chooser ------------------------------------------------------------

CreateChatScreen::CreateChatScreen(NewChatContext deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("CreateChatScreen"));
    const NewChatPageParts parts = newChatPage(this, l10n::tr(QStringLiteral("Новый чат")));
    QLabel *caption = newChatNote(l10n::tr(QStringLiteral("Что вы хотите сделать?")), 14);
    caption->setContentsMargins(6, 8, 6, 10);
    parts.column->addWidget(caption);
    const auto success = [](const QWidget *w) { return VelminaColors::of(w).success(); };
    m_rows = {new NewChatActionRow(newChatIcons::group(), accentOf, l10n::tr(QStringLiteral("Создать группу")),
                                   l10n::tr(QStringLiteral("Общий чат и приглашение друзей"))),
              new NewChatActionRow(newChatIcons::channel(), accentOf, l10n::tr(QStringLiteral("Создать канал")),
                                   l10n::tr(QStringLiteral("Публикуйте посты для аудитории"))),
              new NewChatActionRow(newChatIcons::bot(), success, l10n::tr(QStringLiteral("Создать бота")),
                                   l10n::tr(QStringLiteral("Подключите бота через Bot API"))),
              new NewChatActionRow(newChatIcons::join(), accentOf, l10n::tr(QStringLiteral("Вступить по коду или ссылке")),
                                   l10n::tr(QStringLiteral("Откройте приглашение в группу или канал")))};
    // The order matches the first three entries of m_rows, since the loop pairs them by index. A
    // new row must be added at the same place in both lists, and the join row is addressed by the
    // fixed index 3 here and in setJoining().
    const QStringList kinds{QStringLiteral("group"), QStringLiteral("channel"), QStringLiteral("bot")};
    for (int i = 0; i < 3; ++i) {
        m_rows.at(i)->setObjectName(QStringLiteral("create-") + kinds.at(i));
        // The kind is captured by value, so each row keeps its own after the loop has moved on.
        // spawnDetached() starts the coroutine without anyone waiting for it.
        connect(m_rows.at(i), &QAbstractButton::clicked, this, [this, kind = kinds.at(i)] { spawnDetached(openDetails(kind)); });
    }
    m_rows.at(3)->setObjectName(QStringLiteral("create-join"));
    connect(m_rows.at(3), &QAbstractButton::clicked, this, [this] { spawnDetached(joinByInvite()); });
    parts.column->addWidget(newChatCard({m_rows.begin(), m_rows.end()}));
    parts.column->addStretch(1);
}

CreateChatScreen::~CreateChatScreen()
{
    *m_alive = false;
}

// Locks all four rows while an invitation is checked, and the join row's subtitle tells what is
// going on. The other branch restores the very text the constructor gave that row, so the two must
// be changed together.
void CreateChatScreen::setJoining(bool joining)
{
    m_joining = joining;
    for (NewChatActionRow *row : m_rows)
        row->setEnabled(!joining);
    m_rows.at(3)->setSubtitle(joining ? l10n::tr(QStringLiteral("Проверяем приглашение…"))
                                      : l10n::tr(QStringLiteral("Откройте приглашение в группу или канал")));
}

QCoro::Task<> CreateChatScreen::openDetails(QString kind)
{
    // One flow at a time: m_opening covers an open form or code dialog, m_joining the request to
    // the server. A second click that gets in before the new page covers the rows ends here.
    if (m_joining || m_opening)
        co_return;
    m_opening = true;
    // A copy of the shared pointer lives in the coroutine's frame. It can be read after the page
    // is deleted, which a member could not.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QVariant> result;
    try {
        auto pushing = openInRightPanel(this, new ChatDetailsScreen(m_deps, kind));
        result = co_await std::move(pushing);
    } catch (...) {
        // Without this reset an exception would leave the flag set, and the rows would not react
        // any more.
        if (*alive)
            m_opening = false;
        throw;
    }
    if (!*alive)
        co_return;
    m_opening = false;
    // A form left without creating anything brings no CreatedChat, and the chooser stays open for
    // another choice. isClosing() keeps a page that is already on its way out from being closed
    // twice.
    if (const std::optional<CreatedChat> created = createdChatOf(result); created && !isClosing())
        closeNewChatPage(this, QVariant::fromValue(*created));
}

QCoro::Task<> CreateChatScreen::joinByInvite()
{
    if (m_joining || m_opening)
        co_return;
    m_opening = true;
    const std::shared_ptr<bool> alive = m_alive;

    auto *field = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Код или ссылка")), .autofocus = true});
    // Object names, here and on the other widgets, are plain identifiers and not translated texts.
    field->setObjectName(QStringLiteral("join-code"));
    field->setAccessibleName(l10n::tr(QStringLiteral("Код или ссылка")));
    auto dialogSlot = std::make_shared<QPointer<QWidget>>();
    // Shared by the button and the field's submit signal. It closes the dialog with the trimmed
    // text as its answer, and for blank text it does nothing, since submitting from the field does
    // not pass through the disabled button.
    const auto submit = [dialogSlot, field = QPointer<VelminaDialogTextField>(field)] {
        if (!field || !*dialogSlot)
            return;
        const QString text = field->text().trimmed();
        if (!text.isEmpty())
            closeEnclosingLayer(*dialogSlot, QVariant(text));
    };
    // Closes without a value, so the code read below is empty and the flow ends quietly.
    auto *cancel = new VelminaDialogAction({l10n::tr(QStringLiteral("Отмена")), [dialogSlot] {
                                                if (*dialogSlot)
                                                    closeEnclosingLayer(*dialogSlot);
                                            }});
    auto *join = new VelminaDialogAction({l10n::tr(QStringLiteral("Вступить")), submit, true});
    join->setObjectName(QStringLiteral("join-submit"));
    join->setEnabled(false);
    // The button is the connection's context, so the connection goes away with it. Text of spaces
    // alone keeps it disabled: "  " trims to nothing.
    connect(field, &QPlainTextEdit::textChanged, join,
            [join, field] { join->setEnabled(!field->text().trimmed().isEmpty()); });
    connect(field, &VelminaDialogTextField::submitted, field, submit);
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Приглашение")), .content = field, .actions = {cancel, join}, .maxWidth = 440});
    dialog->setObjectName(QStringLiteral("join-dialog"));
    *dialogSlot = dialog;
    std::optional<QVariant> answer;
    try {
        auto showing = showVelminaDialog(this, dialog);
        answer = co_await std::move(showing);
    } catch (...) {
        if (*alive)
            m_opening = false;
        throw;
    }
    if (!*alive)
        co_return;
    m_opening = false;
    // A dismissed dialog and an empty answer both come out as an empty string here.
    const QString code = answer ? answer->toString().trimmed() : QString();
    if (code.isEmpty() || isClosing())
        co_return;

    // From here m_joining takes over from m_opening as the lock, with no wait between the two, so
    // no click can slip in.
    setJoining(true);
    AppState &state = *m_deps.state;
    // Made before the request starts, because holds() compares with the state noted here. Made
    // after the wait, it could not see a change of account that happened during it.
    const WaitGuard noted(state);
    try {
        auto joining = state.chatActions().joinByInvite(code);
        const JoinChatResult result = co_await std::move(joining);
        if (!*alive)
            co_return;
        // The answer belongs to the account that asked. Throwing leads to the general message
        // below and keeps this chat from being opened in another account.
        if (!noted.holds())
            throw std::runtime_error("the account changed while joining");
        // The order matters: an error goes first, then a request that awaits approval, and only
        // then an id that can be opened. An answer with none of the three shows nothing and merely
        // unlocks the rows.
        if (result.error) {
            showPageSnack(this, *result.error, true);
        } else if (result.pendingApproval) {
            showPageSnack(this, l10n::tr(QStringLiteral("Заявка отправлена. Дождитесь одобрения.")), true);
        } else if (result.chatId && !result.chatId->isEmpty()) {
            // The chat may not be in the loaded list yet, so its title falls back to a plain
            // "Чат".
            const ChatPtr chat = state.chats().chatById(*result.chatId);
            const QString title = chat ? state.chats().chatTitle(chat.get()) : l10n::tr(QStringLiteral("Чат"));
            // Unlocked before closing, as the return skips the unlocking at the end.
            setJoining(false);
            closeNewChatPage(this, QVariant::fromValue(CreatedChat{.chatId = *result.chatId, .title = title}));
            co_return;
        }
    } catch (const StaleAnswer &) {
        // Joined in another account, or not at all: nothing to tell this one.
    } catch (...) {
        // Both the snack and the unlocking touch the page, so a page deleted during the request
        // ends the coroutine here.
        if (!*alive)
            co_return;
        showPageSnack(this, l10n::tr(QStringLiteral("Не удалось открыть приглашение. Попробуйте ещё раз.")), true);
    }
    // Reached after an error, a pending request or a stale answer: the chooser stays open and its
    // rows work again.
    if (*alive)
        setJoining(false);
}

// ---- the form ---------------------------------------------------------------

ChatDetailsScreen::ChatDetailsScreen(NewChatContext deps, QString kind, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_kind(std::move(kind))
    , m_creationKey(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setObjectName(QStringLiteral("ChatDetailsScreen"));
    const KindTexts texts = kindTexts(m_kind);
    const NewChatPageParts parts = newChatPage(this, texts.title, nullptr, true);

    // Kept in m_picture as a plain button; pickAvatar() casts it back to FormPictureButton, so
    // nothing else may be stored there.
    auto *picture = new FormPictureButton(texts.icon);
    picture->setObjectName(QStringLiteral("form-picture"));
    m_picture = picture;
    parts.column->addSpacing(8);
    parts.column->addWidget(picture, 0, Qt::AlignHCenter);
    m_addPhoto = formTextButton(l10n::tr(QStringLiteral("Добавить фото")));
    m_addPhoto->setObjectName(QStringLiteral("form-add-photo"));
    parts.column->addWidget(m_addPhoto, 0, Qt::AlignHCenter);
    parts.column->addSpacing(12);
    // The circle and the text button do the same. The test of m_creating keeps the picture from
    // changing while the draft is being sent.
    for (QAbstractButton *button : {m_picture, m_addPhoto})
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (!m_creating)
                spawnDetached(pickAvatar());
        });

    m_name = new NewChatField(texts.icon, texts.namePlaceholder, texts.nameIconLabel);
    m_name->setObjectName(QStringLiteral("form-name"));
    parts.column->addWidget(m_name);
    parts.column->addSpacing(10);
    m_handle = new NewChatField(newChatIcons::handle(), texts.handlePlaceholder, l10n::tr(QStringLiteral("Уникальный айди")));
    m_handle->setObjectName(QStringLiteral("form-handle"));
    // Lets through Latin letters, digits, "_" and "@" while typing. The star also allows an empty
    // field and any order of characters, so the full check is left to validate().
    m_handle->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9_@]*")), m_handle));
    parts.column->addWidget(m_handle);
    parts.column->addSpacing(10);

    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("form-description"));
    m_description->setPlaceholderText(l10n::tr(QStringLiteral("Описание")));
    m_description->setAccessibleName(l10n::tr(QStringLiteral("Описание")));
    // Tab moves on to the next field instead of being typed into the description.
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(3 * 22 + 24);
    whenThemed(m_description, [](QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; border-radius: 14px; "
                                        "padding: 8px 10px; font-size: 16px; }")
                             .arg(c.input().name(QColor::HexArgb), c.textMain.name()));
    });
    parts.column->addWidget(m_description);
    m_counter = newChatNote(QString(), 12, Qt::AlignRight);
    m_counter->setObjectName(QStringLiteral("form-counter"));
    parts.column->addWidget(m_counter);
    const int limit = descriptionLimit(m_kind);
    // Runs on each change of the description, cuts it to the limit and writes the counter. With a
    // limit of 5, a pasted "abcdefgh" becomes "abcde" and the counter reads 5/5. The length is
    // counted in QString's UTF-16 units, so a character outside the basic plane counts as two.
    const auto count = [this, limit] {
        QString text = m_description->toPlainText();
        if (text.size() > limit) {
            // Pasting past the limit keeps its first characters.
            text.truncate(limit);
            // setPlainText() would emit textChanged and run this again from within itself. It also
            // puts the cursor at the start, hence the move to the end, where the user was typing
            // or pasting.
            const QSignalBlocker blocker(m_description);
            m_description->setPlainText(text);
            m_description->moveCursor(QTextCursor::End);
        }
        m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(limit));
    };
    connect(m_description, &QPlainTextEdit::textChanged, this, count);
    // Called once by hand, so the counter reads 0 of the limit before the first change.
    count();
    parts.column->addSpacing(12);

    // A bot's form gets the link to the documentation and the other kinds get a hint about the
    // handle. Just one of m_docs and m_hint is made, so resizeEvent() and updateHint() test for
    // null.
    if (m_kind == u"bot") {
        QLabel *about = newChatNote(l10n::tr(QStringLiteral(
            "Айди должен заканчиваться на _bot. После создания сохраните токен — он появится один раз.")), 13,
                                    Qt::AlignHCenter);
        parts.column->addWidget(about);
        m_docs = formTextButton(l10n::tr(QStringLiteral("Документация Bot API")));
        m_docs->setObjectName(QStringLiteral("form-docs"));
        connect(m_docs, &QToolButton::clicked, this, [this] {
            DesktopUrlLauncher desktop;
            UrlLauncher &launcher = m_deps.launcher ? *m_deps.launcher : desktop;
            const LinkContext context{.launcher = launcher,
                                      .showError = [self = QPointer<ChatDetailsScreen>(this)](const QString &text) {
                                          if (self)
                                              showPageSnack(self, text);
                                      }};
            openLink(context, siteUri(QStringLiteral("/docs")));
        });
        parts.column->addWidget(m_docs, 0, Qt::AlignHCenter);
    } else {
        m_hint = newChatNote(QString(), 13, Qt::AlignHCenter);
        m_hint->setObjectName(QStringLiteral("form-hint"));
        parts.column->addWidget(m_hint);
        updateHint();
    }
    parts.column->addStretch(1);

    m_action = new BottomPillButton(texts.action, texts.icon);
    m_action->setObjectName(QStringLiteral("form-action"));
    parts.bottom->addWidget(m_action);
    connect(m_action, &QAbstractButton::clicked, this, [this] { spawnDetached(proceed()); });

    // An error shown by validate() disappears at the first edit of its field, not at the next
    // press of the button. The error is cleared only if there is one, which saves a needless
    // update per key.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        if (m_name->error())
            m_name->setError(std::nullopt);
        updateHint();
    });
    connect(m_handle, &QLineEdit::textChanged, this, [this] {
        if (m_handle->error())
            m_handle->setError(std::nullopt);
        updateHint();
    });
    // Enter walks from the name to the handle and on to the description; it does not submit the
    // form.
    connect(m_name, &QLineEdit::returnPressed, m_handle, [this] { m_handle->setFocus(Qt::TabFocusReason); });
    connect(m_handle, &QLineEdit::returnPressed, m_description, [this] { m_description->setFocus(Qt::TabFocusReason); });
    // Waits for the event loop, so the focus is set after the constructor has finished. The page
    // may be deleted before that, which the QPointer covers.
    QTimer::singleShot(0, m_name, [name = QPointer<NewChatField>(m_name)] {
        if (name)
            name->setFocus(Qt::OtherFocusReason);
    });
}

ChatDetailsScreen::~ChatDetailsScreen()
{
    *m_alive = false;
}

void ChatDetailsScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // The documentation link needs room for its words.
    if (m_docs)
        m_docs->setVisible(width() - 32 >= 160);
}

void ChatDetailsScreen::updateHint()
{
    if (m_hint)
        m_hint->setText(handleHint(m_handle->text()));
}

// Locks the fields and the picture for the length of the request, so that what is on screen stays
// what was sent. m_creating is also what proceed(), create() and the picture buttons test.
void ChatDetailsScreen::setCreating(bool creating)
{
    m_creating = creating;
    m_action->setBusy(creating);
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_handle, m_description, m_picture, m_addPhoto})
        w->setEnabled(!creating);
}

std::optional<ChatCreationDraft> ChatDetailsScreen::validate()
{
    // The creation key was made once in the constructor, so each press of the button on this form
    // yields a draft with the same key, even after the texts were edited.
    const ChatDraftCheck check = validateChatDraft({.kind = m_kind,
                                                    .name = m_name->text(),
                                                    .handle = m_handle->text(),
                                                    .description = m_description->toPlainText(),
                                                    .creationKey = m_creationKey,
                                                    .avatarBytes = m_avatarBytes,
                                                    .avatarFileName = m_avatarFileName});
    // Set on success as well: an empty error clears a message left from an earlier try. The draft
    // is nullopt when the check failed.
    m_name->setError(check.nameError);
    m_handle->setError(check.handleError);
    return check.draft;
}

QCoro::Task<> ChatDetailsScreen::pickAvatar()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Lives in the coroutine's frame and so lasts through the wait below, even though it is used
    // only when no picker was passed in.
    QtFilePicker system(this);
    FilePicker &picker = m_deps.picker ? *m_deps.picker : system;
    try {
        auto picking = picker.pick({FilePickerType::images, false});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
        // The alive flag comes first, as nothing of the page may be used once it is false. A
        // cancelled choice leaves the earlier picture in place.
        if (!*alive || !picked || picked->empty())
            co_return;
        QFile file(picked->front().path);
        // The size is tested before reading, so a huge file is not loaded into memory just to be
        // refused. Both exceptions end in the handler below, before any member has changed.
        if (file.size() > kMaxAvatarBytes)
            throw std::runtime_error("the picture is too large");
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the picture could not be read");
        const QByteArray bytes = file.readAll();
        QImage image;
        image.loadFromData(bytes);
        m_avatarBytes = bytes;
        // Only the name goes to the server, never the folder it came from.
        m_avatarFileName = QFileInfo(picked->front().path).fileName();
        static_cast<FormPictureButton *>(m_picture)->setPicture(image);
    } catch (const std::exception &error) {
        // The picture stays as it was; the log keeps why.
        WindowsLog::write(QStringLiteral("chat picture not taken: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> ChatDetailsScreen::proceed()
{
    // m_creating covers a request under way and m_navigating an open friend picker; either one
    // makes a second press do nothing.
    if (m_creating || m_navigating)
        co_return;
    const std::optional<ChatCreationDraft> draft = validate();
    if (!draft)
        co_return;
    // Takes the focus from the text field that had it, before the form is locked or covered.
    setFocus(Qt::OtherFocusReason);
    const std::shared_ptr<bool> alive = m_alive;
    if (m_kind == u"group") {
        // A group is not created here. The friend picker gets the checked draft and creates it, so
        // that the group and its invitations are sent in one go.
        m_navigating = true;
        m_action->setEnabled(false);
        std::optional<QVariant> result;
        try {
            auto pushing = openInRightPanel(this, new GroupInviteScreen(m_deps, *draft));
            result = co_await std::move(pushing);
        } catch (...) {
            // The button and the flag live in the page, so they are restored only if it still
            // exists; the exception then goes on to whoever runs the coroutine.
            if (*alive) {
                m_navigating = false;
                m_action->setEnabled(true);
            }
            throw;
        }
        if (!*alive)
            co_return;
        // Going back from the picker without a group lands here too: the form is still filled in
        // and its button works again.
        m_navigating = false;
        m_action->setEnabled(true);
        if (const std::optional<CreatedChat> created = createdChatOf(result); created && !isClosing())
            closeNewChatPage(this, QVariant::fromValue(*created));
        co_return;
    }
    auto creating = create(*draft);
    const std::optional<CreatedChat> created = co_await std::move(creating);
    // A failed creation gives nullopt after its message was shown, and the form stays open for
    // another try.
    if (*alive && created && !isClosing())
        closeNewChatPage(this, QVariant::fromValue(*created));
}

// Sends the draft and returns the new chat, or nullopt for a failure. It shows its own messages
// and unlocks the form on each way out where the page still exists. The draft is a copy, which
// stays valid during the request.
QCoro::Task<std::optional<CreatedChat>> ChatDetailsScreen::create(ChatCreationDraft draft)
{
    if (m_creating)
        co_return std::nullopt;
    setCreating(true);
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = *m_deps.state;
    // Has to be made before the request, as in joinByInvite(), so that a change of account during
    // the wait is seen.
    const WaitGuard noted(state);
    try {
        auto sending = state.chatActions().createChat(requestOf(draft));
        const CreateChatResult result = co_await std::move(sending);
        if (!*alive)
            co_return std::nullopt;
        // Caught by the last handler of this function, which shows the general message and unlocks
        // the form.
        if (!noted.holds())
            throw std::runtime_error("the account changed while creating");
        if (result.error) {
            showPageSnack(this, *result.error);
            setCreating(false);
            co_return std::nullopt;
        }
        // An answer without a chat and a chat without an id are treated alike: there would be
        // nothing to open.
        const QString id = result.chat ? idToString(field(*result.chat, "_id")) : QString();
        if (id.isEmpty()) {
            showPageSnack(this, l10n::tr(QStringLiteral("Сервер не вернул созданный чат")));
            setCreating(false);
            co_return std::nullopt;
        }
        setCreating(false);
        co_return CreatedChat{.chatId = id,
                              .title = createdTitle(*result.chat, draft.name),
                              .isBot = m_kind == u"bot",
                              .notice = result.notice,
                              .botToken = result.botToken};
    } catch (const StaleAnswer &) {
        // A stale answer belongs to another state of the account, so the form is unlocked without
        // a message.
        if (*alive)
            setCreating(false);
        co_return std::nullopt;
    } catch (...) {
        if (!*alive)
            co_return std::nullopt;
        showPageSnack(this, l10n::tr(QStringLiteral("Не удалось создать чат. Попробуйте ещё раз.")));
        setCreating(false);
        co_return std::nullopt;
    }
}

// ---- the friend picker ---------------------------------------------------------

GroupInviteScreen::GroupInviteScreen(NewChatContext deps, ChatCreationDraft draft, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_draft(std::move(draft))
{
    setObjectName(QStringLiteral("GroupInviteScreen"));
    const NewChatPageParts parts = newChatPage(this, l10n::tr(QStringLiteral("Пригласить друзей")), nullptr, true);
    QLabel *icon = themedIconLabel(newChatIcons::group(), 36, accentOf);
    icon->setAlignment(Qt::AlignCenter);
    parts.column->addSpacing(6);
    parts.column->addWidget(icon, 0, Qt::AlignHCenter);
    parts.column->addSpacing(8);
    parts.column->addWidget(newChatHeading(l10n::tr(QStringLiteral("Выберите друзей")), 20, 700, Qt::AlignHCenter));
    parts.column->addSpacing(4);
    parts.column->addWidget(newChatNote(
        l10n::trFormat(QStringLiteral("Группа @{0}. Приглашение можно пропустить."), {m_draft.handle}), 14, Qt::AlignHCenter));
    parts.column->addSpacing(14);

    m_filter = new NewChatField(newChatIcons::search(), l10n::tr(QStringLiteral("Поиск друзей")));
    m_filter->setObjectName(QStringLiteral("invite-filter"));
    // Keeps the text clear of the search icon on the left and the clear button on the right.
    m_filter->setTextMargins(44, 0, 44, 0);
    m_clear = makeThemedIconButton(newChatIcons::clear(), 18, l10n::tr(QStringLiteral("Очистить поиск")), 36, m_filter);
    m_clear->setObjectName(QStringLiteral("invite-clear"));
    m_clear->hide();
    connect(m_clear, &QToolButton::clicked, m_filter, [this] {
        m_filter->clear();
        m_filter->setFocus(Qt::OtherFocusReason);
    });
    parts.column->addWidget(m_filter);
    parts.column->addSpacing(10);

    m_empty = newChatNote(QString(), 14, Qt::AlignHCenter);
    m_empty->setObjectName(QStringLiteral("invite-empty"));
    m_empty->setContentsMargins(8, 20, 8, 20);
    parts.column->addWidget(m_empty);
    m_list = new GroupFriendList;
    m_list->setObjectName(QStringLiteral("invite-friends"));
    AppState &state = *m_deps.state;
    // The list is passed as the source's owner, next to the state whose account the pictures are
    // loaded for.
    m_list->setPictureSource(NetworkPictureSource::forAccount(state, m_list));
    parts.column->addWidget(m_list);
    parts.column->addStretch(1);
    connect(m_list, &GroupFriendList::toggled, this, &GroupInviteScreen::toggle);

    m_action = new BottomPillButton(l10n::tr(QStringLiteral("Создать группу")), newChatIcons::group());
    m_action->setObjectName(QStringLiteral("invite-action"));
    parts.bottom->addWidget(m_action);
    connect(m_action, &QAbstractButton::clicked, this, [this] { spawnDetached(createGroup()); });

    connect(m_filter, &QLineEdit::textChanged, this, [this] { refresh(); });
    // The state may change while the page is open, for instance when chats arrive, so the
    // candidates are worked out again each time.
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    // Comes last, because refresh() uses the clear button, the empty note, the list and the action
    // button, which must all exist by then.
    refresh();
}

GroupInviteScreen::~GroupInviteScreen()
{
    *m_alive = false;
}

QLineEdit *GroupInviteScreen::filterField() const
{
    return m_filter;
}

// Rebuilds all that depends on the filter, the chats and the selection. The selection itself is
// not touched, so friends hidden by the filter stay picked.
void GroupInviteScreen::refresh()
{
    AppState &state = *m_deps.state;
    m_clear->setVisible(!m_filter->text().isEmpty());
    // Puts the button at the right end of the 52 px high field. In a field 400 px wide it starts
    // at x = 356, and a button 36 px high sits at y = (52 - 36) / 2 = 8.
    m_clear->move(m_filter->width() - 44, (52 - m_clear->height()) / 2);
    const ChatsState::ChatList chats = state.chats().sortedChats();
    const ChatsState &area = state.chats();
    std::vector<InviteCandidate> rows =
        groupInviteCandidates(chats ? *chats : std::vector<ChatPtr>{}, state.currentUserId(), m_filter->text(),
                              [&area](const User &user) { return area.userDisplayName(user.id, user.nameOrCompany()); });
    // Tells two empty lists apart: with a blank filter there is nobody to invite at all, otherwise
    // the search found no one.
    m_empty->setText(m_filter->text().trimmed().isEmpty()
                         ? l10n::tr(QStringLiteral("В личных чатах пока нет друзей для приглашения"))
                         : l10n::tr(QStringLiteral("Никого не найдено")));
    // Both tests of the rows must come before setRows(), which takes them by move and leaves this
    // vector without them.
    m_empty->setVisible(rows.empty());
    m_list->setVisible(!rows.empty());
    // The lambda may refer to a local here, because setRows() calls it for each row at once and
    // does not keep it.
    m_list->setRows(std::move(rows), m_selected,
                    [&area](const User &user) { return area.userAvatarUrl(user.id, user.effectiveAvatarUrl()); });
    // Counts the whole selection, not just the rows on show: with three friends picked and one
    // left by the filter, the label still says 3.
    m_action->setLabel(m_selected.isEmpty() ? l10n::tr(QStringLiteral("Создать группу"))
                                            : l10n::trFormat(QStringLiteral("Создать и пригласить ({0})"),
                                                             {QString::number(m_selected.size())}));
}

void GroupInviteScreen::toggle(const QString &userId)
{
    if (m_creating)
        return;
    // removeOne() returns false for an id that was not picked, which is then added at the end. So
    // the list holds no duplicates and keeps the order of picking: taking b out of a, b, c and
    // picking it again gives a, c, b.
    if (!m_selected.removeOne(userId))
        m_selected.append(userId);
    // The id may be a reference into the list's rows, and this call replaces them, so userId must
    // not be read after it.
    refresh();
}

// Creates the group, invites the picked friends, reloads the chats and closes with the result.
// Failures after the creation do not undo the group: missed invitations and a failed reload are
// only counted and reported in the notice.
QCoro::Task<> GroupInviteScreen::createGroup()
{
    if (m_creating)
        co_return;
    setFocus(Qt::OtherFocusReason);
    AppState &state = *m_deps.state;
    const QString userId = state.currentUserId();
    // A copy, so the loop below does not walk over a member across its waits.
    const QStringList picked = m_selected;
    const std::shared_ptr<bool> alive = m_alive;
    // Compares the signed-in user with the one who pressed the button. It is asked after the
    // waits, so that friends picked by one account are not invited by another.
    const auto sameUser = [&state, userId] { return state.currentUserId() == userId; };
    // Captures the page itself, so it may be called only where the alive flag has just been found
    // true.
    const auto setBusy = [this](bool busy) {
        m_creating = busy;
        m_action->setBusy(busy);
        m_filter->setEnabled(!busy);
        m_list->setEnabled(!busy);
    };
    setBusy(true);
    try {
        auto creating = state.chatActions().createChat(requestOf(m_draft));
        const CreateChatResult result = co_await std::move(creating);
        if (!*alive)
            co_return;
        if (!sameUser())
            throw std::runtime_error("the account changed");
        if (result.error) {
            showPageSnack(this, *result.error);
            setBusy(false);
            co_return;
        }
        // The id is needed for every invitation, so without it the flow stops before the first
        // one.
        const QString chatId = result.chat ? idToString(field(*result.chat, "_id")) : QString();
        if (chatId.isEmpty()) {
            showPageSnack(this, l10n::tr(QStringLiteral("Сервер не вернул созданную группу")));
            setBusy(false);
            co_return;
        }
        int failed = 0;
        // One after another: the server sees the invitations in the order of picking.
        for (const QString &id : picked) {
            if (!sameUser())
                throw std::runtime_error("the account changed");
            // Has its own handler, so one failed invitation is counted and the next friend still
            // gets his. A returned text is an error as well: of three friends with one error text
            // and one exception, failed ends at 2.
            try {
                auto adding = state.chatActions().addParticipant(chatId, QStringLiteral("add"), id);
                if (const std::optional<QString> error = co_await std::move(adding))
                    ++failed;
            } catch (...) {
                ++failed;
            }
            // Outside the inner try, so it is tested after a failed invitation too, before the
            // next round.
            if (!*alive)
                co_return;
        }
        if (!sameUser())
            throw std::runtime_error("the account changed");
        // Noted before the reload to compare with afterwards. refreshChats() can end without an
        // exception and still have loaded nothing; the load time is then the same as before and
        // the reload counts as failed.
        const std::optional<std::int64_t> loadedBefore = state.chats().lastLoadAt();
        bool reloadFailed = false;
        try {
            auto reloading = state.chats().refreshChats();
            co_await std::move(reloading);
            reloadFailed = state.chats().lastLoadAt() == loadedBefore;
        } catch (...) {
            reloadFailed = true;
        }
        if (!*alive)
            co_return;
        if (!sameUser())
            throw std::runtime_error("the account changed");
        // Unlocked first, then closed with the chat. The notice carries both the number of missed
        // invitations and the state of the reload, and openCreateChat() shows it once this page is
        // gone.
        setBusy(false);
        closeNewChatPage(this, QVariant::fromValue(CreatedChat{.chatId = chatId,
                                                               .title = createdTitle(*result.chat, m_draft.name),
                                                               .notice = groupCreationNotice(failed, reloadFailed)}));
        co_return;
    } catch (...) {
        if (!*alive)
            co_return;
        // Asks again who is signed in, since the exceptions thrown above for a changed account end
        // here together with all others and need a different text.
        showPageSnack(this, sameUser() ? l10n::tr(QStringLiteral("Не удалось создать группу. Попробуйте ещё раз."))
                                       : l10n::tr(QStringLiteral("Аккаунт изменился. Откройте создание группы заново.")));
    }
    // Only the handler leads here; the paths inside the try unlock the page themselves before they
    // return.
    if (*alive)
        setBusy(false);
}

// ---- the friend rows -----------------------------------------------------------

GroupFriendList::GroupFriendList(QWidget *parent)
    : QWidget(parent)
{
    // The rows are painted and not widgets of their own, so the list sets its own height and finds
    // the clicked row from the position.
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The avatars' winter garlands come and go with the look.
    WinterThemeScope::follow(this, [this] { update(); });
}

void GroupFriendList::setPictureSource(PictureSource *pictures)
{
    watchPictureSource(*this, m_pictures, pictures);
}

// Takes over new rows and the picked ids. The ids may include friends who are not among the rows;
// they are simply not drawn.
void GroupFriendList::setRows(std::vector<InviteCandidate> rows, QStringList picked,
                              std::function<std::optional<QString>(const User &)> avatar)
{
    // Compared before the move below, after which the old number of rows is lost.
    const bool resized = rows.size() != m_rows.size();
    m_rows = std::move(rows);
    m_picked = std::move(picked);
    // Runs parallel to m_rows, one entry per row, and paintEvent() reads both with the same index.
    // The two must be filled together.
    m_avatars.clear();
    for (const InviteCandidate &row : m_rows)
        m_avatars.push_back(avatar(*row.user));
    // The height follows from the number of rows alone, so a new order or a new tick needs no
    // layout, just a repaint.
    if (resized) {
        setFixedHeight(static_cast<int>(m_rows.size()) * kRowHeight);
        updateGeometry();
    }
    update();
}

QRect GroupFriendList::rowRect(int index) const
{
    return {0, index * kRowHeight, width(), kRowHeight};
}

// Searches from the top and returns -1 for a friend who is not among the rows, for example one
// hidden by the filter.
int GroupFriendList::indexOf(const QString &userId) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].user->id == userId)
            return static_cast<int>(i);
    return -1;
}

QSize GroupFriendList::sizeHint() const
{
    return {320, static_cast<int>(m_rows.size()) * kRowHeight};
}

void GroupFriendList::paintEvent(QPaintEvent *event)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont nameFont = font();
    nameFont.setPixelSize(16);
    nameFont.setWeight(QFont::DemiBold);
    QFont lineFont = font();
    lineFont.setPixelSize(13);
    const std::optional<WinterAvatarGarland> garland = WinterAvatarGarland::of(this);
    // Draws only the rows the exposed area touches. If rows were 60 px high, an area from y = 130
    // to 250 would give rows 130 / 60 = 2 to 250 / 60 = 4. An empty list gives last = -1, and the
    // loop does not run.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(static_cast<int>(m_rows.size()) - 1, event->rect().bottom() / kRowHeight);
    for (int i = first; i <= last; ++i) {
        const InviteCandidate &row = m_rows[static_cast<size_t>(i)];
        const QRectF box = rowRect(i);
        const bool picked = m_picked.contains(row.user->id);
        if (picked) {
            QColor tint = c.accent;
            tint.setAlphaF(0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            // Inset by 2 px above and below, so the tints of two picked neighbours stay 4 px
            // apart.
            painter.drawRoundedRect(box.adjusted(0, 2, 0, -2), 14, 14);
        }
        AvatarLook look;
        look.name = row.name;
        look.imageUrl = m_avatars[static_cast<size_t>(i)];
        look.base = avatarBaseColorFor(this);
        look.garland = garland;
        // The avatar takes 8 to 52 px from the left edge, and the text starts at 64, which leaves
        // a gap of 12.
        paintInitialsAvatar(painter, QRectF(box.left() + 8, box.center().y() - 22, 44, 44), look, m_pictures);
        const double left = box.left() + 64;
        // The 48 px on the right are kept for the mark. In a row 400 px wide the text gets 400 -
        // 64 - 48 = 288 px and ends at 352, before the mark at 399 - 36 = 363.
        const double textWidth = box.width() - left - 48;
        painter.setPen(c.textMain);
        painter.setFont(nameFont);
        // The two lines share the middle of the row: the name ends 1 px below it, right where the
        // second line begins. Each is shortened with its own font's metrics, since the sizes
        // differ.
        painter.drawText(QRectF(left, box.center().y() - 21, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(nameFont).elidedText(row.name, Qt::ElideRight, int(textWidth)));
        painter.setPen(c.textSec);
        painter.setFont(lineFont);
        painter.drawText(QRectF(left, box.center().y() + 1, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(lineFont).elidedText(inviteCandidateLine(*row.user), Qt::ElideRight, int(textWidth)));
        const QRectF mark(box.right() - 36, box.center().y() - 12, 24, 24);
        if (picked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.accent);
            painter.drawEllipse(mark);
            VelminaIcons::paint(painter, mark.adjusted(5, 5, -5, -5), newChatIcons::check(), c.onPrimary());
        } else {
            painter.setPen(QPen(c.textSec, 1.6));
            // The ring is inset by 1 px, so its 1.6 px stroke stays within the square that the
            // filled mark takes up.
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
}

// An ignored press would go on to the parent widget. Accepting it ends it at this page, and the
// other two pages do the same.
void CreateChatScreen::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ChatDetailsScreen::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void GroupInviteScreen::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// Qt sends the release to the widget that accepted the press, so without this mouseReleaseEvent()
// would not be called.
void GroupFriendList::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void GroupFriendList::mouseReleaseEvent(QMouseEvent *event)
{
    // The list is disabled while the group is created. The test also covers a press made before
    // that and released after it.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const int index = static_cast<int>(event->position().y()) / kRowHeight;
    // The row under the release counts, not the one that was pressed. A position below the last
    // row gives an index past the end and toggles nothing.
    if (index >= 0 && index < static_cast<int>(m_rows.size()))
        Q_EMIT toggled(m_rows[static_cast<size_t>(index)].user->id);
}

} // namespace velmina
