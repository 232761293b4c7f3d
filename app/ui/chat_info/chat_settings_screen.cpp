/*
 * Builds a settings page for appearance and call audio, plus the sheet that lists audio devices to
 * pick from. The page is drawn from the stored appearance settings and two busy flags: an action
 * sets its flag, rebuilds the rows, awaits its dialog, sheet or save, then clears the flag and
 * rebuilds again. A change of the app state also rebuilds the rows, provided something they show
 * is different. Because the page can be destroyed during an await, the coroutines keep a shared
 * alive flag and check it before touching the page again.
 */
#include "ui/chat_info/chat_settings_screen.h"

#include "l10n/tr.h"
#include "services/call_audio_devices.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// Starts from the theme's body style, so whatever is not overridden here, such as the font family,
// follows the theme of the given widget.
TextStyle settingsText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The colour is passed as a function and not as a value: it is looked up from the label's own
// theme each time the style callback runs. Plain text format matters because device names come
// from outside the app and must be shown literally, never read as markup.
QLabel *settingsLabel(const QString &text, double size, int weight, QColor (*color)(const VelminaColors &), bool wrap = true)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, [size, weight, color](const QWidget *w) { return settingsText(w, size, weight, color(VelminaColors::of(w))); });
    return label;
}

QColor settingsMain(const VelminaColors &c) { return c.textMain; }
QColor settingsSecondary(const VelminaColors &c) { return c.textSec; }
QColor settingsAccent(const VelminaColors &c) { return c.accent; }

// A rounded background in the theme's surface colour, looked up at each paint. The half pixel
// inset keeps the antialiased edge inside the widget's rectangle, where it would otherwise be
// clipped.
class SettingsCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        painter.fillPath(path, VelminaColors::of(this).surface);
    }
};

// A row that leads on: the texts and a chevron; inert while disabled.
class SettingsRow : public QWidget {
public:
    explicit SettingsRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(16, 12, 12, 12);
        m_layout->setSpacing(12);
    }
    QHBoxLayout *row() const { return m_layout; }

protected:
    // The base handler is not called, so the press stays accepted and the matching release comes
    // to this row. A press with another button clears the flag, so its release does not count as a
    // tap.
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap needs a left press here and a release still inside the row; dragging off before
        // letting go cancels it. The flag is reset before the callback, and nothing of the row is
        // touched after it, since the callback may rebuild the page or close the sheet this row
        // belongs to.
        const bool tap = m_pressed && isEnabled() && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QHBoxLayout *m_layout;
    bool m_pressed = false;
};

QLabel *settingsHeading(const QString &text)
{
    QLabel *label = settingsLabel(text, 13, 700, settingsSecondary, false);
    label->setAccessibleName(text);
    label->setContentsMargins(8, 16, 8, 6);
    return label;
}

