/*
 * Draws the update offer and runs it from check to dismissal. The overlay's first show schedules
 * one check; a release worth offering is stored in m_info and gets a new panel, and closing
 * records the dismissal and removes both. m_info decides the size: while it holds a value the
 * overlay fills its parent, otherwise it shrinks to nothing. It therefore has to be set or cleared
 * before fitParent() is called. The mouse transparency flag is switched along with it.
 */
#include "ui/gate/app_update_panel.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "services/open_link.h"
#include "utils/windows_log.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The card's rounded surface.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        QPainterPath path;
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside
        // the widget. At a width of 430 the path runs from 0.5 to 429.5 and the stroke covers 0 to
        // 430; without the inset its outer half would be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
        painter.fillPath(path, colors.bgSidebar);
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(path);
    }
};

// The versions in their box.
class VersionBox : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(path, VelminaColors::of(this).bgBody);
        // Only one painter may be active on a widget at a time, so this one ends before QLabel
        // opens its own to draw the text over the filled box.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Every text is built from info here and the panel keeps no copy of it, so a different release
// needs a new panel, as offer() makes.
AppUpdatePanel::AppUpdatePanel(const AppUpdateInfo &info, std::function<void()> onUpdate, std::function<void()> onClose,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AppUpdatePanel"));
    auto *card = new Card;
    card->setObjectName(QStringLiteral("app-update-card"));
    // The same 430 is given to the status layout at the end of this constructor; change the two
    // together.
    card->setMaximumWidth(430);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 22);
    column->setSpacing(0);

    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    // Colour and pixel ratio are baked into the pixmap, so it is drawn in the callback, from the
    // theme and screen of the widget it receives.
    whenThemed(icon, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(hugeIcon(0xF1A9), 44, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    column->addWidget(icon);
    column->addSpacing(16);
    // The manifest's texts are the service's: shown as plain text, never markup.
    auto *title = centredLabel(info.title, [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    column->addSpacing(10);
    auto *message = centredLabel(info.message, pageMessageStyle);
    message->setObjectName(QStringLiteral("message"));
    column->addWidget(message);
    column->addSpacing(18);
    // Gives, for example, "1.2.0 (14)  →  1.3.0 (17)": the installed version and build, then the
    // published ones.
    auto *versions = new VersionBox(info.currentVersion + QStringLiteral(" (") + QString::number(info.currentBuild)
                                    + QStringLiteral(")  →  ") + info.latestVersion + QStringLiteral(" (")
                                    + QString::number(info.latestBuild) + QStringLiteral(")"));
    versions->setObjectName(QStringLiteral("versions"));
    // A QLabel guesses by default whether its text is markup; this label is built directly, so the
    // format has to be fixed here.
    versions->setTextFormat(Qt::PlainText);
    versions->setAlignment(Qt::AlignCenter);
    versions->setContentsMargins(12, 10, 12, 10);
    applyTextStyle(versions, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    column->addWidget(versions);
    column->addSpacing(20);
    auto *update = new VelminaFilledButton(l10n::tr(QStringLiteral("Обновить приложение")), std::move(onUpdate),
                                           hugeIcon(0xF1A9));
    update->setObjectName(QStringLiteral("update"));
    update->setMinimumHeight(52);
    column->addWidget(update);
    column->addSpacing(6);
    auto *close = new QPushButton(l10n::tr(QStringLiteral("Закрыть")));
    close->setObjectName(QStringLiteral("close"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setMinimumHeight(44);
    // onClose must hold a callable, since calling an empty std::function throws. It runs inside
    // the button's click, which is why the overlay may not delete the panel at once.
    connect(close, &QPushButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    column->addWidget(close);
    column->addSpacing(8);
    // Only host and path are shown; scheme, port and query are left out. The update button still
    // opens the full address.
    auto *page = centredLabel(l10n::trFormat(QStringLiteral("Официальная страница: {0}"),
                                        {info.updatePage.host() + info.updatePage.path()}),
                         [](const QWidget *w) {
                             TextStyle style = themeOf(w).textTheme.bodySmall.withSize(12);
                             style.color = VelminaColors::of(w).textSec;
                             return style;
                         });
    page->setObjectName(QStringLiteral("page"));
    column->addWidget(page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaStatusLayout(card, 430, {20, 20, 20, 20}));
}

void AppUpdatePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

AppUpdateOverlay::AppUpdateOverlay(AppUpdateService &service, UrlLauncher &launcher, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("AppUpdateOverlay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The overlay sits in no layout of its parent, so it has to watch the parent's resize events
    // to follow its size.
    if (parent)
        parent->installEventFilter(this);
    // Without an offer the overlay takes no space and lets input through.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    resize(0, 0);
}

bool AppUpdateOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only listens: the event goes on to the parent, whose own resize handling is not
    // affected.
    if (watched == parent() && event->type() == QEvent::Resize)
        fitParent();
    return QWidget::eventFilter(watched, event);
}

void AppUpdateOverlay::fitParent()
{
    // The parent's rect() starts at 0,0 in the coordinates its children use, so it can serve
    // directly as this widget's geometry.
    if (auto *host = parentWidget(); host && m_info)
        setGeometry(host->rect());
    else
        resize(0, 0);
}

void AppUpdateOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_scheduled)
        return;
    // Set before the timer fires, so hiding and showing the overlay again starts no second check.
    // The zero timer lets the current event finish first, and is dropped if the overlay is
    // destroyed before that.
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { spawnDetached(check()); });
}

QCoro::Task<> AppUpdateOverlay::check()
{
    if (m_checking)
        co_return;
    m_checking = true;
    // The overlay may be destroyed while the service is awaited. No member may be touched after
    // the await until this pointer has been tested; the catch branch only writes to the log.
    QPointer<AppUpdateOverlay> self(this);
    std::optional<AppUpdateInfo> info;
    try {
        auto checking = m_service.check();
        info = co_await std::move(checking);
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Update check failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    m_checking = false;
    // A failed check leaves info empty, so it ends here without an offer, just like a check that
    // found nothing.
    if (info && m_service.shouldOffer(*info))
        offer(*info);
}

void AppUpdateOverlay::offer(const AppUpdateInfo &info)
{
    m_info = info;
    // An earlier offer's panel is replaced; deleting a null pointer does nothing, so the first
    // offer needs no test.
    delete m_panel;
    // Copied because info may be gone by the time the button is pressed: check() passes a local of
    // its own coroutine.
    const QUrl page = info.updatePage;
    m_panel = new AppUpdatePanel(
        info,
        [this, page] {
            LinkContext context{.launcher = m_launcher,
                                .showError = [this](const QString &text) {
                                    // Without an overlay host the error text is dropped.
                                    if (OverlayHost *host = OverlayHost::of(this))
                                        host->showSnack(text);
                                }};
            openLink(context, page, l10n::tr(QStringLiteral("Не удалось открыть страницу обновления")));
        },
        [this] { close(); }, this);
    layout()->addWidget(m_panel);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Its place among the root's layers is kept: above the pages, under the
    // notices created after it.
    fitParent();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_panel->show();
}

void AppUpdateOverlay::close()
{
    // A second click that arrives before the panel is gone finds no offer and does nothing.
    if (!m_info)
        return;
    try {
        m_service.dismiss(*m_info);
    } catch (const std::exception &error) {
        // The offer stays: closing it again tries the store again.
        WindowsLog::write(QStringLiteral("Update offer dismissal not stored: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    m_info.reset();
    // This runs inside the click of the panel's own button, so deleting at once would destroy the
    // sender while its signal is still being handled.
    if (m_panel)
        m_panel->deleteLater();
    // Cleared by hand because the QPointer would empty itself only at the later deletion; panel()
    // is null from here on.
    m_panel = nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    fitParent();
}

} // namespace velmina
