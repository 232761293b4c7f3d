/*
 * Edits a draft palette and stores it only on request: presets replace m_draft, the role rows
 * change one colour of it, and nothing reaches the preferences before apply(). sync() copies
 * m_draft, m_dark and m_saving into the widgets, so handlers change those fields first and call it
 * next. The free functions translate between a role and the place its colour is kept, since some
 * roles have fields of their own and the rest lie in a light and a dark map. The colour dialog
 * works on its own colour and hands the result back through the layer it closes. The page's
 * coroutines check the shared m_alive flag after a wait before they touch the page.
 */
#include "ui/settings/app_palette_screen.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/color_utils.h"
#include "theme/theme_preferences.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {
namespace {

const VelminaWebPalette &paletteBase(bool dark) { return dark ? VelminaWebPalette::dark() : VelminaWebPalette::light(); }

// The key of a core colour in the palette's map on a base.
std::string coreKey(PaletteRole role, bool dark)
{
    QString name = paletteRoleName(role);
    // The prefix needs a capital after it: the name "surface" stays as it is on a light base and
    // becomes "darkSurface" on a dark one.
    if (dark)
        name = QStringLiteral("dark") + name.left(1).toUpper() + name.mid(1);
    return toStd(name);
}

// A round sample of a colour with a hairline, so white shows on white.
class PaletteSwatch : public QWidget {
public:
    explicit PaletteSwatch(const QColor &color, int size = 28) : m_color(color) { setFixedSize(size, size); }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(VelminaColors::of(this).border, 1));
        p.setBrush(m_color);
        // Half a pixel in, so the one-pixel outline centred on this edge is not cut by the
        // widget's border.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_color;
};

