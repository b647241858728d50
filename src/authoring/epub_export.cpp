/*
 * Builds an EPUB 3 file in memory from a book's chapters. Export renders each chapter through
 * richtext::ReadChapter into an XhtmlSink. The sink writes the XHTML body, stores pictures by
 * content in the shared Pictures, and records links to in-chapter bookmarks so they can be checked
 * once the chapter is complete. Finished chapters go to a TDeflater, which compresses them on
 * another thread while later chapters render. Export then builds the stylesheet, navigation
 * document, NCX and package document, and Zip packs everything with "mimetype" first, passing
 * already-deflated entries through DeflatedSource. WriteEpub runs Export through Guarded with the
 * TResult that also gathers warnings.
 */
#include "authoring/epub_export.h"

#include <zip.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QTextFormat>
#include <QUrl>

#include <zlib.h>

#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <system_error>
#include <set>
#include <vector>

#include "authoring/failure.h"
#include "authoring/manifest.h"
#include "richtext/chapter_links.h"
#include "richtext/chapter_text.h"
#include "richtext/rtf_reader.h"
#include "support/text_codec.h"

namespace tomel::authoring {
namespace {

// Text for XML: escaped, and without the characters XML cannot hold.
QString XmlText(QStringView text) {
  // The 16 extra characters leave room for a few escapes before the string has to grow.
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    // A valid surrogate pair is copied whole. A lone surrogate, U+FFFE, U+FFFF and control
    // characters other than tab, newline and carriage return are dropped on the next line.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r')) continue;
    switch (u) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      default: out += c;
    }
  }
  return out;
}

// Stored text is decoded with DecodeText before it is escaped, so the book's byte fields can go
// straight into the package metadata.
QString XmlBytes(const std::string& bytes) { return XmlText(DecodeText(bytes)); }

QString CssColor(const QColor& color) { return color.name(QColor::HexRgb).toUpper(); }
// Only the low 24 bits of a TColorRef are used, so values that differ only in the top byte give
// the same CSS colour.
QString CssColor(TColorRef color) { return QString::fromStdString(ColorText(color & 0xFFFFFF)); }
// Drops the first character of the CSS colour text and puts `kind` in front of the rest to form
// the class name that style.css defines.
QString ColorClass(const char* kind, TColorRef color) { return QLatin1String(kind) + CssColor(color).mid(1); }

// Index 0 gives "c0001.xhtml" and index 41 gives "c0042.xhtml". The four-digit zero padding keeps
// names sorting in chapter order up to 9999 chapters.
QString ChapterFile(int index) { return QStringLiteral("c%1.xhtml").arg(index + 1, 4, 10, QLatin1Char('0')); }

