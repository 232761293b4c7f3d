#pragma once

// The banner of the message being replied to, above the message input's
// field: an accent bar, the title, up to four lines of the message and a
// cancel.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <optional>

class QLabel;

namespace velmina {

class ComposerReplyBanner : public QWidget {
    Q_OBJECT
public:
    explicit ComposerReplyBanner(QWidget *parent = nullptr);

    // Outside the joined layout the banner sits on a rounded subtle panel;
    // taken at the next paint.
    void setOnPanel(bool onPanel) { m_onPanel = onPanel; }
    // A blank preview reads "Сообщение".
    void setReply(const QString &title, const std::optional<QString> &preview);

Q_SIGNALS:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_onPanel = false;
    QLabel *m_title;
    QLabel *m_preview;
};

} // namespace velmina
