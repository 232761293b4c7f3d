#include "ui/posts/post_rich_text.h"

#include "l10n/tr.h"
#include "services/open_link.h"
#include "services/posts/post_markup.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/posts_design.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr double kBaseSize = 15;
constexpr double kHeadingSize = 20;
constexpr double kQuoteBar = 3;
constexpr double kQuoteInnerX = 12;
constexpr double kQuoteInnerY = 8;
constexpr double kQuoteOuterY = 6;
constexpr double kEmptyLineHeight = 10.5;
// Which block is a quote (its bar is painted over the text's box).
constexpr int kQuoteProperty = QTextFormat::UserProperty + 1;
// Which tap a run of text carries (a PostTextSpan::Tap) and its target.
constexpr int kTapProperty = QTextFormat::UserProperty + 2;
constexpr int kTapTargetProperty = QTextFormat::UserProperty + 3;

} // namespace

PostRichText::PostRichText(const QString &text, PostTextActions actions, QWidget *parent)
    : PageTextView(QStringLiteral("PostRichText"))
    , m_text(text)
    , m_actions(std::move(actions))
{
    setParent(parent);
    if (!m_actions.launcher) {
        m_ownLauncher = std::make_unique<DesktopUrlLauncher>();
        m_actions.launcher = m_ownLauncher.get();
    }
    document()->setDocumentMargin(0);
    viewport()->setMouseTracking(true);
    whenThemed(this, [](QWidget *widget) { static_cast<PostRichText *>(widget)->rebuild(); });
}

PostRichText::~PostRichText() = default;

void PostRichText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

void PostRichText::rebuild()
{
    const VelminaTheme &theme = themeOf(this);
    const double scale = textScaleOf(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, theme.scheme.onSurface);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);

    QFont base = theme.textTheme.bodyMedium.font(scale);
    base.setPixelSize(static_cast<int>(std::lround(kBaseSize * scale)));
    const QString look = QStringLiteral("%1|%2|%3|%4|%5%6")
                             .arg(base.key())
                             .arg(theme.scheme.onSurface.rgba())
                             .arg(theme.scheme.primary.rgba())
                             .arg(scale)
                             .arg(int(bool(m_actions.onHashtagTap)))
                             .arg(int(bool(m_actions.onMentionTap)));
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    if (look == m_builtLook && lines == m_lines)
        return;
    m_base = base;
    m_tapColour = theme.scheme.primary;
    m_scale = scale;

    QTextCursor cursor(document());
    // One edit: the document is laid out once at its end, not after every
    // insert (a long text took seconds).
    if (look != m_builtLook) {
        m_builtLook = look;
        m_lines = lines;
        document()->setDefaultFont(base);
        document()->clear();
        cursor = QTextCursor(document());
        cursor.beginEditBlock();
        insertLines(cursor, 0, m_lines.size());
        cursor.endEditBlock();
    } else {
        // Only the lines between the unchanged start and end are built
        // again, always at least one of the old and one of the new: the
        // edit then has a block to write into.
        const qsizetype shorter = std::min(lines.size(), m_lines.size());
        qsizetype head = 0;
        while (head < shorter - 1 && lines[head] == m_lines[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head - 1 && lines[lines.size() - 1 - tail] == m_lines[m_lines.size() - 1 - tail])
            ++tail;
        const QTextBlock first = document()->findBlockByNumber(static_cast<int>(head));
        const QTextBlock last = document()->findBlockByNumber(static_cast<int>(m_lines.size() - 1 - tail));
        m_lines = lines;
        cursor.beginEditBlock();
        cursor.setPosition(first.position());
        cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        insertLines(cursor, head, lines.size() - head - tail);
        cursor.endEditBlock();
    }
    fitToText();
    viewport()->update();
}

void PostRichText::insertLines(QTextCursor &cursor, qsizetype first, qsizetype count)
{
    const double scale = m_scale;
    for (qsizetype i = first; i < first + count; ++i) {
        const PostTextLine line = classifyPostLine(m_lines[i]);
        QTextBlockFormat block;
        block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        QTextCharFormat style;
        style.setFont(m_base);
        switch (line.kind) {
        case PostLineKind::quote:
            block.setProperty(kQuoteProperty, true);
            block.setLeftMargin((kQuoteBar + kQuoteInnerX) * scale);
            block.setRightMargin(kQuoteInnerX * scale);
            block.setTopMargin((kQuoteOuterY + kQuoteInnerY) * scale);
            block.setBottomMargin((kQuoteOuterY + kQuoteInnerY) * scale);
            break;
        case PostLineKind::heading:
            block.setTopMargin(10 * scale);
            block.setBottomMargin(6 * scale);
            {
                QFont heading = m_base;
                heading.setPixelSize(static_cast<int>(std::lround(kHeadingSize * scale)));
                heading.setWeight(QFont::DemiBold);
                style.setFont(heading);
            }
            break;
        default:
            break;
        }
        // An empty line, a lone bullet or heading marker: a gap, no sign.
        if (line.kind != PostLineKind::quote && line.content.isEmpty())
            block.setLineHeight(kEmptyLineHeight * scale, QTextBlockFormat::FixedHeight);
        if (i == first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(style);
        } else {
            cursor.insertBlock(block, style);
        }
        if (line.kind == PostLineKind::bullet && !line.content.isEmpty())
            cursor.insertText(QStringLiteral("• "), style);
        for (const PostTextSpan &span : postTextSpans(line.content, bool(m_actions.onHashtagTap), bool(m_actions.onMentionTap))) {
            QTextCharFormat format = style;
            if (span.style == PostTextSpan::Style::bold)
                format.setFontWeight(QFont::DemiBold);
            else if (span.style == PostTextSpan::Style::italic)
                format.setFontItalic(true);
            if (span.tap != PostTextSpan::Tap::none) {
                // The tap rides in the run's format, so a line built again
                // drops its old taps with its text.
                format.setProperty(kTapProperty, static_cast<int>(span.tap));
                format.setProperty(kTapTargetProperty, span.target);
                format.setForeground(m_tapColour);
            }
            cursor.insertText(span.text, format);
        }
    }
}

