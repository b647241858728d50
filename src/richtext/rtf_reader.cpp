#include "richtext/rtf_reader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "richtext/layout_caps.h"
#include "richtext/paragraph_styles.h"
#include "richtext/picture_bytes.h"
#include "richtext/rtf_parser.h"
#include "support/text_codec.h"

namespace tomel::richtext {
namespace {

constexpr double kTwipsPerPixel = 15.0;  // 1440 twips an inch, 96 pixels an inch
constexpr int kMaxPictureSide = 4096;    // pixels
// Decoded pictures of one document hold at most this many bytes of pixels;
// pictures past it show as placeholders.
constexpr qint64 kPictureBudget = qint64(256) << 20;
// A placeholder is drawn at most this many pixels a side and scaled to its
// place; placeholders of one size share one image.
constexpr int kPlaceholderSide = 256;
// Qt's document layout stops making progress once a document grows taller than
// about 8.4 million pixels. The builder estimates the height of what it has
// built, wrapping at a narrow pane; past this budget it drops what makes text
// tall (font sizes above the default, paragraph spacing, large pictures), so a
// chapter's height stays bounded by its characters and line ends.
constexpr double kHeightBudget = 2'000'000;  // pixels
constexpr double kNarrowPane = 300;          // pixels
constexpr double kSmallPicture = 32;         // pixels a side, past the budget

// Plain text: CR LF, CR and LF each end a line. Characters that a document keeps
// for its own structure read as U+FFFD, so the text is what the document holds.
// The caps of layout_caps.h hold as they do for RTF.
QString PlainLines(std::string_view bytes) {
  const QString text = DecodeText(bytes);
  QString out;
  out.reserve(text.size() + text.size() / qsizetype{kMaxUnbroken} + 1);
  std::uint32_t lineEnds = 0;
  std::uint32_t tabs = 0;
  std::uint32_t unbroken = 0;
  std::uint32_t marks = 0;      // combining marks in a row
  std::uint32_t paragraph = 0;  // characters since the last paragraph end
  bool wrapped = false;         // the last character was a place to wrap
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t c = text[i].unicode();
    switch (c) {
      case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        [[fallthrough]];
      case u'\n':
      case u'\u2029':
        c = lineEnds++ < kMaxLineEnds ? u'\u2029' : u' ';
        break;
      case u'\u2028':
        if (lineEnds++ >= kMaxLineEnds) c = u' ';
        break;
      case u'\t':
        if (tabs++ >= kMaxTabs) c = u' ';
        break;
      case u'\uFDD0':
      case u'\uFDD1':
      case u'\uFFFC':
        c = u'\uFFFD';
        break;
      default:
        break;
    }
    if (c == u'\u2029') {
      paragraph = 0;
    } else if (wrapped && paragraph >= kMaxParagraph && MarkFitsBefore(c)) {
      out += QChar::ParagraphSeparator;
      paragraph = 0;
    }
    marks = QChar::isMark(c) ? marks + 1 : 0;
    if (marks > kMaxMarks) continue;
    if (WrapsHere(c)) {
      unbroken = 0;
    } else if (++unbroken > kMaxUnbroken && MarkFitsBefore(c)) {
      out += QChar(kWrapMark);
      unbroken = 1;
      if (paragraph >= kMaxParagraph) {
        out += QChar::ParagraphSeparator;
        paragraph = 0;
      }
    }
    wrapped = WrapsHere(c);
    out += QChar(c);
    ++paragraph;
  }
  return out;
}

// Qt keeps a document's character formats in one table, found by a hash that
// adds up the hashes of their properties. Formats that differ only in their
// colours or other numbers can be made to share that hash (a text colour one
// higher, a background one lower), and every insert then compares its format
// with all of them: a chapter of 80,000 such changes took minutes. Each format
// read from RTF carries a property of its own, a hash of what it says keyed
// by a number drawn once per run, so that different formats differ in hash
// unless by chance, and equal ones stay equal.
constexpr int kFormatSalt = QTextFormat::UserProperty + 0x7453;

int FormatSalt(const rtf::CharFormat& f) {
  static const size_t seed = static_cast<size_t>(QRandomGenerator::system()->generate64());
  const size_t hash = qHashMulti(seed, f.font, f.size, f.color, f.background, f.link, f.anchor, f.raise,
                                 static_cast<int>(f.underline), static_cast<int>(f.vertical), f.bold, f.italic,
                                 f.strike, f.caps, f.smallCaps);
  return static_cast<int>(hash & 0x7FFFFFFF);
}

QString Text(const rtf::Document& doc, uint32_t start, uint32_t end) {
  return QString(reinterpret_cast<const QChar*>(doc.text.data() + start), end - start);
}

QStringView TextView(const rtf::Document& doc, uint32_t start, uint32_t end) {
  return QStringView(doc.text.data() + start, static_cast<qsizetype>(end - start));
}

QString ToQString(const std::u16string& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

int ColumnCount(const rtf::Table& table) {
  size_t columns = 1;
  for (const auto& row : table.rows) columns = std::max(columns, row.cells.size());
  return static_cast<int>(columns);
}

// Merged cells: a cell that continues its neighbour is covered by it, when it
// holds no text (Word leaves them empty); a covered cell has no character of
// its own in the document.
struct CellSpan {
  int rows = 1;
  int columns = 1;
  bool covered = false;
};

bool EmptyCell(const rtf::Row& row, size_t c) {
  if (c >= row.cells.size()) return true;
  for (const auto& p : row.cells[c].paragraphs) {
    if (p.end != p.start) return false;
  }
  return true;
}

// Row-major, `columns` a row.
std::vector<CellSpan> Spans(const rtf::Table& table, int columns) {
  const size_t width = static_cast<size_t>(columns);
  std::vector<CellSpan> spans(table.rows.size() * width);
  std::vector<size_t> owner(spans.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const rtf::Row& row = table.rows[r];
    for (size_t c = 0; c < width; ++c) {
      const size_t at = r * width + c;
      owner[at] = at;
      rtf::CellMerge merge = c < row.styles.size() && c < row.cells.size() ? row.styles[c].merge : rtf::CellMerge::kNone;
      if (merge == rtf::CellMerge::kNone || !EmptyCell(row, c)) continue;
      if (merge == rtf::CellMerge::kLeft && c > 0) {
        size_t o = owner[at - 1];
        CellSpan& span = spans[o];
        if (o / width == r && span.rows == 1 && o % width + static_cast<size_t>(span.columns) == c) {
          ++span.columns;
          spans[at].covered = true;
          owner[at] = o;
        }
      } else if (merge == rtf::CellMerge::kUp && r > 0) {
        size_t o = owner[at - width];
        CellSpan& span = spans[o];
        if (o % width == c && span.columns == 1 && o / width + static_cast<size_t>(span.rows) == r) {
          ++span.rows;
          spans[at].covered = true;
          owner[at] = o;
        }
      }
    }
  }
  return spans;
}

// The characters the builder's walk puts in the document, in the same order.
QString Flatten(const rtf::Document& doc) {
  QString out;
  out.reserve(static_cast<qsizetype>(doc.text.size() + doc.blocks.size()));
  bool reuseBlock = true;  // the cursor stands in an empty block
  auto paragraph = [&](const rtf::Paragraph& p) {
    if (!reuseBlock) out += QChar::ParagraphSeparator;
    reuseBlock = false;
    out += Text(doc, p.start, p.end);
  };
  for (const auto& block : doc.blocks) {
    if (block.table < 0) {
      paragraph(block.paragraph);
      continue;
    }
    const rtf::Table& table = doc.tables[static_cast<size_t>(block.table)];
    const size_t columns = static_cast<size_t>(ColumnCount(table));
    const std::vector<CellSpan> spans = Spans(table, static_cast<int>(columns));
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const rtf::Row& row = table.rows[r];
      for (size_t c = 0; c < columns; ++c) {
        if (spans[r * columns + c].covered) continue;
        out += QChar(0xFDD0);
        reuseBlock = true;
        if (c < row.cells.size()) {
          for (const auto& p : row.cells[c].paragraphs) paragraph(p);
        }
      }
    }
    out += QChar(0xFDD1);
    reuseBlock = true;
  }
  return out;
}

// Builds what it is told into a document.
class DocumentSink : public TChapterSink {
 public:
  explicit DocumentSink(QTextDocument& document) : document_(document), cursor_(&document), at_(&cursor_) {}

