/*
 * Builds the appearance settings page as one scrolling column and keeps it in step with what is
 * stored. build() makes the sections once; sync() then reads the state, the preferences and the
 * local options and writes them into rows, chips, sliders and cards, so a click stores a value and
 * the page shows what was stored. Change signals pass through queueSync(), while settings saved
 * through applySetting() go one at a time under m_saving. Coroutines that use the page after a
 * wait copy m_alive first, because the page may be destroyed meanwhile. The previews are painted
 * mock-ups in the theme's colours and hold no real chats.
 */
#include "ui/settings/appearance_settings_screen.h"

#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/settings/appearance_settings.h"
#include "state/wait_guard.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "config/app_font_config.h"
#include "theme/app_color_palette.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/text_style.h"
#include "theme/theme_preferences.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/chat_look/chat_look.h"
#include "ui/chat_look/chat_theme_picker_sheet.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chats/chat_convenience_settings.h"
#include "ui/glass/glass_scope.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/appearance_chat_behaviour.h"
#include "ui/settings/appearance_chat_look.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/settings/font_settings_screen.h"
#include "ui/settings/navigation_appearance_editor.h"
#include "ui/settings/winter_appearance_card.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {
namespace {

// Rounds instead of cutting off, because the product may fall just short: 1.15 * 100 is 114.999…
// in a double and would become 114.
int scalePercent(double scale) { return static_cast<int>(std::lround(scale * 100)); }

// Turns a stored scale into a slider position, the reverse of the sum in scaleSection(). The clamp
// comes first, so a scale outside the range lands on an end stop. Half a step added before the
// whole-number division picks the nearest stop for a percent that lies between two.
int scalePosition(double scale)
{
    const int percent = std::clamp(scalePercent(scale), kAppScaleMinPercent, kAppScaleMaxPercent);
    return (percent - kAppScaleMinPercent + kAppScaleStepPercent / 2) / kAppScaleStepPercent;
}

// A null chat gives an empty id, which pickChat() later takes for no choice.
QString chatIdOf(const ChatPtr &chat) { return chat ? chat->id : QString(); }

// The sheet's body: a header over rows that close it with their value.
QWidget *sheetBody(const QString &title, const QString &subtitle, const QString &name)
{
    // Made without a parent, for showAdaptiveModalSheet() to receive. Callers append their rows
    // through body->layout(), below the header.
    auto *body = new QWidget;
    body->setObjectName(name);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader({.title = title, .subtitle = subtitle}));
    return body;
}

// Ends the sheet around the given widget; the value comes back to the waiting coroutine as the
// picked result. Outside an overlay layer nothing happens.
void closeSheetWith(QWidget *inside, const QVariant &value)
{
    if (OverlayLayer *layer = OverlayLayer::enclosing(inside))
        layer->close(value);
}

// The barrier is the accent at 16 % opacity. The colour is copied first, so the theme's own accent
// keeps its full strength.
SheetOptions pageSheetOptions(const QWidget *context)
{
    QColor barrier = VelminaColors::of(context).accent;
    barrier.setAlphaF(0.16);
    return {.barrierColor = barrier, .isScrollControlled = true, .useSafeArea = true};
}

// The chat themes' names; none before the page stands in a window, whose
// chat look they come from (the page names its cards again once shown).
const QList<ChatThemePreset> &chatThemePresetsFor(const QWidget *page)
{
    // Static because the function returns a reference, and the empty list has to outlive the call.
    static const QList<ChatThemePreset> none;
    if (page->window() == page)
        return none;
    return ChatLook::of(page)->themes().presets();
}

} // namespace

// The ids are the mode values handed to setThemeMode() and compared with themeMode(), so they must
// not be translated. The list is made afresh on each call, which lets the titles follow the
// language now in use. The first entry doubles as the fallback of appearanceThemeIndex(), so
// "system" has to stay at the front.
QList<AppearanceThemeChoice> appearanceThemeChoices()
{
    return {{QStringLiteral("system"), l10n::tr(QStringLiteral("Системная"))},
            {QStringLiteral("light"), l10n::tr(QStringLiteral("Светлая"))},
            {QStringLiteral("dark"), l10n::tr(QStringLiteral("Тёмная"))},
            {QStringLiteral("neon"), l10n::tr(QStringLiteral("Неон"))},
            {QStringLiteral("love"), QStringLiteral("Love")},
            {QStringLiteral("forest"), l10n::tr(QStringLiteral("Лес"))},
            {QStringLiteral("sunset"), l10n::tr(QStringLiteral("Закат"))}};
}

// An unknown mode gives 0, the "system" entry, so sync() can index the list with the result
// unchecked. The theme sheet differs here: it compares the ids itself and checks no row for an
// unknown mode.
int appearanceThemeIndex(const QString &mode)
{
    const QList<AppearanceThemeChoice> choices = appearanceThemeChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].id == mode)
            return i;
    return 0;
}

// Names a wallpaper id for people. The tests run from the fixed ids to the presets, and whatever
// matches none of them gets a general title, so the result is usable even with an empty preset
// list. The id is trimmed first: " matrix " is named like "matrix", while no value, spaces alone
// and the listed default ids all give the default title.
QString wallpaperTitle(const std::optional<QString> &id, const QList<ChatThemePreset> &presets)
{
    const QString key = id.value_or(QString()).trimmed();
    if (key.isEmpty() || key == u"default" || key == u"chat_app_default" || key == u"pets_default" ||
        key == u"pets_light" || key == u"pets_dark")
        return l10n::tr(QStringLiteral("По умолчанию"));
    // Just the opening brace and the word inside are looked for. The value is not parsed, so a
    // damaged one still gets this title.
    if (key.startsWith(u'{') && key.contains(u"custom_image"))
        return l10n::tr(QStringLiteral("Своя картинка"));
    if (key == u"custom_white")
        return l10n::tr(QStringLiteral("Обычный белый"));
    if (key == u"ambient_contacts")
        return l10n::tr(QStringLiteral("Как в контактах"));
    if (key == u"love_hearts")
        return l10n::tr(QStringLiteral("Любовный фон"));
    if (key == u"matrix")
        return l10n::tr(QStringLiteral("Матрица"));
    if (key == u"space")
        return l10n::tr(QStringLiteral("Космос"));
    // The presets come last, so a preset whose key equals one of the ids above never gives its own
    // name. A preset without a name takes the general title.
    for (const ChatThemePreset &preset : presets)
        if (preset.key == key)
            return preset.name.isEmpty() ? l10n::tr(QStringLiteral("Выбранный фон")) : preset.name;
    return l10n::tr(QStringLiteral("Выбранный фон"));
}

void selectAppLanguage(const QString &choice, Preferences *preferences)
{
    // A refused write leaves the choice for this run only; the interface
    // switches either way (AppLang refreshes after its write whatever it says).
    AppLang::setChoice(choice, preferences);
}

// ---- AppearanceRow

AppearanceRow::AppearanceRow(const QString &title, const QString &subtitle, bool chevron, QWidget *parent)
    : QAbstractButton(parent), m_subtitle(subtitle), m_chevron(chevron)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to what sizeHint() says, so whatever alters the hint has to call
    // updateGeometry(), as setSubtitle() and setLeading() do.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// sync() sets the subtitles on every pass, and the early return spares a new layout and repaint
// when the text is the same. A first subtitle raises the hint from 48 to 62, hence
// updateGeometry().
void AppearanceRow::setSubtitle(const QString &subtitle)
{
    if (m_subtitle == subtitle)
        return;
    m_subtitle = subtitle;
    updateGeometry();
    update();
}

// Puts a widget before the text and makes it a child of the row. It must have its final size
// already, since the row reads width() and height() and never resizes it. Mouse events pass
// through it, so a click on the picture is a click on the row. An earlier leading widget is not
// deleted here; sync() does that for the one it replaces.
void AppearanceRow::setLeading(QWidget *widget)
{
    m_leading = widget;
    widget->setParent(this);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A widget given a new parent is hidden by Qt until it is shown again.
    widget->show();
    // No resize need follow when the row keeps its size, so the placing is done by a direct call.
    resizeEvent(nullptr);
    updateGeometry();
}

// Puts a widget at the right end. The chevron is given up because it would be drawn in the same
// place. Unlike a leading widget, this one keeps its own mouse input.
void AppearanceRow::setTrailing(QWidget *widget)
{
    m_trailing = widget;
    m_chevron = false;
    widget->setParent(this);
    widget->show();
    resizeEvent(nullptr);
}

// A leading widget asks for 8 of air above and below. A 56 high thumbnail makes the row 72; a 40
// high one needs 56, so a row with a subtitle stays at 62, the height pickChat() counts with.
QSize AppearanceRow::sizeHint() const
{
    const int leading = m_leading ? m_leading->height() + 16 : 0;
    return {240, std::max(m_subtitle.isEmpty() ? 48 : 62, leading)};
}

