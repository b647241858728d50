/*
 * Reads a book.json manifest into a TBookStore and writes a store back out as a folder with a
 * manifest. LoadManifest parses the JSON and fills the settings through Fields, which turns each
 * wrong type into a ToolError naming the file and the field's path. It then reads each chapter
 * through ReadChapterFile, with the folder checks unless outside files are allowed. ManifestJson
 * and PutBytes go the other way, picking a text encoding that Fields::Bytes turns back into the
 * same bytes. WriteBookFolder writes the chapter files first and book.json last.
 */
#include "manifest.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "folder_fence.h"
#include "folder_writer.h"
#include "richtext/chapter_tools.h"
#include "storage/file_read.h"
#include "storage/text_helpers.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/paths.h"
#include "support/text_codec.h"
#include "tool_error.h"

namespace tomel::tools {
namespace {

// Encoding names written to and matched against the "<key>Encoding" fields.
constexpr const char* kWindows1252 = "windows-1252";
constexpr const char* kHex = "hex";

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string ReadFileOrThrow(const std::string& path) {
  std::string bytes;
  std::string error;
  // The reader's error text is lowercased to match the style of the other complaints.
  if (!ReadWholeFile(path, bytes, error)) throw ToolError(path, LowerCaseAscii(error));
  return bytes;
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
  // Keeps a reference to `object`, so the object must outlive these Fields; `where` is a prefix
  // such as "chapters[2]." placed before each key in messages.
  Fields(const QJsonObject& object, std::string file, std::string where)
      : object_(object), file_(std::move(file)), where_(std::move(where)) {}

  bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }

  // Marked noreturn so callers can use it where a value would otherwise have to be returned.
  [[noreturn]] void Fail(const char* key, const std::string& problem) const {
    throw ToolError(file_, where_ + key + ": " + problem);
  }

  // A missing key gives the fallback, but a present key of the wrong type (null included) is an
  // error.
  bool Bool(const char* key, bool fallback) const {
    if (!Has(key)) return fallback;
    const QJsonValue v = object_.value(QLatin1String(key));
    if (!v.isBool()) Fail(key, "expected true or false");
    return v.toBool();
  }

  std::int32_t Int(const char* key, std::int32_t fallback) const {
    if (!Has(key)) return fallback;
    const QJsonValue v = object_.value(QLatin1String(key));
    // JSON numbers arrive as doubles: 3.0 is taken as 3, while 1.5 or a value beyond the int32
    // range is refused before the cast.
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
    // ParseColor writes `color` only on success, so the zero here is never returned.
    TColorRef color = 0;
    if (!v.isString() || !ParseColor(v.toString().toStdString(), color)) Fail(key, "expected a colour like \"#RRGGBB\"");
    return color;
  }

