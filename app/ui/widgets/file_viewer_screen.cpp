/*
 * Shows a picture, a picture gallery or a file card as a full page, painting the body itself and
 * laying child buttons over it. State changes such as a new picture, a page turn or a signal from
 * the cache end in sync(), which sets texts and visibility, calls place() for the positions and
 * asks for a repaint. Pictures come through shownImage(), from the page's own m_image or from the
 * shared PictureSource. A set countdownSeconds makes the photo view-once: setHooks() asks for
 * capture protection, setImage() starts the countdown, and tick() ends in finish() and close().
 * showFileViewer() puts the page on a navigator or in a popup.
 */
#include "ui/widgets/file_viewer_screen.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/pinned_message_media_preview.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/byte_size.h"
#include "ui/winter/winter_indoor.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

// The backing of controls that float over the picture: the gallery arrows and the countdown badge.
const QColor kControlDark(0x16, 0x1B, 0x20);

// The tooltip doubles as the accessible name, since the button has an icon and no text. place()
// reads the fixed 44 pixel size back when it lines the header up.
QToolButton *headerButton(const VelminaIcon &icon, const QString &tooltip, const QColor &color, QWidget *parent)
{
    QToolButton *button = makeIconButton(icon, 22, color, tooltip, 44, parent);
    button->setAccessibleName(tooltip);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    button->setFixedSize(44, 44);
    return button;
}

// A round dark arrow of the gallery.
QToolButton *galleryArrow(bool next, QWidget *parent)
{
    QToolButton *button = makeIconButton(next ? hugeIcon(0xF19A) : VelminaIcons::back(), 22, Qt::white,
                                         next ? l10n::tr(QStringLiteral("Следующее фото"))
                                              : l10n::tr(QStringLiteral("Предыдущее фото")),
                                         48, parent);
    button->setObjectName(next ? QStringLiteral("viewer-next") : QStringLiteral("viewer-previous"));
    button->setFixedSize(48, 48);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 24px; border: none; }")
                              .arg(kControlDark.name()));
    // The effect lets sync() make an arrow transparent at the gallery's end without hiding it.
    // sync() and arrowOpacity() both find it again through graphicsEffect().
    auto *effect = new QGraphicsOpacityEffect(button);
    button->setGraphicsEffect(effect);
    return button;
}

} // namespace

