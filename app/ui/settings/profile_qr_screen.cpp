/*
 * Shows the user's profile QR card, lets its colour and rounding be changed, and exports it as a
 * PNG to a file or a share target. Style changes go through updateStyle, which rebuilds the page
 * and then stores both settings under keys containing the user's id. exportCard takes its picture
 * from the card on the page, so m_busy locks the style controls and the export buttons while it
 * runs. Busy changes are made to the existing widgets, whereas style changes create new ones.
 * Without a user the page stays blank and both operations return early.
 */
#include "ui/settings/profile_qr_screen.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/outlined_button.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/export_targets.h"
#include "ui/widgets/profile_qr.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// QRgb is an unsigned 32-bit value, so the wider type keeps it positive: opaque black is stored as
// 4278190080.
qint64 argbOf(const QColor &color) { return static_cast<qint64>(color.rgba()); }

// Latin letters, digits, "_" and "-" survive; anything else (a dot or a
// slash too) becomes "_".
QString fileSafe(const QString &text)
{
    QString safe;
    // The loop works on UTF-16 units, so a character outside the basic plane, such as an emoji,
    // becomes two underscores. An id "ab.c/1" becomes "ab_c_1".
    for (const QChar c : text)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-')
                    ? c
                    : QLatin1Char('_');
    // The cut at 64 characters keeps a long id from producing an overlong file name.
    return safe.left(64);
}

} // namespace

// Only colours from the current palette are accepted. A missing value, or one whose colour is no
// longer offered, gives the first entry, so the palette must not be empty.
QColor profileQrColorFromStored(std::optional<qint64> stored)
{
    const auto colors = profileQrColors();
    if (stored) {
        for (const auto &entry : colors) {
            if (argbOf(entry.second) == *stored)
                return entry.second;
        }
    }
    return colors.first().second;
}

// The id is part of the key, so accounts on one device keep separate looks: id "42" gives
// "profile_qr_42_color".
QString profileQrColorKey(const QString &userId) { return QStringLiteral("profile_qr_") + userId + QStringLiteral("_color"); }

QString profileQrRoundedKey(const QString &userId)
{
    return QStringLiteral("profile_qr_") + userId + QStringLiteral("_rounded");
}

QString profileQrFileName(const User &user)
{
    // A numeric id is used as it is, so 1024 gives a name ending in "1024.png". The text id may
    // hold characters unfit for a file name and is cleaned first.
    const QString part = user.numericId ? QString::number(*user.numericId) : fileSafe(user.id);
    return QStringLiteral("Velmina-QR-") + part + QStringLiteral(".png");
}

ProfileQrScreen::ProfileQrScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_color(profileQrColors().first().second)
{
    setObjectName(QStringLiteral("ProfileQrScreen"));
    // A dialog or share target that was passed in is used without being owned. Otherwise the page
    // creates its own, keeps it in a unique_ptr and points m_deps at it, so later code needs only
    // one path.
    if (!m_deps.saveDialog) {
        m_ownSave = std::make_unique<QtSaveFileDialog>(this);
        m_deps.saveDialog = m_ownSave.get();
    }
    if (!m_deps.share) {
        m_ownShare = std::make_unique<ClipboardImageShare>();
        m_deps.share = m_ownShare.get();
    }
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("QR-код профиля")), QStringLiteral("profile-qr-back"));
    // The store answers from memory: the stored look is there before the
    // first paint.
    if (m_deps.user && m_deps.preferences) {
        // A user without stored settings gets the first palette colour and square modules.
        m_color = profileQrColorFromStored(m_deps.preferences->getInt(profileQrColorKey(m_deps.user->id)));
        m_rounded = m_deps.preferences->getBool(profileQrRoundedKey(m_deps.user->id)).value_or(false);
    }
    rebuild();
}

ProfileQrScreen::~ProfileQrScreen() = default;