  void Paragraph(const QTextBlockFormat& format, const QTextCharFormat& end, QStringView) override {
    if (reuseBlock_) {
      at_->setBlockFormat(format);
      // A block's character format is kept on the character before it, which
      // in a table cell or after a table is the table's own marker.
      if (at_->block().position() == 0) at_->setBlockCharFormat(end);
    } else {
      at_->insertBlock(format, end);
    }
    reuseBlock_ = false;
  }
  void Text(QStringView text, const QTextCharFormat& format, int) override { at_->insertText(text.toString(), format); }
  void Resource(const QString& name, const QImage& image) override {
    document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
  }
  void Picture(const QTextImageFormat& format, int) override { at_->insertImage(format); }
  void Table(int rows, int columns, const QTextTableFormat& format) override {
    table_ = cursor_.insertTable(rows, columns, format);
  }
  void Merge(int row, int column, int rows, int columns) override { table_->mergeCells(row, column, rows, columns); }
  void Cell(int row, int column, const QTextTableCellFormat& format) override {
    QTextTableCell cell = table_->cellAt(row, column);
    if (format.hasProperty(QTextFormat::BackgroundBrush) || format.hasProperty(QTextFormat::TextVerticalAlignment)) {
      QTextTableCellFormat own = cell.format().toTableCellFormat();
      own.merge(format);
      cell.setFormat(own);
    }
    cell_ = cell.firstCursorPosition();
    at_ = &cell_;
    reuseBlock_ = true;
  }
  void TableEnd() override {
    cursor_ = table_->lastCursorPosition();
    cursor_.movePosition(QTextCursor::NextBlock);
    at_ = &cursor_;
    reuseBlock_ = true;
  }

