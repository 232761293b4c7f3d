/*
 * Builds a scrolling settings page whose rows read and write one shared WinterThemePreferences
 * object. The constructor lays out an empty column; the rows come later, from the scope callback,
 * once preferences can be found. While building, rows leave closures in m_updates and m_shownWhen,
 * and refresh() runs them to bring switches, chips, hidden rows, sample strips and the preview in
 * line with the preferences. A click therefore goes to a preference setter and comes back through
 * refresh(); no row updates another directly. Work that may outlive the page tests m_alive before
 * touching it.
 */
#include "ui/settings/winter_settings_screen.h"

#include "l10n/tr.h"
#include "state/winter/winter_backup.h"
#include "state/winter/winter_game.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/settings/winter_appearance_preview.h"
#include "ui/settings/winter_look_choosers.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/settings_chips.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kMaxWidth = 720;

QWidget *caption(const QString &text)
{
    auto *label = new QLabel(text);
    // A QLabel presents itself to assistive tools as plain text, so the description carries the
    // heading hint.
    label->setAccessibleDescription(QStringLiteral("heading"));
    label->setWordWrap(true);
    whenThemed(label, [](QWidget *w) {
        const TextStyle style = sectionCaptionStyle(w);
        w->setFont(style.font());
        // Starts from the label's own palette and replaces one role, so the other colours stay as
        // they were.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, style.color);
        w->setPalette(p);
    });
    label->setContentsMargins(6, 18, 6, 6);
    return label;
}

QLabel *choiceCaption(const QString &text)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec);
    });
    return label;
}

