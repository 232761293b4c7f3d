/*
 * Lets the signed-in user edit name, nickname, description, linked channel and photo. The
 * constructor fills the fields from the current user and keeps the starting values, which
 * hasChanges() compares with the fields when willPop() decides whether to ask before leaving. Text
 * and channel are sent together by save(), while a photo is applied at once by pickPhoto() or
 * removePhoto(). m_saving and m_photoBusy keep these operations apart, and syncBusy() must follow
 * each change of either flag. After a wait the coroutines test *m_alive before they touch the
 * page.
 */
#include "ui/chat_info/profile_edit_screen.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/user.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_names.h"
#include "state/sending/sending_state.h"
#include "state/settings/account_settings.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/chat_info/business_account_screen.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/chat_info/profile_values.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/html_entities.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// These limits cap the input fields and cut the stored values when they are filled in; the name
// and description limits also appear in the counters.
constexpr int kNameLimit = 30;
constexpr int kNicknameLimit = 30;
constexpr int kDescriptionLimit = 200;

TextStyle editorText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The decoration is built by a function that takes the widget, so its colours come from that
// widget's theme. The inner line edit gets a name of its own: "profile-edit-name" holds
// "profile-edit-name-edit".
AuthTextField *editorField(const QString &label, const QString &hint, int maxLength, const QString &name)
{
    auto *field = new AuthTextField([label, hint](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), hint, {.label = label, .borderRadius = 14});
    });
    field->setMaxLength(maxLength);
    field->setObjectName(name);
    field->edit()->setObjectName(name + QStringLiteral("-edit"));
    return field;
}

// Also used for the two counters, which start out empty and are filled by edited().
QLabel *editorCaption(const QString &text, const QString &name)
{
    QLabel *label = plainLabel(text);
    label->setObjectName(name);
    applyTextStyle(label, [](const QWidget *w) { return editorText(w, 13, 600, VelminaColors::of(w).textSec); });
    return label;
}

// Holds the source text only. save() passes it through l10n::tr when it is shown, so the
// translation is not looked up during static initialisation.
const QString kNicknameRule = QStringLiteral(
    "Имя пользователя: 3–30 латинских букв, цифр, точек или подчёркиваний. Точки и подчёркивания не должны "
    "повторяться подряд.");

} // namespace

