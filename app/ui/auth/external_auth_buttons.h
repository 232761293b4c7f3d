#pragma once

// The row of outside identity providers under the login and registration
// forms: one square button per provider and source the server offers, each
// opening the outside sign-in page. It also resumes a pending outside
// sign-in when the browser comes back while its form is on top.

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class SignInSession;

// One row of the options table: the button's id, the provider it signs in
// with, VK's source and the caption.
struct ExternalAuthOption {
    QString id;
    QString provider;
    std::optional<QString> source;
    QString caption;
};
// The rows for the providers the server offers, in the table's order.
QList<ExternalAuthOption> externalAuthOptionsFor(const QStringList &providers);

// The stateless view: a divider with "ИЛИ" and the buttons.
class ExternalAuthOptions : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString &provider, const std::optional<QString> &source)>;
    ExternalAuthOptions(QStringList providers, OnSelected onSelected, bool enabled, QWidget *parent = nullptr);

    void setProviders(const QStringList &providers);
    void setOptionsEnabled(bool enabled);
    bool optionsEnabled() const { return m_enabled; }
    QList<QAbstractButton *> buttons() const { return m_buttons; }
    QAbstractButton *button(const QString &id) const;

    static constexpr int kButtonSize = 48;
    static constexpr int kGap = 12;

private:
    void rebuild();

    QStringList m_providers;
    OnSelected m_onSelected;
    bool m_enabled;
    QList<QAbstractButton *> m_buttons;
};

class ExternalAuthButtons : public QWidget {
    Q_OBJECT
public:
    ExternalAuthButtons(SignInSession &session, bool addingAccount, QWidget *parent = nullptr);

    // The hosting form passes true while it is not loading.
    void setFormEnabled(bool enabled);
    bool busy() const { return m_busy; }
    const QStringList &providers() const { return m_providers; }
    ExternalAuthOptions *options() const { return m_options; }

    // An app link from the window (also the one the program started with).
    QCoro::Task<> receive(QUrl link);

private:
    static QCoro::Task<> afterFirstFrame(QPointer<ExternalAuthButtons> self);
    static QCoro::Task<> open(QPointer<ExternalAuthButtons> self, QString provider, std::optional<QUrl> callback,
                              std::optional<QString> source);
    bool onTop() const;
    void sync();

    SignInSession &m_session;
    bool m_addingAccount;
    bool m_formEnabled = true;
    bool m_busy = false;
    QStringList m_providers;
    ExternalAuthOptions *m_options = nullptr;
};

} // namespace velmina
