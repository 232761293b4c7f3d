/*
 * Builds the menu page: a profile card, a protection card, sections of rows and a sign-out button
 * in one scrolling column, plus a compact header laid over its top. The pure functions decide
 * texts, row layouts and scroll progress, while the widgets only measure and paint from them.
 * build() creates the whole content from the current user, and the state's change signal either
 * rebuilds it or patches its labels. Scrolling and the avatar's motion both end in
 * updateProgress(), which crossfades card and header. Row actions go through openPage(), and the
 * coroutines recheck that the tab still exists after waiting.
 */
#include "ui/shell/menu_tab.h"
#include "state/wait_guard.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/gifts/gift_pages.h"
#include "ui/chat_info/duo_status_line.h"
#include "ui/chat_info/duo_status_screen.h"
#include "ui/chats/chat_convenience_settings.h"

#include "config/app_version.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/user.h"
#include "platform/app_lifecycle.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/assistant/assistant_state.h"
#include "state/session/session_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/qr_login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "platform/file_opener.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/legal_document_pages.h"
#include "utils/windows_log.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_settings_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/storage/downloads_screen.h"
#include "ui/stickers/workshop/sticker_workshop_screen.h"
#include "ui/storage/menu_cloud_storage_screen.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/profile_qr_screen.h"
#include "platform/windows_privacy.h"
#include "platform/windows_shell.h"
#include "services/windows_desktop_service.h"
#include "ui/settings/windows_settings_screen.h"
#include "ui/settings/settings_search.h"
#include "ui/shell/settings_pages.h"
#include "ui/shell/winter_menu_switcher.h"
#include "ui/shell/workspaces.h"
#include "ui/composer/media_pickers.h"
#include "ui/contacts/share_chat_picker_screen.h"
#include "ui/winter/winter_theme_scope.h"
#include "ui/winter_room/winter_tree_room.h"
#include "state/winter/winter_theme_preferences.h"
#include "state/media/media_state.h"
#include "ui/widgets/rounded_surface.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/winter_room/games/winter_game_page.h"
#include "ui/learning/learning_screen.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/contacts/invite_friends_sheet.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// The compact header's and the profile card's motion as the list scrolls:
// faded, moved up or down and scaled around the top centre, in paint only
// (their places in the layout stay).
class MenuHeaderEffect final : public QGraphicsEffect {
public:
    // The effect starts disabled because its initial values, opacity 1, no shift and scale 1, are
    // the resting state in which the widget paints by itself.
    explicit MenuHeaderEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
        setEnabled(false);
    }
    // updateProgress() calls this on every scroll step, so equal values return early and cause no
    // repaint. An opacity of 0 is not the resting state: the effect is then enabled, and draw()
    // paints nothing.
    void set(double opacity, double dy, double scale)
    {
        if (opacity == m_opacity && dy == m_dy && scale == m_scale)
            return;
        m_opacity = opacity;
        m_dy = dy;
        m_scale = scale;
        // At rest the card paints as itself: an effect in force would take
        // the card's own fading parts (effects of their own) into its
        // painting, which Qt cannot nest, and the log fills with painter
        // warnings on every repaint.
        setEnabled(!(opacity >= 1 && dy == 0 && scale == 1));
        update();
    }
    double opacity() const { return m_opacity; }
    double dy() const { return m_dy; }
    double scale() const { return m_scale; }

protected:
    void draw(QPainter *painter) override
    {
        if (m_opacity >= 1 && m_dy == 0 && m_scale == 1) {
            drawSource(painter);
            return;
        }
        // A fully faded widget leaves before its pixmap is rendered. It still keeps its place in
        // the layout, so the list does not jump.
        if (m_opacity <= 0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (pixmap.isNull())
            return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * m_opacity);
        // The source pixmap need not begin at the widget's origin, so the painter first moves to
        // the offset that sourcePixmap() returned. Without this the picture would be drawn
        // displaced.
        painter->translate(offset);
        // The width is taken in logical units, because the painter works in them. On a screen with
        // a ratio of 2, a pixmap of 800 device pixels gives 400 here and a centre of 200.
        const double centre = pixmap.deviceIndependentSize().width() / 2;
        // Read these transforms from the last to the first: the picture is shifted so that its top
        // centre is the origin, scaled there, then moved back and down by dy. With a width of 400
        // and a scale of 0.985 the left edge lands at 200 - 197 = 3 and the right edge at 397,
        // while the top edge moves only by dy.
        painter->translate(centre, m_dy);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre, 0);
        painter->drawPixmap(0, 0, pixmap);
        painter->restore();
    }

private:
    double m_opacity = 1;
    double m_dy = 0;
    double m_scale = 1;
};

// The large avatar above the profile card's rows, revealed from the top as
// far as the motion has gone: hidden at 0, and taking no input before it
// is half open.
class MenuAvatarReveal final : public QWidget {
public:
    // Takes the content as its child, so the content is destroyed with this widget. The changed
    // signal tells only of later steps, which is why follow() also runs once here to apply the
    // motion's present value.
    MenuAvatarReveal(ProfileAvatarMotion *motion, QWidget *content) : m_motion(motion), m_content(content)
    {
        setObjectName(QStringLiteral("menu-avatar-reveal"));
        content->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(motion, &ProfileAvatarMotion::changed, this, [this] { follow(); });
        follow();
    }
    // Every height this widget reports comes from shownHeight(), so the layout makes exactly as
    // much room as the motion has opened.
    QSize sizeHint() const override { return {m_content->sizeHint().width(), shownHeight(width())}; }
    QSize minimumSizeHint() const override { return {0, shownHeight(width())}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return shownHeight(width); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        place();
        // The card's rounded top clips the photo.
        QPainterPath path;
        // The rounded rectangle is 40 pixels taller than the widget, more than its radius of 20,
        // so its lower corners fall outside and only the top ones are cut. The intersection with
        // rect() drops the surplus, and the bottom edge stays straight against the rows below.
        path.addRoundedRect(QRectF(0, 0, width(), height() + 40), 20, 20);
        setMask(QRegion(path.toFillPolygon().toPolygon()) & QRegion(rect()));
    }

private:
    // The height of the content when fully open. It depends on the width when the content says so,
    // and otherwise comes from its size hint.
    int fullHeight(int width) const
    {
        return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    }
    // The opened share of the full height: with a full height of 300 and a motion value of 0.4,
    // 120 pixels are shown.
    int shownHeight(int width) const { return static_cast<int>(std::round(fullHeight(width) * m_motion->value())); }
    // The content is always laid out at its full height from the top and is cropped by this
    // widget. Sizing it to the shown height would squeeze the photo during the motion.
    void place() { m_content->setGeometry(0, 0, width(), fullHeight(width())); }
    // Runs on each step of the motion. updateGeometry() is what makes the surrounding layout ask
    // for the height again; without it the card would keep its old size while the value moves.
    void follow()
    {
        const double value = m_motion->value();
        setVisible(value > 0);
        setAttribute(Qt::WA_TransparentForMouseEvents, value < 0.5);
        updateGeometry();
        place();
    }

    // Not owned here. The tab creates the motion once and keeps it through rebuilds, whereas this
    // widget is replaced with each new card.
    ProfileAvatarMotion *m_motion;
    QWidget *m_content;
};

// Serves both as the name shown when there is none and as the value that menuProfileText() treats
// as a missing name, so both uses must go through the same translated text.
QString placeholderName() { return l10n::tr(QStringLiteral("Пользователь")); }

