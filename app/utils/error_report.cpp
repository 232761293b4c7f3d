/*
 * Turns exceptions into a type name, a message and a stack text, and hands them to one of two
 * process-wide handler slots. reportUncaught uses one slot and presentFrameworkError the other;
 * each falls back to its own plain output while its slot is empty. The slots are read and replaced
 * without a lock, so a handler belongs in place before other threads report.
 */
#include "utils/error_report.h"

#include "utils/windows_log.h"

#include <QtCore/QDebug>
#include <QtCore/QStringList>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif
#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VELMINA_HAS_EXECINFO 1
#endif

namespace velmina {

namespace {

QString demangle(const char *name)
{
#if defined(__GNUC__)
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && result)
        return QString::fromUtf8(result.get());
#endif
    return QString::fromUtf8(name);
}

UncaughtErrorHandler &handlerSlot()
{
    // Built on first use, so a handler can be set even while globals elsewhere are still being
    // constructed.
    static UncaughtErrorHandler handler;
    return handler;
}

FrameworkErrorHandler &frameworkHandlerSlot()
{
    static FrameworkErrorHandler handler;
    return handler;
}

} // namespace

ErrorInfo describeException(std::exception_ptr error)
{
    ErrorInfo info;
    // This is the stack of the describing call, not of the place that threw.
    info.stackTrace = currentStackTrace();
    try {
        // Rethrowing a null exception_ptr is undefined, so null skips to the name "Error" with an
        // empty message.
        if (error)
            std::rethrow_exception(error);
        info.typeName = QStringLiteral("Error");
    } catch (const std::exception &e) {
        info.typeName = demangle(typeid(e).name());
        info.message = QString::fromUtf8(e.what());
    } catch (...) {
#if defined(__GNUC__)
        // For a thrown value outside std::exception, such as an int, only the type can be told;
        // the message stays empty.
        if (const std::type_info *type = abi::__cxa_current_exception_type())
            info.typeName = demangle(type->name());
        else
#endif
            info.typeName = QStringLiteral("unknown");
    }
    return info;
}

QString currentStackTrace()
{
#ifdef VELMINA_HAS_EXECINFO
    void *frames[48];
    const int count = backtrace(frames, 48);
    std::unique_ptr<char *, void (*)(void *)> symbols(backtrace_symbols(frames, count), std::free);
    QStringList lines;
    // Frame 0 is this function and is skipped, so its caller prints as #0. If the symbol lookup
    // fails, the result is empty.
    for (int i = 1; symbols && i < count; ++i)
        lines.append(QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromUtf8(symbols.get()[i])));
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

void reportUncaught(const ErrorInfo &info)
{
    if (const auto &handler = handlerSlot())
        handler(info);
    else
        logErrorWithStack(info.typeName, info.message, info.stackTrace, QStringLiteral("uncaught"));
}

void reportUncaught(std::exception_ptr error)
{
    reportUncaught(describeException(error));
}

void setFrameworkErrorHandler(FrameworkErrorHandler handler)
{
    frameworkHandlerSlot() = std::move(handler);
}

void presentFrameworkError(const FrameworkErrorDetails &details)
{
    if (const auto &handler = frameworkHandlerSlot()) {
        handler(details);
        return;
    }
    qInfo().noquote() << QStringLiteral("Exception caught by %1: %2: %3")
                             .arg(details.library, details.error.typeName, details.error.message);
}

void presentErrorForBuildMode(const FrameworkErrorDetails &details)
{
    logErrorWithStack(details.error.typeName, details.error.message, details.error.stackTrace, details.library);
}

} // namespace velmina
