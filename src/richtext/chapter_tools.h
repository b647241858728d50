// Chapter tools for authors: what the reader makes of a chapter body, and
// chapter bodies from Markdown, HTML and text sources.
//
// Every function needs a QGuiApplication (fonts and images live there).
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <string>
#include <string_view>

namespace tomel::richtext {

enum class SourceKind { Rtf, Markdown, Html, Text };

// The kind of a source file by its extension, letter case ignored: .rtf,
// .md and .markdown, .html and .htm; anything else is text.
SourceKind SourceKindForPath(const QString& path);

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

// A source as RTF: Markdown and HTML through Qt's importers, text as plain
// lines in the text pane's format, RTF unchanged. Markdown and HTML start from
// "Times New Roman" 12 points; fixed-pitch runs become "courier new".
// `sourcePath` locates the pictures a Markdown or HTML file refers to
// (relative to its folder); pictures that cannot be read are left out.
std::string ConvertToRtf(std::string_view source, SourceKind kind, const QString& sourcePath = QString());

// The chapter body a book stores for a source file: Markdown and HTML
// converted as by ConvertToRtf; RTF and text stored as they are.
std::string ChapterBodyFromSource(std::string_view source, SourceKind kind, const QString& sourcePath = QString());

}  // namespace tomel::richtext
