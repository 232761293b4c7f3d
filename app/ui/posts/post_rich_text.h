#pragma once

// A post's or a comment's text as a reader sees it: one paragraph per line
// (quotes with a bar, bullets, headings), bold and italic runs, and links,
// hashtags and mentions a click follows. Built through text formats only,
// never markup of the toolkit's own, so nothing in the text is read as
// HTML. A selection may run across lines and copies as plain text. The
// document is built by free functions, so that a card can paint a text of
// its own without a text view (ui/posts/post_card_text.h).

#include "ui/widgets/page_text_view.h"

#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QPainter;
class QTextCursor;
class QTextDocument;

namespace velmina {

class UrlLauncher;

struct PostTextActions {
    // With "#"; none: hashtags are not tappable.
    std::function<void(const QString &)> onHashtagTap{};
    // Without "@"; none: mentions are not tappable.
    std::function<void(const QString &)> onMentionTap{};
    // Opens links; none: the desktop's own.
    UrlLauncher *launcher = nullptr;
};

// The fonts and colours a text is built in: a new look builds it again.
struct PostTextLook {
    QFont base;
    QColor text;
    QColor tap;
    double scale = 1;
    bool hashtags = false;
    bool mentions = false;
    bool operator==(const PostTextLook &) const = default;
};
// The look at the widget's theme and text scale, for the actions given.
PostTextLook postTextLook(const QWidget *widget, const PostTextActions &actions);
// Writes the lines [first, first + count) as blocks at the cursor, the
// first into the cursor's block.
void insertPostTextLines(QTextCursor &cursor, const QStringList &lines, qsizetype first, qsizetype count,
                         const PostTextLook &look);
// Empties the document and writes the lines in one edit: it is laid out
// once, when it is next measured or painted.
void fillPostTextDocument(QTextDocument &document, const QStringList &lines, const PostTextLook &look);
// The tap at a point of the document: "link:", "hashtag:" or "mention:"
// and its target; empty when there is none.
QString postTextTapAt(const QTextDocument &document, const QPointF &at);
int postTextTappableCount(const QTextDocument &document);
// The quotes' bars, with the document's origin at `origin`.
void paintPostTextQuotes(QPainter &painter, const QTextDocument &document, const QPointF &origin, const PostTextLook &look);
// Runs a tap (as `postTextTapAt` gives it) with the actions; a link's
// failure is said on the overlay of `context`. False for no tap.
bool runPostTextTap(QWidget *context, const QString &tap, const PostTextActions &actions);

class PostRichText : public PageTextView {
    Q_OBJECT
public:
    explicit PostRichText(const QString &text, PostTextActions actions = {}, QWidget *parent = nullptr);
    ~PostRichText() override;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The tap under a point of the viewport: "link:", "hashtag:" or
    // "mention:" and its target; empty when there is none.
    QString tapAt(const QPoint &viewportPoint) const;
    // Runs the tap under the point, as a click there does.
    bool runTapAt(const QPoint &viewportPoint);
    int tappableCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void rebuild();

    QString m_text;
    PostTextActions m_actions;
    // The look the document was built in: the theme hooks call again on
    // polish, reparenting and palette changes, and a build in the same look
    // replaces only the lines that changed (a keystroke in a long text laid
    // the whole of it out again).
    std::optional<PostTextLook> m_builtLook;
    QStringList m_lines;
    QPoint m_pressedAt;
};

} // namespace velmina