// The clock is kept by reference, so it must outlive the page. m_remaining reads m_options and not
// the moved-from parameter, which works because m_options is declared first and so is initialised
// first.
FileViewerScreen::FileViewerScreen(Options options, Clock &clock, QWidget *parent)
    : NavigatorPage(parent)
    , m_options(std::move(options))
    , m_clock(clock)
    , m_remaining(m_options.countdownSeconds)
{
    m_items.url = m_options.url;
    m_items.fileName = m_options.title;
    m_items.fileType = m_options.kind;
    m_items.fileSize = m_options.size;
    // A list of fewer than two URLs is stored as empty, so a single picture goes by its own url
    // and not as a gallery of one.
    m_items.galleryUrls = m_options.galleryUrls.size() >= 2 ? m_options.galleryUrls : QStringList();
    m_items.galleryNames = m_options.galleryNames;
    m_items.galleryMessages = m_options.galleryMessages;
    m_items.message = m_options.message;
    m_items.isAlbum = m_options.album;
    // The index is held inside the gallery: with three URLs, 7 becomes 2 and -1 becomes 0. Without
    // a gallery only the lower bound applies.
    m_index = std::max(0, m_options.index);
    if (!m_items.galleryUrls.isEmpty())
        m_index = std::min<int>(m_index, int(m_items.galleryUrls.size()) - 1);

    setObjectName(QStringLiteral("FileViewerScreen"));
    // Indoors: the winter snow fades out over the viewer.
    new WinterIndoor(this);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background first, so paintEvent() has to cover the whole rectangle;
    // it starts by filling it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive only while a button is held, which is all that dragging the picture needs.
    setMouseTracking(false);

    // Pictures and videos get a black page with translucent white icons, other files the theme's
    // own colours. sync() and paintEvent() repeat this test and must agree with it.
    const bool dark = isImage() || viewerShowsVideo(m_items);
    const QColor iconColor = dark ? QColor(255, 255, 255, 178) : VelminaColors::of(this).textSec;
    m_back = headerButton(VelminaIcons::back(), l10n::tr(QStringLiteral("Назад")), iconColor, this);
    m_back->setObjectName(QStringLiteral("viewer-back"));
    m_showInChat = headerButton(hugeIcon(0xF4C0), l10n::tr(QStringLiteral("Показать в чате")), iconColor, this);
    m_showInChat->setObjectName(QStringLiteral("viewer-show-in-chat"));
    m_forward = headerButton(iconly(0xE910), l10n::tr(QStringLiteral("Переслать")), iconColor, this);
    m_forward->setObjectName(QStringLiteral("viewer-forward"));
    m_download = headerButton(hugeIcon(0xF7B8), l10n::tr(QStringLiteral("Скачать файл")), iconColor, this);
    m_download->setObjectName(QStringLiteral("viewer-download"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("viewer-title"));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label spans the header between the buttons; presses on it go through to the page.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previous = galleryArrow(false, this);
    m_next = galleryArrow(true, this);
    m_action = new VelminaFilledButton(QString(), {}, std::nullopt, this);
    m_action->setObjectName(QStringLiteral("viewer-action"));
    m_action->hide();
    // The page keeps the keyboard: the arrow keys page the gallery.
    for (QWidget *control : std::initializer_list<QWidget *>{m_back, m_showInChat, m_forward, m_download, m_previous,
                                                             m_next, m_action})
        control->setFocusPolicy(Qt::NoFocus);

    connect(m_back, &QToolButton::clicked, this, &FileViewerScreen::close);
    connect(m_showInChat, &QToolButton::clicked, this, [this] {
        // The callback is copied to a local, so the callable stays alive even if calling it closes
        // or destroys the page.
        if (auto show = m_options.showInChat)
            show();
    });
    connect(m_forward, &QToolButton::clicked, this, [this] {
        // The message is looked up at the click, so a gallery forwards the photo now shown. A
        // message without an id is not forwarded, the same condition by which sync() hides the
        // button; the hook may also be unset, which is tested here alone.
        const std::optional<Json> message = viewerCurrentMessage(m_items, m_index);
        if (viewOnce() || !message || viewerMessageId(*message).isEmpty() || !m_hooks.forward)
            return;
        spawnDetached(m_hooks.forward(*message));
    });
    connect(m_download, &QToolButton::clicked, this, &FileViewerScreen::showDownloadDialog);
    connect(m_previous, &QToolButton::clicked, this, [this] { goToIndex(m_index - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToIndex(m_index + 1); });
    connect(m_action, &QAbstractButton::clicked, this, [this] {
        if (m_error) {
            showDownloadDialog();
            return;
        }
        // "Повторить": the failed picture loads afresh.
        if (m_pictures)
            m_pictures->reload(viewerCurrentUrl(m_items, m_index));
        m_imageFailed = false;
        sync();
    });
    sync();
}

FileViewerScreen::~FileViewerScreen()
{
    *m_alive = false;
    // Covers a page destroyed without close(); after a normal close the flag is already down and
    // this does nothing.
    restoreProtection();
}

// Protection is asked for here and not in the constructor, because it works through the hooks.
// Setting hooks again replaces them but does not ask a second time.
void FileViewerScreen::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    if (viewOnce() && !m_protectionAsked)
        spawnDetached(protect());
}

// Turns capture protection on only if the user's setting has not done so already. m_protectedHere
// records that this page did it, so closing the viewer does not switch off protection the user had
// chosen.
QCoro::Task<> FileViewerScreen::protect()
{
    m_protectionAsked = true;
    // The coroutine may resume after the page is gone. The weak pointer lives in the coroutine's
    // own frame, and it is tested before any member is read; once the page's members are destroyed
    // it has expired.
    const std::weak_ptr<bool> alive = m_alive;
    bool alreadyOn = false;
    if (m_hooks.secureScreenSetting) {
        auto reading = m_hooks.secureScreenSetting();
        alreadyOn = co_await std::move(reading);
    }
    // Closed meanwhile: nothing to protect any more.
    if (alive.expired() || isClosing() || m_finished)
        co_return;
    if (!alreadyOn && m_hooks.setScreenProtection) {
        m_hooks.setScreenProtection(true);
        m_protectedHere = true;
    }
}

// Called from close(), hideEvent() and the destructor. The flag drops before the hook runs, so
// protection is taken off once however many of them happen, and not at all if this page never put
// it on.
void FileViewerScreen::restoreProtection()
{
    if (!m_protectedHere)
        return;
    m_protectedHere = false;
    if (m_hooks.setScreenProtection)
        m_hooks.setScreenProtection(false);
}

void FileViewerScreen::setImage(QImage image)
{
    // After the countdown has ended a late picture is refused, or it would put back the bytes
    // finish() dropped.
    if (m_finished)
        return;
    m_image = std::move(image);
    m_imageFailed = m_image.isNull();
    // A failed view-once load becomes a lasting error text and starts no countdown, so finalAction
    // does not run for a photo that was never seen.
    if (viewOnce() && m_imageFailed)
        m_error = l10n::tr(QStringLiteral("Не удалось загрузить изображение"));
    if (viewOnce() && !m_imageFailed)
        startCountdown();
    sync();
}

void FileViewerScreen::setPicture(PictureSource *pictures, QString url)
{
    // Held through a QPointer, so a source destroyed before the page reads as null and
    // shownImage() returns no picture.
    m_pictures = pictures;
    // The URL only fills a gap: one already given in the options wins.
    if (!url.isEmpty() && m_items.url.isEmpty())
        m_items.url = url;
    if (pictures)
        connect(pictures, &PictureSource::changed, this, [this] { sync(); });
    sync();
}

// The started flag stays set, so a second setImage() swaps the picture without giving the viewer
// more time.
void FileViewerScreen::startCountdown()
{
    if (m_countdownStarted || m_finished)
        return;
    m_countdownStarted = true;
    if (!m_remaining)
        m_remaining = m_options.countdownSeconds;
    m_timer = m_clock.repeating(std::chrono::seconds(1), [this] { tick(); });
}

// Runs once a second. With 3 seconds the value goes 2, 1, 0 and the page closes on the third tick;
// a start value of 0 is held at 0 and closes on the first. The timer stops before finish() and
// close(), and finish() comes before close(), so the picture is dropped and finalAction has run by
// the time the page goes.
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
    // The action is moved out of the options before it is called, so nothing it sets off can run
    // it again.
    if (m_options.finalAction)
        std::exchange(m_options.finalAction, {})();
}

