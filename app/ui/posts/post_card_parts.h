#pragma once

// The parts of a post card that take no input of their own widget: the
// author's name and date with their marks, the rule above the counters, the
// views counter and the "edited" line. They stand in the card's layout as
// items, not widgets, and the surface they stand on paints them where the
// layout put them: a feed page makes a dozen cards at once, and a label (its
// text control, polish, palette and theme follower) cost far more to make
// and lay out than its text costs to paint. A part that takes a press (the
// name and the date open the author) is hit-tested by the surface; one that
// takes the mouse itself (the post's text, which selects) is handed the
// press and the moves and release after it.

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QLayoutItem>
#include <QtWidgets/QWidget>
#include <QtGui/QFont>
#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QPainter;

namespace velmina {

class PostCardPart : public QLayoutItem {
public:
    explicit PostCardPart(QWidget *surface)
        : m_surface(surface)
    {
    }
    void setGeometry(const QRect &rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }
    bool isEmpty() const override { return false; }
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }

    virtual void paint(QPainter &painter) const = 0;
    // Whether a press at the point (the surface's) is the part's.
    virtual bool takesPressAt(const QPoint &) const { return false; }
    virtual void press() {}
    // A press the part takes: the moves and the release after it are then
    // the part's. By default a left press that `takesPressAt`, and a
    // release over it runs `press`.
    virtual bool mousePress(const QMouseEvent &event);
    virtual void mouseMove(const QMouseEvent &) {}
    virtual void mouseRelease(const QMouseEvent &event);
    // The pointer over the point; none: the surface's own.
    virtual std::optional<Qt::CursorShape> cursorAt(const QPoint &point) const;
    // A part whose text selects: the selection's plain text, and all of it
    // selected.
    virtual bool selectable() const { return false; }
    virtual QString selectedText() const { return {}; }
    virtual void selectAll() {}
    // The tip shown over the point; empty: none.
    virtual QString toolTipAt(const QPoint &) const { return {}; }
    // The theme or the text scale changed: what was measured goes.
    virtual void restyle() {}

protected:
    // The card's text as its labels had it: the body style at the size and
    // weight, at the window's text scale.
    QFont cardFont(double size, int weight) const;

    QWidget *m_surface;
    QRect m_rect;
};

// The author line beside the avatar: the name (at most two lines) followed
// by the account's marks, and the date under it; both open the author.
class PostCardHeadText final : public PostCardPart {
public:
    struct Mark {
        enum class Kind { verified, recommended, internet } kind;
        QString toolTip;
    };
    PostCardHeadText(QWidget *surface, QString name, QString when, std::vector<Mark> marks,
                     std::function<void()> onPress);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void restyle() override;

    void paint(QPainter &painter) const override;
    bool takesPressAt(const QPoint &point) const override;
    void press() override { m_onPress(); }
    QString toolTipAt(const QPoint &point) const override;

private:
    // The lines and boxes at a width, from the part's top left.
    struct Shape {
        QStringList name;
        QStringList when;
        QRectF nameBox;
        QRectF whenBox;
        std::vector<QRectF> marks;
        int height = 0;
    };
    // The fonts and the texts' unwrapped widths, measured once a style.
    struct Measures {
        QFont name;
        QFont when;
        double nameWidth = 0;
        double whenWidth = 0;
        int nameLine = 0;
        int whenLine = 0;
    };
    const Measures &measures() const;
    const Shape &shapeAt(int width) const;
    QPointF originOf(const Shape &shape) const;

    QString m_name;
    QString m_when;
    std::vector<Mark> m_marks;
    std::function<void()> m_onPress;
    mutable std::optional<Measures> m_measures;
    mutable int m_shapedAt = -1;
    mutable Shape m_shape;
};

// The eye and the number of views, in the counters' row.
class PostCardViews final : public PostCardPart {
public:
    using PostCardPart::PostCardPart;
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    void paint(QPainter &painter) const override;
    void restyle() override { m_font.reset(); }

private:
    const QFont &font() const;

    QString m_text;
    mutable std::optional<QFont> m_font;
};

// The faint line across the card above its counters.
class PostCardRule final : public PostCardPart {
public:
    using PostCardPart::PostCardPart;
    QSize sizeHint() const override { return {0, 1}; }
    QSize maximumSize() const override { return {QWIDGETSIZE_MAX, 1}; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void paint(QPainter &painter) const override;
};

// One line of small secondary text ("Изменено").
class PostCardNote final : public PostCardPart {
public:
    PostCardNote(QWidget *surface, QString text)
        : PostCardPart(surface)
        , m_text(std::move(text))
    {
    }
    QSize sizeHint() const override;
    QSize maximumSize() const override { return {QWIDGETSIZE_MAX, sizeHint().height()}; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void paint(QPainter &painter) const override;

private:
    QString m_text;
};

// A card's or its body's size hint, once a layout gave the widget its
// width: the layout's height at that width. Qt's own hint asks the height
// at the hint's width, the narrowest the rows allow, at which the card is
// never shown: a long text would be laid out there for the hint alone and
// again at its own width for its place, whole both times, at every measure.
// Before the widget has a width: Qt's own.
QSize postCardHintAtOwnWidth(const QWidget &widget);

// What a card's body stands on: it paints the parts added to it, hands a
// press on a part to the part, shows a part's tip and points the pointer
// over what takes a press. A selected text copies with the copy keys and
// from the text's menu. The parts stay their layout's.
class PostCardSurface final : public QWidget {
    Q_OBJECT
public:
    explicit PostCardSurface(QWidget *parent = nullptr);
    // Not owned: the layout the part stands in holds it.
    void addPart(PostCardPart *part) { m_parts.push_back(part); }
    const std::vector<PostCardPart *> &parts() const { return m_parts; }
    QSize sizeHint() const override { return postCardHintAtOwnWidth(*this); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    PostCardPart *selectedPart() const;

    std::vector<PostCardPart *> m_parts;
    PostCardPart *m_pressed = nullptr;
};

} // namespace velmina
