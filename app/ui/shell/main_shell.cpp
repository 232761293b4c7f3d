/*
 * Builds the five-tab main view and keeps its navigation in step with the app state, the stored
 * options and the window size. selectTab() swaps the visible page, refreshNavigation() turns state
 * and options into the bar, the rail and the menu's shortcuts, and relayout() turns the size into
 * a layout decision and places everything by it. They share m_currentTab, m_detailOpen and
 * m_decision, which together settle whether the bottom bar and the audio bar are shown. Chat pages
 * come from one factory, and requests to open a chat bring the chats tab forward. Work that needs
 * a running event loop, such as showing notices, starts from a zero timer set in the constructor.
 */
#include "ui/shell/main_shell.h"

#include "state/winter/winter_game_server.h"

#include "ui/shell/menu_tab.h"
#include "ui/shell/posts_shell_deps.h"
#include "ui/settings/settings_search.h"
#include "ui/shell/settings_pages.h"

#include "l10n/tr.h"
#include "services/desktop_commands.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chats/chats_tab.h"
#include "ui/chats/security_warning_banner.h"
#include "ui/call_history/calls_tab.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/new_chat/bot_token_dialog.h"
#include "ui/glass/glass_backdrop.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_page_factory.h"
#include "state/playback/voice_playback_controller.h"
#include "ui/playback/global_audio_playback_bar.h"
#include "ui/settings/account_center_screen.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/gifts/gift_notice_presenter.h"
#include "ui/gifts/gift_pages.h"
#include "ui/posts/posts_social_shell.h"
#include "ui/new_chat/create_chat_screen.h"
#include "ui/new_chat/search_users_screen.h"
#include "ui/settings/profile_qr_screen.h"
#include "ui/shell/workspaces.h"
#include "services/security_service.h"
#include "state/playback/voice_transcripts.h"
#include "utils/async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Takes charge of the page: if the navigator is gone or was never found, the page is deleted here,
// since nobody else would own it.
QCoro::Task<> pushPage(QPointer<Navigator> navigator, QWidget *page)
{
    if (!navigator) {
        delete page;
        co_return;
    }
    auto pushing = navigator->push(page);
    co_await std::move(pushing);
}

// Draws its one child faded in and moved up into place when its tab turns
// current: opacity 0.35 to 1 and 8 px down to none over 170 ms, ease-out
// cubic; at once under reduced motion.
class TabEntrance : public QWidget {
public:
    // The tab current when the shell is built shows without the entrance.
    TabEntrance(QWidget *child, bool active)
        : m_child(child)
        , m_active(active)
    {
        // The child now belongs to this widget and is destroyed with it.
        child->setParent(this);
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
        connect(m_animation, &QVariantAnimation::finished, this, [this] { apply(1); });
    }

    void setActive(bool active)
    {
        // A repeated call with the same value must not restart the entrance.
        if (active == m_active)
            return;
        m_active = active;
        if (!active) {
            // Stopping early does not emit finished, so the resting state has to be set by hand;
            // otherwise a tab left in mid-entrance would come back half faded and shifted.
            m_animation->stop();
            apply(1);
            return;
        }
        const Duration duration = reducedMotionDuration(this, MainShell::kTabEntrance);
        if (duration <= Duration::zero()) {
            apply(1);
            return;
        }
        m_animation->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
        // Sets the first frame before the animation runs, so the tab does not flash at full
        // opacity first.
        apply(0);
        m_animation->start();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Applies one step of the entrance, t running from 0 to 1. At t = 0.5 the opacity is 0.35 +
    // 0.325 = 0.675 and the child sits 4 px down. Removing the effect at the end also deletes it,
    // because the widget owns its graphics effect.
    void apply(double t)
    {
        m_t = t;
        if (t >= 1) {
            // No effect at rest: the tab paints as it is.
            m_child->setGraphicsEffect(nullptr);
        } else {
            // The effect of the running entrance is reused; setting a new one for each frame would
            // delete and rebuild it every time.
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_child->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_child);
                m_child->setGraphicsEffect(effect);
            }
            effect->setOpacity(0.35 + 0.65 * t);
        }
        place();
    }
    // The child keeps its full size while shifted, so its lowest pixels are clipped during the
    // entrance and no relayout of its content is needed.
    void place() { m_child->setGeometry(0, static_cast<int>(std::lround(8 * (1 - m_t))), width(), height()); }

    QWidget *m_child;
    QVariantAnimation *m_animation;
    bool m_active = false;
    // Starts at rest, so the first resize puts a tab that never had an entrance in its final
    // place.
    double m_t = 1;
};

struct MainItem {
    QString id;
    VelminaIcon icon;
    QString label;
};

// The five main tabs in order, their labels translated: the catalog's first five.
QList<MainItem> mainItems()
{
    // A position in this list is used directly as a tab index by the rail, so the catalog must
    // begin with the same five ids in the same order as tabIds().
    QList<MainItem> items;
    for (const NavigationCatalogEntry &entry : navigationItemCatalog({}).mid(0, 5))
        items.append({entry.id, entry.item.icon, entry.item.label});
    return items;
}

