/*
 * Builds the content shown when start-up could not create the state or the interface: an icon
 * above two lines of text, held in the middle by equal stretches. Colours, sizes and texts are
 * fixed in the code, and the widgets are reachable only through the factory at the end.
 */
#include "startup/startup.h"

#include "theme/velmina_icons.h"

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace velmina {

namespace {

class FailureIcon final : public QWidget {
public:
    explicit FailureIcon(QWidget *parent)
        : QWidget(parent)
    {
        // The icon is loaded from a Qt resource path, which resolves only once its resources are
        // registered, so this call has to come before load().
        ensureAppResources();
        m_renderer.load(QStringLiteral(":/velmina/icons/app_alert.svg"));
        setFixedSize(52, 52);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderer.render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer m_renderer;
};

// Shown when the shared state or the interface cannot be created. It owns
// everything it shows, so nothing that failed can break it again. Its two
// lines stay in Russian whatever the language: the language set-up may be
// what failed.
class StartupFailureScreen final : public QWidget {
public:
    explicit StartupFailureScreen(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("StartupFailureScreen"));
        setAutoFillBackground(true);
        // This is a copy, so the colours take effect only with setPalette() below. The automatic
        // fill paints the Window colour, and the labels inherit WindowText from here.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xF6, 0xF7, 0xFB));
        palette.setColor(QPalette::WindowText, QColor(0x1B, 0x1D, 0x24));
        setPalette(palette);

        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto *icon = new FailureIcon(this);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        layout->addSpacing(16);

        // The labels get no alignment in the layout, unlike the icon: they take the full width,
        // which their word wrap and centring work within.
        layout->addWidget(makeLabel(QStringLiteral("Не удалось запустить приложение"), 20, true));
        layout->addSpacing(8);
        layout->addWidget(makeLabel(QStringLiteral("Закройте приложение и откройте его снова."), 15, false));
        layout->addStretch(1);
    }

private:
    QLabel *makeLabel(const QString &text, qreal pointSize, bool bold)
    {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPointSizeF(pointSize);
        font.setBold(bold);
        label->setFont(font);
        return label;
    }
};

} // namespace

QWidget *createStartupFailureApp(QWidget *parent)
{
    return new StartupFailureScreen(parent);
}

} // namespace velmina
