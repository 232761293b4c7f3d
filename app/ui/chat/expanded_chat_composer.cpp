/*
 * Runs the full-page message editor with its markup buttons, preview, photos, poll and sending.
 * The text lives in the editor field, while the photos, the metadata choice and the preview and
 * busy flags live in the page, and refresh sets the widgets from them. Pickers and sheets run as
 * detached coroutines that may outlast the page, so each holds a shared alive flag and tests it
 * after waiting. The page leaves through close, which hands text, selection, photos and options to
 * the navigator, whether to send or to go on in the chat.
 */
#include "ui/chat/expanded_chat_composer.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/layout_utils.h"
#include "ui/bubbles/message_text_layout.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/create_poll_modal.h"
#include "ui/composer/media_pickers.h"
#include "ui/composer/photo_privacy_sheet.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "ui/widgets/emoji_text_edit.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <utility>

namespace velmina {
namespace {

// Limits the editor's column and is also the width at which the preview's size hint is measured.
constexpr int kEditorMaxWidth = 720;
constexpr double kEditorTextSize = 17;
constexpr double kEditorLineHeight = 1.52;
constexpr int kThumbSide = 64;

const VelminaIcon kPreviewGlyph{0xE8F4, IconFamily::materialRounded};
const VelminaIcon kShieldGlyph{0xE8E8, IconFamily::materialRounded};

// A button that paints a short text or a glyph in a rounded cell; checked
// and disabled states drawn from the theme.
class EditorButton : public QAbstractButton {
public:
    EditorButton(QString label, const QString &tooltip, std::optional<VelminaIcon> icon = std::nullopt,
                 QFont::Weight weight = QFont::Bold, bool italic = false)
        : m_icon(icon)
        , m_weight(weight)
        , m_italic(italic)
    {
        setText(std::move(label));
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        // Takes no focus on a click, so the editor keeps it while a markup button is pressed.
        setFocusPolicy(Qt::NoFocus);
        setMinimumSize(40, 40);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        if (m_icon && text().isEmpty())
            return {40, 40};
        QFont f = labelFont();
        // With a glyph, paintEvent starts the text at 40 (2 + 12 + 20 + 6) and ends it 8 before
        // the right edge. A text 50 wide gives a button of 108 and a label cell of 60, so 10 are
        // to spare.
        const int w = QFontMetrics(f).horizontalAdvance(text()) + (m_icon ? 58 : 24);
        return {std::max(40, w), 40};
    }

protected:
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(m_weight);
        f.setItalic(m_italic);
        return f;
    }
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor ink = isEnabled() ? colors.textMain : colors.mutedText();
        // Checked, pressed and hovered share one rounded fill; checked wins and gets a 16% tint of
        // the accent.
        if (isChecked() || isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            QColor fill = isChecked() ? colors.accent : colors.subtle();
            if (isChecked())
                fill.setAlphaF(0.16);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 12, 12);
        }
        if (isChecked())
            ink = colors.accent;
        double x = box.left() + 12;
        if (m_icon) {
            const QRectF glyph = text().isEmpty() ? QRectF(box.center().x() - 11, box.center().y() - 11, 22, 22)
                                                  : QRectF(x, box.center().y() - 10, 20, 20);
            VelminaIcons::paint(painter, glyph, *m_icon, ink);
            x = glyph.right() + 6;
        }
        if (!text().isEmpty()) {
            painter.setFont(labelFont());
            painter.setPen(ink);
            const QRectF label = m_icon ? QRectF(x, box.top(), box.right() - x - 6, box.height()) : box;
            painter.drawText(label, Qt::AlignCenter, text());
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The fill depends on underMouse(), so entering and leaving must each bring a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    std::optional<VelminaIcon> m_icon;
    QFont::Weight m_weight;
    bool m_italic;
};

// The send button: a filled accent circle with the paper plane.
class EditorSendButton : public QAbstractButton {
public:
    EditorSendButton()
    {
        setObjectName(QStringLiteral("expanded-send"));
        setToolTip(l10n::tr(QStringLiteral("Отправить")));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = isEnabled() ? colors.accent : colors.subtle();
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        // A 22 px glyph leaves 13 on each side of the 48 px button.
        VelminaIcons::paint(painter, QRectF(13, 13, 22, 22), composer_glyphs::send(),
                            isEnabled() ? colors.onPrimary() : colors.mutedText());
    }
};

// The marked-up text as a message shows it, never as rich text: the blocks
// laid out by the bubbles' own text layout, spoilers readable.
class ComposerPreview : public QWidget {
public:
    ComposerPreview()
    {
        setObjectName(QStringLiteral("expanded-preview"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setText(const QString &text)
    {
        // An unchanged text keeps its layout and is not parsed again. A blank text never has a
        // layout, so it goes on to the repaint.
        if (text == m_text && m_layout)
            return;
        m_text = text;
        m_layout.reset();
        // The height follows the text, so the scroll area has to ask for it anew.
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same layout object that paints, so the height and the drawing agree.
    // Margins of 4 on each side leave width - 8 for the text; the 16 added to its height leave 4
    // above and 12 below. A blank text has no layout and gets 40 px for the placeholder.
    int heightForWidth(int width) const override
    {
        ensureLayout();
        if (!m_layout)
            return 40;
        return int(std::ceil(m_layout->layout(std::max(40, width - 8)).height())) + 16;
    }
    QSize sizeHint() const override { return {kEditorMaxWidth, heightForWidth(kEditorMaxWidth)}; }
    // The shown text, for tests.
    QString shownText() const
    {
        ensureLayout();
        return m_layout ? m_layout->shownText() : QString();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The layout was built with the font and colours of its time, so it is dropped here and
        // made again at the next use.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
            m_layout.reset();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        if (m_text.trimmed().isEmpty()) {
            QFont f = font();
            f.setPixelSize(int(kEditorTextSize));
            painter.setFont(f);
            painter.setPen(colors.textSec);
            painter.drawText(QRectF(4, 4, width() - 8, 40), Qt::AlignLeft | Qt::AlignTop,
                             l10n::tr(QStringLiteral("Сообщение…")));
            return;
        }
        ensureLayout();
        // Laid out again at the painted width, since heightForWidth may have used the same object
        // for another one, as sizeHint does with 720.
        m_layout->layout(std::max(40, width() - 8));
        m_layout->draw(painter, QPointF(4, 4), m_spoilers);
    }

private:
    // Builds the layout at first need, from const methods too, hence the mutable members. It stays
    // null for a blank text, so a caller must test for that before using it.
    void ensureLayout() const
    {
        if (m_layout || m_text.trimmed().isEmpty())
            return;
        const VelminaColors &colors = VelminaColors::of(this);
        MessageTextStyle base = messageTextStyle(font(), colors.textMain, kEditorTextSize);
        base.lineHeight = kEditorLineHeight;
        const QList<MessageMarkupBlock> blocks = MessageMarkup::parseBlocks(m_text);
        // Every spoiler is shown: the writer reads what they hid.
        m_spoilers.clear();
        // The set holds spoilers by their text, so two with the same words share one entry. Code
        // blocks are passed over, as their content is not inline markup.
        for (const MessageMarkupBlock &block : blocks)
            if (block.kind != MessageMarkupBlockKind::code)
                for (const MessageInlineToken &token : MessageMarkup::tokenizeInline(block.text))
                    if (token.kind == MessageInlineKind::spoiler)
                        m_spoilers.insert(token.text);
        m_layout = std::make_unique<MessageTextLayout>(blocks, base, false, colors);
    }

    QString m_text;
    mutable std::unique_ptr<MessageTextLayout> m_layout;
    mutable QSet<QString> m_spoilers;
};

// A 64 × 64 thumbnail cropped to fill, with its remove button.
class PhotoThumb : public QWidget {
public:
    // The position counts from 1 and serves only the tooltip; which photo goes is decided by the
    // handler passed in.
    PhotoThumb(const QString &path, int position, std::function<void()> onRemove)
    {
        setFixedSize(kThumbSide, kThumbSide);
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Must be set before read(): the picture is then decoded small, 4000 × 3000 as 180 × 135,
        // instead of being kept in full. Without a known size the file is read unscaled.
        if (size.isValid() && size.width() > 0)
            reader.setScaledSize(QSize(180, std::max(1, size.height() * 180 / size.width())));
        m_image = reader.read();
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("expanded-photo-remove"));
        const QString tip = l10n::trFormat(QStringLiteral("Убрать фото {0}"), {QString::number(position)});
        m_remove->setToolTip(tip);
        m_remove->setAccessibleName(tip);
        m_remove->setFixedSize(22, 22);
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setAutoRaise(true);
        // Leaves 2 px to the top and right edges: it starts at 64 - 24 = 40 and ends at 62.
        m_remove->move(kThumbSide - 24, 2);
        m_remove->setIcon(QIcon(VelminaIcons::pixmap(composer_glyphs::close(), 14, Qt::white, devicePixelRatioF())));
        m_remove->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,150);border-radius:11px;}"));
        connect(m_remove, &QToolButton::clicked, this, std::move(onRemove));
    }
    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        // A file that could not be read still gets its thumb, with a photo glyph, so that it can
        // be seen and removed.
        if (m_image.isNull()) {
            painter.fillRect(rect(), colors.subtle());
            VelminaIcons::paint(painter, QRectF(20, 20, 24, 24), composer_glyphs::photo(), colors.textSec);
            return;
        }
        // Fills the square instead of fitting into it: 180 × 135 becomes about 85.3 × 64, the
        // target starts near -10.7, and the clip cuts both sides evenly.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QToolButton *m_remove;
};

int clampOffset(int offset, int length) { return std::clamp(offset, 0, length); }

} // namespace

// Puts the prefix before the selection and the end mark after it, then moves the selection by the
// prefix so that it covers the same characters: "hello" with 1 to 3 and "**" becomes "h**el**lo"
// with 3 to 5. A bare cursor ends up between the two marks, ready for typing.
ExpandedComposerValue wrapComposerSelection(const ExpandedComposerValue &value, const ComposerWrap &wrap)
{
    const int length = int(value.text.size());
    int start = length;
    int end = length;
    // A bound below zero means there is no cursor, and both stay at the end of the text. Otherwise
    // a backward selection is turned round and one past the end is cut to the length.
    if (value.selectionStart >= 0 && value.selectionEnd >= 0) {
        start = clampOffset(std::min(value.selectionStart, value.selectionEnd), length);
        end = std::clamp(std::max(value.selectionStart, value.selectionEnd), start, length);
    }
    int insertAt = start;
    // A line mark goes to the start of the line where the selection begins. With "ab" and "cd" on
    // two lines and a selection of 4 to 5, the search from 3 finds the break at 2, "## " goes in
    // at 3 and the selection becomes 7 to 8. Start 0 is answered apart, as lastIndexOf takes -1
    // for the last character and would search the whole text.
    if (wrap.lineStart)
        insertAt = start == 0 ? 0 : int(value.text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1;
    const QString middle = value.text.mid(insertAt, end - insertAt);
    QString text = value.text;
    text.replace(insertAt, end - insertAt, wrap.prefix + middle + wrap.end);
    const int shift = int(wrap.prefix.size());
    return {.text = text, .selectionStart = start + shift, .selectionEnd = end + shift};
}

ExpandedChatComposer::ExpandedChatComposer(ExpandedComposerConfig config, QWidget *parent)
    : NavigatorPage(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("ExpandedChatComposer"));
    // The page never holds more than kMaxPhotos: the list is cut here, and pickPhotos adds no more
    // than the free room.
    m_photos = m_config.photos.mid(0, kMaxPhotos);
    m_stripMetadata = m_config.stripMetadata;

    auto *back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Вернуться в чат")));
    back->setObjectName(QStringLiteral("expanded-back"));
    m_back = back;
    connect(back, &QToolButton::clicked, this, [this] { close(false); });
    auto *toggle = new EditorButton(QString(), l10n::tr(QStringLiteral("Предпросмотр")), kPreviewGlyph);
    toggle->setObjectName(QStringLiteral("expanded-preview-toggle"));
    toggle->setCheckable(true);
    m_previewToggle = toggle;
    connect(toggle, &QAbstractButton::clicked, this, [this] { togglePreview(); });
    m_bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Редактор сообщения")), {toggle}, back, this);

    auto *body = new QWidget;
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    column->setMaximumWidth(kEditorMaxWidth);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(12, 8, 12, 12);
    col->setSpacing(8);
    centre->addStretch(1);
    // At 1000 against 1 and 1 the column takes nearly the whole width up to its maximum of 720;
    // beyond that the two stretches share the rest and centre it.
    centre->addWidget(column, 1000);
    centre->addStretch(1);

    // The markup buttons.
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    struct Tool {
        const char *label;
        const char *tip;
        ComposerWrap wrap;
        QFont::Weight weight;
        bool italic;
    };
    // Each row gives the text put before and after the selection. A third value of true sends the
    // prefix to the start of the line, and such a mark has nothing after it.
    const Tool table[] = {
        {"B", "Жирный", {QStringLiteral("**"), QStringLiteral("**")}, QFont::Black, false},
        {"I", "Курсив", {QStringLiteral("_"), QStringLiteral("_")}, QFont::Medium, true},
        {"H", "Заголовок", {QStringLiteral("## "), {}, true}, QFont::Black, false},
        {"•", "Список", {QStringLiteral("- "), {}, true}, QFont::Black, false},
        {"❝", "Цитата", {QStringLiteral("> "), {}, true}, QFont::Bold, false},
        {"||", "Скрытый текст", {QStringLiteral("||"), QStringLiteral("||")}, QFont::Bold, false},
        {"</>", "Код", {QStringLiteral("`"), QStringLiteral("`")}, QFont::DemiBold, false},
    };
    for (const Tool &tool : table) {
        auto *button = new EditorButton(QString::fromUtf8(tool.label), l10n::tr(QString::fromUtf8(tool.tip)),
                                        std::nullopt, tool.weight, tool.italic);
        // Copied into the handler, since the table lives only while this constructor runs.
        const ComposerWrap wrap = tool.wrap;
        connect(button, &QAbstractButton::clicked, this, [this, wrap] { wrapSelection(wrap); });
        tools->addWidget(button);
        m_toolbar.append(button);
    }
    auto *emoji = new EditorButton(QString(), l10n::tr(QStringLiteral("Вставить эмодзи")), composer_glyphs::stickers());
    emoji->setObjectName(QStringLiteral("expanded-emoji"));
    connect(emoji, &QAbstractButton::clicked, this, [this] { spawnDetached(pickEmoji()); });
    tools->addWidget(emoji);
    // Must stay last in m_toolbar: refresh knows the emoji button by that place.
    m_toolbar.append(emoji);
    tools->addStretch(1);
    auto *toolsBox = new QWidget;
    toolsBox->setLayout(tools);
    auto *toolsScroll = new QScrollArea;
    toolsScroll->setFrameShape(QFrame::NoFrame);
    toolsScroll->setWidgetResizable(true);
    // The row may be wider than a narrow window; it then scrolls within its 44 px without showing
    // a bar.
    toolsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolsScroll->setFixedHeight(44);
    toolsScroll->setWidget(toolsBox);
    toolsScroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget, which turns the widget's background filling on.
    toolsBox->setAutoFillBackground(false);
    col->addWidget(toolsScroll);

    // The editor, or the preview in its place.
    m_editor = new EmojiTextEdit;
    m_editor->setObjectName(QStringLiteral("expanded-editor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(l10n::tr(QStringLiteral("Сообщение…")));
    // Tab types a tab character instead of leaving the field.
    m_editor->setTabChangesFocus(false);
    {
        QFont f = m_editor->font();
        f.setPixelSize(int(kEditorTextSize));
        m_editor->setFont(f);
    }
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    {
        // The line height of long texts: 1.52 of the size, on the first
        // block before any text, so that the text and the lines typed after
        // it take it without another layout.
        QTextBlockFormat format;
        format.setLineHeight(kEditorLineHeight * 100, QTextBlockFormat::ProportionalHeight);
        QTextCursor(m_editor->document()).setBlockFormat(format);
    }
    // The text goes in when the page is first shown (placeText): here the
    // editor has neither its final font nor its width yet, and set now, a
    // long text would be laid out again at each. Its emoji are objects the
    // field draws itself (EmojiTextEdit), as Qt 6.4 decodes a colour emoji's
    // picture each time it measures it as text.
    m_previousText = m_config.value.text;
    // m_previousText already holds the starting text, so when placeText inserts it, rememberDraft
    // finds no change and reports no draft.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { rememberDraft(); });
    auto *previewScroll = new QScrollArea;
    previewScroll->setObjectName(QStringLiteral("expanded-preview-scroll"));
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewScroll->setWidgetResizable(true);
    previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewScroll->viewport()->setAutoFillBackground(false);
    auto *preview = new ComposerPreview;
    m_previewView = preview;
    previewScroll->setWidget(preview);
    preview->setAutoFillBackground(false);
    auto *stackBox = new QWidget;
    m_stack = new QStackedLayout(stackBox);
    // togglePreview picks these by index, so the order counts: 0 is the editor, 1 the preview.
    m_stack->addWidget(m_editor);
    m_stack->addWidget(previewScroll);
    col->addWidget(stackBox, 1);

    // The attached photos.
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("expanded-photos"));
    m_strip->setFixedHeight(kThumbSide);
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(8);
    col->addWidget(m_strip);

    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("expanded-busy"));
    m_progress->setFixedHeight(2);
    m_progress->setAutoFillBackground(true);
    col->addWidget(m_progress);

    // The bottom row.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    auto *photos = new EditorButton(l10n::tr(QStringLiteral("Фото")), l10n::tr(QStringLiteral("Фото")),
                                    composer_glyphs::photo(), QFont::DemiBold);
    photos->setObjectName(QStringLiteral("expanded-photos-button"));
    m_photosButton = photos;
    connect(photos, &QAbstractButton::clicked, this, [this] { spawnDetached(pickPhotos()); });
    auto *photoData = new EditorButton(QString(), QString(), kShieldGlyph);
    photoData->setObjectName(QStringLiteral("expanded-photo-data"));
    photoData->setCheckable(true);
    m_photoData = photoData;
    connect(photoData, &QAbstractButton::clicked, this, [this] {
        // Qt has already flipped the checkable button when clicked arrives. It is put back, as
        // only the sheet's answer may change the choice.
        m_photoData->setChecked(m_stripMetadata);
        spawnDetached(choosePhotoData());
    });
    auto *poll = new EditorButton(l10n::tr(QStringLiteral("Опрос")), l10n::tr(QStringLiteral("Опрос")),
                                  composer_glyphs::poll(), QFont::DemiBold);
    poll->setObjectName(QStringLiteral("expanded-poll"));
    m_poll = poll;
    connect(poll, &QAbstractButton::clicked, this, [this] { spawnDetached(openPoll()); });
    bottom->addWidget(photos);
    bottom->addWidget(photoData);
    bottom->addWidget(poll);
    bottom->addStretch(1);
    auto *send = new EditorSendButton;
    m_send = send;
    connect(send, &QAbstractButton::clicked, this, [this] { close(true); });
    bottom->addWidget(send);
    col->addLayout(bottom);