// An XML id for a bookmark's name: the name itself when it is one, else a
// form of its bytes that is.
QString IdOf(const QString& name) {
  // A name is kept as it stands only if it is non-empty, starts with a letter or underscore, and
  // continues with letters, digits, '_', '-' or '.'. Any other name becomes "id-" plus the hex of
  // its UTF-8 bytes; for example, "2 b" becomes "id-322062".
  bool plain = !name.isEmpty();
  for (qsizetype i = 0; i < name.size() && plain; ++i) {
    const QChar c = name[i];
    plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            c == QLatin1Char('_') ||
            (i > 0 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.')));
  }
  return plain ? name : QStringLiteral("id-") + QString::fromLatin1(name.toUtf8().toHex());
}

// A chapter's title as the table of contents shows it.
QString ShownTitle(const TTomelItems& book, int index) {
  // An empty or whitespace-only title falls back to a 1-based number, so index 0 shows as "Chapter
  // 1".
  const QString title = DecodeText(book.Titles[index]).simplified();
  return title.isEmpty() ? QStringLiteral("Chapter %1").arg(index + 1) : title;
}

// The pictures of all chapters, each PNG once.
class Pictures {
 public:
  struct Picture {
    QString href;
    std::string png;
  };
  // The href of the picture, stored once per content.
  QString Add(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray digest = QCryptographicHash::hash(png, QCryptographicHash::Sha256);
    const auto known = byDigest_.find(digest);
    if (known != byDigest_.end()) return pictures_[known->second].href;
    byDigest_.emplace(digest, pictures_.size());
    // The number is taken from pictures_.size() + 1 before the push, so the first picture becomes
    // images/p1.png. The same number is used for the manifest item id in Export.
    pictures_.push_back({QStringLiteral("images/p%1.png").arg(pictures_.size() + 1), png.toStdString()});
    return pictures_.back().href;
  }
  const std::vector<Picture>& All() const { return pictures_; }

 private:
  std::map<QByteArray, std::size_t> byDigest_;
  std::vector<Picture> pictures_;
};

// Where in a chapter's XHTML a link names one of its bookmarks, to be checked
// once all of them are known.
struct TLinkFix {
  // A byte offset into the chapter's xhtml string where the escaped href value begins. Together
  // with length, it lets Export replace exactly that text later.
  std::size_t at;      // of the href's value
  std::size_t length;
  QString id;
};

struct TChapterXhtml {
  std::string xhtml;  // UTF-8
  // The ids already written in this chapter. BeginRun writes an id only if inserting it here
  // succeeds, so each id appears once per chapter.
  std::set<QString> ids;
  std::vector<TLinkFix> fixes;
};

// Appends `text` as XML text in UTF-8: escaped, and without the characters
// XML cannot hold. In a body's text a line separator is a line break and an
// object replacement character stands for nothing.
void AppendXml(std::string& out, QStringView text, bool body = false) {
  // Written in place into room for the most a character may become (six
  // bytes, "&quot;"), which costs far less than growing the string a byte at
  // a time.
  const std::size_t start = out.size();
  // Each UTF-16 unit becomes at most six bytes: "&quot;" is 6, "<br/>" is 5, a BMP character is at
  // most 3, and a surrogate pair (two units) becomes 4. The buffer is trimmed to what was written
  // at the end.
  out.resize(start + static_cast<std::size_t>(text.size()) * 6);
  char* p = out.data() + start;
  const auto put = [&p](const char* bytes, std::size_t count) {
    std::memcpy(p, bytes, count);
    p += count;
  };
  const char16_t* c = text.utf16();
  const char16_t* const end = c + text.size();
  while (c < end) {
    const char16_t u = *c++;
    // Only ASCII is escaped. ASCII controls other than tab, newline and carriage return are
    // dropped.
    if (u < 0x80) {
      switch (u) {
        case '&': put("&amp;", 5); break;
        case '<': put("&lt;", 4); break;
        case '>': put("&gt;", 4); break;
        case '"': put("&quot;", 6); break;
        default:
          if (u >= 0x20 || u == '\t' || u == '\n' || u == '\r') *p++ = static_cast<char>(u);
      }
      continue;
    }
    char32_t code = u;
    if (QChar::isSurrogate(u)) {
      // A lone surrogate is skipped. A high surrogate followed by a low one is combined into one
      // code point, and both units are consumed.
      if (!QChar::isHighSurrogate(u) || c == end || !QChar::isLowSurrogate(*c)) continue;
      code = QChar::surrogateToUcs4(u, *c++);
    } else if (u == 0xFFFE || u == 0xFFFF || (body && u == 0xFFFC)) {
      continue;
    } else if (body && u == 0x2028) {
      put("<br/>", 5);
      continue;
    }
    // UTF-8 lead and continuation bytes. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, and then
    // the shared last byte 0x80|(0xE9&0x3F) = 0xA9.
    if (code < 0x800) {
      *p++ = static_cast<char>(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (code >> 12));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (code >> 18));
      *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

// A paragraph's direction as a document lays it out: its own, else that of
// its first letter with a direction.
bool RightToLeft(const QTextBlockFormat& format, QStringView text) {
  // An explicit direction wins. Otherwise the first strongly directional character decides: Latin
  // gives false and Hebrew or Arabic gives true. Text with no strong character, including empty
  // text, is treated as left-to-right.
  if (format.layoutDirection() != Qt::LayoutDirectionAuto) return format.layoutDirection() == Qt::RightToLeft;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t code = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    switch (QChar::direction(code)) {
      case QChar::DirL: return false;
      case QChar::DirR:
      case QChar::DirAL: return true;
      default: break;
    }
  }
  return false;
}

// A paragraph's alignment, margins and indent as CSS.
std::string BlockStyle(const QTextBlockFormat& format) {
  std::string css;
  const auto add = [&css](const char* property) {
    if (!css.empty()) css += "; ";
    css += property;
  };
  // Left alignment adds nothing because it is the CSS default. AlignRight counts only without
  // AlignAbsolute.
  const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
  if (align & Qt::AlignHCenter) add("text-align: center");
  if ((align & Qt::AlignRight) && !(align & Qt::AlignAbsolute)) add("text-align: right");
  if (align & Qt::AlignJustify) add("text-align: justify");
  const auto px = [&](const char* property, qreal value) {
    if (value == 0) return;
    add(property);
    css += ": " + std::to_string(qRound(value)) + "px";
  };
  // Each indent level counts as 40px. For example, leftMargin 10 with indent 2 gives margin-left:
  // 90px. Zero values are omitted and others are rounded to whole pixels.
  px("margin-left", format.leftMargin() + format.indent() * 40);
  px("margin-right", format.rightMargin());
  px("margin-top", format.topMargin());
  px("margin-bottom", format.bottomMargin());
  px("text-indent", format.textIndent());
  return css;
}

// A character format's look as CSS.
QString CharStyle(const QTextCharFormat& format) {
  QStringList css;
  // DemiBold or anything heavier is written as bold.
  if (format.fontWeight() >= QFont::DemiBold) css << QStringLiteral("font-weight: bold");
  if (format.fontItalic()) css << QStringLiteral("font-style: italic");
  QStringList lines;
  if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline) lines << QStringLiteral("underline");
  if (format.fontStrikeOut()) lines << QStringLiteral("line-through");
  if (!lines.isEmpty()) css << QStringLiteral("text-decoration: ") + lines.join(QLatin1Char(' '));
  if (format.foreground().style() != Qt::NoBrush) css << QStringLiteral("color: ") + CssColor(format.foreground().color());
  if (format.background().style() != Qt::NoBrush) {
    css << QStringLiteral("background-color: ") + CssColor(format.background().color());
  }
  if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript) css << QStringLiteral("vertical-align: super");
  if (format.verticalAlignment() == QTextCharFormat::AlignSubScript) css << QStringLiteral("vertical-align: sub");
  // Written only when the format sets a positive point size, so runs without one take the reader's
  // size.
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0) {
    css << QStringLiteral("font-size: %1pt").arg(format.fontPointSize());
  }
  const QStringList families = format.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.front().isEmpty()) {
    QString family = families.front();
    // Quotes, semicolons and backslashes are removed so the family name cannot close the quoted
    // CSS string or end the declaration early. XML escaping of the whole style happens later, in
    // RunFormat.
    family.remove(QLatin1Char('"')).remove(QLatin1Char('\'')).remove(QLatin1Char(';')).remove(QLatin1Char('\\'));
    css << QStringLiteral("font-family: '%1'").arg(family);
  }
  return css.join(QLatin1String("; "));
}

