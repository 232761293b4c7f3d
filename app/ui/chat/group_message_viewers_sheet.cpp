/*
 * Builds the sheet's frame once in the constructor and fills its scrolling body through rebuild(),
 * which runs first on the caller's params and again when the one request ends. That request is a
 * detached coroutine that can outlast the widget, so it stores its outcome in m_phase and m_answer
 * only after checking that the sheet lives and its guard still holds. rebuild() derives the
 * visible counts, rows and note from those two fields plus m_params. The small widgets at the top
 * paint themselves with theme colours looked up at paint time.
 */
#include "ui/chat/group_message_viewers_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat/people_sheet.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

// Shared by the size hints and the avatar's offset: (64 - 44) / 2 = 10 pixels above and below.
// Text and dividers start at 76, which is the left margin 20, the avatar's 44 and a gap of 12.
constexpr int kViewerRowHeight = 64;

// One viewer: the avatar, the name and a forward arrow; rows after the
// first draw their divider above them, indented past the avatar.
class ViewerSheetRow final : public PersonRow {
public:
    ViewerSheetRow(const QString &name, const std::optional<QString> &avatar, PictureSource *pictures,
                   bool dividerAbove)
        : PersonRow(name, avatar, pictures, 22, {20, (kViewerRowHeight - 44) / 2})
        , m_dividerAbove(dividerAbove)
    {
        // The fixed vertical policy holds the row at its hint's 64 pixels, while the width follows
        // the sheet.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {320, kViewerRowHeight}; }
    QSize minimumSizeHint() const override { return {160, kViewerRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A disabled row gets no tint. Keyboard focus looks the same as hover, and a press doubles
        // the strength.
        if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
            QColor hover = colors.textMain;
            hover.setAlphaF(isDown() ? 0.10 : 0.05);
            p.fillRect(rect(), hover);
        }
        if (m_dividerAbove) {
            QColor line = colors.border;
            // Scales the colour's own alpha instead of replacing it, so a translucent border stays
            // proportionally fainter: 0.5 becomes 0.15.
            line.setAlphaF(line.alphaF() * 0.30);
            p.fillRect(QRectF(76, 0, width() - 76, 1), line);
        }
        const int arrow = 17;
        const int right = width() - 20;
        QFont font = themeOf(this).textTheme.bodyMedium.withSize(16).withWeight(600).font(textScaleOf(this));
        p.setFont(font);
        p.setPen(colors.textMain);
        // What is left for the name between avatar and arrow. A row 320 wide gives 300 - 17 - 12 -
        // 76 = 195 pixels; the max keeps a very narrow row from producing a negative width.
        const QRect room(76, 0, std::max(0, right - arrow - 12 - 76), height());
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, room.width()));
        const QRectF box(right - arrow, (height() - arrow) / 2.0, arrow, arrow);
        const VelminaIcon forward = iconly(0xE90D);
        if (VelminaIcons::hasArtwork(forward)) {
            VelminaIcons::paint(p, box, forward, colors.textSec);
        } else {
            // Without artwork for the icon, a chevron 6 wide and 12 tall is stroked around the
            // centre of the same box.
            p.setPen(QPen(colors.textSec, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = box.center();
            const QPointF points[] = {c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)};
            p.drawPolyline(points, 3);
        }
    }

private:
    bool m_dividerAbove;
};

// The grab handle over the header.
class ViewerSheetHandle final : public QWidget {
public:
    // Ten pixels of space plus the 4-pixel bar drawn in paintEvent; the two have to change
    // together.
    ViewerSheetHandle() { setFixedHeight(14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor handle = VelminaColors::of(this).textSec;
        handle.setAlphaF(handle.alphaF() * 0.28);
        p.setPen(Qt::NoPen);
        p.setBrush(handle);
        p.drawRoundedRect(QRectF((width() - 38) / 2.0, 10, 38, 4), 2, 2);
    }
};

class ViewerSheetDivider final : public QWidget {
public:
    ViewerSheetDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor line = VelminaColors::of(this).border;
        line.setAlphaF(line.alphaF() * 0.42);
        p.fillRect(rect(), line);
    }
};

// "_id" wins and "id" is read only when the first gives an empty text. An empty result makes
// rebuild() leave the row without a tap action.
QString viewerIdOf(const Json &viewer)
{
    const QString id = idToString(field(viewer, "_id"));
    return id.isEmpty() ? idToString(field(viewer, "id")) : id;
}

// Keeps the objects in their order and drops everything else, so [{...}, null, "x"] yields one
// entry and a value that isn't an array yields none. Callers can then read fields without checking
// each entry's type.
Json mapsOf(const Json &list)
{
    Json maps = Json::array();
    if (list.is_array())
        for (const Json &entry : list)
            if (entry.is_object())
                maps.push_back(entry);
    return maps;
}

} // namespace