 private:
  QTextDocument& document_;
  QTextCursor cursor_;
  QTextCursor cell_;
  QTextCursor* at_;         // where paragraphs go: the document's cursor or a cell's
  QTextTable* table_ = nullptr;
  bool reuseBlock_ = true;  // the cursor stands in an empty block
};

class Builder {
 public:
  Builder(TChapterSink& sink, const rtf::Document& doc, const QTextCharFormat& defaultFormat)
      : sink_(sink), doc_(doc), defaultFormat_(defaultFormat) {
    formats_.reserve(doc.formats.size());
    points_.reserve(doc.formats.size());
    for (const auto& f : doc.formats) {
      formats_.push_back(CharFormat(f));
      points_.push_back(formats_.back().fontPointSize());
    }
    defaultPoints_ = defaultFormat.fontPointSize() > 0 ? defaultFormat.fontPointSize() : 12;
  }

  void Run() {
    for (const auto& block : doc_.blocks) {
      if (block.table < 0) {
        AddParagraph(block.paragraph);
      } else {
        AddTable(doc_.tables[static_cast<size_t>(block.table)]);
      }
    }
  }

 private:
  QTextCharFormat CharFormat(const rtf::CharFormat& f) const {
    QTextCharFormat out = defaultFormat_;
    const int32_t font = f.font >= 0 ? f.font : doc_.defaultFont;
    if (font >= 0 && !doc_.fonts[static_cast<size_t>(font)].name.empty()) {
      out.setFontFamilies({ToQString(doc_.fonts[static_cast<size_t>(font)].name)});
    }
    if (f.size > 0) out.setFontPointSize(f.size / 2.0);
    if (f.bold) out.setFontWeight(QFont::Bold);
    if (f.italic) out.setFontItalic(true);
    if (f.strike) out.setFontStrikeOut(true);
    if (f.caps) out.setFontCapitalization(QFont::AllUppercase);
    if (f.smallCaps) out.setFontCapitalization(QFont::SmallCaps);
    switch (f.underline) {
      case rtf::Underline::kNone: break;
      case rtf::Underline::kSingle:
      case rtf::Underline::kDouble:
      case rtf::Underline::kThick: out.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
      case rtf::Underline::kDotted: out.setUnderlineStyle(QTextCharFormat::DotLine); break;
      case rtf::Underline::kDash: out.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
      case rtf::Underline::kDashDot: out.setUnderlineStyle(QTextCharFormat::DashDotLine); break;
      case rtf::Underline::kDashDotDot: out.setUnderlineStyle(QTextCharFormat::DashDotDotLine); break;
      case rtf::Underline::kWave: out.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    }
    if (f.color != rtf::kNoColor) out.setForeground(QColor(QRgb(f.color)));
    if (f.background != rtf::kNoColor) out.setBackground(QColor(QRgb(f.background)));
    if (f.vertical == rtf::Vertical::kSuper) out.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (f.vertical == rtf::Vertical::kSub) out.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (f.raise != 0) {
      double size = f.size > 0 ? f.size / 2.0 : out.fontPointSize();
      if (size <= 0) size = 10;
      out.setBaselineOffset(std::clamp(50.0 * f.raise / size, -100.0, 100.0));
    }
    if (f.anchor >= 0) {
      QStringList names;
      for (const auto& name : doc_.anchors[static_cast<size_t>(f.anchor)]) names.append(ToQString(name));
      out.setAnchor(true);
      out.setAnchorNames(names);
    }
    if (f.link >= 0) {
      out.setAnchor(true);
      out.setAnchorHref(ToQString(doc_.links[static_cast<size_t>(f.link)]));
      if (f.color == rtf::kNoColor) out.setForeground(QColor(Qt::blue));
      if (f.underline == rtf::Underline::kNone) out.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    }
    out.setProperty(kFormatSalt, FormatSalt(f));
    return out;
  }