// A chapter, told by the chapter reader as a document would be built, as the
// body of an XHTML document: a paragraph or heading per paragraph, a span
// per run of one format, tables, pictures, links and bookmarks.
class XhtmlSink : public richtext::TChapterSink {
 public:
  // Only references are kept, so book, pictures and out must outlive the sink.
  XhtmlSink(const TTomelItems& book, Pictures& pictures, TChapterXhtml& out)
      : book_(book), pictures_(pictures), out_(out) {}

  // Ends what is open; the body is complete.
  void Finish() {
    // Ends the open run and paragraph. If nothing has been written since the start or the last
    // table, an empty paragraph is added, so a chapter that ends with a table, or has no content
    // at all, gets "<p></p>".
    EndParagraph();
    if (emptyBlock_) out_.xhtml += "<p></p>";
    emptyBlock_ = false;
  }

  void Paragraph(const QTextBlockFormat& format, const QTextCharFormat&, QStringView text) override {
    EndParagraph();
    // Clearing the flag here means a paragraph takes the place of the empty one that a previous
    // table would have left.
    emptyBlock_ = false;
    // Paragraphs in a row mostly share their format, and so their tag and style.
    if (!(format == block_)) {
      block_ = format;
      // Levels outside 1–6 are clamped, and level 0 gives a plain "p".
      const int level = std::clamp(format.headingLevel(), 0, 6);
      blockTag_ = level > 0 ? "h" + std::to_string(level) : std::string("p");
      blockStyle_ = BlockStyle(format);
      if (!blockStyle_.empty()) blockStyle_ = " style=\"" + blockStyle_ + '"';
    }
    // A non-empty tag_ marks the paragraph as open until EndParagraph writes its closing tag.
    tag_ = blockTag_;
    std::string& out = out_.xhtml;
    out += '<';
    out += tag_;
    // Decided for each paragraph, because the same format can hold text of either direction.
    if (RightToLeft(format, text)) out += " dir=\"rtl\"";
    out += blockStyle_;
    out += '>';
  }

  void Text(QStringView text, const QTextCharFormat& format, int formatId) override {
    // A new run opens only when the format id changes, so consecutive Text calls with one id share
    // a single span and link.
    if (formatId != run_) {
      EndRun();
      BeginRun(format, formatId);
    }
    AppendXml(out_.xhtml, text, true);
  }

  void Resource(const QString& name, const QImage& image) override {
    // Pictures are referred to by resource name. Resource registers each one with Pictures and
    // remembers its href and pixel size for Picture.
    images_[name] = {pictures_.Add(image), image.size()};
  }

  void Picture(const QTextImageFormat& format, int formatId) override {
    // The picture sits inside a run of its own, so its bookmarks and link surround the img. The
    // run is closed afterwards, so text that follows reopens one.
    EndRun();
    BeginRun(format, formatId);
    const auto image = images_.find(format.name());
    // A picture whose resource never arrived writes no img, though its bookmarks and link are
    // still written.
    if (image != images_.end()) {
      const QSize size = image->second.size;
      // A set width or height is used as given. If only the width is set, the height keeps the
      // aspect ratio: a 200x100 image with width 50 gets height 25. std::max(1, …) avoids dividing
      // by zero for an image of width 0.
      const int width = format.width() > 0 ? qRound(format.width()) : size.width();
      const int height = format.height() > 0   ? qRound(format.height())
                         : format.width() > 0 ? qRound(size.height() * format.width() / std::max(1, size.width()))
                                              : size.height();
      out_.xhtml += "<img src=\"" + EncodeText(image->second.href) + "\" alt=\"\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\"/>";
    }
    EndRun();
  }

