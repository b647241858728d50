/*
 * Turns a QTextDocument, or a range of one, into RTF text. A Writer walks the root frame, gathers
 * its paragraphs and tables into a flat list, and appends each one to a body string. While it does
 * so it registers every font family and colour it meets. Write builds the header with its font and
 * colour tables only after the body is finished, because those tables are complete only then.
 * WriteRtfRange copies the selection into a temporary document for structure and formats, but
 * still resolves pictures through the original document.
 */
#include "richtext/rtf_writer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "richtext/picture_bytes.h"

namespace tomel::richtext {
namespace {

// 96 pixels to the inch against 1440 twips to the inch gives 15 twips per pixel.
constexpr int kTwipsPerPixel = 15;
// Used as the table width when a table sets none, and as the base for a percentage table width.
constexpr int kTextWidthTwips = 9360;  // 6.5 inches: a letter page less its margins

// Rounds to the nearest twip, half away from zero: 10.5 px is 157.5, which becomes 158.
int Twips(qreal pixels) { return int(std::lround(pixels * kTwipsPerPixel)); }

// Windows-1252 byte for a code unit, or 0 when the code page lacks it.
unsigned char Cp1252Byte(char16_t c) {
  // Entry i holds the code unit that byte 0x80 + i stands for; a 0 marks a byte the code page
  // leaves unassigned.
  static constexpr char16_t k80[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // ASCII and 0xA0–0xFF keep their own values as bytes. A code unit in 0x80–0x9F matches no table
  // entry and yields 0.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  // A zero entry never matches, since c is at least 0x80 here.
  for (int i = 0; i < 32; ++i) {
    if (k80[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

// One piece of a frame's content: a paragraph or a table.
using Item = std::variant<QTextBlock, QTextTable*>;

// Single use: body_ and the tables only grow, so a second Write would repeat the body.
class Writer {
 public:
  // `layout` gives structure, formats, default font and indent width; `resources` resolves picture
  // names. Both are held by reference and must outlive the Writer.
  Writer(const QTextDocument& layout, const QTextDocument& resources)
      : doc_(layout), resources_(resources), defaultFont_(layout.defaultFont()) {
    // Registering the default family first gives it index 0, which the header names with \deff0.
    FontIndex(Family(defaultFont_));  // \deff0
  }

  std::string Write() {
    std::vector<Item> items;
    // Top-level tables stay separate items; other frames are flattened into their paragraphs.
    Collect(doc_.rootFrame()->begin(), doc_.rootFrame()->end(), items, false);
    // The body must come first, since it fills fonts_ and colors_ for the header.
    WriteItems(items, false);

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      AppendText(out, fonts_[i]);
      out += ";}";
    }
    // The bare ';' is entry 0, the automatic colour, so colors_[i] becomes entry i + 1, matching
    // ColorIndex.
    out += "}\n{\\colortbl;";
    for (QRgb rgb : colors_) {
      out += "\\red" + std::to_string(qRed(rgb)) + "\\green" + std::to_string(qGreen(rgb)) + "\\blue" +
             std::to_string(qBlue(rgb)) + ";";
    }
    out += "}\n";
    out += body_;
    out += "}\n";
    return out;
  }

 private:
  static QString Family(const QFont& font) {
    const QStringList families = font.families();
    return families.isEmpty() ? font.family() : families.front();
  }

  // The position in fonts_ is the \f number written in the font table; the search is linear.
  int FontIndex(const QString& family) {
    const int at = int(fonts_.indexOf(family));
    if (at >= 0) return at;
    fonts_.append(family);
    return int(fonts_.size() - 1);
  }

  // Colour table entries start at 1; 0 is the automatic colour.
  int ColorIndex(const QColor& color) {
    // Alpha is masked off, so 0x80FF0000 and 0xFFFF0000 share the key 0xFF0000 and one table
    // entry.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    const auto it = colorIndex_.constFind(rgb);
    if (it != colorIndex_.constEnd()) return *it;
    colors_.append(rgb);
    // Taken after the append, so it is the 1-based entry number.
    const int index = int(colors_.size());
    colorIndex_.insert(rgb, index);
    return index;
  }

  // Flattens ordinary frames always, and tables when `flattenTables` is set
  // (a table inside a table cell is written as the paragraphs of its cells).
  static void Collect(QTextFrame::iterator it, QTextFrame::iterator end, std::vector<Item>& items,
                      bool flattenTables) {
    for (; it != end; ++it) {
      if (QTextFrame* frame = it.currentFrame()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table && flattenTables) {
          for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
              const QTextTableCell cell = table->cellAt(r, c);
              // A merged cell is entered only at its top-left position, so its content is not
              // repeated for each position it covers.
              if (cell.row() == r && cell.column() == c) Collect(cell.begin(), cell.end(), items, true);
            }
          }
        } else if (table) {
          items.emplace_back(table);
        } else {
          // Plain frames keep the caller's flag, so tables inside them are treated as at the
          // current level.
          Collect(frame->begin(), frame->end(), items, flattenTables);
        }
      } else if (it.currentBlock().isValid()) {
        items.emplace_back(it.currentBlock());
      }
    }
  }

  static bool BreaksPage(const QTextBlock& before, const QTextBlock& after) {
    return (before.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) ||
           (after.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
  }

  // Paragraphs are separated by \par (or \page); a paragraph before a table
  // ends with \par; a table ends with \row. The last paragraph has no mark.
  void WriteItems(const std::vector<Item>& items, bool inTable) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (auto* table = std::get_if<QTextTable*>(&items[i])) {
        WriteTable(*table);
        continue;
      }
      const QTextBlock& block = std::get<QTextBlock>(items[i]);
      WriteBlock(block, inTable);
      // The last item gets no separator. Tables skip the separator entirely, since \row ends them.
      if (i + 1 == items.size()) continue;
      const auto* next = std::get_if<QTextBlock>(&items[i + 1]);
      // Before a table, get_if yields null, so the paragraph ends with \par.
      body_ += (next && BreaksPage(block, *next)) ? "\\page\n" : "\\par\n";
    }
  }

  // Returns each column's right edge in twips, counted from the table's left side.
  std::vector<int> ColumnEdges(const QTextTable* table) const {
    const int columns = table->columns();
    const QTextTableFormat format = table->format();
    const QTextLength width = format.width();
    // The total is fixed pixels converted to twips, a percentage of kTextWidthTwips, or the full
    // text width.
    int total = kTextWidthTwips;
    if (width.type() == QTextLength::FixedLength) total = Twips(width.rawValue());
    if (width.type() == QTextLength::PercentageLength) total = int(kTextWidthTwips * width.rawValue() / 100);
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    std::vector<int> widths(size_t(columns), 0);
    int fixed = 0;
    int variable = 0;
    for (int c = 0; c < columns; ++c) {
      const QTextLength length = c < constraints.size() ? constraints[c] : QTextLength();
      if (length.type() == QTextLength::FixedLength) widths[size_t(c)] = Twips(length.rawValue());
      // Column percentages are taken of the table's total, not of the page.
      if (length.type() == QTextLength::PercentageLength) widths[size_t(c)] = int(total * length.rawValue() / 100);
      // A column without a positive width, including one constrained to zero, shares the remaining
      // width.
      if (widths[size_t(c)] > 0) {
        fixed += widths[size_t(c)];
      } else {
        ++variable;
      }
    }
    // Example: total 9360, one 1500-twip column and two variable ones give a share of (9360 −
    // 1500) / 2 = 3930, so the edges are 1500, 5430 and 9360. The 360 minimum can push edges past
    // the total when fixed columns fill it.
    const int share = variable > 0 ? std::max(360, (total - fixed) / variable) : 0;
    std::vector<int> edges;
    int edge = 0;
    for (int w : widths) {
      edge += w > 0 ? w : share;
      edges.push_back(edge);
    }
    return edges;
  }

  // Rows of \cellx edges and cells. A cell spanning columns is one cell
  // reaching to the edge of its last column; the rows a cell spans downwards
  // get empty cells in its place.
  void WriteTable(QTextTable* table) {
    const std::vector<int> edges = ColumnEdges(table);
    // Ruled tables: every cell gets a single rule of the table's border width.
    const QTextTableFormat format = table->format();
    // Zero when the table has no border style; otherwise the border width in twips.
    const int rules = format.borderStyle() == QTextFrameFormat::BorderStyle_None ? 0 : Twips(format.border());
    // Only used when rules > 0, so the clamp only caps the rule at 75 twips.
    const std::string rule = "\\brdrs\\brdrw" + std::to_string(std::clamp(rules, 1, 75));
    for (int r = 0; r < table->rows(); ++r) {
      body_ += "\\trowd\\trgaph108";
      std::vector<QTextTableCell> cells;
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        // Positions covered by a column span report the spanning cell's own column; they are
        // skipped, so that cell gets a single \cellx.
        if (cell.column() != c) continue;  // inside a column span
        cells.push_back(cell);
        // The min keeps a span reported past the table's last column inside the edges vector.
        const int last = std::min(c + cell.columnSpan(), table->columns()) - 1;
        if (rules > 0) {
          for (const char* side : {"t", "l", "b", "r"}) body_ += std::string("\\clbrdr") + side + rule;
        }
        body_ += "\\cellx" + std::to_string(edges[size_t(last)]);
      }
      body_ += "\n";
      for (const QTextTableCell& cell : cells) {
        // A cell whose first row is earlier belongs to a row span: its content is written only in
        // that first row.
        if (cell.row() == r) {
          std::vector<Item> items;
          Collect(cell.begin(), cell.end(), items, true);
          WriteItems(items, true);
        } else {
          // The empty placeholder still needs \intbl to be read as table content.
          body_ += "\\pard\\intbl";
        }
        body_ += "\\cell\n";
      }
      body_ += "\\row\n";
    }
  }