  std::string String(const char* key) const {
    // A missing key reads the same as an empty text, and callers treat both alike.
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
    // A missing encoding field or "utf-8" means the text is taken as it stands.
    if (encoding.empty() || encoding == "utf-8") return v.toString().toStdString();
    if (encoding == kHex) {
      const QString digits = v.toString();
      // Needs an even number of hex digits; an empty text matches and gives no bytes.
      static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
      if (!hex.match(digits).hasMatch()) Fail(key, "expected pairs of hexadecimal digits");
      return QByteArray::fromHex(digits.toLatin1()).toStdString();
    }
    // An unknown encoding is reported against the encoding field, not the text field.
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
};

// The text as a manifest reader gets it back: through JSON and out again.
QString ThroughJson(const QString& text) {
  // Wrapping the text in a one-element array lets a bare string go through the JSON writer and
  // parser.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QJsonDocument::fromJson(json).array().at(0).toString();
}

// Stores bytes as text only when reading that text gives back exactly the same
// bytes (JSON parsing, for one, drops a byte-order mark): UTF-8 when it is
// UTF-8, else Windows-1252 (the code page of older books), else hexadecimal.
void PutBytes(QJsonObject& object, const char* key, const std::string& bytes) {
  const QString encodingKey = QString::fromLatin1(key) + "Encoding";
  // UTF-8 is used only when the bytes are valid UTF-8 and survive the JSON round trip unchanged.
  if (IsValidUtf8(bytes) && ThroughJson(Q(bytes)).toStdString() == bytes) {
    object.insert(QLatin1String(key), Q(bytes));
    return;
  }
  const QString windows = DecodeWindows1252(bytes);
  std::string back;
  // Windows-1252 is chosen only when decoding, passing through JSON and encoding again gives back
  // exactly the original bytes.
  if (EncodeWindows1252(ThroughJson(windows), back) && back == bytes) {
    object.insert(QLatin1String(key), windows);
    object.insert(encodingKey, QLatin1String(kWindows1252));
    return;
  }
  // The last resort: two hex digits per byte, which always reads back exactly.
  object.insert(QLatin1String(key), QString::fromLatin1(QByteArray::fromStdString(bytes).toHex()));
  object.insert(encodingKey, QLatin1String(kHex));
}

}  // namespace

// The low byte of a TColorRef is red, then green, then blue. For example 0x0000FF gives "#FF0000",
// and 0x01123456, with a nonzero top byte, gives "#01563412".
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

bool ParseColor(const std::string& text, TColorRef& color) {
  // Accepts only '#' followed by six or eight hexadecimal digits, in either case.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Any non-hex character rejects the whole text and leaves `color` untouched.
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  const std::uint32_t rgb = value & 0xFFFFFF;
  const std::uint32_t top = value >> 24;
  // Swaps the text's R and B bytes into the stored order; "#FF0000" gives 0xFF and "#01563412"
  // gives 0x01123456, so it undoes ColorText. An eight-digit text with a zero top byte is later
  // written back in the six-digit form.
  color = (top << 24) | ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

std::string ReadChapterFile(const std::string& path, const std::string& pictureFolder) {
  static const std::string kAccepted[] = {"rtf", "txt", "md", "markdown", "html", "htm"};
  // The suffix is lowercased first, so "Chapter.MD" is accepted.
  const std::string suffix = LowerCaseAscii(QFileInfo(Q(path)).suffix().toStdString());
  if (std::find(std::begin(kAccepted), std::end(kAccepted), suffix) == std::end(kAccepted)) {
    throw ToolError(path, "chapter files must be .rtf, .txt, .md or .html");
  }
  const std::string source = ReadFileOrThrow(path);
  // An empty pictureFolder turns the picture check off; LoadManifest passes it when outside files
  // are allowed.
  if (!pictureFolder.empty()) {
    const std::string outside = PictureOutside(source, Q(path), pictureFolder);
    if (!outside.empty()) {
      throw ToolError(path, "the picture " + outside + " lies outside the book's folder (give --allow-outside to take it)");
    }
  }
  // The conversion picks the source kind from the file name, the same way PictureOutside does.
  return richtext::ChapterBodyFromSource(source, richtext::SourceKindForPath(Q(path)), Q(path));
}

std::vector<std::string> LoadManifest(const std::string& manifestPath, TBookStore& store, bool allowOutside) {
  const std::string text = ReadFileOrThrow(manifestPath);
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    throw ToolError(manifestPath, "invalid JSON at " + LineAndColumn(text, parseError.offset) + ": " +
                                      parseError.errorString().toStdString());
  }
  if (!document.isObject()) throw ToolError(manifestPath, "expected a JSON object");
  const QJsonObject root = document.object();
  const Fields fields(root, manifestPath, "");

  // Cleared before any field is read, so each fallback below is the cleared store's own value and
  // no setting from an earlier book survives.
  store.Clear();
  TTomelInfo& info = store.Book.Info;
  // The window size changes only when "window" is given; each missing dimension falls back to
  // DefaultWindowSize on its own.
  if (fields.Has("window")) {
    if (!fields.Value("window").isObject()) fields.Fail("window", "expected {\"width\": ..., \"height\": ...}");
    const QJsonObject window = fields.Value("window").toObject();
    const Fields size(window, manifestPath, "window.");
    store.WindowWidth = size.Int("width", DefaultWindowSize);
    store.WindowHeight = size.Int("height", DefaultWindowSize);
  }
  info.ListHeight = fields.Int("listHeight", info.ListHeight);
  info.ListColor = fields.Color("listColor", info.ListColor);
  info.WindowColor = fields.Color("windowColor", info.WindowColor);
  info.Link = fields.Bytes("link");
  info.Link2 = fields.Bytes("link2");
  info.WordWrap = fields.Bool("wordWrap", info.WordWrap);
  info.NumberChapters = fields.Bool("numberChapters", info.NumberChapters);
  info.AllowCopy = fields.Bool("allowCopy", info.AllowCopy);
  info.AllowPrint = fields.Bool("allowPrint", info.AllowPrint);
  info.AllowFind = fields.Bool("allowFind", info.AllowFind);
  info.EditPasswordOnly = fields.Bool("editPasswordOnly", info.EditPasswordOnly);

  std::vector<std::string> files;
  // A manifest without "chapters" returns no files and leaves the chapter fields as Clear left
  // them.
  if (!fields.Has("chapters")) return files;
  if (!fields.Value("chapters").isArray()) fields.Fail("chapters", "expected a list of chapters");
  const QJsonArray chapters = fields.Value("chapters").toArray();
  // Checked before any chapter is stored, so the index i stays below MaxChapters in the loop.
  if (chapters.size() > MaxChapters) {
    throw ToolError(manifestPath, "chapters: " + std::to_string(chapters.size()) + " chapters; a book holds at most " +
                                      std::to_string(MaxChapters));
  }
  const std::string folder = FolderOf(manifestPath);
  // The count is set before the chapters are read, so a failure partway leaves a partly filled
  // store behind the exception.
  store.Book.Count = static_cast<std::int32_t>(chapters.size());
  for (int i = 0; i < chapters.size(); ++i) {
    const std::string where = "chapters[" + std::to_string(i) + "].";
    // Drops the trailing dot, giving messages such as "chapters[3]: expected an object".
    if (!chapters[i].isObject()) throw ToolError(manifestPath, where.substr(0, where.size() - 1) + ": expected an object");
    const QJsonObject chapter = chapters[i].toObject();
    const Fields entry(chapter, manifestPath, where);
    store.Book.Titles[i] = entry.Bytes("title");
    // A chapter gives black titles on white pages unless it says otherwise.
    store.Book.TitleColors[i] = entry.Color("titleColor", 0x000000);
    store.Book.PageColors[i] = entry.Color("pageColor", 0xFFFFFF);
    const std::string file = entry.String("file");
    if (file.empty()) entry.Fail("file", "names no chapter file");
    // Names starting with '/' are used as given, and all others are joined to the manifest's
    // folder.
    files.push_back(file.front() == '/' ? file : folder + file);
    // An empty folder means the manifest lies in the current directory, so "." is checked against
    // instead.
    if (!allowOutside && !LiesInside(folder.empty() ? "." : folder, files.back())) {
      entry.Fail("file", "\"" + file + "\" lies outside the book's folder (give --allow-outside to take it)");
    }
    // The same folder fences the chapter's pictures, and an empty folder turns that check off when
    // outside files are allowed.
    store.Book.Body(i) = ReadChapterFile(files.back(), allowOutside ? std::string() : (folder.empty() ? "." : folder));
  }
  return files;
}

// Writes every setting LoadManifest reads, defaults included, so loading the result gives back the
// same settings and byte texts.
QJsonObject ManifestJson(const TBookStore& store, const std::vector<std::string>& chapterFiles) {
  const TTomelInfo& info = store.Book.Info;
  QJsonObject root;
  root.insert("window", QJsonObject{{"width", store.WindowWidth}, {"height", store.WindowHeight}});
  root.insert("listHeight", info.ListHeight);
  root.insert("listColor", Q(ColorText(info.ListColor)));
  root.insert("windowColor", Q(ColorText(info.WindowColor)));
  PutBytes(root, "link", info.Link);
  PutBytes(root, "link2", info.Link2);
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
    // A chapter beyond the given file list gets no "file", and LoadManifest would refuse such an
    // entry.
    if (i < static_cast<int>(chapterFiles.size())) chapter.insert("file", Q(chapterFiles[static_cast<std::size_t>(i)]));
    chapter.insert("titleColor", Q(ColorText(store.Book.TitleColors[i])));
    chapter.insert("pageColor", Q(ColorText(store.Book.PageColors[i])));
    chapters.append(chapter);
  }
  root.insert("chapters", chapters);
  return root;
}

