#pragma once

// The pieces the downloads and storage pages share: their rounded cards,
// their texts, choice chips, thin dividers and bars.

#include "theme/velmina_colors.h"

#include <QtGui/QImage>

#include <QtWidgets/QAbstractButton>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>
#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;

namespace velmina {

// A rounded surface (radius 20) in the palette's surface colour.
class StorageCard : public QWidget {
    Q_OBJECT
public:
    explicit StorageCard(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// A text in the page's style: size, weight and a colour role of the palette.
QLabel *storageLabel(const QString &text, double size, int weight, QColor (*color)(const VelminaColors &),
                     bool wrap = false);
QColor storageMain(const VelminaColors &c);
QColor storageSecondary(const VelminaColors &c);
QColor storageMuted(const VelminaColors &c);
QColor storageDanger(const VelminaColors &c);
QColor storageSuccess(const VelminaColors &c);

QWidget *storageDivider();

// A stadium chip, filled in the accent while selected.
class StorageChip : public QAbstractButton {
    Q_OBJECT
public:
    StorageChip(const QString &label, bool selected, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

// Chips in rows that wrap at the width they are given, 8 px apart both ways.
class StorageChipWrap : public QWidget {
    Q_OBJECT
public:
    explicit StorageChipWrap(const QList<QAbstractButton *> &chips, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;
    QList<QAbstractButton *> m_chips;
};

// A rounded bar filled to a share (clamped to 0..1).
class StorageShareBar : public QWidget {
    Q_OBJECT
public:
    StorageShareBar(double share, int height, QWidget *parent = nullptr);
    double share() const { return m_share; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_share;
};

// A square tile naming a file's kind by its extension ("PDF"), or a
// picture's own thumbnail; a check mark or a failure mark in place of it
// for a finished or failed save, and a selection circle in selection mode.
class StorageFileTile : public QWidget {
    Q_OBJECT
public:
    enum class Mark { none, check, failure, selected, unselected };
    StorageFileTile(const QString &fileName, int side, Mark mark = Mark::none, QImage thumbnail = {},
                    QWidget *parent = nullptr);
    Mark mark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Mark m_mark;
    QImage m_thumbnail;
};

// One button of a question with more than two answers.
struct StorageAnswer {
    QString label;
    QString objectName;
    bool destructive = false;
    bool emphasized = false;
};
// The index of the answer chosen, none when dismissed.
QCoro::Task<std::optional<int>> askStorageQuestion(const QWidget *context, QString title, QString message,
                                                   std::vector<StorageAnswer> answers, QWidget *content = nullptr);

} // namespace velmina
