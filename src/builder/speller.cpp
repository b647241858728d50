/*
 * Runs Hunspell, loaded at run time through QLibrary, as a spell checker for one language at a
 * time. Api() resolves the C functions once for the whole run. Load reads the personal word list,
 * finds a dictionary's .aff and .dic pair in the given folders, opens it and adds the personal
 * words to it; whenever it fails it leaves a message in problem_. Correct and Suggestions pass
 * words through Dictionary into the dictionary's own encoding, with each verdict of Correct cached
 * in known_. Add puts a word into personal_, the open dictionary and the personal list file; every
 * lookup uses the Normal form, which turns typographic apostrophes into plain ones.
 */
#include "builder/speller.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>
#include <QStringConverter>

#include <algorithm>
#include <optional>

#include "storage/file_read.h"
#include "support/file_write.h"
#include "support/language.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::builder {

// A dictionary as Hunspell holds it.
struct Hunhandle;

namespace {

// The most bytes of a dictionary's files, and of the personal list, read.
constexpr qint64 kMaxDictionaryBytes = qint64{128} << 20;
// Four MiB for the personal list, against 128 MiB for each dictionary file.
constexpr qint64 kMaxPersonalBytes = qint64{4} << 20;
// Counted in UTF-16 units; longer words are never looked up, suggested for or added.
constexpr int kMaxWordLength = 100;

constexpr const char* kNoLibrary = "Hunspell (libhunspell-1.7.so.0) is not installed";
constexpr const char* kNoDictionary = "there is no dictionary for %1";
constexpr const char* kBadDictionary = "the dictionary %1 cannot be read";
constexpr const char* kBadEncoding = "the dictionary %1 is in a character set that is not supported";
constexpr const char* kCannotKeepWord = "The word cannot be kept in %1: %2";

// Hunspell's C interface, as libhunspell-1.7 exports it.
struct HunspellApi {
  // Each pointer is filled by Resolve from the symbol of the same name in Api().
  Hunhandle* (*create)(const char* aff, const char* dic) = nullptr;
  void (*destroy)(Hunhandle*) = nullptr;
  int (*spell)(Hunhandle*, const char*) = nullptr;
  char* (*encoding)(Hunhandle*) = nullptr;
  int (*suggest)(Hunhandle*, char*** list, const char* word) = nullptr;
  void (*freeList)(Hunhandle*, char*** list, int count) = nullptr;
  int (*add)(Hunhandle*, const char* word) = nullptr;
  // True only when the library loaded and every one of the seven symbols resolved.
  bool loaded = false;
};

template <typename Function>
bool Resolve(QLibrary& library, const char* name, Function& function) {
  // QLibrary::resolve returns a generic function pointer, which is cast to the exact signature
  // held by the field.
  function = reinterpret_cast<Function>(library.resolve(name));
  return function != nullptr;
}

// Loaded once, on first use, and kept for the run.
const HunspellApi& Api() {
  // A function-local static, so the loading runs once even with several callers; QLibrary's
  // destructor does not unload the library, so the resolved pointers stay valid after `library`
  // goes out of scope.
  static const HunspellApi api = [] {
    HunspellApi a;
    QLibrary library;
    // Version 0 with this base name makes QLibrary look for libhunspell-1.7.so.0 on Linux.
    library.setFileNameAndVersion(QStringLiteral("hunspell-1.7"), 0);
    // If the library is missing, every pointer stays null and `loaded` stays false.
    if (!library.load()) return a;
    a.loaded = Resolve(library, "Hunspell_create", a.create) && Resolve(library, "Hunspell_destroy", a.destroy) &&
               Resolve(library, "Hunspell_spell", a.spell) &&
               Resolve(library, "Hunspell_get_dic_encoding", a.encoding) &&
               Resolve(library, "Hunspell_suggest", a.suggest) && Resolve(library, "Hunspell_free_list", a.freeList) &&
               Resolve(library, "Hunspell_add", a.add);
    return a;
  }();
  return api;
}

// The encoding a dictionary names (its SET line): UTF-8 or ISO 8859-1.
std::optional<QStringConverter::Encoding> EncodingOf(const char* name) {
  // A null name is treated as ISO8859-1; "utf-8" becomes "UTF8" and "ISO-8859-1" becomes
  // "ISO88591" once upper-cased and stripped of '-' and '_'. Any other set, such as ISO8859-2,
  // gives nullopt and makes Load fail.
  QString key = QString::fromLatin1(name ? name : "ISO8859-1").toUpper();
  key.remove(QLatin1Char('-'));
  key.remove(QLatin1Char('_'));
  if (key == u"UTF8") return QStringConverter::Utf8;
  if (key == u"ISO88591" || key == u"LATIN1") return QStringConverter::Latin1;
  return std::nullopt;
}

bool ReadableFile(const QString& path) {
  const QFileInfo info(path);
  // Files over the size cap are refused, so Load reports them as unreadable.
  return info.isFile() && info.isReadable() && info.size() <= kMaxDictionaryBytes;
}

}  // namespace

