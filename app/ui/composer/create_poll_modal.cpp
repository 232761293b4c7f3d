/*
 * Builds the sheet in which a poll is written and turns its contents into a JSON map. Typed text,
 * switches and the chosen period go straight into `m_model`, and submitting reads the model rather
 * than the fields. Typing edits one entry in place, while adding, removing or pasting options
 * changes the model's list first and then calls rebuildOptions(), which makes the rows anew. The
 * model does the checks and leaves its message in `error`, which showError() puts on the sheet. A
 * poll that passes leaves through the created() signal.
 */
#include "ui/composer/create_poll_modal.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Hours, with 0 for no limit. The order matters: durationRow() makes its buttons in this order and
// later matches them to these values by index.
constexpr std::array kPollDurations{0, 1, 24, 168};

// The default branch serves 0, so a new duration needs its own case here or it would be shown as
// unlimited.
QString pollDurationLabel(int hours)
{
    switch (hours) {
    case 1:
        return l10n::tr(QStringLiteral("1 час"));
    case 24:
        return l10n::tr(QStringLiteral("24 часа"));
    case 168:
        return l10n::tr(QStringLiteral("7 дней"));
    default:
        return l10n::tr(QStringLiteral("Без ограничения"));
    }
}

} // namespace

// Checks a trimmed copy of the input and leaves the fields' text as typed. Blank options are
// dropped before the count, so {" A ", "", "B"} gives two options, "A" and "B", and passes, while
// {"A", " "} gives one and is refused.
std::optional<Json> PollSheetModel::submit(qint64 nowMs)
{
    const QString trimmed = question.trimmed();
    QStringList kept;
    for (const QString &option : options)
        if (!option.trimmed().isEmpty())
            kept << option.trimmed();
    // One message at a time: an empty question is reported before too few options.
    if (trimmed.isEmpty() || kept.size() < kMinOptions) {
        error = trimmed.isEmpty() ? l10n::tr(QStringLiteral("Введите вопрос"))
                                  : l10n::tr(QStringLiteral("Добавьте минимум два варианта ответа"));
        return std::nullopt;
    }
    Json list = Json::array();
    for (const QString &option : kept)
        list.push_back(toStd(option));
    Json poll{{"question", toStd(trimmed)},
              {"options", std::move(list)},
              {"multipleChoice", multipleChoice},
              {"anonymous", anonymous}};
    // Without a period the key is left out altogether, rather than sent as null or zero.
    if (durationHours > 0) {
        // Milliseconds here, microseconds for the formatter. A 24 hour poll ends 24 * 3,600,000 =
        // 86,400,000 ms after `nowMs`, and the sum is then multiplied by 1000.
        const qint64 at = nowMs + qint64(durationHours) * 3'600'000;
        poll["expiresAt"] = toStd(formatIsoDateTime(DateTimeUs::fromMicros(at * 1000, true)));
    }
    return poll;
}

// Works in two passes: first it gathers the usable lines, then it places them. With options {"A",
// "", ""} and the lines A, B, C, D, E, the A is skipped as already present, B and C fill the two
// blanks, and D and E are appended, which makes five.
void PollSheetModel::pasteOptions(const QString &clipboard)
{
    // Holds the options already on the sheet and the lines accepted so far, so a repeat of either
    // is skipped. The comparison is on trimmed text and is case sensitive.
    QSet<QString> taken;
    for (const QString &option : options)
        taken.insert(option.trimmed());
    QStringList lines;
    for (const QString &raw : clipboard.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || taken.contains(line))
            continue;
        taken.insert(line);
        lines << line;
        // More lines than this could not be placed even if all the options were blank.
        if (lines.size() == kMaxOptions)
            break;
    }
    // Reached for an empty clipboard, and also when its lines are all blank or already among the
    // options. The options stay as they were.
    if (lines.isEmpty()) {
        error = l10n::tr(QStringLiteral("Скопируйте список с вариантами по одному на строку"));
        return;
    }
    for (const QString &line : lines) {
        // Searched again for each line, because the line before it may have just filled the first
        // blank. An option of spaces counts as blank and is overwritten.
        const auto empty = std::find_if(options.begin(), options.end(),
                                        [](const QString &option) { return option.trimmed().isEmpty(); });
        if (empty != options.end())
            *empty = line;
        else if (options.size() >= kMaxOptions)
            break;
        else
            options << line;
    }
    error.reset();
}

