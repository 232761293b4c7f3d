#pragma once

// How one chat row looks: the avatar, the title with its badge and live
// marker, the preview line and the trailing column with the time, the pin
// and the unread state. Rows are painted straight into the list (no widget
// per row); every row of a list has the same height for its density, its
// preview lines and the text scale.

#include "storage/local_chat_options.h"
#include "ui/chats/chats_tab_model.h"
#include "ui/winter/winter_avatar_garland.h"

#include <QtCore/QRectF>
#include <QtGui/QFont>

#include <functional>

class QPainter;

namespace velmina {

struct VelminaTheme;

// The display options of the rows, as the account stored them.
struct ChatRowOptions {
    ChatListDensity density = ChatListDensity::standard;
    int previewLines = 1;
    bool avatars = true;
};

class ChatRowPainter {
public:
    struct Density {
        double padding;
        double avatarRadius;
    };
    static Density densityOf(ChatListDensity density);

    // The sizes of the row's parts: the list's own by default; a mock list
    // (the learning scenes' stage) gives its own.
    struct Sizes {
        double side = 16;
        double avatarGap = 12;
        double title = 15;
        double preview = 13;
        double time = 12;
        double badge = 12;
        int badgeWeight = 600;
        double badgeGap = 5; // between the time and the unread pill
        std::optional<Density> density; // instead of the options' density
    };

    ChatRowPainter(const VelminaTheme &theme, double textScale, ChatRowOptions options);
    ChatRowPainter(const VelminaTheme &theme, double textScale, ChatRowOptions options, Sizes sizes);
    // The avatars' base colour (avatarBaseColorFor the list) and pictures.
    // `garland`: the winter garland the avatars wear now.
    void setAvatars(const QColor &base, PictureSource *pictures, std::optional<WinterAvatarGarland> garland = {})
    {
        m_avatarBase = base;
        m_pictures = pictures;
        m_garland = garland;
    }
    // Where the avatars' initials are kept between paints; none: drawn each time.
    void setAvatarCache(InitialsAvatarCache *cache) { m_avatarCache = cache; }

    // The row's height: the density's padding around the taller of the
    // avatar and the text column.
    double rowHeight() const { return m_rowHeight; }
    // The text column's height for a row that shows or hides its preview line.
    double textColumnHeight(bool previewLine) const;
    // Whether the row has a preview line.
    bool showsPreviewLine(const ChatRowValues &row) const;
    // How many lines its preview may take: a draft always one.
    int previewLinesFor(const ChatRowValues &row) const;

    // The one status badge before the title: verification, else tester,
    // else business.
    enum class StatusBadge { none, official, tester, business };
    static StatusBadge statusBadgeOf(const ChatRowValues &row);
    // The badge in its square: the kind's own artwork (the account status badge's).
    static void paintStatusBadge(QPainter &p, const QRectF &badge, StatusBadge kind, const VelminaColors &colors);
    // How the preview is set: the draft with its label, an activity in the
    // accent (never the live label), or the plain preview.
    enum class PreviewForm { draft, activity, plain };
    static PreviewForm previewFormOf(const ChatRowValues &row);

    // Draws an animated emoji of the preview in its square, by its key
    // ("chat-preview-", the last message's id, "-" and the emoji's start in
    // the preview).
    using PreviewEmojiPainter =
        std::function<void(QPainter &, const QString &key, const QString &emoji, const QRectF &square)>;
    static constexpr double kPreviewEmojiSize = 18;
    // A preview animates at most this many emoji; the later ones are text.
    static constexpr int kPreviewEmojiPlayers = 4;

    // `last`: no divider below; `hovered`: the press splash. With `emoji`, a
    // preview holding animated emoji leaves their squares to it.
    void paint(QPainter &painter, const QRectF &rect, const ChatRowValues &row, bool last, bool hovered,
               const PreviewEmojiPainter *emoji = nullptr) const;

    // Where the row's unread pill lands (tests, hit areas); empty without one.
    QRectF badgeRect(const QRectF &rect, const ChatRowValues &row) const;
    // Where the title's shown text lands (a mark drawn after it).
    QRectF titleRect(const QRectF &rect, const ChatRowValues &row) const;

private:
    // The trailing column's width, from the time's and the unread count's
    // advances when they are measured already.
    double trailingWidth(const ChatRowValues &row) const;
    double trailingWidth(const ChatRowValues &row, double timeWidth, double badgeWidth) const;
    QRectF badgeRect(const QRectF &rect, const ChatRowValues &row, double textWidth) const;
    // The title line: where the text column starts and how wide it is, where
    // the title starts after its badge and its room, beside a trailing
    // column `trailing` wide.
    struct TitleLine {
        double left, width, x, room, liveWidth, top;
        QString live;
    };
    TitleLine titleLine(const QRectF &rect, const ChatRowValues &row, double trailing) const;

    const VelminaTheme &m_theme;
    QColor m_avatarBase = avatarBaseColor(true, {});
    PictureSource *m_pictures = nullptr;
    InitialsAvatarCache *m_avatarCache = nullptr;
    std::optional<WinterAvatarGarland> m_garland;
    ChatRowOptions m_options;
    Sizes m_sizes;
    Density m_density;
    QFont m_title, m_titlePinned, m_preview, m_previewItalic, m_draftLabel, m_time, m_timeUnread, m_badge, m_live;
    double m_titleHeight, m_previewHeight;
    double m_rowHeight;
};

} // namespace velmina
