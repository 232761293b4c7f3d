#pragma once

// "Бизнес-аккаунт": turns the signed-in account into a business one and
// edits the company profile others see, with a preview of it as they will
// see it, the working week and the links. The form keeps its own copy and
// saves it with the main button; a save or a switch-off runs one at a time.
// While the account is a business one the auto-reply card stands above the
// form. An answer that comes after the account changed is dropped.

#include "ui/chat_info/business_auto_reply_card.h"
#include "ui/chat_info/business_profile_values.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/initials_avatar.h"

#include <QtCore/QPointer>
#include <QtCore/QTime>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QToolButton;

namespace velmina {

class AppState;
class BusinessAutoReplyCard;
class InitialsAvatar;
class UrlLauncher;
class FilePicker;
class PictureSource;

class BusinessAccountScreen : public NavigatorPage {
    Q_OBJECT
public:
    // The time picked for a day, none when dismissed.
    using PickTime = std::function<QCoro::Task<std::optional<QTime>>(QWidget *context, QTime start)>;
    struct Deps {
        AppState &state;
        // The logo's picker; the system's dialog when unset.
        FilePicker *files = nullptr;
        // The app's own hour and minute dialog when unset.
        PickTime pickTime = {};
        // The links' opener; the system's when unset.
        UrlLauncher *launcher = nullptr;
    };
    explicit BusinessAccountScreen(Deps deps, QWidget *parent = nullptr);
    ~BusinessAccountScreen() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool isBusiness() const { return m_isBusiness; }
    bool canEdit() const { return m_canEdit; }
    bool previewShown() const { return m_preview; }
    const BusinessForm &form() const { return m_form; }
    const std::optional<QString> &errorText() const { return m_error; }

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> disable();
    QCoro::Task<> pickTime(int day, QString key);
    void togglePreview();
    BusinessAutoReplyCard *autoReplyCard() const { return m_autoReply; }
    // An unsaved edit of the profile cannot be kept once the page goes: it
    // asks first.
    QCoro::Task<bool> willPop() override;

private:
    void rebuild();
    void buildForm(QWidget *column);
    void buildPreview(QWidget *column);
    QWidget *statusCard();
    QWidget *logoAvatar(const QString &name, bool pickable);
    QWidget *workingHoursCard();
    QCoro::Task<> pickLogo();
    void snack(const QString &text);

    Deps m_deps;
    BusinessForm m_form;
    // The profile as last loaded, to tell an unsaved edit.
    Json m_loadedPayload;
    QScrollArea *m_scroll = nullptr;
    QToolButton *m_toggle = nullptr;
    PictureSource *m_pictures = nullptr;
    bool m_loading = true;
    bool m_saving = false;
    bool m_uploadingLogo = false;
    bool m_canEdit = false;
    bool m_canDisable = true;
    bool m_isBusiness = false;
    bool m_preview = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_nextEnableAt;
    std::optional<QDateTime> m_nextDisableAt;
    QPointer<BusinessAutoReplyCard> m_autoReply;
    QPointer<InitialsAvatar> m_logo;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
