#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmina {

// The fonts the program carries (the *.ttf files of its folder), the
// application's for as long as this lives, and the families among them that
// stand in for the text families (Noto Sans, DejaVu Sans): the last
// fallbacks of every text style the theme builds, so that no character's
// face depends on what the system offers. The files (about 4.5 MB, a few
// milliseconds) are read when this is made; Qt's font database takes faces
// on the GUI thread only, and they are added there by `install`.
class CarriedFonts {
public:
    // Reads the folder's fonts; an empty folder carries none.
    explicit CarriedFonts(const QString &folder = QString());
    // Faces already read (`read`), installed by `install` all the same.
    explicit CarriedFonts(QList<QByteArray> faces);
    ~CarriedFonts();
    CarriedFonts(const CarriedFonts &) = delete;
    CarriedFonts &operator=(const CarriedFonts &) = delete;

    // On the GUI thread, before any text is laid out: adds the faces read.
    // Only the first call does anything.
    void install();
    // The fallback families among the installed fonts, in the order text
    // falls back on them; empty before `install`.
    const QStringList &fallbacks() const { return m_fallbacks; }

    // The faces of a folder, in the order of their names; on any thread.
    static QList<QByteArray> read(const QString &folder);

private:
    QList<QByteArray> m_faces;
    bool m_installed = false;
    QList<int> m_ids;
    QStringList m_fallbacks;
};

} // namespace velmina