  void WriteBlockFormat(const QTextBlock& block, bool inTable) {
    const QTextBlockFormat format = block.blockFormat();
    body_ += "\\pard";
    if (inTable) body_ += "\\intbl";
    // Only centre, justify and right are written; left is what \pard already resets to.
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
      const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
      if (align & Qt::AlignHCenter) {
        body_ += "\\qc";
      } else if (align & Qt::AlignJustify) {
        body_ += "\\qj";
      } else if (align & (Qt::AlignRight | Qt::AlignTrailing)) {
        body_ += "\\qr";
      }
    }
    // Indent levels count in the document's indent width, and a list's own indent adds to the
    // block's.
    qreal left = format.leftMargin() + format.indent() * doc_.indentWidth();
    if (const QTextList* list = block.textList()) left += list->format().indent() * doc_.indentWidth();
    // Zero lengths are omitted because \pard has already reset them.
    const auto length = [this](const char* word, qreal pixels) {
      const int twips = Twips(pixels);
      if (twips != 0) body_ += word + std::to_string(twips);
    };
    length("\\li", left);
    length("\\ri", format.rightMargin());
    // A list item's marker hangs in the list's indent, its tab reaching the text.
    length("\\fi", block.textList() && format.textIndent() == 0 ? doc_.indentWidth() / -2 : format.textIndent());
    length("\\sb", format.topMargin());
    length("\\sa", format.bottomMargin());
    const qreal height = format.lineHeight();
    switch (format.lineHeightType()) {
      case QTextBlockFormat::ProportionalHeight:
        // \sl with \slmult1 counts in 240ths of a single line, so 150% becomes 150 × 2.4 = 360.
        if (height > 0 && height != 100) body_ += "\\sl" + std::to_string(std::lround(height * 2.4)) + "\\slmult1";
        break;
      case QTextBlockFormat::FixedHeight:
        // A negative \sl means exactly this height; a positive one means at least this height.
        if (height > 0) body_ += "\\sl-" + std::to_string(Twips(height)) + "\\slmult0";
        break;
      case QTextBlockFormat::MinimumHeight:
        if (height > 0) body_ += "\\sl" + std::to_string(Twips(height)) + "\\slmult0";
        break;
      default:
        break;
    }
    // The layout measures tab stops from where the first line starts, RTF from
    // the page's left margin.
    const qreal lineStart = format.leftMargin() + format.textIndent();
    for (const QTextOption::Tab& tab : format.tabPositions()) {
      if (tab.type == QTextOption::RightTab) body_ += "\\tqr";
      if (tab.type == QTextOption::CenterTab) body_ += "\\tqc";
      if (tab.type == QTextOption::DelimiterTab) body_ += "\\tqdec";
      body_ += "\\tx" + std::to_string(Twips(tab.position + lineStart));
    }
    // The paragraph mark carries the block's font, which sets the height of
    // an empty line; runs come in groups of their own.
    const QFont font = ResolvedFont(block.charFormat());
    // The trailing space ends the last control word, so the text that follows is not read as part
    // of it.
    body_ += "\\plain\\f" + std::to_string(FontIndex(Family(font))) + "\\fs" + std::to_string(HalfPoints(font)) + " ";
  }

