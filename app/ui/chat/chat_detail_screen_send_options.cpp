// The composer's one-shot options on the chat page: the floating toolbar's
// schedule and timer entries, their menus and pickers, the chat's scheduled
// messages with their actions, and the bot keyboard's place under the
// composer. The options themselves live in the screen's state and are used
// by its send.

#include "ui/chat/chat_detail_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/sending/sending_state.h"
#include "storage/local_chat_options.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/composer_send_options.h"
#include "ui/chat/time_picker_sheet.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/smart_message_input.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <cmath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <limits>

namespace velmina {
namespace {

VelminaIcon sendOptionCheckIcon() { return hugeIcon(0xF2D4); }
VelminaIcon sendOptionCalendarIcon() { return chat_header_glyphs::calendar(); }
VelminaIcon sendOptionDeleteIcon() { return chat_header_glyphs::clear(); }
VelminaIcon sendOptionMenuIcon() { return chat_header_glyphs::more(); }

// The chat's scheduled messages: a header with the clock, the title and a
// close button, then the entries (or the empty line). An entry's menu
// button closes the sheet with the entry's index.
class ScheduledMessagesSheet : public QWidget {
public:
    ScheduledMessagesSheet(const std::vector<Json> &entries, int maxHeight)
    {
        setObjectName(QStringLiteral("scheduled-messages-sheet"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 0, 16, 16);
        GlassSurfaceOptions options;
        options.borderRadius = CornerRadii::all(24);
        options.thickMaterial = true;
        auto *glass = new VelminaGlassSurface(options);
        outer->addWidget(glass);
        auto *column = new QVBoxLayout(glass);
        column->setContentsMargins(16, 14, 12, 12);
        column->setSpacing(8);
        auto *head = new QHBoxLayout;
        auto *clock = new QLabel;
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
        m_close->setAccessibleName(m_close->toolTip());
        whenThemed(m_close, [](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                QIcon(VelminaIcons::pixmap(composer_glyphs::close(), 20, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
        });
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
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->viewport()->setAutoFillBackground(false);
            auto *list = new QWidget;
            list->setAutoFillBackground(false);
            auto *rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            for (int i = 0; i < int(entries.size()); ++i) {
                if (i > 0) {
                    auto *rule = new QWidget;
                    rule->setFixedHeight(1);
                    whenThemed(rule, [](QWidget *w) {
                        w->setAutoFillBackground(true);
                        QPalette palette = w->palette();
                        palette.setColor(QPalette::Window, VelminaColors::of(w).border);
                        w->setPalette(palette);
                    });
                    rows->addWidget(rule);
                }
                rows->addWidget(entryRow(entries[std::size_t(i)], i));
            }
            rows->addStretch(1);
            scroll->setWidget(list);
            // The scroll area fills its widget; the glass shows through instead.
            list->setAutoFillBackground(false);
            column->addWidget(scroll, 1);
        }
        setMaximumHeight(std::max(160, maxHeight));
    }
    QList<QAbstractButton *> menuButtons() const { return m_menus; }

private:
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
                QIcon(VelminaIcons::pixmap(sendOptionMenuIcon(), 20, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
        });
        connect(menu, &QToolButton::clicked, this, [this, index] { closeEnclosingLayer(this, QVariant(index)); });
        line->addWidget(menu, 0, Qt::AlignVCenter);
        m_menus.append(menu);
        return row;
    }

    QToolButton *m_close = nullptr;
    QList<QAbstractButton *> m_menus;
};

} // namespace

QDateTime ChatDetailScreen::localNow() const
{
    return QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMicros() / 1000).toLocalTime();
}

void ChatDetailScreen::applyActionToolbar()
{
    if (!m_screen || !m_toolbar)
        return;
    ChatDetailScreenState &screen = *m_screen;
    // Never while a message is edited or a forward is prepared.
    const bool exists = !screen.editingMessage() && !screen.forwardSession() && !screen.selectionMode() &&
                        m_composerBlock && !m_composerBlock->isHidden();
    ComposerActionToolbarConfig config;
    config.visible = exists && screen.composerHasText();
    config.scheduleLabel = scheduleLabel(screen.scheduledAt(), localNow());
    config.timerLabel = selfDestructLabel(screen.selfDestructSeconds());
    config.onSchedule = [this] { spawnDetached(showScheduleMenu()); };
    config.onTimer = [this] { spawnDetached(showSelfDestructMenu()); };
    config.assistantActive = m_aiPanelOpen;
    config.onAssistant = [this] { toggleAiComposerPanel(); };
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    if (m_options ? m_options->readFlag(scope, ChatOption::expandComposer)
                  : chatOptionDefault(ChatOption::expandComposer))
        config.onExpand = [this] { openExpandedComposer(); };
    const bool shown = config.visible;
    m_toolbar->setConfig(std::move(config));
    // Shown only while it offers something: a hidden toolbar takes no clicks.
    m_toolbar->setVisible(shown);
}

QCoro::Task<> ChatDetailScreen::showSelfDestructMenu()
{
    if (!m_screen)
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    const qint64 current = m_screen->selfDestructSeconds().value_or(0);
    const VelminaColors colors = VelminaColors::of(this);
    QList<VelminaActionSheetItem> items;
    for (const qint64 seconds : kSelfDestructChoices)
        items.append({.value = QString::number(seconds),
                      .label = selfDestructChoiceLabel(seconds),
                      .icon = seconds == current ? sendOptionCheckIcon() : composer_glyphs::selfDestruct(),
                      .color = seconds == current ? colors.accent : colors.textSec});
    auto asking = showActionMenuAtPointer(this, items, l10n::tr(QStringLiteral("Исчезающее сообщение")));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!self || !chosen || !m_screen || !m_screen->isMounted() || m_selection.chatId != chatId)
        co_return;
    bool parsed = false;
    const qint64 seconds = chosen->toLongLong(&parsed);
    if (!parsed)
        co_return;
    m_screen->setSelfDestructSeconds(seconds > 0 ? std::optional<qint64>(seconds) : std::nullopt);
    syncComposer();
}

