/*
 * Builds the page with the desktop service's switches, the Windows permissions, the shortcut
 * table, a log button and the version. rebuild() creates the whole column from the service's
 * getters and the last permission answers. A switch calls a setter on the service, whose changed
 * signal leads back to rebuild(). Permissions take a slower path: refresh() asks for them
 * asynchronously, after construction and when the app resumes, then stores the answers and
 * rebuilds if the page is visible. Overlapping refreshes are told apart by a generation number,
 * and only the newest may store its answers.
 */
#include "ui/settings/windows_settings_screen.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "services/windows_desktop_service.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/screen_utils.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The texts of this page are never translated.
// The page's texts are written in Russian and shown in the chosen language.
QString ru(const char *text) { return l10n::tr(QString::fromUtf8(text)); }

// Stacks the rows in one glass card with a thin line between neighbours, so four rows get three
// lines and a single row none. The layout takes the row widgets over as children of the card's
// body; dividerIndent moves the line's left end to where the rows' texts begin.
QWidget *desktopCard(QList<QWidget *> rows, int dividerIndent)
{
    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame;
            line->setObjectName(QStringLiteral("windows-divider"));
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.18); margin-left: %1px;").arg(dividerIndent));
            box->addWidget(line);
        }
        box->addWidget(rows.at(i));
    }
    return new VelminaGlassCard(body, 20, QMargins(4, 4, 4, 4));
}

QLabel *desktopSection(const QString &title)
{
    QLabel *caption = settingsLabel(title, 13, 600, true);
    caption->setContentsMargins(4, 8, 4, 0);
    // The caption is an ordinary label, so its role as a heading is given to assistive technology
    // in words.
    caption->setAccessibleDescription(QStringLiteral("heading"));
    return caption;
}

// One line of the permissions card. The device decides where the status is read from, the page
// where the button leads.
struct PermissionRow {
    const char *title;
    std::optional<WindowsDevice> device; // none: the notifications
    // The part after "ms-settings:"; it also ends the row's object name, so it has to be unique
    // within the table.
    const char *page;
    char32_t glyph;
};

// The order shown on the page. A row for a further device also needs that device in the list
// refresh() goes through; otherwise its status stays at "Проверяем…".
constexpr PermissionRow kPermissionRows[] = {
    {"Микрофон", WindowsDevice::microphone, "privacy-microphone", 0xE95D},
    {"Камера", WindowsDevice::camera, "privacy-webcam", 0xE91F},
    {"Уведомления", std::nullopt, "notifications", 0xE93F},
    {"Геопозиция", WindowsDevice::location, "privacy-location", 0xE94C},
};

// Gives, for example, "windows-permission-privacy-webcam" for the camera row.
QString permissionKey(const char *page) { return QStringLiteral("windows-permission-") + QString::fromLatin1(page); }

} // namespace

const QList<DesktopShortcutLine> &desktopShortcutLines()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The strings are stored untranslated and rebuild() translates them each time,
    // which keeps this cache independent of the language.
    static const QList<DesktopShortcutLine> lines = [] {
        const std::pair<const char *, const char *> rows[] = {
            {"Ctrl + K", "Поиск людей и чатов"},
            {"Ctrl + F", "Поиск в открытом чате"},
            {"Ctrl + N", "Новый чат"},
            {"Ctrl + O", "Прикрепить файл"},
            {"Ctrl + Tab", "Следующий чат"},
            {"Ctrl + Shift + Tab", "Предыдущий чат"},
            {"Ctrl + 1 … 5", "Чаты, звонки, контакты, посты, меню"},
            {"Ctrl + ,", "Настройки"},
            {"Ctrl + V", "Вставить картинку или файл из буфера"},
            {"Enter", "Отправить сообщение"},
            {"Shift + Enter", "Новая строка"},
            {"Esc", "Назад"},
            {"F5", "Обновить список"},
            {"F11", "Во весь экран"},
            {"Ctrl + колесо, Ctrl + = / −", "Крупнее или мельче"},
            {"Ctrl + 0", "Обычный размер"},
            {"↑ в пустом поле", "Изменить своё последнее сообщение"},
            {"Правая кнопка мыши", "Меню сообщения, чата, контакта"},
            {"Ctrl + W", "Свернуть в область уведомлений"},
            {"Ctrl + Q", "Выйти из программы"},
        };
        QList<DesktopShortcutLine> out;
        for (const auto &[keys, description] : rows)
            out.append({QString::fromUtf8(keys), QString::fromUtf8(description)});
        return out;
    }();
    return lines;
}

