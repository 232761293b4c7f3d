/*
 * Fetches the private pictures and files of posts through PostsApi, then shows, pages through or
 * saves them. PostPrivateImage downloads the bytes, decodes them on a worker once it is visible
 * and paints the result; a key of account and media id and a decode counter turn away results that
 * arrive too late. PostPhotoGallery makes one such image for each photo and lets just the current
 * page and its neighbours hold data. PostFileScreen downloads, asks for a path and then writes on
 * a worker. The coroutines hold their widget by QPointer, which must be tested after a wait before
 * the widget is used.
 */
#include "ui/posts/post_media_views.h"

#include "l10n/tr.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/downloads/download_names.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/widgets/export_targets.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/glass/glass_app_bar.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Upper bounds of a decode that is fitted to a box; a full-resolution image passes no box and is
// not bound by them.
constexpr int kMaxDecodeWidth = 1440;
constexpr int kMaxDecodeHeight = 2048;
// The zoom steps and limit of the avatar viewer, whose gesture this is.
constexpr double kZoomIn = 1.25;
// The inverse of the step in, so one step each way gives the same zoom again: 1.25 * 0.8 = 1.
constexpr double kZoomOut = 0.8;
constexpr double kMaxZoom = 4;
// The retry's room beside its text on each side.
constexpr int kRetryPadding = 12;

