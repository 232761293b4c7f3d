/*
 * Matches one chat's messages against a typed query and shows the hits in a modal sheet. Field and
 * button events go into the state object, which signals back, and the panel then rebuilds its
 * whole list from the state's getters. Matches among the loaded messages come from a cached index
 * at once, while the server is asked by a detached coroutine whose answer counts only if its
 * generation number is still the newest. The account id read at construction binds the state, and
 * a different one turns it inert for good. The coroutine that opens the sheet waits for it to
 * close and yields the id of the chosen hit.
 */
#include "ui/chat/in_chat_search_panel.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_sheet_body.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "models/search_text.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/previews/message_previews.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat/chat_sheets.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The chat id for which the server is not asked; its hint text also differs, as its search stays
// on the device.
const QString kNotesChat = QStringLiteral("local_notes");

// Prefers "_id" and falls back to "id" when the first is absent. Rows are keyed by this value, so
// it also decides which hits count as duplicates.
QString hitIdOf(const Json &message)
{
    const Json *id = field(message, "_id");
    return idToString(id ? id : field(message, "id"));
}

// The host a link query names, without a leading "www.".
std::optional<QString> wantedHost(const QString &query)
{
    std::optional<QString> host = normalizeWebLink(query);
    if (host && host->startsWith(QLatin1String("www.")))
        host = host->mid(4);
    return host;
}

// The lower case of a message's text, as QString::toLower gives it. Most
// texts are Latin and Cyrillic letters, digits and signs, which are lowered
// here in place, one table-free step a character; a text with anything
// else goes to Qt's full tables.
QString searchLowered(QString text)
{
    // The non-const data() detaches the string, so the writes below do not reach another QString
    // that shares the same buffer.
    QChar *at = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = at[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                at[i] = QChar(char16_t(c + 32));
        } else if (c >= 0x410 && c <= 0x42F) {
            // The capitals from 0x410 to 0x42F lie 0x20 below their small letters: 0x410 becomes
            // 0x430.
            at[i] = QChar(char16_t(c + 0x20));
        } else if (c >= 0x400 && c <= 0x40F) {
            // This block lies 0x50 below its small letters: 0x401 (Ё) becomes 0x451 (ё).
            at[i] = QChar(char16_t(c + 0x50));
        } else if (!(c >= 0x430 && c <= 0x45F)) {
            // Letters changed so far are already lower case, so running Qt's conversion over the
            // half-done text gives the same result as running it over the original.
            return std::move(text).toLower();
        }
    }
    return text;
}

// Percent-encoding leaves ASCII only, so the Latin-1 conversion loses nothing.
QString idComponent(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

TextStyle searchText(const QWidget *w, double size, bool secondary, int weight = 400)
{
    const VelminaColors &c = VelminaColors::of(w);
    return themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(secondary ? c.textSec
                                                                                                 : c.textMain);
}

QColor secondaryColor(const QWidget *w) { return VelminaColors::of(w).textSec; }

QLabel *styledLabel(const QString &text, double size, bool secondary, int weight = 400)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    // The callback holds its own copies of the arguments, so it does not depend on this call's
    // parameters.
    applyTextStyle(label, [size, secondary, weight](const QWidget *w) { return searchText(w, size, secondary, weight); });
    return label;
}

// A row of the list that takes clicks, Enter and Space: a recent query or
// a hit.
class SearchListRow : public SheetRowButton {
public:
    // A null subtitle, as opposed to an empty one, selects the single-line form: normal title
    // weight and no second label. An empty but non-null subtitle still gets the bold title and a
    // label. The icon is read only during construction, so a pointer to a local is enough.
    SearchListRow(const QString &title, const QString &subtitle, int subtitleLines, const VelminaIcon *icon)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(16, 8, 8, 8);
        line->setSpacing(12);
        if (icon)
            line->addWidget(themedIconLabel(*icon, 20, secondaryColor),
                            0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = styledLabel(title, 15, false, subtitle.isNull() ? 400 : 600);
        // Caps the wrapped title at two lines plus 4 pixels; the metrics are read after the style
        // was applied to the label. The subtitle is capped the same way by its own line count.
        m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(m_title);
        if (!subtitle.isNull()) {
            auto *sub = styledLabel(subtitle, 14, true);
            sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * subtitleLines + 4);
            sub->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        m_trail = line;
    }
    // The row's outer layout, given out so that a caller can add a widget after the texts, as the
    // recent rows do with their remove button.
    QHBoxLayout *trail() const { return m_trail; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Keyboard focus gets the same highlight as hovering, so a person moving with Tab sees
        // which row Enter will take.
        if (!hovered() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = VelminaColors::of(this).textMain;
        fill.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 1, -6, -1), 12, 12);
    }

