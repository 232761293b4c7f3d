/*
 * Builds the screens for inviting a friend: a sheet that switches between invitation text and QR
 * code, and a guide page with playable demonstrations and numbered steps. Both use the same
 * two-option selector, which only reports taps; its owner stores the mode and writes it back
 * through setQrMode(), and its apply() updates the rest. Work that waits, such as sharing a text
 * or fetching a video, runs in detached coroutines that can outlive their widget. After each wait
 * they therefore check a liveness flag before touching members. A demonstration owns its player
 * and its downloaded file and gives both up when destroyed.
 */
#include "ui/contacts/invite_friends_sheet.h"

#include "l10n/tr.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/layout/overlay_host.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/profile_qr.h"
#include "ui/widgets/share_sheet.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "platform/video_player.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <span>

namespace velmina {
namespace {

QFont inviteFont(const QWidget *widget, double pixels, int weight, const QString &family = {})
{
    QFont font = widget->font();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(std::max(1, qRound(pixels * textScaleOf(widget))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel *inviteLabel(const QString &text, double pixels, int weight, bool secondary, bool display = false)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    // Font and palette are worked out inside the callback, not once at creation, so a later run
    // picks up the text scale and colours of that moment. The settings are captured by value
    // because the callback outlives this function.
    whenThemed(label, [pixels, weight, secondary, display](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        l->setFont(inviteFont(l, pixels, weight, display ? displayFontFamilyOf(l) : QString()));
        QPalette palette = l->palette();
        const VelminaColors &c = VelminaColors::of(l);
        palette.setColor(QPalette::WindowText, secondary ? c.textSec : c.textMain);
        l->setPalette(palette);
    });
    return label;
}

// Shared by the options, which paint with it, and by the selector, which measures with it to
// decide on stacking. Using another font in one of these places would make the measured width
// disagree with the drawn one.
QFont selectorFont(const QWidget *widget) { return inviteFont(widget, 15, 600); }

// One option of the mode selector.
class InviteModeOption : public QAbstractButton {
public:
    InviteModeOption(const QString &label, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
    }
    QSize sizeHint() const override
    {
        // Leaves 12 px on either side of the label. The height stays at 48 until the font is
        // taller than 24 px and then grows with it: a 30 px line gives 54.
        return {QFontMetrics(selectorFont(this)).horizontalAdvance(text()) + 24,
                std::max(48, QFontMetrics(selectorFont(this)).height() + 24)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 13, 13);
            painter.fillPath(path, c.accent);
        }
        // The text colour follows the checked state together with the fill above: an unchecked
        // option paints no background, so the selector's own box shows through.
        painter.setPen(isChecked() ? c.onPrimary() : c.textSec);
        painter.setFont(selectorFont(this));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// A bordered stadium button: the sheet's second action.
class InviteOutlinedButton : public QAbstractButton {
public:
    // Takes no parent; the layout it is added to gives it one, and with that its owner.
    InviteOutlinedButton(const QString &label, const VelminaIcon &icon)
        : m_icon(icon)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The 70 px cover the 18 px icon, the 8 px gap and 22 px at each end.
        return {QFontMetrics(inviteFont(this, 15, 600)).horizontalAdvance(text()) + 70, 48};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is 1.5 px wide and centred on its path, so the path is drawn in by half of
        // that. Without the inset the outer half of the stroke would be cut off at the widget's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (isDown())
            painter.fillPath(path, c.subtle());
        painter.strokePath(path, QPen(c.border, 1.5));
        const QFont font = inviteFont(this, 15, 600);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        // Icon, gap and text are centred as one group. In a button 200 px wide with a 100 px label
        // the group takes 126 px, so the icon starts at 37 and the text at 63, which is the left +
        // 26 used below.
        const double left = (width() - (18 + 8 + textWidth)) / 2.0;
        VelminaIcons::paint(painter, QRectF(left, (height() - 18) / 2.0, 18, 18), m_icon, c.accent);
        painter.setPen(c.accent);
        painter.setFont(font);
        // The 2 px beyond the measured width keep rounding from clipping the last letter.
        painter.drawText(QRectF(left + 26, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    VelminaIcon m_icon;
};

// A flat accent-coloured text button with an icon.
QAbstractButton *inviteTextButton(const QString &label, const VelminaIcon &icon)
{
    QToolButton *button = makeIconButton(icon, 18, QColor(), label, 40);
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The label is already visible beside the icon, so a tooltip would only repeat it.
    button->setToolTip(QString());
    button->setAccessibleName(label);
    // Only the label's colour and font are set here; a caller that wants a different icon sets it
    // on the returned button, as InviteDemoVideo::refresh() does.
    whenThemed(button, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
        w->setFont(inviteFont(w, 14, 600));
    });
    return button;
}

// A box in the input colour around its child.
class InviteFilledBox : public QWidget {
public:
    // The layout takes the child over, so it is destroyed with the box. The 16 px margins keep it
    // clear of the rounded corners.
    InviteFilledBox(QWidget *child, double radius)
        : m_radius(radius)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(path, VelminaColors::of(this).input());
    }

private:
    double m_radius;
};

VelminaIcon inviteIcon() { return hugeIcon(0xF4FE); }
VelminaIcon inviteCopyIcon() { return hugeIcon(0xF759); }
VelminaIcon inviteShareIcon() { return iconly(0xE910); }
// The QR glyph the menu's "Мой QR-код" wears too.
VelminaIcon inviteQrIcon() { return hugeIcon(0xF6AE); }
VelminaIcon invitePlayIcon() { return hugeIcon(0xF5E8); }

} // namespace

// ---- mode selector --------------------------------------------------------

InviteModeSelector::InviteModeSelector(bool qrMode, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_qrMode(qrMode)
{
    setObjectName(QStringLiteral("InviteModeSelector"));
    m_text = new InviteModeOption(l10n::tr(QStringLiteral("Текстом")), this);
    m_qr = new InviteModeOption(l10n::tr(QStringLiteral("QR-кодом")), this);
    m_text->setObjectName(QStringLiteral("invite-mode-text"));
    m_qr->setObjectName(QStringLiteral("invite-mode-qr"));
    // A tap reports its value even when already chosen.
    connect(m_text, &QAbstractButton::clicked, this, [this, onChanged] {
        // The options are checkable, so Qt has already toggled the tapped one when this runs.
        // Writing the old mode back undoes that, and the selection moves only if the owner answers
        // onChanged with setQrMode(). Without this step a second tap on the chosen option would
        // leave neither checked.
        setQrMode(m_qrMode);
        if (onChanged)
            onChanged(false);
    });
    connect(m_qr, &QAbstractButton::clicked, this, [this, onChanged] {
        setQrMode(m_qrMode);
        if (onChanged)
            onChanged(true);
    });
    setQrMode(qrMode);
}

// Sets both options from one value, so exactly one is checked afterwards. It does not call
// onChanged, which lets an owner call it from inside its own handler without looping.
void InviteModeSelector::setQrMode(bool qrMode)
{
    m_qrMode = qrMode;
    m_text->setChecked(!qrMode);
    m_qr->setChecked(qrMode);
    m_text->setProperty("selected", !qrMode);
    m_qr->setProperty("selected", qrMode);
    update();
}

// The 12 px are the 4 px margins at both ends and the 4 px gap between the options. At width 320
// each half is 154 px, so the options stack once the wider label exceeds 122 px.
bool InviteModeSelector::stacksAt(int width) const
{
    const QFontMetrics metrics(selectorFont(this));
    const int widest = std::max(metrics.horizontalAdvance(m_text->text()), metrics.horizontalAdvance(m_qr->text()));
    return (width - 12) / 2.0 < widest + 32;
}

// Must agree with place(), which uses the same option height and the same stacking test. With
// options 48 px high the result is 56 side by side (4 + 48 + 4) and 108 stacked (4 + 48 + 4 + 48 +
// 4).
int InviteModeSelector::heightForWidth(int width) const
{
    const int option = std::max(m_text->sizeHint().height(), m_qr->sizeHint().height());
    return stacksAt(width) ? 8 + 2 * option + 4 : 8 + option;
}

QSize InviteModeSelector::sizeHint() const { return {320, heightForWidth(320)}; }

void InviteModeSelector::resizeEvent(QResizeEvent *) { place(); }

// The only place that updates m_stacked, so stacked() describes the last layout made, whereas
// stacksAt() answers for a width that is merely being considered.
void InviteModeSelector::place()
{
    m_stacked = stacksAt(width());
    const int option = std::max(m_text->sizeHint().height(), m_qr->sizeHint().height());
    const int inner = width() - 8;
    if (m_stacked) {
        m_text->setGeometry(4, 4, inner, option);
        m_qr->setGeometry(4, 4 + option + 4, inner, option);
    } else {
        const int half = (inner - 4) / 2;
        m_text->setGeometry(4, 4, half, option);
        // The second option takes what the first leaves, so an odd pixel is not lost. At width 321
        // the inner width is 313, the first option gets 154 and the second 155, ending exactly 4
        // px from the edge.
        m_qr->setGeometry(4 + half + 4, 4, inner - half - 4, option);
    }
}

void InviteModeSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The radius is the options' 13 plus the 4 px they are inset, which keeps the inner and outer
    // corners concentric.
    path.addRoundedRect(QRectF(rect()), 17, 17);
    painter.fillPath(path, VelminaColors::of(this).input());
}

// ---- sheet ----------------------------------------------------------------

InviteFriendsSheet::InviteFriendsSheet(UserPtr user, std::function<bool(const QString &)> copy,
                                       std::shared_ptr<ShareSheet> share, InviteDemoHooks demos, QWidget *parent)
    : QWidget(parent)
    , m_user(std::move(user))
    , m_copyText(std::move(copy))
    , m_shareSheet(share ? std::move(share) : std::make_shared<DesktopShareSheet>())
    , m_demos(std::move(demos))
{
    setObjectName(QStringLiteral("InviteFriendsSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Приглашение")),
                                             .icon = inviteIcon(),
                                             .onClose = [this] { closeEnclosingLayer(this); }}));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("invite-scroll"));
    // Lets the column follow the viewport's width, so the labels wrap; the horizontal bar is off
    // for the same reason.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    // The intro: the title and line, the icon beside or below them.
    m_intro = new QWidget;
    m_introTexts = new QWidget(m_intro);
    auto *texts = new QVBoxLayout(m_introTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    texts->addWidget(inviteLabel(l10n::tr(QStringLiteral("Пригласите друзей в Velmina")), 22, 400, false, true));
    texts->addWidget(inviteLabel(l10n::tr(QStringLiteral("Общайтесь с теми, кто вам близок.")), 14, 400, true));
    QLabel *icon = themedIconLabel(inviteIcon(), 22, [](const QWidget *w) { return VelminaColors::of(w).accent; },
                                   m_intro);
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    m_introIcon = icon;
    // The intro's width can change without the sheet being resized, for instance when the vertical
    // scroll bar appears, so its own resize events are watched as well.
    m_intro->installEventFilter(this);
    layout->addWidget(m_intro);
    layout->addSpacing(16);

    // The handler goes through the sheet's setQrMode(), whose apply() writes the mode back to the
    // selector; that is what actually moves the selection.
    m_selector = new InviteModeSelector(false, [this](bool qr) { setQrMode(qr); });
    layout->addWidget(m_selector);
    layout->addSpacing(16);

    // The text is read once for display, while the copy and share actions ask the user object
    // again when pressed. Without a user the box stays empty.
    QLabel *inviteText = inviteLabel(m_user ? m_user->inviteText() : QString(), 14, 400, false);
    inviteText->setObjectName(QStringLiteral("invite-text"));
    inviteText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textBox = new InviteFilledBox(inviteText, 14);
    layout->addWidget(m_textBox);

    m_qrBox = new QWidget;
    auto *qrColumn = new QVBoxLayout(m_qrBox);
    qrColumn->setContentsMargins(0, 0, 0, 0);
    qrColumn->setSpacing(12);
    m_card = new ProfileQrCard(m_user);
    qrColumn->addWidget(m_card, 0, Qt::AlignHCenter);
    QLabel *note = inviteLabel(
        l10n::tr(QStringLiteral(
            "Друг сканирует код: «Меню» → камера возле аватара. Сохранённый QR можно открыть из галереи сканера.")),
        14, 400, true);
    qrColumn->addWidget(note);
    layout->addWidget(m_qrBox);

    layout->addSpacing(12);
    m_guide = inviteTextButton(l10n::tr(QStringLiteral("Как пригласить друга: живые демонстрации")), invitePlayIcon());
    m_guide->setObjectName(QStringLiteral("invite-guide"));
    connect(m_guide, &QAbstractButton::clicked, this, [this] { openPage(new InviteFriendsGuideScreen(m_demos)); });
    layout->addWidget(m_guide, 0, Qt::AlignLeft);
    // Takes up spare height, so short content stays at the top of the viewport.
    layout->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);

