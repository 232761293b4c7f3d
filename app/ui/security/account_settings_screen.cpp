/*
 * Builds the account page once, in the constructor, as headed groups of rows on glass surfaces. A
 * tap on an ordinary row goes through open(), which builds the target page at that moment and
 * pushes it on the enclosing navigator; the deletion row hands a web address to a launcher
 * instead. The lookups at the end keep no list of their own: they search the widgets below m_list,
 * so they depend on object names and on the order in which rows were added.
 */
#include "ui/security/account_settings_screen.h"

#include "config/media_urls.h"
#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chat_info/blocked_users_screen.h"
#include "ui/chat_info/business_account_screen.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_login_security_screen.h"
#include "ui/security/phone_account_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/security/sessions_screen.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

QLabel *hubHeading(const QString &text)
{
    QLabel *label = plainLabel(text);
    // headings() finds the labels by this name, so the two have to change together.
    label->setObjectName(QStringLiteral("account-hub-heading"));
    label->setContentsMargins(4, 0, 0, 8);
    // Read out as a heading.
    label->setAccessibleDescription(QStringLiteral("header"));
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(500).withColor(VelminaColors::of(w).mutedText());
    });
    return label;
}

// One group's rows on a glass surface, dividers between neighbours.
QVBoxLayout *hubGroup(QVBoxLayout *column, const QString &heading)
{
    // Returns the layout inside the surface, not the column, so callers append rows to it. The gap
    // to the next group is already in the column by then, and later rows still land above it.
    column->addWidget(hubHeading(heading));
    auto *surface = new VelminaGlassSurface({.borderRadius = CornerRadii::all(18)});
    surface->setObjectName(QStringLiteral("account-hub-group"));
    auto *rows = new QVBoxLayout(surface);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(surface);
    column->addSpacing(22);
    return rows;
}

} // namespace

AccountSettingsScreen::AccountSettingsScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("AccountSettingsScreen"));
    QScrollArea *scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Аккаунт")), QStringLiteral("account-hub-back"));
    QVBoxLayout *column = fillSettingsColumn(scroll, QStringLiteral("account-hub-list"));
    m_list = scroll->widget();
    column->setContentsMargins(16, 18, 16, 24);
    column->setSpacing(0);
    // The page builders run on a tap, after the constructor has returned, so they copy these
    // pointers instead of referring to its locals. What they point to has to outlive the page.
    AppState *state = &m_deps.state;
    SecurityService *security = m_deps.security;
    FilePicker *files = m_deps.files;

    // Stores the builder without calling it, so each tap gets a new page. The key serves twice, as
    // the route name and within the object name, as in "account-row-SessionsScreen".
    const auto add = [this](QVBoxLayout *rows, const char *title, const char *description, VelminaIcon icon,
                            const QString &key, std::function<QWidget *()> build) {
        // The divider goes in before a row, never after it, so a group does not end with one. The
        // four protection rows give seven layout items: four rows and three dividers.
        if (rows->count() > 0)
            rows->addWidget(new AccountRowDivider);
        QPointer<AccountSettingsScreen> self(this);
        auto *row = new AccountSettingsRow({.title = l10n::tr(QString::fromUtf8(title)),
                                            .description = l10n::tr(QString::fromUtf8(description)),
                                            .icon = icon,
                                            .onTap = [self, key, build] {
                                                if (self)
                                                    self->open(key, build);
                                            }});
        row->setObjectName(QStringLiteral("account-row-") + key);
        rows->addWidget(row);
    };

    QVBoxLayout *profile = hubGroup(column, l10n::tr(QStringLiteral("Профиль")));
    add(profile, "Редактирование", "Имя, фото и данные профиля", iconly(0xE949), QStringLiteral("ProfileEditScreen"),
        [state, files] { return new ProfileEditScreen({.state = *state, .files = files}); });
    add(profile, "Связанные способы входа", "Привязать Яндекс ID, ВК, Одноклассники или Mail", hugeIcon(0xF3E4),
        QStringLiteral("ExternalAccountsScreen"), [state] { return makeExternalAccountsPage(*state); });
    // Added directly and not through the helper above, so no divider is placed for it here. It is
    // kept in a member because the entry may be hidden and phoneEntry() hands it out.
    m_phone = new PhoneAccountEntry(state);
    profile->addWidget(m_phone);

    QVBoxLayout *protection = hubGroup(column, l10n::tr(QStringLiteral("Защита и приватность")));
    // The builder names its return type because its two branches return different page classes,
    // which a lambda cannot deduce. The placeholder uses the same route name as the real page.
    add(protection, "Безопасность", "PIN-код, 2FA и защита входа", iconly(0xE94E), QStringLiteral("SecuritySettingsScreen"),
        [state, security]() -> QWidget * {
            if (security)
                return new SecuritySettingsScreen(*state, *security);
            return new PlaceholderScreen({.name = QStringLiteral("SecuritySettingsScreen"),
                                          .title = l10n::tr(QStringLiteral("Безопасность")),
                                          .withBack = true});
        });
    add(protection, "Приватность", "Кто видит данные и может связаться", iconly(0xE932), QStringLiteral("PrivacySettingsScreen"),
        [state] { return new PrivacySettingsScreen(*state); });
    add(protection, "Заблокированные", "Управление заблокированными собеседниками", hugeIcon(0xF7AE),
        QStringLiteral("BlockedUsersScreen"), [state] { return new BlockedUsersScreen(*state); });
    add(protection, "Устройства и сессии", "Активные входы и завершение сессий", hugeIcon(0xF301), QStringLiteral("SessionsScreen"),
        [state] { return new SessionsScreen(*state); });

    QVBoxLayout *more = hubGroup(column, l10n::tr(QStringLiteral("Дополнительно")));
    add(more, "Папки чатов", "Организация и фильтры списка чатов", iconly(0xE92E), QStringLiteral("ChatFoldersScreen"),
        [state] { return new ChatFoldersScreen(*state); });
    add(more, "Бизнес-аккаунт", "Профиль компании и инструменты для работы", hugeIcon(0xF7AF),
        QStringLiteral("BusinessAccountScreen"), [state, files] { return new BusinessAccountScreen({.state = *state, .files = files}); });

    QVBoxLayout *deletion = hubGroup(column, l10n::tr(QStringLiteral("Удаление аккаунта")));
    QPointer<AccountSettingsScreen> self(this);
    // Built by hand because the helper can only push a page, while this row opens the browser and
    // needs the destructive look and its own trailing icon.
    auto *remove = new AccountSettingsRow(
        {.title = l10n::tr(QStringLiteral("Удалить аккаунт")),
         .description = l10n::tr(QStringLiteral("Откроется страница с формой запроса: удалить аккаунт целиком или только "
                                                "переписку и медиафайлы")),
         .icon = hugeIcon(0xF7A7),
         .onTap =
             [self] {
                 if (self)
                     self->openDeletionForm();
             },
         .destructive = true,
         .trailingIcon = iconly(0xE93B)});
    remove->setObjectName(QStringLiteral("account-row-delete"));
    deletion->addWidget(remove);
    // Takes up the spare height, so on a tall window the groups stay together at the top.
    column->addStretch(1);
}

