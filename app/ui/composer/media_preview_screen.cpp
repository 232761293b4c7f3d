#include "ui/composer/media_preview_screen.h"

#include "l10n/tr.h"
#include "state/media/media_names.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/media_preview_header.h"
#include "ui/composer/photo_editor_page.h"
#include "ui/composer/photo_privacy_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

constexpr int kCaptionLimit = 2000;
constexpr int kCaptionMaxHeight = 120;
// Pictures are shown, not sent, from this decode: a 12-megapixel photo is
// never held whole on the UI side.
constexpr int kShownSide = 2560;

QImage decodeForShow(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kShownSide)
        reader.setScaledSize(size.scaled(kShownSide, kShownSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

QString mediaPreviewTitle(const QString &name, MediaPreviewType type, int pageCount, int pageIndex, bool album)
{
    if (album)
        return QString::number(pageIndex + 1) + QStringLiteral(" / ") + QString::number(pageCount);
    if (type == MediaPreviewType::file)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    static const QRegularExpression madeUp(
        QStringLiteral("^(\\d{1,12}|[0-9a-fA-F-]{24,}|image_picker\\w*|scaled_\\w+|picked_\\d+_\\d+)$"));
    if (!madeUp.match(stem).hasMatch())
        return name;
    return type == MediaPreviewType::image ? l10n::tr(QStringLiteral("Фото")) : l10n::tr(QStringLiteral("Видео"));
}

void applyViewTimerAnswer(std::vector<std::optional<qint64>> &durations, int index, const QString &answer)
{
    if (index < 0 || index >= int(durations.size()))
        return;
    if (answer == u"off") {
        durations[size_t(index)].reset();
        return;
    }
    if (answer == u"all") {
        const qint64 seconds = durations[size_t(index)].value_or(10);
        for (auto &duration : durations)
            duration = seconds;
        return;
    }
    bool ok = false;
    const qint64 seconds = answer.toLongLong(&ok);
    if (ok)
        durations[size_t(index)] = seconds;
}

QString viewTimerLabel(qint64 seconds) { return l10n::trFormat(QStringLiteral("{0}с"), {seconds}); }

// ---- PreviewPhotoView

PreviewPhotoView::PreviewPhotoView(QString path, QWidget *parent) : QWidget(parent), m_path(std::move(path))
{
    setObjectName(QStringLiteral("media-preview-photo"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    spawnDetached(load());
}

PreviewPhotoView::~PreviewPhotoView() { *m_alive = false; }

void PreviewPhotoView::setPath(QString path)
{
    if (path == m_path)
        return;
    m_path = std::move(path);
    m_image = QImage();
    m_zoom = 1.0;
    update();
    spawnDetached(load());
}

QCoro::Task<> PreviewPhotoView::load()
{
    const std::weak_ptr<bool> alive = m_alive;
    const QString path = m_path;
    auto work = [path] { return decodeForShow(path); };
    auto decoding = runOnWorker<QImage>(std::move(work));
    QImage image = co_await std::move(decoding);
    if (alive.expired() || path != m_path)
        co_return;
    m_image = std::move(image);
    update();
}

void PreviewPhotoView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, m_image);
}

void PreviewPhotoView::wheelEvent(QWheelEvent *event)
{
    const double step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    m_zoom = std::clamp(m_zoom * step, 1.0, 4.0);
    update();
    event->accept();
}

// ---- MediaPreviewPage

MediaPreviewPage::MediaPreviewPage(MediaPreviewRequest request, MediaPreviewDeps deps, QWidget *parent)
    : NavigatorPage(parent), m_request(std::move(request)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("MediaPreviewScreen"));
    setFocusPolicy(Qt::StrongFocus);
    Navigator::setTranslucentPage(this);
    if (!m_deps.clock)
        m_ownClock = std::make_unique<SystemClock>();
    m_clock = m_deps.clock ? m_deps.clock : m_ownClock.get();
    m_stripPhotoMetadata = m_request.stripPhotoMetadata;
    if (!m_request.filePaths.isEmpty()) {
        m_currentFilePaths = m_request.filePaths;
        m_currentFilePath = m_currentFilePaths.front();
    } else {
        m_currentFilePaths = {m_request.filePath};
        m_currentFilePath = m_request.filePath;
    }
    m_viewDurations.assign(size_t(m_currentFilePaths.size()), std::nullopt);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("media-preview-content"));
    m_content->installEventFilter(this);
    if (m_request.type == MediaPreviewType::image) {
        for (const QString &path : m_currentFilePaths) {
            auto *view = new PreviewPhotoView(path, m_content);
            view->installEventFilter(this);
            m_photos.append(view);
        }
    } else {
        m_fileCard = new MediaFilePreviewCard(m_request.fileName, m_content);
        m_fileCard->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    m_header = new MediaPreviewHeader(this);

    m_captionBar = new QWidget(this);
    m_captionBar->setObjectName(QStringLiteral("media-preview-caption-bar"));
    auto *bar = new QHBoxLayout(m_captionBar);
    bar->setContentsMargins(16, 6, 6, 6);
    bar->setSpacing(6);
    m_caption = new QPlainTextEdit(m_captionBar);
    m_caption->setObjectName(QStringLiteral("media-preview-caption"));
    m_caption->setPlaceholderText(l10n::tr(QStringLiteral("Добавьте подпись...")));
    m_caption->setPlainText(m_request.initialCaption);
    m_caption->setFrameShape(QFrame::NoFrame);
    m_caption->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_caption->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_caption->viewport()->setAutoFillBackground(false);
    m_caption->setAutoFillBackground(false);
    whenThemed(m_caption, [](QWidget *w) {
        w->setFont(themeOf(w).textTheme.bodyLarge.font(textScaleOf(w)));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Text, VelminaColors::of(w).textMain);
        palette.setColor(QPalette::PlaceholderText, VelminaColors::of(w).mutedText());
        palette.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(palette);
    });
    connect(m_caption, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_caption->toPlainText();
        if (text.size() > kCaptionLimit) {
            QTextCursor cursor = m_caption->textCursor();
            const int at = std::min(cursor.position(), kCaptionLimit);
            m_caption->setPlainText(text.left(kCaptionLimit));
            cursor = m_caption->textCursor();
            cursor.setPosition(at);
            m_caption->setTextCursor(cursor);
        }
        layoutChildren();
    });
    bar->addWidget(m_caption, 1);
    m_send = new PreviewIconButton(composer_glyphs::send(), l10n::tr(QStringLiteral("Отправить медиа")), m_captionBar);
    m_send->setObjectName(QStringLiteral("media-preview-send"));
    m_send->setAccent(true);
    connect(m_send, &QAbstractButton::clicked, this, [this] { spawnDetached(send()); });
    bar->addWidget(m_send, 0, Qt::AlignBottom);

    m_busyLayer = new QWidget(this);
    m_busyLayer->setObjectName(QStringLiteral("media-preview-busy"));
    m_busyLayer->setAutoFillBackground(true);
    QPalette shade = m_busyLayer->palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, int(0.54 * 255)));
    m_busyLayer->setPalette(shade);
    auto *centre = new QVBoxLayout(m_busyLayer);
    centre->addWidget(new VelminaSpinner(40, 3), 0, Qt::AlignCenter);
    m_busyLayer->hide();

    rebuild();
}