  // A document keeps an empty paragraph before a table where no paragraph
  // came since the start or the last table, and one after its last table.
  void Table(int rows, int columns, const QTextTableFormat& format) override {
    EndParagraph();
    if (emptyBlock_) out_.xhtml += "<p></p>";
    emptyBlock_ = false;
    // Bordered tables get the "ruled" class, which style.css gives cell borders.
    out_.xhtml += format.border() > 0 ? "<table class=\"ruled\">" : "<table>";
    columns_ = columns;
    // One TCell for every grid position, row by row, so that spans and skipped positions can be
    // accounted for while cells are written.
    cells_.assign(static_cast<std::size_t>(rows * columns), TCell{});
    next_ = 0;
  }

  void Merge(int row, int column, int rows, int columns) override {
    for (int r = row; r < row + rows; ++r) {
      // Every position in the span is first marked covered, and then the origin is reset with its
      // span. A 2x2 merge at (0,0) covers (0,1), (1,0) and (1,1), while (0,0) gets rowspan and
      // colspan 2.
      for (int c = column; c < column + columns; ++c) cells_[CellIndex(r, c)].covered = true;
    }
    TCell& cell = cells_[CellIndex(row, column)];
    cell = {rows, columns, false};
  }

  void Cell(int row, int column, const QTextTableCellFormat&) override {
    // Positions the reader skipped before this cell are written as empty cells, so next_ reaches
    // the cell's index and the <tr> boundaries stay aligned with the grid.
    EndCell();
    const std::size_t at = CellIndex(row, column);
    while (next_ < at) {
      BeginCell();
      EndCell();
    }
    BeginCell();
    emptyBlock_ = true;
  }

  void TableEnd() override {
    EndCell();
    // Pads the table out to its last position so the final row's </tr> is written.
    while (next_ < cells_.size()) {
      BeginCell();
      EndCell();
    }
    out_.xhtml += "</table>";
    // Set so that a table followed directly by another table, or by the end of the body, gets an
    // empty paragraph in between. A following paragraph takes its place instead.
    emptyBlock_ = true;
  }

 private:
  struct TImage {
    QString href;
    QSize size;
  };
  // What a format writes around its runs, made once.
  struct TRunFormat {
    bool known = false;
    std::vector<QString> ids;  // of its bookmarks
    std::string style;         // CSS, escaped
    QString href;              // of its link, or empty
    QString bookmark;          // in this chapter that its link names, or empty
  };
  struct TCell {
    int rows = 1;
    int columns = 1;
    bool covered = false;
  };

  std::size_t CellIndex(int row, int column) const { return static_cast<std::size_t>(row * columns_ + column); }

  void BeginCell() {
    const TCell& cell = cells_[next_];
    // "<tr>" opens at every position in column 0, even a covered one, because row boundaries
    // depend only on the position.
    if (next_ % static_cast<std::size_t>(columns_) == 0) out_.xhtml += "<tr>";
    cellOpen_ = true;
    // A covered position writes no td, but it still counts as open so that EndCell advances next_
    // past it.
    if (cell.covered) return;
    out_.xhtml += "<td";
    if (cell.rows > 1) out_.xhtml += " rowspan=\"" + std::to_string(cell.rows) + '"';
    if (cell.columns > 1) out_.xhtml += " colspan=\"" + std::to_string(cell.columns) + '"';
    out_.xhtml += '>';
    emptyBlock_ = true;
  }

  void EndCell() {
    if (!cellOpen_) return;
    EndParagraph();
    if (!cells_[next_].covered) {
      // A cell with no paragraph gets "<p></p>", so no td is written empty.
      if (emptyBlock_) out_.xhtml += "<p></p>";
      out_.xhtml += "</td>";
    }
    emptyBlock_ = false;
    cellOpen_ = false;
    // Incrementing next_ after the last column of a row closes that row.
    if (++next_ % static_cast<std::size_t>(columns_) == 0) out_.xhtml += "</tr>";
  }

  void EndParagraph() {
    if (tag_.empty()) return;
    EndRun();
    out_.xhtml += "</" + tag_ + '>';
    tag_.clear();
  }

  const TRunFormat& RunFormat(const QTextCharFormat& format, int formatId) {
    // Format ids index formats_ directly. Each id's tags and style are built the first time it is
    // seen and reused for every later run with that id.
    if (static_cast<std::size_t>(formatId) >= formats_.size()) formats_.resize(static_cast<std::size_t>(formatId) + 1);
    TRunFormat& run = formats_[static_cast<std::size_t>(formatId)];
    if (run.known) return run;
    run.known = true;
    for (const QString& name : format.anchorNames()) run.ids.push_back(IdOf(name));
    if (format.isAnchor() && !format.anchorHref().isEmpty()) run.href = Href(format.anchorHref(), run.bookmark);
    // The style is escaped once here, so BeginRun can copy it into the attribute as it is.
    AppendXml(run.style, CharStyle(format));
    return run;
  }

