/*
 * Shows the account's rating and its recent violations, read from the answer that the session
 * state holds. Free functions in account_center turn loosely typed JSON into numbers, dates and
 * Russian wordings, and the screen composes these into cards and rows. Loading runs as a coroutine
 * that reports back through flags on the page; rebuild() then draws from those flags and the
 * stored answer. Changes reach the page through scheduleRebuild(), which merges several requests
 * into one pass, and rebuild() skips the work when its signature is unchanged. isValidAnswer() has
 * to pass before the rating and the list are read, since the later code indexes those keys
 * directly.
 */
#include "ui/settings/account_center_screen.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "state/settings/account_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/account_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace account_center {

namespace {

// Null becomes an empty string, while numbers, booleans, arrays and objects become their JSON
// text. A number 5 therefore reads as "5", which lets callers treat a field the same way whether
// the server sent it as text or not.
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QString fieldText(const Json &object, const char *key)
{
    // value() throws on anything but an object, hence the check first. A missing key falls back to
    // null and so ends as an empty string.
    return object.is_object() ? textOf(object.value(key, Json())) : QString();
}

// The wording of the kind of action that triggered a measure; empty for
// one without a wording.
QString eventTypeWording(const QString &type)
{
    // The table holds the source wording and tr() runs on each call, so the static data never
    // keeps a translated string. The same holds for the other tables here.
    static const QHash<QString, const char *> words{
        {QStringLiteral("message"), "отправка сообщений"},
        {QStringLiteral("emoji"), "отправка эмодзи"},
        {QStringLiteral("sticker"), "отправка стикеров"},
        {QStringLiteral("gif"), "отправка GIF"},
        {QStringLiteral("media"), "отправка медиа"},
        {QStringLiteral("voice"), "отправка голосовых сообщений"},
        {QStringLiteral("reaction"), "добавление реакций"},
        {QStringLiteral("edit"), "редактирование сообщений"},
        {QStringLiteral("forward"), "пересылка сообщений"},
        {QStringLiteral("upload"), "загрузка файлов"},
        {QStringLiteral("other_write"), "действия в чатах"}};
    const char *word = words.value(type, nullptr);
    return word ? l10n::tr(QString::fromUtf8(word)) : QString();
}

// Unlike eventTypeWording(), an unknown or empty reason still gets a wording, because headlineOf()
// puts the result straight into its sentence.
QString reasonWording(const QString &reason)
{
    static const QHash<QString, const char *> words{{QStringLiteral("spam"), "спам"},
                                                    {QStringLiteral("abuse"), "оскорбления или травля"},
                                                    {QStringLiteral("fraud"), "мошенничество"},
                                                    {QStringLiteral("illegal"), "запрещённый контент"}};
    return l10n::tr(QString::fromUtf8(words.value(reason, "другое нарушение правил")));
}

} // namespace

// Reads a number that may arrive as a JSON number or as text, and rounds it to a whole one. "12.5"
// gives 13 and -2.5 gives -3; null, "abc", true and a blank string give 0, so callers can't tell a
// bad value from a real zero.
qint64 lenientNumber(const Json &value)
{
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        bool ok = false;
        number = textOf(value).trimmed().toDouble(&ok);
        if (!ok)
            number = 0;
    }
    if (!std::isfinite(number))
        return 0;
    // std::round takes halves away from zero.
    return static_cast<qint64>(std::round(number));
}

// Picks the Russian plural form from the last digits; the sign is dropped first, so -3 and 3 get
// the same word.
QString pointsWord(qint64 n)
{
    n = std::llabs(n);
    const qint64 r100 = n % 100;
    const qint64 r10 = n % 10;
    // The teens must be tested before the last digit: 11 and 112 end in 1 and 2 but take the form
    // of 5. With them out of the way, 21 takes the singular and 22 the form for two to four.
    if (r100 >= 11 && r100 <= 14)
        return l10n::tr(QStringLiteral("баллов"));
    if (r10 == 1)
        return l10n::tr(QStringLiteral("балл"));
    if (r10 >= 2 && r10 <= 4)
        return l10n::tr(QStringLiteral("балла"));
    return l10n::tr(QStringLiteral("баллов"));
}

