/*
 * Shows an account's privacy choices as rows and switches, and writes each change back through the
 * account settings service. The values live in m_values: the constructor fills in defaults,
 * applyUserSettings overwrites them from the signed-in user's record, and a save changes one only
 * once it has succeeded. A tap leads to saveSetting, directly from a switch or by way of the
 * choice sheet or date picker coroutine, and runSave then sends the full set. State changes reach
 * the screen through scheduleRebuild, which builds the rows anew from the fields. The coroutines
 * hold the page by QPointer and check it again after waiting, since it can be destroyed or its
 * account replaced meanwhile.
 */
#include "ui/settings/privacy_settings_screen.h"

#include "l10n/tr.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/posts/posts_api.h"
#include "state/settings/account_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/error_report.h"
#include "utils/windows_log.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// These two keys hold JSON booleans in m_values; the other keys hold text. Code that reads or
// fills a value branches on this through isSwitchKey.
constexpr const char *kSwitchKeys[] = {"readReceipts", "thoughts"};

bool isSwitchKey(const QString &key)
{
    return key == QLatin1String(kSwitchKeys[0]) || key == QLatin1String(kSwitchKeys[1]);
}

// Used for text keys that have no stored value. A birthday is visible to nobody until its owner
// says otherwise, while the remaining choices start open to everyone.
QString defaultOf(const QString &key)
{
    if (key == QStringLiteral("birthdayDate"))
        return {};
    if (key == QStringLiteral("birthdayVisibility"))
        return QStringLiteral("nobody");
    return QStringLiteral("everyone");
}

// A non-string value is turned into its JSON text instead of throwing, so a stray true becomes
// "true" and null becomes "null". Such text matches no known choice, and callers then take their
// fallback branch.
QString privacyText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The choice sheet's own surface, in the colours of the theme it sees now.
class PrivacyChoiceSheet final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelminaColors::of(this).raised());
        QPainterPath path;
        // The shape reaches 24 pixels below the widget, so its lower rounded corners are clipped
        // away and only the top ones show. A sheet 400 high gets a path 424 high, and its bottom
        // edge looks straight.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
        painter.drawPath(path);
    }
};

QDate todayOf(const AppState &state)
{
    // The clock counts microseconds and Qt wants milliseconds, hence the division. The date is
    // taken in local time, so "today" turns over at the user's own midnight.
    return QDateTime::fromMSecsSinceEpoch(state.clock().nowMicros() / 1000).date();
}

} // namespace

const QStringList &PrivacySettingsScreen::keys()
{
    // This list drives the defaults, the reading of the stored record and the payload of a save. A
    // key left out here would be neither loaded nor sent, even if a row showed it.
    static const QStringList order{
        QStringLiteral("online"),       QStringLiteral("calls"),        QStringLiteral("messages"),
        QStringLiteral("stories"),      QStringLiteral("forwards"),     QStringLiteral("groupInvites"),
        QStringLiteral("mentions"),     QStringLiteral("bio"),          QStringLiteral("avatar"),
        QStringLiteral("birthdayDate"), QStringLiteral("birthdayVisibility"), QStringLiteral("readReceipts"),
        QStringLiteral("thoughts")};
    return order;
}

std::optional<QDate> PrivacySettingsScreen::birthdayDate(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('-'));
    // Exactly three parts are needed: "1990-05-17" gives 1990, 5 and 17, while an empty text
    // splits into a single part and means that no date is set.
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Spaces around a part and missing leading zeros are accepted, so "1990-5-7" names the
        // same day as "1990-05-07". A part that is not a number rejects the whole text.
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // QDate refuses a day the month lacks (2001-02-30) instead of rolling over.
    const QDate date(numbers[0], numbers[1], numbers[2]);
    if (!date.isValid() || date.year() != numbers[0] || date.month() != numbers[1] || date.day() != numbers[2])
        return std::nullopt;
    return date;
}

QDate PrivacySettingsScreen::pickerStart(const QString &stored, const QDate &today)
{
    const std::optional<QDate> date = birthdayDate(stored);
    if (date && *date >= QDate(1900, 1, 1) && *date <= today)
        return *date;
    // addYears falls back to the last valid day of the month: from 29 February 2024 the picker
    // opens at 28 February 2006.
    return today.addYears(-18);
}