// One entry of the rail: the icon on the selection indicator, a badge, and
// the label of the selected entry.
class RailEntry : public QAbstractButton {
public:
    RailEntry(const MainItem &item, QWidget *parent)
        : QAbstractButton(parent)
        , m_item(item)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(item.label);
    }

    // Sets the whole variable state of the entry in one go. The accessible name is made again each
    // time because it contains the unread count.
    void setState(bool selected, int badge)
    {
        setChecked(selected);
        m_badge = badge;
        setAccessibleName(GlassBottomNav::accessibleLabel({m_item.icon, m_item.label, badge}));
        update();
    }
    int badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        const double scale = textScalerOf(this).factor();
        const bool selected = isChecked();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF indicator(width() / 2.0 - 28, 4, 56, 32);
        // Selection wins over hover and press: a selected entry shows only the accent indicator.
        if (selected) {
            QColor fill = colors.accent;
            fill.setAlphaF(0.14);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(indicator, 16, 16);
        } else if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.subtle());
            p.drawRoundedRect(indicator, 16, 16);
        }
        const QRectF icon(indicator.center().x() - 12, indicator.center().y() - 12, 24, 24);
        VelminaIcons::paint(p, icon, m_item.icon, selected ? colors.accent : colors.textSec);
        if (m_badge > 0) {
            const QFont font = themeOf(this).textTheme.bodyMedium.withSize(9).withWeight(600).font(scale);
            const QString text = GlassBottomNav::badgeText(m_badge);
            const double w = std::max(16.0, QFontMetricsF(font).horizontalAdvance(text) + 8);
            // The right edge is fixed 10 px past the icon, so a wider count grows to the left over
            // the icon and not out of the rail.
            const QRectF badge(icon.right() + 10 - w, icon.top() - 5, w, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(colors.accent);
            p.drawRoundedRect(badge, 5, 5);
            p.setFont(font);
            p.setPen(colors.onPrimary());
            p.drawText(badge, Qt::AlignCenter, text);
        }
        if (selected) {
            QFont font = themeOf(this).textTheme.bodyMedium.withSize(12).withWeight(700).font(scale);
            // The indicator ends at 36, so the label takes 40 to 58 px of the entry's height and
            // stays within the 64 px that the rail gives it.
            const QRectF label(2, indicator.bottom() + 4, width() - 4, 18);
            // One line, scaled down to fit the rail.
            const double advance = QFontMetricsF(font).horizontalAdvance(m_item.label);
            // For a 12 px font and a label 100 px wide in a 68 px box, the size becomes 12 * 68 /
            // 100, cut to 8. Below 6 px it shrinks no further, even if the label then does not
            // fit.
            if (advance > label.width() && advance > 0)
                font.setPixelSize(std::max(6, static_cast<int>(font.pixelSize() * label.width() / advance)));
            p.setFont(font);
            p.setPen(colors.accent);
            p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, m_item.label);
        }
    }
    // The hover fill depends on underMouse(), so entering and leaving must ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    MainItem m_item;
    int m_badge = 0;
};

// The vertical navigation of large windows, 72 px wide on glass.
class NavigationRail : public QWidget {
public:
    explicit NavigationRail(std::function<void(int)> onSelect)
    {
        setObjectName(QStringLiteral("primary-navigation-rail"));
        GlassSurfaceOptions options;
        options.borderRadius = CornerRadii::all(0);
        m_surface = new VelminaGlassSurface(options, this);
        const QList<MainItem> items = mainItems();
        for (int i = 0; i < items.size(); ++i) {
            auto *entry = new RailEntry(items.at(i), m_surface);
            entry->setObjectName(QStringLiteral("rail-item-%1").arg(i));
            // The clicked entry has already flipped its own checked state. Putting it back first
            // matters most for a click on the current tab: selectTab() may return without
            // refreshing, and the entry would stay unchecked.
            connect(entry, &QAbstractButton::clicked, this, [this, i, onSelect] {
                sync(m_selected, m_unread); // the shell decides the selection
                if (onSelect)
                    onSelect(i);
            });
            m_entries.append(entry);
        }
    }

    // Only the first entry, chats, carries the unread count. Both values are kept so that a click
    // can restore the entries without asking the shell.
    void sync(int selected, int unread)
    {
        m_selected = selected;
        m_unread = unread;
        for (int i = 0; i < m_entries.size(); ++i)
            m_entries[i]->setState(i == selected, i == 0 ? unread : 0);
    }
    const QList<RailEntry *> &entries() const { return m_entries; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_surface->setGeometry(rect());
        constexpr int entryHeight = 64;
        // Five entries make a group of 320 px. In a rail 800 px high the top is 240 * 0.85 = 204
        // instead of the exact middle at 240. When the rail is shorter than the group, the entries
        // start at 0 and the last ones are cut off.
        const int group = entryHeight * static_cast<int>(m_entries.size());
        // A little above the middle.
        const int top = std::max(0, static_cast<int>(std::lround((height() - group) / 2.0 * 0.85)));
        for (int i = 0; i < m_entries.size(); ++i)
            m_entries[i]->setGeometry(0, top + i * entryHeight, width(), entryHeight);
    }

private:
    VelminaGlassSurface *m_surface;
    QList<RailEntry *> m_entries;
    int m_selected = 0;
    int m_unread = 0;
};

} // namespace

// ---- EmptyConversationPane ------------------------------------------------------

