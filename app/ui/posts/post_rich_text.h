#pragma once

// A post's or a comment's text as a reader sees it: one paragraph per line
// (quotes with a bar, bullets, headings), bold and italic runs, and links,
// hashtags and mentions a click follows. Built through text formats only,
// never markup of the toolkit's own, so nothing in the text is read as
// HTML. A selection may run across lines and copies as plain text.
// `PostExpandableText` is a card's text: a preview of 6 lines and 360
// characters with "…" and a control that shows the whole.

#include "ui/widgets/page_text_view.h"

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPushButton;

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
    // The lines [first, first + count) of `m_lines` as blocks at the cursor,
    // the first into the cursor's block.
    void insertLines(QTextCursor &cursor, qsizetype first, qsizetype count);

    QString m_text;
    PostTextActions m_actions;
    std::unique_ptr<UrlLauncher> m_ownLauncher;
    // The look the document was built in: the theme hooks call again on
    // polish, reparenting and palette changes, and a build in the same look
    // replaces only the lines that changed (a keystroke in a long text laid
    // the whole of it out again).
    QString m_builtLook;
    QStringList m_lines;
    QFont m_base;
    QColor m_tapColour;
    double m_scale = 1;
    QPoint m_pressedAt;
};

class PostExpandableText : public QWidget {
    Q_OBJECT
public:
    // `expanded`: a card built again for the same post keeps its state.
    PostExpandableText(const QString &text, bool alwaysExpanded, PostTextActions actions = {}, bool expanded = false,
                       QWidget *parent = nullptr);

    bool collapsible() const { return m_collapsible; }
    bool expanded() const { return m_expanded; }
    PostRichText *view() const { return m_view; }
    QPushButton *toggle() const { return m_toggle; }

private:
    QString shownText() const;
    void apply();

    QString m_text;
    bool m_collapsible;
    bool m_expanded = false;
    PostRichText *m_view;
    QPushButton *m_toggle = nullptr;
};

} // namespace velmina
