/*
 * Builds the sticker picker and keeps it in step with the signed-in account, the loaded shelf and
 * the stored lists. Clicks, typing and finished loads change a few state fields and then call
 * refresh(), which derives what is shown from them. Loads and the favourite sheet are coroutines,
 * so after each wait they check that the picker still lives and that their load or account is
 * still current. Video stickers are drawn by the grid, but followVideoCells() tells their players
 * how much of each cell is in view. The same picker serves as an embedded panel or inside a modal
 * sheet.
 */
#include "ui/stickers/sticker_picker.h"

#include "l10n/tr.h"
#include "models/animated_emoji.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "state/stickers/stickers_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/navigator.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/workshop/sticker_workshop_screen.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/thin_scroll_bar.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDebug>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

const VelminaIcon kSearchIcon = iconly(0xE94B);
const VelminaIcon kWorkshopIcon = hugeIcon(0xF58D);
const VelminaIcon kCloseIcon = hugeIcon(0xF659);
const VelminaIcon kRetryIcon = hugeIcon(0xF130);

QToolButton *sectionButton(const QString &text, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(text);
    // A click flips the check mark by itself. refresh() then sets both buttons from the current
    // section, so clicking the checked one does not leave it off.
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A scroll area whose one view is kept as wide as its viewport and as
// tall as its content at that width.
class FittedScrollArea : public QScrollArea {
public:
    explicit FittedScrollArea(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // fit() sizes the view itself; a resizable area would stretch it to the viewport instead.
        setWidgetResizable(false);
        // The picker's glass shows through.
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        styleThinScrollBar(this);
    }
    // The area fills its view's background, a pale band behind the cells
    // on the picker's glass (glaring in dark themes): the glass shows
    // instead.
    void setView(QWidget *view)
    {
        // setWidget() turns the view's background fill on, so the fill has to be switched off
        // after it, not before.
        setWidget(view);
        view->setAutoFillBackground(false);
    }
    // Runs by itself on a resize. When the content changes at an unchanged width the caller has to
    // run it, as refresh() does after giving the grid new entries, or the scroll range stays that
    // of the old content.
    void fit()
    {
        if (QWidget *view = widget()) {
            const int width = viewport()->width();
            // A view without a height of its own answers -1 to heightForWidth(), which becomes 0
            // here.
            view->resize(width, std::max(view->heightForWidth(width), 0));
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }
};

// Every animated emoji, each a player of its own centred in a square cell
// at most 86 across. The cells stay put inside the grid while the scroll
// area moves the grid, so a move of the grid is what tells each player how
// much of it is in view (what scrolled away rests).
class AnimatedEmojiCells : public QWidget {
public:
    static constexpr double kMaxCell = 86;
    static constexpr double kSpacing = 8;
    static constexpr double kEmojiSize = 62;

    // Makes one player per emoji, each with its own copy of the pick callback and of its emoji.
    // They get their places in resizeEvent(), as the cell size depends on the width.
    AnimatedEmojiCells(bool animationsEnabled, const std::function<void(const QString &)> &onPick, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("animated_emoji_picker_grid"));
        for (const QString &emoji : allAnimatedEmojis()) {
            auto *view = new AnimatedEmojiView(animatedEmojiServicesOf(parent), emoji, kEmojiSize, animationsEnabled,
                                               [onPick, emoji] { onPick(emoji); }, /*tapInserts=*/true, this);
            view->setObjectName(QStringLiteral("animated_emoji_picker_") + emoji);
            m_cells.append(view);
        }
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounds the rows up: 10 emojis in 4 columns are (10 + 3) / 4 = 3 rows. With cells of 69
        // that makes 3 * 69 + 2 * 8 = 223, the gaps lying between rows and not after the last.
        const int rows = int((m_cells.size() + columns(width) - 1) / columns(width));
        return int(std::ceil(rows * cell(width) + std::max(0, rows - 1) * kSpacing));
    }
    QRect cellRect(int index) const
    {
        const int cols = columns(width());
        const double side = cell(width());
        // At a width of 300 there are 4 columns of 69, so index 5 is column 1 of row 1 and starts
        // at (77, 77). The aligned rectangle rounds outwards to whole pixels.
        return QRectF((index % cols) * (side + kSpacing), (index / cols) * (side + kSpacing), side, side)
            .toAlignedRect();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (int i = 0; i < m_cells.size(); ++i) {
            AnimatedEmojiView *view = m_cells.at(i);
            // The player keeps its own size and is centred in the cell, so it may reach past a
            // cell narrower than itself.
            QRect place(QPoint(), view->size());
            place.moveCenter(cellRect(i).center());
            view->move(place.topLeft());
        }
        // Runs after the moves, so that each player judges its view from its new place.
        followView();
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        followView();
    }

private:
    void followView()
    {
        for (AnimatedEmojiView *view : std::as_const(m_cells))
            view->refresh();
    }
    // Rounding up keeps a cell from exceeding the maximum: at 300 wide, 308 / 94 is 3.28, so 4
    // columns, and each cell is (300 - 24) / 4 = 69. Rounding down to 3 would give cells of about
    // 95. At least one column remains at any width, so the divisions by it hold.
    int columns(int width) const { return std::max(1, int(std::ceil((width + kSpacing) / (kMaxCell + kSpacing)))); }
    double cell(int width) const
    {
        const int cols = columns(width);
        return std::max(1.0, (width - kSpacing * (cols - 1)) / cols);
    }

    QList<AnimatedEmojiView *> m_cells;
};

// The favourite sheet's still preview of the sticker.
class StickerPreview : public QWidget {
public:
    StickerPreview(PictureSource *pictures, QString url, QString emoji, QWidget *parent)
        : QWidget(parent), m_pictures(pictures), m_url(std::move(url)), m_emoji(std::move(emoji))
    {
        setFixedSize(184, 184);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The picture may arrive after the first paint. The source's signal repaints the preview,
        // which shows the emoji until then.
        if (m_pictures)
            connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Asks for device pixels: at a scale of 1.5 the 184 points become 276 pixels. The source
        // pointer clears itself if the source goes first, and the emoji is then drawn.
        const QImage image = m_pictures && !m_url.isEmpty()
                                 ? m_pictures->picture(m_url, int(std::lround(184 * devicePixelRatioF())))
                                 : QImage();
        if (image.isNull()) {
            painter.setFont(themeOf(this).textTheme.displaySmall.withSize(64).font());
            painter.drawText(rect(), Qt::AlignCenter, m_emoji);
            return;
        }
        QSizeF size = image.deviceIndependentSize();
        // Fits the whole picture and centres it: one of 100 by 50 becomes 184 by 92, with 46 free
        // above and below.
        size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
    }

private:
    QPointer<PictureSource> m_pictures;
    QString m_url;
    QString m_emoji;
};

} // namespace

