/*
 * Shows one channel post as a page for reading: title, text size slider, photos, then the text as
 * a single document. The post's text is parsed into blocks, neighbouring paragraphs are joined,
 * and the result is kept, so a change of size, formatting or theme only writes the document again
 * from the same blocks. Writing tags code and quote blocks with a property, and painting reads
 * that property back to draw boxes behind the text. Photos go another way: each address is checked
 * first, then a widget follows the shared picture source and changes its height as the picture
 * arrives.
 */
#include "ui/broadcasts/channel_reader_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/page_text_view.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
namespace {

// A factor, not pixels: it is multiplied by 100 where it is used, so lines stand at 143 % of their
// natural height.
constexpr double kReaderLineHeight = 1.43;
constexpr double kReaderSpacerHeight = 8;
constexpr double kReaderBoxPaddingX = 12;
constexpr double kReaderBoxPaddingY = 8;
constexpr double kReaderCodeRadius = 10;
constexpr double kReaderQuoteBar = 2;
constexpr double kReaderPhotoRadius = 14;
constexpr int kReaderPhotoGap = 12;
// The block format's note of the box drawn behind a block.
constexpr int kReaderBoxProperty = QTextFormat::UserProperty + 41;
// none has to stay 0, because a block format without the property reads back as 0 and must count
// as having no box.
enum class ReaderBox { none = 0, code = 1, quote = 2 };

// Cuts only the end, line breaks included, and keeps leading blanks; text made of blanks alone
// comes back empty.
QString readerWithoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Line breaks inside one block of the document (a new QTextBlock would
// split the block's box and gaps).
QString readerInOneBlock(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// The size follows the text scale and is rounded to whole pixels: 17 px at a scale of 1.3 gives
// 22.1, so 22. The floor of 1 is there because Qt rejects a pixel size of 0 or less.
QFont readerFont(const QWidget *at, double px, int weight, bool mono)
{
    QFont font = themeOf(at).bodyFont();
    if (mono) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    font.setPixelSize(std::max(1, int(std::lround(px * textScaleOf(at)))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

// Joins runs of paragraph blocks into one block with line breaks, so that the gap below a block
// appears once per run and not after every line. Paragraphs "a " and "b" followed by a heading
// become one paragraph "a\nb" and then the heading.
QList<MessageMarkupBlock> channelReaderBlocks(const QString &text)
{
    QList<MessageMarkupBlock> out;
    QString buffer;
    const auto flush = [&] {
        if (buffer.isEmpty())
            return;
        out.append(MessageMarkupBlock{.kind = MessageMarkupBlockKind::paragraph, .text = buffer});
        buffer.clear();
    };
    for (const MessageMarkupBlock &block : MessageMarkup::parseBlocks(text)) {
        if (block.kind != MessageMarkupBlockKind::paragraph) {
            // The collected paragraphs must go out before this block, or the text would change its
            // order.
            flush();
            out.append(block);
            continue;
        }
        // Tests the buffer, not the count of paragraphs: blank paragraphs at the start of a run
        // add nothing, while one in the middle leaves an empty line.
        if (!buffer.isEmpty())
            buffer += QLatin1Char('\n');
        buffer += readerWithoutTrailingBlanks(block.text);
    }
    // A text that ends in a paragraph has no later block to push it out.
    flush();
    return out;
}

// Headings grow with the chosen size instead of having sizes of their own: at 17, level 1 gets 21,
// any other level 19, and all other blocks stay at 17.
double channelReaderFontSize(const MessageMarkupBlock &block, double textSize)
{
    if (block.kind != MessageMarkupBlockKind::heading)
        return textSize;
    return textSize + (block.level == 1 ? 4 : 2);
}

// Gives the address to load, or none when it must not be loaded; the photo widget then shows its
// notice instead. The raw text is tested before it is resolved and the result is tested again
// after.
std::optional<QString> channelReaderPhotoUrl(const MediaUrlContext &context, const QString &address)
{
    const QString text = address.trimmed();
    // The resolution keeps "file:" as it is and would read a drive letter
    // as a scheme: whatever names this machine or a share stops here.
    if (text.isEmpty() || namesLocalResource(text) || text.contains(QLatin1Char('\\')))
        return std::nullopt;
    const QString resolved = resolveMediaUrl(context, text);
    // Strict parsing refuses malformed addresses that Qt's tolerant mode would repair, and the
    // host test drops addresses that name no server.
    const QUrl url(resolved, QUrl::StrictMode);
    if (!url.isValid() || !isHttpUri(url) || url.host().isEmpty())
        return std::nullopt;
    return resolved;
}

// ---- the article --------------------------------------------------------------

// The post's blocks as one read-only document, selectable across blocks
// and as tall as its text; the page around it scrolls. Only text goes in,
// through the cursor, so nothing of the post is read as markup.
class ChannelReaderArticle final : public PageTextView {
public:
    // Without the document's own margin the text starts at the widget's edge, in line with the
    // title and photos, and a box can span the full width around it.
    ChannelReaderArticle()
        : PageTextView(QStringLiteral("channel-reader-article"))
    {
        document()->setDocumentMargin(0);
    }

    // Replaces the whole document; nothing of the earlier content or formats is kept. With
    // formatting off, the margins and spacers stay, but each block goes in as plain text without
    // boxes, hanging prefixes or inline styles.
    void write(const QList<MessageMarkupBlock> &blocks, double textSize, bool formatting)
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QTextDocument *doc = document();
        doc->clear();
        QTextCursor cursor(doc);
        bool first = true;
        for (const MessageMarkupBlock &block : blocks) {
            const bool spacer = block.kind == MessageMarkupBlockKind::spacer;
            const bool code = block.kind == MessageMarkupBlockKind::code;
            const bool listItem = block.prefix.has_value();
            QTextCharFormat base;
            base.setForeground(colors.textMain);
            base.setFont(readerFont(this, textSize, 400, false));
            QTextBlockFormat format;
            format.setBottomMargin(spacer || listItem ? 2 : 5);
            if (!spacer)
                format.setLineHeight(kReaderLineHeight * 100, QTextBlockFormat::ProportionalHeight);
            // A cleared QTextDocument still holds one empty block. The first block reuses it,
            // since inserting another would leave a blank line at the top.
            if (first)
                cursor.setBlockFormat(format);
            else
                cursor.insertBlock(format);
            first = false;
            // A spacer holds no text, so its height comes from the fixed line height. The tiny
            // font keeps the empty line from asking for the height of normal text.
            if (spacer) {
                QTextBlockFormat gap = format;
                gap.setLineHeight(kReaderSpacerHeight, QTextBlockFormat::FixedHeight);
                cursor.setBlockFormat(gap);
                QTextCharFormat tiny = base;
                tiny.setFont(readerFont(this, 1, 400, false));
                cursor.setBlockCharFormat(tiny);
                continue;
            }
            if (!formatting) {
                cursor.setBlockCharFormat(base);
                cursor.insertText(readerInOneBlock(markupBlockPlainText(block)), base);
                continue;
            }
            QTextCharFormat styled = base;
            const double size = channelReaderFontSize(block, textSize);
            styled.setFont(readerFont(this, size, block.kind == MessageMarkupBlockKind::heading ? 700 : 400, code));
            // A block with a list prefix gets no box even when it is code or a quote, because the
            // hanging indent below needs the left margin for itself. Code in a list still keeps
            // its monospace font.
            ReaderBox box = ReaderBox::none;
            if (!listItem && code)
                box = ReaderBox::code;
            else if (!listItem && block.kind == MessageMarkupBlockKind::quote)
                box = ReaderBox::quote;
            if (box != ReaderBox::none) {
                QTextBlockFormat boxed = format;
                boxed.setProperty(kReaderBoxProperty, int(box));
                // Makes room for the padding that paintBoxes draws: text starts 12 px in for code,
                // and 14 px in for a quote, whose bar takes the first 2.
                boxed.setLeftMargin(kReaderBoxPaddingX + (box == ReaderBox::quote ? kReaderQuoteBar : 0));
                boxed.setRightMargin(kReaderBoxPaddingX);
                boxed.setTopMargin(kReaderBoxPaddingY);
                // The 8 px of padding lie inside the painted box and the usual 5 px outside it, so
                // 13 in all; before a plain paragraph the gap looks the same as elsewhere.
                boxed.setBottomMargin(kReaderBoxPaddingY + format.bottomMargin());
                cursor.setBlockFormat(boxed);
            }
            if (listItem) {
                // The prefix and two blanks hang at the start; the text's
                // wrapped lines keep to the column after them.
                const QString lead = *block.prefix + QStringLiteral("  ");
                // Measured in the font the prefix is inserted with; another font would shift the
                // wrapped lines. For a lead 20 px wide, the margin is 20 and the first line's
                // indent -20, so the prefix starts at 0 and later lines at 20.
                const double indent = QFontMetricsF(base.font()).horizontalAdvance(lead);
                QTextBlockFormat hanging = format;
                hanging.setLeftMargin(indent);
                hanging.setTextIndent(-indent);
                cursor.setBlockFormat(hanging);
                cursor.insertText(lead, base);
            }
            cursor.setBlockCharFormat(styled);
            // Code skips the inline tokenizer, so asterisks and similar marks in it stay as
            // written.
            if (code) {
                cursor.insertText(readerInOneBlock(block.text), styled);
                continue;
            }
            // Each token starts again from the block's style, so one token's bold or colour does
            // not run on into the next.
            for (const MessageInlineToken &token : MessageMarkup::tokenizeInline(block.text))
                cursor.insertText(readerInOneBlock(token.text), tokenFormat(styled, token.kind, colors, size));
        }
        // Has to follow the last insertion, as the widget's height depends on the finished text.
        // The repaint after it covers the whole viewport because the boxes are drawn outside
        // QTextEdit's own painting.
        fitToText();
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Boxes come first so that the text lands on top of them. paintBoxes ends its painter
        // before returning, which matters because a widget can have only one active painter at a
        // time.
        paintBoxes();
        QTextEdit::paintEvent(event);
    }

private:
    QTextCharFormat tokenFormat(const QTextCharFormat &styled, MessageInlineKind kind, const VelminaColors &colors,
                                double size) const
    {
        // Works on a copy of the block's format and changes single properties, so a link in a
        // heading keeps the heading's size and weight.
        QTextCharFormat f = styled;
        switch (kind) {
        case MessageInlineKind::bold:
            f.setFontWeight(QFont::Bold);
            break;
        case MessageInlineKind::italic:
            f.setFontItalic(true);
            break;
        case MessageInlineKind::boldItalic:
            f.setFontWeight(QFont::Bold);
            f.setFontItalic(true);
            break;
        case MessageInlineKind::strikethrough:
            f.setFontStrikeOut(true);
            break;
        case MessageInlineKind::spoiler:
            // Shown, only marked: the reader reads the whole post.
            f.setBackground(colors.subtle());
            break;
        case MessageInlineKind::code: {
            f.setBackground(colors.subtle());
            const QFont mono = readerFont(this, size, styled.fontWeight(), true);
            // Sets only the family, leaving italics, size and weight as the block has them.
            f.setFontFamilies(QStringList{mono.family()});
            f.setFontStyleHint(QFont::Monospace);
            break;
        }
        case MessageInlineKind::link:
            f.setForeground(colors.accent);
            f.setFontUnderline(true);
            break;
        // These kinds look like ordinary text here. They are named one by one, without a default,
        // so that compilers which check enum switches can point out a new kind.
        case MessageInlineKind::text:
        case MessageInlineKind::mention:
        case MessageInlineKind::command:
        case MessageInlineKind::story:
            break;
        }
        return f;
    }

    // Finds each box from the laid-out lines, so it fits the text after any wrapping. With a block
    // at y 100, a last line at 40 with height 20 and no scrolling, the box runs from 100 - 8 = 92
    // to 100 + 40 + 20 + 8 = 168.
    void paintBoxes()
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const double offset = -verticalScrollBar()->value();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const auto box = ReaderBox(block.blockFormat().intProperty(kReaderBoxProperty));
            const QTextLayout *layout = block.layout();
            // A block that has no lines yet has no first or last line to measure, so it is passed
            // over.
            if (box == ReaderBox::none || !layout || layout->lineCount() == 0)
                continue;
            const QTextLine firstLine = layout->lineAt(0);
            const QTextLine lastLine = layout->lineAt(layout->lineCount() - 1);
            const double top = layout->position().y() + firstLine.y() - kReaderBoxPaddingY + offset;
            const double bottom = layout->position().y() + lastLine.y() + lastLine.height() + kReaderBoxPaddingY + offset;
            const QRectF area(0, top, viewport()->width(), bottom - top);
            if (box == ReaderBox::code) {
                QPainterPath path;
                path.addRoundedRect(area, kReaderCodeRadius, kReaderCodeRadius);
                painter.fillPath(path, colors.surface);
            } else {
                painter.fillRect(area, colors.surface);
                // The bar lies over the left edge of the fill; the quote's wider left margin keeps
                // the text clear of it.
                painter.fillRect(QRectF(area.left(), area.top(), kReaderQuoteBar, area.height()), colors.accent);
            }
        }
    }
};

// ---- a photo -------------------------------------------------------------------

ChannelReaderPhoto::ChannelReaderPhoto(PictureSource *pictures, std::optional<QString> url, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_url(std::move(url))
{
    setObjectName(QStringLiteral("channel-reader-photo"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_spinner = new VelminaSpinner(22, 2.2, this);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, &ChannelReaderPhoto::follow);
    // Takes up the present state at once, since a picture that is already loaded may send no
    // further change. It must come after the spinner is made, because follow() shows or hides it.
    follow();
}

ChannelReaderPhoto::Shown ChannelReaderPhoto::shown() const { return m_shown; }

// Reads the state afresh on every change instead of relying on what the signal was about. Without
// an address or a source, and after a failed or refused load, the result stays unavailable.
void ChannelReaderPhoto::follow()
{
    Shown now = Shown::unavailable;
    QImage image;
    if (m_url && m_pictures) {
        const PictureSource::State state = m_pictures->pictureState(*m_url, kDecodeWidth);
        switch (state.phase) {
        case PictureSource::State::Phase::loading:
            now = Shown::loading;
            break;
        case PictureSource::State::Phase::loaded:
            // A load that ends in a null image counts as unavailable, so a shown picture always
            // has pixels to draw.
            now = state.image.isNull() ? Shown::unavailable : Shown::picture;
            image = state.image;
            break;
        case PictureSource::State::Phase::failed:
        case PictureSource::State::Phase::refused:
            break;
        }
    }
    // Compared before the members are overwritten. Only a new state or image size alters the
    // height, so other changes repaint without making the page lay itself out again.
    const bool sized = now != m_shown || image.size() != m_image.size();
    m_shown = now;
    m_image = std::move(image);
    m_spinner->setVisible(m_shown == Shown::loading);
    // The notice is painted, not a label, so a screen reader learns of it through this name.
    setAccessibleName(m_shown == Shown::unavailable ? l10n::tr(QStringLiteral("Фото недоступно")) : QString());
    if (sized)
        updateGeometry();
    update();
}

int ChannelReaderPhoto::heightForWidth(int width) const
{
    // Keeps the picture's proportions: an 800 by 600 image at width 400 gives 300. Very flat
    // pictures still get 1 px, and without a picture the height is fixed whatever the width.
    if (m_shown == Shown::picture && m_image.width() > 0)
        return std::max(1, int(std::lround(double(width) * m_image.height() / m_image.width())));
    return kLoadingHeight;
}

QSize ChannelReaderPhoto::sizeHint() const { return {400, heightForWidth(400)}; }

void ChannelReaderPhoto::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kReaderPhotoRadius, kReaderPhotoRadius);
    // Placed on each paint, so the spinner stays in the middle after the widget changes size.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    if (m_shown == Shown::picture) {
        painter.setClipPath(clip);
        // Fits the whole picture inside the widget and centres it. If the layout gives a height
        // other than the one asked for, nothing is cropped or stretched: 800 by 600 in 400 by 400
        // is drawn 400 by 300, starting at y 50.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                                 fitted.height()),
                          m_image);
        return;
    }
    // Loading and unavailable share this background; the text is added only for the latter, while
    // the spinner is a child widget and paints itself.
    painter.fillPath(clip, colors.surface);
    if (m_shown == Shown::unavailable) {
        QFont font = themeOf(this).bodyFont(textScaleOf(this));
        font.setPixelSize(std::max(1, int(std::lround(14 * textScaleOf(this)))));
        painter.setFont(font);
        painter.setPen(colors.textSec);
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                         l10n::tr(QStringLiteral("Фото недоступно")));
    }
}