// The page's one filled button, in the accent.
class PaletteApplyButton : public QPushButton {
public:
    PaletteApplyButton() { setCursor(Qt::PointingHandCursor); setMinimumHeight(48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = c.accent;
        QColor ink = c.onPrimary();
        // The button paints itself completely, so the disabled look has to be chosen here; no
        // style greys it out.
        if (!isEnabled()) {
            fill = c.subtle();
            ink = c.textSec;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        QFont f = themeOf(this).textTheme.bodyMedium.withSize(16).withWeight(QFont::DemiBold).font();
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

QSlider *hslSlider(const QString &name, int maximum)
{
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(0, maximum);
    // With tracking on, valueChanged arrives during the drag and not just on release, so the
    // swatch and the HEX field follow the handle.
    slider->setTracking(true);
    new WheelOnlyWhenFocused(slider);
    return slider;
}

} // namespace

QString paletteRoleLabel(PaletteRole role)
{
    // Indexed by the number of the role, so the order must be that of PaletteRole. A role added to
    // the enum needs its label at the same position, or later labels shift and the last index runs
    // past the array.
    static const char *const labels[] = {
        "Основной акцент", "Фон приложения", "Карточки и списки", "Панели и всплывающие окна",
        "Шапки и боковые панели", "Поля ввода", "Основной текст", "Описания", "Подсказки и время",
        "Текст на кнопках", "Разделители и контуры", "Мягкий акцент", "Подсветка элементов",
        "Входящие сообщения", "Текст входящих сообщений", "Исходящие сообщения", "Текст исходящих сообщений",
        "Ошибки и удаление", "Успешные действия", "Затемнение под окнами",
    };
    return l10n::tr(QString::fromUtf8(labels[static_cast<int>(role)]));
}

// Gives a colour for any role, also one the palette leaves open. Missing text colours become a
// readable ink for the fill they stand on, so a new incoming bubble colour brings a fitting text
// colour with it; a missing success colour, or another role without a value, becomes the accent.
QColor paletteRoleColor(const AppColorPalette &palette, PaletteRole role, bool dark)
{
    const VelminaWebPalette resolved = palette.resolveFor(paletteBase(dark));
    switch (role) {
    case PaletteRole::onPrimary:
        return resolved.onPrimary.value_or(readableTextOn(resolved.accent));
    case PaletteRole::incomingText:
        return resolved.incomingText.value_or(readableTextOn(resolved.incoming));
    case PaletteRole::outgoingText:
        return resolved.outgoingText.value_or(readableTextOn(resolved.outgoing));
    case PaletteRole::success:
        return resolved.success.value_or(resolved.accent);
    default:
        return resolved.role(role).value_or(resolved.accent);
    }
}

// Returns only what the palette itself stores for the role, and none where the colour would be
// derived. editRole() asks here first, so the dialog opens on the stored colour and falls back to
// the resolved one.
std::optional<QColor> explicitPaletteRoleColor(const AppColorPalette &palette, PaletteRole role, bool dark)
{
    const AppColorPalette::Fields &f = palette.fields();
    const RoleColors &extras = dark ? f.darkExtra : f.lightExtra;
    switch (role) {
    // The accent field belongs to the light base. A dark accent leaves the switch and is looked up
    // in darkExtra, the same place where paletteWithRoleColor() writes it.
    case PaletteRole::accent:
        if (!dark)
            return f.accent;
        break;
    case PaletteRole::background:
        return dark ? f.darkBackground : f.background;
    case PaletteRole::surface:
        return dark ? f.darkSurface : f.surface;
    case PaletteRole::incoming:
        return dark ? f.darkIncoming : f.incoming;
    case PaletteRole::outgoing:
        return palette.outgoingFor(dark);
    default:
        break;
    }
    // Reached by roles without a field of their own and by the dark accent.
    if (const auto it = extras.constFind(role); it != extras.cend())
        return *it;
    return std::nullopt;
}

// Returns a changed copy and leaves `palette` alone. The change is made in the JSON form and read
// back through decode(), so the keys written here must be the ones decode() reads. No colour means
// the role goes back to its default.
AppColorPalette paletteWithRoleColor(const AppColorPalette &palette, PaletteRole role,
                                     const std::optional<QColor> &color, bool dark)
{
    Json map = palette.toJson();
    // Any role edit marks the palette as custom, also one that only takes a colour away.
    map["key"] = "custom";
    // Example: a dark accent goes into "darkExtra" under its role name, while a light accent goes
    // on to the other branch and the plain "accent" key.
    if (!AppColorPalette::isCorePaletteRole(role) || (dark && role == PaletteRole::accent)) {
        RoleColors extras = dark ? palette.fields().darkExtra : palette.fields().lightExtra;
        if (color)
            extras.insert(role, *color);
        else
            extras.remove(role);
        // The whole map is written again from the changed copy, so a removed role vanishes and the
        // other extras of this base stay.
        Json out = Json::object();
        for (PaletteRole each : kPaletteRoles)
            if (extras.contains(each))
                out[toStd(paletteRoleName(each))] = toStd(colorToHex(extras.value(each)));
        map[dark ? "darkExtra" : "lightExtra"] = std::move(out);
    } else {
        const std::string key = role == PaletteRole::accent ? std::string("accent") : coreKey(role, dark);
        // Taking a colour away drops its key, except for the accent: that one gets the classic
        // palette's accent instead, so the entry is never left out.
        if (color)
            map[key] = toStd(colorToHex(*color));
        else if (role == PaletteRole::accent)
            map[key] = toStd(colorToHex(AppColorPalette::classic().accent()));
        else
            map.erase(key);
    }
    return AppColorPalette::decode(toQString(dumpJson(map)));
}

// ---- PalettePreview

PalettePreview::PalettePreview(QWidget *parent) : QWidget(parent), m_colors(VelminaWebPalette::light())
{
    setObjectName(QStringLiteral("palette-preview"));
    // The header and bubbles are placed from the top, the composer from the bottom. At 210 the
    // second bubble ends at 102 + 36 = 138 and the pill starts at 150; a much smaller height would
    // make them overlap.
    setMinimumHeight(210);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(l10n::tr(QStringLiteral("Предпросмотр")));
}

// Keeps the resolved colours and not the palette, so a later change of the draft or base shows
// only after another call.
void PalettePreview::show(const AppColorPalette &palette, bool dark)
{
    m_colors = palette.resolveFor(paletteBase(dark));
    update();
}

// The mark of 36 is centred on the pill of 44, which starts 4 above it: at height 210 the mark
// spans 154 to 190 and the pill 150 to 194, 16 from the bottom.
QRectF PalettePreview::sendRect() const { return {width() - 16.0 - 36, height() - 16.0 - 40, 36, 36}; }

void PalettePreview::paintEvent(QPaintEvent *)
{
    const VelminaWebPalette &c = m_colors;
    const VelminaTheme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, 20, 20);
    // Stays in force until setClipping(false) below, so the square fills of the background and
    // header get the frame's round corners.
    p.setClipPath(clip);
    p.fillRect(rect(), c.background);
    // The header strip: a mark in the accent and the title.
    p.fillRect(QRectF(0, 0, width(), 44), c.sidebar);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(QRectF(16, 13, 18, 18));
    p.setPen(c.text);
    p.setFont(theme.textTheme.bodyMedium.withSize(15).withWeight(QFont::Bold).font());
    p.drawText(QRectF(44, 0, width() - 60, 44), Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QStringLiteral("Предпросмотр")));
    // A bubble each way.
    const QFont bubbleFont = theme.textTheme.bodyMedium.withSize(14).font();
    p.setFont(bubbleFont);
    const QFontMetrics fm(bubbleFont);
    const auto bubble = [&](const QString &text, bool own, double y) {
        // 14 of padding on each side. In a preview 400 wide, a text of 60 gives a bubble of 88,
        // which starts at 16 for the incoming side and at 296 for the own one.
        const double w = fm.horizontalAdvance(text) + 28;
        const QRectF box(own ? width() - 16 - w : 16, y, w, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(own ? c.outgoing : c.incoming);
        p.drawRoundedRect(box, 16, 16);
        // The same fallback as in paletteRoleColor(), so the preview and the colour shown in the
        // role's row agree.
        const QColor ink = own ? c.outgoingText.value_or(readableTextOn(c.outgoing))
                               : c.incomingText.value_or(readableTextOn(c.incoming));
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, text);
    };
    bubble(l10n::tr(QStringLiteral("Привет!")), false, 58);
    bubble(l10n::tr(QStringLiteral("Уже в пути")), true, 102);
    // The composer's pill and the send mark.
    const QRectF send = sendRect();
    // Ends 10 before the send mark: at width 400 the mark starts at 348 and the pill runs from 16
    // to 338.
    const QRectF pill(16, send.top() - 4, send.left() - 16 - 10, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(c.input);
    p.drawRoundedRect(pill, 22, 22);
    p.setPen(c.mutedText);
    p.drawText(pill.adjusted(18, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, l10n::tr(QStringLiteral("Сообщение…")));
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(send);
    const QColor onAccent = c.onPrimary.value_or(readableTextOn(c.accent));
    p.setPen(QPen(onAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF mid = send.center();
    QPainterPath arrow;
    arrow.moveTo(mid + QPointF(0, 7));
    arrow.lineTo(mid + QPointF(0, -7));
    // A new subpath for the head; a lineTo here would draw an extra line from the tip to the left
    // end.
    arrow.moveTo(mid + QPointF(-6, -1));
    arrow.lineTo(mid + QPointF(0, -7));
    arrow.lineTo(mid + QPointF(6, -1));
    p.drawPath(arrow);
    // The outline is drawn last and without the clip, which runs along its middle and would cut
    // off the outer half.
    p.setClipping(false);
    p.setPen(QPen(c.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 20, 20);
}

// ---- PaletteColorDialog

PaletteColorDialog::PaletteColorDialog(const QString &title, const QColor &initial, QWidget *parent)
    : QWidget(parent), m_color(initial)
{
    setObjectName(QStringLiteral("palette-color-dialog"));
    // The HEX field has no place for alpha, so a translucent colour is edited, and handed back, as
    // an opaque one.
    m_color.setAlpha(255);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *hexRow = new QHBoxLayout;
    hexRow->setSpacing(12);
    auto *swatch = new PaletteSwatch(m_color, 40);
    m_swatch = swatch;
    hexRow->addWidget(swatch);
    auto *hexColumn = new QVBoxLayout;
    hexColumn->setSpacing(2);
    hexColumn->addWidget(settingsLabel(l10n::tr(QStringLiteral("Цвет HEX")), 12, QFont::Normal, true));
    m_hex = new QLineEdit(colorToHex(m_color));
    m_hex->setObjectName(QStringLiteral("palette-hex"));
    // Room for "#" and six digits.
    m_hex->setMaxLength(7);
    m_hex->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    hexColumn->addWidget(m_hex);
    m_error = settingsLabel(l10n::tr(QStringLiteral("Формат #RRGGBB")), 12, QFont::Normal, false);
    m_error->setObjectName(QStringLiteral("palette-hex-error"));
    hexColumn->addWidget(m_error);
    hexRow->addLayout(hexColumn, 1);
    column->addLayout(hexRow);
    m_hue = hslSlider(QStringLiteral("palette-hue"), 360);
    m_saturation = hslSlider(QStringLiteral("palette-saturation"), 100);
    m_lightness = hslSlider(QStringLiteral("palette-lightness"), 100);
    const std::pair<const char *, QSlider *> rows[] = {
        {"Тон", m_hue}, {"Насыщенность", m_saturation}, {"Светлота", m_lightness}};
    for (const auto &[label, slider] : rows) {
        auto *line = new QHBoxLayout;
        QLabel *name = settingsLabel(l10n::tr(QString::fromUtf8(label)), 14, QFont::Normal, false);
        name->setMinimumWidth(88);
        line->addWidget(name);
        line->addWidget(slider, 1);
        column->addLayout(line);
        // valueChanged also fires when sync() moves a slider; m_syncing tells that apart from a
        // move by the user.
        connect(slider, &QSlider::valueChanged, this, [this] {
            if (!m_syncing)
                fromSliders();
        });
    }
    // textEdited reports typing only, not setText(), so the text written by fromSliders() does not
    // come back here. While the text is no colour, m_color keeps the last good one and only
    // m_valid changes.
    connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
        const std::optional<QColor> read = colorFromHex(text);
        m_valid = read.has_value();
        if (read)
            m_color = *read;
        sync();
    });

    // Closes with a map whose colour is an invalid QVariant, which editRole() reads as "take the
    // colour away". Cancel closes without a map and leaves the draft as it is.
    auto *byDefault = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("По умолчанию")), .onPressed = [this] {
        closeEnclosingLayer(this, QVariantMap{{QStringLiteral("color"), QVariant()}});
    }});
    byDefault->setObjectName(QStringLiteral("palette-role-default"));
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [this] { closeEnclosingLayer(this); }});
    cancel->setObjectName(QStringLiteral("palette-role-cancel"));
    auto *done = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Готово")), .onPressed = [this] {
        // Tested here as well as through the button's enabled state, so a half-typed value is
        // never handed back.
        if (m_valid)
            closeEnclosingLayer(this, QVariantMap{{QStringLiteral("color"), m_color}});
    }, .emphasized = true});
    done->setObjectName(QStringLiteral("palette-role-done"));
    // The order counts: the three accessors and sync() find the buttons by position, with the
    // confirming one at 2.
    m_actions = {byDefault, cancel, done};
    // Measured while the error line still counts. The sync() at the end hides it, and this minimum
    // keeps its room, so the dialog does not change height while a value is typed.
    content->setMinimumHeight(content->sizeHint().height());
    auto *dialog = new VelminaAlertDialog(
        {.title = title, .content = content, .actions = {byDefault, cancel, done}, .maxWidth = 420});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialog);
    sync();
}