// Signed total for a group's row: 5 gives "+5 баллов" and -3 gives "−3 балла" with a true minus
// sign, which is why the size is formatted without its own sign. Zero gives an empty string.
QString groupImpactText(qint64 impact)
{
    if (impact == 0)
        return {};
    const qint64 size = std::llabs(impact);
    return (impact > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(size) + QLatin1Char(' ') +
           pointsWord(size);
}

// A gain counts as "nothing taken off" here, just like zero. For a loss the number brings its own
// hyphen as the sign: -5 gives "-5 баллов рейтинга".
QString eventImpactLine(qint64 delta)
{
    if (delta >= 0)
        return l10n::tr(QStringLiteral("Баллы рейтинга не снимались"));
    return l10n::trFormat(QStringLiteral("{0} {1} рейтинга"), {QString::number(delta), pointsWord(delta)});
}

// Gate for drawing an answer. It is stricter than lenientNumber(): a rating sent as the text "90"
// is refused, as is 100.5, while 0 and 100 pass. The entries of the violations array are not
// looked at, so groupRow() and its helpers check those themselves.
bool isValidAnswer(const Json &answer)
{
    if (!answer.is_object())
        return false;
    const Json rating = answer.value("rating", Json());
    if (!rating.is_number())
        return false;
    const double value = rating.get<double>();
    return std::isfinite(value) && value >= 0 && value <= 100 && answer.value("violations", Json()).is_array();
}

// Gives the moment in local time, or nothing when the value is not a string or not an ISO date.
// Callers leave out the whole line or phrase in that case. Qt reads a text with no zone offset as
// local time already.
std::optional<QDateTime> parseDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = textOf(value).trimmed();
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return when.toLocalTime();
}

