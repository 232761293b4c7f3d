#include "ui/settings/appearance_settings_screen.h"

#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/settings/appearance_settings.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "config/app_font_config.h"
#include "theme/app_color_palette.h"
#include "theme/chat_wallpaper_catalog.h"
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
#include "ui/settings/settings_rows.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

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

int scalePercent(double scale) { return static_cast<int>(std::lround(scale * 100)); }

int scalePosition(double scale)
{
    const int percent = std::clamp(scalePercent(scale), kAppScaleMinPercent, kAppScaleMaxPercent);
    return (percent - kAppScaleMinPercent + kAppScaleStepPercent / 2) / kAppScaleStepPercent;
}

QString chatIdOf(const ChatPtr &chat) { return chat ? chat->id : QString(); }

// The sheet's body: a header over rows that close it with their value.
QWidget *sheetBody(const QString &title, const QString &subtitle, const QString &name)
{
    auto *body = new QWidget;
    body->setObjectName(name);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader({.title = title, .subtitle = subtitle}));
    return body;
}

void closeSheetWith(QWidget *inside, const QVariant &value)
{
    if (OverlayLayer *layer = OverlayLayer::enclosing(inside))
        layer->close(value);
}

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
    static const QList<ChatThemePreset> none;
    if (page->window() == page)
        return none;
    return ChatLook::of(page)->themes().presets();
}

} // namespace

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

int appearanceThemeIndex(const QString &mode)
{
    const QList<AppearanceThemeChoice> choices = appearanceThemeChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].id == mode)
            return i;
    return 0;
}

QString wallpaperTitle(const std::optional<QString> &id, const QList<ChatThemePreset> &presets)
{
    const QString key = id.value_or(QString()).trimmed();
    if (key.isEmpty() || key == u"default" || key == u"chat_app_default" || key == u"pets_default" ||
        key == u"pets_light" || key == u"pets_dark")
        return l10n::tr(QStringLiteral("По умолчанию"));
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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppearanceRow::setSubtitle(const QString &subtitle)
{
    if (m_subtitle == subtitle)
        return;
    m_subtitle = subtitle;
    updateGeometry();
    update();
}

void AppearanceRow::setLeading(QWidget *widget)
{
    m_leading = widget;
    widget->setParent(this);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->show();
    resizeEvent(nullptr);
    updateGeometry();
}

QSize AppearanceRow::sizeHint() const
{
    const int leading = m_leading ? m_leading->height() + 16 : 0;
    return {240, std::max(m_subtitle.isEmpty() ? 48 : 62, leading)};
}

void AppearanceRow::resizeEvent(QResizeEvent *)
{
    if (m_leading)
        m_leading->move(12, (height() - m_leading->height()) / 2);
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
    const int left = m_leading ? m_leading->width() + 24 : 16;
    const int right = width() - 40;
    QFont title = theme.textTheme.bodyMedium.withSize(16).withWeight(QFont::Medium).font();
    QFont sub = theme.textTheme.bodyMedium.withSize(13).font();
    const int titleHeight = QFontMetrics(title).height();
    const int subHeight = m_subtitle.isEmpty() ? 0 : QFontMetrics(sub).height() + 2;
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

GlobalAppearancePreview::GlobalAppearancePreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appearance-preview"));
    setMinimumHeight(188);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(l10n::tr(QStringLiteral("Превью оформления")));
}

QRect GlobalAppearancePreview::accentRect() const { return {width() - 108, height() - 40, 92, 28}; }

void GlobalAppearancePreview::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    const VelminaTheme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, 18, 18);
    p.setClipPath(clip);
    p.fillRect(rect(), c.bgBody);
    // The bar.
    p.fillRect(QRect(0, 0, width(), 36), c.surface);
    p.setPen(c.textMain);
    p.setFont(theme.textTheme.bodyMedium.withSize(14).withWeight(QFont::DemiBold).font());
    p.drawText(QRect(16, 0, width() - 32, 36), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Velmina"));
    // Two chat rows.
    const int listWidth = std::min(width() / 2, 200);
    for (int i = 0; i < 2; ++i) {
        const int y = 46 + i * 44;
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? c.accent : c.msgIn);
        p.drawEllipse(QRectF(14, y, 32, 32));
        p.setBrush(c.textMain);
        p.drawRoundedRect(QRectF(54, y + 6, listWidth - 70, 8), 4, 4);
        p.setBrush(c.textSec);
        p.drawRoundedRect(QRectF(54, y + 20, (listWidth - 70) * 0.7, 6), 3, 3);
    }
    // A bubble each way, on the chat's side.
    const int chatLeft = listWidth + 12;
    const int chatWidth = width() - chatLeft - 12;
    p.setBrush(c.msgIn);
    p.drawRoundedRect(QRectF(chatLeft, 48, chatWidth * 0.62, 30), 12, 12);
    p.setBrush(c.msgOut);
    p.drawRoundedRect(QRectF(chatLeft + chatWidth * 0.34, 86, chatWidth * 0.66, 30), 12, 12);
    // The accent's button.
    p.setBrush(c.accent);
    p.drawRoundedRect(accentRect(), 14, 14);
    p.setPen(c.onPrimary());
    p.setFont(theme.textTheme.bodyMedium.withSize(12).withWeight(QFont::DemiBold).font());
    p.drawText(accentRect(), Qt::AlignCenter, l10n::tr(QStringLiteral("Кнопка")));
    p.setClipping(false);
    p.setPen(QPen(c.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 18, 18);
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

// A wallpaper of the carousel: its picture with the title under it, ringed
// in the accent while it is the chosen one.
class WallpaperCard : public QAbstractButton {
public:
    WallpaperCard(const QString &id, const QString &title) : m_thumb(new WallpaperThumbnail(id, 72, this))
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(88, 112);
        m_thumb->move(8, 6);
        m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(QPen(c.accent, 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(m_thumb->geometry()).adjusted(-3, -3, 3, 3), 16, 16);
        }
        QFont f = themeOf(this).textTheme.bodyMedium.withSize(12).font();
        p.setFont(f);
        p.setPen(isChecked() ? c.accent : c.textSec);
        p.drawText(QRect(0, 84, width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 4));
    }

private:
    WallpaperThumbnail *m_thumb;
};

} // namespace

