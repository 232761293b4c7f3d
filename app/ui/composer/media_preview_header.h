#pragma once

// The send preview's two stateless views: the bar across the top (cancel,
// the title and, for photos, photo data, the view timer and the editor)
// and the card that stands for a file that is neither photo nor video.
// They show what they are given and call back; the preview decides.

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace velmina {

struct VelminaIcon;

// A round icon button of 48 logical pixels; disabled, its icon takes the
// muted text colour. `accent` paints the icon in the accent colour.
class PreviewIconButton : public QAbstractButton {
    Q_OBJECT
public:
    PreviewIconButton(const VelminaIcon &icon, const QString &tooltip, QWidget *parent = nullptr);
    void setAccent(bool accent);
    bool accent() const { return m_accent; }
    // A line under the icon (the view timer's seconds); empty: none.
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_codePoint;
    QString m_family;
    bool m_accent = false;
    QString m_caption;
};

struct MediaPreviewHeaderConfig {
    QString title;
    bool isImage = false;
    std::optional<QString> timerLabel;
    std::function<void()> onCancel;
    std::function<void()> onTimer;     // absent hides the timer button
    std::function<void()> onEdit;      // absent shows the editor button disabled
    bool photoDataSelected = false;
    std::function<void()> onPhotoData; // absent hides the photo data button
};

class MediaPreviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit MediaPreviewHeader(QWidget *parent = nullptr);
    // Rebuilt from the whole config each time (the view keeps nothing).
    void setConfig(MediaPreviewHeaderConfig config);
    const MediaPreviewHeaderConfig &config() const { return m_config; }

    PreviewIconButton *cancelButton() const { return m_cancel; }
    PreviewIconButton *photoDataButton() const { return m_photoData; }
    PreviewIconButton *timerButton() const { return m_timer; }
    PreviewIconButton *editButton() const { return m_edit; }
    QString titleText() const;
    // The header's height at the widget's text scale.
    static int heightFor(const QWidget *widget);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MediaPreviewHeaderConfig m_config;
    PreviewIconButton *m_cancel;
    QLabel *m_title;
    PreviewIconButton *m_photoData;
    PreviewIconButton *m_timer;
    PreviewIconButton *m_edit;
    QWidget *m_spacer;
};

// The file's card between the header and the caption bar. Below 160
// logical pixels of height it is compact (no icon, one line); with less
// room than one line it shows nothing.
class MediaFilePreviewCard : public QWidget {
    Q_OBJECT
public:
    explicit MediaFilePreviewCard(QString fileName, QWidget *parent = nullptr);
    // The gaps around the card: the header's height above, the caption
    // bar's below (the keyboard's height when one is shown).
    void setBottomInset(int inset);
    bool isCompact() const;
    bool showsNothing() const;
    QRect cardRect() const;
    QString fileName() const { return m_fileName; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect available() const;
    QString m_fileName;
    int m_bottomInset = 144;
};

} // namespace velmina