// A filled button of the profile card: an icon over a centred label.
class ProfileButton : public QAbstractButton {
public:
    // The label is also set as the accessible name, since paintEvent() draws the text itself. The
    // callback moves into the connection and lives as long as the button does.
    ProfileButton(const VelminaIcon &icon, const QString &label, std::function<void()> onPressed)
        : m_icon(icon)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, std::move(onPressed));
    }
    QSize sizeHint() const override { return {120, 44}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? colors.raised().darker(110) : colors.raised());
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont font = themeOf(this).textTheme.bodyMedium.withSize(13.5).withWeight(700).font(textScaleOf(this));
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // The label may take the width less 14 for the margins and 28 for the icon of 20 with its
        // gap of 8. It is cut before it is measured, so the centring uses the text really shown:
        // at a width of 120 a label of 50 gives a total of 78 and a left edge of 21.
        const QString label = metrics.elidedText(text(), Qt::ElideRight, width() - 14 - 28);
        const int textWidth = metrics.horizontalAdvance(label);
        const int total = 20 + 8 + textWidth;
        const int left = (width() - total) / 2;
        VelminaIcons::paint(painter, QRectF(left, (height() - 20) / 2.0, 20, 20), m_icon, colors.textMain);
        painter.setPen(colors.textMain);
        // The text rectangle is two pixels wider than the measured advance, which leaves slack for
        // glyphs that reach slightly past it.
        painter.drawText(QRect(left + 28, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    VelminaIcon m_icon;
};

// A rounded surface holding rows with dividers between them.
class MenuSectionSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surface);
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
        QColor line = colors.border;
        line.setAlphaF(0.65);
        painter.setPen(QPen(line, 1));
        const auto rows = findChildren<MenuRow *>(QString(), Qt::FindDirectChildrenOnly);
        // Stopping one short of the end puts dividers between rows only: one row, or none, gives
        // no line. Only direct children count, so nothing nested inside a row can add a divider.
        for (int i = 0; i + 1 < rows.size(); ++i) {
            // QRect::bottom() is the last pixel inside the row, so one more is the gap that the
            // list's spacing of 1 leaves. A row from 0 with a height of 44 has its bottom at 43,
            // the divider goes to 44 and the next row starts at 45. A change of that spacing must
            // be matched here.
            const int y = rows[i]->geometry().bottom() + 1;
            painter.drawLine(QPointF(54, y), QPointF(width() - 16, y));
        }
    }
};

// The stadium "Выйти" in the error colour.
class SignOutButton : public QAbstractButton {
public:
    SignOutButton()
    {
        setText(l10n::tr(QStringLiteral("Выйти")));
        // Reads back the text set just above, so the two calls must stay in this order.
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("menu-sign-out"));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(themeOf(this).textTheme.bodyMedium.withSize(15).font(textScaleOf(this)));
        // The height follows the scaled font, with 28 pixels around the text. paintEvent() rounds
        // by half the height, so the ends stay semicircles at any text scale.
        return {200, metrics.height() + 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? colors.surface.darker(108) : colors.surface);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setFont(themeOf(this).textTheme.bodyMedium.withSize(15).withWeight(400).font(textScaleOf(this)));
        painter.setPen(colors.danger());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Works out the style from the widget given, so callers pass it on inside a function to
// applyTextStyle() instead of a fixed result. Font and colour are then looked up for the widget
// being styled.
TextStyle headlineStyle(const QWidget *w, double size)
{
    TextStyle style = themeOf(w).textTheme.bodyLarge.withSize(size).withWeight(700);
    style.lineHeight = 1.15;
    style.color = VelminaColors::of(w).textMain;
    return style;
}

} // namespace

// ---- the pure rules -----------------------------------------------------------

MenuProfileText menuProfileText(const User *user)
{
    // A null user is allowed: name, nickname and number each fall back by themselves, and the
    // result is then the placeholder name with an empty subline.
    const QString name = user && !user->username.isEmpty() ? user->username : placeholderName();
    QString handle = user && user->handle ? user->handle->trimmed() : QString();
    // Strips every leading @, so that the subline can add exactly one. The nickname "@@anna"
    // becomes "anna" and is shown as "@anna".
    while (handle.startsWith(QLatin1Char('@')))
        handle.remove(0, 1);
    const std::optional<qint64> numeric = user ? user->numericId : std::nullopt;
    const QString idText = numeric ? QStringLiteral("ID ") + QString::number(*numeric) : QString();
    MenuProfileText text;
    // The headline takes the first that exists of the real name, the nickname, the number and the
    // placeholder. A name equal to the placeholder counts as missing: with that name, no nickname
    // and number 42, the headline is "ID 42".
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && trimmed != placeholderName())
        text.headline = trimmed;
    else if (!handle.isEmpty())
        text.headline = handle;
    else if (!idText.isEmpty())
        text.headline = idText;
    else
        text.headline = name;
    // The nickname wins over the number here too. With neither the subline is empty, and with a
    // number alone it can equal the headline; build() then leaves the second label out.
    text.subline = !handle.isEmpty() ? QStringLiteral("@") + handle : idText;
    return text;
}

// The detail has three states. Absent, the subtitle is the second line; present but empty, the row
// is a single line at least 44 high; with text, the detail goes to the right or below. The
// subtitle is not used once a detail is present, even an empty one.
MenuRowLayout menuRowLayout(const QString &subtitle, const std::optional<QString> &detail, int width, double scaled14)
{
    MenuRowLayout layout;
    if (!detail) {
        layout.secondLine = subtitle;
        return layout;
    }
    if (detail->isEmpty()) {
        layout.minHeight = 44;
        return layout;
    }
    // The detail stands on the right only where the row is wide enough and the text is not
    // enlarged much. At width 320 with 14 scaled to 14 it goes right; at width 280, or with 14
    // scaled to 19.6, it becomes the second line.
    if (width >= 292 && scaled14 <= 18)
        layout.rightDetail = *detail;
    else
        layout.secondLine = *detail;
    return layout;
}

// Maps the position of the card's lower edge to a value from 0 to 1 over 52 pixels of scrolling.
// With no top padding, an edge at 18 or lower on the screen gives 0, at -8 gives 26 / 52 = 0.5,
// and at -34 or further up gives 1.
double menuHeaderProgress(double topPadding, double anchorTop)
{
    return std::clamp(((topPadding + 18) - anchorTop) / 52.0, 0.0, 1.0);
}

// Filters out steps too small to see: 0.005 of 52 pixels is about a quarter of a pixel, while a
// scroll of one whole pixel changes the progress by about 0.019 and passes.
bool menuProgressChanged(double held, double next) { return std::abs(next - held) > 0.005; }

// ---- a row --------------------------------------------------------------------

