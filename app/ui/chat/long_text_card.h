#pragma once

// The card above the composer while a long text waits as a file: its name,
// its size and a button that removes it.

#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace velmina {

struct PendingLongTextFile;

// "{0} символов · {1} КБ": kilobytes rounded up, at least 1.
QString longTextSizeText(qint64 characters, qint64 bytes);

class LongTextCard : public QWidget {
    Q_OBJECT
public:
    explicit LongTextCard(std::function<void()> onRemove, QWidget *parent = nullptr);
    void setFile(const PendingLongTextFile &file);

    QLabel *nameLabel() const { return m_name; }
    QLabel *sizeLabel() const { return m_size; }
    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_icon;
    QLabel *m_name;
    QLabel *m_size;
    QToolButton *m_remove;
};

} // namespace velmina