struct TSpeller::Dictionary {
  ~Dictionary() {
    // Only a handle that Hunspell_create returned is destroyed; an empty Dictionary dropped on a
    // failed Load frees nothing.
    if (handle) Api().destroy(handle);
  }
  // The word in the dictionary's encoding; false when it has no such letters.
  bool Encode(const QString& word, QByteArray& bytes) const {
    QStringEncoder encoder(encoding);
    bytes = encoder.encode(word);
    // For Latin-1 the check treats a '?' that appears in the bytes but not in the word as a letter
    // that could not be encoded; "Łódź", for example, fails against a Latin-1 dictionary.
    return !encoder.hasError() && !(encoding == QStringConverter::Latin1 && bytes.contains('?') && !word.contains(u'?'));
  }
  QString Decode(const char* bytes) const {
    QStringDecoder decoder(encoding);
    return decoder.decode(QByteArrayView(bytes));
  }

  Hunhandle* handle = nullptr;
  // UTF-8 until Load sets the encoding the dictionary reports.
  QStringConverter::Encoding encoding = QStringConverter::Utf8;
};

TSpeller::TSpeller() = default;
TSpeller::~TSpeller() = default;

QStringList TSpeller::DefaultFolders() {
  QStringList folders;
  // The folders in DICPATH, split on ':', come first, so a dictionary found there is used before
  // the system one.
  for (const QString& folder : qEnvironmentVariable("DICPATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    folders << folder;
  }
  folders << QStringLiteral("/usr/share/hunspell");
  return folders;
}

QString TSpeller::DefaultPersonalList() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // No writable data location means no personal list file; added words are then kept only in
  // memory.
  if (data.isEmpty()) return {};
  return data + QStringLiteral("/tomel/personal-words.txt");
}

QStringList TSpeller::Languages(const QStringList& folders) {
  QStringList languages;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QFileInfo& aff : dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable)) {
      const QString name = aff.completeBaseName();
      // A name is listed only when a .dic of the same name sits beside its .aff; names starting
      // with "hyph" are skipped, and a name found in several folders appears once.
      if (!name.startsWith(u"hyph") && QFileInfo(dir.filePath(name + QStringLiteral(".dic"))).isFile() &&
          !languages.contains(name)) {
        languages << name;
      }
    }
  }
  languages.sort();
  return languages;
}

// "de-CH" becomes "de_CH". An exact case-insensitive match wins; otherwise the first sorted
// dictionary with the same part before '_' is chosen, so "pt-BR" gives pt_PT when only that one
// exists.
QString TSpeller::DictionaryFor(const QString& language, const QStringList& folders) {
  QString wanted = language.trimmed();
  wanted.replace(QLatin1Char('-'), QLatin1Char('_'));
  // A blank language finds nothing, so Load reports that there is no dictionary.
  if (wanted.isEmpty()) return {};
  const QStringList languages = Languages(folders);
  for (const QString& name : languages) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  }
  const QString base = wanted.section(QLatin1Char('_'), 0, 0);
  for (const QString& name : languages) {
    if (name.section(QLatin1Char('_'), 0, 0).compare(base, Qt::CaseInsensitive) == 0) return name;
  }
  return {};
}

bool TSpeller::LibraryPresent() { return Api().loaded; }

bool TSpeller::Load(const QString& language, const QStringList& folders, const QString& personalList) {
  // All state is reset first, so after a failed Load nothing is left from the previous dictionary
  // and Loaded() is false.
  dictionary_.reset();
  known_.clear();
  personal_.clear();
  language_ = language;
  problem_.clear();
  personalList_ = personalList;
  // The personal list is read before any check that can fail, so Add and the personal words still
  // work when no dictionary opens.
  if (!personalList.isEmpty()) {
    std::string bytes;
    std::string error;
    // A personal list that is missing, unreadable or over the cap is ignored without setting
    // problem_.
    if (QFileInfo(personalList).isFile() &&
        ReadInputFile(PathBytes(personalList), TInputKind::kRegularFile, static_cast<std::size_t>(kMaxPersonalBytes),
                      bytes, error)) {
      for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Trimming also drops the '\r' of lines written with Windows line ends.
        const QString word = line.trimmed();
        if (!word.isEmpty() && word.size() <= kMaxWordLength) personal_.insert(Normal(word));
      }
    }
  }
  // A missing dictionary is reported before a missing library.
  const QString name = DictionaryFor(language, folders);
  if (name.isEmpty()) {
    problem_ = TranslateQ(kNoDictionary).arg(language);
    return false;
  }
  if (!Api().loaded) {
    problem_ = TranslateQ(kNoLibrary);
    return false;
  }
  QString aff;
  QString dic;
  // The first folder whose pair are both readable files within the cap is used; a pair that
  // Languages listed but that fails these checks ends in kBadDictionary.
  for (const QString& folder : folders) {
    const QDir dir(folder);
    if (ReadableFile(dir.filePath(name + QStringLiteral(".aff"))) && ReadableFile(dir.filePath(name + QStringLiteral(".dic")))) {
      aff = dir.filePath(name + QStringLiteral(".aff"));
      dic = dir.filePath(name + QStringLiteral(".dic"));
      break;
    }
  }
  if (aff.isEmpty()) {
    problem_ = TranslateQ(kBadDictionary).arg(name);
    return false;
  }
  auto dictionary = std::make_unique<Dictionary>();
  // QFile::encodeName gives the paths in the local file-system encoding that Hunspell's char*
  // interface expects.
  dictionary->handle = Api().create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
  if (!dictionary->handle) {
    problem_ = TranslateQ(kBadDictionary).arg(name);
    return false;
  }
  const std::optional<QStringConverter::Encoding> encoding = EncodingOf(Api().encoding(dictionary->handle));
  if (!encoding) {
    problem_ = TranslateQ(kBadEncoding).arg(name);
    return false;
  }
  dictionary->encoding = *encoding;
  // Personal words the dictionary's encoding cannot hold are not added to Hunspell, but Correct
  // still accepts them through personal_.
  for (const QString& word : personal_) {
    QByteArray bytes;
    if (dictionary->Encode(word, bytes)) Api().add(dictionary->handle, bytes.constData());
  }
  // Only a fully opened dictionary is kept; on each early return the unique_ptr frees the partly
  // built one.
  dictionary_ = std::move(dictionary);
  return true;
}

