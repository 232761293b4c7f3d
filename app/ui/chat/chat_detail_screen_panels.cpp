// The page's side of the panels under the composer: the bot's reply
// keyboard and the sticker panel (the panels part, ui/chat/chat_page_panels,
// says which stands and what it sends), their height and their place along
// the body's bottom, which lifts the composer.

#include "ui/chat/chat_detail_screen.h"

#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_composer_view.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "ui/composer/bot_menu.h"
#include "ui/stickers/sticker_picker.h"
#include "utils/async.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmina {

void ChatDetailScreen::syncBotPanel(bool composerShown)
{
    if (!m_botPanel || !m_screen)
        return;
    ChatPagePanels::PanelRoom room;
    room.screenHeight = this->height();
    room.measuredComposerHeight = m_composer ? m_composer->blockHeight() : 0;
    room.composerEstimate = m_lengths.composerEstimate;
    room.headerHeight = m_lengths.headerHeight;
    const double screenHeight = window() ? window()->height() : this->height();
    // The sticker panel: 48 % of the window within 330 to 440.
    const bool stickers = composerShown && m_stickerPickerFactory && m_screen->panels().stickerPanelOpen();
    const bool opening = stickers && !m_stickerPanelOpen;
    m_stickerPanelOpen = stickers;
    if (opening && m_stickerPanel) {
        // The panel is kept between openings; each one shows the shelf as
        // it is now (a pack made meanwhile) from the start.
        if (auto *picker = qobject_cast<StickerPicker *>(m_stickerPanel))
            picker->reopen();
    }
    if (stickers && !m_stickerPanel) {
        m_stickerPanel = m_stickerPickerFactory({
            .onPick =
                [this](const QString &sticker) {
                    if (m_screen)
                        spawnDetached(m_screen->panels().sendStickerFromPanel(sticker));
                },
            .onEmoji =
                [this](const QString &emoji) {
                    if (m_screen)
                        m_screen->insertEmojiIntoComposer(emoji);
                },
            .onClose =
                [this] {
                    if (m_screen)
                        m_screen->panels().closeStickerPanel();
                },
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
