// The shared entry of the window tests: one QApplication for every test, on Qt's offscreen
// platform unless the environment names another.
#include <gtest/gtest.h>
#include <QApplication>

#include "application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    mirevant::PrepareApplication();
    return RUN_ALL_TESTS();
}
