/*
 * Builds the list of people behind one emoji reaction, and the small faces shown for a group
 * message's reactions. The sheet keeps the raw entries and recreates its rows from them in
 * rebuild(), which runs once in the constructor and again when a looked-up user arrives or the
 * lookups end. Between those runs only m_resolved and m_loading change what the rows show.
 * reactorFaces() works without the sheet, from the state and the reactions alone.
 */
#include "ui/chat/reaction_users_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/reaction_row.h"
#include "ui/bubbles/user_id_resolver.h"
#include "ui/chat/people_sheet.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// One user: the avatar and the name; a tap opens the profile.
class ReactionUserRow final : public PersonRow {
public:
    ReactionUserRow(const QString &name, const std::optional<QString> &avatar, PictureSource *pictures)
        : PersonRow(name, avatar, pictures, 20, {20, 8})
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
    }
    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        if (isDown() || underMouse() || hasFocus()) {
            QColor hover = colors.textMain;
            hover.setAlphaF(isDown() ? 0.10 : 0.05);
            p.fillRect(rect(), hover);
        }
        QFont font = p.font();
        font.setPixelSize(16);
        font.setWeight(QFont::Medium);
        p.setFont(font);
        p.setPen(colors.textMain);
        // The name starts at 76 and ends 20 before the right edge, so a row 320 wide leaves 224
        // for it. Below 96 the room is held at zero instead of going negative.
        const QRect room(76, 0, std::max(0, width() - 76 - 20), height());
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

// Picks the Russian plural form by the last digit, with the teens as exceptions: 21 takes the form
// for one and 22 the form for a few, while 11 to 14 take the form for many. So 112 ends in 2, but
// its remainder 12 gives it the many form.
QString ReactionUsersSheet::countText(int n)
{
    const int d = n % 10;
    const int h = n % 100;
    const QString word = d == 1 && h != 11                          ? l10n::tr(QStringLiteral("реакция"))
                         : d >= 2 && d <= 4 && (h < 12 || h > 14) ? l10n::tr(QStringLiteral("реакции"))
                                                                  : l10n::tr(QStringLiteral("реакций"));
    return QString::number(n) + QLatin1Char(' ') + word;
}

