#pragma once

// "Режим чтения": one channel post laid out as an article, its photos above
// the text, with an adjustable text size and a switch between the post's
// formatting and plain text. The page only reads what it is given and
// stores nothing; every opening starts at 18 with formatting on.
//
// The post and its addresses come from other people: the text is only ever
// put into the page as text (never read as markup of the toolkit), and a
// photo is asked for only when its address names the web; a file, a local
// or network path or any other scheme shows "Фото недоступно" unloaded.

#include "config/media_urls.h"
#include "models/message_markup.h"
#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <optional>

class QLabel;
class QSlider;
class QTextDocument;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;
class ChannelReaderArticle;
class ChannelReaderPhoto;

// The article's blocks: runs of consecutive paragraphs become one paragraph
// whose lines are the paragraphs' texts without their trailing blanks (an
// empty one adds only its line break); every other block stays as it is.
QList<MessageMarkupBlock> channelReaderBlocks(const QString &text);

// The size a block's text is set in with formatting on: a level-1 heading 4
// above the text size, another heading 2 above, anything else the size.
double channelReaderFontSize(const MessageMarkupBlock &block, double textSize);

// The address a post's photo is fetched from: the address resolved on the
// service's origin when it names http or https; none for a file, a drive or
// network path, and any other scheme.
std::optional<QString> channelReaderPhotoUrl(const MediaUrlContext &context, const QString &address);

class ChannelReaderScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr double kInitialTextSize = 18;
    static constexpr int kMinTextSize = 14;
    static constexpr int kMaxTextSize = 30;
    static constexpr int kMaxWidth = 650;

    struct Post {
        QString chatTitle;
        QString text;        // the marked-up message text
        QStringList photoUrls; // possibly relative
    };
    // Photos come from `pictures` when given (tests), else from the state's
    // media cache with the signed-in account's headers and cache keys.
    ChannelReaderScreen(AppState &state, Post post, PictureSource *pictures = nullptr, QWidget *parent = nullptr);

    double textSize() const { return m_textSize; }
    bool formatting() const { return m_formatting; }
    void setTextSize(double size);
    void setFormatting(bool on);
    const QList<MessageMarkupBlock> &blocks();

    QTextDocument *article() const;
    QSlider *sizeSlider() const { return m_slider; }
    QToolButton *formattingButton() const { return m_formattingButton; }
    QList<ChannelReaderPhoto *> photos() const { return m_photos; }

private:
    void rebuild();
    void showFormattingButton();

    AppState &m_state;
    Post m_post;
    QPointer<PictureSource> m_pictures;
    double m_textSize = kInitialTextSize;
    bool m_formatting = true;
    std::optional<QList<MessageMarkupBlock>> m_blocks;
    QToolButton *m_formattingButton = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_sizeValue = nullptr;
    ChannelReaderArticle *m_article = nullptr;
    QList<ChannelReaderPhoto *> m_photos;
};

// One photo of the post at the column's width: a 112 px area with a small
// spinner while it loads, "Фото недоступно" when it cannot be had.
class ChannelReaderPhoto : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadingHeight = 112;
    static constexpr int kDecodeWidth = 1280;
    enum class Shown { loading, picture, unavailable };

    // `url`: the resolved address, none when it may not be fetched.
    ChannelReaderPhoto(PictureSource *pictures, std::optional<QString> url, QWidget *parent = nullptr);
    Shown shown() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<PictureSource> m_pictures;
    std::optional<QString> m_url;
    QImage m_image;
    Shown m_shown = Shown::loading;
    QWidget *m_spinner = nullptr;
};

} // namespace velmina
