#pragma once

// The app palette page: a ready palette or one made role by role, for the
// light and the dark base apart. The page edits a copy and previews it; the
// interface changes only when the copy is applied.

#include "theme/app_color_palette.h"
#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace velmina {

class AppState;
class AppearanceChip;
class AppearanceRow;
class VelminaDialogAction;

// The role's label, translated.
QString paletteRoleLabel(PaletteRole role);
// The role's colour once the palette is resolved on the built-in light or
// dark base; the text colours on the accent and on bubbles fall back to
// what reads on them, success to the accent.
QColor paletteRoleColor(const AppColorPalette &palette, PaletteRole role, bool dark);
// The colour the palette itself sets for the role on that base, if any.
std::optional<QColor> explicitPaletteRoleColor(const AppColorPalette &palette, PaletteRole role, bool dark);
// The palette with the role's colour set, or taken away without one; always
// a custom palette ("Своя палитра"). Without a colour the light accent
// becomes the classic one.
AppColorPalette paletteWithRoleColor(const AppColorPalette &palette, PaletteRole role,
                                     const std::optional<QColor> &color, bool dark);

// A card in the edited palette's colours: a header, a bubble each way and
// the composer's pill with its send mark.
class PalettePreview : public QWidget {
    Q_OBJECT
public:
    explicit PalettePreview(QWidget *parent = nullptr);
    void show(const AppColorPalette &palette, bool dark);
    QSize sizeHint() const override { return {320, 210}; }
    // Where the send mark is drawn, for probes.
    QRectF sendRect() const;
    const VelminaWebPalette &colors() const { return m_colors; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaWebPalette m_colors;
};

// The colour of one role: a HEX field and hue, saturation and lightness.
// Its layer closes with a map holding "color" (a QColor, or nothing for
// "По умолчанию"), or with nothing when cancelled.
class PaletteColorDialog : public QWidget {
    Q_OBJECT
public:
    PaletteColorDialog(const QString &title, const QColor &initial, QWidget *parent = nullptr);
    const QColor &color() const { return m_color; }
    bool hexValid() const { return m_valid; }
    QLineEdit *hexField() const { return m_hex; }
    QSlider *hueSlider() const { return m_hue; }
    QSlider *saturationSlider() const { return m_saturation; }
    QSlider *lightnessSlider() const { return m_lightness; }
    QAbstractButton *doneButton() const;
    QAbstractButton *defaultButton() const;
    QAbstractButton *cancelButton() const;

private:
    void sync();
    void fromSliders();

    QColor m_color;
    bool m_valid = true;
    QWidget *m_swatch = nullptr;
    QLineEdit *m_hex = nullptr;
    QLabel *m_error = nullptr;
    QSlider *m_hue = nullptr;
    QSlider *m_saturation = nullptr;
    QSlider *m_lightness = nullptr;
    QList<VelminaDialogAction *> m_actions;
    bool m_syncing = false;
};

class AppPaletteScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit AppPaletteScreen(AppState &state, QWidget *parent = nullptr);
    ~AppPaletteScreen() override;

    // ---- read by tests and the road
    const AppColorPalette &draft() const { return m_draft; }
    bool darkBase() const { return m_dark; }
    bool saving() const { return m_saving; }
    AppearanceChip *presetChip(const QString &id) const;
    AppearanceChip *baseChip(bool dark) const { return dark ? m_darkChip : m_lightChip; }
    AppearanceRow *roleRow(PaletteRole role) const;
    QPushButton *applyButton() const { return m_apply; }
    PalettePreview *preview() const { return m_preview; }

    // ---- what its controls run
    void choosePreset(const QString &id);
    void setDarkBase(bool dark);
    QCoro::Task<> editRole(PaletteRole role);
    QCoro::Task<> apply();

private:
    void build();
    void sync();
    AppColorPalette current() const;

    AppState &m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    AppColorPalette m_draft;
    bool m_dark = false;
    bool m_saving = false;
    QScrollArea *m_scroll = nullptr;
    QList<AppearanceChip *> m_presets;
    AppearanceChip *m_lightChip = nullptr;
    AppearanceChip *m_darkChip = nullptr;
    PalettePreview *m_preview = nullptr;
    QList<AppearanceRow *> m_roles;
    QPushButton *m_apply = nullptr;
};

} // namespace velmina
