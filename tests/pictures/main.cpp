// Test entry: the picture tests paint and use the clipboard, which need a
// QGuiApplication. They never need a screen, so the offscreen platform is the
// default (also while CTest lists the tests).
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