// The one way out, shared by the back button, Escape and the countdown. Marking the page as
// closing comes first, so a call made again from a closing() listener returns at once. The timer
// and the protection are dealt with before the signal goes out.
void FileViewerScreen::close()
{
    if (isClosing())
        return;
    markClosing();
    m_timer.reset();
    restoreProtection();
    Q_EMIT closing();
    // The navigator is popped only if this page is its top one, otherwise the pop would take
    // another page away. A viewer shown as a popup closes its enclosing layer instead.
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this) {
        navigator->pop();
        return;
    }
    if (OverlayLayer *layer = OverlayLayer::enclosing(this))
        layer->close();
}

QString FileViewerScreen::title() const { return viewerDisplayFileName(m_items, m_index); }

QString FileViewerScreen::headerTitle() const
{
    // The index counts from zero and the header from one: index 1 of three pictures reads "2 из
    // 3". Outside a gallery the title given in the options goes before the derived name.
    if (isGallery())
        return l10n::trFormat(QStringLiteral("{0} из {1}"), {m_index + 1, qint64(m_items.galleryUrls.size())});
    return m_options.title.isEmpty() ? title() : m_options.title;
}

ViewerCaption FileViewerScreen::caption() const
{
    // An empty caption makes paintEvent() leave out the gradient as well as the words.
    if (viewOnce() || !isImage())
        return {};
    return viewerCaption(viewerCurrentMessage(m_items, m_index));
}

double FileViewerScreen::arrowOpacity(bool next) const
{
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>((next ? m_next : m_previous)->graphicsEffect());
    // An arrow without an effect is drawn in full, hence 1.
    return effect ? effect->opacity() : 1;
}

// Takes any index and clamps it, so the arrows and keys may ask for one past the end: from 2 of
// three pictures, 3 becomes 2 again and the call ends without a signal.
void FileViewerScreen::goToIndex(int index)
{
    if (!isGallery())
        return;
    const int target = std::clamp(index, 0, int(m_items.galleryUrls.size()) - 1);
    if (target == m_index)
        return;
    m_index = target;
    // Zoom, pan and the failure belong to the picture left behind; the next one starts fitted and
    // centred.
    m_zoom = 1;
    m_pan = {};
    m_imageFailed = false;
    sync();
    // Sent after sync(), so a listener that asks for the title or the buttons already gets the new
    // picture's.
    Q_EMIT indexChanged(m_index);
}