bool TSpeller::Loaded() const { return dictionary_ != nullptr; }

QString TSpeller::Normal(const QString& word) {
  QString normal = word;
  // U+2019, the typographic apostrophe, becomes a plain apostrophe, so "don’t" and "don't" are
  // looked up and kept as one word.
  normal.replace(QChar(0x2019), QLatin1Char('\''));
  return normal;
}

bool TSpeller::Correct(const QString& word) {
  // With no dictionary loaded every word counts as correct, so nothing is flagged.
  if (!dictionary_ || word.isEmpty() || word.size() > kMaxWordLength) return true;
  const QString normal = Normal(word);
  if (personal_.contains(normal)) return true;
  const auto found = known_.constFind(normal);
  if (found != known_.constEnd()) return *found;
  QByteArray bytes;
  // A word the dictionary's encoding cannot hold counts as misspelt, and that verdict is cached
  // too.
  const bool correct = dictionary_->Encode(normal, bytes) && Api().spell(dictionary_->handle, bytes.constData()) != 0;
  known_.insert(normal, correct);
  return correct;
}

QStringList TSpeller::Suggestions(const QString& word, int most) {
  QStringList out;
  QByteArray bytes;
  // Returns an empty list when no dictionary is loaded, the word is too long or it cannot be
  // encoded.
  if (!dictionary_ || word.size() > kMaxWordLength || !dictionary_->Encode(Normal(word), bytes)) return out;
  char** list = nullptr;
  const int count = Api().suggest(dictionary_->handle, &list, bytes.constData());
  // At most `most` suggestions are kept, and null entries in Hunspell's list are skipped.
  for (int i = 0; i < count && out.size() < most; ++i) {
    if (list[i]) out << dictionary_->Decode(list[i]);
  }
  // Freed with the same count Hunspell returned, even when fewer suggestions were kept.
  if (list) Api().freeList(dictionary_->handle, &list, count);
  // A word written with a typographic apostrophe keeps it.
  if (word.contains(QChar(0x2019))) {
    for (QString& suggestion : out) suggestion.replace(QLatin1Char('\''), QChar(0x2019));
  }
  return out;
}

bool TSpeller::Add(const QString& word) {
  const QString normal = Normal(word.trimmed());
  // Words with a newline are refused, since the personal list holds one word per line.
  if (normal.isEmpty() || normal.size() > kMaxWordLength || normal.contains(QLatin1Char('\n'))) return false;
  personal_.insert(normal);
  // The cached verdict is dropped so the next Correct finds the word in personal_.
  known_.remove(normal);
  QByteArray bytes;
  if (dictionary_ && dictionary_->Encode(normal, bytes)) Api().add(dictionary_->handle, bytes.constData());
  if (personalList_.isEmpty()) return true;
  // The whole list is rewritten, sorted, with one word per line and a final newline.
  QStringList words(personal_.begin(), personal_.end());
  words.sort();
  const std::string path = PathBytes(personalList_);
  CreateFolderPath(FolderOf(path));
  std::string error;
  // toStdString gives UTF-8, the encoding Load reads the list back in.
  if (!WriteWholeFile(path, (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString(), kPlainFileMode, error)) {
    // The word stays added in memory and in the open dictionary; only keeping it in the file
    // failed.
    problem_ = TranslateQ(kCannotKeepWord).arg(personalList_, DecodeText(error));
    return false;
  }
  return true;
}

}  // namespace tomel::builder
