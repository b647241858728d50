// What a portable book carries: the machine's Qt libraries in an order in
// which each loads after those it needs, without what a desktop already has.
#include <gtest/gtest.h>

#include <QLibraryInfo>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/elf_needs.h"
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

}  // namespace
}  // namespace tomel::authoring