ProfileEditScreen::ProfileEditScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("ProfileEditScreen"));
    AppState &state = m_deps.state;
    m_pictures = NetworkPictureSource::forAccount(state, this);
    const UserPtr user = state.currentUser();
    // Without a signed-in user an empty object stands in, so the reads below need no null test.
    const Json json = user ? user->toJson() : Json::object();
    // The handle is kept as stored, for checkNickname() in save(); the field shows the form that
    // nicknameFieldText() makes of it. Name and description are entity-decoded, so the user edits
    // plain characters.
    m_storedHandle = readText(json, {"handle"});
    m_initialName = decodeHtmlEntities(readText(json, {"username"}));
    m_initialNickname = nicknameFieldText(m_storedHandle);
    m_initialDescription = decodeHtmlEntities(readText(json, {"bio"}));

    auto *back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Назад")));
    back->setObjectName(QStringLiteral("profile-edit-back"));
    connect(back, &QToolButton::clicked, this, [this] { closeSelf(); });
    auto *title = plainLabel(l10n::tr(QStringLiteral("Ваш профиль")));
    applyTextStyle(title, [](const QWidget *w) { return editorText(w, 20, 600, VelminaColors::of(w).textMain); });
    auto *bar = new GlassAppBar(title, {}, back);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    // The placeholder is only for the avatar. The name field itself stays empty, and save()
    // refuses an empty name.
    const QString shownName = m_initialName.trimmed().isEmpty() ? l10n::tr(QStringLiteral("Пользователь"))
                                                                : m_initialName.trimmed();
    auto *avatar = new InitialsAvatar(shownName, 44);
    avatar->setObjectName(QStringLiteral("profile-edit-avatar"));
    avatar->setPictureSource(m_pictures);
    const QString stored = user ? user->avatar.value_or(QString()).trimmed() : QString();
    // A missing or blank stored path sets no image. Otherwise the path is resolved against the API
    // origin to get an address that can be fetched.
    if (!stored.isEmpty())
        avatar->setImageUrl(absoluteMediaUrl(state.mediaUrlContext().apiOrigin, stored));
    avatar->setFixedSize(88, 88);
    avatar->setAccessibleName(l10n::tr(QStringLiteral("Изменить фото")));
    m_avatar = avatar;
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *photo = new QToolButton;
    photo->setObjectName(QStringLiteral("profile-photo"));
    photo->setText(l10n::tr(QStringLiteral("Изменить фото")));
    photo->setAutoRaise(true);
    photo->setCursor(Qt::PointingHandCursor);
    connect(photo, &QToolButton::clicked, this, [this] { spawnDetached(changePhoto()); });
    m_photoButton = photo;
    column->addWidget(photo, 0, Qt::AlignHCenter);

    m_name = editorField(l10n::tr(QStringLiteral("Имя")), {}, kNameLimit, QStringLiteral("profile-edit-name"));
    m_name->setText(m_initialName.left(kNameLimit));
    column->addWidget(m_name);
    m_nameCounter = editorCaption(QString(), QStringLiteral("profile-edit-name-counter"));
    m_nameCounter->setAlignment(Qt::AlignRight);
    column->addWidget(m_nameCounter);
    m_nickname = editorField(l10n::tr(QStringLiteral("Текстовый ID (@ник)")), l10n::tr(QStringLiteral("Ваш уникальный адрес")),
                             kNicknameLimit, QStringLiteral("profile-edit-nickname"));
    m_nickname->setText(m_initialNickname.left(kNicknameLimit));
    column->addWidget(m_nickname);
    column->addWidget(editorCaption(l10n::tr(QStringLiteral("Описание")), QStringLiteral("profile-edit-description-label")));
    m_description = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Расскажите о себе…")), .minLines = 1, .maxLines = 3, .maxLength = kDescriptionLimit});
    m_description->setObjectName(QStringLiteral("profile-edit-description"));
    m_description->setPlainText(m_initialDescription.left(kDescriptionLimit));
    column->addWidget(m_description);
    m_descriptionCounter = editorCaption(QString(), QStringLiteral("profile-edit-description-counter"));
    m_descriptionCounter->setAlignment(Qt::AlignRight);
    column->addWidget(m_descriptionCounter);

    column->addWidget(editorCaption(l10n::tr(QStringLiteral("Канал")), QStringLiteral("profile-edit-channel-label")));
    // Starts as the channel already on the profile. Choosing another changes this member and sets
    // m_channelChanged, but nothing is sent before save().
    if (user && user->profileChannel)
        m_selectedChannel = user->profileChannel->id;
    m_channelRow = new QPushButton;
    m_channelRow->setObjectName(QStringLiteral("profile-edit-channel"));
    m_channelRow->setFlat(true);
    m_channelRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 0px; border: none; }"));
    m_channelRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_channelRow->setCursor(Qt::PointingHandCursor);
    connect(m_channelRow, &QPushButton::clicked, this, [this] { spawnDetached(chooseProfileChannel()); });
    column->addWidget(m_channelRow);
    // Needs both m_channelRow and m_selectedChannel, so it comes after they are set.
    showChannel();

    // The row exists for business accounts only, which is why syncBusy() tests m_businessRow for
    // null.
    if (user && user->isBusiness()) {
        m_businessRow = new QPushButton;
        m_businessRow->setObjectName(QStringLiteral("profile-edit-business"));
        m_businessRow->setFlat(true);
        m_businessRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 0px; border: none; }"));
        m_businessRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_businessRow->setCursor(Qt::PointingHandCursor);
        m_businessRow->setText(l10n::tr(QStringLiteral("Профиль компании")) + u'\n'
                               + l10n::tr(QStringLiteral("Логотип, услуги, контакты и график работы")) + QStringLiteral("  ›"));
        connect(m_businessRow, &QPushButton::clicked, this, [this] {
            if (m_saving || m_photoBusy)
                return;
            if (Navigator *navigator = Navigator::of(this))
                spawnDetached(withoutResult(navigator->push(new BusinessAccountScreen({.state = m_deps.state, .files = m_deps.files}))));
        });
        column->addWidget(m_businessRow);
    }

    column->addWidget(editorCaption(l10n::tr(QStringLiteral("Цифровой ID")), QStringLiteral("profile-edit-numeric-label")));
    const QString numeric = readText(json, {"numericId"});
    QLabel *numericBox = plainLabel(numeric.isEmpty() ? l10n::tr(QStringLiteral("Пока не назначен")) : numeric);
    numericBox->setObjectName(QStringLiteral("profile-edit-numeric"));
    numericBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextStyle(numericBox, [](const QWidget *w) { return editorText(w, 15, 400, VelminaColors::of(w).textMain); });
    column->addWidget(numericBox);
    column->addStretch(1);

    QScrollArea *scroll = makePageScrollArea(QStringLiteral("profile-edit-list"));
    scroll->setWidget(centredColumnHolder(body));

    m_save = new VelminaFilledButton(l10n::tr(QStringLiteral("Сохранить изменения")), [this] { spawnDetached(save()); });
    m_save->setObjectName(QStringLiteral("profile-save"));
    auto *bottom = new QWidget;
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(24, 8, 24, 16);
    bottomRow->addWidget(m_save);
    auto *holder = centredColumnHolder(bottom);

    auto *page = new VelminaPageScaffold(bar, scroll, holder);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // The change signals are connected only now. Filling the fields above would otherwise have
    // called edited() before the counters and the description field existed.
    connect(m_name->edit(), &QLineEdit::textChanged, this, [this, avatar] {
        const QString name = m_name->text().trimmed();
        // The avatar follows the name while it is typed, with the same placeholder for a blank
        // name as at the start.
        avatar->setName(name.isEmpty() ? l10n::tr(QStringLiteral("Пользователь")) : name);
        edited();
    });
    connect(m_nickname->edit(), &QLineEdit::textChanged, this, [this] { edited(); });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    // No signal has fired for the initial texts, so the counters and the enabled states are set
    // once by hand.
    edited();
    syncBusy();
}

