/*
 * Shows the form for a new poll and sends it through the coroutine it was given. What is typed
 * goes straight into m_state; adding or removing an option changes m_state first, and
 * rebuildOptions() then recreates the option rows from it. submit() starts runSubmit(), which
 * awaits the state's answer while showState() mirrors the error and the busy flag. Success emits
 * created() and closes the enclosing layer with true, and showBroadcastPollComposer() turns that
 * closing value into its own result.
 */
#include "ui/broadcasts/broadcast_poll_composer.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
namespace {

// Used both for the sheet that holds the composer and for the surface painted here, so the two
// curves match.
constexpr double kPollComposerTopRadius = 30;

// The style is a function of the widget, so font and colour come from the label's own theme
// instead of being fixed when it is made.
QLabel *pollComposerLabel(const QString &text)
{
    auto *label = plainLabel(text);
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.labelLarge.withSize(13).withWeight(700).withColor(VelminaColors::of(w).textSec);
    });
    return label;
}

} // namespace

BroadcastPollComposer::BroadcastPollComposer(ChannelBroadcastPollComposerState::Submit submit, QWidget *parent)
    : QWidget(parent)
    , m_submit(std::move(submit))
{
    setObjectName(QStringLiteral("broadcast-poll-composer"));
    // The condition reads m_state, which the fields update on each text change, so it reflects the
    // current draft.
    guardTypedInput(this, [this] { return anyTyped(m_state.question(), m_state.options()); });
    // paintEvent() leaves the area outside the curved top corners unpainted; this lets what lies
    // behind show there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 16);
    outer->setSpacing(0);
    m_header = new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Новый опрос")),
                                       .subtitle = l10n::tr(QStringLiteral("Он появится поверх эфира у всех зрителей")),
                                       .icon = VelminaIcon{0xE801, IconFamily::materialRounded},
                                       .onClose = [this] { closeEnclosingLayer(this, QVariant(false)); }});
    outer->addWidget(m_header);

    auto *fields = new QWidget;
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(8);
    column->addWidget(pollComposerLabel(l10n::tr(QStringLiteral("Вопрос"))));
    m_question = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Что вы хотите спросить?")),
                                             .minLines = 2,
                                             .maxLines = 4,
                                             .maxLength = ChannelBroadcastPollComposerState::kQuestionLength,
                                             .autofocus = true});
    m_question->setObjectName(QStringLiteral("broadcast-poll-question"));
    // The question goes one way, from the field to the state. Nothing writes it back, so typing
    // does not disturb the cursor.
    connect(m_question, &QPlainTextEdit::textChanged, this, [this] { m_state.setQuestion(m_question->text()); });
    column->addWidget(m_question);
    column->addSpacing(8);
    column->addWidget(pollComposerLabel(l10n::tr(QStringLiteral("Варианты ответа"))));
    m_optionsColumn = new QVBoxLayout;
    m_optionsColumn->setSpacing(8);
    column->addLayout(m_optionsColumn);

    m_add = new QPushButton(l10n::tr(QStringLiteral("Добавить вариант")));
    m_add->setObjectName(QStringLiteral("broadcast-poll-add-option"));
    m_add->setFlat(true);
    m_add->setCursor(Qt::PointingHandCursor);
    // The icon is a pixmap drawn in the accent colour and cannot follow a theme by itself, so it
    // is drawn again here together with the font and style sheet.
    whenThemed(m_add, [](QWidget *w) {
        auto *button = static_cast<QPushButton *>(w);
        const QColor accent = VelminaColors::of(w).accent;
        button->setIcon(QIcon(VelminaIcons::pixmap(hugeIcon(0xF8A3), 20, accent,
                                                   w->devicePixelRatioF())));
        QFont font = themeOf(w).bodyFont(textScaleOf(w));
        font.setPixelSize(std::max(1, int(std::lround(14 * textScaleOf(w)))));
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:8px 4px;text-align:left;color:%1;}")
                                  .arg(accent.name()));
    });
    connect(m_add, &QPushButton::clicked, this, &BroadcastPollComposer::addOption);
    column->addWidget(m_add, 0, Qt::AlignLeft);

    column->addStretch(1);
    m_fields = fields;
    QScrollArea *scroll = makePageScrollArea(QStringLiteral("broadcast-poll-fields"));
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setWidget(fields);
    // Only the fields carry a stretch, so they take up the spare height while the header, the
    // error and the button keep theirs.
    outer->addWidget(scroll, 1);

    // Right above the button, so it shows however far the options scroll.
    m_error = plainLabel(QString());
    m_error->setObjectName(QStringLiteral("broadcast-poll-error"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 8, 20, 0);
    applyTextStyle(m_error, [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withSize(12.5).withWeight(700).withColor(VelminaColors::of(w).danger());
    });
    m_error->hide();
    outer->addWidget(m_error);

    // The constructor's parameter is also called submit and hides the method, hence the explicit
    // this->.
    m_send = new VelminaFilledButton(l10n::tr(QStringLiteral("Запустить опрос")), [this] { this->submit(); },
                                     VelminaIcon{0xE801, IconFamily::materialRounded});
    m_send->setObjectName(QStringLiteral("broadcast-poll-submit"));
    m_send->setMetrics({.minHeight = 56, .iconSize = 20, .horizontalPadding = 24, .verticalPadding = 0});
    // A child of the button but in no layout; showState() places it by hand. It lets the mouse
    // through so that it does not cover part of the button.
    m_progress = new VelminaSpinner(18, 2, m_send);
    m_progress->setObjectName(QStringLiteral("broadcast-poll-progress"));
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress->hide();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 8, 20, 0);
    buttonRow->addWidget(m_send);
    outer->addLayout(buttonRow);
    // Both calls come last: rebuildOptions() needs the options column and the add button, and
    // showState() needs the error label, the send button and the spinner.
    rebuildOptions();
    showState();
}