QAbstractButton *PaletteColorDialog::defaultButton() const { return m_actions.value(0); }
QAbstractButton *PaletteColorDialog::cancelButton() const { return m_actions.value(1); }
QAbstractButton *PaletteColorDialog::doneButton() const { return m_actions.value(2); }

// The sliders hold whole numbers, so saturation and lightness are divided down to 0–1. A colour
// built this way is always valid, which also clears an error left by earlier typing.
void PaletteColorDialog::fromSliders()
{
    m_color = fromHsl(m_hue->value(), m_saturation->value() / 100.0, m_lightness->value() / 100.0);
    m_valid = true;
    m_hex->setText(colorToHex(m_color));
    sync();
}

// Brings the sliders, swatch, error line and button in line with m_color and m_valid. The HEX
// field is left out on purpose: this runs on each keystroke, and writing the text here would
// replace what is being typed.
void PaletteColorDialog::sync()
{
    // The sliders show the colour as it is now: a grey has no hue of its
    // own, so its hue reads 0 again.
    const HslColor hsl = toHsl(m_color);
    {
        // Without the flag the first setValue() would call fromSliders() while the other two
        // sliders still show the old colour, and the mixture would overwrite m_color and the typed
        // text.
        m_syncing = true;
        m_hue->setValue(static_cast<int>(std::lround(hsl.hue)));
        m_saturation->setValue(static_cast<int>(std::lround(hsl.saturation * 100)));
        m_lightness->setValue(static_cast<int>(std::lround(hsl.lightness * 100)));
        m_syncing = false;
    }
    // The constructor stores a PaletteSwatch in this field, which the cast relies on; the class is
    // local to these sources.
    static_cast<PaletteSwatch *>(m_swatch)->setColor(m_color);
    m_error->setVisible(!m_valid);
    m_error->setStyleSheet(QStringLiteral("color:%1;").arg(VelminaColors::of(this).danger().name()));
    // "Готово" stays inert while the text is no colour.
    auto *done = static_cast<VelminaDialogAction *>(m_actions.value(2));
    if (done)
        done->setEnabled(m_valid);
}

