// The entry point of benches that lay out or paint widgets: they need a
// widget application, and off screen unless told otherwise.

#include "run_benchmarks.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
