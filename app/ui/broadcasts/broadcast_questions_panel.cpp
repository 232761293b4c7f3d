/*
 * Shows the questions of the current broadcast, the waiting ones before the answered ones, and
 * lets the user ask, support or, as a moderator, mark them and open the poll composer. Data comes
 * in one way: a change signal from the app state or the broadcast service leads to rebuild(),
 * which recreates the cards if the questions or the moderator right differ. Buttons send requests
 * and leave the cards alone, so a result shows up with the next change. Requests run detached and
 * check that the panel still exists before touching it. The panel's height is a share of the
 * window, which dragging changes.
 */
#include "ui/broadcasts/broadcast_questions_panel.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_poll_composer.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
namespace {

constexpr double kQuestionCardRadius = 18;

// `ink` is a plain function pointer called when the style is applied, so the colour comes from the
// label's current theme and not from the moment of creation.
QLabel *questionsText(const QString &text, double size, int weight, QColor (*ink)(const QWidget *))
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [size, weight, ink](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(ink(w));
    });
    return label;
}

QColor questionsMainInk(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor questionsSecondaryInk(const QWidget *w) { return VelminaColors::of(w).textSec; }
QColor questionsAccentInk(const QWidget *w) { return VelminaColors::of(w).accent; }

// A round button on a tint of the accent (the support of a question).
QToolButton *questionsTonalButton(const VelminaIcon &icon, const QString &tooltip, bool enabled = true)
{
    auto *button = new QToolButton;
    // Set before the styling below, which reads isEnabled(): an enabled button gets a 0.16 tint
    // with an accent icon, a disabled one a 0.06 tint with the secondary colour.
    button->setEnabled(enabled);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The 40 px square and the 20 px corner radius in the style sheet together make a circle;
    // change one with the other.
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(20, 20));
    whenThemed(button, [icon](QWidget *w) {
        auto *b = static_cast<QToolButton *>(w);
        const VelminaColors &colors = VelminaColors::of(w);
        QColor tint = colors.accent;
        tint.setAlphaF(b->isEnabled() ? 0.16 : 0.06);
        const QColor ink = b->isEnabled() ? colors.accent : colors.textSec;
        b->setIcon(QIcon(VelminaIcons::pixmap(icon, 20, ink, w->devicePixelRatioF())));
        // The tint is translucent, so its name must include the alpha; the default form of name()
        // would give a solid accent.
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:20px;background:%1;}")
                             .arg(tint.name(QColor::HexArgb)));
    });
    return button;
}

QPushButton *questionsTextButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    whenThemed(button, [](QWidget *w) {
        QFont font = themeOf(w).bodyFont(textScaleOf(w));
        // 13 px at a text scale of 1.5 is 19.5, rounded to 20; the floor of 1 keeps the size valid
        // for QFont.
        font.setPixelSize(std::max(1, int(std::lround(13 * textScaleOf(w)))));
        font.setWeight(QFont::DemiBold);
        w->setFont(font);
        w->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:6px 8px;color:%1;}")
                             .arg(VelminaColors::of(w).accent.name()));
    });
    return button;
}

} // namespace

