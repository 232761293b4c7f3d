/*
 * Lets the user look through a chat's scheduled messages and send, edit, move or cancel one of
 * them. `openList` loads the entries and shows the sheet, which closes with the index of the entry
 * whose menu was pressed; `entryActions` then asks what to do and either acts at once or goes on
 * to `editText` or `reschedule`, the latter through `pickDateTime`. Each step is a coroutine that
 * may resume after the page has gone or moved to another chat, so each takes a guarded pointer and
 * the chat's id first and checks both after a wait before it touches any member.
 */
#include "ui/chat/chat_page_scheduled.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/chat/composer_send_options.h"
#include "ui/chat/time_picker_sheet.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/glass/glass_sheet_body.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>

namespace velmina {
namespace {

// The chat's scheduled messages: a header with the clock, the title and a
// close button, then the entries (or the empty line). An entry's menu
// button closes the sheet with the entry's index.
class ScheduledMessagesSheet : public QWidget {
public:
    // Builds the whole sheet once from the entries given; it keeps no copy of them and does not
    // follow later changes to the schedule.
    ScheduledMessagesSheet(const std::vector<Json> &entries, int maxHeight)
    {
        setObjectName(QStringLiteral("scheduled-messages-sheet"));
        QVBoxLayout *column = glassSheetBody(this, {.thickMaterial = true,
                                                    .margins = {16, 14, 12, 12},
                                                    .spacing = 8,
                                                    .outerMargins = {16, 0, 16, 16},
                                                    .roundBottom = true});
        auto *head = new QHBoxLayout;
        auto *clock = new QLabel;
        // The pixmap has its colour and pixel ratio baked in, so it is made in the theme callback,
        // where both can be read from the widget.
        whenThemed(clock, [](QWidget *w) {
            static_cast<QLabel *>(w)->setPixmap(
                VelminaIcons::pixmap(composer_glyphs::schedule(), 22, VelminaColors::of(w).accent, w->devicePixelRatioF()));
        });
        head->addWidget(clock);
        auto *title = plainLabel(l10n::tr(QStringLiteral("Отложенные сообщения")));
        applyTextStyle(title, [](const QWidget *w) {
            return themeOf(w).textTheme.titleMedium.withSize(17).withWeight(700).withColor(VelminaColors::of(w).textMain);
        });
        head->addWidget(title, 1);
        m_close = new QToolButton;
        m_close->setObjectName(QStringLiteral("scheduled-messages-close"));
        m_close->setAutoRaise(true);
        m_close->setToolTip(l10n::tr(QStringLiteral("Закрыть")));
        // The button shows only an icon, so the tooltip's text also serves as its name for screen
        // readers.
        m_close->setAccessibleName(m_close->toolTip());
        whenThemed(m_close, [](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                QIcon(VelminaIcons::pixmap(composer_glyphs::close(), 20, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
        });
        // Closing without a value leaves `openList` with no index, and it ends there.
        connect(m_close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this); });
        head->addWidget(m_close);
        column->addLayout(head);
        if (entries.empty()) {
            auto *empty = plainLabel(l10n::tr(QStringLiteral("В этом чате нет отложенных сообщений.")));
            empty->setObjectName(QStringLiteral("scheduled-messages-empty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            applyTextStyle(empty, [](const QWidget *w) {
                return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).textSec);
            });
            column->addSpacing(18);
            column->addWidget(empty);
            column->addSpacing(18);
        } else {
            QVBoxLayout *rows = nullptr;
            // `rows` is filled in by this call, so it must come before anything is added to the
            // list.
            QScrollArea *scroll = sheetScrollList(rows);
            for (int i = 0; i < int(entries.size()); ++i) {
                // Rules stand only between entries: three entries get two, with none above the
                // first.
                if (i > 0) {
                    auto *rule = new QWidget;
                    rule->setFixedHeight(1);
                    whenThemed(rule, [](QWidget *w) {
                        // A plain widget does not paint its palette's window colour unless it
                        // fills its background, so both settings are needed for the line to show.
                        w->setAutoFillBackground(true);
                        QPalette palette = w->palette();
                        palette.setColor(QPalette::Window, VelminaColors::of(w).border);
                        w->setPalette(palette);
                    });
                    rows->addWidget(rule);
                }
                rows->addWidget(entryRow(entries[std::size_t(i)], i));
            }
            // The stretch takes the spare height, so a few entries stay together at the top.
            rows->addStretch(1);
            column->addWidget(scroll, 1);
        }
        // The cap never falls below 160: a host 800 high asks for 544 and gets it, while one 200
        // high asks for 136 and gets 160.
        setMaximumHeight(std::max(160, maxHeight));
    }
    QList<QAbstractButton *> menuButtons() const { return m_menus; }

private:
    // `index` is the entry's place in the vector given to the constructor. It is the only thing
    // the sheet hands back, so it must match the vector `openList` holds.
    QWidget *entryRow(const Json &entry, int index)
    {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("scheduled-entry"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(10);
        auto *clock = new QLabel;
        whenThemed(clock, [](QWidget *w) {
            static_cast<QLabel *>(w)->setPixmap(
                VelminaIcons::pixmap(composer_glyphs::schedule(), 20, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
        });
        line->addWidget(clock, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = plainLabel(scheduledEntryTitle(entry));
        title->setWordWrap(true);
        title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 8);
        applyTextStyle(title, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(15).withWeight(700).withColor(VelminaColors::of(w).textMain);
        });
        auto *subtitle = plainLabel(scheduledEntrySubtitle(entry));
        applyTextStyle(subtitle, [](const QWidget *w) {
            return themeOf(w).textTheme.bodySmall.withSize(13).withColor(VelminaColors::of(w).textSec);
        });
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto *menu = new QToolButton;
        menu->setObjectName(QStringLiteral("scheduled-entry-menu"));
        menu->setAutoRaise(true);
        menu->setToolTip(l10n::tr(QStringLiteral("Действия")));
        menu->setAccessibleName(menu->toolTip());
        whenThemed(menu, [](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                QIcon(VelminaIcons::pixmap(chat_header_glyphs::more(), 20, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
        });
        // The sheet closes before the entry's menu opens: the index travels out as the layer's
        // result, and `openList` goes on from there.
        connect(menu, &QToolButton::clicked, this, [this, index] { closeEnclosingLayer(this, QVariant(index)); });
        line->addWidget(menu, 0, Qt::AlignVCenter);
        m_menus.append(menu);
        return row;
    }

    QToolButton *m_close = nullptr;
    QList<QAbstractButton *> m_menus;
};

} // namespace

// The page is the parent, so this object is destroyed with it, possibly while one of its
// coroutines is still waiting.
ChatPageScheduled::ChatPageScheduled(AppState &state, QWidget *page, Seams seams)
    : QObject(page), m_state(state), m_page(page), m_seams(std::move(seams))
{
}

QDateTime ChatPageScheduled::localNow() const
{
    // The time comes from the app's clock and not the system's, cut from microseconds to
    // milliseconds before it is made local.
    return QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMicros() / 1000).toLocalTime();
}

bool ChatPageScheduled::shows(const QString &chatId) const
{
    // Seams that are not set count as not showing, so a coroutine stops quietly instead of calling
    // an empty function.
    return m_seams.mounted && m_seams.mounted() && m_seams.chatId && m_seams.chatId() == chatId;
}

void ChatPageScheduled::closeWithPage(QWidget *content)
{
    // `content` is the connection's context, so if the dialog is gone before the page, the
    // connection goes with it and the lambda never sees a dead widget.
    connect(m_page, &QObject::destroyed, content, [content] { closeEnclosingLayer(content); });
}

// Asks for the day and then the time in two dialogs, and gives nothing when either is dismissed or
// the chat is no longer shown. The caller passes `now`, so the range and the final time are worked
// out from one moment even if the dialogs stay open for long.
QCoro::Task<std::optional<QDateTime>> ChatPageScheduled::pickDateTime(QDateTime initial, QDateTime now)
{
    OverlayHost *host = OverlayHost::of(m_page);
    if (!host)
        co_return std::nullopt;
    const QPointer<ChatPageScheduled> self(this);
    const QString chatId = m_seams.chatId ? m_seams.chatId() : QString();
    // The lambda holds copies and not `this`, which may be dangling after a wait. `self` is tested
    // first, so `shows` is called only on a live object.
    const auto shown = [self, chatId] { return self && self->shows(chatId); };
    auto *dates = new ChatDatePicker({.first = now.date(),
                                      .last = now.date().addDays(kScheduleRangeDays),
                                      .helpText = l10n::tr(QStringLiteral("Дата отправки")),
                                      .confirmText = l10n::tr(QStringLiteral("Далее"))});
    // A date outside the picker's range moves to its nearer end: yesterday becomes today. The time
    // of day is not changed by this.
    dates->select(std::clamp(initial.date(), now.date(), now.date().addDays(kScheduleRangeDays)));
    closeWithPage(dates);
    auto choosingDay = host->showDialog(dates);
    const std::optional<QVariant> day = co_await std::move(choosingDay);
    if (!shown() || !day || !day->canConvert<QDate>())
        co_return std::nullopt;
    // The host is looked up again because the pointer taken before the wait may no longer hold.
    host = OverlayHost::of(m_page);
    if (!host)
        co_return std::nullopt;
    auto *times = new TimePickerSheet(initial.time());
    closeWithPage(times);
    auto choosingTime = host->showDialog(times);
    const std::optional<QVariant> time = co_await std::move(choosingTime);
    if (!shown() || !time || !time->canConvert<QTime>())
        co_return std::nullopt;
    const QTime picked = time->toTime();
    co_return pickedScheduleTime(day->toDate(), picked.hour(), picked.minute(), now);
}

// Besides the chat, this also remembers the account, so entries loaded for one user are not shown
// after a switch to another.
QCoro::Task<> ChatPageScheduled::openList()
{
    const QPointer<ChatPageScheduled> self(this);
    const QString chatId = m_seams.chatId ? m_seams.chatId() : QString();
    const QString account = m_state.currentUserId();
    const auto shown = [self, chatId, account] {
        return self && self->shows(chatId) && self->m_state.currentUserId() == account;
    };
    auto loading = m_state.sending().loadScheduledMessages();
    const std::vector<Json> all = co_await std::move(loading);
    // The load may take a while, and nothing has been shown yet, so a page that has moved on
    // simply gets no sheet.
    if (!shown())
        co_return;
    OverlayHost *host = OverlayHost::of(m_page);
    if (!host)
        co_return;
    // The filtered list lives in the coroutine until the end, so the index the sheet returns still
    // names the same entry even if the schedule has changed meanwhile.
    const std::vector<Json> entries = scheduledEntriesOfChat(all, chatId);
    auto *sheet = new ScheduledMessagesSheet(entries, int(0.68 * host->root()->height()));
    closeWithPage(sheet);
    auto showing = showAdaptiveModalSheet(m_page, sheet,
                                          {.backgroundColor = QColor(Qt::transparent),
                                           .isScrollControlled = true,
                                           .useSafeArea = true});
    const std::optional<QVariant> picked = co_await std::move(showing);
    // One test covers each way of leaving without a choice: the page moved on, the sheet was
    // dismissed, or it closed with a value that is no index.
    if (!shown() || !picked || !picked->canConvert<int>())
        co_return;
    const int index = picked->toInt();
    if (index < 0 || index >= int(entries.size()))
        co_return;
    // `shown` has just confirmed that the object is alive, and no member is used after this last
    // wait.
    auto acting = entryActions(entries[std::size_t(index)]);
    co_await std::move(acting);
}

// The entry is taken by value because a coroutine keeps its parameters across waits; a reference
// would depend on the caller's copy living as long.
QCoro::Task<> ChatPageScheduled::entryActions(Json entry)
{
    const QString id = scheduledEntryId(entry);
    // The id is what every action below is addressed by, so an entry without one gets no menu.
    if (id.isEmpty())
        co_return;
    const QPointer<ChatPageScheduled> self(this);
    const QString chatId = m_seams.chatId ? m_seams.chatId() : QString();
    const auto shown = [self, chatId] { return self && self->shows(chatId); };
    const VelminaColors colors = VelminaColors::of(m_page);
    const QList<VelminaActionSheetItem> items{
        {.value = QStringLiteral("send"), .label = l10n::tr(QStringLiteral("Отправить сейчас")),
         .icon = composer_glyphs::send(), .color = colors.textSec},
        {.value = QStringLiteral("text"), .label = l10n::tr(QStringLiteral("Изменить текст")),
         .icon = composer_glyphs::edit(), .color = colors.textSec},
        {.value = QStringLiteral("date"), .label = l10n::tr(QStringLiteral("Изменить дату")),
         .icon = chat_header_glyphs::calendar(), .color = colors.textSec},
        {.value = QStringLiteral("delete"), .label = l10n::tr(QStringLiteral("Отменить отправку")),
         .icon = chat_header_glyphs::clear(), .color = colors.danger(), .destructive = true}};
    auto asking = showActionMenuAtPointer(m_page, items, scheduledEntryTitle(entry));
    const std::optional<QString> chosen = co_await std::move(asking);
    // Dismissing the menu leaves `chosen` empty, which must be tested before it is dereferenced
    // below.
    if (!chosen || !shown())
        co_return;
    if (*chosen == u"text") {
        auto editing = editText(id, entry);
        co_await std::move(editing);
        co_return;
    }
    if (*chosen == u"date") {
        auto moving = reschedule(id, entry);
        co_await std::move(moving);
        co_return;
    }
    const bool sendNow = *chosen == u"send";
    // Deleting has to be named outright: a value other than the four above ends here and does not
    // fall through to the cancellation.
    if (!sendNow && *chosen != u"delete")
        co_return;
    AppState &state = m_state;
    auto acting = sendNow ? state.sending().sendScheduledNow(id) : state.sending().deleteScheduledMessage(id);
    const std::optional<QString> error = co_await std::move(acting);
    // By now the action has already run; leaving here only drops the message about it.
    if (!shown())
        co_return;
    // A returned string is an error and is shown in place of the success text; no string means the
    // action worked.
    m_seams.snack(error.value_or(sendNow ? l10n::tr(QStringLiteral("Сообщение отправлено."))
                                         : l10n::tr(QStringLiteral("Отложенное сообщение отменено."))));
}

// Picks a new time starting from the entry's present one and saves it, leaving without a word when
// the picker is dismissed.
QCoro::Task<> ChatPageScheduled::reschedule(QString id, Json entry)
{
    const QPointer<ChatPageScheduled> self(this);
    const QString chatId = m_seams.chatId ? m_seams.chatId() : QString();
    const auto shown = [self, chatId] { return self && self->shows(chatId); };
    const QDateTime now = localNow();
    // A time that can't be read falls back to an hour from now, so at 14:30 the picker opens on
    // 15:30.
    const QDateTime current = parseScheduledAt(field(entry, "scheduledAt")).value_or(now.addSecs(3600));
    // An entry whose time has already passed starts the picker at the present moment.
    auto picking = pickDateTime(current < now ? now : current, now);
    const std::optional<QDateTime> picked = co_await std::move(picking);
    if (!picked || !shown())
        co_return;
    // Only the time is passed and the text is left empty; `editText` makes the same call the other
    // way round, with a text and no time.
    auto saving = m_state.sending().editScheduledMessage(id, std::nullopt, *picked);
    const std::optional<QString> error = co_await std::move(saving);
    if (!shown())
        co_return;
    m_seams.snack(error.value_or(l10n::tr(QStringLiteral("Дата отложенного сообщения изменена."))));
}

QCoro::Task<> ChatPageScheduled::editText(QString id, Json entry)
{
    const QPointer<ChatPageScheduled> self(this);
    const QString chatId = m_seams.chatId ? m_seams.chatId() : QString();
    const auto shown = [self, chatId] { return self && self->shows(chatId); };
    // The text is looked for under "messageText" first, and "content" is tried only when that
    // gives nothing.
    QString prefill = readText(entry, {"messageText"});
    if (prefill.isEmpty())
        prefill = readText(entry, {"content"});
    // From here on the local `field` hides the function of the same name that `reschedule` calls,
    // so that function can't be called by its plain name further down.
    auto *field = new VelminaDialogTextField({.minLines = 1, .maxLines = 5, .autofocus = true});
    field->setPlainText(prefill);
    // The field takes the keyboard as the dialog opens: typing goes on
    // after the text, not before it.
    field->moveCursor(QTextCursor::End);
    // The save action may run when the field is already gone; the guarded pointer then yields an
    // empty text.
    const QPointer<VelminaDialogTextField> typed(field);
    // The actions close whichever dialog holds them.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [holder] {
                                                if (*holder)
                                                    closeEnclosingLayer(*holder);
                                            }});
    auto *save = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Сохранить")),
                                          .onPressed = [holder, typed] {
                                              // The text travels as the dialog's result with the
                                              // outer spaces cut, so "  hi " comes back as "hi".
                                              if (*holder)
                                                  closeEnclosingLayer(*holder, QVariant(typed ? typed->text().trimmed()
                                                                                              : QString()));
                                          },
                                          .emphasized = true});
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Изменить текст")), .content = field, .actions = {cancel, save}});
    *holder = dialog;
    closeWithPage(dialog);
    auto asking = showVelminaDialog(m_page, dialog);
    const std::optional<QVariant> result = co_await std::move(asking);
    if (!shown() || !result)
        co_return;
    const QString text = result->toString();
    // Nothing is saved for an empty text, which includes one of spaces only, as it was trimmed on
    // the way out. The scheduled message keeps its old text and no message is shown.
    if (text.isEmpty())
        co_return;
    auto saving = m_state.sending().editScheduledMessage(id, text);
    const std::optional<QString> error = co_await std::move(saving);
    // The edit itself is finished at this point; the check only guards the use of the seams for
    // the message.
    if (!shown())
        co_return;
    m_seams.snack(error.value_or(l10n::tr(QStringLiteral("Отложенное сообщение изменено."))));
}

} // namespace velmina