  void BeginRun(const QTextCharFormat& format, int formatId) {
    const TRunFormat& run = RunFormat(format, formatId);
    std::string& out = out_.xhtml;
    for (const QString& id : run.ids) {
      // A bookmark already written in this chapter is skipped, which keeps ids unique when a
      // format recurs.
      if (!out_.ids.insert(id).second) continue;
      out += "<span id=\"";
      AppendXml(out, id);
      out += "\"></span>";
    }
    if (!run.href.isEmpty()) {
      out += "<a href=\"";
      // The offset is taken before the href is escaped, so the recorded fix covers the escaped
      // value that Export may later replace.
      const std::size_t at = out.size();
      AppendXml(out, run.href);
      if (!run.bookmark.isEmpty()) out_.fixes.push_back({at, out.size() - at, run.bookmark});
      out += "\">";
    }
    if (!run.style.empty()) {
      out += "<span style=\"";
      out += run.style;
      out += "\">";
    }
    run_ = formatId;
    runStyled_ = !run.style.empty();
    runLinked_ = !run.href.isEmpty();
  }

  void EndRun() {
    if (run_ < 0) return;
    // Closed in the reverse order of opening: the styled span sits inside the link.
    if (runStyled_) out_.xhtml += "</span>";
    if (runLinked_) out_.xhtml += "</a>";
    run_ = -1;
  }

  // The href a link of this chapter keeps, or empty for none; `bookmark`
  // is the id of this chapter's bookmark that it names, to be checked.
  QString Href(const QString& href, QString& bookmark) const {
    // "#Intro" stays "#Intro" with bookmark "Intro", while "#2 b" becomes "#id-322062", matching
    // the id the bookmark itself is given.
    if (href.startsWith(QLatin1Char('#'))) {
      bookmark = IdOf(href.mid(1));
      return QLatin1Char('#') + bookmark;
    }
    // A "chapter:" link points to that chapter's file. If LinkedChapter returns a negative value,
    // the link is dropped.
    if (href.startsWith(QLatin1String("chapter:"), Qt::CaseInsensitive)) {
      const int target = LinkedChapter(book_, href);
      return target < 0 ? QString() : ChapterFile(target);
    }
    // Only http, https and mailto links are kept, with the scheme compared case-insensitively.
    // Anything else, including a link without a colon, gives an empty href, and its text is
    // written without a link.
    const QString scheme = href.section(QLatin1Char(':'), 0, 0).toLower();
    if (href.contains(QLatin1Char(':')) &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))) {
      return QString::fromLatin1(QUrl(href).toEncoded());
    }
    return {};
  }

  const TTomelItems& book_;
  Pictures& pictures_;
  TChapterXhtml& out_;
  std::map<QString, TImage> images_;  // by resource name
  std::vector<TRunFormat> formats_;    // by format id
  std::string tag_;                    // of the open paragraph, or empty
  QTextBlockFormat block_;             // the last paragraph's format, its tag and style attribute
  std::string blockTag_ = "p";
  std::string blockStyle_;
  int run_ = -1;                       // the format id of the open run, or -1
  bool runStyled_ = false;
  bool runLinked_ = false;
  // Starts true, so a chapter that opens with a table gets an empty paragraph before it.
  bool emptyBlock_ = true;  // an empty paragraph stands where the next one goes
  // The open table: its cells row by row, and the next one to write.
  int columns_ = 1;
  std::vector<TCell> cells_;
  std::size_t next_ = 0;
  bool cellOpen_ = false;
};

// An entry of the ZIP file: its bytes, or the raw deflate stream of them.
struct TZipEntry {
  std::string name;
  std::string bytes;
  bool deflated = false;
  // Both size and crc are filled in only when Deflate succeeds. Until then, bytes is the content
  // itself.
  std::uint64_t size = 0;   // of the bytes inflated
  std::uint32_t crc = 0;    // of the bytes inflated
};

// Deflates the entry's bytes in place, at the fastest level, as the ZIP file
// would, through `scratch`; an entry too large for one call of zlib is left
// to the ZIP file.
void Deflate(TZipEntry& entry, std::string& scratch) {
  // Entries larger than half of uInt's maximum are skipped, so that the input size and the
  // deflateBound result both fit the uInt fields of z_stream. These entries stay not deflated and
  // are compressed by libzip instead.
  if (entry.bytes.size() > std::numeric_limits<uInt>::max() / 2) return;
  z_stream stream{};
  // Negative window bits give a raw deflate stream with no zlib header, which is what a ZIP entry
  // holds. Level 1 is the fastest compression.
  if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  const std::size_t bound = deflateBound(&stream, static_cast<uLong>(entry.bytes.size()));
  // The scratch buffer is reused across entries and only grows.
  if (scratch.size() < bound) scratch.resize(bound);
  stream.next_in = reinterpret_cast<Bytef*>(entry.bytes.data());
  stream.avail_in = static_cast<uInt>(entry.bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(scratch.data());
  stream.avail_out = static_cast<uInt>(bound);
  // A single call with Z_FINISH is enough because the output buffer has deflateBound room. Any
  // result other than Z_STREAM_END leaves the entry undeflated.
  const int done = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return;
  entry.size = entry.bytes.size();
  // The CRC is taken over the original bytes before they are replaced by the compressed stream.
  entry.crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), entry.bytes.size()));
  entry.bytes.assign(scratch.data(), stream.total_out);
  // Releases the uncompressed capacity, since deflated entries wait in memory until the archive is
  // written.
  entry.bytes.shrink_to_fit();
  entry.deflated = true;
}

