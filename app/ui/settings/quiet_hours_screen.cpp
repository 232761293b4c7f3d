/*
 * Lets the user edit a weekly do-not-disturb schedule and paints the row that leads there. m_value
 * is the page's working copy: the switches, the Monday button and the time picker each change a
 * copy of it and hand that to applyEdit, which stores it, queues a rebuild of the column and
 * starts the save delay. save and refresh are coroutines that may take the schedule held by
 * QuietHours back into m_value, and they check m_alive after waiting because the page may be gone
 * by then. The tile keeps no copy and reads QuietHours when it paints.
 */
#include "ui/settings/quiet_hours_screen.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "state/notifications/message_notifications.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {
namespace {

// Indexed like QuietSchedule::days, so entry 0 is Monday; the "Как в понедельник" button relies on
// the same order when it reads days[0].
const char *const kDayNames[7] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};

// Hours and minutes are read with two digits, as the time buttons show them.
class TwoDigitSpinBox : public QSpinBox {
protected:
    // Pads to a width of two with zeros in base ten: 7 is shown as "07", 23 stays "23".
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

QWidget *quietCard(QWidget *content) { return new VelminaGlassCard(content, 20, QMargins(4, 4, 4, 4)); }

} // namespace

// The page starts from the schedule already held locally, so it has content before the server
// answers.
QuietHoursScreen::QuietHoursScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_account(state.currentUserId())
    , m_value(state.notifications().quietHours().schedule())
{
    setObjectName(QStringLiteral("QuietHoursScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Не беспокоить")), QStringLiteral("quiet-back"));
    // Set before rebuild, which gives the new day card this opacity; a schedule that is off thus
    // opens dimmed, without a fade.
    m_opacity = m_value.enabled ? 1.0 : kDimmed;
    rebuild();
    // Waits for the event loop, so the request starts after construction has ended. With the page
    // as context, the call is dropped if the page is deleted first.
    QTimer::singleShot(0, this, [this] { spawnDetached(refresh()); });
}

// Clearing the flag tells a save or refresh still waiting not to touch the page. The last save can
// still start here because save copies the schedule and account into its own frame before it first
// waits.
QuietHoursScreen::~QuietHoursScreen()
{
    *m_alive = false;
    // An edit still waiting is saved now; its failure only restores.
    if (m_saveTimer && m_saveTimer->isActive()) {
        m_saveTimer.reset();
        spawnDetached(save(true));
    }
}

double QuietHoursScreen::daysOpacity() const { return m_opacity; }

QWidget *QuietHoursScreen::picker() const { return m_picker; }

