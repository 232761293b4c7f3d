/*
 * Shows who voted for each option of a poll and fills in names that the poll gives only as ids.
 * The view keeps its own copy of the options and draws the whole list anew from it whenever a
 * lookup answers, the lookups end, or the contacts or chats change. Each raw vote is turned into a
 * voter at drawing time, so a rebuild picks up whatever is known by then. The dialog function
 * wraps the view in a scrolling alert and waits until it is closed.
 */
#include "ui/chat/poll_voters_dialog.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/user_id_resolver.h"
#include "ui/chat/people_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// One voter: the avatar and the name; a tap opens the profile.
class PollVoterRow final : public PersonRow {
public:
    // A radius of 20 makes a face 40 high; placed at y = 4 in a row of 48 it leaves 4 above and
    // below.
    PollVoterRow(const QString &name, const std::optional<QString> &avatar, PictureSource *pictures)
        : PersonRow(name, avatar, pictures, 20, {0, 4})
    {
    }
    QSize sizeHint() const override { return {280, 48}; }
    QSize minimumSizeHint() const override { return {120, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
            QColor hover = colors.textMain;
            hover.setAlphaF(isDown() ? 0.10 : 0.05);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        QFont font = themeOf(this).textTheme.bodyMedium.withSize(14).font(textScaleOf(this));
        p.setFont(font);
        p.setPen(colors.textMain);
        // The name starts 12 to the right of the 40 wide face and stops 4 before the row's end.
        // The width is kept from going negative in a very narrow row.
        const QRect room(52, 0, std::max(0, width() - 52 - 4), height());
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, room.width()));
    }
};

// A vote map's name: "username", or "name" when "username" is absent.
QString voteMapName(const Json &vote)
{
    // A "username" that is present wins even when its text is empty; the result is then empty and
    // voterFromRaw() falls back to the id.
    if (const Json *name = field(vote, "username"))
        return textForm(*name);
    const Json *name = field(vote, "name");
    return name ? textForm(*name) : QString();
}

// Flattens the votes of all options into one array for the id lookup. Someone who voted for two
// options appears twice, and options without a vote array add nothing.
Json allVotes(const std::vector<Json> &options)
{
    Json votes = Json::array();
    for (const Json &option : options)
        if (const Json *listed = readArray(option, {"votes"}))
            for (const Json &vote : *listed)
                votes.push_back(vote);
    return votes;
}

} // namespace

PollVotersView::PollVotersView(AppState &state, const Json &poll, std::function<void(const QString &)> openProfile,
                               QWidget *parent)
    : QWidget(parent), m_state(state), m_openProfile(std::move(openProfile)), m_accountId(state.currentUserId())
{
    setObjectName(QStringLiteral("poll-voters"));
    // Entries that are not objects are dropped here, so the other methods can read every stored
    // option as a map. A poll that is no object leaves the list empty.
    if (const Json *options = poll.is_object() ? readArray(poll, {"options"}) : nullptr)
        for (const Json &option : *options)
            if (option.is_object())
                m_options.push_back(option);
    // The picture source and the layout have to exist before the first rebuild(), which uses both.
    m_pictures = NetworkPictureSource::forAccount(state, this);
    m_list = new QVBoxLayout(this);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    watchLookups();

    const QStringList ids = UserIdResolver::idsToResolve(allVotes(m_options));
    // Set before the first rebuild(), so that ids still to be looked up show "…" rather than the
    // bare id.
    m_loading = !ids.isEmpty();
    rebuild();
    if (ids.isEmpty())
        return;
    // Every answer redraws the list at once, so names appear one after another. Ids without an
    // answer turn from "…" into the id itself when the last callback clears m_loading.
    nameIdsWhileShown(
        this, m_alive, m_state, ids,
        [this](const QString &id, const ResolvedUser &user) {
            m_resolved.insert(id, VoterData{id, user.name, user.avatar});
            rebuild();
        },
        [this] {
            m_loading = false;
            rebuild();
        });
}

// The lookup shares this flag and its callbacks use `this`; clearing it tells the lookup to stop
// asking and not to report the end.
PollVotersView::~PollVotersView() { *m_alive = false; }

void PollVotersView::watchLookups()
{
    // Names come from the contact book and the chats' members: the view is
    // drawn again when either list is another one.
    m_contactsSeen = m_state.chats().contactBookUsers();
    m_chatsSeen = m_state.chats().sortedChats();
    connect(&m_state, &AppState::changed, this, [this] {
        const std::vector<UserPtr> &contacts = m_state.chats().contactBookUsers();
        ChatsState::ChatList chats = m_state.chats().sortedChats();
        // Other state changes leave both lists equal and must not rebuild, as that would replace
        // every row, including one that is hovered or focused.
        if (contacts == m_contactsSeen && chats == m_chatsSeen)
            return;
        m_contactsSeen = contacts;
        m_chatsSeen = std::move(chats);
        rebuild();
    });
}

