#pragma once

// One entry of a posts list page as a card: a leading picture or glyph, a
// title and a subtitle of up to two lines each, and a trailing button
// beside them. A tap anywhere on the card but the button runs its action,
// unless the tap is turned off (a busy entry).

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace velmina {

class PostsClampedText;
class VelminaAlertDialog;

// The list pages' question before a deletion: "Отмена" closes it with
// false, "Удалить" (filled) with true; the buttons carry the prefix and
// "-cancel" or "-confirm" as their names.
VelminaAlertDialog *makePostsDeleteDialog(const QString &title, const QString &message, const QString &namePrefix);
// A list page's frame on the page: the app bar with the title and "Назад"
// over a scrolling column, which a pull refreshes (a column shorter than
// the page too), headed by the explanation; the column, for the page's
// rows. The column and its parts carry the prefix in their names.
QVBoxLayout *makePostsListPage(QWidget *page, const QString &title, const QString &explanation, const QString &prefix,
                               std::function<void()> refresh);
// Takes the rows from the index on out of the column and lets them go: a
// list page makes the part below its fixed head again on every change.
void clearPostsRowsFrom(QVBoxLayout *rows, int from);
// Above a list page's entries, while its last load failed: the retry
// "{0} · Повторить" named prefix + "-retry".
void addPostsListRetry(QVBoxLayout *rows, const std::optional<QString> &error, std::function<void()> retry,
                       const QString &prefix);
// Below them: the ring while a load runs (prefix + "-loading"), else,
// with nothing listed and no failure, the empty text (prefix + "-empty").
void addPostsListEnd(QVBoxLayout *rows, bool loading, bool emptyShown, const QString &emptyText, const QString &prefix);

class PostsListTile : public QWidget {
    Q_OBJECT
public:
    // No action: the card takes no tap.
    PostsListTile(QWidget *leading, const QString &title, const QString &subtitle, QAbstractButton *trailing,
                  std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setTapEnabled(bool enabled);
    bool tapEnabled() const { return m_onTap && m_tapEnabled; }
    PostsClampedText *title() const { return m_title; }
    PostsClampedText *subtitle() const { return m_subtitle; }
    QAbstractButton *trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_tapEnabled = true;
    bool m_pressed = false;
    PostsClampedText *m_title;
    PostsClampedText *m_subtitle;
    QAbstractButton *m_trailing;
};

} // namespace velmina