// The setters also call this with a null event, so the event must stay unused. The leading widget
// keeps its size and is centred 12 from the left; the trailing one gets its size hint, centred 8
// from the right.
void AppearanceRow::resizeEvent(QResizeEvent *)
{
    if (m_leading)
        m_leading->move(12, (height() - m_leading->height()) / 2);
    if (m_trailing) {
        const QSize size = m_trailing->sizeHint();
        m_trailing->setGeometry(width() - size.width() - 8, (height() - size.height()) / 2, size.width(), size.height());
    }
}

void AppearanceRow::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const VelminaTheme &theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled()) {
        // Rounded like the card it sits in.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.subtle());
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
    // The leading widget stands at 12, and another 12 follows it: beside a 56 wide thumbnail the
    // text starts at 80. On the right, 40 stays free for the check or chevron even when neither is
    // drawn, so the text width does not change when a row is checked.
    const int left = m_leading ? m_leading->width() + 24 : 16;
    const int right = m_trailing ? m_trailing->x() - 8 : width() - 40;
    QFont title = theme.textTheme.bodyMedium.withSize(16).withWeight(QFont::Medium).font();
    QFont sub = theme.textTheme.bodyMedium.withSize(13).font();
    const int titleHeight = QFontMetrics(title).height();
    const int subHeight = m_subtitle.isEmpty() ? 0 : QFontMetrics(sub).height() + 2;
    // Both lines are centred as one block, and subHeight already holds the gap of 2 between them.
    // In a row 62 high with a title of 20 and a subtitle of 16, y is (62 - 20 - 18) / 2 = 12 and
    // the subtitle starts at 34.
    int y = (height() - titleHeight - subHeight) / 2;
    painter.setFont(title);
    painter.setPen(isEnabled() ? colors.textMain : colors.textSec);
    painter.drawText(QRect(left, y, right - left, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(text(), Qt::ElideRight, right - left));
    if (!m_subtitle.isEmpty()) {
        painter.setFont(sub);
        painter.setPen(colors.textSec);
        painter.drawText(QRect(left, y + titleHeight + 2, right - left, subHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(sub).elidedText(m_subtitle, Qt::ElideRight, right - left));
    }
    // A chosen row carries a check; a row that leads on, a chevron.
    const QPointF mid(width() - 22, height() / 2.0);
    // A checkable row shows a check or nothing. It never falls through to the chevron, whatever
    // m_chevron says, so the two marks cannot meet.
    if (isCheckable() && isChecked()) {
        painter.setPen(QPen(colors.accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath check;
        check.moveTo(mid + QPointF(-6, 0));
        check.lineTo(mid + QPointF(-2, 4));
        check.lineTo(mid + QPointF(6, -5));
        painter.drawPath(check);
    } else if (m_chevron && !isCheckable()) {
        painter.setPen(QPen(colors.textSec, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath chevron;
        chevron.moveTo(mid + QPointF(-2, -5));
        chevron.lineTo(mid + QPointF(3, 0));
        chevron.lineTo(mid + QPointF(-2, 5));
        painter.drawPath(chevron);
    }
}

// ---- GlobalAppearancePreview

namespace {

// A frame narrower than the model shrinks it to fit; a wider one lays the
// model out across its width at 1:1.
double modelScale(const QWidget *frame)
{
    // The smallest of the three wins, so the whole model fits both ways and is never enlarged past
    // 1:1.
    return std::min({frame->width() / double(GlobalAppearancePreview::kModelWidth), 1.0,
                     frame->height() / double(GlobalAppearancePreview::kHeight)});
}

// The frame's width in model units. Squeezed to half of kModelWidth, a frame has scale 0.5 and
// still measures kModelWidth here; at scale 1 the result is simply the frame's width. The floor of
// 0.01 avoids a division by zero while the frame has no size yet.
double modelWidth(const QWidget *frame) { return frame->width() / std::max(0.01, modelScale(frame)); }

// Draws in widget pixels, so the caller has to reset the painter's scaling first, as both mock
// paint methods do.
void paintFrameEdge(QPainter &p, const QWidget *frame)
{
    p.setClipping(false);
    p.setPen(QPen(VelminaColors::of(frame).border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(frame->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// The mask also clips child widgets, which is how the wallpaper in the chat frame gets round
// corners. It is made for one size and must be set again on every resize. A mask cuts whole
// pixels, so paintFrameEdge() lays a smooth line of the same radius over the cut.
void roundFrame(QWidget *frame)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(frame->rect()), 20, 20);
    frame->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// The pixel size is set again after style.font(), so the text takes its size from the model's own
// measures. It is rounded and at least 1: the 10.5 of the chat bubbles becomes 11. With display
// set, the families come from the theme's display font.
QFont modelFont(const QWidget *at, double size, int weight, bool display = false)
{
    TextStyle style = themeOf(at).textTheme.bodyMedium.withSize(size).withWeight(weight);
    if (display)
        style.families = familiesWithEmoji(displayFontFamilyOf(at));
    QFont font = style.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

// A small glyph drawn in lines: the chats, calls, people and menu marks.
void drawMark(QPainter &p, const QPointF &c, int kind, const QColor &color)
{
    // The caller's pen and brush are restored at the end, so a mark can be drawn between other
    // steps. Any kind but 0, 1 and 2 gives the three menu lines.
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case 0: p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 6, 14, 11), 5, 5); break;
    // drawArc() counts in sixteenths of a degree: from 0 over 180 * 16 is the upper half of the
    // ellipse.
    case 1: p.drawEllipse(c + QPointF(-3, -2), 3, 3); p.drawArc(QRectF(c.x() - 8, c.y() + 1, 10, 8), 0, 180 * 16); break;
    case 2: p.drawEllipse(c, 6, 6); p.drawLine(c, c + QPointF(0, -4)); p.drawLine(c, c + QPointF(3, 0)); break;
    default:
        for (int i = -1; i <= 1; ++i)
            p.drawLine(c + QPointF(-6, i * 4), c + QPointF(6, i * 4));
    }
    p.restore();
}

// Paints a small chat list in model units. The places of the action button and the first avatar
// are static functions, so that GlobalAppearancePreview can find them on screen without painting.
// A change to the drawing has to keep those functions in agreement with it.
class ListMockFrame : public QWidget {
public:
    ListMockFrame() { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // The action button in model units: 10 from the right, over the bar.
    static QRectF actionButton(double modelWidth)
    {
        // 40 is the bar's height, and 38 the button's 32 with a gap of 6 under it. The 40 must
        // match barTop in paintEvent().
        return {modelWidth - 10.0 - 32, GlobalAppearancePreview::kHeight - 40 - 38.0, 32, 32};
    }
    // The centre of the first avatar, which paintEvent() draws 26 wide at (10, 66).
    static QPointF firstLetter() { return {10 + 13, 66 + 13}; }

protected:
    void resizeEvent(QResizeEvent *) override { roundFrame(this); }
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Filled before the scaling, because rect() is in widget pixels; everything from the next
        // line to resetTransform() is in model units.
        p.fillRect(rect(), c.bgBody);
        p.scale(modelScale(this), modelScale(this));
        const double w = modelWidth(this);
        // The header.
        p.setPen(c.textMain);
        p.setFont(modelFont(this, 14, QFont::Bold, true));
        p.drawText(QRectF(10, 8, w - 40, 22), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Velmina"));
        drawMark(p, {w - 16, 19}, 3, c.textMain);
        // The folder chips.
        p.setFont(modelFont(this, 10, QFont::DemiBold));
        const QString all = l10n::tr(QStringLiteral("Все"));
        const QString personal = l10n::tr(QStringLiteral("Личное"));
        // The chip follows the translated word's width. A word 20 wide gives a chip of 36 from 10
        // to 46, and the second label's box starts at 14 + 36 = 50, so the gap stays 4 in any
        // language.
        const double allWidth = QFontMetricsF(p.font()).horizontalAdvance(all) + 16;
        p.setPen(Qt::NoPen);
        p.setBrush(c.subtle());
        p.drawRoundedRect(QRectF(10, 36, allWidth, 20), 10, 10);
        p.setPen(c.accent);
        p.drawText(QRectF(10, 36, allWidth, 20), Qt::AlignCenter, all);
        p.setPen(c.textSec);
        p.drawText(QRectF(14 + allWidth, 36, QFontMetricsF(p.font()).horizontalAdvance(personal) + 16, 20), Qt::AlignCenter,
                   personal);
        // The rows.
        const struct {
            const char *name;
            const char *last;
            int unread;
        } rows[] = {
            {"Любимая", "До вечера ❤️", 2},
            {"Поход 🏕", "Палатку беру", 0},
            {"Новости", "Новые фоны!", 5},
            {"Мама", "Ждём к двум", 0},
        };
        double y = 66;
        for (const auto &row : rows) {
            const QString name = l10n::tr(QString::fromUtf8(row.name));
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawEllipse(QRectF(10, y, 26, 26));
            p.setPen(c.onPrimary());
            p.setFont(modelFont(this, 11, QFont::Bold));
            // The avatar letter is the first whole grapheme, not the first QChar, which could be
            // half of an emoji or a letter without its accent. With no boundary ahead
            // toNextBoundary() returns -1, and left(1) is used, which is harmless on an empty
            // name.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
            const int end = graphemes.toNextBoundary();
            p.drawText(QRectF(10, y, 26, 26), Qt::AlignCenter, name.left(end > 0 ? end : 1));
            const double textLeft = 42;
            // An unread row gives up 20 on the right, 16 for the pill and 4 for a gap. With w at
            // 180 the text gets 180 - 42 - 10 - 20 = 108, and 128 in a row without a badge.
            const double badge = row.unread > 0 ? 20 : 0;
            p.setPen(c.textMain);
            p.setFont(modelFont(this, 11, QFont::DemiBold));
            p.drawText(QRectF(textLeft, y, w - textLeft - 10 - badge, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(p.font()).elidedText(name, Qt::ElideRight, w - textLeft - 10 - badge));
            p.setPen(c.textSec);
            p.setFont(modelFont(this, 10, QFont::Normal));
            const QString last = l10n::tr(QString::fromUtf8(row.last));
            p.drawText(QRectF(textLeft, y + 14, w - textLeft - 10 - badge, 13), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(p.font()).elidedText(last, Qt::ElideRight, w - textLeft - 10 - badge));
            if (row.unread > 0) {
                const QRectF pill(w - 10 - 16, y + 6, 16, 14);
                p.setPen(Qt::NoPen);
                p.setBrush(c.accent);
                p.drawRoundedRect(pill, 7, 7);
                p.setPen(c.onPrimary());
                p.setFont(modelFont(this, 9, QFont::Bold));
                p.drawText(pill, Qt::AlignCenter, QString::number(row.unread));
            }
            // An avatar of 26 and a gap of 8; the four rows start at 66, 100, 134 and 168.
            y += 34;
        }
        // The bar and the action button over it.
        const double barTop = GlobalAppearancePreview::kHeight - 40;
        p.fillRect(QRectF(0, barTop, w, 40), c.sidebar());
        p.fillRect(QRectF(0, barTop, w, 1), c.border);
        for (int i = 0; i < 4; ++i) {
            // Each mark is centred in its quarter of the bar: at a width of 200 they stand at 25,
            // 75, 125 and 175. The index is also the kind given to drawMark(), and the first is
            // drawn as the open tab.
            const QPointF at((i + 0.5) * w / 4, barTop + 20);
            if (i == 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.subtle());
                p.drawRoundedRect(QRectF(at.x() - 18, at.y() - 12, 36, 24), 12, 12);
            }
            drawMark(p, at, i, i == 0 ? c.accent : c.textSec);
        }
        const QRectF action = actionButton(w);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawRoundedRect(action, 11, 11);
        p.setPen(QPen(c.onPrimary(), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(action.center() + QPointF(-6, 0), action.center() + QPointF(6, 0));
        p.drawLine(action.center() + QPointF(0, -6), action.center() + QPointF(0, 6));
        // The edge is drawn in widget pixels, so the model's scaling must be gone by now.
        p.resetTransform();
        paintFrameEdge(p, this);
    }
};

// The chat's messages, header and composer over its wallpaper.
class ChatMockOverlay : public QWidget {
public:
    // Without this the overlay would take the clicks meant for whatever lies below the preview.
    ChatMockOverlay() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double scale = modelScale(this);
        const double w = modelWidth(this);
        const double h = GlobalAppearancePreview::kHeight;
        p.scale(scale, scale);
        // The header.
        QColor bar = c.sidebar();
        // Slightly see-through, so a trace of the wallpaper below shows in the header.
        bar.setAlphaF(0.92);
        p.fillRect(QRectF(0, 0, w, 38), bar);
        p.setPen(QPen(c.textMain, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(14, 19), QPointF(9, 19));
        p.drawLine(QPointF(9, 19), QPointF(12, 15));
        p.drawLine(QPointF(9, 19), QPointF(12, 23));
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(QRectF(20, 9, 20, 20));
        p.setPen(c.onPrimary());
        p.setFont(modelFont(this, 10, QFont::Bold));
        p.drawText(QRectF(20, 9, 20, 20), Qt::AlignCenter, l10n::tr(QStringLiteral("Л")));
        p.setPen(c.textMain);
        p.setFont(modelFont(this, 11, QFont::Bold));
        p.drawText(QRectF(46, 0, w - 70, 38), Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QStringLiteral("Любимая")));
        drawMark(p, {w - 14, 19}, 1, c.accent);
        // The messages from the bottom up.
        const struct {
            const char *text;
            bool own;
        } messages[] = {{"В кино сегодня?", false}, {"Давай! В восемь 🎬", true}, {"Ура ❤️", false}};
        const QFont font = modelFont(this, 10.5, QFont::Normal);
        p.setFont(font);
        const QFontMetricsF fm(font);
        // Counted up from the bottom: 40 for the composer and 30 for each of three messages, a
        // bubble of 24 and a gap of 6. The first starts at h - 130 and the last ends at h - 46.
        // Another message in the list needs the 3 changed too.
        double y = h - 40 - 3 * 30;
        for (const auto &message : messages) {
            const QString text = l10n::tr(QString::fromUtf8(message.text));
            // The bubble is its text plus 18, but at most 78 % of the width; a longer text is then
            // elided. An own bubble is placed from the right edge, so its width has to be known
            // before its box.
            const double bw = std::min(w * 0.78, fm.horizontalAdvance(text) + 18);
            const QRectF box(message.own ? w - 8 - bw : 8, y, bw, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(message.own ? c.msgOut : c.msgIn);
            p.drawRoundedRect(box, 12, 12);
            p.setPen(message.own ? c.textMsgOut : c.incomingText());
            p.drawText(box, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, bw - 12));
            y += 30;
        }
        // The composer.
        const QRectF pill(8, h - 34, w - 8 - 8 - 26 - 6, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(c.input());
        p.drawRoundedRect(pill, 13, 13);
        p.setPen(c.mutedText());
        p.drawText(pill.adjusted(10, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QStringLiteral("Сообщение…")));
        const QRectF send(w - 8 - 26, h - 34, 26, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(send);
        p.setPen(QPen(c.onPrimary(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(send.center() + QPointF(0, 5), send.center() + QPointF(0, -5));
        p.drawLine(send.center() + QPointF(-4, -1), send.center() + QPointF(0, -5));
        p.drawLine(send.center() + QPointF(4, -1), send.center() + QPointF(0, -5));
        p.resetTransform();
        paintFrameEdge(p, this);
    }
};

// Stacks the drawn messages over a wallpaper. They are two child widgets because children are
// painted over their parent: messages drawn in this class's own paintEvent() would vanish behind
// the wallpaper.
class ChatMockFrame : public QWidget {
public:
    ChatMockFrame()
        : m_background(new CustomChatBackground(QStringLiteral("chat_app_default"), VelminaColors::of(this).bgBody, this))
        , m_overlay(new ChatMockOverlay)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Given its parent after the wallpaper, so it stands above it among the children.
        m_overlay->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // There is no layout in this frame, so both children are sized by hand to cover it, and
        // the rounded mask is made again for the new size.
        m_background->setGeometry(rect());
        m_overlay->setGeometry(rect());
        roundFrame(this);
    }
    void changeEvent(QEvent *event) override
    {
        // The wallpaper sits on the theme's background colour.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            m_background->setWallpaper(QStringLiteral("chat_app_default"), VelminaColors::of(this).bgBody);
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // The constructor reads the colour before the frame has a parent, so the colour in force
        // is compared here once more. m_shownOn starts invalid, which makes the first paint set
        // the wallpaper; afterwards it is set again just when the colour has changed, not on every
        // paint.
        if (m_shownOn != VelminaColors::of(this).bgBody) {
            m_shownOn = VelminaColors::of(this).bgBody;
            m_background->setWallpaper(QStringLiteral("chat_app_default"), m_shownOn);
        }
    }

private:
    CustomChatBackground *m_background;
    ChatMockOverlay *m_overlay;
    QColor m_shownOn;
};

} // namespace

GlobalAppearancePreview::GlobalAppearancePreview(QWidget *parent)
    : QWidget(parent), m_list(new ListMockFrame), m_chat(new ChatMockFrame)
{
    setObjectName(QStringLiteral("appearance-preview"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(l10n::tr(QStringLiteral("Превью оформления всего приложения")));
    m_list->setParent(this);
    m_chat->setParent(this);
}

// The chat frame is placed from the right edge, so an odd pixel goes into the gap: at a width of
// 361 both frames are 175 wide, the second starts at 186 and the gap is 11.
void GlobalAppearancePreview::resizeEvent(QResizeEvent *)
{
    const int half = (width() - 10) / 2;
    m_list->setGeometry(0, 0, half, kHeight);
    m_chat->setGeometry(width() - half, 0, half, kHeight);
}

// The drawn action button in this widget's coordinates: scaled like the painting, then moved by
// the list frame's place. toAlignedRect() rounds outwards, so the whole button lies inside the
// result.
QRect GlobalAppearancePreview::accentRect() const
{
    const double scale = modelScale(m_list);
    const QRectF button = ListMockFrame::actionButton(modelWidth(m_list));
    return QRectF(button.topLeft() * scale, button.size() * scale).toAlignedRect().translated(m_list->pos());
}

// Uses the same scaling for a point. The model's (23, 79) at scale 0.5 is (11.5, 39.5), rounded to
// (12, 40).
QPoint GlobalAppearancePreview::avatarLetterAt() const
{
    return (ListMockFrame::firstLetter() * modelScale(m_list)).toPoint() + m_list->pos();
}

// ---- WallpaperThumbnail

WallpaperThumbnail::WallpaperThumbnail(const std::optional<QString> &wallpaperId, int size, QWidget *parent)
    : QWidget(parent), m_id(wallpaperId)
{
    setFixedSize(size, size);
    m_background = new CustomChatBackground(wallpaperId, VelminaColors::of(this).bgBody, this);
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size, size), 14, 14);
    // The size is fixed above, so a mask made once is enough; a thumbnail that could be resized
    // would need a new one each time.
    m_background->setMask(QRegion(path.toFillPolygon().toPolygon()));
    m_background->setGeometry(rect());
}

void WallpaperThumbnail::resizeEvent(QResizeEvent *) { m_background->setGeometry(rect()); }

void WallpaperThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor edge = VelminaColors::of(this).border;
    edge.setAlphaF(0.7);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

namespace {

// The bubbles of a carousel card in the colours of the wallpaper's own theme
// (the app's where it has none), with the card's edge over them.
class WallpaperCardBars : public QWidget {
public:
    // Lies over the whole sample and must let the mouse through, or the card below would get no
    // clicks there.
    WallpaperCardBars(QString id, QWidget *parent) : QWidget(parent), m_id(std::move(id))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }
    std::optional<VelminaTheme> theme() const
    {
        if (window() == this)
            return std::nullopt;
        return ChatLook::of(this)->chatTheme(this, m_id);
    }
    // Returned by value, because a theme found here is a local copy and a reference into it would
    // not outlive the call.
    VelminaColors colors() const
    {
        if (const std::optional<VelminaTheme> own = theme())
            return own->colors;
        return VelminaColors::of(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors own = colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double bottom = height() - 14;
        const struct {
            double width;
            bool out;
        } bars[] = {{64, false}, {76, true}, {50, false}};
        // Three bars of 20 and two gaps of 8 end 14 above the bottom. In a sample 190 high they
        // start at 100, 128 and 156, and the last ends at 176.
        double y = bottom - 3 * 20 - 2 * 8;
        for (const auto &bar : bars) {
            p.setBrush(bar.out ? own.msgOut : own.msgIn);
            p.drawRoundedRect(QRectF(bar.out ? width() - 10 - bar.width : 10, y, bar.width, 20), 10, 10);
            y += 28;
        }
        // The edge uses the app's colours, not the wallpaper's, so the chosen card is marked in
        // one accent across the carousel.
        const VelminaColors &app = VelminaColors::of(this);
        const double edge = m_chosen ? 2 : 1;
        p.setPen(QPen(m_chosen ? app.accent : app.border, edge));
        p.setBrush(Qt::NoBrush);
        // The line is moved inwards by half its width; otherwise the outer half would be cut off
        // at the widget's border.
        p.drawRoundedRect(QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 18, 18);
    }

private:
    QString m_id;
    bool m_chosen = false;
};

// A wallpaper of the carousel: a sample with bubbles in its colours and the
// name under it, outlined in the accent while it is the chosen one.
class WallpaperCard : public QAbstractButton {
public:
    static constexpr int kWidth = 118;
    static constexpr int kSample = 190;

    // The wallpaper is made before the bars, so the bars lie above it. Both are children and cover
    // the upper 190 of the card, which leaves the part below for the label that the card paints
    // itself.
    WallpaperCard(const QString &id, const QString &title)
        : m_id(id)
        , m_background(new CustomChatBackground(id, VelminaColors::of(this).bgBody, this))
        , m_bars(new WallpaperCardBars(id, this))
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // 190 of sample, a gap of 6 and 36 for the name. The carousel's fixed height in
        // wallpaperSection() counts on this number.
        setFixedSize(kWidth, 232);
        m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_background->setGeometry(0, 0, kWidth, kSample);
        m_bars->setGeometry(0, 0, kWidth, kSample);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, kWidth, kSample), 18, 18);
        m_background->setMask(QRegion(path.toFillPolygon().toPolygon()));
        // toggled comes with a real change only, so repeated setChecked() calls from sync() with
        // the same value do not repaint the bars.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_bars->setChosen(on);
            setAccessibleName(l10n::trFormat(QString::fromUtf8("Фон «{0}»"), {text()}));
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The sample sits on the background of the wallpaper's own theme,
        // and a plain wallpaper takes that theme's page colour.
        const std::optional<VelminaTheme> own = m_bars->theme();
        const QColor base = own ? own->colors.bgBody : VelminaColors::of(this).bgBody;
        // The theme is looked up while painting because it depends on the window the card stands
        // in, which may not be known in the constructor. m_base starts invalid, so the first paint
        // always sets the wallpaper; later ones do so after a change of the background colour.
        if (base != m_base) {
            // Stored before setWallpaper(), so a repaint that follows from it finds the colour
            // unchanged and does not start over.
            m_base = base;
            if (own && !m_scope)
                m_scope = new ThemeScope(m_background, *own);
            else if (own)
                m_scope->setTheme(*own);
            m_background->setWallpaper(m_id, base);
        }
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = themeOf(this).textTheme.bodyMedium.withSize(12).withWeight(isChecked() ? QFont::Bold : QFont::Medium).font();
        p.setFont(f);
        p.setPen(isChecked() ? c.accent : c.textMain);
        const QRect label(2, kSample + 6, width() - 4, height() - kSample - 6);
        // The name may wrap into two lines, so it is elided to the width of two, less 8 for what
        // the wrap leaves unused: 2 * 114 - 8 = 220 on a card 118 wide.
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, 2 * (width() - 4) - 8);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
    }

private:
    QString m_id;
    CustomChatBackground *m_background;
    WallpaperCardBars *m_bars;
    QPointer<ThemeScope> m_scope;
    QColor m_base;
};

} // namespace

// ---- AppearanceSettingsScreen

AppearanceSettingsScreen::AppearanceSettingsScreen(AppState &state, LocalChatOptions &options, QWidget *parent)
    : NavigatorPage(parent), m_state(state), m_options(options)
{
    setObjectName(QStringLiteral("AppearanceSettingsScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Оформление")), QStringLiteral("appearance-back"));
    m_scroll->setObjectName(QStringLiteral("appearance-scroll"));
    // Fills m_scroll, so it has to follow makeSettingsPage().
    build();
    connect(&state, &AppState::changed, this, &AppearanceSettingsScreen::queueSync);
    connect(&options, &LocalChatOptions::changed, this, &AppearanceSettingsScreen::queueSync);
    if (Preferences *preferences = state.preferences())
        connect(preferences, &Preferences::changed, this, [this](const QString &key) {
            // Of all stored keys, just these two are read from the preferences by sync() and have
            // no other signal tied to it here; the rest are ignored.
            if (key == QLatin1String(kAppPaletteKey) || key == QLatin1String(kLiquidGlassChoiceKey))
                queueSync();
        });
}

void AppearanceSettingsScreen::queueSync()
{
    // Several changes of one turn show once.
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    // The page is the timer's context, so a page destroyed in the meantime cancels the call. The
    // flag is cleared before sync(), so that a change signalled during it queues another pass and
    // is not lost.
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        sync();
    });
}

// Running coroutines hold their own share of the flag, so they can still read it once the page is
// gone.
AppearanceSettingsScreen::~AppearanceSettingsScreen() { *m_alive = false; }

// The page may have been built outside a window, where preset names and the glass scope cannot be
// found. Once it is shown they can be, so everything is read again.
void AppearanceSettingsScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    m_winter->refresh();
    sync();
}

// Creates the widgets in the order they stand on the page and leaves their values to the sync() at
// the end. That call uses the rows and cards without testing for null, so a section it reads has
// to be made before it.
void AppearanceSettingsScreen::build()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("appearance-body"));
    m_winter = new WinterAppearanceCard;
    column->addWidget(m_winter);
    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Тема"))));
    column->addWidget(themeSection());
    m_preview = new GlobalAppearancePreview;
    column->addWidget(m_preview);
    column->addWidget(appearanceNote(l10n::tr(QStringLiteral(
        "Так будет выглядеть всё приложение: иконки, кнопки, списки, пузыри и фон чата. Превью меняется сразу "
        "при выборе темы и палитры."))));

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Цвет и материалы"))));
    m_paletteRow = new AppearanceRow(l10n::tr(QStringLiteral("Палитра приложения")));
    m_paletteRow->setObjectName(QStringLiteral("appearance-palette"));
    connect(m_paletteRow, &QAbstractButton::clicked, this, [this] {
        // With no navigator around the page, the click does nothing.
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(new AppPaletteScreen(m_state), QStringLiteral("AppPaletteScreen"))));
    });
    column->addWidget(appearanceRowsCard({m_paletteRow, glassSection()}));

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Язык"))));
    column->addWidget(languageSection());
    column->addWidget(appearanceNote(
        l10n::tr(QStringLiteral("Язык интерфейса меняется сразу. Документы на сайте открываются на выбранном языке."))));

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Шрифт"))));
    column->addWidget(fontSection());

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Размер шрифта во всём приложении"))));
    column->addWidget(scaleSection());

    m_chatLook = new ChatLookSections(m_state, m_options);
    column->addWidget(m_chatLook);

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Фоны чатов"))));
    column->addWidget(wallpaperSection());

    // The cards are given a function instead of a value, so they ask for the account each time and
    // follow a change of account without being rebuilt.
    const auto scopeNow = [this] { return scope(); };
    m_reactionPlacement = new ReactionPlacementCard(m_options, scopeNow);
    column->addWidget(m_reactionPlacement);

    m_quickReaction = new QuickReactionCard;
    column->addWidget(m_quickReaction);

    column->addWidget(appearanceDemoTitle(l10n::tr(QStringLiteral("Нижняя панель")), FeatureDemo::floatingNavigation));
    m_navigation = new NavigationAppearanceEditor(
        m_options, scopeNow,
        [this] {
            // Collected anew on each call, so the editor gets the folders as they are at that
            // moment.
            QList<NavigationFolder> folders;
            for (const ChatFolder &folder : m_state.folders().visibleChatFolders())
                folders.append({folder.folderId, folder.title, folder.visible});
            return folders;
        },
        &m_state.clock());
    column->addWidget(appearanceCard(m_navigation));

    m_composer = new ComposerPlacementCard(m_options, scopeNow);
    column->addWidget(m_composer);

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Удобство в чатах"))));
    column->addWidget(conveniencesSection());

    // The conveniences bring their own titles and cards; they rebuild
    // themselves on every change of their options.
    m_section = new ChatConvenienceSettings(m_state, m_options);
    column->addWidget(m_section);

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Эффекты"))));
    column->addWidget(effectsSection());
    column->addStretch(1);
    sync();
}

// Signed out, the id is empty and the scope is no value at all, so options are not read or written
// under an empty account name.
std::optional<QString> AppearanceSettingsScreen::scope() const
{
    const QString id = m_state.currentUserId();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

namespace {

// Wraps an immediate write in the task type that applySetting() expects. It waits for nothing and
// always answers with no message, also when the options object is already gone. The arguments are
// taken by value, as they live in the coroutine's own frame.
QCoro::Task<std::optional<QString>> setChatOptionNow(QPointer<LocalChatOptions> options, std::optional<QString> scope,
                                                     ChatOption option, bool on)
{
    if (options)
        options->setChatOption(scope, option, on);
    co_return std::nullopt;
}

} // namespace

QWidget *AppearanceSettingsScreen::fontSection()
{
    m_fontRow = new AppearanceRow(l10n::tr(QStringLiteral("Шрифт приложения")));
    m_fontRow->setObjectName(QStringLiteral("appearance-font"));
    m_fontRow->setAccessibleDescription(l10n::tr(QStringLiteral("Шрифт приложения")));
    connect(m_fontRow, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(new FontSettingsScreen(m_state), QStringLiteral("FontSettingsScreen"))));
    });
    return appearanceRowsCard({m_fontRow});
}

