/*
 * Draws the page that links a user's Yandex Disk as a personal archive, turns automatic saving of
 * attachments on or off, and lets sent attachments be picked one by one for copying. The state
 * sits in a few members (status, attachment list, cursor, busy flag, consent, message), and
 * rebuild() lays out the whole column from them, so a change to them shows after the next rebuild.
 * Server requests go through start() into the coroutine run(), which admits one at a time, hands
 * the answer to an apply function and rebuilds. followAccount() clears the state when the
 * signed-in account changes and raises a generation number, by which run() recognises answers
 * meant for an earlier account.
 */
#include "ui/storage/yandex_disk_screen.h"

#include "api/velmina_api.h"
#include "config/endpoint_manager.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "state/app_state.h"
#include "state/settings/cloud_disk.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/outlined_button.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/storage/storage_widgets.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// Empty when nobody is signed in, so followAccount() and run() can compare accounts as plain
// strings and treat a sign-out like a switch between two users.
QString signedInId(AppState &state)
{
    const UserPtr user = state.currentUser();
    return user ? user->id : QString();
}

// Keeps a missing size apart from a real 0: showMain() computes free space only when both of its
// sizes have a value.
std::optional<double> diskBytes(const Json &object, std::string_view key)
{
    const Json *value = field(object, key);
    return value ? asNumber(*value) : std::nullopt;
}

// The consent version as the server gave it, a number written as text.
QString consentVersionOf(const std::optional<Json> &status)
{
    // Until a status is held there is no version to report, and the connect request then carries
    // an empty string.
    if (!status || !status->is_object())
        return {};
    const Json *version = field(*status, "consentVersion");
    if (!version)
        return {};
    if (version->is_string())
        return QString::fromStdString(version->get<std::string>());
    // Integers are tested before is_number(), which accepts them too. QString::number on a double
    // writes six significant digits, so 12345678 would come out as "1.23457e+07" instead of
    // "12345678"; a fractional 1.5 still gives "1.5" below.
    if (version->is_number_integer())
        return QString::number(version->get<qint64>());
    if (version->is_number())
        return QString::number(version->get<double>());
    // A boolean, null, array or object yields the same empty text as a missing version.
    return {};
}

// The same version with its JSON type kept, for the preferences request: 3 stays a number and "3"
// stays a string. Without a status or the key it is JSON null.
Json consentVersionValue(const std::optional<Json> &status)
{
    const Json *version = status && status->is_object() ? field(*status, "consentVersion") : nullptr;
    return version ? *version : Json();
}

// The transparent outline leaves just the accent text and icon visible. Colours are given as
// functions of the palette rather than as fixed values.
OutlinedPillButton *diskTextButton(const QString &label, const QString &name, std::optional<VelminaIcon> icon = std::nullopt)
{
    auto *button = new OutlinedPillButton(label, icon,
                                          {.foreground = [](const VelminaColors &c) { return c.accent; },
                                           .outline = [](const VelminaColors &) { return QColor(Qt::transparent); },
                                           .minHeight = 40,
                                           .fontSize = 15});
    button->setObjectName(name);
    return button;
}

OutlinedPillButton *diskOutlinedButton(const QString &label, const QString &name)
{
    const auto accent = [](const VelminaColors &c) { return c.accent; };
    auto *button = new OutlinedPillButton(label, std::nullopt, {.foreground = accent, .outline = accent, .fontSize = 15});
    button->setObjectName(name);
    return button;
}

// A title over a subtitle, with what stands at the end (a save button).
QWidget *diskRow(const QString &title, const QString &subtitle, const QString &name, QWidget *trailing = nullptr)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *head = storageLabel(title, 15, 500, storageMain, true);
    head->setObjectName(QStringLiteral("disk-row-title"));
    texts->addWidget(head);
    QLabel *sub = storageLabel(subtitle, 13, 400, storageSecondary, true);
    sub->setObjectName(QStringLiteral("disk-row-subtitle"));
    texts->addWidget(sub);
    // The texts take the stretch and the trailing widget gets none, so a long title wraps in the
    // width left beside the button.
    box->addLayout(texts, 1);
    if (trailing)
        box->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// The authorization address the state checked, as an answer of its own.
