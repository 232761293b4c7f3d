/*
 * Draws the auto-reply settings card and carries its values to and from the server. The first show
 * event starts loadSettings, whose answer goes through applyBusinessAutoReply into m_settings. The
 * switch and chips write straight into m_settings, while the typed text is copied there when
 * saveSettings runs. After a change of state, rebuild throws the card's body away and builds a new
 * one from the members; only the text field m_text survives from one body to the next. Both
 * coroutines hold a copy of m_alive and test it after their wait, before they touch the card
 * again.
 */
#include "ui/chat_info/business_auto_reply_card.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/quiet_settings_card.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

constexpr int kAutoReplyLimit = 500;

// The style is worked out from the widget it is applied to, so colours and font come from that
// widget's theme. Without a name the label gets no object name.
QLabel *replyLabel(const QString &text, double size, int weight, bool secondary, const QString &name = {})
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    applyTextStyle(label, [size, weight, secondary](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = size;
        style.weight = weight;
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

// The first of each pair is the value kept in m_settings.mode and sent to the server, the second
// the caption. These are the same three words applyBusinessAutoReply accepts; a new mode has to be
// added in both places, or the answer would turn it back into "closed".
const std::pair<const char *, const char *> kModes[] = {
    {"closed", "В нерабочее время"}, {"away", "Когда меня нет в сети"}, {"always", "Всегда"}};
// Hours and caption. applyBusinessAutoReply accepts exactly these four numbers, so one chip is
// chosen after each answer it takes in.
const std::pair<int, const char *> kPauses[] = {{1, "1 час"}, {12, "12 часов"}, {24, "1 день"}, {168, "неделя"}};

} // namespace

BusinessAutoReplyCard::BusinessAutoReplyCard(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("business-auto-reply"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made once and kept for the card's whole life, so that typed text and the cursor outlast the
    // rebuilds.
    m_text = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Здравствуйте! Мы ответим до 18:00")),
                                        .minLines = 2,
                                        .maxLines = 6,
                                        .maxLength = kAutoReplyLimit});
    m_text->setObjectName(QStringLiteral("auto-reply-text"));
    // Needs the layout and m_text from above, as rebuild uses both without a check.
    rebuild();
}

// Coroutines still waiting share this flag and stop when they find it false.
BusinessAutoReplyCard::~BusinessAutoReplyCard() { *m_alive = false; }

void BusinessAutoReplyCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later show events, for instance after a switch of tabs, do not load again and so do not
    // overwrite unsaved edits.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // Starts the request on the next turn of the event loop, outside the show event. With this as
    // the context object, the timer is dropped if the card is destroyed first.
    QTimer::singleShot(0, this, [this] { spawnDetached(loadSettings()); });
}

