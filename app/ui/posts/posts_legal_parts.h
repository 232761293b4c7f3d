#pragma once

// What the posts section's consent pages share: the operator's paragraph,
// the one-line fields with a label above, the sections that open on a
// click, labels in the section's colours, and the site's pages opened
// through the launcher.

#include "services/posts/posts_legal.h"
#include "state/posts/posts_api.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class UrlLauncher;

// The client's requests as the legal rules take them.
PostsJsonRequest postsJsonRequest(const PostsApi &api);

// GET "/legal/state" and GET "/legal/current" side by side; both answers
// once both have come, else the first failure in that order.
struct PostsLegalAnswers {
    Json state;
    std::vector<Json> documents;
};
QCoro::Task<PostsLegalAnswers> loadPostsLegal(PostsApi api);

// Who processes the data, how to reach them, the purpose, the term, the
// audience and what must not be included.
QString postsOperatorText();

// A wrapped plain-text label; `role` picks the colour as the theme is when
// painted.
// `error` is the theme's error colour, `danger` the design system's.
enum class PostsTextRole { main, secondary, error, danger, primary };
QLabel *makePostsLabel(const QString &text, double pixelSize, PostsTextRole role, QWidget *parent = nullptr);

// A field on the section's input fill, its corners and padding, as the
// theme is when painted.
void stylePostsLineEdit(QLineEdit *edit);

// A single-line field under its label, on the section's input fill.
class PostsLineField : public QWidget {
    Q_OBJECT
public:
    PostsLineField(const QString &label, int maxLength, const QString &objectName, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);

private:
    QLineEdit *m_edit;
};

// A header that opens and closes its content on a click.
class PostsExpandable : public QWidget {
    Q_OBJECT
public:
    PostsExpandable(const QString &title, const QString &objectName, QWidget *parent = nullptr);
    QPushButton *header() const { return m_header; }
    QVBoxLayout *content() const { return m_content; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open);

private:
    QPushButton *m_header;
    QWidget *m_body;
    QVBoxLayout *m_content;
    bool m_open = false;
};

// Opens the path on the service's web site; a failure shows as a snack
// over the context. No launcher: the desktop's own.
void openPostsSitePage(QWidget *context, UrlLauncher *launcher, const QString &path);

} // namespace velmina
