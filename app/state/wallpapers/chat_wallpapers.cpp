/*
 * Resolves the wallpaper of a chat from two in-memory tables: local picks, mirrored in the
 * preferences under per-account keys, and server themes fed by loads, proposals and socket events.
 * Local picks are written to the preferences first and to memory second, while themes live in
 * memory alone. Theme requests go through a `WaitGuard`, so an answer for an earlier session is
 * dropped before it reaches the tables. `clearAccount` empties the tables on a switch, and
 * `restoreChatWallpapers` fills the local one again for the current account.
 */
#include "state/wallpapers/chat_wallpapers.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "config/theme_mode.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "state/wallpapers/chat_wallpaper_ids.h"
#include "utils/storage_errors.h"

#include <QtCore/QUrl>

namespace velmina {

namespace {

const QString kLocalNotes = QStringLiteral("local_notes");

// A proposal with no status counts as pending; with any other status text `applyChatThemeState`
// drops it.
bool isPendingProposal(const Json &proposal)
{
    const Json *status = field(proposal, "status");
    return !status || textForm(*status) == u"pending";
}

} // namespace

QString ChatWallpapers::encodeComponent(const QString &text)
{
    // The second argument lists the marks Qt would otherwise escape. A blank becomes %20, and
    // since the result is plain ASCII the Latin-1 conversion loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

std::optional<QString> ChatWallpapers::decodeComponent(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '%') {
            // Qt's decoder does not report a malformed escape, so each one is checked first: "%4"
            // or "%zz" gives none. The two digits are then skipped together.
            if (i + 2 >= bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(bytes[i + 2])))
                return std::nullopt;
            i += 2;
        }
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    const QString result = QString::fromUtf8(decoded);
    // Bytes that are not UTF-8 turn into replacement characters, so encoding the text again shows
    // the loss: "%FF" decodes to the byte FF but comes back as EF BF BD, and is refused.
    if (result.toUtf8() != decoded)
        return std::nullopt;
    return result;
}

QString ChatWallpapers::wallpaperAccountScope() const
{
    const QString id = state().currentUserId().trimmed();
    return id.isEmpty() ? QStringLiteral("anonymous") : id;
}

QString ChatWallpapers::wallpaperKeyPrefix() const
{
    return kKeyPrefix + encodeComponent(wallpaperAccountScope()) + QLatin1Char('_');
}

QString ChatWallpapers::wallpaperKey(const QString &chatId) const { return wallpaperKeyPrefix() + encodeComponent(chatId); }

std::optional<QString> ChatWallpapers::chatWallpaperId(const QString &chatId) const
{
    // A local pick is returned as stored; the catalogue check applies to theme ids alone.
    if (const auto it = m_chatWallpapers.constFind(chatId); it != m_chatWallpapers.cend())
        return *it;
    return themeWallpaperId(chatId);
}

std::optional<QString> ChatWallpapers::themeWallpaperId(const QString &chatId) const
{
    const auto theme = m_chatThemes.constFind(chatId);
    if (theme == m_chatThemes.cend())
        return std::nullopt;
    // The other side chose this theme: a path or a picture in it would make
    // this device open a file of their naming (a share's path would send
    // the user's credentials to their host), so only catalogue ids count.
    const auto known = [](const QString &text) {
        return text.isEmpty() || !isCatalogueWallpaperId(text) ? std::nullopt : std::optional(text);
    };
    // A wallpaper named in the payload decides by itself: when it is not a catalogue id the answer
    // is none, with no fall back to `themeId`.
    if (const Json *payload = field(*theme, "payload"); payload && payload->is_object())
        if (const Json *wallpaper = field(*payload, "wallpaper"))
            return known(textForm(*wallpaper));
    return known(readText(*theme, {"themeId"}));
}

QCoro::Task<> ChatWallpapers::setChatWallpaper(QString chatId, QString wallpaper)
{
    chatId = chatId.trimmed();
    Preferences *preferences = state().preferences();
    if (chatId.isEmpty())
        co_return;
    const QString user = state().currentUserId();
    const QString key = wallpaperKey(chatId);
    // The preferences come first: when they refuse, the throw below leaves the table and the older
    // key as they were, so the screen keeps showing what is stored.
    const std::optional<QString> refused =
        !preferences ? std::optional(QStringLiteral("no preferences"))
        : wallpaper.isEmpty() ? preferences->remove(key)
                              : preferences->setString(key, wallpaper);
    if (refused)
        throw StateError(l10n::tr(QStringLiteral("Не удалось сохранить фон чата")));
    if (state().currentUserId() != user)
        co_return;
    if (wallpaper.isEmpty())
        m_chatWallpapers.remove(chatId);
    else
        m_chatWallpapers.insert(chatId, wallpaper);
    // The older key goes on a removal too; otherwise the next restore would find it without a
    // newer pick and bring the removed wallpaper back.
    preferences->remove(kOldKeyPrefix + chatId);
    state().notifyListeners();
}

