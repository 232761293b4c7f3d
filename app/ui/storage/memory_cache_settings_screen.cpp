/*
 * Shows one account how much storage the app takes and lets it clear the cache, delete single
 * heavy files, and set limits and automatic downloads. refresh() scans the disk into m_stats, and
 * rebuild() throws the whole body away and builds it again from the current fields, so state lives
 * in the screen and not in its cards. Presses start coroutines that set a flag, rebuild, wait,
 * then rebuild again. After a wait, m_alive tells whether the screen still exists, and WaitGuard
 * with the account id tells whether the result still concerns the same session.
 */
#include "ui/storage/memory_cache_settings_screen.h"

#include "ui/widgets/layout_utils.h"
#include "ui/chat_info/auto_download_exceptions_screen.h"

#include "l10n/tr.h"
#include "services/media_cache_janitor.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/settings/account_settings.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/storage/storage_widgets.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {
namespace {

// Suffixes are kept in lower case because isPicture lowers the file's suffix before looking it up.
const QStringList kPictureSuffixes{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};

// Judges by the name alone, so "a.JPG" counts as a picture even if its content is not one. Callers
// must still expect a null image from pictureOf.
bool isPicture(const QString &path) { return kPictureSuffixes.contains(QFileInfo(path).suffix().toLower()); }

// Reads a picture no wider than the given width, or a null image when it cannot be decoded. A
// smaller picture keeps its own size, and so does one whose size the reader cannot tell before
// decoding.
QImage pictureOf(const QString &path, int width)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    // Scaling is asked of the reader, so a large photo need not be held at full size first. At
    // width 900 a 4000x3000 photo becomes 900x675. The floor of 1 matters for very flat pictures:
    // 5000x2 at width 264 would give a height of 0 in integer division.
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, size.height() * width / size.width())));
    return reader.read();
}

