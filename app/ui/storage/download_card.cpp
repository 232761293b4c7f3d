/*
 * Runs one download behind a floating card that moves from running to saved or failed and then
 * closes itself. The constructor builds the card and spawns start, which hands the download
 * manager four callbacks; these change the fields, and rebuild redraws the contents from them. The
 * phase is never stored but worked out from those fields. Closing, cancelling and destruction
 * share one cancel token and one notification clean-up that can be repeated. Coroutines that
 * outlast the card notice its end through the shared m_alive flag, and callbacks through a
 * QPointer.
 */
#include "ui/storage/download_card.h"

#include "l10n/tr.h"
#include "services/notification_service.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/global_download_manager.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/storage/storage_widgets.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/byte_size.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

// For a window of 800 by 600 with offsets 16 and 32 and a card 120 high, the result is x 16, y 600
// − 32 − 120 = 448, width 768.
QRect downloadCardGeometry(QSize window, double leftOffset, double bottomOffset, int cardHeight)
{
    const double left = std::clamp(leftOffset, 0.0, 32.0);
    // The inner max keeps the upper bound from going below zero in a window shorter than 140,
    // where std::clamp would have undefined behaviour.
    const double bottom = std::clamp(bottomOffset, 0.0, std::max(0.0, window.height() - 140.0));
    const int width = std::max(0, window.width() - 32);
    return QRect(static_cast<int>(left), static_cast<int>(window.height() - bottom - cardHeight), width, cardHeight);
}

