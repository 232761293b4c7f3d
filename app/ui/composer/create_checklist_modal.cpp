/*
 * Collects a title and a list of items on a sheet and emits them as JSON. The model holds the
 * data, and the widgets are a picture of it: typing writes into the model, while adding or
 * removing an item changes the model and then rebuilds all the rows. Errors also live in the
 * model, and showError copies them to the label. Sending asks the model for the finished list and
 * emits created only if there is one.
 */
#include "ui/composer/create_checklist_modal.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/layout_utils.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

int checklistItemLength(const QString &text)
{
    // Counts code points after trimming, so " 😀a " has length 2 although the QString holds five
    // UTF-16 units.
    return static_cast<int>(text.trimmed().toUcs4().size());
}

QString limitCodePoints(const QString &text, int limit)
{
    // With a limit of 2, "a😀b" becomes "a😀". A text within the limit comes back unchanged, which
    // lets the caller detect a cut by comparing.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= limit)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), limit);
}

std::optional<Json> ChecklistSheetModel::submit()
{
    // Blank items are dropped and the others trimmed, so "milk", "" and " tea " give two entries.
    // Only a list without any filled item is refused; an empty title is accepted.
    Json kept = Json::array();
    for (const QString &item : items)
        if (!item.trimmed().isEmpty())
            kept.push_back(toStd(item.trimmed()));
    if (kept.empty()) {
        error = l10n::tr(QStringLiteral("Добавьте хотя бы один пункт"));
        return std::nullopt;
    }
    return Json{{"title", toStd(title.trimmed())}, {"items", std::move(kept)}};
}

CreateChecklistModal::CreateChecklistModal(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("create-checklist-sheet"));
    QVBoxLayout *column = toolSheetBody(this);
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Новый список")),
                                              .subtitle = l10n::tr(QStringLiteral("До 50 пунктов · от 1 до 20 символов")),
                                              .icon = VelminaIcon{0xE6B1, IconFamily::materialRounded}}));
    QVBoxLayout *fields = toolSheetFields(column);

    m_title = toolSheetField(l10n::tr(QStringLiteral("Название, например «Покупки»")), 16);
    m_title->setObjectName(QStringLiteral("checklist-title"));
    // QLineEdit counts UTF-16 units here, so an emoji can use up two; the items are limited by
    // code points instead.
    m_title->setMaxLength(ChecklistSheetModel::kTitleLength);
    // textEdited fires for the user's typing but not for setText.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.title = text; });
    fields->addWidget(m_title);
    m_itemsColumn = new QVBoxLayout;
    m_itemsColumn->setSpacing(8);
    fields->addLayout(m_itemsColumn);
    m_add = toolSheetTextButton(QString());
    m_add->setObjectName(QStringLiteral("checklist-add"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_model.canAddItem())
            return;
        m_model.items << QString();
        m_model.error.reset();
        rebuildItems();
        showError();
        // The rebuild has replaced every field, so the focus can go to the new last one only now.
        if (!m_itemFields.isEmpty())
            m_itemFields.back()->setFocus();
    });
    fields->addWidget(m_add);
    fields->addStretch(1);

    m_error = toolSheetLabel(QString(), 12.5, true, ToolSheetInk::danger);
    m_error->setObjectName(QStringLiteral("checklist-error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить список")), [this] { submit(); },
                                         VelminaIcon{0xE5CA, IconFamily::materialRounded});
    send->setObjectName(QStringLiteral("checklist-send"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 0, 20, 0);
    buttonRow->addWidget(send);
    column->addLayout(buttonRow);
    // Has to follow the creation of m_itemsColumn and m_add, both of which it uses.
    rebuildItems();
}