// Makes a row for each convenience option. A row keeps two functions and no value: one reads the
// option for the account of that moment, the other writes it.
QWidget *AppearanceSettingsScreen::conveniencesSection()
{
    QList<AppearanceOptionRows::Row> rows;
    const QPointer<LocalChatOptions> options(&m_options);
    for (const ChatConvenienceOption &entry : chatConvenienceOptions()) {
        // Copied out of the entry because the functions below are kept and called long after the
        // loop has ended.
        const ChatOption option = entry.option;
        rows.append({.name = chatOptionName(option),
                     .title = entry.title,
                     .description = entry.description,
                     .demo = entry.demo,
                     .value = [this, option] { return m_options.readBool(scope(), chatOptionName(option), chatOptionDefault(option)); },
                     .change = [this, options, option](bool on) { return setChatOptionNow(options, scope(), option, on); }});
    }
    // Changes run through the page's applySetting(), so these switches share one m_saving gate
    // with the glass chips and the effects.
    m_conveniences = new AppearanceOptionRows(rows, [this](std::function<QCoro::Task<std::optional<QString>>()> action) {
        return applySetting(std::move(action));
    });
    m_conveniences->setObjectName(QStringLiteral("appearance-conveniences"));
    return m_conveniences;
}

// The two rows store in different places. Message animation goes through the appearance state,
// whose task may take time and answer with a message. Emoji motion is a local option, written at
// once by setChatOptionNow().
QWidget *AppearanceSettingsScreen::effectsSection()
{
    const QPointer<LocalChatOptions> options(&m_options);
    QList<AppearanceOptionRows::Row> rows{
        {.name = QStringLiteral("messageAnimation"),
         .title = l10n::tr(QStringLiteral("Анимации сообщений")),
         .description = l10n::tr(QStringLiteral("Плавное появление новых реплик")),
         .demo = FeatureDemo::messageAnimation,
         .value = [this] { return m_state.appearance().messageAnimationEnabled(); },
         .change = [this](bool on) { return m_state.appearance().updateMessageAnimationEnabled(on); }},
        {.name = chatOptionName(ChatOption::emojiMotion),
         .title = l10n::tr(QStringLiteral("Анимация эмодзи и реакций")),
         .description = l10n::tr(QStringLiteral("Движение эмодзи и всплеск при добавлении реакции")),
         .demo = FeatureDemo::emojiMotion,
         .value = [this] { return m_options.readFlag(scope(), ChatOption::emojiMotion); },
         .change = [this, options](bool on) { return setChatOptionNow(options, scope(), ChatOption::emojiMotion, on); }},
    };
    m_effects = new AppearanceOptionRows(rows, [this](std::function<QCoro::Task<std::optional<QString>>()> action) {
        return applySetting(std::move(action));
    });
    m_effects->setObjectName(QStringLiteral("appearance-effects"));
    return m_effects;
}