// Any language code other than "en" gets Russian month names. The field order is the same for
// both, so English reads "5 May 2024, 14:30" rather than month first.
QString formatDate(const QDateTime &when, bool withYear, const QString &langCode)
{
    const QLocale locale(langCode == QStringLiteral("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                          : QLocale(QLocale::Russian, QLocale::Russia));
    return locale.toString(when, withYear ? QStringLiteral("d MMMM yyyy, HH:mm") : QStringLiteral("d MMMM, HH:mm"));
}

QString groupTitle(const QString &type)
{
    static const QHash<QString, const char *> titles{{QStringLiteral("posts_violations"), "Нарушения в постах"},
                                                     {QStringLiteral("message_reports"), "Жалобы на сообщения"},
                                                     {QStringLiteral("temporary_restriction"), "Временная блокировка"},
                                                     {QStringLiteral("rate_limit"), "Сверхбыстрая активность"},
                                                     {QStringLiteral("security_warning"), "Предупреждение безопасности"}};
    // A type outside the table, including the empty one that groupRow() passes for a non-string
    // type, is titled as suspicious activity.
    return l10n::tr(QString::fromUtf8(titles.value(type, "Подозрительная активность")));
}

QString groupDescription(const QString &type)
{
    static const QHash<QString, const char *> texts{
        {QStringLiteral("posts_violations"),
         "Нарушения правил постов и комментариев, подтверждённые модератором. Решение можно обжаловать в разделе «Посты»."},
        {QStringLiteral("message_reports"), "Жалоба проверена и подтверждена модератором."},
        {QStringLiteral("temporary_restriction"), "Аккаунт был временно ограничен системой безопасности."},
        {QStringLiteral("rate_limit"), "Система временно замедлила слишком частые действия."},
        {QStringLiteral("security_warning"), "Предупреждение выдано после повторных проверок безопасности."}};
    // The fallback speaks of confirming that a person acted, and pairs with the fallback title of
    // groupTitle().
    return l10n::tr(
        QString::fromUtf8(texts.value(type, "Система запросила подтверждение, что действия выполнял человек.")));
}

// A group that doesn't state its count stands for one case. That default covers a missing or null
// field only: an explicit 0, or text that isn't a number, gives 0.
qint64 groupCount(const Json &group)
{
    if (!group.is_object() || !group.contains("count") || group["count"].is_null())
        return 1;
    return lenientNumber(group["count"]);
}

// The group's own total wins over its events, even when that total is 0. Without one the events
// are summed: deltas of -3 and "-2" give -5, and entries that are not objects are passed over.
qint64 groupImpact(const Json &group)
{
    if (group.is_object() && group.contains("ratingImpact") && !group["ratingImpact"].is_null())
        return lenientNumber(group["ratingImpact"]);
    qint64 sum = 0;
    if (group.is_object() && group.value("details", Json()).is_array())
        for (const Json &event : group["details"])
            if (event.is_object())
                sum += lenientNumber(event.value("ratingDelta", Json()));
    return sum;
}

// Names the measure taken for one event. The event must be a JSON object, since value() throws on
// other types; groupRow() filters its events for that.
QString measureOf(const Json &event, const QString &langCode)
{
    const QString action = fieldText(event, "action");
    if (action == QStringLiteral("security_ban")) {
        const std::optional<QDateTime> ends = parseDate(event.value("restrictionExpiresAt", Json()));
        // The end date carries its own leading comma, so a ban without a readable date leaves no
        // stray punctuation. Level 2 ending on 5 May at 14:30 gives "Временное ограничение,
        // уровень 2, до 5 мая, 14:30".
        const QString end = ends ? l10n::trFormat(QStringLiteral(", до {0}"), {formatDate(*ends, false, langCode)}) : QString();
        const qint64 level = lenientNumber(event.value("restrictionLevel", Json()));
        // Levels count from 1; a missing or unreadable level arrives here as 0 and is left out of
        // the text.
        if (level < 1)
            return l10n::trFormat(QStringLiteral("Временное ограничение{0}"), {end});
        return l10n::trFormat(QStringLiteral("Временное ограничение, уровень {0}{1}"), {QString::number(level), end});
    }
    static const QHash<QString, const char *> measures{
        {QStringLiteral("confirmed_message_report"), "Жалоба подтверждена модератором"},
        {QStringLiteral("confirmed_posts_violation"), "Нарушение в постах подтверждено модератором"},
        {QStringLiteral("captcha_required"), "Проверка безопасности CAPTCHA"},
        {QStringLiteral("rate_limited"), "Краткое ограничение частоты действий"},
        {QStringLiteral("warning"), "Предупреждение безопасности"}};
    return l10n::tr(QString::fromUtf8(measures.value(action, "Проверка безопасности")));
}

// Builds the reason line from the action first, and from the event type or reason only where that
// action's sentence has room for it.
QString headlineOf(const Json &event)
{
    const QString action = fieldText(event, "action");
    const QString kind = eventTypeWording(fieldText(event, "eventType"));
    // Chooses between a sentence with a slot for the kind of action and one that stands without
    // it, so an event type without a wording never leaves an empty gap after the dash.
    const auto either = [&](const char *withKind, const char *without) {
        return kind.isEmpty() ? l10n::tr(QString::fromUtf8(without)) : l10n::trFormat(QString::fromUtf8(withKind), {kind});
    };
    if (action == QStringLiteral("security_ban"))
        return either("Причина: подозрительно частая активность — {0}.",
                      "Причина: система обнаружила подозрительную массовую активность.");
    if (action == QStringLiteral("confirmed_message_report"))
        return l10n::trFormat(QStringLiteral("Причина: {0}"), {reasonWording(fieldText(event, "reason"))});
    // The reason of a post violation is shown as the server wrote it, untranslated, whereas a
    // message report's reason is a code looked up by reasonWording().
    if (action == QStringLiteral("confirmed_posts_violation")) {
        const QString reason = fieldText(event, "reason");
        return reason.isEmpty() ? l10n::tr(QStringLiteral("Нарушение правил публикаций")) : reason;
    }
    if (action == QStringLiteral("captcha_required"))
        return either("Причина проверки: слишком частое действие — {0}.", "Причина: необычно высокая частота действий.");
    if (action == QStringLiteral("rate_limited"))
        return either("Причина: слишком частое действие — {0}.", "Причина: действия выполнялись слишком быстро.");
    if (action == QStringLiteral("warning"))
        return l10n::tr(QStringLiteral("Причина: несколько проверок безопасности за короткий период."));
    return l10n::tr(QStringLiteral("Причина: система обнаружила подозрительную активность."));
}

} // namespace account_center

namespace {

using namespace account_center;

QLabel *centreText(const QString &text, double size, int weight, bool secondary)
{
    QLabel *label = settingsLabel(text, size, weight, secondary, true);
    // Server texts are plain text, never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Takes a function for the colour instead of a colour, so that it is worked out from the label's
// own theme when the style is applied, not when the label is created.
QLabel *coloured(const QString &text, double size, int weight, QColor (*color)(const QWidget *))
{
    QLabel *label = plainLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    applyTextStyle(label, [size, weight, color](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(color(w));
    });
    return label;
}

// These share one signature so that they can be passed as plain function pointers to coloured(),
// detailLine() and themedIconLabel().
QColor dangerOf(const QWidget *w) { return VelminaColors::of(w).danger(); }
QColor accentOf(const QWidget *w) { return VelminaColors::of(w).accent; }
QColor mainOf(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor secondaryOf(const QWidget *w) { return VelminaColors::of(w).textSec; }

// "label: value", the value in medium weight and its own colour.
QWidget *detailLine(const QString &label, const QString &value, QColor (*color)(const QWidget *) = mainOf)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Held to the top so that the caption stays beside the first line when a long value wraps.
    row->addWidget(coloured(label + QStringLiteral(": "), 13, 400, secondaryOf), 0, Qt::AlignTop);
    row->addWidget(coloured(value, 13, 600, color), 1);
    return line;
}

// The forward arrow, turned down while its group is open.
class TurnedArrow final : public QWidget {
public:
    explicit TurnedArrow(bool down) : m_down(down)
    {
        setFixedSize(16, 16);
        // Clicks must fall through to the row underneath, which is the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_down) {
            // rotate() turns around the origin, so the centre is moved there and back again. A
            // quarter turn clockwise makes the arrow point down.
            painter.translate(width() / 2.0, height() / 2.0);
            painter.rotate(90);
            painter.translate(-width() / 2.0, -height() / 2.0);
        }
        VelminaIcons::paint(painter, QRectF(rect()), hugeIcon(0xF19A), VelminaColors::of(this).textSec);
    }

private:
    bool m_down;
};

// A group's row: a tap on one with events opens and closes them.
class ViolationRow final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // QAbstractButton leaves painting to its subclasses. Nothing is drawn here because the labels
    // and the arrow laid out inside make up the look of the row.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

AccountCenterScreen::AccountCenterScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("AccountCenterScreen"));
    auto *refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить")), 44);
    refresh->setObjectName(QStringLiteral("account-center-refresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { reload(); });
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Центр аккаунтов")), QStringLiteral("account-center-back"),
                                {refresh});
    // Wheel events for the list arrive at the viewport, not at the scroll area itself. m_scroll
    // has to be set by this point, as eventFilter() reads it for every event.
    m_scroll->viewport()->installEventFilter(this);
    connect(&m_state, &AppState::changed, this, [this] { scheduleRebuild(); });
    // The first content is built at once, so the page isn't empty while it opens. The load waits
    // for the next turn of the event loop, and is dropped if the page is gone by then because the
    // timer has it as context.
    rebuild();
    QTimer::singleShot(0, this, [this] { reload(); });
}

// Turns wheel movement at the top of the list into a pull to refresh. Returning false lets the
// scroll area handle the event as usual; returning true uses it up.
bool AccountCenterScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_scroll->viewport() || event->type() != QEvent::Wheel)
        return NavigatorPage::eventFilter(watched, event);
    // A pull down at the top, also when the content is shorter than the page.
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Touchpads may report pixels; a plain wheel reports only an angle, where the usual notch of
    // 120 counts as 60 pixels. A positive value means scrolling up.
    const double pixels = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 2.0;
    // Moving down, or being away from the top, ends the pull, so that only an unbroken run of
    // upward movement at the top adds up.
    if (bar->value() > bar->minimum() || pixels <= 0) {
        m_pulled = 0;
        return false;
    }
    m_pulled += pixels;
    // The distance starts again after each refresh. A pull completed during a load changes nothing
    // else, because reload() returns early.
    if (m_pulled >= kPullDistance) {
        m_pulled = 0;
        reload();
    }
    return true;
}