QCoro::Task<Json> connectAnswer(AppState &state, QString consentVersion)
{
    // Wrapping the address in an object lets connecting use the same Request type as the other
    // actions; the apply step in showMain() reads "url" back. FullyEncoded keeps the percent
    // escapes through that trip from QUrl to text and back. An exception from the await passes on
    // to run(), which turns it into the page's message.
    QCoro::Task<QUrl> starting = state.cloudDisk().startYandexDiskConnect(std::move(consentVersion));
    const QUrl url = co_await std::move(starting);
    Json answer = Json::object();
    answer["url"] = url.toString(QUrl::FullyEncoded).toStdString();
    co_return answer;
}

// A missing name and an empty one both fall back to the generic word, so a row never has a blank
// title.
QString nameOr(const Json &entry)
{
    const QString name = readText(entry, {"name"});
    return name.isEmpty() ? l10n::tr(QStringLiteral("Файл")) : name;
}

} // namespace

YandexDiskScreen::YandexDiskScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("YandexDiskScreen"));
    // A launcher passed in through the deps is borrowed; otherwise the page makes one and owns it.
    // Either way m_deps.launcher is the pointer that the rest of the code uses.
    if (!m_deps.launcher) {
        m_ownLauncher = std::make_unique<DesktopUrlLauncher>();
        m_deps.launcher = m_ownLauncher.get();
    }
    auto *refreshButton = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить")), 44);
    refreshButton->setObjectName(QStringLiteral("yandex-disk-refresh"));
    connect(refreshButton, &QAbstractButton::clicked, this, [this] { refresh(); });
    m_refresh = refreshButton;
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Яндекс Диск")), QStringLiteral("yandex-disk-back"),
                                {refreshButton});
    // followAccount() ends in rebuild(), which uses m_refresh and m_scroll, so both must be set
    // before this point.
    connect(&m_deps.state, &AppState::changed, this, [this] { followAccount(); });
    followAccount();
    rebuild();
}

YandexDiskScreen::~YandexDiskScreen() = default;

// Starts the page afresh for the signed-in account. It runs on each AppState::changed, so it must
// cost nothing and keep the user's place when the account is the same.
void YandexDiskScreen::followAccount()
{
    const QString account = signedInId(m_deps.state);
    // The generation test lets the very first call through even when nobody is signed in, where
    // both ids are empty and would otherwise count as unchanged.
    if (account == m_accountId && m_generation >= 1)
        return;
    m_accountId = account;
    // Raising the generation disowns a request still in flight: its answer no longer matches in
    // run(). That is why m_busy can be cleared here without waiting for it. Consent is cleared
    // too, so one account's tick never counts for the next.
    ++m_generation;
    m_status.reset();
    m_attachments.reset();
    m_cursor.reset();
    m_busy = false;
    m_consent = false;
    m_message.reset();
    rebuild();
    const int generation = m_generation;
    // The status request waits for the next turn of the event loop. If the account changes again
    // before then, the generation differs and this call gives way to the one queued by the later
    // change; with the page as context, the timer does not fire once the page is gone.
    QTimer::singleShot(0, this, [this, account, generation] {
        if (generation != m_generation || signedInId(m_deps.state) != account)
            return;
        start([](AppState &state) { return state.cloudDisk().yandexDiskAction(QStringLiteral("status")); }, takeStatus);
    });
}

void YandexDiskScreen::start(Request request, Apply apply)
{
    spawnDetached(run(QPointer<YandexDiskScreen>(this), std::move(request), std::move(apply)));
}