// The option rows come last: rebuildOptions() fills `m_optionsColumn` and shows or hides `m_add`,
// so both must exist by then.
CreatePollModal::CreatePollModal(bool pasteFromList, std::function<qint64()> nowMs, QWidget *parent)
    : QWidget(parent)
    , m_nowMs(std::move(nowMs))
{
    setObjectName(QStringLiteral("create-poll-sheet"));
    // A poll half typed cannot be kept once its sheet goes.
    guardTypedInput(this, [this] { return anyTyped(m_model.question, m_model.options); });
    QVBoxLayout *column = toolSheetBody(this);
    column->addWidget(new VelminaSheetHeader(
        {.title = l10n::tr(QStringLiteral("Создать опрос")), .icon = VelminaIcon{0xE801, IconFamily::materialRounded}}));

    QVBoxLayout *fields = toolSheetFields(column);

    m_question = toolSheetField(l10n::tr(QStringLiteral("Вопрос")), 16);
    m_question->setObjectName(QStringLiteral("poll-question"));
    // textEdited reports the user's typing and not setText(). An edit also withdraws the last
    // error, since it may no longer hold.
    connect(m_question, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.question = text;
        m_model.error.reset();
        showError();
    });
    fields->addWidget(m_question);
    if (pasteFromList) {
        auto *paste = toolSheetTextButton(l10n::tr(QStringLiteral("Вставить варианты из списка")));
        paste->setObjectName(QStringLiteral("poll-paste"));
        connect(paste, &QPushButton::clicked, this, &CreatePollModal::pasteOptions);
        fields->addWidget(paste);
    }
    m_optionsColumn = new QVBoxLayout;
    m_optionsColumn->setSpacing(8);
    fields->addLayout(m_optionsColumn);
    m_add = toolSheetTextButton(l10n::tr(QStringLiteral("Добавить вариант")));
    m_add->setObjectName(QStringLiteral("poll-add-option"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_model.canAddOption())
            return;
        // The blank entry goes into the model first, because the rows are made from it. The
        // rebuild replaces the fields, so the focus is set afterwards, on the new last one.
        m_model.options << QString();
        rebuildOptions();
        if (!m_optionFields.isEmpty())
            m_optionFields.back()->setFocus();
    });
    fields->addWidget(m_add);
    // Both switches start off, in step with the model's defaults; a changed default has to be
    // changed here too.
    fields->addWidget(new VelminaSwitchListTile(l10n::tr(QStringLiteral("Несколько вариантов")), false,
                                                [this](bool on) { m_model.multipleChoice = on; }));
    fields->addWidget(new VelminaSwitchListTile(l10n::tr(QStringLiteral("Анонимный опрос")), false,
                                                [this](bool on) { m_model.anonymous = on; }));
    fields->addWidget(toolSheetLabel(l10n::tr(QStringLiteral("Срок голосования")), 13, false, ToolSheetInk::secondary));
    fields->addWidget(durationRow());
    fields->addStretch(1);

    m_error = toolSheetLabel(QString(), 13, false, ToolSheetInk::danger);
    m_error->setObjectName(QStringLiteral("poll-error"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 0, 20, 0);
    m_error->hide();
    column->addWidget(m_error);
    auto *create = new VelminaFilledButton(l10n::tr(QStringLiteral("Создать")), [this] { submit(); },
                                           VelminaIcon{0xE5CA, IconFamily::materialRounded});
    create->setObjectName(QStringLiteral("poll-create"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 0, 20, 0);
    buttonRow->addWidget(create);
    column->addLayout(buttonRow);
    rebuildOptions();
}

// Makes one button per duration and keeps them in `m_durations`, so that a click can update the
// whole row.
QWidget *CreatePollModal::durationRow()
{
    auto *row = new QWidget;
    auto *grid = new QHBoxLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int hours : kPollDurations) {
        auto *choice = toolSheetChoice(pollDurationLabel(hours));
        choice->setObjectName(QStringLiteral("poll-duration-%1").arg(hours));
        choice->setChecked(hours == m_model.durationHours);
        connect(choice, &QPushButton::clicked, this, [this, hours] {
            m_model.durationHours = hours;
            // Sets the state of all the buttons, the clicked one included, so exactly one stays
            // checked even when the current choice is clicked again.
            for (int i = 0; i < m_durations.size(); ++i)
                m_durations[i]->setChecked(kPollDurations[std::size_t(i)] == hours);
        });
        // The unlimited choice has the longest label and gets twice the stretch of the others.
        grid->addWidget(choice, hours == 0 ? 2 : 1);
        m_durations << choice;
    }
    return row;
}