    // The actions below the scrolling part.
    auto *actions = new QWidget;
    auto *actionsLayout = new QVBoxLayout(actions);
    actionsLayout->setContentsMargins(20, 8, 20, 12);
    actionsLayout->setSpacing(0);
    m_textActions = new QWidget;
    auto *textActions = new QVBoxLayout(m_textActions);
    textActions->setContentsMargins(0, 0, 0, 0);
    textActions->setSpacing(8);
    m_copy = new VelminaFilledButton(l10n::tr(QStringLiteral("Копировать")), {}, inviteCopyIcon());
    m_copy->setObjectName(QStringLiteral("invite-copy"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        const QString text = m_user ? m_user->inviteText() : QString();
        bool copied = false;
        // An exception must not leave a Qt slot, so a throwing copy function is treated like one
        // that returns false. An empty function also ends up as "not copied", and the user sees
        // the failure message.
        try {
            copied = m_copyText && m_copyText(text);
        } catch (...) {
            copied = false;
        }
        snack(copied ? l10n::tr(QStringLiteral("Текст приглашения скопирован"))
                     : l10n::tr(QStringLiteral("Не удалось скопировать приглашение")));
    });
    m_share = new InviteOutlinedButton(l10n::tr(QStringLiteral("Поделиться")), inviteShareIcon());
    m_share->setObjectName(QStringLiteral("invite-share"));
    connect(m_share, &QAbstractButton::clicked, this, [this] { spawnDetached(shareInvite()); });
    textActions->addWidget(m_copy);
    textActions->addWidget(m_share);
    actionsLayout->addWidget(m_textActions);
    m_style = new VelminaFilledButton(l10n::tr(QStringLiteral("Оформить, скачать или поделиться")), {}, inviteQrIcon());
    m_style->setObjectName(QStringLiteral("invite-style"));
    connect(m_style, &QAbstractButton::clicked, this, [this] {
        // The factory is looked up at the moment of the click, so setQrPage() still takes effect
        // after construction. A new page is made for each press, and openPage() takes charge of
        // it.
        if (m_qrPage) {
            openPage(m_qrPage());
            return;
        }
        openPage(new PlaceholderScreen({.name = QStringLiteral("ProfileQrScreen"),
                                        .title = l10n::tr(QStringLiteral("QR-код профиля")),
                                        .withBack = true}));
    });
    actionsLayout->addWidget(m_style);
    outer->addWidget(actions);
    // The widgets of both modes exist from now on; this first call hides those of the QR mode.
    apply();
}

