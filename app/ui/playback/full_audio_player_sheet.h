#pragma once

// The large player of the app-wide voice and audio player, shown as a
// bottom sheet: the current item with its cover, title and artist, a seek
// slider, the transport, speed, favourite and stop, and two lists (the open
// chat's audio and the favourites).

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace velmina {

class PlaybackGlyphButton;
class VoicePlaybackController;
struct VoicePlaybackItem;

class FullAudioPlayerSheet : public QWidget {
    Q_OBJECT
public:
    // Sizes from the height the sheet may take.
    static bool compactFor(int availableHeight) { return availableHeight < 640; }
    static int coverSizeFor(int availableHeight);
    static double openingFractionFor(int availableHeight) { return compactFor(availableHeight) ? 0.62 : 0.56; }

    FullAudioPlayerSheet(VoicePlaybackController &controller, int availableHeight, QWidget *parent = nullptr);
    ~FullAudioPlayerSheet() override;

    int selectedTab() const { return m_tab; }
    void selectTab(int tab);
    // "-m:ss" of what is left, the position while the duration is unknown,
    // "0:00" past the end.
    static QString remainingText(qint64 positionMs, qint64 durationMs);
    static QString timeText(qint64 ms);

    // The sheet's height is its own (fixed when it opens), whatever its
    // labels would wrap to.
    QSize sizeHint() const override { return QSize(QWidget::sizeHint().width(), minimumHeight()); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();
    void rebuildList();
    QWidget *trackTile(const VoicePlaybackItem &item, int index, bool favourites);
    void holdContentHeight();

    VoicePlaybackController &m_controller;
    int m_available;
    bool m_compact;
    int m_tab = 0;
    std::optional<double> m_dragValue;
    QWidget *m_cover = nullptr;
    QWidget *m_chatChip = nullptr;
    QLabel *m_chatTitle = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_artist = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_left = nullptr;
    QLabel *m_right = nullptr;
    PlaybackGlyphButton *m_back15 = nullptr;
    PlaybackGlyphButton *m_previous = nullptr;
    PlaybackGlyphButton *m_play = nullptr;
    PlaybackGlyphButton *m_next = nullptr;
    PlaybackGlyphButton *m_forward15 = nullptr;
    QToolButton *m_speed = nullptr;
    PlaybackGlyphButton *m_favourite = nullptr;
    PlaybackGlyphButton *m_stop = nullptr;
    QToolButton *m_tabQueue = nullptr;
    QToolButton *m_tabFavourites = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVariantAnimation *m_favPulse = nullptr;
    QString m_listSignature;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

// Marks the controller's sheet open while it is shown (and closed when it
// closes, also when it could not be shown); completes when it closes.
QCoro::Task<> showFullAudioPlayerSheet(const QWidget *context, VoicePlaybackController &controller);

} // namespace velmina
