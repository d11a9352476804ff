// The application tests run with a QApplication on Qt's offscreen platform;
// every box is answered without a user. Each test that runs the program
// points its folders into a scratch folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <QApplication>

#include "WizardDoubles.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Screenshots (scripts/screenshots) draw on the display they are given.
    setenv("QT_QPA_PLATFORM", "offscreen", std::getenv("BRIMVEL_SCREENSHOT_DIR") ? 0 : 1);
    setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
    QApplication application(argc, argv);
    // A main window asks for the wizard at a user's first start; no test
    // waits on a real modal wizard unless it runs one itself.
    apptest::ScriptedWizardRunner closedWizard(-1);
    return RUN_ALL_TESTS();
}