// Each coroutine holds its own shared_ptr to this flag, so the bool survives the page and can
// still be read. Unlike a weak_ptr test, it is the value that counts here, so it has to be set to
// false.
ProfileEditScreen::~ProfileEditScreen() { *m_alive = false; }

QLineEdit *ProfileEditScreen::nameEdit() const { return m_name->edit(); }
QLineEdit *ProfileEditScreen::nicknameEdit() const { return m_nickname->edit(); }
QWidget *ProfileEditScreen::saveButton() const { return m_save; }

// Compares trimmed texts, as save() sends name and description trimmed: "Anna " against a stored
// "Anna" is no change. The channel is judged by its flag and not by comparing ids.
bool ProfileEditScreen::hasChanges() const
{
    return m_name->text().trimmed() != m_initialName.trimmed()
           || m_nickname->text().trimmed() != m_initialNickname.trimmed()
           || m_description->toPlainText().trimmed() != m_initialDescription.trimmed() || m_channelChanged;
}

namespace {

// The account's own channels, by name whatever the case.
std::vector<ChatPtr> ownedChannels(AppState &state, const QString &userId)
{
    std::vector<ChatPtr> owned;
    // Without this test, an empty user id would match a channel whose owner has an empty id.
    if (userId.isEmpty())
        return owned;
    // The chat list may be absent, in which case the result is empty, as for a user who owns no
    // channel.
    if (const auto chats = state.chats().sortedChats())
        for (const ChatPtr &chat : *chats)
            if (chat->type == u"channel" && chat->owner && chat->owner->id == userId)
                owned.push_back(chat);
    // Lower-casing puts "Alpha" before "news" and "News" level with "news"; the stable sort leaves
    // equal names in the order of the chat list. A channel without a name sorts as an empty
    // string, ahead of the named ones.
    std::stable_sort(owned.begin(), owned.end(), [](const ChatPtr &a, const ChatPtr &b) {
        return a->name.value_or(QString()).toLower() < b->name.value_or(QString()).toLower();
    });
    return owned;
}

} // namespace