// Entry point for the refresh button, the pull, the retry and the first load. One load runs at a
// time, and a request made meanwhile is dropped, not queued.
void AccountCenterScreen::reload()
{
    if (m_inFlight)
        return;
    // The flags are set before the coroutine starts, because a QCoro task runs at once up to its
    // first suspension. If it finished without suspending, setting them afterwards would leave the
    // page loading for good.
    m_inFlight = true;
    m_loading = true;
    m_error.reset();
    scheduleRebuild();
    spawnDetached(runReload(QPointer(this)));
}

// Static in effect: it holds the page through a QPointer instead of this, since the page may be
// closed while the request is under way. The pointer must be valid on entry, as it is read before
// the first wait.
QCoro::Task<> AccountCenterScreen::runReload(QPointer<AccountCenterScreen> self)
{
    AppState &state = self->m_state;
    // Remembered before the wait, to notice an account switch made during the load.
    const QString noted = state.currentUserId();
    bool failed = false;
    try {
        QCoro::Task<> loading = state.accountSettings().loadAccountCenter();
        co_await std::move(loading);
    } catch (...) {
        // The failure is only noted here, so that success and failure share the clean-up below and
        // the flags are reset either way.
        failed = true;
    }
    // From the co_await to this check no member of the page may be touched.
    if (!self)
        co_return;
    // An answer for the account left meanwhile is not this one's state.
    if (state.currentUserId() != noted || !isValidAnswer(state.session().accountCenter()))
        failed = true;
    // The stored text is only tested for presence and mixed into the signature; rebuild() words
    // the failure itself. While it is set, an older valid answer in the session stays hidden.
    if (failed)
        self->m_error = l10n::tr(QStringLiteral("Не удалось загрузить состояние аккаунта"));
    // Without this reset every later reload() would return at its first check.
    self->m_inFlight = false;
    self->m_loading = false;
    self->scheduleRebuild();
}