private:
    QLabel *m_title;
    QHBoxLayout *m_trail;
};

} // namespace

std::vector<ChatMessageView::MessageMap> inChatLocalMatches(const SearchMessageMaps &messages, const QString &query,
                                                            std::size_t limit)
{
    // The index lives for this call only, so every message is read anew; callers that search
    // repeatedly keep an index of their own.
    InChatSearchIndex index;
    return index.matches(messages, query, limit);
}

// Entries are keyed by the map's address, and the weak pointer proves that the address still
// belongs to the same message. The returned reference stays good when the table grows, since
// unordered_map does not move its elements, but not once the entry is erased or replaced.
InChatSearchIndex::Entry &InChatSearchIndex::entryOf(const ChatMessageView::MessageMap &message)
{
    auto found = m_entries.find(message.get());
    // The same address may hold a newer map once the old one went.
    if (found != m_entries.end() && found->second.message.lock() == message)
        return found->second;
    // A message without search text is stored as well, with an empty text, so that later passes
    // skip it without asking again.
    Entry entry{message, std::nullopt, std::nullopt};
    if (std::optional<QString> text = messageSearchText(*message))
        entry.text = searchLowered(std::move(*text));
    return m_entries.insert_or_assign(message.get(), std::move(entry)).first->second;
}

std::vector<ChatMessageView::MessageMap> InChatSearchIndex::matches(const SearchMessageMaps &messages,
                                                                    const QString &query, std::size_t limit)
{
    std::vector<ChatMessageView::MessageMap> found;
    // Cached texts are lower case, so the query has to be lowered too, or a capital in it would
    // match nothing.
    const QString q = query.trimmed().toLower();
    if (q.size() < InChatSearchState::kMinQuery || !messages)
        return found;
    // Entries of messages no longer loaded go once they outnumber the list.
    if (m_entries.size() > 2 * messages->size() + 64)
        std::erase_if(m_entries, [](const auto &pair) { return pair.second.message.expired(); });
    // The first pass over a list grows the table once, not step by step.
    m_entries.reserve(messages->size());
    const std::optional<QString> host = wantedHost(q);
    // Walks from the back of the list, where the newest messages are, so the limit cuts off the
    // oldest matches.
    for (auto it = messages->rbegin(); it != messages->rend() && found.size() < limit; ++it) {
        if (!*it)
            continue;
        Entry &entry = entryOf(*it);
        if (!entry.text)
            continue;
        bool matches = false;
        if (host) {
            // Hosts are read once per message, and an empty list is stored too, so a message
            // without links is not scanned again.
            if (!entry.hosts) {
                QStringList hosts;
                // Links are taken from the original text, not the lowered copy. Dereferencing the
                // result relies on entry.text being set, which shows that this same message has
                // search text.
                for (const MessageInlineToken &link : messageLinkTokens(*messageSearchText(**it)))
                    if (const std::optional<QString> linkHost = linkHostOf(link))
                        hosts << *linkHost;
                entry.hosts = hosts;
            }
            for (const QString &linkHost : *entry.hosts)
                if ((matches = hostMatchesDomain(linkHost, *host)))
                    break;
        } else {
            matches = entry.text->contains(q);
        }
        if (matches)
            found.push_back(*it);
    }
    return found;
}

