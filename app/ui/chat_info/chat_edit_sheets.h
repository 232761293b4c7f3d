#pragma once

// The two sheets in which an owner or admin changes a chat's face: the
// group or channel sheet (title, description, photo; only what changed is
// sent, and it closes with true once saved) and the owned bot's sheet
// (name, description, picture). A picture is sent as read, under its own
// file name without the folders it came from. An answer that comes after
// the sheet went changes nothing.

#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
class AuthTextField;
class FilePicker;
class InitialsAvatar;
class PictureSource;
class VelminaDialogTextField;
class VelminaFilledButton;

// A picture picked for a chat or a bot: its bytes and the name it goes
// under; none when the pick was cancelled or the file could not be read.
struct PickedPicture {
    QByteArray bytes;
    QString fileName;
};
QCoro::Task<std::optional<PickedPicture>> pickChatPicture(QWidget *anchor, FilePicker *picker);

class GroupChannelEditSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString chatId;
        QString title; // the avatar's initials
        QString initialName;
        QString initialDescription;
        QString chatType;
        std::optional<QString> avatarUrl{};
        FilePicker *picker = nullptr; // the desktop's when unset
        PictureSource *pictures = nullptr;
    };
    GroupChannelEditSheet(AppState &state, Params params, QWidget *parent = nullptr);
    ~GroupChannelEditSheet() override;

    QString heading() const;
    AuthTextField *nameField() const { return m_name; }
    VelminaDialogTextField *descriptionField() const { return m_description; }
    QWidget *avatarButton() const { return m_avatarButton; }
    VelminaFilledButton *saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }
    const std::optional<QByteArray> &pictureBytes() const { return m_pictureBytes; }
    const QString &pictureName() const { return m_pictureName; }

    QCoro::Task<> save();
    QCoro::Task<> choosePicture();

private:
    void sync();
    AppState &m_state;
    Params m_params;
    AuthTextField *m_name;
    QLabel *m_counter;
    VelminaDialogTextField *m_description;
    QWidget *m_avatarButton;
    InitialsAvatar *m_avatar;
    VelminaFilledButton *m_save;
    std::optional<QByteArray> m_pictureBytes;
    QString m_pictureName;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class OwnedBotEditSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameLimit = 30;
    static constexpr int kDescriptionLimit = 300;
    // The bot's record ("_id", "username", "bio", "avatar"); onSaved
    // reloads the page that opened the sheet.
    OwnedBotEditSheet(AppState &state, Json bot, std::function<void()> onSaved, FilePicker *picker = nullptr,
                      PictureSource *pictures = nullptr, QWidget *parent = nullptr);
    ~OwnedBotEditSheet() override;

    AuthTextField *nameField() const { return m_name; }
    VelminaDialogTextField *descriptionField() const { return m_description; }
    QWidget *avatarButton() const { return m_avatarButton; }
    VelminaFilledButton *saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> save();
    QCoro::Task<> choosePicture();

private:
    void sync();
    AppState &m_state;
    Json m_bot;
    std::function<void()> m_onSaved;
    FilePicker *m_picker;
    AuthTextField *m_name;
    QLabel *m_counter;
    VelminaDialogTextField *m_description;
    QWidget *m_avatarButton;
    InitialsAvatar *m_avatar;
    VelminaFilledButton *m_save;
    QWidget *m_cancel;
    std::optional<PickedPicture> m_picture;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
