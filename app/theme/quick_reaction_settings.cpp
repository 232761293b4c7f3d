/*
 * Loads the quick reaction in the constructor and saves changes through a coroutine that writes to
 * Preferences, waits for the flush and only then updates m_reaction. Overlapping saves form a
 * chain through m_lastStore, where a call waits for the completion its predecessor left there.
 */
#include "theme/quick_reaction_settings.h"

#include "config/preferences.h"
#include "theme/attached.h"
#include "utils/completion.h"
#include "utils/grapheme_text.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace velmina {

QuickReactionSettings::QuickReactionSettings(Preferences *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_reaction(defaultReaction())
{
    setObjectName(QStringLiteral("QuickReactionSettings"));
    if (!m_preferences)
        return;
    const std::optional<QString> stored = m_preferences->getString(QString::fromLatin1(key));
    // Empty text means switched off, while a missing key keeps the default from the initialiser,
    // so the two must stay distinct.
    if (stored && stored->isEmpty())
        m_reaction.reset();
    else if (stored && isValidReaction(*stored))
        m_reaction = *stored;
}

QuickReactionSettings::~QuickReactionSettings() = default;

QuickReactionSettings *QuickReactionSettings::nearest(const QWidget *widget)
{
    return nearestAttached<QuickReactionSettings>(widget);
}

QString QuickReactionSettings::defaultReaction() { return QString::fromUtf8("\u2764\uFE0F"); }

bool QuickReactionSettings::isValidReaction(const QString &text)
{
    if (text.trimmed().isEmpty() || graphemeCount(text) != 1)
        return false;
    // toUcs4 joins surrogate pairs, so whole code points are compared: U+2764 passes, while "a"
    // (U+0061) is a single grapheme but fails.
    for (const char32_t point : text.toUcs4())
        if (point > 0x2000)
            return true;
    return false;
}

QCoro::Task<std::optional<QString>> QuickReactionSettings::setReaction(std::optional<QString> emoji)
{
    const QString refused = QStringLiteral("Could not save quick reaction");
    if (emoji && !isValidReaction(*emoji))
        co_return QStringLiteral("Invalid quick reaction: ") + *emoji;
    if (!m_preferences)
        co_return refused;
    QPointer<QuickReactionSettings> self(this);
    std::shared_ptr<Completion<CompletionDone>> before = m_lastStore;
    auto mine = std::make_shared<Completion<CompletionDone>>();
    // Published before the first co_await, so a call arriving meanwhile queues behind this one:
    // with A running, B waits for A and C waits for B.
    m_lastStore = mine;
    if (before && !before->isCompleted()) {
        try {
            auto wait = before->wait();
            co_await std::move(wait);
        } catch (const CompletionAbandoned &) {
        }
        // The object may have been destroyed during the wait, so self is checked before a member
        // is used.
        if (!self)
            co_return refused;
    }
    Preferences &preferences = *m_preferences;
    const QString name = QString::fromLatin1(key);
    // Read after the wait, so putBack restores what the preceding save left, not a value from
    // before it.
    const std::optional<QString> old = preferences.getString(name);
    const auto putBack = [&] {
        if (old)
            preferences.setString(name, *old);
        else
            preferences.remove(name);
    };
    std::optional<QString> failed = preferences.setString(name, emoji.value_or(QString()));
    if (!failed)
        failed = co_await preferences.flushed();
    if (!self) {
        mine->complete();
        co_return refused;
    }
    if (failed) {
        putBack();
        mine->complete();
        co_return refused;
    }
    if (m_reaction != emoji) {
        m_reaction = emoji;
        Q_EMIT changed();
    }
    mine->complete();
    co_return std::nullopt;
}

} // namespace velmina
