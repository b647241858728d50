/*
 * Tests OpenDocument, which either starts a program with arguments or hands an address to the
 * desktop. A shell script stands in for the program and records its working directory and
 * arguments in a report file. UrlRecorder takes the place of the desktop's handlers for mail and
 * web addresses, so the test sees the address OpenDocument passes on after filtering mail links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QThread>
#include <QUrl>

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
    // Writes to a .tmp file and renames it, so the report exists only once complete and the
    // polling below never reads it half-written.
    script << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << report.string()
           << ".tmp' && mv '" << report.string() << ".tmp' '" << report.string() << "'\n";
  }
  ::chmod(program.c_str(), 0755);
  // A shell would act on the quotes, the semicolon and $HOME; matching the report proves they
  // arrive as one plain argument.
  const std::string argument = "/books/My \"Story\"; rm -rf $HOME";
  ASSERT_TRUE(OpenDocument(program.string(), {argument}));
  // Polls for up to ten seconds, since the program runs on its own after OpenDocument returns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) QThread::msleep(20);
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), folder.string() + "\n" + argument + "\n");
  fs::remove_all(folder.parent_path());
}

// An empty target is refused.
TEST(OpenDocument, NothingToOpen) { EXPECT_FALSE(OpenDocument("")); }

// Records the addresses handed to the desktop instead of opening them.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Registering for each scheme makes QDesktopServices::openUrl call Open instead of starting a
  // program; the destructor removes the handlers again.
  UrlRecorder() {
    for (const char* scheme : {"mailto", "http", "https"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
  }
  ~UrlRecorder() override {
    for (const char* scheme : {"mailto", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QStringList opened;

 public slots:
  void Open(const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); }
};

// Only the address, the first subject and the first body are kept. Keys match ignoring case and
// come out lower-case, and the scheme is lower-cased. Encoded characters stay encoded, and to, cc,
// bcc, attach, other headers and any fragment are dropped.
TEST(OpenDocument, MailAddressesKeepOnlyAddressSubjectAndBody) {
  const struct {
    const char* link;
    const char* opened;
  } cases[] = {
      {"mailto:me@example.org", "mailto:me@example.org"},
      {"mailto:me@example.org?subject=Hi%20there&body=Dear%20me", "mailto:me@example.org?subject=Hi%20there&body=Dear%20me"},
      {"mailto:me@example.org?attach=/home/me/.ssh/id_rsa&subject=Hi", "mailto:me@example.org?subject=Hi"},
      {"mailto:me@example.org?Subject=A&cc=them@example.org&bcc=x@example.org&X-Header=1&body=B",
       "mailto:me@example.org?subject=A&body=B"},
      {"MAILTO:me@example.org?body=a%26attach%3Dx&subject=one&subject=two", "mailto:me@example.org?body=a%26attach%3Dx&subject=one"},
      {"mailto:a@example.org,b@example.org?to=c@example.org#part", "mailto:a@example.org,b@example.org"},
      // Other schemes pass as they are.
      {"https://example.org/a?attach=x#b", "https://example.org/a?attach=x#b"},
  };
  UrlRecorder recorder;
  for (const auto& c : cases) {
    recorder.opened.clear();
    EXPECT_TRUE(OpenDocument(c.link));
    EXPECT_EQ(recorder.opened, QStringList{QString::fromLatin1(c.opened)}) << c.link;
  }
}

}  // namespace
}  // namespace tomel

#include "open_document_test.moc"
