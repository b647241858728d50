// The neutral document model the RTF interpreter produces.
//
// Plain C++: the builder turns it into a QTextDocument, the plain-text reader
// into the same characters without one. All text lives in Document::text as
// UTF-16; paragraphs name ranges of it. A picture is one U+FFFC character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tomel::richtext::rtf {

inline constexpr uint32_t kNoColor = 0xFF000000;  // colours are 0x00RRGGBB

enum class Underline : uint8_t { kNone, kSingle, kDouble, kDotted, kDash, kDashDot, kDashDotDot, kWave, kThick };
enum class Vertical : uint8_t { kNormal, kSuper, kSub };
enum class Align : uint8_t { kLeft, kCenter, kRight, kJustify };
enum class TabKind : uint8_t { kLeft, kCenter, kRight, kDecimal };
// The kind of paragraph its style (\sN) names. Numbered as the box's
// paragraph styles (richtext/paragraph_styles.h).
enum class ParaStyle : uint8_t { kBody, kHeading1, kHeading2, kHeading3, kQuote, kCode };

// Character formatting. Fields left at their defaults take the box's default format.
struct CharFormat {
  int32_t font = -1;    // index into Document::fonts
  int32_t size = 0;     // half-points; 0 = default
  uint32_t color = kNoColor;
  uint32_t background = kNoColor;
  int32_t link = -1;    // index into Document::links
  int32_t anchor = -1;  // index into Document::anchors: bookmarks naming this text
  int16_t raise = 0;    // half-points above (>0) or below (<0) the baseline
  Underline underline = Underline::kNone;
  Vertical vertical = Vertical::kNormal;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool caps = false;
  bool smallCaps = false;

  bool operator==(const CharFormat&) const = default;
};

struct TabStop {
  int32_t position = 0;  // twips from the left indent
  TabKind kind = TabKind::kLeft;
  bool operator==(const TabStop&) const = default;
};

// Paragraph formatting; lengths in twips.
struct ParaFormat {
  Align align = Align::kLeft;
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
  int32_t firstIndent = 0;
  int32_t spaceBefore = 0;
  int32_t spaceAfter = 0;
  int32_t lineSpacing = 0;  // \sl: 0 single; >0 at least, <0 exactly, in twips;
  bool lineMultiple = false;  // \slmult1: lineSpacing is in 240ths of a line
  bool pageBreakBefore = false;
  bool rightToLeft = false;
  ParaStyle style = ParaStyle::kBody;
  int8_t outlineLevel = 0;  // \outlinelevel N gives N + 1, a heading's level; 0 for body text
  std::vector<TabStop> tabs;

  bool operator==(const ParaFormat&) const = default;
};

// A run of text in one format; `picture` >= 0 for a picture's U+FFFC.
struct Span {
  uint32_t start = 0;
  uint32_t length = 0;
  int32_t format = 0;   // index into Document::formats
  int32_t picture = -1; // index into Document::pictures
};

struct Paragraph {
  ParaFormat format;
  uint32_t start = 0;  // range of Document::text
  uint32_t end = 0;
  int32_t emptyFormat = 0;  // character format of an empty paragraph
  std::vector<Span> spans;
};

struct Cell {
  std::vector<Paragraph> paragraphs;  // at least one
};

// A cell that continues the merged cell to its left (\clmrg) or above (\clvmrg).
enum class CellMerge : uint8_t { kNone, kLeft, kUp };
enum class CellAlign : uint8_t { kTop, kCenter, kBottom };

// What a row's definition says of one cell.
struct CellStyle {
  CellMerge merge = CellMerge::kNone;
  CellAlign align = CellAlign::kTop;
  uint32_t shading = kNoColor;  // \clcbpat
};

struct Row {
  std::vector<Cell> cells;
  std::vector<int32_t> rightEdges;  // \cellx of each cell, twips
  std::vector<CellStyle> styles;    // parallel to rightEdges
  bool borders = false;             // the row or a cell has a border
  int32_t widthPercent = 0;         // \trftsWidth2: the table's width in percent; 0 when not given so
};

struct Table {
  std::vector<Row> rows;
};

// A top-level block: a paragraph, or the table `table` when that is >= 0.
struct Block {
  Paragraph paragraph;
  int32_t table = -1;
};

enum class PictureKind : uint8_t { kUnknown, kPng, kJpeg, kDib, kBitmap, kMetafile, kEmf };

struct Picture {
  PictureKind kind = PictureKind::kUnknown;
  int32_t width = 0;   // \picw, \pich: pixels, or 0.01 mm for metafiles
  int32_t height = 0;
  int32_t goalWidth = 0;  // twips
  int32_t goalHeight = 0;
  int32_t scaleX = 100;   // percent
  int32_t scaleY = 100;
  std::string data;  // empty when only the text was asked for
};

struct Font {
  std::u16string name;
  int32_t codePage = 1252;
};

struct Document {
  std::u16string text;
  std::vector<Block> blocks;  // at least one
  std::vector<Table> tables;
  std::vector<CharFormat> formats;  // formats[0] is the default
  std::vector<Font> fonts;
  int32_t defaultFont = -1;  // \deff: the font of runs that name none
  std::vector<Picture> pictures;
  std::vector<std::u16string> links;    // targets of hyperlinks; "#name" for a bookmark
  std::vector<std::vector<std::u16string>> anchors;  // bookmark names
};

}  // namespace tomel::richtext::rtf