QWidget *AppearanceSettingsScreen::themeSection()
{
    m_themeRow = new AppearanceRow(l10n::tr(QStringLiteral("Внешний вид")));
    m_themeRow->setObjectName(QStringLiteral("appearance-theme"));
    m_themeRow->setAccessibleDescription(l10n::tr(QStringLiteral("Тема оформления")));
    // The theme is not held back while another change saves.
    connect(m_themeRow, &QAbstractButton::clicked, this, [this] { spawnDetached(chooseTheme()); });
    return appearanceRowsCard({m_themeRow});
}

// Holds the glass mode chips and, below them, a block for the look of the glass, which sync()
// shows while the glass is on. The chips carry their value as a number in a property, and sync()
// compares it with the stored one to set the checks.
QWidget *AppearanceSettingsScreen::glassSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 10, 16, 14);
    column->setSpacing(4);
    column->addWidget(settingsLabel(QStringLiteral("Liquid Glass"), 16, QFont::Medium, false));
    column->addWidget(settingsLabel(
        l10n::tr(QStringLiteral("В режиме «Авто» эффект зависит от устройства и энергосбережения.")), 13, QFont::Normal,
        true, true));
    // The chips wrap on a narrow window with large text.
    auto *chips = new ChipWrap;
    column->addSpacing(8);
    const std::pair<LiquidGlassPreference, QString> modes[] = {
        {LiquidGlassPreference::automatic, l10n::tr(QStringLiteral("Авто"))},
        {LiquidGlassPreference::on, l10n::tr(QStringLiteral("Вкл."))},
        {LiquidGlassPreference::off, l10n::tr(QStringLiteral("Выкл."))},
    };
    for (const auto &[mode, title] : modes) {
        auto *chip = new AppearanceChip(title);
        chip->setObjectName(QStringLiteral("appearance-glass-") + liquidGlassPreferenceName(mode));
        chip->setProperty("mode", static_cast<int>(mode));
        // Qt toggles a checkable button before it emits clicked, so the handler first flips the
        // check back. Choosing the stored mode again ends there, without a write.
        connect(chip, &QAbstractButton::clicked, this, [this, chip, mode] {
            // The chip shows what is stored, not the click.
            chip->setChecked(!chip->isChecked());
            if (Preferences *preferences = m_state.preferences(); preferences && loadLiquidGlassPreference(*preferences) == mode)
                return;
            spawnDetached(applySetting([this, mode] { return storeLiquidGlass(mode); }));
        });
        m_glassChips.append(chip);
        chips->add(chip);
    }
    column->addWidget(chips);

    // The look of the glass, shown while the glass is on.
    m_lookBlock = new QWidget;
    m_lookBlock->setObjectName(QStringLiteral("appearance-glass-look"));
    auto *look = new QVBoxLayout(m_lookBlock);
    look->setContentsMargins(0, 12, 0, 0);
    look->setSpacing(6);
    look->addWidget(settingsLabel(l10n::tr(QStringLiteral("Вид стекла")), 14, QFont::DemiBold, false));
    auto *lookChips = new ChipWrap;
    for (const GlassLook kind : {GlassLook::clear, GlassLook::frosted}) {
        auto *chip = new AppearanceChip(glassLookLabel(kind));
        chip->setObjectName(QStringLiteral("appearance-look-") + glassLookName(kind));
        chip->setProperty("look", static_cast<int>(kind));
        // m_look stays empty until sync() has found a glass scope; up to then a click changes
        // nothing but the check, which is flipped back as above.
        connect(chip, &QAbstractButton::clicked, this, [this, chip, kind] {
            chip->setChecked(!chip->isChecked());
            if (m_look)
                m_look->setLook(kind);
        });
        m_lookChips.append(chip);
        lookChips->add(chip);
    }
    look->addWidget(lookChips);
    m_lookDescription = settingsLabel({}, 13, QFont::Normal, true, true);
    look->addWidget(m_lookDescription);
    m_blurRow = new QWidget;
    m_blurRow->setObjectName(QStringLiteral("appearance-blur"));
    auto *blur = new QHBoxLayout(m_blurRow);
    blur->setContentsMargins(0, 0, 0, 0);
    blur->setSpacing(10);
    blur->addWidget(settingsLabel(l10n::tr(QStringLiteral("Размытие")), 14, QFont::Normal, false));
    m_blur = new QSlider(Qt::Horizontal);
    m_blur->setObjectName(QStringLiteral("appearance-blur-slider"));
    // One step is 10 %: position 3 is shown as "30 %" and previewed as 0.3.
    m_blur->setRange(0, 10);
    m_blur->setPageStep(1);
    new WheelOnlyWhenFocused(m_blur);
    m_blurLabel = settingsLabel({}, 14, QFont::DemiBold, false);
    // Keeps the slider's length steady while the text grows from "0 %" to "100 %".
    m_blurLabel->setMinimumWidth(44);
    blur->addWidget(m_blur, 1);
    blur->addWidget(m_blurLabel);
    look->addWidget(m_blurRow);
    // The glass follows the drag; only the release stores it.
    connect(m_blur, &QSlider::valueChanged, this, [this](int step) {
        m_blurLabel->setText(QString::number(step * 10) + QStringLiteral(" %"));
        if (!m_look)
            return;
        m_look->preview(step / 10.0);
        // A change by key or wheel comes with the slider not held down, and no release follows it,
        // so it is stored here.
        if (!m_blur->isSliderDown())
            m_look->persistFrostBlur();
    });
    connect(m_blur, &QSlider::sliderReleased, this, [this] {
        if (m_look)
            m_look->persistFrostBlur();
    });
    column->addWidget(m_lookBlock);
    return box;
}

