#include "ui/widgets/emoji_motion_settings.h"

#include "storage/local_chat_options.h"

#include <QtWidgets/QWidget>

namespace velmina {

EmojiMotionSettings::EmojiMotionSettings(LocalChatOptions &options, QString scope, QWidget *child)
    : QObject(child)
    , m_options(options)
    , m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("emoji-motion-scope"));
    m_enabled = m_options.readFlag(m_scope, ChatOption::emojiMotion);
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
    for (const QWidget *at = widget; at; at = at->parentWidget())
        if (auto *scope = at->findChild<EmojiMotionSettings *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    return nullptr;
}

bool shouldAnimateEmoji(const QWidget *widget)
{
    const EmojiMotionSettings *scope = EmojiMotionSettings::nearest(widget);
    return scope ? scope->enabled() : true;
}

} // namespace velmina
