/*
 * Loads the duo status of one user, shows it as a painted, tappable line or as an offer to propose
 * one, and runs the proposal dialog. The constructor and each new session version queue a load for
 * the next turn of the event loop, while a change of user loads at once. A load stores its answer
 * and then rebuilds the row from scratch, so what is visible follows from the stored duo, the
 * loaded flag and the parameters. Both network paths are coroutines that can outlive the widget,
 * so after each wait they ask a guard before touching members. Sending a proposal only shows a
 * message and leaves the stored duo alone.
 */
#include "ui/chat_info/duo_status_line.h"

#include "api/duo_status_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Stands in for a duo without an emoji on the pill, and leads the label of the propose button.
const QString kHeart = QStringLiteral("💞");

// Starts from the theme's body style and replaces size, weight and colour, so whatever else the
// style holds stays the theme's.
TextStyle duoText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The duo itself: a pill tinted with the accent, or the menu's small line
// after a dot in the success colour. Reacts to a tap only with a partner.
class DuoLineFace final : public QAbstractButton {
public:
    // The pill's size hint is its upper limit (Maximum), which lets the stretches beside it centre
    // it; the compact line takes the width it is given.
    DuoLineFace(QString text, bool compact) : m_compact(compact)
    {
        setText(std::move(text));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(compact ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(style().font());
        if (m_compact) {
            // The 14 added pixels cover the dot and its gap. A text 200 wide in a widget 180 wide
            // gives 214 > 180, so two lines; before the widget has a width, one line is assumed.
            const int lines = m.horizontalAdvance(text()) + 14 > width() && width() > 0 ? 2 : 1;
            return QSize(qCeil(m.horizontalAdvance(text()) + 14), qCeil(m.height() * lines) + 4);
        }
        return QSize(qCeil(m.horizontalAdvance(text())) + 28, qCeil(m.height()) + 14);
    }
    // Only the compact form can wrap, so only it needs the layout to ask for a height per width.
    // The pill stays one line high.
    bool hasHeightForWidth() const override { return m_compact; }
    int heightForWidth(int width) const override
    {
        // Must count lines as sizeHint() does, or the layout would reserve a height that disagrees
        // with the hint.
        const QFontMetricsF m(style().font());
        return qCeil(m.height() * (m.horizontalAdvance(text()) + 14 > width ? 2 : 1)) + 4;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        const TextStyle text = style();
        p.setFont(text.font());
        if (m_compact) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.success());
            const QFontMetricsF m(text.font());
            // The dot spans x from 0 to 6 and is centred on the first text line, whose area starts
            // 2 pixels down; it stays there when the text wraps.
            p.drawEllipse(QPointF(3, m.height() / 2 + 2), 3, 3);
            p.setPen(text.color);
            const QRectF area = QRectF(rect()).adjusted(12, 2, 0, 0);
            // At most two lines, the rest cut with an ellipsis.
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            // The elision budget is two line widths less 16, as wrapping can leave a gap at the
            // end of the first line. At a width of 180 the area is 168 wide and the text is cut at
            // 320.
            p.drawText(area, m.elidedText(this->text(), Qt::ElideRight, area.width() * 2 - 16), option);
            return;
        }
        QColor tint = colors.accent;
        tint.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(text.color);
        // sizeHint() adds 28 to the text width and only 20 is held back here, so a pill at its
        // natural size shows its text uncut.
        p.drawText(rect(), Qt::AlignCenter, QFontMetricsF(text.font()).elidedText(this->text(), Qt::ElideRight, width() - 20));
    }

private:
    // Hides QWidget::style() inside this class: here the name means the text style. It is worked
    // out anew on each call, so measuring and painting use the current theme.
    TextStyle style() const
    {
        const VelminaColors &colors = VelminaColors::of(this);
        return m_compact ? duoText(this, 12, 400, colors.textSec) : duoText(this, 14, 500, colors.textMain);
    }
    bool m_compact;
};

} // namespace

// A text "На море" with the partner anna gives "На море · Duo: anna"; without a text it is "Duo:
// anna".
QString duoStatusLineText(const DuoStatus &duo)
{
    QString line;
    if (!duo.text.isEmpty())
        line = duo.text + QStringLiteral(" · ");
    return line + QStringLiteral("Duo: ") + duo.withUsername;
}

