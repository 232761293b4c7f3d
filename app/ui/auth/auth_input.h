#pragma once

// The look of a filled text field (`InputDecoration`), the two looks the app
// gives its forms, and the one composite field the sign-in forms are built
// from: fill, floating label, prefix icon, a trailing button, the outlines
// of its states, an error line under it and an input cap without a counter.

#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"

#include <QtCore/QMargins>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace velmina {

struct InputSide {
    double width = 0; // 0: no visible side
    QColor color;
    friend bool operator==(const InputSide &, const InputSide &) = default;
};

struct InputDecoration {
    std::optional<QString> label;
    QString hint;
    std::optional<VelminaIcon> prefixIcon;
    int prefixIconSize = 20;
    QColor prefixIconColor;
    double labelSize = 14;
    QColor labelColor;
    QColor floatingLabelColor;
    int floatingLabelWeight = 600;
    double hintSize = 15;
    QColor hintColor;
    bool dense = true;
    QMargins contentPadding{14, 12, 14, 12};
    QColor fill;
    double borderRadius = 16;
    InputSide border, enabledBorder, focusedBorder, errorBorder, focusedErrorBorder;

    // The side of the outline for the field's state.
    InputSide sideFor(bool enabled, bool focused, bool error) const;
};

struct AuthInputOptions {
    double borderRadius = 16;
    bool showLabel = true;
};

// Every field of the signed-out screens; the hint and label come translated.
InputDecoration authInputDecoration(const QWidget *context, const VelminaColors &colors, const QString &hint,
                                    const QString &label, const VelminaIcon &icon, AuthInputOptions options = {});

struct VelminaInputOptions {
    std::optional<QString> label = std::nullopt;
    std::optional<VelminaIcon> prefixIcon = std::nullopt;
    int prefixIconSize = 20;
    double borderRadius = 10;
    QMargins contentPadding{14, 12, 14, 12};
    bool dense = true;
};

// The app's plain filled field: no side until focused.
InputDecoration velminaInputDecoration(const QWidget *context, const VelminaColors &colors, const QString &hint,
                                       VelminaInputOptions options = {});

// One form field: a line edit drawn with a decoration, an optional trailing
// view, and the message of its check under it.
class AuthTextField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString &)>;
    // The decoration is made again whenever the theme may have changed.
    using DecorationFactory = std::function<InputDecoration(const QWidget *)>;

    explicit AuthTextField(DecorationFactory decoration, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // Further input is refused past the cap; no counter is shown.
    void setMaxLength(int length);
    void setObscured(bool obscured);
    // Masks an obscured text with this character instead of the style's own.
    void setMaskCharacter(QChar mask);
    // The typed text's size in pixels at text scale 1 and its letter
    // spacing; the field's height follows it.
    void setTextSize(double pixels, double letterSpacing = 0);
    void setSuffix(QWidget *suffix);
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Checks the text on every edit from now on.
    void setAutoValidate(bool on);
    // Runs the check and shows its message; true when it passed.
    bool validate();
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return m_error; }
    const InputDecoration &decoration() const { return m_decoration; }
    // Whether the label is drawn small above the text.
    bool labelFloats() const;
    InputSide currentSide() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textEdited();
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshDecoration();
    void relayout();
    int boxHeight() const;
    int labelSpace() const;

    void applyEditStyle();

    DecorationFactory m_factory;
    InputDecoration m_decoration;
    QChar m_mask;
    double m_textSize = 0; // 0: the body size, at least 15
    double m_letterSpacing = 0;
    QLineEdit *m_edit = nullptr;
    QWidget *m_suffix = nullptr;
    QLabel *m_errorLabel = nullptr;
    Validator m_validator;
    bool m_autoValidate = false;
    std::optional<QString> m_error;
};

} // namespace velmina