MenuRow::MenuRow(QString name, char32_t glyph, bool huge, QString title, QString subtitle,
                 std::optional<QString> detail, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_huge(huge)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_detail(std::move(detail))
{
    setObjectName(name);
    // The parameter has already been moved from, so the member is read here. The button's text
    // must be the shown title, because MenuTab::row() finds rows by it.
    setText(m_title);
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The same code point can stand for different pictures in the two icon sets, so the flag given
// with the glyph picks the set.
VelminaIcon MenuRow::icon() const { return m_huge ? hugeIcon(m_glyph) : iconly(m_glyph); }

void MenuRow::setDetail(std::optional<QString> detail)
{
    m_detail = std::move(detail);
    // A new detail can add or remove the second line and so change the row's height. The layout
    // has to be told as well as the painting.
    updateGeometry();
    update();
}

// The layout for the width the row really has. heightForWidth() runs the same rule on the width it
// is offered, so the lines painted are the ones the height was measured for.
MenuRowLayout MenuRow::shownLayout() const
{
    return menuRowLayout(m_subtitle, m_detail, width(), textScalerOf(this).scale(14));
}

int MenuRow::heightForWidth(int width) const
{
    const MenuRowLayout layout = menuRowLayout(m_subtitle, m_detail, width, textScalerOf(this).scale(14));
    const double scale = textScaleOf(this);
    const QFontMetrics title(themeOf(this).textTheme.bodyLarge.withSize(15).withWeight(700).font(scale));
    // 18 pixels of vertical padding go around the title, and a second line adds its own height and
    // a gap of 3. With a title of 20 and a second line of 17 the result is 18 + 20 + 3 + 17 = 58.
    // A lone title gives 38, which the minimum of 44 raises for an empty detail.
    int h = 18 + title.height();
    if (!layout.secondLine.isEmpty()) {
        const QFontMetrics second(themeOf(this).textTheme.bodyMedium.withSize(13).font(scale));
        h += 3 + second.height();
    }
    return std::max(layout.minHeight, h);
}

QSize MenuRow::sizeHint() const { return {320, heightForWidth(320)}; }
// The least height is measured for the row's current width, since a narrow row may need a second
// line. A width of zero falls back to the 320 that sizeHint() uses.
QSize MenuRow::minimumSizeHint() const { return {160, heightForWidth(width() > 0 ? width() : 320)}; }

void MenuRow::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QColor press = colors.accent;
        press.setAlphaF(0.08);
        painter.fillRect(rect(), press);
    }
    const MenuRowLayout layout = shownLayout();
    const double scale = textScaleOf(this);
    // The icon of 23 sits in a column 26 wide, and the 1.5 centres it there. The text starts after
    // that column and a gap of 13, at 55.
    VelminaIcons::paint(painter, QRectF(16 + 1.5, (height() - 23) / 2.0, 23, 23),
                        icon(), colors.textMain);
    const int textLeft = 16 + 26 + 13;
    const int chevron = 16;
    const int right = width() - 16 - chevron - 9;
    const int free = right - textLeft;
    // A detail on the right leaves the title 53 percent of the free width. At width 320 the right
    // edge is 279 and the free width 224, so the title gets 118, and the detail runs from 179 to
    // 279. Both are cut with an ellipsis, so they cannot overlap.
    const int textWidth = layout.rightDetail.isEmpty() ? free : free * 53 / 100;
    const QFont titleFont = themeOf(this).textTheme.bodyLarge.withSize(15).withWeight(700).font(scale);
    const QFont secondFont = themeOf(this).textTheme.bodyMedium.withSize(13).font(scale);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics secondMetrics(secondFont);
    // Title and second line are centred as one block. The gap of 3 is the one heightForWidth()
    // counts and has to stay equal to it.
    const int block = titleMetrics.height() + (layout.secondLine.isEmpty() ? 0 : 3 + secondMetrics.height());
    int y = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(colors.textMain);
    painter.drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    if (!layout.secondLine.isEmpty()) {
        y += titleMetrics.height() + 3;
        painter.setFont(secondFont);
        painter.setPen(colors.textSec);
        painter.drawText(QRect(textLeft, y, textWidth, secondMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         secondMetrics.elidedText(layout.secondLine, Qt::ElideRight, textWidth));
    }
    if (!layout.rightDetail.isEmpty()) {
        const QFont detailFont = themeOf(this).textTheme.bodyMedium.withSize(12).font(scale);
        painter.setFont(detailFont);
        painter.setPen(colors.textSec);
        const int detailLeft = textLeft + textWidth + 6;
        painter.drawText(QRect(detailLeft, 0, right - detailLeft, height()), Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetrics(detailFont).elidedText(layout.rightDetail, Qt::ElideRight, right - detailLeft));
    }
    QColor chevronColor = colors.textSec;
    chevronColor.setAlphaF(0.72);
    // The chevron's glyph has no artwork in the icon set yet: its character.
    const QRectF chevronBox(width() - 16 - chevron, (height() - chevron) / 2.0, chevron, chevron);
    if (VelminaIcons::hasArtwork(iconly(0xE90D))) {
        VelminaIcons::paint(painter, chevronBox, iconly(0xE90D), chevronColor);
    } else {
        QFont mark = themeOf(this).textTheme.bodyLarge.withSize(22).withWeight(400).font();
        painter.setFont(mark);
        painter.setPen(chevronColor);
        // The box for the character grows from 16 by 16 to 24 by 24 and its centre moves up by 2,
        // so the larger glyph fits and sits level with the row's middle.
        painter.drawText(chevronBox.adjusted(-4, -6, 4, 2), Qt::AlignCenter, QStringLiteral("›"));
    }
}

// ---- the tab ------------------------------------------------------------------

MenuTab::MenuTab(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("MenuTab"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *background = new PageBackground;
    box->addWidget(background);
    // Kept apart from the layout because updateWinter() moves this whole page between the tab's
    // own layout and the switcher. The scroll area and all that build() makes lie inside it.
    m_menuPage = background;
    auto *inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("menu-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    inner->addWidget(m_scroll);
    // May fire before the first build(). updateProgress() returns while there is no marker or
    // header, so the early connection does no harm.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateProgress(); });
    // Qt lists do not scroll past their top: the wheel there pulls the
    // avatar open, and scrolling back down closes it first.
    m_motion = new ProfileAvatarMotion(m_deps.clock, this);
    connect(m_motion, &ProfileAvatarMotion::changed, this, [this] { updateProgress(); });
    // Installed after the motion exists, because eventFilter() hands the viewport's events
    // straight to it.
    m_scroll->viewport()->installEventFilter(this);
    connect(&m_deps.state, &AppState::changed, this, [this] {
        // Another account or a new picture: the menu again; an edited name
        // or nickname: the card's texts in place.
        const QString look = cardLook();
        // cardLook() joins name, nickname and picture with a separator, and section 2 is the
        // picture. If only the name goes from "anna" to "anya", the picture parts are equal, the
        // rebuild is skipped and the labels are updated in place. That keeps the scroll position
        // and the open pages of the card's own widgets.
        if (m_deps.state.currentUserId() != m_builtFor || look.section(QChar(0x1F), 2) != m_builtLook.section(QChar(0x1F), 2))
            build();
        else if (look != m_builtLook)
            refreshCardText();
        else if (MenuRow *duo = row(QStringLiteral("Vaz Edozar")))
            duo->update();
    });
    build();
    // Connected after the handler above, and Qt calls slots in the order of connection. On a
    // change of account the menu is thus rebuilt before the switcher around it is replaced.
    connect(&m_deps.state, &AppState::changed, this, &MenuTab::updateWinter);
    WinterThemeScope::follow(this, [this] { updateWinter(); });
}

MenuTab::~MenuTab() = default;

// Brings the switcher in line with theme, preferences and account, and can be called at any time.
// It has three outcomes: the right switcher is kept, the bare menu is put back, or the menu is
// wrapped in a new switcher.
void MenuTab::updateWinter()
{
    const WinterThemePreferences *winter = WinterThemeScope::of(this);
    // Empty unless a user is loaded, even if the state already holds an id, so no page is made for
    // an account without its user.
    const QString account = m_deps.state.currentUser() ? m_deps.state.currentUserId() : QString();
    const bool wanted = winter && m_deps.state.preferences() && !account.isEmpty() && winter->active() &&
                        winter->option(WinterSwitch::tree);
    // Most state changes end here. Replacing a switcher that already fits would throw away its
    // pages and whatever they were doing.
    if (wanted && m_switcher && m_switcherFor == account)
        return;
    auto *box = static_cast<QVBoxLayout *>(layout());
    if (m_switcher) {
        // Another account's pages are not kept: the menu comes back out.
        QWidget *menu = m_switcher->takeMenu();
        // The menu page has to be out of the switcher before this. Deleted while still inside, it
        // would go too, along with the scroll area and the header's counterpart card.
        delete m_switcher;
        m_switcher = nullptr;
        m_switcherFor.clear();
        box->addWidget(menu);
        menu->show();
    }
    // With the theme off or no account, the menu has just gone back into the layout, or never left
    // it. After a change of account the code runs on and wraps the same menu page again.
    if (!wanted)
        return;
    // The layout must let go of the page before the switcher takes it over; m_menuPage itself
    // stays the same object throughout.
    box->removeWidget(m_menuPage);
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    m_switcher = new WinterMenuSwitcher(
        m_deps.clock, m_menuPage, [this, account] { return buildTreeRoom(account); },
        [this, account] { return buildGamePage(account); },
        [scope = QPointer<WinterThemeScope>(scope)] { return scope && scope->reduceMotion(); }, this);
    // Remembered for the comparison at the top, so that the next change of account replaces the
    // switcher. The two builders above carry the same id, and their pages cannot end up with
    // another account's.
    m_switcherFor = account;
    box->addWidget(m_switcher);
}

QWidget *MenuTab::buildGamePage(const QString &accountId)
{
    // Looked up at the time the page is built. Without a scope, or with a scope that has no game,
    // a plain placeholder takes the page's place, so the dereferences below hold.
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    if (!scope || !scope->game())
        return new PlaceholderScreen({.name = QStringLiteral("WinterGamePage"), .title = l10n::tr(QStringLiteral("Игры"))});
    return new WinterGamePage({.game = *scope->game(),
                               .clock = m_deps.clock,
                               .accountId = accountId,
                               .backup = scope->backup(),
                               .frames = &scope->clock().frames(),
                               .lifecycle = m_deps.lifecycle,
                               .reduceMotion = [scope = QPointer<WinterThemeScope>(scope)] {
                                   return scope && scope->reduceMotion();
                               },
                               .stills = &scope->stills()});
}

QWidget *MenuTab::buildTreeRoom(const QString &accountId)
{
    // Precondition: the state's preferences are not null, as they are dereferenced below.
    // updateWinter() checks this before it makes the switcher that calls this builder. The
    // callbacks capture the state pointer and not the tab.
    AppState *state = &m_deps.state;
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    auto *room = new WinterTreeRoom({.preferences = *state->preferences(),
                                     .clock = m_deps.clock,
                                     .accountId = accountId,
                                     .documentsFolder = [state] { return state->paths().documentsDir(); },
                                     .game = scope ? scope->game() : nullptr,
                                     .backup = scope ? scope->backup() : nullptr,
                                     .photos = std::make_shared<QtFilePicker>(this),
                                     .camera = m_deps.recording,
                                     .cameraFolder = state->paths().tempDir(),
                                     .shareFolder = state->media().shareInboxDir(),
                                     .sharePicker = [state](const AndroidSharePayload &payload) -> QWidget * {
                                         return new ShareChatPickerScreen({.state = *state}, payload);
                                     }});
    room->setObjectName(QStringLiteral("winter-tree-") + accountId);
    return room;
}

void MenuTab::refreshCardText()
{
    // Stored first, so the next change signal is compared with the texts now shown and does not
    // repeat this work.
    m_builtLook = cardLook();
    const UserPtr &user = m_deps.state.currentUser();
    const MenuProfileText text = menuProfileText(user.get());
    // The headline appears in three places: on the card, over the large photo and in the compact
    // header. Searching by object name from the tab reaches them all, since the header is not part
    // of the scrolled content.
    for (const char *name : {"menu-headline", "menu-avatar-name", "menu-compact-name"})
        if (auto *label = findChild<QLabel *>(QString::fromLatin1(name)))
            label->setText(text.headline);
    // build() makes this label only when there is a subline that differs from the headline, so the
    // search may find nothing.
    if (auto *subline = findChild<QLabel *>(QStringLiteral("menu-subline")))
        subline->setText(text.subline);
}

// A fingerprint of what the card shows, compared as a string. Without a user it is empty, which
// differs even from a user with blank fields, whose result still holds the two separators.
QString MenuTab::cardLook() const
{
    const UserPtr &user = m_deps.state.currentUser();
    if (!user)
        return {};
    return user->username + QChar(0x1F) + user->handle.value_or(QString()) + QChar(0x1F) + user->avatar.value_or(QString());
}

// Searches by the title as shown, after translation, and returns null when there is no such row.
// That also happens while build() has cleared the sections and not yet filled them, so callers
// check the result.
MenuRow *MenuTab::row(const QString &title) const
{
    for (const QList<MenuRow *> &rows : m_sections)
        for (MenuRow *row : rows)
            if (row->text() == title)
                return row;
    return nullptr;
}

QList<MenuRow *> MenuTab::sectionRows(const QString &section) const { return m_sections.value(section); }

// Offers the page first to the window's section callback and pushes it on the nearest navigator
// only if that is unset or declines. The page is made by the builder when it is needed, not at the
// click, and without a navigator nothing is made at all.
void MenuTab::openPage(const QString &key, std::function<QWidget *()> builder)
{
    // The builder is copied, not moved, since the fallback below still has to call it when the
    // callback declines.
    SectionDetailSelection selection{key, builder};
    if (m_deps.openSection && m_deps.openSection(selection))
        return;
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(withoutResult(navigator->push(builder(), key)));
}

// The card shows what the security page may have changed once it closes.
void MenuTab::openSecurityFromCard()
{
    const SettingsPageDeps pages{.state = m_deps.state, .security = m_deps.security, .options = m_deps.options};
    // The builder may run after this call has returned, so it holds the tab weakly. It reads
    // m_card at that time, and after a rebuild it finds the new card.
    const QPointer<MenuTab> self(this);
    openPage(settingsPageName(SettingsPage::security), [pages, self]() -> QWidget * {
        QWidget *page = buildSettingsPage(pages, SettingsPage::security);
        // The card is the connection's context, so Qt drops the connection when the card is
        // destroyed. A page that closes after a rebuild therefore never reaches the old card
        // through the captured pointer.
        if (self && self->m_card)
            connect(page, &QObject::destroyed, self->m_card, [card = self->m_card] {
                if (card->isVisible())
                    spawnDetached(card->refresh());
            });
        return page;
    });
}

void MenuTab::openSettings(SettingsPage page)
{
    // Captured by value, so the builder does not need the tab to build the page.
    const SettingsPageDeps pages{.state = m_deps.state, .security = m_deps.security, .options = m_deps.options};
    openPage(settingsPageName(page), [pages, page] { return buildSettingsPage(pages, page); });
}

void MenuTab::openProfileEditor()
{
    openPage(QStringLiteral("ProfileEditScreen"), [this] { return new ProfileEditScreen({.state = m_deps.state}); });
}

void MenuTab::openWindowsSettings()
{
    // Precondition: the desktop service is not null, as the builder dereferences it. build()
    // connects this action only when the service is present. Shell and lifecycle may both be null.
    WindowsDesktopService *desktop = m_deps.desktop;
    WindowsShell *shell = m_deps.shell;
    AppLifecycle *lifecycle = m_deps.lifecycle;
    const QString version = appVersionAndBuild();
    openPage(QStringLiteral("WindowsSettingsScreen"), [desktop, shell, lifecycle, version]() -> QWidget * {
        WindowsSettingsScreen::Deps deps{.desktop = *desktop, .lifecycle = lifecycle, .version = version};
        if (shell) {
            QPointer<WindowsShell> host(shell);
            // These two questions are set only when there is a shell. If the shell has gone by the
            // time one is asked, the answer is true, so the page is not told of a refusal that
            // nobody checked.
            deps.deviceAllowed = [host](WindowsDevice device) -> QCoro::Task<bool> {
                if (!host)
                    co_return true;
                co_return co_await isAllowed(*host, device);
            };
            deps.notificationsAllowed = [host]() -> QCoro::Task<bool> {
                if (!host)
                    co_return true;
                co_return co_await host->notificationsAllowed();
            };
        }
        // The system's own settings pages: the app's addresses, opened as
        // the privacy pages are, never through the link opener.
        deps.openSystemSettings = [](const QUrl &page) {
            // Matches the address against the four pages known here and opens the matching one.
            // Any other address falls through and does nothing.
            if (page == privacySettingsUrl(WindowsDevice::microphone))
                openPrivacySettings(WindowsDevice::microphone);
            else if (page == privacySettingsUrl(WindowsDevice::camera))
                openPrivacySettings(WindowsDevice::camera);
            else if (page == privacySettingsUrl(WindowsDevice::location))
                openPrivacySettings(WindowsDevice::location);
            else if (page == QUrl(QStringLiteral("ms-settings:notifications")))
                openNotificationSettings();
        };
        // The folder of the support log, the app's own place: through the
        // folder opener, never the link opener. Without a log, nothing.
        deps.openLogFolder = [] {
            const QString folder = WindowsLog::folder();
            if (!folder.isEmpty())
                DesktopFileOpener().open(folder);
        };
        return new WindowsSettingsScreen(std::move(deps));
    });
}

void MenuTab::openLearning()
{
    AppState *state = &m_deps.state;
    const LearningScreen::Deps deps{
        .players = {.clock = m_deps.clock,
                    .lifecycle = m_deps.lifecycle,
                    .state = state},
        .inviteGuide = [state]() -> QWidget * { return new InviteFriendsGuideScreen(inviteDemoHooks(*state)); }};
    openPage(QStringLiteral("LearningScreen"), [deps] { return new LearningScreen(deps); });
}

void MenuTab::openDuoStatus()
{
    openPage(QStringLiteral("DuoStatusScreen"), [this] { return new DuoStatusScreen(m_deps.state); });
}

void MenuTab::openPlaceholder(const QString &name, const QString &title)
{
    openPage(name, [name, title] { return new PlaceholderScreen({.name = name, .title = title, .withBack = true}); });
}

void MenuTab::build()
{
    // Account and look are recorded at the start, so the change handler compares later states with
    // exactly what this build shows.
    m_builtFor = m_deps.state.currentUserId();
    m_builtLook = cardLook();
    // Holds bare pointers to rows that are about to be deleted, so it is emptied before the old
    // content goes.
    m_sections.clear();
    // takeWidget() gives the content back to the caller, which must then delete it. deleteLater()
    // waits for the event loop, because a rebuild can start from a signal while one of the old
    // widgets is still handling its own event.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // The header is a child of the tab and not of the scrolled content, so it has to be removed
    // separately. On the first build there is none.
    if (m_compact) {
        m_compact->deleteLater();
        m_compact = nullptr;
    }
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 16);
    column->setSpacing(0);

    const UserPtr user = m_deps.state.currentUser();
    const MenuProfileText text = menuProfileText(user.get());
    // The avatars use this name, while the labels use text.headline. They differ when the name is
    // missing: the label may show a nickname or number where the avatar gets the placeholder.
    const QString name = user && !user->username.isEmpty() ? user->username : placeholderName();
    // Shared by three controls: a button under the large photo, one in the card and the icon in
    // the compact header.
    const auto openAccounts = [this] {
        AppState *state = &m_deps.state;
        openPage(QStringLiteral("/accounts"), [state] { return new AccountsScreen(*state); });
    };

    // The profile card.
    auto *profileHolder = new QWidget;
    auto *profileBox = new QVBoxLayout(profileHolder);
    profileBox->setContentsMargins(16, 0, 16, 0);
    auto *profile = new RoundedSurface(20);
    profile->setObjectName(QStringLiteral("menu-profile"));
    auto *cardColumn = new QVBoxLayout(profile);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    if (MediaSettings *media = MediaSettings::nearest(this))
        m_motion->setReduceMotion(media->reducedMotion());
    // An empty picture address counts as none, so the avatars fall back to initials and do not
    // request an empty address.
    const std::optional<QString> avatarUrl =
        user && user->avatar && !user->avatar->isEmpty() ? user->avatar : std::optional<QString>();
    const auto openProfile = [this] { openProfileEditor(); };
    {
        // The large avatar, its name over the photo and its two buttons.
        auto *expanded = new QWidget;
        auto *expandedColumn = new QVBoxLayout(expanded);
        expandedColumn->setContentsMargins(0, 0, 0, 10);
        expandedColumn->setSpacing(10);
        auto *photoName = plainLabel(text.headline);
        photoName->setObjectName(QStringLiteral("menu-avatar-name"));
        applyTextStyle(photoName, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyLarge.withSize(22).withWeight(700).withColor(Qt::white);
        });
        auto *overlay = new QWidget;
        auto *overlayBox = new QVBoxLayout(overlay);
        overlayBox->setContentsMargins(16, 0, 16, 14);
        overlayBox->addStretch(1);
        overlayBox->addWidget(photoName);
        // Created once, with the tab as parent, and kept across rebuilds; the pointer given to the
        // avatars outlives each card.
        if (!m_pictures)
            m_pictures = NetworkPictureSource::forAccount(m_deps.state, this);
        PictureSource *pictures = m_pictures;
        auto *large = new ExpandingProfileAvatar({
            .motion = m_motion,
            .paintFace =
                [host = QPointer<QWidget>(profile), name, avatarUrl, pictures](QPainter &painter, const QRectF &rect) {
                    paintInitialsAvatar(painter, rect, {.name = name, .base = avatarBaseColorFor(host), .imageUrl = avatarUrl},
                                        pictures);
                },
            .name = name,
            .backdrop = VelminaColors::of(this).accent,
            .imageUrl = avatarUrl,
            .pictures = pictures,
            .onTap = openProfile,
            .overlay = overlay,
            .reach = 0,
            .collapsedSize = 64,
        });
        large->setObjectName(QStringLiteral("menu-avatar-large"));
        expandedColumn->addWidget(large);
        auto *pair = new QHBoxLayout;
        pair->setContentsMargins(12, 0, 12, 0);
        pair->setSpacing(8);
        pair->addWidget(new ProfileButton(iconly(0xE949), l10n::tr(QStringLiteral("Профиль")), openProfile), 1);
        pair->addWidget(new ProfileButton(hugeIcon(0xF144), l10n::tr(QStringLiteral("Аккаунты")), openAccounts), 1);
        expandedColumn->addLayout(pair);
        // Reveal, large avatar and the rows below are all given the same motion, so they move in
        // step from one value. The reveal also takes the expanded content as its child.
        auto *reveal = new MenuAvatarReveal(m_motion, expanded);
        m_avatarReveal = reveal;
        cardColumn->addWidget(reveal);
    }
    auto *rows = new QWidget;
    auto *card = new QVBoxLayout(rows);
    card->setContentsMargins(12, 10, 12, 9);
    card->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *avatar = new InitialsAvatar(name, 31);
    avatar->setAccessibleName(l10n::tr(QStringLiteral("Изменить профиль")));
    if (user && user->avatar && !user->avatar->isEmpty())
        avatar->setImageUrl(user->avatar);
    avatar->setCursor(Qt::PointingHandCursor);
    // The small avatar's clicks are caught by the tab's eventFilter(), which recognises it by the
    // object name set just below. Renaming it would silently stop the editor from opening.
    avatar->installEventFilter(this);
    avatar->setObjectName(QStringLiteral("menu-avatar"));
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setContentsMargins(0, 6, 0, 4);
    names->setSpacing(3);
    auto *headline = plainLabel(text.headline);
    headline->setObjectName(QStringLiteral("menu-headline"));
    headline->setWordWrap(true);
    applyTextStyle(headline, [](const QWidget *w) { return headlineStyle(w, 18); });
    names->addWidget(headline);
    // With only a number known, headline and subline are both "ID 42", and the second label would
    // repeat the first. An empty subline gets no label either.
    if (!text.subline.isEmpty() && text.subline != text.headline) {
        auto *subline = plainLabel(text.subline);
        subline->setObjectName(QStringLiteral("menu-subline"));
        applyTextStyle(subline, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(13).withColor(VelminaColors::of(w).textSec);
        });
        names->addWidget(subline);
    }
    // The line needs an account id, so it is left out without one. Its report carries the id it
    // was built for, which lets reportSharedStatus() ignore an answer that arrives after a change
    // of account.
    if (const QString self = m_builtFor; !self.isEmpty()) {
        auto *duo = new DuoStatusProfileLine(
            m_deps.state, {.userId = self,
                           .displayName = text.headline,
                           .isSelf = true,
                           .canPropose = true,
                           .onOpenPartner = [this](const QString &) { openDuoStatus(); },
                           .compact = true,
                           .onLoaded = [this, self](bool active) { reportSharedStatus(self, active); }});
        duo->setObjectName(QStringLiteral("menu-duo-line"));
        names->addSpacing(3);
        names->addWidget(duo);
    }
    top->addLayout(names, 1);
    auto *qr = makeThemedIconButton(iconly(0xE91F), 16, l10n::tr(QStringLiteral("Сканировать QR-код")), 44);
    qr->setObjectName(QStringLiteral("menu-scan-qr"));
    connect(qr, &QAbstractButton::clicked, this, [this] { spawnDetached(scanQr()); });
    m_qr = qr;
    top->addWidget(qr, 0, Qt::AlignTop);
    card->addLayout(top);
    card->addSpacing(9);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QString userId = m_builtFor;
    // The click handler reads the user afresh, so a name edited since the build reaches the QR
    // page; without a user nothing opens. The stretches of 56 and 44 divide the row: of 300 pixels
    // the buttons would get 168 and 132.
    buttons->addWidget(new ProfileButton(hugeIcon(0xF6AE), l10n::tr(QStringLiteral("Мой QR-код")), [this, userId] {
                           if (userId.isEmpty() || !m_deps.state.currentUser())
                               return;
                           const UserPtr user = m_deps.state.currentUser();
                           Preferences *preferences = m_deps.state.preferences();
                           const QPointer<MenuTab> menu(this);
                           openPage(QStringLiteral("ProfileQrScreen"), [user, preferences, menu] {
                               return new ProfileQrScreen({.user = user,
                                                           .preferences = preferences,
                                                           .onScan = [menu] {
                                                               if (menu)
                                                                   spawnDetached(menu->scanQr());
                                                           }});
                           });
                       }),
                       56);
    buttons->addWidget(new ProfileButton(hugeIcon(0xF144), l10n::tr(QStringLiteral("Аккаунты")), openAccounts), 44);
    card->addLayout(buttons);
    auto *below = new ProfileActionsBelow(m_motion, rows);
    below->setObjectName(QStringLiteral("menu-profile-rows"));
    cardColumn->addWidget(below);
    profileBox->addWidget(profile);
    m_profile = profile;
    m_profileHolder = profileHolder;
    // The effect belongs to the holder and not to the card inside it. updateProgress() finds it
    // again through graphicsEffect(), and the widget owns and deletes it.
    profileHolder->setGraphicsEffect(new MenuHeaderEffect(profileHolder));
    column->addWidget(profileHolder);
    // A strip one pixel high directly below the card. updateProgress() measures its position to
    // learn how far the card has scrolled away, so it must stay right after the card and keep its
    // name.
    auto *marker = new QWidget;
    marker->setObjectName(QStringLiteral("menu-profile-marker"));
    marker->setFixedHeight(1);
    column->addWidget(marker);

    // The protection card, afresh for each account.
    QPointer<MenuTab> self(this);
    m_card = new SecurityStatusCard({.state = m_deps.state,
                                     .clock = m_deps.clock,
                                     .lifecycle = m_deps.lifecycle,
                                     .openSecurity = [self] {
                                         if (self && self->m_deps.security)
                                             self->openSecurityFromCard();
                                     }});
    column->addWidget(m_card);

    // Titles and subtitles are untranslated UTF-8 literals and are translated when the row is
    // made. A null subtitle means none, and a detail, even an empty one, replaces the subtitle as
    // menuRowLayout() describes.
    struct Row {
        const char *title;
        const char *subtitle;
        char32_t glyph;
        bool huge;
        std::function<void()> action;
        std::optional<QString> detail = std::nullopt;
    };
    // Captures the locals of build() by reference, so it may only be used within this call. The
    // section is filed under its translated title, the key that sectionRows() expects.
    const auto section = [&](const QString &title, const std::vector<Row> &rows) {
        auto *caption = plainLabel(title);
        applyTextStyle(caption, sectionCaptionStyle);
        caption->setContentsMargins(20, 13, 20, 6);
        column->addWidget(caption);
        auto *holder = new QWidget;
        auto *holderBox = new QVBoxLayout(holder);
        holderBox->setContentsMargins(16, 0, 16, 0);
        auto *surface = new MenuSectionSurface;
        auto *list = new QVBoxLayout(surface);
        list->setContentsMargins(0, 0, 0, 0);
        // This one pixel is where MenuSectionSurface paints its dividers.
        list->setSpacing(1);
        QList<MenuRow *> made;
        for (const Row &row : rows) {
            // A row whose action is unset is left out altogether. The shortcuts to posts, calls
            // and contacts thus appear only if the window supplied their callbacks.
            if (!row.action)
                continue;
            auto *item = new MenuRow(QStringLiteral("menu-row"), row.glyph, row.huge, l10n::tr(QString::fromUtf8(row.title)),
                                     row.subtitle ? l10n::tr(QString::fromUtf8(row.subtitle)) : QString(), row.detail);
            // The shortcuts to the tabs keep the names the shell's tests know.
            const QString titleText = QString::fromUtf8(row.title);
            if (titleText == QStringLiteral("Посты"))
                item->setObjectName(QStringLiteral("menu-open-posts"));
            else if (titleText == QStringLiteral("Звонки"))
                item->setObjectName(QStringLiteral("menu-open-calls"));
            else if (titleText == QStringLiteral("Контакты"))
                item->setObjectName(QStringLiteral("menu-open-contacts"));
            connect(item, &QAbstractButton::clicked, this, row.action);
            list->addWidget(item);
            made.append(item);
        }
        holderBox->addWidget(surface);
        column->addWidget(holder);
        m_sections.insert(title, made);
    };
    const auto page = [this](const char *key, const char *title) {
        // The pointers are captured without copying the text, which holds because the callers pass
        // string literals. Anything shorter-lived would dangle by the time of the click.
        return [this, key, title] { openPlaceholder(QString::fromLatin1(key), l10n::tr(QString::fromUtf8(title))); };
    };
    // The public documents' pages come from the window; a placeholder
    // stands in where the window has none (tests of the menu alone).
    const auto document = [this](LegalDocumentKind kind, const char *title) {
        return [this, kind, title] {
            // The source of the pages is looked up at the click and checked again inside the
            // builder, which may run later, when the pages could be gone. In both cases a
            // placeholder appears in place of the document.
            const QPointer<LegalDocumentPages> pages(LegalDocumentPages::of(this));
            if (!pages) {
                openPlaceholder(QStringLiteral("LegalDocumentScreen"), l10n::tr(QString::fromUtf8(title)));
                return;
            }
            openPage(QStringLiteral("LegalDocumentScreen") + legalDocumentPath(kind), [pages, kind, title]() -> QWidget * {
                if (pages)
                    return pages->make(kind);
                return new PlaceholderScreen({.name = QStringLiteral("LegalDocumentScreen"),
                                              .title = l10n::tr(QString::fromUtf8(title)),
                                              .withBack = true});
            });
        };
    };
    section(l10n::tr(QStringLiteral("Основное")),
            {{"Поиск по настройкам", "Найти нужное действие", 0xE94B, false,
              [this] {
                  const SettingsPageDeps pages{
                      .state = m_deps.state, .security = m_deps.security, .options = m_deps.options};
                  openPage(QStringLiteral("SettingsActionSearchScreen"),
                           [pages] { return makeSettingsSearchScreen(pages); });
              }},
             {"Посты", "Лента и публикации", 0xE928, false, m_deps.onOpenPosts},
             {"Звонки", "История звонков", 0xE91B, false, m_deps.onOpenCalls},
             {"Контакты", "Люди и приглашения", 0xE95B, false, m_deps.onOpenContacts},
             {"Аккаунт", "Профиль, безопасность и приватность", 0xE949, false,
              [this] {
                  AppState *state = &m_deps.state;
                  SecurityService *security = m_deps.security;
                  openPage(QStringLiteral("AccountSettingsScreen"), [state, security] {
                      return new AccountSettingsScreen({.state = *state, .security = security});
                  });
              }},
             {"Оформление", "Тема, шрифт, обои и вид сообщений", 0xF1D7, true,
              [this] { openSettings(SettingsPage::chatSettings); }},
             {"Уведомления", "Звук, тихие часы и предпросмотр", 0xE93F, false,
              [this] { openSettings(SettingsPage::notifications); }},
             {"Мои стикеры", "Личные наборы, каталог и конструктор", 0xF58C, true, [this] {
                  openPage(QStringLiteral("StickerWorkshopScreen"),
                           [this] { return new StickerWorkshopScreen(m_deps.state, nullptr); });
              }},
             {"Vaz Edozar", nullptr, 0xE931, false, [this] { openDuoStatus(); }, sharedStatusDetail()}});
    section(QStringLiteral("Velmina"),
            {{"Хранилище", "Velmina Диск и личный архив", 0xF29E, true,
              [this] {
                  AppState *state = &m_deps.state;
                  openPage(QStringLiteral("MenuCloudStorageScreen"),
                           [state] { return new MenuCloudStorageScreen(*state); });
              }},
             {"Подарки", "Подарить близким и посмотреть свои", 0xF3EB, true, [this] { openGiftsScreen(this, GiftsTab::shop); }}});
    section(l10n::tr(QStringLiteral("ИИ и инструменты")),
            {{"Центр аккаунтов", "Рейтинг, нарушения и безопасность аккаунта", 0xE94E, false,
              [this] { openSettings(SettingsPage::accountCenter); }},
             {"ОРВЕН AI", "Помощник для текста, идей и ответов", 0xF589, true,
              [this] { spawnDetached(openAssistant()); }},
             {"Обучение", "Инструкции по функциям приложения", 0xF192, true, [this] { openLearning(); }}});
    section(l10n::tr(QStringLiteral("Данные и память")),
            {{"Загрузки", "Скачиваемые файлы, ошибки и офлайн-копии", 0xE929, false,
              [this] {
                  AppState *state = &m_deps.state;
                  AppLifecycle *lifecycle = m_deps.lifecycle;
                  openPage(QStringLiteral("DownloadsScreen"),
                           [state, lifecycle] { return new DownloadsScreen(*state, lifecycle); });
              }},
             {"Память и кэш", "Хранилище, очистка и автозагрузка", 0xF4E2, true,
              [this] { openSettings(SettingsPage::memoryCache); }}});
    // The two branches have different closure types, so each is wrapped in std::function to give
    // the conditional one type. Without a desktop service the row stays and opens a placeholder.
    section(l10n::tr(QStringLiteral("Дополнительно")),
            {{"Velmina для Windows", "Автозапуск, работа в фоне, панель задач и клавиши", 0xF6A6, true,
              m_deps.desktop ? std::function<void()>([this] { openWindowsSettings(); })
                             : std::function<void()>(page("WindowsSettingsScreen", "Velmina для Windows"))}});
    section(l10n::tr(QStringLiteral("Информация")),
            {{"О приложении", "Версия, возможности и сведения о Velmina", 0xE937, false,
              document(LegalDocumentKind::about, "О приложении")},
             {"Конфиденциальность", "Обработка, защита и хранение данных", 0xE939, false,
              document(LegalDocumentKind::privacy, "Конфиденциальность")},
             {"Условия", "Правила использования сервиса", 0xE928, false, document(LegalDocumentKind::terms, "Условия")},
             {"Лицензии открытого ПО", "Сторонние библиотеки и их лицензии", 0xF2C8, true,
              page("LicensePage", "Лицензии открытого ПО")},
             {"Документация", "Руководства, возможности и инструкции", 0xF192, true,
              document(LegalDocumentKind::docs, "Документация")},
             {"Поддержка", "Помощь и связь с командой Velmina", 0xF504, true, [this] { spawnDetached(openSupport()); }}});

    column->addSpacing(20);
    auto *signOutHolder = new QWidget;
    auto *signOutBox = new QVBoxLayout(signOutHolder);
    signOutBox->setContentsMargins(16, 0, 16, 0);
    auto *signOutButton = new SignOutButton;
    connect(signOutButton, &QAbstractButton::clicked, this, [this] { spawnDetached(signOut()); });
    m_signOut = signOutButton;
    signOutBox->addWidget(signOutButton);
    column->addWidget(signOutHolder);
    column->addSpacing(20);
    auto *version = centredLabel(l10n::tr(QStringLiteral("Velmina для Windows")) + QStringLiteral(" · ") + appVersionAndBuild(),
                                 [](const QWidget *w) {
                                     QColor color = VelminaColors::of(w).textSec;
                                     color.setAlphaF(0.7);
                                     return themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(500).withColor(color);
                                 });
    version->setObjectName(QStringLiteral("menu-version"));
    column->addWidget(version);
    column->addStretch(1);
    // The scroll area owns the finished content from here until the next build() takes it out.
    m_scroll->setWidget(content);

    // The compact header over the list's top.
    m_compact = new QWidget(this);
    m_compact->setObjectName(QStringLiteral("menu-compact-header"));
    m_compact->setAutoFillBackground(true);
    whenThemed(m_compact, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, VelminaColors::of(w).sidebar());
        w->setPalette(palette);
    });
    auto *bar = new QHBoxLayout(m_compact);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(10);
    auto *small = new InitialsAvatar(name, 21);
    if (user && user->avatar && !user->avatar->isEmpty())
        small->setImageUrl(user->avatar);
    bar->addWidget(small);
    auto *compactName = plainLabel(text.headline);
    compactName->setObjectName(QStringLiteral("menu-compact-name"));
    applyTextStyle(compactName, [](const QWidget *w) { return headlineStyle(w, 15); });
    bar->addWidget(compactName, 1);
    // With no user loaded the badge shows 100%.
    const qint64 rating = user ? user->securityRating : 100;
    auto *badge = plainLabel(QString::number(rating) + QLatin1Char('%'));
    applyTextStyle(badge, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(13).withWeight(700).withColor(VelminaColors::of(w).accent);
    });
    bar->addWidget(badge);
    auto *accounts = makeThemedIconButton(iconly(0xE95B), 22, l10n::tr(QStringLiteral("Аккаунты")), 44);
    connect(accounts, &QAbstractButton::clicked, this, openAccounts);
    bar->addWidget(accounts);
    m_compact->setGraphicsEffect(new MenuHeaderEffect(m_compact));
    // The new header and card begin at rest whatever the old ones showed. The deferred call below
    // then sets the true value.
    m_progress = 0;
    placeCompactHeader();
    // The layout has not placed the new content yet, so the marker's position would be meaningless
    // now. Waiting for the event loop lets the layout run first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->updateProgress();
    });
}

