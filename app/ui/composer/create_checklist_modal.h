#pragma once

// "Новый список": the sheet in which a checklist is written. It closes with
// the checklist map ("title", "items") that the chat sends; the rules live
// in `ChecklistSheetModel`.

#include "utils/json.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmina {

struct ChecklistSheetModel {
    static constexpr int kMaxItems = 50;
    static constexpr int kItemLength = 20; // code points
    static constexpr int kTitleLength = 80;
    QString title;
    QStringList items{QString()};
    std::optional<QString> error;

    bool canAddItem() const { return items.size() < kMaxItems; }
    bool canRemoveItem() const { return items.size() > 1; }
    std::optional<Json> submit();
};

// The code points of the trimmed text: what an item's counter shows.
int checklistItemLength(const QString &text);
// A text cut to `limit` code points, never inside a surrogate pair.
QString limitCodePoints(const QString &text, int limit);

class CreateChecklistModal : public QWidget {
    Q_OBJECT
public:
    explicit CreateChecklistModal(QWidget *parent = nullptr);
    const ChecklistSheetModel &model() const { return m_model; }
    QLineEdit *titleField() const { return m_title; }
    QList<QLineEdit *> itemFields() const { return m_itemFields; }
    QList<QLabel *> counters() const { return m_counters; }
    QPushButton *addButton() const { return m_add; }
    // 90 % of the window's height, whatever the content's wrapped lines ask.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    void submit();

Q_SIGNALS:
    void created(const Json &checklist);

private:
    void rebuildItems();
    void showError();
    void showCounter(int index);

    ChecklistSheetModel m_model;
    QLineEdit *m_title = nullptr;
    QVBoxLayout *m_itemsColumn = nullptr;
    QList<QLineEdit *> m_itemFields;
    QList<QLabel *> m_counters;
    QPushButton *m_add = nullptr;
    QLabel *m_error = nullptr;
};

QCoro::Task<std::optional<Json>> showCreateChecklistModal(const QWidget *context);

} // namespace velmina
