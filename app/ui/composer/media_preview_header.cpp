/*
 * Draws the top bar of a media preview and the card shown for a file by its name. The owner
 * describes the bar with one config passed to setConfig(), which decides the buttons to show;
 * clicks look up the callbacks in the stored config. Titles and file names are cut by a shared
 * helper that measures text against the current font and width, so they are cut again as sizes
 * change. The card takes its top offset from the header's static height formula, which keeps the
 * two in step without either holding the other.
 */
#include "ui/composer/media_preview_header.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>

namespace velmina {

namespace {

// Side of the square buttons, and the width of the spacer that balances the cancel button.
constexpr int kButton = 48;

// The text in at most `lines` lines of `width`, the last cut with an
// ellipsis.
QString elidedLines(const QString &text, const QFont &font, int width, int lines)
{
    // With `lines` at 2 and a text that needs three, the first line is kept as laid out and
    // everything from the start of the second goes through elidedText(). `lines` must be at least
    // 1: with 0 the test below never matches and nothing is cut.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is broken only once it has a width; textLength() means nothing useful before
        // this.
        line.setLineWidth(width);
        if (int(out.size()) == lines - 1) {
            out.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

VelminaIcon timerGlyph() { return composer_glyphs::selfDestruct(); }
VelminaIcon photoDataGlyph() { return composer_glyphs::photo(); }

} // namespace

PreviewIconButton::PreviewIconButton(const VelminaIcon &icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_codePoint(icon.codePoint), m_family(icon.family)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kButton, kButton);
}

void PreviewIconButton::setAccent(bool accent)
{
    m_accent = accent;
    update();
}

void PreviewIconButton::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void PreviewIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors colors = VelminaColors::of(this);
    // The accent's halo takes precedence over the hover disc, so the two are never painted
    // together. Both are 40 pixels wide inside the 48 pixel button.
    if (m_accent) {
        QColor halo = colors.accent;
        halo.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    } else if (isEnabled() && underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.subtle());
        painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    }
    // Disabled wins over accent: a disabled button shows a muted glyph even with the halo behind
    // it.
    const QColor colour = !isEnabled() ? colors.mutedText() : m_accent ? colors.accent : colors.textMain;
    const double iconSize = m_caption.isEmpty() ? 24 : 20;
    // Without a caption the 24 pixel icon sits centred at y 12. With one, a 20 pixel icon takes y
    // 5 to 25 and the caption starts at 26, which keeps both within the 48 pixels.
    const QRectF iconRect((width() - iconSize) / 2, m_caption.isEmpty() ? (height() - iconSize) / 2 : 5, iconSize,
                          iconSize);
    VelminaIcons::paint(painter, iconRect, {m_codePoint, m_family}, colour);
    if (!m_caption.isEmpty()) {
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(0, 26, width(), 20), Qt::AlignHCenter | Qt::AlignTop, m_caption);
    }
}

MediaPreviewHeader::MediaPreviewHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("media-preview-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    m_cancel = new PreviewIconButton(VelminaIcons::close(), l10n::tr(QStringLiteral("Отмена")), this);
    m_cancel->setObjectName(QStringLiteral("media-preview-cancel"));
    // The callback is read at click time, so setConfig() can replace it without reconnecting
    // anything; the other buttons work the same way.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_config.onCancel)
            m_config.onCancel();
    });
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("media-preview-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    // The label's own text width is ignored by the layout, so a long title is cut to the room left
    // over instead of pushing the buttons out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    whenThemed(m_title, [](QWidget *w) {
        w->setFont(displayTitleStyle(w).font(textScaleOf(w)));
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textMain);
        w->setPalette(palette);
    });
    m_photoData = new PreviewIconButton(photoDataGlyph(), QString(), this);
    m_photoData->setObjectName(QStringLiteral("media-preview-photo-data"));
    connect(m_photoData, &QAbstractButton::clicked, this, [this] {
        if (m_config.onPhotoData)
            m_config.onPhotoData();
    });
    m_timer = new PreviewIconButton(timerGlyph(), l10n::tr(QStringLiteral("Таймер просмотра")), this);
    m_timer->setObjectName(QStringLiteral("media-preview-timer"));
    connect(m_timer, &QAbstractButton::clicked, this, [this] {
        if (m_config.onTimer)
            m_config.onTimer();
    });
    m_edit = new PreviewIconButton(composer_glyphs::edit(), l10n::tr(QStringLiteral("Редактор")), this);
    m_edit->setObjectName(QStringLiteral("media-preview-edit"));
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        if (m_config.onEdit)
            m_config.onEdit();
    });
    // Stands opposite the cancel button when there are no image buttons, which keeps the title
    // centred.
    m_spacer = new QWidget(this);
    m_spacer->setFixedWidth(kButton);
    row->addWidget(m_cancel);
    row->addWidget(m_title, 1);
    row->addWidget(m_photoData);
    row->addWidget(m_timer);
    row->addWidget(m_edit);
    row->addWidget(m_spacer);
    // Needs all the children above to exist; it puts the empty header into the same state a config
    // without an image gives.
    setConfig({});
}

