#include "ui/widgets/file_viewer_screen.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

namespace {
constexpr double kBarHeight = 56;
} // namespace

FileViewerScreen::FileViewerScreen(Options options, Clock &clock, QWidget *parent)
    : NavigatorPage(parent)
    , m_options(std::move(options))
    , m_clock(clock)
    , m_remaining(m_options.countdownSeconds)
{
    setObjectName(QStringLiteral("FileViewerScreen"));
    setAccessibleName(m_options.title);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_remaining)
        m_timer = m_clock.repeating(std::chrono::seconds(1), [this] { tick(); });
}

FileViewerScreen::~FileViewerScreen() = default;

void FileViewerScreen::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void FileViewerScreen::setPicture(PictureSource *pictures, QString url)
{
    m_pictures = pictures;
    m_url = std::move(url);
    if (pictures)
        connect(pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    update();
}

void FileViewerScreen::tick()
{
    if (!m_remaining)
        return;
    m_remaining = std::max<qint64>(0, *m_remaining - 1);
    update();
    if (*m_remaining == 0) {
        m_timer.reset();
        finish();
        close();
    }
}

void FileViewerScreen::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_image = QImage(); // the bytes go with the time
    if (m_options.finalAction)
        std::exchange(m_options.finalAction, {})();
}

void FileViewerScreen::close()
{
    if (isClosing())
        return;
    markClosing();
    Q_EMIT closing();
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this) {
        navigator->pop();
        return;
    }
    if (OverlayLayer *layer = OverlayLayer::enclosing(this))
        layer->close();
}

void FileViewerScreen::hideEvent(QHideEvent *event)
{
    NavigatorPage::hideEvent(event);
    // Closed: the countdown stops and the picture's bytes go.
    if (isClosing()) {
        m_timer.reset();
        m_image = QImage();
    }
}

QRectF FileViewerScreen::closeButton() const { return QRectF(8, 8, 40, 40); }

void FileViewerScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    NavigatorPage::keyPressEvent(event);
}

void FileViewerScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && closeButton().contains(event->position()))
        close();
}

void FileViewerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(8, 10, 14));
    QImage image = m_image;
    if (image.isNull() && m_pictures && !m_url.isEmpty())
        image = m_pictures->picture(m_url, static_cast<int>(std::ceil(width() * devicePixelRatioF())));
    const QRectF area = QRectF(rect()).adjusted(0, kBarHeight, 0, 0);
    if (!image.isNull()) {
        const QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    }
    // The bar: back, the title, the seconds left.
    painter.fillRect(QRectF(0, 0, width(), kBarHeight), QColor(0, 0, 0, 150));
    VelminaIcons::paint(painter, closeButton().adjusted(9, 9, -9, -9), VelminaIcons::close(), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF countdown(width() - 120, 0, 108, kBarHeight);
    const QRectF title(56, 0, std::max(0.0, countdown.left() - 64), kBarHeight);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_options.title, Qt::ElideRight, title.width()));
    if (m_remaining)
        painter.drawText(countdown, Qt::AlignRight | Qt::AlignVCenter,
                         l10n::trFormat(QStringLiteral("{0} с"), {*m_remaining}));
}

QCoro::Task<> showFileViewer(QWidget *context, FileViewerScreen *viewer)
{
    if (Navigator *navigator = context ? Navigator::of(context) : nullptr) {
        auto pushed = navigator->push(viewer, QStringLiteral("FileViewerScreen"));
        viewer->setFocus(Qt::OtherFocusReason);
        co_await std::move(pushed);
        co_return;
    }
    if (OverlayHost *host = context ? OverlayHost::of(context) : nullptr) {
        // The whole window, over a barrier of the viewer's own dark.
        auto shown = host->showPopup(viewer, [](const QRect &area) { return area; }, QColor(8, 10, 14));
        viewer->setFocus(Qt::OtherFocusReason);
        co_await std::move(shown);
        co_return;
    }
    delete viewer;
}

} // namespace velmina
