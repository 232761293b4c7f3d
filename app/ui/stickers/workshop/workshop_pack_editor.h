#pragma once

// The author's page of an own workshop pack: its title, description and
// tags, its stickers' order and removal, moderation, sharing and deletion.
// It edits a local copy and writes it when the user saves and before
// submitting or sharing; what counts as unsaved is the fields against the
// pack the server last answered.

#include "models/workshop_pack.h"
#include "state/stickers/sticker_workshop_api.h"
#include "ui/layout/navigator.h"
#include "ui/stickers/workshop/workshop_rules.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;

namespace velmina {

class AppState;
class FilePicker;
class PictureSource;
class WorkshopRowList;

class WorkshopPackEditor : public NavigatorPage {
    Q_OBJECT
public:
    // `files` picks the pictures to add; the window's file dialog by default.
    WorkshopPackEditor(AppState &state, WorkshopPack pack, StickerWorkshopApi api, PictureSource *pictures = nullptr,
                       std::shared_ptr<FilePicker> files = nullptr, QWidget *parent = nullptr);

    QCoro::Task<bool> willPop() override;

    const WorkshopPack &pack() const { return m_pack; }
    const QList<WorkshopSticker> &items() const { return m_items; }
    bool busy() const { return m_busy; }
    bool unsaved() const;
    // A dragged row's move, `to` counted before the row is taken out.
    void moveSticker(qsizetype from, qsizetype to);

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLineEdit *tagsField() const { return m_tags; }
    QAbstractButton *saveButton() const { return m_save; }
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *addAnimationButton() const { return m_addAnimation; }
    QLabel *animationNote() const { return m_animationNote; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *withdrawButton() const { return m_withdraw; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *reasonLabel() const { return m_reason; }
    WorkshopRowList *rowList() const { return m_rows; }

private:
    using Action = std::function<QCoro::Task<std::optional<QString>>()>;
    QCoro::Task<> runBusy(Action action);
    // None on success (also when nothing was unsaved), else the failure's text.
    QCoro::Task<std::optional<QString>> save();
    QCoro::Task<std::optional<QString>> submit();
    QCoro::Task<std::optional<QString>> withdraw();
    QCoro::Task<std::optional<QString>> share();
    QCoro::Task<std::optional<QString>> deletePack();
    void add();
    QCoro::Task<std::optional<QString>> addSticker();
    QCoro::Task<std::optional<QString>> addAnimation();
    QCoro::Task<> readCapabilities();
    void refreshAnimationParts();
    QCoro::Task<> removeSticker(QString id);
    // Takes the server's pack (and its stickers) as the copy the user sees;
    // the fields keep what is typed.
    void takeAnswered(const WorkshopPack &pack);
    WorkshopEditorFields fields() const;
    QString packPath(const QString &tail = {}) const;
    Json revisionBody() const;
    void setBusy(bool busy);
    void refreshPackParts();
    void rebuildRows();
    void watchAccount();
    void snack(const QString &text);

    AppState &m_state;
    WorkshopPack m_pack;
    StickerWorkshopApi m_api;
    QPointer<PictureSource> m_pictures;
    std::shared_ptr<FilePicker> m_files;
    QList<WorkshopSticker> m_items;
    bool m_busy = false;
    bool m_leaving = false;

    QStackedWidget *m_body = nullptr;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_tags = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_shareNote = nullptr;
    QLabel *m_reason = nullptr;
    QLabel *m_count = nullptr;
    WorkshopRowList *m_rows = nullptr;
    QAbstractButton *m_save = nullptr;
    QAbstractButton *m_add = nullptr;
    QAbstractButton *m_addAnimation = nullptr;
    QLabel *m_animationNote = nullptr;
    std::optional<Json> m_capabilities;
    QAbstractButton *m_submit = nullptr;
    QAbstractButton *m_withdraw = nullptr;
    QAbstractButton *m_share = nullptr;
    QAbstractButton *m_delete = nullptr;
};

} // namespace velmina
