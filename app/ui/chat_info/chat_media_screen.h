#pragma once

// A chat's shared media: videos, photos, voice, round videos and files,
// each kind behind a chip with its count, the chosen kind as a grid. A tap
// opens the item in the viewer with the other photos or videos of its kind;
// a long press (or the secondary button) offers to show its message in the
// chat or to delete it. A local file of an item is only ever used when this
// client's own record of the message names that same file.

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace velmina {

class AppState;
class AppStateBubbleActions;
class FileViewerScreen;
class PictureSource;

class ChatMediaScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        PictureSource *pictures = nullptr; // the state's network pictures when none
    };
    ChatMediaScreen(Deps deps, QString chatId, QString title, QWidget *parent = nullptr);
    ~ChatMediaScreen() override;

    QCoro::Task<> load();
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::vector<Json> &items() const { return m_items; }
    QString selectedKind() const { return m_kind; }
    void selectKind(const QString &kind);
    qsizetype countOf(const QString &kind) const;
    // The cells of the grid shown, in the grid's own coordinates, and the grid.
    std::vector<QRectF> cells() const;
    QWidget *grid() const;
    QWidget *chip(const QString &kind) const;
    int columns() const;
    // The source the viewer gets for an item: its own local file (this
    // client's record, still there), else its server address.
    QString mediaSource(const Json &item) const;
    // Opens the item at `position` of the selected kind / its actions.
    QCoro::Task<> openItem(int position);
    QCoro::Task<> showActions(int position);
    bool opening() const { return m_opening; }
    int viewersOpened() const { return m_viewersOpened; }

private:
    friend class MediaGridView;
    void rebuild();
    void regroup();
    std::optional<QString> ownLocalPath(const Json &item) const;
    const Json *itemAt(int position) const;

    Deps m_deps;
    QString m_chatId;
    QString m_title;
    QPointer<PictureSource> m_pictures;
    std::unique_ptr<AppStateBubbleActions> m_actions;
    std::vector<Json> m_items;
    std::map<QString, std::vector<int>> m_byKind;
    QString m_kind = QStringLiteral("photo");
    bool m_loading = true;
    bool m_loadInFlight = false;
    bool m_opening = false;
    int m_viewersOpened = 0;
    QSet<QString> m_busy;
    std::optional<QString> m_error;
    QToolButton *m_refresh = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_status = nullptr;
    QHBoxLayout *m_chips = nullptr;
    QWidget *m_chipStrip = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Pushes the media page of the chat on the context's navigator (the right
// panel on a wide window).
void openChatMediaScreen(QWidget *context, AppState &state, const QString &chatId, const QString &title);

} // namespace velmina