QString inChatRecentsKey(const QString &accountId, const QString &chatId)
{
    // Account "u 1" and chat "c2" give "message_search_recents_v1_u%201_c2". Loading and saving
    // both build the key here; a change of its form would leave the lists already stored unread.
    return QStringLiteral("message_search_recents_v1_") + idComponent(accountId) + u'_' + idComponent(chatId);
}

InChatSearchServices InChatSearchServices::of(AppState &state)
{
    // The callbacks hold a reference to the app state, and the preferences and clock are plain
    // pointers, so the app state has to outlive whoever keeps this struct.
    InChatSearchServices s;
    s.currentUserId = [&state] { return state.currentUserId(); };
    s.chatMessageMaps = [&state](const QString &chatId) { return state.messageView().chatMessageMaps(chatId); };
    s.searchMessages = [&state](QString chatId, QString query) {
        return state.chatActions().searchMessages(std::move(chatId), std::move(query));
    };
    s.previewText = [&state](const Json &message) { return state.previews().messagePreviewText(&message); };
    s.preferences = state.preferences();
    s.clock = &state.clock();
    return s;
}

// ---- the state

InChatSearchState::InChatSearchState(InChatSearchServices services, QString chatId, SearchMessageMaps loaded,
                                     QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_chatId(std::move(chatId)), m_local(std::move(loaded))
{
    // Fixes the account for the object's whole life. Without a signed-in user the id stays unset,
    // and recent queries are then neither loaded nor stored.
    const QString me = m_services.currentUserId ? m_services.currentUserId() : QString();
    if (!me.isEmpty())
        m_accountId = me;
    if (m_accountId)
        loadRecents();
}

InChatSearchState::~InChatSearchState()
{
    // A server search still running drops its answer.
    ++m_generation;
    *m_alive = false;
}

bool InChatSearchState::sameAccount() const
{
    const QString me = m_services.currentUserId ? m_services.currentUserId() : QString();
    // A state opened without a user keeps matching while there is still no user, because the unset
    // id compares as an empty string.
    return me == m_accountId.value_or(QString());
}

// Asked both before the request goes out and after its answer arrives, since any of these
// conditions may change during the wait.
bool InChatSearchState::isCurrentSearch(quint64 generation) const
{
    return !m_closing && !m_invalidated && generation == m_generation && sameAccount();
}

// Starts a new search round. Raising the generation outdates a request already on its way, and
// dropping the timer cancels one still waiting out the pause. Earlier hits and the failure mark go
// in the same step, so they are not shown under a new query.
void InChatSearchState::setQuery(const QString &text, bool immediate)
{
    m_query = text;
    m_debounce.reset();
    const quint64 g = ++m_generation;
    const QString q = text.trimmed();
    // The length is taken after trimming: " a " counts as one character and is not sent. A query
    // that names a site is matched locally only.
    const bool ask = !m_invalidated && q.size() >= kMinQuery && m_chatId != kNotesChat && !normalizeWebLink(q);
    m_serverHits.reset();
    m_serverFailed = false;
    // Set before the pause begins, so the panel says that it is searching from the first key press
    // instead of reporting that nothing was found.
    m_searching = ask;
    // Emitted before the server is asked, so local matches for the new text appear without
    // waiting.
    Q_EMIT changed();
    if (!ask)
        return;
    if (immediate || !m_services.clock) {
        spawnDetached(runServerSearch(q, g));
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    // The text and generation are captured by value; if the query has moved on by the time the
    // timer fires, the generation check ends the search before a request is made.
    m_debounce = m_services.clock->singleShot(kSearchDelay, [this, alive, q, g] {
        if (alive.lock())
            spawnDetached(runServerSearch(q, g));
    });
}

void InChatSearchState::submit(const QString &text)
{
    // Remembered in trimmed form, while the query itself keeps the text as typed, so that it still
    // equals the field's content.
    rememberQuery(text.trimmed());
    setQuery(text, true);
}

void InChatSearchState::pickRecent(const QString &text)
{
    // Filling the field makes its textChanged handler call setQuery with the usual pause. The
    // immediate setQuery at the end must therefore come last: it cancels that timer and outdates
    // its generation, leaving one request.
    Q_EMIT queryReplaced(text);
    rememberQuery(text);
    setQuery(text, true);
}

// Both parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> InChatSearchState::runServerSearch(QString query, quint64 generation)
{
    if (!isCurrentSearch(generation) || !m_services.searchMessages)
        co_return;
    // A share of the flag is taken before the wait, as the object itself may be gone when the
    // coroutine resumes.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<Json> answer;
    try {
        auto asking = m_services.searchMessages(m_chatId, query);
        answer = co_await std::move(asking);
    } catch (const StaleAnswer &) {
        // Another account's answer: the panel says nothing of it.
        co_return;
    } catch (...) {
        // Other failures only empty the answer here. They are recorded further down, after the
        // check that the object still exists.
        answer.reset();
    }
    // A newer query, a closing or gone panel, or another account: dropped.
    if (!*alive || !isCurrentSearch(generation))
        co_return;
    m_searching = false;
    // A reply that carries an error text counts as a failure just like a request that threw.
    if (!answer || readOptionalText(*answer, {"error"})) {
        m_serverFailed = true;
        m_serverHits.reset();
    } else {
        // A missing or malformed "messages" field gives an empty list, not a failure. The
        // distinction matters: unset hits mean no usable answer, while an empty list means the
        // server looked and found nothing, which note() reports differently.
        std::vector<Json> hits;
        if (const Json *messages = field(*answer, "messages"); messages && messages->is_array())
            for (const Json &message : *messages)
                if (message.is_object())
                    hits.push_back(message);
        m_serverHits = std::move(hits);
    }
    Q_EMIT changed();
}

void InChatSearchState::onAppChanged()
{
    if (m_invalidated)
        return;
    // The account is checked before messages are fetched, so a list loaded for another user does
    // not enter this panel.
    if (!sameAccount()) {
        invalidateAccount();
        return;
    }
    if (!m_services.chatMessageMaps)
        return;
    SearchMessageMaps now = m_services.chatMessageMaps(m_chatId);
    // A null list keeps the one already held, so matches do not vanish when the chat's messages
    // are unavailable for a moment.
    if (now && now != m_local) {
        m_local = std::move(now);
        Q_EMIT changed();
    }
}

void InChatSearchState::invalidateAccount()
{
    // All fields are cleared before the signals go out, so handlers see the final state. With the
    // query already empty, the field's textChanged handler finds no difference and starts no new
    // search. Nothing sets m_invalidated back to false.
    ++m_generation;
    m_debounce.reset();
    m_invalidated = true;
    m_serverFailed = false;
    m_searching = false;
    m_serverHits.reset();
    m_local.reset();
    m_recents.clear();
    m_query.clear();
    Q_EMIT queryReplaced(QString());
    Q_EMIT changed();
}

std::vector<ChatMessageView::MessageMap> InChatSearchState::localMatches() const
{
    if (m_invalidated)
        return {};
    // Computed anew on each call, and one rebuild calls it several times; the mutable index is
    // what keeps that cheap.
    return m_index.matches(m_local, m_query, kLocalCap);
}

std::vector<Json> InChatSearchState::shownHits() const
{
    std::vector<Json> out;
    if (m_invalidated)
        return out;
    // Server hits replace local ones and are not merged with them. An empty answer, a failure and
    // a search still running all fall through to the local matches.
    if (m_serverHits && !m_serverHits->empty())
        return *m_serverHits;
    for (const ChatMessageView::MessageMap &map : localMatches())
        out.push_back(*map);
    return out;
}

std::optional<QString> InChatSearchState::linkHost() const
{
    if (m_invalidated)
        return std::nullopt;
    return normalizeWebLink(m_query.trimmed());
}

QString InChatSearchState::note() const
{
    // The link case comes first because such a query is not sent to the server, so the server
    // notes below do not apply to it.
    if (const std::optional<QString> host = linkHost())
        return l10n::trFormat(QStringLiteral("Ссылки на {0} среди загруженных сообщений"), {*host});
    const bool local = !localMatches().empty();
    if (m_serverFailed)
        return local ? l10n::tr(QStringLiteral(
                           "Поиск по полной истории пока недоступен. Показаны совпадения на устройстве."))
                     : l10n::tr(QStringLiteral("Поиск по полной истории пока недоступен."));
    // If the server found nothing but loaded messages match, this explains where the hits come
    // from. If neither has any, there is no note and emptyText() speaks instead.
    if (m_serverHits && m_serverHits->empty() && local)
        return l10n::tr(QStringLiteral(
            "В полной истории на сервере не найдено — показаны совпадения среди уже загруженных сообщений."));
    return {};
}

QString InChatSearchState::emptyText() const
{
    const QString q = m_query.trimmed();
    // After a failure note() already explains the empty list, so a second text would contradict it
    // or repeat it.
    if (m_serverFailed || !shownHits().empty())
        return {};
    if (q.isEmpty() && showRecents())
        return {};
    if (m_invalidated)
        return l10n::tr(QStringLiteral("Аккаунт изменился. Откройте поиск заново."));
    // A query of two or more characters has been searched for, so it gets a result text. A single
    // character falls through to the hints that ask for more.
    if (q.size() >= kMinQuery)
        return m_searching ? l10n::tr(QStringLiteral("Ищем сообщения…")) : l10n::tr(QStringLiteral("Ничего не найдено"));
    if (m_chatId == kNotesChat)
        return l10n::tr(QStringLiteral(
            "Введите от 2 символов для поиска в заметках. Поиск выполняется только на этом устройстве."));
    return l10n::tr(QStringLiteral("Введите от 2 символов для поиска по полной истории чата."));
}

bool InChatSearchState::showRecents() const
{
    return m_query.trimmed().isEmpty() && !m_invalidated && !m_recents.isEmpty();
}

QStringList InChatSearchState::shownRecents() const
{
    // mid() copes with a shorter list: three stored queries give three rows in either mode.
    return m_recents.mid(0, m_showAllRecents ? kRecentsCap : kRecentsCollapsed);
}

void InChatSearchState::toggleAllRecents()
{
    m_showAllRecents = !m_showAllRecents;
    Q_EMIT changed();
}

void InChatSearchState::loadRecents()
{
    if (!m_services.preferences || !m_accountId || m_invalidated || !sameAccount())
        return;
    const QStringList stored =
        m_services.preferences->getStringList(inChatRecentsKey(*m_accountId, m_chatId)).value_or(QStringList());
    m_recents = stored.mid(0, kRecentsCap);
}

// Puts the query first and drops older entries that differ only in case, or just drops them when
// remove is set. With "tea" and "Milk" stored, remembering "milk" gives "milk", "tea"; removing it
// gives "tea". Queries shorter than 2 or longer than 512 characters are ignored.
void InChatSearchState::rememberQuery(const QString &query, bool remove)
{
    if (!m_accountId || query.size() < kMinQuery || query.size() > kMaxRemembered || m_invalidated || !sameAccount() ||
        !m_services.preferences)
        return;
    QStringList next;
    if (!remove)
        next << query;
    const QString folded = query.toLower();
    for (const QString &entry : std::as_const(m_recents))
        if (entry.toLower() != folded)
            next << entry;
    // With 100 entries stored, a new query pushes out the last one.
    m_recents = next.mid(0, kRecentsCap);
    // A failed write is not told: the list in memory stays changed.
    (void)m_services.preferences->setStringList(inChatRecentsKey(*m_accountId, m_chatId), m_recents);
    Q_EMIT changed();
}

QString InChatSearchState::hitPreview(const Json &message) const
{
    const QString text = m_services.previewText ? m_services.previewText(message) : QString();
    // The sticker link is looked for in the preview as it came, before the markup is stripped from
    // it.
    if (stickerPackCodeFromLink(text))
        return l10n::tr(QStringLiteral("Набор стикеров"));
    return MessageMarkup::plainText(text);
}

bool InChatSearchState::openHit(const QString &messageId)
{
    if (m_closing || m_invalidated || !sameAccount() || messageId.isEmpty())
        return false;
    // Closing is marked first, so a second click is refused and a late server answer is dropped.
    // rememberQuery does not look at this mark and still stores the query; it also emits changed,
    // so the list is rebuilt while the panel closes.
    m_closing = true;
    m_debounce.reset();
    rememberQuery(m_query.trimmed());
    return true;
}

// ---- the view

InChatSearchPanel::InChatSearchPanel(InChatSearchServices services, QString chatId, SearchMessageMaps loaded,
                                     QWidget *parent)
    : QWidget(parent), m_state(new InChatSearchState(std::move(services), std::move(chatId), std::move(loaded), this))
{
    setObjectName(QStringLiteral("in-chat-search-panel"));
    QVBoxLayout *column = glassSheetBody(this);

    // Builds one close button; two are needed because the compact layout hides the header that
    // holds the first. Marking the state as closing before the layer closes makes it ignore
    // answers that arrive meanwhile.
    auto closeButton = [this] {
        auto *b = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть")), 44, this);
        connect(b, &QToolButton::clicked, this, [this] {
            m_state->close();
            closeEnclosingLayer(this);
        });
        return b;
    };
    m_header = new QWidget;
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(20, 14, 12, 4);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Поиск в чате")));
    applyTextStyle(title, [](const QWidget *w) { return searchText(w, 17, false, 700); });
    // The title's own width is ignored, so a long translation does not force the panel to be
    // wider.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    m_headerClose = closeButton();
    m_headerClose->setObjectName(QStringLiteral("search-close"));
    headerRow->addWidget(m_headerClose);
    column->addWidget(m_header);

    m_fieldRow = new QWidget;
    auto *fieldLine = new QHBoxLayout(m_fieldRow);
    fieldLine->setContentsMargins(16, 6, 12, 8);
    m_field = new SearchField(l10n::tr(QStringLiteral("Не менее 2 символов…")));
    m_field->setObjectName(QStringLiteral("in-chat-search-field"));
    QFont font = m_field->font();
    font.setPixelSize(16);
    m_field->setFont(font);
    fieldLine->addWidget(m_field, 1);
    m_fieldClose = closeButton();
    m_fieldClose->setObjectName(QStringLiteral("search-close-compact"));
    fieldLine->addWidget(m_fieldClose);
    column->addWidget(m_fieldRow);
    setFocusProxy(m_field);

    m_progress = new ThinProgressBar(1.0, 1.0);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 4, 0, 12);
    m_rows->setSpacing(0);
    m_scroll->setWidget(list);
    list->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Only edits by the person arrive here. The textChanged handler also sees them, but by then
    // the state holds the same text, so its comparison prevents a second search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setQuery(text); });
    // The clear button empties the field without an edit of its own.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_state->query())
            m_state->setQuery(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_state->submit(m_field->text()); });
    connect(m_state, &InChatSearchState::queryReplaced, this, [this](const QString &text) {
        m_field->setText(text);
        m_field->setCursorPosition(int(text.size()));
    });
    connect(m_state, &InChatSearchState::changed, this, [this] { rebuild(); });
    placeParts();
    rebuild();
}