// The service is held by reference through the deps and must outlive the page. Without a lifecycle
// the page still works, but does not read the permissions again when the app resumes.
WindowsSettingsScreen::WindowsSettingsScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("WindowsSettingsScreen"));
    m_scroll = makeSettingsPage(this, ru("Velmina для Windows"), QStringLiteral("windows-back"));
    connect(&m_deps.desktop, &WindowsDesktopService::changed, this, [this] { rebuild(); });
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            if (now == LifecycleState::resumed)
                spawnDetached(refresh());
        });
    // Gives the page its content at once; the permission rows read "Проверяем…" until the first
    // refresh is done.
    rebuild();
    // Started from the event loop, not directly: with no callbacks set, refresh() runs through
    // without waiting, and inside the constructor it would finish while the page is not yet
    // visible and skip its rebuild.
    QTimer::singleShot(0, this, [this] { spawnDetached(refresh()); });
}

std::optional<bool> WindowsSettingsScreen::deviceShown(WindowsDevice device) const
{
    // Asking the map alone would give false for a missing device, and a permission not read yet
    // would look denied.
    if (!m_devices.contains(device))
        return std::nullopt;
    return m_devices.value(device);
}

// Reads the permissions one after another into local variables and publishes them together at the
// end, so the page does not mix old and new answers. A refresh that is overtaken, or whose page is
// gone, stops without storing anything.
QCoro::Task<> WindowsSettingsScreen::refresh()
{
    const int generation = ++m_refreshGeneration;
    // The page can be destroyed while the coroutine is suspended, so the members are reached
    // through this guarded pointer, which is tested after each wait.
    QPointer<WindowsSettingsScreen> self(this);
    QMap<WindowsDevice, bool> devices;
    for (const WindowsDevice device : {WindowsDevice::microphone, WindowsDevice::camera, WindowsDevice::location}) {
        // The callback is copied into the coroutine, so it stays alive during the wait even if the
        // page and its deps do not. Without a callback the device counts as allowed.
        const auto ask = self->m_deps.deviceAllowed;
        const bool allowed = ask ? co_await ask(device) : true;
        // The pointer is tested first, since the generation is a member of the page. If refresh 2
        // starts while refresh 1 waits, the member is 2, and 1 gives up here.
        if (!self || generation != self->m_refreshGeneration)
            co_return;
        devices.insert(device, allowed);
    }
    const auto askNotifications = self->m_deps.notificationsAllowed;
    const bool notifications = askNotifications ? co_await askNotifications() : true;
    if (!self || generation != self->m_refreshGeneration)
        co_return;
    self->m_devices = devices;
    self->m_notifications = notifications;
    ++self->m_refreshesFinished;
    // The answers are kept in either case; only the work of building widgets is saved for a page
    // that is hidden or closing.
    if (self->isVisible() && !self->isClosing())
        self->rebuild();
}

