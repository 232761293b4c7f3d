// The information page's administration: the members tile, the
// parameters card (join approval, slow mode, the admin log, the edit
// sheets) and the join requests with their answers.

#include "ui/chat_info/chat_info_screen.h"

#include "l10n/tr.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "ui/chat_info/admin_log_sheet.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/chat_info/chat_info_sections.h"
#include "ui/chat_info/chat_info_tiles.h"
#include "ui/chat_info/chat_members_screen.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

namespace velmina {

using namespace chat_info_sections;

namespace {

// The two answers of a join request: side by side while the row is at least
// 280 wide and the text is not enlarged past 20 for 16, else stacked.
class JoinRequestButtons : public QWidget {
public:
    // Takes both buttons as children, so Qt deletes them with this widget and the raw pointers
    // stay valid as long as it lives. There is no layout object; resizeEvent places the buttons by
    // hand.
    JoinRequestButtons(QWidget *decline, QWidget *accept)
        : m_decline(decline)
        , m_accept(accept)
    {
        setObjectName(QStringLiteral("join-request-buttons"));
        decline->setParent(this);
        accept->setParent(this);
    }
    // The one test behind both the height and the placement, so the two agree. The text limit is a
    // scale of 1.25: at 280 wide and 1.25 the buttons share a row, while 279 wide or a scale of
    // 1.3 stacks them.
    static bool sideBySide(int width, double textScale) { return width >= 280 && 16 * textScale <= 20; }
    bool stacked() const { return !sideBySide(width(), textScaleOf(this)); }
    bool hasHeightForWidth() const override { return true; }
    // A layout asks for this height before it sets the geometry, so it must match what resizeEvent
    // draws. With a taller button of 44 the answer is 44 for one row and 44 * 2 + 8 = 96 when
    // stacked.
    int heightForWidth(int width) const override
    {
        const int h = std::max(m_decline->sizeHint().height(), m_accept->sizeHint().height());
        return sideBySide(width, textScaleOf(this)) ? h : h * 2 + 8;
    }
    QSize sizeHint() const override { return {280, heightForWidth(280)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int h = std::max(m_decline->sizeHint().height(), m_accept->sizeHint().height());
        if (!stacked()) {
            // The gap is 8 and the accept button is measured from the right edge. At 300 wide each
            // half is 146 and accept starts at 154; at 301 the integer division still gives 146,
            // accept starts at 155 and the spare pixel widens the gap.
            const int half = (width() - 8) / 2;
            m_decline->setGeometry(0, 0, half, h);
            m_accept->setGeometry(width() - half, 0, half, h);
        } else {
            m_decline->setGeometry(0, 0, width(), h);
            m_accept->setGeometry(0, h + 8, width(), h);
        }
    }

private:
    QWidget *m_decline;
    QWidget *m_accept;
};

// A stadium outlined in the accent.
class OutlinedStadiumButton : public QAbstractButton {
public:
    explicit OutlinedStadiumButton(const QString &label)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 48, 44}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 leaves room for the outline: the 1.2 pen is centred on the path and
        // reaches 0.6 outwards, which would otherwise be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        // One colour serves both outline and label, so a disabled button, as during a running
        // request, turns grey as a whole.
        QColor line = isEnabled() ? c.accent : c.textSec;
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (isDown()) {
            QColor tint = c.accent;
            tint.setAlphaF(0.1);
            painter.fillPath(path, tint);
        }
        painter.strokePath(path, QPen(line, 1.2));
        painter.setFont(sized(this, 15, 600, line).font(textScaleOf(this)));
        painter.setPen(line);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A slow-mode choice: the accent at 12 % and a bold accent label when chosen.
class SlowModeChip : public QAbstractButton {
public:
    // The chosen state is fixed at construction and a click does not toggle it. Another choice
    // becomes visible when buildParametersCard makes new chips from the loaded delay.
    SlowModeChip(const QString &label, bool selected)
        : m_selected(selected)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", selected);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 36, 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1-wide border pen on pixel centres, so the
        // straight edges cover whole pixels instead of blurring over two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_selected ? c.accent : c.subtle();
        if (m_selected)
            fill.setAlphaF(0.12);
        painter.setPen(m_selected ? Qt::NoPen : QPen(c.border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 10, 10);
        painter.setFont(sized(this, 14, m_selected ? 700 : 500, c.textMain).font(textScaleOf(this)));
        painter.setPen(m_selected ? c.accent : c.textMain);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
};

QString joinRequestsShownText(int count) { return l10n::trFormat(QStringLiteral("Заявки ({0})"), {QString::number(count)}); }

// Gives null when there is no chat, no such field or a field that is not an array; callers count
// null as zero requests. The result points into the chat's own JSON, so use it at once and don't
// keep it across an await or a change of the chat.
const Json *joinRequestsOf(const std::optional<Json> &chat)
{
    const Json *list = chat ? field(*chat, "joinRequests") : nullptr;
    return list && list->is_array() ? list : nullptr;
}

} // namespace

// The loaded chat's type wins unless it is empty or the general "chat"; then the type from the
// chat list is taken. A loaded "chat" listed as "group" gives "group", and if neither source has a
// type the answer is "chat".
QString ChatInfoScreen::editKind() const
{
    const ChatPtr listed = m_deps.state.chats().chatById(m_chatId);
    QString kind = m_chat ? readText(*m_chat, {"type"}) : QString();
    if (kind.isEmpty() || kind == u"chat")
        if (listed)
            kind = listed->type;
    return kind.isEmpty() ? QStringLiteral("chat") : kind;
}

QWidget *ChatInfoScreen::buildMembersTile()
{
    auto *card = new SectionCard;
    card->setObjectName(QStringLiteral("chat-info-members-card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    // The count is read once, while the tile is built, so a changed number shows only after the
    // tile is built again.
    auto *tile = new MemberNavigationTile(l10n::tr(QStringLiteral("Участники")), hugeIcon(0xF144),
                                          QString::number(memberCount()), [this] { openMembers(); });
    tile->setObjectName(QStringLiteral("chat-info-members"));
    column->addWidget(tile);
    return card;
}

void ChatInfoScreen::openMembers()
{
    // A plain click handler cannot await, so the panel's task is started detached and its result
    // dropped.
    spawnDetached(withoutResult(openInRightPanel(this, new ChatMembersScreen(m_deps.state, m_chatId, m_deps.posts))));
}

// Needs a loaded chat, since m_chat is dereferenced without a test. Everything shown is a snapshot
// of that JSON: the handlers don't alter the rows themselves but start tasks that end in rebuild()
// or load().
QWidget *ChatInfoScreen::buildParametersCard()
{
    const Json &chat = *m_chat;
    const QString kind = editKind();
    std::vector<QWidget *> rows;
    auto *edit = new InfoRow([this] { spawnDetached(openEditSheet()); });
    edit->setObjectName(QStringLiteral("chat-info-edit"));
    edit->addLeading(settingsIcon(iconly(0xE92A), l10n::tr(QStringLiteral("Параметры чата")), VelminaColors::of(this).danger()));
    const QString title = kind == u"channel" ? l10n::tr(QStringLiteral("Параметры канала"))
                          : kind == u"group" ? l10n::tr(QStringLiteral("Параметры группы"))
                                             : l10n::tr(QStringLiteral("Параметры чата"));
    edit->row()->addWidget(rowTexts(title, subtitleLabel(l10n::tr(QStringLiteral("Название, описание и аватар")), true)), 1);
    edit->row()->addWidget(iconLabel(chevronIcon(), 18, accentOf));
    rows.push_back(edit);

    const Json *approval = field(chat, "requireJoinApproval");
    // Only a JSON true turns this on. A missing field, null or a number reads as off, and
    // get<bool>() is not reached for a value of another type, where it would throw.
    const bool byRequest = approval && approval->is_boolean() && approval->get<bool>();
    auto *join = new ModerationSwitchTile(byRequest, [this](bool value) { spawnDetached(setJoinApproval(value)); },
                                          l10n::tr(QStringLiteral("Вступление по заявке")),
                                          l10n::tr(QStringLiteral("По ссылке-приглашению — только после одобрения админа")));
    join->setObjectName(QStringLiteral("chat-info-join-approval"));
    rows.push_back(join);

    // The requests block depends on the approval setting: with it off, requests still present in
    // the chat's JSON are not shown on the card.
    if (byRequest) {
        auto *requests = new QWidget;
        requests->setObjectName(QStringLiteral("chat-info-join-requests"));
        auto *list = new QVBoxLayout(requests);
        list->setContentsMargins(0, 4, 0, 4);
        list->setSpacing(0);
        const Json *entries = joinRequestsOf(m_chat);
        // A missing list becomes a total of 0. That also protects the loop below, which
        // dereferences entries only when total is above 0.
        const int total = entries ? static_cast<int>(entries->size()) : 0;
        auto *head = new QHBoxLayout;
        head->setContentsMargins(16, 0, 8, 0);
        QLabel *count = styledLabel(joinRequestsShownText(total), [](const QWidget *w) {
            return sized(w, 15, 600, VelminaColors::of(w).textMain);
        }, false);
        count->setObjectName(QStringLiteral("join-requests-count"));
        head->addWidget(count, 1);
        // The ring takes the same 40 by 40 place as the refresh button, so the header does not
        // shift, and while it is shown there is no button to start a second refresh.
        if (m_joinRequestsLoading) {
            auto *ring = new VelminaSpinner(18, 2);
            ring->setFixedSize(40, 40);
            head->addWidget(ring);
        } else {
            QToolButton *refresh = makeThemedIconButton(hugeIcon(0xF116), 20, l10n::tr(QStringLiteral("Обновить заявки")), 40);
            refresh->setObjectName(QStringLiteral("join-requests-refresh"));
            connect(refresh, &QToolButton::clicked, this, [this] { spawnDetached(refreshJoinRequests()); });
            head->addWidget(refresh);
        }
        list->addLayout(head);
        if (total == 0) {
            QLabel *none = subtitleLabel(l10n::tr(QStringLiteral("Ожидающих заявок нет")));
            none->setObjectName(QStringLiteral("join-requests-none"));
            none->setContentsMargins(16, 4, 16, 8);
            list->addWidget(none);
        }
        for (int i = 0; i < std::min(total, 3); ++i)
            if ((*entries)[i].is_object())
                if (QWidget *tile = buildJoinRequestTile((*entries)[i]))
                    list->addWidget(tile);
        // The card previews at most three entries. With 3 requests there is no extra button; with
        // 4 the first three are followed by a button that carries the number 4 and opens the full
        // sheet.
        if (total > 3) {
            auto *all = new VelminaDialogAction({.label = l10n::trFormat(QStringLiteral("Все заявки ({0})"), {QString::number(total)}),
                                                 .onPressed = [this] { showAllJoinRequests(); }});
            all->setObjectName(QStringLiteral("join-requests-all"));
            list->addWidget(all, 0, Qt::AlignLeft);
        }
        rows.push_back(requests);
    }

    const bool slow = slowModeEnabledOf(chat);
    const int delay = slowModeDelayOf(chat);
    const QString slowSubtitle = !slow ? l10n::tr(QStringLiteral("Выключен"))
                                 : delay == 300 ? l10n::tr(QStringLiteral("Интервал между сообщениями: 5 минут"))
                                                : l10n::tr(QStringLiteral("Интервал между сообщениями: 30 секунд"));
    // The switch sends the loaded delay along with the new state, so turning slow mode off at 300
    // passes 300 and does not reset the interval to 30.
    auto *slowTile = new ModerationSwitchTile(slow, [this, delay](bool value) { spawnDetached(setSlowMode(value, delay)); },
                                              l10n::tr(QStringLiteral("Медленный режим")), slowSubtitle);
    slowTile->setObjectName(QStringLiteral("chat-info-slow-mode"));
    // The chips appear only while slow mode is on. The tile then goes into the block with them and
    // the block becomes the row; otherwise the tile is the row itself. It must not be added in
    // both places, as a widget has one parent.
    if (slow) {
        auto *block = new QWidget;
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 8);
        blockColumn->setSpacing(4);
        blockColumn->addWidget(slowTile);
        auto *chips = new QHBoxLayout;
        chips->setContentsMargins(16, 0, 16, 0);
        chips->setSpacing(8);
        for (const auto &[seconds, label] : {std::pair{30, l10n::tr(QStringLiteral("30 сек"))}, std::pair{300, l10n::tr(QStringLiteral("5 мин"))}}) {
            auto *chip = new SlowModeChip(label, delay == seconds);
            chip->setObjectName(seconds == 30 ? QStringLiteral("slow-mode-30") : QStringLiteral("slow-mode-300"));
            // The seconds are copied into the handler because the loop's pair no longer exists
            // when the click arrives. Choosing a chip also sends the enabled state as true.
            connect(chip, &QAbstractButton::clicked, this, [this, s = seconds] { spawnDetached(setSlowMode(true, s)); });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        blockColumn->addLayout(chips);
        rows.push_back(block);
    } else {
        rows.push_back(slowTile);
    }

    auto *log = new InfoRow([this] { showAdminLog(); });
    log->setObjectName(QStringLiteral("chat-info-admin-log"));
    log->addLeading(settingsIcon(hugeIcon(0xF2F0), l10n::tr(QStringLiteral("Системные события"))));
    log->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Журнал действий")),
                                   subtitleLabel(l10n::tr(QStringLiteral("Кто, когда и что изменил")), true)), 1);
    log->row()->addWidget(iconLabel(chevronIcon(), 18, accentOf));
    rows.push_back(log);

    QWidget *card = cardOfRows(rows, 16);
    card->setObjectName(QStringLiteral("chat-info-parameters"));
    return card;
}

// Builds one request row for both the card and the full sheet. Returns null for a request without
// a user id, because the answers are sent by that id; callers must test for null before adding the
// tile.
QWidget *ChatInfoScreen::buildJoinRequestTile(const Json &request)
{
    const JoinRequestRow row = joinRequestRowOf(request);
    if (row.userId.isEmpty())
        return nullptr;
    AppState &state = m_deps.state;
    QString name = state.chats().userDisplayName(row.userId, row.fallbackName).trimmed();
    if (name.isEmpty())
        name = l10n::tr(QStringLiteral("Пользователь"));
    // The busy state is read once here. Whoever changes the in-flight set must therefore have the
    // tiles built again, as actOnJoinRequest does before and after its request.
    const bool busy = m_joinRequestsInFlight.contains(row.userId);
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("join-request"));
    tile->setProperty("userId", row.userId);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 9, 12, 11);
    column->setSpacing(10);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    auto *avatar = new InitialsAvatar(name, 22);
    avatar->setImageUrl(state.chats().userAvatarUrl(row.userId, row.avatar));
    avatar->setPictureSource(m_pictures);
    line->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *nameLabel = styledLabel(name, [](const QWidget *w) { return sized(w, 16, 500, VelminaColors::of(w).textMain, 1.35); });
    // The name is supplied by a user. A QLabel left to detect the format itself could render a
    // name such as <b>x</b> as markup; plain text shows it literally. The second line gets the
    // same treatment.
    nameLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(nameLabel);
    QLabel *second = subtitleLabel(row.secondLine(), true);
    second->setTextFormat(Qt::PlainText);
    texts->addWidget(second);
    line->addLayout(texts, 1);
    if (busy) {
        auto *ring = new VelminaSpinner(18, 2);
        ring->setObjectName(QStringLiteral("join-request-busy"));
        line->addWidget(ring, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);
    auto *decline = new OutlinedStadiumButton(l10n::tr(QStringLiteral("Отклонить")));
    decline->setObjectName(QStringLiteral("join-request-reject"));
    auto *accept = new VelminaFilledButton(l10n::tr(QStringLiteral("Принять")));
    accept->setObjectName(QStringLiteral("join-request-approve"));
    decline->setEnabled(!busy);
    accept->setEnabled(!busy);
    // The id is copied, since both the local row and the JSON it was read from may be gone by the
    // time of the click.
    connect(decline, &QAbstractButton::clicked, this, [this, id = row.userId] { spawnDetached(actOnJoinRequest(id, QStringLiteral("reject"))); });
    connect(accept, &QAbstractButton::clicked, this, [this, id = row.userId] { spawnDetached(actOnJoinRequest(id, QStringLiteral("approve"))); });
    column->addWidget(new JoinRequestButtons(decline, accept));
    return tile;
}

QCoro::Task<> ChatInfoScreen::setJoinApproval(bool value)
{
    // The page can be destroyed while the request is pending. This copy of the shared flag lives
    // in the coroutine's frame, so it can still be read after the await, and it must be tested
    // before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = m_deps.state.chatActions().setJoinApproval(m_chatId, value);
    const std::optional<QString> error = co_await std::move(asking);
    if (!*alive)
        co_return;
    if (error) {
        snack(*error);
        // The chat in memory was not changed, so building the page again puts the switch back to
        // the loaded value after a refusal.
        rebuild();
        co_return;
    }
    co_await load();
}

QCoro::Task<> ChatInfoScreen::setSlowMode(bool enabled, int delaySeconds)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The delay comes before the flag here, the reverse of this method's own parameters. Swapping
    // them would still compile, because bool and int convert to each other.
    auto asking = m_deps.state.chatActions().setSlowMode(m_chatId, delaySeconds, enabled);
    const std::optional<QString> error = co_await std::move(asking);
    if (!*alive)
        co_return;
    if (error) {
        snack(*error);
        // The switch shows the chat as loaded, not the refused change.
        rebuild();
        co_return;
    }
    co_await load();
}

// Fetches the pending requests and replaces only that part of the loaded chat. The loading flag is
// tested and set before the first await, so overlapping calls return at once and a single request
// runs.
QCoro::Task<> ChatInfoScreen::refreshJoinRequests()
{
    if (m_joinRequestsLoading)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_joinRequestsLoading = true;
    rebuild();
    auto asking = m_deps.state.chatActions().loadJoinRequests(m_chatId);
    Json answer;
    try {
        answer = co_await std::move(asking);
    } catch (const StaleAnswer &) {
        // The flag has to be cleared on this path as well, or each later refresh would stop at the
        // guard at the top. The exception is then passed on.
        if (*alive)
            m_joinRequestsLoading = false;
        throw;
    }
    if (!*alive)
        co_return;
    m_joinRequestsLoading = false;
    // On a reported error the method leaves before the chat is changed, so the requests already
    // loaded stay on the page.
    if (const std::optional<QString> error = readOptionalText(answer, {"error"})) {
        rebuild();
        snack(*error);
        co_return;
    }
    // The whole list is replaced, not merged. An answer whose "requests" is missing or not an
    // array stores an empty array, and the card then shows 0.
    if (m_chat) {
        const Json *requests = field(answer, "requests");
        (*m_chat)["joinRequests"] = requests && requests->is_array() ? *requests : Json::array();
    }
    // The new list must be stored before this point: rebuild() redraws the card from it, and the
    // signal makes an open sheet of all requests refill from the same data.
    rebuild();
    ++m_joinRequestsRevision;
    Q_EMIT joinRequestsChanged();
}

// Both strings are taken by value so that the coroutine's frame owns them; references to the
// caller's temporaries would dangle after the first suspension. A second answer for the same user
// is ignored while one is running, but different users can be answered in parallel.
QCoro::Task<> ChatInfoScreen::actOnJoinRequest(QString userId, QString action)
{
    if (userId.isEmpty() || m_joinRequestsInFlight.contains(userId))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // The id goes in before the redraw and the signal, so the tiles in the card and in the open
    // sheet are rebuilt with a ring and disabled buttons before the request is sent.
    m_joinRequestsInFlight.insert(userId);
    rebuild();
    ++m_joinRequestsRevision;
    Q_EMIT joinRequestsChanged();
    // Exceptions end here without a message so that the clean-up below still runs. If one escaped,
    // the id would stay in flight and this user's buttons would remain disabled.
    try {
        auto asking = m_deps.state.chatActions().actOnJoinRequest(m_chatId, userId, action == u"approve");
        const std::optional<QString> error = co_await std::move(asking);
        if (*alive) {
            if (error) {
                snack(*error);
            } else {
                snack(action == u"approve" ? l10n::tr(QStringLiteral("Заявка принята")) : l10n::tr(QStringLiteral("Заявка отклонена")));
                co_await load();
            }
        }
    } catch (...) {
    }
    // Tested a second time because load() suspends too, and the page may have gone during that
    // wait.
    if (!*alive)
        co_return;
    // The id is released after success and failure alike, so a request that is still listed after
    // an error can be answered again.
    m_joinRequestsInFlight.remove(userId);
    rebuild();
    ++m_joinRequestsRevision;
    Q_EMIT joinRequestsChanged();
}

// Opens the full list in a sheet whose frame is built once; only the title and the rows are
// renewed when joinRequestsChanged arrives. Without an overlay host nothing happens.
void ChatInfoScreen::showAllJoinRequests()
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("all-join-requests"));
    // Four fifths of the host's height at the time of opening, for example 640 of 800. It is not
    // recalculated if the window is resized later.
    sheet->setMinimumHeight(static_cast<int>(host->root()->height() * 0.8));
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new SectionCard;
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(8, 12, 8, 12);
    auto *head = new QHBoxLayout;
    QLabel *title = styledLabel(QString(), [](const QWidget *w) { return sized(w, 18, 600, VelminaColors::of(w).textMain); }, false);
    title->setObjectName(QStringLiteral("all-join-requests-title"));
    head->addWidget(title, 1);
    QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть заявки")));
    connect(close, &QToolButton::clicked, sheet, [sheet] { closeEnclosingLayer(sheet); });
    head->addWidget(close);
    column->addLayout(head);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("all-join-requests-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The filler holds the page weakly and leaves if it is gone. The title and scroll area it also
    // uses belong to the sheet, which is the context of the connection below, so the connection
    // ends when the sheet is destroyed.
    const QPointer<ChatInfoScreen> self(this);
    const auto fill = [self, title, scroll] {
        if (!self)
            return;
        const Json *entries = joinRequestsOf(self->m_chat);
        title->setText(joinRequestsShownText(entries ? static_cast<int>(entries->size()) : 0));
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        if (entries)
            for (const Json &entry : *entries)
                if (entry.is_object())
                    if (QWidget *tile = self->buildJoinRequestTile(entry))
                        rows->addWidget(tile);
        // The stretch takes the leftover height, so a few rows stay at the top instead of
        // spreading over the sheet.
        rows->addStretch(1);
        // takeWidget() hands over ownership, so the old list must be deleted here; on the first
        // fill there is none. Deletion is deferred because the refill can run inside a click on a
        // button of that very list: actOnJoinRequest emits the signal before its first await.
        if (QWidget *old = scroll->takeWidget())
            old->deleteLater();
        scroll->setWidget(list);
        // The scroll area fills what it is given: the card shows through.
        list->setAutoFillBackground(false);
    };
    // The first fill is made by hand, as the title is still empty and the signal only reports
    // later changes.
    fill();
    connect(this, &ChatInfoScreen::joinRequestsChanged, sheet, fill);
    spawnDetached(withoutResult(host->showSheet(
        sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true, .useSafeArea = true})));
}