// Builds the whole column anew from m_value, so no control has to be updated singly. Handlers that
// capture a day hold it as it was at build time, which is why an edit must be followed by a
// rebuild.
void QuietHoursScreen::rebuild()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("quiet-body"));
    auto *switches = new QWidget;
    auto *switchColumn = new QVBoxLayout(switches);
    switchColumn->setContentsMargins(0, 0, 0, 0);
    switchColumn->setSpacing(0);
    auto *enabled = new VelminaSwitchListTile(
        l10n::tr(QStringLiteral("Тишина по расписанию")), m_value.enabled,
        [this](bool on) {
            // Copies m_value at the moment of the click, not at build time, so edits made since
            // then are kept.
            QuietSchedule next = m_value;
            next.enabled = on;
            applyEdit(next);
        },
        l10n::tr(QStringLiteral("Сообщения придут, но без уведомлений. Действует на всех устройствах")));
    enabled->setObjectName(QStringLiteral("quiet-enabled"));
    auto *calls = new VelminaSwitchListTile(
        l10n::tr(QStringLiteral("Разрешить звонки")), m_value.allowCalls,
        [this](bool on) {
            QuietSchedule next = m_value;
            next.allowCalls = on;
            applyEdit(next);
        },
        l10n::tr(QStringLiteral("Входящие звонки звучат и во время тишины")));
    calls->setObjectName(QStringLiteral("quiet-calls"));
    switchColumn->addWidget(enabled);
    switchColumn->addWidget(calls);
    column->addWidget(quietCard(switches));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(4, 4, 0, 0);
    header->addWidget(settingsLabel(l10n::tr(QStringLiteral("Дни недели")), 15, 700, false), 1);
    auto *likeMonday = new QPushButton(l10n::tr(QStringLiteral("Как в понедельник")));
    likeMonday->setObjectName(QStringLiteral("quiet-like-monday"));
    likeMonday->setFlat(true);
    likeMonday->setCursor(Qt::PointingHandCursor);
    whenThemed(likeMonday, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:6px 8px;font-weight:600;}")
                             .arg(VelminaColors::of(w).accent.name()));
    });
    connect(likeMonday, &QPushButton::clicked, this, [this] {
        QuietSchedule next = m_value;
        // Only the times are copied; each day keeps its own switch. With Monday at 1380 to 420
        // (23:00 to 07:00), a Friday that is off stays off but takes 1380 and 420.
        for (QuietDay &day : next.days)
            day = {day.on, m_value.days[0].from, m_value.days[0].to};
        applyEdit(next);
    });
    header->addWidget(likeMonday);
    column->addLayout(header);

    auto *days = new QWidget;
    auto *dayColumn = new QVBoxLayout(days);
    dayColumn->setContentsMargins(12, 4, 8, 4);
    dayColumn->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        // A copy, since the switch handler below captures it and runs long after this loop has
        // ended.
        const QuietDay day = m_value.days[static_cast<std::size_t>(i)];
        const QString name = l10n::tr(QString::fromUtf8(kDayNames[i]));
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("quiet-day-%1").arg(i));
        row->setMinimumHeight(52);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *toggle = new VelminaSwitch(day.on, [this, i, day](bool on) { setDay(i, {on, day.from, day.to}); }, name);
        toggle->setObjectName(QStringLiteral("quiet-day-switch-%1").arg(i));
        line->addWidget(toggle);
        auto *label = settingsLabel(name, 15, 500, !day.on);
        label->setObjectName(QStringLiteral("quiet-day-name-%1").arg(i));
        line->addWidget(label, 1);
        // Captures by reference because it is called only within this pass of the loop; the click
        // handler inside outlives the pass and so takes i and start by value.
        const auto timeButton = [&](bool start) {
            const QString shown = formatQuietTime(start ? day.from : day.to);
            auto *button = makeOutlinedButton(shown);
            button->setObjectName(QStringLiteral("quiet-day-%1-%2").arg(start ? QStringLiteral("from") : QStringLiteral("to")).arg(i));
            button->setAccessibleName(l10n::tr(start ? QStringLiteral("Тишина с") : QStringLiteral("Тишина до")) +
                                      QLatin1Char(' ') + shown);
            // The times of a day that is off remain visible but cannot be opened for editing.
            button->setEnabled(day.on);
            button->setMinimumWidth(72);
            connect(button, &QPushButton::clicked, this, [this, i, start] { pickTime(i, start); });
            return button;
        };
        line->addWidget(timeButton(true));
        line->addWidget(settingsLabel(QStringLiteral("–"), 15, 400, true));
        line->addWidget(timeButton(false));
        dayColumn->addWidget(row);
    }
    // m_days and m_dim point into the current column and are replaced on each rebuild. A fade in
    // progress reads m_dim at every tick, so it carries on with the new effect.
    m_days = quietCard(days);
    m_days->setObjectName(QStringLiteral("quiet-days"));
    m_dim = new QGraphicsOpacityEffect(m_days);
    // Starts at the current opacity instead of the target, so a rebuild in the middle of a fade
    // causes no jump.
    m_dim->setOpacity(m_opacity);
    m_days->setGraphicsEffect(m_dim);
    column->addWidget(m_days);
    column->addWidget(settingsLabel(
        l10n::tr(QStringLiteral("Время до полуночи относится к выбранному дню: тишина в пятницу с 23:00 до 07:00 закончится "
                                "утром в субботу. Уведомления о безопасности и ответы поддержки приходят всегда.")),
        13, 400, true, true));
    column->addStretch(1);
}