QCoro::Task<std::optional<std::pair<QString, QString>>>
showDuoStatusProposalDialog(const QWidget *context, QString partnerName, QString initialEmoji, QString initialText)
{
    static const QStringList choices = {QStringLiteral("💞"), QStringLiteral("🌊"), QStringLiteral("🏔️"),
                                        QStringLiteral("🎉"), QStringLiteral("☕"), QStringLiteral("🎮"),
                                        QStringLiteral("📚"), QStringLiteral("✈️"), QStringLiteral("🏠"),
                                        QStringLiteral("🎶")};
    // Shared between the button handlers and this coroutine, so the choice can still be read after
    // the dialog and its buttons are gone. An initial emoji outside the ten checks no button but
    // is still returned if the user sends without picking.
    auto chosen = std::make_shared<QString>(initialEmoji);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *hint = centredLabel(l10n::trFormat(QStringLiteral("Статус появится у вас обоих, когда {0} подтвердит."), {partnerName}),
                                [](const QWidget *w) { return duoText(w, 14, 400, VelminaColors::of(w).textSec); },
                                Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(hint);
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    QList<QPushButton *> buttons;
    // Sets every button from the chosen emoji. A checkable button toggles itself on a click, so
    // this also keeps a second tap on the selected one from clearing it.
    const auto mark = [chosen](const QList<QPushButton *> &all) {
        for (QPushButton *button : all) {
            const bool on = button->property("emoji").toString() == *chosen;
            button->setChecked(on);
            button->setAccessibleDescription(on ? l10n::tr(QStringLiteral("Выбрано")) : QString());
        }
    };
    for (int i = 0; i < choices.size(); ++i) {
        auto *button = new QPushButton(choices[i]);
        button->setObjectName(QStringLiteral("duo-emoji-%1").arg(i));
        button->setProperty("emoji", choices[i]);
        button->setCheckable(true);
        button->setFlat(true);
        button->setFixedSize(44, 44);
        whenThemed(button, [](QWidget *w) {
            QColor tint = VelminaColors::of(w).accent;
            tint.setAlphaF(0.16);
            w->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; font-size: 22px; }"
                                            "QPushButton:checked { background: %1; }")
                                 .arg(tint.name(QColor::HexArgb)));
        });
        buttons << button;
        // Five to a row: index 7 lands in row 1, column 2.
        grid->addWidget(button, i / 5, i % 5);
    }
    // Connected in a second loop because each handler copies the list, which has to be complete by
    // then for mark() to reach all the buttons.
    for (QPushButton *button : buttons) {
        QObject::connect(button, &QPushButton::clicked, button, [button, buttons, chosen, mark] {
            *chosen = button->property("emoji").toString();
            mark(buttons);
        });
    }
    mark(buttons);
    column->addLayout(grid);
    auto *field = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Например: На море")), .maxLength = 40, .autofocus = true});
    field->setObjectName(QStringLiteral("duo-proposal-text"));
    field->setPlainText(initialText);
    column->addWidget(field);

    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [body] { closeEnclosingLayer(body); }});
    cancel->setObjectName(QStringLiteral("duo-proposal-cancel"));
    auto *send = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Предложить")),
                                          .onPressed = [body] { closeEnclosingLayer(body, QVariant(true)); },
                                          .emphasized = true});
    send->setObjectName(QStringLiteral("duo-proposal-send"));
    auto *dialog = new VelminaAlertDialog(
        {.title = QStringLiteral("Vaz Edozar: ") + partnerName, .content = body, .actions = {cancel, send}});
    dialog->setObjectName(QStringLiteral("duo-proposal-dialog"));
    // The field goes with the dialog: keep what was typed as it is typed.
    auto typed = std::make_shared<QString>(initialText);
    // The initial text was set before this connection, so `typed` has to start with it; a field
    // left untouched reports no change.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, typed] { *typed = field->text(); });
    const std::optional<QVariant> answer = co_await showVelminaDialog(context, dialog, true);
    // Cancel closes the layer without a value, and only the send action passes true, so every
    // other outcome counts as no proposal.
    if (!answer || !answer->toBool())
        co_return std::nullopt;
    co_return std::pair(*chosen, typed->trimmed());
}

// Lets the header get by with a forward declaration of DuoStatus, since std::optional needs the
// complete type.
struct DuoStatusProfileLine::Loaded {
    std::optional<DuoStatus> duo;
};