bool MenuTab::eventFilter(QObject *watched, QEvent *event)
{
    // The motion sees the list's events first. When it takes one, true is returned and the list
    // does not scroll as well, so one wheel step never both moves the avatar and scrolls.
    if (watched == m_scroll->viewport())
        return m_motion->takeListEvent(*m_scroll, event) || QWidget::eventFilter(watched, event);
    // Compared by name, since each build makes a new avatar and no pointer to it is kept. The
    // event is still passed on afterwards.
    if (watched->objectName() == QLatin1String("menu-avatar") && event->type() == QEvent::MouseButtonRelease)
        openProfileEditor();
    return QWidget::eventFilter(watched, event);
}

void MenuTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The header lies outside the layout and has to be resized by hand. A new width can also wrap
    // the headline differently and move the marker, so the progress is measured again.
    placeCompactHeader();
    updateProgress();
}

void MenuTab::placeCompactHeader()
{
    if (!m_compact)
        return;
    const double s15 = textScalerOf(this).scale(15);
    const double s13 = textScalerOf(this).scale(13);
    // Room for two scaled lines of text and 25 pixels around them, but at least 66. At normal
    // scale 19.5 + 18.2 + 25 = 62.7, so 66 applies; with both sizes scaled by 1.5 the sum is 81.55
    // and the height 81.
    const int h = static_cast<int>(std::max(66.0, 1.3 * s15 + 1.4 * s13 + 25));
    m_compact->setGeometry(0, 0, width(), h);
}

