// The composer's one-shot options on the chat page: the floating toolbar's
// schedule and timer entries and their menus (the pickers and the chat's
// scheduled messages are the scheduled part's), and the bot keyboard's
// place under the composer. The options themselves live in the screen's state and are used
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
#include "ui/chat/chat_header_glyphs.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/chat/chat_page_scheduled.h"
#include "ui/chat/composer_send_options.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <cmath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <limits>

namespace velmina {
namespace {

// Feeds the floating toolbar and carries its menu choices into the screen state.
// applyActionToolbar() builds a new config from that state on each call; its callbacks start the
// two menu coroutines, which wait for a pick, check that page and chat are still the same, store
// the value in m_screen and call syncComposer(). The second half shares out the space under the
// composer: syncBotPanel() decides between the sticker panel and the bot keyboard and settles
// m_panelHeight, then placeBotPanel() turns that height into geometry. Opening a finished download
// stands apart from both.
VelminaIcon sendOptionCheckIcon() { return hugeIcon(0xF2D4); }
VelminaIcon sendOptionCalendarIcon() { return chat_header_glyphs::calendar(); }

} // namespace

void ChatDetailScreen::applyActionToolbar()
{
    if (!m_screen || !m_toolbar)
        return;
    ChatDetailScreenState &screen = *m_screen;
    // Never while a message is edited or a forward is prepared.
    const bool exists = !screen.editingMessage() && !screen.forwardSession() && !screen.messageSelection().active() &&
                        m_composerBlock && !m_composerBlock->isHidden();
    ComposerActionToolbarConfig config;
    // Text alone is not enough: with text typed while messages are being chosen, exists is false
    // and the toolbar stays hidden.
    config.visible = exists && screen.composerHasText();
    config.scheduleLabel = scheduleLabel(screen.scheduledAt(), m_scheduled->localNow());
    config.timerLabel = selfDestructLabel(screen.selfDestructSeconds());
    // The callback returns at once and the menu runs on as a detached coroutine, which has to
    // guard itself against the page going away.
    config.onSchedule = [this] { spawnDetached(showScheduleMenu()); };
    config.onTimer = [this] { spawnDetached(showSelfDestructMenu()); };
    config.assistantActive = m_assistant && m_assistant->isOpen();
    config.onAssistant = [this] { m_assistant->toggle(); };
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    // Without an options store the option's default decides. When the flag is off, onExpand stays
    // empty and the toolbar is handed no expand action.
    if (m_options ? m_options->readFlag(scope, ChatOption::expandComposer)
                  : chatOptionDefault(ChatOption::expandComposer))
        config.onExpand = [this] { openExpandedComposer(); };
    // Read before the move below, because config is not to be relied on once it has been handed
    // over.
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
    // No timer reads as 0, so a zero entry among the choices carries the check mark while the
    // timer is off.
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
    // self is tested first, since the page may be destroyed during the wait and the later tests
    // read its members. The chat id is compared because the same page can switch chats meanwhile,
    // and a timer picked for one chat must not land in another.
    if (!self || !chosen || !m_screen || !m_screen->isMounted() || m_selection.chatId != chatId)
        co_return;
    bool parsed = false;
    const qint64 seconds = chosen->toLongLong(&parsed);
    if (!parsed)
        co_return;
    // Zero is stored as no timer: "0" becomes nullopt, while "30" becomes 30 seconds.
    m_screen->setSelfDestructSeconds(seconds > 0 ? std::optional<qint64>(seconds) : std::nullopt);
    syncComposer();
}

QCoro::Task<> ChatDetailScreen::showScheduleMenu()
{
    if (!m_screen)
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    const QString chatId = m_selection.chatId;
    // Holds its own copies of self and chatId and tests self before reading through it, so it can
    // be called after the page is gone. Both waits below are followed by it.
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
    // Read after the menu closes, so the time the menu stood open does not make the presets stale.
    const QDateTime now = m_scheduled->localNow();
    std::optional<QDateTime> at = m_screen->scheduledAt();
    if (*chosen == u"later") {
        at = scheduleLaterTime(now);
    } else if (*chosen == u"tomorrow") {
        at = scheduleTomorrowTime(now);
    } else if (*chosen == u"custom") {
        // The picker starts from the time the "later" entry would set. Cancelling it keeps the
        // earlier schedule, since nothing is stored before the end.
        auto picking = m_scheduled->pickDateTime(scheduleLaterTime(now), now);
        const std::optional<QDateTime> picked = co_await std::move(picking);
        if (!picked || !shown())
            co_return;
        at = picked;
    } else if (*chosen == u"list") {
        // Opening the list is no choice of time: it returns before setScheduledAt(), so a time
        // already set survives.
        spawnDetached(m_scheduled->openList());
        co_return;
    } else if (*chosen == u"off") {
        at.reset();
    } else {
        co_return;
    }
    m_screen->setScheduledAt(at);
    syncComposer();
}

// A successful opening drops the inline record; a failed one keeps it and shows a snack. The path
// is copied out of the record first, so the removal cannot take it away.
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
    // The old panel came from the previous factory. Its pointer must be cleared, as syncBotPanel()
    // makes a new panel only when there is none, and placeBotPanel() uses whatever it points to.
    delete m_stickerPanel;
    m_stickerPanel = nullptr;
    syncComposer();
}

