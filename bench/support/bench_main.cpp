// The benches' entry point: Qt's event loop objects need an application.

#include "run_benchmarks.h"

#include <QtCore/QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