void MenuTab::updateProgress()
{
    QWidget *marker = m_scroll->widget() ? m_scroll->widget()->findChild<QWidget *>(QStringLiteral("menu-profile-marker"))
                                         : nullptr;
    if (!marker || !m_compact)
        return;
    // Measured in the tab's coordinates, so the value falls as the list scrolls up and grows as
    // the large avatar opens. One measure therefore covers both kinds of movement.
    const double anchorTop = marker->mapTo(this, QPoint(0, 0)).y();
    const double next = menuHeaderProgress(0, anchorTop);
    // Small steps are skipped, but the ends are always taken. With 0.996 held and 1 coming, the
    // difference of 0.004 is under the threshold, and without the second condition the header
    // would never arrive fully.
    if (menuProgressChanged(m_progress, next) || (next != m_progress && (next == 0 || next == 1)))
        m_progress = next;
    const bool reduce = m_motion->reduceMotion();
    // The header's curve runs ahead of the card's. At a progress of 0.5 the header's opacity is
    // about 0.97 and its shift -0.44, while the card is down to 0.125 and has moved up by 10.5.
    // With reduced motion both only fade.
    const double quint = QEasingCurve(QEasingCurve::OutQuint).valueForProgress(m_progress);
    const double cubic = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
    m_compact->setVisible(m_progress > 0);
    // dynamic_cast is used because MenuHeaderEffect has no Q_OBJECT macro, which qobject_cast
    // requires.
    if (auto *motion = dynamic_cast<MenuHeaderEffect *>(m_compact->graphicsEffect()))
        motion->set(quint, reduce ? 0 : -14 * (1 - quint), reduce ? 1 : 0.985 + 0.015 * quint);
    if (m_profileHolder)
        if (auto *motion = dynamic_cast<MenuHeaderEffect *>(m_profileHolder->graphicsEffect()))
            motion->set(1 - cubic, reduce ? 0 : -12 * cubic, 1);
    // Taps go to the header once it is half in, to the card below before.
    m_compact->setAttribute(Qt::WA_TransparentForMouseEvents, m_progress < 0.5);
    // The exact complement of the header's condition: at any progress one of the two takes the
    // taps and the other lets them through, also at 0.5 itself.
    if (m_profileHolder)
        m_profileHolder->setAttribute(Qt::WA_TransparentForMouseEvents, m_progress >= 0.5);
    // The menu page and a switcher added later are siblings of the header, and a later sibling
    // lies on top. Raising it on each update keeps it above them.
    m_compact->raise();
}