// Takes responsibility for the page: it is handed to the callback or the navigator, or deleted
// when there is neither, so callers can pass a fresh object and forget it.
void InviteFriendsSheet::openPage(QWidget *page)
{
    if (m_openPage) {
        // The page would open under the sheet: the sheet goes first.
        const auto open = m_openPage;
        closeEnclosingLayer(this);
        open(page);
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(withoutResult(navigator->push(page)));
    else
        delete page;
}

// A share still in progress holds its own reference to this flag and reads it after its wait, so
// it learns that the sheet is gone without touching it.
InviteFriendsSheet::~InviteFriendsSheet() { *m_alive = false; }

void InviteFriendsSheet::setQrMode(bool qrMode)
{
    m_qrMode = qrMode;
    apply();
}

// Shows one group of widgets and hides the other according to m_qrMode. Writing to the selector
// here is safe because its setQrMode() does not report back.
void InviteFriendsSheet::apply()
{
    m_selector->setQrMode(m_qrMode);
    m_textBox->setVisible(!m_qrMode);
    m_textActions->setVisible(!m_qrMode);
    m_qrBox->setVisible(m_qrMode);
    m_style->setVisible(m_qrMode);
}

// A window 800 px high gives 720. Without a parent there is no window to measure, and 640 is used.
QSize InviteFriendsSheet::sizeHint() const
{
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    const int height = window ? int(window->height() * 0.9) : 640;
    return {480, height};
}

void InviteFriendsSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeIntro();
}