void ProfileQrScreen::rebuild()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("profile-qr-body"));
    column->setSpacing(12);
    if (!m_deps.user) {
        // The pointer is cleared so that it cannot keep referring to a card from an earlier build.
        m_card = nullptr;
        column->addStretch(1);
        return;
    }
    m_card = new ProfileQrCard(m_deps.user, m_color, m_rounded);
    m_card->setObjectName(QStringLiteral("profile-qr-card"));
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    QLabel *note = settingsLabel(l10n::tr(QStringLiteral("Сканируйте код в Velmina: «Меню» → значок камеры возле аватара.")),
                                 14, 400, true, true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addWidget(settingsLabel(l10n::tr(QStringLiteral("Цвет QR-кода")), 13, 700, true));
    // The callback stays empty while an export is running, in addition to the picker being
    // disabled.
    std::function<void(QColor)> choose;
    if (!m_busy) {
        choose = [this](QColor color) {
            // The option that was tapped is still handling its click.
            QTimer::singleShot(0, this, [this, color] { updateStyle(color, std::nullopt); });
        };
    }
    auto *picker = new ProfileQrColorPicker(profileQrColors(), m_color, choose);
    picker->setObjectName(QStringLiteral("profile-qr-colors"));
    picker->setEnabled(!m_busy);
    column->addWidget(picker);
    auto *rounded = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Закруглённый рисунок")), m_rounded, [this](bool on) {
        // The update waits for the next turn because it rebuilds the page, and with it the switch
        // whose handler is still running.
        QTimer::singleShot(0, this, [this, on] { updateStyle(std::nullopt, on); });
    });
    rounded->setObjectName(QStringLiteral("profile-qr-rounded"));
    rounded->setEnabled(!m_busy);
    column->addWidget(rounded);
    auto *save = new VelminaFilledButton(l10n::tr(QStringLiteral("Скачать PNG")),
                                         [this] { spawnDetached(exportCard(false)); }, hugeIcon(0xF7B8));
    save->setObjectName(QStringLiteral("profile-qr-save"));
    save->setEnabled(!m_busy);
    column->addWidget(save);
    const auto accent = [](const VelminaColors &colors) { return colors.accent; };
    auto *share = new OutlinedPillButton(l10n::tr(QStringLiteral("Поделиться QR-кодом")), iconly(0xE910),
                                         {.foreground = accent, .outline = accent});
    share->setObjectName(QStringLiteral("profile-qr-share"));
    share->setEnabled(!m_busy);
    connect(share, &QAbstractButton::clicked, this, [this] { spawnDetached(exportCard(true)); });
    column->addWidget(share);
    auto *scan = new OutlinedPillButton(l10n::tr(QStringLiteral("Сканировать другой QR-код")), iconly(0xE91F),
                                        {.foreground = accent, .outline = [](const VelminaColors &) { return QColor(Qt::transparent); }});
    scan->setObjectName(QStringLiteral("profile-qr-scan"));
    // Scanning does not depend on the card and is not locked during an export.
    connect(scan, &QAbstractButton::clicked, this, [this] {
        if (m_deps.onScan)
            m_deps.onScan();
    });
    column->addWidget(scan);
    column->addStretch(1);
}

// An absent argument leaves that part of the look unchanged. The new look is shown before it is
// stored and stays on screen even when storing fails; the user then only gets a message.
void ProfileQrScreen::updateStyle(std::optional<QColor> color, std::optional<bool> rounded)
{
    // Updates arrive through a timer, so an export may have started since the tap. Rebuilding now
    // would replace the card that the export is about to draw.
    if (m_busy || !m_deps.user)
        return;
    if (color)
        m_color = *color;
    if (rounded)
        m_rounded = *rounded;
    rebuild();
    if (!m_deps.preferences)
        return;
    // Both keys every time, whichever changed.
    std::optional<QString> failure = m_deps.preferences->setInt(profileQrColorKey(m_deps.user->id), argbOf(m_color));
    // The second write is attempted even if the first one failed, and a failure of either leads to
    // the same single message.
    if (const auto second = m_deps.preferences->setBool(profileQrRoundedKey(m_deps.user->id), m_rounded))
        failure = second;
    if (failure) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Не удалось сохранить оформление")));
    }
}

// Turns the card on the page into a PNG and hands it to the share target or the save dialog. As a
// member coroutine it may resume after the page is gone, so self is checked after each wait before
// any member is used.
QCoro::Task<> ProfileQrScreen::exportCard(bool toShare)
{
    if (m_busy || !m_deps.user)
        co_return;
    const std::optional<QUrl> link = m_deps.user->profileUri();
    if (!link)
        co_return;
    // This copy keeps the user available for the file name across the waits.
    const UserPtr user = m_deps.user;
    QPointer<ProfileQrScreen> self(this);
    // From here style changes are refused, so m_card still points at the same card when the
    // picture is taken after the next turn.
    setBusy(true);
    // The card is drawn once more before it is taken.
    co_await nextTurn();
    if (!self)
        co_return;
    // The result starts as a failure, so an empty PNG skips both targets and ends in the error
    // message.
    bool done = false;
    auto encoding = profileQrPng(profileQrPicture(m_card));
    const QByteArray png = co_await std::move(encoding);
    if (!self)
        co_return;
    if (!png.isEmpty()) {
        if (toShare) {
            // The profile link goes along with the image.
            auto sharing = m_deps.share->shareImage(png, QStringLiteral("image/png"), link->toString());
            done = co_await std::move(sharing);
        } else {
            auto picking = m_deps.saveDialog->pickPath({.title = l10n::tr(QStringLiteral("Сохранить QR-код")),
                                                        .suggestedName = profileQrFileName(*user),
                                                        .allowedExtensions = {QStringLiteral("png")}});
            const std::optional<QString> path = co_await std::move(picking);
            // A cancelled dialog is no failure.
            done = !path || writeFileWhole(*path, png);
        }
    }
    if (!self)
        co_return;
    if (!done) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(toShare ? l10n::tr(QStringLiteral("Не удалось поделиться QR-кодом. Попробуйте ещё раз."))
                                    : l10n::tr(QStringLiteral("Не удалось сохранить QR-код. Попробуйте ещё раз.")));
    }
    // The returns after setBusy(true) are taken only when the page no longer exists, so a living
    // page gets its controls back here after success and failure alike.
    setBusy(false);
}

void ProfileQrScreen::setBusy(bool busy)
{
    // The controls change in place: the card taken for the picture stays
    // the one laid out on the page.
    m_busy = busy;
    // The controls are found by the object names given in rebuild, so a renamed control would
    // silently stop being locked. The null check covers a page built without a user, which has
    // none of them.
    for (const char *name : {"profile-qr-colors", "profile-qr-rounded", "profile-qr-save", "profile-qr-share"}) {
        if (QWidget *control = findChild<QWidget *>(QString::fromLatin1(name)))
            control->setEnabled(!busy);
    }
}

} // namespace velmina
