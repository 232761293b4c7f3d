#pragma once

// The short rows above the message input about what the next send carries
// or what is still under way: the forward draft, the edited message, the
// long text waiting as a file, the attached photos, a download and the
// newest upload of the chat. Which rows, in which order, is worked out
// without widgets; `ComposerStatusRows` shows them.

#include "models/message.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmina {

// One upload's entry as the sending side keeps it.
struct ComposerUploadEntry {
    QString status;                 // "preparing", "waiting", "uploading", "paused", "sending", ...
    std::optional<double> progress; // 0 to 1
};

struct ComposerStatusInputs {
    // The forward draft: its size and the preview of its first message.
    int forwardCount = 0;
    QString forwardPreview;
    bool forwardSending = false;
    // Edit mode and the edited text when editing began (or was last saved).
    bool editing = false;
    QString editingBaseText;
    bool editedMediaMessage = false; // the edited message's media can be replaced
    // A long text waiting as a file: its name and size line.
    std::optional<QString> longTextFileName;
    QString longTextSize;
    int attachedPhotos = 0;
    bool sendingAlbum = false;
    std::optional<QString> downloadTitle; // a download runs
    std::optional<double> downloadProgress;
    bool atBottom = true;
    std::vector<MessagePtr> messages; // chronological
    QHash<QString, ComposerUploadEntry> uploads; // by message id
};

struct ComposerStatusRowSpec {
    enum class Kind { forward, edit, longText, photos, download, upload };
    Kind kind;
    QString title;
    QString subtitle;
    std::optional<double> progress; // the thin bar, 0 to 1
    QString closeTooltip;
    bool closeEnabled = true;
    QString messageId; // the upload's message
};

// The rows in their order; empty when none applies.
std::vector<ComposerStatusRowSpec> composerStatusRows(const ComposerStatusInputs &inputs);

// The edited text as the edit bar shows it: plain, every run of white space
// one blank.
QString editBarPreview(const QString &baseText);

// The rows' actions; an absent one leaves its button disabled.
struct ComposerStatusActions {
    std::function<void()> closeForward;
    std::function<void()> cancelEditing;
    std::function<void()> changeMedia;
    std::function<void()> removeLongText;
    std::function<void()> removePhotos;
    std::function<void()> openPhotos;
    std::function<void()> cancelDownload;
    std::function<void(const QString &messageId)> cancelUpload;
};

// The column of rows with a divider (16 px in from each side) in front of
// every row but the first. Rebuilt when the rows change.
class ComposerStatusRows : public QWidget {
    Q_OBJECT
public:
    explicit ComposerStatusRows(QWidget *parent = nullptr);
    void setRows(std::vector<ComposerStatusRowSpec> rows, ComposerStatusActions actions);
    // The owner's card shown as the long-text row (kept, never deleted here).
    void setLongTextCard(QWidget *card) { m_longTextCard = card; }
    // The owner's bar shown as the download row (kept, never deleted here).
    void setDownloadBar(QWidget *bar) { m_downloadBar = bar; }
    const std::vector<ComposerStatusRowSpec> &rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.empty(); }

private:
    QWidget *makeRow(const ComposerStatusRowSpec &spec, int index);

    QVBoxLayout *m_column;
    std::vector<ComposerStatusRowSpec> m_rows;
    ComposerStatusActions m_actions;
    QString m_signature;
    QPointer<QWidget> m_longTextCard;
    QPointer<QWidget> m_downloadBar;
};

} // namespace velmina