// Deflates entries on a thread of its own, a batch at a time, while the next
// ones are written; what waits is at most two batches, so that the XHTML of
// a whole book is never held at once.
class TDeflater {
 public:
  TDeflater() = default;
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  // Waits for the worker so that it never outlives deflating_ and scratch_, for example when
  // Export throws partway through the book.
  ~TDeflater() {
    if (running_.valid()) running_.wait();
  }

  void Add(TZipEntry entry) {
    // A batch is handed to the worker once it holds 1 MiB of input.
    batchBytes_ += entry.bytes.size();
    batch_.push_back(std::move(entry));
    if (batchBytes_ >= kBatchBytes) Launch();
  }

  // Every entry added, deflated, in their order.
  std::vector<TZipEntry> Finish() {
    // Launches whatever remains, even an empty batch, and waits for it. Each Launch waits for the
    // previous batch first, so batches finish in the order they were added.
    Launch();
    Wait();
    return std::move(done_);
  }

 private:
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

  void Wait() {
    if (!running_.valid()) return;
    // get() rethrows any exception thrown on the worker thread, such as std::bad_alloc from
    // Deflate.
    running_.get();
    for (TZipEntry& entry : deflating_) done_.push_back(std::move(entry));
    deflating_.clear();
  }

  void Launch() {
    Wait();
    // At most two batches exist at once: the one being deflated and the one being collected.
    deflating_ = std::move(batch_);
    batch_.clear();
    batchBytes_ = 0;
    const auto work = [this] {
      for (TZipEntry& entry : deflating_) Deflate(entry, scratch_);
    };
    try {
      running_ = std::async(std::launch::async, work);
    } catch (const std::system_error&) {  // no thread to be had: here, then
      work();
    }
  }

  std::vector<TZipEntry> done_;
  std::vector<TZipEntry> deflating_;  // by the thread
  std::string scratch_;               // the thread's
  std::future<void> running_;
  std::vector<TZipEntry> batch_;
  std::size_t batchBytes_ = 0;
};

// A ZIP source of an entry deflated already: the ZIP file takes its stream
// as it is.
struct TDeflatedSource {
  // Held by reference, so the entries vector must outlive zip_close, which is when libzip reads
  // its sources.
  const TZipEntry& entry;
  std::size_t at = 0;  // of the next byte to read
  zip_error_t error;
};

// Callback behind a libzip source. STAT reports the stored stream as deflate-compressed, together
// with the uncompressed size and CRC, so that the ZIP file takes it as already compressed.
zip_int64_t DeflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<TDeflatedSource*>(state);
  const TZipEntry& entry = source->entry;
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // The count is clamped to what remains, so a READ past the end returns 0.
      const std::size_t count = std::min<std::size_t>(length, entry.bytes.size() - source->at);
      std::memcpy(data, entry.bytes.data() + source->at, count);
      source->at += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // A stat buffer smaller than zip_stat_t falls through to the INVAL error below.
      if (length < sizeof(zip_stat_t)) break;
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
      stat->size = entry.size;
      stat->comp_size = entry.bytes.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = entry.crc;
      stat->encryption_method = ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      // The state was allocated with new when the source was made and is freed here once libzip
      // releases the source.
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      break;
  }
  zip_error_set(&source->error, ZIP_ER_INVAL, 0);
  return -1;
}

// The ZIP file of the entries, in their order, the first ("mimetype") stored.
std::string Zip(const std::vector<TZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty in-memory buffer source receives the archive. zip_source_keep below adds a reference
  // so the source survives zip_close and its bytes can be read back.
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
  const auto fail = [&](const std::string& what) {
    const std::string reason = what + " (" + zip_error_strerror(&error) + ")";
    zip_error_fini(&error);
    // Adds libzip's error text to the message, frees the error and throws, so fail never returns.
    throw TFailure({}, reason);
  };
  if (!archive) {
    if (source) zip_source_free(source);
    fail("cannot make a ZIP file");
  }
  zip_source_keep(source);
  for (const TZipEntry& entry : entries) {
    zip_source_t* data = nullptr;
    if (entry.deflated) {
      auto* state = new TDeflatedSource{entry, 0, {}};
      zip_error_init(&state->error);
      data = zip_source_function(archive, DeflatedSource, state);
      // If the function source could not be made, the state is freed here because libzip never
      // took it.
      if (!data) {
        zip_error_fini(&state->error);
        delete state;
      }
    } else {
      data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    }
    const zip_int64_t index = data ? zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      zip_discard(archive);
      zip_source_free(source);
      fail("cannot add " + entry.name);
    }
    // The "mimetype" entry is stored uncompressed; the other entries get deflate at level 1.
    const bool stored = entry.name == "mimetype";
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 1);
    // A fixed modification time makes the same book give the same archive bytes no matter when it
    // is exported.
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800 + 86400 * 366, 0);
  }
  if (zip_close(archive) != 0) {
    // Copies the archive's error into `error` so that the failure message carries its text.
    zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
    zip_discard(archive);
    zip_source_free(source);
    fail("cannot write the ZIP file");
  }
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    // A short or failed read clears the bytes, which leads to the failure below.
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) bytes.clear();
  }
  zip_source_free(source);
  zip_error_fini(&error);
  if (bytes.empty()) throw TFailure({}, "cannot read back the ZIP file");
  return bytes;
}