// Moves the day card's opacity in a straight line from where it is now, so turning the schedule
// off and on again quickly reverses smoothly. From 1.0 to 0.55 over 160 ms, the tick at 80 ms has
// t = 0.5 and sets 0.775.
void QuietHoursScreen::fadeDaysTo(double target)
{
    m_fadeTimer.reset();
    const Duration length = reducedMotionDuration(this, kDimTime);
    // A length of zero goes straight to the target, which also keeps zero out of the division
    // below.
    if (length <= Duration::zero() || qFuzzyCompare(m_opacity, target)) {
        m_opacity = target;
        if (m_dim)
            m_dim->setOpacity(m_opacity);
        return;
    }
    Clock &clock = m_state.clock();
    m_fadeFrom = m_opacity;
    m_fadeStart = clock.monotonic();
    m_fadeTimer = clock.repeating(std::chrono::milliseconds(16), [this, target, length, &clock] {
        // Capped at 1.0, because a late tick would otherwise carry the opacity past the target.
        const double t = std::min(1.0, double((clock.monotonic() - m_fadeStart).count()) / double(length.count()));
        m_opacity = m_fadeFrom + (target - m_fadeFrom) * t;
        if (m_dim)
            m_dim->setOpacity(m_opacity);
        // Stopping the timer is the callback's last act, so nothing it captured is read
        // afterwards.
        if (t >= 1.0)
            m_fadeTimer.reset();
    });
}

// The one way in for user edits. m_value changes at once, while the widgets follow on the next
// turn of the event loop and the server after the delay.
void QuietHoursScreen::applyEdit(const QuietSchedule &next)
{
    // Compared before m_value is overwritten; afterwards the two would always be equal and the
    // card would never fade.
    const bool dimChange = next.enabled != m_value.enabled;
    m_value = next;
    m_dirty = true;
    // Queued because the edit may come from a switch inside the column that rebuild replaces, and
    // its handler should return first. The rebuild reads m_value when it runs, so it shows the
    // latest edit.
    QTimer::singleShot(0, this, [this, dimChange] {
        rebuild();
        if (dimChange)
            fadeDaysTo(m_value.enabled ? 1.0 : kDimmed);
    });
    // Each edit replaces the pending timer: edits at 0 ms and 400 ms lead to one save, at 1000 ms.
    m_saveTimer = m_state.clock().singleShot(kSaveDelay, [this] {
        // Cleared before saving, so the destructor finds no active timer and does not send the
        // same edit again.
        m_saveTimer.reset();
        spawnDetached(save(false));
    });
}

// Replaces one whole day, so callers pass along the fields they want kept. The index is not
// checked and must be 0 to 6.
void QuietHoursScreen::setDay(int index, const QuietDay &day)
{
    QuietSchedule next = m_value;
    next.days[static_cast<std::size_t>(index)] = day;
    applyEdit(next);
}