EmptyConversationPane::EmptyConversationPane(const VelminaIcon &icon, const QString &title, const QString &subtitle,
                                             QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(l10n::tr(title))
    , m_subtitle(l10n::tr(subtitle))
{
    // The texts were translated once, on construction, so the pane keeps the language it was built
    // in.
    setObjectName(QStringLiteral("empty-conversation-pane"));
    // One element for assistive technology.
    setAccessibleName(m_title + QStringLiteral(". ") + m_subtitle);
}

// Measures both texts first and only then draws, because the icon, title and subtitle are centred
// vertically as one block.
void EmptyConversationPane::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const double scale = textScalerOf(this).factor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), colors.bgBody);
    // The text column is at most 272 px; a pane 300 px wide leaves 252.
    const double boxWidth = std::min(320.0, static_cast<double>(width())) - 48;
    TextStyle titleStyle = themeOf(this).textTheme.bodyMedium.withSize(22).withWeight(400);
    titleStyle.families = familiesWithEmoji(displayFontFamilyOf(this));
    const QFont titleFont = titleStyle.font(scale);
    const QFont subtitleFont = themeOf(this).textTheme.bodyMedium.withSize(13).font(scale);
    const QString &title = m_title;
    const QString &subtitle = m_subtitle;
    const QRectF titleBounds = QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, boxWidth, 1000),
                                                                      Qt::AlignHCenter | Qt::TextWordWrap, title);
    // 1.35 line height for the subtitle.
    const double subtitleLine = 13 * scale * 1.35;
    const QRectF subtitleBounds = QFontMetricsF(subtitleFont).boundingRect(QRectF(0, 0, boxWidth, 1000),
                                                                            Qt::AlignHCenter | Qt::TextWordWrap, subtitle);
    // The wrapped height is turned into a line count, which is then priced at the subtitle's own
    // line height. Two lines at scale 1 count as 2 * 17.55 = 35.1 px.
    const int subtitleLines = std::max(1, static_cast<int>(std::ceil(subtitleBounds.height() / QFontMetricsF(subtitleFont).lineSpacing())));
    const double total = 72 + 16 + titleBounds.height() + 8 + subtitleLines * subtitleLine;
    double y = (height() - total) / 2;
    const double left = (width() - boxWidth) / 2;
    // The 34 px icon is centred in a 72 px block, with 19 px above and below it.
    VelminaIcons::paint(p, QRectF(width() / 2.0 - 17, y + 19, 34, 34), m_icon, colors.textSec);
    y += 72 + 16;
    p.setFont(titleFont);
    p.setPen(colors.textMain);
    p.drawText(QRectF(left, y, boxWidth, titleBounds.height()), Qt::AlignHCenter | Qt::TextWordWrap, title);
    y += titleBounds.height() + 8;
    p.setFont(subtitleFont);
    p.setPen(colors.textSec);
    p.drawText(QRectF(left, y, boxWidth, subtitleLines * subtitleLine + 4), Qt::AlignHCenter | Qt::TextWordWrap,
               subtitle);
}

// ---- MainShell ------------------------------------------------------------------

const QStringList &MainShell::tabIds()
{
    // An id's position here is its tab index throughout the shell: in m_pages, in m_detailOpen, in
    // the rail and in the literal numbers given to selectTab(). The ids are also compared with the
    // stored bar items, so a renamed id would no longer match what users have saved.
    static const QStringList ids{QStringLiteral("chats"), QStringLiteral("calls"), QStringLiteral("contacts"),
                                 QStringLiteral("posts"), QStringLiteral("menu")};
    return ids;
}

QString MainShell::noticeText(const QString &text)
{
    // Empty lines count too. With a limit of 3, a text of the lines a, b, c, d is cut to a, b and
    // c with an ellipsis after the c.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= kNoticeMaxLines)
        return text;
    lines = lines.mid(0, kNoticeMaxLines);
    lines.last().append(QChar(0x2026));
    return lines.join(QLatin1Char('\n'));
}

