/*
 * Builds the attachment menu, the photo mode sheet and a blocking progress card, and shows them as
 * layers of the window's OverlayHost. The menu and the sheet share one kind of row: a click closes
 * the layer around the row with the row's value, and the coroutine that opened the layer resumes
 * with it. The show functions turn that result into an optional string, where nullopt means
 * nothing was chosen. The progress card carries no value and is closed by the function handed back
 * to its caller.
 */
#include "ui/composer/attach_menu.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kMenuWidth = 220;
constexpr int kMenuGap = 8;

// No value and an empty value both come out as an empty string, which the callers below turn into
// nullopt. An entry with an empty value would therefore look like a dismissed menu.
QString asText(const std::optional<QVariant> &value)
{
    return value ? value->toString() : QString();
}

} // namespace

// The row knows nothing of who opened it; closing the enclosing layer with its value is its whole
// answer, so it serves in both the popup and the sheet.
AttachMenuRow::AttachMenuRow(AttachMenuEntry entry, QWidget *parent)
    : QAbstractButton(parent)
    , m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("attach-") + m_entry.value);
    setText(m_entry.label);
    setAccessibleName(m_entry.label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    // A disabled button emits no clicked signal, so pressing such a row leaves the menu open.
    setEnabled(m_entry.enabled);
    connect(this, &QAbstractButton::clicked, this, [this] { closeEnclosingLayer(this, m_entry.value); });
}

// Worked out on each call from the current theme and text scale, and shared by sizeHint and
// paintEvent so that the measured and the drawn label agree.
QFont AttachMenuRow::labelFont() const
{
    return themeOf(this).textTheme.bodyMedium.withSize(kFontSize).font(textScalerOf(this).factor());
}

QSize AttachMenuRow::sizeHint() const
{
    return {kPadding + kIconSize + kIconGap + QFontMetrics(labelFont()).horizontalAdvance(text()) + kPadding, kHeight};
}

void AttachMenuRow::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        QColor hover = colors.textMain;
        hover.setAlphaF(isDown() ? 0.10 : 0.06);
        p.fillRect(rect(), hover);
    }
    const int iconTop = (height() - kIconSize) / 2;
    // Set after the highlight is filled, so only the icon and the label fade.
    if (!isEnabled())
        p.setOpacity(0.45);
    p.drawPixmap(kPadding, iconTop, VelminaIcons::pixmap(m_entry.icon, kIconSize, colors.accent, devicePixelRatioF()));
    const int x = kPadding + kIconSize + kIconGap;
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(colors.textMain);
    // The label gets what is left between the icon and the right padding, never below 0, and is
    // cut with an ellipsis when it is longer.
    const int room = std::max(0, width() - x - kPadding);
    p.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, room));
}

