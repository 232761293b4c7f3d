/*
 * Puts an AuthMethodSelector among a form's fields and opens PhoneAuthScreen from it. The
 * constructor starts loadCapabilities() as a detached task; its answer lands in m_capabilities,
 * from which offered() and sync() derive whether the row shows, and showPhone() later hands the
 * same answer to the page. Both coroutines are static and hold the widget by QPointer, because the
 * form may be gone when a wait ends.
 */
#include "ui/auth/phone_auth_entry.h"

#include "api/phone_identity_api.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/auth/sign_in_session.h"
#include "utils/async.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

PhoneAuthEntry::PhoneAuthEntry(SignInSession &session, Options options, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_options(options)
{
    setObjectName(QStringLiteral("PhoneAuthEntry"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    m_selector = new AuthMethodSelector(false, [this](bool phone) {
        if (phone && m_enabled)
            openPhone();
    });
    column->addWidget(m_selector);
    // Runs before the answer exists, so the row starts hidden.
    sync();
    spawnDetached(loadCapabilities(QPointer<PhoneAuthEntry>(this)));
}

QCoro::Task<> PhoneAuthEntry::loadCapabilities(QPointer<PhoneAuthEntry> self)
{
    // A QCoro task runs at once up to its first wait, so self needs no check here. The API object
    // lives in the coroutine frame and so outlasts its request.
    std::unique_ptr<PhoneIdentityApi> phone = self->m_session.makePhoneIdentity();
    Json capabilities{{"enabled", false}};
    if (phone) {
        try {
            auto asking = phone->capabilities();
            capabilities = co_await std::move(asking);
        } catch (...) {
            capabilities = Json{{"enabled", false}};
        }
    }
    if (!self)
        co_return;
    self->m_capabilities = std::move(capabilities);
    self->sync();
}

bool PhoneAuthEntry::offered() const
{
    const Json *enabled = m_capabilities ? field(*m_capabilities, "enabled") : nullptr;
    return enabled && *enabled == Json(true);
}

void PhoneAuthEntry::setSwitchEnabled(bool enabled)
{
    m_enabled = enabled;
    sync();
}

void PhoneAuthEntry::sync()
{
    setVisible(offered());
    m_selector->setEnabled(m_enabled);
}

void PhoneAuthEntry::openPhone()
{
    // m_open keeps a second tap from pushing a second page.
    if (!offered() || !m_enabled || m_open)
        return;
    if (QWidget *focused = QApplication::focusWidget(); focused && window()->isAncestorOf(focused))
        focused->clearFocus();
    spawnDetached(showPhone(QPointer<PhoneAuthEntry>(this)));
}

QCoro::Task<> PhoneAuthEntry::showPhone(QPointer<PhoneAuthEntry> self)
{
    self->m_open = true;
    // Dereferencing m_capabilities relies on openPhone() having checked offered().
    auto *page = new PhoneAuthScreen(self->m_session, PhoneAuthScreen::Options{.capabilities = *self->m_capabilities,
                                                                               .addingAccount = self->m_options.addingAccount,
                                                                               .registerMode = self->m_options.registerMode,
                                                                               .recover = self->m_options.recover,
                                                                               .showMethodSelector = true});
    auto waiting = pushAndWait(self, page, QStringLiteral("PhoneAuthScreen"));
    const std::optional<QVariant> result = co_await std::move(waiting);
    if (!self)
        co_return;
    // Cleared before the callback, since that may close the form this entry sits in.
    self->m_open = false;
    if (result && result->toBool() && self->m_onSignedIn)
        self->m_onSignedIn();
}

} // namespace velmina