QSize InChatSearchPanel::sizeHint() const
{
    // A fixed height also sets the maximum height, so a panel fixed at 612 pixels reports 560 by
    // 612. QWIDGETSIZE_MAX is Qt's default maximum and means that no height was set.
    return {560, maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : 520};
}

void InChatSearchPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An inert panel hides its field, so there is nothing to focus.
    if (!m_state->invalidated())
        m_field->setFocus(Qt::OtherFocusReason);
}

void InChatSearchPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At 239 pixels the header gives way to the list, at 240 it stays. Parts are placed again only
    // when this limit is crossed, not on every resize.
    const bool compact = height() < kCompactHeight;
    if (compact != m_compact) {
        m_compact = compact;
        placeParts();
    }
}

// Keeps one close button in view in each state. An inert panel loses the field row and the button
// in it, so the header comes back even at compact height. closeButton() has to follow the same
// choice.
void InChatSearchPanel::placeParts()
{
    const bool inert = m_state->invalidated();
    m_header->setVisible(!m_compact || inert);
    m_fieldRow->setVisible(!inert);
    m_fieldClose->setVisible(m_compact && !inert);
    m_progress->setVisible(!inert && m_state->searching());
}

QToolButton *InChatSearchPanel::closeButton() const
{
    return m_compact && !m_state->invalidated() ? m_fieldClose : m_headerClose;
}