// Writes the title and a hint as two lines on the channel button. The title is looked up from the
// id each time, so only m_selectedChannel has to be kept up to date.
void ProfileEditScreen::showChannel()
{
    AppState &state = m_deps.state;
    QString title;
    if (m_selectedChannel) {
        if (const auto chats = state.chats().sortedChats())
            for (const ChatPtr &chat : *chats)
                if (chat->type == u"channel" && chat->id == *m_selectedChannel) {
                    title = chat->name.value_or(QString());
                    break;
                }
        // The profile's channel may not be among the loaded chats. Its name is then taken from the
        // user record, but only if that record is about the selected id.
        const UserPtr user = state.currentUser();
        if (title.isEmpty() && user && user->profileChannel && user->profileChannel->id == *m_selectedChannel)
            title = user->profileChannel->name.value_or(QString());
    }
    const QString subtitle = m_selectedChannel ? l10n::tr(QStringLiteral("Будет виден другим пользователям"))
                                               : l10n::tr(QStringLiteral("Только канал, которым вы владеете"));
    m_channelRow->setText((title.isEmpty() ? l10n::tr(QStringLiteral("Канал не выбран")) : title) + u'\n' + subtitle);
}

// Offers the channels the user owns, plus an entry to remove the link if one is selected. The
// result only changes the page's state; save() sends it.
QCoro::Task<> ProfileEditScreen::chooseProfileChannel()
{
    if (m_saving || m_photoBusy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    WaitGuard guard(state);
    QList<VelminaActionSheetItem> items;
    if (m_selectedChannel) {
        VelminaActionSheetItem none;
        // An empty value marks the removal entry; it is turned into "no channel" once the menu has
        // closed.
        none.value = QString();
        none.label = l10n::tr(QStringLiteral("Убрать канал"));
        none.destructive = true;
        items.push_back(none);
    }
    for (const ChatPtr &chat : ownedChannels(state, state.currentUserId())) {
        VelminaActionSheetItem item;
        item.value = chat->id;
        item.label = chat->name.value_or(QString()).isEmpty() ? l10n::tr(QStringLiteral("Канал")) : *chat->name;
        // Stored handles may or may not begin with "@": both "news" and "@news" are shown as
        // "@news".
        if (const QString handle = chat->handle.value_or(QString()); !handle.isEmpty())
            item.subtitle = handle.startsWith(u'@') ? handle : u'@' + handle;
        items.push_back(item);
    }
    // Reached only if no channel is selected and none is owned, since a selected one has already
    // added the removal entry.
    if (items.isEmpty()) {
        snack(l10n::tr(QStringLiteral("У вас пока нет каналов, которыми вы владеете")));
        co_return;
    }
    auto choosing = showActionMenuBelow(m_channelRow, items);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The flag is tested first because the page may have been destroyed while the menu was open.
    // No value means that the menu was dismissed, and a guard that no longer holds means that the
    // list belonged to an account since left.
    if (!*alive || !chosen || !guard.holds())
        co_return;
    m_selectedChannel = chosen->isEmpty() ? std::nullopt : chosen;
    // Needed besides the id: after a removal m_selectedChannel is empty, just as it is for a
    // profile that never had a channel.
    m_channelChanged = true;
    showChannel();
    edited();
}

void ProfileEditScreen::edited()
{
    // size() counts UTF-16 units, so "Anna" shows "4/30", while an emoji outside the basic plane
    // counts as two.
    m_nameCounter->setText(QStringLiteral("%1/%2").arg(m_name->text().size()).arg(kNameLimit));
    m_descriptionCounter->setText(QStringLiteral("%1/%2").arg(m_description->toPlainText().size()).arg(kDescriptionLimit));
    m_lastChanged = hasChanges();
}

// Derives the enabled states and button captions from the two flags. Saving and photo work both
// block the buttons, so neither can be started from them during the other.
void ProfileEditScreen::syncBusy()
{
    m_save->setEnabled(!m_saving && !m_photoBusy);
    m_save->setText(m_saving ? l10n::tr(QStringLiteral("Сохраняем…")) : l10n::tr(QStringLiteral("Сохранить изменения")));
    m_photoButton->setEnabled(!m_saving && !m_photoBusy);
    m_channelRow->setEnabled(!m_saving && !m_photoBusy);
    if (m_businessRow)
        m_businessRow->setEnabled(!m_saving && !m_photoBusy);
    // Relies on the constructor having created m_photoButton as a QToolButton; another button type
    // there would make this cast invalid.
    static_cast<QToolButton *>(m_photoButton)
        ->setText(m_photoBusy ? l10n::tr(QStringLiteral("Обновление фото…")) : l10n::tr(QStringLiteral("Изменить фото")));
    // The text fields are locked only while saving, so typing can go on while a photo is being
    // uploaded.
    m_name->setEnabled(!m_saving);
    m_nickname->setEnabled(!m_saving);
    m_description->setEnabled(!m_saving);
}

void ProfileEditScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

// Leaves through maybePop() rather than a direct pop, so willPop() gets its say for the back
// button and after a save alike.
void ProfileEditScreen::closeSelf()
{
    // The navigator is handed over as a parameter and not as a capture. Parameters are copied into
    // the coroutine frame, whereas the closure is a temporary that is gone after this statement.
    // The QPointer turns null if the navigator is destroyed.
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached([](QPointer<Navigator> n) -> QCoro::Task<> {
            if (n)
                (void)co_await n->maybePop();
        }(navigator));
}

// Returns whether the page may be left. With unsaved changes it asks, and only the discard answer
// lets this pop go through.
QCoro::Task<bool> ProfileEditScreen::willPop()
{
    // Leaving is refused while a save or photo operation is running, so its outcome can still be
    // shown on the page.
    if (m_saving || m_photoBusy)
        co_return false;
    if (m_leave || !hasChanges())
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    QList<QWidget *> actions;
    const auto action = [&actions](const QString &label, const QString &value, bool emphasized, bool destructive) {
        // The callback needs the button in order to find the dialog around it, but the button does
        // not exist until its constructor returns. The shared holder is filled right afterwards,
        // and its QPointer is null once the button is gone.
        auto holder = std::make_shared<QPointer<QWidget>>();
        auto *button = new VelminaDialogAction({.label = label,
                                                .onPressed = [holder, value] {
                                                    if (*holder)
                                                        closeEnclosingLayer(*holder, value);
                                                },
                                                .emphasized = emphasized,
                                                .destructive = destructive});
        *holder = button;
        // The value doubles as the end of the object name, for instance "profile-leave-save", and
        // is also what the dialog returns.
        button->setObjectName(QStringLiteral("profile-leave-") + value);
        actions.push_back(button);
    };
    action(l10n::tr(QStringLiteral("Не сохранять")), QStringLiteral("discard"), false, true);
    action(l10n::tr(QStringLiteral("Отмена")), QStringLiteral("stay"), false, false);
    action(l10n::tr(QStringLiteral("Сохранить")), QStringLiteral("save"), true, false);
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Сохранить изменения?")),
                                           .message = l10n::tr(QStringLiteral("Вы изменили профиль, но ещё не сохранили его.")),
                                           .actions = actions});
    const std::optional<QVariant> answer = co_await showVelminaDialog(this, dialog, true);
    if (!*alive)
        co_return false;
    // A dialog closed without an answer counts as staying, so nothing is lost by dismissing it.
    const QString chosen = answer ? answer->toString() : QStringLiteral("stay");
    if (chosen == u"discard") {
        m_leave = true;
        co_return true;
    }
    // The pop is refused even though the user chose to save, because the request has only been
    // started. save() closes the page itself on success; if it fails, the page stays open with the
    // entered text.
    if (chosen == u"save")
        spawnDetached(save());
    co_return false;
}

