/*
 * Lets the user pick the look of one chat from a scrolled grid of preview cards, or from a picture
 * of their own. The cards hold no chat state: a click emits the card's key, and the sheet starts a
 * coroutine that saves or proposes it. All three coroutines share one busy flag, and after each
 * wait they check that the sheet still exists. When the app state changes, the stored wallpaper id
 * is read again and the selection moves to the matching card. Card positions are computed by hand
 * whenever the grid is resized or shown.
 */
#include "ui/chat_look/chat_theme_picker_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat_look/chat_look.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

// Pixel sizes that depend on each other: the column count uses the side margin and the gap, and
// the fixed part of the card height has to hold the preview and the propose row.
constexpr int kPreviewHeight = 86;
constexpr int kProposeRow = 44;
constexpr int kGap = 12;
constexpr int kSide = 16;
constexpr int kBottom = 24;

VelminaIcon pickerIcon() { return hugeIcon(0xF1D7); }
VelminaIcon pictureIcon() { return hugeIcon(0xF4C0); }
VelminaIcon checkGlyph() { return hugeIcon(0xF2D4); }
VelminaIcon proposeGlyph() { return hugeIcon(0xF51F); }

// The two sample bubbles of a preview, in the colours of the theme the
// preview shows, with the check mark of the chosen card.
class PreviewSamples : public QWidget {
public:
    explicit PreviewSamples(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Read while painting, so whoever changes it must also call update().
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The nearest theme is the preview's own scope, so the bubbles take the colours of the
        // offered look, not those of the sheet.
        const VelminaColors &colors = themeOf(this).colors;
        p.setBrush(colors.msgIn);
        p.drawRoundedRect(QRectF(12, 17, 62, 18), 9, 9);
        // Anchored to the bottom right corner: in a preview 200 wide and 86 high the bubble starts
        // at x 112, y 50.
        const QRectF own(width() - 12 - 76, height() - 15 - 21, 76, 21);
        p.setBrush(colors.msgOut);
        p.drawRoundedRect(own, 10, 10);
        QPen tick(colors.textMsgOut, 1.6);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF end(own.right() - 10, own.center().y());
        p.drawPolyline(QPolygonF{end + QPointF(-7, 0), end + QPointF(-4, 3), end + QPointF(1, -3)});
        if (selected) {
            // Two parents up is the card, outside the preview's theme scope, so the mark has the
            // same accent as the card's frame.
            const QColor accent = themeOf(parentWidget()->parentWidget()).colors.accent;
            const QRectF mark(width() - 6 - 22, 6, 22, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(mark);
            VelminaIcons::paint(p, mark.adjusted(3, 3, -3, -3), checkGlyph(), accent);
        }
    }
};

// Preview and name together: one button, painting nothing of its own.
class ChoiceButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(themeOf(this).colors.accent, 1.5, Qt::DashLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 16, 16);
    }
};

// The user's text size, measured as what 14 px becomes. Column count and card height both derive
// from it, so cards grow with the text.
double scaled14(const QWidget *w) { return textScalerOf(w).scale(14); }

QFont scaledFont(const QWidget *w, double size, QFont::Weight weight)
{
    QFont font = w->font();
    font.setPixelSize(static_cast<int>(std::lround(textScalerOf(w).scale(size))));
    font.setWeight(weight);
    return font;
}

} // namespace

QList<ChatThemeChoice> chatThemeChoices()
{
    QList<ChatThemeChoice> choices{
        {QStringLiteral("chat_app_default"), l10n::tr(QStringLiteral("По умолчанию"))},
        {QStringLiteral("custom_white"), l10n::tr(QStringLiteral("Обычный белый"))},
        {QStringLiteral("ambient_contacts"), l10n::tr(QStringLiteral("Как в контактах"))},
        {QStringLiteral("love_hearts"), l10n::tr(QStringLiteral("Любовный фон"))},
    };
    // Built on the first call and reused by later ones; the list itself is put together anew each
    // time, with names translated at that moment.
    static const BuiltInChatWallpaperCatalog catalog;
    ChatLocalThemes themes(catalog);
    for (const ChatThemePreset &preset : themes.presets())
        choices.append({preset.key, preset.name});
    return choices;
}

