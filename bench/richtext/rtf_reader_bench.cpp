// Throughput of the RTF reader on the test corpus:
// - RTF to plain text, against `unrtf --text` on the same files (run as the
//   program it is, one process per file; skipped when unrtf is not installed);
// - RTF to a QTextDocument, against QTextDocument::setHtml of the same content
//   (the HTML Qt itself writes for the loaded document).
// "large" runs use one file made of the corpus files' bodies repeated, so that
// starting a process weighs less in unrtf's figure. Files with \bin data are
// left out: unrtf stops reading at them. unrtf runs with --nopict in a
// temporary folder, so it writes no picture files.
#include "richtext/rtf_reader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  std::string path;
  std::string bytes;
};

QTemporaryDir& WorkDir() {
  static QTemporaryDir dir;
  return dir;
}

std::vector<Sample>& Corpus() {
  static std::vector<Sample> files = [] {
    std::vector<Sample> out;
    QDir dir(QStringLiteral(TOMEL_TEST_DATA "/richtext"));
    for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
      if (name.startsWith(QLatin1String("malformed")) || name.startsWith(QLatin1String("truncated"))) continue;
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      QByteArray bytes = file.readAll();
      if (bytes.contains("\\bin")) continue;
      out.push_back({file.fileName().toStdString(), bytes.toStdString()});
    }
    return out;
  }();
  return files;
}

// One RTF file holding the bodies of the corpus files many times over.
Sample& Large() {
  static Sample large = [] {
    // Each file, without its "{\rtf1", becomes a group of one big document.
    std::string body;
    for (const Sample& s : Corpus()) {
      if (s.bytes.starts_with("{\\rtf1")) body += "{" + s.bytes.substr(6) + "\n";
    }
    std::string text = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n";
    while (text.size() < 2'000'000) text += body;
    text += "}";
    std::string path = WorkDir().filePath(QStringLiteral("large.rtf")).toStdString();
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly)) file.write(text.data(), qint64(text.size()));
    return Sample{path, text};
  }();
  return large;
}

int64_t TotalBytes(const std::vector<Sample>& files) {
  int64_t total = 0;
  for (const Sample& s : files) total += int64_t(s.bytes.size());
  return total;
}

std::string UnrtfPath() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    std::string path = std::string(dir) + "unrtf";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Runs `unrtf --nopict --text path` in the work folder, its output thrown away.
bool RunUnrtf(const std::string& unrtf, const std::string& path) {
  static const std::string folder = WorkDir().path().toStdString();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string arg0 = "unrtf", arg1 = "--nopict", arg2 = "--text";
  std::string arg3 = path;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, unrtf.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status);
}

std::vector<Sample> Pick(bool large) { return large ? std::vector<Sample>{Large()} : Corpus(); }

void BM_PlainText(benchmark::State& state) {
  std::vector<Sample> files = Pick(state.range(0) != 0);
  for (auto _ : state) {
    for (const Sample& s : files) benchmark::DoNotOptimize(tomel::richtext::PlainText(s.bytes));
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(files));
}

void BM_UnrtfText(benchmark::State& state) {
  std::string unrtf = UnrtfPath();
  if (unrtf.empty()) {
    state.SkipWithError("unrtf is not installed");
    return;
  }
  std::vector<Sample> files = Pick(state.range(0) != 0);
  for (auto _ : state) {
    for (const Sample& s : files) {
      if (!RunUnrtf(unrtf, s.path)) {
        state.SkipWithError("unrtf failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(files));
}

void BM_LoadDocument(benchmark::State& state) {
  std::vector<Sample> files = Pick(state.range(0) != 0);
  QTextCharFormat format;
  QTextDocument document;
  for (auto _ : state) {
    for (const Sample& s : files) tomel::richtext::LoadDocument(document, s.bytes, format);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(files));
}

void BM_SetHtml(benchmark::State& state) {
  std::vector<Sample> files = Pick(state.range(0) != 0);
  std::vector<QString> html;
  int64_t bytes = 0;
  for (const Sample& s : files) {
    QTextDocument document;
    tomel::richtext::LoadDocument(document, s.bytes, QTextCharFormat());
    html.push_back(document.toHtml());
    bytes += int64_t(s.bytes.size());
  }
  QTextDocument document;
  for (auto _ : state) {
    for (const QString& h : html) document.setHtml(h);
  }
  // Counted in RTF bytes, so the two figures compare the same content.
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_PlainText)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnrtfText)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDocument)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetHtml)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
