#pragma once

// A state signed in as Anna on a fresh test server, with the ways the
// settings tests look at what reached the server and what an operation
// ended with.

#include "../session/app_state_test_support.h"

#include "l10n/tr.h"
#include "state/wait_guard.h"
#include "storage/secure_storage.h"
#include "utils/storage_errors.h"

#include <QtCore/QFile>

namespace velmina::testing {

class SettingsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }

    void fault(const char *route, Json more = Json::object())
    {
        more["route"] = route;
        control.post(QStringLiteral("/__test/fault"), more);
    }

    // Starts the task and, while the server holds its answer, makes Boris
    // the current account; whether the task then ended as a stale answer
    // (nothing applied after its wait) rather than with a value or another
    // failure.
    template <typename T>
    bool endsStaleAfterSwitch(QCoro::Task<T> task)
    {
        return endsStale(std::move(task), [&] { signIn(kBoris, tokensFor(kBoris)); });
    }

    // The text of the StateError the task fails with; none when it did not.
    template <typename T>
    std::optional<QString> failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }
    std::optional<QString> failureOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }

    // The preferences file as written, so a test can tell a secret never
    // reached it.
    QByteArray preferencesText()
    {
        QFile file(dataDir.path() + QStringLiteral("/preferences.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

};

} // namespace velmina::testing