  static QTextBlockFormat BlockFormat(const rtf::ParaFormat& p) {
    QTextBlockFormat out;
    switch (p.align) {
      case rtf::Align::kLeft: out.setAlignment(Qt::AlignLeft); break;
      case rtf::Align::kCenter: out.setAlignment(Qt::AlignHCenter); break;
      case rtf::Align::kRight: out.setAlignment(Qt::AlignRight); break;
      case rtf::Align::kJustify: out.setAlignment(Qt::AlignJustify); break;
    }
    if (p.leftIndent != 0) out.setLeftMargin(p.leftIndent / kTwipsPerPixel);
    if (p.rightIndent != 0) out.setRightMargin(p.rightIndent / kTwipsPerPixel);
    if (p.firstIndent != 0) out.setTextIndent(p.firstIndent / kTwipsPerPixel);
    if (p.spaceBefore != 0) out.setTopMargin(p.spaceBefore / kTwipsPerPixel);
    if (p.spaceAfter != 0) out.setBottomMargin(p.spaceAfter / kTwipsPerPixel);
    if (p.outlineLevel != 0) out.setHeadingLevel(p.outlineLevel);
    if (p.lineSpacing != 0) {
      if (p.lineMultiple) {
        out.setLineHeight(std::abs(p.lineSpacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
      } else if (p.lineSpacing > 0) {
        out.setLineHeight(p.lineSpacing / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
      } else {
        out.setLineHeight(-p.lineSpacing / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
      }
    }
    if (!p.tabs.empty() || p.firstIndent < 0) {
      QList<QTextOption::Tab> tabs;
      // RTF measures tab stops from the page's left margin, the layout from where
      // a paragraph's first line starts. Word processors stop the first tab of a
      // hanging indent at the left indent.
      const qreal lineStart = (p.leftIndent + p.firstIndent) / kTwipsPerPixel;
      if (p.firstIndent < 0) tabs.append(QTextOption::Tab(-p.firstIndent / kTwipsPerPixel, QTextOption::LeftTab));
      for (const auto& t : p.tabs) {
        QTextOption::Tab tab;
        tab.position = t.position / kTwipsPerPixel - lineStart;
        if (tab.position <= 0 || (!tabs.isEmpty() && tabs.front().position == tab.position)) continue;
        switch (t.kind) {
          case rtf::TabKind::kLeft: tab.type = QTextOption::LeftTab; break;
          case rtf::TabKind::kCenter: tab.type = QTextOption::CenterTab; break;
          case rtf::TabKind::kRight: tab.type = QTextOption::RightTab; break;
          case rtf::TabKind::kDecimal:
            tab.type = QTextOption::DelimiterTab;
            tab.delimiter = QLatin1Char('.');
            break;
        }
        tabs.append(tab);
      }
      out.setTabPositions(tabs);
    }
    if (p.pageBreakBefore) out.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.rightToLeft) out.setLayoutDirection(Qt::RightToLeft);
    if (p.style != rtf::ParaStyle::kBody) {
      // The paragraph's kind only: its look is in its own formatting.
      const auto style = static_cast<TParagraphStyle>(p.style);
      out.setProperty(kParagraphStyleProperty, static_cast<int>(style));
      if (const int level = ParagraphStyleBlockFormat(style).headingLevel(); level > 0) out.setHeadingLevel(level);
    }
    return out;
  }

  // The character format of `index`; past the height budget without a font
  // size above the default.
  const QTextCharFormat& Format(int32_t index) {
    const auto at = static_cast<size_t>(index);
    if (height_ <= kHeightBudget) return formats_[at];
    return ShortFormat(at);
  }

  // The id the sink knows `index`'s format by, at this height.
  int FormatId(int32_t index) const {
    return height_ <= kHeightBudget ? index : index + static_cast<int>(formats_.size());
  }

  const QTextCharFormat& ShortFormat(size_t at) {
    if (shortFormats_.empty()) {
      shortFormats_ = formats_;
      for (QTextCharFormat& f : shortFormats_) {
        if (f.fontPointSize() <= defaultPoints_) continue;
        if (defaultFormat_.hasProperty(QTextFormat::FontPointSize)) {
          f.setFontPointSize(defaultFormat_.fontPointSize());
        } else {
          f.clearProperty(QTextFormat::FontPointSize);
        }
      }
      shortPoints_.clear();
      for (const QTextCharFormat& f : shortFormats_) shortPoints_.push_back(f.fontPointSize());
    }
    return shortFormats_[at];
  }

  // Format(index).fontPointSize(), kept.
  double Points(int32_t index) {
    const auto at = static_cast<size_t>(index);
    if (height_ <= kHeightBudget) return points_[at];
    ShortFormat(at);
    return shortPoints_[at];
  }

  // Roughly how tall the paragraph lays out at a narrow pane, pictures aside.
  double Height(const rtf::Paragraph& p, const QTextBlockFormat& block) {
    double points = std::max(defaultPoints_, Points(p.emptyFormat));
    for (const auto& span : p.spans) points = std::max(points, Points(span.format));
    const double line = std::max(points * 96.0 / 72.0 * 1.25, block.lineHeight());
    double lines = 1;
    for (uint32_t k = p.start; k < p.end; ++k) {
      if (doc_.text[k] == u'\u2028') ++lines;
    }
    lines = std::max(lines, (p.end - p.start) * line * 0.5 / kNarrowPane);
    return lines * line + block.topMargin() + block.bottomMargin();
  }

  void AddParagraph(const rtf::Paragraph& p) {
    // Paragraphs in a row mostly share their format.
    if (!lastBlock_ || !(p.format == lastPara_)) {
      lastPara_ = p.format;
      lastBlock_ = BlockFormat(p.format);
    }
    QTextBlockFormat block = *lastBlock_;
    if (height_ > kHeightBudget) {
      block.clearProperty(QTextFormat::BlockTopMargin);
      block.clearProperty(QTextFormat::BlockBottomMargin);
      block.clearProperty(QTextFormat::LineHeight);
      block.clearProperty(QTextFormat::LineHeightType);
    }
    height_ += Height(p, block);
    sink_.Paragraph(block, Format(p.emptyFormat), TextView(doc_, p.start, p.end));
    for (const auto& span : p.spans) {
      const QTextCharFormat& format = Format(span.format);
      if (span.picture >= 0) {
        AddPicture(doc_.pictures[static_cast<size_t>(span.picture)], format, FormatId(span.format));
      } else if (span.length > 0) {
        sink_.Text(TextView(doc_, span.start, span.start + span.length), format, FormatId(span.format));
      }
    }
  }

  void AddTable(const rtf::Table& table) {
    const int columns = ColumnCount(table);
    const int rows = static_cast<int>(table.rows.size());
    QTextTableFormat format;
    bool borders = false;
    for (const auto& row : table.rows) borders = borders || row.borders;
    format.setBorder(borders ? 1 : 0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    // Column widths from the row that defines the most cells.
    const rtf::Row* widest = &table.rows.front();
    for (const auto& row : table.rows) {
      if (row.rightEdges.size() > widest->rightEdges.size()) widest = &row;
    }
    // A table as wide as a share of the page (\trftsWidth2) keeps that share
    // at any window width, its columns in proportion to their edges.
    int32_t percent = 0;
    for (const auto& row : table.rows) percent = percent > 0 ? percent : row.widthPercent;
    if (percent > 0) format.setWidth(QTextLength(QTextLength::PercentageLength, percent));
    if (widest->rightEdges.size() == static_cast<size_t>(columns)) {
      QList<QTextLength> widths;
      int32_t left = 0;
      const double whole = std::max(*std::max_element(widest->rightEdges.begin(), widest->rightEdges.end()), 1);
      for (int32_t edge : widest->rightEdges) {
        const int32_t width = std::max(edge - left, 1);
        widths.append(percent > 0 ? QTextLength(QTextLength::PercentageLength, 100.0 * width / whole)
                                  : QTextLength(QTextLength::FixedLength, width / kTwipsPerPixel));
        left = std::max(left, edge);
      }
      format.setColumnWidthConstraints(widths);
    }
    sink_.Table(rows, columns, format);
    const std::vector<CellSpan> spans = Spans(table, columns);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const CellSpan& span = spans[static_cast<size_t>(r * columns + c)];
        if (span.rows > 1 || span.columns > 1) sink_.Merge(r, c, span.rows, span.columns);
      }
    }
    for (int r = 0; r < rows; ++r) {
      const rtf::Row& row = table.rows[static_cast<size_t>(r)];
      for (size_t c = 0; c < row.cells.size(); ++c) {
        if (spans[static_cast<size_t>(r * columns) + c].covered) continue;
        sink_.Cell(r, static_cast<int>(c), c < row.styles.size() ? CellFormat(row.styles[c]) : QTextTableCellFormat());
        for (const auto& p : row.cells[c].paragraphs) AddParagraph(p);
      }
    }
    sink_.TableEnd();
  }

  // A cell's own shading and alignment.
  static QTextTableCellFormat CellFormat(const rtf::CellStyle& style) {
    QTextTableCellFormat format;
    if (style.shading != rtf::kNoColor) format.setBackground(QColor(QRgb(style.shading)));
    if (style.align == rtf::CellAlign::kCenter) format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    if (style.align == rtf::CellAlign::kBottom) format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    return format;
  }

  void AddPicture(const rtf::Picture& picture, const QTextCharFormat& charFormat, int formatId) {
    QImage image;
    switch (picture.kind) {
      case rtf::PictureKind::kPng:
      case rtf::PictureKind::kJpeg:
        image = Decode(QByteArray::fromRawData(picture.data.data(),
                                               static_cast<qsizetype>(std::min<size_t>(picture.data.size(), INT32_MAX))),
                       nullptr);
        break;
      case rtf::PictureKind::kDib:
        image = Decode(DibFile(picture.data), "BMP");
        break;
      default:
        break;
    }
    // Goal size in twips; else the picture's own size.
    double width = picture.goalWidth / kTwipsPerPixel;
    double height = picture.goalHeight / kTwipsPerPixel;
    if (width <= 0 || height <= 0) {
      if (!image.isNull()) {
        width = image.width();
        height = image.height();
      } else if (picture.kind == rtf::PictureKind::kMetafile || picture.kind == rtf::PictureKind::kEmf) {
        width = picture.width * 96.0 / 2540.0;  // hundredths of a millimetre
        height = picture.height * 96.0 / 2540.0;
      } else {
        width = picture.width;
        height = picture.height;
      }
    }
    width = std::clamp(width * picture.scaleX / 100.0, 1.0, double(kMaxPictureSide));
    height = std::clamp(height * picture.scaleY / 100.0, 1.0, double(kMaxPictureSide));
    if (height_ > kHeightBudget && std::max(width, height) > kSmallPicture) {
      const double scale = kSmallPicture / std::max(width, height);
      width = std::max(1.0, width * scale);
      height = std::max(1.0, height * scale);
    }
    height_ += height;
    QString name;
    if (image.isNull()) {
      name = Placeholder(width, height);
    } else {
      name = QStringLiteral("rtfpicture:%1").arg(++pictureCount_);
      sink_.Resource(name, image);
    }
    QTextImageFormat format;
    format.merge(charFormat);
    format.setName(name);
    format.setWidth(width);
    format.setHeight(height);
    // A photo is written back as the JPEG it came as.
    if (!image.isNull() && picture.kind == rtf::PictureKind::kJpeg) {
      const QByteArray bytes(picture.data.data(), static_cast<qsizetype>(picture.data.size()));
      if (IsJpeg(bytes)) format.setProperty(kPictureBytesProperty, bytes);
    }
    sink_.Picture(format, formatId);
  }

  // The picture in `data`, or a null image when it cannot be read or its pixels
  // would go past what is left of the document's budget.
  QImage Decode(const QByteArray& data, const char* format) {
    if (data.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > kPictureBudget - pictureBytes_) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.sizeInBytes() > kPictureBudget - pictureBytes_) return {};
    pictureBytes_ += image.sizeInBytes();
    return image;
  }

  // A picture we cannot show keeps its place as a framed grey box, drawn small
  // and scaled to its place; boxes of one size share one image, and once the
  // budget is spent all further boxes share one.
  QString Placeholder(double width, double height) {
    const double scale = std::min(1.0, kPlaceholderSide / std::max(width, height));
    QSize size(std::max(2, int(width * scale)), std::max(2, int(height * scale)));
    if (qint64(size.width()) * size.height() * 4 > kPictureBudget - pictureBytes_) size = QSize(16, 16);
    const auto key = std::make_pair(size.width(), size.height());
    if (const auto found = placeholders_.find(key); found != placeholders_.end()) return found->second;
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(224, 224, 224));
    QPainter painter(&image);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    painter.end();
    pictureBytes_ += image.sizeInBytes();
    QString name = QStringLiteral("rtfpicture:placeholder-%1x%2").arg(size.width()).arg(size.height());
    sink_.Resource(name, image);
    placeholders_.emplace(key, name);
    return name;
  }

