// Books made to take the reader's memory: each opens within the memory model
// or ends with "Out of memory", never with a crash; a chapter too large for
// the text box shows a message instead of being laid out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QToolButton>

#include <fstream>

#include "common/book_fixture.h"
#include "common/hostile_books.h"
#include "richtext/rich_edit.h"
#include "common/sanitizers.h"
#include "common/scripted_modal.h"
#include "storage/messages.h"
#include "support/modal.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using testing::BookSpec;
using testing::HostileBooks;
using testing::TempFolder;
using testing::kAddressSanitizer;

// The address space this process holds now, in bytes.
std::size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<std::size_t>(std::atol(line.c_str() + 7)) << 10;
  }
  return 0;
}

// Opens the book in a child process whose address space may grow by at most
// `allowance` bytes; the child reports the load's status text. Empty when the
// child did not end normally (a crash, a signal).
std::string StatusUnderLimit(const std::string& path, std::size_t allowance) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const rlimit limit{AddressSpace() + allowance, AddressSpace() + allowance};
    ::setrlimit(RLIMIT_AS, &limit);
    std::string status;
    {
      TScriptedModal modal;
      ScopedModal scope(modal);
      TTomel viewer;
      viewer.SetReadOnlyMode(true);
      viewer.LoadFromFile(path);
      status = viewer.StatusText;
    }
    const ssize_t written = ::write(fds[1], status.data(), status.size());
    ::_exit(written == static_cast<ssize_t>(status.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string status;
  char buffer[256];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) status.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int wait = 0;
  ::waitpid(pid, &wait, 0);
  return WIFEXITED(wait) && WEXITSTATUS(wait) == 0 ? status : std::string();
}

// With half a gigabyte to spare, a book that inflates to a gigabyte ends with
// "Out of memory"; one whose size lies only in a label opens.
TEST(HostileBooks, EndInOutOfMemoryUnderALimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  TempFolder folder;
  for (const auto& c : HostileBooks()) {
    const std::string path = folder.Write("hostile", c.make());
    EXPECT_EQ(StatusUnderLimit(path, std::size_t{512} << 20), c.statusUnderLimit) << c.what;
  }
}

// A chapter longer than the text box holds is not laid out: the box says so,
// takes no input, and the other chapters show as usual.
TEST(HostileBooks, AChapterTooLargeForTheBoxShowsAMessage) {
  TScriptedModal modal;
  ScopedModal scope(modal);
  TempFolder folder;
  BookSpec book;
  book.chapters = {{"Huge", std::string(richtext::TRichEdit::kDefaultMaxLength + 10, 'x')}, {"Small", "A line."}};
  TTomel viewer;
  viewer.SetReadOnlyMode(true);
  ASSERT_TRUE(viewer.LoadFromFile(folder.Write("Book", book.Bytes()))) << viewer.StatusText;
  EXPECT_EQ(viewer.CurrentChapter(), 0);
  EXPECT_EQ(viewer.TextEdit()->Text(), QString::fromUtf8(msg::kChapterTooLarge.data(),
                                                           static_cast<qsizetype>(msg::kChapterTooLarge.size())));
  EXPECT_FALSE(viewer.TextEdit()->isEnabled());
  viewer.GoNext();
  EXPECT_EQ(viewer.TextEdit()->Text(), QStringLiteral("A line."));
  EXPECT_TRUE(viewer.TextEdit()->isEnabled());
}

}  // namespace
}  // namespace tomel
