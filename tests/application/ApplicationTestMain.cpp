// The application tests run with a QApplication on Qt's offscreen platform;
// every box is answered without a user. Each test that runs the program
// points its folders into a scratch folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Screenshots (scripts/screenshots) draw on the display they are given.
    setenv("QT_QPA_PLATFORM", "offscreen", std::getenv("BRIMVEL_SCREENSHOT_DIR") ? 0 : 1);
    setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
    // A program started here checks for updates at a local port nothing
    // listens on, never at the real server.
    setenv("BRIMVEL_UPDATE_SERVER", "127.0.0.1:9", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
