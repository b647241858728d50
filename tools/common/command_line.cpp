/*
 * Wraps QCommandLineParser for one command of a tool. Each Take* call appends an Entry, owned
 * through unique_ptr so that its option keeps a fixed address, and registers that option with
 * parser_. Parse feeds the arguments through the parser, answers --help, and then checks the
 * operand count, the required output and the password flags, throwing through Refuse on any
 * failure. IsSet, Value and PasswordSource find entries by name through Find, and Usage builds the
 * help text from the entries in the order they were taken, with help listed last.
 */
#include "common/command_line.h"

#include <algorithm>
#include <iostream>

namespace tomel::tools {
namespace {

// Arguments travel through Qt as Latin-1, one character per byte, so that
// every byte comes back as it was given.
QString Carry(std::string_view bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }
// Every QString given to the parser was made by Carry, so toLatin1 returns the original bytes,
// including bytes that are not UTF-8.
std::string Bytes(const QString& text) { return text.toLatin1().toStdString(); }

// Qt's parse errors as our lines: "Unknown option 'x'." -> "unknown option 'x'".
std::string Lowered(const QString& text) {
  std::string line = text.toStdString();
  // Only a trailing period and an ASCII capital at the very start are changed; an empty text stays
  // empty.
  if (!line.empty() && line.back() == '.') line.pop_back();
  if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') line[0] = static_cast<char>(line[0] - 'A' + 'a');
  return line;
}

// `text` with every line after the first indented by `indent` spaces.
std::string Indented(std::string_view text, std::size_t indent) {
  // For example "a\nb" with indent 4 gives "a\n    b"; a trailing newline is also followed by the
  // spaces.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

}  // namespace

// One option as both the parser and the usage text see it; password marks the two password flags
// so that Usage shows them as a single alternative.
struct TCommandLine::Entry {
  QCommandLineOption option;
  std::string names;  // as listed: "-o, --output"
  std::string value;  // the value's name, empty for a flag
  std::string about;
  bool password = false;
};

TCommandLine::TCommandLine(std::string_view command, std::string_view operands, std::string_view about)
    : command_(command), operandNames_(operands), about_(about) {
  // Options that follow operands are still read as options, so "MANIFEST -o OUT" works in either
  // order; only "--" ends the options.
  parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  // Help is always the first entry: Usage skips it in the usage line and lists it last through
  // entries_.front().
  entries_.push_back(std::make_unique<Entry>(Entry{QCommandLineOption(QStringList{"h", "help"}), "-h, --help", "", "show this text"}));
  parser_.addOption(entries_.back()->option);
}

TCommandLine::~TCommandLine() = default;

void TCommandLine::TakeOperands(int least, int most) {
  // No check is made on the bounds; most is kAny (-1) for no upper bound, and the defaults of 0
  // and 0 mean a command that never calls this accepts no operand.
  least_ = least;
  most_ = most;
}

void TCommandLine::TakeOutput(std::string_view valueName, std::string_view about) {
  // takesOutput_ makes Parse refuse a missing or empty -o.
  takesOutput_ = true;
  entries_.push_back(std::make_unique<Entry>(
      Entry{QCommandLineOption(QStringList{"o", "output"}, QString(), Carry(valueName)), "-o, --output", std::string(valueName),
            std::string(about)}));
  parser_.addOption(entries_.back()->option);
}

void TCommandLine::TakeFlag(std::string_view name, std::string_view about) {
  entries_.push_back(std::make_unique<Entry>(
      Entry{QCommandLineOption(Carry(name)), "--" + std::string(name), "", std::string(about)}));
  parser_.addOption(entries_.back()->option);
}

void TCommandLine::TakeValue(std::string_view name, std::string_view valueName, std::string_view about) {
  entries_.push_back(std::make_unique<Entry>(Entry{QCommandLineOption(Carry(name), QString(), Carry(valueName)),
                                                   "--" + std::string(name), std::string(valueName),
                                                   std::string(about)}));
  parser_.addOption(entries_.back()->option);
}

void TCommandLine::TakePassword(std::string_view stdinAbout, std::string_view askAbout) {
  TakeFlag("password-stdin", stdinAbout);
  entries_.back()->password = true;
  if (askAbout.empty()) return;
  TakeFlag("ask-password", askAbout);
  entries_.back()->password = true;
}

// Compares against every name an option has, so both "o" and "output" find the output entry; a
// name that was never taken gives nullptr, which makes IsSet false and Value empty.
const TCommandLine::Entry* TCommandLine::Find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry->option.names().contains(Carry(name))) return entry.get();
  }
  return nullptr;
}

bool TCommandLine::IsSet(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry != nullptr && parser_.isSet(entry->option);
}

