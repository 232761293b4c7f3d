/*
 * Shows the notification switches of the signed-in account and saves each change as it is made.
 * load() reads the account's preferences into m_prefs, and rebuild() draws the page from that
 * state: loading, failed or the switches. A tapped switch hands change() a full copy of the
 * preferences with one field altered; a refused save puts the old ones back. The account id kept
 * by load() ties the switches to their account, so change() writes nothing once another one is
 * signed in.
 */
#include "ui/settings/notification_settings_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/notifications/message_notifications.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/quiet_hours_screen.h"
#include "ui/settings/settings_rows.h"
#include "ui/calls/incoming_call_settings_tile.h"
#include "ui/widgets/home_surfaces_card.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

QWidget *notificationCard(QWidget *content) { return new VelminaGlassCard(content, 20, QMargins(4, 4, 4, 4)); }

QLabel *sectionHeader(const QString &text)
{
    QLabel *label = settingsLabel(text, 13, 700, true);
    label->setContentsMargins(4, 8, 0, 0);
    label->setAccessibleDescription(QStringLiteral("header"));
    return label;
}

} // namespace

NotificationSettingsScreen::NotificationSettingsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("NotificationSettingsScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Уведомления")), QStringLiteral("notifications-back"));
    rebuild();
    // The first load waits for the event loop, so the constructor returns before the account is
    // read. If the page is destroyed earlier, the timer doesn't fire.
    QTimer::singleShot(0, this, [this] { load(); });
}

void NotificationSettingsScreen::load()
{
    // Each load takes a new number. If another load has begun by the time the account id is read,
    // this one stops and leaves the flags to the newer.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_loadFailed = false;
    m_saving = false;
    // Without an account id change() refuses to write, so preferences left from an earlier load
    // can't be saved while this one runs or after it fails.
    m_accountId.reset();
    rebuild();
    const QString id = m_state.currentUserId().trimmed();
    if (generation != m_loadGeneration)
        return;
    // An id of nothing but spaces is empty after trimming and counts as no account: the page then
    // shows the failure with its retry button.
    if (id.isEmpty()) {
        m_loadFailed = true;
    } else {
        m_accountId = id;
        m_prefs = m_state.notifications().choices().load(id);
    }
    m_loading = false;
    rebuild();
}

// The new values are taken over first and rolled back if the save fails. The call is ignored while
// a load or another save is under way, or when no account has been loaded.
void NotificationSettingsScreen::change(const AccountNotificationPreferences &next)
{
    if (!m_accountId || m_saving || m_loading)
        return;
    // The page shows one account's switches: after a switch of account they
    // are no longer the signed-in one's to write.
    if (m_state.currentUserId().trimmed() != *m_accountId)
        return;
    const AccountNotificationPreferences previous = m_prefs;
    m_prefs = next;
    m_saving = true;
    // An empty result means the preferences were saved; a value means failure. The roll-back
    // doesn't depend on an overlay host being found, only the message does.
    const std::optional<QString> failure = m_state.notifications().choices().save(*m_accountId, next);
    if (failure) {
        m_prefs = previous;
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Не удалось сохранить настройки уведомлений. Попробуйте ещё раз.")));
    }
    // Cleared before the queued rebuild, which would otherwise build the switches disabled. That
    // rebuild also sets a refused switch back, as it draws from the restored m_prefs.
    m_saving = false;
    // The switch that was tapped is still handling its click.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Fills the page's column anew from the current flags. Loading is tested before failure, and both
// return early, so switches appear only after a load that found an account.
void NotificationSettingsScreen::rebuild()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("notifications-body"));
    if (m_loading) {
        auto *state = new VelminaLoadState(l10n::tr(QStringLiteral("Загружаем уведомления")), {}, true);
        state->setObjectName(QStringLiteral("notifications-loading"));
        column->addWidget(state, 1);
        return;
    }
    if (m_loadFailed) {
        // load() rebuilds the page straight away, which would replace this button during its own
        // click, hence the timer.
        auto *retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Попробовать снова")), [this] {
            QTimer::singleShot(0, this, [this] { load(); });
        });
        retry->setObjectName(QStringLiteral("notifications-retry"));
        QWidget *state = makeListStatePage(hugeIcon(0xF2B7),
                                           l10n::tr(QStringLiteral("Не удалось загрузить настройки уведомлений.")), {}, retry);
        state->setObjectName(QStringLiteral("notifications-failed"));
        column->addWidget(state, 1);
        return;
    }
    // Builds one switch for the preference that the member pointer names, so the rows share a
    // single path into change().
    const auto row = [this](const char *title, const QString &subtitle, bool value, bool enabled, const char *key,
                            bool AccountNotificationPreferences::*field) {
        auto *tile = new VelminaSwitchListTile(l10n::tr(QString::fromUtf8(title)), value,
                                               [this, field](bool on) {
                                                   // The copy is made at the tap, not when the row is
                                                   // built. If sound is turned off and then preview
                                                   // before the rebuild, the second copy still has
                                                   // sound off.
                                                   AccountNotificationPreferences next = m_prefs;
                                                   next.*field = on;
                                                   change(next);
                                               },
                                               subtitle);
        tile->setObjectName(QString::fromLatin1(key));
        tile->setMinimumHeight(56);
        tile->setEnabled(enabled && !m_saving);
        return notificationCard(tile);
    };
    // The main switch only disables the sound and preview rows; their own values stay in m_prefs
    // and are in force again when it is turned back on. Its own row is always passed as enabled,
    // or it couldn't be turned on again.
    const bool all = m_prefs.allEnabled;
    column->addWidget(sectionHeader(l10n::tr(QStringLiteral("Основные"))));
    column->addWidget(row("Все уведомления",
                          all ? l10n::tr(QStringLiteral("Уведомления включены"))
                              : l10n::tr(QStringLiteral("Уведомления выключены")),
                          all, true, "notifications_all", &AccountNotificationPreferences::allEnabled));
    column->addWidget(notificationCard(new QuietHoursTile(m_state)));
    column->addWidget(sectionHeader(l10n::tr(QStringLiteral("Звук"))));
    column->addWidget(row("Звук сообщений", l10n::tr(QStringLiteral("Воспроизводить звук при уведомлении")),
                          m_prefs.soundEnabled, all, "notifications_sound", &AccountNotificationPreferences::soundEnabled));
    column->addWidget(sectionHeader(l10n::tr(QStringLiteral("Содержимое"))));
    column->addWidget(row("Предпросмотр сообщений", l10n::tr(QStringLiteral("Показывать текст сообщения в уведомлении")),
                          m_prefs.previewEnabled, all, "notifications_preview",
                          &AccountNotificationPreferences::previewEnabled));
    // The home-screen surfaces and the incoming-call row take no room where
    // the platform has neither (this desktop).
    column->addWidget(new HomeSurfacesCard);
    column->addWidget(new IncomingCallSettingsTile);
    // Takes up the spare height, so the cards stay together at the top of a tall window.
    column->addStretch(1);
}

} // namespace velmina