void WindowsSettingsScreen::rebuild()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("windows-body"));
    WindowsDesktopService &desktop = m_deps.desktop;
    const bool portable = desktop.portable();

    // The key becomes the object name by which a row can be found. Value and enabled are separate,
    // so a switch can show its setting while it cannot be changed.
    const auto switchRow = [](const QString &key, const QString &title, const QString &subtitle, bool value,
                              bool enabled, VelminaIcon glyph, std::function<void(bool)> change) -> QWidget * {
        auto *icon = new SemanticSettingsIcon({.icon = glyph, .label = title});
        auto *tile = new VelminaSwitchListTile(title, value, std::move(change), subtitle, icon);
        tile->setObjectName(key);
        tile->setMinimumHeight(56);
        tile->setEnabled(enabled);
        return tile;
    };
    // The switch callbacks run long after this function has returned, so they hold this pointer by
    // value.
    WindowsDesktopService *service = &desktop;
    column->addWidget(desktopSection(ru("Запуск")));
    // A portable copy shows autostart as off and disabled, whatever the service reports. The
    // hidden start below depends on this value: it can be changed only while autostart is on.
    const bool autostart = !portable && desktop.autostartEnabled();
    column->addWidget(desktopCard(
        {switchRow(QStringLiteral("windows-autostart"), ru("Запускать вместе с Windows"),
                   portable ? ru("Недоступно в переносной версии") : ru("Сообщения и звонки приходят сразу после включения"),
                   autostart, !portable, hugeIcon(0xF6A6), [service](bool on) { service->setAutostart(on); }),
         switchRow(QStringLiteral("windows-start-hidden"), ru("Запускать свёрнутой"),
                   ru("Без окна, только значок рядом с часами"), desktop.startHidden(), !portable && autostart, iconly(0xE932),
                   [service](bool on) { service->setStartHidden(on); })},
        60));
    column->addWidget(desktopSection(ru("Работа в фоне")));
    // Without a tray there is nowhere to close to: the switch keeps showing the stored choice but
    // is disabled, and its subtitle gives the reason.
    const bool tray = desktop.trayReady();
    column->addWidget(desktopCard({switchRow(QStringLiteral("windows-close-to-tray"), ru("Сворачивать при закрытии"),
                                             tray ? ru("Крестик убирает окно, программа остаётся рядом с часами")
                                                  : ru("Область уведомлений недоступна"),
                                             desktop.closeToTray(), tray, iconly(0xE94A),
                                             [service](bool on) { service->setCloseToTray(on); })},
                                  60));
    column->addWidget(desktopSection(ru("Панель задач")));
    column->addWidget(desktopCard(
        {switchRow(QStringLiteral("windows-badge"), ru("Число непрочитанных"), ru("Красный кружок на значке программы"),
                   desktop.badgeEnabled(), true, iconly(0xE93F), [service](bool on) { service->setShowBadge(on); }),
         switchRow(QStringLiteral("windows-flash"), ru("Мигать при новом сообщении"), ru("Пока окно не открыто"),
                   desktop.flashEnabled(), true, iconly(0xE956), [service](bool on) { service->setFlashTaskbar(on); })},
        60));

    column->addWidget(desktopSection(ru("Разрешения Windows")));
    QList<QWidget *> permissions;
    for (const PermissionRow &row : kPermissionRows) {
        // Three states: empty while not read, true, or false. The row without a device takes the
        // notification answer.
        const std::optional<bool> allowed = row.device ? deviceShown(*row.device) : m_notifications;
        // Only a definite "no" counts as denied; an answer still awaited gets the neutral colour
        // and the plain button.
        const bool denied = allowed && !*allowed;
        const QUrl page(QStringLiteral("ms-settings:") + QString::fromLatin1(row.page));
        // Shared by both kinds of button. The address is captured by value, since the loop
        // variable is gone by the time of the click.
        const auto open = [this, page] {
            if (m_deps.openSystemSettings)
                m_deps.openSystemSettings(page);
        };
        auto *line = new QWidget;
        line->setObjectName(permissionKey(row.page));
        line->setMinimumHeight(56);
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(12, 8, 12, 8);
        box->setSpacing(12);
        std::optional<QColor> tint;
        if (denied)
            tint = VelminaColors::of(this).danger();
        auto *icon = new SemanticSettingsIcon({.icon = iconly(row.glyph), .color = tint, .label = ru(row.title)});
        icon->setObjectName(QStringLiteral("windows-permission-icon"));
        box->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(ru(row.title), 15, 500, false));
        const QString statusText = !allowed ? ru("Проверяем…")
                                            : (*allowed ? ru("Разрешено") : ru("Запрещено в параметрах Windows"));
        QLabel *status = plainLabel(statusText);
        status->setObjectName(QStringLiteral("windows-permission-status"));
        status->setWordWrap(true);
        // The style is passed as a function of the widget, so font and colour come from the theme
        // around the label; the denied state is fixed for this row until the next rebuild.
        applyTextStyle(status, [denied](const QWidget *at) {
            const VelminaColors &c = VelminaColors::of(at);
            return themeOf(at).textTheme.bodyMedium.withSize(13).withColor(denied ? c.danger() : c.textSec);
        });
        texts->addWidget(status);
        box->addLayout(texts, 1);
        QAbstractButton *action = nullptr;
        // Both buttons open the same system page. A denied permission gets the more prominent one,
        // because the change itself is made in Windows.
        if (denied) {
            auto *allow = new VelminaFilledButton(ru("Разрешить"), open);
            allow->setMetrics({.minHeight = 36, .iconSize = 16, .horizontalPadding = 16});
            action = allow;
        } else {
            QPushButton *settings = makeOutlinedButton(ru("Параметры"));
            settings->setCursor(Qt::PointingHandCursor);
            // With the row as context, the connection ends when the row is deleted.
            QObject::connect(settings, &QPushButton::clicked, line, open);
            action = settings;
        }
        action->setObjectName(QStringLiteral("windows-permission-action"));
        box->addWidget(action);
        permissions.append(line);
    }
    column->addWidget(desktopCard(permissions, 60));

    column->addWidget(desktopSection(ru("Клавиши")));
    QList<QWidget *> shortcuts;
    for (const DesktopShortcutLine &shortcut : desktopShortcutLines()) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("windows-shortcut"));
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(14, 8, 14, 8);
        // The stretch of 1 gives the description the spare width and pushes the keys to the right
        // edge.
        box->addWidget(settingsLabel(l10n::tr(shortcut.description), 15, 400, false, true), 1);
        QLabel *keys = settingsLabel(l10n::tr(shortcut.keys), 13, 600, true);
        keys->setObjectName(QStringLiteral("windows-shortcut-keys"));
        keys->setContentsMargins(8, 3, 8, 3);
        keys->setStyleSheet(QStringLiteral("border-radius: 8px; background: rgba(127,127,127,0.14);"));
        box->addWidget(keys);
        shortcuts.append(line);
    }
    column->addWidget(desktopCard(shortcuts, 14));

    QPushButton *log = makeOutlinedButton(ru("Журнал работы для поддержки"));
    log->setObjectName(QStringLiteral("windows-log"));
    log->setCursor(Qt::PointingHandCursor);
    connect(log, &QPushButton::clicked, this, [this] {
        // The callback is optional and is tested at the click, not when the button is built.
        if (m_deps.openLogFolder)
            m_deps.openLogFolder();
    });
    column->addWidget(log, 0, Qt::AlignHCenter);
    // An empty version leaves the line out. With "2.0" in a portable copy it reads "Версия 2.0 ·
    // переносная".
    if (!m_deps.version.isEmpty()) {
        QLabel *version = settingsLabel(l10n::trFormat(QStringLiteral("Версия {0}"), {m_deps.version}) + (portable ? ru(" · переносная") : QString()), 13,
                                        400, true);
        version->setObjectName(QStringLiteral("windows-version"));
        version->setAlignment(Qt::AlignCenter);
        column->addWidget(version);
    }
    column->addStretch(1);
}

} // namespace velmina
