/*
 * Converts a word-processor file to RTF by running LibreOffice, then makes its heading styles
 * visible to the RTF splitter and cuts the result into chapters. ImportWordProcessor drives this:
 * ConvertedRtf yields the RTF, MarkHeadings rewrites it from the style sheet, and
 * SplitRtfAtHeadings cuts the sections that become chapters. ControlAt and StyleNumberAt are the
 * small scanners MarkHeadings relies on.
 */
#include "authoring/word_processor.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QUrl>

#include <cctype>
#include <map>

#include "authoring/failure.h"
#include "richtext/chapter_tools.h"
#include "storage/book_model.h"
#include "storage/file_read.h"
#include "storage/text_helpers.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::authoring {
namespace {

// The RTF LibreOffice made of `path`, read back whole.
std::string ConvertedRtf(const std::string& path, std::size_t limit) {
  const std::string office = FindLibreOffice();
  if (office.empty()) throw TFailure(path, kNoLibreOffice);
  // Both folders and their contents are removed when these objects go out of scope, whether the
  // function returns or throws.
  QTemporaryDir profile;
  QTemporaryDir output;
  if (!profile.isValid() || !output.isValid()) throw TFailure(path, "no temporary folder for LibreOffice to work in");
  const QFileInfo input(PathText(path));
  QProcess process;
  process.setProgram(PathText(office));
  process.setArguments({QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                        QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"),
                        output.path(), input.absoluteFilePath()});
  // With stdin on the null device, LibreOffice cannot block waiting for input.
  process.setStandardInputFile(QProcess::nullDevice());
  // Merging stderr into stdout lets the single readAll below collect everything LibreOffice
  // printed, for the failure message.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  if (!process.waitForStarted()) throw TFailure(path, "LibreOffice (" + office + ") could not be started");
  if (!process.waitForFinished(kConversionTimeLimit)) {
    // The process is killed and then waited for, so it has ended before the temporary folders it
    // writes into are removed.
    process.kill();
    process.waitForFinished();
    throw TFailure(path, "LibreOffice took more than " + std::to_string(kConversionTimeLimit / 1000) +
                             " seconds to convert it; it was stopped");
  }
  // LibreOffice names its output after the input's complete base name, so "notes.v2.docx" becomes
  // "notes.v2.rtf".
  const std::string converted = PathBytes(QDir(output.path()).filePath(input.completeBaseName() + QStringLiteral(".rtf")));
  std::string rtf;
  std::string error;
  if (process.exitStatus() != QProcess::NormalExit || !FileIsPresent(converted)) {
    QString said = QString::fromLocal8Bit(process.readAll()).simplified();
    // The output is collapsed to single spaces and cut to 300 characters, so the message stays
    // short.
    if (said.size() > 300) said = said.left(300) + QStringLiteral("...");
    throw TFailure(path, "LibreOffice could not convert it" + (said.isEmpty() ? std::string() : " (" + EncodeText(said) + ")"));
  }
  if (!ReadInputFile(converted, TInputKind::kRegularFile, limit, rtf, error)) {
    throw TFailure(path, "LibreOffice's RTF " + error);
  }
  return rtf;
}

// Whether the backslash at `at` starts a control word (is not itself escaped).
bool ControlAt(const std::string& rtf, std::size_t at) {
  // Counts the backslashes directly before `at`; an odd count means the one at `at` is itself
  // escaped.
  std::size_t backslashes = 0;
  while (at >= backslashes + 1 && rtf[at - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 0;
}

// The number after "\\s" at `at` (the backslash), or -1 when none is there.
int StyleNumberAt(const std::string& rtf, std::size_t at, std::size_t& end) {
  end = at + 2;
  // Requires "\s" followed by a digit, so control words such as "\sb" or "\sa" are not taken for
  // styles.
  if (rtf.compare(at, 2, "\\s") != 0 || end >= rtf.size() || !std::isdigit(static_cast<unsigned char>(rtf[end]))) return -1;
  int number = 0;
  // Stops reading digits once the value reaches 100000, which keeps the int from overflowing.
  while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end])) && number < 100000) {
    number = number * 10 + (rtf[end++] - '0');
  }
  // A letter right after the digits means some other control word: "\s2 " gives 2 with `end` after
  // the "2", while "\s2x" gives -1.
  return end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end])) ? -1 : number;
}