// Makes the rows afresh from the model, since the labels, object names and handlers all carry the
// row's index. Call it after a change to the number of options or to their text from outside the
// fields.
void CreatePollModal::rebuildOptions()
{
    // Gone from the sheet at once, not only when the loop next turns.
    clearLayoutLater(m_optionsColumn);
    m_optionFields.clear();
    for (int i = 0; i < m_model.options.size(); ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLineEdit *field = toolSheetField(l10n::trFormat(QStringLiteral("Вариант {0}"), {i + 1}), 16);
        field->setObjectName(QStringLiteral("poll-option-%1").arg(i));
        field->setText(m_model.options[i]);
        // `i` is the row's position when it was built. The bounds check covers a row that outlives
        // a shorter list.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < m_model.options.size())
                m_model.options[i] = text;
            m_model.error.reset();
            showError();
        });
        line->addWidget(field, 1);
        // Remove buttons are made only above the minimum: with three options each row has one, and
        // after a removal leaves two, the rebuild makes none.
        if (m_model.canRemoveOption()) {
            auto *remove = makeThemedIconButton(VelminaIcon{0xE15D, IconFamily::materialRounded}, 20,
                                                l10n::tr(QStringLiteral("Удалить вариант")), 40);
            remove->setObjectName(QStringLiteral("poll-remove-%1").arg(i));
            // This runs inside a click of a button that sits in the row about to be cleared, so
            // that button must not be destroyed before the handler returns.
            connect(remove, &QToolButton::clicked, this, [this, i] {
                if (!m_model.canRemoveOption() || i >= m_model.options.size())
                    return;
                m_model.options.removeAt(i);
                m_model.error.reset();
                rebuildOptions();
                showError();
            });
            line->addWidget(remove);
        }
        m_optionsColumn->addWidget(row);
        m_optionFields << field;
    }
    m_add->setVisible(m_model.canAddOption());
}

// Mirrors the model's error and hides the label when there is none. Call it after a step that may
// set or clear the error.
void CreatePollModal::showError()
{
    m_error->setText(m_model.error.value_or(QString()));
    m_error->setVisible(m_model.error.has_value());
}

void CreatePollModal::pasteOptions()
{
    // Only while this sheet is the topmost layer: a covered sheet takes nothing.
    OverlayHost *host = OverlayHost::of(this);
    OverlayLayer *mine = OverlayLayer::enclosing(this);
    // With no host or no enclosing layer there is nothing to compare, and being visible is enough.
    if (!isVisible() || (host && mine && host->topLayer() != mine))
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // A missing clipboard is treated as empty text, which ends in the model's error message.
    m_model.pasteOptions(clipboard ? clipboard->text() : QString());
    rebuildOptions();
    showError();
}

void CreatePollModal::submit()
{
    const std::optional<Json> poll = m_model.submit(m_nowMs ? m_nowMs() : 0);
    // Shown before the signal, so that nothing here touches the sheet after a receiver of
    // created() has acted on it.
    showError();
    if (poll)
        Q_EMIT created(*poll);
}

QSize CreatePollModal::sizeHint() const
{
    const QWidget *top = window();
    // A window 800 px high gives 720. When the sheet is itself the window there is no outer height
    // to take, and 640 stands in.
    const int height = top && top != this ? int(top->height() * 0.9) : 640;
    return {QWidget::sizeHint().width(), height};
}

QCoro::Task<std::optional<Json>> showCreatePollModal(const QWidget *context, bool pasteFromList,
                                                     std::function<qint64()> nowMs)
{
    // The clock moves into the sheet, which calls it at submit time, so the voting period counts
    // from then and not from the opening.
    auto *sheet = new CreatePollModal(pasteFromList, std::move(nowMs));
    auto shown = showToolSheet(context, sheet);
    co_return co_await std::move(shown);
}

} // namespace velmina
