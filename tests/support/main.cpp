// Test programs run with a Qt application object (offscreen platform for
// windows) so that queued signals, timers and database events are delivered.
#include "dbkit.h"

#include <QApplication>

#include <gtest/gtest.h>

// A test program that needs the workstation's own application object
// defines this function; the others get a plain QApplication.
__attribute__((weak)) QApplication* createTestApplication(int& argc, char** argv)
{
    return new QApplication(argc, argv);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication* app = createTestApplication(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete app;
    return rc;
}
