#include "richtext/rtf_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>

#include "richtext/layout_caps.h"
#include "richtext/rtf_codepages.h"

namespace tomel::richtext::rtf {
namespace {

constexpr int kMaxDepth = 512;         // deeper groups share the innermost state
constexpr int kMaxFonts = 4096;
constexpr int kMaxFontNumber = 32768;  // \fN beyond this names no font
constexpr int kMaxColors = 4096;
constexpr int kMaxCells = 64;          // per row
constexpr int kMaxTabs = 64;
constexpr size_t kMaxLists = 1024;    // list definitions, and as many overrides
constexpr int kListLevels = 9;
constexpr size_t kMaxStyles = 4096;
constexpr size_t kMaxLevelText = 64;  // characters of a level's text
constexpr int32_t kParamLimit = 1 << 30;
// kNote: a footnote's text, passed over where it stands and read at the end.
// The list table (\listtable, \listoverridetable) holds kList groups of
// kListLevel groups, each with its kLevelText, and kListOverride groups.
enum class Dest : uint8_t {
  kText, kSkip, kFontTable, kColorTable, kFieldInst, kPicture, kBookmark, kNote,
  kListTable, kList, kListLevel, kLevelText, kListOverride, kStyleSheet,
};

// Every control word the interpreter acts on.
enum class Word : uint8_t {
  kAnsi, kAnsicpg, kB, kBin, kBullet, kCaps, kCb, kCell, kCellx, kCf, kChcbpat, kColortbl,
  kCpg, kDeff, kDn, kEmdash, kEmspace, kEndash, kEnspace, kF, kFcharset, kField, kFi,
  kFldinst, kFldrslt, kFonttbl, kFs, kHighlight, kI, kIntbl, kLdblquote, kLi, kLine,
  kListtext, kLquote, kMac, kNestcell, kNestrow, kNonshppict, kNosupersub, kPage, kPagebb,
  kPar, kPard, kPc, kPca, kPict, kPlain, kPntext, kQc, kQd, kQj, kQl, kQmspace, kQr,
  kRdblquote, kRi, kRow, kRquote, kSa, kSb, kScaps, kSect, kShppict, kSkip, kSl, kSlmult,
  kStrike, kSub, kSuper, kTab, kTb, kTqc, kTqdec, kTqr, kTrowd, kTx, kU, kUc, kUd, kUl,
  kUld, kUldash, kUldashd, kUldashdd, kUldb, kUlnone, kUlth, kUlw, kUlwave, kUp, kUpr, kV,
  kZwj, kZwnj, kBlue, kGreen, kRed, kPngblip, kJpegblip, kDibitmap, kWbitmap, kWmetafile,
  kEmfblip, kPicw, kPich, kPicwgoal, kPichgoal, kPicscalex, kPicscaley, kAf, kDbch, kLoch,
  kHich, kOutlinelevel, kRtlpar, kLtrpar, kRtlch, kLtrch, kBkmkstart, kChftn, kFootnote, kClmgf, kClmrg, kClvmgf, kClvmrg,
  kClcbpat, kClvertalt,
  kClvertalc, kClvertalb, kIlvl, kLevelfollow, kLevelnfc, kLevelstartat, kLeveltext, kList, kListid,
  kListlevel, kListoverride, kListoverridetable, kListtable, kLs, kS, kStylesheet, kTrftsWidth, kTrwWidth,
};

struct WordEntry {
  std::string_view name;
  Word word;
};

// Sorted by name for the binary search in FindWord.
constexpr WordEntry kWords[] = {
    {"af", Word::kAf}, {"annotation", Word::kSkip}, {"ansi", Word::kAnsi}, {"ansicpg", Word::kAnsicpg},
    {"atnid", Word::kSkip}, {"author", Word::kSkip}, {"b", Word::kB}, {"bin", Word::kBin}, {"bkmkstart", Word::kBkmkstart},
    {"blue", Word::kBlue}, {"bullet", Word::kBullet}, {"buptim", Word::kSkip},
    {"caps", Word::kCaps}, {"cb", Word::kCb}, {"cell", Word::kCell}, {"cellx", Word::kCellx},
    {"cf", Word::kCf}, {"chcbpat", Word::kChcbpat}, {"chftn", Word::kChftn}, {"clcbpat", Word::kClcbpat}, {"clmgf", Word::kClmgf}, {"clmrg", Word::kClmrg},
    {"clvertalb", Word::kClvertalb}, {"clvertalc", Word::kClvertalc},
    {"clvertalt", Word::kClvertalt}, {"clvmgf", Word::kClvmgf}, {"clvmrg", Word::kClvmrg}, {"colortbl", Word::kColortbl},
    {"comment", Word::kSkip}, {"cpg", Word::kCpg}, {"creatim", Word::kSkip},
    {"dbch", Word::kDbch}, {"deff", Word::kDeff}, {"dibitmap", Word::kDibitmap}, {"dn", Word::kDn},
    {"doccomm", Word::kSkip}, {"emdash", Word::kEmdash}, {"emfblip", Word::kEmfblip},
    {"emspace", Word::kEmspace}, {"endash", Word::kEndash}, {"enspace", Word::kEnspace},
    {"f", Word::kF}, {"fcharset", Word::kFcharset}, {"fi", Word::kFi}, {"field", Word::kField},
    {"fldinst", Word::kFldinst}, {"fldrslt", Word::kFldrslt}, {"fonttbl", Word::kFonttbl},
    {"footer", Word::kSkip}, {"footerf", Word::kSkip}, {"footerl", Word::kSkip},
    {"footerr", Word::kSkip}, {"footnote", Word::kFootnote}, {"fs", Word::kFs},
    {"ftncn", Word::kSkip}, {"ftnsep", Word::kSkip}, {"ftnsepc", Word::kSkip},
    {"green", Word::kGreen}, {"header", Word::kSkip}, {"headerf", Word::kSkip},
    {"headerl", Word::kSkip}, {"headerr", Word::kSkip}, {"hich", Word::kHich}, {"highlight", Word::kHighlight},
    {"i", Word::kI}, {"ilvl", Word::kIlvl}, {"info", Word::kSkip}, {"intbl", Word::kIntbl},
    {"jpegblip", Word::kJpegblip}, {"keywords", Word::kSkip}, {"ldblquote", Word::kLdblquote},
    {"levelfollow", Word::kLevelfollow}, {"levelnfc", Word::kLevelnfc}, {"levelnfcn", Word::kLevelnfc},
    {"levelstartat", Word::kLevelstartat}, {"leveltext", Word::kLeveltext},
    {"li", Word::kLi}, {"line", Word::kLine}, {"list", Word::kList}, {"listid", Word::kListid},
    {"listlevel", Word::kListlevel}, {"listoverride", Word::kListoverride},
    {"listoverridetable", Word::kListoverridetable}, {"listtable", Word::kListtable}, {"listtext", Word::kListtext},
    {"loch", Word::kLoch}, {"lquote", Word::kLquote}, {"ls", Word::kLs}, {"ltrch", Word::kLtrch}, {"ltrpar", Word::kLtrpar}, {"mac", Word::kMac}, {"nestcell", Word::kNestcell},
    {"nestrow", Word::kNestrow}, {"nonshppict", Word::kNonshppict},
    {"nosupersub", Word::kNosupersub}, {"operator", Word::kSkip}, {"outlinelevel", Word::kOutlinelevel},
    {"page", Word::kPage}, {"pagebb", Word::kPagebb}, {"par", Word::kPar}, {"pard", Word::kPard},
    {"pc", Word::kPc}, {"pca", Word::kPca}, {"pich", Word::kPich}, {"pichgoal", Word::kPichgoal},
    {"picscalex", Word::kPicscalex}, {"picscaley", Word::kPicscaley}, {"pict", Word::kPict},
    {"picw", Word::kPicw}, {"picwgoal", Word::kPicwgoal}, {"plain", Word::kPlain},
    {"pn", Word::kSkip}, {"pngblip", Word::kPngblip}, {"pntext", Word::kPntext},
    {"printim", Word::kSkip}, {"private", Word::kSkip}, {"qc", Word::kQc}, {"qd", Word::kQd},
    {"qj", Word::kQj}, {"ql", Word::kQl}, {"qmspace", Word::kQmspace}, {"qr", Word::kQr},
    {"rdblquote", Word::kRdblquote}, {"red", Word::kRed}, {"revtim", Word::kSkip},
    {"ri", Word::kRi}, {"row", Word::kRow}, {"rquote", Word::kRquote}, {"rtlch", Word::kRtlch}, {"rtlpar", Word::kRtlpar}, {"rxe", Word::kSkip},
    {"s", Word::kS}, {"sa", Word::kSa}, {"sb", Word::kSb}, {"scaps", Word::kScaps}, {"sect", Word::kSect},
    {"shppict", Word::kShppict}, {"sl", Word::kSl}, {"slmult", Word::kSlmult},
    {"strike", Word::kStrike}, {"striked", Word::kStrike}, {"stylesheet", Word::kStylesheet},
    {"sub", Word::kSub}, {"subject", Word::kSkip}, {"super", Word::kSuper},
    {"tab", Word::kTab}, {"tb", Word::kTb}, {"tc", Word::kSkip}, {"template", Word::kSkip},
    {"title", Word::kSkip}, {"tqc", Word::kTqc}, {"tqdec", Word::kTqdec}, {"tqr", Word::kTqr},
    {"trftsWidth", Word::kTrftsWidth}, {"trowd", Word::kTrowd}, {"trwWidth", Word::kTrwWidth}, {"tx", Word::kTx}, {"txe", Word::kSkip}, {"u", Word::kU},
    {"uc", Word::kUc}, {"ud", Word::kUd}, {"ul", Word::kUl}, {"uld", Word::kUld},
    {"uldash", Word::kUldash}, {"uldashd", Word::kUldashd}, {"uldashdd", Word::kUldashdd},
    {"uldb", Word::kUldb}, {"ulnone", Word::kUlnone}, {"ulth", Word::kUlth},
    {"ulw", Word::kUlw}, {"ulwave", Word::kUlwave}, {"up", Word::kUp}, {"upr", Word::kUpr},
    {"v", Word::kV}, {"wbitmap", Word::kWbitmap}, {"wmetafile", Word::kWmetafile},
    {"xe", Word::kSkip}, {"zwj", Word::kZwj}, {"zwnj", Word::kZwnj},
};

constexpr bool Sorted() {
  for (size_t k = 1; k < std::size(kWords); ++k) {
    if (!(kWords[k - 1].name < kWords[k].name)) return false;
  }
  return true;
}
static_assert(Sorted(), "kWords must be sorted by name");

bool FindWord(std::string_view name, Word& word) {
  const WordEntry* end = std::end(kWords);
  const WordEntry* it = std::lower_bound(std::begin(kWords), end, name,
                                         [](const WordEntry& e, std::string_view n) { return e.name < n; });
  if (it == end || it->name != name) return false;
  word = it->word;
  return true;
}

// The kind of paragraph a style names, by the names word processors give
// their own styles (and this writer gives its).
ParaStyle StyleOfName(std::u16string_view name) {
  std::string key;
  for (const char16_t c : name) {
    if (c == u';') break;
    if (c > 0x7F) return ParaStyle::kBody;
    key += static_cast<char>(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  while (!key.empty() && key.front() == ' ') key.erase(key.begin());
  static constexpr std::pair<std::string_view, ParaStyle> kNames[] = {
      {"heading 1", ParaStyle::kHeading1},         {"heading 2", ParaStyle::kHeading2},
      {"heading 3", ParaStyle::kHeading3},         {"quote", ParaStyle::kQuote},
      {"quotations", ParaStyle::kQuote},           {"block quote", ParaStyle::kQuote},
      {"block text", ParaStyle::kQuote},           {"code", ParaStyle::kCode},
      {"html preformatted", ParaStyle::kCode},     {"preformatted text", ParaStyle::kCode},
      {"source code", ParaStyle::kCode},
  };
  for (const auto& [known, style] : kNames) {
    if (key == known) return style;
  }
  return ParaStyle::kBody;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

enum class RunKind : uint8_t { kNone, kLow, kHigh, kDouble };

// State of one group.
// A hash of a character format, keyed by a number drawn once per run: a
// stranger's formats cannot be made to share it.
struct FormatHash {
  size_t operator()(const CharFormat& f) const {
    static const uint64_t key = (uint64_t{std::random_device()()} << 32) | std::random_device()();
    uint64_t h = key;
    const auto mix = [&h](uint64_t v) {
      h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
    };
    for (const int64_t v : {int64_t{f.font}, int64_t{f.size}, int64_t{f.color}, int64_t{f.background},
                            int64_t{f.link}, int64_t{f.anchor}, int64_t{f.raise}, int64_t(f.underline),
                            int64_t(f.vertical)}) {
      mix(static_cast<uint64_t>(v));
    }
    mix(uint64_t{f.bold} | uint64_t{f.italic} << 1 | uint64_t{f.strike} << 2 | uint64_t{f.caps} << 3 |
        uint64_t{f.smallCaps} << 4);
    return static_cast<size_t>(h);
  }
};

struct State {
  Dest dest = Dest::kText;
  bool star = false;      // the group began with \*
  bool hidden = false;    // \v
  bool inTable = false;   // \intbl
  uint8_t uc = 1;         // bytes that stand for each \u
  int8_t uprOuter = -1;   // destination outside \upr, while inside it
  int32_t field = -1;     // index into Interpreter::fields_
  // Word marks runs by the kind of their characters (\loch, \hich, \dbch) and
  // names each kind's font with \af or \f after the switch; the bytes of a run
  // are in the font the last switch selected. \af after \rtlch names the font
  // of right-to-left text, not that of the run.
  RunKind run = RunKind::kNone;
  bool rtlRun = false;    // between \rtlch and \ltrch
  int32_t runFont = -1;   // font selected since the last switch
  int32_t assocFont = -1; // \af: the font of double-byte text after \dbch
  int32_t listOverride = 0;  // \ls: the paragraph's list, by its override number; 0 for none
  int32_t listLevel = 0;     // \ilvl
  CharFormat chars;
  ParaFormat para;
};

// One level of a list definition (\listlevel).
struct ListLevel {
  int32_t format = 0;   // \levelnfc: 0 decimal, 1 and 2 upper and lower roman numerals,
                        // 3 and 4 upper and lower letters, 22 decimal from "01",
                        // 23 a bullet, 255 no number; others read as decimal
  int32_t startAt = 1;  // \levelstartat
  int32_t follow = 0;   // \levelfollow: 0 a tab after the number, 1 a space, 2 nothing
  int32_t font = -1;    // the level's \f, an index into Document::fonts
  int32_t leftIndent = 0;
  int32_t firstIndent = 0;
  // \leveltext: a count, then that many characters, of which those below 9
  // stand for the number of that level. Bytes are kept as bytes until the
  // level's font says what they are.
  std::u16string text;
  std::vector<bool> isByte;
};

struct ListDefinition {
  int32_t id = 0;  // \listid
  std::vector<ListLevel> levels;
};

// The numbers a list has reached, level by level.
struct ListCount {
  int32_t value[9] = {};
  bool started[9] = {};
};

// A footnote or endnote: the bytes of its group, read after the body.
struct Note {
  size_t begin = 0;
  size_t end = std::string_view::npos;  // npos while the group is open
  State state;                          // the group's state where the note began
  int32_t number = 0;                   // automatic number; 0 for a note with its own mark
};

struct Field {
  std::u16string instruction;
  Dest outer = Dest::kText;
  bool linkRead = false;  // the instruction has been read for a link target
  int32_t link = -1;      // index into Document::links
};

class Interpreter {
 public:
  Interpreter(std::string_view bytes, const ParseOptions& options) : in_(bytes), textOnly_(options.textOnly) {
    doc_.formats.emplace_back();
    states_.reserve(64);
  }

  Document Run();

 private:
  State& Top() { return states_.back(); }

  void PushGroup();
  void PopGroup(size_t at);  // `at`: the closing brace
  size_t ControlAt(size_t i);
  void HandleWord(std::string_view name, bool hasParam, int32_t param, size_t& next);
  void HandleSymbol(unsigned char c);
  void HandleByte(unsigned char b);
  void HandleText(size_t& i);

  void AddChars(const char16_t* chars, size_t count);
  void AppendChars(const char16_t* chars, size_t count);
  bool LineEndsLeft() const { return lineEnds_ < kMaxLineEnds; }
  void SpaceForLineEnd();
  void AddChar(char16_t c) { AddChars(&c, 1); }
  int32_t FormatIndex(const CharFormat& format);
  int CodePage();

  void EndParagraph();
  void SplitParagraph();
  void FinishParagraph(Paragraph& paragraph);
  void EndCell();
  void EndRow();
  void CloseTable();
  void Interpret(size_t begin, size_t end);
  void CloseText(bool runOn = false);
  void Finish();
  void BeginNote(size_t begin);
  void ReadNotes();
  void AddNoteMark(int32_t number);

  void BeginFont(int32_t number);
  void CommitFont();
  int32_t FontIndex(int32_t number) const;
  void CommitColor();
  void FinishPicture();
  void StartLink();
  int32_t ReadLink(const std::u16string& instruction);
  void AddListMarker();
  void CommitStyle();
  std::u16string LevelText(const ListDefinition& list, int level, const ListCount& count);

  std::string_view in_;
  bool textOnly_;
  Document doc_;
  std::vector<State> states_;
  int overflow_ = 0;      // groups opened beyond kMaxDepth
  bool started_ = false;  // the outermost group has opened
  bool done_ = false;     // the outermost group has closed

  int ansiCodePage_ = 1252;
  int32_t defaultFont_ = -1;  // \deff number
  int lead_ = -1;             // pending lead byte of a double-byte character
  int ucSkip_ = 0;            // bytes still to skip after \u
  uint32_t lineEnds_ = 0;     // paragraph, cell and line ends so far
  uint32_t unbroken_ = 0;     // characters since the last place to wrap
  ByteDecoder decoder_;
  std::u16string scratch_;

  // Font table.
  std::vector<int32_t> fontNumbers_;  // \f number -> index in doc_.fonts, or -1
  bool fontOpen_ = false;
  int32_t fontNumber_ = 0;
  int32_t fontCharset_ = -1;
  int32_t fontCpg_ = 0;
  std::u16string fontName_;

  // Colour table.
  std::vector<uint32_t> colors_;
  uint32_t red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;

  std::vector<Field> fields_;

  // Lists: their definitions, which override number names which list, the
  // numbers each list has reached.
  std::map<int32_t, ListDefinition> lists_;  // by \listid
  ListDefinition list_;  // being read
  ListLevel level_;      // being read
  std::map<int32_t, int32_t> overrides_;  // \ls number to \listid
  int32_t overrideId_ = 0;
  int32_t overrideNumber_ = 0;
  std::map<int32_t, ListCount> counts_;  // by \listid
  // The open paragraph shows its own list text (\listtext, \pntext), or has
  // been given one from its list; either way it gets no other.
  bool listTextDone_ = false;
  // The list level's indents, for a list paragraph that gives none of its own.
  bool levelIndents_ = false;
  int32_t levelLeftIndent_ = 0;
  int32_t levelFirstIndent_ = 0;

  // Footnotes: the body shows their marks; their text follows the body.
  std::vector<Note> notes_;
  int32_t noteNumber_ = 0;    // last automatic number given
  bool markPending_ = false;  // \chftn stood in the body since the last note
  int32_t readingNote_ = -1;  // index into notes_ while its text is read
  // Paragraph styles: the kind of paragraph each \s number names, and the
  // style sheet's entry being read.
  std::map<int32_t, ParaStyle> styles_;
  size_t styleSheetDepth_ = 0;  // depth of the \stylesheet group while it is open
  int32_t styleNumber_ = 0;
  std::u16string styleName_;

  std::u16string bookmark_;                 // name of the bookmark being read
  std::vector<std::u16string> anchorNames_; // bookmarks waiting for a character

  Picture picture_;
  int nibble_ = -1;

  // The paragraph being read and the table being built.
  Paragraph paragraph_;
  CharFormat lastFormat_;
  int32_t lastFormatIndex_ = 0;
  std::unordered_map<CharFormat, int32_t, FormatHash> formatIndex_;  // doc_.formats by value
  uint32_t formatChanges_ = 0;  // spans begun so far
  bool pageBreakNext_ = false;
  Cell cell_;
  Row row_;
  std::vector<int32_t> rowEdges_;
  std::vector<CellStyle> rowStyles_;
  CellStyle cellStyle_;  // for the next \cellx
  bool rowBorders_ = false;
  int32_t rowWidthType_ = 0;  // \trftsWidth: 2 when \trwWidth is in 50ths of a percent
  int32_t rowWidth_ = 0;
  int32_t table_ = -1;  // open table
};

Document Interpreter::Run() {
  states_.emplace_back();
  Top().dest = Dest::kSkip;  // nothing counts before the outer group opens
  Interpret(0, in_.size());
  Finish();
  ReadNotes();
  return std::move(doc_);
}

void Interpreter::Interpret(size_t begin, size_t n) {
  size_t i = begin;
  while (i < n && !done_) {
    unsigned char c = static_cast<unsigned char>(in_[i]);
    switch (c) {
      case '{':
        ++i;
        PushGroup();
        break;
      case '}':
        PopGroup(i);
        ++i;
        break;
      case '\\':
        i = ControlAt(i);
        break;
      case '\r':
      case '\n':
      case 0:
        ++i;
        break;
      default:
        HandleText(i);
        break;
    }
  }
}

// Each note's text in paragraphs of its own after the body, in the order the
// notes stand, its mark (the number of \chftn or the note's own) before it.
// Notes inside a note are passed over.
void Interpreter::ReadNotes() {
  for (size_t k = 0; k < notes_.size(); ++k) {
    const Note& note = notes_[k];
    readingNote_ = static_cast<int32_t>(k);
    states_.resize(1);
    states_.push_back(note.state);  // stands for the document's group
    states_.push_back(note.state);
    overflow_ = 0;
    done_ = false;
    ucSkip_ = 0;
    lead_ = -1;
    Interpret(note.begin, std::min(note.end, in_.size()));
    done_ = false;
    // Past the limit of line ends a note runs on in the paragraph before it.
    CloseText(!LineEndsLeft());
  }
  readingNote_ = -1;
  if (paragraph_.start != doc_.text.size()) CloseText();
}

void Interpreter::BeginNote(size_t begin) {
  State& s = Top();
  // Each note takes a paragraph of its own, so notes count against the limit
  // of line ends: past it a note is passed over.
  if (s.dest != Dest::kText || s.hidden || readingNote_ >= 0 || overflow_ > 0 ||
      lineEnds_ + notes_.size() >= kMaxLineEnds) {
    s.dest = Dest::kSkip;
    return;
  }
  Note note;
  note.begin = begin;
  note.state = s;
  note.state.inTable = false;
  note.state.field = -1;
  note.number = markPending_ ? ++noteNumber_ : 0;
  markPending_ = false;
  notes_.push_back(std::move(note));
  s.dest = Dest::kNote;
}

// The automatic number of a note as a superscript.
void Interpreter::AddNoteMark(int32_t number) {
  State& s = Top();
  if (s.dest != Dest::kText || number <= 0) return;
  std::u16string digits;
  for (const char c : std::to_string(number)) digits += static_cast<char16_t>(c);
  const CharFormat saved = s.chars;
  s.chars.vertical = Vertical::kSuper;
  s.chars.raise = 0;
  AddChars(digits.data(), digits.size());
  s.chars = saved;
}

void Interpreter::PushGroup() {
  ucSkip_ = 0;
  lead_ = -1;
  if (states_.size() >= kMaxDepth) {
    ++overflow_;
    return;
  }
  if (!started_) {
    // The document's own group.
    started_ = true;
    states_.emplace_back();
    return;
  }
  State state = Top();
  state.star = false;
  states_.push_back(std::move(state));
  if (styleSheetDepth_ > 0 && states_.size() == styleSheetDepth_ + 1 && Top().dest == Dest::kStyleSheet) {
    // An entry of the style sheet: \sN, formatting, its name and ';'.
    styleNumber_ = 0;
    styleName_.clear();
  }
}

void Interpreter::CommitStyle() {
  if (styles_.size() < kMaxStyles) styles_[styleNumber_] = StyleOfName(styleName_);
  styleName_.clear();
}

void Interpreter::PopGroup(size_t at) {
  ucSkip_ = 0;
  lead_ = -1;
  if (overflow_ > 0) {
    --overflow_;
    return;
  }
  if (states_.size() <= 1) return;  // a stray brace before the document
  if (states_.size() == 2) {
    // The document's group closes; its state still formats the last paragraph.
    done_ = true;
    return;
  }
  State popped = std::move(states_.back());
  states_.pop_back();
  Dest outer = Top().dest;
  if (popped.dest == Dest::kFontTable) CommitFont();
  if (popped.dest == Dest::kStyleSheet && styleSheetDepth_ > 0) {
    if (states_.size() == styleSheetDepth_) CommitStyle();
    if (states_.size() < styleSheetDepth_) styleSheetDepth_ = 0;
  }
  if (popped.dest == Dest::kNote && outer != Dest::kNote && !notes_.empty() &&
      notes_.back().end == std::string_view::npos) {
    notes_.back().end = at;
  }
  if (popped.dest == Dest::kListLevel && outer == Dest::kList) {
    if (list_.levels.size() < kListLevels) {
      level_.font = popped.chars.font;
      level_.leftIndent = popped.para.leftIndent;
      level_.firstIndent = popped.para.firstIndent;
      list_.levels.push_back(std::move(level_));
    }
    level_ = ListLevel();
  }
  if (popped.dest == Dest::kList && outer == Dest::kListTable) {
    if (lists_.size() < kMaxLists && !list_.levels.empty()) lists_.emplace(list_.id, std::move(list_));
    list_ = ListDefinition();
  }
  if (popped.dest == Dest::kListOverride && outer == Dest::kListTable && overrides_.size() < kMaxLists) {
    overrides_.emplace(overrideNumber_, overrideId_);
  }
  if (popped.dest == Dest::kBookmark && outer != Dest::kBookmark) {
    if (!bookmark_.empty() && !textOnly_ && anchorNames_.size() < 16) anchorNames_.push_back(bookmark_);
    bookmark_.clear();
  }
  if (popped.dest == Dest::kPicture && outer != Dest::kPicture) {
    FinishPicture();
    if (outer == Dest::kText && !popped.hidden) {
      // The picture belongs to the text around the \pict group.
      auto index = static_cast<int32_t>(doc_.pictures.size() - 1);
      if (!textOnly_) {
        paragraph_.spans.push_back({static_cast<uint32_t>(doc_.text.size()), 1, FormatIndex(Top().chars), index});
      }
      doc_.text += u'\uFFFC';
    } else {
      doc_.pictures.pop_back();
    }
  }
}

size_t Interpreter::ControlAt(size_t i) {
  const size_t n = in_.size();
  if (i + 1 >= n) return n;
  auto c = static_cast<unsigned char>(in_[i + 1]);
  if (IsLetter(c)) {
    size_t j = i + 1;
    while (j < n && IsLetter(static_cast<unsigned char>(in_[j]))) ++j;
    std::string_view name = in_.substr(i + 1, std::min<size_t>(j - i - 1, 32));
    bool negative = false;
    bool hasParam = false;
    int64_t value = 0;
    if (j + 1 < n && in_[j] == '-' && IsDigit(static_cast<unsigned char>(in_[j + 1]))) {
      negative = true;
      ++j;
    }
    while (j < n && IsDigit(static_cast<unsigned char>(in_[j]))) {
      hasParam = true;
      if (value < kParamLimit) value = value * 10 + (in_[j] - '0');
      ++j;
    }
    value = std::min<int64_t>(value, kParamLimit);
    if (j < n && in_[j] == ' ') ++j;
    auto param = static_cast<int32_t>(negative ? -value : value);
    HandleWord(name, hasParam, param, j);
    return j;
  }
  if (c == '\'') {
    size_t j = i + 2;
    int value = 0;
    int digits = 0;
    while (digits < 2 && j < n && HexValue(static_cast<unsigned char>(in_[j])) >= 0) {
      value = value * 16 + HexValue(static_cast<unsigned char>(in_[j]));
      ++digits;
      ++j;
    }
    if (ucSkip_ > 0) {
      --ucSkip_;
    } else if (digits > 0) {
      HandleByte(static_cast<unsigned char>(value));
    }
    return j;
  }
  if (ucSkip_ > 0) {
    --ucSkip_;
    return i + 2;
  }
  HandleSymbol(c);
  return i + 2;
}

void Interpreter::HandleSymbol(unsigned char c) {
  State& s = Top();
  switch (c) {
    case '*':
      s.star = true;
      return;
    case '\r':
    case '\n':
      if (s.dest == Dest::kText) LineEndsLeft() ? EndParagraph() : SpaceForLineEnd();
      return;
    case '\\':
    case '{':
    case '}':
      HandleByte(c);
      return;
    case '~':
      if (s.dest == Dest::kText) AddChar(u'\u00A0');
      return;
    case '-':
      if (s.dest == Dest::kText) AddChar(u'\u00AD');
      return;
    case '_':
      if (s.dest == Dest::kText) AddChar(u'\u2011');
      return;
    case '\t':
      if (s.dest == Dest::kText) AddChar(u'\t');
      return;
    default:
      return;
  }
}

void Interpreter::HandleText(size_t& i) {
  const size_t n = in_.size();
  State& s = Top();
  if (ucSkip_ > 0) {
    --ucSkip_;
    ++i;
    return;
  }
  if (s.dest == Dest::kSkip || s.dest == Dest::kNote || s.dest == Dest::kPicture) {
    // Skipped text and picture data: a run up to the next control or brace.
    size_t j = i;
    while (j < n && in_[j] != '\\' && in_[j] != '{' && in_[j] != '}') ++j;
    if (s.dest == Dest::kPicture && !textOnly_) {
      for (size_t k = i; k < j; ++k) HandleByte(static_cast<unsigned char>(in_[k]));
    }
    i = j;
    return;
  }
  if (s.dest == Dest::kText && lead_ < 0 && !s.hidden) {
    // Fast path: a run of plain ASCII.
    size_t j = i;
    while (j < n) {
      auto c = static_cast<unsigned char>(in_[j]);
      if (c < 0x20 || c >= 0x80 || c == '\\' || c == '{' || c == '}') break;
      ++j;
    }
    int cp = CodePage();
    if (j > i && cp != kSymbolCodePage && cp != kWingdingsCodePage) {
      scratch_.assign(in_.begin() + static_cast<std::ptrdiff_t>(i), in_.begin() + static_cast<std::ptrdiff_t>(j));
      AddChars(scratch_.data(), scratch_.size());
      i = j;
      return;
    }
  }
  auto c = static_cast<unsigned char>(in_[i]);
  ++i;
  if (c == '\t') {
    if (s.dest == Dest::kText) AddChar(u'\t');
    return;
  }
  if (c < 0x20) return;
  HandleByte(c);
}

// A byte of text, from the file or from \'hh.
void Interpreter::HandleByte(unsigned char b) {
  State& s = Top();
  switch (s.dest) {
    case Dest::kSkip:
    case Dest::kNote:
      return;
    case Dest::kColorTable:
      if (b == ';') CommitColor();
      return;
    case Dest::kPicture: {
      int v = HexValue(b);
      if (v < 0 || textOnly_) return;
      if (nibble_ < 0) {
        nibble_ = v;
      } else {
        picture_.data += static_cast<char>(nibble_ * 16 + v);
        nibble_ = -1;
      }
      return;
    }
    case Dest::kFontTable:
      if (b == ';') {
        CommitFont();
        return;
      }
      break;
    case Dest::kLevelText:
      if (level_.text.size() < kMaxLevelText) {
        level_.text += static_cast<char16_t>(b);
        level_.isByte.push_back(true);
      }
      return;
    case Dest::kListTable:
    case Dest::kList:
    case Dest::kListLevel:
    case Dest::kListOverride:
      return;
    case Dest::kText:
    case Dest::kFieldInst:
    case Dest::kBookmark:
    case Dest::kStyleSheet:
      break;
  }
  int cp = CodePage();
  scratch_.clear();
  if (lead_ >= 0) {
    decoder_.AppendPair(cp, static_cast<unsigned char>(lead_), b, scratch_);
    lead_ = -1;
  } else if (IsDoubleByte(cp) && IsLeadByte(cp, b)) {
    lead_ = b;
    return;
  } else {
    ByteDecoder::AppendByte(cp, b, scratch_);
  }
  AddChars(scratch_.data(), scratch_.size());
}

int Interpreter::CodePage() {
  const State& s = Top();
  if (s.dest == Dest::kFontTable && fontOpen_) {
    // A symbol font's own name is plain text.
    int cp = fontCpg_ > 0 ? fontCpg_ : fontCharset_ >= 0 ? CodePageOfCharset(fontCharset_, ansiCodePage_) : ansiCodePage_;
    return cp == kSymbolCodePage ? ansiCodePage_ : cp;
  }
  int32_t font = s.runFont >= 0                                    ? s.runFont
                 : s.run == RunKind::kDouble && s.assocFont >= 0 ? s.assocFont
                 : s.chars.font >= 0                             ? s.chars.font
                                                                 : FontIndex(defaultFont_);
  return font >= 0 ? doc_.fonts[static_cast<size_t>(font)].codePage : ansiCodePage_;
}

// Text of the current destination; in the body, a zero-width space breaks
// overlong runs without a place to wrap.
void Interpreter::AddChars(const char16_t* chars, size_t count) {
  const State& s = Top();
  if (s.dest != Dest::kText || s.hidden) {
    AppendChars(chars, count);
    return;
  }
  size_t from = 0;
  // A paragraph ends at the first place to wrap past its length limit.
  const auto longParagraph = [&](size_t k) {
    return doc_.text.size() + (k - from) - paragraph_.start >= kMaxParagraph;
  };
  for (size_t k = 0; k < count; ++k) {
    if (WrapsHere(chars[k])) {
      unbroken_ = 0;
      continue;
    }
    if (unbroken_ == 0 && longParagraph(k) && MarkFitsBefore(chars[k])) {
      AppendChars(chars + from, k - from);
      SplitParagraph();
      from = k;
    }
    if (++unbroken_ > kMaxUnbroken && MarkFitsBefore(chars[k])) {
      AppendChars(chars + from, k - from);
      AppendChars(&kWrapMark, 1);
      if (longParagraph(k)) SplitParagraph();
      from = k;
      unbroken_ = 1;
    }
  }
  AppendChars(chars + from, count - from);
}

// Ends an overlong paragraph where it may wrap; the next goes on in the same
// formats and counts no line end.
void Interpreter::SplitParagraph() {
  EndParagraph();
  --lineEnds_;
  listTextDone_ = true;
}

void Interpreter::AppendChars(const char16_t* chars, size_t count) {
  State& s = Top();
  switch (s.dest) {
    case Dest::kText:
      break;
    case Dest::kFontTable:
      if (fontOpen_) fontName_.append(chars, count);
      return;
    case Dest::kBookmark:
      if (bookmark_.size() < 256) bookmark_.append(chars, count);
      return;
    case Dest::kStyleSheet:
      if (styleName_.size() < 256) styleName_.append(chars, std::min<size_t>(count, 256 - styleName_.size()));
      return;
    case Dest::kFieldInst:
      if (s.field >= 0 && fields_[static_cast<size_t>(s.field)].instruction.size() < 4096) {
        fields_[static_cast<size_t>(s.field)].instruction.append(chars, count);
      }
      return;
    case Dest::kLevelText:
      for (size_t k = 0; k < count && level_.text.size() < kMaxLevelText; ++k) {
        level_.text += chars[k];
        level_.isByte.push_back(false);
      }
      return;
    default:
      return;
  }
  if (s.hidden || count == 0) return;
  // A list paragraph without list text of its own: its number or bullet first.
  if (s.listOverride > 0 && !listTextDone_ && paragraph_.start == doc_.text.size()) AddListMarker();
  auto start = static_cast<uint32_t>(doc_.text.size());
  doc_.text.append(chars, count);
  // Characters that would split a block or pose as structure read as a line break
  // or a replacement character, so the text stays what the document holds.
  for (size_t k = start; k < doc_.text.size(); ++k) {
    char16_t& ch = doc_.text[k];
    if (ch == u'\r' || ch == u'\n' || ch == u'\u2029' || ch == u'\v' || ch == u'\u2028') {
      ch = LineEndsLeft() ? u'\u2028' : u' ';
      ++lineEnds_;
    } else if (ch == u'\uFDD0' || ch == u'\uFDD1' || ch == u'\uFFFC' || ch == 0) {
      ch = u'\uFFFD';
    }
  }
  if (textOnly_) return;
  if (!anchorNames_.empty()) {
    // The bookmarks just passed name the next character.
    CharFormat named = s.chars;
    named.anchor = static_cast<int32_t>(doc_.anchors.size());
    doc_.anchors.push_back(std::move(anchorNames_));
    anchorNames_.clear();
    paragraph_.spans.push_back({start, 1, FormatIndex(named), -1});
    ++start;
    if (--count == 0) return;
  }
  int32_t format = FormatIndex(s.chars);
  if (!paragraph_.spans.empty()) {
    Span& last = paragraph_.spans.back();
    // Past the limit of format changes the text runs on in the format before it.
    if ((last.format == format || formatChanges_ >= kMaxFormatChanges) && last.picture < 0 &&
        last.start + last.length == start) {
      last.length += static_cast<uint32_t>(count);
      return;
    }
  }
  ++formatChanges_;
  paragraph_.spans.push_back({start, static_cast<uint32_t>(count), format, -1});
}

// Past the limit of line ends: a space, unless the text already ends in one.
void Interpreter::SpaceForLineEnd() {
  if (Top().dest != Dest::kText || (!doc_.text.empty() && doc_.text.back() == u' ')) return;
  AddChar(u' ');
}

// Each distinct format once. Past kMaxFormats distinct formats, text in a
// format not seen before keeps the format of the text before it.
int32_t Interpreter::FormatIndex(const CharFormat& format) {
  if (format == lastFormat_) return lastFormatIndex_;
  if (formatIndex_.empty()) formatIndex_.emplace(doc_.formats[0], 0);
  int32_t found = lastFormatIndex_;
  if (const auto known = formatIndex_.find(format); known != formatIndex_.end()) {
    found = known->second;
  } else if (doc_.formats.size() < kMaxFormats) {
    found = static_cast<int32_t>(doc_.formats.size());
    doc_.formats.push_back(format);
    formatIndex_.emplace(format, found);
  }
  lastFormat_ = format;
  lastFormatIndex_ = found;
  return found;
}

void Interpreter::FinishParagraph(Paragraph& paragraph) {
  paragraph.end = static_cast<uint32_t>(doc_.text.size());
  paragraph.format = Top().para;
  if (levelIndents_ && paragraph.format.leftIndent == 0 && paragraph.format.firstIndent == 0) {
    paragraph.format.leftIndent = levelLeftIndent_;
    paragraph.format.firstIndent = levelFirstIndent_;
  }
  listTextDone_ = false;
  levelIndents_ = false;
  if (pageBreakNext_) {
    paragraph.format.pageBreakBefore = true;
    pageBreakNext_ = false;
  }
  if (!textOnly_) paragraph.emptyFormat = FormatIndex(Top().chars);
}

void Interpreter::EndParagraph() {
  ++lineEnds_;
  unbroken_ = 0;
  Paragraph done = std::move(paragraph_);
  FinishParagraph(done);
  paragraph_ = Paragraph();
  paragraph_.start = done.end;
  if (Top().inTable) {
    cell_.paragraphs.push_back(std::move(done));
    return;
  }
  CloseTable();
  doc_.blocks.push_back({std::move(done), -1});
}

void Interpreter::EndCell() {
  ++lineEnds_;
  unbroken_ = 0;
  Paragraph done = std::move(paragraph_);
  FinishParagraph(done);
  paragraph_ = Paragraph();
  paragraph_.start = done.end;
  cell_.paragraphs.push_back(std::move(done));
  if (row_.cells.size() < kMaxCells) {
    row_.cells.push_back(std::move(cell_));
  } else {
    // Beyond the column limit the cell's text joins the last cell.
    auto& last = row_.cells.back().paragraphs;
    for (auto& p : cell_.paragraphs) last.push_back(std::move(p));
  }
  cell_ = Cell();
}

void Interpreter::EndRow() {
  if (paragraph_.start != doc_.text.size() || !cell_.paragraphs.empty()) EndCell();
  if (row_.cells.empty()) return;
  row_.rightEdges = rowEdges_;
  row_.styles = rowStyles_;
  row_.borders = rowBorders_;
  if (rowWidthType_ == 2 && rowWidth_ > 0) row_.widthPercent = std::clamp(rowWidth_ / 50, 1, 100);
  if (table_ < 0) {
    table_ = static_cast<int32_t>(doc_.tables.size());
    doc_.tables.emplace_back();
  }
  doc_.tables[static_cast<size_t>(table_)].rows.push_back(std::move(row_));
  row_ = Row();
}

void Interpreter::CloseTable() {
  if (!row_.cells.empty() || !cell_.paragraphs.empty()) EndRow();
  if (table_ < 0) return;
  doc_.blocks.push_back({Paragraph(), table_});
  doc_.blocks.back().paragraph.start = doc_.blocks.back().paragraph.end = paragraph_.start;
  table_ = -1;
}

void Interpreter::Finish() {
  doc_.defaultFont = FontIndex(defaultFont_);
  CloseText();
}

// Ends the open paragraph, cell and table; with `runOn`, a paragraph outside
// a table stays open, after a space, for the text that follows.
void Interpreter::CloseText(bool runOn) {
  while (states_.size() > 2) states_.pop_back();
  if (states_.size() < 2) states_.emplace_back();
  Top().dest = Dest::kText;
  if (lead_ >= 0) lead_ = -1;
  bool pending = paragraph_.start != doc_.text.size();
  if (runOn && pending && !Top().inTable && row_.cells.empty() && cell_.paragraphs.empty() && table_ < 0) {
    SpaceForLineEnd();
    return;
  }
  if (pending && Top().inTable) {
    EndCell();
    pending = false;
  }
  if (!row_.cells.empty() || !cell_.paragraphs.empty()) EndRow();
  // The last \par ends the last paragraph; it does not open an empty one.
  if (pending || doc_.blocks.empty()) {
    Top().inTable = false;
    EndParagraph();
  } else {
    CloseTable();
  }
}

int32_t Interpreter::FontIndex(int32_t number) const {
  if (number < 0 || static_cast<size_t>(number) >= fontNumbers_.size()) return -1;
  return fontNumbers_[static_cast<size_t>(number)];
}

void Interpreter::BeginFont(int32_t number) {
  CommitFont();
  fontOpen_ = true;
  fontNumber_ = number;
  fontCharset_ = -1;
  fontCpg_ = 0;
  fontName_.clear();
}

void Interpreter::CommitFont() {
  if (!fontOpen_) return;
  fontOpen_ = false;
  if (doc_.fonts.size() >= kMaxFonts || fontNumber_ < 0 || fontNumber_ >= kMaxFontNumber) return;
  Font font;
  size_t first = fontName_.find_first_not_of(u' ');
  size_t last = fontName_.find_last_not_of(u' ');
  if (first != std::u16string::npos) font.name = fontName_.substr(first, last - first + 1);
  font.codePage = fontCpg_ > 0 ? fontCpg_
                  : fontCharset_ >= 0 ? CodePageOfCharset(fontCharset_, ansiCodePage_)
                                      : ansiCodePage_;
  if (font.codePage == kSymbolCodePage && font.name.find(u"Wingdings") != std::u16string::npos) {
    font.codePage = kWingdingsCodePage;
  }
  auto index = static_cast<int32_t>(doc_.fonts.size());
  doc_.fonts.push_back(std::move(font));
  const auto number = static_cast<size_t>(fontNumber_);
  if (number >= fontNumbers_.size()) fontNumbers_.resize(number + 1, -1);
  fontNumbers_[number] = index;
}

void Interpreter::CommitColor() {
  if (colors_.size() < kMaxColors) colors_.push_back(colorSet_ ? (red_ << 16 | green_ << 8 | blue_) : kNoColor);
  red_ = green_ = blue_ = 0;
  colorSet_ = false;
}

void Interpreter::FinishPicture() {
  doc_.pictures.push_back(std::move(picture_));
  picture_ = Picture();
  nibble_ = -1;
}

// Reads the HYPERLINK instruction of the current field, if it is one, and
// makes the field's result a link.
void Interpreter::StartLink() {
  State& s = Top();
  if (s.field < 0 || textOnly_) return;
  Field& field = fields_[static_cast<size_t>(s.field)];
  // A field has one target however many results it shows.
  if (!field.linkRead) {
    field.linkRead = true;
    field.link = ReadLink(field.instruction);
  }
  if (field.link >= 0) s.chars.link = field.link;
}

int32_t Interpreter::ReadLink(const std::u16string& in) {
  size_t i = in.find_first_not_of(u" \t");
  if (i == std::u16string::npos) return -1;
  std::u16string word;
  auto nextToken = [&](std::u16string& token) {
    token.clear();
    while (i < in.size() && (in[i] == u' ' || in[i] == u'\t')) ++i;
    if (i >= in.size()) return false;
    if (in[i] == u'"') {
      size_t close = in.find(u'"', i + 1);
      if (close == std::u16string::npos) close = in.size();
      token = in.substr(i + 1, close - i - 1);
      i = close + 1;
      return true;
    }
    size_t end = in.find_first_of(u" \t", i);
    if (end == std::u16string::npos) end = in.size();
    token = in.substr(i, end - i);
    i = end;
    return true;
  };
  if (!nextToken(word)) return -1;
  std::u16string upper = word;
  for (auto& ch : upper) {
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
  }
  if (upper != u"HYPERLINK") return -1;
  std::u16string target, anchor, token;
  while (nextToken(token)) {
    if (token == u"\\l") {
      nextToken(anchor);
    } else if (token.size() == 2 && token[0] == u'\\') {
      std::u16string ignored;
      if (token == u"\\o" || token == u"\\t") nextToken(ignored);
    } else if (target.empty()) {
      target = token;
    }
  }
  if (!anchor.empty()) target += u"#" + anchor;
  if (target.empty()) return -1;
  doc_.links.push_back(std::move(target));
  return static_cast<int32_t>(doc_.links.size() - 1);
}

// The number of a list level in its format.
std::u16string ListNumber(int32_t value, int32_t format) {
  std::u16string out;
  switch (format) {
    case 1: case 2: {
      if (value < 1 || value > 3999) break;
      static const struct { int value; const char* numeral; } kNumerals[] = {
          {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
          {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
      for (const auto& n : kNumerals) {
        for (; value >= n.value; value -= n.value) {
          for (const char* c = n.numeral; *c != 0; ++c) out += static_cast<char16_t>(format == 1 ? *c - 32 : *c);
        }
      }
      return out;
    }
    case 3: case 4: {
      // A, B, ... Z, AA, BB, ...
      if (value < 1 || value > 780) break;
      const auto letter = static_cast<char16_t>((format == 3 ? u'A' : u'a') + (value - 1) % 26);
      out.assign(static_cast<size_t>((value - 1) / 26 + 1), letter);
      return out;
    }
    case 23: case 255: return out;
    default: break;
  }
  for (const char c : std::to_string(value)) out += static_cast<char16_t>(c);
  if (format == 22 && value >= 0 && value < 10) out.insert(out.begin(), u'0');
  return out;
}

std::u16string Interpreter::LevelText(const ListDefinition& list, int level, const ListCount& count) {
  const ListLevel& def = list.levels[static_cast<size_t>(level)];
  std::u16string out;
  if (def.text.empty()) return out;
  const size_t length = std::min<size_t>(def.text[0], def.text.size() - 1);
  const int32_t font = def.font >= 0 ? def.font : FontIndex(defaultFont_);
  const int codePage = font >= 0 ? doc_.fonts[static_cast<size_t>(font)].codePage : ansiCodePage_;
  for (size_t k = 1; k <= length; ++k) {
    const char16_t c = def.text[k];
    if (c < kListLevels) {
      const auto shown = static_cast<size_t>(std::min<int>(c, static_cast<int>(list.levels.size()) - 1));
      const ListLevel& other = list.levels[shown];
      out += ListNumber(count.started[shown] ? count.value[shown] : other.startAt, other.format);
    } else if (def.isByte[k]) {
      ByteDecoder::AppendByte(codePage, static_cast<unsigned char>(c), out);
    } else if (c >= 0xF020 && c <= 0xF0FF) {
      out += ByteDecoder::PrivateUse(codePage, c);
    } else {
      out += c;
    }
  }
  if (def.follow == 0) out += u'\t';
  if (def.follow == 1) out += u' ';
  return out;
}

// The list text of the paragraph's list level, numbered on from the list's
// last paragraph of that level; deeper levels start again after it.
void Interpreter::AddListMarker() {
  State& s = Top();
  listTextDone_ = true;
  const auto named = overrides_.find(s.listOverride);
  if (named == overrides_.end()) return;
  const auto found = lists_.find(named->second);
  if (found == lists_.end()) return;
  const ListDefinition& list = found->second;
  const int level = std::min(s.listLevel, static_cast<int32_t>(list.levels.size()) - 1);
  const ListLevel& def = list.levels[static_cast<size_t>(level)];
  ListCount& count = counts_[named->second];
  count.value[level] = count.started[level] ? count.value[level] + 1 : def.startAt;
  count.started[level] = true;
  for (int deeper = level + 1; deeper < kListLevels; ++deeper) count.started[deeper] = false;
  if (def.leftIndent != 0 || def.firstIndent != 0) {
    levelIndents_ = true;
    levelLeftIndent_ = def.leftIndent;
    levelFirstIndent_ = def.firstIndent;
  }
  const std::u16string text = LevelText(list, level, count);
  // The marker is no part of a link the paragraph begins with.
  const CharFormat saved = s.chars;
  s.chars.link = -1;
  s.chars.anchor = -1;
  AddChars(text.data(), text.size());
  Top().chars = saved;
}

void Interpreter::HandleWord(std::string_view name, bool hasParam, int32_t param, size_t& next) {
  State& s = Top();
  Word word = Word::kSkip;
  bool known = FindWord(name, word);

  if (known && word == Word::kBin) {
    size_t length = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
    length = std::min(length, in_.size() - next);
    if (s.dest == Dest::kPicture && !textOnly_) picture_.data.append(in_.substr(next, length));
    next += length;
    return;
  }
  if (ucSkip_ > 0) {
    --ucSkip_;
    return;
  }
  if (s.dest == Dest::kNote) return;
  if (s.dest == Dest::kSkip) {
    if (known && word == Word::kUd && s.uprOuter >= 0) {
      s.dest = static_cast<Dest>(s.uprOuter);
      s.uprOuter = -1;
    }
    return;
  }
  if (s.star) {
    // \* marks a destination to skip unless it is known here.
    s.star = false;
    if (!known || (word != Word::kFldinst && word != Word::kUd && word != Word::kShppict &&
                   word != Word::kFldrslt && word != Word::kPict && word != Word::kBkmkstart &&
                   word != Word::kFootnote && word != Word::kListtable && word != Word::kListoverridetable)) {
      s.dest = Dest::kSkip;
      return;
    }
  }
  if (!known) {
    // Any border on a row or its cells: the table is drawn with rules.
    if (name.starts_with("clbrdr") || name.starts_with("trbrdr")) rowBorders_ = true;
    return;
  }

  const int32_t p = param;
  const bool on = !hasParam || param != 0;
  CharFormat& cf = s.chars;
  ParaFormat& pf = s.para;
  const bool text = s.dest == Dest::kText;

  switch (word) {
    // Header and tables.
    case Word::kAnsi: ansiCodePage_ = 1252; break;
    case Word::kMac: ansiCodePage_ = 10000; break;
    case Word::kPc: ansiCodePage_ = 437; break;
    case Word::kPca: ansiCodePage_ = 850; break;
    case Word::kAnsicpg: if (p > 0 && p < 65536) ansiCodePage_ = p; break;
    case Word::kDeff: defaultFont_ = p; break;
    case Word::kFonttbl: s.dest = Dest::kFontTable; break;
    case Word::kColortbl:
      s.dest = Dest::kColorTable;
      colors_.clear();
      break;
    case Word::kRed: red_ = static_cast<uint32_t>(std::clamp(p, 0, 255)); colorSet_ = true; break;
    case Word::kGreen: green_ = static_cast<uint32_t>(std::clamp(p, 0, 255)); colorSet_ = true; break;
    case Word::kBlue: blue_ = static_cast<uint32_t>(std::clamp(p, 0, 255)); colorSet_ = true; break;
    case Word::kFcharset: if (s.dest == Dest::kFontTable) fontCharset_ = p; break;
    case Word::kCpg: if (s.dest == Dest::kFontTable && p > 0 && p < 65536) fontCpg_ = p; break;
    case Word::kSkip: s.dest = Dest::kSkip; break;
    case Word::kStylesheet:
      if (text && styleSheetDepth_ == 0) {
        s.dest = Dest::kStyleSheet;
        styleSheetDepth_ = states_.size();
      } else {
        s.dest = Dest::kSkip;
      }
      break;
    case Word::kS:
      if (s.dest == Dest::kStyleSheet) {
        styleNumber_ = p;
      } else if (text) {
        const auto found = styles_.find(p);
        pf.style = found == styles_.end() ? ParaStyle::kBody : found->second;
      }
      break;
    case Word::kFootnote: BeginNote(next); break;
    case Word::kChftn:
      if (readingNote_ >= 0) {
        AddNoteMark(notes_[static_cast<size_t>(readingNote_)].number);
      } else if (text && !s.hidden) {
        markPending_ = true;
        AddNoteMark(noteNumber_ + 1);
      }
      break;
    case Word::kNonshppict: s.dest = Dest::kSkip; break;
    case Word::kShppict: break;
    case Word::kListtext: case Word::kPntext:
      if (text) listTextDone_ = true;
      break;

    // Lists.
    case Word::kListtable: case Word::kListoverridetable:
      s.dest = text ? Dest::kListTable : Dest::kSkip;
      break;
    case Word::kList:
      if (s.dest == Dest::kListTable) {
        s.dest = Dest::kList;
        list_ = ListDefinition();
      }
      break;
    case Word::kListlevel:
      if (s.dest == Dest::kList) {
        s.dest = Dest::kListLevel;
        level_ = ListLevel();
      }
      break;
    case Word::kLeveltext:
      // An override's own levels are passed over.
      if (s.dest == Dest::kListLevel) {
        s.dest = Dest::kLevelText;
        level_.text.clear();
        level_.isByte.clear();
      } else {
        s.dest = Dest::kSkip;
      }
      break;
    case Word::kLevelnfc: if (s.dest == Dest::kListLevel) level_.format = p; break;
    case Word::kLevelstartat: if (s.dest == Dest::kListLevel) level_.startAt = std::clamp(p, 0, 32767); break;
    case Word::kLevelfollow: if (s.dest == Dest::kListLevel) level_.follow = p; break;
    case Word::kListid:
      if (s.dest == Dest::kList) list_.id = p;
      if (s.dest == Dest::kListOverride) overrideId_ = p;
      break;
    case Word::kListoverride:
      if (s.dest == Dest::kListTable) {
        s.dest = Dest::kListOverride;
        overrideId_ = overrideNumber_ = 0;
      }
      break;
    case Word::kLs:
      if (s.dest == Dest::kListOverride) overrideNumber_ = p;
      if (text) s.listOverride = std::max(p, 0);
      break;
    case Word::kIlvl: if (text) s.listLevel = std::clamp(p, 0, kListLevels - 1); break;
    case Word::kUpr:
      s.uprOuter = static_cast<int8_t>(s.dest);
      s.dest = Dest::kSkip;
      break;
    case Word::kUd: case Word::kBin: break;
    case Word::kUc: s.uc = static_cast<uint8_t>(std::clamp(p, 0, 10)); break;
    case Word::kU:
      if (hasParam) {
        char16_t c = p < -32768 || p > 65535 ? u'\uFFFD' : static_cast<char16_t>(p < 0 ? p + 65536 : p);
        if (c >= 0xF020 && c <= 0xF0FF) c = ByteDecoder::PrivateUse(CodePage(), c);
        AddChar(c);
        ucSkip_ = s.uc;
      }
      break;

    // Fields.
    case Word::kField:
      if (fields_.size() < 65536) {
        s.field = static_cast<int32_t>(fields_.size());
        fields_.push_back({{}, s.dest});
      }
      break;
    case Word::kFldinst: s.dest = s.field >= 0 ? Dest::kFieldInst : Dest::kSkip; break;
    case Word::kFldrslt:
      if (s.field >= 0) {
        s.dest = fields_[static_cast<size_t>(s.field)].outer;
        if (s.dest == Dest::kText) StartLink();
      }
      break;

    // Pictures.
    case Word::kPict:
      if (s.dest != Dest::kPicture) {
        picture_ = Picture();
        nibble_ = -1;
      }
      s.dest = Dest::kPicture;
      break;
    case Word::kPngblip: picture_.kind = PictureKind::kPng; break;
    case Word::kJpegblip: picture_.kind = PictureKind::kJpeg; break;
    case Word::kDibitmap: picture_.kind = PictureKind::kDib; break;
    case Word::kWbitmap: picture_.kind = PictureKind::kBitmap; break;
    case Word::kWmetafile: picture_.kind = PictureKind::kMetafile; break;
    case Word::kEmfblip: picture_.kind = PictureKind::kEmf; break;
    case Word::kPicw: picture_.width = std::clamp(p, 0, 1 << 20); break;
    case Word::kPich: picture_.height = std::clamp(p, 0, 1 << 20); break;
    case Word::kPicwgoal: picture_.goalWidth = std::clamp(p, 0, 1 << 22); break;
    case Word::kPichgoal: picture_.goalHeight = std::clamp(p, 0, 1 << 22); break;
    case Word::kPicscalex: picture_.scaleX = std::clamp(p, 1, 10000); break;
    case Word::kPicscaley: picture_.scaleY = std::clamp(p, 1, 10000); break;

    // Character formatting.
    case Word::kF:
      if (s.dest == Dest::kFontTable) {
        BeginFont(p);
      } else {
        cf.font = FontIndex(p);
        s.runFont = cf.font;
      }
      break;
    case Word::kPlain: {
      int32_t link = cf.link;
      cf = CharFormat();
      cf.link = link;
      s.hidden = false;
      s.run = RunKind::kNone;
      s.rtlRun = false;
      s.runFont = -1;
      break;
    }
    case Word::kBkmkstart:
      s.dest = Dest::kBookmark;
      bookmark_.clear();
      break;
    case Word::kAf:
      if (s.rtlRun) break;
      s.assocFont = FontIndex(p);
      if (s.run == RunKind::kHigh || s.run == RunKind::kDouble) s.runFont = s.assocFont;
      break;
    case Word::kLoch: case Word::kHich: case Word::kDbch:
      s.run = word == Word::kLoch ? RunKind::kLow : word == Word::kHich ? RunKind::kHigh : RunKind::kDouble;
      s.runFont = -1;
      break;
    case Word::kRtlch: s.rtlRun = true; break;
    case Word::kLtrch: s.rtlRun = false; break;
    case Word::kRtlpar: pf.rightToLeft = true; break;
    case Word::kOutlinelevel: pf.outlineLevel = static_cast<int8_t>(std::clamp(p, 0, 8) + 1); break;
    case Word::kLtrpar: pf.rightToLeft = false; break;
    case Word::kB: cf.bold = on; break;
    case Word::kI: cf.italic = on; break;
    case Word::kStrike: cf.strike = on; break;
    case Word::kCaps: cf.caps = on; break;
    case Word::kScaps: cf.smallCaps = on; break;
    case Word::kV: s.hidden = on; break;
    case Word::kUl: cf.underline = on ? Underline::kSingle : Underline::kNone; break;
    case Word::kUlw: cf.underline = on ? Underline::kSingle : Underline::kNone; break;
    case Word::kUldb: cf.underline = on ? Underline::kDouble : Underline::kNone; break;
    case Word::kUld: cf.underline = on ? Underline::kDotted : Underline::kNone; break;
    case Word::kUldash: cf.underline = on ? Underline::kDash : Underline::kNone; break;
    case Word::kUldashd: cf.underline = on ? Underline::kDashDot : Underline::kNone; break;
    case Word::kUldashdd: cf.underline = on ? Underline::kDashDotDot : Underline::kNone; break;
    case Word::kUlwave: cf.underline = on ? Underline::kWave : Underline::kNone; break;
    case Word::kUlth: cf.underline = on ? Underline::kThick : Underline::kNone; break;
    case Word::kUlnone: cf.underline = Underline::kNone; break;
    case Word::kFs: cf.size = hasParam ? std::clamp(p, 0, 3276) : 0; break;
    case Word::kCf:
      cf.color = p > 0 && static_cast<size_t>(p) < colors_.size() ? colors_[static_cast<size_t>(p)] : kNoColor;
      break;
    case Word::kCb: case Word::kHighlight: case Word::kChcbpat:
      cf.background = p > 0 && static_cast<size_t>(p) < colors_.size() ? colors_[static_cast<size_t>(p)] : kNoColor;
      break;
    case Word::kSuper: cf.vertical = on ? Vertical::kSuper : Vertical::kNormal; cf.raise = 0; break;
    case Word::kSub: cf.vertical = on ? Vertical::kSub : Vertical::kNormal; cf.raise = 0; break;
    case Word::kNosupersub: cf.vertical = Vertical::kNormal; cf.raise = 0; break;
    case Word::kUp: cf.raise = static_cast<int16_t>(hasParam ? std::clamp(p, 0, 3276) : 6); break;
    case Word::kDn: cf.raise = static_cast<int16_t>(hasParam ? -std::clamp(p, 0, 3276) : -6); break;

    // Paragraph formatting.
    case Word::kPard: {
      pf = ParaFormat();
      s.inTable = false;
      s.listOverride = 0;
      s.listLevel = 0;
      break;
    }
    case Word::kQl: pf.align = Align::kLeft; break;
    case Word::kQc: pf.align = Align::kCenter; break;
    case Word::kQr: pf.align = Align::kRight; break;
    case Word::kQj: case Word::kQd: pf.align = Align::kJustify; break;
    case Word::kLi: pf.leftIndent = std::clamp(p, -31680, 31680); break;
    case Word::kRi: pf.rightIndent = std::clamp(p, -31680, 31680); break;
    case Word::kFi: pf.firstIndent = std::clamp(p, -31680, 31680); break;
    case Word::kSb: pf.spaceBefore = std::clamp(p, 0, 31680); break;
    case Word::kSa: pf.spaceAfter = std::clamp(p, 0, 31680); break;
    case Word::kSl: pf.lineSpacing = std::clamp(p, -31680, 31680); break;
    case Word::kSlmult: pf.lineMultiple = on; break;
    case Word::kTqr: case Word::kTqc: case Word::kTqdec:
      if (pf.tabs.size() < kMaxTabs) {
        // The kind applies to the \tx that follows.
        pf.tabs.push_back({-1, word == Word::kTqr ? TabKind::kRight
                               : word == Word::kTqc ? TabKind::kCenter
                                                    : TabKind::kDecimal});
      }
      break;
    case Word::kTx: case Word::kTb:
      if (!pf.tabs.empty() && pf.tabs.back().position < 0) {
        pf.tabs.back().position = std::clamp(p, 0, 31680);
      } else if (pf.tabs.size() < kMaxTabs) {
        pf.tabs.push_back({std::clamp(p, 0, 31680), TabKind::kLeft});
      }
      break;
    case Word::kPagebb: pf.pageBreakBefore = on; break;
    case Word::kIntbl: s.inTable = on; break;

    // Breaks and special characters.
    case Word::kPar: case Word::kSect:
      if (!text) break;
      if (!LineEndsLeft()) {
        SpaceForLineEnd();
        break;
      }
      // An empty list item still shows its number or bullet.
      if (s.listOverride > 0 && !listTextDone_ && !s.hidden && paragraph_.start == doc_.text.size()) AddListMarker();
      EndParagraph();
      break;
    case Word::kPage:
      if (!text) break;
      if (!LineEndsLeft()) {
        SpaceForLineEnd();
        break;
      }
      if (paragraph_.start != doc_.text.size()) EndParagraph();
      pageBreakNext_ = true;
      break;
    case Word::kLine: LineEndsLeft() ? AddChar(u'\u2028') : SpaceForLineEnd(); break;
    case Word::kTab: AddChar(u'\t'); break;
    case Word::kBullet: AddChar(u'\u2022'); break;
    case Word::kEndash: AddChar(u'\u2013'); break;
    case Word::kEmdash: AddChar(u'\u2014'); break;
    case Word::kLquote: AddChar(u'\u2018'); break;
    case Word::kRquote: AddChar(u'\u2019'); break;
    case Word::kLdblquote: AddChar(u'\u201C'); break;
    case Word::kRdblquote: AddChar(u'\u201D'); break;
    case Word::kEmspace: AddChar(u'\u2003'); break;
    case Word::kEnspace: AddChar(u'\u2002'); break;
    case Word::kQmspace: AddChar(u'\u2005'); break;
    case Word::kZwj: AddChar(u'\u200D'); break;
    case Word::kZwnj: AddChar(u'\u200C'); break;

    // Tables.
    case Word::kTrowd:
      // Word repeats the row's definition after its cells: that keeps the borders.
      rowEdges_.clear();
      rowStyles_.clear();
      cellStyle_ = CellStyle();
      if (row_.cells.empty()) {
        rowBorders_ = false;
        rowWidthType_ = rowWidth_ = 0;
      }
      break;
    case Word::kTrftsWidth: rowWidthType_ = p; break;
    case Word::kTrwWidth: rowWidth_ = p; break;
    case Word::kCellx:
      if (rowEdges_.size() < kMaxCells) {
        rowEdges_.push_back(std::clamp(p, 0, 31680 * 4));
        rowStyles_.push_back(cellStyle_);
      }
      cellStyle_ = CellStyle();
      break;
    case Word::kClmrg: cellStyle_.merge = CellMerge::kLeft; break;
    case Word::kClvmrg: cellStyle_.merge = CellMerge::kUp; break;
    case Word::kClmgf: case Word::kClvmgf: cellStyle_.merge = CellMerge::kNone; break;
    case Word::kClvertalt: cellStyle_.align = CellAlign::kTop; break;
    case Word::kClvertalc: cellStyle_.align = CellAlign::kCenter; break;
    case Word::kClvertalb: cellStyle_.align = CellAlign::kBottom; break;
    case Word::kClcbpat:
      cellStyle_.shading = p > 0 && static_cast<size_t>(p) < colors_.size() ? colors_[static_cast<size_t>(p)] : kNoColor;
      break;
    case Word::kCell: if (text) LineEndsLeft() ? EndCell() : SpaceForLineEnd(); break;
    case Word::kRow: if (text && LineEndsLeft()) EndRow(); break;
    case Word::kNestcell: AddChar(u'\t'); break;
    case Word::kNestrow: LineEndsLeft() ? AddChar(u'\u2028') : SpaceForLineEnd(); break;
  }
}

}  // namespace

Document Parse(std::string_view bytes, const ParseOptions& options) {
  Interpreter interpreter(bytes, options);
  return interpreter.Run();
}

}  // namespace tomel::richtext::rtf
