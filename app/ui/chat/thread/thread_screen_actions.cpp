// What the user does to a comment already shown: its menu, editing in a
// dialog, deleting after a question, reactions and who gave them, and
// opening the author's private chat. The list changes only after the
// server agreed.

#include "ui/chat/thread/thread_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/message_actions/message_actions.h"
#include "state/wait_guard.h"
#include "theme/text_style.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/reaction_users_sheet.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Returned without a parent; pickReaction hands the panel to the sheet that shows it.
VelminaGlassSurface *reactionPanel(CornerRadii radius)
{
    GlassSurfaceOptions options;
    options.borderRadius = radius;
    return new VelminaGlassSurface(options);
}

} // namespace

// Turns the entry keys allowed for this user, chat and comment into menu rows, waits for a choice
// and acts on the same key. The comment is taken by value because the coroutine outlives the call:
// a reference to a list row could dangle by the time the menu closes.
QCoro::Task<> ThreadScreen::showCommentMenu(Json comment, std::optional<QPoint> at)
{
    if (!alive())
        co_return;
    const ChatPtr chat = m_state.chats().chatById(m_chatId);
    const QStringList entries = commentMenuEntries(m_state.currentUserId(), chat.get(), comment);
    QList<VelminaActionSheetItem> items;
    // A key without a branch here adds no row, so a new action needs a branch both here and in the
    // dispatch after the wait. For the keys reply and copy the menu gets two rows, and the chosen
    // value is compared with those same two words.
    for (const QString &entry : entries) {
        if (entry == u"reply")
            items.push_back({entry, l10n::tr(QStringLiteral("Ответить")),
                             l10n::tr(QStringLiteral("Процитировать этот комментарий")), hugeIcon(0xF51F)});
        else if (entry == u"copy")
            items.push_back({entry, l10n::tr(QStringLiteral("Копировать")),
                             l10n::tr(QStringLiteral("Скопировать текст комментария")), hugeIcon(0xF759)});
        else if (entry == u"edit")
            items.push_back({entry, l10n::tr(QStringLiteral("Редактировать")),
                             l10n::tr(QStringLiteral("Изменить текст комментария")), iconly(0xE92A)});
        else if (entry == u"delete")
            items.push_back({entry, l10n::tr(QStringLiteral("Удалить")), l10n::tr(QStringLiteral("Удалить комментарий")),
                             iconly(0xE925), VelminaColors::of(this).danger(), true});
    }
    // Made before the menu opens, so it covers the whole time the menu is up. It has to be asked
    // after the wait and before the screen's members are used again, since the page may have gone
    // meanwhile. A menu closed without a choice gives no value and ends the same way.
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto menu = showActionMenuAtPointer(this, items, commentDisplayName(field(comment, "sender")), at);
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!guard.holds() || !chosen)
        co_return;
    if (*chosen == u"reply") {
        startReply(comment);
    } else if (*chosen == u"copy") {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(readText(comment, {"content"}).trimmed());
    } else if (*chosen == u"edit") {
        auto editing = editComment(comment);
        co_await std::move(editing);
    } else if (*chosen == u"delete") {
        auto deleting = deleteComment(comment);
        co_await std::move(deleting);
    }
}

// Asks for a new text, has the server save it and then replaces the row. Cancelling, a blank text,
// a page that has gone and an error in the answer each leave the list as it was.
QCoro::Task<> ThreadScreen::editComment(Json comment)
{
    if (!alive())
        co_return;
    auto *field = new VelminaDialogTextField({.minLines = 2, .maxLines = 6, .autofocus = true});
    field->setObjectName(QStringLiteral("thread-edit-field"));
    field->setPlainText(readText(comment, {"content"}));
    // Cancel closes the layer without a value, while save closes it with the field's text. That
    // value is what the wait on the dialog yields.
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [field] { closeEnclosingLayer(field); }});
    auto *save = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Сохранить")),
                                          .onPressed = [field] { closeEnclosingLayer(field, field->text()); },
                                          .emphasized = true});
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Редактировать комментарий")),
                                           .content = field,
                                           .actions = {cancel, save}});
    dialog->setObjectName(QStringLiteral("thread-edit"));
    // One guard serves both the dialog and the request after it, and is asked again after each of
    // the two waits.
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto shown = showVelminaDialog(this, dialog);
    const std::optional<QVariant> given = co_await std::move(shown);
    // A cancelled dialog and a text of nothing but spaces both become an empty string here and
    // share one exit, so an edit cannot blank a comment. A text with spaces around it is sent
    // without them.
    const QString text = given ? given->toString().trimmed() : QString();
    if (text.isEmpty() || !guard.holds())
        co_return;
    // The same text is saved all the same: the user asked for it.
    const QString id = commentIdOf(comment);
    auto editing = m_state.messageActions().editThreadComment(threadRootId(), id, text);
    const Json result = co_await std::move(editing);
    if (!guard.holds())
        co_return;
    // An error key that holds null counts as success. The helper is called with its namespace
    // because the local dialog field has the same name and hides it.
    if (const Json *error = velmina::field(result, "error"); error && !error->is_null()) {
        showError(readText(result, {"error"}));
        co_return;
    }
    Json record;
    // The server's record wins when the answer carries one as an object. Otherwise the copy held
    // since the call is patched with the new text and the edited mark, so the row still shows the
    // change; its other fields are then as old as that copy.
    if (const Json *answered = velmina::field(result, "comment"); answered && answered->is_object()) {
        record = *answered;
    } else {
        record = comment;
        record["content"] = text.toStdString();
        record["isEdited"] = true;
    }
    // The callback captures local variables by reference, so it must run before setComments
    // returns.
    setComments([&] { m_model.replaceComment(record); });
}