// No value means "use the count from the params" to rebuild(), whereas a 0 in the answer is a real
// count and is shown.
std::optional<qint64> GroupMessageViewersSheet::countOf(const Json &answer, const char *key)
{
    const Json *value = answer.is_object() ? field(answer, key) : nullptr;
    if (!value)
        return std::nullopt;
    // Tested before is_number(), which also accepts integers: going through double would lose
    // exactness above 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number()) {
        const double number = value->get<double>();
        // Casting NaN, infinity or a double beyond the 64-bit range is undefined, so those are
        // refused first. The limit lies a little below 2^63, about 9.22e18.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(number));
    }
    if (value->is_string()) {
        bool ok = false;
        // " 42 " gives 42; "4.5" and an empty text fail to parse and fall through to no value.
        const qint64 parsed = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// The state is kept by reference and must outlive the sheet. The account id is taken now, so later
// row taps are tied to the account at opening and not to whichever is current then.
GroupMessageViewersSheet::GroupMessageViewersSheet(AppState &state, Params params,
                                                   std::function<void(const QString &)> openProfile, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_params(std::move(params))
    , m_openProfile(std::move(openProfile))
    , m_accountId(state.currentUserId())
{
    setObjectName(QStringLiteral("group-message-viewers-sheet"));
    // Filtered here because viewers() hands this list out as the fallback.
    m_params.initialViewers = mapsOf(m_params.initialViewers);
    m_pictures = NetworkPictureSource::forAccount(state, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ViewerSheetHandle);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 15, 12, 12);
    header->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    QLabel *title = bodyTextLabel(l10n::tr(QStringLiteral("Просмотры")), 20, 700, false, true);
    title->setObjectName(QStringLiteral("viewers-title"));
    texts->addWidget(title);
    m_count = bodyTextLabel(QString(), 14, 400, true, true);
    m_count->setObjectName(QStringLiteral("viewers-count"));
    texts->addWidget(m_count);
    header->addLayout(texts, 1);
    QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 21, l10n::tr(QStringLiteral("Закрыть")), 44);
    close->setObjectName(QStringLiteral("viewers-close"));
    connect(close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new ViewerSheetDivider);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("viewers-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_body = new QVBoxLayout(list);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    scroll->setWidget(list);
    // After setWidget, which turns the filling on: the sheet's surface shows.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    m_note = bodyTextLabel(l10n::tr(QStringLiteral("Показаны доступные данные")), 12, 400, true, true);
    m_note->setObjectName(QStringLiteral("viewers-note"));
    m_note->setContentsMargins(20, 4, 20, 12);
    column->addWidget(m_note);
    // Needs m_count, m_body, m_note and m_pictures to be set already. With the phase still
    // running, this pass shows the known viewers or the spinner.
    rebuild();

    // Asked once per opening; the answer lands only in this sheet, for the
    // account that opened it.
    spawnDetached([](QPointer<GroupMessageViewersSheet> self, std::shared_ptr<bool> alive, AppState *state,
                     QString messageId) -> QCoro::Task<> {
        // The lambda captures nothing and takes its data as parameters, since those are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension. The guard is made before the wait so that holds() can be asked after
        // it.
        const WaitGuard guard(*state);
        std::optional<Json> answer;
        try {
            QCoro::Task<Json> loading = state->media().loadMessageViewers(messageId);
            answer = co_await std::move(loading);
        } catch (...) {
            // Any exception ends as an empty answer, which becomes Phase::failed below.
            answer.reset();
        }
        // The sheet may have been destroyed during the wait, so nothing of it is touched before
        // this test. If only the guard no longer holds, the sheet stays as it was, still in the
        // running phase.
        if (!*alive || !self || !guard.holds())
            co_return;
        // Both fields are set before rebuild() reads them. After a failure m_answer stays empty,
        // so list and counts fall back to the params.
        self->m_phase = answer ? Phase::answered : Phase::failed;
        self->m_answer = std::move(answer);
        self->rebuild();
    }(QPointer<GroupMessageViewersSheet>(this), m_alive, &m_state, m_params.messageId));
}

// The coroutine owns a share of the flag, so it can still read it once the sheet is gone.
GroupMessageViewersSheet::~GroupMessageViewersSheet() { *m_alive = false; }

// An answer in which readArray finds no list also falls back to the initial viewers. The entries
// of an answer are unfiltered, so rebuild() passes the result through mapsOf().
const Json &GroupMessageViewersSheet::viewers() const
{
    if (m_answer)
        if (const Json *listed = readArray(*m_answer, {"viewers"}))
            return *listed;
    return m_params.initialViewers;
}

QString GroupMessageViewersSheet::countText() const { return m_count->text(); }

// Gives the full names; shortening happens only while painting.
QStringList GroupMessageViewersSheet::names() const
{
    QStringList names;
    for (const QAbstractButton *row : m_rows)
        names << row->text();
    return names;
}

QString GroupMessageViewersSheet::emptyText() const { return m_empty ? m_empty->text() : QString(); }

// Visibility is asked relative to the sheet, so the result is right even before the sheet itself
// is on screen.
QString GroupMessageViewersSheet::noteText() const { return m_note->isVisibleTo(this) ? m_note->text() : QString(); }

void GroupMessageViewersSheet::rebuild()
{
    // These fields point at widgets the body is about to give up, so they are reset before it is
    // cleared; otherwise names() and emptyText() would report old content.
    m_rows.clear();
    m_empty = nullptr;
    m_spinnerShown = false;
    clearLayoutLater(m_body);

    // A named object lets the reference below bind without copying the answer. Being empty, it
    // makes countOf() return no value.
    const Json empty = Json::object();
    const Json &answer = m_answer ? *m_answer : empty;
    // Each count falls back on its own: with params 3 and 20 and an answer holding only
    // viewedCount "7", the header reads 7 of 20.
    const qint64 viewed = countOf(answer, "viewedCount").value_or(m_params.viewedCount);
    const qint64 members = countOf(answer, "memberCount").value_or(m_params.memberCount);
    m_count->setText(l10n::trFormat(QStringLiteral("Посмотрело {0} из {1}"), {viewed, members}));

    const Json shown = mapsOf(viewers());
    // The spinner needs both a pending request and nobody to list; known viewers are shown at once
    // in any phase.
    if (m_phase == Phase::running && shown.empty()) {
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(32, 32, 32, 32);
        line->addStretch(1);
        line->addWidget(new VelminaSpinner(20, 2));
        line->addStretch(1);
        m_body->addWidget(holder);
        m_spinnerShown = true;
    } else if (!shown.empty()) {
        m_body->addSpacing(7);
        bool first = true;
        for (const Json &viewer : shown) {
            const QString id = viewerIdOf(viewer);
            QString name = m_state.chats().userDisplayName(id, readText(viewer, {"username"}));
            if (name.isEmpty())
                name = l10n::tr(QStringLiteral("Участник"));
            // A blank avatar text counts as no avatar, not as an address to load.
            const QString picture = readText(viewer, {"avatar"}).trimmed();
            // The first row gets no divider, so three viewers have two lines between them.
            auto *row = new ViewerSheetRow(
                name, m_state.chats().userAvatarUrl(id, picture.isEmpty() ? std::nullopt : std::optional(picture)),
                m_pictures, !first);
            first = false;
            row->setObjectName(QStringLiteral("viewer-") + id);
            // A viewer without an id stays in the list but gets no tap action, hand cursor or
            // keyboard focus.
            if (!id.isEmpty()) {
                row->setCursor(Qt::PointingHandCursor);
                openProfileOnTap(row, this, m_state, m_accountId, m_openProfile, id);
            } else {
                row->setFocusPolicy(Qt::NoFocus);
            }
            m_body->addWidget(row);
            m_rows << row;
        }
        m_body->addSpacing(7);
    } else {
        m_empty = bodyTextLabel(l10n::tr(QStringLiteral("Пока никто не посмотрел сообщение")), 14, 400, true, true);
        m_empty->setObjectName(QStringLiteral("viewers-empty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setContentsMargins(28, 28, 28, 28);
        m_body->addWidget(m_empty);
    }
    // The note qualifies a list that could not be refreshed, so it stays hidden when there are no
    // rows.
    m_note->setVisible(m_phase == Phase::failed && !shown.empty());
    // The body's height may have changed, so the enclosing layout is told to ask for the size
    // again.
    updateGeometry();
}

void GroupMessageViewersSheet::paintEvent(QPaintEvent *)
{
    // The surface, its top corners rounded.
    paintSheetSurface(this, 24, VelminaColors::of(this).surface);
}

// Returns at once, with the sheet running detached. The request already starts in the constructor,
// before the sheet is handed over for display.
void showGroupMessageViewersSheet(QWidget *context, AppState &state, GroupMessageViewersSheet::Params params,
                                  std::function<void(const QString &)> openProfile)
{
    auto *sheet = new GroupMessageViewersSheet(state, std::move(params), std::move(openProfile));
    spawnDetached(showSheetOver(context, sheet, 0.72));
}

} // namespace velmina
