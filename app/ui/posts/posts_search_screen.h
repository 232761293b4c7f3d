#pragma once

// Posts and people of the posts section found by a text. A search runs
// only when it is submitted (the field's Enter, "Найти", a mode chip, or
// the query a page opens with, such as a tapped hashtag); typing alone
// asks nothing. Results page in as the list nears its end. Every new
// search raises the generation, so only the newest search's answers land;
// an empty query clears the list and ends the busy bar of a search it
// supersedes.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velmina {

class PostsCardColumn;
class SearchField;

class PostsSearchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxQuery = 100;
    // A next page is asked for while less than this is left below the view.
    static constexpr int kNearEnd = 400;

    PostsSearchScreen(const PostsApi &api, std::optional<QString> initialQuery, bool active, PostsDeps deps = {},
                      QWidget *parent = nullptr);
    ~PostsSearchScreen() override;

    // reset: a new search from the field; else the current search's next page.
    void search(bool reset);
    void setActive(bool active);

    // The current mode's list: the cards' changes and removals are in it.
    const std::vector<Json> &results() const;
    const QString &mode() const { return m_mode; }
    const QString &lastQuery() const { return m_lastQuery; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool searched() const { return m_searched; }
    // The answers that came back, the dropped ones among them.
    int answers() const { return m_answers; }
    SearchField *queryField() const { return m_field; }
    QToolButton *findButton() const { return m_find; }
    QPushButton *chip(const QString &mode) const;
    // The list the current mode's results stand in.
    PostsCardColumn *list() const;

private:
    void choose(const QString &mode);
    void refresh();
    void nearEnd();
    QWidget *personTile(const Json &person, QWidget *parent);
    PostsPath requestPath(const QString &query, bool next) const;

    PostsApi m_api;
    PostsDeps m_deps;
    bool m_active;
    QString m_mode = QStringLiteral("posts");
    QString m_lastQuery;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    int m_generation = 0;
    bool m_loading = false;
    bool m_searched = false;
    int m_answers = 0;

    SearchField *m_field;
    QToolButton *m_find;
    QPushButton *m_postsChip;
    QPushButton *m_peopleChip;
    QProgressBar *m_bar;
    QPushButton *m_retry;
    QStackedWidget *m_area;
    QLabel *m_hint;
    QLabel *m_nothing;
    PostsCardColumn *m_posts;
    PostsCardColumn *m_people;
};

} // namespace velmina