// ---- AppPaletteScreen

AppPaletteScreen::AppPaletteScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent), m_state(state), m_draft(current())
{
    setObjectName(QStringLiteral("AppPaletteScreen"));
    m_apply = new PaletteApplyButton;
    m_apply->setObjectName(QStringLiteral("palette-apply"));
    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("palette-apply-bar"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 12);
    bottomRow->addStretch(1);
    // The large stretch gives the button almost the whole bar until it reaches its maximum of 688;
    // beyond that the two outer stretches share the rest and keep it centred.
    bottomRow->addWidget(m_apply, 1000);
    bottomRow->addStretch(1);
    m_apply->setMaximumWidth(688);
    connect(m_apply, &QAbstractButton::clicked, this, [this] { spawnDetached(apply()); });
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Палитра приложения")), QStringLiteral("palette-back"),
                                {}, nullptr, bottom);
    build();
    // Without preferences the page still opens, on the classic palette, but apply() returns at
    // once.
    if (Preferences *preferences = state.preferences())
        connect(preferences, &Preferences::changed, this, [this](const QString &key) {
            // The draft is kept when the stored palette changes; sync() only compares the two
            // again, which decides whether the apply button is live.
            if (key == QLatin1String(kAppPaletteKey))
                sync();
        });
}

