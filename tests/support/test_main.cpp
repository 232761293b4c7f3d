// Shared main of the Qt test binaries: the offscreen platform is set before
// QApplication exists so that listing and running tests needs no display.
// On Windows the offscreen platform has no font database (the packaged fonts
// would not load), so the tests keep the windows platform there: their
// widgets are never shown, and under Wine it runs on the null display driver.

#include "support/test_server.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new velmina::testing::TestServerEnvironment);
    return RUN_ALL_TESTS();
}