int chatThemePickerColumns(double width, double s)
{
    // Larger text widens the cards by up to 2.5 times; text smaller than 14 px does not narrow
    // them.
    const double k = std::clamp(s / 14, 1.0, 2.5);
    // n cards need n widths and n - 1 gaps, so one gap is added to the room before dividing by
    // width plus gap. At s = 14 a width of 360 gives 340 / 144, so 2 columns; 640 gives 4, clamped
    // to 3. A grid without width yet gives a negative number, clamped to 1, which keeps later
    // divisions by the column count valid.
    const double fit = std::floor((width - 2 * kSide + kGap) / (132 * k + kGap));
    return static_cast<int>(std::clamp(fit, 1.0, 3.0));
}

// At s = 14 this is 181: 86 for the preview, 44 for the propose row and 51 for the name and the
// spacing. Only the name's share grows with the text.
double chatThemeCardHeight(double s) { return s * 2.5 + 146; }

// ---- a card

ChatThemeCard::ChatThemeCard(ChatThemeChoice choice, QWidget *parent)
    : QWidget(parent)
    , m_choice(std::move(choice))
{
    setObjectName(QStringLiteral("chat-theme-card-") + m_choice.key);
    m_preview = new QWidget(this);
    m_preview->setObjectName(QStringLiteral("chat-theme-preview"));
    // The card shows the look under that look's own theme.
    ChatLook *look = ChatLook::of(parent ? parent : this);
    // Looked up from the parent, the surroundings the card will sit in. A key without a theme of
    // its own is previewed in the theme in force there.
    const std::optional<VelminaTheme> theme = look->chatTheme(parent ? parent : this, m_choice.key);
    const VelminaTheme shown = theme.value_or(themeOf(parent ? parent : this));
    // Has to exist before the children below: the background reads its theme already in its
    // constructor, and would otherwise build the default look in the sheet's colours.
    new ThemeScope(m_preview, shown);
    auto *background = new CustomChatBackground(m_choice.key, shown.colors.bgBody, m_preview);
    background->setObjectName(QStringLiteral("chat-theme-background"));
    // Created after the background, so it is stacked above it.
    m_samples = new PreviewSamples(m_preview);

    // Created after the preview, so it lies on top and receives the clicks for that area.
    m_choose = new ChoiceButton(this);
    m_choose->setObjectName(QStringLiteral("chat-theme-choose"));
    m_choose->setCheckable(true);
    m_choose->setCursor(Qt::PointingHandCursor);
    m_choose->setAccessibleName(l10n::trFormat(QStringLiteral("Выбрать фон «{0}»"), {m_choice.name}));
    connect(m_choose, &QAbstractButton::clicked, this, [this] {
        // A checkable button toggles itself on a click. This puts the check back to the stored
        // selection, so a choice that fails to save does not leave the card checked; setSelected()
        // moves it once the state says so.
        m_choose->setChecked(m_selected);
        Q_EMIT chosen(m_choice.key);
    });

    m_propose = new QPushButton(l10n::tr(QStringLiteral("Предложить")), this);
    m_propose->setObjectName(QStringLiteral("chat-theme-propose"));
    m_propose->setFlat(true);
    m_propose->setCursor(Qt::PointingHandCursor);
    m_propose->setToolTip(l10n::trFormat(QStringLiteral("Предложить тему «{0}» собеседнику"), {m_choice.name}));
    whenThemed(m_propose, [](QWidget *w) {
        auto *button = static_cast<QPushButton *>(w);
        const QColor accent = themeOf(w).colors.accent;
        // The accent is painted into the pixmap, so a style sheet alone could not recolour the
        // icon; both are made together from the same theme.
        button->setIcon(QIcon(VelminaIcons::pixmap(proposeGlyph(), 16, accent, button->devicePixelRatioF())));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; } "
                                             "QPushButton:disabled { color: %2; }")
                                  .arg(accent.name(), themeOf(w).colors.textSec.name()));
        button->setFont(scaledFont(w, 13, QFont::DemiBold));
    });
    connect(m_propose, &QPushButton::clicked, this, [this] { Q_EMIT proposed(m_choice.key); });
}

