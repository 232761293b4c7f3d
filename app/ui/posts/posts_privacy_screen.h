#pragma once

// "Приватность постов": the closed profile, who sees the followers, the
// followings and the reactions, and the profile on the internet, which only
// an active internet consent covering "profile" allows. It edits the posts
// settings record whole: the save sends back every key it loaded, the ones
// this page does not show included, with the record's "revision" as
// "expectedRevision" (null without one), and closes the page. The internet
// consent's page is a step away; coming back reloads the record and the
// legal state, so what the server holds is shown.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_settings_record.h"
#include "utils/json.h"

#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QPushButton;

namespace velmina {

class UrlLauncher;
class VelminaFilledButton;
class VelminaSwitch;

class PostsPrivacyScreen : public NavigatorPage {
    Q_OBJECT
public:
    // No launcher: the consent page takes the desktop's own.
    explicit PostsPrivacyScreen(const PostsApi &api, UrlLauncher *launcher = nullptr, QWidget *parent = nullptr);

    // The record and the legal state; run at the start, by the retry and
    // after the consent page has closed.
    void load();

    const std::optional<Json> &settings() const { return m_record->settings(); }
    const std::optional<Json> &legalState() const { return m_legal; }
    const std::optional<QString> &error() const { return m_record->error(); }
    bool saving() const { return m_record->saving(); }
    bool loading() const { return m_record->loading(); }
    // Whether an active internet consent covers the profile.
    bool internetAllowed() const;
    // The body a save sends now.
    Json saveBody() const { return m_record->saveBody(); }

    VelminaSwitch *switchFor(const QString &key) const { return m_record->switchFor(key); }
    QComboBox *choiceFor(const QString &key) const;
    QLabel *internetHint() const { return m_internetHint; }
    QPushButton *consentButton() const { return m_consent; }
    QPushButton *retryButton() const { return m_record->frame().retry; }
    VelminaFilledButton *saveButton() const { return m_record->frame().save; }

private:
    QWidget *buildForm();
    void applyRest();
    QCoro::Task<> openConsent();

    PostsApi m_api;
    UrlLauncher *m_launcher;
    PostsSettingsRecord *m_record = nullptr;
    std::optional<Json> m_legal;

    std::map<QString, QComboBox *> m_choices;
    QLabel *m_internetHint = nullptr;
    QPushButton *m_consent = nullptr;
    QLabel *m_errorLabel = nullptr;
};

} // namespace velmina