// ---- the page ------------------------------------------------------------------

ChannelReaderScreen::ChannelReaderScreen(AppState &state, Post post, PictureSource *pictures, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_post(std::move(post))
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("ChannelReaderScreen"));
    // A source passed in is used as it is; otherwise the page makes its own and owns it as parent.
    // The callback keeps a pointer to the state, so the state has to outlive the page.
    if (!m_pictures)
        m_pictures = new NetworkPictureSource(state.mediaImages(), state.paths(),
                                              [s = &m_state] { return s->mediaUrlContext(); }, this);

    auto *back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Назад")));
    back->setObjectName(QStringLiteral("channel-reader-back"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The navigator is passed as an argument, not captured: the coroutine copies its arguments
        // into its frame, whereas captures would vanish with the temporary lambda once it first
        // suspends.
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->maybePop(); }(navigator));
    });
    m_formattingButton = new QToolButton;
    m_formattingButton->setObjectName(QStringLiteral("channel-reader-formatting"));
    m_formattingButton->setCheckable(true);
    m_formattingButton->setAutoRaise(true);
    m_formattingButton->setCursor(Qt::PointingHandCursor);
    m_formattingButton->setMinimumSize(44, 44);
    m_formattingButton->setIconSize(QSize(24, 24));
    // clicked comes from the user's action and not from setChecked, so showFormattingButton can
    // set the checked state without calling back here.
    connect(m_formattingButton, &QToolButton::clicked, this, [this] { setFormatting(!m_formatting); });
    whenThemed(m_formattingButton, [this](QWidget *) { showFormattingButton(); });
    auto *bar = GlassAppBar::withTitle(l10n::tr(QStringLiteral("Режим чтения")), {m_formattingButton}, back);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("channel-reader-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(0);

    auto *title = plainLabel(m_post.chatTitle);
    title->setObjectName(QStringLiteral("channel-reader-title"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withColor(VelminaColors::of(w).textMain);
    });
    column->addWidget(title);
    column->addSpacing(12);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(12);
    auto *sizeLabel = plainLabel(l10n::tr(QStringLiteral("Размер текста")));
    applyTextStyle(sizeLabel, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec);
    });
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("channel-reader-size"));
    m_slider->setRange(kMinTextSize, kMaxTextSize);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    // Set before valueChanged is connected, so the starting value does not run setTextSize while
    // the label and article do not exist yet.
    m_slider->setValue(int(kInitialTextSize));
    m_slider->setAccessibleName(l10n::tr(QStringLiteral("Размер текста")));
    m_sizeValue = plainLabel(QString::number(int(kInitialTextSize)));
    m_sizeValue->setObjectName(QStringLiteral("channel-reader-size-value"));
    m_sizeValue->setMinimumWidth(28);
    m_sizeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyTextStyle(m_sizeValue, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withWeight(600).withColor(VelminaColors::of(w).textMain);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setTextSize(value); });
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(m_slider, 1);
    sizeRow->addWidget(m_sizeValue);
    column->addLayout(sizeRow);
    column->addSpacing(16);

    // Every address gets a widget in the post's order, even a rejected one, so the reader sees
    // that a photo belongs there.
    for (const QString &address : m_post.photoUrls) {
        auto *photo = new ChannelReaderPhoto(m_pictures, channelReaderPhotoUrl(m_state.mediaUrlContext(), address));
        m_photos << photo;
        column->addWidget(photo);
        column->addSpacing(kReaderPhotoGap);
    }

    m_article = new ChannelReaderArticle;
    column->addWidget(m_article);
    // Takes up spare height, so a short post stays at the top of the page.
    column->addStretch(1);

    QScrollArea *scroll = makePageScrollArea(QStringLiteral("channel-reader-list"));
    scroll->setWidgetResizable(true);
    QWidget *holder = centredColumnHolder(body, kMaxWidth);
    scroll->setWidget(holder);
    auto *page = new VelminaPageScaffold(bar, scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    // The article follows the theme the page comes to see.
    whenThemed(m_article, [this](QWidget *) { rebuild(); });
    showFormattingButton();
    rebuild();
}