namespace {

// The picker's card: Enter confirms it wherever its keyboard is (a spin
// box passes Enter on once it has taken the typed value).
class QuietTimePicker : public QFrame {
public:
    // While this is empty, Enter is handled as in a plain QFrame.
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
            event->accept();
            onEnter();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

} // namespace

void QuietHoursScreen::pickTime(int day, bool start)
{
    // A dialog layer of the window: its scrim covers the page, and Escape
    // closes the picker alone instead of going back from the page.
    OverlayHost *host = OverlayHost::of(this);
    // m_picker also serves as the guard against a second picker while one is open.
    if (!host || m_picker)
        return;
    const QuietDay current = m_value.days[static_cast<std::size_t>(day)];
    // Times are minutes of the day, 0 to 1439. The clamp keeps both fields in range: 1440 would
    // open as 23:59, and 1380 splits into 23 and 0.
    const int minute = std::clamp(start ? current.from : current.to, 0, 1439);
    auto *picker = new QuietTimePicker;
    m_picker = picker;
    m_picker->setObjectName(QStringLiteral("quiet-picker"));
    whenThemed(m_picker, [](QWidget *w) {
        const VelminaColors &c = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QFrame#quiet-picker{background:%1;border:1px solid %2;border-radius:16px;}")
                             .arg(c.bgBody.name(), c.mutedText().name()));
    });
    auto *column = new QVBoxLayout(m_picker);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(settingsLabel(l10n::tr(start ? QStringLiteral("Тишина с") : QStringLiteral("Тишина до")), 15, 700, false));
    auto *fields = new QHBoxLayout;
    auto *hours = new TwoDigitSpinBox;
    hours->setObjectName(QStringLiteral("quiet-picker-hour"));
    hours->setRange(0, 23);
    hours->setValue(minute / 60);
    auto *minutes = new TwoDigitSpinBox;
    minutes->setObjectName(QStringLiteral("quiet-picker-minute"));
    minutes->setRange(0, 59);
    minutes->setValue(minute % 60);
    for (QSpinBox *box : {hours, minutes}) {
        // Stepping up from 23 hours or 59 minutes goes round to 00.
        box->setWrapping(true);
        box->setMinimumWidth(72);
    }
    fields->addWidget(hours);
    fields->addWidget(settingsLabel(QStringLiteral(":"), 17, 700, false));
    fields->addWidget(minutes);
    column->addLayout(fields);
    auto *buttons = new QHBoxLayout;
    auto *cancel = makeOutlinedButton(l10n::tr(QStringLiteral("Отмена")));
    cancel->setObjectName(QStringLiteral("quiet-picker-cancel"));
    auto *done = makeOutlinedButton(l10n::tr(QStringLiteral("Готово")));
    done->setObjectName(QStringLiteral("quiet-picker-done"));
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    column->addLayout(buttons);
    // Cancel passes no minute along, so the waiting coroutine has nothing to apply.
    connect(cancel, &QPushButton::clicked, picker, [picker] { closeEnclosingLayer(picker); });
    // Shared by the button and Enter. interpretText first takes in digits still being typed, which
    // value() might not yet reflect; 22 and 30 then give 22 * 60 + 30 = 1350.
    const auto confirm = [picker, hours, minutes] {
        hours->interpretText();
        minutes->interpretText();
        closeEnclosingLayer(picker, hours->value() * 60 + minutes->value());
    };
    connect(done, &QPushButton::clicked, picker, confirm);
    picker->onEnter = confirm;
    // A picker left open when its page goes closes with it.
    connect(this, &QObject::destroyed, picker, [picker] { closeEnclosingLayer(picker); });
    // Everything is passed as a parameter because parameters are kept in the coroutine's frame,
    // while captures would die with this temporary lambda at the first wait. The QPointer tells
    // whether the page outlived the dialog.
    spawnDetached([](QPointer<QuietHoursScreen> self, OverlayHost *host, QFrame *picker, int day, bool start) -> QCoro::Task<> {
        auto showing = host->showDialog(picker, {.barrierDismissible = true});
        const std::optional<QVariant> picked = co_await std::move(showing);
        if (!self)
            co_return;
        // Cleared on every outcome, so the next tap on a time can open a picker again.
        self->m_picker = nullptr;
        if (picked)
            self->applyPicked(day, start, picked->toInt());
    }(this, host, picker, day, start));
}

// Works on the day as it is now, not as it was when the picker opened.
void QuietHoursScreen::applyPicked(int index, bool start, int minute)
{
    const QuietDay day = m_value.days[static_cast<std::size_t>(index)];
    // Compares with the opposite end, so 07:00 is refused as the start of a day that ends at
    // 07:00. An end earlier than the start is accepted, as in 23:00 to 07:00, which runs past
    // midnight.
    if (minute == (start ? day.to : day.from)) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Начало и конец должны отличаться")));
        return;
    }
    setDay(index, start ? QuietDay{day.on, minute, day.to} : QuietDay{day.on, day.from, minute});
}

// Everything needed after the wait is copied into locals first, since the page may be deleted
// meanwhile; members are read again only behind *alive.
QCoro::Task<> QuietHoursScreen::save(bool quietly)
{
    QPointer<OverlayHost> host = OverlayHost::of(this);
    const std::shared_ptr<bool> alive = m_alive;
    const QuietSchedule sent = m_value;
    const QString account = m_account;
    AppState &state = m_state;
    QuietHours &hours = state.notifications().quietHours();
    auto saving = hours.save(state.api(), account, sent, quietTimeZoneName(state.clock()));
    const std::optional<HttpError> failure = co_await std::move(saving);
    // An edit made during the request makes m_value differ from what was sent, so the page stays
    // dirty and that edit's own timer saves it.
    if (!failure) {
        if (*alive && m_value == sent)
            m_dirty = false;
        co_return;
    }
    // A page left behind by a switch of account says nothing to the next one.
    if (quietly || state.currentUserId() != account)
        co_return;
    // The message does not depend on the page being alive: if it closed during a save that was not
    // quiet, the window's host still shows the failure.
    if (host) {
        const QString text = describeChatStateError(&*failure);
        host->showSnack(text.isEmpty() ? l10n::tr(QStringLiteral("Нет связи с сервером. Попробуйте ещё раз")) : text);
    }
    if (*alive) {
        m_value = hours.schedule();
        fadeDaysTo(m_value.enabled ? 1.0 : kDimmed);
        rebuild();
    }
}