QWidget *makeAnimatedEmojiGrid(bool animationsEnabled, std::function<void(const QString &emoji)> onPick,
                               QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    auto *hint = new QLabel(l10n::tr(QStringLiteral("Нажмите на эмодзи, чтобы вставить")), page);
    auto *count = new QLabel(QString::number(allAnimatedEmojis().size()), page);
    line->addWidget(hint, 1);
    line->addWidget(count);
    column->addLayout(line);
    auto *scroll = new FittedScrollArea(page);
    // The cells are children of the scroll area's viewport once set, which lets a scroll reach
    // them as a move of the grid.
    scroll->setView(new AnimatedEmojiCells(animationsEnabled, onPick, scroll));
    column->addWidget(scroll, 1);
    return page;
}

// A window 800 high gives 544. Below about 530 the lower bound of 360 holds, above about 1058 the
// upper one of 720.
double StickerPicker::defaultHeight(double windowHeight) { return std::clamp(0.68 * windowHeight, 360.0, 720.0); }

// Builds the widgets first and starts the first load last, because startFor() runs refresh(),
// which touches nearly all of them. A null picture source is replaced by the account's network
// source.
StickerPicker::StickerPicker(AppState &state, PictureSource *pictures, StickerPickerOptions options, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pictures(pictures ? pictures : NetworkPictureSource::forAccount(state, this))
    , m_options(std::move(options))
    , m_selectedPackId(m_options.initialPackId.value_or(QStringLiteral("moonheart")))
{
    setObjectName(QStringLiteral("sticker_picker"));
    const bool embedded = m_options.embedded;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(embedded ? 0 : 8, 0, embedded ? 0 : 8, 0);
    outer->setSpacing(0);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 6, 14, 10);
    column->setSpacing(8);

    auto *handle = new QWidget(content);
    handle->setFixedSize(36, 4);
    handle->setObjectName(QStringLiteral("sticker_picker_handle"));
    handle->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.45); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    m_header = header;
    header->setSpacing(4);
    m_title = new QLabel(l10n::tr(QStringLiteral("Стикеры")), content);
    QFont titleFont = themeOf(this).textTheme.titleLarge.font();
    titleFont.setPixelSize(embedded ? 18 : 22);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_title);
    // The section buttons and, further down, the emoji page are made under this same condition.
    // refresh() relies on that: it shows the emoji page without checking that it exists.
    if (m_options.onAnimatedEmojiSelected) {
        m_emojiSection = sectionButton(l10n::tr(QStringLiteral("Анимированные эмодзи")), QStringLiteral("animated_emoji_section_button"), content);
        m_stickerSection = sectionButton(l10n::tr(QStringLiteral("Стикеры")), QStringLiteral("sticker_section_button"), content);
        connect(m_emojiSection, &QToolButton::clicked, this, [this] { setSection(Section::animatedEmoji); });
        connect(m_stickerSection, &QToolButton::clicked, this, [this] { setSection(Section::stickers); });
        m_sections = new QWidget(content);
        auto *sections = new QHBoxLayout(m_sections);
        sections->setContentsMargins(8, 0, 0, 0);
        sections->setSpacing(4);
        sections->addWidget(m_emojiSection);
        sections->addWidget(m_stickerSection);
        header->addWidget(m_sections);
    }
    header->addStretch(1);
    m_searchButton = makeThemedIconButton(kSearchIcon, 22, l10n::tr(QStringLiteral("Найти стикер")), 40, content);
    m_searchButton->setObjectName(QStringLiteral("sticker_search_button"));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { toggleSearch(); });
    header->addWidget(m_searchButton);
    m_workshopButton = makeThemedIconButton(kWorkshopIcon, 22, l10n::tr(QStringLiteral("Мои стикеры, каталог и конструктор")), 40, content);
    m_workshopButton->setObjectName(QStringLiteral("sticker_workshop_button"));
    connect(m_workshopButton, &QToolButton::clicked, this, [this] { spawnDetached(openWorkshop()); });
    header->addWidget(m_workshopButton);
    m_closeButton = makeThemedIconButton(kCloseIcon, 22, l10n::tr(QStringLiteral("Закрыть выбор стикеров")), 40, content);
    m_closeButton->setObjectName(QStringLiteral("sticker_close_button"));
    m_closeButton->setVisible(m_options.showCloseButton);
    connect(m_closeButton, &QToolButton::clicked, this, [this] { closePicker(); });
    header->addWidget(m_closeButton);
    column->addLayout(header);
    // Where the section buttons go when the header is too narrow for them.
    m_sectionLine = new QHBoxLayout;
    m_sectionLine->setContentsMargins(0, 0, 0, 0);
    m_sectionLine->addStretch(1);
    column->addLayout(m_sectionLine);

    m_noticeRow = new QWidget(content);
    auto *noticeLine = new QHBoxLayout(m_noticeRow);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    m_noticeText = new QLabel(m_noticeRow);
    m_noticeText->setObjectName(QStringLiteral("sticker_notice"));
    m_noticeText->setWordWrap(true);
    m_retryButton = makeThemedIconButton(kRetryIcon, 20, l10n::tr(QStringLiteral("Повторить загрузку")), 36, m_noticeRow);
    m_retryButton->setObjectName(QStringLiteral("sticker_retry_button"));
    connect(m_retryButton, &QToolButton::clicked, this, [this] { loadStickerPacks(); });
    noticeLine->addWidget(m_noticeText, 1);
    noticeLine->addWidget(m_retryButton);
    column->addWidget(m_noticeRow);

    m_searchRow = new QWidget(content);
    auto *searchLine = new QHBoxLayout(m_searchRow);
    searchLine->setContentsMargins(0, 0, 0, 0);
    auto *search = new SearchField(l10n::tr(QStringLiteral("Найти стикер…")), m_searchRow);
    search->setObjectName(QStringLiteral("sticker_search_field"));
    search->clearButton()->setObjectName(QStringLiteral("sticker_search_clear"));
    search->clearButton()->setToolTip(l10n::tr(QStringLiteral("Сбросить")));
    search->clearButton()->setAccessibleName(l10n::tr(QStringLiteral("Сбросить")));
    m_search = search;
    connect(m_search, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
    searchLine->addWidget(m_search, 1);
    column->addWidget(m_searchRow);

    // A pack's tab shows its first sticker, as entry number 1.
    m_strip = new StickerStripView(
        m_pictures, [this](const StickerPackDefinition &pack) { return imageUrl(StickerEntry{1, pack}); }, content);
    m_strip->setObjectName(QStringLiteral("sticker_strip"));
    connect(m_strip, &StickerStripView::chosen, this, [this](const StickerStripView::Selection &chosen) {
        if (chosen.tab == StickerStripView::Tab::recent)
            setView(View::recent);
        else if (chosen.tab == StickerStripView::Tab::favorites)
            setView(View::favorites);
        else
            selectPack(chosen.packId);
    });
    column->addWidget(m_strip);
    m_caption = new QLabel(content);
    m_caption->setObjectName(QStringLiteral("sticker_caption"));
    m_caption->setWordWrap(true);
    // Room for two wrapped lines of the title, with 2 pixels to spare; a longer title is cut off.
    m_caption->setMaximumHeight(m_caption->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(m_caption);

    m_body = new QStackedWidget(content);
    auto *gridScroll = new FittedScrollArea(m_body);
    m_gridScroll = gridScroll;
    m_grid = new StickerGridView(
        m_pictures, state.clock(),
        {.onTap = [this](const StickerEntry &entry) { pickSticker(entry); },
         .onHold = [this](const StickerEntry &entry) { toggleFavorite(entry); },
         .imageUrl = [this](const StickerEntry &entry) { return imageUrl(entry); },
         .paintVideo = [this](QPainter &painter, const QRectF &cell, const StickerEntry &entry) {
             // A cell as large as itself, three loops at most, whatever the
             // autoplay setting says.
             const QString url = imageUrl(entry);
             // Returning false lets the grid draw the emoji in the cell. That happens for an
             // address stickerImageUrl() rejects and, below, for a player that has no picture yet.
             if (url.isEmpty())
                 return false;
             // The surface is looked up by the full image address. followVideoCells() has to use
             // the same address for its fractions and for what it retains, or it would steer a
             // different player than the one painted here.
             const VideoStickerSurface &surface =
                 m_videoCells->surfaceFor(url, {url, cell.size(), /*limitPlayTime=*/true, /*followAutoplaySetting=*/false});
             if (!surface.hasPicture())
                 return false;
             surface.paint(painter, cell, {});
             return true;
         }},
        embedded ? 84 : 92, embedded ? 10 : 12, gridScroll);
    m_grid->setObjectName(QStringLiteral("sticker_grid"));
    gridScroll->setView(m_grid);
    // The grid's paint callback above already refers to this object. It may be made after the grid
    // because painting waits for the event loop, but it must exist before the constructor ends.
    m_videoCells = new VideoStickerSurfaces(videoStickerServicesOf(state, m_options.lifecycle), this);
    connect(m_videoCells, &VideoStickerSurfaces::changed, m_grid, qOverload<>(&QWidget::update));
    connect(gridScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followVideoCells(); });
    // Nothing starts while the grid is dragged; what left the view stops
    // when it rests.
    connect(gridScroll->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_videoCells->setScrolling(true); });
    connect(gridScroll->verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { m_videoCells->setScrolling(false); });
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("sticker_empty_state"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(gridScroll);
    m_body->addWidget(m_empty);
    if (m_options.onAnimatedEmojiSelected) {
        // Remembers the setting the players were made with, so that followMessageAnimations() can
        // tell a real change from the many other state notifications.
        m_emojiAnimations = m_state.appearance().messageAnimationEnabled();
        m_emojiGrid = makeAnimatedEmojiGrid(m_emojiAnimations,
                                            [this](const QString &emoji) { pickAnimatedEmoji(emoji); }, m_body);
        m_body->addWidget(m_emojiGrid);
    }
    column->addWidget(m_body, 1);

    LiquidGlassSurface::Options look;
    look.borderRadius = embedded ? CornerRadii::all(0) : CornerRadii{28, 28, 0, 0};
    auto *surface = new LiquidGlassSurface(content, look, this);
    outer->addWidget(surface);
    if (m_options.height)
        setFixedHeight(int(*m_options.height));

    // Connected before the first load. The account is checked first, so that a switch is noted on
    // the same notification that brings it.
    connect(&m_state, &AppState::changed, this, [this] {
        watchAccount();
        followMessageAnimations();
    });
    const QString signedIn = m_state.currentUserId();
    startFor(signedIn);
}

