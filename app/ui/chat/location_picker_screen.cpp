/*
 * Looks up the device's position once, shows the progress and the outcome, and pops the page with
 * the place when the user sends it. LocationPickerState runs the lookup as a coroutine and reports
 * outcomes through finish, whose changed signal makes the page copy the whole state into its
 * widgets in apply. The first showEvent starts the lookup, after the constructor has connected
 * that signal. The coroutine can outlast the page, so it tests whether the state still exists
 * after its waits before it touches a member.
 */
#include "ui/chat/location_picker_screen.h"

#include "l10n/tr.h"
#include "platform/windows_privacy.h"
#include "services/open_link.h"
#include "state/wait_guard.h"
#include "utils/async.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/bubble_attachments.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon locationGlyph() { return {0xE0C8, IconFamily::materialRounded}; }

// The fewest digits that read back as the same double, so 55.7558 stays "55.7558" with no padding
// and no lost precision.
QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Covers its parent's whole area, on the page's background.
class LocationCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelminaColors::of(this).bgBody);
    }
};

} // namespace

// Unlike %L1, a plain %1 formats numbers in the C locale, so the decimal mark is a point in every
// interface language. 55.7558 becomes "55.75580".
QString locationCoordinatesText(double latitude, double longitude)
{
    return QStringLiteral("%1, %2").arg(latitude, 0, 'f', 5).arg(longitude, 0, 'f', 5);
}

// Rounds to whole metres, halves away from zero: 14.5 gives 15 and 0.4 gives 0.
QString locationAccuracyText(double metres)
{
    return l10n::trFormat(QStringLiteral("Точность около {0} м"), {qint64(std::llround(metres))});
}

// Uses the exact coordinates and not the five-decimal text on the page, so the link loses nothing
// to rounding.
QUrl locationMapUrl(double latitude, double longitude)
{
    return mapSearchUrl(shortestNumber(latitude), shortestNumber(longitude));
}