// Works out every control afresh from the current state, so it can be called after any change and
// more than once. It changes neither the index nor the zoom and emits no signal of the page's own.
void FileViewerScreen::sync()
{
    const bool dark = isImage() || viewerShowsVideo(m_items);
    const VelminaColors &colors = VelminaColors::of(this);
    QFont titleFont = font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg((dark ? QColor(Qt::white) : colors.textMain).name()));
    const QString header = headerTitle();
    const QFontMetrics metrics(titleFont);
    m_title->setText(header);
    setAccessibleName(header);
    const std::optional<Json> message = viewerCurrentMessage(m_items, m_index);
    m_showInChat->setVisible(bool(m_options.showInChat));
    // Only a message with an id can be forwarded, and view-once photos offer neither this nor the
    // download.
    m_forward->setVisible(!viewOnce() && message && !viewerMessageId(*message).isEmpty());
    m_download->setVisible(!viewOnce());
    const bool gallery = isGallery();
    const bool hasPrevious = gallery && m_index > 0;
    const bool hasNext = gallery && m_index < int(m_items.galleryUrls.size()) - 1;
    // Both arrows stay visible throughout a gallery. The one with nowhere to go is disabled and
    // made transparent below.
    m_previous->setVisible(gallery);
    m_next->setVisible(gallery);
    for (auto [button, enabled] : {std::pair{m_previous, hasPrevious}, std::pair{m_next, hasNext}}) {
        button->setEnabled(enabled);
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect()))
            effect->setOpacity(enabled ? 1.0 : 0.0);
    }
    // The body's one button: the error's download, or a failed picture's retry.
    bool failed = false;
    // Only the failure flag is wanted here; the picture itself is fetched again when painting.
    if (!m_error && isImage())
        (void)shownImage(nullptr, &failed);
    if (m_error) {
        m_action->setText(l10n::tr(QStringLiteral("Скачать файл")));
        // The error text is painted either way, but a view-once photo gets no button under it.
        m_action->setVisible(!viewOnce());
    } else if (failed && !viewOnce()) {
        m_action->setText(l10n::tr(QStringLiteral("Повторить")));
        m_action->show();
    } else if (!isImage() && !viewerShowsVideo(m_items)) {
        m_action->setText(l10n::tr(QStringLiteral("Скачать файл")));
        m_action->show();
    } else {
        m_action->hide();
    }
    // Has to follow the visibility changes, because place() closes the gaps left by hidden header
    // buttons.
    place();
    update();
}

// The centred box below the header that place() and paintEvent() share, so the action button lands
// inside what is painted. It keeps 16 pixels free on each side up to a width of 420: a 400 pixel
// page gives 368, a 1000 pixel page gives 420 starting at 290. The file card is taller because it
// holds a name and a size above the button.
QRectF FileViewerScreen::statusBox() const
{
    const double width = std::min(420.0, double(this->width()) - 32);
    const double height = isImage() || m_error ? 170 : 240;
    const double top = viewerToolbarHeight(22);
    return QRectF((this->width() - width) / 2, top + (this->height() - top - height) / 2, width, height);
}

void FileViewerScreen::place()
{
    const double bar = viewerToolbarHeight(22);
    m_back->move(6, int((bar - m_back->height()) / 2));
    // The header buttons are laid from the right edge inwards. On a 400 pixel page with all three
    // shown, download lands at 350, forward at 306 and show-in-chat at 262; a hidden one takes no
    // room.
    int right = width() - 6;
    for (QToolButton *button : {m_download, m_forward, m_showInChat}) {
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // all of them until the page is shown, and the first layout would then skip them.
        if (button->isHidden())
            continue;
        right -= button->width();
        button->move(right, int((bar - button->height()) / 2));
    }
    // QRect's right() is the last pixel inside, so the back button at 6 with a width of 44 gives
    // 49, and the title starts at 57. On a page too narrow for a title the width stops at 0.
    const int left = m_back->geometry().right() + 8;
    m_title->setGeometry(left, 0, std::max(0, right - 8 - left), int(bar));
    // Half of the arrow's 48 pixels is taken off, which centres it in the space below the header.
    const int middle = int(bar + (height() - bar) / 2 - 24);
    m_previous->move(12, middle);
    m_next->move(width() - 12 - 48, middle);
    // The action button is created after the arrows and would otherwise lie above them where they
    // overlap.
    m_previous->raise();
    m_next->raise();
    const QRectF box = statusBox();
    // 48 pixels high, 20 from the box's sides and bottom. In the 240 pixel card it covers 172 to
    // 220, below the size line that ends at 140.
    m_action->setGeometry(QRect(int(box.left() + 20), int(box.bottom() - 20 - 48), int(box.width() - 40), 48));
}

void FileViewerScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // A new size moves things but changes no text or visibility, so the full sync() is not needed.
    place();
}

void FileViewerScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // The child controls refuse focus, so the page must take it itself for Escape and the gallery
    // keys to arrive.
    setFocus(Qt::OtherFocusReason);
}

void FileViewerScreen::hideEvent(QHideEvent *event)
{
    NavigatorPage::hideEvent(event);
    // Closed: the countdown stops and the picture's bytes go.
    if (isClosing()) {
        m_timer.reset();
        m_image = QImage();
        restoreProtection();
    }
}

void FileViewerScreen::keyPressEvent(QKeyEvent *event)
{
    // Tested before the gallery keys, so Escape closes a gallery and a single picture alike.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // galleryKey() decides from the index, the count and whether the key is being held. Keys it
    // does not handle go on to the base page.
    const GalleryKeyAnswer answer = galleryKey(isGallery(), int(m_items.galleryUrls.size()), m_index, event->key(),
                                               event->isAutoRepeat() ? KeyPhase::repeat : KeyPhase::down);
    if (answer.handled) {
        goToIndex(answer.index);
        event->accept();
        return;
    }
    NavigatorPage::keyPressEvent(event);
}

void FileViewerScreen::wheelEvent(QWheelEvent *event)
{
    if (!isImage())
        return;
    const QImage image = shownImage(nullptr, nullptr);
    // The new zoom depends on the old one, the wheel's step and how the picture's size compares
    // with the area.
    m_zoom = pictureWheelZoom(m_zoom, event->angleDelta().y(), image.size(), imageArea().size());
    // Back at the fitted size the pan is dropped, or the picture would stay off centre with no way
    // to drag it back, since dragging needs a zoom above 1.
    if (m_zoom == 1)
        m_pan = {};
    update();
    event->accept();
}

void FileViewerScreen::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    NavigatorPage::mousePressEvent(event);
}

void FileViewerScreen::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_zoom > 1) {
        // Each move adds only its own step, because the start point follows the mouse: a press at
        // 100 with moves to 110 and 125 adds 10 and then 15. Without the next line the distance
        // would be counted over and over.
        m_pan += event->position() - m_pressAt;
        m_pressAt = event->position();
        update();
    }
}

void FileViewerScreen::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // Switches between fitted and double size: a wheel zoom of 3.5 goes to 1, and 1 goes to 2. The
    // pan is cleared, so it enlarges around the centre and not around the point clicked.
    m_zoom = m_zoom > 1 ? 1 : 2;
    m_pan = {};
    update();
}

QRectF FileViewerScreen::imageArea() const
{
    return QRectF(rect()).adjusted(0, viewerToolbarHeight(22), 0, 0);
}

// The single place that decides which picture is shown; both out parameters may be null. A null
// result with failed unset means the picture is still awaited, which paintEvent() draws as a ring.
QImage FileViewerScreen::shownImage(std::optional<double> *fraction, bool *failed) const
{
    if (failed)
        *failed = m_imageFailed;
    // The page's own picture goes first. A view-once photo stops here even when it has none, so it
    // is never looked up in the shared cache.
    if (!m_image.isNull() || viewOnce())
        return m_image;
    const QString url = viewerCurrentUrl(m_items, m_index);
    if (!m_pictures || url.isEmpty())
        return {};
    // The sizes asked for are in device pixels, so the picture stays sharp on scaled screens: an
    // 800 by 600 page at ratio 1.5 asks for a longest side of 1200 and a box of 1200 by 900.
    const PictureSource::State state =
        m_pictures->boxState(url, int(std::ceil(std::max(width(), height()) * devicePixelRatioF())),
                             (QSizeF(size()) * devicePixelRatioF()).toSize(), PictureSource::Fit::contain);
    if (fraction)
        *fraction = state.fraction;
    // A refused picture counts as failed too, which brings up the retry button instead of an
    // endless ring.
    if (failed)
        *failed = state.phase == PictureSource::State::Phase::failed || state.phase == PictureSource::State::Phase::refused;
    return state.image;
}

