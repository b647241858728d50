/*
 * Reads a book.json manifest into a TBookStore, and writes a store back out as a folder of chapter
 * files plus book.json. ReadManifest checks each field through Fields. Anything unusable throws
 * TFailure, and a value the reader will adjust adds a warning to the shared TResult. LoadManifest
 * and WriteBookFolder turn those throws into results with Guarded. PutBytes picks an encoding that
 * Fields::Bytes decodes back to the same bytes, and ColorText and ParseColor undo each other, so
 * the texts and colours written read back as the same values.
 */
#include "authoring/manifest.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <tuple>

#include "authoring/chapter_sources.h"
#include "authoring/failure.h"
#include "authoring/folder_writer.h"
#include "storage/file_read.h"
#include "storage/text_helpers.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/misc.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"

namespace tomel::authoring {
namespace {

// Encoding names shared by Fields::Bytes and PutBytes; a manifest written with one is read with
// the other, so the two must stay equal.
constexpr const char* kWindows1252 = "windows-1252";
constexpr const char* kHex = "hex";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Window sizes above this are wider or taller than any screen.
constexpr int kLargestScreen = 8192;
// The reader raises a list height below this to it (and so does a book
// saved again from it).
constexpr int kMinListHeight = 10;
// With the default fonts: the list panel keeps its label, one entry and the
// three buttons, and leaves the text below it its label and two lines.
constexpr int kShownListHeight = 93;
constexpr int kTextBelowList = 84;
// The smallest window the reader opens (its view's minimum size).
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;

// The fields of each object in a manifest.
const std::vector<std::string> kBookFields = {
    "window",    "listHeight", "listColor", "windowColor", "link",          "linkEncoding",    "link2",
    "link2Encoding", "wordWrap", "numberChapters", "allowCopy", "allowPrint", "allowFind", "editPasswordOnly",
    "title", "titleEncoding", "author", "authorEncoding", "language", "languageEncoding", "description", "descriptionEncoding",
    "face", "faceEncoding", "faceSize", "chapters",
};
// ReadManifest refuses any key missing from these lists through OnlyKnown, so a new field must be
// listed here as well as read.
const std::vector<std::string> kWindowFields = {"width", "height"};
const std::vector<std::string> kChapterFields = {"title", "titleEncoding", "file", "titleColor", "pageColor"};

// How many single-letter edits turn `a` into `b`, letter case ignored.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Levenshtein distance on lower-cased copies: "Title" and "title" are 0 apart, and "titel" and
  // "title" are 2 apart (two letters changed).
  const std::string x = LowerCaseAscii(a);
  const std::string y = LowerCaseAscii(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  // One row is kept: before step i, row[j] is the distance from the first i-1 letters of x to the
  // first j letters of y, and diagonal carries the old row[j-1].
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      // Deleting from x, inserting into x, or changing a letter, which costs nothing when the
      // letters match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

std::string LineAndColumn(const std::string& text, int offset) {
  int line = 1;
  int column = 1;
  for (int i = 0; i < offset && i < static_cast<int>(text.size()); ++i) {
    if (text[static_cast<std::size_t>(i)] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Reads typed fields of one JSON object, naming the field in every complaint.
class Fields {
 public:
  // object is held by reference and must outlive the Fields. where is a prefix such as "window."
  // or "chapters[3]." that is put before each key in messages.
  Fields(const QJsonObject& object, std::string file, std::string where, TResult& result)
      : object_(object), file_(std::move(file)), where_(std::move(where)), result_(result) {}

  bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }

  // Refuses every key that is not one of `known`, naming the nearest known one.
  void OnlyKnown(const std::vector<std::string>& known) const {
    // Fail throws, so only one unknown key is reported per read.
    for (const QString& name : object_.keys()) {
      const std::string key = name.toStdString();
      if (std::find(known.begin(), known.end(), key) != known.end()) continue;
      // A password field, in any letter case, gets its own message instead of a nearest match.
      if (LowerCaseAscii(key) == "password") {
        Fail(key.c_str(), "unknown field: a book's password is never written in book.json; give it to "
                          "tomel-build build with --password-stdin or --ask-password");
      }
      // The known name with the fewest edits wins, and the earlier one in the list wins a tie;
      // "listHight" gives "listHeight".
      const auto nearest = std::min_element(known.begin(), known.end(), [&](const std::string& a, const std::string& b) {
        return EditDistance(key, a) < EditDistance(key, b);
      });
      Fail(key.c_str(), "unknown field; the nearest known one is \"" + *nearest + "\"");
    }
  }

  void Warn(const char* key, const std::string& problem) const {
    // Warnings go into the shared result and reading goes on; Fail below ends the whole read.
    result_.Warn(file_ + ": " + where_ + key + ": " + problem);
  }

  [[noreturn]] void Fail(const char* key, const std::string& problem) const {
    throw TFailure(file_, where_ + key + ": " + problem);
  }

  // Each reader returns fallback only when the key is absent. A present key of the wrong type,
  // null included, is a failure.
  bool Bool(const char* key, bool fallback) const {
    if (!Has(key)) return fallback;
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isBool()) Fail(key, "expected true or false");
    return v.toBool();
  }

  std::int32_t Int(const char* key, std::int32_t fallback) const {
    if (!Has(key)) return fallback;
    const QJsonValue v = object_.value(QLatin1String(key));
    const double d = v.toDouble();
    if (!v.isDouble() || std::floor(d) != d || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max()) {
      Fail(key, "expected a whole number");
    }
    return static_cast<std::int32_t>(d);
  }

  TColorRef Color(const char* key, TColorRef fallback) const {
    if (!Has(key)) return fallback;
    const QJsonValue v = object_.value(QLatin1String(key));
    TColorRef color = 0;
    if (!v.isString() || !ParseColor(v.toString().toStdString(), color)) Fail(key, "expected a colour like \"#RRGGBB\"");
    return color;
  }

  // An absent key and an empty text both give an empty string, so callers treat the two alike.
  std::string String(const char* key) const {
    if (!Has(key)) return {};
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isString()) Fail(key, "expected text");
    return v.toString().toStdString();
  }

  // A text stored as bytes, with its optional "<key>Encoding" field.
  std::string Bytes(const char* key) const {
    if (!Has(key)) return {};
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isString()) Fail(key, "expected text");
    const std::string encodingKey = std::string(key) + "Encoding";
    const std::string encoding = String(encodingKey.c_str());
    // Without an encoding field, the text's UTF-8 form is used.
    if (encoding.empty() || encoding == "utf-8") return v.toString().toStdString();
    if (encoding == kHex) {
      const QString digits = v.toString();
      static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
      if (!hex.match(digits).hasMatch()) Fail(key, "expected pairs of hexadecimal digits");
      return QByteArray::fromHex(digits.toLatin1()).toStdString();
    }
    // Any other encoding name fails on the encoding field, not on the text.
    if (encoding != kWindows1252) Fail(encodingKey.c_str(), "expected \"utf-8\", \"windows-1252\" or \"hex\"");
    std::string bytes;
    if (!EncodeWindows1252(v.toString(), bytes)) Fail(key, "has characters that Windows-1252 cannot hold");
    return bytes;
  }

  QJsonValue Value(const char* key) const { return object_.value(QLatin1String(key)); }

 private:
  const QJsonObject& object_;
  std::string file_;
  std::string where_;
  TResult& result_;
};

// The text as a manifest reader gets it back: through JSON and out again.
QString ThroughJson(const QString& text) {
  // The text is wrapped in an array because a JSON document's top level must be an array or an
  // object.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QJsonDocument::fromJson(json).array().at(0).toString();
}

// Stores bytes as text only when reading that text gives back exactly the same
// bytes (JSON parsing, for one, drops a byte-order mark): UTF-8 when it is
// UTF-8, else Windows-1252 (the code page of older books), else hexadecimal.
void PutBytes(QJsonObject& object, const char* key, const std::string& bytes) {
  // The encodings are tried in order, and the first whose round trip through JSON and the matching
  // decoder gives the bytes back wins; hex always does, since its digits are plain ASCII. A lone
  // byte E9, invalid as UTF-8, is stored as its Windows-1252 letter with the encoding
  // windows-1252.
  const QString encodingKey = QString::fromLatin1(key) + "Encoding";
  if (IsValidUtf8(bytes) && ThroughJson(Q(bytes)).toStdString() == bytes) {
    object.insert(QLatin1String(key), Q(bytes));
    return;
  }
  const QString windows = DecodeWindows1252(bytes);
  std::string back;
  if (EncodeWindows1252(ThroughJson(windows), back) && back == bytes) {
    object.insert(QLatin1String(key), windows);
    object.insert(encodingKey, QLatin1String(kWindows1252));
    return;
  }
  object.insert(QLatin1String(key), QString::fromLatin1(QByteArray::fromStdString(bytes).toHex()));
  object.insert(encodingKey, QLatin1String(kHex));
}

}  // namespace

// TColorRef keeps red in the low byte and blue in bits 16 to 23, and the text is written red
// first, so 0x0000FF becomes "#FF0000". A non-zero top byte is written in front, so 0x01FF0000
// becomes "#010000FF".
std::string ColorText(TColorRef color) {
  char text[16];
  const unsigned r = color & 0xFF;
  const unsigned g = (color >> 8) & 0xFF;
  const unsigned b = (color >> 16) & 0xFF;
  const unsigned top = color >> 24;
  if (top != 0) {
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", top, r, g, b);
  } else {
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
  }
  return text;
}

// Undoes ColorText: "#FF0000" gives 0x0000FF, and "#010000FF" gives 0x01FF0000. Eight hex digits
// fit in 32 bits, so value cannot overflow.
bool ParseColor(const std::string& text, TColorRef& color) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  const std::uint32_t rgb = value & 0xFFFFFF;
  const std::uint32_t top = value >> 24;
  // Turns the text's RRGGBB order into red-low order and keeps the top byte, which is zero for the
  // 7-character form.
  color = (top << 24) | ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

bool IsLanguageTag(const std::string& tag) {
  // Two or three letters, then any number of hyphenated parts of 1 to 8 letters or digits: "en"
  // and "pt-BR" pass, while "english" and "e" do not.
  static const QRegularExpression form(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*$"));
  return form.match(Q(tag)).hasMatch();
}

// An operand that is not a folder is taken as the manifest itself, without further checks; for a
// folder, FOLDER/book.json must exist.
TResult ManifestPathFor(const std::string& operand, std::string& manifest) {
  manifest = operand;
  if (!FolderExists(operand)) return {};
  manifest = AddBackslash(operand) + "book.json";
  if (!FileIsPresent(manifest)) {
    return TResult::Failure(operand, "a folder without a book.json; a book is made from its manifest, "
                                     "FOLDER/book.json (see tomel-build build --help)");
  }
  return {};
}

namespace {

std::vector<std::string> ReadManifest(const std::string& manifestPath, TBookStore& store, bool allowOutside,
                                      TResult& result) {
  std::string text;
  std::string error;
  // Only a regular file of at most kMaxInputBytes is read.
  if (!ReadInputFile(manifestPath, TInputKind::kRegularFile, kMaxInputBytes, text, error)) {
    throw TFailure(manifestPath, error);
  }
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    throw TFailure(manifestPath, "invalid JSON at " + LineAndColumn(text, parseError.offset) + ": " +
                                      parseError.errorString().toStdString());
  }
  // Everything up to here throws before store.Clear. A manifest that is not JSON, or that has an
  // unknown top-level key, leaves the store as it was.
  if (!document.isObject()) throw TFailure(manifestPath, "expected a JSON object");
  const QJsonObject root = document.object();
  const Fields fields(root, manifestPath, "", result);
  fields.OnlyKnown(kBookFields);

  // From here the cleared store supplies the fallbacks (info.ListHeight and the switches), and a
  // later failure leaves the store partly filled.
  store.Clear();
  TTomelInfo& info = store.Book.Info;
  if (fields.Has("window")) {
    if (!fields.Value("window").isObject()) fields.Fail("window", "expected {\"width\": ..., \"height\": ...}");
    const QJsonObject window = fields.Value("window").toObject();
    const Fields size(window, manifestPath, "window.", result);
    size.OnlyKnown(kWindowFields);
    // A missing width or height inside window takes DefaultWindowSize; with no window field at
    // all, the cleared store's size stays.
    store.WindowWidth = size.Int("width", DefaultWindowSize);
    store.WindowHeight = size.Int("height", DefaultWindowSize);
    // Loops over copies of the two values. Below 1 fails; below the reader's least size or above
    // kLargestScreen only warns, so both 200 and 9000 pixels wide warn.
    for (const auto& [key, value] : {std::pair{"width", store.WindowWidth}, std::pair{"height", store.WindowHeight}}) {
      if (value < 1) size.Fail(key, std::to_string(value) + ": expected pixels, at least 1");
      const int least = std::string_view(key) == "width" ? kMinWindowWidth : kMinWindowHeight;
      if (value >= 1 && value < least) {
        size.Warn(key, std::to_string(value) + " pixels: the reader opens its window at least " +
                           std::to_string(kMinWindowWidth) + " x " + std::to_string(kMinWindowHeight));
      }
      if (value > kLargestScreen) {
        size.Warn(key, std::to_string(value) + " pixels is more than any screen shows; the reader fits the window "
                                               "to the screen");
      }
    }
  }
  // Read after window, because the last check compares it with store.WindowHeight.
  info.ListHeight = fields.Int("listHeight", info.ListHeight);
  if (info.ListHeight < 0) fields.Fail("listHeight", std::to_string(info.ListHeight) + ": expected pixels, at least 0");
  // At most one warning is given, the first that fits: 5 is raised to 10, 50 is shown as 93, and
  // with a 600-pixel window anything above 516 warns.
  if (info.ListHeight < kMinListHeight) {
    fields.Warn("listHeight", std::to_string(info.ListHeight) + " pixels: the reader raises it to " +
                                  std::to_string(kMinListHeight) + " and shows at least " +
                                  std::to_string(kShownListHeight));
  } else if (info.ListHeight < kShownListHeight) {
    fields.Warn("listHeight", std::to_string(info.ListHeight) + " pixels: the reader shows at least " +
                                  std::to_string(kShownListHeight));
  } else if (info.ListHeight > store.WindowHeight - kTextBelowList) {
    fields.Warn("listHeight", std::to_string(info.ListHeight) + " pixels: the reader keeps the list " +
                                  std::to_string(kTextBelowList) + " pixels shorter than the window (" +
                                  std::to_string(store.WindowHeight) + ")");
  }
  info.ListColor = fields.Color("listColor", info.ListColor);
  info.WindowColor = fields.Color("windowColor", info.WindowColor);
  info.Link = fields.Bytes("link");
  info.Link2 = fields.Bytes("link2");
  for (const auto& [key, link] : {std::pair{"link", &info.Link}, std::pair{"link2", &info.Link2}}) {
    // The scheme is everything up to the first colon. With no colon, find gives npos, npos plus
    // one wraps to 0, the scheme is empty and the link warns. "HTTPS:" passes because it is
    // lower-cased first.
    const std::string scheme = LowerCaseAscii(link->substr(0, link->find(':') + 1));
    if (!link->empty() && scheme != "http:" && scheme != "https:" && scheme != "mailto:") {
      // What the reader opens for it: http:// or mailto: in front (TMisc::MakeLink).
      const TMisc* misc = GetMisc();
      // Without a TMisc, the message quotes the link as written.
      fields.Warn(key, "not an http:, https: or mailto: address; the reader opens it as " +
                           (misc ? misc->MakeLink(*link) : *link));
    }
  }
  info.Meta.Title = fields.Bytes("title");
  info.Meta.Author = fields.Bytes("author");
  info.Meta.Language = fields.Bytes("language");
  info.Meta.Description = fields.Bytes("description");
  // Texts that are too long are cut to their limit with a warning rather than refused; the face
  // name below is refused instead.
  for (const auto& [key, value, most] : {std::tuple{"title", &info.Meta.Title, MaxLabelBytes},
                                         std::tuple{"author", &info.Meta.Author, MaxLabelBytes},
                                         std::tuple{"language", &info.Meta.Language, MaxLabelBytes},
                                         std::tuple{"description", &info.Meta.Description, MaxDescriptionBytes}}) {
    if (value->size() > most) {
      fields.Warn(key, std::to_string(value->size()) + " bytes: a book keeps the first " + std::to_string(most));
      CutText(*value, most);
    }
  }
  // Checked after cutting, so the language tag tested is the cut one.
  if (!info.Meta.Language.empty() && !IsLanguageTag(info.Meta.Language)) {
    fields.Warn("language", "\"" + info.Meta.Language + "\" is not a language tag like \"en\" or \"pt-BR\"");
  }
  info.Face.Family = fields.Bytes("face");
  if (info.Face.Family.size() > MaxFaceBytes) {
    fields.Fail("face", std::to_string(info.Face.Family.size()) + " bytes: a font family name has at most " +
                            std::to_string(MaxFaceBytes));
  }
  // Bytes below 0x20, and 0x7F, are refused; bytes from 0x80 up, as in UTF-8 letters, pass.
  if (std::any_of(info.Face.Family.begin(), info.Face.Family.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    fields.Fail("face", "a font family name holds no control characters");
  }
  // 0 when absent, which ManifestJson treats as no size and leaves out; the range is checked only
  // when the field is given.
  info.Face.Points = fields.Int("faceSize", 0);
  if (fields.Has("faceSize") && (info.Face.Points < MinFacePoints || info.Face.Points > MaxFacePoints)) {
    fields.Fail("faceSize", std::to_string(info.Face.Points) + ": expected points from " +
                                std::to_string(MinFacePoints) + " to " + std::to_string(MaxFacePoints));
  }
  // Each switch keeps the cleared store's value when its field is absent.
  info.WordWrap = fields.Bool("wordWrap", info.WordWrap);
  info.NumberChapters = fields.Bool("numberChapters", info.NumberChapters);
  info.AllowCopy = fields.Bool("allowCopy", info.AllowCopy);
  info.AllowPrint = fields.Bool("allowPrint", info.AllowPrint);
  info.AllowFind = fields.Bool("allowFind", info.AllowFind);
  info.EditPasswordOnly = fields.Bool("editPasswordOnly", info.EditPasswordOnly);

  // A missing, non-list or empty chapters field, or more than MaxChapters entries, ends the read.
  if (!fields.Has("chapters")) fields.Fail("chapters", "missing; a book needs at least one chapter");
  if (!fields.Value("chapters").isArray()) fields.Fail("chapters", "expected a list of chapters");
  const QJsonArray chapters = fields.Value("chapters").toArray();
  if (chapters.isEmpty()) fields.Fail("chapters", "the list is empty; a book needs at least one chapter");
  if (chapters.size() > MaxChapters) {
    fields.Fail("chapters", std::to_string(chapters.size()) + " chapters; a book holds at most " +
                                std::to_string(MaxChapters));
  }
  // A manifest path with no folder gives ".", so chapter paths resolve against the working folder.
  const std::string folder = FolderOf(manifestPath).empty() ? "." : FolderOf(manifestPath);
  std::vector<std::string> files;
  // Count is set before the chapters are filled, so after a failure in the loop it also counts
  // entries not yet read.
  store.Book.Count = static_cast<std::int32_t>(chapters.size());
  for (int i = 0; i < chapters.size(); ++i) {
    const std::string where = "chapters[" + std::to_string(i) + "].";
    // The message names the entry without the trailing dot of where, as in "chapters[2]: expected
    // an object".
    if (!chapters[i].isObject()) throw TFailure(manifestPath, where.substr(0, where.size() - 1) + ": expected an object");
    const QJsonObject chapter = chapters[i].toObject();
    const Fields entry(chapter, manifestPath, where, result);
    entry.OnlyKnown(kChapterFields);
    store.Book.Titles[i] = entry.Bytes("title");
    store.Book.TitleColors[i] = entry.Color("titleColor", 0x000000);
    store.Book.PageColors[i] = entry.Color("pageColor", 0xFFFFFF);
    const std::string file = entry.String("file");
    if (file.empty()) entry.Fail("file", "names no chapter file");
    // A path starting with '/' is used as it is, and any other is joined to the manifest's folder:
    // "ch/1.rtf" beside "book/book.json" is looked for in book/ch.
    const std::string path = file.front() == '/' ? file : AddBackslash(folder) + file;
    if (!FileIsPresent(path)) throw TFailure(path, "file not found");
    // A file outside the folder is refused unless allowOutside is set. This runs after the
    // existence check, so a missing file reports "not found" first.
    if (!allowOutside && !FileLiesInFolder(path, folder)) {
      entry.Fail("file", "\"" + file + "\" lies outside the book's folder (give --allow-outside to take it)");
    }
    // Pictures named in the chapter resolve against the manifest's folder under the same outside
    // rule, and the importer gets the book's face.
    TImportOptions options;
    options.pictureFolder = folder;
    options.allowOutside = allowOutside;
    options.face = info.Face;
    std::vector<TImportedChapter> imported;
    const TResult read = ImportChapters(path, options, imported);
    // The import's warnings are kept even when it fails; its failure ends the manifest read with
    // the importer's own subject and detail.
    result.Merge(read);
    if (!read.Ok()) throw TFailure(read.Subject(), read.Detail());
    // A file that gives no chapter, or several, is refused, so imported.front() below has exactly
    // one.
    if (imported.size() != 1) {
      entry.Fail("file", "\"" + file + "\" gives " + std::to_string(imported.size()) +
                             " chapters; a chapter of a manifest is one file of one chapter");
    }
    store.Book.Body(i) = std::move(imported.front().body);
    // The resolved paths are returned in chapter order for LoadManifest's chapterFiles.
    files.push_back(path);
  }
  return files;
}

}  // namespace

// chapterFiles, when given, is written only when the whole manifest read succeeds.
TResult LoadManifest(const std::string& manifestPath, TBookStore& store, bool allowOutside,
                     std::vector<std::string>* chapterFiles) {
  TResult result;
  Guarded(result, [&] {
    const std::vector<std::string> files = ReadManifest(manifestPath, store, allowOutside, result);
    if (chapterFiles) *chapterFiles = files;
  });
  return result;
}


// Every setting is written, so the manifest does not depend on the reader's defaults. A chapter's
// file is written only when chapterFiles has an entry at that index, and titles are written even
// when empty.
QJsonObject ManifestJson(const TBookStore& store, const std::vector<std::string>& chapterFiles) {
  const TTomelInfo& info = store.Book.Info;
  QJsonObject root;
  root.insert("window", QJsonObject{{"width", store.WindowWidth}, {"height", store.WindowHeight}});
  root.insert("listHeight", info.ListHeight);
  root.insert("listColor", Q(ColorText(info.ListColor)));
  root.insert("windowColor", Q(ColorText(info.WindowColor)));
  PutBytes(root, "link", info.Link);
  PutBytes(root, "link2", info.Link2);
  // A book's own texts only when it has them, so that older manifests stay as they were.
  for (const auto& [key, text] : {std::pair{"title", &info.Meta.Title}, std::pair{"author", &info.Meta.Author},
                                  std::pair{"language", &info.Meta.Language},
                                  std::pair{"description", &info.Meta.Description}}) {
    if (!text->empty()) PutBytes(root, key, *text);
  }
  // faceSize 0 is left out, matching the 0 that ReadManifest gives when it is absent.
  if (!info.Face.Family.empty()) PutBytes(root, "face", info.Face.Family);
  if (info.Face.Points != 0) root.insert("faceSize", info.Face.Points);
  root.insert("wordWrap", info.WordWrap);
  root.insert("numberChapters", info.NumberChapters);
  root.insert("allowCopy", info.AllowCopy);
  root.insert("allowPrint", info.AllowPrint);
  root.insert("allowFind", info.AllowFind);
  root.insert("editPasswordOnly", info.EditPasswordOnly);
  QJsonArray chapters;
  for (int i = 0; i < store.Book.Count; ++i) {
    QJsonObject chapter;
    PutBytes(chapter, "title", store.Book.Titles[i]);
    if (i < static_cast<int>(chapterFiles.size())) chapter.insert("file", Q(chapterFiles[static_cast<std::size_t>(i)]));
    chapter.insert("titleColor", Q(ColorText(store.Book.TitleColors[i])));
    chapter.insert("pageColor", Q(ColorText(store.Book.PageColors[i])));
    chapters.append(chapter);
  }
  root.insert("chapters", chapters);
  return root;
}

namespace {

// Every target path is checked against input before anything is written, so unpacking into the
// folder that holds the book fails without touching it.
void WriteFolder(const TBookStore& store, const std::string& folder, const std::string& input) {
  std::string error;
  TFolderWriter base;
  if (!base.Open(folder, error)) throw TFailure(folder, error);
  TFolderWriter chapterFolder;
  if (!chapterFolder.OpenSub(base, "chapters", error)) throw TFailure(AddBackslash(folder) + "chapters", error);
  const auto refuseInput = [&](const std::string& name) {
    const std::string path = AddBackslash(folder) + name;
    if (!input.empty() && SameFile(path, input)) throw TFailure(path, "is the book being unpacked; choose another folder");
  };
  std::vector<std::string> files;
  for (int i = 0; i < store.Book.Count; ++i) {
    char name[32];
    // A body starting with {\rtf is named .rtf and any other .txt, so chapter 12 of plain text
    // becomes chapters/0012.txt.
    const bool rtf = store.Book.Body(i).starts_with("{\\rtf");
    std::snprintf(name, sizeof name, "%04d.%s", i + 1, rtf ? "rtf" : "txt");
    files.push_back(std::string("chapters/") + name);
    refuseInput(files.back());
  }
  refuseInput("book.json");
  for (int i = 0; i < store.Book.Count; ++i) {
    const std::string& file = files[static_cast<std::size_t>(i)];
    // NameOf drops the "chapters/" prefix because chapterFolder already is that folder. The
    // prefixed names go into the manifest, and ReadManifest resolves them against book.json's
    // folder.
    if (!chapterFolder.Write(NameOf(file), store.Book.Body(i), kPlainFileMode, error)) {
      throw TFailure(AddBackslash(folder) + file, error);
    }
  }
  // The manifest last: a folder whose book.json is there is complete.
  const QByteArray json = QJsonDocument(ManifestJson(store, files)).toJson(QJsonDocument::Indented);
  if (!base.Write("book.json", std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                  kPlainFileMode, error)) {
    throw TFailure(AddBackslash(folder) + "book.json", error);
  }
}

}  // namespace

// Throws from WriteFolder become failures in the returned result.
TResult WriteBookFolder(const TBookStore& store, const std::string& folder, const std::string& input) {
  TResult result;
  Guarded(result, [&] { WriteFolder(store, folder, input); });
  return result;
}

}  // namespace tomel::authoring