std::vector<PrivacySettingsScreen::Choice> PrivacySettingsScreen::choicesOf(const QString &key)
{
    // Messages offer "permission" where the other keys offer "nobody". The first text of each pair
    // is the stored value and the second is the label, translated only when the sheet is built.
    if (key == QStringLiteral("messages"))
        return {{"everyone", "Все"}, {"contacts", "Контакты"}, {"permission", "С разрешения"}};
    return {{"everyone", "Все"}, {"contacts", "Мои контакты"}, {"nobody", "Никто"}};
}

QString PrivacySettingsScreen::sheetTitleOf(const QString &key)
{
    // The table keeps untranslated text and the lookup result goes through tr on each call. It
    // needs an entry for each key given to choiceRow; a key that is absent yields an empty title.
    static const QHash<QString, const char *> titles{
        {QStringLiteral("online"), "Кто видит статус \"в сети\""},
        {QStringLiteral("stories"), "Кто видит мои истории"},
        {QStringLiteral("bio"), "Кто видит описание"},
        {QStringLiteral("avatar"), "Кто видит аватар"},
        {QStringLiteral("messages"), "Кто может писать мне"},
        {QStringLiteral("calls"), "Кто может мне звонить"},
        {QStringLiteral("forwards"), "Кто может ссылаться на мой аккаунт"},
        {QStringLiteral("groupInvites"), "Кто может добавлять меня в группы"},
        {QStringLiteral("mentions"), "Кто может упоминать меня через @"},
        {QStringLiteral("birthdayVisibility"), "Кто видит мой день рождения"}};
    return l10n::tr(QString::fromUtf8(titles.value(key, "")));
}

PrivacySettingsScreen::PrivacySettingsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    // The order matters here: defaults come first so that each key has a value, then the account
    // id, then the widgets that rebuild shows or hides, and only then the user's record and the
    // refresh.
    setObjectName(QStringLiteral("PrivacySettingsScreen"));
    for (const QString &key : keys()) {
        if (isSwitchKey(key))
            m_values[key.toStdString()] = true;
        else
            m_values[key.toStdString()] = defaultOf(key).toStdString();
    }
    // The id is fixed once for the life of the page. If nobody is signed in it stays unset,
    // sameAccount is then false, and the page shows the "account changed" text instead of its
    // rows.
    if (const QString id = m_state.currentUserId(); !id.isEmpty())
        m_accountId = id;
    m_scroll = makeSettingsPage(static_cast<NavigatorPage *>(this), l10n::tr(QStringLiteral("Приватность")),
                                QStringLiteral("privacy-back"));
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // The first item in the page's layout is the settings scaffold. It is kept so that rebuild can
    // hide it as a whole when the account no longer matches.
    m_scaffold = outer->itemAt(0)->widget();
    m_savingBar = new QWidget;
    m_savingBar->setObjectName(QStringLiteral("privacy-saving"));
    auto *bar = new QHBoxLayout(m_savingBar);
    bar->setContentsMargins(16, 10, 16, 14);
    bar->addStretch(1);
    bar->addWidget(new CompactActivityNotice(l10n::tr(QStringLiteral("Сохраняем настройки…"))));
    bar->addStretch(1);
    outer->addWidget(m_savingBar);
    m_changed = settingsLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Откройте настройки заново.")), 15, 500, true,
                              true);
    m_changed->setObjectName(QStringLiteral("privacy-account-changed"));
    m_changed->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_changed);
    // A switch of account replaces the page; other changes of the user are
    // read at the next refresh.
    connect(&m_state, &AppState::changed, this, [this] {
        const QString now = m_state.currentUserId();
        if (!m_accountId || now != *m_accountId)
            scheduleRebuild();
    });
    // Values already held by the user are drawn at once, under the refreshing notice, because
    // m_refreshing starts out true. The rows cannot be used until the refresh has ended.
    applyUserSettings();
    rebuild();
    loadSettings();
}

bool PrivacySettingsScreen::sameAccount() const
{
    return m_accountId && m_state.currentUserId() == *m_accountId;
}

