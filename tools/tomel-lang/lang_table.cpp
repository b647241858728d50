/*
 * Reads and writes the text form of a language table. ParseTable walks the text line by line,
 * filling the header fields through a name-to-field map and adding each entry after unescaping and
 * checking it. Every failure stops at the first bad line and carries a "FILE:LINE: " prefix.
 * FormatTable writes contents back with Escape in a form that ParseTable reads to the same
 * contents, and ContentsOf turns a loaded table into contents for FormatTable.
 */
#include "tomel-lang/lang_table.h"

#include <map>

#include "storage/text_helpers.h"

namespace tomel::lang {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Turns each known backslash pair into its character; "a\\tb" (backslash, t) gives a, tab, b.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[i + 1]) {
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '\\': out += '\\'; break;
      case '#': out += '#'; break;
      case '@': out += '@'; break;
      // `continue` skips the ++i below, so the backslash is kept and the next character is read
      // normally: "\q" stays "\q".
      default: out += '\\'; continue;  // kept as written
    }
    ++i;
  }
  return out;
}

// Only a leading "#" or "@" needs its backslash, and only when the text opens a line; inside a
// text both read back unescaped.
std::string Escape(std::string_view text, bool atLineStart) {
  std::string out;
  if (atLineStart && !text.empty() && (text[0] == '#' || text[0] == '@')) out += '\\';
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// Only spaces count, so an empty line is blank but a line holding a tab is not.
bool IsBlank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

ParseResult ParseTable(std::string_view text, const std::string& fileName, LanguageFileContents& contents) {
  ParseResult result;
  // Contents are reset first; after a failure they hold what was read before the failing line.
  contents = LanguageFileContents{};
  // Only one byte-order mark, at the very start, is skipped.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  // std::less<> lets these maps be searched with a string_view without building a string.
  const std::map<std::string, std::string*, std::less<>> headers = {
      {"@name", &contents.LanguageName}, {"@info1", &contents.Info1}, {"@info2", &contents.Info2},
      {"@info3", &contents.Info3},       {"@info4", &contents.Info4}};
  std::map<std::string, int, std::less<>> headerLines;
  std::map<std::string, int, std::less<>> keyLines;  // upper-case key -> line

  int lineNumber = 0;
  std::size_t pos = 0;
  // Captures lineNumber by reference, so messages name the line being read when they are made.
  auto where = [&]() { return fileName + ":" + std::to_string(lineNumber) + ": "; };
  // Returns a copy of the result with ok still false.
  auto fail = [&](const std::string& message) {
    result.error = where() + message;
    return result;
  };

  while (pos < text.size()) {
    ++lineNumber;
    // A last line without a newline ends at the text's end; a text ending in a newline makes no
    // extra empty line, since pos then equals the size.
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Drops the CR of a CR LF ending, so such files parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines, the empty one included, are skipped first, so line[0] exists below; a comment
    // needs "#" as its very first character.
    if (IsBlank(line) || line[0] == '#') continue;

    const std::size_t tab = line.find('\t');
    if (line[0] == '@') {
      // With no tab the whole line is the header name and its value stays empty.
      const std::string_view name = line.substr(0, tab);
      const auto header = headers.find(name);
      if (header == headers.end()) {
        return fail("unknown header \"" + std::string(name) + "\" (known: @name, @info1 to @info4)");
      }
      if (const auto seen = headerLines.find(name); seen != headerLines.end()) {
        return fail("header " + std::string(name) + " is already on line " + std::to_string(seen->second));
      }
      headerLines.emplace(std::string(name), lineNumber);
      *header->second = tab == std::string_view::npos ? std::string() : Unescape(line.substr(tab + 1));
      continue;
    }

    // Headers were handled above, so a line without a tab can only be a broken entry.
    if (tab == std::string_view::npos) return fail("expected the English text, a tab and the translation");
    const std::string key = Unescape(line.substr(0, tab));
    const std::string value = Unescape(line.substr(tab + 1));
    if (key.empty()) return fail("the English text is empty");
    if (value.empty()) return fail("the translation is empty");
    // Repeats are found by the upper-cased key: "Copy all" after "COPY ALL" fails, naming the
    // earlier line.
    const std::string upper = UpperCaseAscii(key);
    if (const auto seen = keyLines.find(upper); seen != keyLines.end()) {
      return fail("\"" + key + "\" is already on line " + std::to_string(seen->second));
    }
    // Checked before the entry is added, so exactly kLanguageCapacity entries are accepted.
    if (contents.Entries.size() >= static_cast<std::size_t>(kLanguageCapacity)) {
      return fail("more than " + std::to_string(kLanguageCapacity) + " entries");
    }
    keyLines.emplace(upper, lineNumber);
    const char last = key.back();
    // "Save." warns, while a key made only of dots, commas and spaces, such as "...", does not.
    if ((last == '.' || last == ',' || last == ' ') && key.find_first_not_of("., ") != std::string::npos) {
      result.warnings.push_back(where() + "\"" + key +
                                "\" ends in \".\", \",\" or a space and is never looked up");
    }
    // Reachable because Unescape turns "\r" and "\n" into real line breaks.
    if (key.find_first_of("\r\n") != std::string::npos) {
      result.warnings.push_back(where() + "the English text holds a line break and is never looked up");
    }
    contents.Entries.emplace_back(key, value);
  }

  // This error names the file but no line.
  if (contents.Entries.empty()) {
    result.error = fileName + ": no entries; a language file needs at least one";
    return result;
  }
  result.ok = true;
  return result;
}

std::string FormatTable(const LanguageFileContents& contents) {
  // The title and column lines start with "#", so ParseTable skips them.
  std::string out = "# Tomel language table\n";
  const std::pair<const char*, const std::string*> headers[] = {
      {"@name", &contents.LanguageName}, {"@info1", &contents.Info1}, {"@info2", &contents.Info2},
      {"@info3", &contents.Info3},       {"@info4", &contents.Info4}};
  for (const auto& [name, value] : headers) {
    // Empty headers are left out; ParseTable gives an absent header an empty value, so it reads
    // back the same.
    if (value->empty()) continue;
    out += name;
    out += '\t';
    out += Escape(*value, false);
    out += '\n';
  }
  out += "# English text<TAB>translation\n";
  for (const auto& [key, value] : contents.Entries) {
    out += Escape(key, true);
    out += '\t';
    out += Escape(value, false);
    out += '\n';
  }
  return out;
}

LanguageFileContents ContentsOf(const TLiteLanguage& table) {
  LanguageFileContents contents;
  contents.LanguageName = table.LanguageName;
  contents.Info1 = table.Info1;
  contents.Info2 = table.Info2;
  contents.Info3 = table.Info3;
  contents.Info4 = table.Info4;
  // Copies Entries.Count items in their stored order.
  for (std::int32_t i = 0; i < table.Entries.Count; ++i) {
    const TLiteLanguageItem& item = table.Entries.Items[static_cast<std::size_t>(i)];
    contents.Entries.emplace_back(item.Key, item.Value);
  }
  return contents;
}

}  // namespace tomel::lang
