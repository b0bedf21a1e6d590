// main() of the Qt device tests: a QGuiApplication, on the offscreen
// platform when there is no display (Qt text needs an application; drawing
// without text does not). DAZO_TEST_NO_QAPP=1 leaves the application out,
// for the tests that run themselves again in a child process to see what
// the device does without one.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* noApp = std::getenv("DAZO_TEST_NO_QAPP");
  std::unique_ptr<QGuiApplication> app;
  if (!noApp || std::strcmp(noApp, "1") != 0) app.reset(new QGuiApplication(argc, argv));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
