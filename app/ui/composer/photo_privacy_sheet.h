#pragma once

// "Данные в фото": what the chosen photos carry, the switch that removes
// it before sending and the kinds to remove (stored at once for the
// account, in LocalChatOptions). The check reads the first ten photos one
// after another on a worker and never updates a closed sheet.

#include "state/media/photo_privacy.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVariantAnimation;

namespace velmina {

class LocalChatOptions;
class VelminaSwitchListTile;

class PhotoPrivacySheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInspectedLimit = 10;
    // One photo's findings; run on a worker.
    using Inspect = std::function<PhotoDataScan(const QString &path)>;

    PhotoPrivacySheet(bool enabled, LocalChatOptions &options, std::optional<QString> scope, QStringList paths,
                      Inspect inspect = {}, QWidget *parent = nullptr);
    ~PhotoPrivacySheet() override;

    bool enabled() const { return m_enabled; }
    bool isChecking() const { return !m_found.has_value(); }
    const std::optional<PhotoDataScan> &found() const { return m_found; }
    QString subtitle() const;
    VelminaSwitchListTile *masterRow() const { return m_master; }
    VelminaSwitchListTile *kindRow(PhotoData kind) const;
    QWidget *kindRows() const { return m_kinds; }
    QWidget *doneButton() const { return m_done; }
    double rowsOpacity() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> scan();
    void rebuild();
    void setEnabled(bool enabled);

    bool m_enabled;
    LocalChatOptions &m_options;
    std::optional<QString> m_scope;
    QStringList m_paths;
    Inspect m_inspect;
    std::optional<PhotoDataScan> m_found;
    QLabel *m_subtitle = nullptr;
    VelminaSwitchListTile *m_master = nullptr;
    QWidget *m_kinds = nullptr;
    QList<VelminaSwitchListTile *> m_kindRows;
    QWidget *m_done = nullptr;
    QVariantAnimation *m_fade = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheet over the context's window; the switch's value when closed with
// "Готово", none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showPhotoPrivacySheet(const QWidget *context, bool enabled, LocalChatOptions &options,
                                                       std::optional<QString> scope, QStringList paths,
                                                       PhotoPrivacySheet::Inspect inspect = {});

} // namespace velmina