QCoro::Task<> MenuTab::signOut()
{
    QPointer<MenuTab> self(this);
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Выйти?")),
                                                  .message = l10n::tr(QStringLiteral("Вы уверены, что хотите выйти из аккаунта?")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Выйти")),
                                                  .destructive = true});
    // The tab can be destroyed while the question is open, so no member is touched until the weak
    // pointer has been checked.
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    // Taken as a reference before the wait, so the logout call does not go through the tab, which
    // may vanish while signing out.
    AppState &state = m_deps.state;
    try {
        co_await state.session().logout();
    } catch (const StaleAnswer &) {
        // The state went while signing out: nothing is left to tell.
    } catch (const std::exception &error) {
        // Signing out may already have removed the tab even when it fails, so the message is shown
        // only if the tab and an overlay host still exist.
        if (self)
            if (OverlayHost *host = OverlayHost::of(self))
                host->replaceSnack(l10n::trFormat(QStringLiteral("Не удалось выйти: {0}"), {QString::fromUtf8(error.what())}));
    }
}

QCoro::Task<> MenuTab::scanQr()
{
    QPointer<MenuTab> self(this);
    auto asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Сканер QR-кодов")),
               .message = l10n::tr(QStringLiteral("Камера открывает профиль по QR-коду Velmina. Можно также выбрать "
                                                  "сохранённый QR-код из галереи.")) +
                          QStringLiteral("\n\n") +
                          l10n::tr(QStringLiteral("Коды входа на другое устройство всегда требуют отдельного подтверждения.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Сканировать"))});
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    if (Navigator *navigator = Navigator::of(self))
    {
        // Created at the first scan and reused afterwards. The tab owns it and the scanner page
        // only refers to it.
        if (!self->m_signIn)
            self->m_signIn = std::make_unique<AppStateSignInSession>(self->m_deps.state);
        spawnDetached(withoutResult(navigator->push(new QrScanScreen(*self->m_signIn), QStringLiteral("QrScanScreen"))));
    }
}

