#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "storage/huge_pages.h"

namespace tomel {
namespace {

constexpr const char* kMadvise = "always [madvise] never\n";

TEST(HugePages, TunablesForARestart) {
  const std::string longValue(5000, 'x');
  struct Case {
    const char* what;
    const char* policy;
    const char* tunables;
    const char* expected;  // null: no restart
  } cases[] = {
      {"none set", kMadvise, nullptr, "glibc.malloc.hugetlb=1"},
      {"set empty", kMadvise, "", "glibc.malloc.hugetlb=1"},
      {"others kept in front", kMadvise, "glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      {"the user's own choice stands", kMadvise, "glibc.malloc.hugetlb=0", nullptr},
      {"the kernel gives them to all", "[always] madvise never\n", nullptr, nullptr},
      {"the kernel gives none", "always madvise [never]\n", nullptr, nullptr},
      {"no policy", "", nullptr, nullptr},
      {"too long to pass", kMadvise, longValue.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    char out[4096] = "untouched";
    const bool restart = HugePagesTunables(c.policy, c.tunables, out, sizeof out);
    EXPECT_EQ(restart, c.expected != nullptr) << c.what;
    EXPECT_STREQ(out, c.expected ? c.expected : "untouched") << c.what;
  }
}

std::optional<std::string> Tunables() {
  const char* value = std::getenv("GLIBC_TUNABLES");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetTunables(const std::optional<std::string>& value) {
  if (value) {
    ::setenv("GLIBC_TUNABLES", value->c_str(), 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
}

// What a restart starts with, and what the restarted process puts back for
// the programs it starts: the environment exactly as it was. Under any other
// policy than "[madvise]" nothing changes. The policy is given, so this holds
// whatever the kernel running the test has.
TEST(HugePages, TheRestartedProcessGetsTheEnvironmentBack) {
  const std::optional<std::string> saved = Tunables();
  for (const char* policy : {kMadvise, "[always] madvise never\n", "always madvise [never]\n", ""}) {
    for (const std::optional<std::string>& before :
         {std::optional<std::string>(), std::optional<std::string>("glibc.malloc.check=3")}) {
      SCOPED_TRACE(std::string("policy \"") + policy + "\", GLIBC_TUNABLES " + before.value_or("unset"));
      SetTunables(before);
      EXPECT_FALSE(ForgetHugePagesRestart()) << "no restart has happened";
      if (std::strcmp(policy, kMadvise) != 0) {
        EXPECT_FALSE(PrepareHugePagesRestart(policy));
        EXPECT_EQ(Tunables(), before) << "no restart: nothing changes";
        EXPECT_FALSE(ForgetHugePagesRestart());
        continue;
      }
      ASSERT_TRUE(PrepareHugePagesRestart(policy));
      ASSERT_TRUE(Tunables());
      EXPECT_NE(Tunables()->find("glibc.malloc.hugetlb=1"), std::string::npos);
      EXPECT_FALSE(PrepareHugePagesRestart(policy)) << "a restarted process never restarts again";
      EXPECT_TRUE(ForgetHugePagesRestart());
      EXPECT_EQ(Tunables(), before);
      EXPECT_FALSE(ForgetHugePagesRestart());
      EXPECT_EQ(Tunables(), before);
    }
  }
  SetTunables(saved);
}

// The kernel's own policy, read from its file, never leaves a note behind
// once the restart has been forgotten.
TEST(HugePages, ThisKernelsPolicyLeavesTheEnvironmentAsItWas) {
  const std::optional<std::string> saved = Tunables();
  if (PrepareHugePagesRestart()) {
    EXPECT_TRUE(ForgetHugePagesRestart());
  }
  EXPECT_EQ(Tunables(), saved);
  EXPECT_FALSE(ForgetHugePagesRestart());
}

}  // namespace
}  // namespace tomel