QCoro::Task<std::optional<QDateTime>> ChatDetailScreen::pickScheduleDateTime(QDateTime initial, QDateTime now)
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return std::nullopt;
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    const auto shown = [self, chatId] {
        return self && self->m_screen && self->m_screen->isMounted() && self->m_selection.chatId == chatId;
    };
    auto *dates = new ChatDatePicker({.first = now.date(),
                                      .last = now.date().addDays(kScheduleRangeDays),
                                      .helpText = l10n::tr(QStringLiteral("Дата отправки")),
                                      .confirmText = l10n::tr(QStringLiteral("Далее"))});
    dates->select(std::clamp(initial.date(), now.date(), now.date().addDays(kScheduleRangeDays)));
    closeWithPage(dates);
    auto choosingDay = host->showDialog(dates);
    const std::optional<QVariant> day = co_await std::move(choosingDay);
    if (!shown() || !day || !day->canConvert<QDate>())
        co_return std::nullopt;
    host = OverlayHost::of(this);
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

QCoro::Task<> ChatDetailScreen::showScheduleMenu()
{
    if (!m_screen)
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    const auto shown = [self, chatId] {
        return self && self->m_screen && self->m_screen->isMounted() && self->m_selection.chatId == chatId;
    };
    const VelminaColors colors = VelminaColors::of(this);
    const QList<VelminaActionSheetItem> items{
        {.value = QStringLiteral("later"), .label = l10n::tr(QStringLiteral("Сегодня позже")),
         .icon = composer_glyphs::schedule(), .color = colors.textSec},
        {.value = QStringLiteral("tomorrow"), .label = l10n::tr(QStringLiteral("Завтра")),
         .icon = sendOptionCalendarIcon(), .color = colors.textSec},
        {.value = QStringLiteral("custom"), .label = l10n::tr(QStringLiteral("Выбрать дату и время")),
         .icon = sendOptionCalendarIcon(), .color = colors.textSec},
        {.value = QStringLiteral("list"), .label = l10n::tr(QStringLiteral("Отложенные сообщения")),
         .icon = composer_glyphs::schedule(), .color = colors.textSec},
        {.value = QStringLiteral("off"), .label = l10n::tr(QStringLiteral("Отмена")),
         .icon = composer_glyphs::close(), .color = colors.textSec}};
    auto asking = showActionMenuAtPointer(this, items, l10n::tr(QStringLiteral("Отложить отправку")));
    const std::optional<QString> chosen = co_await std::move(asking);
    // A tap outside leaves the time as it was.
    if (!chosen || !shown())
        co_return;
    const QDateTime now = localNow();
    std::optional<QDateTime> at = m_screen->scheduledAt();
    if (*chosen == u"later") {
        at = scheduleLaterTime(now);
    } else if (*chosen == u"tomorrow") {
        at = scheduleTomorrowTime(now);
    } else if (*chosen == u"custom") {
        auto picking = pickScheduleDateTime(scheduleLaterTime(now), now);
        const std::optional<QDateTime> picked = co_await std::move(picking);
        if (!picked || !shown())
            co_return;
        at = picked;
    } else if (*chosen == u"list") {
        spawnDetached(showScheduledMessagesSheet());
        co_return;
    } else if (*chosen == u"off") {
        at.reset();
    } else {
        co_return;
    }
    m_screen->setScheduledAt(at);
    syncComposer();
}