// Anything but an array becomes an empty list, so rebuild() can walk m_users without checking. The
// account id is taken now, and the rows' taps are bound to it even when a later rebuild creates
// them. The state is held by reference and must outlive the sheet.
ReactionUsersSheet::ReactionUsersSheet(AppState &state, QString emoji, Json users,
                                       std::function<void(const QString &)> openProfile, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_emoji(std::move(emoji))
    , m_users(users.is_array() ? std::move(users) : Json::array())
    , m_openProfile(std::move(openProfile))
    , m_accountId(state.currentUserId())
{
    setObjectName(QStringLiteral("reaction-users-sheet"));
    m_pictures = NetworkPictureSource::forAccount(state, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    VelminaSheetHeader::Params header;
    header.title = l10n::trFormat(QStringLiteral("{0} {1}"), {m_emoji, countText(int(m_users.size()))});
    column->addWidget(new VelminaSheetHeader(header, this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setSpacing(0);
    scroll->setWidget(list);
    // Set after setWidget(), because QScrollArea turns the background fill on for the widget it is
    // given; done earlier, the list would cover the surface painted by paintEvent().
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    const QStringList ids = UserIdResolver::idsToResolve(m_users);
    // Must be set before the first rebuild(), so that ids still being looked up show as "…" and
    // not as raw ids. With nothing to look up, that one build is final.
    m_loading = !ids.isEmpty();
    rebuild();
    if (ids.isEmpty())
        return;
    nameIdsWhileShown(
        this, m_alive, m_state, ids,
        [this](const QString &id, const ResolvedUser &user) {
            m_resolved.insert(id, {user.name, user.avatar});
            rebuild();
        },
        [this] {
            m_loading = false;
            rebuild();
        });
}

// The lookup callbacks capture this, so the flag handed to nameIdsWhileShown() marks the sheet as
// gone; being shared, it can outlive the sheet.
ReactionUsersSheet::~ReactionUsersSheet() { *m_alive = false; }

void ReactionUsersSheet::paintEvent(QPaintEvent *)
{
    // The raised surface, its top corners rounded.
    paintSheetSurface(this, 20, VelminaColors::of(this).raised());
}

QStringList ReactionUsersSheet::names() const
{
    QStringList names;
    for (const QAbstractButton *row : m_rows)
        names << row->text();
    return names;
}

void ReactionUsersSheet::rebuild()
{
    m_rows.clear();
    clearLayoutLater(m_list);
    for (const Json &item : m_users) {
        QString hint;
        QString id;
        std::optional<QString> avatar;
        // A bare id is shown by the first that applies: the looked-up name, "…" while loading, the
        // id itself. "u1" starts as "…", turns into "Ann" once m_resolved holds that name, or into
        // "u1" if the lookups end without one.
        const auto fromId = [&](const QString &text) {
            id = text;
            if (const auto found = m_resolved.constFind(text); found != m_resolved.cend()) {
                hint = found->first;
                avatar = found->second;
            } else {
                hint = m_loading ? QStringLiteral("…") : text;
            }
        };
        if (item.is_string() && !textForm(item).isEmpty()) {
            fromId(textForm(item));
        } else if (item.is_object()) {
            QString name = readText(item, {"username"});
            if (name.isEmpty())
                name = readText(item, {"name"});
            QString itemId = idToString(field(item, "_id"));
            if (itemId.isEmpty())
                itemId = idToString(field(item, "id"));
            // A name in the entry itself is enough and skips m_resolved; the id may then be empty
            // and the row is still shown.
            if (!name.isEmpty()) {
                hint = name;
                id = itemId;
                if (const QString picture = readText(item, {"avatar"}); !picture.isEmpty())
                    avatar = picture;
            } else if (!itemId.isEmpty()) {
                fromId(itemId);
            } else {
                hint = QStringLiteral("?");
            }
        } else {
            hint = QStringLiteral("?");
        }
        QString shown = m_state.chats().userDisplayName(id, hint);
        if (shown.isEmpty())
            shown = l10n::tr(QStringLiteral("Пользователь"));
        auto *row = new ReactionUserRow(shown, m_state.chats().userAvatarUrl(id, avatar), m_pictures);
        row->setObjectName(QStringLiteral("reaction-user-") + id);
        // Entries shown as "?" and named ones without an id get no tap handler, having no profile
        // to open.
        if (!id.isEmpty())
            openProfileOnTap(row, this, m_state, m_accountId, m_openProfile, id);
        m_list->addWidget(row);
        m_rows.append(row);
    }
    m_list->addStretch(1);
}

QHash<QString, std::vector<ViewerFace>> reactorFaces(AppState &state, const Json &reactions)
{
    QHash<QString, std::vector<ViewerFace>> out;
    for (const ReactionEntry &entry : reactionEntries(&reactions)) {
        std::vector<ViewerFace> faces;
        for (const QString &id : reactorAvatarIds(entry.users)) {
            // The map the reaction gives for the id, when it gives one.
            const Json *map = nullptr;
            for (const Json &user : entry.users)
                if (user.is_object() && (idToString(field(user, "_id")) == id || idToString(field(user, "id")) == id)) {
                    map = &user;
                    break;
                }
            const UserPtr known =
                state.currentUser() && state.currentUser()->id == id ? state.currentUser() : state.chats().contactUserById(id);
            QString nameHint = map ? readText(*map, {"username"}) : QString();
            if (map && nameHint.isEmpty())
                nameHint = readText(*map, {"name"});
            // The known user's name is a hint only when the reaction gave a bare id. The picture
            // below is looser: it falls back to the known user's even when there is a map without
            // one.
            if (!map && known)
                nameHint = known->username;
            QString avatarHint = map ? readText(*map, {"avatar"}) : QString();
            if (avatarHint.isEmpty() && known && known->avatar)
                avatarHint = *known->avatar;
            QString name = state.chats().userDisplayName(id, nameHint);
            if (name.trimmed().isEmpty())
                name = l10n::tr(QStringLiteral("Пользователь"));
            faces.push_back({name, state.chats().userAvatarUrl(
                                       id, avatarHint.isEmpty() ? std::nullopt : std::optional(avatarHint))});
        }
        // An emoji with no faces gets no key, so a reader of the result must allow for a missing
        // one.
        if (!faces.empty())
            out.insert(entry.emoji, std::move(faces));
    }
    return out;
}

void showReactionUsersSheet(QWidget *context, AppState &state, const QString &emoji, const Json &users,
                            std::function<void(const QString &)> openProfile)
{
    // Built without a parent and handed to showSheetOver(); the task runs detached, so this
    // function returns without waiting for the sheet to close.
    auto *sheet = new ReactionUsersSheet(state, emoji, users, std::move(openProfile));
    spawnDetached(showSheetOver(context, sheet, 0.82));
}

} // namespace velmina