BroadcastQuestionsPanel::BroadcastQuestionsPanel(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("broadcast-questions-panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);

    // The header: the icon, the title and the queue's size under it.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 12, 20, 8);
    header->setSpacing(12);
    header->addWidget(themedIconLabel(hugeIcon(0xF8A1), 26, questionsAccentInk), 0,
                      Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Режим вопросов")));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withSize(18).withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    titles->addWidget(title);
    // Starts empty; rebuild() fills in the count.
    m_queue = questionsText(QString(), 13, 400, questionsSecondaryInk);
    m_queue->setObjectName(QStringLiteral("broadcast-questions-queue"));
    titles->addWidget(m_queue);
    header->addLayout(titles, 1);
    outer->addLayout(header);

    // Made for everyone and hidden by rebuild() from those who cannot moderate, so a right gained
    // or lost while the panel is open takes effect.
    m_createPoll = new VelminaFilledButton(l10n::tr(QStringLiteral("Создать опрос")),
                                           [this] { spawnDetached(openPollComposer()); },
                                           VelminaIcon{0xE801, IconFamily::materialRounded});
    m_createPoll->setObjectName(QStringLiteral("broadcast-questions-create-poll"));
    auto *pollRow = new QHBoxLayout;
    pollRow->setContentsMargins(20, 4, 20, 4);
    pollRow->addWidget(m_createPoll);
    outer->addLayout(pollRow);

    // The question being typed: kept across the rebuilds.
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(20, 8, 20, 8);
    inputRow->setSpacing(8);
    m_field = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Задать вопрос ведущему…")),
                                          .minLines = 1,
                                          .maxLines = 3,
                                          .maxLength = kQuestionLength});
    m_field->setObjectName(QStringLiteral("broadcast-question-field"));
    // The keyboard's submit action and the send button share one path, so trimming and error
    // handling are the same for both.
    connect(m_field, &VelminaDialogTextField::submitted, this, &BroadcastQuestionsPanel::sendQuestion);
    inputRow->addWidget(m_field, 1);
    auto *send = questionsTonalButton(iconly(0xE94C),
                                 l10n::tr(QStringLiteral("Отправить вопрос")));
    send->setObjectName(QStringLiteral("broadcast-question-send"));
    connect(send, &QToolButton::clicked, this, &BroadcastQuestionsPanel::sendQuestion);
    m_send = send;
    inputRow->addWidget(send, 0, Qt::AlignBottom);
    outer->addLayout(inputRow);

    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    whenThemed(divider, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("background:%1;").arg(VelminaColors::of(w).border.name(QColor::HexArgb)));
    });
    outer->addWidget(divider);

    // rebuild() clears just this widget's layout. The header, the input row and the divider lie
    // outside it, which is why a half-typed question survives new data.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("broadcast-questions-list"));
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(16, 12, 16, 12);
    m_list->setSpacing(8);
    QScrollArea *scroll = makePageScrollArea(QStringLiteral("broadcast-questions-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    // Questions and counts follow the broadcast live.
    connect(&m_state, &AppState::changed, this, &BroadcastQuestionsPanel::rebuild);
    // One change may be announced by both signals; rebuild() compares first, so the second one
    // costs no new widgets.
    connect(&service(), &ChannelBroadcastService::changed, this, &BroadcastQuestionsPanel::rebuild);
    // Shows the present state at once, as a signal may be long in coming.
    rebuild();
}

ChannelBroadcastService &BroadcastQuestionsPanel::service() const { return m_state.channelBroadcasts(); }

// isHidden() reflects the explicit hide made by rebuild(). isVisible() would also be false while
// the panel itself is not on screen.
QWidget *BroadcastQuestionsPanel::createPollButton() const { return m_createPoll->isHidden() ? nullptr : m_createPoll; }

QString BroadcastQuestionsPanel::queueText() const { return m_queue->text(); }

QSize BroadcastQuestionsPanel::sizeHint() const
{
    const QWidget *top = window();
    // With a share of 0.6 in a 1000 px window the panel asks for 600 px. When it is its own window
    // there is nothing to take a share of, so a fixed 560 is used. maximumHeight() caps either.
    const int height = top && top != this ? int(top->height() * m_share) : 560;
    return {QWidget::sizeHint().width(), std::min(height, maximumHeight())};
}

void BroadcastQuestionsPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global coordinates, because the panel resizes under the pointer during the drag and local
    // ones would shift with it.
    m_dragFrom = event->globalPosition().y();
    m_dragShare = m_share;
    event->accept();
}

void BroadcastQuestionsPanel::mouseMoveEvent(QMouseEvent *event)
{
    const QWidget *top = window();
    // m_dragFrom is empty unless a left press began a drag. The height check guards the division
    // below.
    if (!m_dragFrom || !top || top == this || top->height() <= 0)
        return QWidget::mouseMoveEvent(event);
    // Moving up makes the panel taller: from y 600 to 500 in a 1000 px window adds 0.1 to the
    // share at the press. Measuring from the press, not from the last move, keeps the size tied to
    // the pointer after an overshoot past a limit.
    const double moved = (*m_dragFrom - event->globalPosition().y()) / top->height();
    const double share = std::clamp(m_dragShare + moved, kMinShare, kMaxShare);
    // At a limit the clamped share stays the same, and the relayout is skipped.
    if (share != m_share) {
        m_share = share;
        updateGeometry();
        if (OverlayLayer *layer = OverlayLayer::enclosing(this))
            layer->relayout();
    }
    event->accept();
}

void BroadcastQuestionsPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag but keeps m_share, so the panel stays at the size it was given.
    m_dragFrom.reset();
    QWidget::mouseReleaseEvent(event);
}

