// The main() of every test program: a QApplication on the offscreen platform
// (CTest runs the programs where there may be no display) and
// private XDG folders, so that no test reads or writes the user's own files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/services.h"

int main(int argc, char** argv) {
  // Tests never need a real display; CTest runs them where there may be none.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  // The settings folder lives below the configuration home: give the run a
  // private one, so no test reads or writes the user's own settings.
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("tomel-tests-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "config");
  fs::create_directories(home / "data");
  fs::create_directories(home / "state");
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);

  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  tomel::RunEndSteps();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return result;
}