// Asks first, then tells the server, and takes the row out by its id only when no error came back.
// The id is read before the first wait, and a comment without one leaves before the question is
// shown.
QCoro::Task<> ThreadScreen::deleteComment(Json comment)
{
    const QString id = commentIdOf(comment);
    if (id.isEmpty() || !alive())
        co_return;
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Удалить комментарий?")),
                                                  .message = l10n::tr(QStringLiteral("Это действие нельзя отменить.")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Удалить")),
                                                  .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!yes || !guard.holds())
        co_return;
    auto deleting = m_state.messageActions().deleteThreadComment(threadRootId(), id);
    // Unlike the edit and the reaction, which answer with Json, this answer is just an optional
    // error text: no value means the deletion went through.
    const std::optional<QString> error = co_await std::move(deleting);
    if (!guard.holds())
        co_return;
    if (error) {
        showError(*error);
        co_return;
    }
    setComments([&] { m_model.removeComment(id); });
}

// Lays out one button for each reaction choice and shows the panel as a sheet. A click closes the
// layer with the emoji as its value, which the wait below receives and passes on to
// toggleReaction.
QCoro::Task<> ThreadScreen::pickReaction(Json comment)
{
    if (!alive())
        co_return;
    auto *panel = reactionPanel(CornerRadii::all(28));
    panel->setObjectName(QStringLiteral("thread-reaction-picker"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    // With the same stretch after the last button, this keeps the row centred when the sheet is
    // wider than the buttons need.
    row->addStretch();
    QFont font = panel->font();
    font.setFamilies(familiesWithEmoji(QStringLiteral("Unbounded")));
    font.setPixelSize(25);
    for (const QString &emoji : threadReactionChoices()) {
        auto *button = new QPushButton(emoji, panel);
        button->setObjectName(QStringLiteral("thread-reaction-choice"));
        button->setFlat(true);
        button->setFont(font);
        button->setFixedSize(44, 44);
        button->setAccessibleName(emoji);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // The emoji is captured as a copy, because the loop's reference is long gone when a click
        // arrives. The panel as context ends the connection together with it.
        connect(button, &QPushButton::clicked, panel, [panel, emoji] { closeEnclosingLayer(panel, emoji); });
        row->addWidget(button);
    }
    row->addStretch();
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    SheetOptions options;
    options.maxWidth = 480;
    auto sheet = showAdaptiveModalSheet(this, panel, options);
    const std::optional<QVariant> picked = co_await std::move(sheet);
    if (!guard.holds() || !picked)
        co_return;
    auto toggling = toggleReaction(comment, picked->toString());
    co_await std::move(toggling);
}

// Sends the emoji for one comment and stores the reactions that come back. The request does not
// say whether to add or remove, so the row is set from the answer and not worked out here.
QCoro::Task<> ThreadScreen::toggleReaction(Json comment, QString emoji)
{
    const QString id = commentIdOf(comment);
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    // The record passed in keeps its old id even after the reload, so nothing can be sent for it.
    // The reaction is dropped and the user is asked to repeat it on the refreshed list.
    if (!isObjectId(id)) {
        // A comment the server has not named yet: its real record first.
        auto loading = loadThread();
        co_await std::move(loading);
        if (guard.holds())
            showError(l10n::tr(QStringLiteral("Комментарий обновился. Повторите действие.")));
        co_return;
    }
    if (emoji.isEmpty())
        co_return;
    auto reacting = m_state.messageActions().reactToThreadComment(id, emoji);
    const Json result = co_await std::move(reacting);
    if (!guard.holds())
        co_return;
    if (const Json *error = field(result, "error"); error && !error->is_null()) {
        showError(readText(result, {"error"}));
        co_return;
    }
    // Missing and null reactions both reach the model as a null pointer, so it has one form of
    // none to handle. A pointer that is not null leads into the local result, which ends with this
    // coroutine.
    const Json *reactions = field(result, "reactions");
    setComments([&] { m_model.setReactions(id, reactions && !reactions->is_null() ? reactions : nullptr); });
}

// Waits for nothing: the final co_return is what makes it a coroutine. Users that are not an
// array, or an empty one, open no sheet, and the callback given to the sheet does nothing.
QCoro::Task<> ThreadScreen::showReactionUsers(QString emoji, Json users)
{
    // The app's one sheet of who reacted; its rows name bare ids too.
    if (alive() && users.is_array() && !users.empty())
        showReactionUsersSheet(this, m_state, emoji, users, [](const QString &) {});
    co_return;
}

// Gets the private chat's id for the comment's author and then pushes its page under the author's
// name. Nothing happens for an unknown author or for the user's own comment, where a private chat
// would have no other side.
QCoro::Task<> ThreadScreen::openSenderChat(Json comment)
{
    const QString senderId = commentSenderIdOf(comment);
    if (senderId.isEmpty() || senderId == m_state.currentUserId() || !alive())
        co_return;
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto opening = m_state.chatActions().openPrivateChat(senderId);
    const OpenChatResult result = co_await std::move(opening);
    if (!guard.holds())
        co_return;
    // The error is looked at before the id, so an answer with both is shown as an error. An answer
    // with neither ends quietly.
    if (result.error) {
        showError(*result.error);
        co_return;
    }
    if (!result.chatId)
        co_return;
    openChatPage(*result.chatId, commentDisplayName(field(comment, "sender")));
}

// The result can be null; openChatPage then opens nothing.
const ChatPageFactory *ThreadScreen::pageFactory() const
{
    return m_pages;
}

void ThreadScreen::openChatPage(const QString &chatId, const QString &title)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !alive() || !m_pages)
        return;
    m_pages->push(*navigator, {.chatId = chatId, .title = title});
}

} // namespace velmina