// The two languages are named in their own words and left untranslated, so each can be recognised
// whatever language is on. The ids are what AppLang::choice() is compared with in sync().
QWidget *AppearanceSettingsScreen::languageSection()
{
    const std::pair<const char *, QString> rows[] = {
        {"system", l10n::tr(QStringLiteral("Как на устройстве"))},
        {"ru", QStringLiteral("Русский")},
        {"en", QStringLiteral("English")},
    };
    QList<QWidget *> widgets;
    for (const auto &[id, title] : rows) {
        auto *row = new AppearanceRow(title, {}, false);
        row->setCheckable(true);
        row->setObjectName(QStringLiteral("appearance-language-") + QLatin1String(id));
        row->setProperty("choice", QString::fromLatin1(id));
        // The click has already toggled the row, and nothing makes the rows exclusive. sync() sets
        // the checks of all three from the stored choice, so a click on the chosen row leaves it
        // checked.
        connect(row, &QAbstractButton::clicked, this, [this, choice = QString::fromLatin1(id)] {
            selectAppLanguage(choice, m_state.preferences());
            sync();
        });
        m_languageRows.append(row);
        widgets.append(row);
    }
    return appearanceRowsCard(widgets);
}

// Position 0 of the slider is kAppScaleMinPercent, and each step adds kAppScaleStepPercent. The
// range follows from the three constants, so new limits need no change here as long as the step
// divides the span.
QWidget *AppearanceSettingsScreen::scaleSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    QLabel *small = settingsLabel(QStringLiteral("A"), 14, QFont::Normal, false);
    QLabel *large = settingsLabel(QStringLiteral("A"), 22, QFont::DemiBold, false);
    m_scale = new QSlider(Qt::Horizontal);
    m_scale->setObjectName(QStringLiteral("appearance-scale"));
    m_scale->setRange(0, (kAppScaleMaxPercent - kAppScaleMinPercent) / kAppScaleStepPercent);
    m_scale->setPageStep(1);
    m_scale->setSingleStep(1);
    m_scale->setTracking(true);
    new WheelOnlyWhenFocused(m_scale);
    line->addWidget(small);
    line->addWidget(m_scale, 1);
    line->addWidget(large);
    column->addLayout(line);
    m_scaleLabel = settingsLabel({}, 15, QFont::Bold, false, true);
    m_scaleLabel->setObjectName(QStringLiteral("appearance-scale-label"));
    column->addWidget(m_scaleLabel);
    QLabel *note =
        settingsLabel(l10n::tr(QStringLiteral("Заголовки, описания, кнопки и подписи масштабируются пропорционально.")),
                      13, QFont::Normal, true, true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    connect(m_scale, &QSlider::valueChanged, this, [this](int position) {
        // Must stay the reverse of scalePosition(), or the slider would jump at the next sync().
        // The state is given a fraction, 1.15 for 115 %, hence the division by 100.0 and not by a
        // whole number.
        const int percent = kAppScaleMinPercent + position * kAppScaleStepPercent;
        m_scale->setAccessibleName(QString::number(percent) + QLatin1Char('%'));
        m_scaleLabel->setText(l10n::trFormat(QStringLiteral("Масштаб интерфейса: {0}%"), {percent}));
        // Every step shows at once; the state sends one save after the drag.
        spawnDetached(m_state.appearance().setAppFontScale(percent / 100.0));
    });
    return appearanceCard(box);
}