QLabel *settingsChevron()
{
    QLabel *label = themedIconLabel(hugeIcon(0xF19A), 18, [](const QWidget *w) { return VelminaColors::of(w).textSec; });
    // Lets clicks on the arrow fall through to the row beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Index 0 is always the built-in default, so the list is never empty, even without devices.
// Entries with an empty id or the id "default" are skipped, as the first choice already stands for
// them. With blankLabel "Микрофон", the devices {"default", "X"} and {"a1", "  "} give {"default",
// "Встроенный"} and {"a1", "Микрофон"}. Labels that are not blank are kept untrimmed.
std::vector<AudioChoice> audioChoices(const std::vector<AudioDeviceEntry> &devices, const QString &blankLabel)
{
    std::vector<AudioChoice> choices{{QStringLiteral("default"), l10n::tr(QStringLiteral("Встроенный"))}};
    for (const AudioDeviceEntry &device : devices) {
        if (device.id.isEmpty() || device.id == u"default")
            continue;
        choices.push_back({device.id, device.label.trimmed().isEmpty() ? blankLabel : device.label});
    }
    return choices;
}

// A key not listed here comes back unchanged, so an unknown theme still shows something on the
// page.
QString themeLabelFor(const QString &key)
{
    if (key == u"system")
        return l10n::tr(QStringLiteral("Системная"));
    if (key == u"light")
        return l10n::tr(QStringLiteral("Светлая"));
    if (key == u"dark")
        return l10n::tr(QStringLiteral("Тёмная"));
    if (key == u"neon")
        return l10n::tr(QStringLiteral("Неон"));
    if (key == u"love")
        return QStringLiteral("Love");
    if (key == u"forest")
        return l10n::tr(QStringLiteral("Лес"));
    if (key == u"sunset")
        return l10n::tr(QStringLiteral("Закат"));
    return key;
}

// ---- the device sheet ------------------------------------------------------------------

AudioDeviceSheet::AudioDeviceSheet(const QString &title, bool microphone, const std::vector<AudioChoice> &choices,
                                   const QString &selectedId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("audio-device-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard;
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader(
        {.title = title, .icon = microphone ? hugeIcon(0xF5A0) : hugeIcon(0xF7A2), .onClose = [this] { closeEnclosingLayer(this); }}));
    for (size_t i = 0; i < choices.size(); ++i) {
        const AudioChoice &choice = choices[i];
        // The sheet answers with the row's position, not the device id, so the caller must look it
        // up in the same list, in the same order, that it passed in. The index is captured by
        // value, as each row needs its own.
        auto *row = new SettingsRow([this, i] { closeEnclosingLayer(this, static_cast<int>(i)); });
        row->setObjectName(QStringLiteral("audio-device"));
        row->setProperty("deviceId", choice.id);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(choice.label, 15, 500, settingsMain));
        if (choice.id == u"default")
            texts->addWidget(settingsLabel(l10n::tr(QStringLiteral("По умолчанию")), 13, 400, settingsSecondary));
        row->row()->addLayout(texts, 1);
        // If the selected id is not among the choices, for example because that device is
        // unplugged, no row gets the mark.
        if (choice.id == selectedId) {
            row->setProperty("selected", true);
            row->setAccessibleDescription(l10n::tr(QStringLiteral("Выбрано")));
            row->row()->addWidget(themedIconLabel(hugeIcon(0xF26A), 20, [](const QWidget *w) { return VelminaColors::of(w).accent; }));
        }
        column->addWidget(row);
    }
}

// ---- the page --------------------------------------------------------------------------

ChatSettingsScreen::ChatSettingsScreen(AppState &state, AudioDeviceLister *devices, PageBuilder appearancePage,
                                       QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_ownDevices(devices ? nullptr : makeCallAudioDeviceLister())
    , m_devices(devices ? devices : m_ownDevices.get())
    , m_appearancePage(std::move(appearancePage))
{
    setObjectName(QStringLiteral("ChatSettingsScreen"));
    auto *back = makePageBackButton(this, QStringLiteral("chat-settings-back"));
    auto *menu = new VelminaPopupMenuButton(
        [] { return QList<GlassMenuEntry>{{.value = QStringLiteral("reset"), .label = l10n::tr(QStringLiteral("Восстановить по умолчанию"))}}; },
        [this](const QVariant &value) {
            if (value.toString() == u"reset")
                spawnDetached(resetToDefaults());
        });
    menu->setObjectName(QStringLiteral("chat-settings-menu"));
    menu->setToolTip(l10n::tr(QStringLiteral("Другие действия")));
    whenThemed(menu, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(iconly(0xE920), 22, VelminaColors::of(w).textMain, w->devicePixelRatioF())));
    });
    menu->setIconSize(QSize(22, 22));
    menu->setFixedSize(44, 44);
    menu->setAutoRaise(true);
    m_menu = menu;
    GlassAppBar *bar = GlassAppBar::withTitle(l10n::tr(QStringLiteral("Оформление")), {menu}, back);
    QScrollArea *scroll = makePageScrollArea();
    auto *body = new QWidget;
    auto *frame = new QVBoxLayout(body);
    frame->setContentsMargins(16, 8, 16, 24);
    frame->setSpacing(0);
    // The heading stays while the rows below are made again.
    m_headingColumn = new QVBoxLayout;
    m_headingColumn->setContentsMargins(0, 0, 0, 0);
    frame->addLayout(m_headingColumn);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    frame->addLayout(m_column);
    scroll->setWidget(centredColumnHolder(body));
    auto *page = new VelminaPageScaffold(bar, scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    // The app state can change for reasons this page does not show. Comparing signatures keeps
    // such changes from recreating the rows.
    connect(&state, &AppState::changed, this, [this] {
        if (signature() != m_shown)
            rebuild();
    });
    rebuild();
}