// Builds the dialog by hand and waits for its answer in a detached coroutine, so the call returns
// while the dialog is still open.
void FileViewerScreen::showDownloadDialog()
{
    if (viewOnce())
        return;
    // Name, URL and item list are taken before the dialog opens, so what is saved is what the
    // dialog named, even if the page moves to another picture meanwhile. The clock hook stands in
    // for the system time when set.
    const QString name = viewerStorageFileName(viewerDisplayFileName(m_items, m_index), viewerShowsVideo(m_items),
                                               viewerCurrentMessage(m_items, m_index),
                                               m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime());
    const QString url = viewerCurrentUrl(m_items, m_index);
    const ViewerDownloadDialogLook look = viewerDownloadDialogLook(m_items, m_index);
    const std::vector<ViewerDownloadItem> items = viewerDownloadItems(m_items);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const VelminaColors &colors = VelminaColors::of(this);
    auto *icon = new QLabel;
    icon->setPixmap(VelminaIcons::pixmap(fileTypeIcon(name), 32, colors.accent, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *nameLabel = new QLabel(name);
    nameLabel->setObjectName(QStringLiteral("download-name"));
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setWordWrap(true);
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(colors.textMain.name()));
    auto *subtitle = new QLabel(look.subtitle);
    subtitle->setObjectName(QStringLiteral("download-subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(colors.mutedText().name()));
    column->addWidget(icon);
    column->addWidget(nameLabel);
    column->addWidget(subtitle);
    column->addSpacing(10);
    auto *primary = new VelminaFilledButton(look.primaryLabel);
    primary->setObjectName(QStringLiteral("download-this"));
    column->addWidget(primary);
    QPushButton *all = nullptr;
    // An empty label means there is no set to save; the button is then not made and its connection
    // below is skipped.
    if (!look.allLabel.isEmpty()) {
        column->addSpacing(2);
        all = new QPushButton(look.allLabel);
        all->setObjectName(QStringLiteral("download-all"));
        all->setMinimumHeight(48);
        all->setCursor(Qt::PointingHandCursor);
        all->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 24px; color: %2; }")
                               .arg(colors.border.name(), colors.accent.name()));
        column->addWidget(all);
    }
    auto *cancel = new QPushButton(l10n::tr(QStringLiteral("Отмена")));
    cancel->setObjectName(QStringLiteral("download-cancel"));
    cancel->setFlat(true);
    cancel->setMinimumHeight(44);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("color: %1;").arg(colors.accent.name()));
    column->addWidget(cancel);
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Скачать файл")),
                                           .content = content,
                                           .maxWidth = 380});
    dialog->setObjectName(QStringLiteral("file-download-dialog"));
    // Each button closes the dialog's layer with its own answer, "one" or "all"; cancel gives
    // none, which ends the coroutine without a download.
    connect(primary, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog, QStringLiteral("one")); });
    if (all)
        connect(all, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog, QStringLiteral("all")); });
    connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog); });
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies its
    // parameters into its frame while captures would die with the temporary lambda. The QPointer
    // shows after the wait whether the page still exists.
    spawnDetached([](QPointer<FileViewerScreen> self, VelminaAlertDialog *dialog, QString name, QString url,
                     std::vector<ViewerDownloadItem> items) -> QCoro::Task<> {
        const std::optional<QVariant> chosen = co_await showVelminaDialog(self, dialog);
        if (!self || !chosen)
            co_return;
        if (chosen->toString() == u"all")
            co_await self->downloadAll(std::move(items));
        else if (self->m_hooks.download)
            self->m_hooks.download(name, url);
    }(this, dialog, name, url, items));
}