void Export(const TBookStore& store, const std::string& name, const QDateTime& modified, std::string& bytes,
            TResult& result) {
  const TTomelItems& book = store.Book;
  const TBookMeta& meta = book.Info.Meta;
  // Checked first because the spine and navigation need at least one chapter.
  if (book.Count < 1) throw TFailure({}, "the book has no chapter; an EPUB needs at least one");
  const QString identifier = QString::fromStdString(EpubIdentifier(store, name));
  const QString title = XmlText(meta.Title.empty() ? DecodeText(name) : DecodeText(meta.Title));
  QString language = DecodeText(meta.Language).trimmed();
  // A language that is not a valid tag triggers a warning and is replaced by "und", as is an empty
  // one.
  if (!language.isEmpty() && !IsLanguageTag(language.toStdString())) {
    result.Warn("the language \"" + language.toStdString() + "\" is not a language tag; the EPUB says \"und\" (undetermined)");
    language.clear();
  }
  if (language.isEmpty()) language = QStringLiteral("und");
  const QString lang = QStringLiteral(" lang=\"%1\" xml:lang=\"%1\"").arg(XmlText(language));

  Pictures pictures;
  TDeflater deflater;
  std::set<TColorRef> pageColors;
  std::set<TColorRef> titleColors;
  const QTextCharFormat defaultFormat = richtext::ContentCharFormat();
  const std::string head = EncodeText(QStringLiteral(
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                                    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"%1>\n"
                                    "<head>\n<meta charset=\"UTF-8\"/>\n<title>")
                                    .arg(lang));
  for (int i = 0; i < book.Count; ++i) {
    TChapterXhtml chapter;
    const std::string& body = book.Body(i);
    // The reserve is an estimate, twice the stored body plus the head and some headroom, so the
    // string rarely grows while AppendXml writes into it.
    chapter.xhtml.reserve(head.size() + 256 + body.size() * 2);
    chapter.xhtml = head;
    AppendXml(chapter.xhtml, ShownTitle(book, i));
    chapter.xhtml += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body class=\"" +
                     EncodeText(ColorClass("page-", book.PageColors[i])) + "\">\n";
    XhtmlSink sink(book, pictures, chapter);
    // Each chapter gets a fresh sink and TChapterXhtml, so ids and bookmark fixes are checked per
    // chapter. Pictures are shared across the whole book.
    richtext::ReadChapter(body, defaultFormat, sink);
    sink.Finish();
    chapter.xhtml += "\n</body>\n</html>\n";
    // A link to a bookmark of the chapter that is not there leads to its
    // start, from the last to the first, so that earlier places stay where
    // they were.
    for (auto fix = chapter.fixes.rbegin(); fix != chapter.fixes.rend(); ++fix) {
      // For example, a link to "#end" in chapter 3 with no "end" bookmark gets the href
      // "c0003.xhtml".
      if (chapter.ids.contains(fix->id)) continue;
      chapter.xhtml.replace(fix->at, fix->length, EncodeText(ChapterFile(i)));
    }
    // The XHTML is moved out, so after this only the deflater holds it.
    deflater.Add({"EPUB/" + EncodeText(ChapterFile(i)), std::move(chapter.xhtml)});
    // Masked in the same way CssColor masks, so each page- and title- class used in a body or
    // navigation link gets exactly one rule. The set removes duplicates.
    pageColors.insert(book.PageColors[i] & 0xFFFFFF);
    titleColors.insert(book.TitleColors[i] & 0xFFFFFF);
  }
  // The chapter documents, in chapter order, once the last batch has been deflated.
  std::vector<TZipEntry> documents = deflater.Finish();

  QString css = QStringLiteral(
      "body { font-family: \"Times New Roman\", serif; }\n"
      "table.ruled { border-collapse: collapse; }\n"
      "table.ruled td { border: 1px solid black; padding: 2px 4px; }\n"
      "nav ol { list-style-type: none; }\n");
  for (const TColorRef color : pageColors) css += QStringLiteral(".%1 { background-color: %2; }\n").arg(ColorClass("page-", color), CssColor(color));
  for (const TColorRef color : titleColors) css += QStringLiteral(".%1 { color: %2; }\n").arg(ColorClass("title-", color), CssColor(color));

  QString nav = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"%1>\n"
                    "<head>\n<meta charset=\"UTF-8\"/>\n<title>%2</title>\n"
                    "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n"
                    "<nav epub:type=\"toc\" id=\"toc\">\n<h1>%2</h1>\n<ol>\n")
                    .arg(lang, title);
  QString ncx = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n<head>\n"
                    "<meta name=\"dtb:uid\" content=\"%1\"/>\n<meta name=\"dtb:depth\" content=\"1\"/>\n"
                    "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
                    "</head>\n<docTitle><text>%2</text></docTitle>\n<navMap>\n")
                    .arg(identifier, title);
  QString items;
  QString spine;
  for (int i = 0; i < book.Count; ++i) {
    const QString file = ChapterFile(i);
    const QString shown = XmlText(ShownTitle(book, i));
    // Each table-of-contents link carries its chapter's title-colour class.
    nav += QStringLiteral("<li><a class=\"%1\" href=\"%2\">%3</a></li>\n").arg(ColorClass("title-", book.TitleColors[i] & 0xFFFFFF), file, shown);
    // playOrder and the navPoint id are 1-based and follow chapter order.
    ncx += QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%1\"><navLabel><text>%2</text></navLabel>"
                          "<content src=\"%3\"/></navPoint>\n")
               .arg(i + 1)
               .arg(shown, file);
    // Removes ".xhtml" (six characters), so "c0001.xhtml" gives the manifest id "c0001".
    const QString id = file.left(file.size() - 6);
    items += QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n").arg(id, file);
    spine += QStringLiteral("<itemref idref=\"%1\"/>\n").arg(id);
  }
  nav += QLatin1String("</ol>\n</nav>\n</body>\n</html>\n");
  ncx += QLatin1String("</navMap>\n</ncx>\n");
  // Manifest ids p1…pN follow the numbering Pictures used for the file names.
  for (std::size_t p = 0; p < pictures.All().size(); ++p) {
    items += QStringLiteral("<item id=\"p%1\" href=\"%2\" media-type=\"image/png\"/>\n").arg(p + 1).arg(pictures.All()[p].href);
  }
  QString metadata = QStringLiteral("<dc:identifier id=\"book-id\">%1</dc:identifier>\n<dc:title>%2</dc:title>\n"
                                    "<dc:language>%3</dc:language>\n")
                         .arg(identifier, title, XmlText(language));
  if (!meta.Author.empty()) metadata += QStringLiteral("<dc:creator>%1</dc:creator>\n").arg(XmlBytes(meta.Author));
  if (!meta.Description.empty()) metadata += QStringLiteral("<dc:description>%1</dc:description>\n").arg(XmlBytes(meta.Description));
  // Converted to UTC and written to the second with a trailing Z.
  metadata += QStringLiteral("<meta property=\"dcterms:modified\">%1</meta>\n")
                  .arg(modified.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'")));
  const QString package = QStringLiteral(
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\"%1>\n"
                              "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n%2</metadata>\n<manifest>\n"
                              "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
                              "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                              "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n%3</manifest>\n"
                              "<spine toc=\"ncx\">\n%4</spine>\n</package>\n")
                              .arg(QStringLiteral(" xml:lang=\"%1\"").arg(XmlText(language)), metadata, items, spine);

  // "mimetype" comes first, as the Zip function expects. container.xml points readers to
  // EPUB/package.opf.
  std::vector<TZipEntry> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n<rootfiles>\n"
       "<rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n"},
      {"EPUB/package.opf", EncodeText(package)},
      {"EPUB/nav.xhtml", EncodeText(nav)},
      {"EPUB/toc.ncx", EncodeText(ncx)},
      {"EPUB/style.css", EncodeText(css)},
  };
  // Archive order: the fixed files, then the chapters, then the pictures.
  for (TZipEntry& document : documents) entries.push_back(std::move(document));
  for (const Pictures::Picture& picture : pictures.All()) entries.push_back({"EPUB/" + EncodeText(picture.href), picture.png});
  bytes = Zip(entries);
}

}  // namespace

