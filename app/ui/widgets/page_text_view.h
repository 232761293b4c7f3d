#pragma once

// Read-only text that is part of a page: selectable across blocks, as tall
// as its text, and scrolled by the page around it rather than by itself.
// Its users put in only text (no markup, no images), so nothing can be
// loaded from it.

#include <QtWidgets/QTextEdit>

namespace velmina {

class PageTextView : public QTextEdit {
public:
    explicit PageTextView(const QString &objectName);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The page scrolls, not the text.
    void wheelEvent(QWheelEvent *event) override;
    // Takes the text's height at the view's width.
    void fitToText();
};

} // namespace velmina
