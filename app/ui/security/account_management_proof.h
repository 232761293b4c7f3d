#pragma once

// The short-lived management token every change of the account's login
// protection is authorised by: the current password (asked at most five
// times), a phone confirmation when the account has neither a password nor
// a confirmable e-mail, and a login challenge when the server asks for one.
// The token is handed to the caller for one change and never kept.
//
// Every wait is followed by the account guard: the calling widget still
// exists, the signed-in account and its session are the ones noted at the
// start. When it fails the proof ends with nothing, without another request
// or dialog.

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;

// A failure with a text ready for the person (the phone confirmation being
// off at the server).
class ManagementProofUnavailable : public std::runtime_error {
public:
    explicit ManagementProofUnavailable(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {
    }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The token, or none when cancelled, refused five times, outlived or answered
// without one. Throws every request failure other than a refused password
// (HttpClientError) and ManagementProofUnavailable.
QCoro::Task<std::optional<QString>> requireAccountManagementProof(QWidget *context, AppState &state,
                                                                  std::optional<Json> security = std::nullopt);

// The token for one change of the account's phone or e-mail: the current
// password asked once ("Подтвердите действие"), the phone confirmation when
// the account has no password but a phone, and a login challenge when the
// server asks for one. None when cancelled, outlived or answered without a
// token; every request failure (a refused password too) is thrown.
QCoro::Task<std::optional<QString>> requireManagementToken(QWidget *context, AppState &state);

// The one-field prompt: the text as typed on "Продолжить" or Enter, none on
// "Отмена" or a tap outside. The field is labelled with the title unless
// given a label of its own.
QCoro::Task<std::optional<QString>> promptAccountSecret(QWidget *context, QString title,
                                                        std::optional<QString> description = std::nullopt,
                                                        bool secret = true, QString fieldLabel = {});

// The answer's body as a map; a failed request, a status outside 2xx or a
// body that is not a map is thrown as HttpClientError.
Json accountSecurityAnswer(const class HttpResult &result);

} // namespace velmina
