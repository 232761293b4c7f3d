#pragma once

#include "theme/velmina_icons.h"

#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QVariantAnimation;

namespace velmina {

// The least height of a status block's content in a frame of that height:
// what the vertical padding leaves, never below 0.
double statusContentMinHeight(double availableHeight, double verticalPadding);

// Centres a status block in the remaining height, at most maxWidth wide;
// on a low window the block scrolls.
class VelminaStatusLayout : public QScrollArea {
    Q_OBJECT
public:
    VelminaStatusLayout(QWidget *child, double maxWidth = 420, QMargins padding = {24, 24, 24, 24},
                        QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // The content's least height now.
    int contentMinHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    QWidget *m_child;
    QWidget *m_content;
    double m_maxWidth;
    QMargins m_padding;
};

// A circular progress indicator in the accent colour.
class VelminaSpinner : public QWidget {
    Q_OBJECT
public:
    explicit VelminaSpinner(double size = 32, double stroke = 2.5, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_size;
    double m_stroke;
    double m_phase = 0;
    QPointer<QVariantAnimation> m_spin;
};

// Loading, or an error with an optional retry button, filling the height.
class VelminaLoadState : public VelminaStatusLayout {
    Q_OBJECT
public:
    VelminaLoadState(const QString &title, const QString &message = {}, bool loading = false,
                     std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    QWidget *retryButton() const { return m_retry; }
    bool showsSpinner() const { return m_spinner != nullptr; }

private:
    QWidget *m_retry = nullptr;
    QWidget *m_spinner = nullptr;
};

// A list still loading, or one whose load failed (with a retry), shows only
// that state, filling the list's column: true when it did, and the caller
// then adds nothing more. The state is named "<name>-loading" or
// "<name>-error".
bool addListLoadState(QBoxLayout *column, bool loading, const std::optional<QString> &error,
                      const QString &loadingTitle, const QString &name, std::function<void()> retry);

// The block of an empty or failed list: an icon, a title, a message and an
// optional action. Inside a scrolling list it is only the padded block;
// in a page it fills the height (bounded) and centres the block.
QWidget *makeListStateBlock(const VelminaIcon &icon, const QString &title, const QString &message = {},
                            QWidget *action = nullptr, QMargins padding = {24, 24, 24, 24});
VelminaStatusLayout *makeListStatePage(const VelminaIcon &icon, const QString &title, const QString &message = {},
                                       QWidget *action = nullptr, QMargins padding = {24, 24, 24, 24});

// An empty section with an optional action; callers place it.
class VelminaEmptyState : public QWidget {
    Q_OBJECT
public:
    VelminaEmptyState(const VelminaIcon &icon, const QString &title, const QString &message = {},
                      QWidget *action = nullptr, double iconSize = 48, QWidget *parent = nullptr);
};

// A busy pill: a small progress ring and one line of text (elided), as
// narrow as its content. Assistive technology hears the label when given,
// else the message.
class CompactActivityNotice : public QWidget {
    Q_OBJECT
public:
    explicit CompactActivityNotice(const QString &message, const QString &semanticLabel = {},
                                   QWidget *parent = nullptr);
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
};

// A filled, stadium-shaped button, at least 48 high, with an optional icon.
class VelminaFilledButton : public QAbstractButton {
    Q_OBJECT
public:
    VelminaFilledButton(const QString &label, std::function<void()> onPressed = {},
                        std::optional<VelminaIcon> icon = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // The measures of a screen that asks for a larger button than the usual.
    struct Metrics {
        int minHeight = 48;
        int iconSize = 18;
        int horizontalPadding = 24;
        int verticalPadding = 0; // around the text's line; 0 keeps the height at minHeight
    };
    void setMetrics(Metrics metrics);
    // Another fill than the accent (a destructive action's danger colour);
    // the label is then white on a dark fill and black on a light one.
    void setFill(std::optional<QColor> fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<VelminaIcon> m_icon;
    std::optional<QColor> m_fill;
    Metrics m_metrics;
};

} // namespace velmina