std::string TCommandLine::Value(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry != nullptr ? Bytes(parser_.value(entry->option)) : std::string();
}

TPasswordSource TCommandLine::PasswordSource() const {
  // --password-stdin wins if both are set, although Parse already refuses that case.
  if (IsSet("password-stdin")) return TPasswordSource::kStdin;
  if (IsSet("ask-password")) return TPasswordSource::kTerminal;
  return TPasswordSource::kNone;
}

void TCommandLine::Refuse(const std::string& problem) const {
  // The file part is empty, so the message reads like "build: missing -o OUT (see tomel-build
  // build --help)".
  throw ToolError("", command_ + ": " + problem + " (see " + std::string(ToolName()) + " " + command_ + " --help)");
}

bool TCommandLine::Parse(const Arguments& args) {
  // QCommandLineParser treats the first element as the program name, so the tool name goes in
  // front of the arguments.
  QStringList list{Carry(ToolName())};
  for (const std::string& arg : args) list << Carry(arg);
  if (!parser_.parse(list)) Refuse(Lowered(parser_.errorText()));
  // Help is answered before operands are counted, so "build --help" works even though build
  // requires a MANIFEST.
  if (IsSet("help")) {
    std::cout << Usage() << std::flush;
    return false;
  }
  for (const QString& operand : parser_.positionalArguments()) operands_.push_back(Bytes(operand));
  const int count = static_cast<int>(operands_.size());
  // With least 1 and no operands this gives "missing MANIFEST"; with some operands but too few,
  // "too few operands: expected MANIFEST".
  if (count < least_) Refuse(count == 0 ? "missing " + operandNames_ : "too few operands: expected " + operandNames_);
  // With most 1 and two operands, operands_[1] is the first extra one and is the operand named in
  // the message.
  if (most_ != kAny && count > most_) Refuse("unexpected operand '" + operands_[static_cast<std::size_t>(most_)] + "'");
  if (takesOutput_) {
    output_ = Value("output");
    // An output given as an empty string is refused too; Find("output") cannot be null here
    // because takesOutput_ is set only alongside the output entry.
    if (output_.empty()) Refuse("missing -o " + Find("output")->value);
  }
  if (IsSet("password-stdin") && IsSet("ask-password")) Refuse("give either --password-stdin or --ask-password");
  return true;
}

// Builds for example "usage: tomel-build build MANIFEST -o OUT [--reader PATH] [--password-stdin |
// --ask-password] [--quiet]". Only -o is left unbracketed because it is required, then comes the
// about text, then one aligned line per option.
std::string TCommandLine::Usage() const {
  std::string text = "usage: " + std::string(ToolName()) + " " + command_;
  if (!operandNames_.empty()) text += " " + operandNames_;
  bool passwordShown = false;
  for (const auto& entry : entries_) {
    // A one-letter first name gives its short form, such as "-o"; otherwise the entry's full names
    // are used, such as "--quiet".
    const std::string shortest = entry->option.names().constFirst().size() == 1
                                     ? "-" + Bytes(entry->option.names().constFirst())
                                     : entry->names;
    if (entry->names == "-h, --help") continue;
    if (entry->password) {
      if (passwordShown) continue;
      passwordShown = true;
      // The bracket offers --ask-password only when TakePassword registered it.
      text += Find("ask-password") != nullptr ? " [--password-stdin | --ask-password]" : " [--password-stdin]";
      continue;
    }
    const std::string item = shortest + (entry->value.empty() ? "" : " " + entry->value);
    text += entry->names == "-o, --output" ? " " + item : " [" + item + "]";
  }
  text += "\n\n" + about_;
  if (!about_.empty() && about_.back() != '\n') text += '\n';
  std::size_t width = 0;
  for (const auto& entry : entries_) {
    // Width of the widest left column; for example "-o, --output OUT" is 16 characters.
    width = std::max(width, entry->names.size() + (entry->value.empty() ? 0 : entry->value.size() + 1));
  }
  text += "\n";
  const auto list = [&](const Entry& entry) {
    std::string left = entry.names + (entry.value.empty() ? "" : " " + entry.value);
    // Pads to the common width; it never cuts, because width is the maximum.
    left.resize(width, ' ');
    // Continuation lines of the about text are indented by width + 4, which is the two leading
    // spaces, the column and the two-space gap, so they line up under the first line.
    text += "  " + left + "  " + Indented(entry.about, width + 4) + "\n";
  };
  for (const auto& entry : entries_) {
    if (entry->names != "-h, --help") list(*entry);
  }
  list(*entries_.front());
  return text;
}

}  // namespace tomel::tools