AttachMenu::AttachMenu(const QList<AttachMenuEntry> &entries, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("attach-menu"));
    setAccessibleName(QStringLiteral("menu"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(18);
    options.thickMaterial = true; // the theme's surface, read when painted
    auto *surface = new VelminaGlassSurface(options);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    for (const AttachMenuEntry &entry : entries) {
        auto *row = new AttachMenuRow(entry);
        column->addWidget(row);
        m_rows.append(row);
    }
}

// The result follows the order of choices, repeats included, and drops unknown names: "poll", "x",
// "file" gives the poll and then the file entry.
QList<AttachMenuEntry> chatAttachEntries(const QStringList &choices)
{
    // Written in Russian; each entry is handed out in the chosen language.
    static const QHash<QString, AttachMenuEntry> kEntries{
        {QStringLiteral("file"), {QStringLiteral("file"), QStringLiteral("Файл"), composer_glyphs::file()}},
        {QStringLiteral("photo"), {QStringLiteral("photo"), QStringLiteral("Фото"), composer_glyphs::photo()}},
        {QStringLiteral("video"), {QStringLiteral("video"), QStringLiteral("Видео"), composer_glyphs::video()}},
        {QStringLiteral("camera"),
         {QStringLiteral("camera"), QStringLiteral("Снять на камеру"), composer_glyphs::camera()}},
        {QStringLiteral("location"),
         {QStringLiteral("location"), QStringLiteral("Геопозиция"), composer_glyphs::location()}},
        {QStringLiteral("poll"), {QStringLiteral("poll"), QStringLiteral("Опрос"), composer_glyphs::poll()}},
        {QStringLiteral("checklist"),
         {QStringLiteral("checklist"), QStringLiteral("Список"), composer_glyphs::checklist()}},
    };
    QList<AttachMenuEntry> entries;
    for (const QString &choice : choices)
        if (kEntries.contains(choice)) {
            // A copy, so translating the label leaves the shared table in Russian for the next
            // call, which may run in another language.
            AttachMenuEntry entry = kEntries.value(choice);
            entry.label = l10n::tr(entry.label);
            entries << entry;
        }
    return entries;
}

// The entries are taken by value because the coroutine outlives the caller's expression. The
// checks come before the menu is created, so an early return leaves no widget behind.
QCoro::Task<std::optional<QString>> showChatAttachMenu(QWidget *screen, QList<AttachMenuEntry> entries)
{
    OverlayHost *host = OverlayHost::of(screen);
    if (!host || !screen || !screen->isVisible() || screen->width() <= 0 || entries.isEmpty())
        co_return std::nullopt;
    auto *menu = new AttachMenu(entries);
    const int estimated = int(entries.size()) * AttachMenuRow::kHeight + 16;
    // The wanted top left corner in the host root's coordinates: 64 px in from the right edge, and
    // 80 px plus the estimated height up from the bottom. The real height is used only in place.
    const QPoint anchor = screen->mapTo(host->root(), QPoint(screen->width() - 64, screen->height() - 80 - estimated));
    const int height = menu->sizeHint().height();
    auto place = [anchor, height](const QRect &area) {
        const int width = std::min(kMenuWidth, area.width() - 2 * kMenuGap);
        // The anchor is usually too far right for a 220 px menu. In an area from 0 to 399, an
        // anchor at 336 is pulled back to 399 - 8 - 220 = 171.
        const int left = std::clamp(anchor.x(), area.left() + kMenuGap, area.right() - kMenuGap - width);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With an area from 0 to 299 and a height of 400 the bound would be -109; it
        // becomes 8, and the menu starts at the top margin.
        const int top = std::clamp(anchor.y(), area.top() + kMenuGap, std::max(area.top() + kMenuGap, area.bottom() - kMenuGap - height));
        return QRect(left, top, width, height);
    };
    auto showPopupTask = host->showPopup(menu, place, Qt::transparent);
    const std::optional<QVariant> value = co_await std::move(showPopupTask);
    const QString chosen = asText(value);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

// Same flow as showChatAttachMenu, but placed against the anchor widget itself.
QCoro::Task<std::optional<QString>> showAttachMenu(QWidget *anchor, QList<AttachMenuEntry> entries)
{
    OverlayHost *host = OverlayHost::of(anchor);
    if (!host || !anchor || !anchor->isVisible() || entries.isEmpty())
        co_return std::nullopt;
    auto *menu = new AttachMenu(entries);
    const QRect button(anchor->mapTo(host->root(), QPoint(0, 0)), anchor->size());
    const int height = menu->sizeHint().height();
    auto place = [button, height](const QRect &area) {
        const int width = std::min(kMenuWidth, area.width() - 2 * kMenuGap);
        const int left = std::clamp(button.left(), area.left() + kMenuGap, area.right() - kMenuGap - width);
        // Sits 8 px above the button: with the button at 600 and a height of 300 the top is 292.
        // With the button at 200 it would be -108, so it stops at 8 and the menu may cover the
        // button.
        const int top = std::max(area.top() + kMenuGap, button.top() - kMenuGap - height);
        return QRect(left, top, width, height);
    };
    auto showPopupTask = host->showPopup(menu, place, Qt::transparent);
    const std::optional<QVariant> value = co_await std::move(showPopupTask);
    const QString chosen = asText(value);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

PhotoModeSheet::PhotoModeSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("photo-mode-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii{20, 20, 0, 0};
    auto *surface = new VelminaGlassSurface(options);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *title = new QLabel(l10n::tr(QStringLiteral("Отправка фото")));
    title->setObjectName(QStringLiteral("photo-mode-title"));
    title->setTextFormat(Qt::PlainText);
    whenThemed(title, [](QWidget *w) {
        QFont font = themeOf(w).textTheme.titleMedium.withSize(18).font(textScalerOf(w).factor());
        font.setWeight(QFont::Bold);
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textMain);
        w->setPalette(palette);
    });
    column->addWidget(title);
    column->addSpacing(20);
    for (const auto &[value, label] : {std::pair{QStringLiteral("single"), QStringLiteral("Одно фото")},
                                       std::pair{QStringLiteral("multiple"), QStringLiteral("Несколько фото (до 10)")}}) {
        // Only the label is translated; the value stays "single" or "multiple" in every language,
        // and that is what showPhotoModeSheet returns.
        auto *row = new AttachMenuRow({value, l10n::tr(label), composer_glyphs::photo()});
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addSpacing(10);
}

QCoro::Task<std::optional<QString>> showPhotoModeSheet(const QWidget *context)
{
    SheetOptions options;
    // The sheet draws its own glass surface with rounded corners; a filled background would show
    // behind them.
    options.backgroundColor = QColor(Qt::transparent);
    auto *sheet = new PhotoModeSheet;
    auto showAdaptiveModalSheetTask = showAdaptiveModalSheet(context, sheet, options);
    const std::optional<QVariant> value = co_await std::move(showAdaptiveModalSheetTask);
    const QString chosen = asText(value);
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

// Returns at once; the card stays until the returned function is called. Without a host that
// function does nothing, so the caller can call it either way.
std::function<void()> showBlockingProgress(const QWidget *context)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return [] {};
    // The indicator on a small card of its own, so it never sits on the page's
    // pictures.
    GlassSurfaceOptions card;
    card.borderRadius = CornerRadii::all(18);
    card.thickMaterial = true;
    auto *spinner = new VelminaGlassSurface(card);
    spinner->setObjectName(QStringLiteral("replace-media-progress"));
    spinner->setFixedSize(76, 76);
    auto *centre = new QVBoxLayout(spinner);
    centre->setContentsMargins(20, 20, 20, 20);
    // The 76 px card less 20 px margins on both sides leaves exactly the spinner's 36 px.
    centre->addWidget(new VelminaSpinner(36, 3), 0, Qt::AlignCenter);
    QPointer<QWidget> shown(spinner);
    DialogOptions options;
    // A click beside the card must not close it while the work goes on.
    options.barrierDismissible = false;
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawnDetached([](OverlayHost *overlay, QWidget *content, DialogOptions dialog) -> QCoro::Task<> {
        auto showDialogTask = overlay->showDialog(content, dialog);
        co_await std::move(showDialogTask);
    }(host, spinner, options));
    // The guarded pointer turns null when the card is deleted, so a call after that does nothing.
    return [shown] {
        if (shown)
            closeEnclosingLayer(shown);
    };
}

} // namespace velmina