// The page is held by QPointer because it can be destroyed while the request is awaited; request
// and apply are taken by value so that they live in the coroutine frame.
QCoro::Task<> YandexDiskScreen::run(QPointer<YandexDiskScreen> self, Request request, Apply apply)
{
    // A request made while another runs is dropped, not queued.
    if (!self || self->m_busy)
        co_return;
    AppState &state = self->m_deps.state;
    const QString account = self->m_accountId;
    const int generation = self->m_generation;
    // True while the page exists and still shows the account and generation the request began
    // with. The generation matters when a user leaves and returns: the id matches again, but the
    // state was reset in between. The null test on self must come first.
    const auto current = [&self, &state, account, generation] {
        return self && signedInId(state) == account && self->m_generation == generation;
    };
    self->m_busy = true;
    self->m_message.reset();
    self->rebuild();
    Json answer;
    std::optional<QString> failure;
    bool stale = false;
    try {
        QCoro::Task<Json> running = request(state);
        answer = co_await std::move(running);
    } catch (const StaleAnswer &) {
        // Asked for a session left meanwhile: nothing to show of it.
        stale = true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Nothing from such an answer may reach the page; m_dropped counts the ones discarded while
    // the page still exists.
    if (!current() || stale) {
        if (self)
            ++self->m_dropped;
        // The busy flag is released only if it still belongs to this request. Say a request of
        // generation 1 is out, the account changes, and generation 2 starts its own: the late
        // answer must leave m_busy set, or a second request could run beside the new one.
        if (self && current()) {
            self->m_busy = false;
            self->rebuild();
        }
        co_return;
    }
    // On failure apply is skipped, so the last status and attachment list stay on screen under the
    // error text.
    if (failure)
        self->m_message = *failure;
    else if (apply)
        apply(*self, answer);
    // Checked again because apply runs arbitrary page code, after which the page or its account
    // may have changed.
    if (!current())
        co_return;
    self->m_busy = false;
    self->rebuild();
}

// Picks the action by what is known: a connected Disk gets its space asked again, while without a
// connection, or before a first status, the status itself is asked for.
void YandexDiskScreen::refresh()
{
    if (m_busy)
        return;
    const bool connected = m_status && readFlag(*m_status, {"connected"});
    start(
        [connected](AppState &state) {
            return connected ? state.cloudDisk().yandexDiskAction(QStringLiteral("space"), Json::object())
                             : state.cloudDisk().yandexDiskAction(QStringLiteral("status"));
        },
        takeStatus);
}

// Opens the picker with the first page of files, or with more set adds the next page to the list
// already shown.
void YandexDiskScreen::loadFiles(bool more)
{
    // The cursor is the server's text: it goes as a query value of its own
    // (the state encodes it), never into the path.
    QString action = QStringLiteral("files");
    if (more && m_cursor)
        action += QStringLiteral("?before=") + QString::fromLatin1(QUrl::toPercentEncoding(*m_cursor));
    start([action](AppState &state) { return state.cloudDisk().yandexDiskAction(action); },
          [more](YandexDiskScreen &page, const Json &answer) {
              // For example, a first answer with files A and B and next "x" leaves two entries and
              // the cursor "x"; asking for more then brings C without next, giving A, B, C and no
              // cursor. An answer without a "files" array still sets the list, so the picker opens
              // and says there is nothing to choose.
              std::vector<Json> files = more && page.m_attachments ? *page.m_attachments : std::vector<Json>();
              if (const Json *list = readArray(answer, {"files"}))
                  files.insert(files.end(), list->begin(), list->end());
              page.m_attachments = std::move(files);
              const QString next = readText(answer, {"next"});
              page.m_cursor = next.isEmpty() ? std::nullopt : std::optional<QString>(next);
          });
}

QCoro::Task<> YandexDiskScreen::askToDisconnect()
{
    // The page may be closed while the dialog is open, so after the await it is reached only
    // through this pointer.
    const QPointer<YandexDiskScreen> self(this);
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Отключить Диск?")),
               .message = l10n::tr(QStringLiteral("Новые копии сохраняться не будут. Уже начавшаяся передача может "
                                                  "завершиться. Архив на вашем Диске сохранится.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Отключить")),
               .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    self->start([](AppState &state) { return state.cloudDisk().yandexDiskAction(QStringLiteral("disconnect"), Json::object()); },
                takeStatus);
}

// A status that is not a string, or is not in the table, gets the neutral "checking" text instead
// of a raw server value. The table holds source texts, and translation happens at each call.
QString YandexDiskScreen::jobStatusText(const Json &status)
{
    const QString value = status.is_string() ? QString::fromStdString(status.get<std::string>()) : QString();
    static const std::pair<const char *, const char *> names[] = {{"queued", "В очереди"},
                                                                  {"working", "Копируется"},
                                                                  {"done", "Сохранено"},
                                                                  {"failed", "Не удалось сохранить"},
                                                                  {"cancelled", "Отменено"}};
    for (const auto &[key, text] : names) {
        if (value == QLatin1String(key))
            return l10n::tr(QString::fromUtf8(text));
    }
    return l10n::tr(QStringLiteral("Проверяем"));
}

// Needs to follow each change of the members that should become visible. Controls get their
// enabled state from m_busy here, which is why run() rebuilds both when it sets the flag and when
// it clears it.
void YandexDiskScreen::rebuild()
{
    m_refresh->setEnabled(!m_busy);
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("yandex-disk-body"));
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    if (m_busy) {
        auto *bar = new ThinProgressBar(0.3);
        bar->setObjectName(QStringLiteral("yandex-disk-progress"));
        column->addWidget(bar);
    }
    if (m_message) {
        QLabel *line = storageLabel(*m_message, 14, 500, [](const VelminaColors &c) { return c.accent; }, true);
        line->setObjectName(QStringLiteral("yandex-disk-message"));
        column->addWidget(line);
    }
    // Holding a list, even an empty one, is what puts the page in picker mode; no separate flag
    // exists.
    if (m_attachments)
        showPicker(column);
    else
        showMain(column);
    column->addStretch(1);
}

