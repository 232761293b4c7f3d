#include "ui/composer/photo_editor_page.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_glyphs.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr int kBottomBar = 68;
constexpr int kTopBar = 56;
constexpr int kToolWidth = 90;
constexpr std::size_t kUndoDepth = 20;

// A white labelled button on the editor's black bars; the tool buttons
// carry an icon over their label.
class EditorButton : public QAbstractButton {
public:
    EditorButton(const QString &label, std::optional<VelminaIcon> icon, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(icon)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        if (icon)
            setFixedSize(kToolWidth, kBottomBar);
        else
            setFixedHeight(40);
    }
    QSize sizeHint() const override
    {
        return m_icon ? QSize(kToolWidth, kBottomBar) : QSize(fontMetrics().horizontalAdvance(text()) + 24, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 90);
        if (isChecked())
            painter.fillRect(rect(), QColor(255, 255, 255, 28));
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(colour);
        if (m_icon) {
            VelminaIcons::paint(painter, QRectF((width() - 25) / 2.0, 10, 25, 25), *m_icon, colour);
            painter.drawText(QRect(2, 40, width() - 4, 20), Qt::AlignHCenter | Qt::AlignTop,
                             QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 4));
        } else {
            font.setPixelSize(14);
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
    }

private:
    std::optional<VelminaIcon> m_icon;
};

// Saturation, warmth, contrast and fade for each filter: our own looks.
struct FilterLook {
    double saturation, warmth, contrast, fade;
};

FilterLook lookOf(int index)
{
    return {0.55 + 0.15 * (index % 6), 0.04 * ((index * 7) % 9 - 4), 0.9 + 0.07 * (index % 4),
            0.03 * ((index * 5) % 4)};
}

QImage colourAdjusted(const QImage &source, double saturation, double warmth, double contrast, double fade,
                double brightness = 0)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            double r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
            r = grey + (r - grey) * saturation;
            g = grey + (g - grey) * saturation;
            b = grey + (b - grey) * saturation;
            r += 255 * warmth;
            b -= 255 * warmth;
            r = (r - 128) * contrast + 128 + 255 * brightness;
            g = (g - 128) * contrast + 128 + 255 * brightness;
            b = (b - 128) * contrast + 128 + 255 * brightness;
            r = r * (1 - fade) + 128 * fade;
            g = g * (1 - fade) + 128 * fade;
            b = b * (1 - fade) + 128 * fade;
            line[x] = qRgba(std::clamp(int(r), 0, 255), std::clamp(int(g), 0, 255), std::clamp(int(b), 0, 255),
                            qAlpha(pixel));
        }
    }
    return image;
}