// Started once, from the constructor. The liveness check has to come first after the wait, because
// every line below it uses members.
QCoro::Task<> QuietHoursScreen::refresh()
{
    const std::shared_ptr<bool> alive = m_alive;
    QuietHours &hours = m_state.notifications().quietHours();
    auto fetching = hours.fetchFromServer(m_state.api());
    const std::optional<HttpError> failure = co_await std::move(fetching);
    if (!*alive)
        co_return;
    m_refreshed = true;
    // An edit made while the request was under way wins over the server's copy. An unchanged
    // schedule skips the rebuild, leaving the widgets as they are.
    if (failure || m_dirty || m_state.currentUserId() != m_account || hours.schedule() == m_value)
        co_return;
    m_value = hours.schedule();
    fadeDaysTo(m_value.enabled ? 1.0 : kDimmed);
    rebuild();
}

QuietHoursTile::QuietHoursTile(AppState &state, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("quiet-hours-tile"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr(QStringLiteral("Не беспокоить")));
    // A repaint is enough to refresh the text, since subtitle is worked out inside paintEvent.
    connect(&state.notifications().quietHours(), &QuietHours::changed, this, [this] { QWidget::update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(new QuietHoursScreen(m_state), QStringLiteral("QuietHoursScreen"))));
    });
}

// The first matching case wins: a schedule that is on for all seven days still reads "Сейчас тихо"
// during quiet time. With five days on and no quiet now, the line ends in 5. Taking the time as an
// argument keeps the result independent of any clock.
QString QuietHoursTile::subtitleFor(const QuietSchedule &schedule, const QDateTime &localNow)
{
    if (!schedule.enabled)
        return l10n::tr(QStringLiteral("Расписание тишины по дням недели"));
    if (schedule.isQuietAt(localNow))
        return l10n::tr(QStringLiteral("Сейчас тихо"));
    if (schedule.daysOn() == 7)
        return l10n::tr(QStringLiteral("Включено каждый день"));
    return l10n::trFormat(QStringLiteral("Включено, дней: {0}"), {schedule.daysOn()});
}

QString QuietHoursTile::subtitle() const
{
    return subtitleFor(m_state.notifications().quietHours().schedule(), m_state.clock().nowLocal());
}

// At 320 by 64 the text box is 224 by 48 from (60, 8): the title sits at the bottom of y 8 to 32,
// the subtitle at the top of 34 to 56.
void QuietHoursTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    const VelminaTheme &theme = themeOf(this);
    const double scale = textScaleOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse())
        painter.fillRect(rect(), QColor(c.accent.red(), c.accent.green(), c.accent.blue(), isDown() ? 40 : 18));
    const QRectF badge(12, (height() - 36) / 2.0, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(c.accent.red(), c.accent.green(), c.accent.blue(), 40));
    painter.drawRoundedRect(badge, 10, 10);
    painter.setPen(c.accent);
    painter.setFont(theme.textTheme.bodyMedium.withSize(18).withWeight(700).font(scale));
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("☾"));
    // The 36 taken off the right keeps long text clear of the arrow; at 320 wide the text ends at
    // 284 and the arrow starts at 296.
    const QRectF text(60, 8, width() - 60 - 36, height() - 16);
    painter.setPen(c.textMain);
    painter.setFont(theme.textTheme.bodyMedium.withSize(16).withWeight(500).font(scale));
    // The font must be set before this, because fontMetrics measures with the painter's current
    // font when shortening the text.
    painter.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                     painter.fontMetrics().elidedText(l10n::tr(QStringLiteral("Не беспокоить")), Qt::ElideRight, int(text.width())));
    painter.setPen(c.textSec);
    painter.setFont(theme.textTheme.bodyMedium.withSize(13).font(scale));
    painter.drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     painter.fontMetrics().elidedText(subtitle(), Qt::ElideRight, int(text.width())));
    painter.setPen(QPen(c.textSec, 2));
    const double cx = width() - 20, cy = height() / 2.0;
    painter.drawLine(QPointF(cx - 4, cy - 6), QPointF(cx + 2, cy));
    painter.drawLine(QPointF(cx + 2, cy), QPointF(cx - 4, cy + 6));
}

} // namespace velmina
