#include "theme/carried_fonts.h"

#include "theme/text_style.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontDatabase>

#include <utility>

namespace velmina {

// Read at once, on the thread that makes it: a read on a thread of the C++
// library, beside the start-up's own file and environment work, crashed
// inside Qt on Windows; the files take a few milliseconds.
CarriedFonts::CarriedFonts(const QString &folder)
    : m_faces(folder.isEmpty() ? QList<QByteArray>() : read(folder))
{
}

CarriedFonts::CarriedFonts(QList<QByteArray> faces) : m_faces(std::move(faces)) {}

CarriedFonts::~CarriedFonts()
{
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
    if (m_installed)
        return;
    m_installed = true;
    // The font database keeps its own copy of each face.
    const QList<QByteArray> faces = std::exchange(m_faces, {});
    QStringList carried;
    for (const QByteArray &face : faces) {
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
