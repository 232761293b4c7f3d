#pragma once

// The two dialogs of the phone number's privacy: the exceptions of one list
// of a rule (people ticked from the contacts and the phone book, at most 100,
// a search by name or id), and the separate consent to show the number to
// everyone (name, contact, optional conditions, the acceptance box).
// Names and numbers are plain text.

#include "models/user.h"
#include "utils/json.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace velmina {

class VelminaDialogAction;
class VelminaDialogTextField;

// One id the editor shows; the user is null for an id nobody is known by.
struct PhoneExceptionCandidate {
    QString id;
    UserPtr user;
};

class PhoneExceptionsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSelected = 100;

    PhoneExceptionsEditor(std::vector<PhoneExceptionCandidate> shown, QStringList selected, QWidget *parent = nullptr);

    // The name a row is shown and searched by: the user's name, else the id.
    static QString searchNameOf(const PhoneExceptionCandidate &candidate);
    // The row's title: the user's name, else "ID " and the id.
    static QString titleOf(const PhoneExceptionCandidate &candidate);

    QLineEdit *searchField() const { return m_search; }
    // The ids of the rows the search keeps, in order.
    QStringList shownIds() const;
    QCheckBox *boxFor(const QString &id) const;
    // The ids in the list first, in their order, then those ticked since.
    const QStringList &selected() const { return m_selected; }

private:
    void rebuild();
    void toggled(const QString &id, bool on, QCheckBox *box);

    std::vector<PhoneExceptionCandidate> m_shown;
    QStringList m_selected;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_list = nullptr;
};

// The ids to keep on "Сохранить"; none on "Отмена" or a tap outside.
QCoro::Task<std::optional<QStringList>> askPhoneExceptions(QWidget *context, QString list,
                                                           std::vector<PhoneExceptionCandidate> shown,
                                                           QStringList selected);

class PhoneConsentForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxNameChars = 200;
    static constexpr int kMaxConditionsChars = 2000;

    explicit PhoneConsentForm(std::function<void()> openDocument, QWidget *parent = nullptr);

    // {"subjectName", "contact", "conditions"} trimmed, "categories": ["phone"].
    Json scope() const;
    bool accepted() const;
    VelminaDialogTextField *nameField() const { return m_name; }
    VelminaDialogTextField *contactField() const { return m_contact; }
    VelminaDialogTextField *conditionsField() const { return m_conditions; }
    QCheckBox *acceptBox() const { return m_accept; }
    // "Подтвердить", enabled only while the box is ticked.
    VelminaDialogAction *confirmButton() const { return m_confirm; }
    void setConfirmButton(VelminaDialogAction *button);

private:
    VelminaDialogTextField *m_name = nullptr;
    VelminaDialogTextField *m_contact = nullptr;
    VelminaDialogTextField *m_conditions = nullptr;
    QCheckBox *m_accept = nullptr;
    VelminaDialogAction *m_confirm = nullptr;
};

// The consent scope on "Подтвердить"; none on "Отмена" or a tap outside.
// `openDocument` shows the consent's text over the dialog.
QCoro::Task<std::optional<Json>> askPhoneDisplayConsent(QWidget *context, std::function<void()> openDocument);

} // namespace velmina
