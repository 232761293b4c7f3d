#pragma once

// "Ваш профиль": the editor of the signed-in user's own profile. The name,
// the nickname and the description are edited here and sent with one save,
// which closes the page; the photo changes at once. The fields are filled
// once and never overwritten by the state. Leaving with unsaved edits asks
// first; while a save or a photo change runs the page stays. An answer that
// comes for another account is reported, never applied to this page.

#include "ui/layout/navigator.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmina {

class AppState;
class AuthTextField;
class FilePicker;
class PictureSource;
class VelminaFilledButton;

class ProfileEditScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // The photo's picker; the system's dialog when unset.
        FilePicker *files = nullptr;
    };
    explicit ProfileEditScreen(Deps deps, QWidget *parent = nullptr);
    ~ProfileEditScreen() override;

    QCoro::Task<bool> willPop() override;

    bool hasChanges() const;
    bool isSaving() const { return m_saving; }
    bool isPhotoBusy() const { return m_photoBusy; }
    QLineEdit *nameEdit() const;
    QLineEdit *nicknameEdit() const;
    QPlainTextEdit *descriptionEdit() const { return m_description; }
    QWidget *saveButton() const;
    QPushButton *businessRow() const { return m_businessRow; }
    QCoro::Task<> save();
    QCoro::Task<> changePhoto();
    // Chooses the channel the profile shows (none: the empty text).
    QCoro::Task<> chooseProfileChannel();
    const std::optional<QString> &selectedChannelId() const { return m_selectedChannel; }
    bool channelChanged() const { return m_channelChanged; }

private:
    void edited();
    void syncBusy();
    void snack(const QString &text);
    void closeSelf();
    void showChannel();
    QCoro::Task<> pickPhoto();
    QCoro::Task<> removePhoto();

    Deps m_deps;
    AuthTextField *m_name = nullptr;
    AuthTextField *m_nickname = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLabel *m_descriptionCounter = nullptr;
    QWidget *m_avatar = nullptr;
    QWidget *m_photoButton = nullptr;
    QPushButton *m_channelRow = nullptr;
    QPushButton *m_businessRow = nullptr;
    VelminaFilledButton *m_save = nullptr;
    PictureSource *m_pictures = nullptr;
    QString m_initialName;
    QString m_initialNickname;
    QString m_initialDescription;
    QString m_storedHandle;
    bool m_saving = false;
    bool m_photoBusy = false;
    bool m_leave = false;
    bool m_lastChanged = false;
    std::optional<QString> m_selectedChannel;
    bool m_channelChanged = false;
    std::optional<QByteArray> m_preview;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