// Builds the strip of wallpaper cards and, below it, the row that opens one chat's look. Both lead
// to pickChat(): a wallpaper here belongs to a chat, not to the whole app. The cards' checks show
// the wallpaper of the chat last chosen on this page.
QWidget *AppearanceSettingsScreen::wallpaperSection()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *carousel = new QScrollArea;
    carousel->setObjectName(QStringLiteral("appearance-wallpapers"));
    carousel->setFrameShape(QFrame::NoFrame);
    carousel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    carousel->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    carousel->viewport()->setAutoFillBackground(false);
    // A card's 232 and the strip's margins of 4 above and below make 240; the other 16 leave room
    // for the horizontal scroll bar.
    carousel->setFixedHeight(232 + 24);
    // The wheel turns the strip, and goes on to the page at its ends.
    new WheelToHorizontal(carousel);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(10);
    QStringList ids{QStringLiteral("chat_app_default"), QStringLiteral("custom_white"), QStringLiteral("love_hearts")};
    for (const auto &entry : ChatPatternWallpapers::presets())
        ids.append(entry.first);
    // The id goes into the object name and into the "wallpaper" property, by which sync(),
    // carouselSelection() and wallpaperCard() find the card again. The titles may be general at
    // first and are set again by sync().
    for (const QString &id : ids) {
        auto *card = new WallpaperCard(id, wallpaperTitle(id, chatThemePresetsFor(this)));
        card->setObjectName(QStringLiteral("wallpaper-") + id);
        card->setProperty("wallpaper", id);
        connect(card, &QAbstractButton::clicked, this, [this, id, card] {
            card->setChecked(!card->isChecked()); // the chosen chat decides
            // The name is read at the click, so it is the one sync() set last and not the one from
            // the building.
            spawnDetached(applyWallpaper(id, card->text()));
        });
        m_cards.append(card);
        row->addWidget(card);
    }
    // With a resizable strip in a wide window, the stretch takes the extra room and the cards stay
    // together on the left.
    row->addStretch(1);
    carousel->setWidget(strip);
    carousel->setWidgetResizable(true);
    column->addWidget(carousel);
    column->addWidget(appearanceNote(l10n::tr(QStringLiteral(
        "Листайте фоны и нажмите на понравившийся, чтобы поставить его в чат. Пузыри сообщений подстраиваются под "
        "цвета фона."))));
    m_chatLookRow = new AppearanceRow(l10n::tr(QStringLiteral("Оформление чата")));
    m_chatLookRow->setObjectName(QStringLiteral("appearance-chat-look"));
    connect(m_chatLookRow, &QAbstractButton::clicked, this, [this] { spawnDetached(openChatLook()); });
    column->addWidget(appearanceRowsCard({m_chatLookRow}));
    return box;
}

