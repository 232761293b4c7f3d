#include "startup/startup.h"

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

// Resources of a static library are registered by hand.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace velmina {

namespace {

class FailureIcon final : public QWidget {
public:
    explicit FailureIcon(QWidget *parent)
        : QWidget(parent)
    {
        initAppResources();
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
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xF6, 0xF7, 0xFB));
        palette.setColor(QPalette::WindowText, QColor(0x1B, 0x1D, 0x24));
        setPalette(palette);

        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto *icon = new FailureIcon(this);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        layout->addSpacing(16);

        auto *title = new QLabel(QStringLiteral("Не удалось запустить приложение"), this);
        title->setObjectName(QStringLiteral("title"));
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = title->font();
        titleFont.setPointSizeF(20);
        titleFont.setBold(true);
        title->setFont(titleFont);
        title->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title);
        layout->addSpacing(8);

        auto *hint = new QLabel(QStringLiteral("Закройте приложение и откройте его снова."), this);
        hint->setObjectName(QStringLiteral("hint"));
        hint->setTextFormat(Qt::PlainText);
        QFont hintFont = hint->font();
        hintFont.setPointSizeF(15);
        hint->setFont(hintFont);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setWordWrap(true);
        layout->addWidget(hint);
        layout->addStretch(1);
    }
};

} // namespace

QWidget *createStartupFailureApp(QWidget *parent)
{
    return new StartupFailureScreen(parent);
}

} // namespace velmina