// ---- AppearanceSettingsScreen

AppearanceSettingsScreen::AppearanceSettingsScreen(AppState &state, LocalChatOptions &options, QWidget *parent)
    : NavigatorPage(parent), m_state(state), m_options(options)
{
    setObjectName(QStringLiteral("AppearanceSettingsScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Оформление")), QStringLiteral("appearance-back"));
    m_scroll->setObjectName(QStringLiteral("appearance-scroll"));
    build();
    connect(&state, &AppState::changed, this, &AppearanceSettingsScreen::queueSync);
    connect(&options, &LocalChatOptions::changed, this, &AppearanceSettingsScreen::queueSync);
    if (Preferences *preferences = state.preferences())
        connect(preferences, &Preferences::changed, this, [this](const QString &key) {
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
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        sync();
    });
}

AppearanceSettingsScreen::~AppearanceSettingsScreen() { *m_alive = false; }

void AppearanceSettingsScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    sync();
}

void AppearanceSettingsScreen::build()
{
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("appearance-body"));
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
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(ignoreResult(navigator->push(new AppPaletteScreen(m_state), QStringLiteral("AppPaletteScreen"))));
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

    const auto scopeNow = [this] { return scope(); };
    m_reactionPlacement = new ReactionPlacementCard(m_options, scopeNow);
    column->addWidget(m_reactionPlacement);

    m_quickReaction = new QuickReactionCard;
    column->addWidget(m_quickReaction);

    column->addWidget(appearanceDemoTitle(l10n::tr(QStringLiteral("Нижняя панель")), FeatureDemo::floatingNavigation));
    m_navigation = new NavigationAppearanceEditor(
        m_options, scope(),
        [this] {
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

std::optional<QString> AppearanceSettingsScreen::scope() const
{
    const QString id = m_state.currentUserId();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

namespace {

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
            spawnDetached(ignoreResult(navigator->push(new FontSettingsScreen(m_state), QStringLiteral("FontSettingsScreen"))));
    });
    return appearanceRowsCard({m_fontRow});
}

QWidget *AppearanceSettingsScreen::conveniencesSection()
{
    QList<AppearanceOptionRows::Row> rows;
    const QPointer<LocalChatOptions> options(&m_options);
    for (const ChatConvenienceOption &entry : chatConvenienceOptions()) {
        const ChatOption option = entry.option;
        rows.append({.name = chatOptionName(option),
                     .title = entry.title,
                     .description = entry.description,
                     .demo = entry.demo,
                     .value = [this, option] { return m_options.readBool(scope(), chatOptionName(option), chatOptionDefault(option)); },
                     .change = [this, options, option](bool on) { return setChatOptionNow(options, scope(), option, on); }});
    }
    m_conveniences = new AppearanceOptionRows(rows, [this](std::function<QCoro::Task<std::optional<QString>>()> action) {
        spawnDetached(applySetting(std::move(action)));
    });
    m_conveniences->setObjectName(QStringLiteral("appearance-conveniences"));
    return m_conveniences;
}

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
        spawnDetached(applySetting(std::move(action)));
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
    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(0, 8, 0, 0);
    chips->setSpacing(8);
    const std::pair<LiquidGlassPreference, QString> modes[] = {
        {LiquidGlassPreference::automatic, l10n::tr(QStringLiteral("Авто"))},
        {LiquidGlassPreference::on, l10n::tr(QStringLiteral("Вкл."))},
        {LiquidGlassPreference::off, l10n::tr(QStringLiteral("Выкл."))},
    };
    for (const auto &[mode, title] : modes) {
        auto *chip = new AppearanceChip(title);
        chip->setObjectName(QStringLiteral("appearance-glass-") + liquidGlassPreferenceName(mode));
        chip->setProperty("mode", static_cast<int>(mode));
        connect(chip, &QAbstractButton::clicked, this, [this, chip, mode] {
            // The chip shows what is stored, not the click.
            chip->setChecked(!chip->isChecked());
            if (Preferences *preferences = m_state.preferences(); preferences && loadLiquidGlassPreference(*preferences) == mode)
                return;
            spawnDetached(applySetting([this, mode] { return storeLiquidGlass(mode); }));
        });
        m_glassChips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // The look of the glass, shown while the glass is on.
    m_lookBlock = new QWidget;
    m_lookBlock->setObjectName(QStringLiteral("appearance-glass-look"));
    auto *look = new QVBoxLayout(m_lookBlock);
    look->setContentsMargins(0, 12, 0, 0);
    look->setSpacing(6);
    look->addWidget(settingsLabel(l10n::tr(QStringLiteral("Вид стекла")), 14, QFont::DemiBold, false));
    auto *lookChips = new QHBoxLayout;
    lookChips->setSpacing(8);
    for (const GlassLook kind : {GlassLook::clear, GlassLook::frosted}) {
        auto *chip = new AppearanceChip(glassLookLabel(kind));
        chip->setObjectName(QStringLiteral("appearance-look-") + glassLookName(kind));
        chip->setProperty("look", static_cast<int>(kind));
        connect(chip, &QAbstractButton::clicked, this, [this, chip, kind] {
            chip->setChecked(!chip->isChecked());
            if (m_look)
                m_look->setLook(kind);
        });
        m_lookChips.append(chip);
        lookChips->addWidget(chip);
    }
    lookChips->addStretch(1);
    look->addLayout(lookChips);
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
    m_blur->setRange(0, 10);
    m_blur->setPageStep(1);
    m_blurLabel = settingsLabel({}, 14, QFont::DemiBold, false);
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
        connect(row, &QAbstractButton::clicked, this, [this, choice = QString::fromLatin1(id)] {
            selectAppLanguage(choice, m_state.preferences());
            sync();
        });
        m_languageRows.append(row);
        widgets.append(row);
    }
    return appearanceRowsCard(widgets);
}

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
    line->addWidget(small);
    line->addWidget(m_scale, 1);
    line->addWidget(large);
    column->addLayout(line);
    m_scaleLabel = settingsLabel({}, 15, QFont::Bold, false);
    m_scaleLabel->setObjectName(QStringLiteral("appearance-scale-label"));
    column->addWidget(m_scaleLabel);
    QLabel *note =
        settingsLabel(l10n::tr(QStringLiteral("Заголовки, описания, кнопки и подписи масштабируются пропорционально.")),
                      13, QFont::Normal, true, true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    connect(m_scale, &QSlider::valueChanged, this, [this](int position) {
        const int percent = kAppScaleMinPercent + position * kAppScaleStepPercent;
        m_scale->setAccessibleName(QString::number(percent) + QLatin1Char('%'));
        m_scaleLabel->setText(l10n::trFormat(QStringLiteral("Масштаб интерфейса: {0}%"), {percent}));
        // Every step shows at once; the state sends one save after the drag.
        spawnDetached(m_state.appearance().setAppFontScale(percent / 100.0));
    });
    return appearanceCard(box);
}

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
    carousel->setFixedHeight(132);
    // The wheel turns the strip, and goes on to the page at its ends.
    new WheelToHorizontal(carousel);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    QStringList ids{QStringLiteral("chat_app_default")};
    for (const auto &entry : ChatPatternWallpapers::presets())
        ids.append(entry.first);
    for (const QString &id : ids) {
        auto *card = new WallpaperCard(id, wallpaperTitle(id, chatThemePresetsFor(this)));
        card->setObjectName(QStringLiteral("wallpaper-") + id);
        card->setProperty("wallpaper", id);
        connect(card, &QAbstractButton::clicked, this, [this, id, card] {
            card->setChecked(!card->isChecked()); // the chosen chat decides
            spawnDetached(applyWallpaper(id, card->text()));
        });
        m_cards.append(card);
        row->addWidget(card);
    }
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