// Keeps a reference to the source, which must outlive this object. Until finish runs, the state is
// loading and shows the searching text.
LocationPickerState::LocationPickerState(PositionSource &source, std::function<QCoro::Task<bool>()> windowsAllows,
                                         QString deniedText, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_windowsAllows(std::move(windowsAllows))
    , m_deniedText(std::move(deniedText))
    , m_status(l10n::tr(QStringLiteral("Определение местоположения...")))
{
}

LocationPickerState::~LocationPickerState() { *m_alive = false; }

// Ends the lookup with a status text. The fields are set before the signal because the page reads
// them in its slot. A denial sticks: once set, a later call with denied false does not clear it.
void LocationPickerState::finish(QString status, bool denied)
{
    m_status = std::move(status);
    m_permissionDenied = m_permissionDenied || denied;
    m_loading = false;
    Q_EMIT changed();
}

// Goes through the checks in order: the system's privacy setting, the location service, the app's
// permission, then the reading itself. The first one that fails sets the status and ends the run,
// so a later step can count on the earlier ones.
QCoro::Task<> LocationPickerState::determinePosition()
{
    // The weak pointer lives in the coroutine's own frame and can be tested after the object has
    // gone. m_alive is the only shared owner and is destroyed with the object, which makes
    // expired() true.
    const std::weak_ptr<bool> alive = m_alive;
    // An empty function skips this check and goes straight to the source.
    if (m_windowsAllows) {
        auto asking = m_windowsAllows();
        const bool allowed = co_await std::move(asking);
        // Tested before the answer is used, since finish and m_deniedText belong to an object that
        // may have been destroyed during the wait.
        if (alive.expired())
            co_return;
        if (!allowed) {
            finish(m_deniedText, true);
            co_return;
        }
    }
    // A service that is switched off is not a denial: with false the permission panel stays
    // hidden, and the page shows its "not determined" view with the settings button.
    if (!m_source.serviceEnabled()) {
        finish(l10n::tr(QStringLiteral("Службы геолокации отключены.")), false);
        co_return;
    }
    LocationPermission permission = m_source.permission();
    // Only a plain denial leads to a request. A permanent one skips the request and is handled
    // below.
    if (permission == LocationPermission::denied) {
        auto request = m_source.requestPermission();
        permission = co_await std::move(request);
        if (alive.expired())
            co_return;
        if (permission == LocationPermission::denied) {
            finish(l10n::tr(QStringLiteral("Нет доступа к геолокации.")), true);
            co_return;
        }
    }
    // Catches a permanent denial from either place: the first reading of the permission or the
    // answer to the request.
    if (permission == LocationPermission::deniedForever) {
        finish(l10n::tr(QStringLiteral("Доступ к геолокации запрещен навсегда.")), true);
        co_return;
    }
    // Both start as "nothing found, not denied", so an error that the handlers below swallow ends
    // in the general failure text.
    std::optional<GeoPosition> found;
    bool accessDenied = false;
    try {
        auto reading = m_source.currentPosition();
        found = co_await std::move(reading);
    } catch (const PositionError &error) {
        // Only noted here, not reported: the state may have gone during the wait, and finish must
        // not run before the alive test after the try block.
        accessDenied = error.kind == PositionError::Kind::access;
    } catch (const StaleAnswer &) {
        // Passed on to whoever runs the task. Without this handler the catch-all below would
        // swallow it and the lookup would go on to report a failure. On this path finish is not
        // called.
        throw;
    } catch (...) {
    }
    if (alive.expired())
        co_return;
    // An access error from the reading counts as a denial even though the permission check had
    // passed, so the permission panel appears.
    if (accessDenied) {
        finish(l10n::tr(QStringLiteral("Нет доступа к геолокации.")), true);
        co_return;
    }
    if (!found) {
        finish(l10n::tr(QStringLiteral("Ошибка при получении локации.")), false);
        co_return;
    }
    // Stored before finish, because the slot on changed reads the position to fill the page and
    // enable sending.
    m_position = found;
    finish(l10n::tr(QStringLiteral("Моё местоположение")), false);
}

// The address is the status text, which after a successful lookup is the translated "my location"
// label and not a street address.
std::optional<Json> LocationPickerState::result() const
{
    if (!m_position)
        return std::nullopt;
    return Json{{"lat", m_position->latitude}, {"lng", m_position->longitude}, {"address", toStd(m_status)}};
}

// With no openSettings given, the settings buttons open the system's privacy page for location.
LocationPickerScreen::LocationPickerScreen(std::unique_ptr<PositionSource> source,
                                           std::function<QCoro::Task<bool>()> windowsAllows, UrlLauncher &launcher,
                                           std::function<void()> openSettings, QWidget *parent)
    : NavigatorPage(parent)
    , m_source(std::move(source))
    , m_launcher(launcher)
    , m_openSettings(openSettings ? std::move(openSettings)
                                  : std::function<void()>([] { openPrivacySettings(WindowsDevice::location); }))
{
    setObjectName(QStringLiteral("location-picker"));
    // The state holds a reference to *m_source. In the class m_source is declared ahead of
    // m_state, so it is created first and destroyed last.
    m_state = std::make_unique<LocationPickerState>(*m_source, std::move(windowsAllows),
                                                    l10n::tr(mediaAccessDeniedText(WindowsDevice::location)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar: back and the title.
    auto *bar = new QWidget;
    bar->setMinimumHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 16, 4);
    auto *back = makeThemedIconButton(VelminaIcon{0xE5C4, IconFamily::materialRounded}, 22,
                                      l10n::tr(QStringLiteral("Назад")), 44);
    back->setObjectName(QStringLiteral("location-back"));
    // Pops without a value, so the back button returns no location.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    barRow->addWidget(back);
    auto *title = toolSheetLabel(l10n::tr(QStringLiteral("Отправить геолокацию")), 20, true, ToolSheetInk::main);
    title->setWordWrap(true);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    // The body: the place, with the loading cover or the permission panel over it.
    auto *body = new QWidget;
    auto *stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    // The place, the loading cover and the permission panel share one grid cell. Later siblings
    // lie on top, and the two covers paint their whole area, so showing one hides the place
    // without changing the layout.
    m_place = new QWidget;
    auto *place = new QVBoxLayout(m_place);
    place->setContentsMargins(24, 24, 24, 24);
    place->setSpacing(10);
    place->addStretch(1);
    auto *icon = new QLabel;
    whenThemed(icon, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(locationGlyph(), 64, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    place->addWidget(icon, 0, Qt::AlignHCenter);
    m_placeTitle = toolSheetLabel(QString(), 18, true, ToolSheetInk::main);
    m_placeTitle->setObjectName(QStringLiteral("location-coordinates"));
    m_placeTitle->setAlignment(Qt::AlignCenter);
    m_placeTitle->setWordWrap(true);
    place->addWidget(m_placeTitle);
    m_placeLine = toolSheetLabel(QString(), 14, false, ToolSheetInk::secondary);
    m_placeLine->setObjectName(QStringLiteral("location-accuracy"));
    m_placeLine->setAlignment(Qt::AlignCenter);
    m_placeLine->setWordWrap(true);
    place->addWidget(m_placeLine);
    m_placeButton = makeOutlinedButton(QString());
    m_placeButton->setObjectName(QStringLiteral("location-place-action"));
    // The action is chosen at the time of the click by the same test that apply uses for the
    // label: a known position opens the map, none opens the settings.
    connect(m_placeButton, &QPushButton::clicked, this, [this] {
        const auto &position = m_state->position();
        if (position)
            openLink(LinkContext{.launcher = m_launcher}, locationMapUrl(position->latitude, position->longitude));
        else
            m_openSettings();
    });
    place->addWidget(m_placeButton, 0, Qt::AlignHCenter);
    place->addStretch(1);
    stack->addWidget(m_place, 0, 0);

    m_loadingCover = new LocationCover;
    auto *loading = new QVBoxLayout(m_loadingCover);
    loading->addWidget(new VelminaSpinner(36, 3), 0, Qt::AlignCenter);
    stack->addWidget(m_loadingCover, 0, 0);

    m_permissionPanel = new LocationCover;
    m_permissionPanel->setObjectName(QStringLiteral("location-permission-panel"));
    auto *panelOuter = new QVBoxLayout(m_permissionPanel);
    auto *panel = new QWidget;
    // At most 380 wide, and as wide as the window allows up to that.
    panel->setMaximumWidth(380);
    panel->setMinimumWidth(300);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setSpacing(14);
    auto *panelIcon = new QLabel;
    whenThemed(panelIcon, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(locationGlyph(), 48, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    panelColumn->addWidget(panelIcon, 0, Qt::AlignHCenter);
    auto *panelText = toolSheetLabel(l10n::tr(QStringLiteral("Доступ к геолокации запрещен")), 16, true, ToolSheetInk::main);
    panelText->setAlignment(Qt::AlignCenter);
    panelText->setWordWrap(true);
    panelColumn->addWidget(panelText);
    auto *settings = new VelminaFilledButton(l10n::tr(QStringLiteral("Открыть настройки")),
                                             [this] { m_openSettings(); });
    settings->setObjectName(QStringLiteral("location-open-settings"));
    panelColumn->addWidget(settings);
    panelOuter->addStretch(1);
    panelOuter->addWidget(panel, 0, Qt::AlignHCenter);
    panelOuter->addStretch(1);
    stack->addWidget(m_permissionPanel, 0, 0);
    column->addWidget(body, 1);

    // The send panel along the bottom.
    auto *sendPanel = new QWidget;
    sendPanel->setObjectName(QStringLiteral("location-send-panel"));
    auto *send = new QVBoxLayout(sendPanel);
    send->setContentsMargins(20, 14, 20, 16);
    send->setSpacing(8);
    auto *heading = new QHBoxLayout;
    auto *headingIcon = new QLabel;
    whenThemed(headingIcon, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(locationGlyph(), 20, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    heading->addWidget(headingIcon);
    heading->addWidget(toolSheetLabel(l10n::tr(QStringLiteral("Текущее местоположение")), 16, true, ToolSheetInk::main), 1);
    send->addLayout(heading);
    m_status = toolSheetLabel(QString(), 14, false, ToolSheetInk::secondary);
    m_status->setObjectName(QStringLiteral("location-status"));
    m_status->setWordWrap(true);
    send->addWidget(m_status);
    // Reads the result again at the click and does nothing without a position or a navigator. The
    // JSON fields are repacked into a QVariantMap, since the page's return value travels as a
    // QVariant.
    m_send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")), [this] {
        const std::optional<Json> location = m_state->result();
        Navigator *navigator = Navigator::of(this);
        if (!location || !navigator)
            return;
        QVariantMap map{{QStringLiteral("lat"), (*location)["lat"].get<double>()},
                        {QStringLiteral("lng"), (*location)["lng"].get<double>()},
                        {QStringLiteral("address"), toQString((*location)["address"].get<std::string>())}};
        navigator->pop(QVariant(map));
    });
    m_send->setObjectName(QStringLiteral("location-send"));
    send->addWidget(m_send);
    column->addWidget(sendPanel);

    // The state has not emitted anything yet, so apply is called once by hand. Otherwise the
    // labels would stay empty and the covers would not match the loading state.
    connect(m_state.get(), &LocationPickerState::changed, this, &LocationPickerScreen::apply);
    apply();
}

LocationPickerScreen::~LocationPickerScreen() = default;

void LocationPickerScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // The exchange returns the old value: false on the first show, which goes on, and true on
    // later ones. A page that is hidden and shown again does not start a second lookup.
    if (std::exchange(m_started, true))
        return;
    // Nothing waits for the task here; the coroutine's own checks deal with a page that closes
    // before it ends.
    spawnDetached(m_state->determinePosition());
}

// The page paints the send panel's background itself, underneath its children, so the panel can
// stay a plain QWidget found by its object name.
void LocationPickerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VelminaColors &colors = VelminaColors::of(this);
    painter.fillRect(rect(), colors.bgBody);
    // The send panel's surface and the thin rule along its top.
    if (QWidget *panel = findChild<QWidget *>(QStringLiteral("location-send-panel"))) {
        // The panel is a direct child of the page, so its geometry is already in the page's
        // coordinates.
        const QRect area = panel->geometry();
        painter.fillRect(area, colors.surface);
        painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), colors.border);
    }
}

// Rewrites every changing widget from the current state and keeps nothing of its own, so it can
// run at any time. During loading it sets the "not determined" texts too, but the loading cover
// hides them.
void LocationPickerScreen::apply()
{
    const auto &position = m_state->position();
    if (position) {
        m_placeTitle->setText(locationCoordinatesText(position->latitude, position->longitude));
        m_placeLine->setText(locationAccuracyText(position->accuracy));
        m_placeButton->setText(l10n::tr(QStringLiteral("Посмотреть на карте")));
    } else {
        m_placeTitle->setText(l10n::tr(QStringLiteral("Местоположение не определено")));
        m_placeLine->setText(l10n::tr(QStringLiteral("Проверьте, включена ли геолокация в параметрах Windows.")));
        m_placeButton->setText(l10n::tr(QStringLiteral("Параметры Windows")));
    }
    m_loadingCover->setVisible(m_state->loading());
    // Held back until loading ends, so the two covers are not visible together. Failures other
    // than a denial leave the place view uncovered, with its settings button.
    m_permissionPanel->setVisible(!m_state->loading() && m_state->permissionDenied());
    m_status->setText(m_state->status());
    // Follows the position and not the loading flag, so a failed lookup leaves the button
    // disabled.
    m_send->setEnabled(position.has_value());
    update();
}

} // namespace velmina
