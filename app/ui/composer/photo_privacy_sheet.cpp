/*
 * Builds the content of a modal sheet with one master switch and a switch row for each kind of
 * photo data, then hands the master's state back to the caller. Row changes are written to the
 * chat options at once, while the master's state lives in the sheet and leaves it only through the
 * closing button. The constructor builds the widgets and starts a detached scan of the photos. The
 * scan, the master switch and the options' change signal all end in rebuild(), which brings the
 * texts and switches in line with the current state.
 */
#include "ui/composer/photo_privacy_sheet.h"

#include "utils/async.h"

#include "l10n/tr.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/worker.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr double kDisabledRows = 0.45;

// A kind with no case of its own falls through to the file glyph, so a newly added kind still gets
// an icon.
VelminaIcon kindGlyph(PhotoData kind)
{
    switch (kind) {
    case PhotoData::location: return composer_glyphs::location();
    case PhotoData::device: return composer_glyphs::camera();
    case PhotoData::date: return composer_glyphs::schedule();
    case PhotoData::other: break;
    }
    return composer_glyphs::file();
}

// The weight also picks the colour: bold text takes the main text colour, the rest the secondary
// one.
QLabel *sheetText(const QString &text, const char *name, double size, bool bold)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    // The subtitle later holds a summary of what the scan found in the photos; plain text shows
    // any markup in it as characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    whenThemed(label, [size, bold](QWidget *w) {
        QFont font = themeOf(w).textTheme.bodyMedium.withSize(size).font(textScaleOf(w));
        if (bold)
            font.setWeight(QFont::Bold);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, bold ? VelminaColors::of(w).textMain : VelminaColors::of(w).textSec);
        w->setPalette(palette);
    });
    return label;
}

} // namespace

// The options must outlive the sheet: the row callbacks and rebuild() go on using them. An empty
// inspect function is replaced by photo_privacy::scanPhotoFile.
PhotoPrivacySheet::PhotoPrivacySheet(bool enabled, LocalChatOptions &options, std::optional<QString> scope,
                                     QStringList paths, Inspect inspect, QWidget *parent)
    : QWidget(parent), m_enabled(enabled), m_options(options), m_scope(std::move(scope)), m_paths(std::move(paths)),
      m_inspect(inspect ? std::move(inspect) : Inspect(&photo_privacy::scanPhotoFile))
{
    setObjectName(QStringLiteral("photo-privacy-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions look;
    look.borderRadius = CornerRadii{24, 24, 0, 0};
    auto *surface = new VelminaGlassSurface(look);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(4);
    column->addWidget(sheetText(l10n::tr(QStringLiteral("Данные в фото")), "photo-privacy-title", 18, true));
    m_subtitle = sheetText(QString(), "photo-privacy-subtitle", 13, false);
    column->addWidget(m_subtitle);
    column->addSpacing(8);
    m_master = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Убирать данные перед отправкой")), m_enabled,
                                         [this](bool value) { setEnabled(value); },
                                         l10n::tr(QStringLiteral("Исходное фото на телефоне не изменится")));
    m_master->setObjectName(QStringLiteral("photo-privacy-master"));
    column->addWidget(m_master);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    // A plain QWidget paints its palette's window colour only with this set; without it the line
    // would be invisible.
    divider->setAutoFillBackground(true);
    whenThemed(divider, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, VelminaColors::of(w).border);
        w->setPalette(palette);
    });
    column->addWidget(divider);
    m_kinds = new QWidget;
    m_kinds->setObjectName(QStringLiteral("photo-privacy-kinds"));
    auto *rows = new QVBoxLayout(m_kinds);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Rows are appended in allKinds() order but looked up by int(kind), so that list has to follow
    // the enum's numbering from 0 without gaps. Otherwise a lookup returns another kind's row, or
    // null past the end.
    for (const PhotoData kind : photo_privacy::allKinds()) {
        auto *icon = new SemanticSettingsIcon({.icon = kindGlyph(kind)});
        auto *row = new VelminaSwitchListTile(
            photoDataTitle(kind), false,
            [this, kind](bool on) {
                // While the master is off the rows show off whatever is stored, so a tap must not
                // overwrite the stored choice.
                if (!m_enabled)
                    return;
                QList<PhotoData> kinds = m_options.photoDataKinds(m_scope);
                // Removing first keeps the list free of duplicates: with location and date stored,
                // turning date on again still leaves one date, now at the end.
                kinds.removeAll(kind);
                if (on)
                    kinds.append(kind);
                m_options.setPhotoData(m_scope, kinds);
            },
            photoDataDescription(kind), icon);
        row->setObjectName(QStringLiteral("photo-privacy-") + photoDataName(kind));
        rows->addWidget(row);
        m_kindRows.append(row);
    }
    // setGraphicsEffect() gives the effect to m_kinds; setEnabled() and rowsOpacity() fetch it
    // back from there. The starting opacity is set directly, so the sheet opens without a fade.
    auto *effect = new QGraphicsOpacityEffect(m_kinds);
    effect->setOpacity(m_enabled ? 1.0 : kDisabledRows);
    m_kinds->setGraphicsEffect(effect);
    column->addWidget(m_kinds);
    column->addSpacing(12);
    auto *done = new VelminaFilledButton(l10n::tr(QStringLiteral("Готово")), [this] {
        closeEnclosingLayer(this, QVariant(m_enabled));
    });
    done->setObjectName(QStringLiteral("photo-privacy-done"));
    m_done = done;
    column->addWidget(done);
    // Connected only once the subtitle, master and rows exist, since rebuild() touches all of
    // them.
    connect(&m_options, &LocalChatOptions::changed, this, &PhotoPrivacySheet::rebuild);
    rebuild();
    spawnDetached(scan());
}