void YandexDiskScreen::showMain(QVBoxLayout *column)
{
    column->addWidget(storageLabel(l10n::tr(QStringLiteral("Личный архив на вашем Диске")), 20, 700, storageMain, true));
    column->addWidget(storageLabel(
        l10n::tr(QStringLiteral("Подключение добровольно. Копии ваших фото, видео, видеосообщений, голосовых сообщений и "
                                "документов можно хранить на своём Диске.")),
        14, 400, storageSecondary, true));
    column->addWidget(storageLabel(
        l10n::tr(QStringLiteral("Velmina запрашивает доступ только к папке приложения и сведениям о месте. Публичные ссылки "
                                "не создаются. Архив доступен вам; Velmina обрабатывает его в пределах выданного "
                                "разрешения. Пароль вводится только у Яндекса.")),
        14, 400, storageSecondary, true));
    column->addWidget(storageLabel(
        l10n::tr(QStringLiteral("Объём Диска учитывается отдельно. Он не увеличивает лимит одного файла и не освобождает "
                                "Velmina Диск: оригиналы остаются в чатах.")),
        14, 400, storageSecondary, true));
    auto *terms = diskTextButton(l10n::tr(QStringLiteral("Условия подключения и обработки данных")),
                                 QStringLiteral("yandex-disk-terms"));
    connect(terms, &QAbstractButton::clicked, this, [this] {
        // Resolved at the click, against the API origin in use at that moment; if no address
        // results, the click does nothing.
        const std::optional<QUrl> uri =
            resolveLinkUri(m_deps.state.api().endpoints().currentApiOrigin(), QStringLiteral("/cloud/yandex/privacy"));
        if (!uri)
            return;
        // The error callback may come after the page is gone or when it has no overlay host, and
        // then the message is not shown.
        const QPointer<YandexDiskScreen> self(this);
        openLink(LinkContext{.launcher = *m_deps.launcher, .showError = [self](const QString &text) {
                                 if (OverlayHost *host = self ? OverlayHost::of(self) : nullptr)
                                     host->showSnack(text);
                             }},
                 *uri);
    });
    column->addWidget(terms, 0, Qt::AlignLeft);

    // With no status yet this is an empty object, so both flags read as false and the code lands
    // in the last branch below.
    const Json status = m_status.value_or(Json::object());
    const bool available = readFlag(status, {"available"});
    if (readFlag(status, {"connected"})) {
        const bool reconnect = readFlag(status, {"needsReconnect"});
        const Json *space = readObject(status, {"space"});
        const std::optional<double> total = space ? diskBytes(*space, "total") : std::nullopt;
        const std::optional<double> used = space ? diskBytes(*space, "used") : std::nullopt;
        // Free space needs both figures: a total of 10 and a used of 4 pass 6 to the formatter,
        // while a missing one shows that the space has not been updated yet.
        QLabel *free = storageLabel(total && used ? l10n::trFormat(QStringLiteral("+ Яндекс Диск · свободно {0}"),
                                                                   {formatStorageGb(*total - *used)})
                                                  : l10n::tr(QStringLiteral("+ Яндекс Диск · место ещё не обновлено")),
                                    15, 600, storageMain, true);
        free->setObjectName(QStringLiteral("yandex-disk-space"));
        column->addWidget(free);
        if (space && space->contains("checkedAt")) {
            // The contains() test above is required, since operator[] on a const Json has
            // undefined behaviour for a missing key. Text is shown as received and other types as
            // their JSON form, so a number appears as its digits.
            const Json &checked = (*space)["checkedAt"];
            const QString when = checked.is_string() ? QString::fromStdString(checked.get<std::string>())
                                                     : QString::fromStdString(checked.dump());
            QLabel *at = storageLabel(l10n::trFormat(QStringLiteral("Данные на {0}"), {when}), 13, 400, storageSecondary, true);
            at->setObjectName(QStringLiteral("yandex-disk-checked"));
            column->addWidget(at);
        }
        const Json consentVersion = consentVersionValue(m_status);
        // The position comes from autoSave in m_status, not from the user's click, so the deferred
        // rebuild in the handler puts the switch back until a status confirms the change. The
        // consent version is captured by value, which ties the request to the version this layout
        // was built with.
        auto *autoSave = new VelminaSwitchListTile(
            l10n::tr(QStringLiteral("Автосохранение собственных вложений")), readFlag(status, {"autoSave"}),
            [this, consentVersion](bool on) {
                Json body = Json::object();
                body["enabled"] = on;
                body["accept"] = on;
                body["consentVersion"] = consentVersion;
                start([body](AppState &state) { return state.cloudDisk().yandexDiskAction(QStringLiteral("preferences"), body); },
                      takeStatus);
                // A refusal shows the switch as it was.
                QTimer::singleShot(0, this, [this] { rebuild(); });
            },
            l10n::tr(QStringLiteral("Новые отправленные вложения. Чужие пересылки, стикеры и исчезающие сообщения не "
                                    "копируются.")));
        autoSave->setObjectName(QStringLiteral("yandex-disk-autosave"));
        // Automatic saving needs a working link, so it is locked while reconnecting is needed or
        // the service is unavailable; picking files and disconnecting below wait only for a
        // running request.
        autoSave->setEnabled(!m_busy && available && !reconnect);
        column->addWidget(autoSave);
        auto *pick = diskOutlinedButton(l10n::tr(QStringLiteral("Выбрать мои вложения для архива")),
                                        QStringLiteral("yandex-disk-pick"));
        pick->setEnabled(!m_busy);
        connect(pick, &QAbstractButton::clicked, this, [this] { loadFiles(false); });
        column->addWidget(pick);
        if (reconnect) {
            auto *again = diskTextButton(l10n::tr(QStringLiteral("Подключить заново")), QStringLiteral("yandex-disk-reconnect"));
            connect(again, &QAbstractButton::clicked, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    if (!m_status)
                        return;
                    // Only the local status changes and nothing is sent. With "connected" false,
                    // showMain() takes the consent and connect branch if the service is available,
                    // and refresh() asks for "status" instead of "space". The timer moves the
                    // rebuild out of the button's own click handler.
                    Json copy = *m_status;
                    copy["connected"] = false;
                    m_status = std::move(copy);
                    rebuild();
                });
            });
            column->addWidget(again, 0, Qt::AlignLeft);
        }
        auto *disconnect = diskTextButton(l10n::tr(QStringLiteral("Отключить Яндекс Диск")),
                                          QStringLiteral("yandex-disk-disconnect"));
        disconnect->setEnabled(!m_busy);
        connect(disconnect, &QAbstractButton::clicked, this, [this] { spawnDetached(askToDisconnect()); });
        column->addWidget(disconnect, 0, Qt::AlignLeft);
        if (const Json *jobs = readArray(status, {"jobs"})) {
            for (const Json &job : *jobs) {
                // Json::value() throws on anything but an object, so other entries are passed
                // over. A job without a status gives null, which jobStatusText() shows as being
                // checked.
                if (!job.is_object())
                    continue;
                column->addWidget(diskRow(nameOr(job), jobStatusText(job.value("status", Json())),
                                          QStringLiteral("yandex-disk-job")));
            }
        }
    } else if (available) {
        const QString consentWords = l10n::tr(QStringLiteral("Разрешаю подключение и обработку данных для личного архива "
                                                             "по указанным условиям. Автосохранение включу отдельно."));
        // The long text wraps in a label beside the box.
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("yandex-disk-consent"));
        box->setAccessibleName(consentWords);
        // The tick lives in m_consent because a rebuild makes a new box. It is set before toggled
        // is connected, so restoring it does not run the handler.
        box->setChecked(m_consent);
        box->setEnabled(!m_busy);
        auto *consentRow = new QWidget;
        auto *consentBox = new QHBoxLayout(consentRow);
        consentBox->setContentsMargins(0, 0, 0, 0);
        consentBox->addWidget(box, 0, Qt::AlignTop);
        QLabel *consentText = storageLabel(consentWords, 14, 400, storageMain, true);
        consentBox->addWidget(consentText, 1);
        column->addWidget(consentRow);
        auto *connectButton = new VelminaFilledButton(l10n::tr(QStringLiteral("Подключить Яндекс Диск")), [this] {
            if (!m_consent || m_busy)
                return;
            const QString version = consentVersionOf(m_status);
            UrlLauncher *launcher = m_deps.launcher;
            // The version is copied as text for the request. The captured launcher may be the one
            // the page owns, which holds because run() calls apply only while the page still
            // exists.
            start([version](AppState &state) { return connectAnswer(state, version); },
                  [launcher](YandexDiskScreen &page, const Json &answer) {
                    const QUrl url(readText(answer, {"url"}));
                    const QPointer<YandexDiskScreen> self(&page);
                    openLink(LinkContext{.launcher = *launcher, .showError = [self](const QString &text) {
                                             if (OverlayHost *host = self ? OverlayHost::of(self) : nullptr)
                                                 host->showSnack(text);
                                         }},
                             url);
                    // No rebuild is needed here, as run() makes one after apply. m_status is left
                    // alone, so the page keeps offering the connection until a later status
                    // request, such as the refresh button, reports it.
                    page.m_message = l10n::tr(QStringLiteral("Завершите подключение в Яндексе и вернитесь в Velmina."));
                  });
        });
        connectButton->setObjectName(QStringLiteral("yandex-disk-connect"));
        connectButton->setEnabled(m_consent && !m_busy);
        // A toggle updates the connect button directly instead of rebuilding, so the box being
        // clicked stays in place.
        connect(box, &QCheckBox::toggled, this, [this, connectButton](bool on) {
            m_consent = on;
            connectButton->setEnabled(m_consent && !m_busy);
        });
        column->addWidget(connectButton);
    } else if (!m_busy) {
        // Reached only when idle: during a request the missing flags may just mean that no status
        // has arrived yet.
        QLabel *none = storageLabel(l10n::tr(QStringLiteral("Подключение пока недоступно. Velmina продолжает работать без "
                                                            "Диска.")),
                                    14, 400, storageSecondary, true);
        none->setObjectName(QStringLiteral("yandex-disk-unavailable"));
        column->addWidget(none);
    }
}