MediaPreviewPage::~MediaPreviewPage() { *m_alive = false; }

bool MediaPreviewPage::isRouteCurrent() const
{
    if (isClosing())
        return false;
    Navigator *navigator = Navigator::of(this);
    return navigator && navigator->top() == this;
}

bool MediaPreviewPage::canSend() const { return isRouteCurrent() && !m_busy && !m_editing; }

QWidget *MediaPreviewPage::sendButton() const { return m_send; }

QString MediaPreviewPage::title() const
{
    return mediaPreviewTitle(m_request.fileName, m_request.type, pageCount(), m_pageIndex,
                             !m_request.filePaths.isEmpty());
}

MediaPreviewResult MediaPreviewPage::resultFor(const QString &path) const
{
    MediaPreviewResult result;
    result.caption = m_caption->toPlainText().trimmed();
    if (path != m_request.filePath)
        result.editedPath = path;
    if (!m_request.filePaths.isEmpty()) {
        result.filePaths = m_currentFilePaths;
        result.viewDurations = m_viewDurations;
    }
    result.viewDuration = m_viewDurations.empty() ? std::nullopt : m_viewDurations[size_t(m_pageIndex)];
    result.stripPhotoMetadata = m_stripPhotoMetadata;
    result.originalQuality = m_sendOriginal;
    return result;
}

