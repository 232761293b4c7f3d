#pragma once

// The gift row of a profile: a card with "Подарки", how many gifts the
// person has and the first twelve pictures (a gift its recipient hid drawn
// faint). It loads the person's gifts when shown and again whenever the gift
// lists may have changed; an answer for an older load, another person or
// another account is dropped, and a failed reload keeps what was shown.
// With no gifts it takes no room at all.

#include "models/gifts.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

class AppState;
class PictureSource;

class ProfileGifts final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 12;
    static constexpr int kPicture = 72;

    // `open` is told whether the list is the user's own when the card is
    // pressed.
    ProfileGifts(AppState &state, QString userId, QString name, PictureSource *pictures,
                 std::function<void(bool own, QString userId, QString name)> open, QWidget *parent = nullptr);

    void setPerson(QString userId, QString name);
    const QList<PresentedGift> &gifts() const { return m_gifts; }
    bool own() const { return m_own; }
    // The number in the header.
    QString countText() const { return QString::number(m_gifts.size()); }
    int shownPictures() const { return int(std::min<qsizetype>(m_gifts.size(), kShown)); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void load();

    AppState &m_state;
    QString m_userId;
    QString m_name;
    QPointer<PictureSource> m_pictures;
    std::function<void(bool, QString, QString)> m_open;
    QList<PresentedGift> m_gifts;
    bool m_own = false;
    quint64 m_loads = 0;
};

} // namespace velmina