// Validates, sends the update and closes the page on success. The checks come before m_saving is
// set, so their early returns have nothing to undo.
QCoro::Task<> ProfileEditScreen::save()
{
    if (m_saving || m_photoBusy)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        snack(l10n::tr(QStringLiteral("Укажите имя")));
        co_return;
    }
    // The check gets the stored handle as well as the typed text, and reports whether the nickname
    // is valid, whether it changed and what to send.
    const NicknameCheck nickname = checkNickname(m_nickname->text(), m_storedHandle);
    if (!nickname.valid) {
        snack(l10n::tr(kNicknameRule));
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    WaitGuard guard(state);
    // Set before the first wait, so a second save or a photo change is turned away from here on.
    m_saving = true;
    syncBusy();
    AccountSettings::ProfileUpdate update;
    update.username = name;
    update.bio = m_description->toPlainText().trimmed();
    // An unchanged nickname is left out of the update altogether.
    if (nickname.changed)
        update.handle = nickname.next;
    // The id alone cannot tell a removed channel from one that was never chosen, as both are
    // empty; the flag sent with it carries that difference.
    update.profileChannelId = m_selectedChannel;
    update.updateProfileChannel = m_channelChanged;
    std::optional<QString> failure;
    bool saved = false;
    try {
        auto saving = state.accountSettings().updateProfile(update);
        const std::optional<QString> answer = co_await std::move(saving);
        if (!*alive)
            co_return;
        // Tested before the answer: a reply that arrives after the account has changed counts as a
        // failure even if it reported no error, so the page does not close as if saved.
        if (!guard.holds())
            failure = QStringLiteral("Account changed");
        else if (answer)
            failure = *answer;
        else
            saved = true;
    } catch (const StaleAnswer &) {
        // Saved for an account left meanwhile: nothing was applied.
        if (!*alive)
            co_return;
        // Only the busy state is undone. Unlike the other exceptions, this one shows no message,
        // and the page stays open.
        m_saving = false;
        syncBusy();
        co_return;
    } catch (const std::exception &) {
        if (!*alive)
            co_return;
        failure = l10n::tr(QStringLiteral("Не удалось сохранить профиль. Попробуйте ещё раз."));
    }
    // Has to be cleared before closeSelf(), because willPop() refuses to leave while it is set.
    m_saving = false;
    syncBusy();
    if (failure) {
        snack(*failure);
        co_return;
    }
    if (saved) {
        // The fields still differ from the initial values after a save. Without this flag
        // willPop() would ask whether to save them again.
        m_leave = true;
        closeSelf();
    }
}