// The event is only observed: the base class result is returned, so the intro still handles its
// own resize.
bool InviteFriendsSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_intro && event->type() == QEvent::Resize)
        placeIntro();
    return QWidget::eventFilter(watched, event);
}

// Runs on a resize of the sheet or of the intro. Fixing the intro's height below can itself cause
// a resize and another pass, but with the width unchanged that pass arrives at the same height and
// it ends there.
void InviteFriendsSheet::placeIntro()
{
    // The intro's own width: the scroll bar may take part of the sheet's.
    const int inner = std::max(1, m_intro->width() > 1 ? m_intro->width() : width() - 40);
    // Beside the text only on a sheet of 320 px or more, and while the text
    // scale keeps 22 px within 28.
    m_introBeside = width() >= 320 && 22 * textScaleOf(this) <= 28;
    if (m_introBeside) {
        // Takes off the 28 px icon and a 12 px gap. With an inner width of 440 the text gets 400
        // and the icon starts at 412, flush with the right edge.
        const int textWidth = inner - 28 - 12;
        // The height is asked for the exact width because the labels wrap. A layout that cannot
        // answer returns -1, and then the size hint serves instead.
        const int textHeight = m_introTexts->heightForWidth(textWidth) > 0 ? m_introTexts->heightForWidth(textWidth)
                                                                           : m_introTexts->sizeHint().height();
        m_introTexts->setGeometry(0, 0, textWidth, textHeight);
        m_introIcon->move(textWidth + 12, 0);
        // Never lower than the icon, which would otherwise be cut off beside a short text.
        m_intro->setFixedHeight(std::max(textHeight, 28));
    } else {
        const int textHeight = m_introTexts->heightForWidth(inner) > 0 ? m_introTexts->heightForWidth(inner)
                                                                       : m_introTexts->sizeHint().height();
        m_introTexts->setGeometry(0, 0, inner, textHeight);
        m_introIcon->move(0, textHeight + 12);
        // Text, gap and icon one above the other: a text 60 px high makes the intro 100.
        m_intro->setFixedHeight(textHeight + 12 + 28);
    }
}

void InviteFriendsSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box(rect());
    // The box is extended 24 px past the bottom edge, so the lower rounded corners fall outside
    // the widget. Only the top corners appear round and the bottom stays square.
    path.addRoundedRect(box.adjusted(0, 0, 0, 24), 24, 24);
    painter.fillPath(path, VelminaColors::of(this).surface);
}

// Does nothing when the sheet is hidden or when no overlay host is found, so a message can be
// dropped silently.
void InviteFriendsSheet::snack(const QString &text)
{
    if (!isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

QCoro::Task<> InviteFriendsSheet::shareInvite()
{
    // Taken before the first wait, since the sheet may be destroyed during it. The local copy of
    // the share object likewise keeps it alive until the operation ends; it is never null, because
    // the constructor falls back to the desktop one.
    const std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<ShareSheet> sheet = m_shareSheet;
    bool shared = false;
    try {
        QCoro::Task<bool> sharing = sheet->shareText(m_user ? m_user->inviteText() : QString());
        shared = co_await std::move(sharing);
    } catch (const StaleAnswer &) {
        // Passed on to whoever runs the task and not reported as a failed share; other exceptions
        // become the failure message below.
        throw;
    } catch (...) {
        shared = false;
    }
    // The flag has to be tested first: snack() uses the sheet, which may no longer exist at this
    // point. A successful share shows nothing.
    if (*alive && !shared)
        snack(l10n::tr(QStringLiteral("Не удалось открыть отправку приглашения")));
}

// ---- guide ----------------------------------------------------------------

namespace {

// The demonstration's picture: as wide as it is given, at the video's
// ratio, at most 460 high.
class InviteDemoScreen : public QWidget {
public:
    // A new layout is requested only when the frame size changes, normally with the first frame.
    // Later frames of the same size just repaint, so playback does not lay the page out again for
    // each picture.
    void setFrame(const QImage &frame)
    {
        const bool resized = frame.size() != m_frame.size();
        m_frame = frame;
        if (resized)
            updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (m_frame.isNull())
            return 0;
        // At width 320 a 1920 x 1080 frame gives 180. A 1080 x 1920 frame would give 569 and is
        // held at 460.
        return std::min(460, int(std::lround(width * double(m_frame.height()) / std::max(1, m_frame.width()))));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_frame.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // When the height was capped, the widget is wider than the picture needs. A 1080 x 1920
        // frame in 320 x 460 is drawn about 259 px wide and centred, with the round corners on the
        // picture and not on the widget.
        const QSizeF size = QSizeF(m_frame.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        QPainterPath clip;
        clip.addRoundedRect(target, 12, 12);
        painter.setClipPath(clip);
        painter.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};

// Both step lists must keep exactly four entries, because InviteFriendsGuideScreen::apply() reads
// four through a bare pointer. They are stored untranslated and go through l10n::tr() when the
// labels are built.
const char *const kTextSteps[] = {
    "Откройте «Контакты» → «Пригласить друга» → «Текстом».",
    "Скопируйте текст либо нажмите «Поделиться» и выберите удобное приложение.",
    "Друг устанавливает Velmina, регистрируется и открывает ссылку на ваш профиль.",
    "Также можно найти вас по указанному в приглашении айди через поиск контактов.",
};
const char *const kQrSteps[] = {
    "Откройте «Контакты» → «Пригласить друга» → «QR-кодом».",
    "Покажите код другу или откройте оформление, чтобы скачать PNG либо поделиться им.",
    "Друг открывает «Меню» → камеру возле аватара. Сохранённый код можно выбрать из галереи.",
    "После сканирования откроется ваш профиль в Velmina.",
};

} // namespace

// ---- demonstrations ---------------------------------------------------------

InviteDemoVideo::InviteDemoVideo(QString path, InviteDemoHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("invite-demo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    // The video's own place: as wide as the card at the video's ratio, at
    // most 460 high; empty until there is a frame.
    m_screen = new InviteDemoScreen;
    m_screen->setObjectName(QStringLiteral("invite-demo-screen"));
    // Picture, ring and failure text start hidden; refresh() decides from the state which of them
    // is seen.
    m_screen->hide();
    layout->addWidget(m_screen);
    auto *spinner = new VelminaSpinner(28, 2.5);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(24, 24, 24, 24);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_spinner = spinnerBox;
    m_spinner->hide();
    layout->addWidget(m_spinner);
    m_failure = inviteLabel(
        l10n::tr(QStringLiteral(
            "Демонстрация временно недоступна. Попробуйте ещё раз или следуйте инструкции ниже.")),
        14, 400, true);
    m_failure->setContentsMargins(12, 12, 12, 12);
    m_failure->hide();
    layout->addWidget(m_failure);
    m_button = inviteTextButton(l10n::tr(QStringLiteral("Посмотреть демонстрацию")), invitePlayIcon());
    m_button->setObjectName(QStringLiteral("invite-demo-play"));
    // Nothing is fetched until this press, so opening the guide costs no download.
    connect(m_button, &QAbstractButton::clicked, this, [this] { spawnDetached(play()); });
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    // Kept last because refresh() uses the children created above. It is tied to the theme because
    // the button's glyph is a pixmap painted in the accent colour, which has to be painted again
    // when that colour changes.
    whenThemed(this, [this](QWidget *) { refresh(); });
}

// The order matters: the player is released before its file is removed. If the download is still
// under way, m_file is empty and there is nothing to remove here; play() then deletes the file
// itself once it arrives. The flag expires for waiting coroutines when the members are destroyed.
InviteDemoVideo::~InviteDemoVideo()
{
    *m_alive = false;
    // Its player goes with it, and so does the playback copy.
    m_player.reset();
    if (!m_file.isEmpty() && m_hooks.removeFile)
        m_hooks.removeFile(m_file);
}

bool InviteDemoVideo::playing() const { return m_player && m_player->isPlaying(); }

// Derives the visible state from m_loading, m_failed, m_player and m_frame. Code that changes one
// of them calls this afterwards and does not touch the child widgets itself.
void InviteDemoVideo::refresh()
{
    m_spinner->setVisible(m_loading);
    m_failure->setVisible(m_failed);
    // Frames can arrive while the player is still opening. They are stored, but the picture stays
    // hidden until m_player is set, so it does not appear beside the loading ring.
    const bool shown = m_player && !m_frame.isNull();
    // The frame is handed over before the widget is shown, so its height is already right when it
    // enters the layout.
    if (shown)
        static_cast<InviteDemoScreen *>(m_screen)->setFrame(m_frame);
    m_screen->setVisible(shown);
    const bool pausing = playing();
    // The glyph says what a press does, in the accent as the label is.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: at a ratio of 1.5 the pixmap is 27 x 27, while the painter still
    // works in an 18 x 18 area.
    QPixmap glyph(QSize(18, 18) * ratio);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is turned into an icon.
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPlaybackGlyph(painter, QRectF(0, 0, 18, 18), pausing ? PlaybackGlyph::pause : PlaybackGlyph::play,
                           VelminaColors::of(this).accent);
    }
    m_button->setIcon(QIcon(glyph));
    m_button->setText(pausing ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Посмотреть демонстрацию")));
    m_button->setAccessibleName(m_button->text());
    // Disabled during loading; play() also checks m_loading itself, so a second load cannot start
    // alongside the first.
    m_button->setEnabled(!m_loading);
    update();
}

// With a player present a press toggles between pause and play. Otherwise it loads one: resolve
// the URL, download, create the player, wait until it opens, then play. Failures along the way
// meet in one catch block that returns the view to a state where the next press tries again.
QCoro::Task<> InviteDemoVideo::play()
{
    if (m_loading)
        co_return;
    if (m_player) {
        if (m_player->isPlaying()) {
            m_player->pause();
        } else {
            // Played to its end: again from the beginning.
            if (m_player->duration() > 0 && m_player->position() >= m_player->duration() - 50)
                m_player->seek(0);
            m_player->play();
        }
        refresh();
        co_return;
    }
    m_loading = true;
    m_failed = false;
    refresh();
    // A weak reference, so the coroutine does not keep the flag alive: once the view and its
    // member are gone, expired() is true.
    const std::weak_ptr<bool> alive = m_alive;
    const InviteDemoHooks hooks = m_hooks; // the view may go while it loads
    std::unique_ptr<VideoPlayer> player;
    QString file;
    try {
        // A missing hook is thrown as an error, so it takes the same path as a failed download and
        // shows the failure text. removeFile is optional and is tested where it is used.
        if (!hooks.resolve || !hooks.download || !hooks.makePlayer)
            throw std::runtime_error("no demonstration player");
        const QString url = hooks.resolve(m_path);
        file = co_await hooks.download(url, QFileInfo(m_path).fileName());
        // The view was destroyed during the download, before m_file was set, so its destructor
        // could not know about the file. It is removed here through the copied hooks, without
        // touching a member.
        if (alive.expired()) {
            if (hooks.removeFile)
                hooks.removeFile(file);
            co_return;
        }
        // From here on the destructor is responsible for removing the file.
        m_file = file;
        player = hooks.makePlayer();
        if (!player)
            throw std::runtime_error("no demonstration player");
        // Shared between the two handlers and this coroutine, so a signal that comes late still
        // finds it. A positive duration means the video opened and a failure signal means it did
        // not; a duration of 0 is ignored and the wait goes on.
        auto ready = std::make_shared<Completion<bool>>(CompletionResume::NextTurn);
        connect(player.get(), &VideoPlayer::durationChanged, this, [ready](qint64 ms) {
            if (ms > 0)
                ready->complete(true);
        });
        connect(player.get(), &VideoPlayer::failed, this, [ready](const QString &) { ready->complete(false); });
        connect(player.get(), &VideoPlayer::frameReady, this, [this](const QImage &frame) {
            m_frame = frame;
            refresh();
        });
        connect(player.get(), &VideoPlayer::playingChanged, this, [this](bool) { refresh(); });
        // Set only after the signals are connected, so that an answer given at once is not missed.
        player->setSource(file);
        auto waiting = ready->wait();
        const bool opened = co_await std::move(waiting);
        if (alive.expired())
            co_return; // the player was this view's, and went with it
        if (!opened)
            throw std::runtime_error("the demonstration did not open");
    } catch (...) {
        // Checked before anything else because the lines below write to members of a view that may
        // be gone.
        if (alive.expired())
            co_return;
        // Leaves m_player empty and m_loading false, which is what makes the next press start a
        // new load.
        player.reset();
        m_failed = true;
        m_loading = false;
        refresh();
        co_return;
    }
    // Moved into the member before play() is called: playingChanged leads to refresh(), which
    // reads m_player to choose the glyph and label.
    m_player = std::move(player);
    m_loading = false;
    m_player->play();
    refresh();
}

void InviteDemoVideo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 24, 24);
    painter.fillPath(path, VelminaColors::of(this).surface);
}

InviteFriendsGuideScreen::InviteFriendsGuideScreen(InviteDemoHooks demos, QWidget *parent)
    : NavigatorPage(parent)
    , m_demos(std::move(demos))
{
    setObjectName(QStringLiteral("InviteFriendsGuideScreen"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(inviteLabel(l10n::tr(QStringLiteral("Два способа пригласить друга")), 20, 600, false));
    layout->addSpacing(12);
    // Tapping the mode already chosen also arrives here, so it replaces the demonstration with a
    // fresh one too.
    m_selector = new InviteModeSelector(false, [this](bool qr) {
        m_qrMode = qr;
        apply();
    });
    layout->addWidget(m_selector);
    layout->addSpacing(16);
    // A slot of its own keeps the demonstration's place between selector and steps each time
    // apply() replaces it.
    m_demoSlot = new QVBoxLayout;
    m_demoSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_demoSlot);
    layout->addSpacing(8);
    layout->addWidget(inviteLabel(l10n::tr(QStringLiteral("Настоящее приложение, вымышленные аккаунты.")), 12, 400, true));
    layout->addSpacing(16);
    m_steps = new QVBoxLayout;
    m_steps->setSpacing(14);
    layout->addLayout(m_steps);
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new VelminaContentFrame(body, 720));
    auto *page = new VelminaPageScaffold(makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Пригласить друга")), {},
                                                                   makePageBackButton(this, QStringLiteral("invite-guide-back"))),
                                         scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    // Creates the first demonstration and the steps for the text mode.
    apply();
}

// Reads the texts back from the labels on the page, so each entry is already translated and
// carries its number, such as "1. ".
QStringList InviteFriendsGuideScreen::steps() const
{
    QStringList shown;
    for (int i = 0; i < m_steps->count(); ++i)
        if (auto *label = qobject_cast<QLabel *>(m_steps->itemAt(i)->widget()))
            shown.push_back(label->text());
    return shown;
}

// Rebuilds everything that depends on the mode, and is used for the first fill as well as for each
// tap. The old demonstration must be deleted before m_demo is overwritten, since that pointer is
// how it is reached.
void InviteFriendsGuideScreen::apply()
{
    m_selector->setQrMode(m_qrMode);
    // A change of mode starts with a fresh demonstration.
    if (m_demo) {
        // Its player stops now, not when the event loop comes round.
        delete m_demo;
    }
    // The server path is only stored here; it becomes a URL through the resolve hook when the user
    // presses play.
    m_demo = new InviteDemoVideo(m_qrMode ? QStringLiteral("/public/help/invite-qr-1.mp4")
                                          : QStringLiteral("/public/help/invite-text-1.mp4"),
                                 m_demos);
    m_demoSlot->addWidget(m_demo);
    clearLayoutLater(m_steps);
    int number = 1;
    const char *const *steps = m_qrMode ? kQrSteps : kTextSteps;
    for (const char *step : std::span(steps, 4))
        m_steps->addWidget(inviteLabel(QString::number(number++) + QStringLiteral(". ")
                                           + l10n::tr(QString::fromUtf8(step)),
                                       16, 400, false));
}

} // namespace velmina