// The selection is kept in three places: here for the frame, in the button for its checked state,
// and in the samples for the mark. Change it through this method so that they agree.
void ChatThemeCard::setSelected(bool on)
{
    m_selected = on;
    m_choose->setChecked(on);
    // The member is a plain QWidget because the class is local to this file; the constructor puts
    // nothing else there, so the cast holds.
    static_cast<PreviewSamples *>(m_samples)->selected = on;
    m_samples->update();
    update();
}

void ChatThemeCard::setChoiceEnabled(bool on)
{
    m_choose->setEnabled(on);
    m_propose->setEnabled(on);
}

void ChatThemeCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Inset by 2 px so that the selection frame stays visible around the preview.
    const QRect preview(2, 2, width() - 4, kPreviewHeight);
    m_preview->setGeometry(preview);
    // The preview's top corners follow the card's.
    QPainterPath clip;
    // The shape is 20 px taller than the preview, which pushes its lower corners out of sight:
    // with 86 px the lower rounding starts at 88. The preview therefore meets the name below with
    // a straight edge.
    clip.addRoundedRect(QRectF(0, 0, preview.width(), preview.height() + 20), 18, 18);
    m_preview->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // Background and samples both fill the preview; what lies deeper is sized by the background
    // itself.
    for (QWidget *child : m_preview->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(m_preview->rect());
    // Preview and name form one click target, ending where the propose row begins so the two
    // buttons do not overlap.
    m_choose->setGeometry(0, 0, width(), height() - kProposeRow);
    m_propose->setGeometry(0, height() - kProposeRow, width(), kProposeRow);
}

void ChatThemeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = themeOf(this).colors;
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The transparent pen is as wide as the accent one, so the outline takes the same room in both
    // states.
    p.setPen(m_selected ? QPen(colors.accent, 2) : QPen(Qt::transparent, 2));
    p.setBrush(colors.surface);
    p.drawRoundedRect(frame, 20, 20);

    // The name: up to two lines, the second cut with an ellipsis.
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(textScalerOf(this).scale(13))));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double left = 12, top = kPreviewHeight + 10, lineWidth = width() - 24;
    QTextLayout layout(m_choice.name, font);
    layout.beginLayout();
    QStringList lines;
    int start = 0;
    // The layout decides where the first line breaks. The second gets all the remaining text,
    // which is what lets elidedText() see that something must be cut. A name that fits on one line
    // ends the loop at the invalid second line.
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        if (i == 1) {
            lines.append(metrics.elidedText(m_choice.name.mid(start), Qt::ElideRight, lineWidth));
            break;
        }
        // Trimming drops the space at the break, while the offset below advances by the untrimmed
        // length, so the second line starts exactly where the first ended.
        lines.append(m_choice.name.mid(start, line.textLength()).trimmed());
        start += line.textLength();
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(colors.textMain);
    double y = top;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        // drawText() takes the baseline, hence the ascent on top of the line's upper edge.
        p.drawText(QPointF(left, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

// ---- the sheet

ChatThemePickerSheet::ChatThemePickerSheet(AppState &state, QString chatId, FilePicker *files, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chatId(std::move(chatId))
    , m_files(files)
{
    setObjectName(QStringLiteral("ChatThemePickerSheet"));
    // A picker passed in still belongs to the caller and must outlive the sheet; without one the
    // sheet owns its own.
    if (!m_files) {
        m_ownFiles = std::make_unique<QtFilePicker>(this);
        m_files = m_ownFiles.get();
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader(
        {.title = l10n::tr(QStringLiteral("Оформление чата")),
         .subtitle = l10n::tr(QStringLiteral("Нажмите на фон, чтобы выбрать его для себя.")),
         .icon = pickerIcon()}));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("chat-theme-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 8, 0, 0);
    inner->setSpacing(12);
    m_ownPicture = makeOutlinedButton(l10n::tr(QStringLiteral("Своя картинка")));
    m_ownPicture->setObjectName(QStringLiteral("chat-theme-own-picture"));
    m_ownPicture->setMinimumHeight(48);
    whenThemed(m_ownPicture, [](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(pictureIcon(), 18, themeOf(w).colors.accent, w->devicePixelRatioF())));
        w->setFont(scaledFont(w, 14, QFont::DemiBold));
    });
    connect(m_ownPicture, &QPushButton::clicked, this, [this] { spawnDetached(pickOwnPicture()); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(kSide, 0, kSide, 0);
    buttonRow->addWidget(m_ownPicture);
    inner->addLayout(buttonRow);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("chat-theme-grid"));
    // The cards are in no layout, so the sheet watches the grid's size to place them.
    m_grid->installEventFilter(this);
    inner->addWidget(m_grid);
    inner->addStretch(1);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Done after the scroll area has joined the sheet: each card looks up its look and theme from
    // the grid, which needs its ancestors by then.
    for (const ChatThemeChoice &choice : chatThemeChoices()) {
        auto *card = new ChatThemeCard(choice, m_grid);
        // The coroutine takes the key by value, since the signal's reference need not last until
        // it resumes.
        connect(card, &ChatThemeCard::chosen, this, [this](const QString &key) { spawnDetached(select(key)); });
        connect(card, &ChatThemeCard::proposed, this, [this](const QString &key) { spawnDetached(propose(key)); });
        m_cards.append(card);
    }
    connect(&m_state, &AppState::changed, this, &ChatThemePickerSheet::refresh);
    refresh();
}

ChatThemePickerSheet::~ChatThemePickerSheet() = default;

ChatThemeCard *ChatThemePickerSheet::card(const QString &key) const
{
    for (ChatThemeCard *c : m_cards)
        if (c->key() == key)
            return c;
    return nullptr;
}

void ChatThemePickerSheet::setWantedHeight(int height)
{
    m_wantedHeight = height;
    updateGeometry();
}

QSize ChatThemePickerSheet::sizeHint() const { return {640, m_wantedHeight}; }

void ChatThemePickerSheet::refresh()
{
    const std::optional<QString> current = m_state.wallpapers().chatWallpaperId(m_chatId);
    for (ChatThemeCard *c : m_cards) {
        // No stored id, or an empty one, means the app's default card. An id that matches no card,
        // such as that of an own picture, leaves every card unselected.
        const bool selected = current && !current->isEmpty() ? c->key() == *current : c->key() == u"chat_app_default";
        c->setSelected(selected);
    }
}

void ChatThemePickerSheet::setBusy(bool on)
{
    // Set before a coroutine first waits, so a second click meanwhile returns at once and two
    // changes for this chat cannot overlap.
    m_busy = on;
    m_ownPicture->setEnabled(!on);
    for (ChatThemeCard *c : m_cards)
        c->setChoiceEnabled(!on);
}

bool ChatThemePickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutGrid();
    return QWidget::eventFilter(watched, event);
}

void ChatThemePickerSheet::layoutGrid()
{
    // Example: width 640 at s = 14 gives 3 columns, each (640 - 32 - 24) / 3 = 194.67 wide, so the
    // second card starts at x 222.67. Rounding happens per card at the end, so fractions do not
    // add up along a row.
    const double s = scaled14(this);
    const int width = m_grid->width();
    m_columns = chatThemePickerColumns(width, s);
    const double cardHeight = chatThemeCardHeight(s);
    const double cardWidth = (width - 2 * kSide - (m_columns - 1) * kGap) / static_cast<double>(m_columns);
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / m_columns, col = i % m_columns;
        const double x = kSide + col * (cardWidth + kGap), y = row * (cardHeight + kGap);
        m_cards[i]->setGeometry(QRectF(x, y, cardWidth, cardHeight).toRect());
        m_cards[i]->show();
    }
    // Rounds up to count a partly filled last row. 24 cards in 3 columns make 8 rows: 8 × 181 + 7
    // × 12 + 24 = 1556 px.
    const int rows = (static_cast<int>(m_cards.size()) + m_columns - 1) / m_columns;
    const int height = static_cast<int>(std::ceil(rows * cardHeight + (rows - 1) * kGap)) + kBottom;
    // The minimum height is what makes the scroll area scroll. Setting it can resize the grid and
    // lead back here through the event filter; the comparison lets that settle.
    if (m_grid->minimumHeight() != height)
        m_grid->setMinimumHeight(height);
}

void ChatThemePickerSheet::finish()
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->clearSnacks();
    closeEnclosingLayer(this);
}