// Goes straight to the picker if the user has no photo, since there is nothing to remove;
// otherwise a menu offers to choose a new one or delete the current one.
QCoro::Task<> ProfileEditScreen::changePhoto()
{
    if (m_saving || m_photoBusy)
        co_return;
    const UserPtr user = m_deps.state.currentUser();
    if (!user || user->avatar.value_or(QString()).trimmed().isEmpty()) {
        co_await pickPhoto();
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    QList<VelminaActionSheetItem> items;
    VelminaActionSheetItem gallery;
    gallery.value = QStringLiteral("gallery");
    gallery.label = l10n::tr(QStringLiteral("Выбрать из галереи"));
    items.push_back(gallery);
    VelminaActionSheetItem remove;
    remove.value = QStringLiteral("remove");
    remove.label = l10n::tr(QStringLiteral("Удалить фото"));
    remove.destructive = true;
    items.push_back(remove);
    auto choosing = showActionMenuBelow(m_photoButton, items);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // A dismissed menu gives no value and leaves the photo as it is.
    if (!*alive || !chosen)
        co_return;
    if (*chosen == u"remove")
        co_await removePhoto();
    else
        co_await pickPhoto();
}

// Picks a picture, uploads it and then sets it as the avatar, in that order, because the profile
// update needs the address that the upload returns. Each path on which the page still exists runs
// on to the end, where the busy state is cleared; the early returns after a wait are only for a
// destroyed page.
QCoro::Task<> ProfileEditScreen::pickPhoto()
{
    if (m_saving || m_photoBusy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    WaitGuard guard(state);
    // Set before the picker opens, so that saving and a second photo change are blocked while the
    // user is still choosing.
    m_photoBusy = true;
    syncBusy();
    const std::optional<PickedPicture> picked = co_await pickChatPicture(this, m_deps.files);
    if (!*alive)
        co_return;
    // Nothing picked means that the user cancelled: no message, only the clean-up at the end.
    if (picked) {
        if (!guard.holds()) {
            snack(l10n::tr(QStringLiteral("Не удалось обновить фото. Попробуйте ещё раз.")));
        } else {
            m_preview = picked->bytes;
            // The name says what the bytes are, whatever the file was called.
            const QString named = correctImageExtension(picked->bytes, picked->fileName);
            // Takes what follows the last dot: "photo.png" gives "png". A name without a dot, or
            // one ending in a dot, falls back to "jpg".
            const qsizetype dot = named.lastIndexOf(u'.');
            const QString extension = dot >= 0 ? named.mid(dot + 1) : QStringLiteral("jpg");
            // The upload name is built from the clock in milliseconds and the extension, so the
            // user's own file name is not sent.
            const QString upload = QStringLiteral("avatar_") + QString::number(state.clock().nowLocal().toMSecsSinceEpoch())
                                   + u'.' + (extension.isEmpty() ? QStringLiteral("jpg") : extension);
            try {
                auto uploading = state.sending().uploadFile(picked->bytes, upload);
                const std::optional<QString> url = co_await std::move(uploading);
                if (!*alive)
                    co_return;
                // Checked again after the upload, so a picture chosen for one account is not put
                // on the profile of another.
                if (!guard.holds()) {
                    snack(l10n::tr(QStringLiteral("Не удалось обновить фото. Попробуйте ещё раз.")));
                } else if (!url) {
                    snack(l10n::tr(QStringLiteral("Ошибка загрузки")));
                } else {
                    // Only the avatar is set here; edits waiting in the text fields are not sent
                    // along.
                    AccountSettings::ProfileUpdate update;
                    update.avatar = *url;
                    auto applying = state.accountSettings().updateProfile(update);
                    const std::optional<QString> answer = co_await std::move(applying);
                    if (!*alive)
                        co_return;
                    // updateProfile() answers with an error text or with nothing on success, so an
                    // absent answer selects the success message.
                    snack(answer.value_or(l10n::tr(QStringLiteral("Фото профиля обновлено"))));
                    // The picture is read back from the current user rather than from the upload's
                    // answer, so the page shows what the account now holds. The cast relies on
                    // m_avatar being the InitialsAvatar made in the constructor.
                    if (!answer)
                        if (const UserPtr now = state.currentUser(); now && now->avatar)
                            static_cast<InitialsAvatar *>(m_avatar)
                                ->setImageUrl(absoluteMediaUrl(state.mediaUrlContext().apiOrigin, *now->avatar));
                }
            } catch (const StaleAnswer &) {
                if (!*alive)
                    co_return;
                // Uploaded for an account left meanwhile: nothing was applied.
            } catch (const std::exception &) {
                if (!*alive)
                    co_return;
                snack(l10n::tr(QStringLiteral("Не удалось обновить фото. Попробуйте ещё раз.")));
            }
        }
    }
    m_preview.reset();
    m_photoBusy = false;
    syncBusy();
}

// Clears the avatar through a profile update that carries nothing else. The caller, changePhoto(),
// has already asked what to do, so no further question follows here.
QCoro::Task<> ProfileEditScreen::removePhoto()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_photoBusy = true;
    syncBusy();
    AccountSettings::ProfileUpdate update;
    // Set to an empty value rather than left unset: unset is how save() leaves the photo out of
    // its own update.
    update.avatar = QString();
    std::optional<QString> answer;
    try {
        auto removing = m_deps.state.accountSettings().updateProfile(update);
        answer = co_await std::move(removing);
    } catch (const StaleAnswer &) {
        // Removed for an account left meanwhile: nothing was applied.
        if (!*alive)
            co_return;
        m_photoBusy = false;
        syncBusy();
        co_return;
    } catch (const std::exception &) {
        // Stored like an error answer, so the code below treats a thrown failure and a reported
        // one alike. The page is not touched here, because whether it still exists is tested only
        // after the handler.
        answer = l10n::tr(QStringLiteral("Не удалось обновить фото. Попробуйте ещё раз."));
    }
    if (!*alive)
        co_return;
    snack(answer.value_or(l10n::tr(QStringLiteral("Фото профиля удалено"))));
    // Only a successful removal drops the picture, which leaves the avatar with no image address;
    // after a failure the old one stays visible.
    if (!answer)
        static_cast<InitialsAvatar *>(m_avatar)->setImageUrl(std::nullopt);
    m_photoBusy = false;
    syncBusy();
}

} // namespace velmina