// Coroutines and the workshop's callback hold m_alive weakly and ask whether it has expired, which
// is so once the members are destroyed.
StickerPicker::~StickerPicker() { *m_alive = false; }

bool StickerPicker::hasHeightForWidth() const { return m_options.height || QWidget::hasHeightForWidth(); }

// With a height given in the options the answer is the same for each width, and matches the fixed
// height set in the constructor.
int StickerPicker::heightForWidth(int width) const
{
    return m_options.height ? int(*m_options.height) : QWidget::heightForWidth(width);
}

void StickerPicker::followMessageAnimations()
{
    // Runs on each change of the app state, so it leaves early unless the emoji page exists and
    // the setting differs from the one in use.
    const bool enabled = m_state.appearance().messageAnimationEnabled();
    if (!m_emojiGrid || enabled == m_emojiAnimations)
        return;
    m_emojiAnimations = enabled;
    for (AnimatedEmojiView *view : m_emojiGrid->findChildren<AnimatedEmojiView *>())
        if (auto *message = qobject_cast<AnimatedEmojiMessage *>(&view->player()))
            message->setEnabled(enabled);
}

// Moves the section buttons between the header and the line below it, depending on the room. It
// compares widths and not current positions, so repeated calls at one width settle on the same
// place.
void StickerPicker::placeSections()
{
    if (!m_sections)
        return;
    // The header's own width: the picker's less its margins and the
    // content's.
    const int room = width() - (m_options.embedded ? 0 : 16) - 28;
    // Measured with the search button, which the emoji section hides, so
    // that switching sections does not move the buttons.
    int needed = m_title->sizeHint().width() + m_sections->sizeHint().width();
    // Counts the title and the section buttons; each icon button taken into account adds one more,
    // and each part is given one spacing. The close button is counted when the options show it.
    int parts = 2;
    for (const QToolButton *button : {m_searchButton, m_workshopButton, m_closeButton})
        if (button != m_closeButton || m_options.showCloseButton) {
            needed += button->sizeHint().width();
            ++parts;
        }
    needed += m_header->spacing() * parts;
    // The layout itself records where the buttons are, so no separate flag can disagree with it.
    const bool inHeader = m_header->indexOf(m_sections) >= 0;
    // Moves just when the place has to change. The left margin of 8 separates the buttons from the
    // title and is dropped on their own line.
    if (needed > room && inHeader) {
        m_header->removeWidget(m_sections);
        m_sectionLine->insertWidget(0, m_sections);
        m_sections->layout()->setContentsMargins(0, 0, 0, 0);
    } else if (needed <= room && !inHeader) {
        m_sectionLine->removeWidget(m_sections);
        // Position 1 puts the buttons right after the title, ahead of the stretch.
        m_header->insertWidget(1, m_sections);
        m_sections->layout()->setContentsMargins(8, 0, 0, 0);
    }
}

void StickerPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSections();
    // The grid's size must follow the new width before the visible cells are measured, since the
    // cells change size with it.
    layoutGrid();
    followVideoCells();
}

void StickerPicker::layoutGrid() { static_cast<FittedScrollArea *>(m_gridScroll)->fit(); }

// Empties the picker for an account, an empty id meaning nobody is signed in. The packs are
// cleared and m_loading is set before the first refresh(), so no sticker of the former account
// stays on show while the shelf loads.
void StickerPicker::startFor(const QString &accountId)
{
    m_accountId = accountId.isEmpty() ? std::nullopt : std::optional<QString>(accountId);
    m_accountPending = false;
    m_packs.clear();
    m_allPacks.clear();
    m_loading = true;
    loadStickerPacks();
    loadLibrary();
}

void StickerPicker::loadStickerPacks()
{
    // Each load takes a new number, and runLoad() drops its result when a later one was started.
    // m_loading is left alone here, so a retry keeps the present packs on show until the answer
    // comes.
    const quint64 generation = ++m_loadGeneration;
    refresh();
    spawnDetached(runLoad(generation));
}

QCoro::Task<> StickerPicker::runLoad(quint64 generation)
{
    // Taken before the wait, since the picker may be gone when the coroutine goes on, and with it
    // all its members.
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<StickerShelfData> shelf;
    try {
        shelf = co_await m_state.stickers().loadStickerShelf();
    } catch (const StaleAnswer &) {
        // A stale answer goes on to whoever runs the task. Handled like other errors, it would put
        // up the built-in packs and the notice.
        throw;
    } catch (const std::exception &error) {
        qDebug().noquote() << "Error loading sticker packs:" << error.what();
    }
    // The life check has to come first: m_loadGeneration is a member and may not be read once the
    // picker is gone.
    if (alive.expired() || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (!shelf) {
        // A failed load replaces the packs on show with the built-in ones and puts up the notice
        // with the retry button. The stored last pack is not read in this case.
        m_allPacks = defaultGreetingPacks();
        m_packs = defaultGreetingPacks();
        m_notice = l10n::tr(QStringLiteral("Не удалось обновить наборы. Повторите загрузку."));
    } else {
        m_allPacks = shelf->packs;
        // The strip gets the packs as the user's preferences arrange them. The full list is kept
        // beside it, so that recent and favourite stickers can be found in packs the strip may not
        // show.
        m_packs = shelf->preferences.arrange(shelf->packs);
        m_notice = shelf->error;
        // A pack named in the options wins over the stored last pack. With neither, the present
        // selection stays.
        if (m_options.initialPackId)
            m_selectedPackId = *m_options.initialPackId;
        else if (m_library)
            m_selectedPackId = m_library->lastPack().value_or(m_selectedPackId);
    }
    const bool known = std::any_of(m_packs.begin(), m_packs.end(),
                                   [this](const StickerPackDefinition &pack) { return pack.id == m_selectedPackId; });
    // A selected pack that is not in the strip gives way to the first one. With an empty strip the
    // selection is kept for a later load.
    if (!m_packs.isEmpty() && !known)
        m_selectedPackId = m_packs.first().id;
    refresh();
}

void StickerPicker::loadLibrary()
{
    m_library.reset();
    m_favorites.clear();
    m_recent.clear();
    // Without preferences or without an account there is no store, and both lists stay empty.
    // Other methods test m_library before they write.
    if (Preferences *preferences = m_state.preferences(); preferences && m_accountId) {
        m_library = std::make_unique<StickerLibraryStore>(*preferences, *m_accountId);
        m_favorites = m_library->favorites();
        m_recent = m_library->recent();
    }
    refresh();
}

bool StickerPicker::signedInIsShown() const
{
    const QString signedIn = m_state.currentUserId();
    // Maps an empty id to "no account" just as startFor() does; the two must agree, or being
    // signed out would look like a change of account.
    return (signedIn.isEmpty() ? std::nullopt : std::optional<QString>(signedIn)) == m_accountId;
}

void StickerPicker::watchAccount()
{
    // Before the first load there is nothing to replace, and most notifications bring no change of
    // account.
    if (m_loadGeneration == 0 || signedInIsShown())
        return;
    // Answers for the account left behind are dropped from now on; the
    // picker empties and loads again once the notification has passed.
    const QString signedIn = m_state.currentUserId();
    // Three steps cut the old account off at once: the new number drops loads under way, the
    // missing store stops writes, and the pending flag makes pickSticker() refuse taps on the
    // stickers still on show. startFor() clears the flag.
    m_accountId = signedIn.isEmpty() ? std::nullopt : std::optional<QString>(signedIn);
    ++m_loadGeneration;
    m_library.reset();
    m_accountPending = true;
    QTimer::singleShot(0, this, [this, signedIn] {
        // The account may have changed again before this runs. With a switch from A to B and back
        // to A, the call made for B ends here and the one made for A does the loading.
        if (m_state.currentUserId() != signedIn)
            return;
        m_view = View::packs;
        startFor(signedIn);
    });
}

// Falls back to the first pack for an unknown selection, and gives null for an empty strip. The
// pointer leads into m_packs and is void once that list is replaced, so use it at once and do not
// keep it across a wait.
const StickerPackDefinition *StickerPicker::currentPack() const
{
    for (const StickerPackDefinition &pack : m_packs)
        if (pack.id == m_selectedPackId)
            return &pack;
    return m_packs.isEmpty() ? nullptr : &m_packs.first();
}

QString StickerPicker::imageUrl(const StickerEntry &entry) const
{
    return stickerImageUrl(m_state.mediaUrlContext().apiOrigin, entry.url());
}

// Picks the entries in order of precedence: a query beats the view, and the view beats the
// selected pack. A search covers the strip's packs, while the stored lists are looked up among all
// loaded ones.
QList<StickerEntry> StickerPicker::shownEntries() const
{
    if (m_section != Section::stickers || m_loading)
        return {};
    const QString query = m_search->text().trimmed();
    if (!query.isEmpty())
        return searchStickers(m_packs, query);
    if (m_view == View::recent)
        return resolveLibraryList(m_allPacks, m_recent);
    if (m_view == View::favorites)
        return resolveLibraryList(m_allPacks, m_favorites);
    QList<StickerEntry> entries;
    if (const StickerPackDefinition *pack = currentPack())
        for (qint64 n = 1; n <= pack->count; ++n)
            entries.append(StickerEntry{n, *pack});
    return entries;
}

QString StickerPicker::emptyText() const
{
    if (m_section != Section::stickers || m_loading)
        return {};
    const bool query = !m_search->text().trimmed().isEmpty();
    if (m_packs.isEmpty() && (query || m_view == View::packs))
        return l10n::tr(QStringLiteral("Наборы стикеров пока недоступны"));
    // A pack's own view has no text for being empty, so refresh() shows the grid even for a pack
    // with no stickers. Just a search and the two stored lists can end in the texts below.
    if (!query && m_view == View::packs)
        return {};
    if (!shownEntries().isEmpty())
        return {};
    if (query)
        return l10n::tr(QStringLiteral("Ничего не найдено"));
    return m_view == View::favorites ? l10n::tr(QStringLiteral("Удержите стикер, чтобы добавить его сюда"))
                                     : l10n::tr(QStringLiteral("Здесь появятся недавно выбранные стикеры"));
}

// Derives the whole look from the section, view, query, load state and packs. Whoever changes one
// of these has to call it afterwards; it changes none of them itself, so calling it twice does no
// harm.
void StickerPicker::refresh()
{
    const bool stickers = m_section == Section::stickers;
    const QString query = m_search->text().trimmed();
    if (m_emojiSection) {
        m_emojiSection->setChecked(!stickers);
        m_stickerSection->setChecked(stickers);
    }
    // The untrimmed text counts here and the trimmed one for the results. A field holding just
    // spaces therefore stays open while the strip and the pack remain on show.
    const bool searching = m_searchOpen || !m_search->text().isEmpty();
    m_searchButton->setVisible(stickers);
    m_searchButton->setToolTip(searching ? l10n::tr(QStringLiteral("Закрыть поиск")) : l10n::tr(QStringLiteral("Найти стикер")));
    m_noticeRow->setVisible(stickers && m_notice.has_value());
    m_noticeText->setText(m_notice.value_or(QString()));
    m_searchRow->setVisible(stickers && searching);
    const bool stripShown = stickers && !m_loading && query.isEmpty();
    m_strip->setVisible(stripShown);
    m_caption->setVisible(stripShown);
    if (stripShown) {
        m_strip->setPacks(m_packs);
        StickerStripView::Selection selection;
        selection.tab = m_view == View::recent      ? StickerStripView::Tab::recent
                        : m_view == View::favorites ? StickerStripView::Tab::favorites
                                                    : StickerStripView::Tab::pack;
        // The strip gets the id of the pack really shown, which may be the first one when the
        // selected id is unknown.
        selection.packId = m_view == View::packs && currentPack() ? currentPack()->id : QString();
        m_strip->setSelection(selection);
        const StickerPackDefinition *pack = currentPack();
        m_caption->setText(m_view == View::recent      ? l10n::tr(QStringLiteral("Недавние"))
                           : m_view == View::favorites ? l10n::tr(QStringLiteral("Избранное"))
                           : pack                      ? pack->title
                                                       : l10n::tr(QStringLiteral("Наборы")));
    }
    if (!stickers) {
        m_body->setCurrentWidget(m_emojiGrid);
        return;
    }
    const QString empty = emptyText();
    // While loading the text is empty, so this is a blank page. The grid is emptied too and holds
    // no entries of the former state behind it.
    if (m_loading || !empty.isEmpty()) {
        m_empty->setText(empty);
        m_grid->setEntries({});
        m_body->setCurrentWidget(m_empty);
        return;
    }
    m_grid->setEntries(shownEntries());
    m_body->setCurrentWidget(m_gridScroll);
    // New entries change the grid's height without a resize of the picker, so the view is fitted
    // here, before the visible cells are measured.
    layoutGrid();
    followVideoCells();
    // Once the grid took its new height.
    QTimer::singleShot(0, this, [self = QPointer<StickerPicker>(this)] {
        if (self)
            self->followVideoCells();
    });
}

// Works out which share of each video sticker is in view and hands it to the players. It has to
// run again after anything that moves, resizes or replaces cells: scrolling, resizing, showing,
// hiding and new entries.
void StickerPicker::followVideoCells()
{
    QHash<QString, double> shown;
    QSet<QString> listed;
    const QWidget *viewport = m_gridScroll->viewport();
    // When this is false no share is recorded for any cell, though the stickers stay listed.
    // Hiding the picker thus leaves the players in place with nothing in view.
    const bool onScreen = isVisible() && m_grid->isVisible() && m_body->currentWidget() == m_gridScroll;
    // The viewport's area in the grid's own coordinates: scrolled down by 200, it starts at y =
    // 200. Cell rectangles use the same coordinates, so the two can be intersected.
    const QRect view(m_grid->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    const QList<StickerEntry> &entries = m_grid->entries();
    for (int i = 0; i < entries.size(); ++i) {
        if (!isVideoStickerUrl(entries.at(i).pack))
            continue;
        const QString url = imageUrl(entries.at(i));
        listed.insert(url);
        const QRect cell = m_grid->cellRect(i);
        const QRect seen = cell.intersected(view);
        // The share is by area: an 84 by 84 cell with 42 of its rows in view gives 0.5. If one
        // address fills several cells they share a player, and the largest share counts.
        if (onScreen && !seen.isEmpty() && !cell.isEmpty())
            shown[url] = std::max(shown.value(url), double(seen.width()) * seen.height() / (double(cell.width()) * cell.height()));
    }
    // A sticker no longer in the grid lets its player go.
    m_videoCells->retain([&](const QString &url) { return listed.contains(url); });
    m_videoCells->setVisibleFractions(shown);
}

void StickerPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followVideoCells();
}

void StickerPicker::hideEvent(QHideEvent *event)
{
    // The base class comes first. By the time Qt delivers this event isVisible() is already false,
    // so nothing counts as on screen.
    QWidget::hideEvent(event);
    followVideoCells();
}

void StickerPicker::pickSticker(const StickerEntry &entry)
{
    // A tap made before the picker has taken a newly signed-in account
    // would send the old account's choice: nothing happens.
    if (!signedInIsShown() || m_accountPending)
        return;
    // Copied before anything else: refresh() below gives the grid new entries, and the reference
    // passed in may point at one of the old ones.
    const QString url = entry.url();
    if (m_library && m_accountId) {
        m_recent = withRecentSticker(m_recent, url);
        m_library->setRecent(m_recent);
        // The recent view is the one where a pick changes what is on show, as the sticker moves to
        // the front.
        if (m_view == View::recent)
            refresh();
    }
    if (m_options.onStickerSelected)
        m_options.onStickerSelected(url);
    if (m_options.closeOnPick)
        closePicker();
}

void StickerPicker::toggleFavorite(const StickerEntry &entry)
{
    // Without a store there is nowhere to keep a favourite, so the sheet does not open at all.
    if (!m_library || !m_accountId)
        return;
    spawnDetached(askFavorite(entry));
}

// Takes the entry by value, because the coroutine outlives the caller's reference while the sheet
// is open. The sheet just asks; the list changes after its answer, if the picker and the account
// are still the same.
QCoro::Task<> StickerPicker::askFavorite(StickerEntry entry)
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> account = m_accountId;
    const QString url = entry.url();
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("sticker_favorite_sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new StickerPreview(m_pictures, imageUrl(entry), entry.pack.emoji, sheet), 0, Qt::AlignHCenter);
    auto *action = new QPushButton(m_favorites.contains(url) ? l10n::tr(QStringLiteral("Убрать из избранного")) : l10n::tr(QStringLiteral("В избранное")), sheet);
    action->setObjectName(QStringLiteral("sticker_favorite_action"));
    connect(action, &QPushButton::clicked, sheet, [sheet] {
        // The layer is looked up from the sheet at the click, as the sheet has no layer yet when
        // the button is connected.
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->close(true);
    });
    column->addWidget(action);
    const std::optional<QVariant> answer = co_await showAdaptiveModalSheet(this, sheet, SheetOptions{.maxWidth = 420});
    // No answer leaves the list as it was. The life check stands ahead of the tests that read
    // members, and the order must stay so. The account is compared with the one at opening, so
    // that a favourite does not land in another account's list.
    if (!answer || alive.expired() || m_accountId != account || !signedInIsShown() || !m_library)
        co_return;
    // Toggles the list as it is now, not as it was when the sheet opened.
    m_favorites = withFavoriteToggled(m_favorites, url);
    m_library->setFavorites(m_favorites);
    refresh();
}

void StickerPicker::selectPack(const QString &packId)
{
    m_view = View::packs;
    m_selectedPackId = packId;
    // Selecting a pack stores it for the next load. The fallback to the first pack in runLoad()
    // does not pass through here and leaves the stored choice untouched.
    if (m_library && m_accountId)
        m_library->setLastPack(packId);
    refresh();
}

void StickerPicker::setView(View view)
{
    m_view = view;
    refresh();
}

void StickerPicker::setSection(Section section)
{
    m_section = section;
    refresh();
}

// Brings an existing picker back to the sticker section with the search closed, then loads the
// shelf anew. The view, such as the recent list, is kept.
void StickerPicker::reopen()
{
    m_section = Section::stickers;
    m_searchOpen = false;
    m_search->clear();
    loadStickerPacks();
}

void StickerPicker::toggleSearch()
{
    if (m_searchOpen || !m_search->text().isEmpty()) {
        m_searchOpen = false;
        // Clearing a field with text runs onSearchChanged(), which refreshes. An open but empty
        // field sends no signal, so the refresh() at the end is what hides it.
        m_search->clear();
    } else {
        m_searchOpen = true;
        // The search row has to be shown before its field can take the keyboard focus.
        refresh();
        m_search->setFocus();
    }
    refresh();
}

void StickerPicker::onSearchChanged()
{
    // Leaving a search returns to the selected pack, so a selection the strip no longer holds is
    // replaced first. While a query stands the selection is not needed.
    if (m_search->text().trimmed().isEmpty()) {
        const bool known = std::any_of(m_packs.begin(), m_packs.end(), [this](const StickerPackDefinition &pack) {
            return pack.id == m_selectedPackId;
        });
        if (!known)
            m_selectedPackId = m_packs.isEmpty() ? QString() : m_packs.first().id;
    }
    refresh();
}

void StickerPicker::pickAnimatedEmoji(const QString &emoji)
{
    if (m_options.onAnimatedEmojiSelected)
        m_options.onAnimatedEmojiSelected(emoji);
    if (m_options.closeOnPick)
        closePicker();
}

void StickerPicker::closePicker()
{
    // The picker does not remove itself; whoever made it decides what closing means. Without the
    // callback nothing happens.
    if (m_options.onClose)
        m_options.onClose();
}

// Shows the workshop and waits until it is left, then loads the shelf again, since packs may have
// changed there. Without a navigator around the picker it does nothing.
QCoro::Task<> StickerPicker::openWorkshop()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    // A sticker sent from a pack there goes to the chat this panel serves.
    auto *page = new StickerWorkshopScreen(m_state, [alive, send = m_options.onStickerSelected](const QString &url) {
        // The screen holds its own copy of the callback and checks the picker's life before using
        // it. A sticker sent this way skips pickSticker(), so it does not enter the recent list.
        if (!alive.expired() && send)
            send(url);
    });
    co_await navigator->push(page);
    if (!alive.expired())
        loadStickerPacks();
}

