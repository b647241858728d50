/*
 * Builds and writes a desktop entry that launches the program. ApplicationEntry assembles the
 * keys: the name goes through LocaleString, the program path through ExecArgument, and the icon
 * name comes from searching the data folders in EntryIcon. EntryFileFor names the file after the
 * program's name and a hash of its full path. WriteApplicationEntry creates the folder and writes
 * the text, turning any failure or exception into false.
 */
#include "support/desktop_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdint>
#include <cstdio>

#include "support/file_write.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel {
namespace {

// The escapes of a string value; false for a control character that has none.
bool AppendStringEscaped(std::string& out, char c) {
  switch (c) {
    case '\\': out += "\\\\"; return true;
    case '\n': out += "\\n"; return true;
    case '\t': out += "\\t"; return true;
    case '\r': out += "\\r"; return true;
    default: break;
  }
  // Other control bytes have no escape in a string value; bytes of 0x80 and above pass through
  // unchanged.
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  out += c;
  return true;
}

// A value of type localestring: UTF-8, control characters as spaces, escaped.
std::string LocaleString(const std::string& text) {
  // Text that is not valid UTF-8 is decoded and encoded again before escaping.
  const std::string utf8 = IsValidUtf8(text) ? text : EncodeText(DecodeText(text));
  std::string out;
  for (char c : utf8) {
    if (!AppendStringEscaped(out, c)) out += ' ';
  }
  return out;
}

// FNV-1a, 32 bits: stable across runs and builds.
std::uint32_t PathHash(const std::string& path) {
  // The FNV offset basis and prime; each byte is mixed in with xor, then multiply.
  std::uint32_t hash = 2166136261u;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Whether `folder` holds the book icon in one of an icon's file formats.
bool HoldsIcon(const QDir& folder) {
  for (const char* extension : {".png", ".svg", ".svgz", ".xpm"}) {
    // kEntryIcon with each extension, such as ".png", is checked as a file.
    if (QFileInfo(folder.filePath(QString::fromLatin1(kEntryIcon) + QLatin1String(extension))).isFile()) return true;
  }
  return false;
}

}  // namespace

std::string EntryIcon() {
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QDir base(data);
    // In each data location, pixmaps is checked before every size folder of the hicolor theme, in
    // the order QStandardPaths lists them.
    if (HoldsIcon(QDir(base.filePath(QStringLiteral("pixmaps"))))) return kEntryIcon;
    const QDir theme(base.filePath(QStringLiteral("icons/hicolor")));
    for (const QString& size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (HoldsIcon(QDir(theme.filePath(size + QStringLiteral("/apps"))))) return kEntryIcon;
    }
  }
  // No location held the icon, so the generic name is used.
  return kGenericEntryIcon;
}

std::string ExecArgument(const std::string& argument) {
  // An argument that is not valid UTF-8 gives an empty result, which ApplicationEntry treats as
  // failure.
  if (!IsValidUtf8(argument)) return {};
  std::string quoted = "\"";
  for (char c : argument) {
    // Inside double quotes these four characters take a backslash and % doubles; the second pass
    // then escapes the whole quoted text, so a"b becomes "a\\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    // A control character other than newline, tab or carriage return makes the whole argument
    // unusable.
    if (!AppendStringEscaped(out, c)) return {};
  }
  return out;
}

std::string ApplicationEntry(const std::string& name, const std::string& program) {
  // Only a path starting with kPathSeparator is accepted.
  if (program.empty() || program.front() != kPathSeparator) return {};
  const std::string exec = ExecArgument(program);
  if (exec.empty()) return {};
  std::string tryExec;
  for (char c : program) AppendStringEscaped(tryExec, c);  // cannot fail: ExecArgument checked every character
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Version=1.0\n";
  entry += "Name=" + LocaleString(name) + "\n";
  entry += "Exec=" + exec + "\n";
  entry += "TryExec=" + tryExec + "\n";
  entry += "Icon=" + EntryIcon() + "\n";
  entry += std::string("StartupWMClass=") + kWindowClass + "\n";
  entry += "Terminal=false\n";
  entry += "Categories=Office;Viewer;\n";
  return entry;
}

std::string EntryFileFor(const std::string& applicationsFolder, const std::string& program) {
  std::string stem;
  for (char c : NameOf(program)) {
    // Characters other than letters, digits, '-' and '_' become '_', and the stem stops at 40
    // characters; the path hash keeps two programs with the same stem apart.
    if (stem.size() == 40) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    stem += plain ? c : '_';
  }
  char hash[9];
  // %08x gives eight hex digits plus the terminator, which fills hash[9] exactly.
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(PathHash(program)));
  return AddBackslash(applicationsFolder) + "tomel-" + stem + "-" + hash + ".desktop";
}

bool WriteApplicationEntry(const std::string& file, const std::string& name, const std::string& program) {
  try {
    const std::string entry = ApplicationEntry(name, program);
    // An unusable program path or an empty file name fails before anything is created.
    if (entry.empty() || file.empty()) return false;
    const std::string folder = FolderOf(file);
    // The folder is created only when it does not exist yet.
    if (!folder.empty() && !FolderExists(folder)) CreateFolderPath(folder);
    std::string error;
    return WriteWholeFile(file, entry, kPlainFileMode, error);
  } catch (...) {
    return false;
  }
}

}  // namespace tomel
