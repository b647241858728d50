// What a portable book carries: the machine's Qt libraries in an order in
// which each loads after those it needs, without what a desktop already has;
// the read-aloud plugin, when it is built, with the library it needs beside it.
#include <gtest/gtest.h>

#include <QLibraryInfo>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/elf_needs.h"
#include "authoring/reader_program.h"
#include "authoring/runtime_gather.h"
#include "storage/file_read.h"

namespace tomel::authoring {
namespace {

TEST(PortableRuntime, LibrariesLoadAfterThoseTheyNeed) {
  const std::string folder = QLibraryInfo::path(QLibraryInfo::LibrariesPath).toStdString();
  std::vector<std::pair<std::string, std::string>> libraries;
  // Listed so that no library comes after one it needs.
  for (const char* name : {"libQt6Widgets.so.6", "libQt6Core.so.6", "libQt6Gui.so.6", "libQt6DBus.so.6"}) {
    std::string bytes, error;
    ASSERT_TRUE(ReadWholeFile(folder + "/" + name, bytes, error)) << name << ": " << error;
    libraries.emplace_back(name, std::move(bytes));
  }
  std::vector<std::string> order;
  ASSERT_TRUE(LoadOrder(libraries, order).Ok());
  ASSERT_EQ(order.size(), libraries.size());
  const auto place = [&order](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  for (const auto& [name, bytes] : libraries) {
    TElfNeeds needs;
    ASSERT_TRUE(ReadElfNeeds(bytes, needs));
    EXPECT_EQ(needs.soname, name);
    for (const std::string& needed : needs.needed) {
      if (place(needed) < static_cast<long>(order.size())) {
        EXPECT_LT(place(needed), place(name)) << name << " needs " << needed;
      }
    }
  }
}

TEST(PortableRuntime, CarriesNothingADesktopHas) {
  for (const char* have : {"libc.so.6", "libstdc++.so.6", "libX11.so.6", "libfontconfig.so.1", "libglib-2.0.so.0"}) {
    EXPECT_TRUE(DesktopHasLibrary(have)) << have;
  }
  for (const char* lack : {"libQt6Core.so.6", "libQt6XcbQpa.so.6", "libxcb-icccm.so.4", "libpcre2-16.so.0"}) {
    EXPECT_FALSE(DesktopHasLibrary(lack)) << lack;
  }
  EXPECT_FALSE(ReadElfNeeds("not an ELF file", *std::make_unique<TElfNeeds>()));
}

TEST(PortableRuntime, RefusesWhatCannotBeOrdered) {
  std::vector<std::string> order;
  const TResult result = LoadOrder({{"libnot.so.1", "not an ELF file"}}, order);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.Line(), "libnot.so.1: not a shared library this tool can read");
}

const TRuntimeInput* FileAt(const TGatheredRuntime& runtime, const std::string& path) {
  for (const TRuntimeInput& file : runtime.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

// One gathering with the plugin, one without: the reading's files come and go
// with it, load only when it is used, and bring their licences; Qt's speech
// engines come when a desktop has what they need (speech-dispatcher's client),
// not when they need more (flite's Qt Multimedia and voices).
TEST(PortableRuntime, CarriesTheReadAloudPluginWhenThereIsOne) {
  const std::string qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  const std::string plugin = FindSpeechPlugin(qtPlugins);
  if (plugin.empty()) GTEST_SKIP() << "the read-aloud plugin is not built (Debian package qt6-speech-dev)";
  TGatheredRuntime with;
  ASSERT_TRUE(GatherQtRuntime(with, plugin).Ok());
  const TRuntimeInput* carried = FileAt(with, "plugins/tomel/tomel-speech.so");
  ASSERT_NE(carried, nullptr);
  std::string bytes, error;
  ASSERT_TRUE(ReadWholeFile(plugin, bytes, error)) << error;
  EXPECT_TRUE(carried->bytes == bytes);
  const TRuntimeInput* library = FileAt(with, "plugins/tomel/libQt6TextToSpeech.so.6");
  ASSERT_NE(library, nullptr) << "Qt's text-to-speech is not beside the plugin";
  EXPECT_EQ(library->kind, TRuntimeKind::Plugin);
  EXPECT_EQ(FileAt(with, "lib/libQt6TextToSpeech.so.6"), nullptr) << "loaded at every start";
  const struct {
    const char* engine;
    bool carried;
  } kEngines[] = {{"libqtexttospeech_speechd.so", true}, {"libqtexttospeech_flite.so", false}};
  for (const auto& engine : kEngines) {
    if (!FileIsPresent(qtPlugins + "/texttospeech/" + engine.engine)) continue;
    EXPECT_EQ(FileAt(with, std::string("plugins/texttospeech/") + engine.engine) != nullptr, engine.carried)
        << engine.engine;
  }
  const TRuntimeInput* packages = FileAt(with, "licenses/PACKAGES");
  ASSERT_NE(packages, nullptr);
  EXPECT_NE(packages->bytes.find("libqt6texttospeech6 "), std::string::npos) << packages->bytes;

  TGatheredRuntime without;
  ASSERT_TRUE(GatherQtRuntime(without, "").Ok());
  for (const TRuntimeInput& file : without.files) {
    EXPECT_NE(file.path.rfind("plugins/tomel/", 0), 0u) << file.path;
    EXPECT_NE(file.path.rfind("plugins/texttospeech/", 0), 0u) << file.path;
  }
}

}  // namespace
}  // namespace tomel::authoring