// The reset button: the accent's icon and label on no fill.
class ResetButton : public QPushButton {
public:
    explicit ResetButton(const QString &text) : QPushButton(text)
    {
        setObjectName(QStringLiteral("winter-settings-reset"));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    // The label is measured in the semibold font that paintEvent draws with. 26 is the 20 px icon
    // plus a 6 px gap, and 28 is the spare width shared by both sides: a 200 px label gives a
    // width of 254, the icon starts at 14 and the text at 40.
    QSize sizeHint() const override
    {
        return {QFontMetrics(labelFont()).horizontalAdvance(text()) + 28 + 26, 44};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor accent = VelminaColors::of(this).accent;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
        const double left = (width() - textWidth - 26) / 2.0;
        // The set has no artwork for the reset glyph: the refresh arrows stand in.
        VelminaIcons::paint(painter, QRectF(left, (height() - 20) / 2.0, 20, 20), hugeIcon(0xF130), accent);
        painter.setFont(labelFont());
        painter.setPen(accent);
        // The rectangle is two pixels wider than the measured advance, which leaves room for a
        // glyph that overhangs it.
        painter.drawText(QRectF(left + 26, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    // Shared by sizeHint and paintEvent so that the measured and the drawn text agree; derived on
    // each call, so it follows a later font change.
    QFont labelFont() const
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
};

} // namespace

WinterSettingsScreen::WinterSettingsScreen(QWidget *parent)
    : NavigatorPage(parent)
{
    setObjectName(QStringLiteral("WinterSettingsScreen"));
    auto *back = makePageBackButton(this, QStringLiteral("winter-settings-back"));
    GlassAppBar *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Новогоднее оформление")), {}, back, this);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("winter-settings-scroll"));
    // The holder follows the viewport's width; with the horizontal bar off, long texts have to
    // wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 8, 16, 24);
    auto *content = new QWidget;
    content->setMaximumWidth(kMaxWidth);
    // build() fills this column, so it has to exist before the scope callback is registered at the
    // end of the constructor.
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    centre->addStretch(1);
    // The 1000 to 1 stretch gives the content nearly all the width until it reaches kMaxWidth; the
    // side stretches then share the rest. In a 1000 px viewport 968 px remain inside the margins,
    // the content takes 720 and 124 are left on each side.
    centre->addWidget(content, 1000, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(holder);
    auto *page = new VelminaPageScaffold(bar, scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // Built once the page stands in a winter scope, then kept in step with
    // the preferences, whoever changes them.
    WinterThemeScope::follow(this, [this] {
        WinterThemePreferences *preferences = WinterThemeScope::of(this);
        if (!preferences)
            return;
        // build() sets m_preferences, so while that object lives later calls skip this branch and
        // only refresh.
        if (!m_preferences) {
            build(*preferences);
            loadRewards();
        }
        // Needed right after build() too: the chips are created unmarked and get their checked
        // state here for the first time.
        refresh();
    });
}

// Waiting code holds weak pointers and tests expired(), so what tells it the page is gone is the
// release of m_alive with the other members, not the value written here.
WinterSettingsScreen::~WinterSettingsScreen() { *m_alive = false; }

// Wraps a conditional row in a HeightReveal and files it under its name. A row without a condition
// is returned as it is and gets no entry, which is why rowShown() has a second lookup. m_reveals
// and m_shownWhen must grow together, because refresh() pairs them by index.
QWidget *WinterSettingsScreen::row(const QString &name, QWidget *content, std::function<bool()> shownWhen)
{
    if (!shownWhen)
        return content;
    auto *reveal = new HeightReveal(content, HeightReveal::Anchor::top);
    reveal->setObjectName(name + QStringLiteral("-reveal"));
    // Sets the opening state without the motion that refresh() uses for later changes.
    reveal->setRevealedNow(shownWhen());
    m_reveals.append({name, reveal});
    // Moved last, since the condition is still called above and would be empty after the move.
    m_shownWhen.append(std::move(shownWhen));
    return reveal;
}

void WinterSettingsScreen::build(WinterThemePreferences &p)
{
    m_preferences = &p;
    // Closures stored in the widgets and lists outlive this call, so they capture this pointer by
    // value. The local helpers group, toggle, chooser and choices may capture by reference because
    // they run only inside build().
    WinterThemePreferences *prefs = &p;
    m_preview = new WinterAppearancePreview(p);
    m_column->addWidget(m_preview);

    // The card that new rows go into. Each group() call points it at a fresh one, so a group has
    // to be opened before its first row is added.
    QVBoxLayout *card = nullptr;
    const auto group = [&](const QString &title) {
        // An untitled group gets a plain gap where the heading would stand.
        if (!title.isEmpty())
            m_column->addWidget(caption(title));
        else
            m_column->addSpacing(16);
        auto *rows = new QWidget;
        card = new QVBoxLayout(rows);
        card->setContentsMargins(0, 4, 0, 4);
        card->setSpacing(0);
        m_column->addWidget(new VelminaGlassCard(rows, 20, QMargins(0, 0, 0, 0)));
    };
    const auto toggle = [&](VelminaIcon icon, const QString &title, std::function<QString()> subtitle,
                            std::function<bool()> value, std::function<void(bool)> set,
                            std::function<bool()> shownWhen = {}) {
        const QString shownTitle = l10n::tr(title);
        auto *glyph = new SemanticSettingsIcon({.icon = icon, .color = std::nullopt, .label = shownTitle});
        // The icon in the main text colour of the theme shown now.
        whenThemed(glyph, [](QWidget *w) {
            static_cast<SemanticSettingsIcon *>(w)->setColor(VelminaColors::of(w).textMain);
        });
        auto *tile = new VelminaSwitchListTile(shownTitle, value(), [set](bool on) { set(on); },
                                               subtitle ? subtitle() : QString(), glyph);
        tile->setObjectName(QStringLiteral("winter-toggle"));
        // Keyed by the untranslated title, so toggle() and rowShown() find the row in every
        // language. Titles must be unique: a second row with the same one would replace the first
        // in this map.
        m_toggles.insert(title, tile);
        m_updates.append([tile, value, subtitle] {
            // Taken from the preference and not from the click, so the tile also follows changes
            // made elsewhere, such as a reset.
            tile->setValue(value());
            if (subtitle)
                tile->setSubtitle(subtitle());
        });
        card->addWidget(row(title, tile, std::move(shownWhen)));
    };
    // Both helpers return closures, so the preference is read or written when a row calls them,
    // not while building. One getter can thus serve two rows: option(animateSnow) is the value of
    // the animation switch and the visibility condition of the battery row below it.
    const auto option = [prefs](WinterSwitch which) { return [prefs, which] { return prefs->option(which); }; };
    const auto setOption = [prefs](WinterSwitch which) {
        return [prefs, which](bool on) { prefs->setOption(which, on); };
    };
    // Keeps the bare pointer and translates on each call, so the argument must outlive the page,
    // as a string literal does.
    const auto fixed = [](const char *text) {
        return [text] { return l10n::tr(QString::fromUtf8(text)); };
    };
    const auto chooser = [&](WinterChooser which, std::function<bool()> shownWhen) {
        auto *strip = new WinterSamples(which, p);
        m_samples << strip;
        // The strip's own object name doubles as the row name, so samples() and rowShown() take
        // the same key.
        card->addWidget(row(strip->objectName(), strip, std::move(shownWhen)));
    };
    const auto snowOn = [prefs] { return prefs->snow() != WinterSnow::off; };
    const auto garlandsOn = option(WinterSwitch::garlands);

    group({});
    toggle(hugeIcon(62857), QStringLiteral("Зима в приложении"), [prefs] { return prefs->status(); },
           [prefs] { return prefs->active(); }, [prefs](bool on) { prefs->setActive(on); });
    toggle(hugeIcon(62708), QStringLiteral("Анимация зимы"),
           [prefs] {
               return l10n::tr(prefs->option(WinterSwitch::animateSnow)
                                   ? QStringLiteral("Снег падает, огни мерцают, камин горит")
                                   : QStringLiteral("Снег и огни неподвижны"));
           },
           option(WinterSwitch::animateSnow), setOption(WinterSwitch::animateSnow));
    toggle(hugeIcon(62572), QStringLiteral("Беречь заряд"), fixed("Замирать под нагрузкой и при энергосбережении"),
           option(WinterSwitch::saveBattery), setOption(WinterSwitch::saveBattery), option(WinterSwitch::animateSnow));
    toggle(iconly(59674), QStringLiteral("Включать 1 декабря"), fixed("Само, сразу после полуночи"),
           option(WinterSwitch::automatic), setOption(WinterSwitch::automatic));
    toggle(iconly(59711), QStringLiteral("Напомнить о начале зимы"), fixed("Одно уведомление 1 декабря, без звука"),
           option(WinterSwitch::notifications), setOption(WinterSwitch::notifications));

    // A choice row of chips: every option's label, the current one marked;
    // the current one tapped again writes it again.
    const auto choices = [&]<class E>(const QString &name, const char *title, std::function<E()> get,
                                      std::function<void(E)> set, std::function<bool()> shownWhen) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 10, 16, 10);
        column->setSpacing(8);
        // A null title leaves out the caption, as for the snow choice, which stands directly under
        // its group heading.
        if (title)
            column->addWidget(choiceCaption(l10n::tr(QString::fromUtf8(title))));
        auto *wrap = new ChipWrap;
        QList<QAbstractButton *> chips;
        for (E value : winterChoices<E>()) {
            auto *chip = new SettingsChip(trLabel(value));
            chip->setObjectName(name + QLatin1Char('-') + winterName(value));
            QObject::connect(chip, &QAbstractButton::clicked, chip, [set, value] { set(value); });
            wrap->add(chip);
            chips << chip;
            // A chip is marked when the preference equals its own value. Chips know nothing of
            // each other: one pass of refresh() unmarks the old one and marks the new one.
            m_updates.append([chip, get, value] { chip->setChecked(get() == value); });
        }
        column->addWidget(wrap);
        m_chips.insert(name, chips);
        card->addWidget(row(name, box, std::move(shownWhen)));
    };

    group(l10n::tr(QStringLiteral("Снег")));
    // The enum is named through operator() because it cannot be deduced from a lambda passed where
    // a std::function is expected.
    choices.operator()<WinterSnow>(
        QStringLiteral("snow"), nullptr, [prefs] { return prefs->snow(); }, [prefs](WinterSnow v) { prefs->setSnow(v); },
        {});
    choices.operator()<WinterFlake>(
        QStringLiteral("flake"), "Какой снег", [prefs] { return prefs->flake(); },
        [prefs](WinterFlake v) { prefs->setFlake(v); }, snowOn);
    choices.operator()<WinterWind>(
        QStringLiteral("wind"), "Ветер", [prefs] { return prefs->wind(); }, [prefs](WinterWind v) { prefs->setWind(v); },
        snowOn);

    group(l10n::tr(QStringLiteral("Гирлянды")));
    // The garland glyph has no artwork in the app's icon set; the winter
    // entry's own glyph stands in.
    toggle(iconly(59692), QStringLiteral("Гирлянды"), {}, option(WinterSwitch::garlands),
           setOption(WinterSwitch::garlands));
    toggle(iconly(59721), QStringLiteral("На аватарах"), fixed("Чаты, контакты, звонки, группы и каналы"),
           option(WinterSwitch::avatarGarlands), setOption(WinterSwitch::avatarGarlands), garlandsOn);
    toggle(hugeIcon(62553), QStringLiteral("На шапках экранов"), {}, option(WinterSwitch::headerGarlands),
           setOption(WinterSwitch::headerGarlands), garlandsOn);
    chooser(WinterChooser::garlands, garlandsOn);
    choices.operator()<WinterGarlandMotion>(
        QStringLiteral("garlandMotion"), "Как светят", [prefs] { return prefs->garlandMotion(); },
        [prefs](WinterGarlandMotion v) { prefs->setGarlandMotion(v); }, garlandsOn);

    group(l10n::tr(QStringLiteral("Шапка над буквой «В»")));
    toggle(hugeIcon(62244), QStringLiteral("Надеть шапку"), {}, option(WinterSwitch::hat), setOption(WinterSwitch::hat));
    chooser(WinterChooser::hats, option(WinterSwitch::hat));

    group(l10n::tr(QStringLiteral("Цвета")));
    toggle(hugeIcon(62640), QStringLiteral("Зимняя палитра"), fixed("Ваша палитра вернётся, когда зима выключится"),
           option(WinterSwitch::colors), setOption(WinterSwitch::colors));
    chooser(WinterChooser::palettes, option(WinterSwitch::colors));

    group(l10n::tr(QStringLiteral("Переписка")));
    toggle(iconly(59700), QStringLiteral("Зимний узор на фоне"), fixed("Рисуется поверх ваших обоев"),
           option(WinterSwitch::wallpaper), setOption(WinterSwitch::wallpaper));
    chooser(WinterChooser::wallpapers, option(WinterSwitch::wallpaper));
    toggle(iconly(59682), QStringLiteral("Снег на сообщениях"), {}, option(WinterSwitch::snowCaps),
           setOption(WinterSwitch::snowCaps));

    group(l10n::tr(QStringLiteral("Где ещё")));
    toggle(iconly(59675), QStringLiteral("Звонки и видеозвонки"), {}, option(WinterSwitch::calls),
           setOption(WinterSwitch::calls));
    toggle(hugeIcon(62443), QStringLiteral("Ёлка в меню"), fixed("Вкладка «Ёлка» вверху экрана «Меню»"),
           option(WinterSwitch::tree), setOption(WinterSwitch::tree));

    m_column->addSpacing(16);
    auto *reset = new ResetButton(l10n::tr(QStringLiteral("Сбросить зимние настройки")));
    m_reset = reset;
    // Weak on purpose: a strong copy stored in the connection would itself keep the flag alive,
    // and expired() could not report that the page has gone.
    const std::weak_ptr<bool> alive = m_alive;
    connect(reset, &QAbstractButton::clicked, this, [this, prefs, alive] {
        prefs->reset();
        // The page may have gone while the reset ran.
        if (alive.expired() || !isVisible())
            return;
        if (OverlayHost *host = OverlayHost::of(this))
            host->replaceSnack(l10n::tr(QStringLiteral("Зимние настройки сброшены")));
    });
    m_column->addWidget(reset, 0, Qt::AlignHCenter);
    // Takes up the leftover height, so the rows stay packed at the top.
    m_column->addStretch(1);

    // The game announces its own changes apart from the preferences, and the strips' lock marks
    // depend on it. Without a scope or a game the page simply goes without this trigger.
    if (const WinterThemeScope *scope = WinterThemeScope::nearest(this); scope && scope->game())
        connect(scope->game(), &WinterGame::changed, this, &WinterSettingsScreen::refresh);
}

void WinterSettingsScreen::loadRewards()
{
    WinterThemeScope *scope = WinterThemeScope::nearest(this);
    // Read once: the lock marks follow the account signed in on opening.
    const QString account = scope ? scope->accountId() : QString();
    // A null scope yields an empty account, so the first test also guards the dereference in the
    // second.
    if (account.isEmpty() || !scope->game())
        return;
    QPointer<WinterGame> game = scope->game();
    WinterBackup *backup = scope->backup();
    const std::weak_ptr<bool> alive = m_alive;
    // The lambda captures nothing and takes all it needs as parameters: these are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawnDetached([](QPointer<WinterGame> game, WinterBackup *backup, QString account, std::weak_ptr<bool> alive,
                     WinterSettingsScreen *self) -> QCoro::Task<> {
        // The restore is awaited first, so load() starts only after it ends; with no backup the
        // load runs straight away.
        if (backup)
            co_await backup->restore(account);
        // Tested after the wait, since the game may have been destroyed during it.
        if (game)
            game->load(account);
        // Placed after the load, so the rewards are loaded even if the page was closed meanwhile;
        // only the lines below touch the page.
        if (alive.expired())
            co_return;
        self->m_rewardsLoaded = true;
        self->refresh();
    }(game, backup, account, alive, this));
}

void WinterSettingsScreen::refresh()
{
    // m_preferences also turns null when the preferences object is destroyed, and the closures
    // below hold a raw pointer to it.
    if (!m_preferences)
        return;
    // Hidden rows are updated as well, so they already show current values when they are revealed
    // again.
    for (const std::function<void()> &update : m_updates)
        update();
    for (qsizetype i = 0; i < m_reveals.size(); ++i) {
        HeightReveal *reveal = m_reveals[i].second;
        const bool shown = m_shownWhen[i]();
        // Only a real change starts the motion; a refresh caused by some other setting leaves the
        // row alone.
        if (reveal->revealed() != shown)
            reveal->setRevealed(shown, kMotion, QEasingCurve::InOutCubic);
    }
    for (WinterSamples *strip : m_samples)
        strip->refresh();
    if (m_preview)
        m_preview->refresh();
}

VelminaSwitchListTile *WinterSettingsScreen::toggle(const QString &title) const { return m_toggles.value(title); }

QList<QAbstractButton *> WinterSettingsScreen::chips(const QString &option) const { return m_chips.value(option); }

// Conditional rows answer from their reveal; a row known only to the maps has no condition and
// counts as shown. "flake" follows its reveal, "snow" is true once built, and an unknown name
// gives false.
bool WinterSettingsScreen::rowShown(const QString &row) const
{
    for (const auto &[name, reveal] : m_reveals) {
        if (name == row)
            return reveal->revealed();
    }
    return m_toggles.contains(row) || m_chips.contains(row);
}

bool WinterSettingsScreen::animating() const
{
    return std::any_of(m_reveals.begin(), m_reveals.end(), [](const auto &entry) { return entry.second->animating(); });
}

void WinterSettingsScreen::finishAnimations()
{
    for (const auto &entry : m_reveals)
        entry.second->finishAnimation();
}

WinterSamples *WinterSettingsScreen::samples(const QString &objectName) const
{
    for (WinterSamples *strip : m_samples) {
        if (strip->objectName() == objectName)
            return strip;
    }
    return nullptr;
}

} // namespace velmina