void BroadcastQuestionsPanel::rebuild()
{
    const std::optional<ChannelBroadcast> &broadcast = service().currentBroadcast();
    // Without a broadcast the list counts as empty, and the panel shows its empty state.
    std::vector<ChannelBroadcastQuestion> questions = broadcast ? broadcast->questions
                                                                : std::vector<ChannelBroadcastQuestion>();
    const bool moderator = service().canModerate();
    // AppState::changed is not limited to questions. Without this check unrelated changes would
    // replace the cards, along with any focus or press on their buttons.
    if (m_shownQuestions == questions && m_shownModerator == moderator)
        return;
    m_shownQuestions = questions;
    m_shownModerator = moderator;

    // Counts the unanswered ones. With five questions, two of them answered, this is 3: the header
    // reports three waiting, and 3 < 5 below brings in the answered heading.
    const auto waiting = std::count_if(questions.begin(), questions.end(),
                                       [](const ChannelBroadcastQuestion &q) { return !q.answered; });
    m_queue->setText(waiting > 0 ? l10n::trFormat(QStringLiteral("{0} в очереди"), {QString::number(waiting)})
                                 : l10n::tr(QStringLiteral("Очередь вопросов пуста")));
    m_createPoll->setVisible(moderator);

    // This may run as a result of a press on a card's own button, so the old cards are removed
    // later rather than at once.
    clearLayoutLater(m_list, LayoutClear::markGone);
    m_cards.clear();
    // The old heading goes with the cleared layout. The pointer stays null unless an answered
    // question brings a new heading.
    m_answeredHeading = nullptr;
    if (questions.empty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("broadcast-questions-empty"));
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 40, 0, 0);
        column->setSpacing(8);
        column->addWidget(themedIconLabel(hugeIcon(0xF8A1), 40, questionsSecondaryInk), 0,
                          Qt::AlignHCenter);
        auto *headline = questionsText(l10n::tr(QStringLiteral("Вопросов пока нет")), 16, 700, questionsMainInk);
        headline->setAlignment(Qt::AlignHCenter);
        column->addWidget(headline);
        auto *hint = questionsText(l10n::tr(QStringLiteral("Новые вопросы появятся здесь")), 13, 400, questionsSecondaryInk);
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint);
        m_list->addWidget(empty);
        // The stretch takes the spare height, keeping the message at the top of the list.
        m_list->addStretch(1);
        return;
    }
    // The server's order within each part; the queue first.
    for (const ChannelBroadcastQuestion &question : questions)
        if (!question.answered)
            m_list->addWidget(questionCard(question, moderator));
    // Skipped when all questions are still waiting, so the heading does not stand over an empty
    // part.
    if (waiting < qsizetype(questions.size())) {
        auto *heading = questionsText(l10n::tr(QStringLiteral("Ответ дан")), 13, 700, questionsSecondaryInk);
        heading->setObjectName(QStringLiteral("broadcast-questions-answered"));
        heading->setContentsMargins(4, 8, 4, 0);
        m_answeredHeading = heading;
        m_list->addWidget(heading);
        for (const ChannelBroadcastQuestion &question : questions)
            if (question.answered)
                m_list->addWidget(questionCard(question, moderator));
    }
    m_list->addStretch(1);
}

// Builds one card and records it in m_cards; placing it in the list is left to the caller. As
// rebuild() adds cards in the order it asks for them, m_cards follows the order on screen.
QWidget *BroadcastQuestionsPanel::questionCard(const ChannelBroadcastQuestion &question, bool moderator)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // votedByMe changes just the tooltip; the press makes the same request either way. An answered
    // question can no longer be supported, so its button is disabled.
    auto *support = questionsTonalButton(hugeIcon(0xF8A2),
                                    question.votedByMe ? l10n::tr(QStringLiteral("Убрать голос"))
                                                       : l10n::tr(QStringLiteral("Поддержать вопрос")),
                                    !question.answered);
    support->setObjectName(QStringLiteral("broadcast-question-support"));
    const QPointer<BroadcastQuestionsPanel> panel(this);
    connect(support, &QToolButton::clicked, this, [this, panel, id = question.id] {
        // The wait counts as wanted for as long as the panel exists; the guard is asked again once
        // the answer is in.
        WaitGuard guard = WaitGuard(m_state).whileWanted([panel] { return !panel.isNull(); });
        // The coroutine lambda captures nothing and takes its values as parameters. Parameters
        // live in the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension.
        spawnDetached([](ChannelBroadcastService &s, QString questionId, WaitGuard g,
                         QPointer<BroadcastQuestionsPanel> p) -> QCoro::Task<> {
            const std::optional<QString> failure = co_await s.voteQuestion(std::move(questionId));
            // Only a failure is reported. A successful vote needs nothing here, as the new count
            // arrives with the broadcast and rebuild().
            if (failure && g.holds() && p)
                p->snack(*failure);
        }(service(), id, std::move(guard), panel));
    });
    row->addWidget(support, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *text = questionsText(question.text, 14, 700, questionsMainInk);
    text->setObjectName(QStringLiteral("broadcast-question-text"));
    texts->addWidget(text);
    const QString author = m_state.chats().userDisplayName(question.user.id, question.user.name);
    auto *byline = questionsText(author + QStringLiteral(" · 👍 ") + QString::number(question.votes), 12.5, 400, questionsSecondaryInk);
    byline->setObjectName(QStringLiteral("broadcast-question-byline"));
    texts->addWidget(byline);
    row->addLayout(texts, 1);

    // Moderators get a button that switches the answered state. Others see a check mark on
    // answered questions and nothing on waiting ones.
    if (moderator) {
        auto *mark = questionsTextButton(question.answered ? l10n::tr(QStringLiteral("Вернуть"))
                                                  : l10n::tr(QStringLiteral("Ответ дан")));
        mark->setObjectName(QStringLiteral("broadcast-question-mark"));
        // The wanted state is fixed when the card is made. A second press before the update
        // therefore repeats the same request and does not undo the first.
        connect(mark, &QPushButton::clicked, this, [this, id = question.id, answered = !question.answered] {
            // The answer is not read: the card moves only with the broadcast.
            spawnIgnoringText(service().setQuestionAnswered(id, answered));
        });
        row->addWidget(mark, 0, Qt::AlignVCenter);
    } else if (question.answered) {
        auto *check = themedIconLabel(VelminaIcon{0xE5CA, IconFamily::materialRounded}, 22,
                                      [](const QWidget *w) { return VelminaColors::of(w).success(); });
        check->setObjectName(QStringLiteral("broadcast-question-answered-mark"));
        row->addWidget(check, 0, Qt::AlignVCenter);
    }

    auto *card = new VelminaGlassCard(content, kQuestionCardRadius, QMargins(12, 10, 12, 10));
    card->setObjectName(QStringLiteral("broadcast-question-card"));
    // Lets a card be matched to its question from outside, since the card itself keeps no
    // question.
    card->setProperty("questionId", question.id);
    m_cards << card;
    return card;
}

