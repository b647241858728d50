// Small EPUB files for tests, made here with libzip: a container with a
// mimetype, META-INF/container.xml, a package document and documents, each
// entry given as it should stand (names and bytes need not be sound).
#pragma once

#include <zip.h>

#include <QImage>
#include <QBuffer>

#include <string>
#include <utility>
#include <vector>

namespace tomel::testing {

struct TZipEntry {
  std::string name;
  std::string bytes;
};

// Writes the entries as a ZIP file at `path` (deflated, but the first
// "mimetype" stored, as EPUB asks); false when libzip fails.
inline bool WriteZip(const std::string& path, const std::vector<TZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const TZipEntry& entry : entries) {
    // libzip takes the bytes when the archive is closed: they must live until then.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  }
  return zip_close(archive) == 0;
}

// A document of the book: its path from the package document's folder, its
// XHTML, and its spine attributes.
struct TEpubDocument {
  std::string href;
  std::string xhtml;
  bool linear = true;
};

inline std::string Xhtml(const std::string& title, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n<head><title>" +
         title + "</title></head>\n<body>" + body + "</body>\n</html>\n";
}

inline std::string PngBytes(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// An EPUB 3 (with a nav document) or EPUB 2 (with an NCX only) book under
// OEBPS/: documents, extra manifest items and entries, and metadata.
struct TEpubBook {
  int version = 3;
  std::string title = "A Test Book";
  std::vector<std::string> creators = {"A. Writer"};
  std::string language = "en";
  std::string description;
  std::vector<TEpubDocument> documents;
  // Navigation titles by href (empty: the book has no navigation at all).
  std::vector<std::pair<std::string, std::string>> navigation;
  std::string extraManifest;  // more <item> elements
  std::string extraMetadata;  // more elements inside <metadata>
  std::vector<TZipEntry> extraEntries;

  std::string Package() const {
    std::string opf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" +
                      std::string(version == 3 ? "3.0" : "2.0") +
                      "\" unique-identifier=\"id\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                      "<dc:identifier id=\"id\">urn:uuid:12345678-1234-1234-1234-123456789abc</dc:identifier>\n"
                      "<dc:title>" + title + "</dc:title>\n";
    for (const std::string& creator : creators) opf += "<dc:creator>" + creator + "</dc:creator>\n";
    opf += "<dc:language>" + language + "</dc:language>\n";
    if (!description.empty()) opf += "<dc:description>" + description + "</dc:description>\n";
    opf += extraMetadata + "</metadata>\n<manifest>\n";
    if (!navigation.empty() && version == 3) {
      opf += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
    }
    if (!navigation.empty() && version == 2) {
      opf += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
      opf += "<item id=\"d" + std::to_string(i) + "\" href=\"" + documents[i].href +
             "\" media-type=\"application/xhtml+xml\"/>\n";
    }
    opf += extraManifest + "</manifest>\n<spine" + std::string(version == 2 && !navigation.empty() ? " toc=\"ncx\"" : "") + ">\n";
    for (std::size_t i = 0; i < documents.size(); ++i) {
      opf += "<itemref idref=\"d" + std::to_string(i) + "\"" + (documents[i].linear ? "" : " linear=\"no\"") + "/>\n";
    }
    return opf + "</spine>\n</package>\n";
  }

  std::string Nav() const {
    std::string nav = "<nav epub:type=\"toc\"><ol>";
    for (const auto& [href, text] : navigation) nav += "<li><a href=\"" + href + "\">" + text + "</a></li>";
    return Xhtml("Contents", nav + "</ol></nav>");
  }

  std::string Ncx() const {
    std::string ncx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
                      "<head/><docTitle><text>" + title + "</text></docTitle><navMap>";
    int order = 1;
    for (const auto& [href, text] : navigation) {
      ncx += "<navPoint id=\"p" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order) +
             "\"><navLabel><text>" + text + "</text></navLabel><content src=\"" + href + "\"/></navPoint>";
      ++order;
    }
    return ncx + "</navMap></ncx>";
  }

  std::vector<TZipEntry> Entries() const {
    std::vector<TZipEntry> entries = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
        {"OEBPS/content.opf", Package()},
    };
    if (!navigation.empty()) entries.push_back(version == 3 ? TZipEntry{"OEBPS/nav.xhtml", Nav()} : TZipEntry{"OEBPS/toc.ncx", Ncx()});
    for (const TEpubDocument& document : documents) entries.push_back({"OEBPS/" + document.href, document.xhtml});
    entries.insert(entries.end(), extraEntries.begin(), extraEntries.end());
    return entries;
  }
};

}  // namespace tomel::testing