void MediaPreviewPage::rebuild()
{
    const bool image = m_request.type == MediaPreviewType::image;
    MediaPreviewHeaderConfig config;
    config.title = title();
    config.isImage = image;
    const std::optional<qint64> timer = m_viewDurations.empty() ? std::nullopt : m_viewDurations[size_t(m_pageIndex)];
    if (timer)
        config.timerLabel = viewTimerLabel(*timer);
    config.onCancel = [this] { cancel(); };
    if (m_request.allowViewOnce)
        config.onTimer = [this] { spawnDetached(showViewTimerMenu()); };
    if (!m_editing)
        config.onEdit = [this] { spawnDetached(editImage()); };
    config.photoDataSelected = m_stripPhotoMetadata.value_or(false);
    if (m_stripPhotoMetadata && !m_busy && !m_editing && !isClosing())
        config.onPhotoData = [this] { spawnDetached(choosePhotoData()); };
    m_header->setConfig(std::move(config));
    for (int i = 0; i < m_photos.size(); ++i) {
        m_photos[i]->setPath(m_currentFilePaths.value(i));
        m_photos[i]->setVisible(i == m_pageIndex);
    }
    m_send->setEnabled(!m_busy && !m_editing && !isClosing());
    m_busyLayer->setVisible(m_busy);
    if (m_busy)
        m_busyLayer->raise();
    layoutChildren();
}

void MediaPreviewPage::layoutChildren()
{
    const QRect area = rect();
    const int headerHeight = MediaPreviewHeader::heightFor(this);
    m_header->setGeometry(0, 0, area.width(), headerHeight);
    const int lineHeight = QFontMetrics(m_caption->font()).lineSpacing();
    const int lines = std::clamp(int(m_caption->document()->size().height()), 1, 4);
    const int fieldHeight = std::min(kCaptionMaxHeight, lines * lineHeight + 12);
    const int barHeight = std::max(52, fieldHeight + 12);
    m_captionBar->setGeometry(16, area.height() - 16 - barHeight, std::max(0, area.width() - 32), barHeight);
    m_content->setGeometry(area);
    for (PreviewPhotoView *view : m_photos)
        view->setGeometry(0, headerHeight, area.width(), std::max(0, area.height() - headerHeight));
    if (m_fileCard) {
        m_fileCard->setGeometry(area);
        m_fileCard->setBottomInset(16 + barHeight + 16);
    }
    m_busyLayer->setGeometry(area);
    m_header->raise();
    m_captionBar->raise();
    if (m_busy)
        m_busyLayer->raise();
}

void MediaPreviewPage::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    layoutChildren();
}

void MediaPreviewPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QColor barrier = colors.bgBody;
    barrier.setAlphaF(0.94);
    painter.fillRect(rect(), barrier);
    // The caption bar's pill.
    const QRectF pill = QRectF(m_captionBar->geometry());
    QPainterPath path;
    path.addRoundedRect(pill, std::min(26.0, pill.height() / 2), std::min(26.0, pill.height() / 2));
    QColor glass = colors.surface;
    glass.setAlphaF(0.92);
    painter.fillPath(path, glass);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(path);
}

void MediaPreviewPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (!m_photos.isEmpty() && !m_caption->hasFocus()) {
        if (event->key() == Qt::Key_Right) {
            showPage(m_pageIndex + 1);
            return;
        }
        if (event->key() == Qt::Key_Left) {
            showPage(m_pageIndex - 1);
            return;
        }
    }
    NavigatorPage::keyPressEvent(event);
}

bool MediaPreviewPage::eventFilter(QObject *watched, QEvent *event)
{
    const bool onContent = watched == m_content || m_photos.contains(static_cast<PreviewPhotoView *>(watched));
    if (onContent && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A tap on the content takes the keyboard away.
        m_caption->clearFocus();
        setFocus();
        m_pressed = true;
        m_pressAt = mouse->globalPosition().toPoint();
    } else if (onContent && event->type() == QEvent::MouseButtonRelease && m_pressed) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressed = false;
        const int dx = mouse->globalPosition().toPoint().x() - m_pressAt.x();
        const bool zoomed = m_pageIndex < m_photos.size() && m_photos[m_pageIndex]->zoom() > 1.0;
        if (!zoomed && std::abs(dx) > std::max(40, width() / 6))
            showPage(m_pageIndex + (dx < 0 ? 1 : -1));
    }
    return NavigatorPage::eventFilter(watched, event);
}

void MediaPreviewPage::showPage(int index)
{
    if (index < 0 || index >= pageCount() || index == m_pageIndex)
        return;
    m_pageIndex = index;
    m_currentFilePath = m_currentFilePaths[index];
    rebuild();
}

void MediaPreviewPage::showSnack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text, std::nullopt, std::nullopt, double(height() - m_captionBar->geometry().top() + 8));
}

void MediaPreviewPage::cancel()
{
    if (!isRouteCurrent())
        return;
    markClosing();
    rebuild();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

QCoro::Task<bool> MediaPreviewPage::willPop()
{
    // Back and Escape cancel as the button does.
    if (isClosing())
        co_return false;
    markClosing();
    co_return true;
}

QCoro::Task<> MediaPreviewPage::send()
{
    if (!canSend())
        co_return;
    finish(m_currentFilePath);
}

void MediaPreviewPage::finish(const QString &path)
{
    if (!isRouteCurrent())
        return;
    const MediaPreviewResult result = resultFor(path);
    markClosing();
    rebuild();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariant::fromValue(result));
}