void BroadcastQuestionsPanel::sendQuestion()
{
    // Text of spaces alone counts as empty and is not sent.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    const QPointer<BroadcastQuestionsPanel> panel(this);
    WaitGuard guard = WaitGuard(m_state).whileWanted([panel] { return !panel.isNull(); });
    // Nothing is held while it goes: each answer is handled on its own.
    spawnDetached([](ChannelBroadcastService &s, QString question, WaitGuard g,
                     QPointer<BroadcastQuestionsPanel> p) -> QCoro::Task<> {
        // The field keeps its text while the request runs, so a failed question can be sent again
        // without retyping.
        const std::optional<QString> failure = co_await s.submitQuestion(std::move(question));
        // If the guard no longer holds or the panel is gone, the answer is dropped: no message,
        // and the field is not touched.
        if (!g.holds() || !p)
            co_return;
        if (failure)
            p->snack(*failure);
        else
            p->m_field->clear();
    }(service(), text, std::move(guard), panel));
}

QCoro::Task<> BroadcastQuestionsPanel::openPollComposer()
{
    ChannelBroadcastService *s = &service();
    // The submit action is kept by the composer and may run long after this point, so it holds a
    // guarded pointer to the service and not a plain one.
    QPointer<ChannelBroadcastService> alive(s);
    auto shown = showBroadcastPollComposer(
        this, [alive](ChannelBroadcastPollDraft draft) -> QCoro::Task<std::optional<QString>> {
            // The returned text is treated as an error, so the composer stays open and shows it.
            if (!alive)
                co_return l10n::tr(QStringLiteral("Трансляция недоступна"));
            // The captured pointer is used before the first suspension and not after it. From here
            // on the coroutine relies on `creating` and `draft`, which live in its own frame.
            auto creating = alive->createPoll(draft.question, draft.options);
            co_return co_await std::move(creating);
        });
    // Whether a poll was made is the screen's to show, not the panel's.
    (void)co_await std::move(shown);
}

void BroadcastQuestionsPanel::snack(const QString &text)
{
    // With no overlay host around the panel, the message is dropped silently.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

QCoro::Task<> showBroadcastQuestionsPanel(const QWidget *context, AppState &state)
{
    auto *panel = new BroadcastQuestionsPanel(state);
    // Set before the sheet opens because sizeHint() respects maximumHeight(). With a root 1000 px
    // high, dragging cannot take the hint above 920.
    if (OverlayHost *host = OverlayHost::of(context))
        panel->setMaximumHeight(int(0.92 * host->root()->height()));
    auto shown = showAdaptiveModalSheet(context, panel,
                                        {.isScrollControlled = true, .showDragHandle = true, .useSafeArea = true});
    (void)co_await std::move(shown);
}

} // namespace velmina
