#pragma once

// "Пожаловаться" on another member's message: a sheet of five reasons, the
// chosen reason's key to the service, the outcome in a snack bar.

#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace velmina {

class AppState;

struct ReportReason {
    QString label; // untranslated
    QString key;   // sent as written
};
const std::vector<ReportReason> &messageReportReasons();

// The reasons' sheet: a header with the report mark, one row per reason;
// a row closes the sheet with its key.
class MessageReportSheet : public QWidget {
    Q_OBJECT
public:
    explicit MessageReportSheet(QWidget *parent = nullptr);
    const QList<QAbstractButton *> &rows() const { return m_rows; }

private:
    QList<QAbstractButton *> m_rows;
};

// Reports the message: nothing without an id or a choice, nothing after the
// page went, and nothing when another account was signed in meanwhile.
QCoro::Task<> reportMessageFromMenu(QPointer<QWidget> view, AppState &state, Json message,
                                    std::function<void(const QString &)> snack);

} // namespace velmina