void WriteBookFolder(const TBookStore& store, const std::string& folder, const std::string& input) {
  std::string error;
  TFolderWriter base;
  if (!base.Open(folder, error)) throw ToolError(folder, error);
  TFolderWriter chapterFolder;
  if (!chapterFolder.OpenSub(base, "chapters", error)) throw ToolError(AddBackslash(folder) + "chapters", error);
  // Checks a planned output path against the book being unpacked; an empty `input` turns the check
  // off.
  const auto refuseInput = [&](const std::string& name) {
    const std::string path = AddBackslash(folder) + name;
    if (!input.empty() && SameFile(path, input)) throw ToolError(path, "is the book being unpacked; choose another folder");
  };
  std::vector<std::string> files;
  for (int i = 0; i < store.Book.Count; ++i) {
    char name[32];
    // A body starting with "{\rtf" is stored as .rtf and any other body as .txt; chapter index 0
    // becomes "0001.rtf" or "0001.txt".
    const bool rtf = store.Book.Body(i).starts_with("{\\rtf");
    std::snprintf(name, sizeof name, "%04d.%s", i + 1, rtf ? "rtf" : "txt");
    // These paths, relative to the folder, go into the manifest, and LoadManifest joins them back
    // onto the manifest's folder.
    files.push_back(std::string("chapters/") + name);
    refuseInput(files.back());
  }
  // All names are checked before anything is written, so unpacking a book over its own file fails
  // before the book is overwritten.
  refuseInput("book.json");
  for (int i = 0; i < store.Book.Count; ++i) {
    const std::string& file = files[static_cast<std::size_t>(i)];
    // NameOf leaves just the file name, which is written inside the chapters folder.
    if (!chapterFolder.Write(NameOf(file), store.Book.Body(i), kPlainFileMode, error)) {
      throw ToolError(AddBackslash(folder) + file, error);
    }
  }
  // The manifest last: a folder whose book.json is there is complete.
  const QByteArray json = QJsonDocument(ManifestJson(store, files)).toJson(QJsonDocument::Indented);
  if (!base.Write("book.json", std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                  kPlainFileMode, error)) {
    throw ToolError(AddBackslash(folder) + "book.json", error);
  }
}

}  // namespace tomel::tools