// Runs on a worker and so touches no widget. Without a box, or when the format cannot tell its
// size beforehand, the picture is read at full size; a failed read gives a null image.
QImage decodePicture(const QByteArray &bytes, std::optional<QSize> box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize own = reader.size();
    // Pictures are only made smaller, never larger. 4000 x 3000 in a box of 800 x 800 becomes 800
    // x 600; 1 x 5000 in 100 x 100 would come out 0 wide, which expandedTo lifts to 1.
    if (box && own.isValid() && (own.width() > box->width() || own.height() > box->height()))
        reader.setScaledSize(own.scaled(*box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

// The service's name may be a path, a device or empty: only a safe base
// name is proposed, which the person may still change.
SaveFileRequest saveRequestFor(const Json &item, std::int64_t nowMillis)
{
    SaveFileRequest request;
    request.title = l10n::tr(QStringLiteral("Сохранить файл"));
    request.suggestedName = safeDownloadFileName(readText(item, {"name"}), QString(), nowMillis);
    return request;
}

QSizeF screenSizeOf(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the decode limits stand in for its size.
    return screen ? QSizeF(screen->size()) : QSizeF(kMaxDecodeWidth, kMaxDecodeHeight);
}

} // namespace

// The box in device pixels for a picture laid out at the given size. Each side that is not
// positive is replaced by the screen's on its own, and the result lies within 1 to 1440 by 1 to
// 2048. 300 x 200 at a ratio of 1.5 gives 450 x 300.
QSize postImageDecodeBox(QSizeF laidOut, QSizeF screen, double pixelRatio)
{
    const double w = laidOut.width() > 0 ? laidOut.width() : screen.width();
    const double h = laidOut.height() > 0 ? laidOut.height() : screen.height();
    // The small subtraction keeps rounding noise from adding a pixel: 110 * 1.1 comes out slightly
    // above 121, and a plain ceil would make it 122.
    return QSize(std::clamp(static_cast<int>(std::ceil(w * pixelRatio - 1e-9)), 1, kMaxDecodeWidth),
                 std::clamp(static_cast<int>(std::ceil(h * pixelRatio - 1e-9)), 1, kMaxDecodeHeight));
}

PostPrivateImage::PostPrivateImage(const PostsApi &api, QString mediaId, PostImageFit fit, bool fullResolution,
                                   QWidget *parent, bool wanted)
    : QWidget(parent)
    , m_fit(fit)
    , m_fullResolution(fullResolution)
    , m_wanted(wanted)
    , m_spinner(new VelminaSpinner(20, 2, this))
    , m_retry(makePostsTextButton(l10n::tr(QStringLiteral("Повторить загрузку")), [this] { load(); }, this))
{
    setObjectName(QStringLiteral("PostPrivateImage"));
    m_retry->setObjectName(QStringLiteral("PostImageRetry"));
    // Last, because this starts load(), which already shows, hides and places the spinner and the
    // retry.
    setSource(api, std::move(mediaId));
}

void PostPrivateImage::setSource(const PostsApi &api, QString mediaId)
{
    // The account is part of the key, so the same media id under another account is loaded afresh.
    const QString key = api.accountId().value_or(QString()) + QLatin1Char('-') + mediaId;
    // On the first call m_api is still unset, which lets that call through whatever the key is.
    // With an unchanged key the picture stays, and the given api is not taken over.
    if (m_api && key == m_key)
        return;
    m_api = api;
    m_mediaId = std::move(mediaId);
    m_key = key;
    load();
}

void PostPrivateImage::setPhase(Phase phase)
{
    m_phase = phase;
    m_spinner->setVisible(phase == Phase::loading);
    m_retry->setVisible(phase == Phase::failed);
    // A null event means "place the children only": it skips the base call and decodeIfNeeded,
    // neither of which belongs to a change of phase.
    resizeEvent(nullptr);
    update();
}

// Starts over from nothing: for a new source, for the retry and for a change of m_wanted. For an
// unwanted image it only frees the data and stays in the loading phase without a request.
void PostPrivateImage::load()
{
    // Nothing of the picture shown before stays under the new key.
    m_bytes.reset();
    m_image = QImage();
    m_decodedBox = QSize();
    m_zoom = 1;
    m_pan = QPointF();
    ++m_decodes; // a decode still running lands nowhere
    setPhase(Phase::loading);
    if (!m_wanted)
        return;
    // The lambda captures nothing and takes its values as parameters, since those are kept in the
    // coroutine's frame while captures would be gone with the temporary lambda after the first
    // wait.
    spawnDetached([](QPointer<PostPrivateImage> self, PostsApi api, QString id, QString key) -> QCoro::Task<> {
        std::optional<QByteArray> bytes;
        QString failure;
        try {
            bytes = co_await api.mediaBytes(id);
        } catch (...) {
            failure = postsErrorText(std::current_exception());
        }
        // The widget may have been deleted during the wait, moved to another source, served by an
        // earlier request for the same key, or no longer be wanted. In each case the result is
        // dropped.
        if (!self || self->m_key != key || self->m_bytes || !self->m_wanted)
            co_return;
        if (!bytes) {
            // Why it failed, for the person who hovers the retry.
            self->m_retry->setToolTip(failure);
            self->setPhase(Phase::failed);
            co_return;
        }
        self->m_bytes = std::move(bytes);
        // Does nothing while the widget is hidden; the bytes then wait for showEvent and the phase
        // stays loading.
        self->decodeIfNeeded();
    }(this, *m_api, m_mediaId, m_key));
}

void PostPrivateImage::setWanted(bool wanted)
{
    // Repeated calls with the same value cost nothing, which lets the gallery call this for all
    // its pages on each turn.
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    load();
}

QSize PostPrivateImage::wantedBox() const
{
    // The size of a hidden widget may not come from a layout yet, so an empty one is passed and
    // the screen's size is used.
    return postImageDecodeBox(isVisible() ? QSizeF(size()) : QSizeF(), screenSizeOf(this), devicePixelRatioF());
}

void PostPrivateImage::decodeIfNeeded()
{
    if (!m_bytes || !isVisible())
        return;
    const std::optional<QSize> box = m_fullResolution ? std::nullopt : std::optional(wantedBox());
    // A decode serves every box that fits in its own. After one for 400 x 300, shrinking to 200 x
    // 150 reuses the image, while growing to 500 x 300 decodes the kept bytes again without a new
    // download. Full resolution is decoded once.
    if (m_decodedBox.isValid() && (!box || (box->width() <= m_decodedBox.width() && box->height() <= m_decodedBox.height())))
        return;
    // Noted before the decode starts, so that further resizes within the box do not start another
    // one meanwhile. For full resolution any valid size would do, as the test above then looks at
    // validity alone.
    m_decodedBox = box.value_or(QSize(INT_MAX, INT_MAX));
    // When the widget grows during a decode, a second one starts under a higher number, and the
    // smaller result is dropped even if it finishes last.
    const int decode = ++m_decodes;
    spawnDetached([](QPointer<PostPrivateImage> self, QByteArray bytes, std::optional<QSize> box, QString key,
                     int decode) -> QCoro::Task<> {
        auto decoding = runOnWorker<QImage>([bytes, box] { return decodePicture(bytes, box); });
        QImage image = co_await std::move(decoding);
        if (!self || self->m_key != key || self->m_decodes != decode)
            co_return;
        if (image.isNull()) {
            // Without the bytes, a later resize cannot try to decode the same broken data; the
            // retry downloads them again.
            self->m_bytes.reset();
            self->setPhase(Phase::failed);
            co_return;
        }
        self->m_image = std::move(image);
        self->setPhase(Phase::shown);
    }(this, *m_bytes, box, m_key, decode));
}

void PostPrivateImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    decodeIfNeeded();
}

void PostPrivateImage::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QSize spinner = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
    // A tile too narrow for the retry's one line takes it on two.
    const QString oneLine = l10n::tr(QStringLiteral("Повторить загрузку"));
    QString label = oneLine;
    // The width is judged by the one-line text even when two lines are shown, so a tile that grows
    // gets its single line back. A text of 130 needs 130 + 24 = 154; a tile of 120 gets the break.
    if (const qsizetype space = label.indexOf(QLatin1Char(' '));
        space >= 0 && m_retry->fontMetrics().horizontalAdvance(oneLine) + 2 * kRetryPadding > width())
        label[space] = QLatin1Char('\n');
    // The label must be settled before sizeHint() is asked below, and is set only when it differs,
    // to spare a needless new layout.
    if (m_retry->text() != label)
        m_retry->setText(label);
    const QSize retry = m_retry->sizeHint().boundedTo(size());
    m_retry->setGeometry(QRect(QPoint((width() - retry.width()) / 2, (height() - retry.height()) / 2), retry));
    if (event)
        decodeIfNeeded();
}