QString folderLabel(StorageBucket bucket)
{
    switch (bucket) {
    case StorageBucket::temporary:
        return l10n::tr(QStringLiteral("Временный кэш"));
    case StorageBucket::support:
        return l10n::tr(QStringLiteral("Служебные данные"));
    case StorageBucket::documents:
        return l10n::tr(QStringLiteral("Документы приложения"));
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new bucket has no label here.
    return {};
}

QLabel *cardTitle(const QString &text) { return storageLabel(text, 16, 700, storageMain, true); }

// A label with its value, stacked when narrow and large.
class StorageStatRow : public QWidget {
public:
    // The name becomes the row's object name, and the value label gets the same name with "-value"
    // added. m_line joins the grid before place() runs, so the labels find their parent as they
    // are added.
    StorageStatRow(const QString &label, const QString &value, const QString &name)
        : m_label(storageLabel(label, 14, 400, storageSecondary, true))
        , m_value(storageLabel(value, 15, 500, storageMain))
    {
        setObjectName(name);
        m_value->setObjectName(name + QStringLiteral("-value"));
        auto *grid = new QVBoxLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(4);
        m_line = new QHBoxLayout;
        m_line->setSpacing(12);
        grid->addLayout(m_line);
        place(false);
    }
    bool stacked() const { return m_stacked; }

protected:
    // Chooses the arrangement anew at each resize, since it depends on the current width as well
    // as on the text scale.
    void resizeEvent(QResizeEvent *) override { place(storageRowStacks(width(), textScaleOf(this))); }

private:
    // Puts the value to the right of the label, or below it when stacked. It takes both labels out
    // of their layouts first, because the value may be sitting in either of them.
    void place(bool stack)
    {
        // Leaves the layout alone when nothing changes, which matters as this is called from
        // resizeEvent. The count test lets the first call through: m_stacked already equals false
        // then, but the line is still empty.
        if (stack == m_stacked && m_line->count() > 0)
            return;
        m_stacked = stack;
        m_line->removeWidget(m_label);
        m_line->removeWidget(m_value);
        // The cast holds because the constructor installs a QVBoxLayout on this widget and nothing
        // here replaces it.
        auto *grid = static_cast<QVBoxLayout *>(layout());
        grid->removeWidget(m_value);
        m_line->addWidget(m_label, 1);
        if (stack)
            grid->addWidget(m_value);
        else
            m_line->addWidget(m_value, 0, Qt::AlignRight);
    }
    QLabel *m_label;
    QLabel *m_value;
    QHBoxLayout *m_line;
    bool m_stacked = false;
};

// A choice with a round mark at its start.
class StorageRadio : public QAbstractButton {
public:
    // The mark is fixed at construction and a click does not move it. The choice shows as changed
    // only when the screen rebuilds its card with new radios.
    StorageRadio(const QString &label, bool checked)
        : m_checked(checked)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
    }
    QSize sizeHint() const override { return {200, 40}; }
    QSize minimumSizeHint() const override { return {60, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring is centred in height: in a row 40 high it starts at 10 and ends at 30. It
        // covers 2 to 22 across, which leaves a gap of 12 before the text at 34.
        const QRectF ring(2, (height() - 20) / 2.0, 20, 20);
        painter.setPen(QPen(m_checked ? c.accent : c.mutedText(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (m_checked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.accent);
            // Taking 5 from each side of the 20 wide ring leaves a dot 10 wide in its middle.
            painter.drawEllipse(ring.adjusted(5, 5, -5, -5));
        }
        painter.setPen(isEnabled() ? c.textMain : c.mutedText());
        painter.setFont(themeOf(this).textTheme.bodyMedium.withSize(15).font(textScaleOf(this)));
        painter.drawText(QRectF(34, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_checked;
};

// The list is copied because a QList of StorageChip pointers does not convert to a QList of
// QAbstractButton pointers, even though each pointer does.
QWidget *chipRow(const QList<StorageChip *> &chips)
{
    QList<QAbstractButton *> buttons;
    for (StorageChip *chip : chips)
        buttons << chip;
    return new StorageChipWrap(buttons);
}

} // namespace

// Both conditions must hold. With 15 as the value's font size, the text counts as large above a
// scale of about 1.33: a row 300 wide stacks at 1.4 (21) but not at 1.3 (19.5), and a row of 320
// or more does not stack at any scale.
bool storageRowStacks(double rowWidth, double textScale) { return rowWidth < 320 && 15 * textScale > 20; }

// Remembers the account signed in now, against which sameAccount() later compares. The frame and
// m_scroll have to exist before the first rebuild(), which reads the scroll position and fills the
// scroll area.
MemoryCacheSettingsScreen::MemoryCacheSettingsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_janitor(state.downloads().janitor())
    , m_account(state.currentUserId())
{
    setObjectName(QStringLiteral("MemoryCacheSettingsScreen"));
    auto *back = makePageBackButton(this, QStringLiteral("memory-back"));
    auto *bar = GlassAppBar::withTitle(l10n::tr(QStringLiteral("Память и хранилище")), {}, back);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("memory-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *page = new VelminaPageScaffold(bar, m_scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    connect(&m_janitor, &MediaCacheJanitor::changed, this, [this] { rebuild(); });
    // The automatic download card follows the account's settings.
    connect(&state, &AppState::changed, this, [this] {
        // AppState::changed does not say what changed, so the settings are compared field by field
        // with those the card last showed. A field added to the card must be added here too, or
        // its changes from elsewhere will not appear.
        const AutoDownloadSettings now = m_state.accountSettings().autoDownloadSettings();
        const bool same = now.networkMode == m_shownAuto.networkMode && now.privateEnabled == m_shownAuto.privateEnabled &&
                          now.groupEnabled == m_shownAuto.groupEnabled && now.channelEnabled == m_shownAuto.channelEnabled;
        // While loading or after a failure the card is not on screen, and it reads the settings
        // afresh when it is next built. The rebuild waits for the next turn of the event loop, and
        // having this as its context drops it if the screen is destroyed first.
        if (!same && !m_loading && !m_failed)
            QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
    spawnDetached(refresh());
}

// Waiting coroutines hold their own copy of the shared pointer, so the flag can still be read
// after the screen and its fields are gone.
MemoryCacheSettingsScreen::~MemoryCacheSettingsScreen() { *m_alive = false; }

bool MemoryCacheSettingsScreen::sameAccount() const { return m_state.currentUserId() == m_account; }

// Without an overlay host above the screen the message is dropped.
void MemoryCacheSettingsScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Scans the storage and shows the spinner meanwhile. Success and failure both end in m_stats: it
// holds the figures or is empty, and m_failed follows from that.
QCoro::Task<> MemoryCacheSettingsScreen::refresh()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Numbers this run so that a later one overrides it. If this run is 4 and a retry starts run 5
    // while it waits, run 4 finds 4 != 5 on waking and leaves its result unused, and run 5 ends
    // the loading state.
    const int generation = ++m_generation;
    m_loading = true;
    m_failed = false;
    rebuild();
    m_janitor.loadSettings();
    std::optional<MemoryCacheStats> stats;
    try {
        if (m_failNext) {
            // Cleared before the throw, so the forced failure happens once and the next attempt
            // reads the storage.
            m_failNext = false;
            throw std::runtime_error("the storage cannot be read");
        }
        // The files in use are asked for first because the scan takes them as part of its request.
        auto asking = m_janitor.pathsInUse();
        QSet<QString> inUse = co_await std::move(asking);
        if (!*alive)
            co_return;
        auto loading = loadStorageStatistics(storageScanRequest(m_state.paths(), m_janitor.cacheRoots(), inUse));
        stats = co_await std::move(loading);
    } catch (...) {
    }
    // A run that has been overtaken must not touch m_loading either, since the newer run still
    // needs the spinner.
    if (!*alive || generation != m_generation)
        co_return;
    m_loading = false;
    m_failed = !stats;
    m_stats = std::move(stats);
    rebuild();
}

// Asks, clears, reports and then measures again. It needs m_stats because the question names the
// number of bytes to be freed.
QCoro::Task<> MemoryCacheSettingsScreen::clearCache()
{
    if (m_clearing || m_saving || !m_stats)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const WaitGuard at(m_state);
    const QString account = m_state.currentUserId();
    // Set before the question opens, so a second press while the dialog is up returns at the guard
    // above, and the rebuild disables the button.
    m_clearing = true;
    rebuild();
    auto asking = askStorageQuestion(
        this, l10n::tr(QStringLiteral("Очистить кэш?")),
        l10n::trFormat(QStringLiteral("Будут удалены временные файлы и сохранённые медиа ({0})."),
                       {formatStorageSize(m_stats->cleanableBytes)}),
        {{l10n::tr(QStringLiteral("Отмена")), QStringLiteral("memory-clear-cancel")},
         {l10n::tr(QStringLiteral("Очистить")), QStringLiteral("memory-clear-confirm"), true, true}});
    const std::optional<int> answer = co_await std::move(asking);
    if (!*alive)
        co_return;
    // The answer is the index of the button: 1 is "Очистить", 0 is "Отмена", and an empty answer
    // equals neither. The account is compared again because it may have changed while the dialog
    // was open.
    const bool go = answer == 1 && at.holds() && m_state.currentUserId() == account && sameAccount();
    bool began = false;
    if (go) {
        began = true;
        bool complete = false;
        try {
            auto usedAsking = m_janitor.pathsInUse();
            const QSet<QString> inUse = co_await std::move(usedAsking);
            // Checked once more after the second wait, just before files are removed. If the
            // account has changed meanwhile, nothing is cleared, and the same condition below
            // suppresses the message.
            if (*alive && at.holds() && m_state.currentUserId() == account) {
                auto clearing = clearAppCache(m_janitor.cacheRoots(), takeNativeMediaIndexPaths(m_state.preferences()),
                                              inUse);
                complete = co_await std::move(clearing);
            }
        } catch (...) {
            complete = false;
        }
        if (!*alive)
            co_return;
        if (at.holds() && m_state.currentUserId() == account)
            snack(complete ? l10n::tr(QStringLiteral("Очистка кэша завершена"))
                           : l10n::tr(QStringLiteral("Не удалось полностью очистить кэш. Попробуйте ещё раз.")));
    }
    m_clearing = false;
    rebuild();
    // A cancelled question changed nothing on disk and needs no scan. A clearing that was begun is
    // followed by one even after an error, since some files may already be gone.
    if (began)
        co_await refresh();
}

// The file is taken by value: the row that started this can be destroyed by a rebuild while the
// dialog waits, but the coroutine keeps its own copy.
QCoro::Task<> MemoryCacheSettingsScreen::deleteFile(CacheFileInfo file)
{
    if (!file.deletable)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const WaitGuard at(m_state);
    QWidget *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (isPicture(file.path)) {
        const QImage preview = pictureOf(file.path, 900);
        if (!preview.isNull()) {
            auto *picture = new QLabel;
            // Narrow pictures are not enlarged: one 200 wide stays at 200, while one decoded at
            // 900 is shown at 320.
            picture->setPixmap(QPixmap::fromImage(preview.scaledToWidth(std::min(preview.width(), 320))));
            column->addWidget(picture);
        }
    }
    column->addWidget(storageLabel(
        l10n::tr(QStringLiteral("Файл хранится только на этом телефоне как кэш. В чате он останется и скачается снова при открытии.")),
        15, 400, storageSecondary, true));
    auto asking = askStorageQuestion(this, l10n::tr(file.kind) + QStringLiteral(" · ") + formatStorageSize(file.size), {},
                                     {{l10n::tr(QStringLiteral("Закрыть")), QStringLiteral("memory-file-close")},
                                      {l10n::tr(QStringLiteral("Удалить с телефона")), QStringLiteral("memory-file-delete"),
                                       true, true}},
                                     content);
    const std::optional<int> answer = co_await std::move(asking);
    if (!*alive || answer != 1 || !at.holds())
        co_return;
    // Asked after the confirmation and not before, so the set reflects files that came into use
    // while the dialog was open.
    auto usedAsking = m_janitor.pathsInUse();
    const QSet<QString> inUse = co_await std::move(usedAsking);
    if (!*alive || !at.holds())
        co_return;
    auto deleting = deleteCacheFile(file.path, m_janitor.cacheRoots(), inUse);
    (void)co_await std::move(deleting);
    // The result of the deletion is not reported. The new scan shows whether the file is still
    // there.
    if (*alive)
        co_await refresh();
}

// Stores the whole settings object, not one field, so callers pass a full copy with their change
// in it. One save runs at a time, and not during a clearing.
QCoro::Task<> MemoryCacheSettingsScreen::saveAutoDownload(AutoDownloadSettings settings)
{
    if (m_saving || m_clearing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const WaitGuard at(m_state);
    const QString account = m_state.currentUserId();
    // Read before the save starts, as these are the values written back if it fails.
    const AutoDownloadSettings before = m_state.accountSettings().autoDownloadSettings();
    m_saving = true;
    rebuild();
    bool failed = false;
    try {
        auto saving = m_state.accountSettings().saveAutoDownloadSettings(settings);
        co_await std::move(saving);
    } catch (...) {
        failed = true;
    }
    if (failed && at.holds() && m_state.currentUserId() == account) {
        try {
            auto restoring = m_state.accountSettings().saveAutoDownloadSettings(before);
            co_await std::move(restoring);
        } catch (...) {
        }
        if (*alive && at.holds() && m_state.currentUserId() == account)
            snack(l10n::tr(QStringLiteral("Не удалось сохранить автозагрузку. Попробуйте ещё раз.")));
    }
    if (!*alive)
        co_return;
    m_saving = false;
    rebuild();
}

// Builds the loading, failed or full body anew and swaps it in. Pointers to widgets of an earlier
// body must not be kept across this call. The cards read m_stats without testing it, so they may
// be built only in the last branch, where it is known to be set.
void MemoryCacheSettingsScreen::rebuild()
{
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("memory-body"));
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 16, 16, 24);
    m_column->setSpacing(16);
    QWidget *holder = centredColumnHolder(m_body);
    if (m_loading) {
        auto *spinner = new VelminaSpinner;
        spinner->setObjectName(QStringLiteral("memory-loading"));
        m_column->addSpacing(80);
        m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_failed || !m_stats) {
        m_column->addSpacing(60);
        auto *title = storageLabel(l10n::tr(QStringLiteral("Не удалось загрузить данные хранилища")), 17, 700, storageMain, true);
        title->setObjectName(QStringLiteral("memory-failed"));
        title->setAlignment(Qt::AlignCenter);
        m_column->addWidget(title);
        auto *text = storageLabel(l10n::tr(QStringLiteral("Проверьте доступ к хранилищу и повторите попытку.")), 14, 400,
                                  storageSecondary, true);
        text->setAlignment(Qt::AlignCenter);
        m_column->addWidget(text);
        auto *retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), [this] { spawnDetached(refresh()); });
        retry->setObjectName(QStringLiteral("memory-retry"));
        m_column->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
        m_column->addWidget(autoDownloadCard());
        m_column->addWidget(statisticsCard());
        m_column->addWidget(limitsCard());
        m_column->addWidget(kindsCard());
        m_column->addWidget(foldersCard());
        m_column->addWidget(heaviestCard());
    }
    m_column->addStretch(1);
    // setWidget() would delete the old body at once, but this call may come from a click on a
    // button inside it, such as the retry button. Taking the body out and deleting it later lets
    // that handler finish.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(holder);
    // The new body has not been laid out yet, so the scroll range is not known until the event
    // loop runs. The scroll bar clamps a position that no longer fits.
    QTimer::singleShot(0, m_scroll, [scrollArea = QPointer<QScrollArea>(m_scroll), scroll] {
        if (scrollArea)
            scrollArea->verticalScrollBar()->setValue(scroll);
    });
}

QWidget *MemoryCacheSettingsScreen::autoDownloadCard()
{
    auto *card = new StorageCard;
    card->setObjectName(QStringLiteral("memory-auto-download"));
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Автозагрузка файлов"))));
    card->column()->addWidget(
        storageLabel(l10n::tr(QStringLiteral("Сохранять входящие медиа для просмотра офлайн")), 14, 400, storageSecondary, true));
    const AutoDownloadSettings current = m_state.accountSettings().autoDownloadSettings();
    // Recorded at the moment of display, so that the AppState::changed handler can tell whether
    // the card is out of date.
    m_shownAuto = current;
    const bool locked = m_saving || m_clearing;
    // The labels are plain UTF-8 literals that serve as keys for translation, hence fromUtf8
    // before tr in the loop.
    const std::pair<AutoDownloadNetworkMode, const char *> modes[] = {
        {AutoDownloadNetworkMode::mobileAndWifi, "Мобильная сеть и Wi‑Fi"},
        {AutoDownloadNetworkMode::wifiOnly, "Только Wi‑Fi"},
        {AutoDownloadNetworkMode::never, "Никогда"}};
    for (const auto &[mode, label] : modes) {
        auto *radio = new StorageRadio(l10n::tr(QString::fromUtf8(label)), current.networkMode == mode);
        // The name carries the enumerator's number, so reordering AutoDownloadNetworkMode changes
        // these names.
        radio->setObjectName(QStringLiteral("memory-mode-") + QString::number(static_cast<int>(mode)));
        // The lock is captured as it was when the card was built. That is enough because saving
        // and clearing both rebuild when they start and when they end. Pressing the mode already
        // chosen saves nothing.
        connect(radio, &QAbstractButton::clicked, this, [this, current, mode, locked] {
            if (locked || current.networkMode == mode)
                return;
            AutoDownloadSettings next = current;
            next.networkMode = mode;
            spawnDetached(saveAutoDownload(next));
        });
        card->column()->addWidget(radio);
    }
    card->column()->addWidget(storageDivider());
    // One builder serves the three switches, with a pointer to member saying which flag to read
    // and write. The inner callback captures current and field by value, as it runs long after
    // this function has returned. Turning groups on, for example, copies the settings, sets
    // groupEnabled and saves the rest unchanged.
    const auto toggle = [this, current](bool AutoDownloadSettings::*field, const char *label, const QString &name) {
        auto *tile = new VelminaSwitchListTile(l10n::tr(QString::fromUtf8(label)), current.*field,
                                               [this, current, field](bool on) {
                                                   AutoDownloadSettings next = current;
                                                   next.*field = on;
                                                   spawnDetached(saveAutoDownload(next));
                                               });
        tile->setObjectName(name);
        tile->setEnabled(!m_saving && !m_clearing);
        return tile;
    };
    card->column()->addWidget(toggle(&AutoDownloadSettings::privateEnabled, "Личные чаты", QStringLiteral("memory-private")));
    card->column()->addWidget(toggle(&AutoDownloadSettings::groupEnabled, "Группы", QStringLiteral("memory-group")));
    card->column()->addWidget(toggle(&AutoDownloadSettings::channelEnabled, "Каналы", QStringLiteral("memory-channel")));
    card->column()->addWidget(storageDivider());
    auto *exceptionsText = new QWidget;
    auto *exceptionsColumn = new QVBoxLayout(exceptionsText);
    exceptionsColumn->setContentsMargins(0, 0, 0, 0);
    exceptionsColumn->setSpacing(2);
    exceptionsColumn->addWidget(storageLabel(l10n::tr(QStringLiteral("Исключения")), 15, 500, storageMain));
    exceptionsColumn->addWidget(
        storageLabel(l10n::tr(QStringLiteral("Отдельные настройки для конкретных чатов")), 13, 400, storageSecondary, true));
    // The navigator is looked up at the press, and without one nothing opens. The pushed page's
    // result is not used here.
    auto *exceptions = new VelminaListCard(exceptionsText, [this] {
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(
                navigator->push(new AutoDownloadExceptionsScreen(m_state), QStringLiteral("AutoDownloadExceptionsScreen"))));
    }, QMargins(0, 8, 0, 8));
    exceptions->setObjectName(QStringLiteral("memory-exceptions"));
    card->column()->addWidget(exceptions);
    return card;
}

QWidget *MemoryCacheSettingsScreen::statisticsCard()
{
    auto *card = new StorageCard;
    card->setObjectName(QStringLiteral("memory-statistics"));
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Общая статистика"))));
    card->column()->addWidget(new StorageStatRow(l10n::tr(QStringLiteral("Вес данных приложения")),
                                                 formatStorageSize(m_stats->totalBytes), QStringLiteral("memory-total")));
    card->column()->addWidget(new StorageStatRow(l10n::tr(QStringLiteral("Кэш приложения")),
                                                 formatStorageSize(m_stats->cleanableBytes), QStringLiteral("memory-cache")));
    card->column()->addWidget(new StorageStatRow(l10n::tr(QStringLiteral("Файлов в хранилище")),
                                                 QString::number(m_stats->fileCount()), QStringLiteral("memory-files")));
    auto *clear = new VelminaFilledButton(m_clearing ? l10n::tr(QStringLiteral("Очистка..."))
                                                     : l10n::tr(QStringLiteral("Очистить кэш")),
                                          [this] { spawnDetached(clearCache()); });
    clear->setObjectName(QStringLiteral("memory-clear-cache"));
    clear->setMetrics({.minHeight = 52});
    clear->setEnabled(!m_clearing);
    card->column()->addSpacing(4);
    card->column()->addWidget(clear);
    return card;
}

// The chips write straight to the janitor and do not change their own look. The card is drawn with
// the new choice when the janitor emits changed and the screen rebuilds.
QWidget *MemoryCacheSettingsScreen::limitsCard()
{
    auto *card = new StorageCard;
    card->setObjectName(QStringLiteral("memory-limits"));
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Хранить медиа"))));
    card->column()->addWidget(storageLabel(
        l10n::tr(QStringLiteral("Фото, видео и файлы, которые вы давно не открывали, удаляются с телефона. В чатах они остаются — их можно скачать снова.")),
        14, 400, storageSecondary, true));
    QList<StorageChip *> days;
    // 0 stands for keeping media without a time limit. If the stored number of days is not among
    // these choices, no chip is marked.
    const std::pair<int, const char *> dayChoices[] = {{3, "3 дня"}, {7, "Неделю"}, {30, "Месяц"}, {0, "Всегда"}};
    for (const auto &[value, label] : dayChoices) {
        auto *chip = new StorageChip(l10n::tr(QString::fromUtf8(label)), m_janitor.keepDays() == value);
        chip->setObjectName(QStringLiteral("memory-keep-%1").arg(value));
        connect(chip, &QAbstractButton::clicked, this, [this, value] { m_janitor.setKeepDays(value); });
        days << chip;
    }
    card->column()->addWidget(chipRow(days));
    card->column()->addSpacing(8);
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Максимальный размер кэша"))));
    card->column()->addWidget(storageLabel(l10n::tr(QStringLiteral("Когда кэш больше лимита, сначала удаляются самые старые файлы.")),
                                           14, 400, storageSecondary, true));
    QList<StorageChip *> sizes;
    for (const qint64 value : MediaCacheJanitor::kByteChoices) {
        // 0 means no limit and is caught before the division, so it does not read as "0 ГБ". Other
        // values are divided by 1024³ as integers: 5368709120 gives 5. The choices should
        // therefore be whole gigabytes, as one and a half would be labelled 1.
        const QString label = value == 0 ? l10n::tr(QStringLiteral("Без лимита"))
                                         : l10n::trFormat(QStringLiteral("{0} ГБ"), {QString::number(value / 1073741824LL)});
        auto *chip = new StorageChip(label, m_janitor.maxBytes() == value);
        chip->setObjectName(QStringLiteral("memory-max-%1").arg(value / 1073741824LL));
        connect(chip, &QAbstractButton::clicked, this, [this, value] { m_janitor.setMaxBytes(value); });
        sizes << chip;
    }
    card->column()->addWidget(chipRow(sizes));
    return card;
}

QWidget *MemoryCacheSettingsScreen::kindsCard()
{
    auto *card = new StorageCard;
    card->setObjectName(QStringLiteral("memory-kinds"));
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Что занимает память"))));
    // Sorted as a copy, which leaves the order in m_stats alone. Largest come first, and the
    // stable sort keeps kinds of equal size in their given order, so they do not swap places
    // between rebuilds.
    std::vector<std::pair<QString, qint64>> kinds = m_stats->bytesByKind;
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[kind, bytes] : kinds) {
        auto *line = new QHBoxLayout;
        line->addWidget(storageLabel(l10n::tr(kind), 14, 500, storageMain), 1);
        line->addWidget(storageLabel(formatStorageSize(bytes), 14, 500, storageSecondary));
        card->column()->addLayout(line);
        // The share is of all the app's data, not of the largest kind: 250 of 1000 bytes fills a
        // quarter of the bar. With a total of 0 the bar stays empty instead of dividing by zero.
        const double share = m_stats->totalBytes > 0 ? static_cast<double>(bytes) / m_stats->totalBytes : 0.0;
        auto *bar = new StorageShareBar(share, 8);
        bar->setObjectName(QStringLiteral("memory-kind-bar"));
        // Holds the untranslated kind, which stays the same whatever language the label is shown
        // in.
        bar->setProperty("kind", kind);
        card->column()->addWidget(bar);
    }
    return card;
}

QWidget *MemoryCacheSettingsScreen::foldersCard()
{
    auto *card = new StorageCard;
    card->setObjectName(QStringLiteral("memory-folders"));
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Папки приложения"))));
    bool first = true;
    for (const DirectoryStat &folder : m_stats->folders) {
        // The divider goes before each folder except the first, so none trails after the last.
        if (!first)
            card->column()->addWidget(storageDivider());
        first = false;
        card->column()->addWidget(storageLabel(folderLabel(folder.bucket), 15, 500, storageMain));
        card->column()->addWidget(storageLabel(l10n::trFormat(QStringLiteral("{0} · {1} файлов"),
                                                              {formatStorageSize(folder.bytes), QString::number(folder.files)}),
                                               13, 400, storageSecondary));
    }
    return card;
}

QWidget *MemoryCacheSettingsScreen::heaviestCard()
{
    auto *card = new StorageCard;
    card->setObjectName(QStringLiteral("memory-heaviest"));
    card->column()->addWidget(cardTitle(l10n::tr(QStringLiteral("Самые тяжёлые файлы"))));
    if (m_stats->largestFiles.empty())
        card->column()->addWidget(storageLabel(l10n::tr(QStringLiteral("Файлы кэша не найдены.")), 14, 400, storageSecondary));
    bool first = true;
    for (const CacheFileInfo &file : m_stats->largestFiles) {
        if (!first)
            card->column()->addWidget(storageDivider());
        first = false;
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        const bool picture = isPicture(file.path);
        // The preview is decoded at no more than 264 wide, which keeps the list from holding full
        // photos. A file that is not a picture, or cannot be read as one, gives the tile a null
        // image.
        line->addWidget(new StorageFileTile(file.name, 44, StorageFileTile::Mark::none,
                                            picture ? pictureOf(file.path, 264) : QImage()));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(storageLabel(
            l10n::tr(file.kind) + QStringLiteral(" · ") +
                QLocale().toString(QDateTime::fromMSecsSinceEpoch(file.modifiedMs), QLocale::ShortFormat),
            14, 500, storageMain));
        texts->addWidget(storageLabel(formatStorageSize(file.size), 13, 400, storageSecondary));
        line->addLayout(texts, 1);
        // Captures a copy of the file, because refresh() replaces m_stats and with it the list
        // this loop walks.
        auto *row = new VelminaListCard(content, [this, file] { spawnDetached(deleteFile(file)); }, QMargins(0, 6, 0, 6));
        row->setObjectName(QStringLiteral("memory-heavy-file"));
        row->setProperty("path", file.path);
        // Matches the test at the start of deleteFile(), so a file that may not be deleted does
        // not open the question at all.
        row->setEnabled(file.deletable);
        card->column()->addWidget(row);
    }
    return card;
}

} // namespace velmina