MainShell::MainShell(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    // The transcripts of voice messages, one map for every chat of the run.
    , m_transcripts(new VoiceTranscripts(this))
{
    // A factory handed in is used as it is; otherwise the shell makes one as its child. The posts
    // dependencies are passed as a function and not as a value because postsDeps() reads
    // m_chatPages, which is not set until this factory exists.
    m_chatPages = m_deps.chatPages;
    if (!m_chatPages)
        m_chatPages = new ChatPageFactory({.state = m_deps.state,
                                       .options = m_deps.options,
                                       .commands = m_deps.commands,
                                       .playback = m_deps.voicePlayback,
                                       .recording = m_deps.recording,
                                       .shell = m_deps.shell,
                                       .lifecycle = m_deps.lifecycle,
                                       .messenger = m_deps.messenger,
                                       .transcripts = m_transcripts,
                                       .protection = securityViewerProtection(m_deps.security),
                                       .stickerPicker = true,
                                       .posts = [this] { return postsDeps(); }},
                                      this);
    setObjectName(QStringLiteral("MainShell"));
    if (WinterGame *game = m_deps.winterGame) {
        game->setServer(winterServer(m_deps.state, *game));
        spawnDetached(game->sync());
    }
    // The tabs are what the bar's glass shows through.
    new GlassBackdrop(this);
    // A first decision for the workspaces built below. The widget may not have its real size yet,
    // so each side is taken as at least 1; relayout() decides again at the end of the constructor
    // and on every resize.
    m_decision = resolveAdaptiveLayout(BoxConstraints::tight(std::max(1, width()), std::max(1, height())));

    m_railBox = new QWidget(this);
    m_railBox->setObjectName(QStringLiteral("navigation-rail-box"));
    m_rail = new NavigationRail([this](int index) { selectTab(index); });
    m_rail->setParent(m_railBox);

    m_tabArea = new QWidget(this);
    m_navScope = new AdaptiveNavigationScope(m_tabArea, true, false);
    // Without a playback controller there is no audio bar, and placeAudioBar() returns at once.
    if (m_deps.voicePlayback) {
        m_audioBar = new GlobalAudioPlaybackBar(*m_deps.voicePlayback, m_tabArea);
        m_audioBarEmpty = new QWidget(m_tabArea);
        m_audioBarEmpty->setObjectName(QStringLiteral("global-audio-player-empty"));
        m_audioBarEmpty->setGeometry(8, 54, 0, 0);
        m_audioBar->hide();
        connect(m_deps.voicePlayback, &VoicePlaybackStrip::changed, this, [this] { placeAudioBar(); });
    }

    // Makes the callback by which a workspace reports that its detail opened or closed, bound to
    // that workspace's tab index.
    const auto detailChanged = [this](int tab) { return [this, tab](bool open) { setDetailOpen(tab, open); }; };
    // For callbacks that can run when the shell is already gone: timers, commands and the links
    // inside the pages.
    QPointer<MainShell> self(this);

    // 0: the chats workspace, which also takes the window's open requests.
    m_chats = new LargeChatsWorkspace(
        {.masterBuilder = [this](LargeChatsWorkspace::Select select) -> QWidget * {
             auto *list = new ChatsTab(m_deps.state, std::move(select), m_deps.options);
             connect(this, &MainShell::folderRequested, list, &ChatsTab::showFolder);
             list->setPageOpeners([this] { openNewChat(); }, [this] { openSearch(); });
             list->securityBanner()->setAccountCenterPage(
                 [state = &m_deps.state] { return new AccountCenterScreen(*state); });
             list->setProperty("storageKey", QStringLiteral("large-chat-list"));
             // The pointer must be set before placeAudioBar(), which tells the new list whether
             // the audio bar lies over it. A list built while something plays would otherwise not
             // hear of it until the next change.
             m_chatList = list;
             placeAudioBar();
             return list;
         },
         .detailBuilder = [this](const ChatSelection &selection, bool showBack, std::function<void()> close) -> QWidget * {
             return m_chatPages->build(selection, showBack, std::move(close));
         },
         .emptyDetail = new EmptyConversationPane(hugeIcon(0xF24C), QStringLiteral("Выберите чат"),
                                                  QStringLiteral("Переписка откроется здесь, а список останется рядом.")),
         .onDetailChanged = detailChanged(0),
         .requests = &m_deps.requests},
        m_decision);
    m_chats->setObjectName(QStringLiteral("large-chats-workspace"));

    // Shared by calls and contacts. Only the chat's id and title are passed on to the factory from
    // the selection.
    const auto chatDetail = [this](const ChatSelection &selection, bool showBack,
                                   std::function<void()> close) -> QWidget * {
        return m_chatPages->build({.chatId = selection.chatId, .title = selection.title}, showBack, std::move(close));
    };
    // 1 and 2: calls and contacts beside the chat picked from them.
    m_calls = new LargeChatsWorkspace(
        {.masterBuilder = [this](LargeChatsWorkspace::Select select) -> QWidget * {
             auto *tab = new CallsTab({.state = m_deps.state, .onOpenChat = std::move(select)});
             tab->setProperty("storageKey", QStringLiteral("large-calls-list"));
             return tab;
         },
         .detailBuilder = chatDetail,
         .emptyDetail = new EmptyConversationPane(iconly(0xE91B), QStringLiteral("Выберите звонок"),
                                                  QStringLiteral("История останется слева, а переписка откроется здесь.")),
         .onDetailChanged = detailChanged(1)},
        m_decision);
    m_calls->setObjectName(QStringLiteral("large-calls-workspace"));
    m_contacts = new LargeChatsWorkspace(
        {.masterBuilder = [this](LargeChatsWorkspace::Select select) -> QWidget * {
             // The workspace shows the chosen chat beside the list, or over
             // it on a narrow window.
             return new ContactsTab({.state = m_deps.state,
                                     .onOpenChat = std::move(select),
                                     .openSearch = [this] { openSearch(); },
                                     .copy = copyToSystemClipboard,
                                     .profileQrPage = [this](UserPtr user) -> QWidget * {
                                         return new ProfileQrScreen(
                                             {.user = std::move(user), .preferences = m_deps.state.preferences()});
                                     }});
         },
         .detailBuilder = chatDetail,
         .emptyDetail = new EmptyConversationPane(iconly(0xE95B), QStringLiteral("Выберите контакт"),
                                                  QStringLiteral("Контакты останутся слева, а выбранный чат откроется здесь.")),
         .onDetailChanged = detailChanged(2)},
        m_decision);
    m_contacts->setObjectName(QStringLiteral("large-contacts-workspace"));
    // 3: posts.
    m_posts = new PostsSocialShell(m_deps.state, m_currentTab == kPostsTab, [self] {
        if (self)
            self->selectTab(0);
    }, postsDeps());
    QWidget *posts = m_posts;
    // 4: the menu beside the section picked from it; its shortcuts lead to
    // the tabs the bar does not hold.
    m_settings = new LargeSectionWorkspace(
        {.masterBuilder = [self](LargeSectionWorkspace::Select) -> QWidget * {
             // Starts as an empty holder. refreshNavigation() finds it by this object name and
             // fills it with the menu, since the menu's shortcuts depend on which tabs the bar
             // holds; renaming it here alone would leave the menu blank.
             auto *holder = new QWidget;
             holder->setObjectName(QStringLiteral("menu-holder"));
             return holder;
         },
         .emptyDetail = new EmptyConversationPane(iconly(0xE94D), QStringLiteral("Выберите раздел"),
                                                  QStringLiteral("Категории останутся слева, а настройки откроются здесь.")),
         .onDetailChanged = detailChanged(4)},
        m_decision);
    m_settings->setObjectName(QStringLiteral("large-settings-workspace"));

    // The order must match tabIds(), because wrapTab() names each page by its index and
    // selectTab() picks pages by it.
    const std::array<QWidget *, kTabCount> contents{m_chats, m_calls, m_contacts, posts, m_settings};
    for (int i = 0; i < kTabCount; ++i)
        wrapTab(i, contents[i]);

    m_nav = new GlassBottomNav({}, m_tabArea);
    m_rail->setParent(m_railBox);

    // Keeps the request from opening a chat behind another tab.
    connect(&m_deps.requests, &ChatOpenRequests::revealChatsChanged, this, [this] {
        // An open request always lands on the chats tab.
        selectTab(0);
    });
    connect(&m_deps.state, &AppState::changed, this, [this] { refreshNavigation(); });
    if (m_deps.options)
        connect(m_deps.options, &LocalChatOptions::changed, this, [this] { refreshNavigation(); });
    registerCommands();
    // Runs once control is back in the event loop, after the constructor's caller has finished its
    // work. The shell may be destroyed before that, hence the check.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFirstFrame();
    });
    // These two come last because they touch the bar, the rail, the workspaces and the pages,
    // which must all exist by now. The bar gets its items first, as relayout() reads its floating
    // flag and its size.
    refreshNavigation();
    relayout();
}