// Running coroutines hold their own reference to this flag, so they can still read it, and stop,
// once the page is gone.
AppPaletteScreen::~AppPaletteScreen() { *m_alive = false; }

AppColorPalette AppPaletteScreen::current() const
{
    Preferences *preferences = m_state.preferences();
    return preferences ? loadAppPalette(*preferences) : AppColorPalette::classic();
}

AppearanceChip *AppPaletteScreen::presetChip(const QString &id) const
{
    for (AppearanceChip *chip : m_presets)
        if (chip->property("paletteId").toString() == id)
            return chip;
    return nullptr;
}

// build() appends the rows in the order of kPaletteRoles while this looks them up by the role's
// number, so the two orders have to match.
AppearanceRow *AppPaletteScreen::roleRow(PaletteRole role) const { return m_roles.value(static_cast<int>(role)); }

void AppPaletteScreen::build()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("palette-body"));
    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Готовые палитры"))));
    auto *presets = new ChipWrap;
    presets->setObjectName(QStringLiteral("palette-presets"));
    for (const AppColorPalette &preset : AppColorPalette::presets()) {
        auto *chip = new AppearanceChip(preset.name());
        chip->setMark(preset.accent());
        chip->setObjectName(QStringLiteral("palette-") + preset.id());
        // presetChip() and sync() match chips to palettes by this property, not by the visible
        // name.
        chip->setProperty("paletteId", preset.id());
        connect(chip, &QAbstractButton::clicked, this, [this, chip, id = preset.id()] {
            chip->setChecked(!chip->isChecked()); // the draft decides
            choosePreset(id);
        });
        presets->add(chip);
        m_presets.append(chip);
    }
    column->addWidget(presets);

    auto *bases = new ChipWrap;
    m_lightChip = new AppearanceChip(l10n::tr(QStringLiteral("Светлая основа")));
    m_lightChip->setObjectName(QStringLiteral("palette-base-light"));
    m_darkChip = new AppearanceChip(l10n::tr(QStringLiteral("Тёмная основа")));
    m_darkChip->setObjectName(QStringLiteral("palette-base-dark"));
    for (AppearanceChip *chip : {m_lightChip, m_darkChip}) {
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            chip->setChecked(!chip->isChecked());
            setDarkBase(chip == m_darkChip);
        });
        bases->add(chip);
    }
    column->addWidget(bases);

    m_preview = new PalettePreview;
    column->addWidget(m_preview);

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Цвета интерфейса"))));
    QList<QWidget *> rows;
    for (PaletteRole role : kPaletteRoles) {
        auto *row = new AppearanceRow(paletteRoleLabel(role), {}, true);
        row->setObjectName(QStringLiteral("palette-role-") + paletteRoleName(role));
        // White is a placeholder; the sync() at the end of build() puts in the role's colour.
        row->setLeading(new PaletteSwatch(Qt::white));
        connect(row, &QAbstractButton::clicked, this, [this, role] { spawnDetached(editRole(role)); });
        m_roles.append(row);
        rows.append(row);
    }
    column->addWidget(appearanceRowsCard(rows));
    column->addWidget(settingsLabel(l10n::tr(QStringLiteral("Оттенки текста и фона адаптируются для читаемости.")), 13,
                                    QFont::Normal, true, true));
    column->addStretch(1);
    // Comes last because it writes to the chips, the preview and the rows made above.
    sync();
}