// Parses on first use and keeps the result, so dragging the slider does not parse the post for
// each step. The optional tells "not parsed yet" apart from a post with no blocks.
const QList<MessageMarkupBlock> &ChannelReaderScreen::blocks()
{
    if (!m_blocks)
        m_blocks = channelReaderBlocks(m_post.text);
    return *m_blocks;
}

QTextDocument *ChannelReaderScreen::article() const { return m_article->document(); }

// Accepts any number, rounds it to a whole size and holds it within the slider's range. Both the
// slider and direct calls come through here, so slider, label and article stay in step.
void ChannelReaderScreen::setTextSize(double size)
{
    const double whole = std::clamp(std::round(size), double(kMinTextSize), double(kMaxTextSize));
    if (whole == m_textSize)
        return;
    // Stored before the slider is moved: setValue sends valueChanged, which enters this method
    // again with the same size, and the comparison above then ends it.
    m_textSize = whole;
    if (m_slider->value() != int(whole))
        m_slider->setValue(int(whole));
    m_sizeValue->setText(QString::number(int(whole)));
    rebuild();
}

void ChannelReaderScreen::setFormatting(bool on)
{
    if (on == m_formatting)
        return;
    m_formatting = on;
    showFormattingButton();
    rebuild();
}

// Brings tip, accessible name, checked state and colours in line with m_formatting. The tip names
// what a click will do, so it says the opposite of the present state.
void ChannelReaderScreen::showFormattingButton()
{
    const QString tip = m_formatting ? l10n::tr(QStringLiteral("Выключить форматирование"))
                                     : l10n::tr(QStringLiteral("Включить форматирование"));
    m_formattingButton->setToolTip(tip);
    m_formattingButton->setAccessibleName(tip);
    m_formattingButton->setChecked(m_formatting);
    const VelminaColors &colors = VelminaColors::of(m_formattingButton);
    const QColor ink = m_formatting ? colors.accent : colors.textSec;
    m_formattingButton->setIcon(QIcon(VelminaIcons::pixmap(hugeIcon(0xF8A0), 24, ink,
                                                           m_formattingButton->devicePixelRatioF())));
    QColor fill = colors.accent;
    // Off means the accent at zero opacity, so one style string serves both states; the ARGB form
    // of the name carries the opacity into it. The radius of 22 is half the minimum size of 44,
    // which makes the fill a circle.
    fill.setAlphaF(m_formatting ? 0.14 : 0.0);
    m_formattingButton->setStyleSheet(
        QStringLiteral("QToolButton{border:none;border-radius:22px;background:%1;}").arg(fill.name(QColor::HexArgb)));
}

// The one way the article gets its content, for size, formatting and theme alike. Colours and the
// text scale are read during the write, so a theme change needs a full rewrite, not just a
// repaint.
void ChannelReaderScreen::rebuild()
{
    if (m_article)
        m_article->write(blocks(), m_textSize, m_formatting);
}

} // namespace velmina