QWidget *BroadcastPollComposer::addButton() const { return m_add; }

QSize BroadcastPollComposer::sizeHint() const
{
    // As tall as all its fields, up to what the window allows (the sheet
    // caps it); the fields scroll beyond that.
    const QSize own = QWidget::sizeHint();
    // The hint can be asked for before the constructor has made the scroll area, when there is
    // nothing to swap in.
    if (!m_scroll || !m_fields)
        return own;
    // Replaces the scroll area's own modest hint with the full height of its contents. With 500 in
    // total, 200 for the scroll area and 340 for the fields, 640 is wanted; a maximum height of
    // 600 cuts that to 600.
    const int wanted = own.height() - m_scroll->sizeHint().height() + m_fields->sizeHint().height();
    return {own.width(), std::min(wanted, maximumHeight())};
}
QWidget *BroadcastPollComposer::submitButton() const { return m_send; }
QWidget *BroadcastPollComposer::closeButton() const { return m_header->closeButton(); }

QString BroadcastPollComposer::errorText() const { return m_state.error().value_or(QString()); }

void BroadcastPollComposer::addOption()
{
    // Rechecked here because the method is public and can be called without the button.
    if (!m_state.canAddOption())
        return;
    m_state.addOption();
    rebuildOptions();
    // Focus is set after the rebuild, since the fields that existed before it have been replaced.
    // The new option is the last one.
    if (!m_optionFields.isEmpty())
        m_optionFields.back()->setFocus();
}

void BroadcastPollComposer::removeOption(int index)
{
    // Keeps the draft at its minimum even when called directly. The index is a position in the
    // state's current list.
    if (!m_state.canRemoveOption())
        return;
    m_state.removeOption(index);
    rebuildOptions();
}

// Recreates the rows after a change in their number, because their handlers and hints hold
// positions. Removing index 1 of three turns the old index 2 into 1 and its hint number from 3
// into 2. The remove buttons also come and go together as the minimum is reached or left.
void BroadcastPollComposer::rebuildOptions()
{
    // The widgets of a pressed remove button go later, not under its press.
    clearLayoutLater(m_optionsColumn, LayoutClear::markGone);
    // Emptied before refilling, so that field i again belongs to option i of the state.
    m_optionFields.clear();
    m_removeButtons.clear();
    const QStringList &options = m_state.options();
    for (int i = 0; i < options.size(); ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *field = new VelminaDialogTextField(
            {.hintText = l10n::trFormat(QStringLiteral("Вариант {0}"), {QString::number(i + 1)}),
             .minLines = 1,
             .maxLines = 1,
             .maxLength = ChannelBroadcastPollComposerState::kOptionLength});
        field->setObjectName(QStringLiteral("broadcast-poll-option"));
        // Filled before textChanged is connected, so the initial text is not written back into the
        // list this loop is reading.
        field->setPlainText(options[i]);
        connect(field, &QPlainTextEdit::textChanged, this, [this, field, i] { m_state.setOption(i, field->text()); });
        // The keyboard's action moves on to the next option; on the last it
        // is done.
        connect(field, &VelminaDialogTextField::submitted, this, [this, i] {
            // The list is read at the key press, when it is complete, not while the rows are being
            // made. With three options, index 0 moves to 1 and index 2 gives up the focus.
            if (i + 1 < m_optionFields.size())
                m_optionFields[i + 1]->setFocus();
            else if (i < m_optionFields.size())
                m_optionFields[i]->clearFocus();
        });
        line->addWidget(field, 1);
        if (m_state.canRemoveOption()) {
            auto *remove = makeThemedIconButton(VelminaIcon{0xE15D, IconFamily::materialRounded}, 20,
                                                l10n::tr(QStringLiteral("Удалить вариант")), 40);
            remove->setObjectName(QStringLiteral("broadcast-poll-remove-option"));
            connect(remove, &QToolButton::clicked, this, [this, i] { removeOption(i); });
            line->addWidget(remove);
            m_removeButtons << remove;
        }
        m_optionsColumn->addWidget(row);
        // Shown now, not when the loop next turns, so the sheet measures it.
        row->show();
        m_optionFields << field;
    }
    // At the maximum the button disappears instead of being disabled.
    m_add->setVisible(m_state.canAddOption());
    // The sheet grows with its options, up to its cap.
    updateGeometry();
    // The first call comes from the constructor, where the composer may not be in a layer yet.
    if (OverlayLayer *layer = OverlayLayer::enclosing(this))
        layer->relayout();
}