QString AppearanceSettingsScreen::currentWallpaperOfSelected() const
{
    if (!m_selectedChatId)
        return QStringLiteral("chat_app_default");
    const QString id = m_state.wallpapers().chatWallpaperId(*m_selectedChatId).value_or(QString()).trimmed();
    return id.isEmpty() || id == u"default" ? QStringLiteral("chat_app_default") : id;
}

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

QAbstractButton *AppearanceSettingsScreen::wallpaperCard(const QString &id) const
{
    for (QAbstractButton *card : m_cards)
        if (card->property("wallpaper").toString() == id)
            return card;
    return nullptr;
}

void AppearanceSettingsScreen::sync()
{
    const QList<AppearanceThemeChoice> choices = appearanceThemeChoices();
    m_themeRow->setSubtitle(choices[appearanceThemeIndex(m_state.appearance().themeMode())].title);
    if (Preferences *preferences = m_state.preferences())
        m_paletteRow->setSubtitle(loadAppPalette(*preferences).name());
    else
        m_paletteRow->setSubtitle(AppColorPalette::classic().name());

    const QString language = AppLang::choice();
    for (AppearanceRow *row : m_languageRows) {
        row->setChecked(row->property("choice").toString() == language);
        if (row->property("choice").toString() == u"system")
            row->setSubtitle(l10n::trFormat(QStringLiteral("Сейчас: {0}"),
                                            {AppLang::code() == u"en" ? QStringLiteral("English")
                                                                      : QStringLiteral("Русский")}));
    }

    // The slider under the pointer keeps its own place while it is dragged.
    if (!m_scale->isSliderDown()) {
        const int position = scalePosition(m_state.appearance().appFontScale());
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
    const ChatPtr chat = m_selectedChatId ? m_state.chats().chatById(*m_selectedChatId) : nullptr;
    const std::optional<QString> shownWallpaper =
        chat ? m_state.wallpapers().chatWallpaperId(chat->id) : std::optional<QString>();
    m_chatLookRow->setSubtitle(chat ? m_state.chats().chatTitle(chat.get()) + QStringLiteral(" · ") +
                                          wallpaperTitle(shownWallpaper, presets)
                                    : wallpaperTitle(std::nullopt, presets));
    if (!m_chatLookThumb || m_chatLookThumb->wallpaperId() != shownWallpaper) {
        if (m_chatLookThumb)
            m_chatLookThumb->deleteLater();
        m_chatLookThumb = new WallpaperThumbnail(shownWallpaper, 56);
        m_chatLookRow->setLeading(m_chatLookThumb);
    }
    if (!m_look)
        if (VelminaGlassScope *scope = VelminaGlassScope::nearest(this); scope && scope->lookSettings()) {
            m_look = scope->lookSettings();
            connect(m_look, &GlassLookSettings::changed, this, &AppearanceSettingsScreen::queueSync);
            connect(scope, &VelminaGlassScope::changed, this, &AppearanceSettingsScreen::queueSync);
        }
    const bool lookShown = m_look && VelminaGlassScope::enabledOf(this);
    m_lookBlock->setVisible(lookShown);
    if (m_look) {
        for (QAbstractButton *chip : m_lookChips)
            chip->setChecked(chip->property("look").toInt() == static_cast<int>(m_look->look()));
        m_lookDescription->setText(glassLookDescription(m_look->look()));
        m_blurRow->setVisible(m_look->look() == GlassLook::frosted);
        if (!m_blur->isSliderDown()) {
            const QSignalBlocker quiet(m_blur);
            m_blur->setValue(static_cast<int>(std::lround(m_look->frostBlur() * 10)));
            m_blurLabel->setText(QString::number(std::lround(m_look->frostBlur() * 100)) + QStringLiteral(" %"));
        }
    }
    const LiquidGlassPreference glass =
        m_state.preferences() ? loadLiquidGlassPreference(*m_state.preferences()) : LiquidGlassPreference::automatic;
    for (QAbstractButton *chip : m_glassChips) {
        chip->setChecked(chip->property("mode").toInt() == static_cast<int>(glass));
        chip->setEnabled(!m_saving);
    }
    m_fontRow->setSubtitle(AppFontConfig::choiceFor(m_state.appearance().appFontFamily()).label);
    m_conveniences->sync(m_saving);
    m_effects->sync(m_saving);
    m_preview->update();
}

QCoro::Task<> AppearanceSettingsScreen::applySetting(std::function<QCoro::Task<std::optional<QString>>()> action)
{
    if (m_saving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    sync();
    std::optional<QString> answer;
    bool threw = false;
    try {
        answer = co_await action();
    } catch (...) {
        threw = true;
    }
    if (!*alive)
        co_return;
    if (threw)
        snack(l10n::tr(QStringLiteral("Не удалось сохранить настройку. Попробуйте ещё раз.")));
    else if (answer)
        snack(*answer);
    m_saving = false;
    sync();
}

QCoro::Task<std::optional<QString>> AppearanceSettingsScreen::storeLiquidGlass(LiquidGlassPreference value)
{
    Preferences *preferences = m_state.preferences();
    const QString refused = l10n::tr(QStringLiteral("Не удалось сохранить оформление"));
    if (!preferences)
        co_return refused;
    const LiquidGlassPreference before = loadLiquidGlassPreference(*preferences);
    if (std::optional<QString> failed = saveLiquidGlassPreference(*preferences, value)) {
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

void AppearanceSettingsScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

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
        connect(row, &QAbstractButton::clicked, row, [row, id = choice.id] { closeSheetWith(row, id); });
        body->layout()->addWidget(row);
    }
    const std::optional<QVariant> picked = co_await showAdaptiveModalSheet(this, body, pageSheetOptions(this));
    if (!*alive || !picked || picked->toString().isEmpty())
        co_return;
    std::optional<QString> answer;
    try {
        answer = co_await m_state.appearance().setThemeMode(picked->toString());
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось сохранить тему. Попробуйте ещё раз.")));
        co_return;
    }
    if (*alive && answer)
        snack(*answer);
}

QCoro::Task<std::optional<QString>> AppearanceSettingsScreen::pickChat(QString subtitle)
{
    const std::shared_ptr<bool> alive = m_alive;
    QWidget *body = sheetBody(l10n::tr(QStringLiteral("Выберите чат")), subtitle, QStringLiteral("appearance-chat-picker"));
    const ChatsState::ChatList chats = m_state.chats().sortedChats();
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
        scroll->setMinimumHeight(std::min<int>(static_cast<int>(chats->size()) * 62, 420));
        body->layout()->addWidget(scroll);
    }
    const std::optional<QVariant> picked = co_await showAdaptiveModalSheet(this, body, pageSheetOptions(this));
    if (!*alive || !picked || picked->toString().isEmpty())
        co_return std::nullopt;
    co_return picked->toString();
}

QCoro::Task<> AppearanceSettingsScreen::applyWallpaper(QString id, QString name)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString question = l10n::trFormat(QString::fromUtf8("Где поставить фон «{0}»?"), QVariantList{name});
    const std::optional<QString> chatId = co_await pickChat(question);
    if (!*alive || !chatId)
        co_return;
    try {
        co_await m_state.wallpapers().setChatWallpaper(*chatId, id);
    } catch (...) {
        if (*alive)
            snack(l10n::tr(QStringLiteral("Не удалось изменить фон. Попробуйте ещё раз.")));
        co_return;
    }
    if (!*alive)
        co_return;
    m_selectedChatId = chatId;
    sync();
    const ChatPtr chat = m_state.chats().chatById(*chatId);
    const QVariantList parts{name, chat ? m_state.chats().chatTitle(chat.get()) : QString()};
    snack(l10n::trFormat(QString::fromUtf8("Фон «{0}» установлен в чате «{1}»"), parts));
}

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
