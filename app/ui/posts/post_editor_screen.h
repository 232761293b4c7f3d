#pragma once

// The one screen where a person writes a new post or article or edits a
// published one: the kind, an article's title, the text with markup
// buttons and a live preview, the category, the audience, the internet
// switch, who comments, up to 10 attachments uploaded as they are picked,
// and a poll. Its exchange with the service is `PostEditorSession`'s; the
// screen guards unsaved changes when the person leaves.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmina {

class PostEditorSession;
class PostRichText;
class ThinProgressBar;
class VelminaSwitch;

class PostEditorScreen : public NavigatorPage {
    Q_OBJECT
public:
    // `post`: the post to edit; none: a new one of `kind`.
    // Files come through the deps' picker and preview.
    PostEditorScreen(const PostsApi &api, PostsDeps deps, std::vector<Json> categories,
                     std::optional<Json> post, QString kind = QStringLiteral("post"),
                     std::optional<QString> draftKey = std::nullopt, QWidget *parent = nullptr);
    ~PostEditorScreen() override;

    PostEditorSession &session() const { return *m_session; }
    QCoro::Task<bool> willPop() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *selector(const QString &label, const QString &objectName, std::vector<std::pair<QString, QString>> entries,
                      std::function<QString()> current, std::function<void(const QString &)> store);
    void rebuildAttachments();
    void rebuildOptions();
    void refreshPreview();
    void apply();
    void insertMarker(const QString &marker);
    QCoro::Task<> upload();
    QCoro::Task<> publish();
    QCoro::Task<> leave();
    QCoro::Task<std::optional<int>> askInternet();

    PostsApi m_api;
    PostsDeps m_deps;
    PostEditorSession *m_session = nullptr;
    bool m_previewShown = false;
    bool m_filling = false;

    QStackedWidget *m_stack = nullptr;
    QPushButton *m_publish = nullptr;
    ThinProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_titleBox = nullptr;
    QLineEdit *m_title = nullptr;
    QList<QWidget *> m_lockable;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_previewButton = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_previewTitle = nullptr;
    PostRichText *m_previewText = nullptr;
    QVBoxLayout *m_previewMedia = nullptr;
    QStringList m_previewMediaIds;
    QWidget *m_categoryBox = nullptr;
    QWidget *m_internetRow = nullptr;
    VelminaSwitch *m_internet = nullptr;
    QVBoxLayout *m_attachments = nullptr;
    VelminaSwitch *m_pollSwitch = nullptr;
    QWidget *m_pollBox = nullptr;
    QLineEdit *m_question = nullptr;
    QVBoxLayout *m_options = nullptr;
    QPushButton *m_addOption = nullptr;
    VelminaSwitch *m_multiple = nullptr;
    VelminaSwitch *m_changeAllowed = nullptr;
    VelminaSwitch *m_showBefore = nullptr;
    QPushButton *m_saveDraft = nullptr;
    QList<std::function<void()>> m_refreshers;
};

} // namespace velmina