void PrivacySettingsScreen::applyUserSettings()
{
    // The user's own record: its JSON form writes an empty object for
    // settings it never had, which would read as loaded.
    const UserPtr user = m_state.currentUser();
    // Without a settings object the method leaves both the values and m_loaded as they were. On a
    // first load the rows then keep saying "not loaded yet" and saveSetting refuses to send
    // defaults.
    if (!user || !user->settings || !user->settings->is_object())
        return;
    const Json &settings = *user->settings;
    // A missing or malformed "privacy" entry is read as an empty object, so the loop below resets
    // each key to its default instead of keeping a value from an earlier read.
    const Json privacy = settings.value("privacy", Json()).is_object() ? settings["privacy"] : Json::object();
    m_loaded = true;
    for (const QString &key : keys()) {
        const std::string k = key.toStdString();
        const Json value = privacy.value(k, Json());
        // A switch is off only for an explicit false. Missing, null or non-boolean values read as
        // on, which matches the constructor's starting value.
        if (isSwitchKey(key))
            m_values[k] = !(value.is_boolean() && !value.get<bool>());
        else
            m_values[k] = value.is_null() ? defaultOf(key).toStdString() : privacyText(value).toStdString();
    }
}

QString PrivacySettingsScreen::visibilityLabel(const QString &key) const
{
    if (!m_loaded)
        return l10n::tr(QStringLiteral("Ещё не загружено"));
    // The parameters are compared as stored values, not labels. Text that matches none of the
    // cases below, "everyone" included, is shown as "Все".
    const QString value = privacyText(this->value(key));
    if (key == QStringLiteral("messages") && value == QStringLiteral("permission"))
        return l10n::tr(QStringLiteral("С разрешения"));
    if (value == QStringLiteral("contacts"))
        return l10n::tr(QStringLiteral("Мои контакты"));
    if (value == QStringLiteral("nobody"))
        return l10n::tr(QStringLiteral("Никто"));
    return l10n::tr(QStringLiteral("Все"));
}

QString PrivacySettingsScreen::birthdayText() const
{
    if (!m_loaded)
        return l10n::tr(QStringLiteral("Ещё не загружено"));
    const std::optional<QDate> date = birthdayDate(privacyText(value(QStringLiteral("birthdayDate"))));
    if (!date)
        return l10n::tr(QStringLiteral("Не указана"));
    // The stored form is year first and the shown form day first: "1990-05-17" appears as
    // 17.05.1990.
    return date->toString(QStringLiteral("dd.MM.yyyy"));
}

void PrivacySettingsScreen::loadSettings()
{
    // Each load takes a new number, and runLoad compares it after waiting. If load 2 starts while
    // load 1 is still pending, the answer to load 1 is dropped and only load 2 ends the refreshing
    // state.
    const int generation = ++m_refreshGeneration;
    m_refreshing = true;
    m_refreshFailed = false;
    scheduleRebuild();
    spawnDetached(runLoad(QPointer(this), generation));
}

// Runs one refresh, bounded by kRefreshLimit, and then copies whatever the signed-in user holds
// into the page. It is static and takes a QPointer, so the coroutine can outlive the page without
// touching it.
QCoro::Task<> PrivacySettingsScreen::runLoad(QPointer<PrivacySettingsScreen> self, int generation)
{
    // The state is reached through the page before the first suspension, while the caller still
    // guarantees that the page exists.
    AppState &state = self->m_state;
    QCoro::Task<WaitResult> waiting =
        waitAtMost(state.clock(), kRefreshLimit, state.accountSettings().refreshAccountSettings());
    const WaitResult result = co_await std::move(waiting);
    // The order of the tests matters: the pointer must be checked before sameAccount and the
    // generation are read through it.
    const auto current = [&] { return self && self->sameAccount() && self->m_refreshGeneration == generation; };
    if (!current())
        co_return;
    // The record is applied even after a timeout or an error, so values the user already holds can
    // still be shown and edited beneath the failure notice.
    self->applyUserSettings();
    if (!result.completed()) {
        const QString why = result.outcome == WaitOutcome::TimedOut
                                ? QStringLiteral("timed out")
                                : describeException(result.error).message;
        WindowsLog::write(QStringLiteral("Error loading privacy settings: ") + why);
        self->m_refreshFailed = true;
    }
    self->m_refreshing = false;
    self->scheduleRebuild();
}