int PostRichText::tappableCount() const
{
    int count = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto run = block.begin(); !run.atEnd(); ++run)
            if (run.fragment().charFormat().intProperty(kTapProperty) > 0)
                ++count;
    return count;
}

QString PostRichText::tapAt(const QPoint &viewportPoint) const
{
    const QPointF at = viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(at, Qt::ExactHit);
    if (position < 0)
        return {};
    QTextCursor cursor(const_cast<QTextDocument *>(document()));
    cursor.setPosition(position);
    // The format of the character after the position, not the one before.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const int kind = cursor.charFormat().intProperty(kTapProperty);
    static const char *const kinds[] = {"", "link:", "hashtag:", "mention:"};
    if (kind <= 0 || kind >= static_cast<int>(std::size(kinds)))
        return {};
    return QString::fromLatin1(kinds[kind]) + cursor.charFormat().stringProperty(kTapTargetProperty);
}

bool PostRichText::runTapAt(const QPoint &viewportPoint)
{
    const QString tap = tapAt(viewportPoint);
    if (tap.isEmpty())
        return false;
    const QString target = tap.section(QLatin1Char(':'), 1);
    if (tap.startsWith(QLatin1String("hashtag:")) && m_actions.onHashtagTap) {
        m_actions.onHashtagTap(target);
    } else if (tap.startsWith(QLatin1String("mention:")) && m_actions.onMentionTap) {
        m_actions.onMentionTap(target);
    } else if (tap.startsWith(QLatin1String("link:"))) {
        QPointer<PostRichText> self(this);
        openLink(LinkContext{.launcher = *m_actions.launcher,
                             .showError =
                                 [self](const QString &text) {
                                     if (self)
                                         if (OverlayHost *host = OverlayHost::of(self))
                                             host->showSnack(text);
                                 }},
                 QUrl(target));
    }
    return true;
}

void PostRichText::paintEvent(QPaintEvent *event)
{
    PageTextView::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeOf(this).scheme.primary);
    const double scale = textScaleOf(this);
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().boolProperty(kQuoteProperty))
            continue;
        // The block's box is its text's; the bar runs over the inner space too.
        const QRectF box = document()->documentLayout()->blockBoundingRect(block).translated(offset);
        painter.drawRect(QRectF(box.left(), box.top() - kQuoteInnerY * scale, kQuoteBar * scale,
                                box.height() + 2 * kQuoteInnerY * scale));
    }
}

void PostRichText::mousePressEvent(QMouseEvent *event)
{
    m_pressedAt = event->position().toPoint();
    PageTextView::mousePressEvent(event);
}

void PostRichText::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(tapAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    PageTextView::mouseMoveEvent(event);
}

void PostRichText::mouseReleaseEvent(QMouseEvent *event)
{
    PageTextView::mouseReleaseEvent(event);
    // A press and release in one place is a click; a drag selects.
    if (event->button() == Qt::LeftButton
        && (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance()
        && !textCursor().hasSelection())
        runTapAt(event->position().toPoint());
}

QMimeData *PostRichText::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    // The selection's text with the paragraph separators as line feeds.
    data->setText(textCursor().selection().toPlainText());
    return data;
}

PostExpandableText::PostExpandableText(const QString &text, bool alwaysExpanded, PostTextActions actions, bool expanded,
                                       QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_collapsible(!alwaysExpanded && postTextCollapsible(text))
    , m_expanded(expanded)
{
    setObjectName(QStringLiteral("PostExpandableText"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Made with the text it shows: made empty, it was built once for nothing.
    m_view = new PostRichText(shownText(), std::move(actions));
    column->addWidget(m_view);
    if (m_collapsible) {
        column->addSpacing(8);
        m_toggle = makePostsTextButton(QString(), [this] {
            m_expanded = !m_expanded;
            apply();
        });
        m_toggle->setObjectName(QStringLiteral("PostTextToggle"));
        column->addWidget(m_toggle, 0, Qt::AlignLeft);
        column->addSpacing(8);
    }
    apply();
}

QString PostExpandableText::shownText() const
{
    return m_collapsible && !m_expanded ? postTextPreview(m_text) + QStringLiteral("…") : m_text;
}

void PostExpandableText::apply()
{
    m_view->setText(shownText());
    if (m_toggle)
        m_toggle->setText(m_expanded ? l10n::tr(QStringLiteral("Свернуть")) : l10n::tr(QStringLiteral("Показать полностью")));
}

} // namespace velmina