QCoro::Task<> ChatDetailScreen::showScheduledMessagesSheet()
{
    if (!m_screen)
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    const QString account = m_state.currentUserId();
    const auto shown = [self, chatId, account] {
        return self && self->m_screen && self->m_screen->isMounted() && self->m_selection.chatId == chatId &&
               self->m_state.currentUserId() == account;
    };
    auto loading = m_state.sending().loadScheduledMessages();
    const std::vector<Json> all = co_await std::move(loading);
    if (!shown())
        co_return;
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    const std::vector<Json> entries = scheduledEntriesOfChat(all, chatId);
    auto *sheet = new ScheduledMessagesSheet(entries, int(0.68 * host->root()->height()));
    closeWithPage(sheet);
    auto showing = showAdaptiveModalSheet(this, sheet,
                                          {.backgroundColor = QColor(Qt::transparent),
                                           .isScrollControlled = true,
                                           .useSafeArea = true});
    const std::optional<QVariant> picked = co_await std::move(showing);
    if (!shown() || !picked || !picked->canConvert<int>())
        co_return;
    const int index = picked->toInt();
    if (index < 0 || index >= int(entries.size()))
        co_return;
    auto acting = showScheduledEntryActions(entries[std::size_t(index)]);
    co_await std::move(acting);
}

QCoro::Task<> ChatDetailScreen::showScheduledEntryActions(Json entry)
{
    const QString id = scheduledEntryId(entry);
    if (id.isEmpty() || !m_screen)
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    const auto shown = [self, chatId] {
        return self && self->m_screen && self->m_screen->isMounted() && self->m_selection.chatId == chatId;
    };
    const VelminaColors colors = VelminaColors::of(this);
    const QList<VelminaActionSheetItem> items{
        {.value = QStringLiteral("send"), .label = l10n::tr(QStringLiteral("Отправить сейчас")),
         .icon = composer_glyphs::send(), .color = colors.textSec},
        {.value = QStringLiteral("text"), .label = l10n::tr(QStringLiteral("Изменить текст")),
         .icon = composer_glyphs::edit(), .color = colors.textSec},
        {.value = QStringLiteral("date"), .label = l10n::tr(QStringLiteral("Изменить дату")),
         .icon = sendOptionCalendarIcon(), .color = colors.textSec},
        {.value = QStringLiteral("delete"), .label = l10n::tr(QStringLiteral("Отменить отправку")),
         .icon = sendOptionDeleteIcon(), .color = colors.danger(), .destructive = true}};
    auto asking = showActionMenuAtPointer(this, items, scheduledEntryTitle(entry));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || !shown())
        co_return;
    if (*chosen == u"text") {
        auto editing = editScheduledText(id, entry);
        co_await std::move(editing);
        co_return;
    }
    if (*chosen == u"date") {
        auto moving = rescheduleScheduledMessage(id, entry);
        co_await std::move(moving);
        co_return;
    }
    const bool sendNow = *chosen == u"send";
    if (!sendNow && *chosen != u"delete")
        co_return;
    auto acting = sendNow ? m_state.sending().sendScheduledNow(id) : m_state.sending().deleteScheduledMessage(id);
    const std::optional<QString> error = co_await std::move(acting);
    if (!shown())
        co_return;
    showSnack({.text = error.value_or(sendNow ? l10n::tr(QStringLiteral("Сообщение отправлено."))
                                              : l10n::tr(QStringLiteral("Отложенное сообщение отменено.")))});
}

QCoro::Task<> ChatDetailScreen::rescheduleScheduledMessage(QString id, Json entry)
{
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    const QDateTime now = localNow();
    const QDateTime current = parseScheduledAt(field(entry, "scheduledAt")).value_or(now.addSecs(3600));
    auto picking = pickScheduleDateTime(current < now ? now : current, now);
    const std::optional<QDateTime> picked = co_await std::move(picking);
    if (!picked || !self || !m_screen || m_selection.chatId != chatId)
        co_return;
    auto saving = m_state.sending().editScheduledMessage(id, std::nullopt, *picked);
    const std::optional<QString> error = co_await std::move(saving);
    if (!self || !m_screen || !m_screen->isMounted() || m_selection.chatId != chatId)
        co_return;
    showSnack({.text = error.value_or(l10n::tr(QStringLiteral("Дата отложенного сообщения изменена.")))});
}

