#pragma once

#include "ui/layout/navigator.h"

#include <QtCore/QString>
#include <functional>

namespace velmina {

// A screen whose area is not built yet: it carries the screen's name (as
// its object name, which tests and later areas find it by), shows the app's
// name, what the screen is for and a note; pushed ones have a way back.
class PlaceholderScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Options {
        QString name{};    // the screen's name in code, e.g. "LoginScreen"
        QString title{};   // what it is for, shown (translated by the caller)
        QString message{}; // shown under the title; empty: none
        bool withBack = false;
        // An action button instead of the way back (e.g. a retry).
        QString actionLabel = {};
        std::function<void()> onAction = {};
        bool busy = false; // a spinner above the title
    };

    explicit PlaceholderScreen(Options options, QWidget *parent = nullptr);
    const QString &screenName() const { return m_name; }

private:
    QString m_name;
};

// The winter settings page of the winter scope over `from`, pushed on the
// navigator that holds it (the appearance card and the chat list's winter
// announcement open it); the named stand-in outside a scope that builds it.
void pushWinterSettingsScreen(const QWidget *from);

} // namespace velmina