// An unknown id gives null, and so does a row already deleted, because the table holds QPointers.
QWidget *InChatSearchPanel::hitRow(const QString &messageId) const { return m_hitRows.value(messageId); }

QWidget *InChatSearchPanel::recentRow(const QString &query) const { return m_recentRows.value(query); }

void InChatSearchPanel::openHit(const QString &id)
{
    // The state decides first; its refusal keeps a second click from closing a layer again. The id
    // passed on becomes the result that the opening coroutine waits for.
    if (!m_state->openHit(id))
        return;
    closeEnclosingLayer(this, id);
}

// Builds the list from scratch: recent queries, note, empty text, then hits. Any change of state
// ends up here, so a row must not hold anything that has to survive the next change.
void InChatSearchPanel::rebuild()
{
    placeParts();
    QWidget *list = m_scroll->widget();
    // Read before the rows are cleared, because a focused row loses the focus as it goes; at the
    // end the field takes it over.
    const bool hadFocusInList = list->isAncestorOf(QApplication::focusWidget());
    // Gone from sight at once; deleted later, as a row's own click may
    // be what rebuilds the list.
    clearLayoutLater(m_rows);
    // The old rows still exist until their deferred deletion, so the lookups are emptied by hand
    // to keep them from returning rows that are no longer shown.
    m_hitRows.clear();
    m_recentRows.clear();
    m_note = nullptr;
    m_empty = nullptr;
    const InChatSearchState &s = *m_state;

    if (s.showRecents()) {
        auto *head = new QWidget;
        auto *headLine = new QHBoxLayout(head);
        headLine->setContentsMargins(16, 8, 8, 4);
        headLine->addWidget(styledLabel(l10n::tr(QStringLiteral("Недавние запросы")), 13, true, 600), 1);
        // Five or fewer queries already fit in the collapsed list, so no toggle is offered. With
        // twelve, it reads "Показать все (12)" until opened.
        if (s.recents().size() > InChatSearchState::kRecentsCollapsed) {
            auto *toggle = toolSheetTextButton(s.showAllRecents()
                                               ? l10n::tr(QStringLiteral("Свернуть"))
                                               : l10n::trFormat(QStringLiteral("Показать все ({0})"),
                                                                {QString::number(s.recents().size())}));
            toggle->setObjectName(QStringLiteral("search-recents-toggle"));
            connect(toggle, &QPushButton::clicked, this, [this] { m_state->toggleAllRecents(); });
            headLine->addWidget(toggle);
        }
        m_rows->addWidget(head);
        const VelminaIcon history = hugeIcon(0xF2F0);
        for (const QString &query : s.shownRecents()) {
            // The null subtitle selects the one-line row, which leaves the line count of 0 unused.
            auto *row = new SearchListRow(query, QString(), 0, &history);
            row->setObjectName(QStringLiteral("search-recent"));
            auto *remove = makeThemedIconButton(VelminaIcons::close(), 18, l10n::tr(QStringLiteral("Удалить запрос")), 40, row);
            remove->setObjectName(QStringLiteral("search-recent-remove"));
            row->trail()->addWidget(remove, 0, Qt::AlignVCenter);
            // The remove button takes its own clicks, so deleting a query does not also pick it.
            // The text is captured by value, as the loop variable is gone by the time of the
            // click.
            connect(remove, &QToolButton::clicked, this, [this, query] { m_state->rememberQuery(query, true); });
            connect(row, &QAbstractButton::clicked, this, [this, query] { m_state->pickRecent(query); });
            m_rows->addWidget(row);
            m_recentRows.insert(query, row);
        }
    }

    const QString note = s.note();
    if (!note.isEmpty()) {
        m_note = styledLabel(note, 13, true);
        m_note->setObjectName(QStringLiteral("search-note"));
        m_note->setContentsMargins(16, 8, 16, 4);
        m_rows->addWidget(m_note);
        if (s.retryOffered()) {
            auto *retry = toolSheetTextButton(l10n::tr(QStringLiteral("Повторить поиск")));
            retry->setObjectName(QStringLiteral("search-retry"));
            connect(retry, &QPushButton::clicked, this, [this] { m_state->retry(); });
            auto *line = new QHBoxLayout;
            line->setContentsMargins(8, 0, 16, 6);
            line->addWidget(retry);
            line->addStretch(1);
            auto *holder = new QWidget;
            holder->setLayout(line);
            m_rows->addWidget(holder);
        }
    }

    const QString empty = s.emptyText();
    if (!empty.isEmpty()) {
        m_empty = styledLabel(empty, 15, true);
        m_empty->setObjectName(QStringLiteral("search-empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setContentsMargins(24, 32, 24, 24);
        m_rows->addWidget(m_empty);
    }

    const VelminaIcon *noIcon = nullptr;
    for (const Json &hit : s.shownHits()) {
        const QString id = hitIdOf(hit);
        // A hit without an id could not be opened, so it gets no row. For a repeated id the first
        // hit is kept.
        if (id.isEmpty() || m_hitRows.contains(id))
            continue;
        // The qualified name is required: inside this class a plain field would find the member
        // function that returns the search field.
        const Json *sender = velmina::field(hit, "sender");
        QString title = sender && sender->is_object() ? readText(*sender, {"username"}) : QString();
        if (title.isEmpty())
            title = l10n::tr(QStringLiteral("Сообщение"));
        auto *row = new SearchListRow(title, s.hitPreview(hit), 4, noIcon);
        row->setObjectName(QStringLiteral("search-hit-") + id);
        connect(row, &QAbstractButton::clicked, this, [this, id] { openHit(id); });
        m_rows->addWidget(row);
        m_hitRows.insert(id, row);
    }
    // Takes up the spare height, so that a short list stays at the top.
    m_rows->addStretch(1);
    if (hadFocusInList)
        m_field->setFocus(Qt::OtherFocusReason);
}

// Takes over the panel: it is deleted here if there is no overlay host, and otherwise handed to
// the sheet. The result is empty when the sheet closes without a hit.
QCoro::Task<std::optional<QString>> showInChatSearchPanel(QWidget *context, InChatSearchPanel *panel)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        delete panel;
        co_return std::nullopt;
    }
    // The product is cut to whole pixels: a window of 901 gives 612. It is set before the sheet
    // opens, because sizeHint() reports this height.
    panel->setFixedHeight(int(0.68 * host->root()->height()));
    // The page may be destroyed while the sheet is open; the guarded pointer turns null then, and
    // the chosen id is dropped.
    const QPointer<QWidget> page(context);
    auto shown = showAdaptiveModalSheet(
        context, panel, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true, .useSafeArea = true});
    // The layer takes the keyboard as it opens; the field has it after.
    QTimer::singleShot(0, panel, [panel] {
        // The panel is the timer's context object, so this does not run if the panel is deleted
        // first.
        if (!panel->state().invalidated())
            panel->field()->setFocus(Qt::OtherFocusReason);
    });
    const std::optional<QVariant> chosen = co_await std::move(shown);
    if (!page || !chosen)
        co_return std::nullopt;
    const QString id = chosen->toString();
    // An empty id counts as no choice, so a caller that gets a value can rely on it not being
    // empty.
    if (id.isEmpty())
        co_return std::nullopt;
    co_return id;
}

} // namespace velmina