MainShell::~MainShell()
{
    // The open chat page closes with the shell and tells the state so; the
    // shell's half-destroyed views must not hear of it.
    disconnect(&m_deps.state, nullptr, this, nullptr);
    if (LiveSessionMiniBannerRouteObserver *routes = LiveSessionMiniBannerRouteObserver::of(this))
        routes->unsubscribe(this);
    // Leaves no callback of a dead shell behind in the commands object. The tab selector is a
    // single slot and not a list, so it is emptied only if this shell had registered commands.
    for (const auto &remove : m_commandRemovers)
        remove();
    if (!m_commandRemovers.empty() && m_deps.commands)
        m_deps.commands->tabSelector = nullptr;
}

void MainShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page that holds the shell now; one pushed or replaced before is
    // forgotten.
    if (LiveSessionMiniBannerRouteObserver *routes = LiveSessionMiniBannerRouteObserver::of(this))
        routes->subscribe(this, this, [this] {
            if (m_chatList)
                m_chatList->reportBannerPlacement();
        });
}

// Nests the content in a TabEntrance and that in a RetainedPane. selectTab() casts the pane's
// child back to TabEntrance without a check, so the nesting must stay this way. Only the current
// tab starts visible; the others exist but are kept offstage, so switching back does not rebuild
// them.
QWidget *MainShell::wrapTab(int index, QWidget *content)
{
    auto *entrance = new TabEntrance(content, index == m_currentTab);
    auto *pane = new RetainedPane(entrance, m_tabArea);
    pane->setObjectName(QStringLiteral("tab-page-") + tabIds().at(index));
    m_pageScopes[index] = new PaneVisibilityScope(pane, index == m_currentTab);
    pane->setOffstage(index != m_currentTab);
    m_pages[index] = pane;
    GlassBackdrop::addSource(pane);
    return pane;
}

void MainShell::registerCommands()
{
    DesktopCommands *commands = m_deps.commands;
    if (!commands)
        return;
    QPointer<MainShell> self(this);
    // Wraps an action so that it runs only while the shell is alive and nothing covers it.
    // Otherwise the listener answers false and does nothing, so a new chat shortcut cannot act
    // underneath a dialog.
    const auto when = [self](std::function<void(MainShell &)> action) {
        return [self, action]() -> bool {
            if (!self || !self->isOnTop())
                return false;
            action(*self);
            return true;
        };
    };
    m_commandRemovers.push_back(commands->listen(DesktopCommand::globalSearch, when([](MainShell &shell) {
        shell.openSearch();
    })));
    m_commandRemovers.push_back(commands->listen(DesktopCommand::newChat, when([](MainShell &shell) {
        shell.openNewChat();
    })));
    m_commandRemovers.push_back(
        commands->listen(DesktopCommand::settings, when([](MainShell &shell) { shell.selectTab(4); })));
    m_commandRemovers.push_back(
        commands->listen(DesktopCommand::previousChat, when([](MainShell &shell) { shell.stepChat(-1); })));
    m_commandRemovers.push_back(
        commands->listen(DesktopCommand::nextChat, when([](MainShell &shell) { shell.stepChat(1); })));
    // The digit keys choose a tab even under a page (the keys' handler
    // returns to the first page first).
    commands->tabSelector = [self](int index) {
        if (self && index >= 0 && index < kTabCount)
            self->selectTab(index);
    };
}

NewChatContext MainShell::newChatContext()
{
    // Pages opened from here are always built with a back button, unlike those in a workspace,
    // which decides that for itself.
    return {.state = &m_deps.state,
            .chatPage = [this](const ChatSelection &selection, std::function<void()> close) -> QWidget * {
                return m_chatPages->build(selection, true, std::move(close));
            },
            .posts = postsDeps()};
}

void MainShell::openNewChat()
{
    // The task runs on after this call returns, so it gets a guarded pointer to the shell.
    spawnDetached(openCreateChat(QPointer<QWidget>(this), newChatContext()));
}