void PrivacySettingsScreen::saveSetting(const QString &key, Json value)
{
    // One save runs at a time, because each save sends the full set and two at once could
    // overwrite each other's change. Before loading, the set would consist of defaults, and during
    // a refresh its values may be about to change.
    if (m_savingKey || !sameAccount() || !m_loaded || m_refreshing)
        return;
    // Marking the key before the coroutine starts makes usable() false, so the next rebuild
    // disables the rows and shows the saving bar.
    m_savingKey = key;
    scheduleRebuild();
    spawnDetached(runSave(QPointer(this), key, std::move(value)));
}

// Sends the whole set with one value replaced, and stores that value in the page only on success.
// Until then m_values keeps the old one, which is what lets a failed change be undone simply by
// drawing the rows again.
QCoro::Task<> PrivacySettingsScreen::runSave(QPointer<PrivacySettingsScreen> self, QString key, Json value)
{
    // Every key goes, in the server's order: the page's values with the
    // one that changed.
    Json payload = Json::object();
    // With "readReceipts" turned off, for example, its entry is false and the other twelve are
    // copied from the page. The payload is complete before the wait begins, so later changes to
    // the page cannot alter it.
    for (const QString &k : keys())
        payload[k.toStdString()] = k == key ? value : self->value(k);
    AppState &state = self->m_state;
    std::optional<QString> error;
    bool stale = false;
    try {
        // An empty optional means success, and a text means the write was refused. Other
        // exceptions are folded into the same path below; the text itself is not shown to the
        // user.
        QCoro::Task<std::optional<QString>> saving = state.accountSettings().savePrivacySettings(payload);
        error = co_await std::move(saving);
    } catch (const StaleAnswer &) {
        // Sent for an account left meanwhile: nothing was applied, and the
        // page says so on its own.
        stale = true;
    } catch (...) {
        error = QStringLiteral("failed");
    }
    if (!self)
        co_return;
    // The account is compared again after the wait, so an answer for the previous account neither
    // changes a value nor raises a message on this page.
    if (!stale && self->sameAccount()) {
        if (error) {
            if (OverlayHost *host = OverlayHost::of(self))
                host->showSnack(l10n::tr(QStringLiteral("Ошибка сохранения настроек")));
        } else {
            self->m_values[key.toStdString()] = value;
        }
    }
    // The key is released after success, failure and a stale answer alike; otherwise the rows
    // would stay disabled. The rebuild then draws a switch from m_values, so one whose write
    // failed returns to its old position.
    self->m_savingKey.reset();
    self->scheduleRebuild();
}

// Opens the sheet for one text key, waits until it closes and passes a changed choice to
// saveSetting. The sheet reports the choice as the result of its layer, so the rows do not touch
// the page themselves.
QCoro::Task<> PrivacySettingsScreen::runChoice(QPointer<PrivacySettingsScreen> self, QString key)
{
    OverlayHost *host = OverlayHost::of(self);
    if (!host || !self->usable())
        co_return;
    const QString current = privacyText(self->value(key));
    auto *sheet = new PrivacyChoiceSheet;
    sheet->setObjectName(QStringLiteral("privacy-sheet"));
    // The sheet may take at most 85% of the host's height: 680 of 800 pixels.
    sheet->setMaximumHeight(static_cast<int>(host->root()->height() * 0.85));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(12, 12, 12, 16);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 0, 4);
    QLabel *title = settingsLabel(sheetTitleOf(key), 17, 700, false, true);
    header->addWidget(title, 1);
    auto *close = makeThemedIconButton(VelminaIcons::close(), 20, l10n::tr(QStringLiteral("Закрыть")));
    close->setObjectName(QStringLiteral("privacy-sheet-close"));
    QObject::connect(close, &QAbstractButton::clicked, sheet, [sheet] { closeEnclosingLayer(sheet); });
    header->addWidget(close);
    column->addLayout(header);
    for (const Choice &choice : choicesOf(key)) {
        const QString choiceValue = QString::fromLatin1(choice.value);
        // A stored value that is not among the offered choices leaves the sheet without a tick.
        const bool chosen = choiceValue == current;
        auto *line = new AccountActionRow({.title = l10n::tr(QString::fromUtf8(choice.label)),
                                           .onTap = {},
                                           .highlighted = chosen,
                                           .end = chosen ? AccountActionRow::End::Tick : AccountActionRow::End::None});
        line->setObjectName(QStringLiteral("privacy-choice-") + choiceValue);
        // The value is captured by copy because the loop variables are gone by the time the row is
        // clicked.
        QObject::connect(line, &QAbstractButton::clicked, sheet,
                         [line, choiceValue] { closeEnclosingLayer(line, QVariant(choiceValue)); });
        column->addWidget(line);
    }
    auto showing = host->showSheet(sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true});
    const std::optional<QVariant> picked = co_await std::move(showing);
    // The page may have been destroyed while the sheet was open. A sheet closed without a choice
    // has no text result and changes nothing.
    if (!self || !picked || !picked->canConvert<QString>())
        co_return;
    const QString chosen = picked->toString();
    // Choosing the ticked row again sends nothing. For a new value, saveSetting repeats its own
    // checks, since the account or the refresh state may have changed while the sheet was open.
    if (chosen != privacyText(self->value(key)))
        self->saveSetting(key, chosen.toStdString());
}