// Can run at any time after build() and changes neither the draft nor the stored palette. While
// m_saving is set it disables the presets, the rows and the apply button, so the draft cannot be
// altered through them during a write.
void AppPaletteScreen::sync()
{
    for (AppearanceChip *chip : m_presets) {
        // A draft whose id is none of the presets' leaves them all unmarked.
        chip->setChecked(chip->property("paletteId").toString() == m_draft.id());
        chip->setEnabled(!m_saving);
    }
    m_lightChip->setChecked(!m_dark);
    m_darkChip->setChecked(m_dark);
    m_preview->show(m_draft, m_dark);
    for (PaletteRole role : kPaletteRoles) {
        AppearanceRow *row = roleRow(role);
        // The resolved colour, so a role the draft leaves open still shows the value it will have.
        const QColor color = paletteRoleColor(m_draft, role, m_dark);
        row->setSubtitle(colorToHex(color));
        row->setEnabled(!m_saving);
        // PaletteSwatch has no Q_OBJECT, so findChild() cannot search for that type; it looks for
        // a plain widget and the dynamic_cast checks what was found.
        if (auto *swatch = row->findChild<QWidget *>(); swatch)
            if (auto *sample = dynamic_cast<PaletteSwatch *>(swatch))
                sample->setColor(color);
    }
    m_apply->setText(m_saving ? l10n::tr(QStringLiteral("Сохраняем…")) : l10n::tr(QStringLiteral("Применить палитру")));
    // Live only while the draft differs from what is stored: going back to the stored palette
    // switches the button off again.
    m_apply->setEnabled(!m_saving && m_draft != current());
}

