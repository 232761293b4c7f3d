#pragma once

// Where painted views get network pictures from. A view asks at every
// paint; until the picture has arrived the answer is a null image and the
// view draws its placeholder. The source says `changed()` when a picture
// arrives so the views showing it repaint.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace velmina {

class PictureSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The picture at `url`, decoded to fit `pixels` × `pixels` device
    // pixels when it is not animated; null until it has arrived.
    virtual QImage picture(const QString &url, int pixels) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace velmina