QCoro::Task<> FileViewerScreen::downloadAll(std::vector<ViewerDownloadItem> items)
{
    const QPointer<FileViewerScreen> self(this);
    // Counted before the list is moved into the hook, after which its size can no longer be relied
    // on.
    const qint64 count = qint64(items.size());
    OverlayHost *host = OverlayHost::of(this);
    // The notice names where the photos are; without a folder of its own
    // the viewer names the pictures' one.
    const QString folder = m_hooks.savedFolder ? m_hooks.savedFolder() : l10n::tr(QStringLiteral("Изображения/Velmina"));
    if (host)
        host->replaceSnack(l10n::trFormat(QStringLiteral("Скачиваем {0} фото…"), {count}));
    if (!m_hooks.downloadAll)
        co_return;
    auto saving = m_hooks.downloadAll(std::move(items));
    const qint64 saved = co_await std::move(saving);
    // Saving can outlast the viewer. The page is tested first and the host looked up anew, since
    // the pointer taken before the wait may no longer hold.
    if (!self || !(host = OverlayHost::of(self)))
        co_return;
    // Only what reached the folder is reported.
    if (saved > 0)
        host->replaceSnack(l10n::trFormat(QStringLiteral("{0} фото сохранено в {1}"), {saved, folder}));
    else
        host->replaceSnack(l10n::tr(QStringLiteral("Не удалось сохранить файл.")));
}