QCoro::Task<> ChatDetailScreen::editScheduledText(QString id, Json entry)
{
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    QString prefill = readText(entry, {"messageText"});
    if (prefill.isEmpty())
        prefill = readText(entry, {"content"});
    auto *field = new VelminaDialogTextField({.minLines = 1, .maxLines = 5, .autofocus = true});
    field->setPlainText(prefill);
    // The field takes the keyboard as the dialog opens: typing goes on
    // after the text, not before it.
    field->moveCursor(QTextCursor::End);
    const QPointer<VelminaDialogTextField> typed(field);
    // The actions close whichever dialog holds them.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [holder] {
                                                if (*holder)
                                                    closeEnclosingLayer(*holder);
                                            }});
    auto *save = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Сохранить")),
                                          .onPressed = [holder, typed] {
                                              if (*holder)
                                                  closeEnclosingLayer(*holder, QVariant(typed ? typed->text().trimmed()
                                                                                              : QString()));
                                          },
                                          .emphasized = true});
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Изменить текст")), .content = field, .actions = {cancel, save}});
    *holder = dialog;
    closeWithPage(dialog);
    auto asking = showVelminaDialog(this, dialog);
    const std::optional<QVariant> result = co_await std::move(asking);
    if (!self || !m_screen || !m_screen->isMounted() || m_selection.chatId != chatId || !result)
        co_return;
    const QString text = result->toString();
    if (text.isEmpty())
        co_return;
    auto saving = m_state.sending().editScheduledMessage(id, text);
    const std::optional<QString> error = co_await std::move(saving);
    if (!self || !m_screen || !m_screen->isMounted() || m_selection.chatId != chatId)
        co_return;
    showSnack({.text = error.value_or(l10n::tr(QStringLiteral("Отложенное сообщение изменено.")))});
}

void ChatDetailScreen::openDownloadedFile(const DownloadProgress &record)
{
    // Only the path the manager saved to; the bar's record is its own.
    const std::optional<QString> path = record.savedPath;
    if (m_state.downloads().openSavedDownload(path)) {
        m_state.downloads().manager().removeInline(path.value_or(QString()));
        return;
    }
    showSnack({.text = l10n::tr(QStringLiteral("Не удалось открыть папку Velmina"))});
}

void ChatDetailScreen::setStickerPickerFactory(StickerPickerFactory factory)
{
    m_stickerPickerFactory = std::move(factory);
    delete m_stickerPanel;
    m_stickerPanel = nullptr;
    syncComposer();
}

void ChatDetailScreen::syncBotPanel(bool composerShown)
{
    if (!m_botPanel || !m_screen)
        return;
    ChatPagePanels::PanelRoom room;
    room.screenHeight = this->height();
    room.measuredComposerHeight = m_composerBlock ? m_composerBlock->sizeHint().height() : 0;
    room.composerEstimate = m_lengths.composerEstimate;
    room.headerHeight = m_lengths.headerHeight;
    const double screenHeight = window() ? window()->height() : this->height();
    // The sticker panel: 48 % of the window within 330 to 440.
    const bool stickers = composerShown && m_stickerPickerFactory && m_screen->panels().stickerPanelOpen();
    if (stickers && !m_stickerPanel) {
        m_stickerPanel = m_stickerPickerFactory([this](const QString &sticker) {
            if (m_screen)
                spawnDetached(m_screen->panels().sendStickerFromPanel(sticker));
        });
        m_stickerPanel->setParent(m_chatBody);
        m_stickerPanel->setObjectName(QStringLiteral("sticker-panel"));
    }
    const bool offered = m_replyKeyboard && BotMenu::showsKeyboard(*m_replyKeyboard);
    const bool keyboard = !stickers && composerShown && offered && m_screen->panels().botKeyboardOpen();
    double panel = 0;
    if (stickers) {
        panel = ChatPagePanels::panelMaxHeight(room, std::clamp(0.48 * screenHeight, 330.0, 440.0));
    } else if (keyboard) {
        m_botPanel->setMarkup(*m_replyKeyboard);
        const double wanted = BotMenu::panelHeight(*m_replyKeyboard, 0, screenHeight);
        panel = std::min(wanted, ChatPagePanels::panelMaxHeight(room, std::numeric_limits<double>::max() / 4));
    }
    m_panelHeight = std::max(0.0, std::floor(panel));
    m_botPanel->setVisible(keyboard && m_panelHeight > 0);
    if (m_stickerPanel)
        m_stickerPanel->setVisible(stickers && m_panelHeight > 0);
    placeBotPanel();
}

void ChatDetailScreen::placeBotPanel()
{
    // As wide as the composer, centred like it, along the bottom.
    const int width = std::min(m_chatBody->width(), int(ChatPaneContentFrame::kMaxWidth));
    const int height = int(m_panelHeight);
    for (QWidget *panel : {static_cast<QWidget *>(m_botPanel), m_stickerPanel})
        if (panel && !panel->isHidden()) {
            panel->setGeometry((m_chatBody->width() - width) / 2, m_chatBody->height() - height, width, height);
            panel->raise();
        }
}

} // namespace velmina