  // A device-independent bitmap is a BMP file without its 14-byte file header.
  static QByteArray DibFile(const std::string& dib) {
    if (dib.size() < 40) return {};
    auto u32 = [&](size_t at) {
      return uint32_t(uint8_t(dib[at])) | uint32_t(uint8_t(dib[at + 1])) << 8 |
             uint32_t(uint8_t(dib[at + 2])) << 16 | uint32_t(uint8_t(dib[at + 3])) << 24;
    };
    uint32_t headerSize = u32(0);
    if (headerSize < 40 || headerSize > dib.size()) return {};
    const unsigned bits = unsigned{uint8_t(dib[14])} | unsigned{uint8_t(dib[15])} << 8;
    uint32_t compression = u32(16);
    uint32_t used = u32(32);
    uint64_t palette = used != 0 ? used : (bits <= 8 ? 1u << bits : 0);
    uint64_t offset = 14 + uint64_t(headerSize) + palette * 4 + (compression == 3 && headerSize == 40 ? 12 : 0);
    if (offset > dib.size() + 14) return {};
    std::string file = "BM";
    uint64_t total = dib.size() + 14;
    for (uint64_t v : {total, uint64_t(0), offset}) {
      for (int k = 0; k < 4; ++k) file += static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    file += dib;
    if (file.size() > INT32_MAX) return {};
    return QByteArray::fromStdString(file);
  }

  TChapterSink& sink_;
  const rtf::Document& doc_;
  const QTextCharFormat& defaultFormat_;
  std::vector<QTextCharFormat> formats_;
  std::vector<QTextCharFormat> shortFormats_;  // formats_ past the height budget
  std::vector<double> points_;                 // the point sizes of formats_
  std::vector<double> shortPoints_;            // of shortFormats_
  rtf::ParaFormat lastPara_;                   // the last paragraph's format
  std::optional<QTextBlockFormat> lastBlock_;  // made of it
  double defaultPoints_ = 12;
  double height_ = 0;  // estimated height of what has been built, pixels
  int pictureCount_ = 0;
  qint64 pictureBytes_ = 0;  // pixels of the decoded pictures
  std::map<std::pair<int, int>, QString> placeholders_;  // by drawn size
};

}  // namespace

bool IsRtf(std::string_view bytes) { return bytes.starts_with("{\\rtf"); }

void LoadDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& defaultFormat,
                  int linesPerParagraph) {
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  if (IsRtf(bytes)) {
    rtf::Document doc = rtf::Parse(bytes);
    DocumentSink sink(document);
    Builder(sink, doc, defaultFormat).Run();
  } else {
    cursor.setBlockCharFormat(defaultFormat);
    cursor.setCharFormat(defaultFormat);
    QString text = PlainLines(bytes);
    if (linesPerParagraph > 1) {
      int line = 0;
      for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator && ++line % linesPerParagraph != 0) c = QChar::LineSeparator;
      }
    }
    cursor.insertText(text, defaultFormat);
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

void ReadChapter(std::string_view bytes, const QTextCharFormat& defaultFormat, TChapterSink& sink) {
  if (IsRtf(bytes)) {
    const rtf::Document doc = rtf::Parse(bytes);
    Builder(sink, doc, defaultFormat).Run();
    return;
  }
  const QString text = PlainLines(bytes);
  const QTextBlockFormat block;
  for (qsizetype start = 0;;) {
    qsizetype end = text.indexOf(QChar::ParagraphSeparator, start);
    if (end < 0) end = text.size();
    const QStringView line = QStringView(text).mid(start, end - start);
    sink.Paragraph(block, defaultFormat, line);
    if (!line.isEmpty()) sink.Text(line, defaultFormat, 0);
    if (end == text.size()) return;
    start = end + 1;
  }
}

QString PlainText(std::string_view bytes) {
  if (!IsRtf(bytes)) return PlainLines(bytes);
  rtf::ParseOptions options;
  options.textOnly = true;
  return Flatten(rtf::Parse(bytes, options));
}

}  // namespace tomel::richtext