QCoro::Task<> MediaPreviewPage::showViewTimerMenu()
{
    if (!isRouteCurrent() || m_busy || !m_request.allowViewOnce)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<QString> answer;
    if (m_deps.viewTimerSheet) {
        auto asking = m_deps.viewTimerSheet(this, pageCount());
        answer = co_await std::move(asking);
    } else if (Navigator *navigator = Navigator::of(this)) {
        // The view timer sheet is not built yet: its named stand-in.
        auto *stand = new PlaceholderScreen({.name = QStringLiteral("MediaViewTimerSheet"),
                                             .title = l10n::tr(QStringLiteral("Таймер просмотра")),
                                             .withBack = true});
        auto pushed = navigator->push(stand);
        co_await std::move(pushed);
    }
    if (alive.expired() || !isRouteCurrent() || !answer)
        co_return;
    applyViewTimerAnswer(m_viewDurations, m_pageIndex, *answer);
    rebuild();
}

QCoro::Task<> MediaPreviewPage::choosePhotoData()
{
    if (!m_stripPhotoMetadata || !canSend())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    const QStringList paths = m_request.filePaths.isEmpty() ? QStringList{m_currentFilePath} : m_currentFilePaths;
    std::optional<bool> answer;
    if (m_deps.privacySheet) {
        auto asking = m_deps.privacySheet(this, *m_stripPhotoMetadata, paths);
        answer = co_await std::move(asking);
    } else if (m_deps.options) {
        auto asking = showPhotoPrivacySheet(this, *m_stripPhotoMetadata, *m_deps.options, m_deps.scope, paths);
        answer = co_await std::move(asking);
    }
    if (alive.expired() || isClosing() || !answer)
        co_return;
    m_stripPhotoMetadata = *answer;
    rebuild();
}

QString MediaPreviewPage::writeEditedPhoto(const QByteArray &bytes) const
{
    QDir().mkpath(m_deps.tempDir);
    // Unique and created here: never over a file already there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString path = m_deps.tempDir + QStringLiteral("/edited_") + QString::number(m_clock->nowMillis());
        if (attempt)
            path += QLatin1Char('_') + QString::number(attempt);
        path += QStringLiteral(".jpg");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written) {
            file.remove();
            throw std::runtime_error("edited photo not written");
        }
        return path;
    }
    throw std::runtime_error("no free name for the edited photo");
}

QCoro::Task<> MediaPreviewPage::editImage()
{
    if (!isRouteCurrent() || m_busy || m_editing)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    m_editing = true;
    rebuild();
    const int page = m_pageIndex;
    bool failed = false;
    try {
        std::optional<QByteArray> edited;
        if (m_deps.photoEditor) {
            auto editing = m_deps.photoEditor(this, m_currentFilePath);
            edited = co_await std::move(editing);
        } else {
            auto editing = openPhotoEditor(this, m_currentFilePath);
            edited = co_await std::move(editing);
        }
        if (alive.expired())
            co_return;
        if (edited && !isClosing()) {
            if (edited->isEmpty())
                throw std::runtime_error("the editor gave no picture");
            const QString path = writeEditedPhoto(*edited);
            m_currentFilePaths[page] = path;
            if (page == m_pageIndex)
                m_currentFilePath = path;
        }
    } catch (const std::exception &) {
        failed = true;
    }
    if (alive.expired())
        co_return;
    if (failed)
        showSnack(l10n::tr(QStringLiteral("Не удалось открыть редактор фото")));
    m_editing = false;
    rebuild();
}

// ---- NavigatorMediaPreview

NavigatorMediaPreview::NavigatorMediaPreview(QWidget *anchor, std::function<MediaPreviewDeps()> deps)
    : m_anchor(anchor), m_deps(std::move(deps))
{
}

QCoro::Task<std::optional<MediaPreviewResult>> NavigatorMediaPreview::open(MediaPreviewRequest request)
{
    Navigator *navigator = m_anchor ? Navigator::of(m_anchor) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto *page = new MediaPreviewPage(std::move(request), m_deps ? m_deps() : MediaPreviewDeps{});
    auto pushed = navigator->push(page, QStringLiteral("MediaPreviewScreen"));
    const std::optional<QVariant> value = co_await std::move(pushed);
    if (!value || !value->canConvert<MediaPreviewResult>())
        co_return std::nullopt;
    co_return value->value<MediaPreviewResult>();
}

} // namespace velmina