// Accepts a vote as a bare id, as a map with a name, or as a map with only an id. The id "u1"
// gives "…" while loading, the found name once resolved, and "u1" if the lookups end without an
// answer. Anything else becomes "?" with an empty id, which rebuild() takes as not tappable.
VoterData PollVotersView::voterFromRaw(const Json &vote) const
{
    const auto fromId = [this](const QString &id) {
        if (const auto found = m_resolved.constFind(id); found != m_resolved.cend())
            return *found;
        return VoterData{id, m_loading ? QStringLiteral("…") : id, std::nullopt};
    };
    const VoterData nobody{QString(), QStringLiteral("?"), std::nullopt};
    if (vote.is_string())
        return textForm(vote).isEmpty() ? nobody : fromId(textForm(vote));
    if (!vote.is_object())
        return nobody;
    if (!voteMapName(vote).isEmpty())
        return VoterData::fromJson(vote);
    // "_id" comes first; "id" is read only when that gives nothing.
    QString id = idToString(field(vote, "_id"));
    if (id.isEmpty())
        id = idToString(field(vote, "id"));
    return id.isEmpty() ? nobody : fromId(id);
}

QStringList PollVotersView::optionTitles() const
{
    QStringList titles;
    for (const Json &option : m_options) {
        const QString text = readText(option, {"text"});
        titles << (text.isEmpty() ? l10n::tr(QStringLiteral("Вариант")) : text);
    }
    return titles;
}

// The outer list matches m_options by index, so an option without votes still adds an empty list.
// The inner lists follow the order of the votes.
QList<QStringList> PollVotersView::shownNames() const
{
    QList<QStringList> out;
    for (const Json &option : m_options) {
        QStringList names;
        if (const Json *votes = readArray(option, {"votes"}))
            for (const Json &vote : *votes) {
                const VoterData voter = voterFromRaw(vote);
                names << m_state.chats().userDisplayName(voter.id, voter.username);
            }
        out << names;
    }
    return out;
}

void PollVotersView::rebuild()
{
    // Emptied together with the layout, so m_rows holds only rows of the current build.
    m_rows.clear();
    clearLayoutLater(m_list);
    const QStringList titles = optionTitles();
    const QList<QStringList> names = shownNames();
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const Json &option = m_options[i];
        QLabel *title = bodyTextLabel(titles[int(i)], 14, 700, false, true);
        title->setObjectName(QStringLiteral("poll-voters-option"));
        m_list->addWidget(title);
        m_list->addSpacing(6);
        const Json *votes = readArray(option, {"votes"});
        if (!votes || votes->empty()) {
            QLabel *none = bodyTextLabel(l10n::tr(QStringLiteral("Пока нет голосов")), 13, 400, true, true);
            none->setObjectName(QStringLiteral("poll-voters-none"));
            m_list->addWidget(none);
        } else {
            int n = 0;
            for (const Json &vote : *votes) {
                const VoterData voter = voterFromRaw(vote);
                // shownNames() walked the same votes in the same order, so the n-th name belongs
                // to the n-th vote.
                const QString shown = names[int(i)].value(n++);
                auto *row = new PollVoterRow(shown, m_state.chats().userAvatarUrl(voter.id, voter.avatar), m_pictures);
                row->setObjectName(QStringLiteral("poll-voter-") + voter.id);
                // Without an id there is no profile to open: the row gets no click handler and is
                // left out of keyboard focus.
                if (voter.id.isEmpty()) {
                    row->setFocusPolicy(Qt::NoFocus);
                } else {
                    row->setCursor(Qt::PointingHandCursor);
                    openProfileOnTap(row, this, m_state, m_accountId, m_openProfile, voter.id);
                }
                m_list->addWidget(row);
                m_rows << row;
            }
        }
        m_list->addSpacing(14);
    }
    updateGeometry();
}

// `poll` and `openProfile` are taken by value, so the coroutine owns them however long the dialog
// stays open.
QCoro::Task<> showPollVotersDialog(QWidget *context, AppState &state, Json poll,
                                   std::function<void(const QString &)> openProfile)
{
    // Checked before anything is built, so without a host no widget is left behind without an
    // owner.
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return;
    auto *view = new PollVotersView(state, poll, std::move(openProfile));
    // The button closes whatever layer holds the view, so it needs no pointer to the dialog, which
    // is created after it.
    auto *close = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Закрыть")), .onPressed = [view] { closeEnclosingLayer(view); }});
    close->setObjectName(QStringLiteral("poll-voters-close"));
    auto *dialog =
        new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Голоса")), .content = view, .actions = {close}});
    dialog->setObjectName(QStringLiteral("poll-voters-dialog"));
    // The list scrolls inside 70 % of the window's height.
    if (auto *scroll = dialog->findChild<QScrollArea *>())
        scroll->setMaximumHeight(int(0.7 * host->root()->height()));
    // Waiting here makes the task last as long as the dialog; its result is dropped because the
    // only action is to close.
    QCoro::Task<std::optional<QVariant>> shown = showVelminaDialog(context, dialog);
    (void)co_await std::move(shown);
}

} // namespace velmina