// A stable identifier for the book. It hashes the title and author if there is a title, and
// otherwise the file name and every chapter title. Each field is followed by a NUL, so ("ab", "c")
// and ("a", "bc") hash differently.
std::string EpubIdentifier(const TBookStore& store, const std::string& name) {
  const TTomelItems& book = store.Book;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const auto add = [&hash](const std::string& text) {
    hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    hash.addData(QByteArrayView("\0", 1));
  };
  if (!book.Info.Meta.Title.empty()) {
    add(book.Info.Meta.Title);
    add(book.Info.Meta.Author);
  } else {
    add(name);
    for (int i = 0; i < book.Count; ++i) add(book.Titles[i]);
  }
  QByteArray digest = hash.result().left(16);
  // Sets the version nibble to 5 in byte 6 and the variant bits to binary 10 in byte 8. The 32 hex
  // digits are then grouped 8-4-4-4-12.
  digest[6] = static_cast<char>((digest[6] & 0x0F) | 0x50);  // a name-based UUID
  digest[8] = static_cast<char>((digest[8] & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(digest.toHex());
  return QStringLiteral("urn:uuid:%1-%2-%3-%4-%5")
      .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12))
      .toStdString();
}

TResult WriteEpub(const TBookStore& store, const std::string& name, const QDateTime& modified, std::string& bytes) {
  TResult result;
  // Cleared first. Export assigns `bytes` only as its last step, so a failed export leaves it
  // empty.
  bytes.clear();
  Guarded(result, [&] { Export(store, name, modified, bytes, result); });
  return result;
}

}  // namespace tomel::authoring