void ChatInfoScreen::showAdminLog()
{
    spawnDetached(showAdminLogSheet(this, AdminLogServices::of(m_deps.state), m_chatId));
}

QCoro::Task<> ChatInfoScreen::openEditSheet()
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host || !m_chat)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // A missing or null name falls back to the title passed to the page; a name that is present is
    // used even if empty. contains() has to come first, since operator[] on a non-const JSON
    // object would insert the missing key into the loaded chat.
    const QString name = (m_chat->contains("name") && !(*m_chat)["name"].is_null() ? readText(*m_chat, {"name"}) : m_passedTitle).trimmed();
    const QString description = readText(*m_chat, {"description"});
    auto *sheet = new GroupChannelEditSheet(m_deps.state, {.chatId = m_chatId,
                                                           .title = m_passedTitle,
                                                           .initialName = name,
                                                           .initialDescription = description,
                                                           .chatType = editKind(),
                                                           .avatarUrl = avatarUrl(),
                                                           .picker = m_deps.files,
                                                           .pictures = m_pictures});
    auto shown = host->showSheet(sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true});
    const std::optional<QVariant> result = co_await std::move(shown);
    // Only a result of true counts as saved. A sheet closed without a result, or with false,
    // leaves the page as it is, with no message and no reload.
    if (!*alive || !result || !result->toBool())
        co_return;
    snack(l10n::tr(QStringLiteral("Сохранено")));
    co_await load();
}

// Takes the bot by value and moves it into the sheet. The page is refreshed through the callback
// given to the sheet, not through the sheet's result, which is dropped.
QCoro::Task<> ChatInfoScreen::openBotEditSheet(Json bot)
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    const QPointer<ChatInfoScreen> self(this);
    auto *sheet = new OwnedBotEditSheet(m_deps.state, std::move(bot), [self] {
        if (!self)
            return;
        // The page is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would vanish with the temporary lambda at the first
        // suspension. The pointer is tested again after load(), because the page may close during
        // that wait.
        spawnDetached([](QPointer<ChatInfoScreen> page) -> QCoro::Task<> {
            co_await page->load();
            if (page)
                page->snack(l10n::tr(QStringLiteral("Бот обновлён")));
        }(self));
    }, m_deps.files, m_pictures);
    // Nothing of the page is used after this wait, so no check that it still exists is needed
    // here.
    co_await withoutResult(host->showSheet(sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true}));
}

} // namespace velmina