    auto *page = new VelminaPageScaffold(m_bar, body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // Possible only now that all widgets exist, since rebuildStrip ends in refresh, which touches
    // the buttons, the strip and the progress line.
    rebuildStrip();
    refresh();
    setFocusProxy(m_editor);
}

// Coroutines still waiting own a share of this flag, so they can read it after the page is gone
// and stop before touching a member.
ExpandedChatComposer::~ExpandedChatComposer() { *m_alive = false; }

bool ExpandedChatComposer::event(QEvent *event)
{
    // Show comes again whenever the page reappears; only the first one places the text. This runs
    // ahead of the base class, so the text is in by the time the event is handled further.
    if (event->type() == QEvent::Show)
        placeText();
    return NavigatorPage::event(event);
}

void ExpandedChatComposer::placeText()
{
    // Raised before the insertion: later shows return here, and from now on value() reads the
    // editor instead of the configured value.
    if (std::exchange(m_textPlaced, true))
        return;
    const QString &text = m_config.value.text;
    QTextDocument *document = m_editor->document();
    // The first paragraph keeps its shaped glyphs once laid out: the
    // cursor's place and every paint would shape it again otherwise.
    if (QTextLayout *layout = document->firstBlock().layout())
        layout->setCacheEnabled(true);
    // With undo off the starting text leaves no step behind, so undoing cannot empty a field that
    // opened with text in it.
    document->setUndoRedoEnabled(false);
    QTextCursor start(document);
    EmojiTextEdit::insertText(start, text);
    document->setUndoRedoEnabled(true);
    QTextCursor cursor = m_editor->textCursor();
    const int length = int(text.size());
    if (m_config.value.selectionStart >= 0 && m_config.value.selectionEnd >= 0) {
        // The configured offsets count characters of the plain text, while the document holds an
        // emoji as an object, so position() converts them. The first call sets the anchor and the
        // second stretches the selection from it.
        cursor.setPosition(m_editor->position(clampOffset(m_config.value.selectionStart, length)));
        cursor.setPosition(m_editor->position(clampOffset(m_config.value.selectionEnd, length)), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    m_editor->setTextCursor(cursor);
}

// Before the first show the editor is still empty, and reading it would report the text as gone,
// so the configured value is returned. Afterwards textOffset turns document positions into plain
// text offsets, the reverse of position().
ExpandedComposerValue ExpandedChatComposer::value() const
{
    if (!m_textPlaced)
        return m_config.value;
    const QTextCursor cursor = m_editor->textCursor();
    return {.text = m_editor->text(),
            .selectionStart = m_editor->textOffset(cursor.selectionStart()),
            .selectionEnd = m_editor->textOffset(cursor.selectionEnd())};
}

// Blank text is no message on its own, but photos may go without a caption.
bool ExpandedChatComposer::canSend() const
{
    return !m_busy && (!value().text.trimmed().isEmpty() || !m_photos.isEmpty());
}

QList<QAbstractButton *> ExpandedChatComposer::photoRemoveButtons() const
{
    QList<QAbstractButton *> buttons;
    // The stretch at the end of the row has no widget, so the cast gives null and it is passed
    // over.
    for (int i = 0; i < m_stripRow->count(); ++i)
        if (auto *thumb = dynamic_cast<PhotoThumb *>(m_stripRow->itemAt(i)->widget()))
            buttons.append(thumb->removeButton());
    return buttons;
}

// textChanged also comes when the text stays the same, as after a change of format. The comparison
// stops those signals, so onChanged hears only of a text that differs from the last one.
void ExpandedChatComposer::rememberDraft()
{
    const QString text = m_editor->text();
    if (text == m_previousText)
        return;
    m_previousText = text;
    if (m_config.onChanged)
        m_config.onChanged(text);
    // The first character typed or the last one deleted can switch the send button.
    refresh();
}

// Works out the new text and selection as plain values and then replaces the whole document with
// them. The preview has its own guard here, as the hidden editor must not change under it.
void ExpandedChatComposer::wrapSelection(const ComposerWrap &wrap)
{
    if (m_preview)
        return;
    const ExpandedComposerValue next = wrapComposerSelection(value(), wrap);
    // One edit of the document, so that undo takes it back at once.
    QTextCursor cursor(m_editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    EmojiTextEdit::insertText(cursor, next.text);
    cursor.endEditBlock();
    QTextCursor placed = m_editor->textCursor();
    // Placed after the insertion, because these offsets belong to the new text.
    placed.setPosition(m_editor->position(next.selectionStart));
    placed.setPosition(m_editor->position(next.selectionEnd), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(placed);
    m_editor->setFocus(Qt::OtherFocusReason);
}

void ExpandedChatComposer::togglePreview()
{
    // Without this the hidden editor could go on taking the keys typed.
    if (!m_preview)
        m_editor->clearFocus();
    m_preview = !m_preview;
    // The preview gets its text only here; it does not follow the editor while it is open.
    static_cast<ComposerPreview *>(m_previewView)->setText(m_editor->text());
    m_stack->setCurrentIndex(m_preview ? 1 : 0);
    // Focus returns after the current event is done. The call is dropped if the page goes first,
    // and the pointer guards against an editor that is gone.
    if (!m_preview)
        QMetaObject::invokeMethod(
            this, [editor = QPointer<QPlainTextEdit>(m_editor)] {
                if (editor)
                    editor->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    refresh();
}

// Busy lasts while a photo or poll request runs. It blocks closing, removing photos and starting
// another photo, poll or emoji choice, but not typing.
void ExpandedChatComposer::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// Derives states, labels and tooltips from the page's fields and changes none of those, so calling
// it once too often does no harm. A new field that shows in a widget should be read here, and
// whoever changes it has to call this.
void ExpandedChatComposer::refresh()
{
    const VelminaColors &colors = VelminaColors::of(this);
    // The preview turns the whole row off; being busy turns off only the last button, as pickEmoji
    // would refuse then.
    for (QAbstractButton *button : m_toolbar)
        button->setEnabled(!m_preview && !(button == m_toolbar.last() && m_busy));
    m_previewToggle->setChecked(m_preview);
    const QString toggleTip =
        m_preview ? l10n::tr(QStringLiteral("Редактировать Markdown")) : l10n::tr(QStringLiteral("Предпросмотр"));
    m_previewToggle->setToolTip(toggleTip);
    m_previewToggle->setAccessibleName(toggleTip);
    m_back->setEnabled(!m_busy);
    m_photosButton->setVisible(m_config.allowPhotos);
    m_photosButton->setText(m_photos.isEmpty() ? l10n::tr(QStringLiteral("Фото"))
                                               : QStringLiteral("%1/%2").arg(m_photos.size()).arg(kMaxPhotos));
    m_photosButton->setEnabled(!m_busy && m_photos.size() < kMaxPhotos);
    // The label swaps between a word and a count, so the button's width changes in the row.
    m_photosButton->updateGeometry();
    m_photoData->setVisible(!m_photos.isEmpty());
    m_photoData->setChecked(m_stripMetadata);
    const QString dataTip = m_stripMetadata ? l10n::tr(QStringLiteral("Удаление метаданных включено"))
                                            : l10n::tr(QStringLiteral("Удалить метаданные фото"));
    m_photoData->setToolTip(dataTip);
    m_photoData->setAccessibleName(dataTip);
    // Without a handler there is nowhere to send a poll, so the button is hidden rather than
    // disabled.
    m_poll->setVisible(bool(m_config.onSendPoll));
    m_poll->setEnabled(!m_busy);
    m_send->setEnabled(canSend());
    for (QAbstractButton *remove : photoRemoveButtons())
        remove->setEnabled(!m_busy);
    // The line changes colour instead of being hidden: its 2 px stay reserved, so the page does
    // not jump when work begins or ends.
    QPalette palette = m_progress->palette();
    palette.setColor(QPalette::Window, m_busy ? colors.accent : QColor(Qt::transparent));
    m_progress->setPalette(palette);
    m_send->update();
}

// Each thumb's handler holds its index by value, and a removal shifts the photos behind it: once 0
// is removed, the photo at 1 is at 0. So all thumbs are made anew instead of taking one out.
void ExpandedChatComposer::rebuildStrip()
{
    // This can run inside the clicked signal of a thumb's own remove button, so the old thumbs
    // have to outlive the call.
    clearLayoutLater(m_stripRow);
    for (int i = 0; i < m_photos.size(); ++i)
        m_stripRow->addWidget(new PhotoThumb(m_photos[i], i + 1, [this, i] { removePhoto(i); }));
    m_stripRow->addStretch(1);
    m_strip->setVisible(!m_photos.isEmpty());
    refresh();
}

void ExpandedChatComposer::removePhoto(int index)
{
    if (m_busy || index < 0 || index >= m_photos.size())
        return;
    m_photos.removeAt(index);
    rebuildStrip();
}

void ExpandedChatComposer::showNotice(const QString &text)
{
    // Without an overlay host around the page the notice is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

QCoro::Task<> ExpandedChatComposer::pickEmoji()
{
    if (m_busy || m_preview)
        co_return;
    // Copied before waiting: once the page is destroyed m_alive can no longer be read, but this
    // share can.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> picked;
    if (m_config.emojiPicker) {
        auto asking = m_config.emojiPicker(this);
        picked = co_await std::move(asking);
    } else {
        // Shared, as the picker's callback writes it and this coroutine reads it after the picker
        // has ended; it stays empty when nothing was chosen.
        auto chosen = std::make_shared<std::optional<QString>>();
        auto showing = showReactionEmojiPicker(
            this, [chosen](const QString &emoji) { *chosen = emoji; }, l10n::tr(QStringLiteral("Эмодзи")));
        co_await std::move(showing);
        picked = *chosen;
    }
    // The alive flag is tested first, since m_closing belongs to a page that may be gone. A
    // closing page has already handed its text over, so a late emoji is dropped.
    if (!*alive || !picked || m_closing)
        co_return;
    // The cursor is read after the wait, so the emoji goes where it stands by then and not where
    // it was when the picker opened.
    QTextCursor cursor = m_editor->textCursor();
    EmojiTextEdit::insertText(cursor, *picked);
    m_editor->setTextCursor(cursor);
    m_editor->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ExpandedChatComposer::pickPhotos()
{
    if (m_busy || m_photos.size() >= kMaxPhotos || !m_config.filePicker)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    setBusy(true);
    // Worked out before the wait and still right after it, because removePhoto and a second
    // pickPhotos do nothing while the page is busy.
    const int room = kMaxPhotos - int(m_photos.size());
    try {
        auto picking = m_config.filePicker->pick({.type = FilePickerType::images, .multiple = room >= 2});
        const std::optional<std::vector<PickedFile>> files = co_await std::move(picking);
        if (!*alive)
            co_return;
        if (files && !files->empty()) {
            // Skips paths already attached and those given twice, so the room goes to new photos.
            // With 2 places free, 4 new files add the first 2 and bring the notice; 2 new and 2
            // known ones add 2 without it.
            QSet<QString> taken(m_photos.begin(), m_photos.end());
            QStringList fresh;
            for (const PickedFile &file : *files)
                if (!file.path.isEmpty() && !taken.contains(file.path)) {
                    taken.insert(file.path);
                    fresh.append(file.path);
                }
            m_photos += fresh.mid(0, room);
            rebuildStrip();
            if (fresh.size() > room)
                showNotice(l10n::tr(QStringLiteral("К сообщению можно прикрепить до пяти фото")));
        }
    } catch (const StaleAnswer &) {
        // Caught ahead of the general handler and passed on, so that it brings no notice of a
        // failed choice.
        throw;
    } catch (...) {
        // The page may be gone after a failure too, and the notice would then use a destroyed
        // object.
        if (!*alive)
            co_return;
        showNotice(l10n::tr(QStringLiteral("Не удалось выбрать фото")));
    }
    // Reached after a choice, a cancelled picker and a reported failure alike, so the page does
    // not stay locked.
    setBusy(false);
}

// A configured sheet goes before the built-in one, which needs the options. With neither, or when
// the sheet gives no answer, chosen stays empty and the setting is left as it was.
QCoro::Task<> ExpandedChatComposer::choosePhotoData()
{
    if (m_photos.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<bool> chosen;
    if (m_config.privacySheet) {
        auto asking = m_config.privacySheet(this, m_stripMetadata, m_photos);
        chosen = co_await std::move(asking);
    } else if (m_config.options) {
        auto asking = showPhotoPrivacySheet(this, m_stripMetadata, *m_config.options, m_config.scope, m_photos);
        chosen = co_await std::move(asking);
    }
    if (!*alive || !chosen)
        co_return;
    m_stripMetadata = *chosen;
    refresh();
}

// The poll goes out at once through onSendPoll, apart from the text and photos being written;
// those stay, and so does the page.
QCoro::Task<> ExpandedChatComposer::openPoll()
{
    if (m_busy || !m_config.onSendPoll)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    setBusy(true);
    m_editor->clearFocus();
    try {
        std::optional<Json> poll;
        if (m_config.pollSheet) {
            auto asking = m_config.pollSheet(this, m_config.pollFromList);
            poll = co_await std::move(asking);
        } else {
            auto asking = showCreatePollModal(this, m_config.pollFromList, m_config.nowMs);
            poll = co_await std::move(asking);
        }
        if (!*alive)
            co_return;
        // No poll means the sheet was left without one, which brings no notice.
        if (poll) {
            auto sending = m_config.onSendPoll(*poll);
            const std::optional<QString> error = co_await std::move(sending);
            if (!*alive)
                co_return;
            // onSendPoll answers with an error text or with nothing, so an empty answer is the
            // success and gets the notice of a sent poll.
            showNotice(error.value_or(l10n::tr(QStringLiteral("Опрос отправлен отдельным сообщением"))));
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (!*alive)
            co_return;
        showNotice(l10n::tr(QStringLiteral("Не удалось отправить опрос")));
    }
    setBusy(false);
}

// Going back skips the checks of content, so an empty text or a caption over the limit can still
// be taken to the chat. While busy nothing happens, as a picker or a poll is still to be finished.
void ExpandedChatComposer::close(bool send)
{
    if (m_closing || m_busy)
        return;
    const QString trimmed = value().text.trimmed();
    // The limit holds only when photos are attached and is measured without the blanks at either
    // end; a text alone is not limited here.
    if (send && !m_photos.isEmpty() && graphemeCount(trimmed) > kCaptionLimit) {
        showNotice(l10n::tr(QStringLiteral("Подпись к фото может содержать до 2000 символов")));
        return;
    }
    if (send && !canSend())
        return;
    // Raised before the pop, so a second click or a queued back returns at the top and a waiting
    // emoji choice is dropped.
    m_closing = true;
    markClosing();
    const ExpandedComposerResult result{
        .photos = m_photos, .send = send, .stripMetadata = m_stripMetadata, .value = value()};
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariant::fromValue(result));
}

// Refuses the pop in every case and leaves through close, queued so that it runs after this
// answer. While busy close returns at once, so back has no effect then; once the page is closing
// nothing more is queued.
QCoro::Task<bool> ExpandedChatComposer::willPop()
{
    // The system's back never drops the text: it closes with the result.
    if (!m_closing)
        QMetaObject::invokeMethod(this, [this] { close(false); }, Qt::QueuedConnection);
    co_return false;
}

} // namespace velmina
