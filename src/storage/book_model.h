// The book in memory: five parallel chapter tables indexed -1..3999, the
// chapter count and the book's settings.
//
// Chapter bodies are reached only through TextRefs: entry i refers to the Texts
// slot holding chapter i's body. At creation entry i refers to slot i; after that
// references are only ever exchanged, never copied, so the 4001 entries always
// refer to 4001 different slots, and moving a chapter never moves its bytes.
// Slot -1 is a real slot that takes part in exchanges; the container never reads
// into it or writes it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tomel {

inline constexpr int MaxChapters = 4000;
inline constexpr int FirstSlot = -1;
inline constexpr int LastSlot = MaxChapters - 1;
// A loaded book keeps at most this many bytes of each chapter title and link
// address: more than a window can show on one line, and cheap to lay out.
inline constexpr std::size_t MaxLabelBytes = 4096;

// Colours: red in the lowest byte, then green, then blue; the top byte zero.
using TColorRef = std::uint32_t;

// A fixed table of 4001 entries indexed -1..3999. Indexes outside that range
// are a programming error; every operation checks them before indexing.
template <typename T>
class TChapterTable {
 public:
  TChapterTable() : slots_(MaxChapters + 1) {}
  void swap(TChapterTable& other) noexcept { slots_.swap(other.slots_); }
  T& operator[](int index) { return slots_[static_cast<std::size_t>(index + 1)]; }
  const T& operator[](int index) const { return slots_[static_cast<std::size_t>(index + 1)]; }

 private:
  std::vector<T> slots_;
};

using TTomelString = TChapterTable<std::string>;
using TTomelColors = TChapterTable<TColorRef>;

// Settings of a new, empty book.
inline constexpr std::int32_t DefaultListHeight = 100;
inline constexpr TColorRef DefaultListColor = 0xC8FFFF;    // red 255, green 255, blue 200
inline constexpr TColorRef DefaultWindowColor = 0xC8F0F0;  // red 240, green 240, blue 200

// What a book says about itself, apart from its file name: texts as bytes
// (UTF-8 as written by the tools), each empty when not given. Stored in the
// one record "meta" (book_store.h), written only when one of them is set.
struct TBookMeta {
  std::string Title;        // the book's own title
  std::string Author;       // its author or authors, as one text
  std::string Language;     // a language tag: "en", "de-CH", "ar"
  std::string Description;  // a few paragraphs of plain text

  bool Empty() const { return Title.empty() && Author.empty() && Language.empty() && Description.empty(); }
  bool operator==(const TBookMeta&) const = default;
};

// The most bytes a book's description keeps; the other texts of TBookMeta
// keep MaxLabelBytes.
inline constexpr std::size_t MaxDescriptionBytes = 64 * 1024;

// The face a book's own new text is set in: what a new chapter starts in, and
// what imported text that names no face of its own gets. Stored in the
// "meta" record ("face", "face size"), written only when chosen; a book
// without one uses the builder's default face.
struct TBookFace {
  std::string Family;       // a font family name, UTF-8; empty: not chosen
  std::int32_t Points = 0;  // its size in points; 0: not chosen

  bool Empty() const { return Family.empty() && Points == 0; }
  bool operator==(const TBookFace&) const = default;
};

// What a stored face keeps: a family name of at most MaxFaceBytes, without
// control characters, and a size of MinFacePoints..MaxFacePoints.
inline constexpr std::size_t MaxFaceBytes = 128;
inline constexpr std::int32_t MinFacePoints = 6;
inline constexpr std::int32_t MaxFacePoints = 72;

// The book's settings, starting as a new book's; comments give the container's
// name for each field.
struct TTomelInfo {
  std::int32_t ListHeight = DefaultListHeight;  // "vs": height of the chapter-list panel, pixels
  TColorRef ListColor = DefaultListColor;       // "lc": background of the chapter list
  TColorRef WindowColor = DefaultWindowColor;   // "wc": the viewer window and its panels
  std::string Link;              // "link": first link address (web or e-mail)
  std::string Link2;             // "link2": second link address
  bool WordWrap = true;          // "wdw": the text pane wraps long lines
  bool NumberChapters = false;   // "cn": list entries read "n.title"
  bool AllowCopy = false;        // "cc": copy commands offered
  bool AllowPrint = false;       // "cp": print commands offered
  bool AllowFind = false;        // "cf": find command offered
  bool EditPasswordOnly = false; // "vcc": the password guards editing only
  TBookMeta Meta;                // "meta": title, author, language, description
  TBookFace Face;                // "meta": the face of new text

  bool operator==(const TTomelInfo&) const = default;
};

struct TTomelItems {
  TTomelString Titles;
  TTomelColors TitleColors;
  TTomelColors PageColors;
  TChapterTable<std::string*> TextRefs;
  TTomelString Texts;
  std::int32_t Count = 0;
  TTomelInfo Info;

  TTomelItems();
  TTomelItems(const TTomelItems&) = delete;
  TTomelItems& operator=(const TTomelItems&) = delete;

  // The body of chapter (or slot) `index`, through its text reference.
  std::string& Body(int index) { return *TextRefs[index]; }
  const std::string& Body(int index) const { return *TextRefs[index]; }

  // Exchanges the whole content with `other`. Text references keep pointing
  // into the Texts they came with, so both records stay whole.
  void Swap(TTomelItems& other) noexcept;

  // Deletes chapters first..last (bounds exchanged when reversed; a negative bound
  // means the whole book): empties their titles and bodies, moves later chapters
  // down by exchanges and lowers Count. Colours of emptied slots stay as they were.
  void DeleteChapters(int first, int last);

  // Exchanges titles, colours and text references of a and b. a == b succeeds at
  // once; otherwise both must lie in -1..Count-1, else false with
  // statusText "Index out of range".
  bool SwapChapters(int a, int b, std::string& statusText);
};

}  // namespace tomel