// Requires m_attachments to be set, which rebuild() checks before calling.
void YandexDiskScreen::showPicker(QVBoxLayout *column)
{
    auto *back = diskTextButton(l10n::tr(QStringLiteral("Назад")), QStringLiteral("yandex-disk-picker-back"),
                                VelminaIcons::back());
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Clearing the list is what leads back to the main view; the cursor goes with it because
        // it continues that list alone. This too happens after the click handler has returned.
        QTimer::singleShot(0, this, [this] {
            m_attachments.reset();
            m_cursor.reset();
            rebuild();
        });
    });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addWidget(storageLabel(
        l10n::tr(QStringLiteral("Выберите собственные отправленные вложения. Оригиналы останутся в чатах.")), 14, 400,
        storageSecondary, true));
    for (const Json &file : *m_attachments) {
        if (!file.is_object())
            continue;
        const Json *size = field(file, "size");
        auto *save = makeThemedIconButton(hugeIcon(0xF7B8), 22, l10n::tr(QStringLiteral("Сохранить копию")), 44);
        save->setObjectName(QStringLiteral("yandex-disk-save-copy"));
        save->setEnabled(!m_busy);
        // The id keeps its JSON type and goes back unchanged as assetId. It is copied into the
        // handler because the list can be replaced while the button exists.
        const Json id = file.value("id", Json());
        connect(save, &QAbstractButton::clicked, this, [this, id] {
            Json body = Json::object();
            body["assetId"] = id;
            // Success means the copy was queued, not finished; its progress appears among the jobs
            // in the main view's status.
            start([body](AppState &state) { return state.cloudDisk().yandexDiskAction(QStringLiteral("archive"), body); },
                  [](YandexDiskScreen &page, const Json &) {
                      page.m_message = l10n::tr(QStringLiteral("Копирование поставлено в очередь"));
                  });
        });
        column->addWidget(diskRow(nameOr(file), formatStorageGb(size ? asNumber(*size) : std::nullopt),
                                  QStringLiteral("yandex-disk-file"), save));
    }
    if (m_attachments->empty()) {
        QLabel *none = storageLabel(l10n::tr(QStringLiteral("Подходящих вложений пока нет.")), 14, 400, storageSecondary, true);
        none->setObjectName(QStringLiteral("yandex-disk-no-files"));
        column->addWidget(none);
    }
    // A cursor is held only if the last answer had a non-empty "next", so the button disappears
    // after the final page.
    if (m_cursor) {
        auto *more = diskTextButton(l10n::tr(QStringLiteral("Ещё")), QStringLiteral("yandex-disk-more"));
        more->setEnabled(!m_busy);
        connect(more, &QAbstractButton::clicked, this, [this] { loadFiles(true); });
        column->addWidget(more, 0, Qt::AlignLeft);
    }
}

} // namespace velmina