// scan() watches for the pointer's expiry, not for this value, so a lasting second owner of
// m_alive would hide the sheet's end from it.
PhotoPrivacySheet::~PhotoPrivacySheet() { *m_alive = false; }

// A new width can wrap the subtitle into a different number of lines, so its held height is worked
// out again.
void PhotoPrivacySheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_subtitle->setMinimumHeight(m_subtitle->heightForWidth(std::max(200, width() - 40)));
}

VelminaSwitchListTile *PhotoPrivacySheet::kindRow(PhotoData kind) const { return m_kindRows.value(int(kind)); }

double PhotoPrivacySheet::rowsOpacity() const
{
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_kinds->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QString PhotoPrivacySheet::subtitle() const
{
    return m_found ? photo_privacy::foundSummary(*m_found) : l10n::tr(QStringLiteral("Проверяем…"));
}

// Runs detached and may outlast the sheet. The paths and the alive marker are locals, and the
// worker gets its own copies of the function and path, so nothing reaches into the sheet while a
// photo is being read.
QCoro::Task<> PhotoPrivacySheet::scan()
{
    const std::weak_ptr<bool> alive = m_alive;
    PhotoDataScan merged;
    const QStringList paths = m_paths.mid(0, kInspectedLimit);
    for (const QString &path : paths) {
        auto work = [inspect = m_inspect, path] { return inspect(path); };
        PhotoDataScan one;
        try {
            auto running = runOnWorker<PhotoDataScan>(std::move(work));
            one = co_await std::move(running);
        } catch (const std::exception &) {
            // a photo that cannot be read contributes nothing
        }
        // The sheet may have been destroyed during the wait; no member may be touched before this
        // check.
        if (alive.expired())
            co_return;
        photo_privacy::mergeScan(merged, one);
    }
    // Set only after the last photo, so the subtitle stays on its checking text until then and
    // never shows a partial result.
    m_found = std::move(merged);
    rebuild();
}

// Stored kinds are left alone, so switching off and on again brings back the same rows.
void PhotoPrivacySheet::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_kinds->graphicsEffect());
    const double target = enabled ? 1.0 : kDisabledRows;
    // Stopping leaves the opacity where it is, and the next fade starts from there: a fade up from
    // 0.45 interrupted at 0.7 goes back from 0.7 without a jump.
    if (m_fade)
        m_fade->stop();
    const Duration length = reducedMotionDuration(this, std::chrono::milliseconds(220));
    if (length.count() <= 0 || !effect) {
        if (effect)
            effect->setOpacity(target);
    } else {
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(effect->opacity());
        m_fade->setEndValue(target);
        m_fade->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()));
        connect(m_fade, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
        m_fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    rebuild();
}

// Safe to repeat: everything is derived afresh from m_enabled, m_found and the stored kinds.
void PhotoPrivacySheet::rebuild()
{
    m_subtitle->setText(subtitle());
    // A wrapped line's height is not asked by the sheet's frame: hold it.
    m_subtitle->setMinimumHeight(m_subtitle->heightForWidth(std::max(200, width() - 40)));
    m_master->setValue(m_enabled);
    const QList<PhotoData> removal = m_options.photoDataKinds(m_scope);
    for (const PhotoData kind : photo_privacy::allKinds()) {
        VelminaSwitchListTile *row = m_kindRows.value(int(kind));
        row->setValue(m_enabled && removal.contains(kind));
        row->setEnabled(m_enabled);
        QString description = photoDataDescription(kind);
        // What was found replaces the general description; a kind without a finding keeps the
        // general one.
        if (m_found)
            for (const auto &[foundKind, text] : *m_found)
                if (foundKind == kind)
                    description = text;
        row->setAccessibleDescription(description);
        // The tile's second line is its subtitle.
        const QList<QLabel *> labels = row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        // Relies on the tile's direct child labels being title first, subtitle second; another
        // label ahead of them would receive this text instead.
        if (labels.size() > 1)
            labels[1]->setText(description);
    }
}

// Gives the master's state when the sheet is closed by its button, so false means confirmed as
// off. Any close without a bool gives nullopt, yet row changes made before it stay stored.
QCoro::Task<std::optional<bool>> showPhotoPrivacySheet(const QWidget *context, bool enabled, LocalChatOptions &options,
                                                       std::optional<QString> scope, QStringList paths,
                                                       PhotoPrivacySheet::Inspect inspect)
{
    SheetOptions look;
    look.backgroundColor = QColor(Qt::transparent);
    look.isScrollControlled = true;
    look.useSafeArea = true;
    auto *sheet = new PhotoPrivacySheet(enabled, options, std::move(scope), std::move(paths), std::move(inspect));
    auto showing = showAdaptiveModalSheet(context, sheet, look);
    const std::optional<QVariant> value = co_await std::move(showing);
    if (!value || value->typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return value->toBool();
}

} // namespace velmina
