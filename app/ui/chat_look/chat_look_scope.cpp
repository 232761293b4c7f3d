/*
 * Keeps a chat's background widget and its ThemeScope in step with the chosen wallpaper, the theme
 * above and the resolved accent. Changes from the state, the parent theme, the accents and the
 * host's events meet in refresh(), which compares a key of its inputs and stops early when nothing
 * differs. It then either applies the wallpaper's own theme or moves the outgoing bubble colour
 * toward a target, and applyTheme() writes the result. Two generation counters stand in for the
 * parent theme and the accents in those keys, so they must go up before refresh() is called.
 */
#include "ui/chat_look/chat_look_scope.h"

#include "state/app_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/chat_look/chat_look.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/glass/glass_backdrop.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>

namespace velmina {

ChatLookScope::ChatLookScope(QWidget *host, QWidget *body, AppState &state, QString chatId)
    : QObject(host)
    , m_host(host)
    , m_body(body)
    , m_state(state)
    , m_chatId(std::move(chatId))
{
    m_wallpaperId = m_state.wallpapers().chatWallpaperId(m_chatId);
    m_background = new CustomChatBackground(m_wallpaperId, themeOf(host).colors.bgBody, body);
    m_background->setObjectName(QStringLiteral("chat-wallpaper"));
    m_background->setGeometry(body->rect());
    m_background->lower();
    // The filters go in after the background exists, since eventFilter() and refresh() use it
    // without a null test.
    m_body->installEventFilter(this);
    m_host->installEventFilter(this);
    connect(&m_state, &AppState::changed, this, &ChatLookScope::refresh);
    refresh();
}

ChatLookScope::~ChatLookScope()
{
    // The look belongs to the window and may be gone first; the QPointer is then null and there is
    // no listener left to remove.
    if (m_look && m_listener)
        m_look->accents().removeListener(m_listener);
}

ChatLook *ChatLookScope::chatLook() const { return m_look; }

// Finds the look on first need and subscribes once. It returns null while the host has no parent
// and no look above it; a later ParentChange or Show event brings another try through refresh().
ChatLook *ChatLookScope::look()
{
    if (!m_look) {
        // A page made before it joins its window waits for the window's
        // look: one made for the page alone would keep its own caches.
        ChatLook *found = nearestAttached<ChatLook>(m_host);
        if (!found && !m_host->parentWidget())
            return nullptr;
        m_look = found ? found : ChatLook::of(m_host);
        const QPointer<ChatLookScope> self(this);
        m_listener = m_look->accents().addListener([self] {
            if (!self)
                return;
            ++self->m_accentGeneration;
            self->refresh();
        });
    }
    return m_look;
}

void ChatLookScope::setChatId(QString chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = std::move(chatId);
    // Another chat starts from its own colour, not eased from this one's.
    m_shownOut = {};
    refresh();
}

bool ChatLookScope::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize) {
        m_background->setGeometry(m_body->rect());
        // Lowered again, so the background stays beneath siblings after a resize.
        m_background->lower();
    } else if (watched == m_host && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        followParentScope();
        if (event->type() == QEvent::Show && !m_sourced) {
            // A pane that is a backdrop source already draws the wallpaper
            // with the messages over it; elsewhere the wallpaper is one.
            GlassBackdrop *backdrop = GlassBackdrop::of(m_host);
            if (!backdrop->covers(m_background))
                GlassBackdrop::addSource(m_background);
            // Registration happens on the first Show alone; later ones go straight to the refresh.
            m_sourced = true;
        }
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void ChatLookScope::followParentScope()
{
    // The search starts at the host's parent because the host carries the ThemeScope made here,
    // which must not become its own source.
    ThemeScope *parent = m_host->parentWidget() ? ThemeScope::nearest(m_host->parentWidget()) : nullptr;
    if (parent == m_parentScope)
        return;
    disconnect(m_parentConnection);
    m_parentScope = parent;
    if (parent)
        m_parentConnection = connect(parent, &ThemeScope::themeChanged, this, [this] {
            ++m_parentGeneration;
            refresh();
        });
    // A move to another parent changes the base theme without any themeChanged signal, so it is
    // counted here, also when no scope is left above.
    ++m_parentGeneration;
}

void ChatLookScope::refresh()
{
    // Setting the theme can lead back here through change notifications; the flag stops that loop.
    if (m_applying)
        return;
    // Done before the key is built, because it may raise the parent generation that the key
    // contains.
    followParentScope();
    const std::optional<QString> id = m_state.wallpapers().chatWallpaperId(m_chatId);
    // The state notifies on every change of anything; the look is worked
    // out again only when its id, the theme above or an accent changed.
    const QString inputs = m_chatId + QLatin1Char('|') + id.value_or(QStringLiteral("\u0000")) + QLatin1Char('|') +
        QString::number(m_parentGeneration) + QLatin1Char('|') + QString::number(m_accentGeneration);
    if (inputs == m_inputs && m_scope)
        return;
    m_wallpaperId = id;
    const VelminaTheme base = m_parentScope ? m_parentScope->theme() : themeOf(nullptr);
    ChatLook *chatLook = look();
    // Without a look, just the background is set. m_inputs stays as it was, so the next call is
    // not mistaken for a repeat.
    if (!chatLook) {
        m_background->setWallpaper(id, base.colors.bgBody);
        return;
    }
    m_inputs = inputs;
    const std::optional<VelminaTheme> own = chatLook->chatTheme(m_host, id);
    m_background->setWallpaper(id, (own ? *own : base).colors.bgBody);
    if (own) {
        // A running ease must stop first, or its next frame would put the base theme back over the
        // wallpaper's own.
        if (m_ease)
            m_ease->stop();
        m_shownOut = own->colors.msgOut;
        m_targetOut = m_shownOut;
        applyTheme(*own, own->colors.msgOut, QStringLiteral("own:") + id.value_or(QString()));
        return;
    }
    QColor target = base.colors.msgOut;
    if (ChatLook::usesDefaultPalette(m_host))
        target = chatLook->accents().resolve(id, base.dark, base.colors.msgOut);
    if (!m_shownOut.isValid())
        m_shownOut = target;
    // The colour is already heading to this target, so a running ease goes on and the base theme
    // is applied with the colour now on show. The validity test matters because an unset QColor
    // also reads as opaque black through rgba().
    if (target.rgba() == m_targetOut.rgba() && m_targetOut.isValid()) {
        applyTheme(base, m_shownOut, QString());
        return;
    }
    m_targetOut = target;
    const Duration duration = reducedMotionDuration(m_host, std::chrono::milliseconds(kAccentMillis));
    if (m_ease)
        m_ease->stop();
    // The colour jumps when motion is reduced to nothing, when start and target match, or when the
    // host is not visible.
    if (duration.count() <= 0 || m_shownOut.rgba() == target.rgba() || !m_host->isVisible()) {
        m_shownOut = target;
        applyTheme(base, target, QString());
        return;
    }
    auto *ease = new QVariantAnimation(this);
    m_ease = ease;
    ease->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    ease->setStartValue(0.0);
    ease->setEndValue(1.0);
    // The start is the colour on show, so an ease that interrupts another one continues without a
    // jump.
    const QColor from = m_shownOut;
    connect(ease, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant &t) {
        m_shownOut = lerpColor(from, target, t.toDouble());
        // The base theme is read again for each frame, so an app theme switched midway is not
        // overwritten by the one the ease began with.
        const VelminaTheme now = m_parentScope ? m_parentScope->theme() : themeOf(nullptr);
        applyTheme(now, m_shownOut, QString());
    });
    // The animation deletes itself when stopped, and the QPointer m_ease then turns null, which
    // the tests before stop() rely on.
    ease->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatLookScope::applyTheme(const VelminaTheme &base, const QColor &outgoing, const QString &source)
{
    // The state notifies often; the theme is set again only when what it is
    // made of changed, since every set restyles the whole chat.
    const QString made = source + QLatin1Char('|') + QString::number(outgoing.rgba()) + QLatin1Char('|') +
        QString::number(m_parentGeneration);
    if (m_scope && made == m_applied)
        return;
    m_applied = made;
    VelminaTheme theme = base;
    // The text colour is worked out again only when the bubble colour is replaced; a wallpaper's
    // own theme arrives with its own bubble colour and keeps its text colour.
    if (theme.colors.msgOut.rgba() != outgoing.rgba()) {
        theme.colors.msgOut = outgoing;
        theme.colors.textMsgOut = readableTextOn(outgoing);
    }
    m_applying = true;
    if (!m_scope)
        m_scope = new ThemeScope(m_host, theme);
    else
        m_scope->setTheme(theme);
    m_applying = false;
}

} // namespace velmina