QCoro::Task<> ChatWallpapers::restoreChatWallpapers()
{
    Preferences *preferences = state().preferences();
    m_chatWallpapers.clear();
    if (!preferences)
        co_return;
    const QString prefix = wallpaperKeyPrefix();
    // A copy of the key list, since the second loop writes and removes keys while walking it.
    const QStringList keys = preferences->keys();
    for (const QString &key : keys) {
        if (!key.startsWith(prefix))
            continue;
        const std::optional<QString> chatId = decodeComponent(key.mid(prefix.size()));
        if (!chatId)
            co_return; // what was restored until here stays
        const QString value = preferences->getString(key).value_or(QString());
        if (!chatId->isEmpty() && !value.isEmpty())
            m_chatWallpapers.insert(*chatId, value);
    }
    // Older keys carry no account, so the chat list decides which are this account's. Chats must
    // therefore be loaded before the restore; keys of unknown chats stay where they are.
    QSet<QString> known{kLocalNotes};
    for (const ChatPtr &chat : state().chats().chats())
        known.insert(chat->id);
    for (const QString &key : keys) {
        // The newer prefix begins with the older one, so without the second test
        // "local_wallpaper_v2_…" would be read as an older key of a chat called "v2_…".
        if (!key.startsWith(kOldKeyPrefix) || key.startsWith(kKeyPrefix))
            continue;
        const QString chatId = key.mid(kOldKeyPrefix.size());
        if (!known.contains(chatId))
            continue;
        const QString value = preferences->getString(key).value_or(QString());
        // A pick already under the newer key wins over the older value; the older key is removed
        // in both cases.
        if (!value.isEmpty() && !m_chatWallpapers.contains(chatId)) {
            m_chatWallpapers.insert(chatId, value);
            preferences->setString(wallpaperKey(chatId), value);
        }
        preferences->remove(key);
    }
}

// The two halves treat absence differently. A missing `chatTheme` keeps the known theme, and an
// object with neither `themeId` nor `payload` removes it; a missing or settled proposal clears the
// pending one.
void ChatWallpapers::applyChatThemeState(const Json &value)
{
    if (!value.is_object())
        return;
    const QString chatId = readText(value, {"chatId"});
    if (chatId.isEmpty())
        return;
    if (const Json *theme = field(value, "chatTheme"); theme && theme->is_object()) {
        if (!readText(*theme, {"themeId"}).isEmpty() || field(*theme, "payload"))
            m_chatThemes.insert(chatId, *theme);
        else
            m_chatThemes.remove(chatId);
    }
    if (const Json *proposal = field(value, "pendingThemeProposal");
        proposal && proposal->is_object() && isPendingProposal(*proposal))
        m_pendingThemeProposals.insert(chatId, *proposal);
    else
        m_pendingThemeProposals.remove(chatId);
    state().notifyListeners();
}

std::optional<Json> ChatWallpapers::pendingThemeProposalOf(const QString &chatId) const
{
    const auto it = m_pendingThemeProposals.constFind(chatId);
    return it == m_pendingThemeProposals.cend() ? std::nullopt : std::optional(*it);
}

std::optional<Json> ChatWallpapers::chatThemeOf(const QString &chatId) const
{
    const auto it = m_chatThemes.constFind(chatId);
    return it == m_chatThemes.cend() ? std::nullopt : std::optional(*it);
}

QCoro::Task<> ChatWallpapers::loadChatTheme(QString chatId)
{
    if (chatId.isEmpty() || chatId == kLocalNotes || !state().sessionToken())
        co_return;
    // The generation in the key keeps a caller of a new session from joining a load begun in an
    // earlier one.
    const QString key = QString::number(state().sessionGeneration()) + QLatin1Char(':') + chatId;
    auto running = m_chatThemeLoads.find(key);
    if (running == m_chatThemeLoads.end())
        running = m_chatThemeLoads.emplace(key, SharedTask<bool>(runThemeLoad(chatId))).first;
    // A copy, because `running` may no longer be valid after the wait: another caller or
    // `clearAccount` can erase the entry meanwhile.
    const SharedTask<bool> shared = running->second;
    const WaitGuard noted = guard();
    std::exception_ptr failure;
    try {
        auto waiting = shared.result();
        // A stale load leaves its slot: the account's clearing empties the
        // table, and the key of a newer generation is another one.
        co_await noted.waitFor(std::move(waiting));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // Held back so that the slot is freed before the rethrow; a later call then starts a new
        // request instead of joining the failed one.
        failure = std::current_exception();
    }
    // Several callers can wait on one run. The first to resume erases it, and a new run may
    // already sit under the same key, so the others leave that one alone.
    if (auto it = m_chatThemeLoads.find(key); it != m_chatThemeLoads.end() && it->second.sameRun(shared))
        m_chatThemeLoads.erase(it);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> ChatWallpapers::runThemeLoad(QString chatId)
{
    const WaitGuard noted = guard();
    auto request = api().getChatTheme(chatId);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    // A refused request changes nothing and raises nothing: `loadChatTheme` drops this result.
    if (!answer.success())
        co_return false;
    applyChatThemeState(answer.json());
    co_return true;
}

QCoro::Task<std::optional<QString>> ChatWallpapers::proposeChatTheme(QString chatId, QString themeId, Json payload)
{
    if (chatId == kLocalNotes)
        co_return QStringLiteral("Local notes are personal only");
    // The chat's theme is of the account that proposed it: the guard ends
    // an answer that comes after another one became current.
    const WaitGuard noted = guard();
    auto request = api().proposeChatTheme(chatId, std::move(payload), themeId);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    if (answer.success()) {
        applyChatThemeState(answer.json());
        co_return std::nullopt;
    }
    // None already means success, so a refusal without a text gets a general one to show.
    const QString error = answer.error();
    co_return error.isEmpty() ? QStringLiteral("Failed to propose theme") : error;
}

bool ChatWallpapers::isNightTime() const { return isNightHour(clock().nowLocal().time().hour()); }

QString ChatWallpapers::effectiveThemeMode() const
{
    return velmina::effectiveThemeMode(m_themeMode, m_nightThemeEnabled, clock().nowLocal().time().hour());
}

// The theme mode and the night setting are not cleared: they are not tied to the account.
void ChatWallpapers::clearAccount()
{
    m_chatWallpapers.clear();
    m_chatThemes.clear();
    m_pendingThemeProposals.clear();
    m_chatThemeLoads.clear();
}

} // namespace velmina
