#pragma once

// The posts section's common look: its symbols drawn from the app's two
// icon families, the counter button under a post, the content of a posts
// menu entry and the titled panel of its settings and explanations. They
// hold no state and make no requests.

#include "theme/velmina_icons.h"

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace velmina {

enum class PostSymbol {
    bookmark,
    pencil,
    refreshCw,
    file,
    thumbsUp,
    thumbsDown,
    messageCircle,
    download,
    arrowLeft,
    imagePlus,
    arrowUp,
    x,
    send,
    eye,
    share,
    settings,
    bell,
    user,
    shield,
    lock,
    check,
    more,
    spark,
    search,
};

// "PostSymbol." and the member's name.
QString postSymbolName(PostSymbol symbol);
// The glyph; `active` picks the second glyph of `thumbsDown` (the same
// outline) and changes nothing else.
VelminaIcon postSymbolIcon(PostSymbol symbol, bool active = false);

class PostGlyph : public QWidget {
    Q_OBJECT
public:
    // No colour: the surrounding text colour.
    PostGlyph(PostSymbol symbol, double size, std::optional<QColor> color = std::nullopt, bool active = false,
              QWidget *parent = nullptr);
    // In the theme's primary colour, as the theme is when it is painted.
    static PostGlyph *inPrimary(PostSymbol symbol, double size, QWidget *parent = nullptr);
    PostSymbol symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PostSymbol m_symbol;
    double m_size;
    std::optional<QColor> m_color;
    bool m_active;
    bool m_primary = false;
};

// The symbol before a posts text button's label, in the label's colour (the
// theme's primary, the secondary text colour while disabled), kept with
// the theme.
void setPostButtonGlyph(QAbstractButton *button, PostSymbol symbol, int size);

// The counter button under a post: the symbol, a short value and the
// person's own state of the action. For assistive technologies one button
// "label: value", checked while active; without an action it is disabled
// and keeps its label.
class PostAction : public QAbstractButton {
    Q_OBJECT
public:
    PostAction(PostSymbol symbol, const QString &label, const QString &value, bool active,
               std::function<void()> onPressed, QWidget *parent = nullptr);
    void setValue(const QString &value, bool active);
    bool isActive() const { return m_active; }
    QString value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describe();

    PostSymbol m_symbol;
    QString m_label;
    QString m_value;
    bool m_active;
};

// One entry of a posts menu: the symbol in the primary colour, a gap of 12
// and the label, which may wrap.
class PostMenuLabel : public QWidget {
    Q_OBJECT
public:
    PostMenuLabel(const QString &label, PostSymbol symbol, QWidget *parent = nullptr);
};

// A titled block on the low surface-container colour: the symbol (when
// given) and the title in a row, the subtitle under them (when given), then
// the children, each stretched to the full width.
class PostsPanel : public QWidget {
    Q_OBJECT
public:
    PostsPanel(const QString &title, const std::optional<QString> &subtitle = std::nullopt,
               std::optional<PostSymbol> symbol = std::nullopt, QWidget *parent = nullptr);
    void addChild(QWidget *child);
    QLabel *titleLabel() const { return m_title; }
    // Rich text, for its line height; its accessible name is the subtitle.
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QVBoxLayout *m_children = nullptr;
};

} // namespace velmina
