// Chapter tools for authors: what the reader makes of a chapter body, and
// chapter bodies from Markdown, HTML and text sources.
//
// Every function needs a QGuiApplication (fonts and images live there).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/book_model.h"

namespace tomel::richtext {

// The formats a chapter comes from. Which files hold which format is the
// authoring code's to say (authoring/chapter_sources.h).
enum class SourceKind { Rtf, Markdown, Html, Text };

// The chapter's text as the reader holds it, one character per document
// position (so a position the find reports is an index here), with paragraph
// and line ends, and table borders, as '\n'; a picture stays U+FFFC.
QString ChapterPlainText(std::string_view body);

// Most pixels a preview grows to; a longer chapter is cut there.
constexpr int kMaxPreviewHeight = 32000;

// The chapter as the reader's text pane shows it at `width` pixels with word
// wrap on: the default character format, the page colour behind the text, the
// pane's document margin. As tall as the text (at least 1 pixel, at most
// kMaxPreviewHeight). A null image when `width` is below 1.
QImage RenderChapterPreview(std::string_view body, int width, const QColor& pageColor);

// The most bytes of one picture file a Markdown or HTML source may take in.
inline constexpr qint64 kMaxPictureBytes = qint64{16} << 20;

// Why a picture that exists is left out when it lies outside the fence's
// folder; the other reasons name what is wrong with the file itself.
inline constexpr const char* kPictureOutside = "lies outside the folder that pictures may come from";

// Where the pictures of a Markdown or HTML source may come from. A picture is
// read only when it is a regular file of at most kMaxPictureBytes that Qt can
// decode, lying inside `folder` (links followed), or anywhere when `anywhere`
// is set. Every other picture (outside the folder, a pipe, a device, too
// large, not a local file, missing) becomes a small grey placeholder, and
// `refused` is told its address and why, once per address. The default takes
// no picture file at all. Style sheets and other resources are never read.
struct TPictureFence {
  std::string folder;
  bool anywhere = false;
  std::function<void(const QString& picture, const char* why)> refused;
  // When set, reads every picture in place of the file system (a picture of a
  // container, by its address resolved against the document's); a null image
  // with `why` set is refused as above.
  std::function<QImage(const QUrl& address, const char*& why)> read;
};

// The face Markdown and HTML chapters start from, and new chapters too, in a
// book that has chosen none: "Times New Roman", 12 points.
QFont ChapterSourceFont();

// The face a book's new text is set in: the family and size it chose, each
// ChapterSourceFont's where it chose none.
QFont BookFace(const TBookFace& face);

// Text as a rich chapter set in `face`: its lines, as the reader shows a
// plain chapter, each a paragraph.
std::string TextInFace(std::string_view text, const TBookFace& face);

// A source as RTF: Markdown and HTML through Qt's importers, text as plain
// lines in the text pane's format, RTF unchanged. Markdown and HTML start from
// the book's face (BookFace: "Times New Roman" 12 points unless the book
// chose one); fixed-pitch runs become "courier new". `sourcePath` locates the
// pictures a Markdown or HTML file refers to (relative to its folder), which
// `pictures` lets in.
std::string ConvertToRtf(std::string_view source, SourceKind kind, const QString& sourcePath = QString(),
                         const TPictureFence& pictures = {}, const TBookFace& face = {});

// An HTML document that stands inside a container (an e-book), converted as
// ConvertToRtf converts HTML. `url` is the document's own address, which its
// pictures and links are resolved against (say "container:///OEBPS/ch1.xhtml").
struct TContainedHtml {
  QUrl url;
  // The CSS of the style sheets it links to, applied before its own styles.
  QString styleSheet;
  // The address a link keeps, given the link's target resolved against `url`
  // and its href as written; null keeps every href.
  std::function<QString(const QUrl& target, const QString& href)> relink;
  // The face its text starts from (BookFace).
  TBookFace face;
};

// What ConvertContainedHtml gives: the chapter body, and the document's
// <title> and first heading, each on one line (empty when it has none).
struct TConvertedHtml {
  std::string rtf;
  QString title;
  QString heading;
};

TConvertedHtml ConvertContainedHtml(std::string_view html, const TContainedHtml& document,
                                    const TPictureFence& pictures);

// A part of an RTF document, and its heading.
struct TRtfSection {
  std::string rtf;
  QString heading;  // on one line; empty when it has none
};

// An RTF document (say a word processor's) as chapters. Without `split`, or
// without a Heading 1 (a paragraph of outline level 0), one section: the RTF
// as it is, headed by its first heading. With `split`, one section per
// Heading 1, from it to the next, headed by it; text before the first one is
// a section of its own, without a heading.
std::vector<TRtfSection> SplitRtfAtHeadings(const std::string& rtf, bool split);

// The chapter body a book stores for a source file: Markdown and HTML
// converted as by ConvertToRtf; RTF and text stored as they are.
std::string ChapterBodyFromSource(std::string_view source, SourceKind kind, const QString& sourcePath = QString(),
                                  const TPictureFence& pictures = {}, const TBookFace& face = {});

}  // namespace tomel::richtext