QImage blurred(const QImage &source)
{
    // A box blur through a small copy, smooth enough for a privacy blur.
    const QSize small = source.size() / 12;
    if (small.isEmpty())
        return source;
    return source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

const QStringList &photoFilterNames()
{
    static const QStringList names{
        QStringLiteral("AddictiveBlue"), QStringLiteral("AddictiveRed"), QStringLiteral("Aden"),
        QStringLiteral("Amaro"), QStringLiteral("Ashby"), QStringLiteral("Brannan"), QStringLiteral("Brooklyn"),
        QStringLiteral("Charmes"), QStringLiteral("Clarendon"), QStringLiteral("Crema"), QStringLiteral("Dogpatch"),
        QStringLiteral("Earlybird"), QStringLiteral("1977"), QStringLiteral("Gingham"), QStringLiteral("Ginza"),
        QStringLiteral("Hefe"), QStringLiteral("Helena"), QStringLiteral("Hudson"), QStringLiteral("Inkwell"),
        QStringLiteral("Juno"), QStringLiteral("Kelvin"), QStringLiteral("Lark"), QStringLiteral("Lo-Fi"),
        QStringLiteral("Ludwig"), QStringLiteral("Maven"), QStringLiteral("Mayfair"), QStringLiteral("Moon"),
        QStringLiteral("Nashville"), QStringLiteral("Perpetua"), QStringLiteral("Reyes"), QStringLiteral("Rise"),
        QStringLiteral("Sierra"), QStringLiteral("Skyline"), QStringLiteral("Slumber"), QStringLiteral("Stinson"),
        QStringLiteral("Sutro"), QStringLiteral("Toaster"), QStringLiteral("Valencia"), QStringLiteral("Vesper"),
        QStringLiteral("Walden"), QStringLiteral("Willow"), QStringLiteral("X-Pro II")};
    return names;
}

QImage applyPhotoFilter(const QImage &image, const QString &name)
{
    const int index = int(photoFilterNames().indexOf(name));
    if (index < 0)
        return image;
    if (name == u"Inkwell" || name == u"Moon")
        return colourAdjusted(image, 0, 0, name == u"Moon" ? 1.1 : 1.0, 0);
    const FilterLook look = lookOf(index);
    return colourAdjusted(image, look.saturation, look.warmth, look.contrast, look.fade);
}

PhotoEditorPage::PhotoEditorPage(QString path, QWidget *parent) : NavigatorPage(parent)
{
    setObjectName(QStringLiteral("photo-editor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    m_image = reader.read().convertToFormat(QImage::Format_ARGB32);

    m_topBar = new QWidget(this);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(8, 8, 8, 8);
    auto *cancel = new EditorButton(l10n::tr(QStringLiteral("Отмена")), std::nullopt, m_topBar);
    connect(cancel, &QAbstractButton::clicked, this, &PhotoEditorPage::leave);
    m_cancel = cancel;
    auto *undoButton = new EditorButton(l10n::tr(QStringLiteral("Назад")), std::nullopt, m_topBar);
    connect(undoButton, &QAbstractButton::clicked, this, &PhotoEditorPage::undo);
    m_undoButton = undoButton;
    auto *redoButton = new EditorButton(l10n::tr(QStringLiteral("Вперед")), std::nullopt, m_topBar);
    connect(redoButton, &QAbstractButton::clicked, this, &PhotoEditorPage::redo);
    m_redoButton = redoButton;
    auto *done = new EditorButton(l10n::tr(QStringLiteral("Готово")), std::nullopt, m_topBar);
    done->setObjectName(QStringLiteral("photo-editor-done"));
    connect(done, &QAbstractButton::clicked, this, &PhotoEditorPage::confirm);
    m_done = done;
    top->addWidget(cancel);
    top->addStretch(1);
    top->addWidget(undoButton);
    top->addWidget(redoButton);
    top->addStretch(1);
    top->addWidget(done);

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,150); padding: 4px 10px;"));
    m_hint->hide();
    m_textInput = new QLineEdit(this);
    m_textInput->setPlaceholderText(l10n::tr(QStringLiteral("Текст...")));
    m_textInput->hide();
    connect(m_textInput, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_textInput->text().trimmed();
        m_textInput->hide();
        if (text.isEmpty() || m_image.isNull())
            return;
        QImage next = m_image;
        QPainter painter(&next);
        QFont font = this->font();
        font.setPixelSize(std::max(16, next.height() / 14));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(next.rect(), Qt::AlignCenter, text);
        painter.end();
        commit(std::move(next));
        m_textInput->clear();
    });

    auto *scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    // The row scrolls with the wheel; a bar would cover the labels.
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("background: black;"));
    auto *row = new QWidget;
    auto *tools = new QHBoxLayout(row);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    const std::pair<Tool, std::pair<const char *, VelminaIcon>> entries[] = {
        {Tool::drawing, {"Рисование", composer_glyphs::edit()}},
        {Tool::text, {"Текст", composer_glyphs::keyboard()}},
        {Tool::crop, {"Обрезать", composer_glyphs::expand()}},
        {Tool::adjust, {"Коррекция", composer_glyphs::slowMode()}},
        {Tool::filters, {"Фильтры", composer_glyphs::photo()}},
        {Tool::blur, {"Размытие", composer_glyphs::selfDestruct()}},
        {Tool::emoji, {"Смайлы", composer_glyphs::stickers()}},
    };
    for (const auto &[tool, look] : entries) {
        auto *button = new EditorButton(l10n::tr(QString::fromUtf8(look.first)), look.second, row);
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, tool] { chooseTool(tool); });
        tools->addWidget(button);
        m_toolButtons.append({tool, button});
    }
    scroller->setWidget(row);
    m_bottomBar = scroller;
    refresh();
}

QWidget *PhotoEditorPage::toolButton(Tool tool) const
{
    for (const auto &[kind, button] : m_toolButtons)
        if (kind == tool)
            return button;
    return nullptr;
}

void PhotoEditorPage::commit(QImage next)
{
    m_undo.push_back(m_image);
    if (m_undo.size() > kUndoDepth)
        m_undo.erase(m_undo.begin());
    m_redo.clear();
    m_image = std::move(next);
    refresh();
}

void PhotoEditorPage::undo()
{
    if (m_undo.empty())
        return;
    m_redo.push_back(m_image);
    m_image = m_undo.back();
    m_undo.pop_back();
    refresh();
}

void PhotoEditorPage::redo()
{
    if (m_redo.empty())
        return;
    m_undo.push_back(m_image);
    m_image = m_redo.back();
    m_redo.pop_back();
    refresh();
}