// Copies the state's error and busy flag to the widgets. It runs at construction, when the state
// reports a change during a submit, and once more after the answer.
void BroadcastPollComposer::showState()
{
    m_error->setText(m_state.error().value_or(QString()));
    m_error->setVisible(m_state.error().has_value());
    const bool busy = m_state.submitting();
    m_send->setEnabled(!busy);
    m_progress->setVisible(busy);
    if (busy)
        m_progress->move(24, (m_send->height() - m_progress->height()) / 2);
}

void BroadcastPollComposer::submit()
{
    // A second press while the first request is under way does nothing, so a double click does not
    // create two polls.
    if (m_state.submitting())
        return;
    spawnDetached(runSubmit());
}

QCoro::Task<> BroadcastPollComposer::runSubmit()
{
    // The sheet can be closed and destroyed while the request runs. The callback and the code
    // after the await therefore go through this pointer and not through `this`.
    QPointer<BroadcastPollComposer> self(this);
    auto running = m_state.submit(m_submit, [self] {
        if (self)
            self->showState();
    });
    const bool created = co_await std::move(running);
    // No member may be touched before this check, since the composer may have gone during the
    // await.
    if (!self)
        co_return;
    // Releases the button and shows the error, if there is one. On failure the sheet stays open
    // with the draft as typed.
    self->showState();
    if (created) {
        // Emitted before the layer closes, so listeners hear it while the sheet is still open.
        Q_EMIT self->created();
        closeEnclosingLayer(self, QVariant(true));
    }
}

void BroadcastPollComposer::paintEvent(QPaintEvent *)
{
    // The sheet's own surface, its top corners curved.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath path;
    // The shape reaches 30 px below the widget and the clip cuts that off, so the bottom edge
    // stays square. At a height of 600 the path ends at 630, and its lower curves lie wholly in
    // the hidden part.
    path.addRoundedRect(area.adjusted(0, 0, 0, kPollComposerTopRadius), kPollComposerTopRadius, kPollComposerTopRadius);
    painter.setClipRect(area);
    painter.fillPath(path, VelminaColors::of(this).surface);
}

void BroadcastPollComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The layer takes the focus as it opens; the question takes it after.
    QMetaObject::invokeMethod(
        m_question, [field = QPointer<VelminaDialogTextField>(m_question)] {
            // The call is queued, so the field may be gone by the time it runs.
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<bool>> showBroadcastPollComposer(const QWidget *context,
                                                           ChannelBroadcastPollComposerState::Submit submit)
{
    auto *sheet = new BroadcastPollComposer(std::move(submit));
    // Set before the sheet is shown because sizeHint() caps itself at maximumHeight(). With a root
    // 800 px high the limit is 720.
    if (OverlayHost *host = OverlayHost::of(context))
        sheet->setMaximumHeight(int(0.9 * host->root()->height()));
    auto shown = showAdaptiveModalSheet(context, sheet,
                                        {.backgroundColor = QColor(Qt::transparent),
                                         .isScrollControlled = true,
                                         .topRadius = kPollComposerTopRadius,
                                         .useSafeArea = true});
    const std::optional<QVariant> value = co_await std::move(shown);
    // A sheet dismissed without a result ends up here, which keeps it distinct from the explicit
    // false of the close button.
    if (!value || !value->canConvert<bool>())
        co_return std::nullopt;
    co_return value->toBool();
}

} // namespace velmina
