#pragma once

// "Поиск в чате": the sheet that searches one chat. The loaded messages are
// matched at once as the person types; the full history is asked of the
// server after a pause in typing (never for the notes chat, which lives on
// this device, nor for a query that names a web site, which matches the
// links of the loaded messages). Recent queries are kept per account and
// chat. The panel belongs to the account it opened for: another account,
// or another chat, leaves it inert until it is opened again.

#include "state/message_view/chat_message_view.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class Preferences;
class SearchField;
class ThinProgressBar;

using SearchMessageMaps = ChatMessageView::MessageMaps;

// The loaded messages, newest first, that a query of at least 2 characters
// matches: their search text holds it (in any case), or, when the query
// names a web host, one of their links goes to that host (without "www."),
// or to a sub-domain of it. At most `limit`.
std::vector<ChatMessageView::MessageMap> inChatLocalMatches(const SearchMessageMaps &messages, const QString &query,
                                                            std::size_t limit = 100);

// The same matching, with what each message offers to it (its lower-cased
// search text, the hosts of its links) kept per message: the messages are
// immutable, so a message's entry holds while its map lives, and typing
// pays only for the comparisons.
class InChatSearchIndex {
public:
    std::vector<ChatMessageView::MessageMap> matches(const SearchMessageMaps &messages, const QString &query,
                                                     std::size_t limit = 100);

private:
    struct Entry {
        std::weak_ptr<const Json> message;
        std::optional<QString> text; // lower-cased; none: the message is not searched
        std::optional<QStringList> hosts; // read on the first site query
    };
    Entry &entryOf(const ChatMessageView::MessageMap &message);
    std::unordered_map<const Json *, Entry> m_entries;
};

// The preference key of a chat's recent queries for an account.
QString inChatRecentsKey(const QString &accountId, const QString &chatId);

// What the panel reads and asks of the app state.
struct InChatSearchServices {
    std::function<QString()> currentUserId;
    std::function<SearchMessageMaps(const QString &chatId)> chatMessageMaps;
    std::function<QCoro::Task<Json>(QString chatId, QString query)> searchMessages;
    std::function<QString(const Json &message)> previewText;
    Preferences *preferences = nullptr;
    Clock *clock = nullptr;
    static InChatSearchServices of(AppState &state);
};

// The panel's state: the query and its scheduling, the server's answer,
// the recent queries and the account binding.
class InChatSearchState : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kSearchDelay = std::chrono::milliseconds(350);
    static constexpr int kMinQuery = 2;
    static constexpr int kMaxRemembered = 512;
    static constexpr int kRecentsCap = 100;
    static constexpr int kRecentsCollapsed = 5;
    static constexpr std::size_t kLocalCap = 100;

    InChatSearchState(InChatSearchServices services, QString chatId, SearchMessageMaps loaded,
                      QObject *parent = nullptr);
    ~InChatSearchState() override;

    // The field's text changed (a pause before the server is asked) or was
    // submitted, retried or picked (asked at once).
    void setQuery(const QString &text, bool immediate = false);
    const QString &query() const { return m_query; }
    // The field was submitted: remembered, then searched at once.
    void submit(const QString &text);
    // A recent query was picked: it goes into the field, first in the list.
    void pickRecent(const QString &text);
    void retry() { setQuery(m_query, true); }

    // The app state told of a change: the chat's newer messages are taken,
    // another account makes the panel inert.
    void onAppChanged();
    // The app state object or the chat changed under the panel.
    void invalidateAccount();

    // The local matches for the query now; the server's hits when it found
    // any, else those.
    std::vector<ChatMessageView::MessageMap> localMatches() const;
    std::vector<Json> shownHits() const;
    // The note over the hits, and the text shown when none is; empty when
    // none applies. `retryOffered`: the note comes with "Повторить поиск".
    QString note() const;
    bool retryOffered() const { return m_serverFailed && !m_invalidated; }
    QString emptyText() const;
    std::optional<QString> linkHost() const;
    // A hit's subtitle: "Набор стикеров" for a sticker pack's link, else
    // the plain text of its preview.
    QString hitPreview(const Json &message) const;

    const QStringList &recents() const { return m_recents; }
    QStringList shownRecents() const;
    bool showRecents() const;
    bool showAllRecents() const { return m_showAllRecents; }
    void toggleAllRecents();
    void rememberQuery(const QString &query, bool remove = false);

    // A hit may be opened: the panel is closing from now on, and the query
    // is remembered. False when the panel no longer may.
    bool openHit(const QString &messageId);
    void close() { m_closing = true; }

    bool searching() const { return m_searching; }
    bool serverFailed() const { return m_serverFailed; }
    bool invalidated() const { return m_invalidated; }
    bool closing() const { return m_closing; }
    quint64 generation() const { return m_generation; }
    const QString &chatId() const { return m_chatId; }

Q_SIGNALS:
    void changed();
    // The field is to show this text (a recent query was picked).
    void queryReplaced(const QString &text);

private:
    QCoro::Task<> runServerSearch(QString query, quint64 generation);
    bool isCurrentSearch(quint64 generation) const;
    bool sameAccount() const;
    void loadRecents();

    InChatSearchServices m_services;
    QString m_chatId;
    std::optional<QString> m_accountId;
    SearchMessageMaps m_local;
    QString m_query;
    Timer m_debounce;
    std::optional<std::vector<Json>> m_serverHits;
    mutable InChatSearchIndex m_index;
    quint64 m_generation = 0;
    bool m_searching = false;
    bool m_serverFailed = false;
    bool m_invalidated = false;
    bool m_closing = false;
    bool m_showAllRecents = false;
    QStringList m_recents;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheet's view over its state. It closes its layer with the id of the
// hit opened.
class InChatSearchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactHeight = 240;

    InChatSearchPanel(InChatSearchServices services, QString chatId, SearchMessageMaps loaded,
                      QWidget *parent = nullptr);
    InChatSearchState &state() { return *m_state; }
    SearchField *field() const { return m_field; }
    QToolButton *closeButton() const;
    bool compact() const { return m_compact; }
    // The hit rows by message id; the recent rows by query.
    QWidget *hitRow(const QString &messageId) const;
    QWidget *recentRow(const QString &query) const;
    QLabel *noteLabel() const { return m_note; }
    QLabel *emptyLabel() const { return m_empty; }
    // The height it was given (a share of the window's), else its own.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void placeParts();
    void openHit(const QString &id);

    InChatSearchState *m_state;
    QWidget *m_header;
    QToolButton *m_headerClose;
    QWidget *m_fieldRow;
    SearchField *m_field;
    QToolButton *m_fieldClose;
    ThinProgressBar *m_progress;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    QLabel *m_note = nullptr;
    QLabel *m_empty = nullptr;
    QHash<QString, QPointer<QWidget>> m_hitRows;
    QHash<QString, QPointer<QWidget>> m_recentRows;
    bool m_compact = false;
};

// Opens the panel over the chat page in the adaptive sheet, 68 % of the
// window's height; the id of the hit the person opened, or none.
QCoro::Task<std::optional<QString>> showInChatSearchPanel(QWidget *context, InChatSearchPanel *panel);

} // namespace velmina
