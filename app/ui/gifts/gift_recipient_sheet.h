#pragma once

// The sheet that picks who a gift goes to: the peers of the user's private
// chats and the contact book's people (once each, by name), searched by any
// part of the name in any case. A press on a person closes the sheet with
// that person.

#include "models/gifts.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;
class SearchField;

// The candidates the query keeps: all for a query of blanks, else those
// whose name holds it, ignoring case.
QList<GiftPerson> filterGiftRecipients(const QList<GiftPerson> &candidates, const QString &query);

class GiftRecipientSheet final : public QWidget {
    Q_OBJECT
public:
    GiftRecipientSheet(QList<GiftPerson> candidates, PictureSource *pictures, QWidget *parent = nullptr);

    SearchField *search() const { return m_search; }
    const QList<GiftPerson> &shown() const { return m_shown; }
    // "Никого не нашли", the invitation to add someone, or empty.
    QString emptyText() const;

Q_SIGNALS:
    void chosen(int index); // in the candidates

private:
    void rebuild();

    QList<GiftPerson> m_candidates;
    QList<GiftPerson> m_shown;
    PictureSource *m_pictures = nullptr;
    SearchField *m_search = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
};

// Shows the sheet over the context; the chosen person, or none when it was
// dismissed.
QCoro::Task<std::optional<GiftPerson>> showRecipientSheet(QWidget *context, AppState &state, PictureSource *pictures);

} // namespace velmina