QCoro::Task<> MenuTab::openSupport()
{
    // The request is handed over as a task, so support and assistant share the waiting, the
    // account check and the error message in openNamedChat().
    co_await openNamedChat(m_deps.state.chatActions().openSupportChat(), l10n::tr(QStringLiteral("Поддержка")),
                           l10n::tr(QStringLiteral("Чат поддержки недоступен")));
}

QCoro::Task<> MenuTab::openAssistant()
{
    co_await openNamedChat(m_deps.state.assistant().openAiChat(), l10n::tr(QStringLiteral("ОРВЕН AI")),
                           l10n::tr(QStringLiteral("ОРВЕН AI недоступен")));
}

QCoro::Task<> MenuTab::openNamedChat(QCoro::Task<OpenChatResult> opening, QString title, QString unavailable)
{
    // The parameters are taken by value because this coroutine suspends: references to the
    // callers' temporaries could be dead by the time it resumes.
    QPointer<MenuTab> self(this);
    const QString account = m_deps.state.currentUserId();
    const OpenChatResult result = co_await std::move(opening);
    // An answer for another account is dropped silently. Opening its chat, or showing its error,
    // would mix two accounts.
    if (!self || m_deps.state.currentUserId() != account)
        co_return;
    // The chat opens only with no error, an id and somewhere to send the request. Anything else
    // leads to the message below, which prefers the reported error to the general text.
    if (!result.error && result.chatId && m_deps.requests) {
        m_deps.requests->open({.chatId = *result.chatId, .title = title});
        co_return;
    }
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(result.error.value_or(unavailable));
}

QString MenuTab::sharedStatusDetail() const
{
    const QString userId = m_deps.state.currentUserId();
    // Never an absent detail: the empty string stands for inactive. In menuRowLayout() that gives
    // a single line at least 44 high, and the active text goes to the right or below.
    return !userId.isEmpty() && m_duoActiveUserId == userId ? l10n::tr(QStringLiteral("Активен")) : QString();
}

void MenuTab::reportSharedStatus(const QString &lineUserId, bool active)
{
    if (lineUserId.isEmpty() || lineUserId != m_deps.state.currentUserId())
        return;
    // Stores the account's id and not a flag, so a status left over from one account cannot show
    // as active for the next.
    const std::optional<QString> next = active ? std::optional(lineUserId) : std::nullopt;
    if (next == m_duoActiveUserId)
        return;
    // Set before the row is updated, since sharedStatusDetail() reads it. If the report comes
    // before build() has made the row, the stored value is picked up when the row is created.
    m_duoActiveUserId = next;
    if (MenuRow *duo = row(QStringLiteral("Vaz Edozar")))
        duo->setDetail(sharedStatusDetail());
}

} // namespace velmina