// Suspended coroutines hold their own copy of this pointer, so they can still read the flag after
// the page is gone and stop before using any member.
ChatSettingsScreen::~ChatSettingsScreen() { *m_alive = false; }

// The card goes into its own column, which rebuild() leaves alone. If the page is already visible,
// its show event has passed, so the callback runs at once; otherwise showEvent() runs it.
void ChatSettingsScreen::setHeading(QWidget *card, std::function<void()> onShow)
{
    m_heading = card;
    m_onShow = std::move(onShow);
    m_headingColumn->addWidget(card);
    if (isVisible() && m_onShow)
        m_onShow();
}

// The callback runs at each show event, not just the first, so it must tolerate being repeated.
void ChatSettingsScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    if (m_onShow)
        m_onShow();
}

// Rows replaced by rebuild() may still be children of the page for a while under the same object
// names. Skipping those marked as gone makes the search return the current one, or null if there
// is none.
QWidget *ChatSettingsScreen::part(const QString &name) const
{
    for (QWidget *w : findChildren<QWidget *>(name))
        if (!w->property("gone").toBool())
            return w;
    return nullptr;
}

// Must cover everything rebuild() reads; a value left out would not refresh the rows when it
// changes. Dark mode with the night theme on, labels A and B and a save under way gives the fields
// dark, n, A, B, s and an empty one. The separator is a control character, so neighbouring fields
// do not run together. Device ids are absent because they are not shown: they are read when the
// sheet opens.
QString ChatSettingsScreen::signature() const
{
    const AppearanceSettings &a = m_state.appearance();
    return QStringList{a.themeMode(), a.nightThemeEnabled() ? QStringLiteral("n") : QString(), a.microphoneLabel(),
                       a.speakerLabel(), m_saving ? QStringLiteral("s") : QString(), m_loadingDevices ? QStringLiteral("d") : QString()}
        .join(QChar(0x1F));
}

