#pragma once

// The toolkit a scene builds one frame with: the moment into the loop, the
// theme's colours and fonts, and the building blocks (timing, placement,
// the mock screen, its sheet, button and switch, the finger). Every block
// is a pure function of the kit: a scene keeps nothing between frames, and
// what is hidden at a moment is not built at all.

#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/feature_demo/demo_frame.h"

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmina {

class AppState;
struct VelminaTheme;

enum class DemoCurve { easeInOutCubic, easeOutCubic, easeOutBack, linear, easeInCubic, elasticOut };
double demoEase(DemoCurve curve, double p);

struct DemoTextStyle {
    double size = 14;
    QColor color;
    double height = 1.3;
    int weight = 400;
    bool display = false; // the display family instead of the body's
};

struct DemoPlace {
    std::optional<double> left, top, right, bottom, width, height;
    double opacity = 1;
    QPointF shift;
    double scale = 1;
    double rotation = 0; // radians, about the origin
    Qt::Alignment origin = Qt::AlignCenter;
};

struct DemoFingerPoint {
    double second, x, y;
};

// Where the finger is at a moment, and how hard it presses.
struct DemoFingerState {
    QPointF position;
    double press = 0;
    double ripple = 0;
    double opacity = 0;
};

// The optional parts of a mock message bubble (`DemoKit::bubble`).
struct DemoBubble {
    DemoView above;
    DemoView below;
    DemoView content; // instead of the text
    DemoView meta;    // before the time
    std::optional<bool> read; // absent: no mark; false: delivered; true: read
    double maxWidth = 218;
    bool out = false;
    bool tail = true;
    QString time = QStringLiteral("12:40");
};

// The optional parts of the mock message input (`DemoKit::composer`).
struct DemoComposer {
    DemoView above;
    bool attached = false;
    bool caret = true;
    double sendPress = 0;
    bool sendReady = true;
    double width = 320; // the stage less 10 on each side
};

// The optional parts of the mock chat screen (`DemoKit::chat`).
struct DemoChat {
    DemoView composer;
    bool header = true;
    double lift = 0;
    QString name;   // "Анна" in the current language when empty
    DemoView over;
    QString status; // "в сети" when empty
};

// The optional parts of a settings row (`DemoKit::settingsRow`).
struct DemoSettingsRow {
    double active = 0;               // the accent behind it, 0..1
    QString sub;                     // the line under the title
    std::optional<DemoView> trailing; // absent: a chevron; an empty view: nothing
    double width = 312;
};

// The optional parts of a one-line text field (`DemoKit::inputField`).
struct DemoInputField {
    bool focus = false;
    std::optional<VelminaIcon> icon;
    std::optional<VelminaIcon> trailing;
    double width = 284;
};

// The optional parts of a mock chat-list row (`DemoKit::chatRow`).
struct DemoChatRow {
    double active = 0;
    QString at = QStringLiteral("12:40");
    int badge = 0;
    DemoView mark; // after the name
    double width = 340;
    // The list's density (the rows' vertical padding and the avatars'
    // radius) instead of the stage's usual 7 and 19, at the list's own side
    // inset and time size.
    std::optional<QPair<double, double>> density;
};

struct DemoMenuRow {
    VelminaIcon icon;
    QString label;
};

class DemoKit;

// The composer's width in a mock chat: the stage less 10 on each side.
inline constexpr double kDemoComposerWidth = 320;

// A playable scene: its label, its loop in whole seconds and the builder of
// the frame at the kit's moment.
struct DemoScene {
    QString title;
    QString subtitle;
    int loopSeconds = 6;
    std::function<DemoFrame(const DemoKit &)> builder;
};

class DemoKit {
public:
    DemoKit(double t, double total, VelminaColors colors, QColor divider, bool dark, QStringList bodyFamilies,
            QStringList displayFamilies);
    // The kit for `widget`'s theme at the moment `t` of a `total`-second loop.
    static DemoKit forWidget(const QWidget *widget, double t, double total);

    // The same moment with the chat's bubble style (the account's stored id)
    // and the theme's snack bar colours.
    DemoKit withBubbleStyle(const QString &accountStyle) const;
    DemoKit withSnackColors(QColor background, QColor content) const;

    double t() const { return m_t; }
    double total() const { return m_total; }
    const VelminaColors &colors() const { return m_colors; }
    QColor divider() const { return m_divider; }
    bool dark() const { return m_dark; }

    // Timing.
    double phase(double a, double b, DemoCurve curve = DemoCurve::easeInOutCubic) const;
    double window(double a, double b) const;
    QString typed(const QString &text, double a, double b) const;
    double pulse(double x) const;

    // Pieces.
    DemoTextStyle style(double size, QColor color = {}, double height = 1.3, int weight = 400) const;
    // The font a text of that style is drawn in, for pieces that lay out
    // their own text.
    QFont fontFor(const DemoTextStyle &style) const { return fontOf(style); }
    DemoView text(const QString &text, const DemoTextStyle &style, double maxWidth = 0,
                  Qt::Alignment align = Qt::AlignLeft) const;
    // One line cut with an ellipsis to `width`.
    DemoView line(const QString &text, const DemoTextStyle &style, double width) const;
    DemoView icon(const VelminaIcon &glyph, double size, QColor color) const;
    DemoView box(QSizeF size, QColor fill, double radius, const QString &role = {}) const;
    // Views one under another (centred when `centred`), or side by side
    // (vertically centred).
    DemoView column(const QList<DemoView> &views, double spacing = 0, bool centred = false) const;
    DemoView row(const QList<DemoView> &views, double spacing = 0) const;
    // `child` on a background panel of `size` (the child centred, or at
    // `padding` from the top left).
    DemoView panel(const DemoView &child, QSizeF size, QColor fill, double radius, const QString &role = {},
                   std::optional<QPointF> padding = {}) const;
    // The child positioned in the stage (or a parent of `parent` size). An
    // opacity of 0 or less gives nothing at all.
    DemoView place(const DemoView &child, const DemoPlace &how, QSizeF parent = kDemoStage) const;

    // Mock screen.
    DemoView appBar(const QString &title, bool back = true, const DemoView &trailing = {}) const;
    DemoView screen(const QString &title, const QList<DemoView> &views, bool back = true, const DemoView &over = {},
                    const DemoView &trailing = {}) const;
    DemoView sheet(const DemoView &content, double p, double height) const;
    DemoView primaryButton(const QString &text, double press, std::optional<VelminaIcon> glyph = {},
                           double width = kDemoStage.width() - 28) const;
    DemoView toggle(double s) const;
    DemoView scrim(double amount) const;

    // Pieces of a chat, drawn by the painters of the real ones.
    DemoView chip(const QString &text, QColor color = {}, std::optional<VelminaIcon> glyph = {}, QColor ink = {}) const;
    DemoView caret() const;
    DemoView bubble(const QString &text, const DemoBubble &parts = {}) const;
    DemoView composer(const QString &text, const DemoComposer &parts = {}) const;
    DemoView header(const QString &name, const QString &status) const;
    DemoView chat(const QList<DemoView> &views, const DemoChat &parts = {}) const;
    DemoView reaction(const QString &emoji, int count = 1) const;
    DemoView photo(double height, double width, double radius = 12) const;
    DemoView waveform(int count, double played, QColor color = {}, double flatten = 0, double seed = 1) const;

    // Pieces around a message: the reply strip, the action menu, the snack
    // toast (with an undo ring when it has an action) and the tool column.
    DemoView replyPreview(const QString &name, const QString &text) const;
    DemoView actionMenu(const QList<DemoMenuRow> &rows, std::optional<int> highlighted, bool reactions = true) const;
    DemoView snack(const QString &text, const QString &action = {}, double left = 1) const;
    DemoView toolColumn(int index, double strength, bool chosen = false) const;

    // A centred row: `view` in the middle of `width`.
    DemoView centerRow(const DemoView &view, double width = kDemoStage.width()) const;
    // `view` cut to its top `height` (a row opening or a strip sliding out).
    DemoView clipped(const DemoView &view, double height) const;
    // The initials avatar of `name`, drawn by the app's avatar painter.
    DemoView avatar(const QString &name, double radius) const;

    // The learning scenes' blocks: a view popping in from the moment
    // `start`, a card of settings rows, a text field, the composer's
    // recording row, a chat-list row, the new-chat button and the
    // attachment panel (placed across the stage, shown 0..1).
    DemoView popIn(const DemoView &view, double start, Qt::Alignment origin = Qt::AlignBottom | Qt::AlignRight) const;
    DemoView settingsCard(const QList<DemoView> &rows) const;
    DemoView settingsRow(const VelminaIcon &glyph, const QString &title, const DemoSettingsRow &parts = {}) const;
    DemoView inputField(const QString &hint, const QString &value, const DemoInputField &parts = {}) const;
    DemoView recordingBar(std::optional<DemoView> button, std::optional<DemoView> middle, double seconds,
                          double width = kDemoComposerWidth) const;
    static QString recordingTime(double seconds);
    DemoView chatRow(const QString &name, const QString &preview, const DemoChatRow &parts = {}) const;
    DemoView newChatButton(double press) const;
    DemoView attachmentPanel(int index, double shown, double press) const;

    // The finger.
    DemoFingerState fingerAt(const QList<DemoFingerPoint> &path, const QList<QPair<double, double>> &holds,
                             const QList<double> &taps) const;
    DemoView finger(const QList<DemoFingerPoint> &path, const QList<QPair<double, double>> &holds = {},
                    const QList<double> &taps = {}) const;

private:
    QFont fontOf(const DemoTextStyle &style) const;
    // The theme the app's own painters take: the widget's, or the standard
    // one in the kit's colours, made on first use.
    std::shared_ptr<const VelminaTheme> theme() const;

    double m_t;
    double m_total;
    VelminaColors m_colors;
    QColor m_divider;
    bool m_dark;
    QStringList m_body;
    QStringList m_display;
    QString m_bubbleStyle = QStringLiteral("tailed");
    QColor m_snackBackground;
    QColor m_snackContent;
    mutable std::shared_ptr<const VelminaTheme> m_theme;
};

} // namespace velmina