void MainShell::openSearch()
{
    spawnDetached(withoutResult(openInRightPanel(this, new SearchUsersScreen(newChatContext()))));
}

void MainShell::afterFirstFrame()
{
    // Notices queued before this wait for the state's next notification.
    connect(&m_deps.state, &AppState::changed, this, &MainShell::drainNotices);
    m_listeningToNotices = true;
    m_deps.state.chatStates().load(std::optional(m_deps.state.currentUserId()));
    auto *gifts = new GiftNoticePresenter(m_deps.state, this, [this] { openOwnGifts(this); });
    gifts->start();
}

// Tells whether the user can see and use the shell itself. It is false while the shell is hidden,
// while a modal layer is up, or while a page covers it at any level of nested navigators.
bool MainShell::isOnTop() const
{
    if (!isVisible())
        return false;
    if (OverlayHost *host = OverlayHost::of(this); host && host->hasModalLayer())
        return false;
    // Every navigator above the shell must show the page that holds it.
    const QWidget *inner = this;
    // With a settings page pushed above the shell, top() is that page while routePageOf() gives
    // the one holding the shell, so they differ. The climb goes on from each navigator to the one
    // around it, since an outer one may be covered as well.
    for (Navigator *navigator = Navigator::of(this); navigator; navigator = Navigator::of(navigator)) {
        if (navigator->routePageOf(inner) != navigator->top())
            return false;
        inner = navigator;
    }
    return true;
}

void MainShell::selectTab(int index)
{
    if (index < 0 || index >= kTabCount)
        return;
    // Choosing the current tab again normally does nothing. While a folder is highlighted on the
    // bar it has to go on, so that the highlight returns from the folder to the chats item.
    if (index == m_currentTab && !m_highlighted)
        return;
    const int previous = m_currentTab;
    m_currentTab = index;
    m_highlighted.reset();
    if (previous != index) {
        // The posts section loads, hears the service and reports its posts
        // only while its tab is the one shown.
        m_posts->setActive(index == kPostsTab);
        // The old page is taken down completely before the new one is brought up, so two tabs are
        // never marked visible together. The entrance is started last, when its pane is already
        // onstage.
        m_pageScopes[previous]->setVisible(false);
        static_cast<TabEntrance *>(m_pages[previous]->child())->setActive(false);
        m_pages[previous]->setOffstage(true);
        m_pageScopes[index]->setVisible(true);
        m_pages[index]->setOffstage(false);
        static_cast<TabEntrance *>(m_pages[index]->child())->setActive(true);
    }
    // Needed even if only the folder highlight was dropped. relayout() follows because the bottom
    // bar and the audio bar depend on whether the tab now shown has a detail open.
    refreshNavigation();
    relayout();
}

void MainShell::setDetailOpen(int tab, bool open)
{
    // A report that changes nothing ends here without another layout pass. This matters because
    // relayout() itself clears selections in the workspaces.
    if (m_detailOpen.at(tab) == open)
        return;
    m_detailOpen[tab] = open;
    relayout();
}

PostsDeps MainShell::postsDeps() const { return appPostsDeps(m_deps.state, m_deps.lifecycle, m_chatPages); }