// Without an overlay host around the page the text is silently dropped.
void ChatSettingsScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Recreates all rows from the stored settings and the busy flags, so callers set their flags
// first. The signature is recorded here so that the next state change is compared with what is now
// on screen. After a failed save this also puts the switch back to the value the settings hold.
void ChatSettingsScreen::rebuild()
{
    m_shown = signature();
    m_menu->setEnabled(!m_saving);
    clearLayoutLater(m_column, LayoutClear::markGone);
    const AppearanceSettings &a = m_state.appearance();
    m_column->addWidget(settingsHeading(l10n::tr(QStringLiteral("Внешний вид"))));
    auto *lookCard = new SettingsCard;
    auto *lookColumn = new QVBoxLayout(lookCard);
    lookColumn->setContentsMargins(0, 0, 0, 0);
    // The row stays active during saves. It does nothing outside a navigator, and when there is no
    // page builder, or it returns null, a placeholder page is pushed instead.
    auto *look = new SettingsRow([this] {
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            return;
        // A page of the settings' own stack, above this one, as the
        // appearance page's own pages are.
        QWidget *page = m_appearancePage ? m_appearancePage() : nullptr;
        if (!page)
            page = new PlaceholderScreen({.name = QStringLiteral("AppearanceSettingsScreen"),
                                          .title = l10n::tr(QStringLiteral("Оформление чатов")),
                                          .withBack = true});
        spawnDetached(withoutResult(navigator->push(page, QStringLiteral("AppearanceSettingsScreen"))));
    });
    look->setObjectName(QStringLiteral("chat-settings-look"));
    auto *lookTexts = new QVBoxLayout;
    lookTexts->setSpacing(2);
    lookTexts->addWidget(settingsLabel(l10n::tr(QStringLiteral("Оформление чатов")), 15, 600, settingsMain));
    lookTexts->addWidget(settingsLabel(l10n::tr(QStringLiteral("Тема, размер текста и превью диалога")), 13, 400, settingsSecondary));
    QLabel *theme = settingsLabel(themeLabelFor(a.themeMode()), 13, 600, settingsAccent);
    theme->setObjectName(QStringLiteral("chat-settings-theme"));
    lookTexts->addWidget(theme);
    look->row()->addLayout(lookTexts, 1);
    look->row()->addWidget(settingsChevron());
    lookColumn->addWidget(look);
    m_column->addWidget(lookCard);
    m_column->addSpacing(12);

    auto *nightCard = new SettingsCard;
    auto *nightColumn = new QVBoxLayout(nightCard);
    nightColumn->setContentsMargins(0, 4, 0, 4);
    // While a save runs the switch gets an empty handler, so flipping it cannot start another one.
    auto *night = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Тёмная тема ночью")), a.nightThemeEnabled(),
                                            m_saving ? VelminaSwitch::OnChanged() : [this](bool on) { spawnDetached(setNightTheme(on)); },
                                            l10n::tr(QStringLiteral("Автоматически с 22:00 до 07:00.")));
    night->setObjectName(QStringLiteral("chat-settings-night"));
    nightColumn->addWidget(night);
    m_column->addWidget(nightCard);

    m_column->addWidget(settingsHeading(l10n::tr(QStringLiteral("Звук в звонках"))));
    auto *devicesCard = new SettingsCard;
    auto *devicesColumn = new QVBoxLayout(devicesCard);
    devicesColumn->setContentsMargins(0, 0, 0, 0);
    devicesColumn->setSpacing(0);
    // The microphone row comes first, then the speaker row. Both are disabled while either one's
    // devices are being chosen or any setting is being saved.
    for (const bool microphone : {true, false}) {
        auto *row = new SettingsRow([this, microphone] { spawnDetached(microphone ? chooseMicrophone() : chooseSpeaker()); });
        row->setObjectName(microphone ? QStringLiteral("chat-settings-microphone") : QStringLiteral("chat-settings-speaker"));
        row->setEnabled(!m_loadingDevices && !m_saving);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(microphone ? l10n::tr(QStringLiteral("Микрофон")) : l10n::tr(QStringLiteral("Динамик")), 15, 600,
                                       settingsMain));
        texts->addWidget(settingsLabel(microphone ? a.microphoneLabel() : a.speakerLabel(), 13, 400, settingsSecondary));
        row->row()->addLayout(texts, 1);
        row->row()->addWidget(settingsChevron());
        devicesColumn->addWidget(row);
    }
    m_column->addWidget(devicesCard);
    // Takes up the spare height, keeping the cards at the top.
    m_column->addStretch(1);
}

QCoro::Task<> ChatSettingsScreen::chooseMicrophone() { return chooseDevice(true); }
QCoro::Task<> ChatSettingsScreen::chooseSpeaker() { return chooseDevice(false); }