QCoro::Task<> ChatThemePickerSheet::select(QString key)
{
    if (m_busy)
        co_return;
    setBusy(true);
    // The sheet can be closed and deleted during the wait. This pointer lives in the coroutine and
    // is checked before any member is touched again.
    const QPointer<ChatThemePickerSheet> self(this);
    bool failed = false;
    try {
        auto saving = m_state.wallpapers().setChatWallpaper(m_chatId, key);
        co_await std::move(saving);
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    setBusy(false);
    // A failure keeps the sheet open, with its buttons enabled again, so the user can retry.
    if (failed) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->replaceSnack(l10n::tr(QStringLiteral("Не удалось изменить фон. Попробуйте ещё раз.")));
        co_return;
    }
    finish();
}

QCoro::Task<> ChatThemePickerSheet::propose(QString key)
{
    if (m_busy)
        co_return;
    setBusy(true);
    const QPointer<ChatThemePickerSheet> self(this);
    // The default look is proposed as an empty id, both as the argument and inside the JSON; other
    // keys, such as "love_hearts", go out unchanged.
    const QString themeId = key == u"chat_app_default" ? QString() : key;
    std::optional<QString> answer;
    bool failed = false;
    try {
        auto proposing = m_state.wallpapers().proposeChatTheme(m_chatId, themeId, Json{{"wallpaper", themeId.toStdString()}});
        answer = co_await std::move(proposing);
    } catch (const StaleAnswer &) {
        // Proposed in an account left meanwhile: nothing to say here.
        if (self)
            setBusy(false);
        co_return;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    setBusy(false);
    OverlayHost *host = OverlayHost::of(this);
    if (failed) {
        if (host)
            host->replaceSnack(l10n::tr(QStringLiteral("Не удалось предложить тему. Попробуйте ещё раз.")));
        co_return;
    }
    // No answer text means the proposal went out: the confirmation is shown and the sheet closes.
    // A text is shown instead and the sheet stays open. The layer is closed directly because
    // finish() would clear the snack just shown.
    if (host)
        host->replaceSnack(answer.value_or(l10n::tr(QStringLiteral("Предложение темы отправлено"))));
    if (!answer)
        closeEnclosingLayer(this);
}

QCoro::Task<> ChatThemePickerSheet::pickOwnPicture()
{
    if (m_busy)
        co_return;
    setBusy(true);
    const QPointer<ChatThemePickerSheet> self(this);
    bool failed = false;
    bool stored = false;
    try {
        auto picking = m_files->pick({.type = FilePickerType::images});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
        // A cancelled pick, an empty list or a file without a path is not a failure: nothing is
        // stored and the sheet stays open without a message. The sheet is checked first because
        // m_state is reached through it.
        if (self && picked && !picked->empty() && !picked->front().path.isEmpty()) {
            // The id is made from the file's path, so the background reads the picture from there
            // when it is shown.
            auto saving = m_state.wallpapers().setChatWallpaper(m_chatId, ChatWallpaper::customImageId(picked->front().path));
            co_await std::move(saving);
            stored = true;
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failed) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->replaceSnack(l10n::tr(QStringLiteral("Не удалось выбрать изображение. Попробуйте ещё раз.")));
        co_return;
    }
    if (stored)
        finish();
}

void showChatThemePicker(QWidget *context, AppState &state, QString chatId, FilePicker *files)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return;
    // Built under the host's root so that the constructors find the theme and look there, then
    // detached before being handed to showSheet().
    auto *sheet = new ChatThemePickerSheet(state, std::move(chatId), files, host->root());
    sheet->setParent(nullptr);
    // Nine tenths of the window: a root 800 high gives a sheet of 720.
    sheet->setWantedHeight(static_cast<int>(host->root()->height() * 0.9));
    spawnDetached(withoutResult(host->showSheet(sheet, {.isScrollControlled = true, .useSafeArea = true})));
}

} // namespace velmina
