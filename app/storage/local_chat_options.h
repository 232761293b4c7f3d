#pragma once

#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

class Preferences;

// The boolean convenience options; the stored key is the value's own name.
enum class ChatOption {
    plainPaste,
    undoSend,
    fragmentReply,
    continueLists,
    pollFromList,
    protectDuplicateSends,
    emojiSuggestions,
    emojiMotion,
    previewVoice,
    normalizeVoice,
    readingMode,
    compactLinks,
    layoutSuggestion,
    undoDelete,
    inlineSelection,
    inlineTranslation,
    dateScrubber,
    notificationActions,
    expandComposer,
    stripPhotoMetadata,
};

// Every option in declaration order.
const QList<ChatOption> &allChatOptions();
QString chatOptionName(ChatOption option);
// The title shown by the settings screen, translated.
QString chatOptionTitle(ChatOption option);
bool chatOptionDefault(ChatOption option);

enum class ChatDoubleTapAction { reaction, reply, copy };
enum class ReactionPlacement { outside, inside, time };
enum class ChatListDensity { compact, standard, large };
enum class PhotoData { location, device, date, other };

QString chatDoubleTapActionName(ChatDoubleTapAction value);
QString chatDoubleTapActionTitle(ChatDoubleTapAction value);
QString reactionPlacementName(ReactionPlacement value);
QString reactionPlacementTitle(ReactionPlacement value);
QString chatListDensityName(ChatListDensity value);
QString chatListDensityTitle(ChatListDensity value);
QString photoDataName(PhotoData value);
QString photoDataTitle(PhotoData value);
QString photoDataDescription(PhotoData value);

// The chat and interface options the user sets on this device, kept in the
// preferences per account ("chat_options_v1_" + scope as a URI component +
// "_" + key; the scope is the signed-in account's id). Reads give the
// defaults until the preferences are loaded; a stored value of the wrong
// type reads as the default. Made once by the start-up and handed to the
// screens; `changed` tells them to read again.
class LocalChatOptions : public QObject {
    Q_OBJECT
public:
    static const QString kKeyPrefix; // "chat_options_v1_"

    explicit LocalChatOptions(Preferences &preferences, QObject *parent = nullptr);

    // The preference key of an option key in a scope (an absent scope as the
    // empty text).
    static QString keyFor(const std::optional<QString> &scope, const QString &key);

    std::optional<Json> read(const std::optional<QString> &scope, const QString &key) const;
    std::optional<QString> readString(const std::optional<QString> &scope, const QString &key) const;
    // A stored boolean, or the text "true" / "false"; anything else gives the
    // default.
    bool readBool(const std::optional<QString> &scope, const QString &key, bool defaultValue) const;
    // The option under its name (notificationActions for the whole device).
    bool readFlag(const std::optional<QString> &scope, ChatOption option) const;
    // Stores a text, boolean or integer (other values are ignored); notifies
    // when the store reports success, which is the answer.
    bool write(const std::optional<QString> &scope, const QString &key, const Json &value);
    void setChatOption(const std::optional<QString> &scope, ChatOption option, bool on);

    ChatDoubleTapAction doubleTapAction(const std::optional<QString> &scope) const;
    void setDoubleTapAction(const std::optional<QString> &scope, ChatDoubleTapAction value);
    ReactionPlacement reactionPlacement(const std::optional<QString> &scope) const;
    void setReactionPosition(const std::optional<QString> &scope, ReactionPlacement value);
    // The stored style, else the fallback, where "rounded" reads as "tailed".
    QString bubbleStyle(const std::optional<QString> &scope, const QString &fallback) const;
    void setBubbleStyle(const std::optional<QString> &scope, const QString &style);
    bool chatListAvatars(const std::optional<QString> &scope) const;
    void setChatListAvatars(const std::optional<QString> &scope, bool on);
    // 0 to 3 lines; 1 unless an integer is stored.
    int chatPreviewLines(const std::optional<QString> &scope) const;
    void setChatPreviewLines(const std::optional<QString> &scope, int lines);
    ChatListDensity chatListDensity(const std::optional<QString> &scope) const;
    void setChatListDensity(const std::optional<QString> &scope, ChatListDensity value);
    // The stored items when they are at most 5, without repeats, with "chats"
    // and "menu"; else "chats", "calls", "contacts", the bottom shortcut and
    // "menu".
    QStringList navigationItems(const std::optional<QString> &scope) const;
    // Stores only a list that navigationItems would accept.
    void setNavigationItems(const std::optional<QString> &scope, const QStringList &items);
    bool navigationFloating(const std::optional<QString> &scope) const;
    void setNavigationFloating(const std::optional<QString> &scope, bool on);
    bool composerAttached(const std::optional<QString> &scope) const;
    void setComposerAttached(const std::optional<QString> &scope, bool on);
    // The kinds named in the stored list (possibly none); all four when no
    // list is stored.
    QList<PhotoData> photoDataKinds(const std::optional<QString> &scope) const;
    void setPhotoData(const std::optional<QString> &scope, const QList<PhotoData> &kinds);
    // Whether photos lose their hidden data before sending: the
    // stripPhotoMetadata option.
    bool stripsPhotoMetadata(const std::optional<QString> &scope) const;

Q_SIGNALS:
    void changed();

private:
    Preferences *loadedStore() const;
    // Stores the value whatever the store answers and notifies.
    void store(const std::optional<QString> &scope, const QString &key, Json value);

    Preferences &m_preferences;
};

} // namespace velmina