// The key for per-user options; an empty user id means no scope at all, not a scope with an empty
// name.
std::optional<QString> MainShell::userScope() const
{
    const QString id = m_deps.state.currentUserId();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

// Runs on every change of the state or the options, so it must be repeatable at any time. The
// stored ids are reduced to those in the catalog, looked up there and given to the bar, which
// rebuilds its buttons; the rail and the menu follow from the same values.
void MainShell::refreshNavigation()
{
    const int unread = m_deps.state.chats().unreadChatsCount();
    QList<NavigationFolder> folders;
    if (m_deps.visibleFolders)
        for (const Folder &folder : m_deps.visibleFolders())
            folders.append({folder.id, folder.title});
    QHash<QString, VelminaNavigationItem> items;
    QStringList known;
    for (const NavigationCatalogEntry &entry : navigationItemCatalog(folders, unread)) {
        items.insert(entry.id, entry.item);
        known.append(entry.id);
    }

    const std::optional<QString> scope = userScope();
    const QStringList stored = m_deps.options
                                   ? m_deps.options->navigationItems(scope)
                                   : QStringList{QStringLiteral("chats"), QStringLiteral("calls"),
                                                 QStringLiteral("contacts"), QStringLiteral("posts"),
                                                 QStringLiteral("menu")};
    // Kept as a member because the bar reports a tap only as a position, which tapBarItem()
    // resolves against this list.
    m_barIds = GlassBottomNav::normalizeTabs(stored, known);
    QList<VelminaNavigationItem> shown;
    for (const QString &id : m_barIds)
        shown.append(items.value(id));
    // A folder stays highlighted only on the chats tab and while it is still on the bar; otherwise
    // the current tab is. If the bar does not hold that tab, indexOf() gives -1 and no item is
    // selected.
    const QString highlighted = m_currentTab == 0 && m_highlighted && m_barIds.contains(*m_highlighted)
                                    ? *m_highlighted
                                    : tabIds().at(m_currentTab);
    QPointer<MainShell> self(this);
    m_nav->setParams({.selectedIndex = static_cast<int>(m_barIds.indexOf(highlighted)),
                      .onTap =
                          [self](int position) {
                              // After the click has been delivered: the tap
                              // may rebuild the bar that holds the button.
                              QTimer::singleShot(0, self, [self, position] {
                                  if (self)
                                      self->tapBarItem(position);
                              });
                          },
                      .items = shown,
                      .floating = m_deps.options && m_deps.options->navigationFloating(scope),
                      .includeBottomSafeArea = true,
                      .bottomPadding = m_deps.bottomPadding});
    static_cast<NavigationRail *>(m_rail)->sync(m_currentTab, unread);

    // The menu's shortcuts lead to the tabs the bar does not hold.
    QWidget *holder = m_settings->findChild<QWidget *>(QStringLiteral("menu-holder"));
    const bool posts = m_barIds.contains(QStringLiteral("posts"));
    const bool calls = m_barIds.contains(QStringLiteral("calls"));
    const bool contacts = m_barIds.contains(QStringLiteral("contacts"));
    // One digit each for posts, calls and contacts: with posts and contacts on the bar but not
    // calls it is 101. The menu is rebuilt only when this changes, because rebuilding it on every
    // state change would throw away whatever the user is doing in it.
    const QString shape = QStringLiteral("%1%2%3").arg(posts).arg(calls).arg(contacts);
    if (holder && holder->property("shortcuts").toString() != shape) {
        holder->setProperty("shortcuts", shape);
        qDeleteAll(holder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        // A widget takes a layout only if it has none, so the old one must go before the new one
        // is made. On the first pass there is none, and deleting null does nothing.
        delete holder->layout();
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        const auto go = [self](int tab) {
            return [self, tab] {
                if (self)
                    self->selectTab(tab);
            };
        };
        box->addWidget(new MenuTab({.state = m_deps.state,
                                    .clock = m_deps.clock,
                                    .requests = &m_deps.requests,
                                    .security = m_deps.security,
                                    .lifecycle = m_deps.lifecycle,
                                    .options = m_deps.options,
                                    .desktop = m_deps.desktop,
                                    .shell = m_deps.shell,
                                    // Beside the menu only when the window splits.
                                    .openSection = [self](const SectionDetailSelection &selection) {
                                        // In a window that is not split nothing is selected in the
                                        // workspace, and false tells the menu so.
                                        if (!self || !self->m_decision.split)
                                            return false;
                                        self->m_settings->select(selection);
                                        return true;
                                    },
                                    .onOpenPosts = posts ? std::function<void()>() : go(3),
                                    .onOpenCalls = calls ? std::function<void()>() : go(1),
                                    .onOpenContacts = contacts ? std::function<void()>() : go(2),
                                    .recording = m_deps.recording}));
    }
}

// Resolves the tapped item in a fixed order: main tab, notes, folder, and finally a settings page.
void MainShell::tapBarItem(int position)
{
    // The tap arrives through a timer, and the bar may have been given fewer items in the
    // meantime.
    if (position < 0 || position >= m_barIds.size())
        return;
    const QString id = m_barIds.at(position);
    if (const int tab = static_cast<int>(tabIds().indexOf(id)); tab >= 0) {
        selectTab(tab);
        return;
    }
    if (id == QLatin1String("notes")) {
        m_deps.requests.open({.chatId = ChatsState::kLocalNotesId, .title = l10n::tr(QStringLiteral("Заметки"))});
        return;
    }
    if (id.startsWith(QLatin1String("folder:"))) {
        // The order matters: selectTab() resets the highlight, so it is set afterwards. The extra
        // refresh is needed because selectTab() refreshed without the highlight, or returned early
        // if chats was already current.
        selectTab(0);
        m_highlighted = id;
        refreshNavigation();
        m_deps.requests.requestChatList();
        // Cuts the 7 characters of the prefix, so folder:12 asks the chat list for 12.
        Q_EMIT folderRequested(id.mid(7));
        return;
    }
    const SettingsPageDeps pages{.state = m_deps.state, .security = m_deps.security, .options = m_deps.options};
    // Whatever is left and is not appearance opens the settings search. The finished page goes to
    // pushPage(), which deletes it if there is no navigator.
    QWidget *page = id == QLatin1String("appearance") ? buildSettingsPage(pages, SettingsPage::appearance)
                                                      : static_cast<QWidget *>(makeSettingsSearchScreen(pages));
    spawnDetached(pushPage(Navigator::of(this), page));
}

// Opens the neighbour of the open chat in sorted order, 1 for the next and -1 for the previous,
// going round at both ends. An empty or absent list does nothing.
void MainShell::stepChat(int direction)
{
    const ChatsState::ChatList list = m_deps.state.chats().sortedChats();
    if (!list || list->empty())
        return;
    // The chat screen records the open chat; until it has, the chat the
    // workspace shows.
    std::optional<QString> open = m_deps.state.openChatId();
    if (!open && m_chats->selection())
        open = m_chats->selection()->chatId;
    const int n = static_cast<int>(list->size());
    int at = -1;
    for (int i = 0; open && i < n; ++i)
        if (list->at(i)->id == *open)
            at = i;
    // With five chats and the first one open, previous gives (-1 % 5 + 5) % 5 = 4, the last;
    // without adding n the remainder would stay negative. If no chat is open, or the open one is
    // not in the list, next starts at the first chat and previous at the last.
    const int next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
    const ChatPtr &chat = list->at(next);
    m_deps.requests.open({.chatId = chat->id, .title = m_deps.state.chats().chatTitle(chat.get())});
}

void MainShell::drainNotices()
{
    // A reference to the state's own queue, so taking a notice removes it there. Each one is taken
    // out before it is shown, so a call that comes in meanwhile cannot show it twice.
    QStringList &queue = m_deps.state.notices();
    while (!queue.isEmpty()) {
        const QString text = queue.takeFirst();
        // Without a host the notice is dropped, not kept for later.
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(noticeText(text), std::nullopt, kNoticeShown);
    }
}

bool MainShell::bottomNavShown() const
{
    // The rail replaces the bar. Without a rail, a split window keeps the bar because the list
    // stays visible beside the detail, while in a narrow one an open detail covers the tab and
    // hides the bar.
    return !m_decision.showRail && (m_decision.split || !m_detailOpen.at(m_currentTab));
}

QList<QAbstractButton *> MainShell::railEntries() const
{
    QList<QAbstractButton *> out;
    for (RailEntry *entry : static_cast<NavigationRail *>(m_rail)->entries())
        out.append(entry);
    return out;
}

void MainShell::resizeEvent(QResizeEvent *)
{
    relayout();
}

void MainShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

ViewerProtection securityViewerProtection(SecurityService *security)
{
    // Without a service both functions stay empty.
    if (!security)
        return {};
    // The viewer reads the user's own switch and turns the window's
    // protection on and off through the app lock's service, which reaches
    // the host (the real call on Windows, nothing elsewhere).
    const QPointer<SecurityService> service = security;
    // The functions may be called after the service is gone; the switch then reads as off and
    // applying the protection does nothing.
    return {.userSetting = [service]() -> QCoro::Task<bool> {
                if (!service)
                    co_return false;
                co_return co_await service->secureScreenEnabled();
            },
            .apply = [service](bool on) {
                if (service)
                    spawnDetached(service->applyScreenProtection(on));
            }};
}

// The app-wide bar floats over the tab at 8 from the edges (over the list
// pane in a split layout) while an item is current, the full player is
// closed and the tab shows no detail; the chat's own header strip stands in
// for it there.
void MainShell::placeAudioBar()
{
    if (!m_audioBar)
        return;
    const VoicePlaybackController &player = *m_deps.voicePlayback;
    const bool shown = player.hasCurrentItem() && !player.fullPlayerOpen() && !m_detailOpen.at(m_currentTab);
    // 8 px stay free on each side. In a split window with a 360 px list the bar is 344 px wide and
    // ends with the list, leaving the detail uncovered.
    const int width = m_decision.split ? std::min(m_tabArea->width(), qRound(m_decision.listWidth)) - 16
                                       : m_tabArea->width() - 16;
    m_audioBar->setGeometry(8, 54, std::max(0, width), GlobalAudioPlaybackBar::kHeight);
    m_audioBar->setVisible(shown);
    m_audioBarEmpty->setVisible(!shown);
    // The list counts as covered only while its own tab is shown, even if the bar is visible over
    // another one.
    if (m_chatList)
        m_chatList->setAudioBarShown(shown && m_currentTab == 0);
    if (shown)
        m_audioBar->raise();
}

// The one place that sets positions. The decision is renewed first, since everything after it
// reads m_decision or the local copy, and the audio bar comes last because it needs the new tab
// area and the cleared detail flags.
void MainShell::relayout()
{
    const AdaptiveLayoutDecision decision =
        resolveAdaptiveLayout(BoxConstraints::tight(std::max(0, width()), std::max(0, height())));
    m_decision = decision;
    if (!decision.large) {
        // Small windows show the plain lists of calls, contacts and the menu.
        m_calls->clearSelection();
        m_contacts->clearSelection();
        m_settings->clearSelection();
        // Starts at 1 so that the chats tab is left alone: an open chat survives when the window
        // is made small, while the details of the other tabs are closed.
        for (int tab = 1; tab < kTabCount; ++tab)
            m_detailOpen[tab] = false;
    }
    m_chats->setDecision(decision);
    m_calls->setDecision(decision);
    m_contacts->setDecision(decision);
    m_settings->setDecision(decision);

    // The box takes the width the decision gives, but the rail inside keeps its full width, so a
    // narrower box clips it without squeezing its entries. The tab area begins where the box ends.
    const int railWidth = qRound(decision.railWidth);
    m_railBox->setGeometry(0, 0, railWidth, height());
    m_rail->setGeometry(0, 0, qRound(kNavigationRailWidth), height());
    // Clipped away and inert while the layout has no rail.
    m_railBox->setVisible(decision.showRail);
    m_rail->setEnabled(decision.showRail);
    m_tabArea->setGeometry(railWidth, 0, std::max(0, width() - railWidth), height());
    for (RetainedPane *pane : m_pages)
        pane->setGeometry(m_tabArea->rect());

    const bool shown = bottomNavShown();
    const bool floating = m_nav->params().floating;
    // Passes on whether a bar lies over the content and whether it floats, so this has to follow
    // the decision and the detail flags.
    m_navScope->set(shown, floating);
    m_nav->setVisible(shown);
    if (shown) {
        const int h = m_nav->sizeHint().height();
        // In a split window the bar is only as wide as the list: with a tab area of 900 px and a
        // list of 360 it takes 360, and the detail beside it reaches down to the window's edge.
        const int w = decision.split ? std::min(m_tabArea->width(), qRound(decision.listWidth)) : m_tabArea->width();
        m_nav->setGeometry(0, m_tabArea->height() - h, w, h);
        // The pages and the bar share one parent, and the bar must lie above the page it floats
        // over.
        m_nav->raise();
    }
    placeAudioBar();
}

} // namespace velmina