DuoStatusProfileLine::DuoStatusProfileLine(AppState &state, Params params, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_params(std::move(params))
    , m_duo(std::make_unique<Loaded>())
{
    setObjectName(QStringLiteral("duo-status-line"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    connect(&state, &AppState::changed, this, [this] { followState(); });
    // Nothing is loaded yet, so this hides the line. The load queued by followState() doesn't
    // depend on the line being visible.
    rebuild();
    followState();
}

// Defined here because the unique_ptr can destroy Loaded only where that type is complete. The
// release of m_alive is what load() sees through its weak pointer.
DuoStatusProfileLine::~DuoStatusProfileLine() { *m_alive = false; }

const std::optional<DuoStatus> &DuoStatusProfileLine::duo() const { return m_duo->duo; }

void DuoStatusProfileLine::setUserId(const QString &userId)
{
    if (userId == m_params.userId)
        return;
    m_params.userId = userId;
    // Dropped before the load, so that the former user's duo is neither shown meanwhile nor left
    // behind if the load fails.
    m_duo->duo.reset();
    m_loaded = false;
    rebuild();
    // Called directly, as the session version has not changed and followState() would return
    // early.
    spawnDetached(load());
}

void DuoStatusProfileLine::followState()
{
    const qint64 version = m_state.session().duoStatusVersion();
    if (version == m_seenVersion)
        return;
    // Noted even when a reload is already queued: that reload has yet to start and will cover this
    // version too.
    m_seenVersion = version;
    // Several changes before the next turn of the loop load once.
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the load starts, so a change that arrives during the request queues
        // another one.
        m_reloadQueued = false;
        spawnDetached(load());
    });
}

QCoro::Task<> DuoStatusProfileLine::load()
{
    // A copy, since setUserId() may change the parameter during the wait; the guard compares the
    // two afterwards.
    const QString userId = m_params.userId;
    if (userId.isEmpty())
        co_return;
    const quint64 serial = ++m_loadSerial;
    // The guard tests this first and short-circuits, so it never reads members of a destroyed
    // widget.
    const std::weak_ptr<bool> alive = m_alive;
    // The newest load wins; another user or account drops the answer.
    WaitGuard guard = WaitGuard(m_state).whileWanted(
        [this, alive, serial, userId] { return !alive.expired() && serial == m_loadSerial && userId == m_params.userId; });
    try {
        QCoro::Task<std::optional<DuoStatus>> asking = m_state.duoStatus().loadForUser(userId);
        std::optional<DuoStatus> duo = co_await std::move(asking);
        if (!guard.holds())
            co_return;
        m_duo->duo = std::move(duo);
        // Set even when the answer holds no duo: that is the state in which rebuild() may offer a
        // proposal.
        m_loaded = true;
    } catch (const DuoStatusError &error) {
        if (!guard.holds())
            co_return;
        // An unsupported feature counts as not loaded, which keeps the propose button away. Any
        // other error counts as loaded. The duo from an earlier load stays, and onLoaded is not
        // called.
        m_loaded = !error.unsupported();
        rebuild();
        co_return;
    }
    rebuild();
    if (m_params.onLoaded)
        m_params.onLoaded(m_duo->duo.has_value());
}

void DuoStatusProfileLine::rebuild()
{
    clearLayoutLater(m_row, LayoutClear::markGone);
    const std::optional<DuoStatus> &duo = m_duo->duo;
    if (duo) {
        // Only the pill carries the emoji: an empty one gives "💞 На море · Duo: anna", while the
        // compact line has just the text after its dot.
        const QString text = m_params.compact ? duoStatusLineText(*duo)
                                              : (duo->emoji.isEmpty() ? kHeart : duo->emoji) + u' ' + duoStatusLineText(*duo);
        auto *face = new DuoLineFace(text, m_params.compact);
        face->setObjectName(QStringLiteral("duo-status-face"));
        face->setAccessibleName(text);
        // Copied for the handler, because a later load replaces the duo that the reference points
        // into.
        const QString partner = duo->withUserId;
        if (!partner.isEmpty() && m_params.onOpenPartner)
            connect(face, &QAbstractButton::clicked, this, [this, partner] { m_params.onOpenPartner(partner); });
        else
            face->setEnabled(false);
        if (!m_params.compact)
            m_row->addStretch(1);
        m_row->addWidget(face);
        if (!m_params.compact)
            m_row->addStretch(1);
        setVisible(true);
        return;
    }
    // Reached only without a duo. Until a load has finished the offer is held back, so it can't
    // flash up before an existing duo arrives.
    if (m_loaded && !m_params.isSelf && m_params.canPropose) {
        auto *button = new QPushButton(kHeart + QStringLiteral("  Vaz Edozar"));
        button->setObjectName(QStringLiteral("duo-status-propose"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        whenThemed(button, [](QWidget *w) {
            w->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-weight: 600; padding: 6px 12px; }")
                                 .arg(VelminaColors::of(w).accent.name()));
        });
        connect(button, &QPushButton::clicked, this, [this] { spawnDetached(propose()); });
        m_row->addStretch(1);
        m_row->addWidget(button);
        m_row->addStretch(1);
        setVisible(true);
        return;
    }
    // Nothing to show: the line takes no space.
    setVisible(false);
}

QCoro::Task<> DuoStatusProfileLine::propose()
{
    // Copied before the dialog opens, so the proposal goes to the user it was opened for even if
    // the line moves to another one meanwhile.
    const QString userId = m_params.userId;
    const QString name = m_params.displayName;
    QPointer<DuoStatusProfileLine> self(this);
    WaitGuard guard = WaitGuard(m_state).whileWanted([self] { return !self.isNull(); });
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = showDuoStatusProposalDialog(this, name);
    const std::optional<std::pair<QString, QString>> chosen = co_await std::move(asking);
    // Checked before m_state is used again, as the line may have been destroyed while the dialog
    // was open.
    if (!chosen || !guard.holds())
        co_return;
    QString said;
    try {
        QCoro::Task<std::optional<DuoStatus>> sending = m_state.duoStatus().propose(userId, chosen->first, chosen->second);
        co_await std::move(sending);
        said = l10n::trFormat(QStringLiteral("Предложение отправлено. Ждём, когда {0} подтвердит."), {name});
    } catch (const DuoStatusError &error) {
        said = error.unsupported() ? l10n::tr(QStringLiteral("Сервер пока не поддерживает Vaz Edozar")) : error.message();
    }
    // The line itself changes only when the server tells of the change.
    if (!guard.holds())
        co_return;
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(said);
}

} // namespace velmina