QCoro::Task<> PrivacySettingsScreen::runBirthday(QPointer<PrivacySettingsScreen> self)
{
    OverlayHost *host = OverlayHost::of(self);
    if (!host || !self->usable())
        co_return;
    const QDate today = todayOf(self->m_state);
    // The picker accepts the same range that pickerStart tests, 1900-01-01 to today, so a stored
    // date outside it is replaced before it is preselected.
    const QDate start = pickerStart(privacyText(self->value(QStringLiteral("birthdayDate"))), today);
    auto *picker = new ChatDatePicker({.first = QDate(1900, 1, 1),
                                       .last = today,
                                       .offered = {},
                                       .helpText = l10n::tr(QStringLiteral("Дата рождения")),
                                       .confirmText = l10n::tr(QStringLiteral("Сохранить"))});
    picker->setObjectName(QStringLiteral("privacy-birthday-picker"));
    picker->showMonth(start);
    picker->select(start);
    auto choosing = host->showDialog(picker);
    const std::optional<QVariant> picked = co_await std::move(choosing);
    if (!self || !picked || !picked->canConvert<QDate>())
        co_return;
    // The date is written in the form birthdayDate parses: 17 May 1990 is sent as "1990-05-17".
    // Unlike a choice, confirming the same day again does send a save.
    self->saveSetting(QStringLiteral("birthdayDate"), picked->toDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
}

void PrivacySettingsScreen::scheduleRebuild()
{
    // Several requests within one turn of the event loop lead to a single rebuild.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // The row or switch that was tapped is still handling its click.
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared first, so a request made during rebuild queues another pass instead
        // of being lost. The timer is tied to the page and does not fire once the page is gone.
        m_rebuildQueued = false;
        rebuild();
    });
}

QWidget *PrivacySettingsScreen::choiceRow(const QString &key, const char *title)
{
    auto *row = new AccountActionRow({.title = l10n::tr(QString::fromUtf8(title)),
                                      .subtitle = visibilityLabel(key),
                                      .icon = iconly(0xE94E),
                                      .onTap = [this, key] { spawnDetached(runChoice(QPointer(this), key)); },
                                      .enabled = usable()});
    row->setObjectName(QStringLiteral("privacy-") + key);
    return row;
}

