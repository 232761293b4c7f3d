/*
 * Turns a profile link into a grid of dark and light modules, paints it on a card with brand, name
 * and handle, exports that card as PNG bytes, and offers a set of colours for the code. The card
 * encodes once, in its constructor, and the result decides whether its later layout and painting
 * deal with a code or with a message. Its child labels are placed by relayout, while the code
 * itself is painted by the card at codeRect, so those two and heightForWidth must agree on the
 * same offsets. For export, profileQrPicture draws the live widget into an image first, and
 * profileQrPng then encodes that image on a worker. The colour picker keeps no link to the card:
 * it reports a click through its callback.
 */
#include "ui/widgets/profile_qr.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/widget_style.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>

#ifdef VELMINA_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace velmina {
namespace {

QFont qrFont(const QWidget *widget, double pixels, int weight)
{
    QFont font = widget->font();
    // Clamped to 1 because Qt rejects a pixel size of 0 or less, which a small text scale could
    // round down to.
    font.setPixelSize(std::max(1, qRound(pixels * textScaleOf(widget))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// The colour comes as a function of the widget, not as a value, so it is looked up each time the
// callback runs instead of being frozen at the moment of this call.
void paintQrLabel(QLabel *label, double pixels, int weight, QColor (*color)(const QWidget *))
{
    whenThemed(label, [pixels, weight, color](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        l->setFont(qrFont(l, pixels, weight));
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, color(l));
        l->setPalette(palette);
    });
}

QColor qrMainText(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor qrAccent(const QWidget *w) { return VelminaColors::of(w).accent; }

} // namespace

// Settled at build time. True does not promise a matrix: encodeQr still returns nothing for empty
// text or when the library fails. The card uses this to choose its message.
bool qrEncoderAvailable()
{
#ifdef VELMINA_HAVE_QRENCODE
    return true;
#else
    return false;
#endif
}

std::optional<QrMatrix> encodeQr(const QString &text, QrErrorLevel level)
{
#ifdef VELMINA_HAVE_QRENCODE
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Version 0 lets the library pick the smallest symbol that holds the bytes. A null result, for
    // instance when the text is too long for the level, becomes nullopt. Levels other than M map
    // to H.
    QRcode *code = QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                     0, level == QrErrorLevel::M ? QR_ECLEVEL_M : QR_ECLEVEL_H);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    // The library stores one byte per module, row by row, with the dark flag in the lowest bit;
    // the other bits describe the module's role and must be masked off. The smallest symbol, 21
    // modules wide, gives 441 entries. The copy has to be finished before QRcode_free.
    for (std::size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
#else
    Q_UNUSED(text);
    Q_UNUSED(level);
    return std::nullopt;
#endif
}

// The labels are translated on each call, so the list follows the language in force then. The
// colours are all dark because paintQr sets them on white.
QList<QPair<QString, QColor>> profileQrColors()
{
    return {{l10n::tr(QStringLiteral("Синий")), QColor(0x48, 0x69, 0x86)},
            {l10n::tr(QStringLiteral("Чёрный")), QColor(0x20, 0x26, 0x2C)},
            {l10n::tr(QStringLiteral("Фиолетовый")), QColor(0x64, 0x35, 0x91)},
            {l10n::tr(QStringLiteral("Зелёный")), QColor(0x23, 0x63, 0x48)}};
}

void paintQr(QPainter &painter, const QrMatrix &matrix, const QRectF &square, double margin, const QColor &color,
             bool rounded)
{
    // White covers the whole square, margin included, whatever the theme, since scanners need a
    // light quiet zone around the code. An empty matrix therefore leaves a plain white square.
    painter.fillRect(square, Qt::white);
    if (matrix.size <= 0)
        return;
    const QRectF area = square.adjusted(margin, margin, -margin, -margin);
    // The cell may be fractional: a 320 square with a margin of 16 and 29 modules gives 288 / 29,
    // about 9.93. Positions are computed from x and y rather than summed up, so rounding does not
    // build up across a row. The height is taken to equal the width.
    const double cell = area.width() / matrix.size;
    painter.save();
    // Circles need smoothing, while squares are drawn without it so that fractional edges land on
    // whole pixels instead of blending into grey.
    painter.setRenderHint(QPainter::Antialiasing, rounded);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath path;
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.dark(x, y))
                continue;
            const QRectF module(area.left() + x * cell, area.top() + y * cell, cell, cell);
            // Circles touch their neighbours at a point only and are drawn
            // one by one: as one path of a thousand ellipses the rasterizer
            // took 0.3 s over a card's picture.
            if (rounded)
                painter.drawEllipse(module);
            else
                path.addRect(module);
        }
    // One path, so neighbouring squares leave no hairline seams.
    if (!rounded) {
        // Under the default odd-even rule an area covered by two rectangles would turn into a
        // hole; winding keeps it filled.
        path.setFillRule(Qt::WindingFill);
        painter.drawPath(path);
    }
    painter.restore();
}

// Must run on the GUI thread, as it renders a widget. The flags decide whether child widgets are
// drawn; without DrawChildren the card's labels would be absent. Returns a null image for a
// missing or empty card or when the image cannot be allocated.
QImage profileQrPicture(QWidget *card, QWidget::RenderFlags flags)
{
    constexpr int kScale = 3;
    if (!card || card->size().isEmpty())
        return {};
    QImage image(card->size() * kScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Set before rendering, so the card paints in its own logical units and still fills the larger
    // image: a 340 by 400 card becomes 1020 by 1200 pixels.
    image.setDevicePixelRatio(kScale);
    // A new QImage holds uninitialised memory, so areas the card leaves unpainted, such as outside
    // its rounded corners, need this clearing.
    image.fill(Qt::transparent);
    card->render(&image, QPoint(), QRegion(), flags);
    return image;
}

// Takes the image by value so that it lives in the coroutine frame, then moves it into the job;
// the worker never touches the widget. Failure shows as an empty array, both for a null picture
// and for a failed save.
QCoro::Task<QByteArray> profileQrPng(QImage picture)
{
    if (picture.isNull())
        co_return QByteArray();
    auto encoding = runOnWorker<QByteArray>([picture = std::move(picture)] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        return picture.save(&buffer, "PNG") ? png : QByteArray();
    });
    co_return co_await std::move(encoding);
}

// ---- card -----------------------------------------------------------------

ProfileQrCard::ProfileQrCard(UserPtr user, std::optional<QColor> color, bool rounded, QWidget *parent)
    : QWidget(parent)
    , m_user(std::move(user))
    , m_color(std::move(color))
    , m_rounded(rounded)
{
    setObjectName(QStringLiteral("ProfileQrCard"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_brand = plainLabel(l10n::tr(QStringLiteral("VELMINA")), this);
    m_brand->setAlignment(Qt::AlignCenter);
    paintQrLabel(m_brand, 18, 700, qrMainText);
    // A null user is allowed: it yields no link, hence the message, and empty name and handle
    // labels.
    const std::optional<QUrl> link = m_user ? m_user->profileUri() : std::nullopt;
    if (link)
        m_matrix = encodeQr(link->toString(QUrl::FullyEncoded));
    // From here on exactly one of m_matrix and m_missing is set. heightForWidth and relayout use
    // m_missing unchecked whenever there is no matrix, so this pairing must hold.
    if (!m_matrix) {
        // Without a link there is nothing to encode; a build without the
        // encoder says the code cannot be shown here.
        m_missing = plainLabel(link && !qrEncoderAvailable()
                                   ? l10n::tr(QStringLiteral("QR-код недоступен в этой сборке"))
                                   : l10n::tr(QStringLiteral("Ссылка профиля пока недоступна")),
                               this);
        m_missing->setAlignment(Qt::AlignCenter);
        m_missing->setWordWrap(true);
        applyTextStyle(m_missing, [](const QWidget *w) { return pageMessageStyle(w); });
    } else {
        // Dereferencing m_user is fine here, since a matrix needs a link and a link needs a user.
        setAccessibleName(l10n::trFormat(QStringLiteral("QR-код профиля {0}"), {displayHandle(*m_user)}));
    }
    m_name = plainLabel(m_user ? m_user->username : QString(), this);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    paintQrLabel(m_name, 18, 600, qrMainText);
    m_handle = plainLabel(m_user ? displayHandle(*m_user) : QString(), this);
    m_handle->setAlignment(Qt::AlignCenter);
    paintQrLabel(m_handle, 14, 400, qrAccent);
}

// Tries the handle, then the numeric ID, then the username. Spaces around the handle and leading @
// signs are dropped first, so " @@mira " gives "mira", and a handle of just "@" counts as empty
// and falls through.
QString ProfileQrCard::displayHandle(const User &user)
{
    QString handle = user.handle.value_or(QString()).trimmed();
    while (handle.startsWith(QLatin1Char('@')))
        handle.remove(0, 1);
    if (!handle.isEmpty())
        return handle;
    if (user.numericId)
        return QStringLiteral("ID ") + QString::number(*user.numericId);
    return user.username;
}

QColor ProfileQrCard::codeColor() const
{
    if (m_color)
        return *m_color;
    // An explicitly given colour is used as it is, but the accent varies with the theme and is
    // passed through ensureContrast against the white that paintQr lays down.
    return ensureContrast(VelminaColors::of(this).accent, {QColor(Qt::white)});
}

QRectF ProfileQrCard::codeRect() const
{
    if (!m_matrix)
        return {};
    const double inner = std::min<double>(width(), kMaxWidth) - 40;
    const double left = (width() - std::min<double>(width(), kMaxWidth)) / 2 + 20;
    // QRect::bottom() is top + height - 1, so the 1 restores the true edge before the gap of 16.
    // This reads the brand label's placed geometry, so the result is right once relayout has run.
    const double top = m_brand->geometry().bottom() + 1 + 16;
    return {left, top, inner, inner};
}

// Adds up the same steps relayout takes, plus the bottom padding of 20; change both together or
// the handle gets cut off or leaves a gap.
int ProfileQrCard::heightForWidth(int width) const
{
    const int inner = std::min(width, int(kMaxWidth)) - 40;
    int height = 20 + m_brand->sizeHint().height() + 16;
    height += m_matrix ? inner : m_missing->heightForWidth(inner - 48) + 48;
    // The name takes at most two lines.
    height += 16 + std::min(m_name->heightForWidth(inner), 2 * m_name->fontMetrics().lineSpacing() + 2);
    height += 4 + m_handle->sizeHint().height() + 20;
    return height;
}

QSize ProfileQrCard::sizeHint() const { return {int(kMaxWidth), heightForWidth(int(kMaxWidth))}; }

void ProfileQrCard::resizeEvent(QResizeEvent *) { relayout(); }

void ProfileQrCard::relayout()
{
    const int cardWidth = std::min(width(), int(kMaxWidth));
    const int left = (width() - cardWidth) / 2 + 20;
    const int inner = cardWidth - 40;
    int y = 20;
    m_brand->setGeometry(left, y, inner, m_brand->sizeHint().height());
    y += m_brand->height() + 16;
    if (m_matrix) {
        // Just reserves the space; paintEvent draws the code there.
        y += inner;
    } else {
        // The message has 24 of padding on each side, hence 48 less width and 48 more height.
        const int h = m_missing->heightForWidth(inner - 48);
        m_missing->setGeometry(left + 24, y + 24, inner - 48, h);
        y += h + 48;
    }
    y += 16;
    const int nameHeight = std::min(m_name->heightForWidth(inner), 2 * m_name->fontMetrics().lineSpacing() + 2);
    m_name->setGeometry(left, y, inner, nameHeight);
    y += nameHeight + 4;
    m_handle->setGeometry(left, y, inner, m_handle->sizeHint().height());
}

void ProfileQrCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cardWidth = std::min<double>(width(), kMaxWidth);
    const QRectF card((width() - cardWidth) / 2, 0, cardWidth, height());
    QPainterPath shape;
    shape.addRoundedRect(card, 24, 24);
    painter.fillPath(shape, VelminaColors::of(this).surface);
    if (m_matrix) {
        const QRectF square = codeRect();
        // Keeps the code's white square inside the card's rounded outline.
        painter.setClipPath(shape);
        paintQr(painter, *m_matrix, square, kQuietMargin, codeColor(), m_rounded);
    }
}

// ---- colour picker --------------------------------------------------------

namespace {

QFont choiceFont(const QWidget *widget) { return qrFont(widget, 14, 500); }

} // namespace

ProfileQrColorChoice::ProfileQrColorChoice(QString label, QColor color, bool chosen, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_color(std::move(color))
    , m_chosen(chosen)
{
    setCursor(Qt::PointingHandCursor);
    // Reads the member because the label parameter has already been moved from.
    setAccessibleName(m_label);
    setCheckable(false);
    // Told as the chosen one to assistive technology.
    setProperty("selected", chosen);
    if (chosen)
        setAccessibleDescription(l10n::tr(QStringLiteral("Выбрано")));
}

QSize ProfileQrColorChoice::sizeHint() const
{
    const QFontMetrics metrics(choiceFont(this));
    // Left padding, colour dot, gap, text and right padding, as paintEvent places them: 56 plus
    // the text. The height grows past 52 once the font is taller than 28.
    return {12 + 22 + 10 + metrics.horizontalAdvance(m_label) + 12, std::max(52, 24 + metrics.height())};
}

void ProfileQrColorChoice::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen width, so the outline is not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    QColor fill = c.accent;
    fill.setAlphaF(0.10);
    painter.fillPath(shape, m_chosen ? fill : c.surface);
    if (m_chosen)
        painter.strokePath(shape, QPen(c.accent, 1.5));
    const QRectF circle(12, (height() - 22) / 2.0, 22, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(circle);
    if (m_chosen)
        VelminaIcons::paint(painter, circle.adjusted(3, 3, -3, -3), hugeIcon(0xF2D4), Qt::white);
    painter.setPen(c.textMain);
    painter.setFont(choiceFont(this));
    const QRectF text(circle.right() + 10, 0, width() - circle.right() - 10 - 12, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_label, Qt::ElideRight, int(text.width())));
}

ProfileQrColorPicker::ProfileQrColorPicker(QList<QPair<QString, QColor>> options, QColor selected,
                                           std::function<void(QColor)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("ProfileQrColorPicker"));
    for (const auto &[label, color] : m_options) {
        // Comparing rgba() ignores how each QColor is stored, so an HSV colour can match an RGB
        // option. If nothing matches, no choice is marked.
        auto *choice = new ProfileQrColorChoice(label, color, color.rgba() == selected.rgba(), this);
        // The callback also runs for a click on the already chosen colour. Without a callback the
        // choices just display, so the hand cursor is taken away.
        if (onChanged)
            connect(choice, &QAbstractButton::clicked, this, [onChanged, color] { onChanged(color); });
        else
            choice->setCursor(Qt::ArrowCursor);
        m_choices.push_back(choice);
    }
}

int ProfileQrColorPicker::widestLabel() const
{
    const QFontMetrics metrics(choiceFont(this));
    int widest = 0;
    for (const auto &option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(option.first));
    return widest;
}

// 58 is the 56 of fixed space in a choice plus 2 to spare. With a widest label of 90, two columns
// need 296 plus the gap; anything narrower falls back to one.
int ProfileQrColorPicker::columnsFor(int width) const { return (width - kGap) / 2.0 >= widestLabel() + 58 ? 2 : 1; }

int ProfileQrColorPicker::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up, so 5 choices in 2 columns take 3 rows. With no choices this gives 0 rows and the
    // height below is 0.
    const int rows = (int(m_choices.size()) + columns - 1) / columns;
    int rowHeight = 52;
    for (ProfileQrColorChoice *choice : m_choices)
        rowHeight = std::max(rowHeight, choice->sizeHint().height());
    return rows <= 0 ? 0 : rows * rowHeight + (rows - 1) * kGap;
}

QSize ProfileQrColorPicker::sizeHint() const { return {320, heightForWidth(320)}; }

void ProfileQrColorPicker::resizeEvent(QResizeEvent *) { place(width()); }

void ProfileQrColorPicker::place(int width)
{
    m_columns = columnsFor(width);
    const int choiceWidth = (width - (m_columns - 1) * kGap) / m_columns;
    // The same rule as in heightForWidth: all rows share the height of the tallest choice, so the
    // grid fills exactly the height asked for.
    int rowHeight = 52;
    for (ProfileQrColorChoice *choice : m_choices)
        rowHeight = std::max(rowHeight, choice->sizeHint().height());
    for (int i = 0; i < m_choices.size(); ++i) {
        // Fills row by row: with 2 columns, index 3 lands in row 1, column 1.
        const int row = i / m_columns;
        const int column = i % m_columns;
        m_choices[i]->setGeometry(column * (choiceWidth + kGap), row * (rowHeight + kGap), choiceWidth, rowHeight);
    }
}

} // namespace velmina