// Lists the devices, shows the sheet, then saves the pick. m_loadingDevices stays set from the
// listing to the end of the save, so a second call in between returns at once. Every path on which
// the page survives reaches the last two lines, which free the rows again.
QCoro::Task<> ChatSettingsScreen::chooseDevice(bool microphone)
{
    if (m_loadingDevices || m_saving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_loadingDevices = true;
    rebuild();
    std::vector<AudioDeviceEntry> devices;
    try {
        devices = microphone ? m_devices->inputs() : m_devices->outputs();
    } catch (...) {
        // A failed listing is treated as no devices: the sheet still opens and offers the default.
        devices.clear();
    }
    const QString title = microphone ? l10n::tr(QStringLiteral("Микрофон")) : l10n::tr(QStringLiteral("Динамик"));
    // The title doubles as the name for devices with a blank label. The list lives in the
    // coroutine until the end, so the index from the sheet still fits it even if devices come or
    // go meanwhile.
    const std::vector<AudioChoice> choices = audioChoices(devices, title);
    const AppearanceSettings &a = m_state.appearance();
    auto *sheet = new AudioDeviceSheet(title, microphone, choices, microphone ? a.microphoneDeviceId() : a.speakerDeviceId());
    std::optional<QVariant> chosen;
    if (OverlayHost *host = OverlayHost::of(this)) {
        auto showing = host->showSheet(sheet, {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true, .useSafeArea = true});
        chosen = co_await std::move(showing);
    } else {
        // The sheet has no parent, and with no host to hand it to it would leak. The choice then
        // stays empty and nothing is saved.
        delete sheet;
    }
    if (!*alive)
        co_return;
    // With three choices the answers 0 to 2 are accepted; -1 or 3 is ignored and no save happens.
    if (chosen && chosen->toInt() >= 0 && chosen->toInt() < static_cast<int>(choices.size())) {
        const AudioChoice &choice = choices[static_cast<size_t>(chosen->toInt())];
        AppearanceSettings::Extras extras;
        // Only the chosen side's pair is filled in. The label is saved along with the id because
        // the page shows it without listing the devices again.
        if (microphone) {
            extras.microphoneId = choice.id;
            extras.microphoneLabel = choice.label;
        } else {
            extras.speakerId = choice.id;
            extras.speakerLabel = choice.label;
        }
        m_saving = true;
        rebuild();
        try {
            auto saving = m_state.appearance().setAppearanceExtras(extras);
            const std::optional<QString> error = co_await std::move(saving);
            // A returned text is a refusal to be shown as it is; an empty result means success,
            // which the rebuilt row shows without a message. Exceptions get the general text
            // below.
            if (*alive && error)
                snack(*error);
        } catch (const StaleAnswer &) {
            // Asked for an account left meanwhile: nothing to say here.
        } catch (...) {
            if (*alive)
                snack(l10n::tr(QStringLiteral("Не удалось сохранить настройку. Попробуйте ещё раз.")));
        }
        // The page may also have gone during the save, so the flag is checked again before any
        // member is written.
        if (!*alive)
            co_return;
        m_saving = false;
    }
    m_loadingDevices = false;
    rebuild();
}

// Shares m_saving with the device choice and the reset, so it returns at once if one of them is
// saving. Only the night theme field is set in the request.
QCoro::Task<> ChatSettingsScreen::setNightTheme(bool on)
{
    if (m_saving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    rebuild();
    try {
        auto saving = m_state.appearance().setAppearanceExtras({.nightTheme = on});
        const std::optional<QString> error = co_await std::move(saving);
        if (*alive && error)
            snack(*error);
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say here.
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось сохранить настройку. Попробуйте ещё раз.")));
    }
    if (!*alive)
        co_return;
    m_saving = false;
    rebuild();
}

QCoro::Task<> ChatSettingsScreen::resetToDefaults()
{
    if (m_saving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Восстановить настройки?")),
               .message = l10n::tr(QStringLiteral("Тема, размер текста, свайпы и аудиоустройства вернутся к настройкам Velmina по умолчанию.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Восстановить"))});
    const bool go = co_await std::move(asking);
    // The flag is tested again because another save may have begun while the question was open. It
    // is set only after the user agrees, so a cancelled dialog leaves the page as it was.
    if (!*alive || !go || m_saving)
        co_return;
    m_saving = true;
    rebuild();
    try {
        auto resetting = m_state.appearance().resetAppearance();
        const std::optional<QString> error = co_await std::move(resetting);
        if (*alive)
            snack(error.value_or(l10n::tr(QStringLiteral("Настройки восстановлены"))));
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say here.
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось восстановить настройки. Попробуйте ещё раз.")));
    }
    if (!*alive)
        co_return;
    m_saving = false;
    rebuild();
}

} // namespace velmina