void AppPaletteScreen::choosePreset(const QString &id)
{
    if (m_saving)
        return;
    // The preset replaces the whole draft, including single colours edited before; an unknown id
    // changes nothing.
    for (const AppColorPalette &preset : AppColorPalette::presets())
        if (preset.id() == id)
            m_draft = preset;
    sync();
}

// Changes which base is shown and edited, not the draft, so switching it alone gives nothing to
// apply.
void AppPaletteScreen::setDarkBase(bool dark)
{
    m_dark = dark;
    sync();
}

QCoro::Task<> AppPaletteScreen::editRole(PaletteRole role)
{
    if (m_saving)
        co_return;
    // A copy of the shared pointer, not a look through `this`, which may be gone when the dialog
    // closes.
    const std::shared_ptr<bool> alive = m_alive;
    // Fixed for the whole edit, so the answer goes to the base the dialog was opened for.
    const bool dark = m_dark;
    const QColor initial =
        explicitPaletteRoleColor(m_draft, role, dark).value_or(paletteRoleColor(m_draft, role, dark));
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    auto shown = host->showDialog(new PaletteColorDialog(paletteRoleLabel(role), initial));
    const std::optional<QVariant> outcome = co_await std::move(shown);
    // The flag is tested first, before any member is used. A dialog closed without a map, as by
    // Cancel, ends here too.
    if (!*alive || !outcome || !outcome->canConvert<QVariantMap>())
        co_return;
    const QVariant color = outcome->toMap().value(QStringLiteral("color"));
    // Works on the draft as it is after the wait. An invalid colour becomes none, which returns
    // the role to its default.
    m_draft = paletteWithRoleColor(m_draft, role,
                                   color.isValid() ? std::optional<QColor>(color.value<QColor>()) : std::nullopt, dark);
    sync();
}

// Stores the draft, waits for the disk and reports the outcome in a snack. m_saving keeps a second
// run out until the first has ended.
QCoro::Task<> AppPaletteScreen::apply()
{
    if (m_saving)
        co_return;
    Preferences *preferences = m_state.preferences();
    if (!preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    sync();
    // Read before the save below, since afterwards current() would already return the draft and
    // there would be nothing to put back.
    const AppColorPalette before = current();
    std::optional<QString> failed = saveAppPalette(*preferences, m_draft);
    // A failure reported by the save itself skips the wait; its text goes straight to the snack.
    if (!failed) {
        // It counts once it is on disk; a refused write puts the old back.
        auto written = preferences->flushed();
        // The awaited answer tests true when the write failed, hence no negation.
        if (co_await std::move(written)) {
            saveAppPalette(*preferences, before);
            failed = l10n::tr(QStringLiteral("Не удалось сохранить палитру"));
        }
    }
    // Stands after the restore, so a refused write is put back even if the page was closed
    // meanwhile; only the updates of the page are skipped.
    if (!*alive)
        co_return;
    // Cleared before sync(), which would otherwise leave the page disabled. After a successful
    // save the draft equals the stored palette, so the apply button stays off; after a failure it
    // can be pressed again.
    m_saving = false;
    sync();
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(failed.value_or(l10n::tr(QStringLiteral("Палитра применена"))));
}

} // namespace velmina
