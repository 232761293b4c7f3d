#include "theme/carried_fonts.h"

#include "theme/text_style.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontDatabase>

namespace velmina {

CarriedFonts::CarriedFonts(const QString &folder)
{
    // Read at once, on the thread that makes it: a read on a thread of the
    // C++ library, beside the start-up's own file and environment work,
    // crashed inside Qt on Windows; the files take a few milliseconds.
    if (!folder.isEmpty()) {
        std::promise<QList<QByteArray>> read;
        read.set_value(CarriedFonts::read(folder));
        m_reading = read.get_future();
    }
}

CarriedFonts::CarriedFonts(QList<QByteArray> faces)
{
    std::promise<QList<QByteArray>> read;
    read.set_value(std::move(faces));
    m_reading = read.get_future();
}

CarriedFonts::~CarriedFonts()
{
    // A read still running ends before its bytes would be dropped.
    if (m_reading.valid())
        m_reading.wait();
    for (int id : m_ids)
        QFontDatabase::removeApplicationFont(id);
}

QList<QByteArray> CarriedFonts::read(const QString &folder)
{
    QList<QByteArray> faces;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            faces.append(file.readAll());
    }
    return faces;
}

void CarriedFonts::install()
{
    if (!m_reading.valid())
        return;
    QStringList carried;
    for (const QByteArray &face : m_reading.get()) {
        const int id = QFontDatabase::addApplicationFontFromData(face);
        if (id < 0)
            continue;
        m_ids.append(id);
        carried += QFontDatabase::applicationFontFamilies(id);
    }
    for (const QString &family : textFallbackFamilies())
        if (carried.contains(family))
            m_fallbacks.append(family);
}

} // namespace velmina