// Each character is replaced one for one, so the length stays the same: "a/b:c.txt" becomes
// "a_b_c.txt".
QString notificationSafeName(QString name)
{
    for (const QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'})
        name.replace(c, u'_');
    return name;
}

// The notification clock starts at construction, so progress within the first 500 ms updates only
// the card, unless the save is already complete.
DownloadCard::DownloadCard(Deps deps, int id, QString name, QString url, std::optional<DownloadOrigin> origin,
                           bool trustedLocalSource, QWidget *root)
    : QWidget(root)
    , m_deps(std::move(deps))
    , m_id(id)
    , m_name(std::move(name))
    , m_lastNotification(m_deps.state.clock().monotonic())
    , m_root(root)
{
    setObjectName(QStringLiteral("download-card"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(0);
    if (root)
        root->installEventFilter(this);
    rebuild();
    show();
    raise();
    // Started last, so the layout and contents exist before any callback can ask for a rebuild.
    spawnDetached(start(std::move(url), std::move(origin), trustedLocalSource));
}

// The flag is cleared first, so a coroutine resumed later leaves the members alone. A save still
// running is cancelled here too, for a card destroyed without closeCard.
DownloadCard::~DownloadCard()
{
    *m_alive = false;
    if (phase() == Phase::running)
        m_cancel->cancel();
    endNotification();
}

// The presence of m_error decides failure, not its text, so a failure with an empty message still
// counts as failed. Saved is tested before failed.
DownloadCard::Phase DownloadCard::phase() const
{
    if (m_done)
        return Phase::saved;
    if (m_error)
        return Phase::failed;
    return Phase::running;
}

// The coroutine holds its own reference to the alive flag, since the card may be destroyed while
// it waits.
QCoro::Task<> DownloadCard::start(QString url, std::optional<DownloadOrigin> origin, bool trustedLocalSource)
{
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // A flag left from an earlier save of the same id must not cancel this one.
    if (m_deps.deleteFlag) {
        auto clearing = m_deps.deleteFlag(QStringLiteral("cancel_dl_%1").arg(m_id));
        try {
            co_await std::move(clearing);
        } catch (...) {
        }
        // Checked before any member is touched again. An exception from clearing the flag is
        // swallowed above, so it does not stop the save.
        if (!*alive)
            co_return;
    }
    if (m_deps.notifications) {
        // Puts the cancel token under this id in the service's map; m_registered remembers that,
        // so that endNotification removes only what was added.
        m_deps.notifications->activeDownloads().insert(m_id, m_cancel);
        m_registered = true;
    }
    // The run can go on after the card is destroyed, so each callback checks this pointer before
    // calling in.
    QPointer<DownloadCard> self(this);
    auto onCancel = [self] {
        if (self)
            self->onCancelled();
    };
    auto onFailure = [self](QString text) {
        if (self)
            self->onFailure(std::move(text));
    };
    auto onDone = [self](QString path) {
        if (self)
            self->onDone(std::move(path));
    };
    auto onProgress = [self](double percent, qint64 received, qint64 total) {
        if (self)
            self->onProgress(percent, received, total);
    };
    auto running = state.downloads().manager().runDownload(m_cancel, m_name, url, onCancel, onFailure, onDone,
                                                           onProgress, std::move(origin), trustedLocalSource);
    // No member is used after this wait, so no alive check is needed here.
    co_await std::move(running);
}

void DownloadCard::onProgress(double percent, qint64 received, qint64 total)
{
    // Reports that arrive after the end or during closing are dropped, so they cannot bring back
    // the running view.
    if (m_closing || phase() != Phase::running)
        return;
    m_percent = percent;
    m_received = received;
    m_total = total;
    rebuild();
    const Duration now = m_deps.state.clock().monotonic();
    // Only the notification and the flag check are slowed; the card has been redrawn already.
    // After an update at 1000 ms, reports up to and including 1500 are held back and one at 1501
    // passes. A report with received equal to total passes at any time.
    if (now - m_lastNotification <= std::chrono::milliseconds(500) && received != total)
        return;
    m_lastNotification = now;
    // The cancel flag is read at the notification's pace, so a cancel requested there takes effect
    // after a later report gets past the limit above.
    spawnDetached(checkCancelFlag());
    ++m_updates;
    if (m_deps.notifications)
        spawnDetached(m_deps.notifications->showDownloadProgress(notificationSafeName(m_name), m_id, total < 1 ? 0 : total,
                                                                 received));
}

// Looks for a cancel request left under this card's key, removes it and fires the token. A read
// that throws counts as no request.
QCoro::Task<> DownloadCard::checkCancelFlag()
{
    if (!m_deps.readFlag)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QString key = QStringLiteral("cancel_dl_%1").arg(m_id);
    std::optional<QString> flag;
    try {
        auto reading = m_deps.readFlag(key);
        flag = co_await std::move(reading);
    } catch (...) {
        co_return;
    }
    // An absent flag compares unequal as well, so only the exact text "true" goes on.
    if (!*alive || flag != QStringLiteral("true"))
        co_return;
    if (m_deps.deleteFlag) {
        auto deleting = m_deps.deleteFlag(key);
        try {
            co_await std::move(deleting);
        } catch (...) {
        }
    }
    // Tested a second time because the deletion above was another wait during which the card may
    // have gone.
    if (*alive)
        m_cancel->cancel();
}

// Reached from every ending and often twice, for example from onDone and later closeCard. Clearing
// m_registered makes the second call leave the service's map alone.
void DownloadCard::endNotification()
{
    if (m_registered && m_deps.notifications) {
        m_deps.notifications->activeDownloads().remove(m_id);
        spawnDetached(m_deps.notifications->cancel(m_id));
    }
    m_registered = false;
    // The flag of a save that ended says nothing to a later one.
    if (m_deps.deleteFlag)
        spawnDetached([](auto remove, QString key) -> QCoro::Task<> {
            // The function and key are parameters, so the coroutine frame owns them and the
            // deletion can finish after the card is destroyed.
            try {
                auto deleting = remove(key);
                co_await std::move(deleting);
            } catch (...) {
            }
        }(m_deps.deleteFlag, QStringLiteral("cancel_dl_%1").arg(m_id)));
}

void DownloadCard::notice(const QString &text)
{
    OverlayHost *host = OverlayHost::of(m_root ? m_root.data() : this);
    if (!host)
        return;
    // Above the card while it stays, so the notice never hides its buttons.
    std::optional<double> above;
    // With a root 600 high and the card's top at 448, the offset is 600 − 448 + 8 = 160 from the
    // bottom.
    if (m_root && isVisible() && !m_closing)
        above = m_root->height() - geometry().top() + 8.0;
    host->showSnack(text, std::nullopt, std::nullopt, above);
}

void DownloadCard::onDone(QString path)
{
    if (m_closing)
        return;
    // Set before rebuild and any later close, since phase() reads it: from here on the card shows
    // as saved, and closing no longer cancels anything.
    m_done = true;
    m_percent = 100;
    m_savedPath = path;
    endNotification();
    rebuild();
    notice(GlobalDownloadManager::savedNotice(m_name));
    QPointer<DownloadCard> self(this);
    // Opening the file may close the card sooner; closeCard ignores a second call.
    m_closeTimer = m_deps.state.clock().singleShot(std::chrono::seconds(10), [self] {
        if (self)
            self->closeCard();
    });
}

void DownloadCard::onFailure(QString text)
{
    if (m_closing)
        return;
    endNotification();
    m_error = text;
    rebuild();
    QPointer<DownloadCard> self(this);
    m_closeTimer = m_deps.state.clock().singleShot(std::chrono::seconds(3), [self] {
        if (self)
            self->closeCard();
    });
}

// When closeCard itself fired the token, m_closing is already set and no notice appears. The
// notice is for a cancel from the button or the flag.
void DownloadCard::onCancelled()
{
    endNotification();
    if (m_closing)
        return;
    notice(l10n::tr(QStringLiteral("Скачивание отменено")));
    closeCard();
}

// Only fires the token. The card stays until the run answers through onCancelled.
void DownloadCard::cancel() { m_cancel->cancel(); }

// The card closes only when the file really opened; after a failure it stays, so the user can try
// again until the timer ends.
void DownloadCard::open()
{
    if (!m_savedPath)
        return;
    if (m_deps.state.downloads().openDownloadedFile(*m_savedPath))
        closeCard();
    else
        notice(l10n::tr(QStringLiteral("Не удалось открыть сохранённый файл")));
}

void DownloadCard::closeCard()
{
    if (m_closing)
        return;
    // Set before the token fires, so a cancel callback that arrives at once finds the card closing
    // and does not close it again.
    m_closing = true;
    if (phase() == Phase::running)
        m_cancel->cancel();
    endNotification();
    hide();
    Q_EMIT closed();
    // Deletion is deferred because this can run inside a click on one of the card's own buttons.
    deleteLater();
}

void DownloadCard::rebuild()
{
    auto *box = static_cast<QVBoxLayout *>(layout());
    if (m_content) {
        // Out of the tree at once: nothing finds the old buttons while they wait to go.
        box->removeWidget(m_content);
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    const Phase now = phase();
    const StorageFileTile::Mark mark = now == Phase::saved    ? StorageFileTile::Mark::check
                                       : now == Phase::failed ? StorageFileTile::Mark::failure
                                                              : StorageFileTile::Mark::none;
    head->addWidget(new StorageFileTile(m_name, 36, mark));
    QLabel *title = storageLabel(now == Phase::saved    ? l10n::tr(QStringLiteral("Успешно сохранено"))
                                 : now == Phase::failed ? l10n::tr(QStringLiteral("Ошибка скачивания"))
                                                        : l10n::tr(QStringLiteral("Скачивание...")),
                                 15, 700, storageMain);
    title->setObjectName(QStringLiteral("download-card-title"));
    head->addWidget(title, 1);
    if (now == Phase::running) {
        auto *stop = makeThemedIconButton(VelminaIcons::close(), 20, l10n::tr(QStringLiteral("Отменить")), 36);
        stop->setObjectName(QStringLiteral("download-card-cancel"));
        connect(stop, &QToolButton::clicked, this, [this] { cancel(); });
        head->addWidget(stop);
    }
    column->addLayout(head);
    if (now == Phase::running) {
        column->addWidget(new StorageShareBar(m_total >= 1 ? m_percent / 100.0 : 0.0, 6));
        auto *line = new QHBoxLayout;
        QLabel *name = storageLabel(m_name, 13, 500, storageSecondary);
        // Lets a long name be cut off instead of widening the row beyond the card.
        name->setMinimumWidth(1);
        line->addWidget(name, 1);
        // Below a total of 1 there is no percentage to give, so the received amount is shown. The
        // cast drops the fraction: 99.9 reads as 99%.
        QLabel *amount = storageLabel(m_total < 1 ? formatByteSize(m_received)
                                                  : QString::number(static_cast<int>(m_percent)) + u'%',
                                      13, 600, storageSecondary);
        amount->setObjectName(QStringLiteral("download-card-amount"));
        line->addWidget(amount);
        column->addLayout(line);
    } else if (now == Phase::failed) {
        QLabel *why = storageLabel(m_error->isEmpty() ? l10n::tr(QStringLiteral("Попробуйте еще раз")) : *m_error, 13,
                                   400, storageDanger, true);
        why->setObjectName(QStringLiteral("download-card-error"));
        column->addWidget(why);
    } else {
        auto *bar = new StorageShareBar(1.0, 4);
        column->addWidget(bar);
        auto *openButton = new VelminaFilledButton(l10n::tr(QStringLiteral("Открыть")), [this] { open(); });
        openButton->setObjectName(QStringLiteral("download-card-open"));
        openButton->setMetrics({.minHeight = 42});
        column->addWidget(openButton);
    }
    box->addWidget(m_content);
    // Shown now so the layout counts it when the card is measured.
    m_content->show();
    place();
}

// Applies the stored offsets to the root's present size. It runs after each rebuild, root resize
// and drag step.
void DownloadCard::place()
{
    if (!m_root)
        return;
    // Measured afresh: the content may have just been replaced.
    QLayout *box = layout();
    box->invalidate();
    const int width = std::max(0, m_root->width() - 32);
    // Wrapped text makes the height depend on the width, so the width is settled first.
    const int height = box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height();
    setGeometry(downloadCardGeometry(m_root->size(), m_left, m_bottom, height));
}

bool DownloadCard::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class's answer is returned, so the root still handles
    // its own resize.
    if (watched == m_root && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DownloadCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->globalPosition();
}

void DownloadCard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !m_root)
        return;
    const QPointF delta = event->globalPosition() - *m_dragFrom;
    m_dragFrom = event->globalPosition();
    m_left = std::clamp(m_left + delta.x(), 0.0, 32.0);
    // The bottom offset grows upwards while y grows downwards, hence the minus: dragging 10 up
    // turns 32 into 42. The limits match downloadCardGeometry, so the offsets do not run past what
    // is shown.
    m_bottom = std::clamp(m_bottom - delta.y(), 0.0, std::max(0.0, m_root->height() - 140.0));
    place();
}

void DownloadCard::mouseReleaseEvent(QMouseEvent *) { m_dragFrom.reset(); }

void DownloadCard::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
    // Four faint copies, shifted down by 4 to 1, overlap most just under the card, so the shadow
    // fades outwards without a blur.
    for (int i = 4; i > 0; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, i), 24, 24);
        painter.fillPath(shadow, QColor(0, 0, 0, 6));
    }
    QPainterPath path;
    path.addRoundedRect(box, 24, 24);
    // Without a blur behind it the card stays legible over any page: the
    // page colour under the surface colour.
    painter.fillPath(path, c.bgBody);
    painter.fillPath(path, c.surface);
    QColor edge = c.border;
    edge.setAlphaF(0.35);
    painter.strokePath(path, QPen(edge, 1));
}

} // namespace velmina