void PostPrivateImage::setCornerRadius(double radius, bool bottomToo)
{
    m_cornerRadius = radius;
    m_roundBottom = bottomToo;
    update();
}

void PostPrivateImage::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF own = QSizeF(m_image.size()) / m_image.devicePixelRatioF();
    // Cover fills the widget and overflows it, contain fits inside. An 800 x 600 image in 400 x
    // 400 is about 533 x 400 with cover and 400 x 300 with contain, then multiplied by the zoom.
    const QSizeF fitted = own.scaled(QSizeF(size()), m_fit == PostImageFit::cover ? Qt::KeepAspectRatioByExpanding
                                                                                 : Qt::KeepAspectRatio) * m_zoom;
    // The picture is centred on the widget's middle, shifted by the pan. What reaches beyond the
    // edges is cut by the clip set below.
    const QRectF target(QPointF(width() / 2.0, height() / 2.0) + m_pan - QPointF(fitted.width() / 2, fitted.height() / 2),
                        fitted);
    if (m_cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // With the winding rule the rounded shape and the lower half add up, which squares the
        // bottom corners. The default odd-even rule would cut out the area where the two overlap.
        clip.setFillRule(Qt::WindingFill);
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        if (!m_roundBottom)
            clip.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
        painter.setClipPath(clip);
    } else {
        painter.setClipRect(rect());
    }
    painter.drawImage(target, m_image);
}

void PostPrivateImage::mousePressEvent(QMouseEvent *event)
{
    m_press = event->position();
    m_dragged = false;
}

void PostPrivateImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press)
        return;
    const QPointF delta = event->position() - *m_press;
    // Once past the drag distance, the gesture stays a drag until the next press, also on an image
    // that cannot be panned, so its release is no click.
    if (delta.manhattanLength() >= QApplication::startDragDistance())
        m_dragged = true;
    if (m_zoomable && m_zoom > 1 && m_dragged) {
        m_pan += delta;
        // The start moves along, so each step adds only what is new. With a drag distance of 10, a
        // move to 12 pans by the whole 12, and going on to 15 adds 3.
        m_press = event->position();
        update();
    }
}

