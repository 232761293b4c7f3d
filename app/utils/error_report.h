#pragma once

#include <QtCore/QString>
#include <exception>
#include <functional>

namespace velmina {

// What the log and the error views need of a failure.
struct ErrorInfo {
    QString typeName;
    QString message;
    QString stackTrace;
};

// Describes a caught exception: its demangled type name and what().
ErrorInfo describeException(std::exception_ptr error);
// The calling thread's stack, one frame a line (best effort).
QString currentStackTrace();

// Where errors that escape everything go. The entry point installs the
// start-up guard's reporter here; until then errors are logged as is.
using UncaughtErrorHandler = std::function<void(const ErrorInfo &)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaught(const ErrorInfo &info);
void reportUncaught(std::exception_ptr error);

// The framework's error report: an error with the name of the library that
// reports it. Before the start-up installs its handler, the default one
// writes a plain description to the debug output (which is the log once it
// is open).
struct FrameworkErrorDetails {
    ErrorInfo error;
    QString library;
};
using FrameworkErrorHandler = std::function<void(const FrameworkErrorDetails &)>;
void setFrameworkErrorHandler(FrameworkErrorHandler handler);
void presentFrameworkError(const FrameworkErrorDetails &details);
// The shipped program's handler: logs the error under the library's name.
void presentErrorForBuildMode(const FrameworkErrorDetails &details);

} // namespace velmina