// The id whose card should be checked. No chosen chat, no stored value and "default" all mean the
// default card. Another id is returned as it is and may match no card, a custom picture for
// instance; then none is checked.
QString AppearanceSettingsScreen::currentWallpaperOfSelected() const
{
    if (!m_selectedChatId)
        return QStringLiteral("chat_app_default");
    const QString id = m_state.wallpapers().chatWallpaperId(*m_selectedChatId).value_or(QString()).trimmed();
    return id.isEmpty() || id == u"default" ? QStringLiteral("chat_app_default") : id;
}

// An empty text when no card is checked, which is the case while the chosen chat has a wallpaper
// outside the carousel.
QString AppearanceSettingsScreen::carouselSelection() const
{
    for (QAbstractButton *card : m_cards)
        if (card->isChecked())
            return card->property("wallpaper").toString();
    return {};
}

AppearanceRow *AppearanceSettingsScreen::languageRow(const QString &id) const
{
    for (AppearanceRow *row : m_languageRows)
        if (row->property("choice").toString() == id)
            return row;
    return nullptr;
}

// Null for an id that has no card in the carousel.
QAbstractButton *AppearanceSettingsScreen::wallpaperCard(const QString &id) const
{
    for (QAbstractButton *card : m_cards)
        if (card->property("wallpaper").toString() == id)
            return card;
    return nullptr;
}

// Copies the stored values into the widgets and must not store anything back. The buttons' writes
// hang on clicked, which setChecked() does not emit, and the sliders are set under a
// QSignalBlocker. It may therefore run at any time and as often as needed; a handler that writes
// on toggled would break this.
void AppearanceSettingsScreen::sync()
{
    const QList<AppearanceThemeChoice> choices = appearanceThemeChoices();
    m_themeRow->setSubtitle(choices[appearanceThemeIndex(m_state.appearance().themeMode())].title);
    // Without preferences no palette can have been stored, so the classic one is named.
    if (Preferences *preferences = m_state.preferences())
        m_paletteRow->setSubtitle(loadAppPalette(*preferences).name());
    else
        m_paletteRow->setSubtitle(AppColorPalette::classic().name());

    const QString language = AppLang::choice();
    for (AppearanceRow *row : m_languageRows) {
        row->setChecked(row->property("choice").toString() == language);
        // The "system" row also says which language is in effect now; any code other than "en" is
        // shown as Russian.
        if (row->property("choice").toString() == u"system")
            row->setSubtitle(l10n::trFormat(QStringLiteral("Сейчас: {0}"),
                                            {AppLang::code() == u"en" ? QStringLiteral("English")
                                                                      : QStringLiteral("Русский")}));
    }

    // The slider under the pointer keeps its own place while it is dragged.
    if (!m_scale->isSliderDown()) {
        const int position = scalePosition(m_state.appearance().appFontScale());
        // Without the blocker setValue() would emit valueChanged, and the handler in
        // scaleSection() would store the rounded position as the new scale. As that handler is
        // silent here, the label and the accessible name are set by hand below.
        const QSignalBlocker quiet(m_scale);
        m_scale->setValue(position);
        const int percent = kAppScaleMinPercent + position * kAppScaleStepPercent;
        m_scale->setAccessibleName(QString::number(percent) + QLatin1Char('%'));
        m_scaleLabel->setText(l10n::trFormat(QStringLiteral("Масштаб интерфейса: {0}%"), {percent}));
    }

    const QString selected = currentWallpaperOfSelected();
    for (QAbstractButton *card : m_cards)
        card->setChecked(card->property("wallpaper").toString() == selected);
    const QList<ChatThemePreset> &presets = chatThemePresetsFor(this);
    for (QAbstractButton *card : m_cards) {
        const QString title = wallpaperTitle(card->property("wallpaper").toString(), presets);
        card->setText(title);
        card->setAccessibleName(title);
    }
    // A chosen chat that is no longer found counts as none, and the row then shows the default
    // title alone.
    const ChatPtr chat = m_selectedChatId ? m_state.chats().chatById(*m_selectedChatId) : nullptr;
    const std::optional<QString> shownWallpaper =
        chat ? m_state.wallpapers().chatWallpaperId(chat->id) : std::optional<QString>();
    m_chatLookRow->setSubtitle(chat ? m_state.chats().chatTitle(chat.get()) + QStringLiteral(" · ") +
                                          wallpaperTitle(shownWallpaper, presets)
                                    : wallpaperTitle(std::nullopt, presets));
    // The thumbnail is replaced when the wallpaper differs and kept otherwise, so its background
    // is not built anew on every pass. The old one goes by deleteLater(), after the row has been
    // given the new one.
    if (!m_chatLookThumb || m_chatLookThumb->wallpaperId() != shownWallpaper) {
        if (m_chatLookThumb)
            m_chatLookThumb->deleteLater();
        m_chatLookThumb = new WallpaperThumbnail(shownWallpaper, 56);
        m_chatLookRow->setLeading(m_chatLookThumb);
    }
    // The scope is looked for until it is found, as the page may not stand inside one at first.
    // Once m_look is set the search is skipped, which also keeps the two signals from being
    // connected again on each pass.
    if (!m_look)
        if (VelminaGlassScope *scope = VelminaGlassScope::nearest(this); scope && scope->lookSettings()) {
            m_look = scope->lookSettings();
            connect(m_look, &GlassLookSettings::changed, this, &AppearanceSettingsScreen::queueSync);
            connect(scope, &VelminaGlassScope::changed, this, &AppearanceSettingsScreen::queueSync);
        }
    // Glass settings alone are not enough: the block is shown while the glass is in effect for
    // this page.
    const bool lookShown = m_look && VelminaGlassScope::enabledOf(this);
    m_lookBlock->setVisible(lookShown);
    if (m_look) {
        for (QAbstractButton *chip : m_lookChips)
            chip->setChecked(chip->property("look").toInt() == static_cast<int>(m_look->look()));
        m_lookDescription->setText(glassLookDescription(m_look->look()));
        m_blurRow->setVisible(m_look->look() == GlassLook::frosted);
        if (!m_blur->isSliderDown()) {
            const QSignalBlocker quiet(m_blur);
            // The slider has ten steps, but the label shows the stored value itself: a blur of
            // 0.35 puts the slider at 4 while the label says "35 %".
            m_blur->setValue(static_cast<int>(std::lround(m_look->frostBlur() * 10)));
            m_blurLabel->setText(QString::number(std::lround(m_look->frostBlur() * 100)) + QStringLiteral(" %"));
        }
    }
    const LiquidGlassPreference glass =
        m_state.preferences() ? loadLiquidGlassPreference(*m_state.preferences()) : LiquidGlassPreference::automatic;
    for (QAbstractButton *chip : m_glassChips) {
        chip->setChecked(chip->property("mode").toInt() == static_cast<int>(glass));
        // Greyed out while a setting is being saved, when applySetting() would drop the click
        // anyway.
        chip->setEnabled(!m_saving);
    }
    m_fontRow->setSubtitle(AppFontConfig::choiceFor(m_state.appearance().appFontFamily()).label);
    // Another account signed in shows its own options at once.
    m_reactionPlacement->sync();
    m_composer->sync();
    m_navigation->follow();
    m_conveniences->sync(m_saving);
    m_effects->sync(m_saving);
    m_preview->update();
}