void PhotoEditorPage::chooseTool(Tool tool)
{
    if (m_image.isNull())
        return;
    m_tool = tool;
    m_textInput->hide();
    m_hint->hide();
    switch (tool) {
    case Tool::none:
    case Tool::drawing:
        m_hint->setText(l10n::tr(QStringLiteral("Рисовать")));
        m_hint->show();
        break;
    case Tool::text:
        m_textInput->show();
        m_textInput->setFocus();
        break;
    case Tool::crop: {
        // Each press turns the picture a quarter to the right.
        commit(m_image.transformed(QTransform().rotate(90)));
        m_hint->setText(l10n::tr(QStringLiteral("Поворот")));
        m_hint->show();
        break;
    }
    case Tool::adjust:
        commit(colourAdjusted(m_image, 1.1, 0, 1.08, 0, 0.04));
        m_hint->setText(l10n::tr(QStringLiteral("Яркость")));
        m_hint->show();
        break;
    case Tool::filters: {
        // The next filter of the list over the picture before any filter.
        const QStringList &names = photoFilterNames();
        const int next = (int(names.indexOf(m_filter)) + 1) % int(names.size());
        QImage base = m_filter.isEmpty() || m_undo.empty() ? m_image : m_undo.back();
        if (!m_filter.isEmpty() && !m_undo.empty())
            undo();
        m_filter = names[next];
        commit(applyPhotoFilter(base, m_filter));
        m_hint->setText(m_filter);
        m_hint->show();
        break;
    }
    case Tool::blur:
        commit(blurred(m_image));
        m_hint->setText(l10n::tr(QStringLiteral("Размытие")));
        m_hint->show();
        break;
    case Tool::emoji: {
        QImage next = m_image;
        QPainter painter(&next);
        QFont font = this->font();
        font.setPixelSize(std::max(24, next.height() / 6));
        painter.setFont(font);
        painter.drawText(next.rect(), Qt::AlignCenter, QStringLiteral("\U0001F642"));
        painter.end();
        commit(std::move(next));
        break;
    }
    }
    if (tool != Tool::filters)
        m_filter.clear();
    refresh();
}

void PhotoEditorPage::confirm()
{
    if (m_image.isNull()) {
        closeEditorRoute(QByteArray());
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 92);
    closeEditorRoute(bytes);
}

void PhotoEditorPage::leave() { closeEditorRoute(std::nullopt); }

void PhotoEditorPage::closeEditorRoute(std::optional<QByteArray> bytes)
{
    if (m_routeClosing)
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator || navigator->top() != this)
        return;
    m_routeClosing = true;
    markClosing();
    // After the current event, so a press that confirms is over first.
    QPointer<PhotoEditorPage> self(this);
    QPointer<Navigator> stack(navigator);
    QTimer::singleShot(0, navigator, [self, stack, bytes = std::move(bytes)] {
        if (!self || !stack || stack->top() != self)
            return;
        stack->pop(bytes ? std::optional<QVariant>(QVariant(*bytes)) : std::nullopt);
    });
}

QCoro::Task<bool> PhotoEditorPage::willPop()
{
    // Back and Escape leave without a result, as "Отмена" does.
    m_routeClosing = true;
    co_return true;
}

QRectF PhotoEditorPage::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QRectF area(0, kTopBar, width(), std::max(0, height() - kTopBar - kBottomBar));
    const QSizeF size = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QPointF PhotoEditorPage::toImage(QPointF point) const
{
    const QRectF shown = imageRect();
    if (shown.isEmpty())
        return {};
    return QPointF((point.x() - shown.left()) * m_image.width() / shown.width(),
                   (point.y() - shown.top()) * m_image.height() / shown.height());
}

void PhotoEditorPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull())
        painter.drawImage(imageRect(), m_stroke.isNull() ? m_image : m_stroke);
    painter.fillRect(QRect(0, 0, width(), kTopBar), QColor(0, 0, 0, 222));
}

void PhotoEditorPage::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    layoutBars();
}

void PhotoEditorPage::layoutBars()
{
    m_topBar->setGeometry(0, 0, width(), kTopBar);
    m_bottomBar->setGeometry(0, height() - kBottomBar, width(), kBottomBar);
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, height() - kBottomBar - m_hint->height() - 12);
    m_textInput->setGeometry(24, height() - kBottomBar - 56, std::max(0, width() - 48), 40);
}

void PhotoEditorPage::refresh()
{
    m_undoButton->setEnabled(canUndo());
    m_redoButton->setEnabled(canRedo());
    for (const auto &[kind, button] : m_toolButtons)
        static_cast<QAbstractButton *>(button)->setChecked(kind == m_tool);
    layoutBars();
    update();
}

void PhotoEditorPage::mousePressEvent(QMouseEvent *event)
{
    if (m_tool != Tool::drawing || m_image.isNull() || !imageRect().contains(event->position()))
        return NavigatorPage::mousePressEvent(event);
    m_stroke = m_image;
    m_lastPoint = toImage(event->position());
}

void PhotoEditorPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_lastPoint || m_stroke.isNull())
        return;
    const QPointF point = toImage(event->position());
    QPainter painter(&m_stroke);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, std::max(3, m_image.width() / 120), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(*m_lastPoint, point);
    m_lastPoint = point;
    update();
}

void PhotoEditorPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_lastPoint)
        return NavigatorPage::mouseReleaseEvent(event);
    m_lastPoint.reset();
    QImage drawn = std::move(m_stroke);
    m_stroke = QImage();
    commit(std::move(drawn));
}

QCoro::Task<std::optional<QByteArray>> openPhotoEditor(QWidget *context, QString path)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        throw std::runtime_error("no navigator for the editor");
    auto *page = new PhotoEditorPage(std::move(path));
    if (!page->isLoaded()) {
        delete page;
        throw std::runtime_error("the photo cannot be opened");
    }
    auto pushed = navigator->push(page, QStringLiteral("photo-editor"));
    const std::optional<QVariant> value = co_await std::move(pushed);
    if (!value || value->typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return value->toByteArray();
}

} // namespace velmina