void PostPrivateImage::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_press && !m_dragged && event->button() == Qt::LeftButton;
    // Cleared before the signal, so nothing of the widget is touched after a slot has run.
    m_press.reset();
    if (click)
        Q_EMIT clicked();
}

void PostPrivateImage::wheelEvent(QWheelEvent *event)
{
    if (!m_zoomable || m_image.isNull()) {
        // An ignored wheel event passes on to the parent, so a scroll area around the picture can
        // still scroll.
        event->ignore();
        return;
    }
    // From 1 upwards the limit is reached in seven steps: six give about 3.81, and the seventh is
    // cut from 4.77 to 4.
    m_zoom = std::clamp(m_zoom * (event->angleDelta().y() > 0 ? kZoomIn : kZoomOut), 1.0, kMaxZoom);
    // The lower bound is returned exactly, so the comparison holds. At that zoom the picture is
    // centred again, since mouseMoveEvent would no longer let it be dragged back.
    if (m_zoom == 1)
        m_pan = QPointF();
    update();
}

// ---- the gallery

PostPhotoGallery::PostPhotoGallery(const PostsApi &api, std::vector<Json> photos, int initialIndex, QWidget *parent,
                                   std::optional<QString> fixedTitle, bool fullResolution)
    : NavigatorPage(parent)
    , m_photos(std::move(photos))
    , m_page(std::clamp(initialIndex, 0, std::max(0, static_cast<int>(m_photos.size()) - 1)))
    , m_fixedTitle(std::move(fixedTitle))
{
    setObjectName(QStringLiteral("PostPhotoGallery"));
    GlassAppBar *bar = makeSecondaryScreenAppBar(QString(), {}, makePageBackButton(this), this);
    // The bar is made with an empty title; its first label is kept here and rewritten as the page
    // changes.
    m_title = bar->findChild<QLabel *>();
    auto *pager = new QStackedWidget;
    for (const Json &photo : m_photos) {
        const int index = static_cast<int>(m_pages.size());
        // Only pages at most one away from the start begin loading: with page 2 open, those are 1,
        // 2 and 3. The index is the number of pages made so far.
        auto *image = new PostPrivateImage(api, idToString(field(photo, "id")), PostImageFit::contain, fullResolution,
                                           nullptr, std::abs(index - m_page) <= 1);
        image->setZoomable(true);
        m_pages.push_back(image);
        pager->addWidget(image);
    }
    m_previous = makePostsTextButton(QStringLiteral("‹"), [this] { showPage(m_page - 1); });
    m_next = makePostsTextButton(QStringLiteral("›"), [this] { showPage(m_page + 1); });
    m_previous->setAccessibleName(l10n::tr(QStringLiteral("Предыдущее фото")));
    m_next->setAccessibleName(l10n::tr(QStringLiteral("Следующее фото")));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_previous);
    row->addWidget(pager, 1);
    row->addWidget(m_next);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new VelminaPageScaffold(bar, body));
    // Connected only after the pages are in: the stack makes the first added page current and
    // signals it, which would set m_page to 0 and lose the initial index.
    connect(pager, &QStackedWidget::currentChanged, this, [this](int index) {
        m_page = index;
        holdAround(index);
        m_title->setText(title());
        m_previous->setEnabled(m_page > 0);
        m_next->setEnabled(m_page + 1 < static_cast<int>(m_pages.size()));
    });
    setFocusPolicy(Qt::StrongFocus);
    if (!m_pages.empty())
        pager->setCurrentIndex(m_page);
    // Set by hand as well, because for page 0 setCurrentIndex changes nothing and no signal comes.
    m_title->setText(title());
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < static_cast<int>(m_pages.size()));
}

QString PostPhotoGallery::title() const
{
    if (m_fixedTitle)
        return *m_fixedTitle;
    return l10n::trFormat(QStringLiteral("Фото {0} из {1}"), {m_page + 1, static_cast<int>(m_photos.size())});
}