// Runs one saving action and reports how it ended: no value is success, a text is shown to the
// user, and an exception gives a general message. While one action runs, another is dropped, not
// queued. The action is taken by value, so that its captures live in the coroutine's frame through
// the wait.
QCoro::Task<> AppearanceSettingsScreen::applySetting(std::function<QCoro::Task<std::optional<QString>>()> action)
{
    if (m_saving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    // Shows the locked controls before the wait begins.
    sync();
    std::optional<QString> answer;
    bool threw = false;
    try {
        answer = co_await action();
    } catch (const StaleAnswer &) {
        // Saved for an account left meanwhile: nothing to say here.
    } catch (...) {
        // Noted here and reported below, since the page must first be known to exist.
        threw = true;
    }
    // The page may have been destroyed during the wait; from here on its members are used, so this
    // test has to stand before all of them.
    if (!*alive)
        co_return;
    if (threw)
        snack(l10n::tr(QStringLiteral("Не удалось сохранить настройку. Попробуйте ещё раз.")));
    else if (answer)
        snack(*answer);
    // Reached after success, refusal, exception and stale answer alike; otherwise the page would
    // stay locked. The sync() after it reads the stored values, so a refused change disappears
    // from the controls.
    m_saving = false;
    sync();
}

// Stores the mode and answers with no value on success or with the text to show. The mode in force
// before is remembered, because the new one takes effect in the preferences at once, while the
// disk may still refuse it. After the wait just local variables are used and no member of the
// page.
QCoro::Task<std::optional<QString>> AppearanceSettingsScreen::storeLiquidGlass(LiquidGlassPreference value)
{
    Preferences *preferences = m_state.preferences();
    const QString refused = l10n::tr(QStringLiteral("Не удалось сохранить оформление"));
    if (!preferences)
        co_return refused;
    const LiquidGlassPreference before = loadLiquidGlassPreference(*preferences);
    if (std::optional<QString> failed = saveLiquidGlassPreference(*preferences, value)) {
        // Puts the old mode back after a refusal, so that what the preferences hold and what the
        // chips show stay the same.
        saveLiquidGlassPreference(*preferences, before);
        co_return failed;
    }
    // The disk decides: a write that fails puts the old mode back.
    const std::optional<QString> written = co_await preferences->flushed();
    if (written) {
        saveLiquidGlassPreference(*preferences, before);
        co_return refused;
    }
    co_return std::nullopt;
}

// Outside an overlay host the message is dropped without a sign.
void AppearanceSettingsScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

// Shows the themes in a sheet, waits for a choice and hands it to the appearance state. It does
// not use applySetting(), so m_saving neither blocks it nor is set by it, and it needs its own
// handling of answers and exceptions.
QCoro::Task<> AppearanceSettingsScreen::chooseTheme()
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString current = m_state.appearance().themeMode();
    QWidget *body = sheetBody(l10n::tr(QStringLiteral("Выбор темы")), {}, QStringLiteral("appearance-theme-sheet"));
    for (const AppearanceThemeChoice &choice : appearanceThemeChoices()) {
        auto *row = new AppearanceRow(choice.title, {}, false);
        row->setCheckable(true);
        // An unknown stored mode checks none of them.
        row->setChecked(choice.id == current);
        row->setObjectName(QStringLiteral("theme-") + choice.id);
        // The row is its own context and the page is not captured, so the handler lives exactly as
        // long as the row in the sheet.
        connect(row, &QAbstractButton::clicked, row, [row, id = choice.id] { closeSheetWith(row, id); });
        body->layout()->addWidget(row);
    }
    const std::optional<QVariant> picked = co_await showAdaptiveModalSheet(this, body, pageSheetOptions(this));
    // A sheet closed without a choice gives no value; both that and an empty id leave the theme as
    // it is.
    if (!*alive || !picked || picked->toString().isEmpty())
        co_return;
    std::optional<QString> answer;
    try {
        answer = co_await m_state.appearance().setThemeMode(picked->toString());
    } catch (const StaleAnswer &) {
        // The theme is shown already; its save ended with the account.
        co_return;
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось сохранить тему. Попробуйте ещё раз.")));
        co_return;
    }
    if (*alive && answer)
        snack(*answer);
}

// Shows the chats in a sheet and answers with the id of the one clicked, or with no value if the
// sheet was closed or the page went away. The subtitle tells the user what the choice is for;
// applyWallpaper() and openChatLook() each bring their own.
QCoro::Task<std::optional<QString>> AppearanceSettingsScreen::pickChat(QString subtitle)
{
    const std::shared_ptr<bool> alive = m_alive;
    QWidget *body = sheetBody(l10n::tr(QStringLiteral("Выберите чат")), subtitle, QStringLiteral("appearance-chat-picker"));
    const ChatsState::ChatList chats = m_state.chats().sortedChats();
    // A list that is absent and one that is empty both lead to the same note in place of rows.
    if (!chats || chats->empty()) {
        QWidget *empty = makeListStateBlock(hugeIcon(0xF4FE), l10n::tr(QStringLiteral("Нет доступных чатов")));
        empty->setObjectName(QStringLiteral("appearance-no-chats"));
        body->layout()->addWidget(empty);
    } else {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("appearance-chat-picker-scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QList<ChatThemePreset> &presets = chatThemePresetsFor(this);
        for (const ChatPtr &chat : *chats) {
            const QString id = chatIdOf(chat);
            const std::optional<QString> wallpaper = m_state.wallpapers().chatWallpaperId(id);
            auto *row = new AppearanceRow(m_state.chats().chatTitle(chat.get()), wallpaperTitle(wallpaper, presets), false);
            row->setObjectName(QStringLiteral("pick-chat-") + id);
            row->setLeading(new WallpaperThumbnail(wallpaper, 40));
            connect(row, &QAbstractButton::clicked, row, [row, id] { closeSheetWith(row, id); });
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        // 62 is the height of a row with a subtitle and a 40 high thumbnail. Five chats ask for
        // 310; seven would need 434 and are held to 420, and the rest is scrolled.
        scroll->setMinimumHeight(std::min<int>(static_cast<int>(chats->size()) * 62, 420));
        body->layout()->addWidget(scroll);
    }
    const std::optional<QVariant> picked = co_await showAdaptiveModalSheet(this, body, pageSheetOptions(this));
    if (!*alive || !picked || picked->toString().isEmpty())
        co_return std::nullopt;
    co_return picked->toString();
}

// Asks for a chat, sets the wallpaper in it and tells the result. The id and name are taken by
// value, since the click that started this is over long before the sheet is answered.
QCoro::Task<> AppearanceSettingsScreen::applyWallpaper(QString id, QString name)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString question = l10n::trFormat(QString::fromUtf8("Где поставить фон «{0}»?"), QVariantList{name});
    const std::optional<QString> chatId = co_await pickChat(question);
    if (!*alive || !chatId)
        co_return;
    try {
        co_await m_state.wallpapers().setChatWallpaper(*chatId, id);
    } catch (const StaleAnswer &) {
        // Passed on to whoever runs the task, so that an answer for an account left meanwhile is
        // not shown as a failed change.
        throw;
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось изменить фон. Попробуйте ещё раз.")));
        co_return;
    }
    if (!*alive)
        co_return;
    // Set after the save has succeeded: if it fails, the carousel goes on showing the chat chosen
    // before and its wallpaper.
    m_selectedChatId = chatId;
    sync();
    const ChatPtr chat = m_state.chats().chatById(*chatId);
    // The chat may have gone from the list during the wait; its title is then empty.
    const QVariantList parts{name, chat ? m_state.chats().chatTitle(chat.get()) : QString()};
    snack(l10n::trFormat(QString::fromUtf8("Фон «{0}» установлен в чате «{1}»"), parts));
}

// The picked chat becomes the page's chosen one before the picker opens, so the row and the
// carousel show its wallpaper even if nothing is changed there.
QCoro::Task<> AppearanceSettingsScreen::openChatLook()
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString question = l10n::tr(QString::fromUtf8("Фон изменится только в выбранном чате."));
    const std::optional<QString> chatId = co_await pickChat(question);
    if (!*alive || !chatId)
        co_return;
    m_selectedChatId = chatId;
    sync();
    showChatThemePicker(this, m_state, *chatId);
}

} // namespace velmina
