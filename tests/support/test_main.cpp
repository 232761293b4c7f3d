// Shared main of the Qt test binaries: the offscreen platform is set before
// QApplication exists so that listing and running tests needs no display.

#include "support/test_server.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new velmina::testing::TestServerEnvironment);
    return RUN_ALL_TESTS();
}