QUrl AccountSettingsScreen::deleteAccountUri()
{
    // Built on the first call and reused afterwards, so the site host is read once.
    static const QUrl uri = siteUri(QStringLiteral("/delete-account"), QueryItems{{QStringLiteral("from"), QStringLiteral("app")}});
    return uri;
}

QString AccountSettingsScreen::browserFailureText()
{
    // Only the sentence is translated; host and path are appended as they are. The path repeats
    // the one in deleteAccountUri(), without the query, and has to follow it.
    return l10n::tr(QStringLiteral("Не удалось открыть браузер. Откройте ")) + siteWebHost() + QStringLiteral("/delete-account");
}

void AccountSettingsScreen::open(const QString &key, std::function<QWidget *()> build)
{
    // The page is built only once a navigator is found, so a tap without one leaves no page
    // without an owner. The push finishes when the page closes, so it runs detached and its result
    // is dropped.
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(withoutResult(navigator->push(build(), key)));
}

void AccountSettingsScreen::openDeletionForm()
{
    DesktopUrlLauncher desktop;
    UrlLauncher &launcher = m_deps.launcher ? *m_deps.launcher : desktop;
    const QPointer<AccountSettingsScreen> self(this);
    openLink(LinkContext{.launcher = launcher,
                         .showError =
                             [self](const QString &text) {
                                 // The launch may fail after the page has closed. With the page or
                                 // its overlay host gone, the message is dropped.
                                 if (OverlayHost *host = self ? OverlayHost::of(self) : nullptr)
                                     host->replaceSnack(text);
                             }},
             deleteAccountUri(), browserFailureText());
}

QStringList AccountSettingsScreen::headings() const
{
    QStringList titles;
    for (const QLabel *label : m_list->findChildren<QLabel *>(QStringLiteral("account-hub-heading")))
        titles.append(label->text());
    return titles;
}

QStringList AccountSettingsScreen::rowTitles() const
{
    QStringList titles;
    // Visibility is asked relative to the list, so rows count even while the page itself is not on
    // screen, and only those hidden within the list are left out.
    for (const AccountSettingsRow *row : m_list->findChildren<AccountSettingsRow *>())
        if (row->isVisibleTo(m_list))
            titles.append(row->titleLabel()->text());
    return titles;
}

AccountSettingsRow *AccountSettingsScreen::row(const QString &title) const
{
    // Compares the translated title exactly and takes the first match. Unlike rowTitles() it does
    // not check visibility, so a hidden row can be returned; an unknown title gives null.
    for (AccountSettingsRow *row : m_list->findChildren<AccountSettingsRow *>())
        if (row->titleLabel()->text() == title)
            return row;
    return nullptr;
}

} // namespace velmina