// Stickers win over the keyboard, so at most one of the two shows. With composerShown false
// neither is open and the height falls to 0.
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
    // Made at the first opening and then kept. setParent() leaves a widget hidden, so the panel
    // appears only through setVisible() below; m_chatBody owns it from here.
    if (stickers && !m_stickerPanel) {
        m_stickerPanel = m_stickerPickerFactory([this](const QString &sticker) {
            if (m_screen)
                spawnDetached(m_screen->panels().sendStickerFromPanel(sticker));
        });
        m_stickerPanel->setParent(m_chatBody);
        m_stickerPanel->setObjectName(QStringLiteral("sticker-panel"));
    }
    const bool offered = m_replyKeyboard && BotMenu::showsKeyboard(*m_replyKeyboard);
    // offered also proves that m_replyKeyboard holds a value, which the dereferences under
    // keyboard depend on.
    const bool keyboard = !stickers && composerShown && offered && m_screen->panels().botKeyboardOpen();
    double panel = 0;
    if (stickers) {
        // A window 600 high asks for 288 and gets 330, 800 gives 384, and 1000 asks for 480 and
        // gets 440; panelMaxHeight() then weighs that against the room.
        panel = ChatPagePanels::panelMaxHeight(room, std::clamp(0.48 * screenHeight, 330.0, 440.0));
    } else if (keyboard) {
        m_botPanel->setMarkup(*m_replyKeyboard);
        const double wanted = BotMenu::panelHeight(*m_replyKeyboard, 0, screenHeight);
        panel = std::min(wanted, ChatPagePanels::panelMaxHeight(room, std::numeric_limits<double>::max() / 4));
    }
    // Whole pixels and never negative: 383.7 becomes 383. A result of 0 hides both panels below.
    m_panelHeight = std::max(0.0, std::floor(panel));
    m_botPanel->setVisible(keyboard && m_panelHeight > 0);
    if (m_stickerPanel)
        m_stickerPanel->setVisible(stickers && m_panelHeight > 0);
    // Comes after the visibility is set, because hidden panels are skipped there.
    placeBotPanel();
}

void ChatDetailScreen::placeBotPanel()
{
    // As wide as the composer, centred like it, along the bottom.
    const int width = std::min(m_chatBody->width(), int(ChatPaneContentFrame::kMaxWidth));
    const int height = int(m_panelHeight);
    // isHidden() asks about the panel's own state, so a panel is placed even while the page around
    // it is not on screen yet.
    for (QWidget *panel : {static_cast<QWidget *>(m_botPanel), m_stickerPanel})
        if (panel && !panel->isHidden()) {
            panel->setGeometry((m_chatBody->width() - width) / 2, m_chatBody->height() - height, width, height);
            panel->raise();
        }
}

} // namespace velmina
