/*
 * Supplies the shared parts of the sign-in screens: input fields, text links, back buttons, the
 * scrolling page frame and the navigation steps around them. Colours are looked up from the widget
 * inside callbacks, not fixed at creation, so each part follows the theme it sits in. The
 * navigator is likewise looked up at the moment of use, and each function that needs it copes with
 * finding none.
 */
#include "ui/auth/auth_form.h"
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QScrollArea>
#include "ui/widgets/velmina_headers.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QLineEdit>

namespace velmina {

AuthTextField *makeAuthField(const QString &hint, const QString &label, const VelminaIcon &icon)
{
    // Hands over a builder that reads the colours of whichever widget it is given. The strings and
    // the icon are captured by value, so the caller's arguments needn't outlive this call.
    return new AuthTextField([hint, label, icon](const QWidget *w) {
        return authInputDecoration(w, VelminaColors::of(w), hint, label, icon);
    });
}

QToolButton *addPasswordToggle(AuthTextField *field, const QString &showTip, const QString &hideTip)
{
    auto *toggle = new QToolButton;
    toggle->setAutoRaise(true);
    // A click on the toggle leaves the keyboard focus, and with it the cursor, in the password
    // field.
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setObjectName(QStringLiteral("PasswordToggle"));
    toggle->setIconSize({20, 20});
    toggle->setFixedSize(40, 40);
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Reads the state from the field's echo mode and keeps no flag of its own, so icon and tip
    // can't drift from what the field shows.
    auto sync = [field, toggle, showTip, hideTip] {
        const bool hidden = field->edit()->echoMode() == QLineEdit::Password;
        toggle->setToolTip(hidden ? (showTip.isEmpty() ? l10n::tr(QStringLiteral("Показать пароль")) : showTip)
                                  : (hideTip.isEmpty() ? l10n::tr(QStringLiteral("Скрыть пароль")) : hideTip));
        toggle->setIcon(QIcon(VelminaIcons::pixmap(hidden ? iconly(0xE932) : iconly(0xE950), 20,
                                                   VelminaColors::of(field).textSec, field->devicePixelRatioF())));
    };
    // Set before the first sync, which would otherwise show the icon and tip for a visible
    // password.
    field->setObscured(true);
    QObject::connect(toggle, &QToolButton::clicked, field, [field, sync] {
        // The comparison gives the opposite of the current state: a hidden password yields false
        // and is shown, a visible one yields true.
        field->setObscured(field->edit()->echoMode() != QLineEdit::Password);
        sync();
    });
    field->setSuffix(toggle);
    whenThemed(toggle, [sync](QWidget *) { sync(); });
    return toggle;
}

QToolButton *makeTextLink(const QString &text, double size, int weight, bool accent)
{
    auto *link = new QToolButton;
    link->setText(text);
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolButtonStyle(Qt::ToolButtonTextOnly);
    whenThemed(link, [size, weight, accent](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        const MediaSettings *media = MediaSettings::nearest(w);
        QFont font = themeOf(w).bodyFont(media ? media->textScaler().factor() : 1.0);
        // Sets the final size, scaled by the text factor: 14 at a factor of 1.5 gives 21 pixels.
        // Without media settings the factor is 1.
        font.setPixelSize(qRound(size * (media ? media->textScaler().factor() : 1.0)));
        font.setWeight(QFont::Weight(weight));
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, accent ? colors.accent : colors.textSec);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors.mutedText());
        w->setPalette(palette);
    });
    return link;
}

// Suited to a check after a wait: the QPointer turns null once the screen is destroyed, and that
// counts as not shown.
bool isShownAndCurrent(const QPointer<QWidget> &screen)
{
    // A screen taken out of the tree (the gate replaced it) is gone.
    if (!screen || (!screen->parentWidget() && !screen->isVisible()))
        return false;
    Navigator *navigator = Navigator::of(screen);
    // With no navigator, or no page of its own in it, the screen can't be covered by another page
    // and so counts as current.
    if (!navigator)
        return true;
    QWidget *page = navigator->routePageOf(screen);
    return !page || navigator->top() == page;
}

QWidget *makeLaterSignInPage(const QString &name, const QString &title)
{
    return new PlaceholderScreen({.name = name, .title = title, .withBack = true});
}

QToolButton *makeBackLink()
{
    auto *back = makeTextLink(l10n::tr(QStringLiteral("Назад")), 14, 500);
    // Replaces the text-only style set by makeTextLink, under which the icon wouldn't appear.
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setObjectName(QStringLiteral("AuthBackButton"));
    // Adds to the callback makeTextLink has registered: that one sets the font and the secondary
    // text colour, this one only the accent-coloured icon.
    whenThemed(back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(iconly(0xE908), 18, VelminaColors::of(w).accent, w->devicePixelRatioF())));
    });
    return back;
}

QToolButton *makeAppBarBack(QWidget *page)
{
    QToolButton *back = makeThemedIconButton(VelminaIcons::back(), 24, l10n::tr(QStringLiteral("Назад")));
    back->setObjectName(QStringLiteral("AuthAppBarBack"));
    // Out of the focus order, as the page's first control it would stand
    // framed on every opening; Escape goes back from the keyboard.
    back->setFocusPolicy(Qt::NoFocus);
    back->setAccessibleName(l10n::tr(QStringLiteral("Назад")));
    // With page as the context, the connection ends when the page is destroyed.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (Navigator *navigator = Navigator::of(page))
            spawnDetached([](QPointer<Navigator> n) -> QCoro::Task<> {
                if (n) {
                    // The task sits in a named local, so it lives in the coroutine frame for the
                    // whole wait. Popping may destroy the page and this button; neither is touched
                    // afterwards.
                    auto popping = n->maybePop();
                    co_await std::move(popping);
                }
            }(QPointer<Navigator>(navigator)));
    });
    return back;
}

// The page must not have a layout yet, since Qt refuses to install a second one.
void fillWithScrollingPage(QWidget *page, QWidget *bar, QWidget *body, int maxWidth)
{
    auto *scroll = new QScrollArea;
    // The content follows the viewport's width, so text wraps to fit; with the horizontal bar off,
    // anything wider would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the background behind the scroll area show through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new VelminaContentFrame(body, maxWidth));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, scroll));
}

void popAfterSignIn(QWidget *screen, bool addingAccount)
{
    // The gate may have taken the sign-in pages down already when the session
    // turned signed in; what was pushed since (the What's New page) stays.
    Navigator *navigator = Navigator::of(screen);
    if (!navigator || !navigator->holdsPageOf(screen))
        return;
    // Adding an account returns to the accounts page; any other sign-in goes back to the first
    // page of the stack.
    if (addingAccount)
        navigator->popUntil(QStringLiteral("/accounts"));
    else
        navigator->popToFirst();
}

} // namespace velmina