QCoro::Task<> BusinessAutoReplyCard::loadSettings()
{
    // A copy of the pointer lives in the coroutine's frame, so the flag can be read after the wait
    // even when the card itself is gone.
    const std::shared_ptr<bool> alive = m_alive;
    WaitGuard guard(m_deps.state);
    auto loading = m_deps.state.api().get(QStringLiteral("/business-auto-reply"));
    const HttpResult result = co_await std::move(loading);
    if (!*alive)
        co_return;
    // A failed request, or one the guard no longer holds for, leaves the settings as they were.
    // After a first load that means available is still false, and rebuild hides the card.
    if (guard.holds() && result.isResponse()) {
        applyBusinessAutoReply(m_settings, result.response().body);
        m_text->setPlainText(m_settings.text);
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<> BusinessAutoReplyCard::saveSettings()
{
    // One save at a time: a second call while a request is under way ends here without an effect.
    if (m_saving)
        co_return;
    m_settings.text = m_text->toPlainText();
    // Only an auto-reply that is switched on needs a text, and one of blanks alone counts as
    // empty. A switched off one may be saved without any.
    if (m_settings.enabled && m_settings.text.trimmed().isEmpty()) {
        m_error = l10n::tr(QStringLiteral("Напишите текст автоответа"));
        rebuild();
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    WaitGuard guard(m_deps.state);
    m_saving = true;
    // The last result goes before the rebuild, so the card shows neither an old error nor an old
    // success while the request runs.
    m_savedLabel.reset();
    m_error.reset();
    rebuild();
    auto saving = m_deps.state.api().putJson(QStringLiteral("/business-auto-reply"), businessAutoReplyBody(m_settings));
    const HttpResult result = co_await std::move(saving);
    if (!*alive)
        co_return;
    if (!guard.holds()) {
        // Not this account's card any more: nothing of the answer is shown.
        m_error = l10n::tr(QStringLiteral("Аккаунт изменился"));
    } else if (result.isResponse()) {
        // An answer that is not an object still counts as saved, and the card then keeps the
        // values it sent. An object replaces them, so the card shows what the server stored.
        if (result.response().body.is_object()) {
            applyBusinessAutoReply(m_settings, result.response().body);
            m_text->setPlainText(m_settings.text);
        }
        m_savedLabel = l10n::tr(QStringLiteral("Сохранено"));
    } else {
        m_error = describeChatStateError(&result.error());
    }
    m_saving = false;
    rebuild();
}

void BusinessAutoReplyCard::rebuild()
{
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // Taken out of the old body first: as its child the field would be deleted along with it.
    // Losing its parent also hides the field, which is why it is shown again further down.
    m_text->setParent(nullptr);
    if (m_body) {
        outer->removeWidget(m_body);
        // Deleted later and not at once, since the rebuild may have been set off by a button
        // inside this body.
        m_body->deleteLater();
        m_body = nullptr;
    }
    const bool shown = !m_loading && m_settings.available;
    // While loading, the card stays visible though it is empty. Hidden, it would get no show
    // event, and the show event is what starts the load.
    setVisible(shown || m_loading);
    if (!shown) {
        // Without a body the field goes back to the card itself, so that it has an owner that
        // deletes it.
        m_text->setParent(this);
        m_text->hide();
        if (!m_loading)
            hide();
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(replyLabel(l10n::tr(QStringLiteral("Автоответ")), 17, 600, false));
    texts->addWidget(replyLabel(l10n::tr(QStringLiteral("Ответит за вас на первое сообщение в личном чате")), 14, 400, true));
    head->addLayout(texts, 1);
    // No rebuild is needed here, as nothing else in the card's look depends on the switch.
    auto *toggle = new VelminaSwitch(m_settings.enabled, [this](bool on) { m_settings.enabled = on; },
                                     l10n::tr(QStringLiteral("Автоответ")));
    toggle->setObjectName(QStringLiteral("auto-reply-switch"));
    head->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(m_text);
    m_text->show();
    // Two mode chips or four pause chips a line fit the narrowest window.
    const auto chips = [this, column](const QString &caption, const auto &choices, auto isChosen, auto choose,
                                      const QString &prefix, int perLine) {
        column->addWidget(replyLabel(caption, 13, 600, true));
        auto *row = new QGridLayout;
        row->setSpacing(6);
        int placed = 0;
        for (const auto &[value, label] : choices) {
            auto *chip = new QPushButton(l10n::tr(QString::fromUtf8(label)));
            chip->setCheckable(true);
            // Ignoring the width a caption asks for lets the chips of a line share the space,
            // however long their words are.
            chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            chip->setMinimumHeight(32);
            chip->setChecked(isChosen(value));
            // Gives names such as auto-reply-mode-away and auto-reply-pause-12.
            chip->setObjectName(prefix + QVariant(value).toString());
            connect(chip, &QPushButton::clicked, this, [this, choose, v = value] {
                choose(v);
                // Put off until the click has been handled, because rebuild discards the very chip
                // that is reporting it. The rebuild also unchecks the chip chosen before.
                QTimer::singleShot(0, this, [this] { rebuild(); });
            });
            // The third mode chip has placed = 2 and perLine = 2, so it lands in row 1, column 0;
            // the fourth pause chip, 3 with 4 a line, stays in row 0, column 3.
            row->addWidget(chip, placed / perLine, placed % perLine);
            ++placed;
        }
        column->addLayout(row);
    };
    chips(l10n::tr(QStringLiteral("Когда отвечать")), kModes,
          [this](const char *v) { return m_settings.mode == QLatin1String(v); },
          [this](const char *v) { m_settings.mode = QString::fromLatin1(v); }, QStringLiteral("auto-reply-mode-"), 2);
    if (m_settings.mode == u"closed")
        column->addWidget(replyLabel(l10n::tr(QStringLiteral("Часы берутся из графика работы компании. Если график не указан, "
                                                             "автоответ приходит всегда.")),
                                     13, 400, true, QStringLiteral("auto-reply-hours-note")));
    chips(l10n::tr(QStringLiteral("Повторять одному человеку не чаще, чем раз в")), kPauses,
          [this](int v) { return m_settings.pauseHours == v; }, [this](int v) { m_settings.pauseHours = v; },
          QStringLiteral("auto-reply-pause-"), 4);
    if (m_error) {
        QLabel *error = replyLabel(*m_error, 14, 400, false, QStringLiteral("auto-reply-error"));
        // replyLabel offers only the main and the secondary colour, so the danger colour comes
        // from a second style.
        applyTextStyle(error, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium;
            style.size = 14;
            style.color = VelminaColors::of(w).danger();
            return style;
        });
        column->addWidget(error);
    }
    // A running save comes first, then the note of the last success, then the plain caption.
    auto *save = new VelminaFilledButton(m_saving ? l10n::tr(QStringLiteral("Сохраняем…"))
                                                  : m_savedLabel.value_or(l10n::tr(QStringLiteral("Сохранить автоответ"))),
                                         [this] { spawnDetached(saveSettings()); });
    save->setObjectName(QStringLiteral("auto-reply-save"));
    save->setEnabled(!m_saving);
    column->addWidget(save);
    m_body = new QuietSettingsCard(content);
    outer->addWidget(m_body);
    show();
}

} // namespace velmina
