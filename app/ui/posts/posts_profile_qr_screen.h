#pragma once

// A posts profile's public link as a QR card: the code of the "url" at
// the high error level on white, with the person's avatar in its middle
// when there is one, the name and the link under it. The card alone is
// shared as a PNG at three times its size with the link beside it; the
// link alone can be copied.

#include "ui/layout/navigator.h"
#include "state/posts/posts_api.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmina {

class ImageShare;
class PostsAvatar;
struct QrMatrix;

// The 250-square code of the link, white behind it; without a code, a
// line that says it is not available.
class PostsQrCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 250;
    static constexpr double kQuietMargin = 16;
    static constexpr int kAvatarSide = 38;
    explicit PostsQrCode(const QString &text, QWidget *parent = nullptr);
    ~PostsQrCode() override;
    bool hasCode() const;
    const QrMatrix *matrix() const { return m_matrix.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<QrMatrix> m_matrix;
};

class PostsProfileQrScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 300;

    // `api`: whose avatar pictures the card loads. `share`: none hands the
    // picture to the clipboard.
    PostsProfileQrScreen(const PostsApi &api, Json profile, ImageShare *share = nullptr, QWidget *parent = nullptr);
    ~PostsProfileQrScreen() override;

    // The card alone, as PNG at three times its logical size.
    QCoro::Task<> shareImage();
    void copyLink();

    QWidget *card() const { return m_card; }
    PostsQrCode *code() const { return m_code; }
    PostsAvatar *avatar() const { return m_avatar; }

private:
    Json m_profile;
    std::unique_ptr<ImageShare> m_ownShare;
    ImageShare *m_share;
    QWidget *m_card;
    PostsQrCode *m_code;
    PostsAvatar *m_avatar = nullptr;
};

} // namespace velmina