// LibreOffice marks a heading by its paragraph style ("Heading 1"), and only
// sometimes by an outline level of the paragraph's own, which is what the RTF
// reader takes for a heading: gives every paragraph of a heading style its
// style's level (\\outlinelevel in the style, else the number of its name).
std::string MarkHeadings(const std::string& rtf) {
  const std::size_t sheet = rtf.find("{\\stylesheet");
  if (sheet == std::string::npos) return rtf;
  std::map<int, int> levels;  // style number -> outline level
  // The scan starts just inside the style sheet's brace at depth 1, so each style entry is a group
  // at depth 2.
  std::size_t at = sheet + 1;
  int depth = 1;
  std::size_t group = std::string::npos;
  static const QRegularExpression heading(QStringLiteral("heading\\s*([1-9])\\s*;?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression outline(QStringLiteral("\\\\outlinelevel([0-8])(?![0-9])"));
  for (; at < rtf.size() && depth > 0; ++at) {
    const char c = rtf[at];
    // Skipping the character after a backslash keeps an escaped brace from changing the depth.
    if (c == '\\') {
      ++at;  // an escaped character or the first letter of a control word
      continue;
    }
    if (c == '{' && ++depth == 2) group = at;
    if (c != '}') continue;
    if (depth-- == 2 && group != std::string::npos) {
      const std::string style = rtf.substr(group + 1, at - group - 1);
      std::size_t end = 0;
      const int number = style.starts_with("\\s") ? StyleNumberAt(style, 0, end) : -1;
      if (number >= 0) {
        const QString text = QString::fromLatin1(style.data(), static_cast<qsizetype>(style.size()));
        // An explicit \outlinelevel wins; otherwise a name such as "Heading 3;" gives level 2,
        // because outline levels count from 0.
        if (const QRegularExpressionMatch level = outline.match(text); level.hasMatch()) {
          levels[number] = level.captured(1).toInt();
        } else if (const QRegularExpressionMatch name = heading.match(text); name.hasMatch()) {
          levels[number] = name.captured(1).toInt() - 1;
        }
      }
      group = std::string::npos;
    }
  }
  if (levels.empty()) return rtf;
  // `at` is one past the style sheet's closing brace, so the sheet is copied unchanged and only
  // the body is rewritten.
  std::string marked = rtf.substr(0, at);
  for (std::size_t from = at; from < rtf.size();) {
    const std::size_t next = rtf.find("\\s", from);
    if (next == std::string::npos) {
      marked.append(rtf, from, std::string::npos);
      break;
    }
    std::size_t end = 0;
    const int number = ControlAt(rtf, next) ? StyleNumberAt(rtf, next, end) : -1;
    const auto level = levels.find(number);
    // An escaped "\s", or one whose number is not a heading style, is copied up to and including
    // the "\s", and the scan resumes after it.
    if (number < 0 || level == levels.end()) {
      marked.append(rtf, from, next + 2 - from);
      from = next + 2;
      continue;
    }
    // If style 1 is at level 0, "\s1 Title" becomes "\s1\outlinelevel0 Title".
    marked.append(rtf, from, end - from);
    marked += "\\outlinelevel" + std::to_string(level->second);
    from = end;
  }
  return marked;
}

}  // namespace

std::string FindLibreOffice() {
  for (const char* name : {"soffice", "libreoffice"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return PathBytes(found);
  }
  return {};
}

void ImportWordProcessor(const TSourceKind& /*kind*/, std::string_view /*source*/, const std::string& path,
                         const TImportOptions& options, TImportedBook& book, TResult& /*result*/) {
  const std::string rtf = ConvertedRtf(path, std::max(options.limit, kMaxInputBytes));
  std::vector<richtext::TRtfSection> sections = richtext::SplitRtfAtHeadings(MarkHeadings(rtf), options.splitHeadings);
  const QString name = QFileInfo(PathText(path)).completeBaseName();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    richtext::TRtfSection& section = sections[i];
    QString title = section.heading;
    // An untitled section takes the file's name, numbered when there are several: the second of
    // three sections of "Essay.docx" becomes "Essay 2".
    if (title.isEmpty()) title = sections.size() == 1 ? name : name + QStringLiteral(" %1").arg(i + 1);
    TImportedChapter chapter{EncodeText(title), std::move(section.rtf)};
    CutText(chapter.title, MaxLabelBytes);
    book.chapters.push_back(std::move(chapter));
  }
}

}  // namespace tomel::authoring