void showStickerPickerSheet(QWidget *context, AppState &state, std::function<void(const QString &url)> onSticker,
                            std::optional<QString> initialPackId,
                            std::function<void(const QString &emoji)> onAnimatedEmojiSelected)
{
    // The close callback is part of the options and so exists before the picker does. This shared
    // holder is filled in right after, and its guarded pointer turns null when the picker is
    // destroyed, which makes a late close do nothing.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // Without a window to measure, a height of 720 is assumed, which gives a picker of 489.
    const double windowHeight = context && context->window() ? context->window()->height() : 720;
    auto *picker = new StickerPicker(state, nullptr,
                                     {.onStickerSelected = std::move(onSticker),
                                      .onAnimatedEmojiSelected = std::move(onAnimatedEmojiSelected),
                                      .onClose =
                                          [holder] {
                                              if (*holder)
                                                  if (OverlayLayer *layer = OverlayLayer::enclosing(*holder))
                                                      layer->close();
                                          },
                                      .initialPackId = std::move(initialPackId),
                                      .embedded = false,
                                      .closeOnPick = true,
                                      .showCloseButton = true,
                                      .height = StickerPicker::defaultHeight(windowHeight)});
    *holder = picker;
    SheetOptions options;
    // The picker brings its own glass surface with rounded upper corners; a filled sheet behind it
    // would show at those corners and through the glass.
    options.backgroundColor = QColor(Qt::transparent);
    options.isScrollControlled = true;
    options.useSafeArea = true;
    spawnDetached(withoutResult(showAdaptiveModalSheet(context, picker, options)));
}

} // namespace velmina