  // Pixel sizes count 0.75 points per pixel, so 16 px is 12 pt, written as \fs24. The result is
  // never below 1.
  static int HalfPoints(const QFont& font) {
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return std::max(1, int(std::lround(points * 2)));
  }

  // The font a run shows in: its own properties over the document's default
  // font, with an HTML-style relative size (headings) scaled the way the
  // layout scales it.
  QFont ResolvedFont(const QTextCharFormat& format) const {
    // resolve fills every property the run leaves unset from the document's default font.
    QFont font = format.font().resolve(defaultFont_);
    if (format.hasProperty(QTextFormat::FontSizeAdjustment) && !format.hasProperty(QTextFormat::FontPointSize) &&
        !format.hasProperty(QTextFormat::FontPixelSize) && font.pointSizeF() > 0) {
      // The adjustment plus 2 indexes the scale, clamped to 0–6: an adjustment of 1 picks 1.2.
      // This applies only when the run sets no explicit size.
      static constexpr qreal kScale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
      const int step = std::clamp(format.intProperty(QTextFormat::FontSizeAdjustment) + 2, 0, 6);
      font.setPointSizeF(font.pointSizeF() * kScale[step]);
    }
    return font;
  }

  void WriteCharFormat(const QTextCharFormat& format) {
    const QFont font = ResolvedFont(format);
    // \plain clears the previous run's properties, so each run states all of its own.
    body_ += "\\plain\\f" + std::to_string(FontIndex(Family(font))) + "\\fs" + std::to_string(HalfPoints(font));
    if (font.bold()) body_ += "\\b";
    if (font.italic()) body_ += "\\i";
    switch (format.underlineStyle()) {
      case QTextCharFormat::NoUnderline:
        if (font.underline()) body_ += "\\ul";
        break;
      case QTextCharFormat::DashUnderline: body_ += "\\uldash"; break;
      case QTextCharFormat::DotLine: body_ += "\\uld"; break;
      case QTextCharFormat::DashDotLine: body_ += "\\uldashd"; break;
      case QTextCharFormat::DashDotDotLine: body_ += "\\uldashdd"; break;
      case QTextCharFormat::WaveUnderline: body_ += "\\ulwave"; break;
      default: body_ += "\\ul"; break;
    }
    if (font.strikeOut()) body_ += "\\strike";
    if (font.capitalization() == QFont::AllUppercase) body_ += "\\caps";
    if (font.capitalization() == QFont::SmallCaps) body_ += "\\scaps";
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript) {
      body_ += "\\super";
    } else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript) {
      body_ += "\\sub";
    } else if (format.hasProperty(QTextFormat::TextBaselineOffset) && format.baselineOffset() != 0) {
      const long offset = std::lround(format.baselineOffset() / 100 * HalfPoints(font));
      if (offset > 0) body_ += "\\up" + std::to_string(offset);
      if (offset < 0) body_ += "\\dn" + std::to_string(-offset);
    }
    const QBrush foreground = format.foreground();
    // No brush, or a fully transparent colour, writes no colour and leaves the automatic one.
    if (foreground.style() != Qt::NoBrush && foreground.color().alpha() > 0) {
      body_ += "\\cf" + std::to_string(ColorIndex(foreground.color()));
    }
    const QBrush background = format.background();
    if (background.style() != Qt::NoBrush && background.color().alpha() > 0) {
      body_ += "\\highlight" + std::to_string(ColorIndex(background.color()));
    }
    body_ += " ";
  }

  void WriteImage(const QTextImageFormat& format) {
    // For a range, resources_ is the original document, because only it resolves the picture
    // names.
    const QVariant resource = resources_.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage image;
    // A resource may be encoded bytes or an image; a picture that decodes to nothing is dropped
    // without output.
    if (resource.typeId() == QMetaType::QByteArray) {
      image = QImage::fromData(resource.toByteArray());
    } else if (resource.canConvert<QImage>()) {
      image = qvariant_cast<QImage>(resource);
    }
    if (image.isNull()) return;
    // A photo goes out as the JPEG it came as; anything else as PNG.
    QByteArray encoded = format.property(kPictureBytesProperty).toByteArray();
    const bool jpeg = IsJpeg(encoded);
    if (!jpeg) {
      encoded.clear();
      QBuffer buffer(&encoded);
      buffer.open(QIODevice::WriteOnly);
      if (!image.save(&buffer, "PNG")) return;
    }
    // A picture given one side only (an HTML <img width="200">) keeps its proportions.
    qreal width = format.width();
    qreal height = format.height();
    // One given side keeps the image's proportions: a width of 200 on a 400×300 image gives a
    // height of 150.
    if (width <= 0 && height <= 0) {
      width = image.width();
      height = image.height();
    } else if (height <= 0) {
      height = width * image.height() / image.width();
    } else if (width <= 0) {
      width = height * image.width() / image.height();
    }
    // \picw and \pich give the source size in pixels; the goal sizes give the displayed size in
    // twips.
    body_ += std::string(jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip") + "\\picw" + std::to_string(image.width()) +
             "\\pich" + std::to_string(image.height()) + "\\picwgoal" + std::to_string(Twips(width)) + "\\pichgoal" +
             std::to_string(Twips(height)) + "\n";
    static constexpr char kHex[] = "0123456789abcdef";
    // Two hex digits per byte, with a line break every 64 bytes.
    for (qsizetype i = 0; i < encoded.size(); ++i) {
      const auto byte = static_cast<unsigned char>(encoded[i]);
      body_ += kHex[byte >> 4];
      body_ += kHex[byte & 15];
      if (i % 64 == 63) body_ += '\n';
    }
    body_ += "}";
  }

  static void AppendText(std::string& out, QStringView text) {
    for (const QChar qc : text) {
      const char16_t c = qc.unicode();
      switch (c) {
        case u'\\': out += "\\\\"; continue;
        case u'{': out += "\\{"; continue;
        case u'}': out += "\\}"; continue;
        case u'\t': out += "\\tab "; continue;
        case 0x2028: out += "\\line "; continue;
        case 0x2029: out += "\\par "; continue;
        case 0x00A0: out += "\\~"; continue;
        case 0x00AD: out += "\\-"; continue;
        case 0x2011: out += "\\_"; continue;
        default: break;
      }
      // Remaining control characters and these code units are dropped; pictures are written from
      // their fragment's format, not from the U+FFFC.
      if (c < 0x20 || c == QChar::ObjectReplacementCharacter || c == 0xFDD0 || c == 0xFDD1) continue;
      if (c < 0x80) {
        out += char(c);
        continue;
      }
      out += "\\u" + std::to_string(c > 0x7FFF ? int(c) - 0x10000 : int(c));
      const unsigned char fallback = Cp1252Byte(c);
      if (fallback == 0) {
        out += '?';
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\'";
        out += kHex[fallback >> 4];
        out += kHex[fallback & 15];
      }
    }
  }

  void WriteRun(const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat()) {
      // An image fragment of length n holds n copies of the same picture, and each copy is
      // written.
      for (int i = 0; i < fragment.length(); ++i) WriteImage(format.toImageFormat());
      return;
    }
    // Each run gets its own group, so its \plain and properties end with it.
    body_ += "{";
    WriteCharFormat(format);
    AppendText(body_, fragment.text());
    body_ += "}";
  }

  void Bookmark(const char* edge, const QString& name) {
    // The \* lets a reader that does not know the bookmark destination skip the group.
    body_ += std::string("{\\*\\bkmk") + edge + " ";
    AppendText(body_, name);
    body_ += "}";
  }

  void WriteBlock(const QTextBlock& block, bool inTable) {
    WriteBlockFormat(block, inTable);
    // The marker goes in a \listtext group, followed by a tab: bullets as fixed characters,
    // numbered styles as the list's item text.
    if (const QTextList* list = block.textList()) {
      QString marker;
      switch (list->format().style()) {
        case QTextListFormat::ListDisc: marker = QString(QChar(0x2022)); break;
        case QTextListFormat::ListCircle: marker = QString(QChar(0x25E6)); break;
        case QTextListFormat::ListSquare: marker = QString(QChar(0x25AA)); break;
        default: marker = list->itemText(block); break;
      }
      body_ += "{\\listtext";
      WriteCharFormat(block.charFormat());
      AppendText(body_, marker + u'\t');
      body_ += "}";
    }
    // Runs in a row with the same href share one field; "}}" closes its \fldrslt and field groups.
    QString href;  // of the open HYPERLINK field, if any
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      const QString link = format.isAnchor() ? format.anchorHref() : QString();
      if (link != href) {
        if (!href.isEmpty()) body_ += "}}";
        href = link;
        if (!href.isEmpty()) {
          QString target = href;
          // A quote would end the quoted target, so it is percent-encoded.
          target.replace(u'"', QStringLiteral("%22"));
          body_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
          AppendText(body_, target);
          body_ += "\"}}{\\fldrslt ";
        }
      }
      // Bookmarks name the run they stand on.
      const QStringList names = format.anchorNames();
      // The bookmark start and end wrap the run that carries the names.
      for (const QString& name : names) Bookmark("start", name);
      WriteRun(fragment);
      for (const QString& name : names) Bookmark("end", name);
    }
    // A field still open at the paragraph's end is closed here, so no field crosses paragraphs.
    if (!href.isEmpty()) body_ += "}}";
  }

  const QTextDocument& doc_;
  const QTextDocument& resources_;
  const QFont defaultFont_;
  // Position in fonts_ is the \f index.
  QStringList fonts_;
  // Position in colors_ plus 1 is the \cf or \highlight index; colorIndex_ maps each colour back
  // to that index.
  QList<QRgb> colors_;
  QHash<QRgb, int> colorIndex_;
  std::string body_;
};

}  // namespace

// A whole document supplies both its structure and its picture resources.
std::string WriteRtf(const QTextDocument& document) { return Writer(document, document).Write(); }

std::string WriteRtfRange(const QTextDocument& document, int from, int to) {
  // The last valid cursor position; both ends are clamped to 0..last, so -5 becomes 0.
  const int last = document.characterCount() - 1;
  // The cursor is only used to select and copy the range.
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  cursor.setPosition(std::clamp(from, 0, last));
  cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
  QTextDocument part;
  // The default font and indent width are copied, because ResolvedFont and the indents depend on
  // them.
  part.setDefaultFont(document.defaultFont());
  part.setIndentWidth(document.indentWidth());
  QTextCursor(&part).insertFragment(cursor.selection());
  // Pictures are still looked up in `document`.
  return Writer(part, document).Write();
}

}  // namespace tomel::richtext
