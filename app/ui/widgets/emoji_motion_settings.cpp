/*
 * Holds the current value of one account's emoji motion option and answers whether an emoji may
 * move at a given place in the widget tree. A change in the options and a new scope both go
 * through reread, which emits only when the value really differs. shouldAnimateEmoji finds the
 * holder by walking up the parents.
 */
#include "ui/widgets/emoji_motion_settings.h"

#include "storage/local_chat_options.h"
#include "theme/media_settings.h"

#include <QtWidgets/QWidget>

namespace velmina {

EmojiMotionSettings::EmojiMotionSettings(LocalChatOptions &options, QString scope, QWidget *child)
    : QObject(child)
    , m_options(options)
    , m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("emoji-motion-scope"));
    m_enabled = m_options.readFlag(m_scope, ChatOption::emojiMotion);
    // The options are held by reference and must outlive this object; the connection itself ends
    // with it.
    connect(&m_options, &LocalChatOptions::changed, this, [this] { reread(); });
}

void EmojiMotionSettings::setScope(QString scope)
{
    m_scope = std::move(scope);
    reread();
}

void EmojiMotionSettings::reread()
{
    const bool now = m_options.readFlag(m_scope, ChatOption::emojiMotion);
    if (now == m_enabled)
        return;
    m_enabled = now;
    Q_EMIT changed(now);
}

EmojiMotionSettings *EmojiMotionSettings::nearest(const QWidget *widget)
{
    // The holder is a direct child of its widget, so each step looks at direct children only. A
    // deeper search could return a scope from a neighbouring branch.
    for (const QWidget *at = widget; at; at = at->parentWidget())
        if (auto *scope = at->findChild<EmojiMotionSettings *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    return nullptr;
}

bool shouldAnimateEmoji(const QWidget *widget, bool enabled, const EmojiMotionFallback &fallback)
{
    if (!enabled)
        return false;
    if (const MediaSettings *media = MediaSettings::nearest(widget); media && media->reducedMotion())
        return false;
    if (const EmojiMotionSettings *scope = EmojiMotionSettings::nearest(widget))
        return scope->enabled();
    if (!fallback.options)
        return chatOptionDefault(ChatOption::emojiMotion);
    const QString user = fallback.signedInUser ? fallback.signedInUser() : QString();
    return fallback.options->readFlag(user.isEmpty() ? std::nullopt : std::optional<QString>(user),
                                      ChatOption::emojiMotion);
}

} // namespace velmina
