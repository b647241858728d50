#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/open_document.h"

namespace tomel {
namespace {

namespace fs = std::filesystem;

// A program is started with an argument vector and its own folder as working
// directory: spaces, quotes and shell characters reach it unchanged.
TEST(OpenDocument, ProgramsGetTheirArgumentsVerbatim) {
  const fs::path folder = fs::temp_directory_path() / ("tomel-open-" + std::to_string(::getpid())) / "a folder";
  fs::create_directories(folder);
  const fs::path program = folder / "stand in";
  const fs::path report = folder.parent_path() / "report";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << report.string()
           << ".tmp' && mv '" << report.string() << ".tmp' '" << report.string() << "'\n";
  }
  ::chmod(program.c_str(), 0755);
  const std::string argument = "/books/My \"Story\"; rm -rf $HOME";
  ASSERT_TRUE(OpenDocument(program.string(), {argument}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) QThread::msleep(20);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), folder.string() + "\n" + argument + "\n");
  fs::remove_all(folder.parent_path());
}

TEST(OpenDocument, NothingToOpen) { EXPECT_FALSE(OpenDocument("")); }

}  // namespace
}  // namespace tomel