// Explains the rating in a dialog, using the server's description if it is a string with more than
// blanks in it. The text is taken out of the answer before the wait, so a reload during the dialog
// doesn't affect it.
QCoro::Task<> AccountCenterScreen::showInfo()
{
    const Json &answer = m_state.session().accountCenter();
    QString text;
    if (answer.is_object() && answer.value("description", Json()).is_string())
        text = QString::fromStdString(answer["description"].get<std::string>()).trimmed();
    if (text.isEmpty())
        text = l10n::tr(QStringLiteral("Рейтинг отражает соблюдение правил и недавние нарушения аккаунта."));
    auto *body = centreText(text, 14, 400, false);
    auto *ok = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Понятно")), .emphasized = true});
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Что такое рейтинг?")), .content = body, .actions = {ok}});
    dialog->setObjectName(QStringLiteral("account-center-info"));
    connect(ok, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog); });
    co_await showVelminaDialog(this, dialog);
}

// Merges the requests of one event-loop turn into a single rebuild and puts it off until the
// current handler has returned. The delay matters for a click on a violation row, whose handler
// would otherwise replace the very row it is running in.
void AccountCenterScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change announced during it can queue another one.
        m_rebuildQueued = false;
        rebuild();
    });
}

// Needs an answer that isValidAnswer() accepted: indexing a const JSON object requires the key to
// exist.
QWidget *AccountCenterScreen::ratingCard(const Json &answer)
{
    // Rounded once and used for the text, the bar and the accessible description alike. A rating
    // of 89.5 shows as 90% and fills 0.9 of the bar.
    const qint64 rating = lenientNumber(answer["rating"]);
    auto *card = new AccountGroup;
    card->setObjectName(QStringLiteral("account-center-rating"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    column->addWidget(themedIconLabel(iconly(0xE94E), 28, accentOf));
    column->addWidget(centreText(l10n::tr(QStringLiteral("Состояние аккаунта")), 20, 700, false));
    column->addWidget(centreText(l10n::tr(QStringLiteral("Рейтинг и подтверждённые нарушения за последние 30 дней.")),
                                 14, 400, true));
    auto *line = new QHBoxLayout;
    QLabel *value = centreText(l10n::trFormat(QStringLiteral("Рейтинг аккаунта: {0}%"), {QString::number(rating)}), 15,
                               600, false);
    value->setObjectName(QStringLiteral("account-center-rating-value"));
    line->addWidget(value, 1);
    auto *info = makeThemedIconButton(iconly(0xE937), 18, l10n::tr(QStringLiteral("О рейтинге аккаунта")), 36);
    info->setObjectName(QStringLiteral("account-center-info-button"));
    connect(info, &QAbstractButton::clicked, this, [this] { spawnDetached(showInfo()); });
    line->addWidget(info);
    column->addLayout(line);
    auto *bar = new ThinProgressBar(static_cast<double>(rating) / 100.0, 3);
    bar->setFixedHeight(6);
    bar->setAccessibleName(l10n::tr(QStringLiteral("Рейтинг аккаунта")));
    bar->setAccessibleDescription(QString::number(rating));
    column->addWidget(bar);
    // The recovery line appears only with a readable date.
    if (const auto recovers = parseDate(answer.value("ratingRecoversAt", Json()))) {
        QLabel *when = centreText(l10n::trFormat(QStringLiteral("Рейтинг восстановится — {0}"),
                                                 {formatDate(*recovers, false, AppLang::code())}),
                                  13, 400, true);
        when->setObjectName(QStringLiteral("account-center-recovers"));
        column->addWidget(when);
    }
    card->add(inner);
    return card;
}

// Builds one group with its header and, when open, its events. The index is the group's position
// in the answer; it keys the open state in m_expanded and makes the object name distinct between
// groups of one type.
QWidget *AccountCenterScreen::groupRow(const Json &group, int index)
{
    const QString type = group.is_object() && group.value("type", Json()).is_string()
                             ? QString::fromStdString(group["type"].get<std::string>())
                             : QString();
    // Entries that are not objects are dropped here, because headlineOf() and measureOf() and the
    // field reads below rely on objects. Whether the row can be opened depends on what is left.
    std::vector<Json> events;
    if (group.is_object() && group.value("details", Json()).is_array())
        for (const Json &event : group["details"])
            if (event.is_object())
                events.push_back(event);
    const bool expanded = m_expanded.contains(index);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("violation-%1-%2").arg(type.isEmpty() ? QStringLiteral("empty") : type).arg(index));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new ViolationRow;
    head->setObjectName(QStringLiteral("violation-head"));
    // A group without usable events gets no arrow, no click handler and no checked state to
    // toggle.
    head->setEnabled(!events.empty());
    head->setCheckable(!events.empty());
    head->setChecked(expanded);
    head->setAccessibleName(groupTitle(type));
    head->setAccessibleDescription(events.empty() ? QString()
                                                  : expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 12, 14, 12);
    headRow->setSpacing(12);
    QLabel *icon = themedIconLabel(iconly(0xE94E), 22, dangerOf);
    // The children of the header let the mouse through, so a click anywhere on it reaches the
    // button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    headRow->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    for (QLabel *label : {centreText(groupTitle(type), 15, 600, false), centreText(groupDescription(type), 13, 400, true)}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    auto *counts = new QHBoxLayout;
    counts->setSpacing(8);
    QLabel *count = centreText(l10n::trFormat(QStringLiteral("Случаев: {0}"), {QString::number(groupCount(group))}), 13,
                               500, true);
    count->setObjectName(QStringLiteral("violation-count"));
    counts->addWidget(count);
    const qint64 impact = groupImpact(group);
    if (impact != 0) {
        QLabel *impactLabel = coloured(groupImpactText(impact), 13, 600, impact > 0 ? accentOf : dangerOf);
        impactLabel->setObjectName(QStringLiteral("violation-impact"));
        counts->addWidget(impactLabel);
    }
    counts->addStretch(1);
    // The stretch at the end is an item without a widget, hence the null check.
    for (int i = 0; i < counts->count(); ++i)
        if (QWidget *w = counts->itemAt(i)->widget())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addLayout(counts);
    headRow->addLayout(texts, 1);
    if (!events.empty()) {
        headRow->addWidget(new TurnedArrow(expanded), 0, Qt::AlignVCenter);
        connect(head, &QAbstractButton::clicked, this, [this, index] {
            // Only the set is changed here; the arrow, the details and the accessible state follow
            // from it when the row is built anew.
            if (m_expanded.contains(index))
                m_expanded.remove(index);
            else
                m_expanded.insert(index);
            scheduleRebuild();
        });
    }
    column->addWidget(head);
    if (expanded) {
        const QString lang = AppLang::code();
        for (const Json &event : events) {
            auto *detail = new QWidget;
            detail->setObjectName(QStringLiteral("violation-event"));
            auto *lines = new QVBoxLayout(detail);
            // The left margin of 50 lines the details up with the title: 16 of header margin, 22
            // of icon and 12 of spacing.
            lines->setContentsMargins(50, 8, 16, 10);
            lines->setSpacing(4);
            lines->addWidget(centreText(headlineOf(event), 14, 600, false));
            lines->addWidget(detailLine(l10n::tr(QStringLiteral("Мера")), measureOf(event, lang)));
            // Read once, so the wording and the colour agree: only a loss is shown in the danger
            // colour.
            const qint64 delta = lenientNumber(event.value("ratingDelta", Json()));
            lines->addWidget(detailLine(l10n::tr(QStringLiteral("Влияние")), eventImpactLine(delta),
                                        delta < 0 ? dangerOf : mainOf));
            if (const auto when = parseDate(event.value("occurredAt", Json())))
                lines->addWidget(detailLine(l10n::tr(QStringLiteral("Дата")), formatDate(*when, true, lang)));
            // A preview that is absent, not a string or blank adds no line.
            const QString preview = event.value("messagePreview", Json()).is_string()
                                        ? QString::fromStdString(event["messagePreview"].get<std::string>()).trimmed()
                                        : QString();
            if (!preview.isEmpty())
                lines->addWidget(centreText(l10n::trFormat(QStringLiteral("Сообщение: «{0}»"), {preview}), 13, 400, true));
            column->addWidget(detail);
        }
    }
    return holder;
}

// Replaces the page's content to match the current state. It runs directly from the constructor
// and through scheduleRebuild() after that.
void AccountCenterScreen::rebuild()
{
    // Made again only when what it shows changed (the state notifies for
    // every area).
    QStringList expanded;
    for (const int index : m_expanded)
        expanded << QString::number(index);
    // Sorted so that the same open rows give the same text whatever order the set yields. The
    // order is by text, so 10 comes before 2, which does no harm in a comparison.
    expanded.sort();
    // Whatever changes the drawing has to be part of this text, or the change won't appear. The
    // arg() calls apply to the literal alone, so a percent sign in the server's JSON is not taken
    // for a placeholder.
    const QString signature = QString::fromStdString(m_state.session().accountCenter().dump()) +
                              QStringLiteral("|%1|%2|%3|%4|%5")
                                  .arg(m_loading)
                                  .arg(m_inFlight)
                                  .arg(m_error.value_or(QString()), expanded.join(QLatin1Char(',')), AppLang::code());
    if (signature == m_shownSignature)
        return;
    m_shownSignature = signature;
    // The button sits outside the column that is refilled, so it is looked up by name and updated
    // here. This must come before the early return below, to disable it during a load as well.
    if (QWidget *refresh = findChild<QWidget *>(QStringLiteral("account-center-refresh")))
        refresh->setEnabled(!m_inFlight);
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("account-center-body"));
    const Json &answer = m_state.session().accountCenter();
    // Loading takes precedence over an error, and an error over a stored answer. Past this point
    // the answer is known to be valid.
    if (m_loading || m_error || !isValidAnswer(answer)) {
        // The retry goes through a timer, so the load starts after the callback of the button has
        // returned.
        VelminaLoadState *shown =
            m_loading ? new VelminaLoadState(l10n::tr(QStringLiteral("Загружаем состояние аккаунта")), {}, true)
                      : new VelminaLoadState(l10n::tr(QStringLiteral("Не удалось загрузить состояние аккаунта")),
                                             l10n::tr(QStringLiteral("Проверьте соединение и попробуйте ещё раз.")), false,
                                             [this] { QTimer::singleShot(0, this, [this] { reload(); }); });
        shown->setObjectName(m_loading ? QStringLiteral("account-center-loading") : QStringLiteral("account-center-failed"));
        column->addWidget(shown, 1);
        return;
    }
    column->addWidget(ratingCard(answer));
    column->addWidget(accountSectionTitle(l10n::tr(QStringLiteral("Последние 30 дней"))));
    auto *groups = new AccountGroup;
    groups->setObjectName(QStringLiteral("account-center-groups"));
    const Json &list = answer["violations"];
    // An empty list still gets a row, so the section title isn't left standing above an empty
    // card.
    if (list.empty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("violation-empty"));
        auto *row = new QHBoxLayout(empty);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        row->addWidget(themedIconLabel(hugeIcon(0xF2D4), 22, secondaryOf));
        row->addWidget(centreText(l10n::tr(QStringLiteral("Нарушений и подтверждённых жалоб не обнаружено")), 14, 500,
                                  false),
                       1);
        groups->add(empty);
    }
    // The position serves as the key for the open state, so it has to be the index in the whole
    // list, including entries that are malformed.
    for (std::size_t i = 0; i < list.size(); ++i)
        groups->add(groupRow(list[i], static_cast<int>(i)));
    column->addWidget(groups);
    column->addStretch(1);
}

} // namespace velmina