void MediaPreviewHeader::setConfig(MediaPreviewHeaderConfig config)
{
    m_config = std::move(config);
    const bool image = m_config.isImage;
    // This button and the timer need both an image and a callback. The edit button appears for
    // every image and is only disabled when it has no callback.
    m_photoData->setVisible(image && static_cast<bool>(m_config.onPhotoData));
    m_photoData->setAccent(m_config.photoDataSelected);
    const QString photoTip = m_config.photoDataSelected ? l10n::tr(QStringLiteral("Удаление метаданных включено"))
                                                        : l10n::tr(QStringLiteral("Удалить метаданные фото"));
    m_photoData->setToolTip(photoTip);
    m_photoData->setAccessibleName(photoTip);
    m_timer->setVisible(image && static_cast<bool>(m_config.onTimer));
    // No label means an empty caption, which makes the button go back to its larger centred icon.
    m_timer->setCaption(m_config.timerLabel.value_or(QString()));
    m_edit->setVisible(image);
    m_edit->setEnabled(static_cast<bool>(m_config.onEdit));
    m_spacer->setVisible(!image);
    // The width may still be meaningless before the first layout, hence the floor of 40 pixels;
    // paintEvent() cuts the title again at the real width. The tooltip keeps the full title.
    m_title->setText(elidedLines(m_config.title, m_title->font(), std::max(40, m_title->width()), 2));
    m_title->setToolTip(m_config.title);
}

// The full title, not the cut text the label shows.
QString MediaPreviewHeader::titleText() const { return m_config.title; }

// Room for two title lines plus the margins, growing with the text scale. Unscaled, 22 * 2.4 + 16
// is 68.8, so 68 pixels; the floor of 56 matters only when text is scaled down. Static, so that
// the file card can work out the same height from its own widget.
int MediaPreviewHeader::heightFor(const QWidget *widget)
{
    return std::max(56, int(textScalerOf(widget).scale(22) * 2.4 + 16));
}

QSize MediaPreviewHeader::sizeHint() const { return {400, heightFor(this)}; }

void MediaPreviewHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).surface);
    // The title's lines follow its width, known only once laid out.
    const QString shown = elidedLines(m_config.title, m_title->font(), std::max(40, m_title->width()), 2);
    // The label is changed only when the cut differs, so after one correction further paints leave
    // it alone.
    if (shown != m_title->text())
        m_title->setText(shown);
}

MediaFilePreviewCard::MediaFilePreviewCard(QString fileName, QWidget *parent)
    : QWidget(parent), m_fileName(std::move(fileName))
{
    setObjectName(QStringLiteral("media-file-preview-card"));
    setAccessibleName(m_fileName);
}

void MediaFilePreviewCard::setBottomInset(int inset)
{
    m_bottomInset = inset;
    update();
}

// The area the card may use: 24 pixels off each side, the header's height off the top and the
// inset off the bottom. A 400 by 700 widget with a 68 pixel header and an inset of 100 leaves 352
// by 532. The height can become negative, which showsNothing() catches.
QRect MediaFilePreviewCard::available() const
{
    const int top = MediaPreviewHeader::heightFor(this);
    return rect().adjusted(24, top, -24, -m_bottomInset);
}

bool MediaFilePreviewCard::showsNothing() const
{
    // Below one text line plus 16 pixels nothing is drawn: at normal scale the limit is 38.4, so
    // 38 pixels stay empty and 39 show the compact card.
    return available().height() < textScalerOf(this).scale(16) * 1.4 + 16;
}

// Under 160 pixels only the name is shown, on one line and without the icon.
bool MediaFilePreviewCard::isCompact() const { return available().height() < 160; }

QRect MediaFilePreviewCard::cardRect() const
{
    const QRect area = available();
    // At most 380 wide and centred: an area of 600 leaves 110 on each side, while one of 352 is
    // filled.
    const int width = std::min(380, area.width());
    const double scale = textScaleOf(this);
    int height = 0;
    if (isCompact()) {
        // 54 pixels at normal scale, or less if the area itself is lower.
        height = std::min(area.height(), int(16 * scale * 1.4 + 32));
    } else {
        const QFont font = displayTitleStyle(this).font(scale);
        const QString name = elidedLines(m_fileName, font, width - 40, 3);
        // Icon, gap, up to three lines of name, and 48 for the space above and below. Two lines of
        // 26 pixels give 48 + 16 + 52 + 48 = 164. paintEvent() uses the same font, width and line
        // limit; if they differ, the text no longer fits the card.
        height = std::min(area.height(),
                          48 + 16 + QFontMetrics(font).lineSpacing() * int(name.count(QLatin1Char('\n')) + 1) + 48);
    }
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
}

void MediaFilePreviewCard::paintEvent(QPaintEvent *)
{
    if (showsNothing())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors colors = VelminaColors::of(this);
    const QRect card = cardRect();
    QPainterPath path;
    path.addRoundedRect(card, 18, 18);
    painter.fillPath(path, colors.surface);
    const double scale = textScaleOf(this);
    painter.setPen(colors.textMain);
    if (isCompact()) {
        QFont font = this->font();
        // QFont rejects a pixel size of zero or less, so a very small scale is held at 1.
        font.setPixelSize(std::max(1, int(16 * scale)));
        painter.setFont(font);
        const QRect line = card.adjusted(20, 0, -20, 0);
        painter.drawText(line, Qt::AlignCenter,
                         QFontMetrics(font).elidedText(m_fileName, Qt::ElideRight, line.width()));
        return;
    }
    VelminaIcons::paint(painter, QRectF(card.center().x() - 24, card.top() + 24, 48, 48), composer_glyphs::file(),
                        colors.accent);
    const QFont font = displayTitleStyle(this).font(scale);
    painter.setFont(font);
    // The name starts below the 24 pixel top space, the 48 pixel icon and the 16 pixel gap, which
    // are the figures cardRect() counts on; 24 pixels then remain under the text when the height
    // is not capped.
    painter.drawText(card.adjusted(20, 24 + 48 + 16, -20, -16), Qt::AlignHCenter | Qt::AlignTop,
                     elidedLines(m_fileName, font, card.width() - 40, 3));
}

} // namespace velmina