// Pages further away drop their bytes and image and load again when they come near. Going from
// page 2 to 3 releases 1, starts 4 and leaves 2 and 3 alone.
void PostPhotoGallery::holdAround(int page)
{
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i)
        m_pages[std::size_t(i)]->setWanted(std::abs(i - page) <= 1);
}

void PostPhotoGallery::showPage(int index)
{
    // Turns the buttons' and arrow keys' steps past either end into nothing, and ensures that
    // m_pages[0] exists below.
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return;
    // Adding a page to the stack made the stack its parent, which is how it is found here. m_page
    // itself follows in the currentChanged handler.
    static_cast<QStackedWidget *>(m_pages[0]->parentWidget())->setCurrentIndex(index);
}

PostPrivateImage *PostPhotoGallery::pageImage(int index) const
{
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

void PostPhotoGallery::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left)
        showPage(m_page - 1);
    else if (event->key() == Qt::Key_Right)
        showPage(m_page + 1);
    else
        NavigatorPage::keyPressEvent(event);
}

// ---- the file page

PostFileScreen::PostFileScreen(const PostsApi &api, Json item, SaveFileDialog *dialog, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_item(std::move(item))
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("PostFileScreen"));
    // A dialog passed in stays the caller's and must outlive its use here; the page's own one goes
    // with the page.
    if (!m_dialog) {
        m_ownDialog = std::make_unique<QtSaveFileDialog>(this);
        m_dialog = m_ownDialog.get();
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(PostGlyph::inPrimary(PostSymbol::file, 48), 0, Qt::AlignHCenter);
    QLabel *name = bodyTextLabel(readText(m_item, {"name"}), 16, 600, false, true);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    column->addSpacing(16);
    m_save = new VelminaFilledButton(QString(), [this] { spawnDetached(save()); }, postSymbolIcon(PostSymbol::download));
    m_save->setObjectName(QStringLiteral("PostFileSave"));
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    m_errorLabel = bodyTextLabel(QString(), 13, 400, true, true);
    m_errorLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_errorLabel);
    column->addStretch(2);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Вложение")), {}, makePageBackButton(this), this), body));
    apply();
}

PostFileScreen::~PostFileScreen() = default;

// Puts m_busy and m_error on screen; to be called after either has changed.
void PostFileScreen::apply()
{
    m_save->setText(m_busy ? l10n::tr(QStringLiteral("Загрузка…")) : l10n::tr(QStringLiteral("Сохранить файл")));
    m_save->setEnabled(!m_busy);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

QCoro::Task<> PostFileScreen::save()
{
    // A second call during a save gets a task that does nothing. The flag is set before the
    // coroutine below is started, so there is no gap in which two saves could begin.
    if (m_busy)
        return []() -> QCoro::Task<> { co_return; }();
    m_busy = true;
    apply();
    return [](QPointer<PostFileScreen> self, PostsApi api, Json item, SaveFileDialog *dialog) -> QCoro::Task<> {
        std::optional<QString> error;
        try {
            // The download comes before the question for a path, so no dialog opens for a file
            // that cannot be fetched.
            const QByteArray bytes = co_await api.mediaBytes(idToString(field(item, "id")));
            // Tested before the dialog is used, as the raw pointer may lead to the page's own
            // dialog, which is gone when the page is.
            if (!self)
                co_return;
            auto asking = dialog->pickPath(saveRequestFor(item, api.appState().clock().nowMillis()));
            const std::optional<QString> path = co_await std::move(asking);
            // No path means the person cancelled, which is no error: nothing is written and the
            // button is enabled again. A chosen path is written even if the page closes meanwhile,
            // as the bytes and the path are copies.
            if (path) {
                // An empty attachment is still a file: it is written, empty.
                auto writing = runOnWorker<bool>([path = *path, bytes] { return writeFileWhole(path, bytes); });
                const bool written = co_await std::move(writing);
                if (!written)
                    error = l10n::tr(QStringLiteral("Не удалось сохранить файл"));
            }
        } catch (...) {
            error = postsErrorText(std::current_exception());
        }
        if (!self)
            co_return;
        if (error)
            self->m_error = error;
        self->m_busy = false;
        self->apply();
    }(this, m_api, m_item, m_dialog);
}

} // namespace velmina