void CreateChecklistModal::rebuildItems()
{
    // Gone from the sheet at once, not only when the loop next turns.
    clearLayoutLater(m_itemsColumn);
    // These lists point at widgets that have just been cleared away, so they are emptied along
    // with them and filled again in step with the model's items.
    m_itemFields.clear();
    m_counters.clear();
    for (int i = 0; i < m_model.items.size(); ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *number = toolSheetLabel(QString::number(i + 1), 13, true, ToolSheetInk::accent);
        number->setFixedSize(27, 27);
        number->setAlignment(Qt::AlignCenter);
        line->addWidget(number, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto *stack = new QVBoxLayout;
        stack->setSpacing(2);
        QLineEdit *field = toolSheetField(l10n::trFormat(QStringLiteral("Пункт {0}"), {i + 1}), 15);
        field->setObjectName(QStringLiteral("checklist-item-%1").arg(i));
        field->setText(m_model.items[i]);
        auto *counter = toolSheetLabel(QString(), 11.5, false, ToolSheetInk::secondary);
        counter->setObjectName(QStringLiteral("checklist-counter-%1").arg(i));
        counter->setAlignment(Qt::AlignRight);
        // The captured index stays right because each addition or removal rebuilds all rows with
        // fresh handlers.
        connect(field, &QLineEdit::textEdited, this, [this, i, field](const QString &text) {
            // At most 20 code points: an emoji is never cut in half.
            const QString kept = limitCodePoints(text, ChecklistSheetModel::kItemLength);
            if (kept != text)
                field->setText(kept);
            // kept is stored rather than text, so model and field agree after a cut. The setText
            // above does not emit textEdited and cannot call this handler again.
            if (i < m_model.items.size())
                m_model.items[i] = kept;
            m_model.error.reset();
            showCounter(i);
            showError();
        });
        stack->addWidget(field);
        stack->addWidget(counter);
        line->addLayout(stack, 1);
        // Decided for the whole list: as every row is rebuilt, the remove buttons appear and
        // vanish together.
        if (m_model.canRemoveItem()) {
            auto *remove = makeThemedIconButton(VelminaIcon{0xE15D, IconFamily::materialRounded}, 20,
                                                l10n::tr(QStringLiteral("Удалить пункт")), 40);
            remove->setObjectName(QStringLiteral("checklist-remove-%1").arg(i));
            connect(remove, &QToolButton::clicked, this, [this, i] {
                if (!m_model.canRemoveItem() || i >= m_model.items.size())
                    return;
                // Removing the second of three items makes the third the second; the rebuild gives
                // it the new number, object name and index.
                m_model.items.removeAt(i);
                m_model.error.reset();
                rebuildItems();
                showError();
            });
            line->addWidget(remove, 0, Qt::AlignTop);
        }
        m_itemsColumn->addWidget(row);
        m_itemFields << field;
        m_counters << counter;
        // Must come after the counter is appended, since showCounter looks it up in m_counters and
        // returns silently if it is not there.
        showCounter(i);
    }
    m_add->setText(l10n::trFormat(QStringLiteral("Добавить пункт ({0}/{1})"),
                                  {m_model.items.size(), ChecklistSheetModel::kMaxItems}));
    m_add->setVisible(m_model.canAddItem());
}

void CreateChecklistModal::showCounter(int index)
{
    if (index < 0 || index >= m_counters.size() || index >= m_model.items.size())
        return;
    const int length = checklistItemLength(m_model.items[index]);
    m_counters[index]->setText(QStringLiteral("%1/%2").arg(length).arg(ChecklistSheetModel::kItemLength));
    // An item that is empty or all blanks shows 0 in the danger ink, although submit merely leaves
    // it out.
    setToolSheetInk(m_counters[index], length == 0 ? ToolSheetInk::danger : ToolSheetInk::secondary);
}

void CreateChecklistModal::showError()
{
    m_error->setText(m_model.error.value_or(QString()));
    m_error->setVisible(m_model.error.has_value());
}

void CreateChecklistModal::submit()
{
    const std::optional<Json> checklist = m_model.submit();
    // Shown whether or not a list came back, so a refusal becomes visible at once.
    showError();
    if (checklist)
        Q_EMIT created(*checklist);
}

QSize CreateChecklistModal::sizeHint() const
{
    const QWidget *top = window();
    // In a window 800 high the sheet asks for 720. Without a parent the sheet is its own window,
    // and the fixed 640 keeps the hint from depending on the sheet's own height.
    const int height = top && top != this ? int(top->height() * 0.9) : 640;
    return {QWidget::sizeHint().width(), height};
}

QCoro::Task<std::optional<Json>> showCreateChecklistModal(const QWidget *context)
{
    auto *sheet = new CreateChecklistModal;
    auto shown = showToolSheet(context, sheet);
    // Suspends until the sheet's task finishes and passes its result on unchanged; the task is
    // moved because it is awaited just once.
    co_return co_await std::move(shown);
}

} // namespace velmina