void PrivacySettingsScreen::rebuild()
{
    // For another account only the "account changed" label is left visible. The return below
    // leaves the old rows unbuilt and hidden along with the scaffold.
    const bool changed = !sameAccount();
    m_scaffold->setVisible(!changed);
    m_changed->setVisible(changed);
    m_savingBar->setVisible(!changed && m_savingKey.has_value());
    if (changed)
        return;
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("privacy-body"));
    // Refreshing takes precedence over a failure, and a retry clears the failure as it starts, so
    // the two notices do not appear together.
    if (m_refreshing || m_refreshFailed) {
        auto *notice = new QWidget;
        notice->setObjectName(m_refreshing ? QStringLiteral("privacy-refreshing") : QStringLiteral("privacy-refresh-failed"));
        auto *line = new QHBoxLayout(notice);
        line->setContentsMargins(4, 0, 4, 0);
        if (m_refreshing) {
            line->addWidget(new CompactActivityNotice(l10n::tr(QStringLiteral("Обновляем настройки…"))));
            line->addStretch(1);
        } else {
            line->addWidget(settingsLabel(l10n::tr(QStringLiteral("Не удалось обновить настройки аккаунта")), 14, 500,
                                          true, true),
                            1);
            auto *retry = makeOutlinedButton(l10n::tr(QStringLiteral("Повторить")));
            retry->setObjectName(QStringLiteral("privacy-retry"));
            connect(retry, &QAbstractButton::clicked, this, [this] { loadSettings(); });
            line->addWidget(retry);
        }
        column->addWidget(notice);
    }
    auto *posts = new AccountGroup;
    // This row is not tied to usable(): it opens a page of its own and reads nothing from
    // m_values.
    auto *postsRow = new AccountActionRow(
        {.title = l10n::tr(QStringLiteral("Приватность постов")),
         .subtitle = l10n::tr(QStringLiteral("Подписчики, подписки и доступ в интернете")),
         .icon = iconly(0xE928),
         // A client of its own for whoever is signed in now.
         .onTap = [this] { spawnDetached(openPostsPrivacyPage(this, PostsApi(m_state))); }});
    postsRow->setObjectName(QStringLiteral("privacy-posts"));
    posts->add(postsRow);
    column->addWidget(posts);

    // Adds a title and a group with one choice row per pair, and returns the group so that a
    // caller can append rows of another kind.
    const auto section = [&](const char *title, std::initializer_list<std::pair<const char *, const char *>> rows) {
        column->addWidget(accountSectionTitle(l10n::tr(QString::fromUtf8(title))));
        auto *group = new AccountGroup;
        for (const auto &[key, rowTitle] : rows)
            group->add(choiceRow(QString::fromLatin1(key), rowTitle));
        column->addWidget(group);
        return group;
    };
    section("Кто может видеть",
            {{"online", "Был(а) в сети"}, {"stories", "Истории"}, {"bio", "Описание"}, {"avatar", "Аватар"}});
    section("Кто может со мной связаться", {{"messages", "Кто может писать мне"},
                                            {"calls", "Звонки"},
                                            {"forwards", "Пересылка сообщений"},
                                            {"groupInvites", "Добавление в группы"},
                                            {"mentions", "Упоминания в группах"}});
    // An empty list gives just the title and the group. The date row opens a picker instead of a
    // choice sheet, so it is added by hand.
    AccountGroup *birthday = section("День рождения", {});
    auto *date = new AccountActionRow({.title = l10n::tr(QStringLiteral("Дата рождения")),
                                       .subtitle = birthdayText(),
                                       .icon = iconly(0xE94E),
                                       .onTap = [this] { spawnDetached(runBirthday(QPointer(this))); },
                                       .enabled = usable()});
    date->setObjectName(QStringLiteral("privacy-birthdayDate"));
    birthday->add(date);
    birthday->add(choiceRow(QStringLiteral("birthdayVisibility"), "Кто видит день рождения"));

    const auto switchRow = [&](const char *section, const char *title, const char *subtitle, const char *key) {
        column->addWidget(accountSectionTitle(l10n::tr(QString::fromUtf8(section))));
        const QString k = QString::fromLatin1(key);
        // The type is tested before get<bool>, which throws on a non-boolean. The key is copied
        // into the callback because the tile outlives this lambda's locals.
        auto *tile = new VelminaSwitchListTile(l10n::tr(QString::fromUtf8(title)), value(k).is_boolean() && value(k).get<bool>(),
                                               [this, k](bool on) { saveSetting(k, on); },
                                               l10n::tr(QString::fromUtf8(subtitle)));
        tile->setObjectName(QStringLiteral("privacy-") + k);
        tile->setMinimumHeight(56);
        tile->setEnabled(usable());
        auto *group = new AccountGroup;
        group->add(tile);
        column->addWidget(group);
    };
    switchRow("Сообщения", "Статус прочтения",
              "Если включено, собеседники в личных чатах видят, что вы прочитали их сообщения.", "readReceipts");
    switchRow("Ваши мысли...", "Показывать набор текста",
              "Собеседник видит текст вашего сообщения в реальном времени, ещё до отправки.", "thoughts");
    column->addStretch(1);
}

} // namespace velmina