// Paints from back to front: background, then the error, picture or card, then the header bar,
// then the countdown badge. The bar is filled after the body, so nothing from the body shows
// behind the header buttons.
void FileViewerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    const bool dark = isImage() || viewerShowsVideo(m_items);
    painter.fillRect(rect(), dark ? QColor(Qt::black) : colors.bgBody);
    const double bar = viewerToolbarHeight(22);
    const QRectF area = imageArea();
    const QColor ink = dark ? QColor(Qt::white) : colors.textMain;
    QFont text = font();
    text.setPixelSize(15);
    painter.setFont(text);

    // Draws a ring or an error icon with a message beneath it, inside statusBox().
    const auto status = [&](const QString &message, bool busy, bool errorIcon, std::optional<double> fraction) {
        const QRectF box = statusBox();
        const QRectF ring(box.center().x() - 20, box.top() + 16, 40, 40);
        if (busy) {
            painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
            painter.drawEllipse(ring);
            painter.setPen(QPen(dark ? QColor(Qt::white) : colors.accent, 3, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. So 90 *
            // 16 starts at the top and the minus sign runs clockwise: a fraction of 0.5 gives
            // -2880, half a turn. While the fraction is unknown a quarter is drawn.
            painter.drawArc(ring, 90 * 16, -int(360 * 16 * fraction.value_or(0.25)));
        } else if (errorIcon) {
            VelminaIcons::paint(painter, ring, hugeIcon(0xF34C), ink);
        }
        painter.setPen(ink);
        painter.drawText(QRectF(box.left(), ring.bottom() + 12, box.width(), 44), Qt::AlignHCenter | Qt::TextWordWrap,
                         message);
    };

    if (m_error) {
        status(*m_error, false, true, std::nullopt);
    } else if (isImage()) {
        std::optional<double> fraction;
        bool failed = false;
        const QImage image = shownImage(&fraction, &failed);
        if (!image.isNull()) {
            // The picture is fitted to the area with its proportions kept, then zoomed: 2000 by
            // 1000 in an area of 800 by 600 becomes 800 by 400, and 1600 by 800 at zoom 2. A
            // picture smaller than the area is enlarged to fit.
            QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio) * m_zoom;
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The clip keeps a zoomed picture below the header. It has to be undone afterwards, or
            // the header bar painted later would be clipped away.
            painter.save();
            painter.setClipRect(area);
            painter.drawImage(QRectF(area.center() + m_pan - QPointF(size.width() / 2, size.height() / 2), size), image);
            painter.restore();
        } else if (failed && !viewOnce()) {
            status(l10n::tr(QStringLiteral("Не удалось открыть изображение")), false, true, std::nullopt);
        } else {
            status(QString(), true, false, fraction);
        }
        // The caption at the bottom, over a gradient to black.
        const ViewerCaption words = caption();
        if (!words.empty()) {
            QFont meta = text;
            meta.setPixelSize(13);
            const double inner = width() - 32;
            const QRectF textBox = QFontMetricsF(text).boundingRect(QRectF(0, 0, inner, 8 * 22), Qt::TextWordWrap,
                                                                    words.text);
            const double height = (words.text.isEmpty() ? 0 : textBox.height() + 4)
                                  + (words.meta.isEmpty() ? 0 : QFontMetricsF(meta).height()) + 40;
            const QRectF block(0, this->height() - height, width(), height);
            QLinearGradient fade(block.topLeft(), block.bottomLeft());
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 178));
            painter.fillRect(block, fade);
            double y = block.top() + 24;
            if (!words.text.isEmpty()) {
                painter.setPen(Qt::white);
                painter.drawText(QRectF(16, y, inner, textBox.height()), Qt::TextWordWrap, words.text);
                y += textBox.height() + 4;
            }
            if (!words.meta.isEmpty()) {
                painter.setFont(meta);
                painter.setPen(QColor(255, 255, 255, 178));
                painter.drawText(QRectF(16, y, inner, QFontMetricsF(meta).height()), Qt::AlignLeft, words.meta);
                painter.setFont(text);
            }
        }
    } else {
        // The card of a file that cannot be shown here.
        const QRectF box = statusBox();
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.raised());
        painter.drawRoundedRect(box, 18, 18);
        VelminaIcons::paint(painter, QRectF(box.center().x() - 16, box.top() + 24, 32, 32), fileTypeIcon(m_items.fileName),
                            colors.accent);
        QFont name = text;
        name.setWeight(QFont::DemiBold);
        painter.setFont(name);
        painter.setPen(colors.textMain);
        painter.drawText(QRectF(box.left() + 16, box.top() + 68, box.width() - 32, 44),
                         Qt::AlignHCenter | Qt::TextWordWrap, m_items.fileName);
        painter.setFont(text);
        painter.setPen(colors.mutedText());
        // The test is for a missing size, not for zero: an empty file still shows its size of 0.
        painter.drawText(QRectF(box.left() + 16, box.top() + 116, box.width() - 32, 24), Qt::AlignHCenter,
                         m_items.fileSize ? formatByteSize(*m_items.fileSize)
                                          : l10n::tr(QStringLiteral("Неизвестный размер")));
    }

    // The header bar.
    painter.fillRect(QRectF(0, 0, width(), bar), dark ? QColor(Qt::black) : colors.sidebar());
    // The seconds left of a view-once photo.
    if (m_timer && m_remaining) {
        QFont badge = text;
        badge.setPixelSize(14);
        badge.setBold(true);
        const QString label = QStringLiteral("%1s").arg(*m_remaining);
        // The parts are padding 16, icon 18, gap 6, the text and padding 14, so the badge grows
        // with its digits. The icon sits 12 in from the left, and the text therefore starts at 12
        // + 18 + 6 = 36.
        const double w = 16 + 18 + 6 + QFontMetricsF(badge).horizontalAdvance(label) + 14;
        const QRectF box(width() - 16 - w, bar + 12, w, 34);
        painter.setPen(QPen(QColor(255, 255, 255, 61), 1));
        painter.setBrush(kControlDark);
        painter.drawRoundedRect(box, 12, 12);
        VelminaIcons::paint(painter, QRectF(box.left() + 12, box.center().y() - 9, 18, 18), hugeIcon(0xF6C0), Qt::white);
        painter.setFont(badge);
        painter.setPen(Qt::white);
        painter.drawText(box.adjusted(36, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

// Takes over the viewer: the caller must not use the pointer once this has completed. The
// navigator is preferred to the popup.
QCoro::Task<> showFileViewer(QWidget *context, FileViewerScreen *viewer)
{
    if (Navigator *navigator = context ? Navigator::of(context) : nullptr) {
        auto pushed = navigator->push(viewer, QStringLiteral("FileViewerScreen"));
        // Focus is set between starting the push and waiting for it, since the wait lasts until
        // the viewer has closed.
        viewer->setFocus(Qt::OtherFocusReason);
        co_await std::move(pushed);
        co_return;
    }
    if (OverlayHost *host = context ? OverlayHost::of(context) : nullptr) {
        // The whole window, over a barrier of the viewer's own black.
        auto shown = host->showPopup(viewer, [](const QRect &area) { return area; }, QColor(Qt::black));
        viewer->setFocus(Qt::OtherFocusReason);
        co_await std::move(shown);
        co_return;
    }
    // With no context, or neither a navigator nor a host for it, nobody else would own the viewer,
    // so it is deleted here and the task completes at once.
    delete viewer;
}

} // namespace velmina
